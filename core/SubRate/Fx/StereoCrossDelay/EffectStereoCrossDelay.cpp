/*
 * Turns the parameters of a two-channel delay into its audio-rate block. On a tick the effect
 * reads the sync mode and "BPM" once and hands them to both channels, which write their own delay
 * and feedback words; the table then converts the trim, damping and width rows, while the routing
 * byte and the smoothing word are set by hand. Store and recall take the same split: the effect's
 * own rows first, then one sub-message per channel. Changes to "Tempo Sync" or the smoothing
 * switch update which parameters are enabled.
 */
#include "SubRate/Fx/StereoCrossDelay/EffectStereoCrossDelay.h"

#include "Parameter/Descriptors/DelayTimeParameterDescriptor.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/Descriptors/TempoTimeParameterDescriptors.h"
#include "SubRate/Fx/EffectDelayUtil.h"
#include "SubRate/Fx/StereoCrossDelay/StereoCrossDelayDescriptors.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "SubRate/Modulation/EffectBPMMidi.h"
#include "Util/FixedPoint.h"

#include <cmath>

namespace Quorvane
{
using StereoCrossChannel = EffectStereoCrossDelay::ChannelDelay;

// {member, name, descriptor, default, stored field, enablement}
const EffectObjectParameterRow<StereoCrossChannel> StereoCrossChannel::kRows[] = {
    {QUORVANE_OBJECT_MEMBER(&StereoCrossChannel::mDelayTime), "Delay Time",
     StereoCrossDelayParameterDescriptors::DelayTimeInstance, 3000, Stored(1)},
    {QUORVANE_OBJECT_MEMBER(&StereoCrossChannel::mBaseNote), "Base Note",
     BPMParameterDescriptors::BaseNoteInstance, 4, Stored(3)},
    {QUORVANE_OBJECT_MEMBER(&StereoCrossChannel::mTimes), "Times", BPMParameterDescriptors::TimesInstance, 1,
     Stored(4)},
    {QUORVANE_OBJECT_MEMBER(&StereoCrossChannel::mAdjust), "Adjust",
     StereoCrossDelayParameterDescriptors::AdjustInstance, 0, Stored(5)},
    {QUORVANE_OBJECT_MEMBER(&StereoCrossChannel::mTimeOver), "Time Over? >",
     TimeOverParameterDescriptor::Instance, 0, NotStored(), Object::Disabled},
    {QUORVANE_OBJECT_MEMBER(&StereoCrossChannel::mFeedback), "Feedback",
     PercentParameterDescriptor::SignedInstance, 15, Stored(2)},
};
// Stored numbers follow the message, not the row order: "Feedback" is the last row but field 2.
// "Time Over? >" has no stored field because DoProcessSubRate works it out from the synced length.
const EffectObjectParameterTable<StereoCrossChannel> StereoCrossChannel::kParameters{kRows};

// Values arrive in natural units and are kept as whole steps: 0.3 s becomes 3000 ten-thousandths,
// and an adjust of 2.5 % would become 250. lround, unlike a plain cast, keeps a float just below a
// step from dropping to the one beneath.
StereoCrossChannel::ChannelDelay(const char* name, float delayTime, int baseNote, float times, float adjust,
                                 int timeOver, float feedback)
    : ServerObject(name)
{
    // Registration comes first so that the values set below win over the row defaults: the right
    // channel starts at base note 2 and 3 times, where the rows say 4 and 1.
    kParameters.Register(*this);
    const auto set = [](IntParameter& parameter, int value)
    { parameter.SetValue(ParameterValue(value), ChangeTypeInternal, false); };
    set(mDelayTime, static_cast<int>(std::lround(delayTime * 10000.0f)));
    set(mBaseNote, baseNote);
    set(mTimes, static_cast<int>(std::lround(times)));
    set(mAdjust, static_cast<int>(std::lround(adjust * 100.0f)));
    set(mTimeOver, timeOver);
    set(mFeedback, static_cast<int>(std::lround(feedback)));
}

StereoCrossChannel::~ChannelDelay() = default;

void StereoCrossChannel::DoProcessSubRate(const ModulationSourceData* data,
                                          StereoCrossDelayAudioRateParams::EachChannelParams* words, int sync,
                                          int bpmQ14)
{
    float samples;
    // The free path leaves "Time Over? >" as it was. The descriptor's top of 2.73 s is 131040
    // samples, just below kMaxSyncedSamples.
    if (sync == BPMParameterDescriptors::Off)
        samples = EffectFixedPoint::SamplesFromTimeQ14(mDelayTime.GetValueWithModulationsQ14(data), 10000);
    else
    {
        // Both tempo sources count in hundredths of a BPM: the default "BPM" of 4000 is 4000 *
        // 16384 in Q14 and comes out as 40.
        const float tempo = sync == BPMParameterDescriptors::SystemTempo
                                ? EffectBPMMidi::GetMidiTempoBPM(data) / 100.0f
                                : static_cast<float>(bpmQ14) / 16384.0f / 100.0f;
        // The base note is taken as a whole number, while times and adjust keep their Q14 fraction
        // under modulation. A note too long for the line is cut to the limit, and length.over
        // carries that fact to the indicator.
        const EffectDelayUtil::LimitedLength length = EffectDelayUtil::Limit(
            DelayTimeParameterDescriptor<10000>::BPMParamsToDelayFloatCoef(
                tempo, mBaseNote.GetValueWithModulations(data), mTimes.GetValueWithModulationsQ14(data),
                mAdjust.GetValueWithModulationsQ14(data), 100.0f),
            kMaxSyncedSamples);
        EffectDelayUtil::SetTimeOver(mTimeOver, length.over);
        samples = length.samples;
    }
    // The limit of 131071 samples is 1073733632 in Q13, which still fits a signed 32-bit word.
    words->delay = EffectFixedPoint::FloatToFixed(samples, 13);
    words->feedback = EffectWord::Q31(mFeedback, data);
}

void StereoCrossChannel::Store(
    TavuProtocolMessage::StereoCrossDelayEffect_StereoCrossCommonParams& message) const
{
    kParameters.Store(*this, message);
}

void StereoCrossChannel::Recall(
    const TavuProtocolMessage::StereoCrossDelayEffect_StereoCrossCommonParams& message)
{
    kParameters.Recall(*this, message);
}

// Named, as in every effect source: the effects compile in batches.
namespace EffectStereoCrossDelayImpl
{
// Three adapters give the rows' conversion column one shape: parameter and data in, word out. High
// damping passes the parameter on whole; the other two first read it as a float.
int32_t StereoCrossHighDampingWord(const ModulatableIntParameterBase& parameter,
                                   const ModulationSourceData* data)
{
    return EffectDelayUtil::HighDampingWord(parameter, data);
}

int32_t StereoCrossLowDampingWord(const ModulatableIntParameterBase& parameter,
                                  const ModulationSourceData* data)
{
    return EffectDelayUtil::LowDampingWord(EffectDelayUtil::ValueFloat(parameter, data));
}

int32_t StereoCrossWidthWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectDelayUtil::StereoWidthWord(EffectDelayUtil::ValueFloat(parameter, data));
}

using StereoCrossBlock = StereoCrossDelayAudioRateParams;
// Byte offsets 24, 28, 32 and 36, which tell WriteParameterWords where the rows' words go. Taken
// from the struct, they follow any change of its layout.
constexpr int kStereoCrossTrim = offsetof(StereoCrossBlock, inputTrim);
constexpr int kStereoCrossHighDamping = offsetof(StereoCrossBlock, highDamping);
constexpr int kStereoCrossLowDamping = offsetof(StereoCrossBlock, lowDamping);
constexpr int kStereoCrossWidth = offsetof(StereoCrossBlock, stereoWidth);
} // namespace EffectStereoCrossDelayImpl

