#pragma once

#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/ParameterDescriptor.h"
#include "SubRate/Fx/BassAmp/BassAmpCoeffs.h"
#include "SubRate/Fx/BassAmp/BassAmpEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/Util/EQUtil.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
// The bass amp models, numbered as stored.
enum class AmpType : int
{
    LaStudio = 0,
    JazzCombo = 1,
    GoldPanel = 2,
    Scooped = 3,
    Valve2 = 4,
    Valve = 5,
    Classic = 6,
    StudioCombo = 7,
    JexRm100 = 8,
    UkMajor = 9,
};
inline constexpr int kNumBassAmpTypes = 10;

struct BassAmpAudioRateParams
{
    // The cabinet models, numbered as stored.
    enum Source : uint8_t
    {
        La4x10 = 0,
        Modern4x10 = 1,
        Metal4x10 = 2,
        Classic8x10 = 3,
        Uk4x12 = 4,
        Studio1x15 = 5,
        Jazz1x15 = 6,
        Rm2x15 = 7,
        Us2x15 = 8,
        Uk4x15 = 9,
        La1x18 = 10,
        Combi = 11,
        NumSources = 12,
    };

    int32_t wetGain;
    int32_t dryGain;
    int32_t modelWord8;
    int32_t bassAmount;   // Q31
    int32_t middleAmount; // Q31, or the model's middle word (models 8, 9)
    int32_t trebleAmount; // Q31
    int32_t modelWord24;
    int32_t presenceAmount; // Q31
    int32_t volume;         // Q31 linear
    uint8_t inputHighPassOn;
    uint8_t padding37[3];
    int32_t middleLevel;   // Q31
    int32_t driveMantissa; // the drive gain x 2^(31 - driveExponent)
    uint8_t driveStage;
    uint8_t padding49[3];
    int32_t cabinetLevel;
    uint8_t cabinetOn;
    uint8_t padding57[3];
    int32_t driveExponent;
    int32_t modelWord64;
    FirstOrderFilterCoeffs inputHighPass;
    FirstOrderFilterCoeffs bass;
    BiquadFilterCoeffs middle;
    FirstOrderFilterCoeffs treble;
    BiquadFilterCoeffs fixedBands[4];
    uint8_t cabinetType;
    uint8_t padding237[3];
};
static_assert(sizeof(BassAmpAudioRateParams) == 240);
static_assert(offsetof(BassAmpAudioRateParams, modelWord8) == 8);
static_assert(offsetof(BassAmpAudioRateParams, presenceAmount) == 28);
static_assert(offsetof(BassAmpAudioRateParams, volume) == 32);
static_assert(offsetof(BassAmpAudioRateParams, inputHighPassOn) == 36);
static_assert(offsetof(BassAmpAudioRateParams, middleLevel) == 40);
static_assert(offsetof(BassAmpAudioRateParams, driveStage) == 48);
static_assert(offsetof(BassAmpAudioRateParams, cabinetLevel) == 52);
static_assert(offsetof(BassAmpAudioRateParams, cabinetOn) == 56);
static_assert(offsetof(BassAmpAudioRateParams, driveExponent) == 60);
static_assert(offsetof(BassAmpAudioRateParams, modelWord64) == 64);
static_assert(offsetof(BassAmpAudioRateParams, inputHighPass) == 68);
static_assert(offsetof(BassAmpAudioRateParams, bass) == 84);
static_assert(offsetof(BassAmpAudioRateParams, middle) == 100);
static_assert(offsetof(BassAmpAudioRateParams, treble) == 124);
static_assert(offsetof(BassAmpAudioRateParams, fixedBands) == 140);
static_assert(offsetof(BassAmpAudioRateParams, cabinetType) == 236);

// "Amp Type": the ten bass amp models.
class BassAmpParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    using StorageConverter = StringListTable<TavuProtocolMessage::BassAmpEffect_Type, int, kNumBassAmpTypes>;

    BassAmpParameterDescriptor();

    static constexpr const char* kNames[] = {"LA Studio", "Jazz Combo", "Gold Panel", "Scooped",
                                             "Valve 2",   "Valve",      "Classic",    "Studio Combo",
                                             "JEX RM100", "UK Major"};
    static const StorageConverter sStorageConverter;
};

