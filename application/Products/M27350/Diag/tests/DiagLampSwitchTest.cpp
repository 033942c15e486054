// The lamp and switch tests of the panel list, the wrong-switch error and the
// octave combinations that step between tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DiagControlTestSupport.h"
#include "DiagJigTestSupport.h"

using namespace Quorvane;
using namespace Quorvane::M27350::Diag;
using namespace Quorvane::M27350::Diag::Testing;
using H = PanelEventHandler;

namespace
{
// The factory list's panel tests by position: the switch to release and its
// lamp, or 0 and 0 for a level or digit test.
struct DiagPanelStep
{
    int switchId;
    int lamp;
};
const std::vector<DiagPanelStep> kDiagPanelSteps = {
    {4, 14},  {43, 233}, {6, 16},  {5, 15},  {14, 28}, {15, 27}, {0, 0},   {0, 0},   {13, 22}, {13, 23},
    {13, 24}, {16, 26},  {17, 25}, {18, 29}, {28, 21}, {28, 20}, {28, 19}, {29, 18}, {30, 17}, {31, 10},
    {31, 11}, {32, 12},  {32, 13}, {33, 6},  {34, 7},  {35, 8},  {36, 9},  {7, 4},   {8, 3},   {9, 2},
    {10, 5},  {0, 0},    {0, 0},   {21, 34}, {21, 35}, {21, 36}, {0, 0},   {0, 0},   {24, 37}, {24, 38},
    {24, 39}, {0, 0},    {0, 0},   {27, 40}, {27, 41}, {27, 42}, {27, 43}, {27, 44}, {27, 45}, {37, 46},
    {37, 47}, {37, 48},  {37, 49}, {37, 50}, {37, 51}, {38, 32}, {39, 31}, {40, 33}, {41, 30}, {42, 52}};

// The lit lamps among the lamps and digits (LEDs 0 to 235).
std::vector<int> DiagLitLamps(const DiagPanelState& panel)
{
    std::vector<int> lit;
    for (int id = 0; id < H::kNumLeds; ++id)
        if (panel.IsLit(id))
            lit.push_back(id);
    return lit;
}

// The lit lamps of the panel without the test number's digits 0 to 3.
std::vector<int> DiagLitLampsWithoutNumber(const DiagPanelState& panel)
{
    std::vector<int> lit;
    for (int id : DiagLitLamps(panel))
        if (id < 113 || id > 144)
            lit.push_back(id);
    return lit;
}
} // namespace

TEST(DiagSwitchTests, EachLightsItsLampIgnoresThePressAndPassesOnTheRelease)
{
    DiagJigWorld world("factory-test");
    world.Start();
    int switchTests = 0;
    int effectTypePasses = 0;
    for (std::size_t index = 0; index < kDiagPanelSteps.size(); ++index)
    {
        const DiagPanelStep step = kDiagPanelSteps[index];
        if (step.switchId == 0)
            continue;
        ++switchTests;
        H::Serialised([&] { H::SelectExtTest(2, static_cast<unsigned char>(index)); });
        world.TakeCalls();
        world.TakeReports();
        EXPECT_EQ(DiagLitLampsWithoutNumber(world.panel), std::vector<int>{step.lamp}) << index;
        world.Switch(step.switchId, true);
        EXPECT_EQ(world.PositionNow(), (std::vector<int>{1, 2, static_cast<int>(index)})) << index;
        world.Switch(step.switchId, false);
        EXPECT_EQ(world.PositionNow(), (std::vector<int>{1, 2, static_cast<int>(index) + 1})) << index;
        const std::vector<std::string> reports = world.TakeReports();
        EXPECT_EQ(reports, (std::vector<std::string>{DiagReport(0x6F, {3}),
                                                     DiagReport(0x6D, {static_cast<int>(index) + 2})}))
            << index;
        effectTypePasses += step.switchId == 37;
    }
    EXPECT_EQ(switchTests, 52);
    EXPECT_EQ(effectTypePasses, 6);
}

TEST(DiagSwitchTests, AnotherSwitchShowsIlswWithItsIdAndOnlyTheReverbClearsIt)
{
    DiagJigWorld world("factory-test");
    world.Start();
    world.Jig("03 11 03 01");
    world.TakeCalls();
    world.TakeReports();
    world.Release(7);
    EXPECT_EQ(world.Digits(), "ILSW07");
    for (int id = 0; id < H::kNumLeds; ++id)
    {
        if (id < 113 || id > 160)
        {
            EXPECT_TRUE(world.panel.IsLit(id)) << id;
        }
    }
    world.Release(4);
    EXPECT_EQ(world.Digits(), "ILSW07") << "the tested switch no longer passes";
    EXPECT_TRUE(world.TakeReports().empty()) << "the error sends nothing to the jig";
    world.Release(40);
    EXPECT_EQ(world.Digits(), "03.01.  ");
    EXPECT_EQ(DiagLitLampsWithoutNumber(world.panel), std::vector<int>{14});
    world.Release(4);
    EXPECT_EQ(world.PositionNow(), (std::vector<int>{1, 2, 1}));
    world.Release(41);
    EXPECT_EQ(world.Digits(), "ILSW41");
}

