#pragma once

#include "Parameter/ScaledValueParameterDescriptor.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/Fx/EffectGainReductionMeter.h"
#include "SubRate/Fx/MultibandCompressor/MultibandCompressorEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct MultibandCompressorAudioRateParams
{
    static constexpr int kNumBands = 4;

    int32_t wetGain;
    int32_t dryGain;
    int32_t unused8;
    int32_t outputGain;                  // Q21
    int32_t knee;                        // Q31 fraction
    int32_t slope;                       // 0..3
    int32_t crossover[3];                // grid indices
    int32_t inverseThreshold[kNumBands]; // Q16
    int32_t range[kNumBands];            // dB, Q21
    int32_t firstTime[kNumBands];        // 1 - c, Q31: attack when the range is above 0, else release
    int32_t secondTime[kNumBands];       // the other one
    uint8_t solo[kNumBands];
    int32_t gain[kNumBands];    // 10 x linear gain, Q21
    int32_t bandOff[kNumBands]; // Q21 1.0 when the band is off
    PeakLevelMeterAudioRateParams meter[kNumBands];
};
static_assert(sizeof(MultibandCompressorAudioRateParams) == 144);
static_assert(offsetof(MultibandCompressorAudioRateParams, outputGain) == 12);
static_assert(offsetof(MultibandCompressorAudioRateParams, crossover) == 24);
static_assert(offsetof(MultibandCompressorAudioRateParams, inverseThreshold) == 36);
static_assert(offsetof(MultibandCompressorAudioRateParams, range) == 52);
static_assert(offsetof(MultibandCompressorAudioRateParams, firstTime) == 68);
static_assert(offsetof(MultibandCompressorAudioRateParams, secondTime) == 84);
static_assert(offsetof(MultibandCompressorAudioRateParams, solo) == 100);
static_assert(offsetof(MultibandCompressorAudioRateParams, gain) == 104);
static_assert(offsetof(MultibandCompressorAudioRateParams, bandOff) == 120);
static_assert(offsetof(MultibandCompressorAudioRateParams, meter) == 136);

struct MultibandCompressorAudioRateStatus
{
    PeakLevelMeterAudioRateStatus band[MultibandCompressorAudioRateParams::kNumBands]; // gain: signed Q12
};
static_assert(sizeof(MultibandCompressorAudioRateStatus) == 16);

// The crossover frequencies: grid indices whose frequencies follow fixed
// steps. Grid 0: 40..240 Hz; grid 1: 100..6000 Hz; grid 2: 2000..16000 Hz.
class CrossoverFrequencyConversions
{
  public:
    CrossoverFrequencyConversions() = delete;

    static constexpr int kNumGrids = 3;
    static int GetMaxIndex(int grid);
    // 0 Hz for an index outside its grid.
    static int IndexToFrequency(int grid, int index);
    // Index 0 for a frequency outside its grid, NaN or an infinity; the
    // range is tested on the value itself, the step on its whole part.
    static int FrequencyToIndex(int grid, float hertz);
};

class CrossoverFrequencyParameterTextConverter : public ParameterTextConverter
{
  public:
    explicit constexpr CrossoverFrequencyParameterTextConverter(int grid) : mGrid(grid) {}
    // The frequency as a whole number.
    std::string ConvertValueToText(int value) const override;
    // Text entry is refused by the descriptor; this answers index 0.
    int ConvertTextToValue(const std::string& text) const override;

  private:
    int mGrid;
};

class CrossoverFrequencyParameterStorageConverter : public ParameterStorageConverter
{
  public:
    explicit constexpr CrossoverFrequencyParameterStorageConverter(int grid) : mGrid(grid) {}
    // The frequency in Hz as a float.
    ParameterValue ConvertValueToStorage(const ParameterDescriptor& descriptor,
                                         const ParameterValue& value) const override;
    // A value that is not a float reads as index 0.
    ParameterValue ConvertValueFromStorage(const ParameterDescriptor& descriptor,
                                           const ParameterValue& stored) const override;

  private:
    int mGrid;
};

// A grid index, shown and stored as its frequency; text cannot set it.
class CrossoverFrequencyParameterDescriptor : public BasicParameterDescriptor
{
  public:
    CrossoverFrequencyParameterDescriptor(const char* name, int grid);

    std::string GetUnitText() const override { return "Hz"; }
    // Refused: a null value.
    ParameterValue ConvertTextToValue(const std::string& text) const override;

    int GetGrid() const { return mGrid; }

  private:
    int mGrid;
    CrossoverFrequencyParameterTextConverter mTextConverter;
    CrossoverFrequencyParameterStorageConverter mStorageConverter;
};