// "Cabinet Type": the twelve bass cabinets.
class BassAmpParameterDescriptor2 : public FixedStringListParameterDescriptor
{
  public:
    static constexpr int kNumCabinets = BassAmpAudioRateParams::NumSources;
    using StorageConverter = StringListTable<TavuProtocolMessage::BassAmpEffect_cabType, int, kNumCabinets>;

    BassAmpParameterDescriptor2();

    static constexpr const char* kNames[] = {"LA - 4x10",      "Modern - 4x10",    "Metal - 4x10",
                                             "Classic - 8x10", "UK - 4x12",        "Studio - 1x15",
                                             "Jazz - 1x15",    "JEX RM100 - 2x15", "US - 2x15",
                                             "UK - 4x15",      "LA - 1x18",        "Combi - 1x12 & 1x18"};
    static const StorageConverter sStorageConverter;
};

// One peaking band of the tone stack: centre, width, gain.
struct BassAmpPeqBand
{
    float hz;
    float width;
    float gainDb;
};

// The bass amp: ten amp models with a bass, middle, treble and presence
// tone stack, a selectable middle range, drive on three models, a volume
// and one of twelve cabinets.
class EffectBassAmp : public ParameterTableEffect<EffectBassAmp, TavuProtocolMessage::BassAmpEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 8;
    static constexpr int kNumMidRangeTypes = 5;
    static constexpr int kNumCurvePoints = kToneCurvePoints;
    static constexpr int kNumFixedBands = 4;
    // Models 0..7 shape their tone with shelves and the middle table;
    // models 8 and 9 have a tone stack of their own.
    static constexpr int kNumShelfModels = 8;

    struct Model
    {
        int32_t word8;
        int32_t driveFactor;
        int32_t word24;
        float lowShelfHz;
        float lowShelfGainDb[2]; // below 50 %, from 50 %
        float highShelfHz;
        float highShelfGainDb[2];
    };
    struct ToneStack
    {
        float middleHz;
        int32_t middleWord;
        float trebleHighPassHz;
        bool trebleSquared;
        float bassCurve[kNumCurvePoints];
    };

    static const Model kModels[kNumBassAmpTypes];
    static const ToneStack kToneStacks[kNumBassAmpTypes - kNumShelfModels];
    static const BassAmpPeqBand kMiddleBands[kNumShelfModels][2][kNumMidRangeTypes];
    static const BassAmpPeqBand kFixedBands[kNumBassAmpTypes][kNumFixedBands];
    static const BassAmpPeqBand kModel6Band1[kNumMidRangeTypes];
    static const int32_t kCabinetLevels[BassAmpParameterDescriptor2::kNumCabinets];

    // The shelves' frequency terms of models 0..7, computed once.
    struct ShelfTerms
    {
        EQUtil::OrfanidisShelvingEQ::FrequencyInfo low[kNumShelfModels];
        EQUtil::OrfanidisShelvingEQ::FrequencyInfo high[kNumShelfModels];
    };
    static const ShelfTerms& GetShelfTerms();

    EffectBassAmp(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    // The mid range type with its modulations, rounded and kept to the table.
    int GetMidRangeType(const ModulationSourceData* data) const;

    static const EffectParameterTable kParameters;

  private:
    // Drive on models 7..9, the mid range choice on 0..6.
    void ChangeEnabled();
    void WriteShelfTone(const ModulationSourceData* data, BassAmpAudioRateParams* p, int model) const;
    void WriteOwnTone(const ModulationSourceData* data, BassAmpAudioRateParams* p, int model) const;

    const ShelfTerms& mShelfTerms;
    IntParameter mAmpType;
    IntParameter mDrive;
    IntParameter mVolume;
    IntParameter mBass;
    IntParameter mMiddle;
    IntParameter mMidRangeType;
    IntParameter mTreble;
    IntParameter mPresence;
    BoolParameter mCabinetSwitch;
    IntParameter mCabinetType;

    static const EffectParameterRow kRows[];
};

} // namespace Quorvane
