// Attributes of the panel class device and of the sensor device.
#include "KernelFixture.h"

namespace Quorvane::KernelTest {
namespace {

using namespace Quorvane::KernelHarness;

using Attributes = KernelFixture;

// Compares the attribute table with the list position by position, so a moved, renamed or added
// entry fails here even if each attribute still works.
TEST_F(Attributes, NamesModesAndOrder)
{
    const std::vector<std::pair<std::string, uint16_t>> expected = {
        {"scan_status", 0644},     {"keyboard_scan_status", 0644}, {"shutdown_status", 0644},
        {"ep_versions", 0444},     {"ep_revisions", 0444},         {"sensor_1st_gain", 0644},
        {"sensor_2nd_gain", 0644}, {"sensor_threshold", 0644},     {"disp_sensor_no", 0644},
        {"sensor_param2", 0644},   {"sensor_param3", 0644},        {"sensor_param4", 0644},
    };
    // Must be fatal: the loop below indexes the table by expected.size() and would read past its
    // end if the table were shorter.
    ASSERT_EQ(HBX_PANEL_ATTRIBUTE_COUNT, expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(hbx_panel_dev_attributes[i].name, expected[i].first);
        EXPECT_EQ(hbx_panel_dev_attributes[i].mode, expected[i].second) << expected[i].first;
        // 0022 covers the write bits of group and others: 0644 & 0022 is 0, while a mode such as
        // 0664 would leave 0020.
        EXPECT_EQ(hbx_panel_dev_attributes[i].mode & 0022, 0) << "only root writes " << expected[i].first;
        // A store handler must be absent exactly when the mode is 0444, so read-only entries have
        // none and writable ones have one.
        EXPECT_EQ(hbx_panel_dev_attributes[i].store == nullptr, expected[i].second == 0444);
    }
}

TEST_F(Attributes, ScanStatus)
{
    LoadBoard(6);
    EXPECT_EQ(Show("scan_status"), "disabled");
    // Each row is the text written, the state shown afterwards and the value returned. The rows
    // build on each other: "x" and the empty text come after an enabling write and must leave
    // "enabled" in place. The returned count includes the newline, so "enable\n" gives 7.
    const std::vector<std::tuple<std::string, std::string, ssize_t>> writes = {
        {"e", "enabled", 1},  {"x", "enabled", 1}, {"d", "disabled", 1},
        {"enable\n", "enabled", 7}, {"", "enabled", 0}, {"disable", "disabled", 7},
    };
    for (const auto& [text, state, result] : writes) {
        EXPECT_EQ(StoreText("scan_status", text), result) << text;
        EXPECT_EQ(Show("scan_status"), state) << text;
    }
}

TEST_F(Attributes, ScanSwitchesTheScannersAndVersions)
{
    LoadBoard(6);
    ClearCalls();
    StoreText("scan_status", "e");
    EXPECT_TRUE(ScannerRunning("cypress_cs"));
    EXPECT_TRUE(ScannerRunning("keyboard_cs"));
    EXPECT_FALSE(ScannerRunning("irq_event_gpio")) << "the auxiliary scanner is not started";
    // A running scan shows ffff for a channel that has not reported its version yet; after the
    // scan is switched off the same field reads 0000.
    EXPECT_EQ(Show("ep_versions"), "panel_cypress_2 ffff\npanel_cypress_3 ffff\npanel_cypress ffff\n");

    // 0x04 is followed by two version bytes, shown as four hex digits. The third delivery carries
    // two messages back to back: version 03 04, then 0x05 with revision 0x21.
    Inject("panel_cypress_2_com", {0x04, 0x01, 0x02});
    Inject("panel_cypress_3_com", {0x04, 0x02, 0x03});
    Inject("panel_cypress_com", {0x04, 0x03, 0x04, 0x05, 0x21});
    std::string versions = Show("ep_versions");
    EXPECT_EQ(versions, "panel_cypress_2 0102\npanel_cypress_3 0203\npanel_cypress 0304\n");
    // Two lines of 21 characters and one of 19, newlines included, make 61; a counted terminating
    // zero would give 62.
    EXPECT_EQ(versions.size(), 61u);
    // Revisions print in decimal, so 0x21 reads 33. The two channels that sent no 0x05 message
    // stay at 0.
    EXPECT_EQ(Show("ep_revisions"), "panel_cypress_2 0\npanel_cypress_3 0\npanel_cypress 33\n");

    // Drops what switching the scan on has sent, so that the next check sees the switch-off
    // messages alone.
    ClearWrites();
    StoreText("scan_status", "d");
    EXPECT_EQ(WritesAsText(), (std::vector<std::string>{"panel_cypress_2_com:0000", "panel_cypress_3_com:0000",
                                                        "panel_cypress_com:0000"}));
    EXPECT_FALSE(ScannerRunning("cypress_cs"));
    EXPECT_FALSE(ScannerRunning("keyboard_cs"));
    EXPECT_EQ(Show("ep_versions"), "panel_cypress_2 0000\npanel_cypress_3 0000\npanel_cypress 0000\n");
}

// No board is loaded here: the keybed line has to follow this attribute even without a panel
// configuration.
TEST_F(Attributes, KeyboardScanMovesTheKeybedResetLine)
{
    EXPECT_EQ(Show("keyboard_scan_status"), "disabled");
    EXPECT_EQ(StoreText("keyboard_scan_status", "e"), 1);
    EXPECT_EQ(Show("keyboard_scan_status"), "enabled");
    EXPECT_EQ(StoreText("keyboard_scan_status", "d\n"), 2);
    EXPECT_EQ(Show("keyboard_scan_status"), "disabled");
    std::vector<std::pair<uint64_t, int>> levels;
    for (const auto& level : GpioTimeline(65))
        levels.emplace_back(level.timeMicroseconds, level.level);
    // On releases the keybed (high, high, low); off holds it in reset; 10 ms apart.
    EXPECT_EQ(levels, (std::vector<std::pair<uint64_t, int>>{
                          {0, 1}, {10000, 1}, {20000, 0}, {30000, 0}, {40000, 0}, {50000, 1}}));
    // The line has to be requested before it is driven, so the request must be the very first
    // call.
    EXPECT_EQ(Calls()[0], "gpio_request 65 hbx_stmicro_icp_reset_line4");
}

TEST_F(Attributes, ShutdownStatus)
{
    EXPECT_EQ(Show("shutdown_status"), "0");
    EXPECT_EQ(StoreText("shutdown_status", "go"), 2) << "without a configuration nothing is sent";
    EXPECT_TRUE(Writes().empty());
    LoadBoard(0);
    // The scan is still off at this point; the shutdown message 0x18 goes to both channels
    // regardless. The attribute keeps reading 0 afterwards, as the write triggers an action and
    // leaves no state.
    EXPECT_EQ(StoreText("shutdown_status", "1"), 1);
    EXPECT_EQ(WritesAsText(), (std::vector<std::string>{"mainboard_cypress_com:18", "panel_cypress_com:18"}));
    EXPECT_EQ(Show("shutdown_status"), "0");
}

TEST_F(Attributes, SensorSettings)
{
    LoadBoard(6);
    StoreText("scan_status", "e");
    ClearWrites();
    // A null sent means that the write must produce no message at all.
    struct Case {
        const char* attribute;
        std::string text;
        ssize_t result;
        const char* sent;
        const char* shown;
    };
    // A valid value goes out as a command byte, then high and low byte: 0x1234 for the threshold
    // becomes 42 12 34. disp_sensor_no sends 0x12 and a zero but still shows the whole 0x1234. The
    // rejected rows differ in length, prefix or digits; they return 0 and must leave the 0x00ff
    // stored by the second row. The seventh character may be a space instead of a newline.
    const Case cases[] = {
        {"sensor_threshold", "0x1234\n", 7, "panel_cypress_3_com:421234", "0x1234\n"},
        {"sensor_1st_gain", "0x00ff\n", 7, "panel_cypress_3_com:4000ff", "0x00ff\n"},
        {"sensor_2nd_gain", "0xABcd\n", 7, "panel_cypress_3_com:41abcd", "0xabcd\n"},
        {"disp_sensor_no", "0x1234\n", 7, "panel_cypress_3_com:431200", "0x1234\n"},
        {"sensor_param2", "0x0102\n", 7, "panel_cypress_3_com:440102", "0x0102\n"},
        {"sensor_param3", "0x0304\n", 7, "panel_cypress_3_com:450304", "0x0304\n"},
        {"sensor_param4", "0x0506 ", 7, "panel_cypress_3_com:460506", "0x0506\n"},
        {"sensor_1st_gain", "0x12345\n", 0, nullptr, "0x00ff\n"},
        {"sensor_1st_gain", "0x123\n", 0, nullptr, "0x00ff\n"},
        {"sensor_1st_gain", "0X1234\n", 0, nullptr, "0x00ff\n"},
        {"sensor_1st_gain", "1x1234\n", 0, nullptr, "0x00ff\n"},
        {"sensor_1st_gain", "0x12g4\n", 0, nullptr, "0x00ff\n"},
        {"sensor_1st_gain", "0x-123\n", 0, nullptr, "0x00ff\n"},
    };
    for (const auto& c : cases) {
        ClearWrites();
        EXPECT_EQ(StoreText(c.attribute, c.text), c.result) << c.attribute << " " << c.text;
        EXPECT_EQ(WritesAsText(), c.sent ? std::vector<std::string>{c.sent} : std::vector<std::string>{})
            << c.attribute << " " << c.text;
        EXPECT_EQ(Show(c.attribute), c.shown) << c.attribute << " " << c.text;
    }
}

TEST_F(Attributes, SensorSettingWithoutSensorChannel)
{
    EXPECT_EQ(Show("sensor_threshold"), "0x0000\n");
    // Board 0 has no channel for sensor settings. The write still reports all 7 characters as
    // taken, but nothing is sent and the shown value stays 0x0000.
    LoadBoard(0);
    EXPECT_EQ(StoreText("sensor_threshold", "0x1234\n"), 7);
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(Show("sensor_threshold"), "0x0000\n");
}

TEST_F(Attributes, WithoutConfiguration)
{
    EXPECT_EQ(Show("ep_versions"), "");
    EXPECT_EQ(Show("ep_revisions"), "");
    StoreText("scan_status", "e");
    // The switch itself is remembered without a configuration, yet it makes no kernel call and
    // opening the device is still refused.
    EXPECT_EQ(Show("scan_status"), "enabled");
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(hbx_panel_dev_open_allowed(), -EPERM);
}

TEST_F(Attributes, SensorDeviceValues)
{
    char buffer[16];
    // The show function returns the text length, which bounds the string; the buffer needs no
    // terminating zero for this.
    auto show = [&buffer](uint32_t board, uint32_t sensor) {
        return std::string(buffer, hbx_panel_dev_show_sensor(board, sensor, buffer));
    };
    // A sensor that has never been saved reads -128, the same text as a saved -128.
    EXPECT_EQ(show(2, 7), "-128\n");
    // The format is a sign and three digits, with a plus for zero. The list includes both ends of
    // int8_t, as negating -128 in eight bits would overflow.
    const std::vector<std::pair<int8_t, std::string>> values = {
        {5, "+005\n"}, {0, "+000\n"}, {-1, "-001\n"}, {127, "+127\n"}, {-128, "-128\n"}, {-42, "-042\n"}};
    for (const auto& [value, text] : values) {
        hbx_panel_dev_save_sensor_ad_value(4, 15, value);
        EXPECT_EQ(show(4, 15), text);
    }
}

}  // namespace
}  // namespace Quorvane::KernelTest
