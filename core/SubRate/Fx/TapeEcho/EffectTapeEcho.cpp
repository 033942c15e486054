/*
 * Converts the tape echo's parameters into its audio-rate block. Most rows of kRows carry a block
 * offset and a conversion function, so WriteParameterWords handles them without further code here.
 * DoProcessSubRate adds what depends on several parameters at once: the Tap1 delay, taken from a
 * free time or from the tempo, and the left and right gains of the three taps. The Tap1 sync
 * setting picks the source of the delay and also decides which of its controls are enabled.
 */
#include "SubRate/Fx/TapeEcho/EffectTapeEcho.h"

#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/Descriptors/TempoTimeParameterDescriptors.h"
#include "SubRate/Fx/EffectDelayUtil.h"
#include "SubRate/Fx/TapeEcho/TapeEchoDescriptors.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
// Named, as in every effect source: the effects compile in batches.
namespace EffectTapeEchoImpl
{
// The conversions in this namespace share one signature, parameter and modulation data, so that
// the table can hold them as function pointers.
int32_t TapeEchoTrimWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // Q30 leaves room for factors up to just below 2, where Q31 would end at 1.
    return EffectFixedPoint::FloatToFixed(EffectWord::Level(parameter, data), 30);
}

int32_t TapeEchoRateWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectFixedPoint::PhaseStepFromMilliHertzQ14(parameter.GetValueWithModulationsQ14(data));
}

int32_t TapeEchoDepthWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // The curve itself is a static member that takes a plain Q14 percentage, so it can be
    // evaluated without a parameter or modulation data.
    return EffectTapeEcho::LfoDepthWord(parameter.GetValueWithModulationsQ14(data));
}

int32_t TapeEchoHighDampingWord(const ModulatableIntParameterBase& parameter,
                                const ModulationSourceData* data)
{
    return EffectDelayUtil::HighDampingWord(parameter, data);
}

int32_t TapeEchoLowDampingWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectTapeEcho::LowDampingWord(parameter.GetValueWithModulationsQ14(data));
}

using TapeEchoBlock = TapeEchoAudioRateParams;
// Byte offsets into the block for the rows below. Each offset must be paired with the conversion
// whose fixed-point format the field expects, because the table does not check this.
constexpr int kTapeEchoTrim = offsetof(TapeEchoBlock, inputTrim);
constexpr int kTapeEchoPreTone = offsetof(TapeEchoBlock, preTone);
constexpr int kTapeEchoHighDamping = offsetof(TapeEchoBlock, highDamping);
constexpr int kTapeEchoLowDamping = offsetof(TapeEchoBlock, lowDamping);
constexpr int kTapeEchoFeedback = offsetof(TapeEchoBlock, feedback);
// The first of three consecutive 4-byte words. The rows of Tap2 and Tap3 add 4 and 8.
constexpr int kTapeEchoTapFeedback = offsetof(TapeEchoBlock, tapFeedback);
constexpr int kTapeEchoSaturation = offsetof(TapeEchoBlock, saturation);
constexpr int kTapeEchoRate = offsetof(TapeEchoBlock, lfoRate);
constexpr int kTapeEchoDepth = offsetof(TapeEchoBlock, lfoDepth);
constexpr int kTapeEchoTap2Position = offsetof(TapeEchoBlock, tap2Position);
constexpr int kTapeEchoTap3Position = offsetof(TapeEchoBlock, tap3Position);
} // namespace EffectTapeEchoImpl

using namespace EffectTapeEchoImpl;

