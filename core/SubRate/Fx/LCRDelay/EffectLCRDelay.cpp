/*
 * Turns the settings of a three-tap delay (left, center and right) into its audio-rate block. Each
 * tap's length comes either from its own time or, with tempo sync on, from the tempo, a base note
 * and a multiplier. DoProcessSubRate works out the three lengths in one loop over kTaps, lets the
 * parameter table write the levels, feedback, damping, width and trim, and finally adds the
 * smoothing word. Changes to the sync or smoothing switches update which parameters are enabled.
 */
#include "SubRate/Fx/LCRDelay/EffectLCRDelay.h"

#include "Parameter/Descriptors/DelayTimeParameterDescriptor.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "SubRate/Fx/EffectDelayUtil.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
// Named, as in every effect source: the effects compile in batches.
namespace EffectLCRDelayImpl
{
// A function-local static is built on first use, so the three tap times share one descriptor
// without depending on the order of static initialisation.
DelayTimeParameterDescriptor<1000>* LcrTime()
{
    static DelayTimeParameterDescriptor<1000> descriptor("LCR Delay Time", 0.0f, 5.46f);
    return &descriptor;
}
constinit const SharedInstance<DelayTimeParameterDescriptor<1000>> kLcrTime{[] { return LcrTime(); }};

// This and the next three wrappers give the helpers the one signature that a table row's
// conversion needs.
int32_t LcrLevelWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectDelayUtil::LevelWord(parameter, data);
}

int32_t LcrHighDampingWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectDelayUtil::HighDampingWord(parameter, data);
}

int32_t LcrLowDampingWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // The helper takes a plain float, so the parameter is read here with its modulation already
    // applied.
    return EffectDelayUtil::LowDampingWord(EffectDelayUtil::ValueFloat(parameter, data));
}

int32_t LcrWidthWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectDelayUtil::StereoWidthWord(EffectDelayUtil::ValueFloat(parameter, data));
}

// Samples in Q12, truncated.
int32_t LcrSamplesQ12(float samples)
{
    // 100.5 samples become 411648. The word reaches the int32_t limit at 524288 samples, and the
    // saturating conversion holds longer values there instead of wrapping.
    return SaturatingFloatToInt32(samples * 4096.0f);
}

using LcrBlock = LCRDelayAudioRateParams;
// The three delay lengths and the smoothing word have no offsets here, as each depends on more
// than one parameter or on the sync setting and is written by DoProcessSubRate.
constexpr int kLcrLevelLeft = offsetof(LcrBlock, levelLeft);
constexpr int kLcrLevelCenter = offsetof(LcrBlock, levelCenter);
constexpr int kLcrLevelRight = offsetof(LcrBlock, levelRight);
constexpr int kLcrHighDamping = offsetof(LcrBlock, highDamping);
constexpr int kLcrLowDamping = offsetof(LcrBlock, lowDamping);
constexpr int kLcrStereoWidth = offsetof(LcrBlock, stereoWidth);
constexpr int kLcrInputTrim = offsetof(LcrBlock, inputTrim);
constexpr int kLcrFeedbackCenter = offsetof(LcrBlock, feedbackCenter);
} // namespace EffectLCRDelayImpl

using namespace EffectLCRDelayImpl;

