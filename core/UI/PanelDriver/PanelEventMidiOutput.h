#pragma once

#include "MIDI/MidiDeviceSelector.h"
#include "Object/ServerObject.h"
#include "Parameter/ParameterBase.h"
#include "UI/PanelDriver/EventHandlerBase.h"

namespace Quorvane
{
// Mirrors every panel event onto a MIDI output for debugging: switches,
// encoders and analog values as control changes, keys as notes. It sees
// the events in the queued handler list beside the current panel mode and
// never consumes one. Nothing of it is stored.
class PanelEventMidiOutput : public ServerObject, public EventHandlerBase
{
  public:
    // The channel and controller offset of one kind of event.
    class MidiMessageSettings : public ServerObject
    {
      public:
        MidiMessageSettings(const char* name, int channel, int offset);
        ~MidiMessageSettings() override;

        int GetChannel() const { return mChannel.GetInt(); }
        int GetOffset() const { return mOffset.GetInt(); }
        IntParameter& GetChannelParameter() { return mChannel; }
        IntParameter& GetOffsetParameter() { return mOffset; }

      private:
        IntParameter mChannel;
        IntParameter mOffset;
    };

    // Null selects among the MIDI device manager's default type.
    explicit PanelEventMidiOutput(MidiDeviceType* type = nullptr);
    ~PanelEventMidiOutput() override;

    bool HandleKeyboard(const TavuProtocolMessage::KeyboardEvent& event) override;
    bool HandleSwitch(const TavuProtocolMessage::SwitchEvent& event) override;
    bool HandleEncoder(const TavuProtocolMessage::EncoderEvent& event) override;
    bool HandleAnalogValue(const TavuProtocolMessage::AnalogValueEvent& event) override;

    MidiOutputSelector& GetOutput() { return mOutput; }
    IntParameter& GetKeyboardMidiChannel() { return mKeyboardMidiChannel; }
    MidiMessageSettings& GetSwitchSettings() { return mSwitch; }
    MidiMessageSettings& GetEncoderSettings() { return mEncoder; }
    MidiMessageSettings& GetAnalogSettings() { return mAnalog; }

  private:
    void SendControlChange(const MidiMessageSettings& settings, int id, int value);
    void Send(const MidiMessage& message);

    MidiOutputSelector mOutput;
    IntParameter mKeyboardMidiChannel;
    MidiMessageSettings mSwitch;
    MidiMessageSettings mEncoder;
    MidiMessageSettings mAnalog;
};
} // namespace Quorvane