// {member, name, descriptor, default, stored field, block offset, conversion, enablement}
const EffectParameterRow EffectTapeEcho::kRows[] = {
    {EffectMember<&EffectTapeEcho::mInputTrim>, "Input Trim", VolumeParameterDescriptor::Instance, 0,
     Stored(2), kTapeEchoTrim, &TapeEchoTrimWord},
    {EffectMember<&EffectTapeEcho::mPreTone>, "Pre Tone", PercentParameterDescriptor::UnsignedInstance, 50,
     Stored(3), kTapeEchoPreTone, &EffectWord::Q31},
    {EffectMember<&EffectTapeEcho::mLfoFrequency>, "LFO Frequency",
     TapeEchoParameterDescriptors::FrequencyInstance, 200, Stored(4), kTapeEchoRate, &TapeEchoRateWord},
    {EffectMember<&EffectTapeEcho::mLfoDepth>, "LFO Depth", PercentParameterDescriptor::UnsignedInstance, 25,
     Stored(5), kTapeEchoDepth, &TapeEchoDepthWord},
    {EffectMember<&EffectTapeEcho::mTap1DelayTime>, "Tap1 Delay Time",
     TapeEchoParameterDescriptors::DelayTimeInstance, 12000, Stored(12, 1)},
    {EffectMember<&EffectTapeEcho::mTap1Sync>, "Tap1 Sync", BPMParameterDescriptors::BPMMidiSwitchInstance, 0,
     Stored(12, 2)},
    {EffectMember<&EffectTapeEcho::mTap1BPM>, "Tap1 BPM", BPMParameterDescriptors::BPMInstance, 4000,
     Stored(12, 3)},
    {EffectMember<&EffectTapeEcho::mTap1BaseNote>, "Tap1 Base Note",
     BPMParameterDescriptors::BaseNoteInstance, 8, Stored(12, 4)},
    {EffectMember<&EffectTapeEcho::mTap1Times>, "Tap1 Times", BPMParameterDescriptors::TimesInstance, 1,
     Stored(12, 5)},
    {EffectMember<&EffectTapeEcho::mTap1TimeOver>, "Tap1 Time Over", TimeOverParameterDescriptor::Instance, 0,
     Stored(12, 6), EffectParameterRow::kNoWord, nullptr, Object::Disabled},
    {EffectMember<&EffectTapeEcho::mTap1Level>, "Tap1 Level", VolumeParameterDescriptor::Instance, -25,
     Stored(13, 1)},
    {EffectMember<&EffectTapeEcho::mTap1Pan>, "Tap1 Pan", PanParameterDescriptor::Instance, 0, Stored(13, 2)},
    {EffectMember<&EffectTapeEcho::mTap1Feedback>, "Tap1 Feedback",
     PercentParameterDescriptor::SignedInstance, 80, Stored(13, 3), kTapeEchoTapFeedback, &EffectWord::Q31},
    {EffectMember<&EffectTapeEcho::mTap2Position>, "Tap2 Position",
     PercentParameterDescriptor::UnsignedInstance, 66, Stored(6), kTapeEchoTap2Position, &EffectWord::Q31},
    {EffectMember<&EffectTapeEcho::mTap2Level>, "Tap2 Level", VolumeParameterDescriptor::Instance, -130,
     Stored(14, 1)},
    {EffectMember<&EffectTapeEcho::mTap2Pan>, "Tap2 Pan", PanParameterDescriptor::Instance, -50,
     Stored(14, 2)},
    {EffectMember<&EffectTapeEcho::mTap2Feedback>, "Tap2 Feedback",
     PercentParameterDescriptor::SignedInstance, 15, Stored(14, 3), kTapeEchoTapFeedback + 4,
     &EffectWord::Q31},
    {EffectMember<&EffectTapeEcho::mTap3Position>, "Tap3 Position",
     PercentParameterDescriptor::UnsignedInstance, 50, Stored(7), kTapeEchoTap3Position, &EffectWord::Q31},
    {EffectMember<&EffectTapeEcho::mTap3Level>, "Tap3 Level", VolumeParameterDescriptor::Instance, -130,
     Stored(15, 1)},
    {EffectMember<&EffectTapeEcho::mTap3Pan>, "Tap3 Pan", PanParameterDescriptor::Instance, 50,
     Stored(15, 2)},
    {EffectMember<&EffectTapeEcho::mTap3Feedback>, "Tap3 Feedback",
     PercentParameterDescriptor::SignedInstance, 20, Stored(15, 3), kTapeEchoTapFeedback + 8,
     &EffectWord::Q31},
    {EffectMember<&EffectTapeEcho::mHighDamping>, "High Damping",
     PercentParameterDescriptor::UnsignedInstance, 45, Stored(8), kTapeEchoHighDamping,
     &TapeEchoHighDampingWord},
    {EffectMember<&EffectTapeEcho::mLowDamping>, "Low Damping", PercentParameterDescriptor::UnsignedInstance,
     25, Stored(9), kTapeEchoLowDamping, &TapeEchoLowDampingWord},
    {EffectMember<&EffectTapeEcho::mSaturation>, "Saturation", PercentParameterDescriptor::UnsignedInstance,
     50, Stored(10), kTapeEchoSaturation, &EffectWord::Q31},
    {EffectMember<&EffectTapeEcho::mFeedback>, "Feedback", PercentParameterDescriptor::UnsignedInstance, 35,
     Stored(11), kTapeEchoFeedback, &EffectWord::Q31},
};
// Rows without an offset, such as the levels, the pans and the Tap1 timing, are registered and
// stored through the table, but their words come from DoProcessSubRate.
const EffectParameterTable EffectTapeEcho::kParameters{kRows};

