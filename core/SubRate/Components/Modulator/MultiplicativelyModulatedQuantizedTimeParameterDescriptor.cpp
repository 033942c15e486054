/*
 * Holds times as whole step counts and modulates them by ratios instead of offsets. The intensity
 * descriptor maps a signed integer m to the factor B^(m/D) and converts it to and from text and
 * storage. The time descriptor first moves the stored time by a relative adjustment in the log
 * domain, which may also fade the modulation, and then multiplies it by a power of two taken from
 * the route sum. The constructors at the end only choose the step unit, as a division of 48000 Hz.
 */
#include "SubRate/Components/Modulator/MultiplicativelyModulatedQuantizedTimeParameterDescriptor.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <Poco/Exception.h>
#include <Poco/NumberParser.h>

#include "Parameter/ParameterBase.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{

namespace
{

// 100 / ln 2: hundredths of an octave per natural-log unit.
const float kHundredthsOfOctavePerLog = static_cast<float>(100.0 / std::log(2.0));
// 1.0 in Q30, the full scale of a relative adjustment.
constexpr float kQ30 = 1073741824.0f;
// A quarter of full scale in Q30: from this upward adjustment on, no modulation is left.
constexpr int32_t kModulationFadeEnd = 1 << 28;
// A route sum beyond this is far outside every intensity range; bounding it
// keeps the 64-bit scaling below from overflowing.
constexpr int64_t kMaxModulationSum = int64_t(1) << 34;

} // namespace

// --- ExponentialModulationIntensityParameterDescriptor ---------------------------

template <int B, int D>
ExponentialModulationIntensityParameterDescriptor<B, D>::ExponentialModulationIntensityParameterDescriptor(
    const IntParameterDescriptor* target)
    : ModulationIntensityParameterDescriptor(target),
      mStepFactor(static_cast<float>(std::log(static_cast<double>(B)) / D)),
      mInverseStepFactor(static_cast<float>(D / std::log(static_cast<double>(B))))
{
}

// With B = 2 and D = 100, m = 100 gives 2, m = -100 gives 0.5 and m = 0 gives 1, which changes
// nothing.
template <int B, int D> float ExponentialModulationIntensityParameterDescriptor<B, D>::GetFactor(int m) const
{
    const float exponent = static_cast<float>(m) / static_cast<float>(D);
    if constexpr (B == 2)
    {
        return std::exp2(exponent);
    }
    else
    {
        return std::pow(static_cast<float>(B), exponent);
    }
}

// Inverse of GetFactor: D * ln(factor) / ln(B), rounded and clipped to the range. For B = 2 and D
// = 100, a factor of 1.5 gives 58.496 and so 58.
template <int B, int D>
int ExponentialModulationIntensityParameterDescriptor<B, D>::GetIntensityForFactor(float factor) const
{
    // The negated comparison catches NaN along with zero and negative factors, which have no
    // usable logarithm. Infinity ends at the minimum too, so ConvertTextToValue bounds large
    // factors before it calls this.
    if (!(factor > 0.0f) || !std::isfinite(factor))
    {
        return GetMinValue();
    }
    return ClipInt(RoundToEvenInt32(mInverseStepFactor * std::log(factor)));
}

template <int B, int D>
std::string
ExponentialModulationIntensityParameterDescriptor<B, D>::ConvertValueToText(const ParameterValue& value) const
{
    const int m = value.GetType() == ParameterValue::TypeInt32 ? value.GetInt32() : 0;
    const float a = GetFactor(m);
    // The slope of the factor at m is the size of one step and sets the decimals shown. For B = 2
    // and D = 100, a factor of 2 moves by about 0.0139 a step.
    const int precision = GetQuantizedDisplayPrecision(std::fabs(a * mStepFactor));
    std::string text = "x" + FormatShortestDecimal(a, precision);
    if (m == 0)
    {
        text += " (Off)";
    }
    return text;
}

template <int B, int D>
ParameterValue
ExponentialModulationIntensityParameterDescriptor<B, D>::ConvertTextToValue(const std::string& text) const
{
    const std::string number = !text.empty() && text[0] == 'x' ? text.substr(1) : text;
    double x = 0.0;
    try
    {
        x = Poco::NumberParser::parseFloat(number, '.', ',');
    }
    catch (const Poco::Exception&)
    {
        // Text that does not parse gives the neutral 0, whereas a parsed 0 goes on to the minimum
        // intensity.
        return ParameterValue(0);
    }
    if (!std::isfinite(x))
    {
        return ParameterValue(0);
    }
    // A factor beyond float saturates at the largest one.
    const float factor =
        x > std::numeric_limits<float>::max() ? std::numeric_limits<float>::max() : static_cast<float>(x);
    return ParameterValue(static_cast<int32_t>(GetIntensityForFactor(factor)));
}

template <int B, int D>
ParameterValue ExponentialModulationIntensityParameterDescriptor<B, D>::ConvertValueToStorage(
    const ParameterValue& value) const
{
    // Storage holds the factor, not m, so the stored number does not depend on D: m = 100 at D =
    // 100 and m = 1000 at D = 1000 both store 2.
    const int m = value.GetType() == ParameterValue::TypeInt32 ? ClipInt(value.GetInt32()) : 0;
    return ParameterValue(GetFactor(m));
}