using namespace EffectStereoCrossDelayImpl;

// {member, name, descriptor, default, stored field, block offset, conversion, enablement}
const EffectParameterRow EffectStereoCrossDelay::kRows[] = {
    {EffectMember<&EffectStereoCrossDelay::mInputTrim>, "Input Trim", VolumeParameterDescriptor::Instance, 0,
     Stored(2), kStereoCrossTrim, &EffectWord::LevelQ31},
    {EffectMember<&EffectStereoCrossDelay::mStereoCross>, "Stereo/Cross",
     StereoCrossDelayParameterDescriptors::ModeInstance, StereoCrossDelayModeStereo, Stored(3)},
    {EffectMember<&EffectStereoCrossDelay::mTempoSync>, "Tempo Sync",
     BPMParameterDescriptors::BPMMidiSwitchInstance, 0, Stored(7)},
    {EffectMember<&EffectStereoCrossDelay::mBPM>, "BPM", BPMParameterDescriptors::BPMInstance, 4000,
     Stored(8)},
    // "Left Channel" (9) and "Right Channel" (10) sit here among the children.
    {EffectMember<&EffectStereoCrossDelay::mHighDamping>, "High Damping",
     PercentParameterDescriptor::UnsignedInstance, 0, Stored(4), kStereoCrossHighDamping,
     &StereoCrossHighDampingWord},
    {EffectMember<&EffectStereoCrossDelay::mLowDamping>, "Low Damping",
     PercentParameterDescriptor::UnsignedInstance, 0, Stored(5), kStereoCrossLowDamping,
     &StereoCrossLowDampingWord},
    {EffectMember<&EffectStereoCrossDelay::mStereoWidth>, "Stereo Width",
     PercentParameterDescriptor::SignedInstance, 100, Stored(6), kStereoCrossWidth, &StereoCrossWidthWord},
    {EffectMember<&EffectStereoCrossDelay::mSmoothing>, "Delay Time Smoothing",
     BoolParameterDescriptor::NonModulatableInstance, 0, Stored(11)},
    {EffectMember<&EffectStereoCrossDelay::mSmoothingRate>, "Smoothing Rate",
     PercentParameterDescriptor::UnsignedInstance, 100, Stored(12), EffectParameterRow::kNoWord, nullptr,
     Object::Disabled},
};
// Rows without an offset are read by hand in DoProcessSubRate: "Stereo/Cross" fills a byte, sync
// and "BPM" steer the channels, and the two smoothing rows share one word.
const EffectParameterTable EffectStereoCrossDelay::kParameters{kRows};

