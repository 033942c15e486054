#pragma once

#include "Object/ServerObject.h"
#include "SubRate/Components/EffectOwnLfo/EffectLfoAudioRateParams.h"
#include "SubRate/Components/EffectOwnLfo/EffectOwnLfo.h"
#include "SubRate/Fx/EffectObjectParameterTable.h"
#include "SubRate/Fx/Nuvel/NuvelEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/Util/EQUtil.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct NuvelAudioRateParams
{
    static constexpr int kNumPreEqs = 2;

    int32_t wetGain;
    int32_t dryGain;
    int32_t inputTrim;       // Q30, linear
    int32_t bandwidth;       // Q31
    uint32_t preDelay;       // 17.15 samples
    int32_t inputDiffusion1; // Q31
    int32_t inputDiffusion2; // Q31
    int32_t decay;           // Q31
    int32_t decayDiffusion1; // Q31, negated
    int32_t decayDiffusion2; // Q31
    int32_t damping;         // Q31
    int32_t excursion;       // Q14
    int32_t unused;          // written as 0
    int32_t size;            // Q31
    EffectStereoLfoAudioRateParams lfo;
    BiquadFilterCoeffs preEq[kNumPreEqs];
    FirstOrderFilterCoeffs bassShelf;
};
static_assert(offsetof(NuvelAudioRateParams, inputTrim) == 8);
static_assert(offsetof(NuvelAudioRateParams, preDelay) == 16);
static_assert(offsetof(NuvelAudioRateParams, decay) == 28);
static_assert(offsetof(NuvelAudioRateParams, excursion) == 44);
static_assert(offsetof(NuvelAudioRateParams, unused) == 48);
static_assert(offsetof(NuvelAudioRateParams, size) == 52);
static_assert(offsetof(NuvelAudioRateParams, lfo) == 56);
static_assert(offsetof(NuvelAudioRateParams, preEq) == 96);
static_assert(offsetof(NuvelAudioRateParams, bassShelf) == 144);
static_assert(sizeof(NuvelAudioRateParams) == 160);

// A plate reverberator with two peaking pre-EQ bands, a modulated tank and a
// bass shelf kept stable. "Reverb Time Seconds" is not stored: it follows
// "Size" and "Reverb Time" through a table, and setting it moves them.
class EffectNuvel : public ParameterTableEffect<EffectNuvel, TavuProtocolMessage::NuvelEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 52;
    static constexpr int kNumSizeRows = 6;
    static constexpr int kNumTimeColumns = 12;
    // Reverb times in seconds by "Size" row (0, 20, ... 100) and "Reverb Time" column.
    static const float kSecondsTable[kNumSizeRows][kNumTimeColumns];
    static const float kSizeBreakpoints[kNumSizeRows];
    static const float kTimeBreakpoints[kNumTimeColumns];

    class PreEq : public ServerObject
    {
      public:
        PreEq(const char* name, int frequency, float q, float gainDb, bool enable);
        ~PreEq() override;

        void DoProcessSubRate(const ModulationSourceData* data, BiquadFilterCoeffs& section);
        void Store(TavuProtocolMessage::NuvelEffect_OnePreEqParams& message) const;
        void Recall(const TavuProtocolMessage::NuvelEffect_OnePreEqParams& message);

        // How often the band has computed its frequency terms.
        int GetFrequencyInfoUpdates() const { return mInfoUpdates; }

        static const EffectObjectParameterTable<PreEq> kParameters;

      private:
        IntParameter mFrequency;
        IntParameter mQ;
        IntParameter mGain;
        IntParameter mEnable;

        // Sub-rate only.
        int32_t mCachedFrequencyQ14 = -1;
        int32_t mCachedQQ14 = -1;
        EQUtil::PeakingEQ::FrequencyInfo mInfo{};
        int mInfoUpdates = 0;

        static const EffectObjectParameterRow<PreEq> kRows[];
    };

    EffectNuvel(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectNuvel() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void Store(TavuProtocolMessage::NuvelEffect& message) const override;
    void Recall(const TavuProtocolMessage::NuvelEffect& message) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    static const EffectParameterTable kParameters;

    // The table's seconds of a size and a time percentage.
    static float SecondsOf(float size, float time);

    PreEq& GetPreEq(int band) { return band == 0 ? mPreEq1 : mPreEq2; }
    int GetBassInfoUpdates() const { return mBassInfoUpdates; }

  private:
    void UpdateTimeSecondsFromSizeOrReverbTimeChanged();
    void UpdateSizeAndReverbTimeFromTimeSecondsChanged();

    IntParameter mInputTrim;
    PreEq mPreEq1;
    PreEq mPreEq2;
    IntParameter mRolloff;
    IntParameter mPreDelay;
    IntParameter mInputDiffusion1;
    IntParameter mInputDiffusion2;
    IntParameter mSize;
    IntParameter mReverbTime;
    IntParameter mDamping;
    IntParameter mDiffusion;
    IntParameter mBassCrossover;
    IntParameter mBassGain;
    IntParameter mLfoDepth;
    EffectStereoLfo mLfo;
    IntParameter mReverbTimeSeconds;

    // The value changes that run the conversions are applied on one thread
    // (the sub-rate thread for a sounding effect), and so are these.
    bool mDerivingSeconds = false;
    bool mEditingSeconds = false;
    // Sub-rate only.
    int32_t mCachedBassCrossoverQ14 = -1;
    EQUtil::OskuShelvingEQ::FrequencyInfo mBassInfo{};
    int mBassInfoUpdates = 0;

    static const EffectParameterRow kRows[];
};

using EffectAlgorithmNuvel = EffectAlgorithm<EffectNuvel>;
} // namespace Quorvane