// {member, name, descriptor, default, stored field, block offset, conversion, enablement}
const EffectParameterRow EffectLCRDelay::kRows[] = {
    {EffectMember<&EffectLCRDelay::mInputTrim>, "Input Trim", VolumeParameterDescriptor::Instance, 0,
     Stored(2), kLcrInputTrim, &LcrLevelWord},
    {EffectMember<&EffectLCRDelay::mDelayTimeLeft>, "Delay Time L", kLcrTime, 600, Stored(10, 1)},
    {EffectMember<&EffectLCRDelay::mLevelLeft>, "Level L", VolumeParameterDescriptor::Instance, 0,
     Stored(10, 2), kLcrLevelLeft, &LcrLevelWord},
    {EffectMember<&EffectLCRDelay::mDelayTimeCenter>, "Delay Time C", kLcrTime, 1000, Stored(11, 1)},
    {EffectMember<&EffectLCRDelay::mLevelCenter>, "Level C", VolumeParameterDescriptor::Instance, 0,
     Stored(11, 2), kLcrLevelCenter, &LcrLevelWord},
    {EffectMember<&EffectLCRDelay::mDelayTimeRight>, "Delay Time R", kLcrTime, 400, Stored(12, 1)},
    {EffectMember<&EffectLCRDelay::mLevelRight>, "Level R", VolumeParameterDescriptor::Instance, 0,
     Stored(12, 2), kLcrLevelRight, &LcrLevelWord},
    {EffectMember<&EffectLCRDelay::mTempoSync>, "Tempo Sync", BPMParameterDescriptors::BPMMidiSwitchInstance,
     0, Stored(7)},
    {EffectMember<&EffectLCRDelay::mBPM>, "BPM", BPMParameterDescriptors::BPMInstance, 4000, Stored(8)},
    {EffectMember<&EffectLCRDelay::mBaseNoteLeft>, "Base Note L", BPMParameterDescriptors::BaseNoteInstance,
     2, Stored(10, 3)},
    {EffectMember<&EffectLCRDelay::mTimesLeft>, "Times L", BPMParameterDescriptors::TimesInstance, 3,
     Stored(10, 4)},
    {EffectMember<&EffectLCRDelay::mBaseNoteCenter>, "Base Note C", BPMParameterDescriptors::BaseNoteInstance,
     8, Stored(11, 3)},
    {EffectMember<&EffectLCRDelay::mTimesCenter>, "Times C", BPMParameterDescriptors::TimesInstance, 1,
     Stored(11, 4)},
    {EffectMember<&EffectLCRDelay::mBaseNoteRight>, "Base Note R", BPMParameterDescriptors::BaseNoteInstance,
     4, Stored(12, 3)},
    {EffectMember<&EffectLCRDelay::mTimesRight>, "Times R", BPMParameterDescriptors::TimesInstance, 1,
     Stored(12, 4)},
    {EffectMember<&EffectLCRDelay::mTimeOver>, "Time Over? >", TimeOverParameterDescriptor::Instance, 0,
     Stored(9), EffectParameterRow::kNoWord, nullptr, Object::Disabled},
    {EffectMember<&EffectLCRDelay::mFeedbackCenter>, "Feedback C", PercentParameterDescriptor::SignedInstance,
     10, Stored(3), kLcrFeedbackCenter, &EffectWord::Q31},
    {EffectMember<&EffectLCRDelay::mHighDamping>, "High Damping",
     PercentParameterDescriptor::UnsignedInstance, 0, Stored(4), kLcrHighDamping, &LcrHighDampingWord},
    {EffectMember<&EffectLCRDelay::mLowDamping>, "Low Damping", PercentParameterDescriptor::UnsignedInstance,
     0, Stored(5), kLcrLowDamping, &LcrLowDampingWord},
    {EffectMember<&EffectLCRDelay::mStereoWidth>, "Stereo Width",
     PercentParameterDescriptor::UnsignedInstance, 100, Stored(6), kLcrStereoWidth, &LcrWidthWord},
    {EffectMember<&EffectLCRDelay::mSmoothing>, "Delay Time Smoothing",
     BoolParameterDescriptor::NonModulatableInstance, 0, Stored(13)},
    {EffectMember<&EffectLCRDelay::mSmoothingRate>, "Smoothing Rate",
     PercentParameterDescriptor::UnsignedInstance, 100, Stored(14), EffectParameterRow::kNoWord, nullptr,
     Object::Disabled},
};
// Common, 2 to 9, then each tap's time, level, base note and times, then 13 and 14.
const uint8_t EffectLCRDelay::kRecallOrder[] = {0,  16, 17, 18, 19, 7, 8, 15, 1,  2,  9,
                                                10, 3,  4,  11, 12, 5, 6, 13, 14, 20, 21};
// The recall order holds indices into kRows, so inserting or moving a row means renumbering it
// too. Row 16, "Feedback C", is stored field 3 and is therefore recalled straight after row 0,
// stored field 2. Each of the 22 rows appears exactly once.
const EffectParameterTable EffectLCRDelay::kParameters{kRows, kRecallOrder};

