/*
 * Feeds notes and raw bytes from program calls into the engine through a MIDI input that it
 * registers with the internal group for its own lifetime. Raw bytes are published only once
 * IsWellFormed accepts them; note calls build their message from numbers instead.
 */
#include "MIDI/EventManager.h"

#include "MIDI/MidiDeviceGroup.h"
#include "MIDI/MidiEngineServices.h"

#include <algorithm>

namespace Quorvane
{
namespace
{
unsigned char Velocity(int velocity)
{
    return static_cast<unsigned char>(std::clamp(velocity, 0, 127));
}
} // namespace

EventManager::EventManager() : mInput(nullptr, "Event Manager")
{
    if (MidiDeviceGroup* group = MidiEngineServices::GetInternalGroup())
        group->RegisterInputDevice(&mInput);
}

EventManager::~EventManager()
{
    // The input is a member, so it must leave the group before it is destroyed.
    if (MidiDeviceGroup* group = MidiEngineServices::GetInternalGroup())
        group->UnregisterInputDevice(&mInput);
    mInput.StopTimer();
}

void EventManager::NoteOn(int channel, int note, int velocity)
{
    mInput.PublishMessage(&mInput, MidiMessage::NoteOn(channel, note, Velocity(velocity)));
}

void EventManager::NoteOff(int channel, int note, int velocity)
{
    mInput.PublishMessage(&mInput, MidiMessage::NoteOff(channel, note, Velocity(velocity)));
}

bool EventManager::IsWellFormed(const uint8_t* data, int length)
{
    // The null and length tests come first, so data[0] is read only when it exists.
    if (data == nullptr || length <= 0 || length > kMaxRawMessageBytes || data[0] < 0x80)
        return false;
    if (data[0] == 0xF0)
    {
        // The shortest system exclusive accepted is F0 F7; the length test keeps a lone F0 from
        // being compared as its own end.
        if (length < 2 || data[length - 1] != 0xF7)
            return false;
        return std::all_of(data + 1, data + length - 1, [](uint8_t b) { return b < 0x80; });
    }
    if (length != MidiMessage::GetMessageLengthFromStatus(data[0]))
        return false;
    return std::all_of(data + 1, data + length, [](uint8_t b) { return b < 0x80; });
}

bool EventManager::RawMidiMessage(const char* data, int length)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    if (!IsWellFormed(bytes, length))
        return false;
    mInput.PublishMessage(&mInput, MidiMessage(bytes, length));
    return true;
}
} // namespace Quorvane
