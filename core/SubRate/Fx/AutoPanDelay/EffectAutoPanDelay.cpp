/*
 * Fills the block of a stereo delay with an auto-pan LFO. Left and right delay lengths come either
 * from a time parameter or, with tempo sync on, from a note value and a tempo that both channels
 * share. Those two words and the smoothing word need several parameters and are computed by hand,
 * while the feedback, damping and depth words come from the row table. Changes of the sync and
 * smoothing switches pass through HandleChildValueChanged, which updates the enabled states of the
 * controls that depend on them.
 */
#include "SubRate/Fx/AutoPanDelay/EffectAutoPanDelay.h"

#include "Parameter/Descriptors/DelayTimeParameterDescriptor.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "SubRate/Fx/EffectDelayUtil.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
// Named, as in every effect source: the effects compile in batches.
namespace EffectAutoPanDelayImpl
{
// The parameter counts tenths of a millisecond, 10000 to the second, so the default of 5000 on the
// left is 0.5 s.
DelayTimeParameterDescriptor<10000>* ApdTime()
{
    static DelayTimeParameterDescriptor<10000> descriptor("Auto-Pan Delay Time", 0.0f, 1.36f);
    return &descriptor;
}
constinit const SharedInstance<DelayTimeParameterDescriptor<10000>> kApdTime{[] { return ApdTime(); }};

int32_t ApdHighDampingWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectDelayUtil::HighDampingWord(parameter, data);
}

// Adapts LowDampingWord, which takes a plain float, to the signature a table row calls.
int32_t ApdLowDampingWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectDelayUtil::LowDampingWord(EffectDelayUtil::ValueFloat(parameter, data));
}

// Samples in Q14, truncated; the length is already within the line.
int32_t ApdSamplesQ14(float samples)
{
    // 0.5 s at 48 kHz is 24000 samples, or 393216000 in Q14. The longest free time, 1.36 s, is
    // 65280 samples and gives 1069547520, which still fits; int32 would run out at 131072 samples.
    return SaturatingFloatToInt32(samples * 16384.0f);
}

using ApdBlock = AutoPanDelayAudioRateParams;
// The delay lengths have no offset here, because their words depend on the sync mode as well as on
// their own parameter.
constexpr int kApdFeedbackLeft = offsetof(ApdBlock, feedbackLeft);
constexpr int kApdFeedbackRight = offsetof(ApdBlock, feedbackRight);
constexpr int kApdHighDamping = offsetof(ApdBlock, highDamping);
constexpr int kApdLowDamping = offsetof(ApdBlock, lowDamping);
constexpr int kApdDepth = offsetof(ApdBlock, depth);
} // namespace EffectAutoPanDelayImpl

using namespace EffectAutoPanDelayImpl;

// {member, name, descriptor, default, stored field, block offset, conversion, enablement}
const EffectParameterRow EffectAutoPanDelay::kRows[] = {
    {EffectMember<&EffectAutoPanDelay::mDelayTimeLeft>, "Delay Time L", kApdTime, 5000, Stored(7, 1)},
    {EffectMember<&EffectAutoPanDelay::mFeedbackLeft>, "Feedback L",
     PercentParameterDescriptor::SignedInstance, 30, Stored(7, 5), kApdFeedbackLeft, &EffectWord::Q31},
    {EffectMember<&EffectAutoPanDelay::mDelayTimeRight>, "Delay Time R", kApdTime, 4000, Stored(8, 1)},
    {EffectMember<&EffectAutoPanDelay::mFeedbackRight>, "Feedback R",
     PercentParameterDescriptor::SignedInstance, 40, Stored(8, 5), kApdFeedbackRight, &EffectWord::Q31},
    {EffectMember<&EffectAutoPanDelay::mTempoSync>, "Tempo Sync",
     BPMParameterDescriptors::BPMMidiSwitchInstance, 0, Stored(2)},
    {EffectMember<&EffectAutoPanDelay::mBPM>, "BPM", BPMParameterDescriptors::BPMInstance, 4000, Stored(3)},
    {EffectMember<&EffectAutoPanDelay::mBaseNoteLeft>, "Base Note L",
     BPMParameterDescriptors::BaseNoteInstance, 2, Stored(7, 2)},
    {EffectMember<&EffectAutoPanDelay::mTimesLeft>, "Times L", BPMParameterDescriptors::TimesInstance, 3,
     Stored(7, 3)},
    {EffectMember<&EffectAutoPanDelay::mTimeOverLeft>, "Time Over L? >",
     TimeOverParameterDescriptor::Instance, 0, Stored(7, 4), EffectParameterRow::kNoWord, nullptr,
     Object::Disabled},
    {EffectMember<&EffectAutoPanDelay::mBaseNoteRight>, "Base Note R",
     BPMParameterDescriptors::BaseNoteInstance, 4, Stored(8, 2)},
    {EffectMember<&EffectAutoPanDelay::mTimesRight>, "Times R", BPMParameterDescriptors::TimesInstance, 1,
     Stored(8, 3)},
    {EffectMember<&EffectAutoPanDelay::mTimeOverRight>, "Time Over R? >",
     TimeOverParameterDescriptor::Instance, 0, Stored(8, 4), EffectParameterRow::kNoWord, nullptr,
     Object::Disabled},
    {EffectMember<&EffectAutoPanDelay::mHighDamping>, "High Damping",
     PercentParameterDescriptor::UnsignedInstance, 50, Stored(4), kApdHighDamping, &ApdHighDampingWord},
    {EffectMember<&EffectAutoPanDelay::mLowDamping>, "Low Damping",
     PercentParameterDescriptor::UnsignedInstance, 0, Stored(5), kApdLowDamping, &ApdLowDampingWord},
    {EffectMember<&EffectAutoPanDelay::mDepth>, "Auto Pan Depth",
     PercentParameterDescriptor::UnsignedInstance, 100, Stored(6), kApdDepth, &EffectWord::Q31},
    // The LFO ("effect_stereo_lfo", 9) sits here among the children.
    {EffectMember<&EffectAutoPanDelay::mSmoothing>, "Delay Time Smoothing",
     BoolParameterDescriptor::NonModulatableInstance, 0, Stored(10)},
    {EffectMember<&EffectAutoPanDelay::mSmoothingRate>, "Smoothing Rate",
     PercentParameterDescriptor::UnsignedInstance, 100, Stored(11), EffectParameterRow::kNoWord, nullptr,
     Object::Disabled},
};
const EffectParameterTable EffectAutoPanDelay::kParameters{kRows};

