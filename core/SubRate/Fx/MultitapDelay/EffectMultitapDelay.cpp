/*
 * Fills the parameter block of a two-tap delay from the effect's parameters. The row table binds
 * parameters to storage fields and, where one parameter makes one word, to a block offset and a
 * conversion that WriteParameterWords applies. DoProcessSubRate computes the words that do not fit
 * this scheme: the mode's routing, both tap delays and the smoothing. Changes of the sync or
 * smoothing switch arrive through HandleChildValueChanged, which updates the enabled controls.
 */
#include "SubRate/Fx/MultitapDelay/EffectMultitapDelay.h"

#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/Descriptors/TempoTimeParameterDescriptors.h"
#include "SubRate/Fx/EffectDelayUtil.h"
#include "SubRate/Fx/MultitapDelay/MultitapDelayDescriptors.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
// Named, as in every effect source: the effects compile in batches.
namespace EffectMultitapDelayImpl
{
// Hands the parameter on unevaluated, unlike the two conversions below, which resolve it to a
// float first. The default of 0 percent gives 0x7FFFFFFF.
int32_t MultitapHighDampingWord(const ModulatableIntParameterBase& parameter,
                                const ModulationSourceData* data)
{
    return EffectDelayUtil::HighDampingWord(parameter, data);
}

// The word is negative: 0 percent gives 0x80000001, 50 percent about -0.95 and 100 percent about
// -0.5 of full scale.
int32_t MultitapLowDampingWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectDelayUtil::LowDampingWord(EffectDelayUtil::ValueFloat(parameter, data));
}

// The signed percentage lands on a word without a sign: -100 gives 0 and 100 gives 0x7FFFFFFF.
int32_t MultitapWidthWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectDelayUtil::StereoWidthWord(EffectDelayUtil::ValueFloat(parameter, data));
}

// Straight and cross feedback, cross and straight output, by mode.
constexpr int32_t kMultitapRouting[4][4] = {
    {0x40000000, 0, 0, kQ31Max},
    {0, 0x40000000, 0, kQ31Max},
    {0x40000000, 0, kQ31Max, 0},
    {0, 0x40000000, kQ31Max, 0},
};

using MultitapBlock = MultitapDelayAudioRateParams;
// Byte offsets for the rows that become a block word. They follow the struct's layout, so
// tap1Level is 20 and stereoWidth 40.
constexpr int kMultitapTap1Level = offsetof(MultitapBlock, tap1Level);
constexpr int kMultitapTrim = offsetof(MultitapBlock, inputTrim);
constexpr int kMultitapFeedback = offsetof(MultitapBlock, feedbackTap2);
constexpr int kMultitapHighDamping = offsetof(MultitapBlock, highDamping);
constexpr int kMultitapLowDamping = offsetof(MultitapBlock, lowDamping);
constexpr int kMultitapWidth = offsetof(MultitapBlock, stereoWidth);
} // namespace EffectMultitapDelayImpl

using namespace EffectMultitapDelayImpl;

