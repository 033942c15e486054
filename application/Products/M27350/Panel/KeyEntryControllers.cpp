/*
 * Turns held panel switches and a struck key into parameter values, and a long press of two
 * switches into a mode change. IgnoreKeyController judges which gesture is held and publishes it
 * in the ignore-note-on flag. KeyboardHandler_BuiltIn judges the switches again at a key press,
 * checks that flag, and writes the transpose value or split point from the note.
 * EnterDemoController works apart from these, with a timer that it starts and stops as the bank
 * switches change.
 */
#include "KeyEntryControllers.h"

#include "PlayingModeAccess.h"

namespace Quorvane::M27350
{
using TavuProtocolMessage::KeyboardEvent;

namespace
{
// The range is an octave either side of middle C, so the entered transpose runs from 48 - 60 = -12
// to 72 - 60 = 12.
constexpr int kLowestTransposeKey = 48;
constexpr int kHighestTransposeKey = 72;
constexpr int kMiddleC = 60;
constexpr int kKeyEntryOrganDisplaySetId = 7;
constexpr const char* kKeyEntryTransposeWithKeyState = "Transpose With Key";
constexpr const char* kWithKeyboardSplitState = "With Keyboard Organ Split";
} // namespace

// The octave pair is tested first, so transpose wins when all three switches are held. The split
// switch counts as a gesture only while the Organ Split parameter is non-zero.
int IgnoreKeyController::JudgeIgnoreKeySwitchState()
{
    if (PlayingMode::IsSwitchDown(kOctaveUpSwitchId) && PlayingMode::IsSwitchDown(kOctaveDownSwitchId))
        return kTransposeEntry;
    if (PlayingMode::IsSwitchDown(kOrganSplitSwitchId))
        return PlayingMode::IsNonZeroInteger(PlayingMode::Lookup(kOrganSplitPath)) ? kSplitPointEntry
                                                                                   : kNoGesture;
    return kNoGesture;
}

int IgnoreKeyController::JudgeIgnoreKey()
{
    const int gesture = JudgeIgnoreKeySwitchState();
    // Written for kNoGesture as well, so a call after the switches are released clears the flag.
    PlayingMode::WriteInteger(kIgnoreNoteOnPath, gesture != kNoGesture ? 1 : 0, Object::ChangeTypeInternal,
                              false);
    return gesture;
}

KeyboardHandler_BuiltIn::KeyboardHandler_BuiltIn() : KeyboardHandlerBase(kKeyboardId)
{
    AddState(kNormalState);
    // EnterSplitPoint selects this state and then writes through GetMainParameter, so the split
    // point has to be the state's main parameter.
    AddMainParameter(mSplitPointState, kSplitPointPath);
    AddState(kTransposeState);
    mTransposeValueIndex = AddCommonParameter(kTransposeValuePath);
    mTransposeOnOffIndex = AddCommonParameter(kTransposeOnOffPath);
    mOctaveIndex = AddCommonParameter(kOctavePath);
    SetCurrentState(kNormalState, false);
}

bool KeyboardHandler_BuiltIn::HandleEvent(const KeyboardEvent& event)
{
    // Runs for every key: without a gesture only the two switch states are read.
    if (event.keyboard_id() != kKeyboardId || event.type() == KeyboardEvent::TYPE_OFF)
        return true;
    const int gesture = JudgeIgnoreKeySwitchState();
    if (gesture == kNoGesture)
        return true;
    // A flag that is still zero means note-ons are not being held back, so the key is not taken as
    // a value too. If the lookup finds no object, the gesture alone decides.
    if (ObjectRef ignore = PlayingMode::Lookup(kIgnoreNoteOnPath);
        ignore && !PlayingMode::IsNonZeroInteger(ignore))
        return true;
    if (gesture == kTransposeEntry)
        EnterTranspose(event.note());
    else
        EnterSplitPoint(event.note());
    // An entry state lasts for one key; the early returns inside both entry methods also end up
    // here.
    SetCurrentState(kNormalState, false);
    return true;
}

void KeyboardHandler_BuiltIn::EnterTranspose(int note)
{
    if (EventHandlerBase* set = PlayingMode::CurrentSet())
    {
        set->SetCurrentSwitchState(kOctaveUpSwitchId, kKeyEntryTransposeWithKeyState);
        set->SetCurrentSwitchState(kOctaveDownSwitchId, kKeyEntryTransposeWithKeyState);
        set->SetLEDSetCurrentState(kKeyEntryOrganDisplaySetId, kTransposeState);
    }
    // The state is selected first because the enable check below asks about the current state.
    SetCurrentState(kTransposeState, false);
    if (!GetCurrentStateEnable())
        return;
    PlayingMode::WriteInteger(GetCommonParameter(mTransposeOnOffIndex), 1, Object::ChangeTypeUser, true);
    // A key outside the range still switches transpose on but leaves its value alone. Key 67
    // enters 67 - 60 = 7.
    if (note >= kLowestTransposeKey && note <= kHighestTransposeKey)
        PlayingMode::WriteInteger(GetCommonParameter(mTransposeValueIndex), note - kMiddleC,
                                  Object::ChangeTypeUser, false);
}

void KeyboardHandler_BuiltIn::EnterSplitPoint(int note)
{
    if (EventHandlerBase* set = PlayingMode::CurrentSet())
        set->SetCurrentSwitchState(kOrganSplitSwitchId, kWithKeyboardSplitState);
    SetCurrentState(mSplitPointState, false);
    if (!GetCurrentStateEnable())
        return;
    // The split point is stored as the shifted note, not the physical key. With transpose on at 2
    // and octave -1, key 60 gives 2 - 12 + 60 = 50. A transpose that is switched off adds nothing.
    int offset = 0;
    if (PlayingMode::IsNonZeroInteger(GetCommonParameter(mTransposeOnOffIndex)))
        offset = PlayingMode::IntegerOf(GetCommonParameter(mTransposeValueIndex));
    offset += 12 * PlayingMode::IntegerOf(GetCommonParameter(mOctaveIndex));
    PlayingMode::WriteInteger(GetMainParameter(), offset + note, Object::ChangeTypeUser, false);
}

EnterDemoController::~EnterDemoController()
{
    // Stopped here because this class's TimerCallback can no longer be reached once its destructor
    // has finished.
    StopTimerInternal(true);
}

// Call this when either bank switch changes: both down starts the hold time, and any other
// combination cancels it. The result tells whether both are down, not whether the demo mode has
// opened.
bool EnterDemoController::JudgeEnterDemo()
{
    if (PlayingMode::IsSwitchDown(kBankDownSwitchId) && PlayingMode::IsSwitchDown(kBankUpSwitchId))
    {
        StartTimer(kHoldMs);
        return true;
    }
    StopTimerInternal(true);
    return false;
}

void EnterDemoController::TimerCallback()
{
    // Stopped before anything else, so one hold leads to at most one mode change.
    StopTimerInternal(false);
    // Only the handler that saw both go down runs this timer; the other
    // one's release cannot stop it.
    if (!PlayingMode::IsSwitchDown(kBankDownSwitchId) || !PlayingMode::IsSwitchDown(kBankUpSwitchId))
        return;
    PlayingMode::WriteInteger(kPanelModePath, kDemoSongMode, Object::ChangeTypeInternal, false);
}
} // namespace Quorvane::M27350
