// The factory test's handler set, lists and sequencer over a recorded panel,
// a preferences tree and a recorded jig output.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "DiagTestSupport.h"
#include "PanelDriverTestSupport.h"
#include "application/Products/M27350/Diag/DiagHandlers.h"
#include "application/Products/M27350/Diag/DiagPanel.h"

using namespace Quorvane;
using namespace Quorvane::M27350::Diag;
using namespace Quorvane::M27350::Diag::Testing;
using H = PanelEventHandler;

namespace
{
class DiagTimerShutdown : public ::testing::Environment
{
  public:
    void TearDown() override { SharedThreadTimer::Shutdown(); }
};
[[maybe_unused]] ::testing::Environment* const kDiagTimerShutdown =
    ::testing::AddGlobalTestEnvironment(new DiagTimerShutdown);

bool AllSwitches(SwFunc entry)
{
    return std::all_of(std::begin(H::SwFuncTable), std::end(H::SwFuncTable),
                       [&](SwFunc f) { return f == entry; });
}
bool AllAnalogs(AdFunc entry)
{
    return std::all_of(std::begin(H::AdFuncTable), std::end(H::AdFuncTable),
                       [&](AdFunc f) { return f == entry; });
}
} // namespace

TEST(DiagHandlerSet, SixtyThreeHandlersComeFromOneTableInTheirOrder)
{
    DiagWorld world("factory-test");
    world.Start();
    EXPECT_EQ(world.set->GetName(), "M27350_Diag");
    const std::vector<int> order(std::begin(H::kSwitchRegistrationOrder),
                                 std::end(H::kSwitchRegistrationOrder));
    std::vector<int> expected;
    for (int id = 5; id <= 40; ++id)
        expected.push_back(id);
    expected.insert(expected.end(), {42, 4, 43, 41});
    EXPECT_EQ(order, expected);

    const std::map<int, std::string> switches = {
        {4, "TubeOn"},    {5, "Master_OctaveUp"}, {13, "Organ_Type"},   {28, "TouchController_ControlMode"},
        {33, "Scene_1"},  {36, "Scene_4"},        {40, "Reverb_OnOff"}, {41, "EqOn"},
        {42, "TapTempo"}, {43, "TouchOn"}};
    int registered = 0;
    for (int id = 0; id < 50; ++id)
    {
        auto* handler = dynamic_cast<DiagSwitchHandler*>(world.set->GetSwitchEventHandler(id));
        EXPECT_EQ(handler != nullptr, id >= 4 && id <= 43) << id;
        if (handler == nullptr)
            continue;
        ++registered;
        EXPECT_EQ(handler->GetId(), id);
        EXPECT_EQ(handler->UsesDefaultEdit(), id != 4 && id != 41 && id != 43) << id;
        auto it = switches.find(id);
        if (it != switches.end())
            EXPECT_EQ(handler->GetClassName(), "SwitchHandler_" + it->second);
    }
    EXPECT_NE(dynamic_cast<Object::Listener*>(world.set->GetSwitchEventHandler(42)), nullptr);
    EXPECT_EQ(dynamic_cast<Object::Listener*>(world.set->GetSwitchEventHandler(40)), nullptr);
    for (int id = 0; id < 30; ++id)
    {
        auto* handler = dynamic_cast<DiagAnalogHandler*>(world.set->GetAnalogValueEventHandler(id));
        EXPECT_EQ(handler != nullptr, id <= 21) << id;
        registered += handler != nullptr;
    }
    EXPECT_STREQ(dynamic_cast<DiagAnalogHandler*>(world.set->GetAnalogValueEventHandler(12))->GetClassName(),
                 "AnalogValueHandler_BendLever");
    EXPECT_STREQ(dynamic_cast<DiagAnalogHandler*>(world.set->GetAnalogValueEventHandler(21))->GetClassName(),
                 "AnalogValueHandler_TouchSense9");
    EXPECT_EQ(registered + 1, 63);
}

// The default edit answers whether it stepped a parameter of the state.
TEST(DiagHandlerSet, OnlyTheEditingClassesStepABoundParameter)
{
    DiagWorld world("factory-test");
    world.Start();
    for (int id : {4, 5, 41, 43})
    {
        auto* handler = world.set->GetSwitchEventHandler(id);
        handler->AddParameter("Normal", "|System Preferences|Local Control");
        handler->SetCurrentState("Normal", false);
        EXPECT_EQ(handler->HandleEvent(Quorvane::Testing::SwitchEventOf(id, true)), id == 5) << id;
        EXPECT_EQ(H::m_DiagCtrlPtr->swState[id], 1) << id;
    }
}

