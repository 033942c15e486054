/*
 * Runs the amp and cabinet effect as a fixed stage of a patch instead of in a track's effect slot.
 * Initialize binds the patch's state, prepares the record and activates the effect; ProcessSubRate
 * then binds the state again on each tick and hands the record to the effect base. The overrides
 * ProcessEnableParam and DoProcessSubRate get no state argument, so mState carries it to them.
 */
#include "SubRate/Components/RQ1AmpCabinet/RQ1AmpCabinet.h"

#include "Bank/SoundingTrackData.h"
#include "Bank/Track.h"
#include "SubRate/Fx/EffectAlgorithmBase.h"
#include "SubRate/VoiceModels/ProgramPatchBase.h"

namespace Quorvane
{
namespace
{
// A null patch is allowed and gives a configuration without a performance.
EffectSlotConfiguration AmpCabinetConfiguration(ProgramPatchBase* patch, InsertEffectContainerInfo* info)
{
    return EffectSlotConfiguration{patch != nullptr ? patch->GetPerformance() : nullptr, patch, info,
                                   nullptr};
}
} // namespace

// The container information is a base of this object: it exists (and its
// address is fixed) before the effect base keeps the configuration.
RQ1AmpCabinet::RQ1AmpCabinet(ProgramPatchBase* patch, const char* name)
    : EffectEPAmpCabinetBase(AmpCabinetConfiguration(patch, static_cast<InsertEffectContainerInfo*>(this)),
                             false),
      InsertEffectContainerInfo(0), mEnable(&mEnableModulationMode)
{
    SetName(name);
    // mEnable holds a pointer to the mode parameter, which the class declares first so that it is
    // constructed earlier and destroyed later. Keep that order. Both start at 0, so a new stage is
    // switched off.
    RegisterParameter(mEnable, "Enable", &BoolParameterDescriptor::ModulatableInstance, ParameterValue(0),
                      Enabled);
    RegisterParameter(mEnableModulationMode, "Enable Modulation Mode",
                      &SwitchModulationModeParameterDescriptor::Instance, ParameterValue(0), Enabled);
}

RQ1AmpCabinet::~RQ1AmpCabinet() = default;

const EffectAlgorithmBase* RQ1AmpCabinet::GetEffectAlgorithm() const
{
    return EffectAlgorithmManager::GetInstance().GetEffectAlgorithm(
        static_cast<EffectAlgorithmType>(EffectEPAmpCabinet::kType));
}

bool RQ1AmpCabinet::ProcessEnableParam(const ModulationSourceData* data)
{
    // Before a state is bound there is nowhere to keep switch modulation, so the plain parameter
    // value decides.
    if (mState == nullptr)
        return mEnable.GetInt() != 0;
    return mEnable.GetSwitchValueWithModulations(data, mState->enableSwitch) != 0;
}

void RQ1AmpCabinet::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    // Read through the pointer on each call, so a byte the patch has just changed counts at once.
    // Without a state or a routed pointer the type is 0.
    const int cabinet = mState != nullptr && mState->cabinetType != nullptr ? *mState->cabinetType : 0;
    ProcessSubRateCommon(data, block, cabinet);
}

void RQ1AmpCabinet::Store(TavuProtocolMessage::RQ1AmpCabinet& message) const
{
    EffectEPAmpCabinetBase::Store(*message.mutable_ep_amp_cabinet_effect());
    mEnable.StoreCommon(message.mutable_enable());
}

void RQ1AmpCabinet::Recall(const TavuProtocolMessage::RQ1AmpCabinet& message)
{
    EffectEPAmpCabinetBase::Recall(message.ep_amp_cabinet_effect());
    // For an absent field protobuf returns its default instance, so the switch is overwritten with
    // 0 and does not keep its old value.
    mEnable.RecallCommon(message.enable());
}

void RQ1AmpCabinet::Initialize(const SoundingTrackData* data, RQ1AmpCabinetSubRateParams* state,
                               EffectSlotAudioRateParams* record)
{
    mState = state;
    // Clears only the switch modulation. The cabinet pointer is left as it is, so
    // InitializeRouting may come before or after this call.
    if (state != nullptr)
        state->enableSwitch = SwitchModulationSubRateParams{};
    if (record != nullptr)
        PrepareHostedRecord(record, data != nullptr ? data->GetSstPerformanceIndex() : 0);
    Activate();
}

void RQ1AmpCabinet::ProcessSubRate(const ModulationSourceData* data, RQ1AmpCabinetSubRateParams* state,
                                   EffectSlotAudioRateParams* record, const EffectSlotAudioRateStatus* status)
{
    // Bound even when there is no record, in which case the tick does nothing else.
    mState = state;
    if (record != nullptr)
        EffectBase::ProcessSubRate(data, record, status, true);
}

void RQ1AmpCabinet::Deactivate()
{
    // mState stays set until the next Initialize or ProcessSubRate replaces it, so the state has
    // to outlive calls that read it.
    EffectBase::Deactivate();
}

void RQ1AmpCabinet::HandleAdoptionByTrack(Track* track)
{
    // A null track passes on a null performance.
    AdoptIntoPerformance(track != nullptr ? track->GetPerformance() : nullptr);
}
} // namespace Quorvane
