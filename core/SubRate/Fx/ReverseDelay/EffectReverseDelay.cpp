/*
 * Turns the parameters of a reversed delay with two plain delays into the block of fixed-point
 * words that the audio-rate side reads. kRows ties a member to its name, descriptor, default and
 * stored field, and for the simple gains also to a block offset and a conversion. DoProcessSubRate
 * first lets the table write those words, then works out the rest itself: the lengths, feedback
 * mode, trigger and smoothing. Tempo Sync selects where the three lengths come from, and
 * ChangeEnabled keeps the enabled parameters in step with that choice.
 */
#include "SubRate/Fx/ReverseDelay/EffectReverseDelay.h"

#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/Descriptors/TempoTimeParameterDescriptors.h"
#include "SubRate/Fx/EffectDelayUtil.h"
#include "SubRate/Fx/ReverseDelay/ReverseDelayDescriptors.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
// Named, as in every effect source: the effects compile in batches.
namespace EffectReverseDelayImpl
{
// Halves the linear gain before the Q31 conversion, so the default of 0 dB gives 0.5 x 2^31 =
// 0x40000000. The three output levels use LevelQ31 instead, where 0 dB ends at the Q31 limit
// 0x7FFFFFFF.
int32_t ReverseTrimWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectFixedPoint::FloatToFixed(EffectWord::Level(parameter, data) * 0.5f, 31);
}

using ReverseBlock = ReverseDelayAudioRateParams;
// Byte positions in the block, taken from the struct so that they follow its layout: 8 for the
// trim, 12 for the feedback, 36 for the reverse level. A row without an offset gets no word from
// the table, and its value has to be handled in DoProcessSubRate.
constexpr int kReverseTrim = offsetof(ReverseBlock, inputTrim);
constexpr int kReverseFeedback = offsetof(ReverseBlock, feedback);
constexpr int kReverseLevel = offsetof(ReverseBlock, reverseLevel);
constexpr int kReverseLevelLeft = offsetof(ReverseBlock, leftLevel);
constexpr int kReverseLevelRight = offsetof(ReverseBlock, rightLevel);
constexpr int kReverseHighDamping = offsetof(ReverseBlock, highDamping);
} // namespace EffectReverseDelayImpl

using namespace EffectReverseDelayImpl;

