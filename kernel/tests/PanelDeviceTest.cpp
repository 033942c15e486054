// The panel device: opening, command records in, event records out, the
// event pool and the recovery after a controller reset.
#include "KernelFixture.h"

namespace Quorvane::KernelTest {
namespace {

using namespace Quorvane::KernelHarness;

constexpr uint32_t kWSeries = 6;
constexpr uint32_t kPlinth = 18;

class PanelDevice : public KernelFixture {
protected:
    // Brings the device to the state in which it may be opened, then clears the messages and calls
    // recorded on the way, so that a test sees just its own. A failed assertion here leaves this
    // helper but not the calling test.
    void LoadAndScan(uint32_t productId)
    {
        LoadBoard(productId);
        ASSERT_EQ(StoreText("scan_status", "e"), 1);
        ClearWrites();
        ClearCalls();
    }

    // Joins records and loose bytes into one buffer, as one write call may carry several records
    // and end in the middle of one.
    static std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts)
    {
        std::vector<uint8_t> all;
        for (const auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    }
};

// Walks through three stages. Without a configuration, read and write return -1. With one but no
// scanning they return 0 and nothing is sent. Opening is refused in both and allowed once scanning
// is on. Deinitializing leads back to the first stage although the scan flag stays set.
TEST_F(PanelDevice, OpensOnlyWithConfigurationAndScanning)
{
    char buffer[8];
    EXPECT_EQ(hbx_panel_dev_open_allowed(), -EPERM);
    EXPECT_EQ(Write(Record(cmd_all_led_off, 0)), -1);
    EXPECT_EQ(hbx_panel_dev_read(buffer, 8), -1);

    LoadBoard(kWSeries);
    EXPECT_EQ(hbx_panel_dev_open_allowed(), -EPERM);
    EXPECT_EQ(Write(Record(cmd_all_led_off, 0)), 0);
    EXPECT_EQ(hbx_panel_dev_read(buffer, 8), 0);
    EXPECT_TRUE(Writes().empty());

    StoreText("scan_status", "e");
    EXPECT_EQ(hbx_panel_dev_open_allowed(), 0);

    hbx_panel_dev_deinitialize();
    EXPECT_TRUE(hbx_panel_dev_scan_enabled()) << "the flag keeps its value";
    EXPECT_EQ(hbx_panel_dev_open_allowed(), -EPERM);
    EXPECT_EQ(Write(Record(cmd_all_led_off, 0)), -1);
    EXPECT_EQ(hbx_panel_dev_read(buffer, 8), -1);
}

TEST_F(PanelDevice, AllLedsOffReachesEveryChannelInOrder)
{
    LoadAndScan(kWSeries);
    // The result counts the bytes taken from the caller, 8 for the one record, not the three
    // messages it led to.
    EXPECT_EQ(Write(Record(cmd_all_led_off, 0)), 8);
    EXPECT_EQ(WritesAsText(), (std::vector<std::string>{"panel_cypress_2_com:03", "panel_cypress_3_com:03",
                                                        "panel_cypress_com:03"}));
}

// The result is the number of bytes consumed, or -1 when a record is cut short. Records before the
// cut have been sent by then, so -1 does not mean that nothing went out.
TEST_F(PanelDevice, WriteResults)
{
    LoadAndScan(kWSeries);
    const auto ledOn = Record(cmd_led_on, 0x0A);  // LED 10 on "panel_cypress_2_com"
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        ssize_t result;
        size_t messages;
    };
    std::vector<uint8_t> longWrite;
    for (int i = 0; i < 37; i++)
        longWrite.insert(longWrite.end(), ledOn.begin(), ledOn.end());
    // 37 records are 296 bytes, and the resize adds four zero bytes. The module takes 256 of the
    // 300, which is 32 whole records and so 32 messages.
    longWrite.resize(300);
    // 8 + 8 + 5 bytes: the first two records are sent, then the incomplete header makes the result
    // -1.
    std::vector<uint8_t> cutHeader = Concat({ledOn, ledOn, std::vector<uint8_t>(ledOn.begin(), ledOn.begin() + 5)});
    const Case cases[] = {
        {"one record", ledOn, 8, 1},
        {"300 bytes take the first 256", longWrite, 256, 32},
        {"header cut after 5 bytes", cutHeader, -1, 2},
        {"unknown code skipped", Concat({Record(0x55, 1), Record(0, 0), ledOn}), 24, 1},
        {"code 5 converts to nothing", Concat({Record(cmd_select_velocity_table, 7), ledOn}), 16, 1},
        {"calibration payload cut", Record(cmd_set_sensor_calibration_param, 2, std::vector<uint8_t>(10, 1)), -1, 0},
        {"calibration payload whole", Record(cmd_set_sensor_calibration_param, 2, std::vector<uint8_t>(64, 1)), 72, 1},
    };
    for (const auto& c : cases) {
        ClearWrites();
        EXPECT_EQ(Write(c.data), c.result) << c.name;
        EXPECT_EQ(Writes().size(), c.messages) << c.name;
    }
    ClearWrites();
    // Parameter 2 selects the controller on "panel_cypress_3_com". The message has 66 bytes, 2 in
    // front of the 64 of the payload.
    Write(Record(cmd_set_sensor_calibration_param, 2, std::vector<uint8_t>(64, 0xAB)));
    ASSERT_EQ(Writes().size(), 1u);
    EXPECT_EQ(Writes()[0].channel, "panel_cypress_3_com");
    EXPECT_EQ(Writes()[0].bytes.size(), 66u);
}

TEST_F(PanelDevice, LcdRecordsOnThePlinthVariant)
{
    LoadAndScan(kPlinth);
    // The first payload byte is the text length, so the record takes 8 + 1 + 5 = 14 bytes. The
    // length itself is not sent: the message is 22 07 followed by the five characters.
    EXPECT_EQ(Write(Record(cmd_draw_lcd, 0x0007, {5, 0x41, 0x42, 0x43, 0x44, 0x45})), 14);
    EXPECT_EQ(WritesAsText(), std::vector<std::string>{"panel_cypress_2_com:22074142434445"});

    // 2 message bytes plus at most 68 payload bytes fit a controller message.
    std::vector<uint8_t> payload(1, 68);
    // One length byte and 68 text bytes, which with the 8-byte record make the 77 expected below.
    payload.resize(69, 0x20);
    ClearWrites();
    EXPECT_EQ(Write(Record(cmd_draw_lcd, 0, payload)), 77);
    // One text byte more no longer fits. The record is refused as a whole instead of being sent
    // shortened.
    payload[0] = 69;
    payload.push_back(0x20);
    ClearWrites();
    EXPECT_EQ(Write(Record(cmd_draw_lcd, 0, payload)), -1);
    EXPECT_TRUE(Writes().empty());
}

TEST_F(PanelDevice, LcdRecordOnOtherVariantsConvertsToNothing)
{
    LoadAndScan(kWSeries);
    // Here the 8 record bytes are consumed without a payload behind them, where the plinth variant
    // reads a length byte next.
    EXPECT_EQ(Write(Record(cmd_draw_lcd, 0x0007)), 8);
    EXPECT_TRUE(Writes().empty());
}

// The LED message has three bytes. A limit of 1 passes one byte a call, so three calls with two
// pauses between them, 4000 microseconds, deliver it. A limit of 0 makes no progress and the
// module gives up after 1000 calls. A negative limit is an error and ends the write at the first
// call.
TEST_F(PanelDevice, ChannelWriteRetries)
{
    LoadAndScan(kWSeries);
    struct Case {
        int32_t limit;
        ssize_t result;
        uint32_t calls;
        uint64_t pausedMicroseconds;
    };
    // A pause is 1 ms of sleep and 1 ms of busy wait.
    const Case cases[] = {
        {1, 8, 3, 2 * 2000},
        {0, -1, 1000, 1000 * 2000},
        {-5, -1, 1, 0},
    };
    for (const auto& c : cases) {
        SetChannelWriteLimit("panel_cypress_2_com", c.limit);
        // The call count and the virtual clock run on from case to case, so each case is measured
        // as a difference.
        uint32_t callsBefore = ChannelWriteCalls("panel_cypress_2_com");
        uint64_t before = VirtualTimeMicroseconds();
        EXPECT_EQ(Write(Record(cmd_led_on, 0x0A)), c.result) << "limit " << c.limit;
        EXPECT_EQ(ChannelWriteCalls("panel_cypress_2_com") - callsBefore, c.calls) << "limit " << c.limit;
        EXPECT_EQ(VirtualTimeMicroseconds() - before, c.pausedMicroseconds) << "limit " << c.limit;
    }
}

TEST_F(PanelDevice, ReadsWholeRecordsOnly)
{
    LoadAndScan(kWSeries);
    char buffer[16];
    Inject("panel_cypress_com", {0x45});
    // 12 bytes is not a multiple of the 8-byte record. The read is refused and the event stays
    // queued, as the count two lines down shows.
    EXPECT_EQ(hbx_panel_dev_read(buffer, 12), -1);
    EXPECT_EQ(hbx_panel_dev_read(buffer, 0), 0);
    EXPECT_EQ(hbx_panel_dev_queued_events(), 1u);
    // Room for two records but one queued: the read returns what there is. Controller byte 0x45
    // arrives as code 3 with data 5.
    EXPECT_EQ(hbx_panel_dev_read(buffer, 16), 8);
    auto* record = reinterpret_cast<hbx_panel_event_record*>(buffer);
    EXPECT_EQ(hbx_panel_event_code(record), 3u);
    EXPECT_EQ(hbx_panel_event_data(record), 5u);
    EXPECT_EQ(hbx_panel_dev_read(buffer, 16), 0);
}

TEST_F(PanelDevice, FullPoolDropsTheNewestEvent)
{
    LoadAndScan(kWSeries);
    // One event more than the pool holds. The last has i = 256 and so data 0. Had the oldest been
    // dropped instead, the first event read would carry data 1 and the loop below would fail at
    // once.
    for (int i = 0; i < 257; i++)
        Inject("panel_cypress_com", {static_cast<uint8_t>(0x40 | (i & 0x3F))});
    auto events = ReadAll();
    ASSERT_EQ(events.size(), 256u);
    for (int i = 0; i < 256; i++)
        EXPECT_EQ(events[i], (Event{3, static_cast<uint32_t>(i & 0x3F)})) << i;
}

// The 66-byte message becomes nine records: the event with code 15 and data 4, then the 64 payload
// bytes in eight records of 8.
TEST_F(PanelDevice, CalibrationParameterIsFollowedByItsPayload)
{
    LoadAndScan(kWSeries);
    std::vector<uint8_t> message = {0x3F, 0x04};
    for (int i = 0; i < 64; i++)
        message.push_back(static_cast<uint8_t>(i));
    // Delivered in three pieces; the module keeps the unfinished message.
    Inject("panel_cypress_3_com", std::vector<uint8_t>(message.begin(), message.begin() + 1));
    // The pieces have 1, 29 and 36 bytes. Nothing may be queued before the last one completes the
    // message.
    Inject("panel_cypress_3_com", std::vector<uint8_t>(message.begin() + 1, message.begin() + 30));
    EXPECT_EQ(hbx_panel_dev_queued_events(), 0u);
    Inject("panel_cypress_3_com", std::vector<uint8_t>(message.begin() + 30, message.end()));
    auto events = ReadAll();
    ASSERT_EQ(events.size(), 9u);
    EXPECT_EQ(events[0], (Event{15, 4}));
    for (uint32_t i = 0; i < 8; i++) {
        // Payload bytes read as two big-endian words per record. For i = 1, b is 8 and the record
        // is 0x08090A0B, 0x0C0D0E0F.
        uint32_t b = i * 8;
        EXPECT_EQ(events[1 + i], (Event{b << 24 | (b + 1) << 16 | (b + 2) << 8 | (b + 3),
                                        (b + 4) << 24 | (b + 5) << 16 | (b + 6) << 8 | (b + 7)}));
    }
}

TEST_F(PanelDevice, EventAndPayloadAreQueuedTogetherOrNotAtAll)
{
    LoadAndScan(kWSeries);
    // 250 queued events leave 6 of the 256 places, too few for the 9 records of the calibration
    // message. None of them is queued, and the single event injected afterwards still fits, which
    // gives 251.
    for (int i = 0; i < 250; i++)
        Inject("panel_cypress_com", {0x41});
    std::vector<uint8_t> message = {0x3F, 0x01};
    message.resize(66, 0x77);
    Inject("panel_cypress_3_com", message);
    Inject("panel_cypress_com", {0x42});
    auto events = ReadAll();
    ASSERT_EQ(events.size(), 251u);
    EXPECT_EQ(events.back(), (Event{3, 2}));
}

TEST_F(PanelDevice, FailedCopyToUserKeepsTheEvent)
{
    LoadAndScan(kWSeries);
    Inject("panel_cypress_com", {0x41, 0x42});
    char buffer[16];
    // The failure is set to strike after a number of good copies. With 0 the first record fails,
    // the read returns -1 and both events stay. With 1 the first event is delivered and leaves the
    // queue, and the second stays for ReadAll.
    SetCopyToUserFailureAfter(0);
    EXPECT_EQ(hbx_panel_dev_read(buffer, 16), -1);
    SetCopyToUserFailureAfter(1);
    EXPECT_EQ(hbx_panel_dev_read(buffer, 16), 8) << "what was delivered is reported";
    SetCopyToUserFailureAfter(-1);
    EXPECT_EQ(ReadAll(), (std::vector<Event>{{3, 2}}));
}

TEST_F(PanelDevice, FailedCopyFromUserSendsNothing)
{
    LoadAndScan(kWSeries);
    SetCopyFromUserFailureAfter(0);
    EXPECT_EQ(Write(Record(cmd_all_led_off, 0)), -1);
    EXPECT_TRUE(Writes().empty());
}

// The module remembers the last state set for an LED. When a controller reports a reset it sends
// the scan set-up to the three controllers again, then the LED states.
TEST_F(PanelDevice, ControllerResetResendsScanAndRestoresLeds)
{
    LoadAndScan(kWSeries);
    // The low byte is the LED id, the high byte its brightness or blink setting: 0x320A is LED 10
    // with 0x32. LEDs 10, 20 and 30 go out as 8, 0x12 and 0x1C on "panel_cypress_2_com", and 0xA5
    // as 4 on "panel_cypress_3_com". LEDs that were not set are not resent.
    Write(Concat({Record(cmd_led_on, 0x320A), Record(cmd_led_blink, 0x5F14), Record(cmd_led_off_id, 0x1E),
                  Record(cmd_led_on, 0xA5)}));
    const std::vector<std::string> expected = {
        "panel_cypress_2_com:0001", "panel_cypress_2_com:0b", "panel_cypress_2_com:0c",
        "panel_cypress_3_com:0001", "panel_cypress_3_com:0b", "panel_cypress_3_com:0c",
        "panel_cypress_com:0001",   "panel_cypress_com:0b",   "panel_cypress_com:0c",
        // Only the state is kept: on comes back at brightness 1, blink with setting 0.
        "panel_cypress_2_com:0e0801", "panel_cypress_2_com:040012", "panel_cypress_2_com:0e1c00",
        "panel_cypress_3_com:0e0401"};
    ClearWrites();
    Inject("panel_cypress_com", {0x0D});
    EXPECT_EQ(WritesAsText(), expected);
    EXPECT_TRUE(ScannerRunning("cypress_cs"));

    ClearWrites();
    // A broadcast on a panel channel has the same effect as the reset byte 0x0D.
    EXPECT_EQ(Broadcast("panel_cypress_3_com"), 1);
    EXPECT_EQ(WritesAsText(), expected);

    ClearWrites();
    Broadcast("panel_stmicro_pro");  // not a panel channel
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(ReadAll(), std::vector<Event>{}) << "system events are not queued";
}

// LED ids run from 0 to 255, and sensors are addressed by 5 boards of 16. The loop reads each
// valid sensor, so a stray store that landed in a neighbour would show as something other than
// -128.
TEST_F(PanelDevice, SavedStateIgnoresOutOfRangeIndexes)
{
    hbx_panel_dev_save_led_status(256, 1);
    hbx_panel_dev_save_led_status(255, 2);
    EXPECT_EQ(hbx_panel_dev_led_status(255), 2);
    hbx_panel_dev_save_sensor_ad_value(5, 0, 1);
    hbx_panel_dev_save_sensor_ad_value(0, 16, 1);
    char buffer[16];
    for (uint32_t board = 0; board < 5; board++)
        for (uint32_t sensor = 0; sensor < 16; sensor++)
            ASSERT_EQ(std::string(buffer, hbx_panel_dev_show_sensor(board, sensor, buffer)), "-128\n");
    EXPECT_EQ(hbx_panel_dev_show_sensor(5, 0, buffer), 0);
}

// The first configuration stays until the device is deinitialized. A second one is refused with
// -EBUSY, and null with -EINVAL.
TEST_F(PanelDevice, SecondConfigurationIsIgnored)
{
    LoadBoard(kWSeries);
    EXPECT_EQ(hbx_panel_dev_initialize(&panel_dev_config_plinth), -EBUSY);
    EXPECT_EQ(hbx_panel_dev_config(), &panel_dev_config_w_series);
    EXPECT_EQ(hbx_panel_dev_initialize(nullptr), -EINVAL);
}

// Id 0 belongs to a real channel here, so an unresolved channel must not be taken for it. Both
// records are consumed (16 bytes), yet "panel_cypress_pro" receives nothing and the LED record for
// the hidden channel is dropped.
TEST_F(PanelDevice, UnresolvedChannelIsNeverAddressed)
{
    // "panel_cypress_pro" is the first channel added and gets framework id 0.
    HideChannel("panel_cypress_com");
    LoadAndScan(0);
    ASSERT_EQ(ChannelId("panel_cypress_pro"), 0);
    EXPECT_EQ(Write(Concat({Record(cmd_led_on, 0x05), Record(cmd_all_led_off, 0)})), 16);
    EXPECT_EQ(WritesAsText(), std::vector<std::string>{"mainboard_cypress_com:03"});
}

TEST_F(PanelDevice, PoolAllocationFailureStopsTheSystem)
{
    // The statement runs in a child process, so the allocation failure set inside it does not
    // reach this process. The text is matched against what the child writes to stderr.
    EXPECT_DEATH(
        {
            SetAllocationFailure(true);
            hbx_panel_dev_initialize(&panel_dev_config_w_series);
        },
        "Cannot allocate memory for panel fifo");
}

}  // namespace
}  // namespace Quorvane::KernelTest