EffectStereoCrossDelay::EffectStereoCrossDelay(const EffectSlotConfiguration& configuration,
                                               const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 50, FeatureAll),
      mLeft("Left Channel", 0.3f, 4, 1.0f, 0.0f, 0, 15.0f),
      mRight("Right Channel", 0.3f, 2, 3.0f, 0.0f, 0, 15.0f)
{
    RegisterParameters();
    // Both inserts look up "High Damping" afresh. The first takes its place and pushes it one on,
    // so the second lands between the left channel and "High Damping".
    AddChildObject(&mLeft, GetIndexOfChildObject(&mHighDamping));
    AddChildObject(&mRight, GetIndexOfChildObject(&mHighDamping));
    // Brings the enabled states in line with the default sync mode. The smoothing rate needs no
    // such call, since its row starts it disabled to match smoothing off.
    ChangeEnabled();
}

EffectStereoCrossDelay::~EffectStereoCrossDelay()
{
    // The channels are members: they leave the child list before they go.
    RemoveChildObject(GetIndexOfChildObject(&mRight), 1, false);
    // Members are destroyed after this body but before the base class, whose child list would
    // otherwise still point at the dead channels.
    RemoveChildObject(GetIndexOfChildObject(&mLeft), 1, false);
}

void EffectStereoCrossDelay::DoProcessSubRate(const ModulationSourceData* data,
                                              EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<StereoCrossDelayAudioRateParams*>(block);
    // Mode and sync are read without the modulation data, so a route does not reach them here,
    // while "BPM" below takes its modulation.
    p->cross = mStereoCross.GetInt() == StereoCrossDelayModeCross ? 1 : 0;
    const int sync = mTempoSync.GetInt();
    const int bpmQ14 = mBPM.GetValueWithModulationsQ14(data);
    mLeft.DoProcessSubRate(data, &p->left, sync, bpmQ14);
    mRight.DoProcessSubRate(data, &p->right, sync, bpmQ14);
    WriteParameterWords(data, block);
    p->smoothing = EffectDelayUtil::SmoothingWord(mSmoothing.GetBool(), mSmoothingRate, data);
}

void EffectStereoCrossDelay::Store(TavuProtocolMessage::StereoCrossDelayEffect& message) const
{
    StoreParameters(message);
    mLeft.Store(*message.mutable_left_params());
    mRight.Store(*message.mutable_right_params());
}

void EffectStereoCrossDelay::Recall(const TavuProtocolMessage::StereoCrossDelayEffect& message)
{
    RecallParameters(message);
    // For an absent sub-message protobuf returns a default instance, so the channel can read it
    // without a presence check.
    mLeft.Recall(message.left_params());
    mRight.Recall(message.right_params());
}

void EffectStereoCrossDelay::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    if (child == &mTempoSync)
        ChangeEnabled();
    else if (child == &mSmoothing)
        EffectDelayUtil::ChangeSmoothingEnabled(mSmoothing, mSmoothingRate);
}

void EffectStereoCrossDelay::ChangeEnabled()
{
    // The groups go in this order: free times, note lengths with their adjust, and the tempo. With
    // sync off the last two are disabled.
    EffectDelayUtil::ChangeEnabled(mTempoSync.GetInt(), {{&mLeft.mDelayTime, &mRight.mDelayTime},
                                                         {&mLeft.mBaseNote, &mLeft.mTimes, &mLeft.mAdjust,
                                                          &mRight.mBaseNote, &mRight.mTimes, &mRight.mAdjust},
                                                         &mBPM});
}
} // namespace Quorvane
