/*
 * Computes the levels and release times of an amplitude envelope and moves its parameters to and
 * from their message. Without a positive Attack macro value the levels come straight from the
 * modulated parameters; otherwise the macro raises the attack level and lowers the start level in
 * Q30, and FinishMacroLevel turns the result into Q14. The damper pedal stretches the release
 * through ReleaseTicksWithDamper, which both classes share. VldAmpEG puts fixed values in front of
 * the AmpEG results for resonance voices.
 */
#include "SubRate/Components/AmpEG/AmpEG.h"

#include "MIDI/ChannelValues.h"
#include "SubRate/VoiceModels/ProgramPatchBase.h"
#include "SubRate/VoiceModels/VldVoiceInitialState.h"
#include "SubRate/VoiceModels/Voice.h"
#include "SubRate/VoiceModels/VoiceModelHost.h"

#include "Util/FixedPoint.h"

#include <algorithm>

namespace Quorvane
{
namespace
{
// The position here is the stage's index in the stored message, so a new order would change what
// saved envelopes mean.
constexpr EGBase::StageGroup kAmpStages[4] = {EGBase::AttackGroup, EGBase::DecayGroup, EGBase::SlopeGroup,
                                              EGBase::ReleaseGroup};

// v moved by the macro, plus the level's own routes fading out over the
// macro's first quarter, clamped and taken to Q14.
int16_t FinishMacroLevel(const IntParameter& level, const ModulationSourceData* data, int64_t v, int32_t m)
{
    // The weight falls from 16384 at m = 0 to 0 at m = 4096; at m = 2048 it is 8192, so half of
    // the modulation is added. The product needs 64 bits, as Q30 times Q14 does not fit in 32.
    if (m < 4096)
        v += (level.GetModulationsSumNormalizedQ30(data) * (16384 - 4 * m)) >> 14;
    v = std::clamp<int64_t>(v, level.GetNormalizedMinQ30(), level.GetNormalizedMaxQ30());
    return static_cast<int16_t>(v >> 16);
}

bool IsResonanceVoice(const ModulationSourceData* data)
{
    const Voice* voice = data != nullptr ? data->GetVoice() : nullptr;
    return voice != nullptr && VldVoiceInitialState::Read(voice->GetInitialState()).resonanceVoice != 0;
}
} // namespace

AmpEG::AmpEG(ServerObject* parent, const char* name, int subRateDivider)
    : StorableServerObject(name, parent, subRateDivider, false, false)
{
    RegisterParameter(GetStartLevel());
    for (StageGroup group : kAmpStages)
    {
        RegisterParameter(GetStage(group).time);
        RegisterParameter(GetStage(group).curve);
        if (group != ReleaseGroup)
            RegisterParameter(GetStage(group).level);
    }
    SetInternal(GetStage(ReleaseGroup).level, 0);
    // Within a constructor this call reaches AmpEG's version, even while a VldAmpEG is being
    // built.
    ResetParamValues();
}

AmpEG::~AmpEG() = default;

void AmpEG::ResetParamValues()
{
    EGBase::ResetParamValues();
    SetInternal(GetStage(AttackGroup).level, 100);
    SetInternal(GetStage(DecayGroup).level, 100);
    SetInternal(GetStage(SlopeGroup).level, 100);
}

int16_t AmpEG::CalculateAttackLevelQ14(const ModulationSourceData* data) const
{
    const IntParameter& level = GetStage(AttackGroup).level;
    const int32_t m = IsMacroControlledFor(data) ? MacroValueQ14(data, MacroAttack) : 0;
    if (m <= 0)
        return level.GetValueWithModulationsNormalizedQ14(data);
    const int64_t b = level.GetValueNormalizedQ30();
    // Reaches full level at m = 4096 and would overshoot beyond, which the clamp cuts off. With b
    // at 0.5 and m = 2048 it gives 0.5 + 0.5 * 0.5 = 0.75, or 12288 in Q14.
    return FinishMacroLevel(level, data, b + (((int64_t{kQ30One} - b) * m) >> 12), m);
}

int16_t AmpEG::CalculateStartLevelQ14(const ModulationSourceData* data) const
{
    const IntParameter& level = GetStartLevel();
    const int32_t m = IsMacroControlledFor(data) ? MacroValueQ14(data, MacroAttack) : 0;
    if (m <= 0)
        return level.GetValueWithModulationsNormalizedQ14(data);
    const int64_t b = level.GetValueNormalizedQ30();
    // Equals b - b * m / 4096: a level of 0.5 falls to 0.25, or 4096 in Q14, at m = 2048. Past m =
    // 4096 a positive b turns negative and is clamped to the parameter's minimum.
    return FinishMacroLevel(level, data, int64_t{kQ30One} - ((int64_t{kQ30One} - b) + ((b * m) >> 12)), m);
}

void AmpEG::MoveToSustainOrRelease(const ModulationSourceData* data, EGSubRateParams& state) const
{
    const Voice* voice = data != nullptr ? data->GetVoice() : nullptr;
    bool sustain =
        voice == nullptr || GetModulatedLevelQ14(EGSubRateParams::Sustain, data) != 0 ||
        const_cast<AmpEG*>(this)->GetTrigger().GetSource().GetSourceId() != ModulationSourceIds::Off;
    if (!sustain)
    {
        const Program* program = voice->GetProgram();
        // A mono program holds at zero sustain too. voice cannot be null here, as a null voice has
        // already set sustain.
        sustain = program != nullptr && VoiceModelHost::Get().GetVoiceAssignment(*program).mono;
    }
    if (sustain)
        EGBase::MoveToSustainOrRelease(data, state);
    else
        MoveToPostRelease(data, state);
}

float AmpEG::HalfDamperFactor(int d, bool zeroSustain, bool pianoCurve)
{
    if (!zeroSustain)
        return static_cast<float>(1.0 + std::min(d, 64) / 64.0 * 2.2);
    if (d <= 63)
        return static_cast<float>(1.0 + d / 64.0 * 2.2);
    if (d <= 79)
        return static_cast<float>(3.2 + (d - 64) / 16.0 * 2.7);
    // The pieces join at 3.2 for d = 64 and at 5.9 for d = 80. The last one would reach 55 or 1000
    // at d = 128, so d = 127 gives about 53.98 or 979.3.
    return static_cast<float>(5.9 + (d - 80) / 48.0 * (pianoCurve ? 994.1 : 49.1));
}

int AmpEG::ReleaseTicksWithDamper(const ModulationSourceData* data, int ticks, bool zeroSustain,
                                  bool pianoCurve) const
{
    const Voice* voice = data != nullptr ? data->GetVoice() : nullptr;
    ProgramPatchBase* patch = voice != nullptr ? voice->GetProgramPatch() : nullptr;
    if (patch == nullptr || !patch->CanDoHalfDamper() || !patch->GetEnableHalfDamper().GetBool())
        return ticks;
    // Controller 64 is the damper pedal; a value above 127 would turn negative in int8_t and count
    // as pedal up.
    const int d = static_cast<int8_t>(data->GetChannelValues().GetControllerValue(64));
    if (d <= 0)
        return ticks;
    // The fraction is dropped: 1000 ticks times about 53.9771 become 53977.
    return static_cast<int>(static_cast<float>(ticks) * HalfDamperFactor(d, zeroSustain, pianoCurve));
}

int AmpEG::CalculateReleaseHalfDamperTimeTicks(const ModulationSourceData* data,
                                               const EGSubRateParams& /*state*/, int ticks) const
{
    const bool zeroSustain = GetModulatedLevelQ14(EGSubRateParams::Sustain, data) == 0;
    return ReleaseTicksWithDamper(data, ticks, zeroSustain, false);
}

void AmpEG::Store(TavuProtocolMessage::EG& message) const
{
    GetStartLevel().StoreParameter(message.mutable_start_level_signed_percent());
    for (StageGroup group : kAmpStages)
    {
        TavuProtocolMessage::EG::EGStage* stage = message.add_stage();
        GetStage(group).time.StoreParameter(stage->mutable_time_seconds());
        GetStage(group).curve.StoreParameter(stage->mutable_curve());
        if (group != ReleaseGroup)
            GetStage(group).level.StoreParameter(stage->mutable_level_signed_percent());
    }
    GetTrigger().Store(*message.mutable_trigger());
}

void AmpEG::Recall(const TavuProtocolMessage::EG& message)
{
    // Reset first: a message with two stages then leaves slope and release at their defaults
    // instead of at the previous sound's values.
    ResetParamValues();
    GetStartLevel().RecallParameter(message.start_level_signed_percent());
    // Stages past the fourth are ignored.
    const int count = std::min(message.stage_size(), 4);
    for (int i = 0; i < count; ++i)
    {
        const TavuProtocolMessage::EG::EGStage& stage = message.stage(i);
        EGStageParams& group = GetStage(kAmpStages[i]);
        group.time.RecallParameter(stage.time_seconds());
        group.curve.RecallParameter(stage.curve());
        if (kAmpStages[i] != ReleaseGroup)
            group.level.RecallParameter(stage.level_signed_percent());
    }
    // The reset gave the missing stages their defaults; their routes go too.
    for (int i = count; i < 4; ++i)
    {
        EGStageParams& group = GetStage(kAmpStages[i]);
        for (IntParameter* parameter : {static_cast<IntParameter*>(&group.time), &group.curve, &group.level})
            if (kAmpStages[i] != ReleaseGroup || parameter != &group.level)
                parameter->DeleteChildObjects(0, parameter->GetNumChildObjects(), ChangeTypeInternal);
    }
    GetTrigger().Recall(message.trigger());
}

// --- VldAmpEG ---------------------------------------------------------------------------------

int VldAmpEG::GetModulatedTimeTicks(int stage, const ModulationSourceData* data,
                                    const EGSubRateParams& state) const
{
    // The times go by state.stage, not by the stage argument; the remaining stages fall through to
    // the user's times.
    if (IsResonanceVoice(data))
    {
        if (state.stage == EGSubRateParams::Attack)
            return 4;
        if (state.stage == EGSubRateParams::Decay)
            return 64;
    }
    return AmpEG::GetModulatedTimeTicks(stage, data, state);
}

int16_t VldAmpEG::GetModulatedLevelQ14(int stage, const ModulationSourceData* data) const
{
    if (IsResonanceVoice(data))
    {
        // Starting at 0 and attacking to 0 gives 4 ticks of silence; the decay then rises to full
        // level over 64, and the slope keeps it there.
        if (stage == EGSubRateParams::Attack)
            return 0;
        if (stage == EGSubRateParams::Decay || stage == EGSubRateParams::Slope)
            return 16384;
    }
    return AmpEG::GetModulatedLevelQ14(stage, data);
}

int VldAmpEG::CalculateReleaseHalfDamperTimeTicks(const ModulationSourceData* data,
                                                  const EGSubRateParams& /*state*/, int ticks) const
{
    // Takes the long curve whatever the sustain level is, with the piano's steeper top.
    return ReleaseTicksWithDamper(data, ticks, true, true);
}

int16_t VldAmpEG::CalculateStartLevelQ14(const ModulationSourceData* data) const
{
    return IsResonanceVoice(data) ? int16_t{0} : AmpEG::CalculateStartLevelQ14(data);
}
} // namespace Quorvane