EffectTapeEcho::EffectTapeEcho(const EffectSlotConfiguration& configuration, const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 35, FeatureAll)
{
    RegisterParameters();
    // Has to follow RegisterParameters, because it reads mTap1Sync.
    ChangeEnabled();
}

int32_t EffectTapeEcho::LowDampingWord(int32_t percentQ14)
{
    // 1638400 is 100 in Q14, so the quotient is the percentage as a fraction. y runs from 0.01 at
    // 0 % to 1 at 100 %.
    const float y = 0.01f + 0.99f * (static_cast<float>(percentQ14) / 1638400.0f);
    // Two lines that meet at y = 0.5, where both give -0.95; the upper one is nine times as steep.
    // The result runs from -0.999 at 0 % to -0.5 at 100 %, inside the Q31 range. At 25 %, y is
    // 0.2575 and z is -0.97425.
    const float z = y <= 0.5f ? 0.1f * (y - 10.0f) : 0.1f * (9.0f * y - 14.0f);
    return EffectFixedPoint::FloatToFixed(z, 31);
}

int32_t EffectTapeEcho::LfoDepthWord(int32_t percentQ14)
{
    const float d = static_cast<float>(percentQ14) / 16384.0f / 100.0f;
    float y;
    // Three straight pieces that get steeper and join without a jump: both sides give about 0.143
    // at 0.4 and about 0.429 at 0.8, and the last piece reaches 1 at full depth. Changing one
    // constant alone would break a joint.
    if (d < 0.4f)
        y = 0.357142866f * d;
    else if (d < 0.8f)
        y = 0.714285731f * d - 0.142857149f;
    else
        y = 2.85714293f * d - 1.85714281f;
    // Scales to at most 480 with 13 fraction bits. A depth of 25 % gives 0.25 * 0.357, about
    // 0.0893, so about 42.9 before the factor of 8192.
    return SaturatingFloatToInt32(y * 480.0f * 8192.0f);
}

void EffectTapeEcho::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<TapeEchoAudioRateParams*>(block);
    WriteParameterWords(data, block);

    const int sync = mTap1Sync.GetInt();
    float samples;
    // The free time counts with sync off. In the other modes the tempo, base note and multiplier
    // give the length, with kMaxSyncedSamples passed as its limit. The sync mode itself is read
    // without modulation.
    if (sync == BPMParameterDescriptors::Off)
        samples =
            EffectFixedPoint::SamplesFromTimeQ14(mTap1DelayTime.GetValueWithModulationsQ14(data), 10000);
    else
        samples = EffectDelayUtil::LimitedSyncedSamples(EffectDelayUtil::TempoBPM(sync, mTap1BPM, data),
                                                        mTap1BaseNote, mTap1Times, kMaxSyncedSamples,
                                                        mTap1TimeOver, data);
    // Q13 keeps fractions of a sample, so one sample is 8192. An int32 then holds delays of just
    // under 262144 samples.
    p->tap1Delay = EffectFixedPoint::FloatToFixed(samples, 13);

    // The order of both arrays is the order of tapGains in the block, so an entry must not be
    // moved in one of them alone.
    const IntParameter* const levels[3] = {&mTap1Level, &mTap2Level, &mTap3Level};
    const IntParameter* const pans[3] = {&mTap1Pan, &mTap2Pan, &mTap3Pan};
    for (int tap = 0; tap < 3; ++tap)
    {
        const float level = EffectWord::Level(*levels[tap], data);
        // 3276800 is 200 in Q14, which maps a pan of -100 to 100 onto -0.5 to 0.5.
        const float pan = static_cast<float>(pans[tap]->GetValueWithModulationsQ14(data)) / 3276800.0f;
        // A linear pan: left and right add up to the level. The Tap2 default of -50 gives -0.25,
        // so 0.75 of the level goes left and 0.25 right; a centered tap sends half to each side.
        p->tapGains[tap].left = EffectFixedPoint::FloatToFixed(level * (0.5f - pan), 31);
        p->tapGains[tap].right = EffectFixedPoint::FloatToFixed(level * (0.5f + pan), 31);
    }
}

void EffectTapeEcho::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    // No other parameter changes which controls are enabled.
    if (child == &mTap1Sync)
        ChangeEnabled();
}

void EffectTapeEcho::ChangeEnabled()
{
    // The helper receives the controls in groups: the free delay time, the base note with its
    // multiplier, and the BPM on its own. A new Tap1 timing control that depends on sync must join
    // the matching group.
    EffectDelayUtil::ChangeEnabled(mTap1Sync.GetInt(),
                                   {{&mTap1DelayTime}, {&mTap1BaseNote, &mTap1Times}, &mTap1BPM});
}
} // namespace Quorvane
