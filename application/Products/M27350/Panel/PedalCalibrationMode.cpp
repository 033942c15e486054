/*
 * Takes the user through three pedal calibrations, one stage at a time, and then switches the
 * panel to mode 17. The checker holds the stage: a set Can Calibrate value or a skip press
 * requests the next one, and RunUpdate commits it and calls its listeners. These are the skip
 * switch handlers, which write 0 to the finished pedal's enable parameter and 1 to the next one's.
 * The LEDs do not ask the checker; they follow the enable parameters and take a 0 as the end of a
 * pedal.
 */
#include "PedalCalibrationMode.h"

#include <algorithm>

#include "M27350Panel.h"
#include "Parameter/ParameterValue.h"
#include "PreloadProgressMode.h"
#include "UI/PanelDriver/PanelObjectClient.h"

namespace Quorvane::M27350
{
namespace
{
// Indexed by stage in the order of kStageNames, like the table below; the three must stay aligned.
constexpr const char* kPedalEnablePaths[3] = {
    "|M27350|Keyboard|Pedals|Damper|Enable Calibration",
    "|M27350|Keyboard|Pedals|Rotor Speed|Enable Calibration",
    "|M27350|Keyboard|Pedals|Control|Enable Calibration",
};
constexpr const char* kPedalCanCalibratePaths[3] = {
    "|M27350|Keyboard|Pedals|Damper|Can Calibrate",
    "|M27350|Keyboard|Pedals|Rotor Speed|Can Calibrate",
    "|M27350|Keyboard|Pedals|Control|Can Calibrate",
};
constexpr int kFirstSkipSwitch = 33;
constexpr int kPedalLedIds[] = {18, 6, 7, 8};

void WritePedalModeInteger(const HandlerData::ObjectRef& object, int value)
{
    if (object)
        object->SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}
} // namespace

// PedalCalibrationFinishChecker

PedalCalibrationFinishChecker::PedalCalibrationFinishChecker() : LEDParamManager(-1)
{
    // Only the indexes from the last round are kept and then used for whichever stage is current,
    // so every stage has to add its two parameters in the same order.
    for (int stage = 0; stage < kFinishedStage; ++stage)
    {
        mEnableIndex = AddParameter(kStageNames[stage], kPedalEnablePaths[stage]);
        mCanCalibrateIndex = AddParameter(kStageNames[stage], kPedalCanCalibratePaths[stage]);
    }
    AddMainParameter(kStageNames[kFinishedStage], kPedalEnablePaths[2]);
    mPanelModeIndex = AddCommonParameter(M27350Panel::kPanelModePath);
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    mSwitchingState = true;
    SetCurrentState(kStageNames[0], false);
    mSwitchingState = false;
}

PedalCalibrationFinishChecker::~PedalCalibrationFinishChecker()
{
    // A notice the client's thread has begun takes the stage lock and may
    // arm the timer: it ends first, while the checker is whole.
    StopFollowing();
    StopTimer();
}

void PedalCalibrationFinishChecker::AddListener(Listener* listener)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (std::find(mListeners.begin(), mListeners.end(), listener) == mListeners.end())
        mListeners.push_back(listener);
}

void PedalCalibrationFinishChecker::RemoveListener(Listener* listener)
{
    // Waits for a notification under way, so a listener that goes is never
    // called again.
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    mListeners.erase(std::remove(mListeners.begin(), mListeners.end(), listener), mListeners.end());
}

int PedalCalibrationFinishChecker::GetCurrentStage()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return mCurrentStage;
}

// Only the Can Calibrate object of the current stage requests a step: in stage 1 a set value
// requests stage 2, an unset one puts the request back to 1, which changes nothing. In the
// finished stage the control pedal's enable at 0 starts the hand-over.
void PedalCalibrationFinishChecker::ObjectValueChanged(Object* object)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (GetCurrentStateEnable())
    {
        if (mCurrentStage < kFinishedStage)
        {
            const ObjectRef canCalibrate = GetCurrentParameter(mCanCalibrateIndex);
            if (object != nullptr && canCalibrate.get() == object)
                mRequestedStage = mCurrentStage + (PanelIsSet(canCalibrate) ? 1 : 0);
        }
        else if (const ObjectRef control = GetMainParameter(); control && !PanelIsSet(control))
            BackToNormal();
    }
    RunUpdate(false);
}

