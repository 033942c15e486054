/*
 * Drives a PanelEventMidiOutput with hand-built panel events and compares the MIDI bytes that
 * reach a recording output, written as hex text. The fixture scans a device list with one output
 * and selects it, so a test only feeds events and then reads Sent(). Channel parameters count from
 * 0, while their text counts from 1. Selecting no output or no keyboard channel silences the
 * events concerned.
 */
#include "UI/PanelDriver/PanelEventMidiOutput.h"

#include "MidiTestSupport.h"
#include "PanelDriverTestSupport.h"

#include <gtest/gtest.h>

using namespace Quorvane;

namespace
{
std::string MirrorText(const Quorvane::IntParameter& parameter)
{
    return parameter.GetParameterDescriptor()->ConvertValueToText(parameter.GetValue());
}

class PanelEventMidiOutputTest : public ::testing::Test
{
  protected:
    // The scan has to come before the selection: output 0 exists only once the listed name has
    // been scanned.
    PanelEventMidiOutputTest()
    {
        type.outputs = {"Mirror"};
        type.ScanForDevices();
        mirror = std::make_unique<PanelEventMidiOutput>(&type);
        mirror->GetOutput().SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
    }

    // With no device selected this is empty too, so an empty result alone doesn't prove that a
    // selected device received nothing.
    std::vector<std::string> Sent()
    {
        auto device = mirror->GetOutput().GetSelectedDevice();
        return device ? static_cast<MidiTest::RecordingOutput*>(device.get())->Sent()
                      : std::vector<std::string>{};
    }

    // Declared before the mirror, which holds its address, so it is destroyed after it.
    MidiTest::ListedDeviceType type;
    std::unique_ptr<PanelEventMidiOutput> mirror;
};
} // namespace

TEST_F(PanelEventMidiOutputTest, InitialSettingsMapEventsToControlChanges)
{
    // The handlers return false even when they send. Switch 4 goes out as controller 20 (hex 14),
    // an offset of 16, and analog 1023 is scaled down to 127.
    EXPECT_FALSE(mirror->HandleSwitch(Testing::SwitchEventOf(4, true)));
    EXPECT_FALSE(mirror->HandleSwitch(Testing::SwitchEventOf(4, false)));
    EXPECT_FALSE(mirror->HandleEncoder(Testing::EncoderEventOf(0, 2)));
    EXPECT_FALSE(mirror->HandleEncoder(Testing::EncoderEventOf(0, -2)));
    EXPECT_FALSE(mirror->HandleAnalogValue(Testing::AnalogEventOf(120, 500))) << "controller 136";
    EXPECT_FALSE(mirror->HandleAnalogValue(Testing::AnalogEventOf(0, 1023)));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"B2 14 01", "B2 14 00", "B3 10 41", "B3 10 40", "B1 10 7F"}));
}

TEST_F(PanelEventMidiOutputTest, EncoderStepsScaleByHalfAroundTheMiddle)
{
    // The bytes fit 64 + (value + 1) / 2, truncated toward zero: 3 gives 66 (42), -3 gives 63 (3F)
    // and -1 stays at 64 (40). Each event is taken by itself, with no running sum.
    for (int value : {1, -1, 3, -3})
        mirror->HandleEncoder(Testing::EncoderEventOf(1, value));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"B3 11 41", "B3 11 40", "B3 11 42", "B3 11 3F"}));
}

TEST_F(PanelEventMidiOutputTest, ControllersOutsideTheRangeAndChannelsAreHandled)
{
    // With offset -16, switch 10 would be controller -6 and is dropped, while switch 16 lands on
    // 0, the lowest valid one.
    mirror->GetSwitchSettings().GetOffsetParameter().SetValue(ParameterValue(-16), Object::ChangeTypeInternal,
                                                              false);
    mirror->HandleSwitch(Testing::SwitchEventOf(10, true));
    EXPECT_TRUE(Sent().empty()) << "controller -6";
    mirror->HandleSwitch(Testing::SwitchEventOf(16, true));
    mirror->GetSwitchSettings().GetChannelParameter().SetValue(ParameterValue(15), Object::ChangeTypeInternal,
                                                               false);
    mirror->HandleSwitch(Testing::SwitchEventOf(16, false));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"B2 00 01", "BF 00 00"}));
    EXPECT_EQ(MirrorText(mirror->GetSwitchSettings().GetChannelParameter()), "16");
}

TEST_F(PanelEventMidiOutputTest, KeysBecomeNotesOnlyWithAKeyboardChannel)
{
    TavuProtocolMessage::KeyboardEvent key;
    key.set_type(TavuProtocolMessage::KeyboardEvent::TYPE_ON);
    key.set_note(60);
    key.set_velocity(100);
    mirror->HandleKeyboard(key);
    EXPECT_TRUE(Sent().empty()) << "\"None\" sends nothing";
    EXPECT_EQ(MirrorText(mirror->GetKeyboardMidiChannel()), "None");

    mirror->GetKeyboardMidiChannel().SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
    mirror->HandleKeyboard(key);
    // A velocity of 300 is clamped to 127 (7F) rather than masked to seven bits, which would give
    // 44.
    key.set_type(TavuProtocolMessage::KeyboardEvent::TYPE_OFF);
    key.set_velocity(300);
    mirror->HandleKeyboard(key);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"90 3C 64", "80 3C 7F"}));
}

TEST_F(PanelEventMidiOutputTest, NothingIsSentWithoutAnOutput)
{
    MidiTest::RecordingOutput* output =
        static_cast<MidiTest::RecordingOutput*>(mirror->GetOutput().GetSelectedDevice().get());
    // Keeps the device alive once it is deselected, so the raw pointer can still be read; Sent()
    // would find no device by then.
    std::shared_ptr<MidiOutputDevice> keep = mirror->GetOutput().GetSelectedDevice();
    mirror->GetOutput().SetValue(ParameterValue(-1), Object::ChangeTypeInternal, false);
    mirror->HandleSwitch(Testing::SwitchEventOf(4, true));
    EXPECT_TRUE(output->Sent().empty());
}

TEST_F(PanelEventMidiOutputTest, ItsChildrenAreReachedByName)
{
    EXPECT_STREQ(static_cast<ServerObject&>(*mirror).GetName(), "Panel -> MIDI");
    std::vector<std::string> names;
    for (int i = 0; i < mirror->GetNumChildObjects(); ++i)
        names.push_back(mirror->GetMutableChildObject(i)->GetName());
    EXPECT_EQ(names,
              (std::vector<std::string>{"Output", "Keyboard MIDI Channel", "Switch", "Encoder", "Analog"}));
    EXPECT_EQ(MirrorText(mirror->GetAnalogSettings().GetChannelParameter()), "2");
}
