#pragma once

#include "MIDI/MidiClockSync.h"
#include "MIDI/MidiMessage.h"
#include "Object/ChangeBroadcaster.h"
#include "Util/ListenerList.h"
#include "Util/SharedThreadTimer.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Quorvane
{
class MidiDeviceType;
class ThreadPool;
template <bool Input> class MidiDeviceParameterDescriptor;

// A named source of MIDI messages. Messages are published synchronously on
// the thread that produced them, so listeners must not block.
class MidiInputDevice : public SharedThreadTimer
{
  public:
    class Listener
    {
      public:
        virtual ~Listener() = default;
        virtual void HandleMidiMessage(MidiInputDevice* device, const MidiMessage& message) = 0;
    };

    static constexpr int kActiveSensingTimeoutMs = 330;

    MidiInputDevice(MidiDeviceType* type, const std::string& name);
    ~MidiInputDevice() override;
    MidiInputDevice(const MidiInputDevice&) = delete;
    MidiInputDevice& operator=(const MidiInputDevice&) = delete;

    MidiDeviceType* GetDeviceType() const { return mDeviceType; }
    const std::string& GetName() const { return mName; }

    // Added only when not yet present.
    void AddListener(Listener* listener) { mListeners.Add(listener); }
    void RemoveListener(Listener* listener) { mListeners.Remove(listener); }
    // Also waits for a publication in flight on another thread to leave the
    // listener, so that it may be destroyed at once.
    void RemoveListenerAndWait(Listener* listener) { mListeners.RemoveAndWait(listener); }
    bool HasListener(Listener* listener) const { return mListeners.Contains(listener); }

    // Every listener, then the clock follower for clock and transport bytes,
    // then the active-sensing watch.
    void PublishMessage(MidiInputDevice* source, const MidiMessage& message);
    void HandleActiveSensing(const MidiMessage& message);

    MidiClockSync& GetClockSync() { return mClockSync; }
    const MidiClockSync& GetClockSync() const { return mClockSync; }

    // The engine's "High Priority" polling pool for port inputs.
    static ThreadPool* GetThreadPool();

  protected:
    void NotifyListeners(MidiInputDevice* source, const MidiMessage& message);
    // The active-sensing time-out: the sender went silent, so everything it
    // left sounding is released.
    void TimerCallback() override;

  private:
    MidiDeviceType* mDeviceType;
    std::string mName;
    ListenerList<Listener> mListeners;
    MidiClockSync mClockSync;
    std::atomic<bool> mActiveSensingSeen{false};
};

// A named sink of MIDI messages.
class MidiOutputDevice
{
  public:
    MidiOutputDevice(MidiDeviceType* type, const std::string& name);
    virtual ~MidiOutputDevice();
    MidiOutputDevice(const MidiOutputDevice&) = delete;
    MidiOutputDevice& operator=(const MidiOutputDevice&) = delete;

    virtual void SendMessage(const MidiMessage& message) = 0;

    MidiDeviceType* GetDeviceType() const { return mDeviceType; }
    const std::string& GetName() const { return mName; }

  private:
    MidiDeviceType* mDeviceType;
    std::string mName;
};

// One kind of MIDI port: lists the port names it can offer and makes devices
// by name, handing out the same object while it lives.
class MidiDeviceType : public ChangeBroadcaster
{
  public:
    explicit MidiDeviceType(const char* name);
    ~MidiDeviceType() override;
    MidiDeviceType(const MidiDeviceType&) = delete;
    MidiDeviceType& operator=(const MidiDeviceType&) = delete;

    const char* GetName() const { return mName; }

    virtual bool ShouldRescanOnUsbDeviceHotplug() const { return false; }

    // Scans again; true (and the change listeners told) when a list changed.
    bool ScanForDevices();

    std::shared_ptr<MidiInputDevice> CreateInputDevice(const std::string& name);
    std::shared_ptr<MidiOutputDevice> CreateOutputDevice(const std::string& name);

    // Copies: a rescan on the timer thread replaces the lists.
    std::vector<std::string> GetInputNames() const;
    std::vector<std::string> GetOutputNames() const;
    int GetNumNames(bool input) const;
    // "" outside the list.
    std::string GetName(bool input, int index) const;
    // -1 when not listed.
    int IndexOfName(bool input, const std::string& name) const;

    const MidiDeviceParameterDescriptor<true>& GetInputDescriptor() const { return *mInputDescriptor; }
    const MidiDeviceParameterDescriptor<false>& GetOutputDescriptor() const { return *mOutputDescriptor; }

  protected:
    virtual void DoScanForDevices(std::vector<std::string>& inputNames,
                                  std::vector<std::string>& outputNames) = 0;
    virtual MidiInputDevice* DoCreateInputDevice(const std::string& name) = 0;
    virtual MidiOutputDevice* DoCreateOutputDevice(const std::string& name);

  private:
    friend class MidiInputDevice;
    friend class MidiOutputDevice;
    void ForgetInputDevice(const std::string& name);
    void ForgetOutputDevice(const std::string& name);

    const char* mName;
    mutable std::mutex mNamesLock;
    std::vector<std::string> mInputNames;
    std::vector<std::string> mOutputNames;
    std::mutex mDevicesLock;
    std::map<std::string, std::weak_ptr<MidiInputDevice>> mInputDevices;
    std::map<std::string, std::weak_ptr<MidiOutputDevice>> mOutputDevices;
    std::string mInputDescriptorName;
    std::string mOutputDescriptorName;
    std::unique_ptr<MidiDeviceParameterDescriptor<true>> mInputDescriptor;
    std::unique_ptr<MidiDeviceParameterDescriptor<false>> mOutputDescriptor;
};
} // namespace Quorvane
