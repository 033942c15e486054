#pragma once

#include "SubRate/Components/EffectOwnLfo/EffectLfoAudioRateParams.h"
#include "SubRate/Components/EffectOwnLfo/EffectOwnLfo.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/PitchShiftMod/PitchShiftModEffect.pb.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
enum PitchShiftModLfoWaveform
{
    PitchShiftModLfoTriangle,
    PitchShiftModLfoSquare
};

struct PitchShiftModAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t level;      // constant 0x7FFFFFFF
    int32_t baseSpeed;  // speed word of "Pitch Shift"
    int32_t constant16; // 0x04000000
    int32_t sweepDepth; // speed of "Pitch Shift" + "Depth" less the base
    int32_t triangle;   // selector words
    int32_t square;
    int32_t pan[6];     // the two constant-power pan pairs
    int32_t constant56; // 0x5B640000
    int32_t constant60; // 0x54000000
    EffectLfoBaseAudioRateParams lfo;
};
static_assert(sizeof(PitchShiftModAudioRateParams) == 84);
static_assert(offsetof(PitchShiftModAudioRateParams, baseSpeed) == 12);
static_assert(offsetof(PitchShiftModAudioRateParams, sweepDepth) == 20);
static_assert(offsetof(PitchShiftModAudioRateParams, triangle) == 24);
static_assert(offsetof(PitchShiftModAudioRateParams, pan) == 32);
static_assert(offsetof(PitchShiftModAudioRateParams, constant56) == 56);
static_assert(offsetof(PitchShiftModAudioRateParams, lfo) == 64);

// A small detune swept by its own LFO, triangle or square, panned at
// constant power.
class EffectPitchShiftMod
    : public ParameterTableEffect<EffectPitchShiftMod, TavuProtocolMessage::PitchShiftModEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 59;

    EffectPitchShiftMod(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectPitchShiftMod() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void Store(TavuProtocolMessage::PitchShiftModEffect& message) const override;
    void Recall(const TavuProtocolMessage::PitchShiftModEffect& message) override;

    static const EffectParameterTable kParameters;

    // About (1 - 2^(c / 1200)) x 2^29 for c cents, from the 10-cent table;
    // beyond +-200 cents the table's ends.
    static int32_t CalcPitchSpeedCoeff(float cents);

  private:
    IntParameter mPitchShift;
    IntParameter mDepth;
    IntParameter mPan;
    IntParameter mWaveform;
    EffectLfoBase mLfo;

    static const EffectParameterRow kRows[];
};
} // namespace Quorvane
