#pragma once

#include "SubRate/Components/EffectOwnLfo/EffectLfoAudioRateParams.h"
#include "SubRate/Fx/EffectSweep.h"
#include "SubRate/Fx/Phaser/PhaserEffect.pb.h"
#include "SubRate/Fx/SweptEffect.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct PhaserAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t manual;                   // Q31 centre position
    int32_t depth;                    // Q31 depth coefficient
    int32_t resonance;                // signed Q31
    int32_t highDamping;              // Q31
    int32_t fixed24;                  // 0x7FFFFFFF
    int32_t fixed28;                  // 0x7FFFFFFF
    int32_t lfoWeight;                // 0x7FFFFFFF in "LFO", else 0
    EffectSweepAudioRateParams sweep; // positions as Q31 of 0 to 100 %
    EffectStereoStepLfoAudioRateParams lfo;
};
static_assert(sizeof(PhaserAudioRateParams) == 144);
static_assert(offsetof(PhaserAudioRateParams, manual) == 8);
static_assert(offsetof(PhaserAudioRateParams, depth) == 12);
static_assert(offsetof(PhaserAudioRateParams, resonance) == 16);
static_assert(offsetof(PhaserAudioRateParams, highDamping) == 20);
static_assert(offsetof(PhaserAudioRateParams, lfoWeight) == 32);
static_assert(offsetof(PhaserAudioRateParams, sweep) == 36);
static_assert(offsetof(PhaserAudioRateParams, sweep.trigger) == 60);
static_assert(offsetof(PhaserAudioRateParams, sweep.modulation) == 72);
static_assert(offsetof(PhaserAudioRateParams, lfo) == 76);

// A stereo phaser swept by its step LFO, by an envelope a modulation source
// triggers, or by a modulatable value between each channel's bottom and top.
class EffectPhaser
    : public SweptEffect<EffectPhaser, TavuProtocolMessage::PhaserEffect, PhaserAudioRateParams>
{
  public:
    static constexpr EffectAlgorithmType kType = 55;
    // Positions are percent.
    static constexpr int64_t kPositionMaxQ14 = 100 * 16384;

    EffectPhaser(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectPhaser() override;

    // The bottom word of a position read as Q14 percent: -2^31 at 0 %,
    // 0x7FFFFFFF at 100 %, -1 at 50 %.
    static int32_t BottomWord(int32_t positionQ14);
    // The span bottom - top of two positions read as Q14 percent, as Q31.
    static int32_t RangeWord(int32_t bottomQ14, int32_t topQ14);
    static EffectSweep::Channel ChannelWords(int32_t bottomQ14, int32_t topQ14);
    static const PhaserAudioRateParams& InitialBlock();

    static const EffectParameterTable kParameters;

  private:
    IntParameter mManual;
    IntParameter mDepth;
    IntParameter mResonance;
    IntParameter mHighDamping;

    static const EffectParameterRow kRows[];
};
} // namespace Quorvane