// {member, name, descriptor, default, stored field, block offset, conversion, enablement}
const EffectParameterRow EffectMultitapDelay::kRows[] = {
    {EffectMember<&EffectMultitapDelay::mInputTrim>, "Input Trim", VolumeParameterDescriptor::Instance, 0,
     Stored(2), kMultitapTrim, &EffectWord::LevelQ31},
    {EffectMember<&EffectMultitapDelay::mMode>, "Mode", MultitapDelayParameterDescriptors::ModeInstance,
     MultitapDelayModeNormal, Stored(3)},
    {EffectMember<&EffectMultitapDelay::mDelayTimeTap1>, "Delay Time Tap 1",
     MultitapDelayParameterDescriptors::DelayTimeInstance, 3500, Stored(11, 1)},
    {EffectMember<&EffectMultitapDelay::mLevelTap1>, "Level Tap 1", VolumeParameterDescriptor::Instance, -90,
     Stored(5), kMultitapTap1Level, &EffectWord::LevelQ31},
    {EffectMember<&EffectMultitapDelay::mDelayTimeTap2>, "Delay Time Tap 2",
     MultitapDelayParameterDescriptors::DelayTimeInstance, 5000, Stored(12, 1)},
    {EffectMember<&EffectMultitapDelay::mFeedbackTap2>, "Feedback Tap 2",
     PercentParameterDescriptor::SignedInstance, 20, Stored(4), kMultitapFeedback, &EffectWord::Q31},
    {EffectMember<&EffectMultitapDelay::mTempoSync>, "Tempo Sync",
     BPMParameterDescriptors::BPMMidiSwitchInstance, 0, Stored(9)},
    {EffectMember<&EffectMultitapDelay::mBPM>, "BPM", BPMParameterDescriptors::BPMInstance, 4000, Stored(10)},
    {EffectMember<&EffectMultitapDelay::mBaseNoteTap1>, "Base Note Tap 1",
     BPMParameterDescriptors::BaseNoteInstance, 4, Stored(11, 2)},
    {EffectMember<&EffectMultitapDelay::mTimesTap1>, "Times Tap 1", BPMParameterDescriptors::TimesInstance, 1,
     Stored(11, 3)},
    {EffectMember<&EffectMultitapDelay::mTimeOverTap1>, "Time Over Tap 1? >",
     TimeOverParameterDescriptor::Instance, 0, Stored(11, 4), EffectParameterRow::kNoWord, nullptr,
     Object::Disabled},
    {EffectMember<&EffectMultitapDelay::mBaseNoteTap2>, "Base Note Tap 2",
     BPMParameterDescriptors::BaseNoteInstance, 2, Stored(12, 2)},
    {EffectMember<&EffectMultitapDelay::mTimesTap2>, "Times Tap 2", BPMParameterDescriptors::TimesInstance, 3,
     Stored(12, 3)},
    {EffectMember<&EffectMultitapDelay::mTimeOverTap2>, "Time Over Tap 2? >",
     TimeOverParameterDescriptor::Instance, 0, Stored(12, 4), EffectParameterRow::kNoWord, nullptr,
     Object::Disabled},
    {EffectMember<&EffectMultitapDelay::mHighDamping>, "High Damping",
     PercentParameterDescriptor::UnsignedInstance, 0, Stored(6), kMultitapHighDamping,
     &MultitapHighDampingWord},
    {EffectMember<&EffectMultitapDelay::mLowDamping>, "Low Damping",
     PercentParameterDescriptor::UnsignedInstance, 0, Stored(7), kMultitapLowDamping,
     &MultitapLowDampingWord},
    {EffectMember<&EffectMultitapDelay::mStereoWidth>, "Stereo Width",
     PercentParameterDescriptor::SignedInstance, 100, Stored(8), kMultitapWidth, &MultitapWidthWord},
    {EffectMember<&EffectMultitapDelay::mSmoothing>, "Delay Time Smoothing",
     BoolParameterDescriptor::NonModulatableInstance, 0, Stored(13)},
    {EffectMember<&EffectMultitapDelay::mSmoothingRate>, "Smoothing Rate",
     PercentParameterDescriptor::UnsignedInstance, 100, Stored(14), EffectParameterRow::kNoWord, nullptr,
     Object::Disabled},
};
// Fields 2 to 8, sync and BPM, each tap's time, note, times and indicator, then 13 and 14.
const uint8_t EffectMultitapDelay::kRecallOrder[] = {0, 1, 5,  3, 14, 15, 16, 6,  7, 2,
                                                     8, 9, 10, 4, 11, 12, 13, 17, 18};
// The recall order holds indices into kRows, so inserting or moving a row means renumbering it.
// Entry 5 comes before 3, for example, because Feedback Tap 2 is stored field 4 and Level Tap 1 is
// field 5.
const EffectParameterTable EffectMultitapDelay::kParameters{kRows, kRecallOrder};

