// The audio tests: each set-up's routing of the test signal and its audio
// controls, the tap that ends a test, the audio mode's entry and "Audio Wait".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DiagJigTestSupport.h"

using namespace Quorvane;
using namespace Quorvane::M27350::Diag;
using namespace Quorvane::M27350::Diag::Testing;
using H = PanelEventHandler;

namespace
{
// One audio test, addressed by boot mode, main test number and sub-test, both numbers counted from
// 1 as the jig sends them. The routing after the tap is compared only where the list ends, because
// elsewhere the next set-up has already replaced it.
struct DiagAudioCase
{
    const char* bootMode;
    int number;
    int subTest;
    std::vector<int> routing;         // McBSP1, McBSP4, gain, frequency
    std::vector<int> controls;        // audio control bytes of the set-up
    std::vector<int> routingAfterTap; // for the last test of a list
};

// Normal audio controls first: DAC mute off, reset released, output mute off.
const std::vector<int> kDiagNormalControls = {0x04, 0x12, 0x15};

// The extra control goes last, so the comparison also proves that the normal state is set before
// the test's own change.
std::vector<int> DiagWithExtra(int extra)
{
    std::vector<int> controls = kDiagNormalControls;
    controls.push_back(extra);
    return controls;
}

// Row order matters: after a tap the test compares with the row that follows, so the sub-tests of
// a list must stay together and ascending. In the rows for number 1 a tap leaves McBSP1 at 0. In
// those for number 4 it clears only McBSP4, and gain and frequency stand in both.
const std::vector<DiagAudioCase> kDiagAudioCases = {
    {"audio-test", 1, 1, {2, 0, 0, 997}, kDiagNormalControls, {0, 0, 0, 997}},
    {"audio-test", 1, 2, {4, 0, 0, 997}, kDiagNormalControls, {0, 0, 0, 997}},
    {"audio-test", 1, 3, {3, 0, 0, 997}, kDiagNormalControls, {0, 0, 0, 997}},
    {"audio-test", 1, 4, {0, 0, -1000, 997}, kDiagNormalControls, {0, 0, -1000, 997}},
    {"audio-test", 1, 5, {2, 0, -120, 997}, kDiagNormalControls, {0, 0, -120, 997}},
    {"audio-test", 1, 6, {2, 0, -120, 100}, kDiagNormalControls, {0, 0, -120, 100}},
    {"audio-test", 1, 7, {2, 0, -120, 20000}, kDiagNormalControls, {0, 0, -120, 20000}},
    {"audio-test", 1, 8, {2, 0, 0, 997}, DiagWithExtra(0x14), {0, 0, 0, 997}},
    {"audio-test", 1, 9, {2, 0, 0, 997}, DiagWithExtra(0x02), {0, 0, 0, 997}},
    {"audio-test", 1, 10, {2, 0, 0, 997}, DiagWithExtra(0x05), {0, 0, 0, 997}},
    {"panel-test", 4, 1, {5, 2, -100, 997}, kDiagNormalControls, {5, 0, -100, 997}},
    {"panel-test", 4, 2, {5, 2, 0, 997}, kDiagNormalControls, {5, 0, 0, 997}},
    {"panel-test", 4, 3, {5, 2, -220, 997}, kDiagNormalControls, {5, 0, -220, 997}},
    {"panel-test", 4, 4, {5, 2, -220, 100}, kDiagNormalControls, {5, 0, -220, 100}},
    {"panel-test", 4, 5, {5, 2, -220, 20000}, kDiagNormalControls, {5, 0, -220, 20000}},
};
} // namespace

