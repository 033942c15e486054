/*
 * Turns an effect LFO's rate settings into a phase step per sample, and a waveform number into
 * selector words. The rate path branches on the sync mode: a free frequency goes straight to a
 * phase step, while a clock or BPM tempo is first combined with a note factor and a times divisor.
 * The rate word of a block is that step scaled by 256. The functions keep no state, so their calls
 * need no particular order.
 */
#include "SubRate/Components/EffectOwnLfo/EffectOwnLfoUtil.h"

#include <algorithm>

#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{

int EffectOwnLfoUtil::GetNoteFactor(int baseNote)
{
    return kNoteFactors[std::clamp(baseNote, 0, kNumBaseNotes - 1)];
}

int32_t EffectOwnLfoUtil::CalcCoefficientFromTempoQ14(int64_t tempoQ14, int32_t divisor, int32_t multiplier)
{
    // f x 2^32 / 48000 for f = (BPM / 60) x (multiplier / 4) / times: with
    // both tempo and divisor in Q14 the constant is 2^32 / 48000 / 240 =
    // 2097152 / 5625.
    float const tempo = static_cast<float>(tempoQ14);
    // At 120 BPM, factor 4 and a divisor of 1.0 the quotient is about 178956.97, which truncates
    // to 178956, or 2 Hz.
    float const numerator = tempo / 100.0f * 2097152.0f * static_cast<float>(multiplier);
    float const denominator = static_cast<float>(divisor) * 5625.0f;
    return SaturatingFloatToInt32(numerator / denominator);
}

int32_t EffectOwnLfoUtil::CalcCoefficient24LfoFrequencyQ14(int32_t frequencyQ14, int syncMode, int32_t bpmQ14,
                                                           int baseNote, int32_t timesQ14, int32_t clockTempo)
{
    switch (syncMode)
    {
    case 0:
        return EffectFixedPoint::PhaseStepFromMilliHertzQ14(frequencyQ14);
    case 1:
        // The clock tempo is widened before it is scaled, because a 32-bit product would overflow
        // from 131072 upward.
        return CalcCoefficientFromTempoQ14(static_cast<int64_t>(clockTempo) * kQ14One, timesQ14,
                                           GetNoteFactor(baseNote));
    case 2:
        return CalcCoefficientFromTempoQ14(bpmQ14, timesQ14, GetNoteFactor(baseNote));
    default:
        return 0;
    }
}

int32_t EffectOwnLfoUtil::CalcCoefficientLfoFrequencyQ14(int32_t frequencyQ14, int syncMode, int32_t bpmQ14,
                                                         int baseNote, int32_t timesQ14, int32_t clockTempo)
{
    int32_t const r =
        CalcCoefficient24LfoFrequencyQ14(frequencyQ14, syncMode, bpmQ14, baseNote, timesQ14, clockTempo);
    // A step of 8388608 or more reaches 2^31 once scaled, so the product is formed in 64 bits
    // before it is limited.
    return SaturateToInt32(static_cast<int64_t>(r) * 256);
}

void EffectOwnLfoUtil::JudgeLfoWaveform(int waveform, int32_t* triangle, int32_t* sine)
{
    *triangle = EffectFixedPoint::SelectorWord(waveform == 0);
    *sine = EffectFixedPoint::SelectorWord(waveform == 1);
}

void EffectOwnLfoUtil::JudgeLfoWaveformWithStepRandom(int waveform, int32_t* triangle, int32_t* sine,
                                                      int32_t* random, int32_t* step)
{
    *triangle = EffectFixedPoint::SelectorWord(waveform == 0 || waveform == 2);
    *sine = EffectFixedPoint::SelectorWord(waveform == 1 || waveform == 3);
    *random = EffectFixedPoint::SelectorWord(waveform == 4);
    *step = EffectFixedPoint::SelectorWord(waveform >= 2 && waveform <= 4);
}

} // namespace Quorvane
