/*
 * Declares the four-band modulated delay and the block it fills for the audio-rate code on every
 * sub-rate tick. The effect owns the trim, the crossover frequencies, the smoothing and four band
 * objects, and hands each band the whole block. Per-band values lie in parallel arrays, so a band
 * writes one element of each instead of one contiguous record. The asserts pin that layout,
 * because the table and the tests address it by byte offset.
 */
#pragma once

#include "SubRate/Components/EffectOwnLfo/EffectLfoAudioRateParams.h"
#include "SubRate/Components/EffectOwnLfo/EffectOwnLfo.h"
#include "SubRate/Fx/EffectObjectParameterTable.h"
#include "SubRate/Fx/MultibandModDelay/MultibandModDelayEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
// The numbers are the parameter's values. The block's inputCrossover flag turns them round: 0 here
// is written as 1.
enum InputSource
{
    InputSourceCrossover = 0,
    InputSourceDirect = 1,
};

// Each value is the zero-based band index and goes into the block as it is. A band may name any
// band, and several may name the same one.
enum FeedbackSource
{
    FeedbackSourceBand1 = 0,
    FeedbackSourceBand2 = 1,
    FeedbackSourceBand3 = 2,
    FeedbackSourceBand4 = 3,
};

// 12 words, 8 single bytes, 7 arrays of 4 words, four LFO records of 20 bytes and a last word: 48
// + 8 + 112 + 80 + 4 = 252 bytes.
struct MultibandModDelayAudioRateParams
{
    static constexpr int kNumBands = 4;

    int32_t wetGain;
    int32_t dryGain;
    int32_t inputTrim;                 // linear gain, Q31
    // In the three crossover arrays, index 0 is Frequency 1-2, 1 is Frequency 2-3 and 2 is
    // Frequency 3-4.
    int32_t crossoverLow[3];           // t / (1 + t), Q31
    int32_t crossoverHigh[3];          // 1 / (1 + t), Q31
    int32_t crossoverAllpass[3];       // (t - 1) / (1 + t), Q31
    // The two byte arrays fill exactly two words, so feedback starts aligned at 56 without
    // padding.
    uint8_t inputCrossover[kNumBands]; // 1 for "Crossover", 0 for "Direct"
    uint8_t feedbackSource[kNumBands]; // band index 0..3
    int32_t feedback[kNumBands];       // Q31
    int32_t highDamping[kNumBands];
    // Negative, Q31: from -1 at 0 % to -0.5 at 100 %.
    int32_t lowDamping[kNumBands];
    int32_t leftGain[kNumBands]; // Q31
    int32_t rightGain[kNumBands];
    // The longest time, 1.2 s, is 57600 samples or 943718400 in Q14, which fits a signed word.
    int32_t time[kNumBands];  // samples at 48 kHz, Q14
    int32_t depth[kNumBands]; // samples, Q14
    EffectLfoBaseAudioRateParams lfo[kNumBands];
    // With smoothing on, the word runs from 0x10000 (1.0) at a rate of 0 % to 0x150000 (21.0) at
    // 100 %.
    int32_t smoothing; // 0x7FFFFFFF off, else the rate in Q16
};
// Moving or resizing a field stops the build here instead of silently shifting every word behind
// it.
static_assert(sizeof(MultibandModDelayAudioRateParams) == 252);
static_assert(offsetof(MultibandModDelayAudioRateParams, crossoverLow) == 12);
static_assert(offsetof(MultibandModDelayAudioRateParams, crossoverHigh) == 24);
static_assert(offsetof(MultibandModDelayAudioRateParams, crossoverAllpass) == 36);
static_assert(offsetof(MultibandModDelayAudioRateParams, inputCrossover) == 48);
static_assert(offsetof(MultibandModDelayAudioRateParams, feedbackSource) == 52);
static_assert(offsetof(MultibandModDelayAudioRateParams, feedback) == 56);
static_assert(offsetof(MultibandModDelayAudioRateParams, highDamping) == 72);
static_assert(offsetof(MultibandModDelayAudioRateParams, lowDamping) == 88);
static_assert(offsetof(MultibandModDelayAudioRateParams, leftGain) == 104);
static_assert(offsetof(MultibandModDelayAudioRateParams, rightGain) == 120);
static_assert(offsetof(MultibandModDelayAudioRateParams, time) == 136);
static_assert(offsetof(MultibandModDelayAudioRateParams, depth) == 152);
static_assert(offsetof(MultibandModDelayAudioRateParams, lfo) == 168);
static_assert(offsetof(MultibandModDelayAudioRateParams, smoothing) == 248);

