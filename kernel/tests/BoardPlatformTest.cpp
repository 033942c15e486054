// The board module: variant selection, the set-up calls of every variant in
// their order, and the teardown at unload.
#include "KernelFixture.h"

#include <map>
#include <sstream>

namespace Quorvane::KernelTest {
namespace {

using namespace Quorvane::KernelHarness;
using Lines = std::vector<std::string>;

// Takes the left side by value, so appending never changes the shared constants below. Chained
// sums keep the order from left to right, which is the call order the tests compare.
Lines operator+(Lines a, const Lines& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Expected calls, spelled as the harness records them.
const std::map<std::string, std::string> kEndpoints = {
    {"panel_cypress", "hbx_register_ep panel_cypress 2 47 64 66 0 pid 3 192 12 40"},
    {"mainboard_cypress", "hbx_register_ep mainboard_cypress 1 175 64 25 0 pid 4 6 129 96"},
    {"wqm2", "hbx_register_ep wqm2 0 0 0 0 0 pid"},
    {"tas_amplifier", "hbx_register_ep tas_amplifier 27 0 0 0 0 pid"},
    {"panel_cypress_2", "hbx_register_ep panel_cypress_2 3 46 64 66 0 pid 3 192 12 40"},
    {"irq_event", "hbx_register_ep irq_event 0 0 0 0 0 pid"},
    {"panel_cypress_3", "hbx_register_ep panel_cypress_3 4 64 64 66 0 pid 3 192 12 40"},
    {"keybed", "hbx_register_ep keybed 0 65 64 25 0 pid"},
    {"panel_cypress_4", "hbx_register_ep panel_cypress_2 5 46 64 66 0 pid 3 192 12 40"},
    {"panel_cypress_5", "hbx_register_ep panel_cypress_3 6 64 64 66 0 pid 3 192 12 40"},
};
// Holds the part after the channel name; Channels() puts the call and the name in front. The words
// are bus, protocol and endpoint, so the endpoint named last must be in the endpoint list of each
// board that uses the channel.
const std::map<std::string, std::string> kChannels = {
    {"panel_cypress_pro", "cypress_issp dummy_protocol panel_cypress"},
    {"panel_cypress_2_pro", "cypress_issp dummy_protocol panel_cypress_2"},
    {"mainboard_cypress_pro", "cypress_issp dummy_protocol mainboard_cypress"},
    {"panel_stmicro_pro", "stmicro_icp dummy_protocol panel_cypress"},
    {"panel_stmicro_2_pro", "stmicro_icp dummy_protocol panel_cypress_2"},
    {"panel_stmicro_3_pro", "stmicro_icp dummy_protocol panel_cypress_3"},
    {"panel_stmicro_4_pro", "stmicro_icp dummy_protocol keybed"},
    {"panel_cypress_com", "i2c cypress_com panel_cypress"},
    {"panel_cypress_2_com", "i2c cypress_com panel_cypress_2"},
    {"panel_cypress_3_com", "i2c cypress_com panel_cypress_3"},
    {"mainboard_cypress_com", "i2c cypress_com mainboard_cypress"},
    {"tas_amplifier_com", "i2c dummy_wr_rd_protocol tas_amplifier"},
    {"keyboard_scan", "uart dummy_protocol wqm2 /dev/ttyS1 115200 1382400"},
    {"irq_event_com", "irq_event_bus dummy_protocol irq_event"},
};

// Looks names up with at(), which throws for an unknown key, so a misspelt name stops the test
// instead of adding an empty expected line.
Lines Endpoints(const Lines& names)
{
    Lines lines;
    for (const auto& name : names)
        lines.push_back(kEndpoints.at(name));
    return lines;
}

// Derives the removal lines from the registration lines, so both stay in step when an endpoint
// changes. The name comes from the line and not from the key: "panel_cypress_4" gives
// "hbx_unregister_ep panel_cypress_2 5".
Lines EndpointRemoval(const Lines& names)
{
    Lines lines;
    for (const auto& name : names) {
        std::string line = kEndpoints.at(name);
        // Cuts off the call name with its space; the first two words left are the endpoint name
        // and its id, and the rest of the line is not used for removal.
        std::istringstream in(line.substr(std::string("hbx_register_ep ").size()));
        std::string endpoint;
        std::string id;
        in >> endpoint >> id;
        lines.push_back("hbx_unregister_ep " + endpoint + " " + id);
    }
    return lines;
}

Lines Channels(const Lines& names)
{
    Lines lines;
    for (const auto& name : names)
        lines.push_back("hbx_add_channel " + name + " " + kChannels.at(name));
    return lines;
}

// Puts nothing between prefix and name, so the prefix has to end with its own space.
Lines Prefixed(const std::string& prefix, const Lines& names)
{
    Lines lines;
    for (const auto& name : names)
        lines.push_back(prefix + name);
    return lines;
}

// The order in the channel lists matters twice: channels are added in this order and also removed
// in this order, not in reverse.
const Lines kQ201bChannels = {"panel_cypress_pro", "mainboard_cypress_pro", "panel_cypress_com",
                              "mainboard_cypress_com", "tas_amplifier_com", "keyboard_scan"};
const Lines kQ202bChannels = {"panel_cypress_pro", "panel_cypress_2_pro", "mainboard_cypress_pro",
                              "panel_cypress_com", "panel_cypress_2_com", "mainboard_cypress_com",
                              "tas_amplifier_com", "keyboard_scan"};
const Lines kQ203bChannels = {"panel_cypress_pro", "panel_cypress_com", "tas_amplifier_com", "keyboard_scan",
                              "irq_event_com"};
// Has no tas_amplifier_com, although its board registers the tas_amplifier endpoint like q202b
// does. The expected audio set-up therefore names (null) as second channel.
const Lines kQ204bChannels = {"panel_cypress_pro", "panel_cypress_2_pro", "mainboard_cypress_pro",
                              "panel_cypress_com", "panel_cypress_2_com", "mainboard_cypress_com",
                              "keyboard_scan"};
const Lines kMultiByteChannels = {"panel_stmicro_pro", "panel_stmicro_2_pro", "panel_stmicro_3_pro",
                                  "panel_stmicro_4_pro", "panel_cypress_com", "panel_cypress_2_com",
                                  "panel_cypress_3_com"};
// One panel controller and the keybed: the list leaves out the channels of panel_cypress_2 and
// panel_cypress_3, because kTinsaEndpoints does not register those endpoints.
const Lines kTinsaChannels = {"panel_stmicro_pro", "panel_stmicro_4_pro", "panel_cypress_com"};

const Lines kQ201bEndpoints = {"panel_cypress", "mainboard_cypress", "wqm2", "tas_amplifier"};
const Lines kQ202bEndpoints = {"panel_cypress", "panel_cypress_2", "mainboard_cypress", "wqm2", "tas_amplifier"};
const Lines kQ203bEndpoints = {"panel_cypress", "wqm2", "tas_amplifier", "irq_event"};
const Lines kWSeriesEndpoints = {"panel_cypress", "panel_cypress_2", "panel_cypress_3", "wqm2", "keybed"};
const Lines kTinsaEndpoints = {"panel_cypress", "wqm2", "keybed"};
// panel_cypress_4 and panel_cypress_5 are only keys into kEndpoints. They register as
// panel_cypress_2 and panel_cypress_3 with ids 5 and 6 in place of 3 and 4, so the channel lists
// of the other multi-byte boards fit unchanged.
const Lines kPlinthEndpoints = {"panel_cypress", "panel_cypress_4", "panel_cypress_5", "wqm2", "keybed"};

const std::string kKeyboardScanner = "hbx_add_channel_scanner keyboard_cs 0 0 keyboard_scan";
const std::string kIrqScanner = "hbx_add_channel_scanner irq_event_gpio 1 157 irq_event_com";
const Lines kPanelInit = {"hbx_register_data_processor cypress_cs", "hbx_register_data_processor keyboard_cs",
                          "hbx_broadcast_event_register_client"};
// The irq processor registers ahead of the common ones. The sum runs during static initialisation,
// which goes from top to bottom within a file, so kPanelInit has to stay above this line.
const Lines kPanelInitWithIrq = Lines{"hbx_register_data_processor irq_event_gpio"} + kPanelInit;
const Lines kPanelDeinit = {"hbx_unregister_data_processor cypress_cs", "hbx_unregister_data_processor keyboard_cs",
                            "hbx_broadcast_event_unregister_client"};
const Lines kPanelDeinitWithIrq = Lines{"hbx_unregister_data_processor irq_event_gpio"} + kPanelDeinit;
const Lines kKeybedLine = {"gpio_request 65 hbx_stmicro_icp_reset_line4", "gpio_direction_output 65 1",
                           "gpio_set_value 65 1", "mdelay 10"};

// Expected load calls of the boards with a mainboard controller. The parameters are the parts in
// which q201b, q202b and q204b differ: endpoints, channels, scanned channels, analog touch, the
// audio line and the channel devices.
Lines MainboardSetUp(const Lines& endpoints, const Lines& channels, const std::string& scanner, bool analogTouch,
                     const std::string& audio, const Lines& channelDevices)
{
    // The order follows the dependencies: endpoints come before the channels that name them,
    // channels before the scanners that list them, and the channel devices last.
    return Lines{"hbx_cypress_issp_set_config 46 47 175"} + Endpoints(endpoints) + Channels(channels) +
           Lines{"hbx_add_channel_scanner cypress_cs 1 173 " + scanner, kKeyboardScanner,
                 "hbx_watchdog_initialize hbx_watchdog 2000", "hbx_broadcast_event_initialize_ 1 cypress_cs"} +
           kPanelInit + Lines{"hbx_touch_dev_initialize 3 cypress_cs"} +
           (analogTouch ? Lines{"hbx_atouch_ctrl_initialize mainboard_cypress_com"} : Lines{}) + Lines{audio} +
           Prefixed("hbx_channel_dev_register_channel ", channelDevices);
}

// Takes no parameters because products 2 and 4 share every call and differ only in their
// configuration. Compared with the mainboard boards it adds the irq bus, its scanner and its data
// processor, and has no touch device.
Lines IrqSetUp()
{
    return Lines{"hbx_irq_event_set_config irq_event_gpio", "hbx_cypress_issp_set_config 46 47 175"} +
           Endpoints(kQ203bEndpoints) + Channels(kQ203bChannels) +
           Lines{"hbx_add_channel_scanner cypress_cs 1 173 panel_cypress_com", kKeyboardScanner, kIrqScanner,
                 "hbx_watchdog_initialize hbx_watchdog 2000", "hbx_broadcast_event_initialize_ 1 cypress_cs"} +
           kPanelInitWithIrq + Lines{"hbx_audio_ctrl_initialize 7 panel_cypress_com tas_amplifier_com",
                                     "hbx_channel_dev_register_channel panel_cypress_pro"};
}

// Expected load calls of the multi-byte boards. They have no watchdog and no touch device; the
// keyboard flag is false for plinth only, which has no keyboard scanner.
Lines MultiByteSetUp(const Lines& endpoints, const Lines& channels, const std::string& scanner, bool keyboard,
                     const Lines& channelDevices)
{
    // Each pair is a reset line and its active polarity from stmicro_icp_config: 65/1 is the
    // keybed, the only one of the four that is active high.
    return Lines{"hbx_stmicro_icp_set_config 47/0 46/0 64/0 65/1 /dev/ttyS1"} + Endpoints(endpoints) +
           Channels(channels) + Lines{"hbx_add_channel_scanner cypress_cs 1 61 " + scanner} +
           (keyboard ? Lines{kKeyboardScanner} : Lines{}) + Lines{"hbx_broadcast_event_initialize_ 1 cypress_cs"} +
           kKeybedLine + kPanelInitWithIrq + Lines{"hbx_audio_ctrl_initialize 0 panel_cypress_com (null)"} +
           Prefixed("hbx_channel_dev_register_channel ", channelDevices);
}

// Expected unload calls: users go before what they use, so devices come first, then the panel
// module, watchdog, broadcast and scanners, and finally channels and endpoints. Within a group the
// order is that of the list passed in. The two flags must match the set-up, since a removal
// without a matching registration would fail the comparison.
Lines TearDownCalls(const Lines& channelDevices, const Lines& panelDeinit, bool watchdog, bool keyboard,
                    const Lines& channels, const Lines& endpoints)
{
    return Prefixed("hbx_channel_dev_unregister_channel ", channelDevices) + panelDeinit +
           (watchdog ? Lines{"hbx_remove_watchdog"} : Lines{}) +
           Lines{"hbx_remove_broadcast_event", "hbx_remove_channel_scanner cypress_cs"} +
           (keyboard ? Lines{"hbx_remove_channel_scanner keyboard_cs"} : Lines{}) +
           Prefixed("hbx_remove_channel ", channels) + EndpointRemoval(endpoints);
}

const Lines kStmicroDevices = {"panel_stmicro_pro", "panel_stmicro_2_pro", "panel_stmicro_3_pro",
                               "panel_stmicro_4_pro"};
// The scanner gets its channels in this order, while the panel configuration later holds them
// sorted, with panel_cypress_com last.
const std::string kMultiScanner = "panel_cypress_com,panel_cypress_2_com,panel_cypress_3_com";

// One board: the product id to load, the configuration it must select, and the complete call logs
// expected from load and unload.
struct VariantCase {
    uint32_t productId;
    panel_dev_config* config;
    Lines setUp;
    Lines tearDown;
};

// Boards 6 and 17 expect the same calls, as do 2 and 4; for these pairs the config pointer is what
// tells a wrong selection apart.
std::vector<VariantCase> Variants()
{
    // q202b and q204b register the mainboard device before panel_cypress_2 but remove it after, so
    // set-up and teardown need separate lists.
    const Lines q202bDevices = {"panel_cypress_pro", "mainboard_cypress_pro", "panel_cypress_2_pro"};
    const Lines q202bRemoval = {"panel_cypress_pro", "panel_cypress_2_pro", "mainboard_cypress_pro"};
    const Lines q203bTearDown = TearDownCalls({"panel_cypress_pro"}, kPanelDeinitWithIrq, true, true,
                                              kQ203bChannels, kQ203bEndpoints);
    return {
        {0, &panel_dev_config_q201b,
         MainboardSetUp(kQ201bEndpoints, kQ201bChannels, "panel_cypress_com,mainboard_cypress_com", false,
                        "hbx_audio_ctrl_initialize 7 mainboard_cypress_com tas_amplifier_com",
                        {"panel_cypress_pro", "mainboard_cypress_pro"}),
         TearDownCalls({"panel_cypress_pro", "mainboard_cypress_pro"}, kPanelDeinit, true, true, kQ201bChannels,
                       kQ201bEndpoints)},
        {1, &panel_dev_config_q202b,
         MainboardSetUp(kQ202bEndpoints, kQ202bChannels, "panel_cypress_com,panel_cypress_2_com,mainboard_cypress_com",
                        false, "hbx_audio_ctrl_initialize 7 mainboard_cypress_com tas_amplifier_com", q202bDevices),
         TearDownCalls(q202bRemoval, kPanelDeinit, true, true, kQ202bChannels, kQ202bEndpoints)},
        {2, &panel_dev_config_q203b, IrqSetUp(), q203bTearDown},
        {3, &panel_dev_config_q204b,
         MainboardSetUp(kQ202bEndpoints, kQ204bChannels, "panel_cypress_com,panel_cypress_2_com,mainboard_cypress_com",
                        true, "hbx_audio_ctrl_initialize 7 mainboard_cypress_com (null)", q202bDevices),
         TearDownCalls(q202bRemoval, kPanelDeinit, true, true, kQ204bChannels, kQ202bEndpoints)},
        {4, &panel_dev_config_q205b, IrqSetUp(), q203bTearDown},
        {6, &panel_dev_config_w_series,
         MultiByteSetUp(kWSeriesEndpoints, kMultiByteChannels, kMultiScanner, true, kStmicroDevices),
         TearDownCalls(kStmicroDevices, kPanelDeinitWithIrq, false, true, kMultiByteChannels, kWSeriesEndpoints)},
        {16, &panel_dev_config_tinsa,
         MultiByteSetUp(kTinsaEndpoints, kTinsaChannels, "panel_cypress_com", true,
                        {"panel_stmicro_pro", "panel_stmicro_4_pro"}),
         TearDownCalls({"panel_stmicro_pro", "panel_stmicro_4_pro"}, kPanelDeinitWithIrq, false, true, kTinsaChannels,
                       kTinsaEndpoints)},
        {17, &panel_dev_config_jex_combo,
         MultiByteSetUp(kWSeriesEndpoints, kMultiByteChannels, kMultiScanner, true, kStmicroDevices),
         TearDownCalls(kStmicroDevices, kPanelDeinitWithIrq, false, true, kMultiByteChannels, kWSeriesEndpoints)},
        {18, &panel_dev_config_plinth,
         MultiByteSetUp(kPlinthEndpoints, kMultiByteChannels, kMultiScanner, false, kStmicroDevices),
         TearDownCalls(kStmicroDevices, kPanelDeinitWithIrq, false, false, kMultiByteChannels, kPlinthEndpoints)},
    };
}

using BoardPlatform = KernelFixture;

TEST_F(BoardPlatform, EveryVariantSetsUpAndTearsDownInOrder)
{
    for (const auto& variant : Variants()) {
        // The framework has already run SetUp once for the whole test. Running the pair again in
        // each round gives every board a fresh start, so the fixture has to bear repeated SetUp
        // and TearDown calls.
        SetUp();
        LoadBoard(variant.productId);
        // Compares the whole log, so a missing, extra or misplaced call fails. The checks are not
        // fatal, which lets the loop reach TearDown and go on to the next board.
        EXPECT_EQ(Calls(), variant.setUp) << "product " << variant.productId;
        EXPECT_EQ(quarvel_product_version, variant.productId);
        EXPECT_EQ(hbx_panel_dev_config(), variant.config) << "product " << variant.productId;
        // Without this the unload would be compared with the set-up calls still in front of it.
        ClearCalls();
        hbx_board_quarvel_plat_exit();
        EXPECT_EQ(Calls(), variant.tearDown) << "product " << variant.productId;
        // The configuration must be dropped at unload, or attributes used afterwards would reach
        // channels that are already removed.
        EXPECT_EQ(hbx_panel_dev_config(), nullptr) << "product " << variant.productId;
        TearDown();
    }
}

TEST_F(BoardPlatform, UnknownProductIdsSetUpNothing)
{
    // 5, 7, 15 and 19 lie right beside the known ids 4, 6, 16 and 18, where a wrong range check
    // would show; the last is the largest uint32_t.
    for (uint32_t id : {5u, 7u, 15u, 19u, 0xFFFFFFFFu}) {
        SetUp();
        LoadBoard(id);
        EXPECT_EQ(Calls(), Lines{}) << id;
        EXPECT_EQ(hbx_panel_dev_config(), nullptr);
        // Switches the scan on first, so that the refusal below cannot come from a scan that is
        // off.
        StoreText("scan_status", "e");
        EXPECT_EQ(hbx_panel_dev_open_allowed(), -EPERM) << id;
        hbx_board_quarvel_plat_exit();
        // The log has not been cleared since SetUp, so this covers load, the attribute write and
        // unload together.
        EXPECT_EQ(Calls(), Lines{}) << id;
        TearDown();
    }
}

TEST_F(BoardPlatform, MissingProductIdSetsUpTheFirstBoard)
{
    SetPlatformProperty("board_hw_revision", 7);
    // An absent product id counts as 0 and selects q201b. The hardware revision is set on its own
    // and must still be read as 7.
    LoadBoard(std::nullopt);
    EXPECT_EQ(hbx_panel_dev_config(), &panel_dev_config_q201b);
    EXPECT_EQ(quarvel_product_version, 0u);
    EXPECT_EQ(quarvel_hardware_revision, 7u);
}

TEST_F(BoardPlatform, PlinthHasNoKeyboardScanner)
{
    LoadBoard(18);
    EXPECT_TRUE(ScannerExists("cypress_cs"));
    EXPECT_FALSE(ScannerExists("keyboard_cs"));
    // The multi-byte boards register the irq_event_gpio data processor but add no scanner for it,
    // so this one is missing even though the processor is there.
    EXPECT_FALSE(ScannerExists("irq_event_gpio"));
}

TEST_F(BoardPlatform, KeybedResetLineIsHighAfterLoad)
{
    LoadBoard(6);
    auto levels = GpioTimeline(65);
    // Fatal, because back() on an empty list is undefined.
    ASSERT_FALSE(levels.empty());
    EXPECT_EQ(levels.back().level, 1);
    // Exactly the one 10 ms delay of the keybed line may pass during load; a further delay would
    // show up here.
    EXPECT_EQ(VirtualTimeMicroseconds(), 10000u);
}

TEST_F(BoardPlatform, ChannelsSortByMaskBits)
{
    // The expected order is not the order of adding: board 0 adds panel_cypress_com first but has
    // it second after sorting. Commands that go to several channels follow the sorted order too.
    const std::vector<std::pair<uint32_t, Lines>> cases = {
        {0, {"mainboard_cypress_com", "panel_cypress_com"}},
        {1, {"mainboard_cypress_com", "panel_cypress_com", "panel_cypress_2_com"}},
        {2, {"irq_event_com", "panel_cypress_com"}},
        {6, {"panel_cypress_2_com", "panel_cypress_3_com", "panel_cypress_com"}},
        {16, {"panel_cypress_com"}},
        {18, {"panel_cypress_2_com", "panel_cypress_3_com", "panel_cypress_com"}},
    };
    for (const auto& [id, order] : cases) {
        SetUp();
        LoadBoard(id);
        Lines names;
        const panel_dev_config* config = hbx_panel_dev_config();
        for (uint32_t i = 0; i < config->channel_count; i++) {
            names.push_back(config->channels[i].name);
            // Sorting has to move whole entries: if names moved without their ids, messages would
            // go to the wrong channel.
            EXPECT_EQ(config->channels[i].channel_id, ChannelId(config->channels[i].name));
        }
        EXPECT_EQ(names, order) << id;
        TearDown();
    }
}

}  // namespace
}  // namespace Quorvane::KernelTest
