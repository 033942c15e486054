/*
 * Counts idle seconds on a repeating timer, sets an indicator parameter once the display threshold
 * is reached, and at the timeout tells the registered delegates to shut down, provided the
 * enabling parameter is non-zero. Initialize() starts the timer; Reset() begins the count again,
 * as does a change of the enabling parameter.
 */
#include "SystemServices/AutoPowerOff.h"

#include <algorithm>

namespace Quorvane::AutoPowerOff
{
Ticker::~Ticker()
{
    // The timer stops first, so no further tick is due while the listener and delegates are taken
    // down.
    StopTimer();
    if (mEnableParameter != nullptr)
        mEnableParameter->RemoveListener(this);
    mDelegates.clear();
}

void Ticker::Initialize(Object* enableParameter, Object* indicatorParameter)
{
    mFired = false;
    mIdleSeconds = 0;
    // Repeated calls are allowed: the same parameter keeps its single registration, a different
    // one replaces it.
    if (mEnableParameter != nullptr && mEnableParameter != enableParameter)
        mEnableParameter->RemoveListener(this);
    mEnableParameter = enableParameter;
    if (mEnableParameter != nullptr && !mEnableParameter->HasListener(this))
        mEnableParameter->AddListener(this);
    mIndicatorParameter = indicatorParameter;
    Update();
    StartTimer(1000);
}

void Ticker::Update()
{
    mEnabled = mEnableParameter != nullptr && mEnableParameter->GetValue().GetInt32() != 0;
    Reset();
}

void Ticker::Reset()
{
    mIdleSeconds = 0;
    mFired = false;
    SetIndicator(0);
}

void Ticker::ObjectValueChanged(Object* object)
{
    if (object == mEnableParameter)
        Update();
}

void Ticker::ObjectDeleted(Object* object)
{
    if (object == mEnableParameter)
        mEnableParameter = nullptr;
    if (object == mIndicatorParameter)
        mIndicatorParameter = nullptr;
}

void Ticker::TimerCallback()
{
    // Once fired, counting rests until Reset(), so delegates are told once per idle period.
    if (mFired)
        return;
    const int idle = ++mIdleSeconds;
    if (idle >= kDarkDisplayAfterSeconds)
        SetIndicator(1);
    if (mEnabled && idle >= mTimeoutSeconds)
        Trigger();
}

void Ticker::Trigger()
{
    mFired = true;
    for (Delegate* delegate : mDelegates)
        delegate->ShutDown();
}

void Ticker::Register(Delegate* delegate)
{
    if (std::find(mDelegates.begin(), mDelegates.end(), delegate) == mDelegates.end())
        mDelegates.push_back(delegate);
}

void Ticker::Remove(Delegate* delegate)
{
    mDelegates.erase(std::remove(mDelegates.begin(), mDelegates.end(), delegate), mDelegates.end());
}

void Ticker::SetIndicator(int value)
{
    if (mIndicatorParameter != nullptr)
        mIndicatorParameter->SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}
} // namespace Quorvane::AutoPowerOff
