/*
 * Computes an LFO frequency with modulation that acts on pitch-like steps rather than on hertz.
 * The stored value is in thousandths of a hertz; a relative amount first moves it toward an end of
 * the range in the log domain, then the sum of the routes multiplies it as a power of two, and the
 * result leaves in Q14. The last class fixes the range and supplies a knob taper from a table of
 * break points.
 */
#include "SubRate/Components/Modulator/LFO/FrequencyParamDescriptor.h"

#include "Parameter/ParameterBase.h"
#include "Util/FixedPoint.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Quorvane
{
namespace
{
// 1000 / ln 2: thousandths of an octave per natural-log unit.
constexpr float kMilliOctavesPerLog = 1442.6951f;
// Turns a Q30 amount into a fraction, 2^30 becoming 1.0.
constexpr float kOneOverQ30 = 1.0f / 1073741824.0f;

struct FrequencyTaperPoint
{
    float knob;
    int value; // thousandths of a hertz
};
// Knob positions rise from 0 to 1 and the values rise with them, from the lowest to the highest
// frequency of the range.
constexpr FrequencyTaperPoint kFrequencyTaper[] = {{0.0f, 1},    {0.1f, 80},   {0.2f, 400},  {0.3f, 1000},
                                                   {0.4f, 2000}, {0.5f, 3000}, {0.6f, 4200}, {0.7f, 5700},
                                                   {0.8f, 7500}, {0.9f, 9500}, {1.0f, 32000}};
} // namespace

ExponentialLfoFrequencyParameterDescriptor::ExponentialLfoFrequencyParameterDescriptor(const char* name,
                                                                                       float min, float max)
    : LinearLfoFrequencyParameterDescriptor(name, min, max, false),
      mLogMin(std::log(static_cast<float>(GetMinValue()))),
      mLogMax(std::log(static_cast<float>(GetMaxValue())))
{
    SetModulationIntensityDescriptor(std::make_unique<IntensityDescriptor>(this));
}

ExponentialLfoFrequencyParameterDescriptor::~ExponentialLfoFrequencyParameterDescriptor() = default;

int ExponentialLfoFrequencyParameterDescriptor::GetMinValueForModulation() const
{
    // Rounded down here and up for the maximum, so the whole-number range covers the real one:
    // 0.001 Hz is -9965.78 and becomes -9966.
    return SaturatingFloatToInt32(
        std::floor(kMilliOctavesPerLog * std::log(static_cast<float>(GetMinValue()) / 1000.0f)));
}

int ExponentialLfoFrequencyParameterDescriptor::GetMaxValueForModulation() const
{
    return SaturatingFloatToInt32(
        std::ceil(kMilliOctavesPerLog * std::log(static_cast<float>(GetMaxValue()) / 1000.0f)));
}

int32_t ExponentialLfoFrequencyParameterDescriptor::GetValueWithModulationsQ14(
    const ModulatableIntParameterBase& parameter, const ModulationSourceData* data, int32_t relativeQ30) const
{
    const float low = static_cast<float>(GetMinValue());
    const float high = static_cast<float>(GetMaxValue());
    float f = std::clamp(static_cast<float>(parameter.GetInt()), low, high);
    // A full amount reaches its end exactly, whatever the rounding of exp.
    if (relativeQ30 >= (1 << 30))
        f = high;
    else if (relativeQ30 <= -(1 << 30))
        f = low;
    else if (relativeQ30 != 0)
    {
        // The amount is the share of the log distance to the end that is covered. From 2 Hz, half
        // an amount toward 32 Hz gives 8 Hz, two octaves of the four.
        float l = std::log(f);
        if (relativeQ30 > 0)
            l += static_cast<float>(relativeQ30) * kOneOverQ30 * (mLogMax - l);
        else
            l += static_cast<float>(-static_cast<int64_t>(relativeQ30)) * kOneOverQ30 * (mLogMin - l);
        f = std::clamp(std::exp(l), low, high);
    }
    const int64_t sum = parameter.GetModulationsSumNormalizedQ30(data);
    const ModulationIntensityParameterDescriptor* intensity = GetModulationIntensityDescriptor();
    if (sum != 0 && intensity != nullptr)
    {
        // The routes' total in thousandths of an octave, held to the
        // intensity's range before it multiplies.
        const double total = static_cast<double>(sum) * intensity->GetFullScale() / 1073741824.0;
        // The exponent counts thousandths of an octave, so 1000 doubles the frequency and -1000
        // halves it.
        const float e = std::clamp(static_cast<float>(total), static_cast<float>(intensity->GetMinValue()),
                                   static_cast<float>(intensity->GetMaxValue()));
        static const float kMilliOctave = std::exp2(1.0f / 1000.0f);
        f = std::clamp(f * std::pow(kMilliOctave, e), low, high);
    }
    // The largest value, 32000 * 16384 = 524288000 for a 32 Hz maximum, fits in 32 bits.
    return static_cast<int32_t>(f * 16384.0f);
}

FrequencyParamDescriptor::FrequencyParamDescriptor()
    : ExponentialLfoFrequencyParameterDescriptor("LFO Frequency", 0.001f, 32.0f)
{
    for (const FrequencyTaperPoint& point : kFrequencyTaper)
        mTaper.AddBreakPoint(point.knob, ParameterValue(point.value));
}

QUORVANE_SHARED_INSTANCE(FrequencyParamDescriptor, FrequencyParamDescriptor, Instance);
} // namespace Quorvane