EffectAutoPanDelay::EffectAutoPanDelay(const EffectSlotConfiguration& configuration,
                                       const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 50, FeatureAll),
      mLfo("LFO", 0.5f, 1, 0, 90, 0)
{
    RegisterParameters();
    // The LFO goes in just before the smoothing switch. That index exists only after
    // RegisterParameters has added the switch, so the two calls cannot be swapped.
    AddChildObject(&mLfo, GetIndexOfChildObject(&mSmoothing));
    // Smoothing needs no such call: its switch defaults to off and its rate row already starts out
    // disabled.
    ChangeEnabled();
}

EffectAutoPanDelay::~EffectAutoPanDelay()
{
    // The LFO is a member: it leaves the child list before it goes.
    RemoveChildObject(GetIndexOfChildObject(&mLfo), 1, false);
}

// Works out the length of one channel as Q14 samples; the caller passes that channel's own
// parameters. Without sync the note settings and bpm are not read.
int32_t EffectAutoPanDelay::DelayWord(const IntParameter& time, const IntParameter& baseNote,
                                      const IntParameter& times, IntParameter& timeOver, float bpm,
                                      const ModulationSourceData* data)
{
    if (mTempoSync.GetInt() == BPMParameterDescriptors::Off)
        return ApdSamplesQ14(
            EffectFixedPoint::SamplesFromTimeQ14(time.GetValueWithModulationsQ14(data), 10000));
    // The free time is bounded by its descriptor, but a slow tempo with a long note has no such
    // bound, so the synced length is limited here. Whether it was cut is reported through the
    // channel's time-over parameter.
    const EffectDelayUtil::LimitedLength length = EffectDelayUtil::Limit(
        EffectDelayUtil::SyncedLengthSamples(bpm, baseNote, times, data), kMaxSyncedSamples);
    EffectDelayUtil::SetTimeOver(timeOver, length.over);
    return ApdSamplesQ14(length.samples);
}

void EffectAutoPanDelay::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<AutoPanDelayAudioRateParams*>(block);
    const int sync = mTempoSync.GetInt();
    // The tempo is found once for both channels. The 0 used when sync is off is never divided by,
    // because DelayWord returns before it looks at bpm.
    const float bpm =
        sync != BPMParameterDescriptors::Off ? EffectDelayUtil::TempoBPM(sync, mBPM, data) : 0.0f;
    p->delayLeft = DelayWord(mDelayTimeLeft, mBaseNoteLeft, mTimesLeft, mTimeOverLeft, bpm, data);
    p->delayRight = DelayWord(mDelayTimeRight, mBaseNoteRight, mTimesRight, mTimeOverRight, bpm, data);
    // Writes both feedbacks, both dampings and the pan depth, the rows that have a block offset.
    WriteParameterWords(data, block);
    mLfo.ProcessSubRate(data, &p->lfo);
    // Done by hand because the word depends on the switch as well as on the modulated rate.
    p->smoothing = EffectDelayUtil::SmoothingWord(mSmoothing.GetBool(), mSmoothingRate, data);
}

void EffectAutoPanDelay::Store(TavuProtocolMessage::AutoPanDelayEffect& message) const
{
    StoreParameters(message);
    mLfo.Store(*message.mutable_effect_stereo_lfo());
}

// A missing LFO part reads as protobuf's empty default instance, so the LFO is recalled in that
// case too and does not keep its former settings.
void EffectAutoPanDelay::Recall(const TavuProtocolMessage::AutoPanDelayEffect& message)
{
    RecallParameters(message);
    mLfo.Recall(message.effect_stereo_lfo());
}

// The sync switch affects the time, note and tempo controls, the smoothing switch just its own
// rate, so each one updates its own group.
void EffectAutoPanDelay::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    if (child == &mTempoSync)
        ChangeEnabled();
    else if (child == &mSmoothing)
        EffectDelayUtil::ChangeSmoothingEnabled(mSmoothing, mSmoothingRate);
}

// Hands over three groups: the free times, the note settings and the tempo. The tempo stands apart
// because the sync mode is more than on or off, and TempoBPM takes it to choose the tempo.
void EffectAutoPanDelay::ChangeEnabled()
{
    EffectDelayUtil::ChangeEnabled(mTempoSync.GetInt(),
                                   {{&mDelayTimeLeft, &mDelayTimeRight},
                                    {&mBaseNoteLeft, &mBaseNoteRight, &mTimesLeft, &mTimesRight},
                                    &mBPM});
}
} // namespace Quorvane
