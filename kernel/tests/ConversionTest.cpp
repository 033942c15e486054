// Command and event conversion cases that matter most, per board variant.
// The table model (table_model.py) sweeps random input on top of these.
#include "KernelFixture.h"

namespace Quorvane::KernelTest {
namespace {

using namespace Quorvane::KernelHarness;

class Conversion : public KernelFixture {
protected:
    // Brings a board to the state the cases start from. Revisions arrive as 0x05 messages through
    // the channels, so the board must be loaded first. The writes are cleared last, leaving only
    // what the case itself sends.
    void Load(uint32_t productId, const std::vector<std::pair<std::string, uint8_t>>& revisions = {})
    {
        LoadBoard(productId);
        StoreText("scan_status", "e");
        for (const auto& [channel, revision] : revisions)
            Inject(channel, {0x05, revision});
        ClearWrites();
    }
};

struct CommandCase {
    const char* name;
    uint32_t productId;
    bool secondPrototype;
    uint32_t code;
    // For LED commands the low byte is the LED and the next byte the brightness: on plinth 0x7F5A
    // is LED 90 at 0x7f. One-byte boards drop the brightness, so 0x105 is sent as 0x45, which is
    // 0x40 plus LED 5.
    uint32_t parameter;
    // Channel and bytes in hex, in the order sent. An empty list means that no controller takes
    // the command.
    std::vector<std::string> messages;
};

// Revision 0x21 on these two channels switches board 6 to the second prototype's ranges and maps.
const std::vector<std::pair<std::string, uint8_t>> kProto2 = {{"panel_cypress_2_com", 0x21},
                                                              {"panel_cypress_3_com", 0x21}};

TEST_F(Conversion, Commands)
{
    // Channels renumber from their own first element: LED 10 goes to panel_cypress_2_com as 8, and
    // LED 70 as 0x44, which is 68. A character position sits in the top two bits: 0xC5 is position
    // 3, the second prototype maps it to 1, and 0x45 is sent. Font positions use the top three
    // bits, so 0xC5 is position 6 there, beyond the six-entry map, and goes to all three channels
    // unchanged.
    const CommandCase cases[] = {
        {"one-byte LED on", 0, false, cmd_led_on, 0x105, {"panel_cypress_com:45"}},
        {"one-byte LED off", 0, false, cmd_led_off_id, 0x105, {"panel_cypress_com:85"}},
        {"one-byte LED with mask bit", 0, false, cmd_led_on, 0x85, {"mainboard_cypress_com:45"}},
        {"multi-byte LED on, brightness 0 sent as 1", 6, false, cmd_led_on, 0x0A, {"panel_cypress_2_com:0e0801"}},
        {"second prototype LED 170", 6, true, cmd_led_on, 170, {"panel_cypress_3_com:0e0901"}},
        {"second prototype LED 70", 6, true, cmd_led_on, 70, {"panel_cypress_2_com:0e4401"}},
        {"second prototype LED 66 has no controller", 6, true, cmd_led_on, 66, {}},
        {"second prototype LED 66 off", 6, true, cmd_led_off_id, 66, {}},
        {"plinth LED 90", 18, false, cmd_led_on, 0x7F5A, {"panel_cypress_com:0e027f"}},
        {"7-segment on second prototype", 6, true, cmd_7seg_character, 0xC533, {"panel_cypress_2_com:054533"}},
        {"7-segment without prototype", 6, false, cmd_7seg_character, 0xC533, {"panel_cypress_2_com:05c533"}},
        {"font digit on second prototype", 6, true, cmd_disp_7seg_font, 0x4541, {"panel_cypress_3_com:204541"}},
        {"font digit on a one-byte board", 0, false, cmd_disp_7seg_font, 0x4541, {"panel_cypress_com:0f4541"}},
        {"font digit position 6 has no channel", 6, true, cmd_disp_7seg_font, 0xC541,
         {"panel_cypress_2_com:0fc541", "panel_cypress_3_com:0fc541", "panel_cypress_com:0fc541"}},
        {"cycle LED on one-byte board", 0, false, cmd_cycle_led, 0x00851234, {}},
        {"cycle LED multi-byte", 6, false, cmd_cycle_led, 0x00851234, {"panel_cypress_2_com:21831234"}},
        {"analog request", 6, false, cmd_request_analog_value, 0x0E, {"panel_cypress_3_com:0901"}},
        {"switch status request", 6, false, cmd_request_switch_status, 0x06, {"panel_cypress_2_com:0a02"}},
        {"audio control to the first LED range", 6, false, cmd_audio_control, 0x52, {"panel_cypress_com:1052"}},
        {"audio control on second prototype", 6, true, cmd_audio_control, 0x52, {"panel_cypress_com:1052"}},
        {"sensor smoother", 6, false, cmd_reset_sensor_smoother, 0x0102, {"panel_cypress_3_com:190102"}},
        {"smoother not on plinth", 18, false, cmd_reset_sensor_smoother, 0x0102, {}},
        {"test pattern on plinth", 18, false, cmd_draw_test_pattern, 0x0103, {"panel_cypress_3_com:2303"}},
        {"volume LED needs a display", 18, false, cmd_volume_led, 0x0101,
         {"panel_cypress_2_com:060101", "panel_cypress_3_com:060101", "panel_cypress_com:060101"}},
        {"shutdown LED everywhere", 16, false, cmd_start_shutdown_led, 0, {"panel_cypress_com:18"}},
        {"code 0", 6, false, 0, 0, {}},
        {"only the code's low byte counts", 6, false, 0x100 | cmd_all_led_off, 0,
         {"panel_cypress_2_com:03", "panel_cypress_3_com:03", "panel_cypress_com:03"}},
    };
    for (const auto& c : cases) {
        SetUp();
        Load(c.productId, c.secondPrototype ? kProto2 : std::vector<std::pair<std::string, uint8_t>>{});
        // A full record of 8 bytes counts as written even if it yields no message, so a caller
        // cannot tell from the result that a command had no target.
        EXPECT_EQ(Write(Record(c.code, c.parameter)), 8) << c.name;
        EXPECT_EQ(WritesAsText(), c.messages) << c.name;
        TearDown();
    }
}

TEST_F(Conversion, LedCommandsStoreTheState)
{
    Load(6);
    Write(Record(cmd_led_on, 10));
    Write(Record(cmd_led_blink, 11));
    Write(Record(cmd_led_off_id, 12));
    Write(Record(cmd_led_blink_slow, 13));
    Write(Record(cmd_led_on, 240));  // no controller holds it; the state is still kept
    // The stored value is the kind of command and not the brightness: on is 1, blink 2, off 0 and
    // slow blink 0xFF.
    EXPECT_EQ(hbx_panel_dev_led_status(10), 1);
    EXPECT_EQ(hbx_panel_dev_led_status(11), 2);
    EXPECT_EQ(hbx_panel_dev_led_status(12), 0);
    EXPECT_EQ(hbx_panel_dev_led_status(13), 0xFF);
    EXPECT_EQ(hbx_panel_dev_led_status(240), 1);
}

TEST_F(Conversion, SecondPrototypeRevisionAdaptsTheChannels)
{
    Load(6, kProto2);
    const panel_dev_config* config = hbx_panel_dev_config();
    // References into the live table, so the later revisions show through them without fetching
    // again. The indexes rely on the sorted order, which the name check below confirms.
    const panel_channel& main = config->channels[0];
    const panel_channel& sensor = config->channels[1];
    const panel_channel& jack = config->channels[2];
    ASSERT_STREQ(main.name, "panel_cypress_2_com");
    EXPECT_EQ(main.hw_revision, 0x21u);
    EXPECT_EQ(main.last_switch, 43u);
    EXPECT_EQ(main.last_led, 129u);
    // 0xFF marks a position the channel does not drive; positions 2 and 3 become its digits 0 and
    // 1. The sensor channel takes font positions 0 to 2, and its LEDs start at 130, right after
    // this channel's last one.
    EXPECT_EQ(std::vector<uint8_t>(main.digit_map, main.digit_map + 4), (std::vector<uint8_t>{0xFF, 0xFF, 0, 1}));
    EXPECT_EQ(sensor.first_led, 130u);
    EXPECT_EQ(sensor.last_led, 225u);
    EXPECT_EQ(sensor.has_displays, 1u);
    EXPECT_EQ(std::vector<uint8_t>(sensor.font_digit_map, sensor.font_digit_map + 6),
              (std::vector<uint8_t>{0, 1, 2, 0xFF, 0xFF, 0xFF}));
    // A later ordinary revision changes the maps but keeps the ranges.
    Inject("panel_cypress_2_com", {0x05, 0x31});
    EXPECT_EQ(main.last_led, 129u);
    EXPECT_EQ(std::vector<uint8_t>(main.digit_map, main.digit_map + 4), (std::vector<uint8_t>{0, 1, 2, 3}));
    Inject("panel_cypress_com", {0x05, 0x21});
    EXPECT_EQ(std::vector<uint8_t>(jack.digit_map, jack.digit_map + 4), (std::vector<uint8_t>(4, 0xFF)));
}

TEST_F(Conversion, FontDigitBeyondTheMapOnAOneByteChannel)
{
    // q202b's "panel_cypress_2_com" accepts every position; positions 6 and 7
    // lie outside its six-entry map and are sent untranslated.
    Load(1, {{"panel_cypress_2_com", 0x22}});
    // 0xE5 is 111 00101 in binary, which puts position 7 in the top three bits.
    Write(Record(cmd_disp_7seg_font, 0xE541));
    EXPECT_EQ(WritesAsText(), std::vector<std::string>{"panel_cypress_2_com:0fe541"});
}

struct EventCase {
    const char* name;
    uint32_t productId;
    const char* channel;
    std::vector<uint8_t> bytes;
    // Pairs of event code and parameter. Switch numbers are shifted by channel: 0x42 on
    // panel_cypress_2_com is its switch 2 and is reported as 6, while the mainboard adds 0x80.
    std::vector<KernelFixture::Event> events;
};

TEST_F(Conversion, Events)
{
    // Analog bytes widen to ten bits as four times the value plus its top two bits: 0x7F gives 508
    // + 1 = 509 and 0xFF gives 1020 + 3 = 1023. 0x80 is the exception and gives exactly 512, the
    // centre. For encoder steps a clear top bit means a negative step, so 0x05 becomes 0xFB and
    // 0x83 becomes 3.
    const EventCase cases[] = {
        {"one-byte switch", 0, "panel_cypress_com", {0x45}, {{3, 5}}},
        {"one-byte switch with mask", 0, "mainboard_cypress_com", {0x85}, {{5, 0x85}}},
        {"multi-byte switch", 6, "panel_cypress_2_com", {0x42}, {{3, 6}}},
        {"analog 0x80 is the centre", 6, "panel_cypress_2_com", {0xC3, 0x80}, {{11, 0x60200}}},
        {"analog scaling", 6, "panel_cypress_com", {0xC0, 0x01, 0xC1, 0x7F, 0xC2, 0x81, 0xC0, 0xFF, 0xC0, 0x00},
         {{11, 4}, {11, 0x10000 + 509}, {11, 0x20000 + 518}, {11, 1023}, {11, 0}}},
        {"encoder value is not an analog value", 6, "panel_cypress_com", {0xD2, 0x40}, {{6, 0x0240}}},
        {"plinth encoder offset", 18, "panel_cypress_3_com", {0xD1, 0x07}, {{6, 0x0407}}},
        {"encoder steps", 6, "panel_cypress_com", {0x03, 0x05, 0x03, 0x83, 0x03, 0x00}, {{6, 0xFB}, {6, 3}, {6, 0}}},
        {"switch status pressed", 6, "panel_cypress_com", {0x12, 0x85}, {{13, 0x105}}},
        {"extended switch with mask", 1, "panel_cypress_com", {0x11, 0x02, 0x10, 0x03}, {{3, 0xC2}, {5, 0xC3}}},
        {"audio and calibration", 6, "panel_cypress_3_com", {0x08, 0x21, 0x3E, 0x3D, 0x04}, {{12, 0x21}, {14, 0}, {16, 4}}},
        {"unknown byte ends the data", 6, "panel_cypress_com", {0x41, 0x2B, 0x42}, {{3, 1}}},
        {"system events are not queued", 6, "panel_cypress_com", {0x04, 0x01, 0x02, 0x07, 0x01, 0x41}, {{3, 1}}},
    };
    for (const auto& c : cases) {
        SetUp();
        Load(c.productId);
        // All bytes arrive in one delivery, so a message of the wrong length would shift those
        // behind it. After the unknown 0x2B the valid 0x42 is dropped as well.
        Inject(c.channel, c.bytes);
        EXPECT_EQ(ReadAll(), c.events) << c.name;
        TearDown();
    }
}

TEST_F(Conversion, KeybedFraming)
{
    Load(0);
    // Three bytes alone carry the contact time.
    Inject("keyboard_scan", {0x90, 0x3C, 0x50});
    // The three bytes are packed into one parameter, with the first byte on top.
    EXPECT_EQ(ReadAll(), (std::vector<Event>{{1, 0x903C50}}));
    // Followed by more data they are a two-byte message and a new one.
    Inject("keyboard_scan", {0x90, 0x3C, 0x50, 0x10});
    // In a two-byte message a set top bit selects code 2 and is removed, so 0x90 0x3C becomes
    // 0x103C; 0x50 0x10 has it clear and stays code 1.
    EXPECT_EQ(ReadAll(), (std::vector<Event>{{2, 0x103C}, {1, 0x5010}}));
    // Active sensing is dropped; a lone byte waits for the next delivery.
    Inject("keyboard_scan", {0xFE, 0x3C});
    EXPECT_EQ(ReadAll(), std::vector<Event>{});
    Inject("keyboard_scan", {0x40});
    // The 0x3C left from the delivery before is joined with 0x40, so these two deliveries belong
    // together and cannot be swapped.
    EXPECT_EQ(ReadAll(), (std::vector<Event>{{1, 0x3C40}}));
}

TEST_F(Conversion, SensorReportsFillTheSensorTable)
{
    Load(6);
    // 0x20 is followed by the board number and all 16 sensors. The 0xFB at sensor 7 is a signed
    // byte and has to read back as -005.
    std::vector<uint8_t> full = {0x20, 0x02};
    for (int i = 0; i < 16; i++)
        full.push_back(static_cast<uint8_t>(i == 7 ? 0xFB : i));
    // 0x21 carries eight sensors: the low digit of 0x13 is board 3 and the 0x10 bit selects
    // sensors 8 to 15.
    std::vector<uint8_t> half = {0x21, 0x13, 1, 2, 3, 4, 5, 6, 7, 8};
    // Board 5 is out of range, so the report must be ignored and its nines stored nowhere.
    std::vector<uint8_t> tooHigh = {0x21, 0x05, 9, 9, 9, 9, 9, 9, 9, 9};
    Inject("panel_cypress_3_com", full);
    Inject("panel_cypress_3_com", half);
    Inject("panel_cypress_3_com", tooHigh);
    EXPECT_EQ(ReadAll(), std::vector<Event>{});
    char buffer[16];
    auto show = [&buffer](uint32_t board, uint32_t sensor) {
        return std::string(buffer, hbx_panel_dev_show_sensor(board, sensor, buffer));
    };
    EXPECT_EQ(show(2, 5), "+005\n");
    EXPECT_EQ(show(2, 7), "-005\n");
    // The lower half of board 3 was not reported and keeps the initial -128, as does board 4,
    // which got no report.
    EXPECT_EQ(show(3, 7), "-128\n");
    EXPECT_EQ(show(3, 8), "+001\n");
    EXPECT_EQ(show(3, 15), "+008\n");
    EXPECT_EQ(show(4, 0), "-128\n");
}

}  // namespace
}  // namespace Quorvane::KernelTest
