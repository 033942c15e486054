#pragma once

#include "CostProfile/FixedCostAllocationTracker.h"
#include "Engine/AudioRateParams.h"
#include "Engine/DelayedActivationBase.h"
#include "SubRate/Fx/EffectAlgorithmBase.h"
#include "SubRate/Fx/EffectBase.h"

namespace Quorvane
{
// Switches the effect of a host on and off against the fixed-cost budget.
// Its states mean disabled, enabling, enabled, disabling; a disabling is
// done, and the cost given back, only once the DSP has echoed the counter of
// a record in which the effect was off.
//
// The host offers GetEffect() (EffectBase*), CompleteEnabling(),
// CompleteDisabling() and HandleCostIncreaseFailure().
template <class Host> class DelayedDynamicEffectEnablement : private DelayedActivationBase
{
  public:
    using DelayedActivationBase::GetActivationState;
    using DelayedActivationBase::GetTargetTick;

    // Without a system cost the engine's current one is charged.
    explicit DelayedDynamicEffectEnablement(Host* host, SystemCost* systemCost = nullptr)
        : mHost(host), mCostTracker("DelayedDynamicEffectEnablement", systemCost)
    {
    }
    ~DelayedDynamicEffectEnablement() override { mCostTracker.FreeFixedCost(); }

    bool IsEnabled() const { return GetActivationState() == Active; }
    bool IsDisableRequested() const { return IsDeactivationRequested(); }
    const FixedCostAllocationTracker& GetCostTracker() const { return mCostTracker; }

    void StartEnablingIfEffectWantsToBeEnabled()
    {
        EffectBase* effect = mHost->GetEffect();
        if (effect != nullptr && effect->IsEffectEnabled())
            StartEnabling();
    }

    void StartEnabling()
    {
        EffectBase* effect = mHost->GetEffect();
        if (effect == nullptr)
            return;
        bool mustWait = false;
        if (!mCostTracker.ReserveFixedCost(effect->GetEffectAlgorithm()->GetEffectAlgorithmCost(), &mustWait))
        {
            mHost->HandleCostIncreaseFailure();
            return;
        }
        HandleActivationCompletion(mustWait);
    }

    void HandleEnableParameterChange() { FollowEffect(false); }

    void StartDisabling()
    {
        if (GetActivationState() == Activating)
            SetDeactivationRequested(true);
        else if (GetActivationState() == Active)
            SetActivationState(Deactivating);
    }

    // The host made a new effect while it runs: the DSP first sees the
    // record off and the old cost is given back; only then is the new
    // effect's reserved.
    void RestartForNewEffect() { FollowEffect(true); }

    // Once per processed tick, before the effect writes its record. The
    // status is the slot's answer or null.
    void ProcessEnablementState(const EffectSlotAudioRateParams* record,
                                const EffectSlotAudioRateStatus* status)
    {
        if (GetActivationState() == Deactivating)
        {
            if (record != nullptr && record->enabled == 0 && status != nullptr &&
                status->activationCounter == record->activationCounter &&
                status->enableChangeCounter == record->enableChangeCounter)
                CompleteDisabling(false);
            return;
        }
        ProcessActivationState();
    }

    void CompleteDisabling(bool final)
    {
        mCostTracker.FreeFixedCost();
        SetActivationState(Inactive);
        SetDeactivationRequested(false);
        mHost->CompleteDisabling();
        if (!final)
            StartEnablingIfEffectWantsToBeEnabled();
    }

    // The host gives up its slot: back to disabled, no re-enabling.
    void Reset()
    {
        mCostTracker.FreeFixedCost();
        SetActivationState(Inactive);
        SetDeactivationRequested(false);
        if (EffectBase* effect = mHost->GetEffect())
            effect->Disable();
    }

  private:
    // With `seeOff`, a running effect is switched off even where it wants
    // to stay on.
    void FollowEffect(bool seeOff)
    {
        switch (GetActivationState())
        {
        case Inactive:
            StartEnablingIfEffectWantsToBeEnabled();
            break;
        case Activating:
        case Active:
            if (EffectBase* effect = mHost->GetEffect();
                seeOff || effect == nullptr || !effect->IsEffectEnabled())
                StartDisabling();
            break;
        case Deactivating:
            break;
        }
    }

    void CompleteActivation() override
    {
        mCostTracker.AllocateFixedCost();
        mHost->CompleteEnabling();
    }

    // Reached when a disable arrived while enabling.
    void Deactivate() override
    {
        mCostTracker.FreeFixedCost();
        SetActivationState(Inactive);
        SetDeactivationRequested(false);
        mHost->CompleteDisabling();
        StartEnablingIfEffectWantsToBeEnabled();
    }

    Host* mHost;
    FixedCostAllocationTracker mCostTracker;
};

// The effect whose "Enable" a host listens to: the last one it made.
class EffectEnableListening
{
  public:
    explicit EffectEnableListening(Object::Listener* listener) : mListener(listener) {}

    void Start(EffectBase* effect)
    {
        if (effect->HasEnableParameter())
            effect->GetEnableParameter().AddListener(mListener);
        mEffect = effect;
    }
    // Before `old` is deleted.
    void StopIf(const EffectBase* old)
    {
        if (old == mEffect)
            Stop();
    }
    void Stop()
    {
        if (mEffect != nullptr && mEffect->HasEnableParameter())
            mEffect->GetEnableParameter().RemoveListener(mListener);
        mEffect = nullptr;
    }

  private:
    Object::Listener* mListener;
    EffectBase* mEffect = nullptr;
};
} // namespace Quorvane
