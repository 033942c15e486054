#pragma once

#include "SubRate/Components/EffectOwnLfo/EffectLfoAudioRateParams.h"
#include "SubRate/Components/EffectOwnLfo/EffectOwnLfo.h"
#include "SubRate/Fx/EffectObjectParameterTable.h"
#include "SubRate/Fx/MultitapChorusDelay/MultitapChorusDelayEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
enum MultitapChorusDelayTapStatus
{
    MultitapTapAlwaysOn = 0,
    MultitapTapAlwaysOff = 1,
    MultitapTapOnToOff = 2,
    MultitapTapOffToOn = 3,
};

struct MultitapChorusDelayAudioRateParams
{
    static constexpr int kNumTaps = 6;
    using Tap = int;

    int32_t wetGain;
    int32_t dryGain;
    int32_t fixed8;              // 0x40000000
    uint32_t phase[kNumTaps];    // a fraction of one LFO cycle, scaled to 2^32
    int32_t delay[kNumTaps];     // samples at 48 kHz, Q12
    int32_t depth[kNumTaps];     // samples, Q12
    int32_t leftGain[kNumTaps];  // Q31
    int32_t rightGain[kNumTaps]; // Q31
    int32_t feedback;            // Q31
    int32_t statusWeight[kNumTaps];
    int32_t statusBase[kNumTaps];
    int32_t feedbackModulation; // the feedback's route sum, Q31
    EffectLfoBaseAudioRateParams lfo;
    int32_t smoothing; // 0x7FFFFFFF off, else the rate in Q16

    // The words every call starts from (bytes 8 on).
    void Initialize();
};
static_assert(sizeof(MultitapChorusDelayAudioRateParams) == 212);
static_assert(offsetof(MultitapChorusDelayAudioRateParams, phase) == 12);
static_assert(offsetof(MultitapChorusDelayAudioRateParams, delay) == 36);
static_assert(offsetof(MultitapChorusDelayAudioRateParams, depth) == 60);
static_assert(offsetof(MultitapChorusDelayAudioRateParams, leftGain) == 84);
static_assert(offsetof(MultitapChorusDelayAudioRateParams, rightGain) == 108);
static_assert(offsetof(MultitapChorusDelayAudioRateParams, feedback) == 132);
static_assert(offsetof(MultitapChorusDelayAudioRateParams, statusWeight) == 136);
static_assert(offsetof(MultitapChorusDelayAudioRateParams, statusBase) == 160);
static_assert(offsetof(MultitapChorusDelayAudioRateParams, feedbackModulation) == 184);
static_assert(offsetof(MultitapChorusDelayAudioRateParams, lfo) == 188);
static_assert(offsetof(MultitapChorusDelayAudioRateParams, smoothing) == 208);

// Six taps of one delay line, swept by one LFO with spread phases; the
// first tap feeds back, and a tap can switch by the feedback's modulation.
class EffectMultitapChorusDelay
    : public ParameterTableEffect<EffectMultitapChorusDelay, TavuProtocolMessage::MultitapChorusDelayEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 48;

    class TapCommonParameters : public ServerObject
    {
      public:
        TapCommonParameters();

        void Initialize(const char* name, float delaySeconds, float depthPercent, float levelDb, float pan,
                        int status);
        virtual void Process(MultitapChorusDelayAudioRateParams::Tap tap, const ModulationSourceData* data,
                             MultitapChorusDelayAudioRateParams* block);
        virtual void SetChildrenEnabled(bool enabled);
        // Delay 0, depth 0, -10.0 dB, pan 0, "Always On", no routes.
        void Reset();
        void Store(TavuProtocolMessage::MultitapChorusDelayTapCommon& message) const;
        void Recall(const TavuProtocolMessage::MultitapChorusDelayTapCommon& message);

        // {base, modulation weight} by status.
        static const int32_t lmoddata[4][2];
        // Samples, Q12, of a depth in Q14 of percent.
        static int32_t DepthWord(int32_t depthQ14);

        static const EffectObjectParameterTable<TapCommonParameters> kParameters;

      private:
        IntParameter mDelay;
        IntParameter mDepth;
        IntParameter mLevel;
        IntParameter mPan;
        IntParameter mStatus;

        static const EffectObjectParameterRow<TapCommonParameters> kRows[];
    };

    EffectMultitapChorusDelay(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectMultitapChorusDelay() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void Store(TavuProtocolMessage::MultitapChorusDelayEffect& message) const override;
    void Recall(const TavuProtocolMessage::MultitapChorusDelayEffect& message) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;
    void ChangeEnabled();

    static const EffectParameterTable kParameters;

    TapCommonParameters& GetTap(int index) { return mTaps[index]; }
    EffectLfoBase& GetLfo() { return mLfo; }

  private:
    TapCommonParameters mTaps[MultitapChorusDelayAudioRateParams::kNumTaps];
    IntParameter mFeedback;
    BoolParameter mUseSixTaps;
    EffectLfoBase mLfo;
    BoolParameter mSmoothing;
    IntParameter mSmoothingRate;

    static const EffectParameterRow kRows[];
};

using EffectAlgorithmMultitapChorusDelay = EffectAlgorithm<EffectMultitapChorusDelay>;
} // namespace Quorvane
