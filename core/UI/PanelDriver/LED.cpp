/*
 * Keeps panel LEDs in step with the objects bound to them. LEDParamManager listens to the objects
 * of the current and the common state; a changed value or state leads to RunUpdate, which works
 * out brightness, blink rate and the like, stores them and calls UpdateLED at most once.
 * SendLedState then hands the result to the PanelEventManager. mFollowedMutex guards the list of
 * objects listened to, apart from the lock that LockUnit takes.
 */
#include "UI/PanelDriver/LED.h"

#include <algorithm>
#include <cstdint>

#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterValue.h"
#include "UI/PanelDriver/PanelEventManager.h"

namespace Quorvane
{
namespace
{
using TavuProtocolMessage::LedBlinkRate;

// Another value type counts as 0 rather than being converted.
int LedIntegerValueOf(const ParameterValue& value)
{
    return value.GetType() == ParameterValue::TypeInt32 ? value.GetInt32() : 0;
}
} // namespace

// LEDUnit

void LEDUnit::SendLedState(int brightness)
{
    // Off wins over blinking: at brightness 0 or below the blink rate does not matter. Otherwise
    // rate NONE is steady light and other rates blink.
    TavuProtocolMessage::LedState state = TavuProtocolMessage::LED_STATE_BLINK;
    if (brightness <= 0)
        state = TavuProtocolMessage::LED_STATE_OFF;
    else if (mBlinkRate == TavuProtocolMessage::LED_BLINK_RATE_NONE)
        state = TavuProtocolMessage::LED_STATE_ON;
    // Without a manager the command is dropped, but the stored values stay for a later resend.
    if (PanelEventManager* manager = PanelEventManager::GetInstance())
        manager->SetLedState(GetId(), state, brightness, mBlinkRate);
}

void LEDUnit::UpdateLED()
{
    const auto lock = LockUnit();
    SendLedState(mBrightness);
}

void LEDUnit::SetCurrentBrightness(int brightness, bool force)
{
    SetLEDUnitParams(brightness, mBlinkRate, force);
}

void LEDUnit::SetBlinkRate(LedBlinkRate rate, bool force)
{
    SetLEDUnitParams(mBrightness, rate, force);
}

void LEDUnit::SetLEDUnitParams(int brightness, LedBlinkRate rate, bool force)
{
    const auto lock = LockUnit();
    const bool changed = brightness != mBrightness || rate != mBlinkRate;
    // Stored before sending, because UpdateLED reads the members.
    mBrightness = brightness;
    mBlinkRate = rate;
    if (changed || force)
        UpdateLED();
}

void LEDUnit::SetCurrentBrightnessMax()
{
    const auto lock = LockUnit();
    if (mBrightness == kMaxBrightness)
        return;
    mBrightness = kMaxBrightness;
    UpdateLED();
}

// LEDParamManager

LEDParamManager::~LEDParamManager()
{
    {
        std::lock_guard<std::mutex> lock(mFollowedMutex);
        // Set together with the unfollowing, so that a FollowCurrentBinding that gets the lock
        // afterwards cannot add listeners again.
        mStopped = true;
        UnfollowAllLocked();
    }
    RemoveCurrentListner();
    Object::WaitForNotificationsTo(this);
}

void LEDParamManager::StopFollowing()
{
    {
        std::lock_guard<std::mutex> lock(mFollowedMutex);
        mStopped = true;
        UnfollowAllLocked();
    }
    {
        Serialized serialized(*this);
        RemoveCurrentListner();
    }
    // Waits last and with mFollowedMutex free: a callback still running may need it, as
    // ObjectDeleted does.
    Object::WaitForNotificationsTo(this);
}

// Holds a reference during each call and skips null slots. An object bound in both states is
// visited twice.
template <class F> void LEDParamManager::ForEachFollowed(F&& function)
{
    if (State* current = GetCurrentState())
        for (int i = 0; i < current->GetObjectListSize(); ++i)
            if (ObjectRef object = current->GetObject(i))
                function(object.get());
    State& common = GetCommonState();
    for (int i = 0; i < common.GetObjectListSize(); ++i)
        if (ObjectRef object = common.GetObject(i))
            function(object.get());
}

void LEDParamManager::RemoveCurrentListner()
{
    {
        std::lock_guard<std::mutex> lock(mFollowedMutex);
        UnfollowAllLocked();
    }
    // Goes over the binding itself as well, for objects not recorded in mFollowed. Those that were
    // recorded get a second RemoveListener, which must therefore do no harm.
    ForEachFollowed([this](Object* object) { object->RemoveListener(this); });
}

// The caller holds mFollowedMutex. The pointers own nothing; ObjectDeleted is what takes a dying
// object off the list.
void LEDParamManager::UnfollowAllLocked()
{
    for (Object* object : mFollowed)
        object->RemoveListener(this);
    mFollowed.clear();
}

// Moves the listener by difference: with A and B followed and B and C wanted, A loses it, C gains
// it and B keeps it throughout, so B's changes are not missed meanwhile.
void LEDParamManager::FollowCurrentBinding()
{
    // Let go (a last release takes the client's lock) once the lock is free.
    std::vector<ObjectRef> wanted;
    std::lock_guard<std::mutex> lock(mFollowedMutex);
    // Once stopped, wanted stays empty and the difference below removes the listeners still
    // recorded.
    if (!mStopped)
    {
        wanted = GetCurrentParameters();
        for (ObjectRef& object : GetCommonState().GetObjects())
            wanted.push_back(std::move(object));
    }
    std::vector<Object*> next;
    // An object may fill several slots or be in both states; it gets one listener.
    for (const ObjectRef& object : wanted)
        if (object && std::find(next.begin(), next.end(), object.get()) == next.end())
            next.push_back(object.get());
    for (Object* object : mFollowed)
        if (std::find(next.begin(), next.end(), object) == next.end())
            object->RemoveListener(this);
    for (Object* object : next)
        if (std::find(mFollowed.begin(), mFollowed.end(), object) == mFollowed.end())
            object->AddListener(this);
    mFollowed.swap(next);
}

bool LEDParamManager::SetCurrentState(const std::string& name, bool force)
{
    // Chosen and resolved without the LED's lock; a rebinding connects
    // whatever state is current when it runs.
    const bool result = HandlerData::SetCurrentState(name, force);
    // Listeners come before the refresh, so a value that changes after the refresh has read it
    // still reports itself. They move on a false result too, as other paths may have resolved.
    FollowCurrentBinding();
    if (result)
    {
        Serialized serialized(*this);
        RunUpdate(true);
    }
    return result;
}

bool LEDParamManager::IsParameterEnable(int index)
{
    const ObjectRef object = GetCurrentParameter(index);
    return object && LedIntegerValueOf(object->GetValue()) != 0;
}

void LEDParamManager::ObjectDeleted(Object* object)
{
    if (State* current = GetCurrentState())
        current->ForgetObject(object);
    GetCommonState().ForgetObject(object);
    // The object dropped its listeners: it is never asked again.
    std::lock_guard<std::mutex> lock(mFollowedMutex);
    mFollowed.erase(std::remove(mFollowed.begin(), mFollowed.end(), object), mFollowed.end());
}

// LEDBase

void LEDBase::SetUnitState(const std::string& state)
{
    SetCurrentState(state, false);
}

void LEDBase::ResetConnection()
{
    ResetStateConnection();
}

void LEDBase::ResendLedCommand()
{
    const auto lock = LockUnit();
    RunUpdate(true);
}

int LEDBase::CalcDisableBrightness(bool enabled, int brightness)
{
    // Integer division: a disabled LED at 64 shows 8, and one below 8 goes dark.
    return enabled ? brightness : brightness / 8;
}

// The SubUpdate methods only store and report a change; the caller sends, so that several changes
// go out as one command.
bool LEDBase::SubUpdateBrightness(bool force)
{
    const int next = CalcDisableBrightness(IsLEDEnable(), GetNewBrightness());
    if (next == mBrightness && !force)
        return false;
    mBrightness = next;
    return true;
}

bool LEDBase::SubUpdateBlinkRate(bool force)
{
    const LedBlinkRate next = GetNewBlinkRate();
    if (next == mBlinkRate && !force)
        return false;
    mBlinkRate = next;
    return true;
}

bool LEDBase::UpdateBrightness(bool /*force*/)
{
    const bool changed = SubUpdateBrightness(false);
    if (changed)
        UpdateLED();
    return changed;
}

bool LEDBase::UpdateBlinkRate(bool /*force*/)
{
    const bool changed = SubUpdateBlinkRate(false);
    if (changed)
        UpdateLED();
    return changed;
}

void LEDBase::SetSupBrightness(int brightness, bool force)
{
    const auto lock = LockUnit();
    if (brightness == mSupplementaryBrightness && !force)
        return;
    mSupplementaryBrightness = brightness;
    if (SubUpdateBrightness(false))
        UpdateLED();
}

void LEDBase::SetSupBrightnessMax()
{
    if (mSupplementaryBrightness == kMaxBrightness)
        return;
    SetSupBrightness(kMaxBrightness, false);
}

void LEDBase::RunUpdate(bool force)
{
    const bool changed = SubUpdateBrightness(false);
    const LedBlinkRate rate = GetNewBlinkRate();
    if (rate != mBlinkRate)
    {
        mBlinkRate = rate;
        UpdateLED();
        return;
    }
    if (changed || force)
        UpdateLED();
}

// LED

int LED::GetNewBrightness()
{
    const ObjectRef parameter = GetMainParameter();
    if (!parameter)
        return 0;
    // 64 bits, as maximum - minimum and the products below can overflow 32.
    const int64_t v = LedIntegerValueOf(parameter->GetValue());
    const ParameterDescriptor* descriptor = parameter->GetParameterDescriptor();
    const int64_t maximum =
        descriptor != nullptr ? LedIntegerValueOf(descriptor->GetMaxValueAsParameterValue()) : 0;
    const int64_t minimum =
        descriptor != nullptr ? LedIntegerValueOf(descriptor->GetMinValueAsParameterValue()) : 0;
    const int64_t range = maximum - minimum;
    switch (mKind)
    {
    case 0:
    case 1:
        return v != 0 ? kMaxBrightness : 0;
    case 2:
        // mThreshold is a percentage of the range, compared without division. For 0 to 127 and
        // threshold 50, 64 lights (6350 < 6400) and 63 does not (6300).
        return range * mThreshold < (v - minimum) * 100 ? kMaxBrightness : 0;
    // Scales linearly: minimum gives 0 and maximum gives kMaxBrightness, with fractions cut off
    // between.
    case 3:
        // An empty range has no proportion: dark.
        return range != 0 ? static_cast<int>((v - minimum) * kMaxBrightness / range) : 0;
    default:
        return 0;
    }
}

void LED::UpdateLED()
{
    // Dimming changes a local copy, so mBrightness is intact when it ends. Kind 3 is divided, 90
    // at a rate of 3 giving 30; other kinds, or a rate of 0, go dark.
    int brightness = mBrightness;
    if (mDimm)
        brightness = mKind == 3 && mDisableRates != 0 ? brightness / mDisableRates : 0;
    SendLedState(brightness);
}

bool LED::SubUpdateDisableRates(bool force)
{
    const int next = GetNewDisableRates();
    if (next == mDisableRates && !force)
        return false;
    mDisableRates = next;
    return true;
}

bool LED::SubUpdateDimm(bool force)
{
    const bool next = GetNewDimm();
    if (next == mDimm && !force)
        return false;
    mDimm = next;
    return true;
}

bool LED::UpdateDisableRates(bool /*force*/)
{
    const bool changed = SubUpdateDisableRates(false);
    if (changed)
        UpdateLED();
    return changed;
}

bool LED::UpdateDimm(bool /*force*/)
{
    const bool changed = SubUpdateDimm(false);
    if (changed)
        UpdateLED();
    return changed;
}

void LED::RunUpdate(bool force)
{
    bool changed = SubUpdateBrightness(false);
    // The call stands left of || so that it runs even when brightness has changed already.
    changed = SubUpdateDisableRates(false) || changed;
    if (SubUpdateDimm(false))
    {
        SubUpdateBlinkRate(false);
        UpdateLED();
        return;
    }
    const bool blinkChanged = SubUpdateBlinkRate(false);
    if (changed || force || blinkChanged)
        UpdateLED();
}

void LED::ObjectValueChanged(Object* /*object*/)
{
    // Whichever object changed, everything is worked out again from the binding; nothing is sent
    // when the results are equal.
    RunUpdate(false);
}

// LEDSet

int LEDSet::GetNewValue()
{
    const ObjectRef parameter = GetMainParameter();
    return parameter ? LedIntegerValueOf(parameter->GetValue()) : 0;
}

// Holds until the next RunUpdate, which stores what GetNewValue returns.
void LEDSet::SetValue(int value, bool force)
{
    const auto lock = LockUnit();
    if (value == mValue && !force)
        return;
    mValue = value;
    UpdateLED();
}

bool LEDSet::SubUpdateValue(bool force)
{
    const int next = GetNewValue();
    if (next == mValue && !force)
        return false;
    mValue = next;
    return true;
}

bool LEDSet::UpdateValue(bool /*force*/)
{
    const bool changed = SubUpdateValue(false);
    if (changed)
        UpdateLED();
    return changed;
}

// A new value is sent even when brightness and blink rate stay the same. Those two are stored
// first, to go out with it.
void LEDSet::RunUpdate(bool force)
{
    const int v = GetNewValue();
    if (v != mValue)
    {
        mValue = v;
        SubUpdateBrightness(false);
        SubUpdateBlinkRate(false);
        UpdateLED();
        return;
    }
    const bool brightness = SubUpdateBrightness(false);
    const bool blink = SubUpdateBlinkRate(false);
    if (brightness || blink || force)
        UpdateLED();
}

void LEDSet::ObjectValueChanged(Object* /*object*/)
{
    RunUpdate(false);
}
} // namespace Quorvane
