/*
 * Checks the panel driver at the level of bytes. Driver calls queue commands, and a pass of RunJob
 * writes them to the device; bytes sent by the peer are parsed in a pass too and reach the
 * collector as panel events. The fixture has no thread pool and makes its passes by hand, so a
 * test decides when input and output happen. Commands start with an eight-byte header whose fourth
 * byte tells the kind, and some carry a payload behind it. The tests without the fixture cover an
 * absent device and a keybed read through raw MIDI.
 */
#include "UI/PanelDriver/TavuHbxDriver.h"

#include <gtest/gtest.h>

#include "API/Message/PanelMessages.pb.h"
#include "Engine/DebugSettings.h"
#include "Engine/SystemPreferences.h"
#include "PanelDriverTestSupport.h"
#include "UI/PanelDriver/Event/PanelEvent.pb.h"
#include "platform/RawMidi/PipeRawMidiBackend.h"

#include <memory>
#include <vector>

using namespace Quorvane;
using namespace TavuProtocolMessage;
using Bytes = std::vector<uint8_t>;

namespace
{
// Keeps a copy of each event in order of arrival, to be examined after the pass. It has no lock,
// so passes must run on the test's own thread.
class Collector : public PanelDriverBase::Listener
{
  public:
    void HandlePanelDriverEvent(const PanelEvent& event) override { events.push_back(event); }
    std::vector<PanelEvent> events;
};

// Joins records into one buffer, so that a single pass finds them back to back.
Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

class TavuHbxDriverTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        driver = std::make_unique<TavuHbxDriver>(nullptr, &preferences, nullptr);
        driver->AddListener(&collector);
        ASSERT_TRUE(driver->Open());
        // The peer can accept only once Open has connected to it, so the order of these two
        // matters.
        ASSERT_TRUE(peer.Accept());
    }
    // One pass, then what reached the device.
    Bytes Pass()
    {
        driver->RunJob();
        return peer.Receive();
    }
    void SendAndPass(const Bytes& bytes)
    {
        // The bytes must be waiting before RunJob, because the pass is what reads them.
        peer.Send(bytes);
        driver->RunJob();
    }

    Testing::PanelDevicePeer peer;
    // Declared before the driver, which is given its address, so that it outlives the driver.
    Quorvane::SystemPreferences preferences;
    std::unique_ptr<TavuHbxDriver> driver;
    Collector collector;
};
} // namespace

