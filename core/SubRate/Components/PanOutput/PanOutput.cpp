/*
 * Turns level, pan, mute, solo and random pan into a Q15 level and four pan coefficients on each
 * sub-rate tick. Initialize starts a note, after which one of three ProcessSubRate forms runs: one
 * computes everything, one reuses the previous words while its inputs stay the same, and one uses
 * words that PrepareSubRate worked out once for a list of voices. The two shortcuts fall back to
 * the full form when a result depends on a voice's modulation data or random position. Per-voice
 * state lives in the structs passed in, while the parameters, a cached level and the random
 * generator are shared.
 */
#include "SubRate/Components/PanOutput/PanOutput.h"

#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Util/FixedPoint.h"

#include <algorithm>

namespace Quorvane
{
// One generator serves all instances, so their notes draw from a single sequence.
RandomGenerator PanOutput::sRandomGenerator(PanOutput::kRandomSeed);

namespace
{
// Deletes the children too, so no modulation route outlives the reset.
void ResetParameter(ParameterBase& parameter, const ParameterValue& value)
{
    parameter.SetValue(value, Object::ChangeTypeInternal, false);
    parameter.DeleteChildObjects(0, parameter.GetNumChildObjects(), Object::ChangeTypeInternal);
}

// A field absent from the message is recalled from its default instance, so what the parameter
// held before is overwritten instead of surviving the recall.
template <class Field, class Parameter>
void RecallOrDefault(Parameter& parameter, bool has, const Field& field)
{
    parameter.RecallParameter(has ? field : Field::default_instance());
}
} // namespace

// Built on first use and kept for the life of the program, because the level parameters hold its
// address.
const MinusInfinityGainDecibelParameterDescriptor& PanOutput::LevelDescriptor()
{
    static const MinusInfinityGainDecibelParameterDescriptor descriptor("PanOutput Level", 0.0f, true);
    return descriptor;
}

// Without random pan the parameter is still initialized, to 0, but not registered. The processing
// code can then read it without asking whether the feature exists.
PanOutput::PanOutput(const char* name, bool randomPanAvailable) : StorableServerObject(name)
{
    RegisterParameter(mLevel, "Level", &LevelDescriptor(), ParameterValue(0), Enabled);
    if (randomPanAvailable)
        RegisterParameter(mRandom, "Pan (random)", &BoolParameterDescriptor::ModulatableInstance,
                          ParameterValue(0), Enabled);
    else
        mRandom.InitializeValue("Pan random (unused)", &BoolParameterDescriptor::ModulatableInstance,
                                ParameterValue(0), Enabled);
    RegisterParameter(mPan, "Pan", &PanParameterDescriptor::Instance, ParameterValue(0), Enabled);
    RegisterParameter(mMute, "Mute", &BoolParameterDescriptor::ModulatableInstance, ParameterValue(0),
                      Enabled);
    RegisterParameter(mSolo, "Solo", &BoolParameterDescriptor::NonModulatableInstance, ParameterValue(0),
                      Enabled);
}

// The parameters are members of this object, so they are detached and not deleted.
PanOutput::~PanOutput()
{
    RemoveChildObject(0, GetNumChildObjects(), false);
}

// Clearing randomPanDone makes the next tick draw a new random position. The channel mode is
// copied from the sub-rate struct, so it must be set there before this call.
void PanOutput::Initialize(int mixerChannel, PanOutputSubRateParams* sub,
                           PanOutputAudioRateParams* audio) const
{
    if (sub == nullptr || audio == nullptr)
        return;
    sub->randomPanDone = 0;
    audio->mixerChannel = static_cast<uint8_t>(mixerChannel);
    audio->channelMode = static_cast<uint8_t>(sub->channelMode);
}

// Being disabled wins over solo, and solo wins over mute: while a solo is active, a soloed output
// sounds even if it is muted. The modulation data is read in the last case alone, which
// PrepareSubRate relies on.
bool PanOutput::ShouldMute(const ModulationSourceData* data, bool enabled, bool soloActive) const
{
    if (!enabled)
        return true;
    if (soloActive)
        return mSolo.GetInt() == 0;
    return mMute.GetValueWithModulations(data) != 0;
}

namespace
{
// Truncated toward zero, saturated to the signed Q15 range.
int16_t PanOutputLevelQ15(float gain)
{
    return SaturateToInt16(SaturatingFloatToInt32(gain * 32768.0f));
}

// The value in the top half, the word below, and a bit between that marks one.
constexpr uint64_t kUnmodulatedLevelHeld = uint64_t{1} << 16;
} // namespace

// Caches the level for a modulation sum of zero, which also covers routes that cancel out. Value
// and level share one 64-bit atomic word, so a reader cannot pair the value of one store with the
// level of another, and relaxed order is enough.
int16_t PanOutput::CalculateLevelQ15(const ModulationSourceData* data) const
{
    const int value = mLevel.GetInt();
    const long long sum = mLevel.GetModulationsSumNormalizedQ30(data);
    if (sum != 0)
        return PanOutputLevelQ15(LevelDescriptor().GetLevelWithModulationsFloat(value, sum));
    // The marker bit tells a held level from an all-zero word, which would otherwise read as value
    // 0 with level 0.
    const uint64_t held = mUnmodulatedLevel.load(std::memory_order_relaxed);
    if ((held & kUnmodulatedLevelHeld) != 0 && static_cast<int32_t>(held >> 32) == value)
        return static_cast<int16_t>(held & 0xFFFF);
    const int16_t level = PanOutputLevelQ15(LevelDescriptor().GetLevelWithModulationsFloat(value, 0));
    // The unsigned casts stop sign extension: a negative level would otherwise set the marker and
    // overwrite the value's bits.
    mUnmodulatedLevel.store((uint64_t{static_cast<uint32_t>(value)} << 32) | kUnmodulatedLevelHeld |
                                static_cast<uint16_t>(level),
                            std::memory_order_relaxed);
    return level;
}

// With routes, the Q14 sum is rounded to the nearest integer with halves away from zero, so the
// switch is on from 8192 up and from -8192 down. At -8192 the sum is -1, which shifts to -1, while
// -8191 gives 0.
bool PanOutput::IsRandomPanOn(const ModulationSourceData* data) const
{
    if (mRandom.GetNumChildObjectsUnlocked() > 0)
    {
        const int q14 = mRandom.GetValueWithModulationsQ14(data);
        const int rounded = q14 >= 0 ? (q14 + 8192) >> 14 : (q14 + 8191) >> 14;
        return rounded != 0;
    }
    return mRandom.GetInt() != 0;
}

// The unison offset applies to the set pan position alone, as a random position replaces both.
void PanOutput::ProcessSubRate(const ModulationSourceData* data, PanOutputSubRateParams* sub,
                               PanOutputAudioRateParams* audio, bool enabled, bool soloActive,
                               int32_t unisonPanOffsetQ30) const
{
    if (sub == nullptr || audio == nullptr)
        return;
    // The level is folded into the pan coefficients below, so muting makes it 0 there and needs no
    // separate gain.
    const int16_t level = ShouldMute(data, enabled, soloActive) ? 0 : CalculateLevelQ15(data);
    sub->levelQ15 = level;

    const bool random = IsRandomPanOn(data);
    int32_t pan;
    if (random)
    {
        // The position is chosen once per note; level, mute and solo still
        // reach it every tick.
        if (sub->randomPanDone == 0)
            sub->randomPanQ30 = sRandomGenerator.GetDataSignedQ30();
        pan = sub->randomPanQ30;
    }
    else
    {
        pan = mPan.GetValueWithModulationsNormalizedQ30(data);
        // The sum is taken in 64 bits because 2^30 + 2^30 is already beyond int32. It is then
        // clamped to the range of the pan parameter.
        if (unisonPanOffsetQ30 != 0)
            pan = static_cast<int32_t>(std::clamp<int64_t>(
                int64_t{pan} + unisonPanOffsetQ30, mPan.GetNormalizedMinQ30(), mPan.GetNormalizedMaxQ30()));
    }

    if (sub->channelMode == PanOutputSubRateParams::kStereo)
    {
        StereoPanCoeffs coefficients{};
        PanUtil::CalculateStereoPanCoeffsWithLevel(coefficients, pan, level);
        audio->coefficients[0] = coefficients.leftToLeft;
        audio->coefficients[1] = coefficients.leftToRight;
        audio->coefficients[2] = coefficients.rightToLeft;
        audio->coefficients[3] = coefficients.rightToRight;
    }
    else
    {
        // Mono input needs two coefficients. The other two are zeroed so that no stereo values
        // remain in the struct.
        MonoPanCoeffs pair{};
        PanUtil::CalculateMonoPanCoeffsWithLevel(pair, pan, level);
        audio->coefficients[0] = pair.left;
        audio->coefficients[1] = pair.right;
        audio->coefficients[2] = 0;
        audio->coefficients[3] = 0;
    }
    // Cleared while random pan is off, so switching it back on during a note draws a new position.
    sub->randomPanDone = random ? 1 : 0;
}

// Reuses the kept level and coefficients while the listed inputs match and nothing is routed. This
// form has no unison offset, so the offset is not among the inputs.
void PanOutput::ProcessSubRate(const ModulationSourceData* data, PanOutputSubRateParams* sub,
                               PanOutputAudioRateParams* audio, bool enabled, bool soloActive,
                               PanOutputKeptWords& kept) const
{
    if (sub == nullptr || audio == nullptr)
        return;
    // A random position is a new one per note: never kept.
    const bool routed = AnyRouted(mLevel, mMute, mRandom, mPan) || mRandom.GetInt() != 0;
    // randomPanDone is an input because the full form clears it and the copy below does not. A
    // flag still at 1 after random pan is switched off therefore must not match words kept with 0.
    if (kept.inputs.Unchanged(routed, {enabled ? 1 : 0, soloActive ? 1 : 0, mSolo.GetInt(), mMute.GetInt(),
                                       mLevel.GetInt(), mPan.GetValueNormalizedQ30(), sub->channelMode,
                                       sub->randomPanDone}))
    {
        sub->levelQ15 = kept.levelQ15;
        std::copy(std::begin(kept.coefficients), std::end(kept.coefficients), audio->coefficients);
        return;
    }
    ProcessSubRate(data, sub, audio, enabled, soloActive, 0);
    kept.levelQ15 = sub->levelQ15;
    std::copy(std::begin(audio->coefficients), std::end(audio->coefficients), kept.coefficients);
}

// Decides whether one result can serve the whole list, and if so computes level and pan once. This
// holds when no parameter in use has routes and random pan is off.
void PanOutput::PrepareSubRate(const ModulationSourceData* data, bool enabled, bool soloActive,
                               PanOutputListWords* words) const
{
    *words = PanOutputListWords{};
    // Muted without the data when disabled or soloing.
    const bool muteShared = !enabled || soloActive || mMute.GetNumChildObjectsUnlocked() == 0;
    // Routes on mute do not matter while disabled or soloing, since ShouldMute answers before
    // reading them.
    words->shared = muteShared && mLevel.GetNumChildObjectsUnlocked() == 0 &&
                    mRandom.GetNumChildObjectsUnlocked() == 0 && mRandom.GetInt() == 0 &&
                    mPan.GetNumChildObjectsUnlocked() == 0;
    if (!words->shared)
        return;
    words->levelQ15 = ShouldMute(data, enabled, soloActive) ? 0 : CalculateLevelQ15(data);
    words->panQ30 = mPan.GetValueWithModulationsNormalizedQ30(data);
}

// Call PrepareSubRate first in the same tick, with the same enabled and solo flags: for shared
// words the flags passed here are not looked at again.
void PanOutput::ProcessSubRate(const ModulationSourceData* data, PanOutputListWords& words,
                               PanOutputSubRateParams* sub, PanOutputAudioRateParams* audio, bool enabled,
                               bool soloActive) const
{
    if (!words.shared)
    {
        ProcessSubRate(data, sub, audio, enabled, soloActive, 0);
        return;
    }
    if (sub == nullptr || audio == nullptr)
        return;
    sub->levelQ15 = words.levelQ15;
    if (sub->channelMode == PanOutputSubRateParams::kStereo)
    {
        // The first stereo voice computes the coefficients and later ones copy them. Mono has its
        // own flag, so a mixed list computes each kind at most once.
        if (!words.stereoKept)
        {
            PanUtil::CalculateStereoPanCoeffsWithLevel(words.stereo, words.panQ30, words.levelQ15);
            words.stereoKept = true;
        }
        audio->coefficients[0] = words.stereo.leftToLeft;
        audio->coefficients[1] = words.stereo.leftToRight;
        audio->coefficients[2] = words.stereo.rightToLeft;
        audio->coefficients[3] = words.stereo.rightToRight;
    }
    else
    {
        if (!words.monoKept)
        {
            PanUtil::CalculateMonoPanCoeffsWithLevel(words.mono, words.panQ30, words.levelQ15);
            words.monoKept = true;
        }
        audio->coefficients[0] = words.mono.left;
        audio->coefficients[1] = words.mono.right;
        audio->coefficients[2] = 0;
        audio->coefficients[3] = 0;
    }
    // Shared words imply that random pan is off, so this matches what the full form would leave
    // behind.
    sub->randomPanDone = 0;
}

// Alternates -1 and +1 so that the offsets cancel out. An odd count puts its middle voice at 0 and
// flips the rule behind it: 3 voices give -1, 0, +1, and 5 give -1, +1, 0, -1, +1. Without the
// flip 3 voices would give -1, 0, -1 and lean to one side.
int PanOutput::GetUnisonPanPolarity(int index, int count)
{
    if (count < 2)
        return 0;
    const auto evenRule = [](int i) { return (i % 2) != 0 ? 1 : -1; };
    if (count % 2 == 0)
        return evenRule(index);
    const int half = count / 2;
    if (index < half)
        return evenRule(index);
    if (index == half)
        return 0;
    return (index % 2) != 0 ? -1 : 1;
}

// Drops the routes of all five parameters and leaves their values and registration alone.
void PanOutput::Uninitialize()
{
    for (ParameterBase* parameter :
         {static_cast<ParameterBase*>(&mLevel), static_cast<ParameterBase*>(&mRandom),
          static_cast<ParameterBase*>(&mPan), static_cast<ParameterBase*>(&mMute),
          static_cast<ParameterBase*>(&mSolo)})
        parameter->DeleteChildObjects(0, parameter->GetNumChildObjects(), Object::ChangeTypeInternal);
}

// Pan is disabled while the random switch is on, as its position is then not used. The stored
// value of the switch decides this, not its modulated one.
void PanOutput::HandleChildValueChanged(Object* child, ChangeType changeType)
{
    if (child == &mRandom)
        mPan.SetEnabled(mRandom.GetInt() == 0);
    StorableServerObject::HandleChildValueChanged(child, changeType);
}

void PanOutput::Store(TavuProtocolMessage::PanOutput& message) const
{
    mLevel.StoreParameter(message.mutable_level_db());
    mPan.StoreParameter(message.mutable_pan()->mutable_pan_signed_percent());
    mMute.StoreParameter(message.mutable_mute());
    mSolo.StoreParameter(message.mutable_solo());
    // Written just for outputs that offer random pan, so the field stays absent otherwise.
    if (HasRandomPan())
        mRandom.StoreParameter(message.mutable_pan()->mutable_random());
}

// Missing fields return to their defaults, so the result does not depend on the earlier state. An
// output without random pan ignores the field and forces the switch to 0, which keeps its pan
// usable.
void PanOutput::Recall(const TavuProtocolMessage::PanOutput& message)
{
    RecallOrDefault(mLevel, message.has_level_db(), message.level_db());
    const TavuProtocolMessage::Pan& pan = message.pan();
    RecallOrDefault(mPan, pan.has_pan_signed_percent(), pan.pan_signed_percent());
    RecallOrDefault(mMute, message.has_mute(), message.mute());
    RecallOrDefault(mSolo, message.has_solo(), message.solo());
    if (HasRandomPan())
        RecallOrDefault(mRandom, pan.has_random(), pan.random());
    else
        ResetParameter(mRandom, ParameterValue(0));
    // Set directly, so that the pan state is right even if recalling the switch caused no change
    // notification.
    mPan.SetEnabled(mRandom.GetInt() == 0);
}
} // namespace Quorvane
