/*
 * Steps section variations up or down while a switch is held, and edits section types. A press
 * without the partner switch starts a timer whose steps count in mDifference and show the
 * candidate; the release writes the parameter through DecideValue. A press while the partner is
 * down enters the hold state, whose release writes nothing. SetCurrentState moves the listener to
 * the new state's main parameter, and a change of that parameter discards the steps counted so
 * far. The count and the listened object are shared between threads under mCountMutex, which is
 * not held during timer stops, parameter writes or listener removal.
 */
#include "VariationSwitches.h"

#include <algorithm>

#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterValue.h"
#include "PlayingModeAccess.h"

namespace Quorvane::M27350
{
using TavuProtocolMessage::SwitchEvent;

namespace
{
struct VariationSwitchRow
{
    int switchId;
    const char* path;
    int ledSetId;
};
// The two switches of a section share its path and LED set; the direction comes from the
// constructor's down flag.
constexpr VariationSwitchRow kVariationSwitches[] = {
    {11, "|M27350|Organ|Preset Variation", 7},           {12, "|M27350|Organ|Preset Variation", 7},
    {19, "|M27350|Electric Piano|Preset Variation", 9},  {20, "|M27350|Electric Piano|Preset Variation", 9},
    {22, "|M27350|Acoustic Piano|Preset Variation", 11}, {23, "|M27350|Acoustic Piano|Preset Variation", 11},
    {25, "|M27350|Key/Layer|Preset Variation", 13},      {26, "|M27350|Key/Layer|Preset Variation", 13},
};

struct TypeSwitchRow
{
    int switchId;
    const char* path;
};
constexpr TypeSwitchRow kTypeSwitches[] = {
    {13, "|M27350|Organ|Type"},     {21, "|M27350|Electric Piano|Type"}, {24, "|M27350|Acoustic Piano|Type"},
    {27, "|M27350|Key/Layer|Type"}, {37, "|M27350|Effect|Effect Type"},
};

const VariationSwitchRow* FindVariationRow(int switchId)
{
    for (const VariationSwitchRow& row : kVariationSwitches)
        if (row.switchId == switchId)
            return &row;
    return nullptr;
}

int IntegerBound(const ParameterValue& value)
{
    return value.GetType() == ParameterValue::TypeInt32 ? value.GetInt32() : 0;
}
} // namespace

int SwitchHandler_VariationBase::mFirstIntervalMilliseconds = 500;
int SwitchHandler_VariationBase::mRegularIntervalMilliseconds = 100;

// Only the hold state is added here; the derived class adds the normal state and then calls
// SetInitState.
SwitchHandler_VariationBase::SwitchHandler_VariationBase(int switchId, int partnerId, int ledSetId)
    : SwitchHandlerBase(switchId), mLedSetId(ledSetId), mPartnerId(partnerId)
{
    AddState(kHoldState);
}

SwitchHandler_VariationBase::~SwitchHandler_VariationBase()
{
    StopTimerInternal(true);
    ObjectRef listened;
    {
        std::unique_lock<std::mutex> lock(mCountMutex);
        // From here on SetCurrentState refuses to start, so the number of rebindings can only fall
        // and the wait can end.
        mGoing = true;
        // A rebinding on the client's thread ends first: it adds nothing
        // from now on, and what it added is taken here.
        mRebindingEnded.wait(lock, [this] { return mRebindings == 0; });
        listened = std::move(mListened);
        mListenedIsNormal = false;
    }
    if (listened)
        listened->RemoveListener(this);
    // A notice the client's thread has begun takes the count's lock: it
    // ends before the lock goes (it finds nothing listened to).
    Object::WaitForNotificationsTo(this);
}

void SwitchHandler_VariationBase::SetRepeatIntervals(int firstMs, int regularMs)
{
    mFirstIntervalMilliseconds = firstMs;
    mRegularIntervalMilliseconds = regularMs;
}

int SwitchHandler_VariationBase::GetRepeatPeriod()
{
    return mRepeatPeriod;
}

// Rebinds in three steps: take the old parameter under the lock, change the state without it, then
// listen to the new main parameter under it. In between mListened is null, so ObjectValueChanged
// drops late notices from the old one. Once the destructor has begun, it returns false and leaves
// the state alone.
bool SwitchHandler_VariationBase::SetCurrentState(const std::string& name, bool force)
{
    ObjectRef previous;
    {
        std::lock_guard<std::mutex> lock(mCountMutex);
        if (mGoing)
            return false;
        ++mRebindings;
        previous = std::move(mListened);
        mListenedIsNormal = false;
    }
    if (previous)
        previous->RemoveListener(this);
    const bool result = HandlerData::SetCurrentState(name, force);
    ObjectRef next = GetMainParameter();
    const bool normal = GetCurrentStateName() == mNormalStateName;
    std::lock_guard<std::mutex> lock(mCountMutex);
    // Listened to under the lock, so that the destructor takes and removes
    // whatever was added.
    if (next)
        next->AddListener(this);
    mListened = std::move(next);
    mListenedIsNormal = mListened && normal;
    --mRebindings;
    // Notified with the lock held, so the destructor cannot leave its wait and destroy the
    // condition variable before this call returns.
    mRebindingEnded.notify_all();
    return result;
}

bool SwitchHandler_VariationBase::HandleEventWithCombination(const SwitchEvent& event)
{
    const bool partnerDown = PlayingMode::IsSwitchDown(mPartnerId);
    if (event.type() == SwitchEvent::TYPE_ON)
    {
        if (!partnerDown)
        {
            ProcessFirstEventOn();
        }
        else
        {
            // With both switches down, any count of this switch is abandoned, and its release
            // below only returns to the normal state.
            StopTimerInternal(true);
            mPressSeen = false;
            SetCurrentState(kHoldState, false);
        }
        return true;
    }
    // The repeat steps and the release never overlap.
    StopTimerInternal(true);
    if (GetCurrentStateEnable() && GetCurrentStateName() == kHoldState)
    {
        SetCurrentState(mNormalStateName, false);
        return true;
    }
    if (!mPressSeen)
        return true;
    mPressSeen = false;
    ProcessEventOff();
    return true;
}

void SwitchHandler_VariationBase::ProcessFirstEventOn()
{
    // The timer stops first because its callback uses the fields set below, and starts last so
    // that the first callback finds them ready.
    StopTimerInternal(true);
    SetLedState(kPresetLedState);
    mFirstRepeatPending = true;
    mPressSeen = true;
    ResetDifferenceCount();
    StartTimer(mFirstIntervalMilliseconds);
}

// With the default intervals the first step comes 500 ms after the press, and the following gaps
// are 100, 99, 98 ms and so on down to 50, where the period stays.
void SwitchHandler_VariationBase::TimerCallback()
{
    if (mFirstRepeatPending)
    {
        mFirstRepeatPending = false;
        mRepeatPeriod = mRegularIntervalMilliseconds;
        SetLedState(kControlledLedState);
        StartTimer(mRepeatPeriod);
    }
    else if (mRepeatPeriod > kShortestPeriodMs)
    {
        --mRepeatPeriod;
        StartTimer(mRepeatPeriod);
    }
    ProcessRepeatedEventOn();
}

void SwitchHandler_VariationBase::ProcessRepeatedEventOn()
{
    if (!GetCurrentStateEnable())
        return;
    if (GetCurrentStateName() != mNormalStateName)
    {
        // This runs on the timer's thread, so the stop passes false where the callers on the
        // panel's thread pass true.
        StopTimerInternal(false);
        DecideValue(mSavedStateName);
        return;
    }
    mSavedStateName = GetCurrentStateName();
    NormalProcess();
    int candidate;
    {
        std::lock_guard<std::mutex> lock(mCountMutex);
        candidate = mValueAtReset + mDifference;
    }
    if (ObjectRef main = GetMainParameter())
        if (const ParameterDescriptor* descriptor = main->GetParameterDescriptor())
        {
            // Only the shown candidate is limited: from 6 with a maximum of 7, three steps up show
            // 7 while mDifference is 3. The minimum is applied last and wins if the bounds cross.
            candidate = std::min(candidate, IntegerBound(descriptor->GetMaxValueAsParameterValue()));
            candidate = std::max(candidate, IntegerBound(descriptor->GetMinValueAsParameterValue()));
        }
    if (EventHandlerBase* set = PlayingMode::CurrentSet())
        set->SetLEDSetValue(mLedSetId, candidate, true);
}

void SwitchHandler_VariationBase::ProcessEventOff()
{
    // Released before the first repeat: no step has been counted yet, so a short press makes its
    // single step here. After a longer hold the steps are already in mDifference.
    if (mFirstRepeatPending)
    {
        mFirstRepeatPending = false;
        NormalProcess();
    }
    DecideValue(GetCurrentStateName());
}

// Adds the counted difference to the value a parameter has now, not to mValueAtReset, and does
// nothing for a state other than the normal one.
void SwitchHandler_VariationBase::DecideValue(const std::string& stateName)
{
    State* named = GetState(stateName, false);
    if (named == nullptr || stateName != mNormalStateName)
        return;
    // Copied out so that the lock is free during SetValue: a notice arriving on this thread would
    // enter ObjectValueChanged, which takes the same lock.
    int difference;
    {
        std::lock_guard<std::mutex> lock(mCountMutex);
        difference = mDifference;
    }
    for (int i = 0; i < named->GetObjectListSize(); ++i)
        if (named->GetObject(i))
            if (ObjectRef current = GetCurrentParameter(i))
            {
                const long long value = static_cast<long long>(PlayingMode::IntegerOf(current)) + difference;
                const int clamped = static_cast<int>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
                // The server clips the value to the range.
                current->SetValue(ParameterValue(clamped), Object::ChangeTypeInternal, true);
            }
    SetLedState(kPresetLedState);
}

void SwitchHandler_VariationBase::ResetDifferenceCount()
{
    const bool normal = GetCurrentStateEnable() && GetCurrentStateName() == mNormalStateName;
    const int value = normal ? PlayingMode::IntegerOf(GetMainParameter()) : 0;
    std::lock_guard<std::mutex> lock(mCountMutex);
    if (normal)
        mValueAtReset = value;
    mDifference = 0;
}

// A change of the parameter discards the pending steps: from 3 with two steps up counted, a new
// value of 8 in the normal state sets the base to 8, and the next step shows 9 rather than 6.
void SwitchHandler_VariationBase::ObjectValueChanged(Object* object)
{
    std::lock_guard<std::mutex> lock(mCountMutex);
    if (!mListened || object != mListened.get())
        return;
    if (mListenedIsNormal)
        mValueAtReset = PlayingMode::IntegerOf(mListened);
    mDifference = 0;
}

void SwitchHandler_VariationBase::AddToDifference(int step)
{
    std::lock_guard<std::mutex> lock(mCountMutex);
    mDifference += step;
}

void SwitchHandler_VariationBase::SetLedState(const char* state)
{
    if (EventHandlerBase* set = PlayingMode::CurrentSet())
        set->SetLEDSetCurrentState(mLedSetId, state);
}

SwitchHandler_Section_Variation::SwitchHandler_Section_Variation(bool down, int switchId, int partnerSwitchId)
    : SwitchHandler_VariationBase(switchId, partnerSwitchId,
                                  FindVariationRow(switchId) ? FindVariationRow(switchId)->ledSetId : -1),
      mDown(down)
{
    if (const VariationSwitchRow* row = FindVariationRow(switchId))
        AddMainParameter(kNormalState, row->path);
    else
        AddState(kNormalState);
    // Needs the normal state and its parameter added above, since SetCurrentState starts listening
    // to the main parameter.
    SetInitState();
}

SwitchHandler_Section_Variation::~SwitchHandler_Section_Variation()
{
    // Before this class's part goes: a running step calls NormalProcess.
    StopTimerInternal(true);
}

bool SwitchHandler_Section_Variation::HandleEventSub(const SwitchEvent& event)
{
    return HandleEventWithCombination(event);
}

void SwitchHandler_Section_Variation::NormalProcess()
{
    AddToDifference(mDown ? -1 : +1);
}

bool SwitchHandler_Section_Variation::CombinationProcess(const SwitchEvent& event, const ObjectRef& parameter)
{
    return DefaultEdit(event, parameter, false);
}

SwitchHandler_Section_Type::SwitchHandler_Section_Type(int switchId) : SwitchHandlerBase(switchId)
{
    bool found = false;
    for (const TypeSwitchRow& row : kTypeSwitches)
        if (row.switchId == switchId)
        {
            AddMainParameter(kNormalState, row.path);
            found = true;
        }
    if (!found)
        AddState(kNormalState);
    SetCurrentState(kNormalState, false);
}

bool SwitchHandler_Section_Type::HandleEventSub(const SwitchEvent& event)
{
    if (!GetCurrentStateEnable())
        return false;
    if (ObjectRef main = GetMainParameter())
        DefaultEdit(event, main, false);
    return true;
}
} // namespace Quorvane::M27350