template <int B, int D>
ParameterValue ExponentialModulationIntensityParameterDescriptor<B, D>::ConvertValueFromStorage(
    const ParameterValue& stored) const
{
    if (stored.GetType() != ParameterValue::TypeFloat)
    {
        return ParameterValue(static_cast<int32_t>(GetMinValue()));
    }
    return ParameterValue(static_cast<int32_t>(GetIntensityForFactor(stored.GetFloat())));
}

// The member templates are defined in this source file, so another pair of B and D needs its own
// instantiation here to link.
template class ExponentialModulationIntensityParameterDescriptor<2, 100>;
// The LFO frequency's, in thousandths of an octave.
template class ExponentialModulationIntensityParameterDescriptor<2, 1000>;

// --- support ---------------------------------------------------------------------

MultiplicativelyModulatedQuantizedTimeParameterDescriptorSupport::SecondsTextConverter::SecondsTextConverter(
    float quantization)
    : DefaultParameterTextConverter(quantization,
                                    GetQuantizedDisplayPrecision(std::fabs(1.0f / quantization)), false)
{
}

MultiplicativelyModulatedQuantizedTimeParameterDescriptorSupport::MillisecondsTextConverter::
    MillisecondsTextConverter(float quantization)
    : DefaultParameterTextConverter(quantization / 1000.0f,
                                    GetQuantizedDisplayPrecision(std::fabs(1.0f / (quantization / 1000.0f))),
                                    false)
{
}

// The converter is made in a base of its own because the time descriptor hands it to its other
// base's constructor; this base must therefore be constructed first.
MultiplicativelyModulatedQuantizedTimeParameterDescriptorSupport::
    MultiplicativelyModulatedQuantizedTimeParameterDescriptorSupport(float /*min*/, float max,
                                                                     float quantization)
{
    if (max >= 1.0f)
    {
        mTextConverter = std::make_unique<SecondsTextConverter>(quantization);
    }
    else
    {
        mTextConverter = std::make_unique<MillisecondsTextConverter>(quantization);
    }
}

// --- MultiplicativelyModulatedQuantizedTimeParameterDescriptor ---------------------

MultiplicativelyModulatedQuantizedTimeParameterDescriptor::
    MultiplicativelyModulatedQuantizedTimeParameterDescriptor(const char* name, float min, float max,
                                                              float relativeMin, float relativeMax,
                                                              float smallestModulatedTime, float quantization,
                                                              bool canModulate)
    : MultiplicativelyModulatedQuantizedTimeParameterDescriptorSupport(min, max, quantization),
      QuantizedValueParameterDescriptor(name, min, max, quantization, GetTimeTextConverter(), false),
      mSmallestModulatedTime(smallestModulatedTime),
      mSmallestModulatedTimeSteps(smallestModulatedTime * quantization),
      mLowerAdjustmentBound(
          std::log(std::max(mSmallestModulatedTimeSteps, std::floor(relativeMin * quantization)))),
      mUpperAdjustmentBound(std::log(std::ceil(relativeMax * quantization)))
{
    // Without an intensity descriptor, GetParameterValueWithModulations ignores the route sum and
    // applies just the adjustment.
    if (canModulate)
    {
        SetModulationIntensityDescriptor(std::make_unique<IntensityDescriptor>(this));
    }
}

MultiplicativelyModulatedQuantizedTimeParameterDescriptor::
    ~MultiplicativelyModulatedQuantizedTimeParameterDescriptor() = default;

// The lower limit in hundredths of an octave relative to one second: 0.001 s gives -996.58,
// floored to -997. The maximum below uses ceil, so rounding never narrows the range. Raising the
// time to the smallest modulated one avoids the logarithm of 0.
int MultiplicativelyModulatedQuantizedTimeParameterDescriptor::GetMinValueForModulation() const
{
    const float seconds =
        std::max(static_cast<float>(GetMinValue()) / GetQuantization(), mSmallestModulatedTime);
    return SaturatingFloatToInt32(std::floor(kHundredthsOfOctavePerLog * std::log(seconds)));
}

int MultiplicativelyModulatedQuantizedTimeParameterDescriptor::GetMaxValueForModulation() const
{
    const float seconds =
        std::max(static_cast<float>(GetMaxValue()) / GetQuantization(), mSmallestModulatedTime);
    return SaturatingFloatToInt32(std::ceil(kHundredthsOfOctavePerLog * std::log(seconds)));
}