// Commits the requested stage, enters its state and notifies the listeners, all under the lock.
// With force the current stage is announced again even if no other was requested.
void PedalCalibrationFinishChecker::RunUpdate(bool force)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (mSwitchingState || (mRequestedStage == mCurrentStage && !force))
        return;
    mCurrentStage = mRequestedStage;
    if (mCurrentStage >= 0 && mCurrentStage <= kFinishedStage)
    {
        mSwitchingState = true;
        SetCurrentState(kStageNames[mCurrentStage], false);
        mSwitchingState = false;
    }
    // The copy keeps the loop valid if a listener changes the list during its call, which the
    // recursive mutex permits on this thread.
    const std::vector<Listener*> listeners = mListeners;
    for (Listener* listener : listeners)
        listener->PedalCalibrationFinished();
    // The control pedal may already read 0 when its stage ends.
    if (mCurrentStage == kFinishedStage)
        if (const ObjectRef control = GetMainParameter(); control && !PanelIsSet(control))
            BackToNormal();
}

void PedalCalibrationFinishChecker::AdvanceTerminal()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    mRequestedStage = mCurrentStage + 1;
    RunUpdate(false);
}

// The lock spans the comparison and the step, so a report from another thread cannot advance the
// stage in between and make the press skip the next pedal too.
void PedalCalibrationFinishChecker::SkipStage(int stage)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (stage == mCurrentStage && stage < kFinishedStage)
        AdvanceTerminal();
}

// Both callers hold the mutex that guards the flag. Nothing clears it, so a checker arms the timer
// at most once.
void PedalCalibrationFinishChecker::BackToNormal()
{
    // One write a second after the end, however often the end is reported.
    if (mBackToNormalArmed)
        return;
    mBackToNormalArmed = true;
    StartTimer(kBackToNormalDelayMs);
}

void PedalCalibrationFinishChecker::TimerCallback()
{
    StopTimerInternal(false);
    ObjectRef mode;
    {
        // The lock covers just the lookup; the mode is written after its release, so nothing the
        // write sets off runs under it.
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        mode = GetCommonParameter(mPanelModeIndex);
    }
    WritePedalModeInteger(mode, kPreloadProgressMode);
}

// SwitchHandler_PedalCalibration_Skip

SwitchHandler_PedalCalibration_Skip::SwitchHandler_PedalCalibration_Skip(
    int id, std::shared_ptr<PedalCalibrationFinishChecker> checker)
    : SwitchHandlerBase(id), mChecker(std::move(checker)),
      mStage(id >= kFirstSkipSwitch && id < kFirstSkipSwitch + 3 ? id - kFirstSkipSwitch : -1)
{
    if (mStage >= 0)
        AddMainParameter(PedalCalibrationFinishChecker::kStageNames[mStage], kPedalEnablePaths[mStage]);
    AddState(kNoAssignState);
    SetCurrentState(kNoAssignState, false);
    if (mChecker)
        mChecker->AddListener(this);
    // The checker enters stage 0 without notifying anyone, so the damper's handler has to start
    // its own pedal here.
    if (mStage == 0)
        StartCalibrationDamper();
}

SwitchHandler_PedalCalibration_Skip::~SwitchHandler_PedalCalibration_Skip()
{
    if (mChecker)
        mChecker->RemoveListener(this);
}

bool SwitchHandler_PedalCalibration_Skip::HandleEventSub(const TavuProtocolMessage::SwitchEvent& event)
{
    if (event.type() == TavuProtocolMessage::SwitchEvent::TYPE_ON && mChecker && mStage >= 0)
        mChecker->SkipStage(mStage);
    return true;
}

// The state changes first, because GetMainParameter answers for the current state and NoAssign is
// given no main parameter.
void SwitchHandler_PedalCalibration_Skip::Start()
{
    SetCurrentState(PedalCalibrationFinishChecker::kStageNames[mStage], false);
    WritePedalModeInteger(GetMainParameter(), 1);
}

// Here the write comes first: once in NoAssign, GetMainParameter no longer leads to the pedal's
// enable parameter.
void SwitchHandler_PedalCalibration_Skip::End()
{
    WritePedalModeInteger(GetMainParameter(), 0);
    SetCurrentState(kNoAssignState, false);
}

void SwitchHandler_PedalCalibration_Skip::Idle()
{
    SetCurrentState(kNoAssignState, false);
}

