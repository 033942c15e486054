/*
 * Builds two modulators on the shared envelope of EGBase, which steps a caller-held state through
 * the stages. One offers four parameters and ends its decay at the sustain level; the other offers
 * a start level plus time, curve and level for four stage groups. Both register their parameters
 * before resetting them, and both reset again before reading a stored message.
 */
#include "SubRate/Components/Modulator/EG/EnvelopeModulators.h"

#include <algorithm>

namespace Quorvane
{
namespace
{
// Position in this table is also the index of the stored stage, so another order would misread
// saved envelopes.
constexpr EGBase::StageGroup kGroups[4] = {EGBase::AttackGroup, EGBase::DecayGroup, EGBase::SlopeGroup,
                                           EGBase::ReleaseGroup};
}

// --- ADSR ------------------------------------------------------------------------------

AdsrEG::AdsrEG(ServerObject* slot, int subRateModulo, bool perVoice)
    : StorableServerObject("ADSR", slot, subRateModulo, true, perVoice)
{
    // Registration order fixes the order of the child objects after the trigger. The sustain level
    // is the slope group's level; the curves and the other levels stay unregistered and keep their
    // reset values.
    RegisterParameter(GetStage(AttackGroup).time);
    RegisterParameter(GetStage(DecayGroup).time);
    RegisterParameter(GetStage(SlopeGroup).level);
    RegisterParameter(GetStage(ReleaseGroup).time);
    ResetParamValues();
}

AdsrEG::~AdsrEG() = default;

void AdsrEG::ResetParamValues()
{
    EGBase::ResetParamValues();
    // These values override what the base has just set, so the base call comes first. Times count
    // processing steps: at 750 steps a second, 20 steps last about 27 ms.
    SetInternal(GetStage(AttackGroup).time, 20);
    SetInternal(GetStage(DecayGroup).time, 20);
    SetInternal(GetStage(SlopeGroup).time, 0);
    SetInternal(GetStage(ReleaseGroup).time, 40);
    SetInternal(GetStage(AttackGroup).curve, 3);
    SetInternal(GetStage(DecayGroup).curve, 6);
    SetInternal(GetStage(SlopeGroup).curve, 0);
    SetInternal(GetStage(ReleaseGroup).curve, 6);
    SetInternal(GetStartLevel(), 0);
    SetInternal(GetStage(AttackGroup).level, 100);
    SetInternal(GetStage(DecayGroup).level, 50);
    SetInternal(GetStage(SlopeGroup).level, 50);
    SetInternal(GetStage(ReleaseGroup).level, 0);
}

int16_t AdsrEG::GetModulatedLevelQ14(int stage, const ModulationSourceData* data) const
{
    // The decay aims at the slope group's level, not its own, so 50 percent gives a target of 8192
    // out of 16384.
    if (stage == EGSubRateParams::Decay)
        return LevelQ14(GetStage(SlopeGroup).level, data);
    return EGBase::GetModulatedLevelQ14(stage, data);
}

void AdsrEG::MoveToNextEGStage(const ModulationSourceData* data, EGSubRateParams& state) const
{
    if (state.stage != EGSubRateParams::Decay)
    {
        EGBase::MoveToNextEGStage(data, state);
        return;
    }
    // The last step lands on start plus the whole delta, so the decay ends exactly on target:
    // 16384 - 8192 = 8192. The sum is clamped as an int before it is narrowed to 16 bits.
    state.outputValue = static_cast<int16_t>(std::clamp(state.startValue + state.delta, -16384, 16384));
    MoveToSustainOrRelease(data, state);
}

void AdsrEG::Store(TavuProtocolMessage::ADSR& message) const
{
    GetStage(AttackGroup).time.StoreParameter(message.mutable_attack_time_secs());
    GetStage(DecayGroup).time.StoreParameter(message.mutable_decay_time_secs());
    GetStage(SlopeGroup).level.StoreParameter(message.mutable_sustain_level_percent());
    GetStage(ReleaseGroup).time.StoreParameter(message.mutable_release_time_secs());
}

void AdsrEG::Recall(const TavuProtocolMessage::ADSR& message)
{
    // Restores the curves and fixed levels, which the message has no fields for. A stored value
    // that is absent then reads as 0, not as its default.
    ResetParamValues();
    GetStage(AttackGroup).time.RecallParameter(message.attack_time_secs());
    GetStage(DecayGroup).time.RecallParameter(message.decay_time_secs());
    GetStage(SlopeGroup).level.RecallParameter(message.sustain_level_percent());
    GetStage(ReleaseGroup).time.RecallParameter(message.release_time_secs());
}

// --- general EG ------------------------------------------------------------------------

GeneralEG::GeneralEG(ServerObject* slot, int subRateModulo, bool perVoice)
    : StorableServerObject("EG", slot, subRateModulo, true, perVoice)
{
    // One start level and three parameters for each of four groups make 13, beside the trigger.
    RegisterParameter(GetStartLevel());
    for (EGBase::StageGroup group : kGroups)
    {
        RegisterParameter(GetStage(group).time);
        RegisterParameter(GetStage(group).curve);
        RegisterParameter(GetStage(group).level);
    }
    ResetParamValues();
}

GeneralEG::~GeneralEG() = default;

void GeneralEG::ResetParamValues()
{
    EGBase::ResetParamValues();
    SetInternal(GetStage(AttackGroup).level, 100);
    SetInternal(GetStage(DecayGroup).level, 0);
    SetInternal(GetStage(SlopeGroup).level, 0);
    SetInternal(GetStage(ReleaseGroup).level, 0);
}

void GeneralEG::Store(TavuProtocolMessage::EG& message) const
{
    GetStartLevel().StoreParameter(message.mutable_start_level_signed_percent());
    for (EGBase::StageGroup group : kGroups)
    {
        // Stages are appended, so the message should arrive without any.
        TavuProtocolMessage::EG::EGStage* stage = message.add_stage();
        GetStage(group).time.StoreParameter(stage->mutable_time_seconds());
        GetStage(group).curve.StoreParameter(stage->mutable_curve());
        GetStage(group).level.StoreParameter(stage->mutable_level_signed_percent());
    }
    GetTrigger().Store(*message.mutable_trigger());
}

void GeneralEG::Recall(const TavuProtocolMessage::EG& message)
{
    ResetParamValues();
    GetStartLevel().RecallParameter(message.start_level_signed_percent());
    // Surplus stages are ignored; two stored stages fill only attack and decay.
    const int count = std::min(message.stage_size(), 4);
    for (int i = 0; i < count; ++i)
    {
        const TavuProtocolMessage::EG::EGStage& stage = message.stage(i);
        EGStageParams& group = GetStage(kGroups[i]);
        group.time.RecallParameter(stage.time_seconds());
        group.curve.RecallParameter(stage.curve());
        group.level.RecallParameter(stage.level_signed_percent());
    }
    for (int i = count; i < 4; ++i)
    {
        EGStageParams& group = GetStage(kGroups[i]);
        for (IntParameter* parameter : {static_cast<IntParameter*>(&group.time), &group.curve, &group.level})
        {
            // Groups without a stored stage go to 0 instead of the reset defaults, and lose their
            // modulation routes too.
            SetInternal(*parameter, 0);
            parameter->DeleteChildObjects(0, parameter->GetNumChildObjects(), ChangeTypeInternal);
        }
    }
    GetTrigger().Recall(message.trigger());
}
} // namespace Quorvane