// Four modulated delay bands behind a three-way first-order crossover.
class EffectMultibandModDelay
    : public ParameterTableEffect<EffectMultibandModDelay, TavuProtocolMessage::MultibandModDelayEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 46;

    // One band: its delay line's input, feedback, damping, level, pan and LFO.
    class ModDelayBand : public ServerObject
    {
      public:
        // The time is in seconds, the pan runs from -100 to 100 and the LFO frequency is in hertz;
        // bandIndex must be 0 to 3.
        ModDelayBand(const char* name, float lfoFrequency, float timeSeconds, float pan, int feedbackSource,
                     int bandIndex);
        ~ModDelayBand() override;

        // Writes the band's share of the whole block.
        virtual void DoProcessSubRate(const ModulationSourceData* data,
                                      MultibandModDelayAudioRateParams* block);
        void Store(TavuProtocolMessage::MultibandModDelayEffect::OneBandParams& message) const;
        void Recall(const TavuProtocolMessage::MultibandModDelayEffect::OneBandParams& message);

        int GetBandIndex() const { return mBandIndex; }
        EffectLfoBase& GetLfo() { return mLfo; }

        // The band's gains of a linear level g at a pan of -100..100.
        struct Gains
        {
            float left;
            float right;
        };
        static Gains PanGains(float g, int pan);
        // The low-damping coefficient word of a percentage.
        static int32_t LowDampingWord(int percent);
        // The LFO depth in samples, Q14, of a depth in Q14 of tenths of a percent.
        static int32_t DepthWord(int32_t depthQ14);

        static const EffectObjectParameterTable<ModDelayBand> kParameters;

      private:
        // Selects the element in every per-band array of the block. It is not checked against
        // kNumBands, and an index outside 0 to 3 would write into neighbouring fields.
        const int mBandIndex;
        IntParameter mInputSource;
        // In 1/10000 s, 0 to 12000.
        IntParameter mTime;
        IntParameter mPan;
        IntParameter mFeedbackSource;
        IntParameter mFeedback;
        IntParameter mHighDamping;
        IntParameter mLowDamping;
        // Must keep a descriptor of the minus-infinity gain kind, because the level calculation
        // casts to it without a check.
        IntParameter mOutputLevel;
        // In tenths of a percent; 1000 is full depth.
        IntParameter mLfoDepth;
        EffectLfoBase mLfo;

        static const EffectObjectParameterRow<ModDelayBand> kRows[];
    };

    EffectMultibandModDelay(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectMultibandModDelay() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void Store(TavuProtocolMessage::MultibandModDelayEffect& message) const override;
    void Recall(const TavuProtocolMessage::MultibandModDelayEffect& message) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    static const EffectParameterTable kParameters;

    // The index is 0 to 3 and is not checked.
    ModDelayBand& GetBand(int index) { return mBands[index]; }

  private:
    IntParameter mInputTrim;
    IntParameter mFrequency12;
    IntParameter mFrequency23;
    IntParameter mFrequency34;
    // Members, not heap objects: the constructor inserts them among the children and the
    // destructor takes them out again.
    ModDelayBand mBands[MultibandModDelayAudioRateParams::kNumBands];
    BoolParameter mSmoothing;
    IntParameter mSmoothingRate;

    static const EffectParameterRow kRows[];
};

using EffectAlgorithmMultibandModDelay = EffectAlgorithm<EffectMultibandModDelay>;
} // namespace Quorvane
