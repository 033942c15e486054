/*
 * Restarts the clock count together with the position it is compared with, and sends the 0xF8 byte
 * if the external group exists.
 */
#include "MIDI/MidiClockGenerator.h"

#include "MIDI/MidiDeviceGroup.h"
#include "MIDI/MidiEngineServices.h"

namespace Quorvane
{
void MidiClockGenerator::Reset(float bpm)
{
    mPosition = 0.0;
    mClocksGenerated = 0;
    SetTempo(bpm);
}

void MidiClockGenerator::BroadcastMidiClock()
{
    if (MidiDeviceGroup* group = MidiEngineServices::GetExternalGroup())
    {
        const uint8_t clock = 0xF8;
        group->SendMessage(MidiMessage(&clock, 1));
    }
}
} // namespace Quorvane
