#pragma once

#include "SubRate/Components/EffectOwnLfo/EffectLfoAudioRateParams.h"
#include "SubRate/Fx/EffectTriggerGate.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
class EffectStereoStepLfo;
class Object;

// The words of a sweep that an envelope ("EG") or a modulation value ("Mod")
// drives between each channel's bottom and top, in place of the LFO. The
// envelope runs on the DSP; the host gives it gate, speed and span.
struct EffectSweepAudioRateParams
{
    int32_t bottomLeft;
    int32_t bottomRight;
    int32_t envelopeRangeLeft; // "EG" only, else 0
    int32_t envelopeRangeRight;
    int32_t modulationRangeLeft; // "Mod" only, else 0
    int32_t modulationRangeRight;
    int32_t trigger;    // Q30, 0x40000000 while the source is above the threshold
    int32_t attack;     // 24.8 phase of the envelope per sample
    int32_t decay;      // Q31 one-pole coefficient
    int32_t modulation; // Q31 share of the way from bottom to top
};
static_assert(sizeof(EffectSweepAudioRateParams) == 40);
static_assert(offsetof(EffectSweepAudioRateParams, envelopeRangeLeft) == 8);
static_assert(offsetof(EffectSweepAudioRateParams, modulationRangeLeft) == 16);
static_assert(offsetof(EffectSweepAudioRateParams, trigger) == 24);
static_assert(offsetof(EffectSweepAudioRateParams, attack) == 28);
static_assert(offsetof(EffectSweepAudioRateParams, decay) == 32);
static_assert(offsetof(EffectSweepAudioRateParams, modulation) == 36);

// What the Phaser and the Flanger share of their "Sweep Mode".
namespace EffectSweep
{
enum Mode
{
    Lfo = 0,
    Eg = 1,
    Mod = 2,
};

inline constexpr EffectTriggerGate kGate{0x40000000};
// The largest "Modulation Value", 100 %, as Q14.
inline constexpr int64_t kValueMaxQ14 = 100 * 16384;

// One channel's bottom, and its span (top side minus bottom side, in the
// effect's own terms), as words.
struct Channel
{
    int32_t bottom;
    int32_t range;
};

// Bottoms and spans: the span goes to the envelope words in "EG" and to the
// modulation words in any other mode, the other pair 0.
void WriteChannels(int mode, const Channel& left, const Channel& right, EffectSweepAudioRateParams& words);

// The "Modulation Value" word. value, bottoms and tops are Q14; every
// position bottom + value (top - bottom) / valueMax is kept within 0 to
// positionMax, the left channel first, by moving value towards 0 (all in
// 64 bits, toward zero). Equal bottom and top never limit. The word is
// value x 0x7FFFFFFF / valueMax.
int32_t ModulationWord(int64_t value, int64_t valueMax, int64_t positionMax, int64_t bottomLeft,
                       int64_t topLeft, int64_t bottomRight, int64_t topRight);

// The envelope's attack step: 2^31 / (t x 48000) in single precision, t the
// attack read as Q14 thousandths of a second, with 8 fraction bits.
int32_t AttackStep(int32_t attackQ14);
// The envelope's Q31 decay coefficient of a decay read as Q14 thousandths.
int32_t DecayCoefficient(int32_t decayQ14);

// The step LFO's block while it does not run (and what its own processing
// starts from): 0.5625 a cycle rate word, individual, triangle, 1/16 the step
// rate, step individual; everything else 0.
const EffectStereoStepLfoAudioRateParams& IdleLfo();

// The enablement by mode: LFO children and the LFO itself only in "LFO";
// the bottoms and tops in "EG" and "Mod"; the envelope's in "EG"; the value
// in "Mod". Null entries are skipped.
struct Children
{
    Object* lfoOnly[2];
    Object* positions[4];
    Object* envelope[4];
    Object* modulation;
    EffectStereoStepLfo* lfo;
};
void ApplyEnablement(int mode, const Children& children);
} // namespace EffectSweep
} // namespace Quorvane
