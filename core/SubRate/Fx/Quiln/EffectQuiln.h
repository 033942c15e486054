/*
 * Turns the settings of a four-line reverberator into the fixed-point words of one 292-byte
 * parameter block. EffectQuiln keeps the send, pre-delay and room size and delegates to an early
 * and a late sub-object; the late one owns two more, for filters and modulation. Each sub-object
 * gets the modulation data and the same block by reference. The room size goes down the late
 * branch as an argument, since line lengths and decay gains depend on it. Store and Recall follow
 * the same tree, with one nested message per sub-object.
 */
#pragma once

#include "Engine/AudioRateParams.h"
#include "Object/ServerObject.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "SubRate/Fx/EffectObjectParameterTable.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/Quiln/QuilnEffect.pb.h"
#include "SubRate/Fx/Util/EQUtil.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
// The asserts below pin this byte layout, so a new or moved member means changing the offsets and
// whatever reads the block by position. A filter section takes 16 bytes, as earlyLowPass does from
// 24 to 40.
struct QuilnAudioRateParams
{
    static constexpr int kNumLines = 4;

    int32_t wetGain;
    int32_t dryGain;
    int32_t sendLevel;  // Q31, linear
    // At 48 kHz, 1000 ms is 48000 samples, stored as 48000 << 15 = 1572864000.
    uint32_t preDelay;  // whole samples << 15
    int32_t roomSize;   // Q31
    int32_t earlyLevel; // Q31, linear
    FirstOrderFilterCoeffs earlyLowPass;
    FirstOrderFilterCoeffs earlyHighPass;
    int32_t width[2]; // Q31: 0.5 + W/2, 0.5 - W/2
    FirstOrderFilterCoeffs postLowPass;
    FirstOrderFilterCoeffs postHighPass;
    int32_t inputDiffusion; // Q31
    int32_t diffusion;      // Q31
    // Half the decay of one pass: 0.5 x 10^(-3 L / (48000 T)) for L samples and a reverb time of T
    // seconds. L = 3286 and T = 2.5 give about 0.414.
    int32_t lineGain[kNumLines];
    // Each line has its own shelves, because a pass through a longer line must lose more for the
    // same decay time.
    FirstOrderFilterCoeffs lowShelf[kNumLines];
    FirstOrderFilterCoeffs highShelf[kNumLines];
    // Twice the rate over 48000: 0.9 Hz gives 0.0000375, and a rate of 0 stops the modulator.
    int32_t modulator1Increment; // Q31
    FirstOrderFilterCoeffs modulator1LowPass;
    int32_t modulator2Increment; // Q31
    FirstOrderFilterCoeffs modulator2LowPass;
    // Full depth is just under 2^30; read as Q31 like its neighbours, it would come out halved.
    int32_t modulationDepth; // Q30
};
static_assert(offsetof(QuilnAudioRateParams, sendLevel) == 8);
static_assert(offsetof(QuilnAudioRateParams, earlyLowPass) == 24);
static_assert(offsetof(QuilnAudioRateParams, earlyHighPass) == 40);
static_assert(offsetof(QuilnAudioRateParams, width) == 56);
static_assert(offsetof(QuilnAudioRateParams, postLowPass) == 64);
static_assert(offsetof(QuilnAudioRateParams, postHighPass) == 80);
static_assert(offsetof(QuilnAudioRateParams, inputDiffusion) == 96);
static_assert(offsetof(QuilnAudioRateParams, lineGain) == 104);
static_assert(offsetof(QuilnAudioRateParams, lowShelf) == 120);
static_assert(offsetof(QuilnAudioRateParams, highShelf) == 184);
static_assert(offsetof(QuilnAudioRateParams, modulator1Increment) == 248);
static_assert(offsetof(QuilnAudioRateParams, modulator1LowPass) == 252);
static_assert(offsetof(QuilnAudioRateParams, modulator2Increment) == 268);
static_assert(offsetof(QuilnAudioRateParams, modulator2LowPass) == 272);
static_assert(offsetof(QuilnAudioRateParams, modulationDepth) == 288);
static_assert(sizeof(QuilnAudioRateParams) == 292);
static_assert(sizeof(QuilnAudioRateParams) <= sizeof(EffectSlotAudioRateParams::block),
              "the block fits the slot record");

// A band's decay time as a ratio of "Reverb Time", shown with the unit "x".
class ShelvingGainAdjustParameterDescriptor : public ScaledValueParameterDescriptor<10>
{
  public:
    using ScaledValueParameterDescriptor<10>::ScaledValueParameterDescriptor;
    // The integer counts tenths, so 3 means 0.3 times the reverb time: 0.75 s when that is 2.5 s.
    std::string GetUnitText() const override { return "x"; }
};

