#pragma once

#include "Parameter/Descriptors/TempoTimeParameterDescriptors.h"

namespace Quorvane
{

// Effect delay times; N is the integer steps per second.
template <int N> class DelayTimeParameterDescriptor;

// Delay times in milliseconds, modulatable, shown and read as "400 msec" or
// "1.5 sec", stored as float seconds.
template <> class DelayTimeParameterDescriptor<1000> : public LinearTimeParameterDescriptor<1000>
{
  public:
    DelayTimeParameterDescriptor(const char* name, float minSeconds, float maxSeconds)
        : LinearTimeParameterDescriptor<1000>(name, minSeconds, maxSeconds, nullptr, true)
    {
    }

    // The tempo-synchronised length, as DelayTimeParameterDescriptor<10000>
    // computes it: one formula serves both scales.
    static float BPMParamsToDelayFloatCoef(float bpm, int baseNote, int timesQ14, int offset,
                                           float offsetScale);
};

// Delay times in tenths of a millisecond, modulatable, and the length of a
// tempo-synchronised delay.
template <> class DelayTimeParameterDescriptor<10000> : public LinearTimeParameterDescriptor<10000>
{
  public:
    DelayTimeParameterDescriptor(const char* name, float minSeconds, float maxSeconds)
        : LinearTimeParameterDescriptor<10000>(name, minSeconds, maxSeconds, nullptr, true)
    {
    }

    // Note lengths as divisors of a whole note, by base-note index (1/32 first).
    static constexpr int kNoteDivisors[10] = {32, 24, 16, 12, 8, 6, 4, 3, 2, 1};

    // Samples at 48 kHz of `times` (Q14) notes of the base note at bpm beats
    // per minute, lengthened by offset / (offsetScale * 16384) percent. A
    // base note outside the table counts as 1/32; a tempo of 0 gives
    // infinity, which the callers limit to their delay line.
    static float BPMParamsToDelayFloatCoef(float bpm, int baseNote, int timesQ14, int offset,
                                           float offsetScale);
};

} // namespace Quorvane