// {member, name, descriptor, default, stored field, block offset, conversion, enablement}
const EffectParameterRow EffectReverseDelay::kRows[] = {
    {EffectMember<&EffectReverseDelay::mInputTrim>, "Input Trim", VolumeParameterDescriptor::Instance, 0,
     Stored(2), kReverseTrim, &ReverseTrimWord},
    {EffectMember<&EffectReverseDelay::mReverseTime>, "Reverse Time",
     ReverseDelayParameterDescriptors::DelayTimeInstance, 900, Stored(10, 1)},
    {EffectMember<&EffectReverseDelay::mReverseLevel>, "Reverse Level", VolumeParameterDescriptor::Instance,
     0, Stored(10, 2), kReverseLevel, &EffectWord::LevelQ31},
    {EffectMember<&EffectReverseDelay::mDelayTimeLeft>, "Delay Time L",
     ReverseDelayParameterDescriptors::DelayTimeInstance, 400, Stored(11, 1)},
    {EffectMember<&EffectReverseDelay::mLevelLeft>, "Level L", VolumeParameterDescriptor::Instance, -60,
     Stored(11, 2), kReverseLevelLeft, &EffectWord::LevelQ31},
    {EffectMember<&EffectReverseDelay::mDelayTimeRight>, "Delay Time R",
     ReverseDelayParameterDescriptors::DelayTimeInstance, 600, Stored(12, 1)},
    {EffectMember<&EffectReverseDelay::mLevelRight>, "Level R", VolumeParameterDescriptor::Instance, -60,
     Stored(12, 2), kReverseLevelRight, &EffectWord::LevelQ31},
    {EffectMember<&EffectReverseDelay::mTempoSync>, "Tempo Sync",
     BPMParameterDescriptors::BPMMidiSwitchInstance, 0, Stored(7)},
    {EffectMember<&EffectReverseDelay::mBPM>, "BPM", BPMParameterDescriptors::BPMInstance, 4000, Stored(8)},
    {EffectMember<&EffectReverseDelay::mReverseBaseNote>, "Reverse Base Note",
     BPMParameterDescriptors::BaseNoteInstance, 6, Stored(10, 3)},
    {EffectMember<&EffectReverseDelay::mReverseTimes>, "Reverse Times",
     BPMParameterDescriptors::TimesInstance, 1, Stored(10, 4)},
    {EffectMember<&EffectReverseDelay::mBaseNoteLeft>, "Base Note L",
     BPMParameterDescriptors::BaseNoteInstance, 4, Stored(11, 3)},
    {EffectMember<&EffectReverseDelay::mTimesLeft>, "Times L", BPMParameterDescriptors::TimesInstance, 1,
     Stored(11, 4)},
    {EffectMember<&EffectReverseDelay::mBaseNoteRight>, "Base Note R",
     BPMParameterDescriptors::BaseNoteInstance, 2, Stored(12, 3)},
    {EffectMember<&EffectReverseDelay::mTimesRight>, "Times R", BPMParameterDescriptors::TimesInstance, 3,
     Stored(12, 4)},
    {EffectMember<&EffectReverseDelay::mTimeOver>, "Time Over? >", TimeOverParameterDescriptor::Instance, 0,
     Stored(9), EffectParameterRow::kNoWord, nullptr, Object::Disabled},
    {EffectMember<&EffectReverseDelay::mFeedbackMode>, "Feedback Mode",
     ReverseDelayParameterDescriptors::FeedbackModeInstance, FeedbackModeReverse, Stored(3)},
    {EffectMember<&EffectReverseDelay::mFeedback>, "Feedback", PercentParameterDescriptor::SignedInstance, 25,
     Stored(4), kReverseFeedback, &EffectWord::Q31},
    {EffectMember<&EffectReverseDelay::mHighDamping>, "High Damping",
     PercentParameterDescriptor::UnsignedInstance, 0, Stored(5), kReverseHighDamping, &EffectWord::Q31},
    {EffectMember<&EffectReverseDelay::mSyncTriggerSource>, "Sync Trigger Source", {}, 0, Stored(13)},
    {EffectMember<&EffectReverseDelay::mSyncTriggerThreshold>, "Sync Trigger Threshold",
     ReverseDelayParameterDescriptors::SyncTriggerThresholdInstance, 50, Stored(6)},
    {EffectMember<&EffectReverseDelay::mSmoothing>, "Delay Time Smoothing",
     BoolParameterDescriptor::NonModulatableInstance, 0, Stored(14)},
    {EffectMember<&EffectReverseDelay::mSmoothingRate>, "Smoothing Rate",
     PercentParameterDescriptor::UnsignedInstance, 100, Stored(15), EffectParameterRow::kNoWord, nullptr,
     Object::Disabled},
};
// Fields 2 to 5, the trigger (13, 6), sync, BPM and the indicator, then each
// delay's time, level, base note and times, then 14 and 15.
const uint8_t EffectReverseDelay::kRecallOrder[] = {0,  16, 17, 18, 19, 20, 7, 8,  15, 1,  2, 9,
                                                    10, 3,  4,  11, 12, 5,  6, 13, 14, 21, 22};
// The numbers in kRecallOrder are positions in kRows, for example 16 for Feedback Mode and 7 for
// Tempo Sync. Inserting or moving a row shifts them, so both arrays must change together, with
// each of the 23 rows listed once.
const EffectParameterTable EffectReverseDelay::kParameters{kRows, kRecallOrder};

// The trigger source is built here because it needs the slot's modulation context; its table row
// has an empty descriptor.
EffectReverseDelay::EffectReverseDelay(const EffectSlotConfiguration& configuration,
                                       const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 50, FeatureAll),
      mSyncTriggerSource("Sync Trigger Source", configuration.SlotModulationContext(), -1)
{
    // Registration comes first, because ChangeEnabled reads Tempo Sync, whose default comes from
    // the table. Smoothing Rate needs no call here: its row starts disabled, which matches the
    // smoothing default of 0.
    RegisterParameters();
    ChangeEnabled();
}

