/*
 * Turns panel events into short MIDI messages for the selected output. The switch, encoder and
 * analog handlers reduce an event to an id and a seven-bit value and pass both to
 * SendControlChange, which works out the controller number and hands the bytes to Send. Key events
 * become notes and go to Send directly. Channels and offsets are read from the parameters at each
 * event, so a changed setting applies from the next one.
 */
#include "UI/PanelDriver/PanelEventMidiOutput.h"

#include "MIDI/MidiDeviceManager.h"
#include "MIDI/MidiMessage.h"
#include "Parameter/MidiValueParameterDescriptors.h"

#include <algorithm>

namespace Quorvane
{
namespace
{
const ParameterDescriptor* MidiCcOffsetDescriptor()
{
    // Static, so the returned pointer stays valid after the call. A negative offset brings high
    // ids into range: id 200 with offset -100 becomes controller 100.
    static const IntegerParameterDescriptor descriptor("MIDI CC Offset", -127, 127, false);
    return &descriptor;
}

MidiDeviceType* PanelMirrorDeviceType(MidiDeviceType* type)
{
    if (type != nullptr)
        return type;
    MidiDeviceManager* manager = MidiDeviceManager::GetInstance();
    return manager != nullptr ? manager->GetDefaultDeviceType() : nullptr;
}
} // namespace

PanelEventMidiOutput::MidiMessageSettings::MidiMessageSettings(const char* name, int channel, int offset)
    : ServerObject(name)
{
    RegisterParameter(mChannel, "MIDI Channel", &MidiChannelParameterDescriptor::Instance.Get(),
                      ParameterValue(channel), Enabled);
    RegisterParameter(mOffset, "CC Number Offset", MidiCcOffsetDescriptor(), ParameterValue(offset), Enabled);
}

PanelEventMidiOutput::MidiMessageSettings::~MidiMessageSettings() = default;

PanelEventMidiOutput::PanelEventMidiOutput(MidiDeviceType* type)
    : ServerObject("Panel -> MIDI"), EventHandlerBase(""), mOutput("Output", PanelMirrorDeviceType(type)),
      mSwitch("Switch", 2, 16), mEncoder("Encoder", 3, 16), mAnalog("Analog", 1, 16)
{
    RegisterParameter(mOutput);
    RegisterParameter(mKeyboardMidiChannel, "Keyboard MIDI Channel",
                      &MidiChannelParameterDescriptor::NullableInstance.Get(), ParameterValue(-1), Enabled);
    AddChildObject(&mSwitch);
    AddChildObject(&mEncoder);
    AddChildObject(&mAnalog);
}

PanelEventMidiOutput::~PanelEventMidiOutput() = default;

void PanelEventMidiOutput::Send(const MidiMessage& message)
{
    // Held for the send, so that a new selection cannot release the device under it.
    const std::shared_ptr<MidiOutputDevice> device = mOutput.GetSelectedDevice();
    if (device)
        device->SendMessage(message);
}

void PanelEventMidiOutput::SendControlChange(const MidiMessageSettings& settings, int id, int value)
{
    // Added in 64 bits so the sum cannot overflow. A result outside 0 to 127 is dropped, not
    // wrapped onto another controller: with offset 16, id 111 goes out as 127 and id 112 is not
    // sent.
    const int64_t controller = static_cast<int64_t>(id) + settings.GetOffset();
    if (controller < 0 || controller > 127)
        return;
    // The status byte holds a zero-based channel, so setting 2 gives 0xB2.
    const uint8_t bytes[3] = {static_cast<uint8_t>(0xB0 + std::clamp(settings.GetChannel(), 0, 15)),
                              static_cast<uint8_t>(controller), static_cast<uint8_t>(value & 0x7F)};
    Send(MidiMessage(bytes, 3));
}

bool PanelEventMidiOutput::HandleSwitch(const TavuProtocolMessage::SwitchEvent& event)
{
    SendControlChange(mSwitch, event.switch_id(),
                      event.type() == TavuProtocolMessage::SwitchEvent::TYPE_ON ? 1 : 0);
    return false;
}

bool PanelEventMidiOutput::HandleEncoder(const TavuProtocolMessage::EncoderEvent& event)
{
    // +1 and -1 land on either side of 64; larger turns scale by half.
    const int64_t steps = (static_cast<int64_t>(event.value()) + 1) / 2;
    SendControlChange(mEncoder, event.encoder_id(), static_cast<int>((steps + 64) & 0x7F));
    return false;
}

bool PanelEventMidiOutput::HandleAnalogValue(const TavuProtocolMessage::AnalogValueEvent& event)
{
    // Dropping three bits fits 0 to 1023 into seven bits: 1023 becomes 127 and 512 becomes 64.
    SendControlChange(mAnalog, event.channel(), (event.value() >> 3) & 0x7F);
    return false;
}

bool PanelEventMidiOutput::HandleKeyboard(const TavuProtocolMessage::KeyboardEvent& event)
{
    const int channel = mKeyboardMidiChannel.GetInt();
    // The default of -1 ends here, so keys send nothing until a channel is chosen.
    if (channel < 0 || channel > 15)
        return false;
    const auto velocity = static_cast<unsigned char>(std::clamp(event.velocity(), 0, 127));
    // The setting counts channels from 0, the note calls from 1: setting 0 is passed as 1.
    if (event.type() == TavuProtocolMessage::KeyboardEvent::TYPE_ON)
        Send(MidiMessage::NoteOn(channel + 1, event.note() & 0x7F, velocity));
    else if (event.type() == TavuProtocolMessage::KeyboardEvent::TYPE_OFF)
        Send(MidiMessage::NoteOff(channel + 1, event.note() & 0x7F, velocity));
    return false;
}
} // namespace Quorvane
