/*
 * Turns a short list of insert ids into effect objects and runs the chosen one as a fixed-cost
 * slot of the electric piano's patch. Three numberings meet here: the list id held by the type
 * parameter, the algorithm type it maps to, and the registry index by which effects are created
 * and converted for storage. The typed holder calls the creation and deletion hooks when the type
 * changes, and the patch drives the effect through Initialize, ProcessSubRate and Deactivate. The
 * enablement sits between them, deciding when the effect may run and when its cost is held.
 * mActive gates it all: before Initialize, parameter changes are not acted on.
 */
#include "SubRate/VoiceModels/RQ1/RQ1InsertEffect.h"
#include "SubRate/Fx/Effect.pb.h"

#include "Bank/Program.h"
#include "Bank/SoundingTrackData.h"
#include "Bank/Track.h"
#include "Object/SubRateTasks.h"
#include "SubRate/Fx/EffectAlgorithmBase.h"
#include "SubRate/Fx/EffectStorageUtil.h"
#include "SubRate/VoiceModels/ProgramPatchBase.h"
#include "Util/UniqueLockIfNotSubrate.h"

namespace Quorvane
{
namespace
{
// A value of another type reads as 0, which is "Off" when it is an id and the first entry when it
// is a registry index.
int IdOrZero(const ParameterValue& value)
{
    return value.GetType() == ParameterValue::TypeInt32 ? value.GetInt32() : 0;
}
} // namespace

// --- the list ----------------------------------------------------------------------------

const RQ1InsertEffect::InsertEffectMap RQ1InsertEffect::sInsertEffectMap{
    {0, 0},  // Off
    {1, 69}, // Small Phase
    {2, 51}, // Orange Phase
    {3, 11}, // Black Phase
    {4, 81}, // Vintage Chorus
    {5, 10}, // Black Chorus
    {6, 26}, // EP Chorus
    {7, 83}, // Vintage Flanger
    {8, 61}, // Red Compressor
    {9, 85}, // JEX Wah
};

EffectAlgorithmType RQ1InsertEffect::GetAlgorithmTypeOfId(RQ1InsertEffectId id)
{
    const auto found = sInsertEffectMap.find(id);
    // Entry 0 must stay in the map, since at(0) throws without it. Id 12, for example, is not
    // listed and yields type 0.
    return found != sInsertEffectMap.end() ? found->second : sInsertEffectMap.at(0);
}

int RQ1InsertEffect::GetRegistryIndexOfId(RQ1InsertEffectId id)
{
    const int index = EffectAlgorithmManager::GetInstance().GetRegistryIndex(GetAlgorithmTypeOfId(id));
    // The manager reports an unknown type as a negative index, which must not reach CreateEffect
    // or the storage converter.
    return index < 0 ? 0 : index;
}

RQ1InsertEffect::RQ1InsertEffectId RQ1InsertEffect::GetIdOfRegistryIndex(int index)
{
    const EffectAlgorithmManager& registry = EffectAlgorithmManager::GetInstance();
    // The range is checked before the registry is asked for the type, so an index from a converted
    // stored value may be anything.
    if (index < 0 || index >= registry.GetNumEffectAlgorithms())
        return 0;
    const EffectAlgorithmType type = registry.GetEffectAlgorithmType(index);
    // The map iterates in ascending id order, so if two ids ever shared a type, the lower one
    // would be returned.
    for (const auto& [id, mapped] : sInsertEffectMap)
        if (mapped == type)
            return id;
    return 0;
}

// --- "Type" ------------------------------------------------------------------------------

ParameterValue InsertEffectTypeParameterDescriptor::StorageConverter::ConvertValueToStorage(
    const ParameterDescriptor& descriptor, const ParameterValue& value) const
{
    // The shared converter works on registry indexes, so the id is translated first: id 6 becomes
    // type 26, then that type's index, then the stored form.
    const int index = RQ1InsertEffect::GetRegistryIndexOfId(IdOrZero(value));
    return EffectTypeStorageConverter::GetInstance().ConvertValueToStorage(descriptor, ParameterValue(index));
}

ParameterValue InsertEffectTypeParameterDescriptor::StorageConverter::ConvertValueFromStorage(
    const ParameterDescriptor& descriptor, const ParameterValue& stored) const
{
    const ParameterValue index =
        EffectTypeStorageConverter::GetInstance().ConvertValueFromStorage(descriptor, stored);
    // This is the reverse path. An effect that is registered but absent from the list finds no id
    // and comes back as 0.
    return ParameterValue(static_cast<int32_t>(RQ1InsertEffect::GetIdOfRegistryIndex(IdOrZero(index))));
}

const InsertEffectTypeParameterDescriptor::StorageConverter
    InsertEffectTypeParameterDescriptor::sStorageConverter;

InsertEffectTypeParameterDescriptor::InsertEffectTypeParameterDescriptor()
    : IntParameterDescriptor("RQ-1 Insert Effect Type", nullptr, &sStorageConverter)
{
}

std::string InsertEffectTypeParameterDescriptor::ConvertValueToText(const ParameterValue& value) const
{
    // The registry holds every type, a placeholder where the effect is not
    // built; an unregistered one shows as the bypass.
    const EffectAlgorithmBase* algorithm = EffectAlgorithmManager::GetInstance().GetEffectAlgorithm(
        RQ1InsertEffect::GetAlgorithmTypeOfId(IdOrZero(value)));
    return algorithm != nullptr ? algorithm->GetEffectAlgorithmName() : std::string();
}

const InsertEffectTypeParameterDescriptor InsertEffectTypeParameterDescriptor::Instance;

// --- RQ1InsertEffect ---------------------------------------------------------------------

RQ1InsertEffect::RQ1InsertEffect(ProgramPatchBase* patch, const char* name)
    : StorableServerObject(name), InsertEffectContainerInfo(0), mPatch(patch), mEnablement(this)
{
    // The members are already built when the body runs, which the creation hooks rely on. mActive
    // is still false, so an effect created at this point is not activated.
    InitializeType(&InsertEffectTypeParameterDescriptor::Instance, ParameterValue(0));
}

RQ1InsertEffect::~RQ1InsertEffect()
{
    // This cleanup has to happen here: once the body ends, virtual calls from the base destructors
    // no longer reach AboutToDeleteOldObject.
    Deactivate();
    mEnableListening.Stop();
}

EffectSlotConfiguration RQ1InsertEffect::GetSlotConfiguration()
{
    return EffectSlotConfiguration{mPatch != nullptr ? mPatch->GetPerformance() : nullptr, this,
                                   static_cast<InsertEffectContainerInfo*>(this), nullptr};
}

EffectBase* RQ1InsertEffect::CreateObjectOfType(int id)
{
    // The holder passes a list id, not a registry index, so it has to be translated before
    // creation.
    return EffectAlgorithmManager::GetInstance().CreateEffect(GetRegistryIndexOfId(id),
                                                              GetSlotConfiguration());
}

void RQ1InsertEffect::AboutToDeleteOldObject(EffectBase* old)
{
    // Listening ends first, so that nothing the old effect does while deactivating comes back
    // through ObjectValueChanged.
    mEnableListening.StopIf(old);
    old->Deactivate();
}

void RQ1InsertEffect::CompleteNewObjectInitialization(EffectBase* created)
{
    // Listening starts even while the insert is inactive. Activation and enablement are then left
    // to Initialize, which does both for whatever effect is present.
    mEnableListening.Start(created);
    if (!mActive)
        return;
    created->Activate();
    mEnablement.RestartForNewEffect();
}

void RQ1InsertEffect::ObjectValueChanged(Object* /*object*/)
{
    // Nothing is lost by ignoring the change, because Initialize asks the effect afresh whether it
    // wants to be enabled.
    if (!mActive)
        return;
    if (UniqueLockIfNotSubrateSupport::IsSubrateThread())
    {
        mEnablement.HandleEnableParameterChange();
        return;
    }
    // The enablement and the cost ledger are the sub-rate thread's: a change
    // made elsewhere is handed over, by identifier, since the insert may be
    // gone when it runs.
    SubRateTasks::PushTask(
        [id = GetObjectID()]()
        {
            // mActive is tested again because the insert may have been deactivated between the
            // push and the run.
            auto* insert = dynamic_cast<RQ1InsertEffect*>(FindServerObjectByID(id));
            if (insert != nullptr && insert->mActive)
                insert->mEnablement.HandleEnableParameterChange();
        },
        true);
}

void RQ1InsertEffect::Store(TavuProtocolMessage::Effect& message) const
{
    // With no effect object the message is left untouched.
    if (const EffectBase* effect = GetObject())
        EffectStorageUtil::StoreEffect(*effect, message);
}

void RQ1InsertEffect::Recall(const TavuProtocolMessage::Effect& message)
{
    // The type goes first because it decides which effect object then receives the stored
    // parameters.
    GetTypeParameter().SetValueFromStorage(ParameterValue(static_cast<int32_t>(message.effect_type_case())),
                                           true);
    if (EffectBase* effect = GetObject())
        EffectStorageUtil::RecallEffect(*effect, message);
}

Cost RQ1InsertEffect::GetEffectAlgorithmCost() const
{
    const EffectBase* effect = GetObject();
    return effect != nullptr ? effect->GetEffectAlgorithm()->GetEffectAlgorithmCost() : Cost::Zero;
}

Cost RQ1InsertEffect::GetTotalFixedCost(bool projected) const
{
    // The held cost can outlast the switch-off: while a disabling waits for the DSP's echo, the
    // tracker still reports it. The projected cost asks the effect itself instead.
    if (!projected)
        return mEnablement.GetCostTracker().GetCost();
    const EffectBase* effect = GetObject();
    return effect != nullptr && effect->IsEffectEnabled() ? GetEffectAlgorithmCost() : Cost::Zero;
}

void RQ1InsertEffect::Initialize(const SoundingTrackData* data, EffectSlotAudioRateParams* record)
{
    mActive = true;
    // Without track data the record is prepared with performance index 0.
    if (record != nullptr)
        EffectBase::PrepareHostedRecord(record, data != nullptr ? data->GetSstPerformanceIndex() : 0);
    if (EffectBase* effect = GetObject())
    {
        effect->Activate();
        // The effect is activated before the enablement may start, the same order as in
        // CompleteNewObjectInitialization.
        mEnablement.StartEnablingIfEffectWantsToBeEnabled();
    }
}

void RQ1InsertEffect::ProcessSubRate(const ModulationSourceData* data, EffectSlotAudioRateParams* record,
                                     const EffectSlotAudioRateStatus* status)
{
    EffectBase* effect = GetObject();
    // Returning here also leaves the enablement where it is, so a pending disabling stays pending
    // until a call brings a record.
    if (record == nullptr || effect == nullptr)
        return;
    // A disabling completes on the DSP's echo of an off record; until then
    // (and with no status at all) the effect runs inactive.
    mEnablement.ProcessEnablementState(record, status);
    // IsEnabled is read after the state has advanced, so a change completed in this tick already
    // applies to this tick's processing.
    effect->ProcessSubRate(data, record, status, mEnablement.IsEnabled());
}

void RQ1InsertEffect::Deactivate()
{
    // Does not wait for a DSP echo, unlike switching the effect off. The destructor calls this
    // again after an explicit call, so every step must tolerate being repeated.
    mEnablement.Reset();
    if (EffectBase* effect = GetObject())
        effect->Deactivate();
    mActive = false;
}

void RQ1InsertEffect::HandleAdoptionByTrack(Track* track)
{
    // A null track passes on a null performance.
    AdoptIntoPerformance(track != nullptr ? track->GetPerformance() : nullptr);
}

void RQ1InsertEffect::CompleteEnabling()
{
    if (EffectBase* effect = GetObject())
        effect->Enable();
}

void RQ1InsertEffect::CompleteDisabling()
{
    if (EffectBase* effect = GetObject())
        effect->Disable();
}

void RQ1InsertEffect::HandleCostIncreaseFailure()
{
    // The whole instrument track is switched off, not just the insert. If the patch, program or
    // track is absent, nothing happens.
    Program* program = mPatch != nullptr ? mPatch->GetProgram() : nullptr;
    if (Track* track = program != nullptr ? program->GetInstrumentTrack() : nullptr)
        track->DisableTrackForInsufficientResources(kInsufficientCostReason);
}
} // namespace Quorvane
