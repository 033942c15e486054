#pragma once

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "Engine/Engine.h"
#include "MIDI/MidiDevice.h"
#include "MIDI/MidiMessage.h"

namespace Quorvane::Testing
{
// An output of the engine's "External MIDI" group while it lives: keeps
// the bytes of what leaves the group; safe across threads.
class ExternalMidiRecorder : public MidiOutputDevice
{
  public:
    explicit ExternalMidiRecorder(const char* name) : MidiOutputDevice(nullptr, name)
    {
        Engine::GetInstance()->GetExternalMidi().RegisterOutputDevice(this);
    }
    ~ExternalMidiRecorder() override
    {
        Engine::GetInstance()->GetExternalMidi().UnregisterOutputDevice(this);
    }
    void SendMessage(const MidiMessage& message) override
    {
        const uint8_t* data = message.GetRawData();
        std::lock_guard<std::mutex> lock(mutex);
        messages.emplace_back(data, data + message.GetRawDataSize());
    }
    // What left since the last call.
    std::vector<std::vector<uint8_t>> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(messages, {});
    }

    std::mutex mutex;
    std::vector<std::vector<uint8_t>> messages;
};
} // namespace Quorvane::Testing
