// The internal tests over the boot side's files, made under a scratch
// platform root.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "DiagControlTestSupport.h"

using namespace Quorvane;
using namespace Quorvane::M27350::Diag;
using namespace Quorvane::M27350::Diag::Testing;
using H = PanelEventHandler;

namespace
{
constexpr const char* kSysTestEpVersions = "/sys/devices/virtual/hbx_panel_dev/hbx_panel/ep_versions";
constexpr const char* kSysTestOvercurrent = "/sys/devices/platform/ehci-omap.0/port3_overcurrent";

std::string SysTestImage(int high, int low)
{
    std::string image(256, '\x5A');
    image[192] = static_cast<char>(high);
    image[193] = static_cast<char>(low);
    return image;
}

// The files of a board whose checks all pass.
void SysTestGoodBoard(const DiagScratchRoot& root)
{
    root.Write(kSysTestEpVersions, "panel_cypress_2 0102\npanel_cypress_3 0304\npanel_cypress 0506\n");
    root.Write("/tmp/wqm_ver", "WQM3_System.bin 0708");
    root.Write("/panels_fw/WQM3_System.bin", SysTestImage(7, 8));
    root.Write("/panels_fw/m27350_JackSystem.bin", SysTestImage(5, 6));
    root.Write("/panels_fw/m27350_PanelSystem.bin", SysTestImage(1, 2));
    root.Write("/panels_fw/m27350_SensorSystem.bin", SysTestImage(3, 4));
    for (const char* name : {"jack", "wqm3", "panel", "sensor"})
        root.Write(std::string("/panels_fw/update_result_") + name, "wqm: programmed success\n");
    root.Write("/tmp/getsid", "getsid: SUCCESS\n");
    root.Write("/tmp/memcheck", "memcheck SUCCESS");
    root.Write("/sys/block/mmcblk0/device/cid", "150100424a5442520123456789abcdef\n");
    root.Write("/proc/bus/usb/devices", "T:  Bus=01\nS:  Product=JEX Belvontaine\n");
    root.Write(kSysTestOvercurrent, "0\n");
}

// The result codes of the sub-test reports, in order.
std::vector<std::string> SysTestResults(const std::vector<std::string>& reports)
{
    std::vector<std::string> results;
    for (const std::string& report : reports)
        if (report.find(" 43 6C ") != std::string::npos)
            results.push_back(report.substr(21, 5));
    return results;
}

struct SysTestCase
{
    const char* what;
    std::function<void(const DiagScratchRoot&)> spoil;
    int code;
};
} // namespace

TEST(DiagSystem, AGoodBoardShowsItsVersionAndRunsOnToTheLoadTest)
{
    DiagScratchRoot root;
    SysTestGoodBoard(root);
    DiagWorld world("factory-test");
    world.Start();
    // No product in this world: the version shows as zeros.
    EXPECT_EQ(world.Digits(), "00.00.00.");
    EXPECT_EQ(world.TakeReports(),
              (std::vector<std::string>{DiagReport(0x6E, {1}), DiagReport(0x6C, {1, 0})}));
    EXPECT_EQ(DiagWorld::Control().subCpuVersion[0][1], 2);
    EXPECT_EQ(DiagWorld::Control().subCpuVersion[2][0], 5);
    EXPECT_EQ(DiagWorld::Control().subCpuVersion[3][1], 8);
    EXPECT_EQ(DiagWorld::PositionNow(), (std::vector<int>{0, 0, 0}));

    world.Release(42);
    EXPECT_EQ(
        SysTestResults(world.TakeReports()),
        (std::vector<std::string>{"01 00", "02 00", "01 00", "01 00", "02 00", "03 00", "04 00", "01 00"}));
    // The MIDI loop-back waits for the jig; the load test is selected here.
    EXPECT_EQ(DiagWorld::PositionNow(), (std::vector<int>{0, 5, 0}));
    H::Serialised([] { H::SelectIntTest(6, 0); });
    EXPECT_EQ(world.Digits(), "LDTEST");
    world.TakeReports();
    world.Release(42);
    EXPECT_EQ(world.Digits(), "GIVE2A");
    EXPECT_EQ(SysTestResults(world.TakeReports()), std::vector<std::string>{"01 00"});
    // The load is applied: the external tests begin.
    root.Write(kSysTestOvercurrent, "1\n");
    ASSERT_TRUE(DiagControlsWaitFor([] { return DiagWorld::Control().extTestMode == 1; }));
    EXPECT_EQ(DiagWorld::PositionNow(), (std::vector<int>{1, 0, 0}));
    const std::vector<std::string> reports = world.TakeReports();
    ASSERT_GE(reports.size(), 1u);
    EXPECT_EQ(reports.front(), DiagReport(0x6C, {2, 0}));
}