// In stage 1, for example, switch 33 ends its pedal, 34 starts and 35 idles; in stage 3 only 35
// ends.
void SwitchHandler_PedalCalibration_Skip::ActOnStage(int stage)
{
    // Without this test a handler with stage -1 would take stage 0 as its own end, since -1 + 1 is
    // 0.
    if (mStage < 0)
        return;
    if (stage == mStage)
        Start();
    else if (stage == mStage + 1)
        End();
    else
        Idle();
}

void SwitchHandler_PedalCalibration_Skip::PedalCalibrationFinished()
{
    if (!mChecker)
        return;
    switch (mChecker->GetCurrentStage())
    {
    case 0:
        StartCalibrationDamper();
        break;
    case 1:
        StartCalibrationRotorSpeed();
        break;
    case 2:
        StartCalibrationControl();
        break;
    case PedalCalibrationFinishChecker::kFinishedStage:
        FinishCalibration();
        break;
    default:
        break;
    }
}

// PedalCalibrationLED

PedalCalibrationLED::PedalCalibrationLED(int id, int mode) : TriMannerBinaryLED(id, mode)
{
    for (int stage = 0; stage < PedalCalibrationFinishChecker::kFinishedStage; ++stage)
        AddMainParameter(PedalCalibrationFinishChecker::kStageNames[stage], kPedalEnablePaths[stage]);
    SetCurrentState(PedalCalibrationFinishChecker::kStageNames[0], false);
    SetManner(id == 6 || id == 18 ? kBlink : kOff);
}

void PedalCalibrationLED::ObjectValueChanged(Object* /*object*/)
{
    if (!GetCurrentStateEnable())
        return;
    const ObjectRef enable = GetMainParameter();
    if (!enable || PanelIsSet(enable))
        return;
    // The pedal's calibration has ended: the LEDs move on to the next one.
    struct Step
    {
        TriManner led6;
        TriManner led7;
        TriManner led8;
        const char* next;
    };
    // Each row belongs to the pedal that has just ended. After the damper, LED 6 is on, 7 blinks,
    // 8 is off and the state moves to RotorSpeed; after the control pedal all three are on and the
    // state remains Control.
    static constexpr Step kSteps[3] = {
        {kOn, kBlink, kOff, "RotorSpeed"},
        {kOn, kOn, kBlink, "Control"},
        {kOn, kOn, kOn, "Control"},
    };
    const std::string state = GetCurrentStateName();
    for (int stage = 0; stage < 3; ++stage)
    {
        if (state != PedalCalibrationFinishChecker::kStageNames[stage])
            continue;
        const Step& step = kSteps[stage];
        switch (GetId())
        {
        case 6:
            SetManner(step.led6);
            break;
        case 7:
            SetManner(step.led7);
            break;
        case 8:
            SetManner(step.led8);
            break;
        case 18:
            SetManner(kOff);
            break;
        default:
            break;
        }
        SetCurrentState(step.next, false);
        return;
    }
}

// PedalCalibrationPanelEventHandler

PedalCalibrationPanelEventHandler::PedalCalibrationPanelEventHandler() : EventHandlerBase("")
{
    SetName(kName);
    if (const ObjectRef ignore =
            PanelObjectClient::GetInstalled()->GetObjectInternal(M27350Panel::kIgnoreNoteOnPath))
        WritePedalModeInteger(ignore, 1);
    Initialize();
}

// Drops only this set's share. The skip handlers hold their own, so the checker is still there
// when their destructors remove them as listeners.
PedalCalibrationPanelEventHandler::~PedalCalibrationPanelEventHandler()
{
    mChecker.reset();
}

void PedalCalibrationPanelEventHandler::Initialize()
{
    mChecker = std::make_shared<PedalCalibrationFinishChecker>();
    // The switches come before the LEDs: building switch 33 writes 1 to the damper's enable
    // parameter, and an LED would read a 0 there as a finished pedal.
    for (int id = kFirstSkipSwitch; id < kFirstSkipSwitch + 3; ++id)
        AddHandler(id, new SwitchHandler_PedalCalibration_Skip(id, mChecker));
    for (int id : kPedalLedIds)
        AddLED(id, static_cast<LEDUnit*>(new PedalCalibrationLED(id, kMode)));
    AddServiceModeLogoLed(*this);
}
} // namespace Quorvane::M27350
