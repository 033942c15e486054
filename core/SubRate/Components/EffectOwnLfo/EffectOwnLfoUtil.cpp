#include "SubRate/Components/EffectOwnLfo/EffectOwnLfoUtil.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Quorvane
{
namespace
{
int32_t SaturateToInt32(double v)
{
    if (!(v == v))
        return 0;
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// trunc((tempo / 100) x 2097152 x multiplier / (divisor x 5625)), single
// precision in this order: f x 2^32 / 48000 for f = (BPM / 60) x
// (multiplier / 4) / times.
int32_t FromTempoQ14(int64_t tempoQ14, int32_t divisorQ14, int32_t multiplier)
{
    const float numerator =
        static_cast<float>(tempoQ14) / 100.0f * 2097152.0f * static_cast<float>(multiplier);
    const float denominator = static_cast<float>(divisorQ14) * 5625.0f;
    return SaturateToInt32(static_cast<double>(numerator / denominator));
}
} // namespace

int EffectOwnLfoUtil::GetNoteFactor(int baseNote)
{
    return kNoteFactors[std::clamp(baseNote, 0, kNumBaseNotes - 1)];
}

int32_t EffectOwnLfoUtil::CalcCoefficient24LfoFrequencyQ14(int32_t frequencyQ14, int syncMode, int32_t bpmQ14,
                                                           int baseNote, int32_t timesQ14, int32_t clockTempo)
{
    switch (syncMode)
    {
    case 0:
        // 2^18 / 48000000: thousandths of a hertz in Q14 to 2^32 per cycle.
        return SaturateToInt32(
            std::trunc(static_cast<double>(static_cast<float>(frequencyQ14)) * 0.005461333333333334));
    case 1:
        return FromTempoQ14(static_cast<int64_t>(clockTempo) * 16384, timesQ14, GetNoteFactor(baseNote));
    case 2:
        return FromTempoQ14(bpmQ14, timesQ14, GetNoteFactor(baseNote));
    default:
        return 0;
    }
}

int32_t EffectOwnLfoUtil::CalcCoefficientLfoFrequencyQ14(int32_t frequencyQ14, int syncMode, int32_t bpmQ14,
                                                         int baseNote, int32_t timesQ14, int32_t clockTempo)
{
    const int32_t r =
        CalcCoefficient24LfoFrequencyQ14(frequencyQ14, syncMode, bpmQ14, baseNote, timesQ14, clockTempo);
    return SaturateToInt32(static_cast<double>(static_cast<int64_t>(r) * 256));
}
} // namespace Quorvane