TEST(DiagSystem, TheVersionTestFailsOnEachFault)
{
    std::string atTheEnd = "panel_cypress_2 0102\npanel_cypress_3 0304\nxxxxxxx\npanel_cypress 0506\n";
    ASSERT_EQ(atTheEnd.find("0506"), 64u);
    std::string late(4000, 'x');
    late += "panel_cypress_2 0102\npanel_cypress_3 0304\npanel_cypress 0506\n";
    const std::vector<SysTestCase> cases = {
        {"all good", [](const DiagScratchRoot&) {}, 0},
        {"names out of order",
         [](const DiagScratchRoot& r)
         { r.Write(kSysTestEpVersions, "panel_cypress 0506\npanel_cypress_2 0102\npanel_cypress_3 0304\n"); },
         1},
        {"a name at the end of the bytes read",
         [&](const DiagScratchRoot& r) { r.Write(kSysTestEpVersions, atTheEnd); }, 1},
        {"names past the bytes read", [&](const DiagScratchRoot& r) { r.Write(kSysTestEpVersions, late); },
         1},
        {"not hexadecimal",
         [](const DiagScratchRoot& r)
         { r.Write(kSysTestEpVersions, "panel_cypress_2 01g2\npanel_cypress_3 0304\npanel_cypress 0506\n"); },
         1},
        {"upper-case digits",
         [](const DiagScratchRoot& r)
         { r.Write(kSysTestEpVersions, "panel_cypress_2 01A2\npanel_cypress_3 0304\npanel_cypress 0506\n"); },
         1},
        {"empty versions", [](const DiagScratchRoot& r) { r.Write(kSysTestEpVersions, ""); }, 1},
        {"no versions", [](const DiagScratchRoot& r) { r.Remove(kSysTestEpVersions); }, 1},
        {"no key-scan version", [](const DiagScratchRoot& r) { r.Remove("/tmp/wqm_ver"); }, 2},
        {"key-scan text cut", [](const DiagScratchRoot& r) { r.Write("/tmp/wqm_ver", "WQM3_System.bin 07"); },
         2},
        {"an image differs",
         [](const DiagScratchRoot& r) { r.Write("/panels_fw/m27350_JackSystem.bin", SysTestImage(5, 7)); },
         3},
        {"an image missing", [](const DiagScratchRoot& r) { r.Remove("/panels_fw/m27350_SensorSystem.bin"); },
         3},
        {"an image too short",
         [](const DiagScratchRoot& r) { r.Write("/panels_fw/WQM3_System.bin", "tiny"); }, 3},
    };
    for (const SysTestCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        DiagScratchRoot root;
        SysTestGoodBoard(root);
        c.spoil(root);
        DiagWorld world("factory-test");
        world.Start();
        EXPECT_EQ(SysTestResults(world.TakeReports()),
                  std::vector<std::string>{"01 0" + std::to_string(c.code)});
        if (c.code != 0)
        {
            EXPECT_EQ(world.Digits(), "I" + std::to_string(c.code) + "0101");
            EXPECT_EQ(H::SwFuncTable[40], H::RetryInternalTest);
        }
    }
}

TEST(DiagSystem, LaterChecksReportTheirOwnCodes)
{
    std::string split(1020, 'x');
    split += "JEX Belvontaine\n";
    const std::vector<SysTestCase> cases = {
        {"jack processor not answering",
         [](const DiagScratchRoot& r)
         {
             r.Write(kSysTestEpVersions, "panel_cypress_2 0102\npanel_cypress_3 0304\npanel_cypress ffff\n");
             r.Write("/panels_fw/m27350_JackSystem.bin", SysTestImage(0xFF, 0xFF));
         },
         0x0411},
        {"no eMMC id", [](const DiagScratchRoot& r) { r.Write("/sys/block/mmcblk0/device/cid", ""); },
         0x0211},
        {"eMMC serial failed", [](const DiagScratchRoot& r) { r.Write("/tmp/getsid", "FAIL"); }, 0x0221},
        {"memory check empty", [](const DiagScratchRoot& r) { r.Write("/tmp/memcheck", ""); }, 0x0311},
        {"memory check missing", [](const DiagScratchRoot& r) { r.Remove("/tmp/memcheck"); }, 0x0312},
        {"sensor update failed",
         [](const DiagScratchRoot& r) { r.Write("/panels_fw/update_result_sensor", "programmed fail"); },
         0x0441},
        {"the product name across two blocks",
         [&](const DiagScratchRoot& r) { r.Write("/proc/bus/usb/devices", split); }, 0},
        {"no product on the bus",
         [](const DiagScratchRoot& r) { r.Write("/proc/bus/usb/devices", "T: Bus=01\n"); }, 0x0511},
        {"no device list", [](const DiagScratchRoot& r) { r.Remove("/proc/bus/usb/devices"); }, 0x0513},
    };
    for (const SysTestCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        DiagScratchRoot root;
        SysTestGoodBoard(root);
        c.spoil(root);
        DiagWorld world("factory-test");
        world.Start();
        world.TakeReports();
        world.Release(42);
        const std::vector<std::string> results = SysTestResults(world.TakeReports());
        if (c.code == 0)
        {
            EXPECT_EQ(results.size(), 8u);
            EXPECT_EQ(DiagWorld::PositionNow(), (std::vector<int>{0, 5, 0}));
            continue;
        }
        // Main test, sub-test and code: the run stops at the failure.
        const int main = c.code >> 8, subTest = (c.code >> 4) & 0x0F, code = c.code & 0x0F;
        ASSERT_FALSE(results.empty());
        char expected[8];
        std::snprintf(expected, sizeof expected, "%02d %02d", subTest, code);
        EXPECT_EQ(results.back(), expected);
        EXPECT_EQ(world.Digits().substr(0, 4), "I" + std::to_string(code) + "0" + std::to_string(main));
        EXPECT_EQ(DiagWorld::Control().intTestHold, 1);
    }
}

