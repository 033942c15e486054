/*
 * Declares the parameter block of a two-stage tube effect and the effect that fills it. The block
 * is a fixed 84-byte layout whose offsets are checked at compile time, because the effect's table
 * writes some words by offset while the stages write theirs through the struct. Each stage is an
 * object with its own parameters, and both use the same static row table. The effect owns the two
 * stages and adds the polarity switch and the output level.
 */
#pragma once

#include "SubRate/Fx/EffectObjectParameterTable.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/TubePreAmp/TubePreAmpEffect.pb.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct TubePreAmpAudioRateParams
{
    enum Tube
    {
        Tube1 = 0,
        Tube2 = 1,
    };
    static constexpr int kNumTubes = 2;

    // A one-pole high-pass (1 + p)/2 (1 - z^-1) / (1 - p z^-1).
    struct LowCut
    {
        uint8_t flag; // always 0; the three bytes after it are never written
        uint8_t unused[3];
        int32_t b0;
        int32_t minusB1;
        int32_t pole;
    };

    int32_t wetGain;
    int32_t dryGain;
    int32_t fixed8; // 0x7FFFFFFF
    LowCut lowCut[kNumTubes];
    int32_t highCut[kNumTubes];    // Q31
    int32_t gain[kNumTubes];       // Q27, linear
    int32_t saturation[kNumTubes]; // Q31
    int32_t bias[kNumTubes];       // Q31, bias x saturation x 0.5
    int32_t polarity;              // +1.0 or -1.0
    int32_t outputLevel;           // Q31, linear
};
// These checks make a reordered, resized or newly inserted field a compile error instead of words
// landing at the wrong offsets.
static_assert(sizeof(TubePreAmpAudioRateParams) == 84);
static_assert(offsetof(TubePreAmpAudioRateParams, fixed8) == 8);
static_assert(offsetof(TubePreAmpAudioRateParams, lowCut) == 12);
static_assert(sizeof(TubePreAmpAudioRateParams::LowCut) == 16);
static_assert(offsetof(TubePreAmpAudioRateParams, highCut) == 44);
static_assert(offsetof(TubePreAmpAudioRateParams, gain) == 52);
static_assert(offsetof(TubePreAmpAudioRateParams, saturation) == 60);
static_assert(offsetof(TubePreAmpAudioRateParams, bias) == 68);
static_assert(offsetof(TubePreAmpAudioRateParams, polarity) == 76);
static_assert(offsetof(TubePreAmpAudioRateParams, outputLevel) == 80);

// Two tube stages in series with a polarity switch between them.
class EffectTubePreAmp : public ParameterTableEffect<EffectTubePreAmp, TavuProtocolMessage::TubePreAmpEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 78;
    // As a signed Q31 word this is -2^31, which is exactly -1.0.
    static constexpr int32_t kInvertedPolarity = static_cast<int32_t>(0x80000000u);

    // One tube stage. It holds settings only; the computed words go straight into the block passed
    // to Process.
    class TubeParameters : public ServerObject
    {
      public:
        TubeParameters(const char* name, float lowCutHz, float highCutHz, float gainDb,
                       float saturationPercent, float biasPercent);
        ~TubeParameters() override;

        // Empty because a change needs no immediate work here: the next Process call reads the
        // current values.
        void HandleChildValueChanged(Object* /*child*/, ChangeType /*changeType*/) override {}
        // Writes the stage's own fields.
        virtual void Process(TubePreAmpAudioRateParams::Tube tube, const ModulationSourceData* data,
                             TubePreAmpAudioRateParams* block);
        void Store(TavuProtocolMessage::TubePreAmpTube& message) const;
        void Recall(const TavuProtocolMessage::TubePreAmpTube& message);

        // Shared by all stages, so anything that differs between tubes has to come from the
        // constructor.
        static const EffectObjectParameterTable<TubeParameters> kParameters;

      private:
        // The stage's own cut defaults in whole hertz, kept because the shared table cannot supply
        // them when Recall meets a NaN.
        const int32_t mDefaultLowCut;
        const int32_t mDefaultHighCut;
        IntParameter mLowCut;
        IntParameter mHighCut;
        IntParameter mGain;
        IntParameter mSaturation;
        IntParameter mBias;

        static const EffectObjectParameterRow<TubeParameters> kRows[];
    };

    EffectTubePreAmp(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectTubePreAmp() override;

    using ParameterTableEffect::DoProcessSubRate;
    // The using-declaration above keeps the base class's other overloads of this name visible,
    // which this override would otherwise hide.
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void Store(TavuProtocolMessage::TubePreAmpEffect& message) const override;
    void Recall(const TavuProtocolMessage::TubePreAmpEffect& message) override;

    static const EffectParameterTable kParameters;

  private:
    // Indexed by the block's Tube enum: element 0 fills the Tube1 slots and element 1 the Tube2
    // slots.
    TubeParameters mTubes[TubePreAmpAudioRateParams::kNumTubes];
    IntParameter mPhaseInvert; // a switch that takes routes
    IntParameter mOutputLevel;

    static const EffectParameterRow kRows[];
};

using EffectAlgorithmTubePreAmp = EffectAlgorithm<EffectTubePreAmp>;
} // namespace Quorvane