EffectMultitapDelay::EffectMultitapDelay(const EffectSlotConfiguration& configuration,
                                         const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 50, FeatureAll)
{
    RegisterParameters();
    // Matches the enabled states to the initial Tempo Sync without waiting for a change. Smoothing
    // Rate needs no such call: its row starts it disabled, and smoothing is off by default.
    ChangeEnabled();
}

// A free time counts in 1/10000 s, so 3500 is 0.35 s, 16800 samples and the word 16800 * 16384.
// With sync on, the length comes from tempo, note and times, is capped at kMaxSyncedSamples, and
// timeOver reports the cap. With sync off, timeOver is left as it was.
int32_t EffectMultitapDelay::TapWord(int sync, float bpm, const IntParameter& time,
                                     const IntParameter& baseNote, const IntParameter& times,
                                     IntParameter& timeOver, const ModulationSourceData* data)
{
    const float samples =
        sync == BPMParameterDescriptors::Off
            ? EffectFixedPoint::SamplesFromTimeQ14(time.GetValueWithModulationsQ14(data), 10000)
            : EffectDelayUtil::LimitedSyncedSamples(bpm, baseNote, times, kMaxSyncedSamples, timeOver, data);
    // The synced cap keeps the word within int32_t: 65535 * 16384 is 1073725440.
    return EffectFixedPoint::FloatToFixed(samples, 14);
}

void EffectMultitapDelay::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<MultitapDelayAudioRateParams*>(block);
    const int mode = mMode.GetInt();
    // A mode outside 0 to 3 takes row 0, Normal, instead of reading past the table.
    const int32_t* routing = kMultitapRouting[mode >= 0 && mode < 4 ? mode : 0];
    p->straightFeedback = routing[0];
    p->crossFeedback = routing[1];
    p->crossOutput = routing[2];
    p->straightOutput = routing[3];
    p->tap2Level = kQ31Max;

    const int sync = mTempoSync.GetInt();
    // Both taps share one tempo. The 0.0f is a filler, as TapWord ignores bpm while sync is off.
    const float bpm =
        sync != BPMParameterDescriptors::Off ? EffectDelayUtil::TempoBPM(sync, mBPM, data) : 0.0f;
    p->tap1Delay = TapWord(sync, bpm, mDelayTimeTap1, mBaseNoteTap1, mTimesTap1, mTimeOverTap1, data);
    p->tap2Delay = TapWord(sync, bpm, mDelayTimeTap2, mBaseNoteTap2, mTimesTap2, mTimeOverTap2, data);

    // Writes the rows that have an offset: trim, tap 1 level, feedback, both dampings and width.
    WriteParameterWords(data, block);
    // Smoothing combines a switch and a rate, so it cannot be a row's single-parameter conversion.
    p->smoothing = EffectDelayUtil::SmoothingWord(mSmoothing.GetBool(), mSmoothingRate, data);
}

void EffectMultitapDelay::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    // Other parameters need no action here, since DoProcessSubRate reads current values whenever
    // it runs.
    if (child == &mTempoSync)
        ChangeEnabled();
    else if (child == &mSmoothing)
        EffectDelayUtil::ChangeSmoothingEnabled(mSmoothing, mSmoothingRate);
}

void EffectMultitapDelay::ChangeEnabled()
{
    // The groups are the free times, the note settings and the BPM. The helper gets the sync value
    // itself, not just an on/off flag.
    EffectDelayUtil::ChangeEnabled(mTempoSync.GetInt(),
                                   {{&mDelayTimeTap1, &mDelayTimeTap2},
                                    {&mBaseNoteTap1, &mBaseNoteTap2, &mTimesTap1, &mTimesTap2},
                                    &mBPM});
}
} // namespace Quorvane