// Each command is queued and passed alone, so the expected bytes are the whole output of that
// pass.
TEST_F(TavuHbxDriverTest, CommandRecordsAtTheDevice)
{
    struct Case
    {
        const char* what;
        // The cases that ignore the driver argument call static functions; their records still
        // come out at the device of the open driver.
        std::function<void(TavuHbxDriver&)> command;
        // Empty when the driver refuses the command and nothing may be written, as for an unknown
        // LED state or calibration data that is not exactly 64 bytes long.
        Bytes bytes;
    };
    // LED brightness is clipped to 127, so 200 is sent as 127, and a negative one is sent as 0xFF
    // whatever the blink rate. A blinking LED keeps brightness / 4 in the low five bits below the
    // rate: 127 / 4 = 31, and (2 << 5) | 31 = 0x5F. Seven-segment text is read as hex digits, at
    // most two: "7" gives 0x07 and "12A" gives 0x12. With a dash, which is no hex digit, the text
    // goes out as one record per character, in upper case.
    const Case cases[] = {
        {"blink",
         [](auto& d) { d.SetLedState(5, LED_STATE_BLINK, 127, LED_BLINK_RATE_2_HZ); },
         {0, 0, 0, 3, 0, 0, 0x5F, 5}},
        {"on, bright",
         [](auto& d) { d.SetLedState(5, LED_STATE_ON, 200, LED_BLINK_RATE_NONE); },
         {0, 0, 0, 2, 0, 0, 127, 5}},
        {"off, negative",
         [](auto& d) { d.SetLedState(6, LED_STATE_OFF, -1, LED_BLINK_RATE_NONE); },
         {0, 0, 0, 1, 0, 0, 0xFF, 6}},
        {"blink, negative",
         [](auto& d) { d.SetLedState(6, LED_STATE_BLINK, -1, LED_BLINK_RATE_1_HZ); },
         {0, 0, 0, 3, 0, 0, 0xFF, 6}},
        {"unknown state",
         [](auto& d) { d.SetLedState(6, static_cast<LedState>(7), 1, LED_BLINK_RATE_1_HZ); },
         {}},
        {"7-seg ab",
         [](auto& d) { d.SetCharacterDisplayText(1, "ab", 127); },
         {0, 0, 0, 17, 0, 0, 0x5F, 0xAB}},
        {"7-seg 3F", [](auto& d) { d.SetCharacterDisplayText(0, "3F", 0); }, {0, 0, 0, 17, 0, 0, 0, 0x3F}},
        {"7-seg 7", [](auto& d) { d.SetCharacterDisplayText(0, "7", 0); }, {0, 0, 0, 17, 0, 0, 0, 0x07}},
        {"7-seg empty", [](auto& d) { d.SetCharacterDisplayText(0, "", 0); }, {0, 0, 0, 17, 0, 0, 0, 0}},
        {"7-seg 12A", [](auto& d) { d.SetCharacterDisplayText(0, "12A", 0); }, {0, 0, 0, 17, 0, 0, 0, 0x12}},
        {"font AB-",
         [](auto& d) { d.SetCharacterDisplayText(1, "ab-", 127); },
         {0,
          0,
          0,
          21,
          0,
          0,
          (2 << 5) | 31,
          'A',
          0,
          0,
          0,
          21,
          0,
          0,
          (3 << 5) | 31,
          'B',
          0,
          0,
          0,
          21,
          0,
          0,
          static_cast<uint8_t>((4 << 5) | 31),
          '-'}},
        {"cycle", [](auto& d) { d.CycleLed(9, CYCLE_LED_RECT, 4096); }, {0, 0, 0, 26, 0, 0x89, 0x10, 0x00}},
        {"bar", [](auto& d) { d.SetLedBarValue(3, LED_BAR_INVERT, 9); }, {0, 0, 0, 15, 0, 0, 0x23, 9}},
        {"behaviour", [](auto& d) { d.SetLedBarBehavior(LED_BAR_FROM_CENTER); }, {0, 0, 0, 19, 0, 0, 0, 3}},
        {"volume", [](auto& d) { d.SetVolumeLedValue(2, 40); }, {0, 0, 0, 18, 0, 0, 2, 40}},
        {"all off", [](auto& d) { d.AllLedOff(); }, {0, 0, 0, 8, 0, 0, 0, 0}},
        {"switch status", [](auto& d) { d.RequestSwitchStatus(12); }, {0, 0, 0, 12, 0, 0, 0, 12}},
        {"analog", [](auto& d) { d.RequestAnalogValue(6); }, {0, 0, 0, 6, 0, 0, 0, 6}},
        {"audio status",
         [](auto& d) { d.RequestAudioEventStatus(AudioEvent::TYPE_DAMPER_PEDAL_DETECT); },
         {0, 0, 0, 20, 0, 0, 0, 2}},
        {"contrast", [](auto& d) { d.DrawLcdSetContrast(1, 40); }, {0, 0, 0, 27, 0, 0, 1, 32, 1, 40}},
        {"box",
         [](auto& d)
         {
             // Width and height are sent less one, so 1 by 9 becomes 0, 8. The ninth byte of a
             // drawing record counts the bytes after it: 5 here, 1 for the contrast.
             d.DrawLcdBoxFill(0, LCD_ROUND_ON, LCD_ROUND_OFF, LCD_ROUND_ON, LCD_ROUND_ON, LCD_COLOR_POSITIVE,
                              1, 2, 1, 9);
         },
         {0, 0, 0, 27, 0, 0, 0, 1, 5, 0x17, 1, 2, 0, 8}},
        {"audio control",
         [](auto&) { TavuHbxDriver::AudioControl(1, TavuHbxDriver::AudioControlTarget5); },
         {0, 0, 0, 16, 0, 0, 0, 0x15}},
        {"smoother", [](auto&) { TavuHbxDriver::ResetSensorSmoother(3, 300); }, {0, 0, 0, 31, 0, 0, 3, 255}},
        {"calibration 63",
         [](auto&) { TavuHbxDriver::SetSensorCalibrationParameter(1, std::string(63, 'x')); },
         {}},
        {"calibration 65",
         [](auto&) { TavuHbxDriver::SetSensorCalibrationParameter(1, std::string(65, 'x')); },
         {}},
    };
    for (const Case& c : cases)
    {
        // A command only queues its record; nothing reaches the peer before Pass.
        c.command(*driver);
        EXPECT_EQ(Pass(), c.bytes) << c.what;
    }

    // The text field is 16 bytes, so the record is 9 + 5 + 16 = 30 bytes long and its count byte
    // is 5 + 16 = 21. Longer text is cut without a terminating zero, and width 60 and height 1 are
    // sent as 59 and 0.
    driver->DrawLcdDisplayString(2, LCD_FORM_RIGHT, LCD_COLOR_POSITIVE, LCD_FONT_DUSK_TAVU_16, 4, 5, 60, 1,
                                 "a text longer than sixteen");
    Bytes draw = Pass();
    ASSERT_EQ(draw.size(), 30u);
    EXPECT_EQ(Bytes(draw.begin(), draw.begin() + 14),
              (Bytes{0, 0, 0, 27, 0, 0, 2, 0, 21, 7 | 16 | 96, 4, 5, 59, 0}));
    EXPECT_EQ(std::string(draw.begin() + 14, draw.end()), "a text longer th");
    // A short text is filled up with zeros, so the record keeps its 30 bytes.
    driver->DrawLcdDisplayString(2, LCD_FORM_LEFT, LCD_COLOR_NEGATIVE, LCD_FONT_MONO_SCAPE, 0, 0, 0, 0, "ab");
    draw = Pass();
    ASSERT_EQ(draw.size(), 30u);
    EXPECT_EQ(Bytes(draw.begin() + 14, draw.end()),
              (Bytes{'a', 'b', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    // 64 bytes is the one length accepted; the 63 and 65 in the table send nothing. With the
    // header the record has 8 + 64 = 72 bytes.
    TavuHbxDriver::SetSensorCalibrationParameter(4, std::string(64, '\x5A'));
    const Bytes calibration = Pass();
    ASSERT_EQ(calibration.size(), 72u);
    EXPECT_EQ(Bytes(calibration.begin(), calibration.begin() + 8), (Bytes{0, 0, 0, 24, 0, 0, 0, 4}));
    EXPECT_EQ(calibration.back(), 0x5A);
}

TEST_F(TavuHbxDriverTest, WritesAtMost128BytesAPass)
{
    // Sixteen records of 8 bytes fill the 128 exactly, so the seventeenth, for LED 16, waits for
    // the next pass.
    for (int i = 0; i < 17; ++i)
        driver->SetLedState(i, LED_STATE_ON, 10, LED_BLINK_RATE_NONE);
    EXPECT_EQ(Pass().size(), 128u);
    EXPECT_EQ(Pass(), (Bytes{0, 0, 0, 2, 0, 0, 10, 16}));

    for (int i = 0; i < 14; ++i)
        driver->SetLedState(i, LED_STATE_ON, 10, LED_BLINK_RATE_NONE);
    driver->DrawLcdSetContrast(0, 1); // 10 bytes: fits behind 112
    // The 30 bytes of this record would bring the pass to 122 + 30 = 152, over the limit. It is
    // held back whole rather than split, and goes out alone in the next pass.
    driver->DrawLcdDisplayString(0, LCD_FORM_LEFT, LCD_COLOR_NEGATIVE, LCD_FONT_MONO_SCAPE, 0, 0, 8, 8, "x");
    EXPECT_EQ(Pass().size(), 122u);
    EXPECT_EQ(Pass().size(), 30u);
    // An empty pass shows that the queue has drained and nothing is sent twice.
    EXPECT_TRUE(Pass().empty());
}

TEST_F(TavuHbxDriverTest, DispatchPassesTheDisplayRequestInOrder)
{
    PanelCommand command;
    driver->DispatchPanelCommand(command); // nothing set: nothing sent
    EXPECT_TRUE(Pass().empty());
    auto* text = command.mutable_set_character_display_text();
    text->set_id(1);
    text->set_brightness(64);
    text->set_text("12");
    driver->DispatchPanelCommand(command);
    // Id, text and brightness must each reach their own parameter: id 1 lands in bit 6, brightness
    // 64 / 4 = 16 below it, and the text becomes 0x12.
    EXPECT_EQ(Pass(), (Bytes{0, 0, 0, 17, 0, 0, (1 << 6) | 16, 0x12}));
}

TEST_F(TavuHbxDriverTest, EventRecordsBecomePanelEvents)
{
    const Bytes keyOn = Testing::EventRecord(1, 0, 0, 60, 20);
    // Half a header makes no event; the driver must keep these four bytes until the other four
    // arrive in the next pass.
    SendAndPass(Bytes(keyOn.begin(), keyOn.begin() + 4));
    EXPECT_TRUE(collector.events.empty());
    SendAndPass(Bytes(keyOn.begin() + 4, keyOn.end()));
    ASSERT_EQ(collector.events.size(), 1u);
    EXPECT_EQ(collector.events[0].keyboard_event().type(), KeyboardEvent::TYPE_ON);
    EXPECT_EQ(collector.events[0].keyboard_event().note(), 60);
    EXPECT_EQ(collector.events[0].keyboard_event().keyboard_id(), 0);
    // The expected velocity comes from the driver's own conversion of interval 20, so the test
    // does not depend on the shape of the curve.
    EXPECT_EQ(collector.events[0].keyboard_event().velocity(),
              driver->ConvertIntervalToVelocity(60, 20, true));
    EXPECT_EQ(preferences.GetDebugSettings().GetLastOnInterval().GetInt(), 20);
    EXPECT_EQ(preferences.GetDebugSettings().GetLastOnVelocity().GetInt(),
              collector.events[0].keyboard_event().velocity());
    collector.events.clear();

    // A record of kind 15 has 64 bytes of payload, 72 bytes in all. The counting values would show
    // any byte lost or moved when it is split.
    Bytes calibration = Testing::EventRecord(15, 0, 0, 0, 3);
    for (int i = 0; i < 64; ++i)
        calibration.push_back(static_cast<uint8_t>(i));
    // Of these fourteen pieces nine make events. Kinds 20, -1, 0x7FFFFFFF and 4 make none, and the
    // parser must step over them without losing its place. The calibration record has to come
    // last, because whatever followed its first 40 bytes would be taken for payload.
    SendAndPass(
        Concat({Testing::EventRecord(20, 1, 2, 3, 4), Testing::EventRecord(-1, 0, 0, 0, 0),
                Testing::EventRecord(0x7FFFFFFF, 0, 0, 0, 0), Testing::EventRecord(3, 0, 0, 0, 7),
                Testing::EventRecord(5, 0, 0, 0, 7), Testing::EventRecord(6, 0, 0, 2, 0xFD),
                Testing::EventRecord(11, 0, 4, 0x03, 0xFF), Testing::EventRecord(12, 0, 0, 0, 0x21),
                Testing::EventRecord(13, 0, 0, 1, 9), Testing::EventRecord(14, 0, 0, 0, 2),
                Testing::EventRecord(16, 0, 0, 0, 5), Testing::EventRecord(2, 0, 0, 61, 200),
                Testing::EventRecord(4, 0, 0, 0, 0), Bytes(calibration.begin(), calibration.begin() + 40)}));
    ASSERT_EQ(collector.events.size(), 9u);
    EXPECT_EQ(collector.events[0].switch_event().type(), SwitchEvent::TYPE_ON);
    EXPECT_EQ(collector.events[0].switch_event().switch_id(), 7);
    EXPECT_EQ(collector.events[1].switch_event().type(), SwitchEvent::TYPE_OFF);
    EXPECT_EQ(collector.events[2].encoder_event().encoder_id(), 2);
    // The last byte is signed: 0xFD is -3.
    EXPECT_EQ(collector.events[2].encoder_event().value(), -3);
    EXPECT_EQ(collector.events[3].analog_value_event().channel(), 4);
    // The value spans two bytes, high byte first: 0x03 and 0xFF give 1023.
    EXPECT_EQ(collector.events[3].analog_value_event().value(), 1023);
    // The byte 0x21 holds the type, 2, in its upper half and the value, 1, in its lower half.
    EXPECT_EQ(collector.events[4].audio_event().type(), AudioEvent::TYPE_DAMPER_PEDAL_DETECT);
    EXPECT_TRUE(collector.events[4].audio_event().value());
    // Kind 13 carries the state in the seventh byte and the switch id in the eighth, so 1, 9 means
    // that switch 9 is on.
    EXPECT_EQ(collector.events[5].switch_event().type(), SwitchEvent::TYPE_ON);
    EXPECT_EQ(collector.events[5].switch_event().switch_id(), 9);
    EXPECT_EQ(collector.events[6].sensor_calibration_event().type(), SensorCalibrationEvent::TYPE_FINISHED);
    EXPECT_EQ(collector.events[6].sensor_calibration_event().line(), 2);
    EXPECT_TRUE(collector.events[6].sensor_calibration_event().parameter().empty());
    EXPECT_EQ(collector.events[7].sensor_calibration_event().type(),
              SensorCalibrationEvent::TYPE_FINISHED1LINE);
    EXPECT_EQ(collector.events[8].keyboard_event().type(), KeyboardEvent::TYPE_OFF);
    EXPECT_EQ(collector.events[8].keyboard_event().note(), 61);
    EXPECT_LE(collector.events[8].keyboard_event().velocity(), 64);
    EXPECT_EQ(preferences.GetDebugSettings().GetLastOffInterval().GetInt(), 200);

    collector.events.clear();
    // The remaining 32 bytes complete the record, and only now does its event appear.
    SendAndPass(Bytes(calibration.begin() + 40, calibration.end()));
    ASSERT_EQ(collector.events.size(), 1u);
    const auto& parameter = collector.events[0].sensor_calibration_event();
    EXPECT_EQ(parameter.type(), SensorCalibrationEvent::TYPE_PARAMETER);
    EXPECT_EQ(parameter.line(), 3);
    // The parameter is the payload alone, so the comparison skips the eight header bytes.
    EXPECT_EQ(parameter.parameter(), std::string(calibration.begin() + 8, calibration.end()));
}

// No pass is made here: setting a preference must change the converters from within SetValue.
TEST_F(TavuHbxDriverTest, WatchedSettingsActAtOnce)
{
    auto& velocity = driver->GetVelocityConverter();
    preferences.GetVelocityCurveIndex().SetValue(ParameterValue(7), Object::ChangeTypeInternal, false);
    EXPECT_EQ(velocity.GetIndex(), 7);
    preferences.GetConvertPosition().SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    EXPECT_FALSE(velocity.IsPreMidi());
    preferences.GetEnableDynamics().SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    EXPECT_TRUE(driver->GetDynamicsConverter().IsOn());
    preferences.GetDynamics().SetValue(ParameterValue(-4), Object::ChangeTypeInternal, false);
    EXPECT_EQ(driver->GetDynamicsConverter().GetTableIndexParameter(), -4);
    preferences.GetDebugSettings().GetKeyContactIntervalBias().SetValue(ParameterValue(9),
                                                                        Object::ChangeTypeInternal, false);
    preferences.GetDebugSettings().GetKeyContactIntervalOffset().SetValue(ParameterValue(-5),
                                                                          Object::ChangeTypeInternal, false);
    EXPECT_EQ(driver->GetIntervalConverter().GetBias(), 9);
    EXPECT_EQ(driver->GetIntervalConverter().GetOffset(), -5);
    EXPECT_EQ(driver->GetIntervalConverter().GetTableMode(), 0);
    // Addresses are compared, so the converter must use this very table pair and not an equal
    // copy.
    EXPECT_EQ(driver->GetKeyboardSpecificIntervalConverter().GetTablePair(),
              &IntervalConverter::KeyIntervalTables[2]);
}

TEST(TavuHbxDriver, AbsentDeviceAndNoKeybedDoesNotOpen)
{
    Testing::PanelDevicePeer peer;
    // The device node must be gone before Open, which then has neither a panel nor a keybed to use
    // and must leave no job in the pool.
    std::filesystem::remove(peer.Root() / "dev/hbx_panel");
    Quorvane::SystemPreferences preferences;
    ThreadPool pool("High Priority", 8, SchedulingPolicy::RR, 500);
    TavuHbxDriver driver(nullptr, &preferences, &pool);
    EXPECT_FALSE(driver.Open());
    EXPECT_EQ(pool.GetNumberOfJobs(), 0u);
    // Commands must be accepted even when Open has failed, and Close must cope with one still
    // queued.
    driver.SetLedState(1, LED_STATE_ON, 1, LED_BLINK_RATE_NONE); // queued, never written
    driver.Close();
}

TEST(TavuHbxDriver, KeybedThroughRawMidi)
{
    Testing::PanelDevicePeer peer;
    // Without the panel device, the keybed alone has to make Open succeed.
    std::filesystem::remove(peer.Root() / "dev/hbx_panel");
    auto backend = std::make_shared<PipeRawMidiBackend>();
    PipeRawMidiBackend::Side side{true, "Keybed", {""}, -1};
    // Card 1 with device 0 is what the name "hw:1,0" refers to.
    backend->SetCards({{1, true, {{0, side, side}}}});
    Quorvane::SystemPreferences preferences;
    ThreadPool pool("High Priority", 8, SchedulingPolicy::RR, 500);
    TavuHbxDriver driver("hw:1,0", &preferences, &pool, backend);
    Collector collector;
    driver.AddListener(&collector);
    // Adding the same listener again must not deliver events twice; the counts below would double.
    driver.AddListener(&collector);
    ASSERT_TRUE(driver.Open());
    EXPECT_EQ(pool.GetNumberOfJobs(), 1u);
    EXPECT_TRUE(driver.Open()); // no second job
    EXPECT_EQ(pool.GetNumberOfJobs(), 1u);
    pool.RemoveJob(&driver); // passes by hand from here

    // A failed ASSERT leaves only this lambda, not the test, so the checks after each feed still
    // run.
    auto feed = [&](Bytes bytes)
    {
        ASSERT_TRUE(backend->SendToInput("hw:1,0", bytes.data(), bytes.size()));
        driver.RunJob();
    };
    // 0xFE is a one-byte MIDI real-time message and is skipped. The third byte of the note-on is
    // taken as the key's contact interval, not as a velocity.
    feed({0xFE, 0x90, 0x3C, 0x40});
    ASSERT_EQ(collector.events.size(), 1u);
    EXPECT_EQ(collector.events[0].keyboard_event().note(), 0x3C);
    EXPECT_EQ(collector.events[0].keyboard_event().type(), KeyboardEvent::TYPE_ON);
    EXPECT_EQ(preferences.GetDebugSettings().GetLastOnInterval().GetInt(), 0x40);
    // Status and note alone make no event; they are kept until the interval 0x41 comes with the
    // next feed.
    feed({0x90, 0x3C});
    EXPECT_EQ(collector.events.size(), 1u);
    feed({0x41});
    ASSERT_EQ(collector.events.size(), 2u);
    // Channel 2 is ignored, while channel 1 gives keyboard 0 and channel 16 gives keyboard 15.
    feed({0x91, 0x3C, 0x40});
    EXPECT_EQ(collector.events.size(), 2u);
    feed({0x9F, 0x30, 0x22});
    ASSERT_EQ(collector.events.size(), 3u);
    EXPECT_EQ(collector.events[2].keyboard_event().keyboard_id(), 15);
    EXPECT_EQ(preferences.GetDebugSettings().GetLastOnInterval().GetInt(), 0x41); // channel 16 leaves it
    feed({0x8F, 0x90, 0x30, 0x22}); // a status where data belongs: skipped alone
    // The note-off status 0x8F stays in force past the stray byte, so 0x30 and 0x22 complete it as
    // the fourth event.
    EXPECT_EQ(collector.events.size(), 4u);
    driver.Close();
}

TEST_F(TavuHbxDriverTest, RandomBytesNeitherCrashNorPileUp)
{
    // A fixed seed makes each run feed the same bytes, so a failure can be repeated.
    uint32_t state = 12345;
    for (int round = 0; round < 200; ++round)
    {
        // Lengths run from 1 to 37, so the chunks cut the records at changing places.
        Bytes bytes(1 + round % 37);
        for (auto& b : bytes)
        {
            state = state * 1664525u + 1013904223u;
            // The top byte is used because the low bits of such a generator repeat after short
            // periods.
            b = static_cast<uint8_t>(state >> 24);
        }
        SendAndPass(bytes);
    }
    // Every event built from noise is one of the six kinds.
    for (const auto& event : collector.events)
        EXPECT_NE(event.panel_event_type_case(), PanelEvent::PANEL_EVENT_TYPE_NOT_SET);
}