TEST(DiagSystem, TheLoadTestWantsNoOvercurrentBeforeTheLoad)
{
    DiagScratchRoot root;
    SysTestGoodBoard(root);
    DiagWorld world("factory-test");
    world.Start();
    H::Serialised([] { H::SelectIntTest(6, 0); });
    root.Write(kSysTestOvercurrent, "1\n");
    world.TakeReports();
    world.Release(42);
    EXPECT_EQ(SysTestResults(world.TakeReports()), std::vector<std::string>{"01 01"});
    EXPECT_EQ(world.Digits(), "LDERR1");
    // The reverb restarts it; an unreadable file then fails at the tap.
    world.Release(40);
    EXPECT_EQ(world.Digits(), "LDTEST");
    root.Remove(kSysTestOvercurrent);
    world.Release(42);
    EXPECT_EQ(SysTestResults(world.TakeReports()), std::vector<std::string>{"01 01"});

    // While the file cannot be read the wait does not count.
    world.Release(40);
    root.Write(kSysTestOvercurrent, "0");
    world.Release(42);
    EXPECT_EQ(world.Digits(), "GIVE2A");
    root.Remove(kSysTestOvercurrent);
    H::Serialised(
        []
        {
            DiagWorld::Control().cycleCount = 7;
            for (int tick = 0; tick < 5; ++tick)
                H::UsbOvercurrentTestCycleProc();
        });
    EXPECT_EQ(DiagWorld::Control().cycleCount, 7);
    root.Write(kSysTestOvercurrent, "0");
    // A hundred ticks without the over-current: the load failed.
    H::Serialised(
        []
        {
            DiagWorld::Control().cycleCount = 99;
            H::UsbOvercurrentTestCycleProc();
        });
    EXPECT_EQ(world.Digits(), "LOADNG");
    EXPECT_EQ(DiagWorld::Control().extTestMode, 0);
}

TEST(DiagSystem, TextSearchCoversTheWholeFileAndNoMore)
{
    DiagScratchRoot root;
    DiagWorld world("factory-test");
    world.Start();
    std::string huge(3 << 20, 'S');
    huge += "SUCCESS";
    root.Write("/tmp/huge", huge);
    root.Write("/tmp/empty", "");
    root.Write("/tmp/cut", "SUCCES");
    root.Write("/tmp/across", std::string(65533, 'x') + "SUCCESS");
    EXPECT_EQ(PanelEventHandler_SearchSuccess("/tmp/huge", "SUCCESS"), 0);
    EXPECT_EQ(PanelEventHandler_SearchSuccess("/tmp/across", "SUCCESS"), 0);
    EXPECT_EQ(PanelEventHandler_SearchSuccess("/tmp/empty", "SUCCESS"), 1);
    EXPECT_EQ(PanelEventHandler_SearchSuccess("/tmp/cut", "SUCCESS"), 1);
    EXPECT_EQ(PanelEventHandler_SearchSuccess("/tmp/none", "SUCCESS"), 2);
}

TEST(DiagSystem, PowerOffShowsItsWordAndTheTapSteps)
{
    DiagScratchRoot root;
    DiagWorld world("factory-test");
    world.Start();
    ASSERT_TRUE(DiagControlsStartTest(H::SetupPowerOffTest));
    const std::vector<int> position = DiagWorld::PositionNow();
    EXPECT_EQ(world.Digits().substr(world.Digits().size() - 4), "POFF");
    world.Release(42);
    EXPECT_NE(DiagWorld::PositionNow(), position);
    // Without an engine nothing shuts down; the word still shows.
    ASSERT_TRUE(DiagControlsStartTest(H::SetupPowerOffTestFinish));
    EXPECT_EQ(world.Digits().substr(world.Digits().size() - 4), "POFF");
}