enum CrossoverSlope
{
    CrossoverSlope6 = 0,
    CrossoverSlope12 = 1,
    CrossoverSlope18 = 2,
    CrossoverSlope24 = 3,
    NumCrossoverSlopes
};

// Stored as their index; any other stored number reads as "12 dB/oct".
inline constexpr StringListTable<TavuProtocolMessage::MultibandCompressorEffect_CrossoverSlope,
                                 CrossoverSlope, NumCrossoverSlopes, CrossoverSlope12>
    kCrossoverSlopeList{{"6 dB/oct", "12 dB/oct", "18 dB/oct", "24 dB/oct"}};
using CrossoverSlopeParameterDescriptor = StringListParameterDescriptor<kCrossoverSlopeList>;

// The knee as a fraction 0.00 to 0.75 in hundredths: "Soft" at the bottom,
// "Hard" at the top.
class AdjustKneeParameterDescriptor : public ScaledValueParameterDescriptor<100>
{
  public:
    class TextConverter : public DecimalNumberParameterTextConverter
    {
      public:
        explicit constexpr TextConverter(int hard)
            : DecimalNumberParameterTextConverter(100, false), mHard(hard)
        {
        }
        std::string ConvertValueToText(int value) const override;
        int ConvertTextToValue(const std::string& text) const override;

      private:
        int mHard;
    };

    AdjustKneeParameterDescriptor(const char* name, float maximum);

  private:
    TextConverter mTextConverter;
};

// Four bands split at three crossovers, each compressed (or, with a range
// above 0 dB, expanded) on its own, with a bipolar meter per band.
class EffectMultibandCompressor
    : public ParameterTableEffect<EffectMultibandCompressor, TavuProtocolMessage::MultibandCompressorEffect>,
      public Object::Listener
{
  public:
    static constexpr EffectAlgorithmType kType = 44;
    static constexpr int kNumBands = MultibandCompressorAudioRateParams::kNumBands;

    class CompressorBand : public ServerObject
    {
      public:
        CompressorBand(const char* name, float thresholdDb, float gainDb, float rangeDb, float attackMs,
                       float releaseMs, int index);
        ~CompressorBand() override;

        // Sub-rate: the band's words and its meter.
        virtual void DoProcessSubRate(const ModulationSourceData* data, MultibandCompressorAudioRateParams* p,
                                      const MultibandCompressorAudioRateStatus* status);
        void HandleChildValueChanged(Object* child, ChangeType changeType) override;
        // Threshold to release only while the band is on and no other band
        // is soloed over it.
        void ChangeEnabled();

        void Store(TavuProtocolMessage::MultibandCompressorEffect_OneBandParams& message) const;
        void Recall(const TavuProtocolMessage::MultibandCompressorEffect_OneBandParams& message);

        void SetOtherSolo(bool otherSolo) { mOtherSolo = otherSolo; }
        IntParameter& GetSolo() { return mSolo; }
        MonoEffectBipolarGainReductionMeter& GetMeter() { return mMeter; }

      private:
        const int mIndex;
        bool mOtherSolo = false;
        IntParameter mEnable;
        IntParameter mSolo;
        IntParameter mThreshold;
        IntParameter mRange;
        IntParameter mAttack;
        IntParameter mRelease;
        IntParameter mGain;
        MonoEffectBipolarGainReductionMeter mMeter;
    };

    EffectMultibandCompressor(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectMultibandCompressor() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block,
                          const EffectBaseAudioRateStatus* status) override;
    void Store(TavuProtocolMessage::MultibandCompressorEffect& message) const override;
    void Recall(const TavuProtocolMessage::MultibandCompressorEffect& message) override;
    void DoEnable() override;
    void DoDisable() override;
    void ObjectValueChanged(Object* object) override;

    // Tells each band whether another band is soloed, then runs its rule.
    void ChangeEnabled();

    CompressorBand& GetBand(int index) { return *mBands[index]; }

    static const EffectParameterTable kParameters;

  private:
    IntParameter mFrequency12;
    IntParameter mFrequency23;
    IntParameter mFrequency34;
    IntParameter mSlope;
    CompressorBand mBand1;
    CompressorBand mBand2;
    CompressorBand mBand3;
    CompressorBand mBand4;
    CompressorBand* const mBands[kNumBands];
    IntParameter mKnee;
    IntParameter mOutputGain;

    static const EffectParameterRow kRows[];
};

using EffectAlgorithmMultibandCompressor = EffectAlgorithm<EffectMultibandCompressor>;
} // namespace Quorvane
