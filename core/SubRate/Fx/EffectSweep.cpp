/*
 * Turns sweep settings into DSP words and switches the child parameters to suit the mode. Both
 * channels share one modulation value, so it is limited against each channel's travel before it is
 * scaled to Q31, while bottoms and spans are written separately. A mode that is neither LFO nor EG
 * is handled as Mod throughout.
 */
#include "SubRate/Fx/EffectSweep.h"

#include "Parameter/Descriptors/TempoTimeParameterDescriptors.h"
#include "SubRate/Components/EffectOwnLfo/EffectOwnLfo.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "Util/FixedPoint.h"

namespace Quorvane::EffectSweep
{
namespace
{
// value limited so that bottom + value (top - bottom) / valueMax stays in
// 0..positionMax; a flat channel sits at its bottom whatever the value.
int64_t Limit(int64_t value, int64_t valueMax, int64_t positionMax, int64_t bottom, int64_t top)
{
    const int64_t span = top - bottom;
    if (span == 0)
        return value;
    // With bottom 60, top 120 and both maxima 100, value 100 would reach 120. It is cut to 100 x
    // 40 / 60 = 66, which lands at 99: truncation errs on the inner side.
    const int64_t position = bottom + value * span / valueMax;
    if (position > positionMax)
        return valueMax * (positionMax - bottom) / span;
    if (position < 0)
        return valueMax * -bottom / span;
    return value;
}

EffectStereoStepLfoAudioRateParams MakeIdleLfo()
{
    EffectStereoStepLfoAudioRateParams p{};
    p.stereo.mono.base.rate = 0x00900000;
    p.stereo.mono.base.individual = kQ31Max;
    p.stereo.mono.triangle = kQ31Max;
    p.stepRate = 0x08000000;
    p.stepIndividual = kQ31Max;
    return p;
}
// Ready once this unit's static initialisation has run; fields that are not set above stay 0.
const EffectStereoStepLfoAudioRateParams kIdleLfo = MakeIdleLfo();

void SetEnabled(Object* const* objects, int count, bool enabled)
{
    for (int i = 0; i < count; ++i)
        if (objects[i] != nullptr)
            objects[i]->SetEnabled(enabled);
}
} // namespace

void WriteChannels(int mode, const Channel& left, const Channel& right, EffectSweepAudioRateParams& words)
{
    const bool eg = mode == Eg;
    words.bottomLeft = left.bottom;
    words.bottomRight = right.bottom;
    words.envelopeRangeLeft = eg ? left.range : 0;
    words.envelopeRangeRight = eg ? right.range : 0;
    words.modulationRangeLeft = eg ? 0 : left.range;
    words.modulationRangeRight = eg ? 0 : right.range;
}

int32_t ModulationWord(int64_t value, int64_t valueMax, int64_t positionMax, int64_t bottomLeft,
                       int64_t topLeft, int64_t bottomRight, int64_t topRight)
{
    if (valueMax == 0)
        return 0;
    // The right channel's pass starts from the left's result, so the tighter limit decides.
    value = Limit(value, valueMax, positionMax, bottomLeft, topLeft);
    value = Limit(value, valueMax, positionMax, bottomRight, topRight);
    // The product needs 64 bits. Half of valueMax gives 1073741823 and valueMax itself gives
    // exactly 0x7FFFFFFF.
    return SaturateToInt32(value * kQ31Max / valueMax);
}

int32_t AttackStep(int32_t attackQ14)
{
    // 16384000 is 1000 x 16384, so that input means one second: about 44739.24 per sample, or some
    // 11.45 million with the 8 fraction bits.
    const float seconds = static_cast<float>(attackQ14) / 16384000.0f;
    return EffectFixedPoint::FloatToFixed(2147483648.0f / (seconds * EffectFixedPoint::kSampleRate), 8);
}

int32_t DecayCoefficient(int32_t decayQ14)
{
    return EnvelopeFollowerLargeRangeParameterDescriptor::CalculateSimpleCoefficient(decayQ14, 0);
}

const EffectStereoStepLfoAudioRateParams& IdleLfo()
{
    return kIdleLfo;
}

void ApplyEnablement(int mode, const Children& children)
{
    const bool lfo = mode == Lfo;
    SetEnabled(children.lfoOnly, 2, lfo);
    SetEnabled(children.positions, 4, !lfo);
    SetEnabled(children.envelope, 4, mode == Eg);
    // A local copy gives the single pointer an address, so it can pass as an array of one.
    Object* modulation = children.modulation;
    SetEnabled(&modulation, 1, !lfo && mode != Eg);
    if (children.lfo == nullptr)
        return;
    if (lfo)
        children.lfo->EnableLfo();
    else
        children.lfo->DisenableAll();
}
} // namespace Quorvane::EffectSweep
