/*
 * Turns a tempo-synchronised note length into a delay in samples at 48 kHz; the formula stands
 * once, in the tenths-of-a-millisecond specialisation, and the millisecond one forwards to it.
 */
#include "Parameter/Descriptors/DelayTimeParameterDescriptor.h"

#include <cmath>

namespace Quorvane
{
float DelayTimeParameterDescriptor<10000>::BPMParamsToDelayFloatCoef(float bpm, int baseNote, int timesQ14,
                                                                     int offset, float offsetScale)
{
    const int divisor = kNoteDivisors[baseNote >= 0 && baseNote < 10 ? baseNote : 0];
    const float scale = std::trunc(offsetScale * 16384.0f);
    // No scale, no offset: a zero divisor would turn the length into NaN.
    const float lengthening = scale != 0.0f ? 1.0f + static_cast<float>(offset) / scale / 100.0f : 1.0f;
    // 240000 ms is a whole note of four beats at 1 bpm. At 120 bpm, base note 6 (divisor 4),
    // timesQ14 16384 and no offset, 240000 / 480 gives 500 ms, or 24000 samples.
    const float milliseconds = lengthening * (static_cast<float>(timesQ14) / 16384.0f) * 240000.0f /
                               (bpm * static_cast<float>(divisor));
    return milliseconds * 48000.0f / 1000.0f;
}

float DelayTimeParameterDescriptor<1000>::BPMParamsToDelayFloatCoef(float bpm, int baseNote, int timesQ14,
                                                                    int offset, float offsetScale)
{
    return DelayTimeParameterDescriptor<10000>::BPMParamsToDelayFloatCoef(bpm, baseNote, timesQ14, offset,
                                                                          offsetScale);
}
} // namespace Quorvane
