/*
 * Stands in for the engine, its ports and its listeners, so that MIDI code can be tested without
 * real devices. Building the engine services registers them as the global instance, so they must
 * exist before the tested code asks for it and outlive that code. The port type scans from two
 * lists the test fills, and passes itself as the type of the devices it makes. Messages are kept
 * as hex text under a mutex, so a test compares plain strings.
 */
#pragma once

#include "MIDI/MidiDevice.h"
#include "MIDI/MidiDeviceGroup.h"
#include "MIDI/MidiEngineServices.h"
#include "MidiBytes.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace Quorvane::MidiTest
{
// The engine's side for tests: its two groups and a tick counter the test
// moves by hand.
class TestEngineServices : public MidiEngineServices
{
  public:
    // The destructor resets the instance to null without looking at who set it last, so two of
    // these must not overlap in time.
    TestEngineServices() { MidiEngineServices::SetInstance(this); }
    ~TestEngineServices() override
    {
        // The groups are emptied while the instance is still registered, so that code run by Clear
        // can still reach the engine.
        internalGroup.Clear();
        externalGroup.Clear();
        MidiEngineServices::SetInstance(nullptr);
    }

    ThreadPool* GetHighPriorityPool() override { return nullptr; }
    MidiDeviceGroup* GetInternalMidiGroup() override { return &internalGroup; }
    MidiDeviceGroup* GetExternalMidiGroup() override { return &externalGroup; }
    int32_t GetCurrentAudioTick() override { return tick; }

    MidiDeviceGroup internalGroup{"Internal MIDI"};
    MidiDeviceGroup externalGroup{"External MIDI"};
    int32_t tick = 1;
};

// Records what reaches it, with the source's name; safe across threads.
class RecordingListener : public MidiInputDevice::Listener
{
  public:
    void HandleMidiMessage(MidiInputDevice* device, const MidiMessage& message) override
    {
        // Both lists grow under one lock, so entry i of Sources names the sender of entry i of
        // Received. A null device is recorded as an empty name.
        std::lock_guard<std::mutex> lock(mMutex);
        mReceived.push_back(Hex(message));
        mSources.push_back(device != nullptr ? device->GetName() : "");
        mChanged.notify_all();
    }

    std::vector<std::string> Received()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mReceived;
    }
    std::vector<std::string> Sources()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mSources;
    }
    // Waits (bounded) until at least count messages arrived.
    bool WaitFor(std::size_t count, int timeoutMs = 10000)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        // The predicate is tested before the first wait, so messages that came earlier count too;
        // false means the time ran out first.
        return mChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return mReceived.size() >= count; });
    }

  private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<std::string> mReceived;
    std::vector<std::string> mSources;
};

class RecordingOutput : public MidiOutputDevice
{
  public:
    explicit RecordingOutput(const std::string& name, MidiDeviceType* type = nullptr)
        : MidiOutputDevice(type, name)
    {
    }
    void SendMessage(const MidiMessage& message) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        sent.push_back(Hex(message));
    }
    std::vector<std::string> Sent()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return sent;
    }

  private:
    std::mutex mMutex;
    std::vector<std::string> sent;
};

// An input whose active-sensing time-out the test fires by hand.
class TestInput : public MidiInputDevice
{
  public:
    explicit TestInput(const std::string& name, MidiDeviceType* type = nullptr) : MidiInputDevice(type, name)
    {
    }
    // Stops the timer before the base part is torn down, while a virtual callback still finds a
    // whole object.
    ~TestInput() override { StopTimer(); }
    void Expire() { TimerCallback(); }
};
// A port type whose port list the test sets; it counts the devices it made.
class ListedDeviceType : public MidiDeviceType
{
  public:
    ListedDeviceType() : MidiDeviceType("Listed") {}

    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    int created = 0;

  protected:
    void DoScanForDevices(std::vector<std::string>& in, std::vector<std::string>& out) override
    {
        in = inputs;
        out = outputs;
    }
    MidiInputDevice* DoCreateInputDevice(const std::string& name) override
    {
        // A name not in the scanned list gives null and leaves the counter alone.
        if (IndexOfName(true, name) < 0)
            return nullptr;
        ++created;
        return new TestInput(name, this);
    }
    MidiOutputDevice* DoCreateOutputDevice(const std::string& name) override
    {
        if (IndexOfName(false, name) < 0)
            return nullptr;
        ++created;
        return new RecordingOutput(name, this);
    }
};

} // namespace Quorvane::MidiTest
