/*
 * Creates the panel's scene, bank and write switches and turns their presses into parameter
 * writes. Each handler registers its parameters in its constructor and fetches them again when an
 * event arrives. Shift, and for the scene switches also Rotary, is looked up at every event and
 * changes what the switch means: a panel mode or a rotary type instead of a scene or bank. A scene
 * or bank change is also sent out before the parameter is written.
 */
#include "SceneSwitches.h"

#include "PlayingModeAccess.h"

namespace Quorvane::M27350
{
using TavuProtocolMessage::SwitchEvent;

namespace
{
constexpr int kSceneSwitchCount = 4;
constexpr int kBankDownSwitchId = EnterDemoController::kBankDownSwitchId;
constexpr int kBankUpSwitchId = EnterDemoController::kBankUpSwitchId;
constexpr int kSaveSceneFileMode = 18;
constexpr int kLoadSceneFileMode = 19;

template <class Handler> void AddSceneSwitch(EventHandlerBase& set, Handler* handler)
{
    set.AddHandler(handler->GetId(), static_cast<EventHandlerBase::AbstractHandler<SwitchEvent>*>(handler));
}
} // namespace

// --- scenes -------------------------------------------------------------------

SwitchHandler_Scene::SwitchHandler_Scene(int switchId)
    : SwitchHandlerBase(switchId), mScene(switchId - kFirstSwitchId)
{
    AddMainParameter(kNormalState, kScenePath);
    mTriggerRevertIndex = AddParameter(kNormalState, kTriggerRevertPath);
    mPanelModeIndex = AddParameter(kNormalState, kPanelModePath);
    SetCurrentState(kNormalState, false);
}

// Shift comes before Rotary, so with both held Shift wins. With Shift the first scene switch
// writes panel mode 1 and the fourth mode 4, and the release is consumed too.
bool SwitchHandler_Scene::HandleEventSub(const SwitchEvent& event)
{
    const bool shift = PlayingMode::IsSwitchDown(PlayingMode::kShiftSwitchId);
    const bool rotary = PlayingMode::IsSwitchDown(kRotarySwitchId);
    if (!GetCurrentStateEnable())
        return false;
    const bool pressInNormal = event.type() == SwitchEvent::TYPE_ON && GetCurrentStateName() == kNormalState;
    if (shift)
    {
        if (pressInNormal)
            PlayingMode::WriteInteger(GetCurrentParameter(mPanelModeIndex), mScene + 1,
                                      Object::ChangeTypeInternal, false);
        return true;
    }
    if (rotary)
    {
        if (pressInNormal)
            SelectRotaryType();
        // Not consumed: the Rotary switch keeps its own meaning.
        return false;
    }
    if (GetCurrentStateName() == kNormalState)
        EditScene(event);
    return true;
}

// Does nothing while the controller parameter is zero or the rotary type cannot be found. The
// scene index serves as the type, so the four switches choose types 0 to 3.
void SwitchHandler_Scene::SelectRotaryType()
{
    const ObjectRef controller = PlayingMode::Lookup(kVortelleControllerPath);
    if (!PlayingMode::IsNonZeroInteger(controller))
        return;
    const ObjectRef rotaryType = PlayingMode::Lookup(kVortelleRotaryTypePath);
    if (!rotaryType)
        return;
    // Its release then only restores its state instead of toggling the rotary.
    if (EventHandlerBase* set = PlayingMode::CurrentSet())
        set->SetCurrentSwitchState(kRotarySwitchId, kRotaryNoAssignState);
    PlayingMode::WriteInteger(rotaryType, mScene, Object::ChangeTypeUser, false);
}

bool SwitchHandler_Scene::EditScene(const SwitchEvent& event)
{
    if (!GetCurrentStateEnable() || event.type() != SwitchEvent::TYPE_ON)
        return false;
    // Sent before the parameter is looked up, so it goes out even when the scene object is missing
    // or the scene is already selected.
    SendSceneChange(mScene);
    const ObjectRef scene = GetMainParameter();
    if (!scene)
        return true;
    // Writing the same scene again would change nothing, so a press on the selected scene sets the
    // revert trigger instead.
    if (PlayingMode::IntegerOf(scene) == mScene)
        PlayingMode::WriteInteger(GetCurrentParameter(mTriggerRevertIndex), 1, Object::ChangeTypeInternal,
                                  false);
    else
        PlayingMode::WriteInteger(scene, mScene, Object::ChangeTypeInternal, false);
    return true;
}

// --- banks --------------------------------------------------------------------

SwitchHandler_Scene_BankBase::SwitchHandler_Scene_BankBase(int switchId, int step, int shiftMode)
    : SwitchHandlerBase(switchId), mStep(step), mShiftMode(shiftMode)
{
    AddMainParameter(kNormalState, kSceneBankPath);
    mPanelModeIndex = AddParameter(kNormalState, kPanelModePath);
    SetCurrentState(kNormalState, false);
}

// The demo check runs first, even for a disabled switch. Without Shift the bank does not step at
// the press but at the event after it, normally the release: the press merely sets mPressSeen.
// With Shift the panel mode is written at the press, and the release clears the mark without
// stepping.
bool SwitchHandler_Scene_BankBase::HandleEventSub(const SwitchEvent& event)
{
    if (JudgeEnterDemo())
        return true;
    if (!GetCurrentStateEnable())
        return false;
    const bool press = event.type() == SwitchEvent::TYPE_ON;
    if (PlayingMode::IsSwitchDown(PlayingMode::kShiftSwitchId))
    {
        if (!press)
        {
            mPressSeen = false;
            return true;
        }
        if (GetCurrentStateName() == kNormalState)
            PlayingMode::WriteInteger(GetCurrentParameter(mPanelModeIndex), mShiftMode,
                                      Object::ChangeTypeInternal, false);
    }
    else if (const ObjectRef bank = GetMainParameter(); mPressSeen && bank)
    {
        // The unclamped neighbour: the sender limits it to the banks there are.
        SendBankChange(PlayingMode::IntegerOf(bank) + mStep);
        if (mStep > 0)
            Increment(event, bank, false, true);
        else
            Decrement(event, bank, false, true);
    }
    mPressSeen = press;
    return true;
}

// Steps by -1 and sits on the bank-down switch, with Shift opening mode 18 for saving.
// SwitchHandler_Scene_BankDec is its counterpart: the bank-up switch, +1, and mode 19 for loading.
SwitchHandler_Scene_BankInc::SwitchHandler_Scene_BankInc()
    : SwitchHandler_Scene_BankBase(kBankDownSwitchId, -1, kSaveSceneFileMode)
{
}

SwitchHandler_Scene_BankDec::SwitchHandler_Scene_BankDec()
    : SwitchHandler_Scene_BankBase(kBankUpSwitchId, +1, kLoadSceneFileMode)
{
}

// --- write --------------------------------------------------------------------

SwitchHandler_Scene_Write::SwitchHandler_Scene_Write() : SwitchHandlerBase(kSwitchId)
{
    AddParameter(kNormalState, kPanelModePath);
    SetCurrentState(kNormalState, false);
}

bool SwitchHandler_Scene_Write::HandleEventSub(const SwitchEvent& event)
{
    // Index 0 is the panel mode, the one parameter the constructor adds. Events are consumed even
    // while the switch is disabled.
    if (GetCurrentStateEnable() && event.type() == SwitchEvent::TYPE_ON)
        PlayingMode::WriteInteger(GetCurrentParameter(0), kWriteSceneMode, Object::ChangeTypeInternal, false);
    return true;
}

void AddSceneSwitches(EventHandlerBase& set)
{
    // The scene switches have consecutive ids, and each handler derives its scene from the
    // distance to the first: the third switch gets scene 2.
    for (int id = SwitchHandler_Scene::kFirstSwitchId;
         id < SwitchHandler_Scene::kFirstSwitchId + kSceneSwitchCount; ++id)
        AddSceneSwitch(set, new SwitchHandler_Scene(id));
    AddSceneSwitch(set, new SwitchHandler_Scene_BankDec);
    AddSceneSwitch(set, new SwitchHandler_Scene_BankInc);
    AddSceneSwitch(set, new SwitchHandler_Scene_Write);
}
} // namespace Quorvane::M27350
