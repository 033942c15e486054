/*
 * Steps the factory test through two desks, one internal and one external, with the position kept
 * in DiagCtrl as testGroup, testIndex and extTestMode. Internal set-ups run in a loop in
 * InternalTest until one waits, stands still or turns to external mode. External ones run one at a
 * time through SetupExtTest, which fills the handler tables with error handlers before the set-up
 * puts in its own. Callers set the position first and start the test afterwards, because both
 * runners read it from DiagCtrl.
 */
#include "PanelEventHandler.h"

#include <algorithm>

#include "Parameter/ParameterValue.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "UI/PanelDriver/PanelObjectClient.h"
#include "UI/PanelDriver/TavuHbxDriver.h"

namespace Quorvane::M27350::Diag
{
namespace
{
constexpr const char* kLocalControlPath = "|System Preferences|Local Control";

const TestDesk& DiagInternalDesk()
{
    return PanelEventHandler::GetTestDeskPair()[0];
}

const TestDesk& DiagExternalDesk()
{
    return PanelEventHandler::GetTestDeskPair()[1];
}

// A position outside the desk, or a test without a set-up, does nothing. A set-up may step past
// the last group; this check then leaves the position as it is, which ends the loop in
// InternalTest.
void DiagCallSetup(const TestDesk& desk, int group, int index, bool arg)
{
    if (group < 0 || group >= desk.mainTestCount)
        return;
    const MainTest& main = desk.mainTests[group];
    if (index < 0 || index >= main.subTestCount)
        return;
    if (TestSetup setup = main.subTests[index].setup)
        setup(arg);
}
} // namespace

void PanelEventHandler::ExecCurrentTest(bool arg)
{
    DiagCallSetup(*GetTestDeskPtr(), m_DiagCtrlPtr->testGroup, m_DiagCtrlPtr->testIndex, arg);
}

// Runs set-ups one after another without the operator. A set-up asks for the next test by moving
// testGroup or testIndex itself, and asks to wait by setting intTestHold to 1. The same arg goes
// to each set-up of the run.
void PanelEventHandler::InternalTest(bool report, bool arg)
{
    DiagCtrl& control = *m_DiagCtrlPtr;
    if (report)
        TxCurIntMainTestNo();
    for (;;)
    {
        // Cleared on every turn, so a switch handler left by the previous test cannot act during
        // the next one.
        SetAllEntries(SwitchNop, VolumeNop, KeyNop);
        // Copied because the set-up changes the position in place; the comparison below needs the
        // old values.
        const uint8_t group = control.testGroup;
        const uint8_t index = control.testIndex;
        DiagCallSetup(DiagInternalDesk(), group, index, arg);
        if (control.intTestHold == 1 || control.extTestMode != 0)
            return;
        // A test that neither waits nor moves on would run for ever.
        if (control.testGroup == group && control.testIndex == index)
            return;
        TxCurIntMainTestNo();
    }
}

// Moves to the next test of the current desk. With two sub-tests in a group, index 0 becomes 1 and
// stays; index 1 becomes 2, which is past the end, so the next group starts at 0. After the last
// group the position returns to 0, 0 and extTestMode goes up, which takes an internal run to the
// external tests.
void PanelEventHandler::UpdateTestNo()
{
    DiagCtrl& control = *m_DiagCtrlPtr;
    const TestDesk& desk = *GetTestDeskPtr();
    const int count =
        control.testGroup < desk.mainTestCount ? desk.mainTests[control.testGroup].subTestCount : 0;
    if (++control.testIndex < count)
        return;
    control.testIndex = 0;
    if (++control.testGroup < desk.mainTestCount)
        return;
    control.testGroup = 0;
    ++control.extTestMode;
}

void PanelEventHandler::NextIntTest()
{
    DiagCtrl& control = *m_DiagCtrlPtr;
    UpdateTestNo();
    // A pending mark left over would send the next set-up straight to its confirmation step.
    control.intTestPending = 0;
    control.intTestHold = 0;
    if (control.extTestMode != 0)
        SetupExtTest(false, false);
    else
        InternalTest(true, false);
}

void PanelEventHandler::NextExtTest(bool restoreAd)
{
    DiagCtrl& control = *m_DiagCtrlPtr;
    // The external positions mean nothing while the internal tests run.
    if (control.extTestMode == 0)
        return;
    if (++control.testIndex >= GetExtTestTableNum(control.testGroup))
    {
        // The group stops at the last one, so stepping on from the very last sub-test starts that
        // last group again at index 0.
        control.testGroup = static_cast<uint8_t>(std::min(control.testGroup + 1, GetExtTestTableSize() - 1));
        control.testIndex = 0;
    }
    SetupExtTest(restoreAd, false);
}

void PanelEventHandler::PrevExtTest(bool restoreAd)
{
    DiagCtrl& control = *m_DiagCtrlPtr;
    if (control.extTestMode == 0)
        return;
    // From index 0 the step goes to the last sub-test of the group before; at group 0, index 0 the
    // same test is simply set up again.
    if (control.testIndex > 0)
    {
        --control.testIndex;
    }
    else if (control.testGroup > 0)
    {
        --control.testGroup;
        control.testIndex = static_cast<uint8_t>(std::max(GetExtTestTableNum(control.testGroup) - 1, 0));
    }
    SetupExtTest(restoreAd, false);
}

void PanelEventHandler::NextTest(bool restoreAd)
{
    if (m_DiagCtrlPtr->extTestMode != 0)
        NextExtTest(restoreAd);
    else
        NextIntTest();
}

// Starts the external test at the current position. The order matters: the timer stops before the
// lamps go off, so no animation lights them again, and the tables are filled with error handlers
// before the set-up replaces the entries it expects.
void PanelEventHandler::SetupExtTest(bool restoreAd, bool arg)
{
    DiagCtrl& control = *m_DiagCtrlPtr;
    StopCycleTimer();
    if (HandlerData::ObjectRef localControl =
            PanelObjectClient::GetInstalled()->GetObjectInternal(kLocalControlPath))
        localControl->SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    TavuHbxDriver::StopSensorCalibration();
    PanelEvent_AllLedOnOff(0);
    // Read before the tables are refilled and the set-up runs, so it still names the analog
    // control of the test being left.
    const uint8_t doneId = control.adDoneId;
    SetAllEntries(SwError, AdError, KeyError);
    DispPanelTestNo();
    DiagCallSetup(DiagExternalDesk(), control.testGroup, control.testIndex, arg);
    TxCurExtTestNo();
    // That control may still be moving, and its late values would otherwise raise the
    // wrong-control error. This comes after the set-up and so also replaces an entry the set-up
    // made for the same control.
    if (restoreAd && doneId < kNumAnalogs)
        AdFuncTable[doneId] = VolumeNop;
}

void PanelEventHandler::ExternalTest()
{
    SetupExtTest(false, false);
}

void PanelEventHandler::ClearError(int)
{
    SetupExtTest(false, true);
}

// Goes back to the first sub-test of the current main test, not to the start of the whole run.
void PanelEventHandler::RetryInternalTest(int)
{
    DiagCtrl& control = *m_DiagCtrlPtr;
    control.testIndex = 0;
    control.intTestPending = 0;
    control.intTestHold = 0;
    InternalTest(true, false);
}

void PanelEventHandler::SelectIntTest(unsigned char group, unsigned char index)
{
    DiagCtrl& control = *m_DiagCtrlPtr;
    const TestDesk& desk = DiagInternalDesk();
    if (desk.mainTestCount < 1)
        return;
    // Numbers beyond the desk are cut to the last test: with 8 main tests, group 200 becomes 7. A
    // main test without sub-tests gives index 0.
    const int g = std::min<int>(group, desk.mainTestCount - 1);
    const int i = std::min<int>(index, std::max(desk.mainTests[g].subTestCount - 1, 0));
    control.extTestMode = 0;
    control.testGroup = static_cast<uint8_t>(g);
    control.testIndex = static_cast<uint8_t>(i);
    control.intTestPending = 0;
    control.intTestHold = 0;
    InternalTest(true, false);
}

void PanelEventHandler::SelectExtTest(unsigned char group, unsigned char index)
{
    DiagCtrl& control = *m_DiagCtrlPtr;
    // The jig names main tests by number; one no test carries selects nothing.
    const int found = SearchMainTestNoIndex(static_cast<unsigned char>(group + 1));
    if (found < 0)
        return;
    control.testGroup = static_cast<uint8_t>(found);
    control.testIndex =
        static_cast<uint8_t>(std::min<int>(index, std::max(GetExtTestTableNum(found) - 1, 0)));
    SetupExtTest(false, false);
}

// The first call may move the position, so the number sent and the second call belong to whichever
// test is current by then.
void PanelEventHandler::ContineuInternalTest2()
{
    ExecCurrentTest(false);
    TxCurIntMainTestNo();
    ExecCurrentTest(false);
}

// A group past the list returns before anything is changed, so the internal test goes on waiting.
void PanelEventHandler::GotoPanelTest(int group)
{
    // The panel mode's list has seven main tests, not eight.
    if (group >= GetExtTestTableSize())
        return;
    DiagCtrl& control = *m_DiagCtrlPtr;
    control.extTestMode = 1;
    control.testGroup = static_cast<uint8_t>(group);
    control.testIndex = 0;
    SetupExtTest(false, false);
}

// A switch table entry receives the switch number, not a group, so each target group needs a
// function of its own.
void PanelEventHandler::GotoPanelTest1(int)
{
    GotoPanelTest(0);
}
void PanelEventHandler::GotoPanelTest2(int)
{
    GotoPanelTest(1);
}
void PanelEventHandler::GotoPanelTest3(int)
{
    GotoPanelTest(2);
}
void PanelEventHandler::GotoPanelTest4(int)
{
    GotoPanelTest(3);
}
void PanelEventHandler::GotoPanelTest5(int)
{
    GotoPanelTest(4);
}
void PanelEventHandler::GotoPanelTest6(int)
{
    GotoPanelTest(5);
}
void PanelEventHandler::GotoPanelTest7(int)
{
    GotoPanelTest(6);
}
void PanelEventHandler::GotoPanelTest8(int)
{
    GotoPanelTest(7);
}

void PanelEventHandler::SetupPanelTestInt(bool)
{
    if (PanelEventManager* manager = PanelEventManager::GetInstance())
        for (int id = 2; id <= 9; ++id)
            manager->SetLedState(id, TavuProtocolMessage::LED_STATE_BLINK, 127,
                                 TavuProtocolMessage::LED_BLINK_RATE_2_HZ);
    DispString("PTEST", 1);
    SwFuncTable[33] = GotoPanelTest1;
    SwFuncTable[34] = GotoPanelTest2;
    SwFuncTable[35] = GotoPanelTest3;
    SwFuncTable[36] = GotoPanelTest4;
    SwFuncTable[7] = GotoPanelTest5;
    SwFuncTable[8] = GotoPanelTest6;
    SwFuncTable[9] = GotoPanelTest7;
    SwFuncTable[10] = GotoPanelTest8;
    // Ends the internal loop here, so that the switches just installed choose the group: switch 33
    // leads to group 0, and switch 7 to group 4.
    m_DiagCtrlPtr->intTestHold = 1;
}
} // namespace Quorvane::M27350::Diag
