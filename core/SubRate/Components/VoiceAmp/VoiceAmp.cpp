/*
 * Works out a voice's gain in fixed point from its level, zone, restrike attenuation, velocity,
 * key tracking, envelope and LFO. Triggering a voice fills its parameter blocks and must come
 * first; each later processing moves the restrike glide one step and then computes the level. For
 * a list of voices, PrepareSubRate computes the shared part once, and the ProcessSubRate overload
 * that takes its words reuses a voice's last result while its inputs stay the same. The amp is
 * const throughout this, with the changing state in the caller's blocks. The piano variant splits
 * the restrike attenuation from the rest of the level.
 */
#include "SubRate/Components/VoiceAmp/VoiceAmp.h"

#include "Engine/AudioTick.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "SubRate/Modulation/ChannelModulationSources.h"
#include "SubRate/VoiceModels/VldVoiceInitialState.h"
#include "SubRate/VoiceModels/Voice.h"
#include "SubRate/VoiceModels/VoiceInitialState.h"
#include "Util/FixedPoint.h"
#include "Util/UniqueLockIfNotSubrate.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Quorvane
{
namespace
{
// 1.0 in Q14 with no fast part, so a voice without an envelope output keeps its level unchanged.
const ModulationValue<short> kNeutralEnvelope{16384, 0};

// x / 2^30 toward zero.
int64_t TruncQ30(int64_t x)
{
    // A right shift would round down instead: -1 gives 0 here but -1 with a shift.
    return x / kQ30One;
}

int16_t Q14Product(int32_t a, int32_t b)
{
    // The cast does not saturate, so the product has to stay below 2.0. For example, 16384 x 8192
    // gives 8192, which is 1.0 x 0.5.
    return static_cast<int16_t>((int64_t{a} * b) >> 14);
}
} // namespace

// Turns velocity and intensity into a position in the 128-step curve and interpolates there. With
// velocity 100 and intensity 8192 (0.5), x is -27 x 8192 = -221184 and y is 1859584, which is step
// 113 plus 8192/16384: halfway between entries 113 and 114. With intensity -16384 the same
// velocity lands on entry 27, the curve reversed.
int16_t VelocityAmountUtil::CalculateExpVelocityQ14(int velocity, int intensityQ14)
{
    const auto& table = ModulationSourceExpVelocity::VelocityExpTableQ14;
    // A positive intensity measures down from velocity 127, a negative one down from velocity 0.
    // Either way x is 0 or less for velocities 0 to 127, and 0 is the top of the curve.
    const int64_t x =
        intensityQ14 > 0 ? int64_t{velocity - 127} * intensityQ14 : int64_t{velocity} * intensityQ14;
    // 2080768 is 127 x 16384, the full length of the curve. An intensity beyond 1.0 in either
    // direction can pass its lower end, which then holds at the first entry.
    if (x < -2080768)
        return table[0];
    if (x > 0)
        return table[127];
    const int64_t y = x + 2080768;
    const auto i = static_cast<std::size_t>(y >> 14);
    const int64_t f = y & 16383;
    return static_cast<int16_t>(table[i] + ((f * (table[i + 1] - table[i])) >> 14));
}

// --- level --------------------------------------------------------------------------------

VoiceAmp::VoiceAmpLevelParameter::VoiceAmpLevelParameter(int defaultPercent)
{
    InitializeValue("Level", &*PercentParameterDescriptor::UnsignedInstance, ParameterValue(defaultPercent),
                    Enabled);
}

int32_t VoiceAmp::VoiceAmpLevelParameter::ApplyModulation(int32_t a, int32_t b)
{
    // A modulation of -1.0 or lower gives silence and never a negative level, while +1.0 doubles
    // it up to the int32 limit, just under 2.0 in Q30.
    return std::max(0, SaturateToInt32(a + TruncQ30(int64_t{a} * b)));
}

ModulationValue<int> VoiceAmp::VoiceAmpLevelParameter::ApplyModulation(const ModulationValue<int>& e,
                                                                       const ModulationValue<int>& l)
{
    const int32_t value = ApplyModulation(e.first, l.first);
    // The change from e(1 + l) when both fast parts are added, as three products. With e = {0.5,
    // 0.1} and l = {0.5, 0.2} the value is 0.75 and the fast part is 0.15 + 0.1 + 0.02 = 0.27. It
    // may be negative, so it is not held at 0 like the value.
    const int64_t fast = TruncQ30(int64_t{e.second} * (int64_t{l.first} + kQ30One)) +
                         TruncQ30(int64_t{e.first} * l.second) + TruncQ30(int64_t{e.second} * l.second);
    return {value, SaturateToInt32(fast)};
}

int32_t VoiceAmp::VoiceAmpLevelParameter::GetValueTimesModulationsNormalizedQ30(
    const ModulationSourceData* data) const
{
    int32_t level = GetValueNormalizedQ30();
    // A level without routes returns before the lock is taken.
    if (GetNumChildObjectsUnlocked() == 0)
        return level;
    UniqueLockIfNotSubrate<RecursiveMutex> lock(sChildListMutex);
    // Counted again under the lock, because the list may have changed since the check above.
    const int n = GetNumChildObjectsUnlocked();
    // Routes compound rather than add: two routes of +0.5 take 0.4 to 0.6 and then to 0.9. The
    // cast requires each child of the level to be a modulation route.
    for (int i = 0; i < n; ++i)
        level = ApplyModulation(
            level,
            static_cast<const ModulationRouteBase*>(GetChildObjectUnlocked(i))->CalculateQ30(*this, data));
    return level;
}

// --- VoiceAmp -----------------------------------------------------------------------------

VoiceAmp::VoiceAmp(ModulationContext* context, const char* name, float defaultLevelPercent,
                   bool hasVelocityIntensity)
    : StorableServerObject(name), mContext(context), mHasVelocityIntensity(hasVelocityIntensity),
      mLevel(static_cast<int>(std::lround(defaultLevelPercent))),
      mKeyTrack("Level Key Track Modulation", mLevel, context, ModulationSourceCategoryKeyTrack, true),
      mLfo("Level LFO Modulation", mLevel, context, ModulationSourceCategoryLFO, true)
{
    RegisterParameter(mLevel, "Level", &*PercentParameterDescriptor::UnsignedInstance,
                      ParameterValue(static_cast<int>(std::lround(defaultLevelPercent))), Enabled);
    // Without velocity intensity the parameter still gets a name, descriptor and value, so its
    // getter stays usable, but it is not registered, stored or recalled.
    if (mHasVelocityIntensity)
        RegisterParameter(mVelocityIntensity, "Velocity Intensity",
                          &*PercentParameterDescriptor::SignedInstance, ParameterValue(0), Enabled);
    else
        mVelocityIntensity.InitializeValue("Velocity Intensity", &*PercentParameterDescriptor::SignedInstance,
                                           ParameterValue(0), Enabled);
    AddChildObject(&mKeyTrack);
    AddChildObject(&mLfo);
}

VoiceAmp::~VoiceAmp()
{
    // The children are members of this object, so they leave the list here, before their own
    // destructors run.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void VoiceAmp::Store(TavuProtocolMessage::VoiceAmp& message) const
{
    mLevel.StoreParameter(message.mutable_level_percent());
    if (mHasVelocityIntensity)
        mVelocityIntensity.StoreParameter(message.mutable_velocity_intensity_percent());
    mKeyTrack.Store(*message.mutable_level_key_track_modulation());
    mLfo.Store(*message.mutable_level_lfo_modulation());
}

void VoiceAmp::Recall(const TavuProtocolMessage::VoiceAmp& message)
{
    mLevel.RecallParameter(message.level_percent());
    // The same condition as in Store, so a value in the message is ignored by an amp without this
    // setting.
    if (mHasVelocityIntensity)
        mVelocityIntensity.RecallParameter(message.velocity_intensity_percent());
    mKeyTrack.Recall(message.level_key_track_modulation());
    mLfo.Recall(message.level_lfo_modulation());
}

int16_t VoiceAmp::CalculateTotalZoneMultiplierQ14(const Voice* voice) const
{
    const VoiceInitialState* state = voice != nullptr ? voice->GetInitialState() : nullptr;
    // 16384 is 1.0, so a missing voice or initial state leaves the level as it is.
    return state != nullptr ? SaturateToInt16(state->zoneMultiplierQ14) : int16_t{16384};
}

ModulationValue<int> VoiceAmp::GetTotalLevelQ30(const ModulationSourceData* data,
                                                const VoiceAmpSubRateParams* params, bool applyRestrike,
                                                int16_t adjustmentQ14) const
{
    // Default words mark the level as routed and neither built-in route as silent, so everything
    // is worked out from the current parameters.
    return TotalLevelQ30(data, VoiceAmpListWords{}, params, applyRestrike, adjustmentQ14);
}

ModulationValue<int> VoiceAmp::TotalLevelQ30(const ModulationSourceData* data, const VoiceAmpListWords& words,
                                             const VoiceAmpSubRateParams* params, bool applyRestrike,
                                             int16_t adjustmentQ14) const
{
    // The product is kept in 64 bits until all the plain gains are in. A Q30 level times a Q14
    // gain is shifted by 14 to stay in Q30: 2^30 with a zone of 8192 becomes 2^29.
    int64_t level = words.levelRouted ? mLevel.GetValueTimesModulationsNormalizedQ30(data) : words.levelQ30;
    level = (level * params->zoneMultiplierQ14) >> 14;
    if (applyRestrike)
        level = (level * params->restrikeLevelQ30) >> 30;
    if (mHasVelocityIntensity)
        level = (int64_t{VelocityAmountUtil::CalculateExpVelocityQ14(data->GetVelocity(),
                                                                     params->velocityIntensityQ14)} *
                 level) >>
                14;
    int32_t l = SaturateToInt32(level);
    // The adjustment is a relative change, not a gain: 0 leaves the level alone and -8192 halves
    // it. It is widened from Q14 to Q30 first.
    if (adjustmentQ14 != 0)
        l = VoiceAmpLevelParameter::ApplyModulation(l, Fixed32_ChangeHeadroom(adjustmentQ14, 17, 1));
    l = VoiceAmpLevelParameter::ApplyModulation(
        l, words.keyTrackSilent ? 0 : mKeyTrack.CalculateQ30(mLevel, data));
    const ModulationValue<short>& envelope =
        params->envelopeOutput != nullptr ? *params->envelopeOutput : kNeutralEnvelope;
    // The LFO scales the envelope and not the level, so the fast part returned covers only these
    // two.
    const ModulationValue<int> m = VoiceAmpLevelParameter::ApplyModulation(
        ModulationValueUtil::ConvertQ14ToQ30(envelope),
        words.lfoSilent ? ModulationValue<int>{0, 0} : mLfo.CalculateModulationValueQ30(mLevel, data));
    // Neither factor can be negative after ApplyModulation, but both can be near 2.0, so only the
    // upper end needs a limit.
    const int64_t total = (int64_t{l} * m.first) >> 30;
    return {total > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(total), m.second};
}

// Resets what an earlier voice may have left in the blocks. It does not touch envelopeOutput,
// which must already be null or point to a live value, because triggering reads it straight
// afterwards.
void VoiceAmp::InitializeVoice(const Voice* voice, VoiceAmpSubRateParams* params,
                               VoiceAmpAudioRateParams* audio) const
{
    params->modulo = voice->GetSubRateModulo();
    params->restrikeStepQ30 = 0;
    params->restrikeLevelQ30 = kQ30One;
    params->restrikeFloorQ30 = kQ30One;
    params->silentTick = 0;
    // Used with a shift by 30, this makes one glide step modulo/18 of the drop. The product fits
    // in int32 up to a modulo of 35.
    params->restrikeSpeed = params->modulo * kRestrikeSpeedPerModulo;
    params->zoneMultiplierQ14 = CalculateTotalZoneMultiplierQ14(voice);
    // Makes the first processing from list words compute the level, whatever the memo contains.
    params->levelMemo.held = 0;
    std::memset(audio, 0, sizeof(*audio));
    if (mHasVelocityIntensity)
        params->velocityIntensityQ14 = mVelocityIntensity.GetValueWithModulationsNormalizedQ14(voice);
}

void VoiceAmp::TriggerVoice(const Voice* voice, VoiceAmpSubRateParams* params,
                            VoiceAmpAudioRateParams* audio) const
{
    InitializeVoice(voice, params, audio);
    audio->startLevelQ15 = Q30ToQ15(GetTotalLevelQ30(voice, params, true, 0).first);
}

// Glides linearly and stops at the floor. The silent tick is set only on the step that brings the
// level from above 0 to 0, so later steps do not move it. The step runs before the level is
// computed, so that the result already includes it.
void VoiceAmp::StepRestrikeLevel(VoiceAmpSubRateParams* params)
{
    const int32_t before = params->restrikeLevelQ30;
    params->restrikeLevelQ30 = std::max(before - params->restrikeStepQ30, params->restrikeFloorQ30);
    if (before != 0 && params->restrikeLevelQ30 == 0)
        params->silentTick = params->modulo + AudioTick::sCurrent.load(std::memory_order_relaxed);
}

void VoiceAmp::ProcessSubRate(const ModulationSourceData* data, VoiceAmpSubRateParams* params,
                              VoiceAmpAudioRateParams* audio) const
{
    StepRestrikeLevel(params);
    const ModulationValue<int> level = GetTotalLevelQ30(data, params, true, 0);
    audio->levelQ15 = Q30ToQ15(level.first);
    audio->fastTransition = level.second != 0 ? 1 : 0;
}

void VoiceAmp::PrepareSubRate(const ModulationSourceData* data, VoiceAmpListWords* words) const
{
    words->levelRouted = mLevel.GetNumChildObjectsUnlocked() != 0;
    // A routed level may differ between voices, so it is left at 0 here, and TotalLevelQ30 does
    // not read it in that case.
    words->levelQ30 = words->levelRouted ? 0 : mLevel.GetValueTimesModulationsNormalizedQ30(data);
    words->keyTrackSilent = mKeyTrack.GivesNoVoiceAnything();
    words->lfoSilent = mLfo.GivesNoVoiceAnything();
}

void VoiceAmp::ProcessSubRate(const ModulationSourceData* data, const VoiceAmpListWords& words,
                              VoiceAmpSubRateParams* params, VoiceAmpAudioRateParams* audio) const
{
    StepRestrikeLevel(params);
    VoiceAmpSubRateParams::LevelMemo& memo = params->levelMemo;
    // Routed words follow more than the memo keeps.
    if (words.levelRouted || !words.keyTrackSilent || !words.lfoSilent)
    {
        memo.held = 0;
        const ModulationValue<int> level = TotalLevelQ30(data, words, params, true, 0);
        audio->levelQ15 = Q30ToQ15(level.first);
        audio->fastTransition = level.second != 0 ? 1 : 0;
        return;
    }
    const ModulationValue<short>& envelope =
        params->envelopeOutput != nullptr ? *params->envelopeOutput : kNeutralEnvelope;
    // Held at 0 when the amp ignores velocity, so that a difference in velocity does not force a
    // new calculation.
    const int32_t velocity = mHasVelocityIntensity ? data->GetVelocity() : 0;
    // Every input of the calculation below has to be compared here; one left out would let an old
    // gain stay in use. During a restrike glide the restrike level changes on each step, so the
    // memo takes hold again once the floor is reached.
    if (memo.held == 0 || memo.levelQ30 != words.levelQ30 ||
        memo.restrikeLevelQ30 != params->restrikeLevelQ30 || memo.envelope != envelope.first ||
        memo.envelopeFast != envelope.second || memo.zoneMultiplierQ14 != params->zoneMultiplierQ14 ||
        memo.velocityIntensityQ14 != params->velocityIntensityQ14 || memo.velocity != velocity)
    {
        const ModulationValue<int> level = TotalLevelQ30(data, words, params, true, 0);
        // Filled in the order of the LevelMemo fields, ending with the two results and the held
        // mark.
        memo = {words.levelQ30,
                params->restrikeLevelQ30,
                envelope.first,
                envelope.second,
                params->zoneMultiplierQ14,
                params->velocityIntensityQ14,
                velocity,
                Q30ToQ15(level.first),
                static_cast<uint8_t>(level.second != 0 ? 1 : 0),
                1};
    }
    audio->levelQ15 = memo.levelQ15;
    audio->fastTransition = memo.fastTransition;
}

// The scale runs from 0.666 at velocity 0 to 1.0 at velocity 127 and applies to the level reached
// so far, even in the middle of a glide. From level 1.0, velocity 0 and modulo 1 give a floor of
// 0.666 and steps of 0.334/18, so the glide takes about 18 steps.
void VoiceAmp::ApplyRestrikeLevelScaling(VoiceAmpSubRateParams* params, int velocity)
{
    const float s =
        static_cast<float>(velocity * static_cast<double>(0.334f) / 127 + static_cast<double>(0.666f));
    const auto scaleQ30 = static_cast<int32_t>(static_cast<double>(s) * kQ30One);
    const auto target = static_cast<int32_t>((int64_t{scaleQ30} * params->restrikeLevelQ30) >> 30);
    // The floor only ever goes down here, so a harder restrike cannot cancel the attenuation of a
    // softer one before it.
    params->restrikeFloorQ30 = std::min(params->restrikeFloorQ30, target);
    const int64_t step =
        (int64_t{params->restrikeLevelQ30 - params->restrikeFloorQ30} * params->restrikeSpeed) >> 30;
    // At least 1, since a very small drop would round to 0 and never reach its floor.
    params->restrikeStepQ30 = static_cast<int32_t>(std::max<int64_t>(1, step));
}

Cost VoiceAmp::GetVoiceCostEstimate() const
{
    return {0, mKeyTrack.GetVoiceSubRateCostEstimate() + mLfo.GetVoiceSubRateCostEstimate()};
}

// --- VldVoiceAmp --------------------------------------------------------------------------

int16_t VldVoiceAmp::CalculateTotalZoneMultiplierQ14(const Voice* voice) const
{
    int16_t zone = VoiceAmp::CalculateTotalZoneMultiplierQ14(voice);
    const VldVoiceInitialState piano =
        VldVoiceInitialState::Read(voice != nullptr ? voice->GetInitialState() : nullptr);
    zone = Q14Product(zone, piano.volumeQ14);
    if (piano.resonanceVoice != 0)
        zone = Q14Product(zone, piano.resonanceLevelQ14);
    return zone;
}

void VldVoiceAmp::TriggerVoiceWithAdjustment(const Voice* voice, VldVoiceAmpSubRateParams* params,
                                             VoiceAmpAudioRateParams* audio, int16_t adjustmentQ14) const
{
    // Has to come first: it clears the audio block and sets the restrike level that the next line
    // reads.
    InitializeVoice(voice, &params->amp, audio);
    audio->startLevelQ15 = Q30ToQ15(params->amp.restrikeLevelQ30);
    // Restrike is left out here because the audio block already carries it; including it would
    // attenuate the voice twice.
    params->startLevelQ15 = Q30ToQ15(GetTotalLevelQ30(voice, &params->amp, false, adjustmentQ14).first);
}

void VldVoiceAmp::ProcessSubRateWithAdjustment(const ModulationSourceData* data,
                                               VldVoiceAmpSubRateParams* params,
                                               VoiceAmpAudioRateParams* audio, int16_t adjustmentQ14) const
{
    // Same split as at the trigger. The fast part is dropped, so the audio block's fastTransition
    // keeps the 0 it got from InitializeVoice.
    StepRestrikeLevel(&params->amp);
    audio->levelQ15 = Q30ToQ15(params->amp.restrikeLevelQ30);
    params->levelQ15 = Q30ToQ15(GetTotalLevelQ30(data, &params->amp, false, adjustmentQ14).first);
}
} // namespace Quorvane