// Pointers to members let all instances share this table: each entry names a tap's free time, its
// base note and multiplier, and the block field that receives its length.
const EffectLCRDelay::Tap EffectLCRDelay::kTaps[3] = {
    {&EffectLCRDelay::mDelayTimeLeft, &EffectLCRDelay::mBaseNoteLeft, &EffectLCRDelay::mTimesLeft,
     &LCRDelayAudioRateParams::delayLeft},
    {&EffectLCRDelay::mDelayTimeCenter, &EffectLCRDelay::mBaseNoteCenter, &EffectLCRDelay::mTimesCenter,
     &LCRDelayAudioRateParams::delayCenter},
    {&EffectLCRDelay::mDelayTimeRight, &EffectLCRDelay::mBaseNoteRight, &EffectLCRDelay::mTimesRight,
     &LCRDelayAudioRateParams::delayRight},
};

EffectLCRDelay::EffectLCRDelay(const EffectSlotConfiguration& configuration, const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 50, FeatureAll)
{
    RegisterParameters();
    // The smoothing rate needs no call here, because its row starts it disabled to match smoothing
    // being off by default.
    ChangeEnabled();
}

void EffectLCRDelay::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<LCRDelayAudioRateParams*>(block);
    // The plain value is read, so a tick uses one sync setting for all three taps.
    const int sync = mTempoSync.GetInt();
    if (sync == BPMParameterDescriptors::Off)
    {
        // The free time is read in Q14 with modulation, turned into samples, and stored in Q12
        // like the synced lengths.
        for (const Tap& tap : kTaps)
            p->*tap.word = LcrSamplesQ12(EffectFixedPoint::SamplesFromTimeQ14(
                (this->*tap.time).GetValueWithModulationsQ14(data), 1000));
    }
    else
    {
        // The tempo is worked out once per tick, so the three taps keep their ratios to one
        // another.
        const float bpm = EffectDelayUtil::TempoBPM(sync, mBPM, data);
        bool over = false;
        for (const Tap& tap : kTaps)
        {
            // A slow tempo with a long note can ask for more than kMaxSyncedSamples. Limit returns
            // the capped length, which is what gets written, and tells whether it had to cut.
            const EffectDelayUtil::LimitedLength length = EffectDelayUtil::Limit(
                EffectDelayUtil::SyncedLengthSamples(bpm, this->*tap.baseNote, this->*tap.times, data),
                kMaxSyncedSamples);
            // One flag serves all taps, so a single tap that is too long raises it. Limit runs
            // before this test, so each tap still gets its word once the flag is set.
            over = over || length.over;
            p->*tap.word = LcrSamplesQ12(length.samples);
        }
        // Called on each synced tick with either value, so the warning also goes away once all
        // three lengths fit again.
        EffectDelayUtil::SetTimeOver(mTimeOver, over);
    }
    WriteParameterWords(data, block);
    // Written by hand because it combines the switch with the modulated rate, which one table row
    // could not do.
    p->smoothing = EffectDelayUtil::SmoothingWord(mSmoothing.GetBool(), mSmoothingRate, data);
}

// The two switches are handled apart because they govern separate groups; a change to another
// parameter leaves enablement alone.
void EffectLCRDelay::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    if (child == &mTempoSync)
        ChangeEnabled();
    else if (child == &mSmoothing)
        EffectDelayUtil::ChangeSmoothingEnabled(mSmoothing, mSmoothingRate);
}

void EffectLCRDelay::ChangeEnabled()
{
    // The groups are the free times, the note settings and the tempo. The tempo is passed on its
    // own because it belongs to neither of the other two, and the sync value decides which of them
    // are enabled.
    EffectDelayUtil::ChangeEnabled(
        mTempoSync.GetInt(),
        {{&mDelayTimeLeft, &mDelayTimeCenter, &mDelayTimeRight},
         {&mBaseNoteLeft, &mTimesLeft, &mBaseNoteCenter, &mTimesCenter, &mBaseNoteRight, &mTimesRight},
         &mBPM});
}
} // namespace Quorvane