TEST(DiagAudioTests, EachSetUpLeavesItsRoutingAndTheTapEndsIt)
{
    for (std::size_t i = 0; i < kDiagAudioCases.size(); ++i)
    {
        const DiagAudioCase& c = kDiagAudioCases[i];
        // Number 1 has ten sub-tests and number 4 has five. The table's final row is the last of
        // its list, so reading row i + 1 below never runs past the end.
        const bool lastOfList = c.subTest == (c.number == 1 ? 10 : 5);
        const std::string what = std::string(c.bootMode) + " " + std::to_string(c.subTest);
        // Each row gets its own world, so routing left by one test cannot satisfy the check of the
        // next.
        DiagJigWorld world(c.bootMode, true);
        ASSERT_TRUE(world.opened);
        world.Start();
        // Reading the controls also empties the record. Dropping those from the start leaves only
        // what the jig's selection causes.
        world.AudioControls();
        world.Jig("03 11 0" + std::to_string(c.number) + " " + DiagJigWorld::Byte(c.subTest));
        EXPECT_EQ(world.Routing(), c.routing) << what;
        EXPECT_EQ(world.AudioControls(), c.controls) << what;
        EXPECT_EQ(H::SwFuncTable[42], H::ExitAudioTest) << what;
        EXPECT_EQ(H::SwFuncTable[40], H::SwError) << what;

        const std::vector<int> before = world.PositionNow();
        world.Release(42);
        if (lastOfList)
        {
            // No next audio test: the tap's changes are what stands.
            EXPECT_EQ(world.Routing(), c.routingAfterTap) << what;
            EXPECT_TRUE(world.AudioControls().empty()) << what << ": the tap leaves the audio controls";
            // Past the last sub-test the position moves to the first sub-test of the next main
            // test.
            EXPECT_EQ(world.PositionNow(), (std::vector<int>{1, before[1] + 1, 0})) << what;
        }
        else
        {
            EXPECT_EQ(world.Routing(), kDiagAudioCases[i + 1].routing) << what;
            EXPECT_EQ(world.AudioControls(), kDiagAudioCases[i + 1].controls) << what;
            EXPECT_EQ(world.PositionNow(), (std::vector<int>{1, before[1], before[2] + 1})) << what;
        }
    }
}

TEST(DiagAudioTests, TheAudioModeEntersOnTapAndTheNextTestReleasesTheMute)
{
    DiagJigWorld world("audio-test", true);
    ASSERT_TRUE(world.opened);
    world.Start();
    EXPECT_EQ(world.Digits(), " ATEST");
    // The hold keeps the mode waiting at its title. Switch 7 must leave it there, and only switch
    // 42 moves the position from the internal to the external list.
    EXPECT_EQ(H::m_DiagCtrlPtr->intTestHold, 1);
    world.Release(7);
    EXPECT_EQ(world.PositionNow(), (std::vector<int>{0, 0, 0})) << "only the tap reacts";
    world.AudioControls();
    world.Release(42);
    EXPECT_EQ(world.PositionNow(), (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(world.Digits(), "01.01.  ");
    EXPECT_EQ(world.Routing(), (std::vector<int>{2, 0, 0, 997})) << "Max Level";
    EXPECT_EQ(world.AudioControls(), kDiagNormalControls);

    // "Mute" ended by tap leaves the output muted; the jig's next steps on
    // without the tap's reset and the next test releases the mute first.
    world.Jig("03 11 01 0A");
    EXPECT_EQ(world.AudioControls(), DiagWithExtra(0x05));
    // The empty record after this tap shows that nothing undid the extra 0x05 control, although
    // the position has moved on.
    world.Release(42);
    EXPECT_TRUE(world.AudioControls().empty());
    EXPECT_EQ(world.PositionNow(), (std::vector<int>{1, 1, 0})) << "the power-off tests";
    world.Jig("03 11 01 04");
    // The controls sent for sub-test 4 are dropped here, so the last check sees only those that
    // the jig's next command causes.
    world.AudioControls();
    // This step goes from sub-test 4 to 5, so the routing changes from all zero outputs at gain
    // -1000 to McBSP1 at 2 and gain -120.
    world.Jig("03 00");
    EXPECT_EQ(world.Routing(), (std::vector<int>{2, 0, -120, 997})) << "f-Res 997Hz";
    EXPECT_EQ(world.AudioControls(), kDiagNormalControls);
}

TEST(DiagAudioTests, AudioWaitAnswersTheJigOnly)
{
    DiagJigWorld world("factory-test");
    world.Start();
    world.Jig("03 11 07 01");
    EXPECT_EQ(world.Digits(), "07.01.  ");
    // The tap that ends other audio tests counts as a wrong switch here. Switch 40 then clears the
    // error and brings the test number back.
    world.Release(42);
    EXPECT_EQ(world.Digits(), "ILSW42");
    world.Release(40);
    EXPECT_EQ(world.Digits(), "07.01.  ");
    // Earlier reports are dropped so that the last comparison holds just the two sent by the step
    // from 07.01, carrying 8 and 1.
    world.TakeReports();
    world.Jig("03 00");
    EXPECT_EQ(world.Digits(), "TOPKEY") << "the keyboard test asks for the top key";
    EXPECT_EQ(world.TakeReports(), (std::vector<std::string>{DiagReport(0x6F, {8}), DiagReport(0x6D, {1})}));
}
