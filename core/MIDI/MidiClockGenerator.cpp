#include "MIDI/MidiClockGenerator.h"

#include "MIDI/MidiDeviceGroup.h"
#include "MIDI/MidiEngineServices.h"

#include <cmath>

namespace Quorvane
{
namespace
{
// Computed in single precision, as the tempo is.
double Increment(float bpm)
{
    return bpm * static_cast<float>(MidiClockSync::kBpmToNormalized);
}
} // namespace

void MidiClockGenerator::Reset(float bpm)
{
    mPosition = 0.0;
    mClocksGenerated = 0;
    SetTempo(bpm);
}

void MidiClockGenerator::SetTempo(float bpm)
{
    mTempo = bpm;
    mIncrement = Increment(bpm);
}

void MidiClockGenerator::ProcessSubRate(MidiClockSyncSubRateData& data, bool broadcast)
{
    mPosition += mIncrement;
    if (std::floor(mPosition) > static_cast<double>(mClocksGenerated))
    {
        if (broadcast)
            BroadcastMidiClock();
        ++mClocksGenerated;
        ++data.pulseCount;
    }
    data.position = mPosition - mClocksGenerated;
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