// Returns a step count. The adjustment comes first because the fade and the final factor both
// build on it.
int MultiplicativelyModulatedQuantizedTimeParameterDescriptor::GetParameterValueWithModulations(
    const ModulatableIntParameterBase& parameter, const ModulationSourceData* data, int relativeAdjustment,
    bool adjustmentLimitsModulation) const
{
    float b = static_cast<float>(parameter.GetInt());
    int64_t s = parameter.GetModulationsSumNormalizedQ30(data);
    const int32_t a = relativeAdjustment;

    // The adjustment moves the time in the log domain, so equal amounts
    // sound alike whatever the stored time.
    if (a > 0)
    {
        // Interpolates between the logarithms of the time and the upper bound. With 100 steps, a
        // bound of 10000 and a = 2^29, half of full scale, the result is 1000. The floor lets a
        // time of 0 steps move at all.
        const float l = std::log(std::max(b, mSmallestModulatedTimeSteps));
        b = std::exp(l + ((mUpperAdjustmentBound - l) * static_cast<float>(a)) / kQ30);
    }
    else if (a < 0)
    {
        static const float kLogOfSmallest = std::log(0.001f);
        const float l = std::log(std::max(b, 0.001f));
        // Heads for 0.001 steps, which rounds to 0. Widening before the negation matters because
        // the lowest int32_t has no positive counterpart in 32 bits.
        b = std::exp(l + ((kLogOfSmallest - l) * static_cast<float>(-static_cast<int64_t>(a))) / kQ30);
    }

    // Only an upward adjustment fades the modulation, in a straight line: a = 2^27 halves the sum.
    if (adjustmentLimitsModulation && s != 0 && a > 0)
    {
        if (a >= kModulationFadeEnd)
        {
            s = 0;
        }
        else
        {
            // Bounded to 2^34, the product with at most 2^28 stays within 2^62.
            s = std::clamp(s, -kMaxModulationSum, kMaxModulationSum);
            // s * 4 * (2^28 - a) >> 30, floored like an arithmetic shift.
            s = (s * (kModulationFadeEnd - a)) >> 28;
        }
    }

    // With no modulation the adjusted time is rounded but not clipped; ClipInt applies to the
    // modulated result only.
    if (s == 0)
    {
        return RoundToEvenInt32(b);
    }

    const ModulationIntensityParameterDescriptor* intensity = GetModulationIntensityDescriptor();
    if (intensity == nullptr)
    {
        return RoundToEvenInt32(b);
    }
    // Scales the sum to hundredths of an octave: s = 2^29 with a full scale of 400 gives 200, two
    // octaves, so g is 4.
    double t = static_cast<double>(s) * static_cast<double>(intensity->GetFullScale()) / 1073741824.0;
    t = std::clamp(t, static_cast<double>(intensity->GetMinValue()),
                   static_cast<double>(intensity->GetMaxValue()));
    const float g = std::exp2(static_cast<float>(t / 100.0));
    // Lengthening starts from at least the smallest modulated time, or a time of 0 could never
    // grow: with 0.75 steps as the smallest, g = 4 gives 3 steps. Shortening uses the time as it
    // is, so 0 stays 0.
    const float result = g <= 1.0f ? g * b : g * std::max(b, mSmallestModulatedTimeSteps);
    return ClipInt(RoundToEvenInt32(result));
}

// --- variants by step unit ------------------------------------------------------------

float SubRateMultiplicativelyModulatedQuantizedTimeParameterDescriptor::GetQuantizationForModulo(
    int subRateModulo)
{
    // Steps per second when one step spans 64 samples times the modulo: 750 for modulo 1, 375 for
    // 2. Values below 1 count as 1, which rules out a division by zero.
    return 48000.0f / static_cast<float>(64 * std::max(subRateModulo, 1));
}

// The short form lets adjustments reach the same limits as the parameter and takes 1 ms as the
// smallest modulated time.
SubRateMultiplicativelyModulatedQuantizedTimeParameterDescriptor::
    SubRateMultiplicativelyModulatedQuantizedTimeParameterDescriptor(const char* name, float min, float max,
                                                                     int subRateModulo, bool canModulate)
    : MultiplicativelyModulatedQuantizedTimeParameterDescriptor(
          name, min, max, min, max, 0.001f, GetQuantizationForModulo(subRateModulo), canModulate)
{
}

SubRateMultiplicativelyModulatedQuantizedTimeParameterDescriptor::
    SubRateMultiplicativelyModulatedQuantizedTimeParameterDescriptor(const char* name, float min, float max,
                                                                     float relativeMin, float relativeMax,
                                                                     float smallestModulatedTime,
                                                                     int subRateModulo, bool canModulate)
    : MultiplicativelyModulatedQuantizedTimeParameterDescriptor(
          name, min, max, relativeMin, relativeMax, smallestModulatedTime,
          GetQuantizationForModulo(subRateModulo), canModulate)
{
}

// A divisor of 1 makes a step one sample at 48000 Hz, so the smallest modulated time of 0.001 s is
// 48 steps. A divisor below 1 counts as 1.
AudioRateMultiplicativelyModulatedQuantizedTimeParameterDescriptor::
    AudioRateMultiplicativelyModulatedQuantizedTimeParameterDescriptor(const char* name, float min, float max,
                                                                       int divisor, bool canModulate)
    : MultiplicativelyModulatedQuantizedTimeParameterDescriptor(
          name, min, max, min, max, 0.001f, 48000.0f / static_cast<float>(std::max(divisor, 1)), canModulate)
{
}

} // namespace Quorvane
