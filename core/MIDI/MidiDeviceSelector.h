#pragma once

#include "MIDI/MidiDevice.h"
#include "Parameter/ParameterBase.h"

#include <memory>
#include <string>

namespace Quorvane
{
// A parameter of the object tree whose value is the index of a port of one
// device type (-1: none). It remembers the port's name, so that the same port
// is selected again when the list changes or the port comes back.
class MidiDeviceSelectorBase : public IntParameter, public ChangeListener, public Object::Listener
{
  public:
    MidiDeviceSelectorBase(const char* name, MidiDeviceType* type, const ParameterDescriptor* descriptor);
    ~MidiDeviceSelectorBase() override;

    void ObjectValueChanged(Object* object) override;
    void ChangeListenerCallback(ChangeBroadcaster* source) override;

    const std::string& GetSelectedName() const { return mSelectedName; }
    // For a recalled selection whose port is absent now: it is selected
    // once a port of that name shows up.
    void RememberSelectedName(const std::string& name) { mSelectedName = name; }
    MidiDeviceType* GetDeviceType() const { return mDeviceType; }

  protected:
    // The name of the newly selected port, or null for none.
    virtual void DoCreateDevice(const char* name) = 0;
    // The owner calls it once its own members are made.
    void Start();
    void Stop();

  private:
    MidiDeviceType* mDeviceType;
    std::string mSelectedName;
    bool mResolving = false;
    bool mStarted = false;
};

// Passes on what the selected input publishes.
class MidiInputSelector : public MidiDeviceSelectorBase, public MidiInputDevice::Listener
{
  public:
    MidiInputSelector(const char* name, MidiDeviceType* type);
    ~MidiInputSelector() override;

    void AddListener(MidiInputDevice::Listener* listener) { mListeners.Add(listener); }
    void RemoveListener(MidiInputDevice::Listener* listener) { mListeners.Remove(listener); }

    void HandleMidiMessage(MidiInputDevice* device, const MidiMessage& message) override;
    std::shared_ptr<MidiInputDevice> GetSelectedDevice() const;

  protected:
    void DoCreateDevice(const char* name) override;

  private:
    ListenerList<MidiInputDevice::Listener> mListeners;
    mutable std::mutex mDeviceLock;
    std::shared_ptr<MidiInputDevice> mSelected;
};

// Its owner sends through the selected output.
class MidiOutputSelector : public MidiDeviceSelectorBase
{
  public:
    MidiOutputSelector(const char* name, MidiDeviceType* type);
    ~MidiOutputSelector() override;

    std::shared_ptr<MidiOutputDevice> GetSelectedDevice() const;

  protected:
    void DoCreateDevice(const char* name) override;

  private:
    mutable std::mutex mDeviceLock;
    std::shared_ptr<MidiOutputDevice> mSelected;
};
} // namespace Quorvane