TEST(DiagLampTests, LevelAndDigitTestsPassOnlyAfterOneWholeAnimation)
{
    struct Case
    {
        int index;
        int exitSwitch;
        int periodMs;
        std::vector<int> firstLamps; // lit after each of the first ticks
        int ticks;                   // ticks of one whole pass
    };
    const std::vector<Case> cases = {{6, 11, 100, {53, 54}, 15},  {7, 12, 150, {113, 113, 114}, 18},
                                     {31, 19, 100, {68, 69}, 15}, {32, 20, 150, {129, 129, 130}, 9},
                                     {36, 22, 100, {83, 84}, 15}, {37, 23, 150, {137, 137, 138}, 9},
                                     {41, 25, 100, {98, 99}, 15}, {42, 26, 150, {145, 145, 146}, 18}};
    for (const Case& c : cases)
    {
        DiagJigWorld world("factory-test");
        world.Start();
        H::Serialised([&] { H::SelectExtTest(2, static_cast<unsigned char>(c.index)); });
        EXPECT_EQ(H::m_CycleLedPtr->GetTimerInterval(), c.periodMs) << c.index;
        world.HoldTimer();
        // A fill keeps its lamps, a chase lights one at a time.
        world.TakeCalls();
        world.panel.leds.clear();
        std::vector<int> lit;
        for (int lamp : c.firstLamps)
        {
            world.Tick();
            world.TakeCalls();
            lit = DiagLitLamps(world.panel);
            EXPECT_NE(std::find(lit.begin(), lit.end(), lamp), lit.end()) << c.index << " " << lamp;
        }
        if (c.periodMs == 100)
            EXPECT_EQ(lit, c.firstLamps) << c.index;
        else
            EXPECT_EQ(lit.size(), 1u) << c.index;
        world.Tick(c.ticks - static_cast<int>(c.firstLamps.size()) - 1);
        world.Release(c.exitSwitch);
        EXPECT_EQ(world.PositionNow(), (std::vector<int>{1, 2, c.index})) << c.index << ": one tick short";
        world.Tick();
        world.Release(c.exitSwitch);
        EXPECT_EQ(world.PositionNow(), (std::vector<int>{1, 2, c.index + 1})) << c.index;
    }
}

TEST(DiagLampTests, AllLedAndLogoTestsReactToTapOnly)
{
    DiagJigWorld world("factory-test");
    world.Start();
    world.Jig("03 11 01 01");
    world.TakeCalls();
    EXPECT_EQ(DiagLitLamps(world.panel).size(), 236u);
    world.Release(7);
    world.Release(40);
    EXPECT_EQ(world.PositionNow(), (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(DiagLitLamps(world.panel).size(), 236u) << "no error display";
    world.Release(42);
    EXPECT_EQ(world.PositionNow(), (std::vector<int>{1, 1, 0}));

    // The tube lamps in turn; another switch gives the error.
    EXPECT_EQ(H::m_CycleLedPtr->GetTimerInterval(), 400);
    world.HoldTimer();
    world.TakeCalls();
    for (int lamp : {1, 235, 234, 1, 235})
    {
        world.Tick();
        world.TakeCalls();
        EXPECT_EQ(DiagLitLampsWithoutNumber(world.panel), std::vector<int>{lamp});
    }
    world.Release(42);
    EXPECT_EQ(world.PositionNow(), (std::vector<int>{1, 1, 1}));
    world.TakeCalls();
    EXPECT_EQ(DiagLitLampsWithoutNumber(world.panel), std::vector<int>{0}) << "the logo lamp";
    world.Release(7);
    EXPECT_EQ(world.Digits(), "02.02.  ");
    world.Release(42);
    EXPECT_EQ(world.PositionNow(), (std::vector<int>{1, 2, 0}));

    world.Jig("03 11 02 01");
    world.Release(7);
    EXPECT_EQ(world.Digits(), "ILSW07") << "the tube test passes on tap only";
}

TEST(DiagOctaveSwitches, HoldOneAndTapTheOtherToStepAndTheHeldReleaseIsSwallowed)
{
    DiagJigWorld world("factory-test");
    world.Start();
    world.Jig("03 11 03 05");
    // Octave up held, octave down released: back one test.
    world.Switch(5, true);
    world.Release(6);
    EXPECT_EQ(world.PositionNow(), (std::vector<int>{1, 2, 3}));
    world.Switch(5, false);
    EXPECT_EQ(world.PositionNow(), (std::vector<int>{1, 2, 3})) << "the octave-up test stays";
    world.Digits();
    EXPECT_EQ(world.panel.Digits(), "03.04.  ");
    // The mirror: forward one test.
    world.Switch(6, true);
    world.Release(5);
    EXPECT_EQ(world.PositionNow(), (std::vector<int>{1, 2, 4}));
    world.Switch(6, false);
    EXPECT_EQ(world.PositionNow(), (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(world.Digits(), "03.05.  ") << "no error from the swallowed release";
    // Each swallow is spent once: octave up's release now raises the error.
    world.Release(5);
    EXPECT_EQ(world.Digits(), "ILSW05");
}

TEST(DiagOctaveSwitches, ThePreviousCombinationIsIgnoredWhileTheInternalTestsRun)
{
    // No boot side's files: the selected eMMC SID test fails and the run holds at the memory test.
    DiagScratchRoot root;
    DiagJigWorld world("factory-test");
    world.Start();
    world.Jig("03 10 02 02");
    ASSERT_EQ(world.PositionNow(), (std::vector<int>{0, 2, 0}));
    world.TakeReports();
    world.Switch(5, true);
    world.Release(6);
    world.Switch(5, false);
    EXPECT_EQ(world.PositionNow(), (std::vector<int>{0, 2, 0}));
    EXPECT_TRUE(world.TakeReports().empty());
}
