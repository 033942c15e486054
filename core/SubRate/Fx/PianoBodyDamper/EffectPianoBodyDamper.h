#pragma once

#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/PianoBodyDamper/PianoBodyDamperEffect.pb.h"
#include "SubRate/Fx/Util/EQUtil.h"
#include "SubRate/Modulation/ModulationSourceSelector.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct PianoBodyDamperAudioRateParams
{
    static constexpr int kNumTunedDelays = 12;
    static constexpr int kNumConstants = 4;

    int32_t wetGain;
    int32_t dryGain;
    int32_t feedback; // value x 2^16
    int32_t damping;  // value x 2^16
    int32_t tone;     // Q31
    BiquadFilterCoeffs midShape;
    int32_t tunedDelay[kNumTunedDelays]; // Q14
    int32_t constants[kNumConstants];
};
static_assert(offsetof(PianoBodyDamperAudioRateParams, feedback) == 8);
static_assert(offsetof(PianoBodyDamperAudioRateParams, damping) == 12);
static_assert(offsetof(PianoBodyDamperAudioRateParams, tone) == 16);
static_assert(offsetof(PianoBodyDamperAudioRateParams, midShape) == 20);
static_assert(offsetof(PianoBodyDamperAudioRateParams, tunedDelay) == 44);
static_assert(offsetof(PianoBodyDamperAudioRateParams, constants) == 92);
static_assert(sizeof(PianoBodyDamperAudioRateParams) == 108);

// A piano's soundboard resonance and, while the damper pedal is held, the
// sympathetic resonance of its strings: twelve tuned delays, a feedback and
// damping pair for either state, a tone control and a mid peaking EQ.
class EffectPianoBodyDamper
    : public ParameterTableEffect<EffectPianoBodyDamper, TavuProtocolMessage::PianoBodyDamperEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 57;
    static constexpr int kNumTuneRows = 11; // "Tune" -50, -40, ... +50
    static const int32_t kTuneTable[kNumTuneRows][PianoBodyDamperAudioRateParams::kNumTunedDelays];

    EffectPianoBodyDamper(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectPianoBodyDamper() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;

    static const EffectParameterTable kParameters;

    // The twelve delays of a "Tune" value in Q14; a value outside -50..+50
    // reads the end row.
    static void SetTunedDelays(PianoBodyDamperAudioRateParams& block, int32_t tuneQ14);

    ModulationSourceSelector& GetDamperSource() { return mDamperSource; }
    const ReadOnlyBoolParameter& GetDamper() const { return mDamper; }

  private:
    IntParameter mSoundboardDepth;
    IntParameter mDamperDepth;
    ReadOnlyBoolParameter mDamper;
    ModulationSourceSelector mDamperSource;
    IntParameter mDamperThreshold;
    IntParameter mTone;
    IntParameter mMidShape;
    IntParameter mTune;

    static const EffectParameterRow kRows[];
};

using EffectAlgorithmPianoBodyDamper = EffectAlgorithm<EffectPianoBodyDamper>;
} // namespace Quorvane
