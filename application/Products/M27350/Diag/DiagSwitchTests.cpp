/*
 * Handles switch releases and sets up the switch, lamp, level and digit tests. SetupExtTest calls
 * a set-up here, which lights lamps and puts the expected handler in SwFuncTable; a release then
 * reaches that handler through SwitchRelease, and the handler calls NextExtTest to start the next
 * set-up. Animated tests also store a step function in DiagCycleLed::m_CycleProcPtr before they
 * start the cycle timer, and they share testStep and cycleDone in DiagCtrl. Many set-ups and exit
 * handlers are produced by macros from lists of tests.
 */
#include <cstddef>

#include "PanelEventHandler.h"

namespace Quorvane::M27350::Diag
{
namespace
{
constexpr int kDiagOctaveUp = 5;
constexpr int kDiagOctaveDown = 6;
constexpr int kDiagTapSwitch = 42;

// Segment a of each digit stands twice, so it stays lit for two ticks.
constexpr int kDiagOrganDigitsChase[18] = {113, 113, 114, 115, 116, 117, 118, 119, 120,
                                           121, 121, 122, 123, 124, 125, 126, 127, 128};
// One digit has eight lamps, 129 to 136, and the first is doubled, which makes nine entries.
constexpr int kDiagEpDigitChase[9] = {129, 129, 130, 131, 132, 133, 134, 135, 136};
constexpr int kDiagApDigitChase[9] = {137, 137, 138, 139, 140, 141, 142, 143, 144};
// Two digits, 145 to 152 and 153 to 160, each with its first lamp doubled, give 18 entries.
constexpr int kDiagKeyLayerDigitsChase[18] = {145, 145, 146, 147, 148, 149, 150, 151, 152,
                                              153, 153, 154, 155, 156, 157, 158, 159, 160};
constexpr int kDiagTubeLamps[3] = {1, 235, 234};

// Taking the array by reference lets the compiler supply the length, so a table can grow or shrink
// without a count to correct.
template <std::size_t N> void DiagChase(const int (&ids)[N])
{
    PanelEventHandler::LedCycleTableIndicate(ids, static_cast<int>(N));
}
} // namespace

// Acts on release, not on press, so that a held octave switch can serve as a modifier. With 5
// held, releasing 6 calls PrevExtTest and marks 5; with 6 held, releasing 5 calls NextTest and
// marks 6. The held switch can stay down while the other is tapped again, and each tap steps once
// more.
void PanelEventHandler::SwitchRelease(unsigned id)
{
    DiagCtrl& control = *m_DiagCtrlPtr;
    if (skipOctUpRelease && id == kDiagOctaveUp)
    {
        skipOctUpRelease = false;
        return;
    }
    if (skipOctDownRelease && id == kDiagOctaveDown)
    {
        skipOctDownRelease = false;
        return;
    }
    // One octave switch held and the other tapped steps back or forward; the
    // held switch's release that follows is swallowed.
    if (id == kDiagOctaveDown && control.swState[kDiagOctaveUp] == 1)
    {
        PrevExtTest(false);
        skipOctUpRelease = true;
        return;
    }
    // NextTest works in both modes, while PrevExtTest above does nothing during the internal
    // tests; going back is possible only among the external ones.
    if (id == kDiagOctaveUp && control.swState[kDiagOctaveDown] == 1)
    {
        NextTest(true);
        skipOctDownRelease = true;
        return;
    }
    if (SwFunc entry = SwFuncTable[id])
        entry(static_cast<int>(id));
    // An ordinary release drops both marks, so an old mark cannot swallow an octave release in a
    // later test.
    skipOctUpRelease = false;
    skipOctDownRelease = false;
}

void PanelEventHandler::SwTest(int)
{
    NextExtTest(true);
}

void PanelEventHandler::NextExtTestSw(int)
{
    NextExtTest(true);
}

void PanelEventHandler::NextTestSw(int)
{
    if (m_DiagCtrlPtr->extTestMode != 0)
        NextExtTest(true);
    else
        NextIntTest();
}

// Runs the current test again. During the internal tests arg is true, and a set-up that left
// intTestPending set takes this second run as the operator's confirmation, as SetupVersionTest
// does.
void PanelEventHandler::DiagnosticSw(int)
{
    if (m_DiagCtrlPtr->extTestMode != 0)
        SetupExtTest(false, false);
    else
        InternalTest(true, true);
}

// The lit lamp shows the operator which switch to press. Only that switch gets SwTest, and the
// others keep the error handler from SetupExtTest. A switch number outside the table lights the
// lamp but installs nothing.
void PanelEventHandler::SetupSwTest(int switchId, int ledId)
{
    SetLed(ledId, true);
    if (switchId >= 0 && switchId < kNumSwitches)
        SwFuncTable[switchId] = SwTest;
}

// Each entry of the list supplies the set-up's name, the switch to press and the lamp to light.
#define QUORVANE_DIAG_DEFINE_SWITCH_TEST(name, switchId, lamp)                                               \
    void PanelEventHandler::name(bool)                                                                       \
    {                                                                                                        \
        SetupSwTest(switchId, lamp);                                                                         \
    }
QUORVANE_DIAG_SWITCH_TESTS(QUORVANE_DIAG_DEFINE_SWITCH_TEST)
#undef QUORVANE_DIAG_DEFINE_SWITCH_TEST

// Lamp tests

void PanelEventHandler::SetupAllLedOnTest(bool)
{
    // SetupExtTest has just put all lamps off and error handlers in the tables. Both are undone
    // here, so touching a control while looking at the lamps is no error, and only the tap switch
    // moves on.
    PanelEvent_AllLedOnOff(1);
    SetAllEntries(SwitchNop, VolumeNop, KeyNop);
    SwFuncTable[kDiagTapSwitch] = NextExtTestSw;
}

// The tap switch moves on at once, without waiting for a full round. The other controls keep their
// error handlers.
void PanelEventHandler::SetupLogoLedTest(bool)
{
    DiagCtrl& control = *m_DiagCtrlPtr;
    control.testStep = 0;
    control.cycleDone = 0;
    DiagCycleLed::m_CycleProcPtr = LogoLedTest;
    SwFuncTable[kDiagTapSwitch] = NextExtTestSw;
    StartCycleTimer(400);
}

void PanelEventHandler::LogoLedTest()
{
    DiagCtrl& control = *m_DiagCtrlPtr;
    // Steps 0, 1 and 2 light lamps 1, 235 and 234 in turn, and then the step returns to 0. All
    // three go off first, so only one is lit at a time.
    const int lamp = kDiagTubeLamps[control.testStep % 3];
    control.testStep = static_cast<uint8_t>(control.testStep >= 2 ? 0 : control.testStep + 1);
    for (int id : kDiagTubeLamps)
        SetLed(id, false);
    SetLed(lamp, true);
}

void PanelEventHandler::SetupJexLogoLedTest(bool)
{
    SetAllEntries(SwitchNop, VolumeNop, KeyNop);
    SetLed(0, true);
    SwFuncTable[kDiagTapSwitch] = NextExtTestSw;
}

// Level and digit tests: the exit counts only once the animation has made a
// whole pass; it runs on until the next test stops the timer.
#define QUORVANE_DIAG_DEFINE_CYCLE_TEST(name, cycleProc, exit, exitSwitch, periodMs)                         \
    void PanelEventHandler::name(bool)                                                                       \
    {                                                                                                        \
        DiagCtrl& control = *m_DiagCtrlPtr;                                                                  \
        control.testStep = 0;                                                                                \
        control.cycleDone = 0;                                                                               \
        DiagCycleLed::m_CycleProcPtr = cycleProc;                                                            \
        SwFuncTable[exitSwitch] = exit;                                                                      \
        StartCycleTimer(periodMs);                                                                           \
    }                                                                                                        \
    void PanelEventHandler::exit(int)                                                                        \
    {                                                                                                        \
        if (m_DiagCtrlPtr->cycleDone == 1)                                                                   \
            NextExtTest(true);                                                                               \
    }
// At 100 ms a step, the 15 lamps of a level test take about 1.5 s.
#define QUORVANE_DIAG_DEFINE_LEVEL_TEST(name, cycleProc, exit, exitSwitch)                                   \
    QUORVANE_DIAG_DEFINE_CYCLE_TEST(name, cycleProc, exit, exitSwitch, 100)
// At 150 ms a step, a table of 18 entries takes about 2.7 s and one of 9 about 1.35 s before the
// exit switch counts.
#define QUORVANE_DIAG_DEFINE_DIGIT_TEST(name, cycleProc, exit, exitSwitch)                                   \
    QUORVANE_DIAG_DEFINE_CYCLE_TEST(name, cycleProc, exit, exitSwitch, 150)
QUORVANE_DIAG_LEVEL_TESTS(QUORVANE_DIAG_DEFINE_LEVEL_TEST)
QUORVANE_DIAG_DIGIT_TESTS(QUORVANE_DIAG_DEFINE_DIGIT_TEST)
#undef QUORVANE_DIAG_DEFINE_LEVEL_TEST
#undef QUORVANE_DIAG_DEFINE_DIGIT_TEST
#undef QUORVANE_DIAG_DEFINE_CYCLE_TEST

void PanelEventHandler::OrganLevelLedCycleProc()
{
    // The level ranges adjoin: 53 to 67 here, then 68, 83 and 98 as the next starts, ending at
    // 112, just before the digit lamps at 113.
    LedCycleIndicate(53, 15);
}
void PanelEventHandler::EpLevelLedCycleProc()
{
    LedCycleIndicate(68, 15);
}
void PanelEventHandler::ApLevelLedCycleProc()
{
    LedCycleIndicate(83, 15);
}
void PanelEventHandler::KeyLayerLevelLedCycleProc()
{
    LedCycleIndicate(98, 15);
}
void PanelEventHandler::OrganVariationTestCycleProc()
{
    DiagChase(kDiagOrganDigitsChase);
}
void PanelEventHandler::EpVariationTestCycleProc()
{
    DiagChase(kDiagEpDigitChase);
}
void PanelEventHandler::ApVariationTestCycleProc()
{
    DiagChase(kDiagApDigitChase);
}
void PanelEventHandler::KeyLayerVariationTestCycleProc()
{
    DiagChase(kDiagKeyLayerDigitsChase);
}
} // namespace Quorvane::M27350::Diag