// A studio-style reverberator: send and pre-delay, an early-reflection
// section, and four feedback lines that scale with the room, with band decay
// shelves, post filters and two slow modulators, as a tree of sub-objects.
class EffectQuiln : public ParameterTableEffect<EffectQuiln, TavuProtocolMessage::QuilnEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 37;
    // Line lengths in samples: base + R x scale for the room size fraction R.
    static const float kLineBase[QuilnAudioRateParams::kNumLines];
    // At full room size, base plus scale gives 3286, 6682, 4408 and 4938 samples.
    static const float kLineScale[QuilnAudioRateParams::kNumLines];

    class EarlyReflection : public ServerObject
    {
      public:
        explicit EarlyReflection(const char* name);
        ~EarlyReflection() override;
        void DoProcessSubRate(const ModulationSourceData* data, QuilnAudioRateParams& block) const;
        void Store(TavuProtocolMessage::QuilnEffect_EarlyReflectionParams& message) const;
        void Recall(const TavuProtocolMessage::QuilnEffect_EarlyReflectionParams& message);
        static const EffectObjectParameterTable<EarlyReflection> kParameters;

      private:
        IntParameter mOutputLevel;
        IntParameter mHighPass;
        IntParameter mLowPass;
        static const EffectObjectParameterRow<EarlyReflection> kRows[];
    };

    // Takes the room size and a time as arguments because it owns neither.
    class LateReverbFilters : public ServerObject
    {
      public:
        explicit LateReverbFilters(const char* name);
        ~LateReverbFilters() override;
        void DoProcessSubRate(const ModulationSourceData* data, QuilnAudioRateParams& block, float roomSize,
                              float filterTime) const;
        void Store(TavuProtocolMessage::QuilnEffect_LateReverberationFilters& message) const;
        void Recall(const TavuProtocolMessage::QuilnEffect_LateReverberationFilters& message);
        static const EffectObjectParameterTable<LateReverbFilters> kParameters;

      private:
        IntParameter mHighFrequency;
        IntParameter mHighGainAdjust;
        IntParameter mLowFrequency;
        IntParameter mLowGainAdjust;
        IntParameter mPostHighPass;
        IntParameter mPostLowPass;
        static const EffectObjectParameterRow<LateReverbFilters> kRows[];
    };

    class LateReverbModulation : public ServerObject
    {
      public:
        explicit LateReverbModulation(const char* name);
        ~LateReverbModulation() override;
        void DoProcessSubRate(const ModulationSourceData* data, QuilnAudioRateParams& block) const;
        void Store(TavuProtocolMessage::QuilnEffect_LateReverberationModulation& message) const;
        void Recall(const TavuProtocolMessage::QuilnEffect_LateReverberationModulation& message);
        static const EffectObjectParameterTable<LateReverbModulation> kParameters;

      private:
        IntParameter mModulation1Rate;
        IntParameter mModulation2Rate;
        IntParameter mDepth;
        static const EffectObjectParameterRow<LateReverbModulation> kRows[];
    };

    // Holds the filters and modulation by value after its own four parameters, so they are built
    // last and destroyed first.
    class LateReverberation : public ServerObject
    {
      public:
        explicit LateReverberation(const char* name);
        ~LateReverberation() override;
        void DoProcessSubRate(const ModulationSourceData* data, QuilnAudioRateParams& block,
                              float roomSize) const;
        void Store(TavuProtocolMessage::QuilnEffect_LateReverberationParams& message) const;
        void Recall(const TavuProtocolMessage::QuilnEffect_LateReverberationParams& message);
        static const EffectObjectParameterTable<LateReverberation> kParameters;

      private:
        IntParameter mWidth;
        IntParameter mInputDiffusion;
        IntParameter mDiffusion;
        IntParameter mReverbTime;
        LateReverbFilters mFilters;
        LateReverbModulation mModulation;
        static const EffectObjectParameterRow<LateReverberation> kRows[];
    };

    EffectQuiln(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectQuiln() override;

    using ParameterTableEffect::DoProcessSubRate;
    // The using declaration above keeps the base class overloads visible, which this override
    // would otherwise hide.
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void Store(TavuProtocolMessage::QuilnEffect& message) const override;
    // A field absent from the message takes the parameter's minimum, not its default: without a
    // stored room size the room becomes 5.
    void Recall(const TavuProtocolMessage::QuilnEffect& message) override;

    static const EffectParameterTable kParameters;

    // First-order sections at f Hz, and the band decay shelves of a gain in dB.
    static FirstOrderFilterCoeffs LowPass(float frequency);
    static FirstOrderFilterCoeffs HighPass(float frequency);
    // At 0 dB the section is flat: b0 is 1 and b1 and minusA1 are equal with opposite signs, so
    // zero and pole cancel at whatever frequency is given.
    static FirstOrderFilterCoeffs Shelf(float frequency, float gainDb, bool high);

  private:
    IntParameter mSendLevel;
    IntParameter mPreDelay;
    IntParameter mRoomSize;
    EarlyReflection mEarlyReflection;
    LateReverberation mLateReverberation;

    static const EffectParameterRow kRows[];
};

using EffectAlgorithmQuiln = EffectAlgorithm<EffectQuiln>;
} // namespace Quorvane
