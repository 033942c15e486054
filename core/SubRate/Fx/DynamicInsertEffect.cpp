/*
 * Puts one insert effect into an audio-rate slot, accounts for its cost and drives it at the
 * sub-rate. Activate reserves a slot and either completes at once or waits, in which case
 * ProcessSubRate finishes the activation when the wait is over; Deactivate undoes whatever stage
 * was reached. The effect object can be exchanged while the insert holds its slot, with hooks that
 * stop and start the listening to its "Enable" parameter around the change. Enabling is a separate
 * step inside a held slot, with its own cost, and HandleCostIncreaseFailure deals with a cost that
 * cannot be met.
 */
#include "SubRate/Fx/DynamicInsertEffect.h"
#include "SubRate/Fx/Effect.pb.h"

#include "Engine/AudioTick.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/Engine.h"
#include "Engine/SlotAllocator.h"
#include "Engine/SstManager.h"
#include "Object/SubRateTasks.h"
#include "SubRate/Fx/EffectAlgorithmBase.h"
#include "SubRate/Fx/EffectStorageUtil.h"
#include "Util/UniqueLockIfNotSubrate.h"

#include <algorithm>

namespace Quorvane
{
// The cast yields null for a group that is not an insert host, and the methods that use mHost
// check for that.
DynamicInsertEffect::DynamicInsertEffect(const char* name, ServerObject* group)
    : StorableServerObject(name), mGroup(group), mHost(dynamic_cast<InsertEffectHost*>(group)),
      mSlotCost("DynamicInsertEffect"), mEnablement(this)
{
    InitializeType(&ParameterDescriptorEffectType::Instance, ParameterValue(0));
}

EffectSlotConfiguration DynamicInsertEffect::GetSlotConfiguration() const
{
    // The group's performance and track as they are when an effect is made.
    auto* self = const_cast<DynamicInsertEffect*>(this);
    if (mHost == nullptr)
        return EffectSlotConfiguration{nullptr, self, nullptr, self};
    return EffectSlotConfiguration{mHost->GetInsertEffectPerformance(), self,
                                   mHost->GetInsertEffectContainerInfo(),
                                   mHost->IsInsertEffectGroupOfTrack() ? nullptr : self};
}

DynamicInsertEffect::~DynamicInsertEffect()
{
    // Also works for an insert that was never activated: without a slot or a reservation the
    // matching steps are skipped.
    Deactivate();
    mEnableListening.Stop();
}

EffectBase* DynamicInsertEffect::CreateObjectOfType(int index)
{
    const EffectAlgorithmManager& registry = EffectAlgorithmManager::GetInstance();
    // An index outside the registry, for instance -1, makes algorithm 0 instead.
    if (index < 0 || index >= registry.GetNumEffectAlgorithms())
        index = 0;
    return registry.CreateEffect(index, GetSlotConfiguration());
}

void DynamicInsertEffect::AboutToDeleteOldObject(EffectBase* old)
{
    // The listening ends first, so a change of "Enable" in the old effect no longer reaches this
    // insert.
    mEnableListening.StopIf(old);
    old->Deactivate();
}

// The returned function captures nothing, so it does not need this insert to exist when it runs.
DynamicInsertEffect::ObjectFreer DynamicInsertEffect::GetPreparedObjectFreer() const
{
    // A meter's deactivation waits for the shared timer thread.
    return [](EffectBase* effect)
    {
        effect->Deactivate();
        delete effect;
    };
}

void DynamicInsertEffect::PrepareNewObject(EffectBase* created)
{
    // The slice's listening then finds its room made.
    if (created->HasEnableParameter())
        created->GetEnableParameter().ReserveListenerRoom(1);
}

void DynamicInsertEffect::AboutToRetireOldObject(EffectBase* old)
{
    // Unlike AboutToDeleteOldObject, this leaves the effect active. Deactivating can wait on
    // another thread, so that part is left to the freer.
    mEnableListening.StopIf(old);
}

void DynamicInsertEffect::HandOverRetiredTypeChange(PreparedTypeChange& change)
{
    Engine::FreeOnBackgroundThread(change);
}

void DynamicInsertEffect::CompleteNewObjectInitialization(EffectBase* created)
{
    mEnableListening.Start(created);
    // Without a slot the new effect is not activated here; CompleteActivation does it when the
    // slot comes.
    if (!HoldsSlot())
        return;
    created->Activate();
    mEnablement.RestartForNewEffect();
}

std::string DynamicInsertEffect::GetDefaultName()
{
    return "Effect " + std::to_string(mRackElementIndex + 1);
}

void DynamicInsertEffect::SetEffectRackElementIndex(int index)
{
    TouchLayoutStamp();
    mRackElementIndex = index;
    // Sent after the index is set, since GetDefaultName reads it: index 2 gives "Effect 3".
    NotifyDefaultNameChanged();
}

// Goes by the state alone: an insert in Activating is still waiting, one in Deactivating keeps its
// slot until Deactivate runs. A failed allocation leaves mSlot at kNoEffectSlot, so ProcessSubRate
// tests that as well.
bool DynamicInsertEffect::HoldsSlot() const
{
    const State state = GetActivationState();
    return state == Active || state == Deactivating;
}

bool DynamicInsertEffect::IsActive() const
{
    return GetActivationState() != Inactive;
}

void DynamicInsertEffect::Activate(int rackPosition)
{
    if (GetActivationState() != Inactive)
        return;
    TouchLayoutStamp();
    mRackPosition = static_cast<uint8_t>(rackPosition);
    mFirstTick = false;
    EffectSlotManager* slots = EffectSlotManager::GetInstance();
    const int free = slots->GetNumFree();
    // Slots about to be released count as available here. With 0 free, 1 pending and 1 reserved, 1
    // >= 1 holds and a dying object is asked to give way; with 2 free and 1 reserved nothing needs
    // to be stolen.
    if (slots->GetReserved() >= free + slots->GetPendingRelease())
    {
        if (SstManager* sst = SstManager::GetInstanceWithoutCreating())
            sst->StealDyingObjects(Cost::Zero, 0, 1, 0);
    }
    slots->Reserve();
    mWaiting = true;
    // This insert's own reservation is now counted, while free dates from before any stealing.
    // With 2 free and 2 reserved the activation completes at once; with 0 free it waits for
    // ProcessSubRate.
    if (slots->GetReserved() > free)
        StartWaiting(Activating);
    else
        DoCompleteActivation();
}

void DynamicInsertEffect::CompleteActivation()
{
    TouchLayoutStamp();
    mSlotCost.ForceAllocateFixedCost(kSlotCost);
    EffectSlotManager* slots = EffectSlotManager::GetInstance();
    const int slot = slots->AllocateSlot(true);
    // Cleared before the result is checked, so a later Deactivate does not cancel the reservation
    // a second time.
    mWaiting = false;
    if (slot < 0)
    {
        // Nothing came free in the wait: no slot, no record, no load group.
        // The next activation asks again.
        slots->CancelReservation();
        mSlot = kNoEffectSlot;
        return;
    }
    mSlot = static_cast<uint8_t>(slot);
    // Lets the first ProcessSubRate run even when it is not the turn of this slot's load group.
    mFirstTick = true;
    if (EffectSlotAudioRateParams* record = GetEffectSlotAudioRateParams())
    {
        record->rackPosition = mRackPosition;
        // The new count tells this activation from the slot's previous user:
        // GetEffectSlotAudioRateStatus returns null until the status carries the same number.
        ++record->activationCounter;
        EffectBase::TouchEffectSlotAudioRateParamsTimeStamp(record);
    }
    if (EffectBase* effect = GetObject())
    {
        effect->Activate();
        // ObjectValueChanged ignores "Enable" while no slot is held; reading the parameter here
        // catches up with such changes.
        if (effect->IsEffectEnabled())
            mEnablement.StartEnabling();
    }
}

void DynamicInsertEffect::Deactivate()
{
    TouchLayoutStamp();
    mEnablement.Reset();
    if (EffectBase* effect = GetObject())
        effect->Deactivate();
    EffectSlotManager* slots = EffectSlotManager::GetInstance();
    if (HoldsSlot())
    {
        // The record is found through mSlot and HoldsSlot reads the state, so this has to come
        // before the slot is freed and the state becomes Inactive.
        if (EffectSlotAudioRateParams* record = GetEffectSlotAudioRateParams())
        {
            record->rackPosition = kNoEffectSlot;
            EffectBase::TouchEffectSlotAudioRateParamsTimeStamp(record);
        }
    }
    if (mSlot != kNoEffectSlot)
        slots->FreeSlot(mSlot);
    mSlot = kNoEffectSlot;
    if (mWaiting)
    {
        // An insert that gives up waiting takes back one pending release along with its
        // reservation; the check keeps the count from falling below 0.
        if (slots->GetPendingRelease() > 0)
            slots->AddPendingRelease(-1);
        slots->CancelReservation();
    }
    mWaiting = false;
    mFirstTick = false;
    mSlotCost.FreeFixedCost();
    SetActivationState(Inactive);
    mRackPosition = kNoEffectSlot;
    SetDeactivationRequested(false);
}

EffectSlotAudioRateParams* DynamicInsertEffect::GetEffectSlotAudioRateParams() const
{
    DspSharedMemHostInterface* dsp = DspSharedMemHostInterface::GetInstance();
    if (mSlot == kNoEffectSlot || dsp == nullptr)
        return nullptr;
    return &dsp->GetWorkingParams().effectSlots[mSlot];
}

const EffectSlotAudioRateStatus* DynamicInsertEffect::GetEffectSlotAudioRateStatus() const
{
    const EffectSlotAudioRateParams* record = GetEffectSlotAudioRateParams();
    const DspSharedMemHostInterface* dsp = DspSharedMemHostInterface::GetInstance();
    const AudioRateStatus* status = dsp != nullptr ? dsp->GetCurrentStatus() : nullptr;
    if (record == nullptr || status == nullptr)
        return nullptr;
    // A record was found, so mSlot is a real index here.
    const EffectSlotAudioRateStatus* slot = &status->effectSlots[mSlot];
    return slot->activationCounter == record->activationCounter ? slot : nullptr;
}

void DynamicInsertEffect::ProcessSubRate(const ModulationSourceData* data, int8_t* rackEntry)
{
    const State state = GetActivationState();
    // Transitions come first, so an insert whose wait has just ended can already be processed in
    // this call.
    if ((state == Activating || state == Deactivating) && IsTargetReached())
    {
        if (state == Activating)
            DoCompleteActivation();
        else
            Deactivate();
    }
    if (!HoldsSlot() || mSlot == kNoEffectSlot)
    {
        if (rackEntry != nullptr)
            *rackEntry = static_cast<int8_t>(kNoEffectSlot);
        return;
    }
    if (rackEntry != nullptr)
        *rackEntry = static_cast<int8_t>(mSlot);
    const EffectSlotManager* slots = EffectSlotManager::GetInstance();
    // After its first tick an insert is processed only in the turn of its slot's load group. The
    // rack entry above is written on the other turns too.
    if (!mFirstTick && slots->GetCurrentLoadGroup() != slots->GetLoadGroup(mSlot))
        return;
    EffectSlotAudioRateParams* record = GetEffectSlotAudioRateParams();
    EffectBase* effect = GetObject();
    if (record == nullptr || effect == nullptr)
        return;
    const EffectSlotAudioRateStatus* status = GetEffectSlotAudioRateStatus();
    // Has to come before the effect's own processing, which is passed the resulting IsEnabled.
    mEnablement.ProcessEnablementState(record, status);
    effect->ProcessSubRate(data, record, status, mEnablement.IsEnabled());
    // Reached only with a record and an effect present, so a first tick that lacks either is not
    // used up.
    mFirstTick = false;
}

Cost DynamicInsertEffect::GetTotalFixedCost(bool projected) const
{
    if (!projected)
        return mSlotCost.GetCost() + mEnablement.GetCostTracker().GetCost();
    // Projected means the slot plus the algorithm of an enabled effect, whether or not they have
    // been charged; the branch above reports what the trackers hold now.
    Cost cost = kSlotCost;
    if (const EffectBase* effect = GetObject(); effect != nullptr && effect->IsEffectEnabled())
        cost += effect->GetEffectAlgorithm()->GetEffectAlgorithmCost();
    return cost;
}

void DynamicInsertEffect::CompleteEnabling()
{
    if (EffectBase* effect = GetObject())
    {
        effect->Enable();
        // Clears the mark that an earlier HandleCostIncreaseFailure may have set.
        effect->DisableEffectForCost(false);
    }
}

void DynamicInsertEffect::CompleteDisabling()
{
    if (EffectBase* effect = GetObject())
        effect->Disable();
}

void DynamicInsertEffect::HandleCostIncreaseFailure()
{
    if (mHost != nullptr && mHost->IsInsertEffectGroupOfTrack())
    {
        // In a track's group the shortage disables the track; elsewhere it is the effect alone
        // that gets marked.
        mHost->DisableTrackForInsufficientResources(kInsufficientCostReason);
        return;
    }
    // One slice later, by identifier: the insert or its effect may be gone
    // by then.
    SubRateTasks::PushTask(
        [id = GetObjectID()]()
        {
            auto* insert = dynamic_cast<DynamicInsertEffect*>(FindServerObjectByID(id));
            if (insert != nullptr && insert->GetObject() != nullptr)
                insert->GetObject()->DisableEffectForCost(true);
        },
        false);
}

void DynamicInsertEffect::ObjectValueChanged(Object* /*object*/)
{
    if (!HoldsSlot())
        return;
    if (UniqueLockIfNotSubrateSupport::IsSubrateThread())
    {
        mEnablement.HandleEnableParameterChange();
        return;
    }
    // "Enable" changed on another thread: the enablement and the cost ledger
    // are the sub-rate thread's, so the change is handed over (and runs at
    // once while that thread is not working).
    SubRateTasks::PushTask(
        [id = GetObjectID()]()
        {
            auto* insert = dynamic_cast<DynamicInsertEffect*>(FindServerObjectByID(id));
            // Asked again because the slot may have been given up between the push and the run.
            if (insert != nullptr && insert->HoldsSlot())
                insert->mEnablement.HandleEnableParameterChange();
        },
        true);
}

void DynamicInsertEffect::Store(TavuProtocolMessage::Effect& message) const
{
    const ParameterValue name =
        const_cast<DynamicInsertEffect*>(this)->GetNameParameter().GetValueForStorage();
    message.set_name(name.IsString() ? name.GetString() : std::string());
    if (const EffectBase* effect = GetObject())
        EffectStorageUtil::StoreEffect(*effect, message);
}

void DynamicInsertEffect::Recall(const TavuProtocolMessage::Effect& message)
{
    GetNameParameter().SetValueFromStorage(ParameterValue(message.name()), false);
    // Setting the type can replace the effect, so GetObject is called afterwards and the settings
    // go into the new one. A message with no effect set has case 0.
    GetTypeParameter().SetValueFromStorage(ParameterValue(static_cast<int32_t>(message.effect_type_case())),
                                           true);
    if (EffectBase* effect = GetObject())
        EffectStorageUtil::RecallEffect(*effect, message);
}
} // namespace Quorvane
