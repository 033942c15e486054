#pragma once

#include "Object/ServerObject.h"
#include "Parameter/ParameterBase.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Fx/EffectAlgorithm.h"
#include "SubRate/Fx/Util/EQUtil.h"
#include "SubRate/Fx/ValveDrive/ValveDriveEffect.pb.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Quorvane
{
struct ValveDriveAudioRateParams
{
    static constexpr int kNumBands = 4;
    static constexpr int kNumLevels = 10;

    int32_t wetGain;
    int32_t dryGain;
    BiquadFilterCoeffs bands[kNumBands]; // PreEq1, PreEq2, PostEq1, PostEq2
    int32_t levels[kNumLevels];          // level x 2^29
    int32_t exponents[kNumLevels];       // always 2
    int32_t dryDelaySamples;
};
static_assert(sizeof(ValveDriveAudioRateParams) == 188);
static_assert(offsetof(ValveDriveAudioRateParams, bands) == 8);
static_assert(offsetof(ValveDriveAudioRateParams, levels) == 104);
static_assert(offsetof(ValveDriveAudioRateParams, exponents) == 144);
static_assert(offsetof(ValveDriveAudioRateParams, dryDelaySamples) == 184);

class EffectValveDrive;
using EffectAlgorithmValveDrive = EffectAlgorithm<EffectValveDrive>;

// The tube stage of the main output: four peaking bands around the tube and
// nine levels that "ValveDrive Depth" moves between their designed ends,
// with a dry path that fades as the drive rises.
class EffectValveDrive : public StorableServerObject<TavuProtocolMessage::ValveDriveEffect, EffectBase, false>
{
  public:
    static constexpr EffectAlgorithmType kType = 79;
    static constexpr int kNumBands = ValveDriveAudioRateParams::kNumBands;
    static constexpr int kNumLevelDesigns = 9;
    static constexpr int kDryDelaySamples = 292;

    // One peaking band: "Frequency" (Hz), "Q" (tenths), "Gain" (tenths of a dB).
    class EqBand : public ServerObject
    {
      public:
        EqBand(const char* name, float frequencyHz, float q, float gainDb);
        ~EqBand() override;

        void Reset();
        BiquadFilterCoeffs CalculateCoeffs() const;
        void Store(TavuProtocolMessage::ValveDriveEffect::EqBandParams& message) const;
        void Recall(const TavuProtocolMessage::ValveDriveEffect::EqBandParams& message);

        IntParameter& GetFrequency() { return mFrequency; }
        IntParameter& GetQ() { return mQ; }
        IntParameter& GetGain() { return mGain; }

      private:
        IntParameter mFrequency;
        IntParameter mQ;
        IntParameter mGain;
    };

    // A level between two design points: "Level" follows the depth, "Min"
    // and "Max" are the ends (tenths of a dB).
    class LevelDesign : public ServerObject
    {
      public:
        LevelDesign(const char* name, float levelDb, float minDb, float maxDb);
        ~LevelDesign() override;

        // The level at depth d (0 to 1) in tenths of a dB, toward zero; set
        // into "Level" only when it changed.
        int CalcOwnLevelDecibel(float depth);
        void Store(TavuProtocolMessage::ValveDriveEffect::LevelDesignParams& message) const;
        void Recall(const TavuProtocolMessage::ValveDriveEffect::LevelDesignParams& message);

        IntParameter& GetLevel() { return mLevel; }
        IntParameter& GetMin() { return mMin; }
        IntParameter& GetMax() { return mMax; }

      private:
        IntParameter mLevel;
        IntParameter mMin;
        IntParameter mMax;
    };

    EffectValveDrive(const EffectSlotConfiguration& configuration,
                     const EffectAlgorithmValveDrive& algorithm);
    ~EffectValveDrive() override;

    // The algorithm as registered, or the program's own when none is.
    static const EffectAlgorithmValveDrive& GetAlgorithmInstance();
    // A level in tenths of a dB as level x 2^29; 0 at -85.0 dB and below.
    static int32_t LevelWord(int tenths);
    // The dry path's level word from the tube pre-gain's level and maximum
    // and the adjust (tenths of a dB).
    static int32_t DryPathWord(int tubeLevel, int tubeMax, int adjust);

    const EffectAlgorithmBase* GetEffectAlgorithm() const override { return &mAlgorithm; }
    void UpdateWetDryCoeffs(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    using EffectBase::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void Store(TavuProtocolMessage::ValveDriveEffect& message) const override;
    void Recall(const TavuProtocolMessage::ValveDriveEffect& message) override;
    bool StoreEffectMessage(google::protobuf::Message& message) const override;
    bool RecallEffectMessage(const google::protobuf::Message& message) override;

    IntParameter& GetDepth() { return mDepth; }
    IntParameter& GetDryPathLevelAdjust() { return mDryPathLevelAdjust; }
    IntParameter& GetDryDelaySamples() { return mDryDelaySamples; }
    EqBand& GetBand(int band) { return *mBands[band]; }
    LevelDesign& GetLevelDesign(int index) { return *mLevelDesigns[index]; }

  private:
    const EffectAlgorithmValveDrive& mAlgorithm;
    LevelDesign mTubePreGain;
    LevelDesign mOutputGain;
    LevelDesign mPreEq1Trim;
    LevelDesign mPreEq1Level;
    LevelDesign mPreEq2Level;
    LevelDesign mPostEq1Trim;
    LevelDesign mPostEq1Level;
    LevelDesign mPostEq2Level;
    LevelDesign mWetPathLevel;
    IntParameter mDepth;
    IntParameter mDryPathLevelAdjust;
    IntParameter mDryDelaySamples;
    std::unique_ptr<EqBand> mBands[kNumBands];
    LevelDesign* mLevelDesigns[kNumLevelDesigns];
};
} // namespace Quorvane