// Fills one block from the current parameter values and the modulation in data. The cast relies on
// the layout that the static_asserts beside ReverseDelayAudioRateParams pin down.
void EffectReverseDelay::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<ReverseDelayAudioRateParams*>(block);
    WriteParameterWords(data, block);
    p->feedbackMode = mFeedbackMode.GetInt() != FeedbackModeReverse ? 1 : 0;

    // Index 0 is the reversed delay, 1 the left and 2 the right. The notes and factors below use
    // the same order, and so do the three delay words.
    IntParameter* const times[3] = {&mReverseTime, &mDelayTimeLeft, &mDelayTimeRight};
    float samples[3];
    const int sync = mTempoSync.GetInt();
    if (sync == BPMParameterDescriptors::Off)
    {
        // Free times count in milliseconds, so the default 900 gives 900 x 48 = 43200 samples.
        for (int i = 0; i < 3; ++i)
            samples[i] =
                EffectFixedPoint::SamplesFromTimeQ14(times[i]->GetValueWithModulationsQ14(data), 1000);
        // A time of zero still gives a length of one sample, so the reversing line does not get an
        // empty segment. The delay word itself stays 0.
        p->reverseLength = samples[0] == 0.0f ? 1 : SaturatingFloatToInt32(samples[0]);
    }
    else
    {
        const float bpm = EffectDelayUtil::TempoBPM(sync, mBPM, data);
        IntParameter* const notes[3] = {&mReverseBaseNote, &mBaseNoteLeft, &mBaseNoteRight};
        IntParameter* const factors[3] = {&mReverseTimes, &mTimesLeft, &mTimesRight};
        bool over = false;
        // Each length is cut to 43200 samples on its own, while over collects the result of all
        // three for the single indicator. At 40 BPM with the default notes the reverse length
        // would be 72000 and the right one 54000, so both are cut; the left one stays at 36000.
        for (int i = 0; i < 3; ++i)
        {
            const EffectDelayUtil::LimitedLength length = EffectDelayUtil::Limit(
                EffectDelayUtil::SyncedLengthSamples(bpm, *notes[i], *factors[i], data), kMaxSyncedSamples);
            over = over || length.over;
            samples[i] = length.samples;
        }
        EffectDelayUtil::SetTimeOver(mTimeOver, over);
        p->reverseLength = SaturatingFloatToInt32(samples[0]);
    }
    // Q14 in 32 bits holds lengths just below 131072 samples, so 43200 x 16384 = 707788800 fits
    // with room to spare.
    p->reverseDelay = EffectFixedPoint::FloatToFixed(samples[0], 14);
    p->leftDelay = EffectFixedPoint::FloatToFixed(samples[1], 14);
    p->rightDelay = EffectFixedPoint::FloatToFixed(samples[2], 14);

    bool trigger = false;
    // Source id 0 means that no source is selected. The trigger then stays 0 even at a threshold
    // of 0, and the current source is not asked for a value.
    if (mSyncTriggerSource.GetSourceId() != 0)
    {
        // The threshold as a Q14 fraction of full scale; equality stays below.
        const int threshold = mSyncTriggerThreshold.GetValueWithModulationsQ14(data) / 100;
        trigger = mSyncTriggerSource.GetCurrentSource()->GetValueQ14(data) > threshold;
    }
    p->syncTrigger = trigger ? 1 : 0;
    p->smoothing = EffectDelayUtil::SmoothingWord(mSmoothing.GetBool(), mSmoothingRate, data);
}

// Only these two switches affect which parameters are enabled; the other values take effect when
// the next block is written.
void EffectReverseDelay::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    if (child == &mTempoSync)
        ChangeEnabled();
    else if (child == &mSmoothing)
        EffectDelayUtil::ChangeSmoothingEnabled(mSmoothing, mSmoothingRate);
}

void EffectReverseDelay::ChangeEnabled()
{
    // Passes three groups: the free times, the notes with their factors, and the BPM.
    // DoProcessSubRate reads the first group only with sync off and the second only with sync on.
    EffectDelayUtil::ChangeEnabled(mTempoSync.GetInt(), {{&mReverseTime, &mDelayTimeLeft, &mDelayTimeRight},
                                                         {&mReverseBaseNote, &mReverseTimes, &mBaseNoteLeft,
                                                          &mTimesLeft, &mBaseNoteRight, &mTimesRight},
                                                         &mBPM});
}
} // namespace Quorvane
