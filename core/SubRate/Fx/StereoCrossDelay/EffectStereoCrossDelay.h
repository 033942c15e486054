/*
 * Lays out a 48-byte parameter block and declares the two-channel delay effect that fills it on a
 * tick. The effect owns two ChannelDelay children of one class and passes them their own part of
 * the block, together with the sync mode and tempo, which belong to the effect and are shared by
 * both. Its other parameters sit in its own table.
 */
#pragma once

#include "Object/ServerObject.h"
#include "SubRate/Fx/EffectObjectParameterTable.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/StereoCrossDelay/StereoCrossDelayEffect.pb.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
// The effect casts the base block to this type and its rows write at offsets into it, so field
// order and sizes matter. The asserts below pin them, and a layout change stops the build until
// they are updated too.
struct StereoCrossDelayAudioRateParams
{
    struct EachChannelParams
    {
        int32_t delay;    // samples at 48 kHz, Q13
        int32_t feedback; // Q31
    };

    int32_t wetGain;
    int32_t dryGain;
    EachChannelParams left;
    EachChannelParams right;
    int32_t inputTrim; // linear gain, Q31
    int32_t highDamping;
    int32_t lowDamping;
    int32_t stereoWidth;
    uint8_t cross; // 0 "Stereo", 1 "Cross"
    // Bytes 41 to 43 fill the gap up to the 4-byte word at 44. DoProcessSubRate leaves them
    // untouched, and a test checks that they keep their old content.
    uint8_t unwritten41[3];
    int32_t smoothing; // 0x7FFFFFFF off, else the rate in Q16
};
static_assert(sizeof(StereoCrossDelayAudioRateParams) == 48);
static_assert(offsetof(StereoCrossDelayAudioRateParams, left) == 8);
static_assert(offsetof(StereoCrossDelayAudioRateParams, right) == 16);
static_assert(offsetof(StereoCrossDelayAudioRateParams, inputTrim) == 24);
static_assert(offsetof(StereoCrossDelayAudioRateParams, cross) == 40);
static_assert(offsetof(StereoCrossDelayAudioRateParams, smoothing) == 44);

// A left and a right delay line, each free or an adjusted note length of a
// tempo with its own feedback, routed straight or crossed.
class EffectStereoCrossDelay
    : public ParameterTableEffect<EffectStereoCrossDelay, TavuProtocolMessage::StereoCrossDelayEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 72;
    // The longest delay a channel's line holds (about 2.73 s).
    static constexpr float kMaxSyncedSamples = 131071.0f;

    // One channel as a child object with its own parameters and its own stored sub-message. The
    // effect calls its DoProcessSubRate, Store and Recall, and is a friend because it enables and
    // disables the channel's parameters by address.
    class ChannelDelay : public ServerObject
    {
      public:
        ChannelDelay(const char* name, float delayTime, int baseNote, float times, float adjust, int timeOver,
                     float feedback);
        ~ChannelDelay() override;

        // The channel's two words at the sync mode and the "BPM" value in Q14.
        void DoProcessSubRate(const ModulationSourceData* data,
                              StereoCrossDelayAudioRateParams::EachChannelParams* words, int sync,
                              int bpmQ14);
        void Store(TavuProtocolMessage::StereoCrossDelayEffect_StereoCrossCommonParams& message) const;
        void Recall(const TavuProtocolMessage::StereoCrossDelayEffect_StereoCrossCommonParams& message);

        static const EffectObjectParameterTable<ChannelDelay> kParameters;

      private:
        friend class EffectStereoCrossDelay;

        // Ten-thousandths of a second: 3000 is 0.3 s.
        IntParameter mDelayTime;
        IntParameter mBaseNote;
        IntParameter mTimes;
        // Hundredths of a percent: 250 lengthens a synced note by 2.5 %.
        IntParameter mAdjust;
        // A result, not a setting: DoProcessSubRate updates it in the synced modes, and it is 1
        // when the note was cut to the limit.
        IntParameter mTimeOver;
        IntParameter mFeedback;

        static const EffectObjectParameterRow<ChannelDelay> kRows[];
    };

    EffectStereoCrossDelay(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectStereoCrossDelay() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void Store(TavuProtocolMessage::StereoCrossDelayEffect& message) const override;
    void Recall(const TavuProtocolMessage::StereoCrossDelayEffect& message) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    static const EffectParameterTable kParameters;

  private:
    void ChangeEnabled();

    IntParameter mInputTrim;
    IntParameter mStereoCross;
    IntParameter mTempoSync;
    IntParameter mBPM;
    ChannelDelay mLeft;
    ChannelDelay mRight;
    IntParameter mHighDamping;
    IntParameter mLowDamping;
    IntParameter mStereoWidth;
    BoolParameter mSmoothing;
    IntParameter mSmoothingRate;

    static const EffectParameterRow kRows[];
};

using EffectAlgorithmStereoCrossDelay = EffectAlgorithm<EffectStereoCrossDelay>;
} // namespace Quorvane