TEST(DiagHandlerSet, PanelModeShowsItsChoiceAndTheSceneStartsTheSensorTests)
{
    DiagWorld world("panel-test");
    world.Start();
    std::vector<std::string> calls = world.TakeCalls();
    for (int id = 2; id <= 9; ++id)
        EXPECT_NE(std::find(calls.begin(), calls.end(), "led " + std::to_string(id) + " 2 127 2"),
                  calls.end())
            << id;
    EXPECT_EQ(world.panel.Digits(), " PTEST");
    EXPECT_EQ(world.TakeReports(), std::vector<std::string>{DiagReport(0x6E, {1})});
    EXPECT_EQ(H::SwFuncTable[34], H::GotoPanelTest2);
    EXPECT_EQ(H::SwFuncTable[10], H::GotoPanelTest8);
    EXPECT_EQ(H::SwFuncTable[11], H::SwitchNop);

    world.Switch(34, true);
    EXPECT_EQ(world.PositionNow(), (std::vector<int>{0, 0, 0})) << "a press does nothing";
    world.Switch(34, false);
    EXPECT_EQ(world.PositionNow(), (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(world.Digits(), "02.01.  ");
    EXPECT_EQ(world.localControl.GetInt(), 1);
    EXPECT_TRUE(AllSwitches(H::SwError));
    // The first touch-bar test: the bars are inert, every other control errs.
    for (int id = 0; id < H::kNumAnalogs; ++id)
        EXPECT_EQ(H::AdFuncTable[id], id >= 13 ? H::VolumeNop : H::AdError) << id;
    EXPECT_EQ(H::KeyFunc, H::KeyError);
    EXPECT_EQ(world.TakeReports(), (std::vector<std::string>{DiagReport(0x6F, {2}), DiagReport(0x6D, {1})}));

    // A wrong switch: every lamp on, "ILSW" and its id; then only the reverb acts.
    world.Release(7);
    EXPECT_EQ(world.Digits(), "ILSW07");
    for (int id : {0, 52, 112, 161, 235})
        EXPECT_TRUE(world.panel.IsLit(id)) << id;
    world.Release(12);
    EXPECT_EQ(world.Digits(), "ILSW07");
    world.Release(40);
    EXPECT_EQ(world.Digits(), "02.01.  ");
    EXPECT_FALSE(world.panel.IsLit(0));
    EXPECT_EQ(world.TakeReports(), (std::vector<std::string>{DiagReport(0x6F, {2}), DiagReport(0x6D, {1})}));
    // The panel mode's list has no eighth main test.
    H::Serialised([] { H::GotoPanelTest8(10); });
    EXPECT_EQ(world.PositionNow(), (std::vector<int>{1, 1, 0}));
    EXPECT_TRUE(world.TakeReports().empty());
}

TEST(DiagHandlerSet, WrongControlsNameThemselvesAndOutOfRangeIdsAreIgnored)
{
    DiagWorld world("factory-test");
    world.Start();
    H::Serialised([] { H::SelectExtTest(2, 0); });
    world.TakeCalls();
    world.set->HandleAnalogValue(Quorvane::Testing::AnalogEventOf(11, 700));
    EXPECT_EQ(world.Digits(), "ILAD11");
    H::Serialised([] { H::ClearError(40); });
    TavuProtocolMessage::KeyboardEvent key;
    key.set_type(TavuProtocolMessage::KeyboardEvent::TYPE_ON);
    key.set_note(60);
    key.set_velocity(64);
    world.set->HandleKeyboard(key);
    EXPECT_EQ(world.Digits(), "ILKYBD");
    EXPECT_EQ(H::SwFuncTable[40], H::ClearError);
    EXPECT_EQ(H::KeyFunc, H::KeyNop);

    H::Serialised([] { H::ClearError(40); });
    world.TakeCalls();
    H::SwitchHandler(44, 0);
    H::SwitchHandler(1000, 0);
    H::VolumeHandler(22, 512);
    H::VolumeHandler(4000000000u, 512);
    EXPECT_TRUE(world.TakeCalls().empty());
    EXPECT_EQ(world.Digits(), "03.01.  ");
}

struct DiagListCase
{
    const char* bootMode;
    std::vector<int> externalNumbers;
    int internalMainTests;
};

TEST(DiagLists, EachBootWordHasItsPair)
{
    DiagWorld world("factory-test");
    world.Start();
    const std::vector<DiagListCase> cases = {
        {"factory-test", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 7},
        {"factory-test-res", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 7},
        {"cpujack-test", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 7},
        {"something-else", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 7},
        {"factory-test-rj", {1, 2, 6, 7, 8, 9}, 7},
        {"audio-test", {1, 1}, 1},
        {"panel-test", {1, 2, 3, 4, 5, 6, 7}, 1},
    };
    for (const DiagListCase& c : cases)
    {
        SCOPED_TRACE(c.bootMode);
        BootMode::SetBootModeName(c.bootMode);
        ASSERT_EQ(H::GetExtTestTableSize(), static_cast<int>(c.externalNumbers.size()));
        std::vector<int> numbers;
        for (int g = 0; g < H::GetExtTestTableSize(); ++g)
            numbers.push_back(H::GetTestDeskPair()[1].mainTests[g].number);
        EXPECT_EQ(numbers, c.externalNumbers);
        EXPECT_EQ(H::GetTestDeskPair()[0].mainTestCount, c.internalMainTests);
        EXPECT_EQ(H::GetExtTestTablePtr(-1), nullptr);
        EXPECT_EQ(H::GetExtTestTableNum(H::GetExtTestTableSize()), 0);
    }
    BootMode::SetBootModeName("factory-test");
    EXPECT_EQ(H::GetExtTestTableNum(2), 69);
    EXPECT_EQ(H::GetExtTestTablePtr(2)[6].setup, H::SetupOrganLevelLedTest);
    EXPECT_STREQ(H::GetExtTestTablePtr(2)[7].name, "LED Test");
    EXPECT_STREQ(H::GetExtTestTablePtr(2)[60].name, "A/D Test");
    EXPECT_EQ(H::GetExtTestTablePtr(6)[0].setup, H::SetupWaitAudioTest);
    BootMode::SetBootModeName("factory-test-rj");
    EXPECT_EQ(H::GetExtTestTablePtr(4)[0].setup, H::SetupKeyboardTestRJ);
    for (unsigned char absent : {3, 4, 5})
        EXPECT_EQ(H::SearchMainTestNoIndex(absent), -1) << int(absent);
    EXPECT_EQ(world.Control().extTestMode, 0) << "a number no test carries leaves the internal tests current";
    BootMode::SetBootModeName("panel-test");
    EXPECT_EQ(H::GetExtTestTablePtr(0), H::GetTestDeskPair()[1].mainTests[0].subTests);
    EXPECT_EQ(H::GetExtTestTableNum(3), 5);
    BootMode::SetBootModeName("audio-test");
    EXPECT_EQ(H::GetExtTestTableNum(0), 10);
    EXPECT_EQ(H::SearchMainTestNoIndex(1), 0) << "number 1 selects the audio tests";
}

struct DiagStepCase
{
    const char* what;
    std::vector<int> from;
    void (*step)();
    std::vector<int> to;
    std::vector<std::string> reports;
};

TEST(DiagSequencer, StepsSelectsAndRetriesOverPositions)
{
    DiagWorld world("factory-test");
    world.Start();
    EXPECT_EQ(world.PositionNow(), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(world.Control().intTestHold, 1) << "the waiting first test ends the run";
    // Without the boot side's files every internal test fails and waits.
    EXPECT_EQ(world.TakeReports(),
              (std::vector<std::string>{DiagReport(0x6E, {1}), DiagReport(0x6C, {1, 1})}));
    const auto ext = [](int number, int subTest) {
        return std::vector<std::string>{DiagReport(0x6F, {number}), DiagReport(0x6D, {subTest})};
    };
    const std::vector<DiagStepCase> cases = {
        {"past the last internal test", {0, 6, 0}, [] { H::NextIntTest(); }, {1, 0, 0}, ext(1, 1)},
        {"within the internal tests",
         {0, 3, 1},
         [] { H::NextIntTest(); },
         {0, 3, 3},
         {DiagReport(0x6E, {4}), DiagReport(0x6C, {3, 2})}},
        {"next within a main test", {1, 1, 0}, [] { H::NextExtTest(false); }, {1, 1, 1}, ext(2, 2)},
        {"next at a main test's end", {1, 1, 1}, [] { H::NextExtTest(true); }, {1, 2, 0}, ext(3, 1)},
        {"next at the last test", {1, 8, 1}, [] { H::NextExtTest(false); }, {1, 8, 0}, ext(9, 1)},
        {"previous at the first test", {1, 0, 0}, [] { H::PrevExtTest(false); }, {1, 0, 0}, ext(1, 1)},
        {"previous across main tests", {1, 3, 0}, [] { H::PrevExtTest(false); }, {1, 2, 68}, ext(3, 69)},
        {"next test while external", {1, 5, 2}, [] { H::NextTest(true); }, {1, 6, 0}, ext(7, 1)},
        {"next while internal", {0, 2, 0}, [] { H::NextExtTest(false); }, {0, 2, 0}, {}},
        {"previous while internal", {0, 2, 1}, [] { H::PrevExtTest(false); }, {0, 2, 1}, {}},
        {"select internal, clamped",
         {1, 4, 0},
         [] { H::SelectIntTest(200, 9); },
         {0, 6, 0},
         {DiagReport(0x6E, {7})}},
        {"select internal, 255 the last",
         {0, 0, 0},
         [] { H::SelectIntTest(3, 255); },
         {0, 4, 0},
         {DiagReport(0x6E, {4}), DiagReport(0x6C, {4, 2})}},
        {"select external, 255 the last",
         {0, 0, 0},
         [] { H::SelectExtTest(2, 255); },
         {1, 2, 68},
         ext(3, 69)},
        {"select external", {0, 0, 0}, [] { H::SelectExtTest(5, 1); }, {1, 5, 1}, ext(6, 2)},
        {"select an absent number", {0, 1, 1}, [] { H::SelectExtTest(20, 0); }, {0, 1, 1}, {}},
        {"retry restarts at sub-test 0",
         {0, 3, 2},
         [] { H::RetryInternalTest(40); },
         {0, 3, 1},
         {DiagReport(0x6E, {4}), DiagReport(0x6C, {1, 2})}},
        {"go to panel test 8", {0, 0, 0}, [] { H::GotoPanelTest8(10); }, {1, 7, 0}, ext(8, 1)},
    };
    for (const DiagStepCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        H::Serialised(
            [&]
            {
                DiagWorld::Position(c.from[0], c.from[1], c.from[2]);
                world.Control().intTestHold = 0;
                world.Control().intTestPending = 1;
                world.TakeReports();
                c.step();
            });
        EXPECT_EQ(world.PositionNow(), c.to);
        EXPECT_EQ(world.TakeReports(), c.reports);
    }
}

TEST(DiagSequencer, SetUpRestoresTheTestedControlAndFailedInternalTestsWait)
{
    DiagWorld world("factory-test");
    world.Start();
    H::Serialised(
        []
        {
            DiagWorld::Position(1, 2, 0);
            H::m_DiagCtrlPtr->adDoneId = 255;
            H::SetupExtTest(true, false);
        });
    EXPECT_TRUE(AllAnalogs(H::AdError));
    H::Serialised(
        []
        {
            H::m_DiagCtrlPtr->adDoneId = 9;
            H::SetupExtTest(true, false);
        });
    for (int id = 0; id < H::kNumAnalogs; ++id)
        EXPECT_EQ(H::AdFuncTable[id], id == 9 ? H::VolumeNop : H::AdError) << id;
    H::Serialised([] { H::SetupExtTest(false, false); });
    EXPECT_TRUE(AllAnalogs(H::AdError));

    // A failed internal test reports, shows its code and waits for the reverb.
    world.TakeReports();
    H::Serialised(
        []
        {
            DiagWorld::Position(0, 3, 2);
            H::m_DiagCtrlPtr->intTestHold = 0;
            H::TxCurIntSubTestNo(13, "Panel CPU Err.");
        });
    EXPECT_EQ(world.TakeReports(), std::vector<std::string>{DiagReport(0x6C, {3, 13})});
    EXPECT_EQ(world.Digits().substr(0, 6), "I30403");
    EXPECT_EQ(world.Control().intTestHold, 1);
    EXPECT_EQ(H::SwFuncTable[40], H::RetryInternalTest);
    world.Release(40);
    // The restarted first sub-test fails again without its result file.
    EXPECT_EQ(world.PositionNow(), (std::vector<int>{0, 3, 1}));
    H::Serialised([] { DiagWorld::Position(1, 1, 2); });
    H::Serialised([] { H::DispErr("", 4); });
    EXPECT_EQ(world.Digits(), "E40203");
}

TEST(DiagApplication, BuildsItsHandlerSetAfterTheModeDelay)
{
    DiagWorld world("panel-test");
    {
        DiagPanel panel;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (panel.GetModeHandler() == nullptr && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_NE(panel.GetModeHandler(), nullptr);
        EXPECT_EQ(panel.GetModeHandler()->GetName(), "M27350_Diag");
        EXPECT_EQ(panel.MakeHandler(1), nullptr);
        EXPECT_EQ(world.manager->GetCurrentModeHandler(), panel.GetModeHandler());
        const std::vector<std::string> calls = world.driver.Calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front(), "all off");
    }
    EXPECT_EQ(H::m_DiagCtrlPtr, nullptr);
    EXPECT_EQ(H::m_CycleLedPtr, nullptr);
}
