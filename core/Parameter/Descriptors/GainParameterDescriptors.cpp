/*
 * Turns gain settings held as integer tenths of a decibel into linear factors, control positions,
 * text and stored floats. Both kinds of gain end in one fixed-point exponential, whose shift says
 * whether the level came as plain tenths or in Q14. For the kind with a silent bottom, the text,
 * storage and level code share one rule: -850 and below is silence, so a change to that limit
 * touches all three. Modulation is added in tenths of a decibel, and the sum is made linear last.
 */
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Util/FixedPoint.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <Poco/String.h>

#include "Parameter/MathUtil.h"

namespace Quorvane
{

namespace
{

// log2(10) / 200 * 2^36, so (L * K) >> 10 is L's base-2 exponent in Q26.
constexpr int64_t kDecibelTenthsToExp2Q36 = 1141405802;

} // namespace

// The factor alone fills 31 bits, so the product must be 64 bits wide. Level 60 with shift 10
// gives 66879246 in Q26, about 0.9966, and 2^0.9966 is about 1.995, the factor for 6 dB.
float GainDecibelParameterDescriptorBase::DecibelTenthsToLinear(int64_t level, int fractionShift)
{
    return MathUtil::Exp2Fixed((level * kDecibelTenthsToExp2Q36) >> fractionShift, 26);
}

GainDecibelParameterDescriptor::GainDecibelParameterDescriptor(const char* name, float min, float max,
                                                               bool canModulate)
    : GainDecibelParameterDescriptorBase(name, min, max, nullptr, canModulate)
{
}

float GainDecibelParameterDescriptor::CalculateLinearGain(int x)
{
    // Shift 24 is 10 plus the 14 fraction bits of x: -983040 is -60 in Q14, or -6 dB, and gives
    // about 0.501.
    return DecibelTenthsToLinear(x, 24);
}

// ---------------------------------------------------------------------------

MinusInfinityGainDecibelParameterDescriptor::GainControlTaper::GainControlTaper(
    const ParameterDescriptor& descriptor, float max)
{
    AddBreakPoint(0.0f, descriptor.GetMinValueAsParameterValue());
    // max is in decibels but the break points are in tenths. With max 0.0, the 34 dB from -40 to
    // -6 take 0.70 of the travel and the last 6 dB take 0.15.
    if (max <= 0.0f)
    {
        AddBreakPoint(0.15f, ParameterValue(-400));
        AddBreakPoint(0.85f, ParameterValue(-60));
    }
    else if (max <= 6.0f)
    {
        AddBreakPoint(0.15f, ParameterValue(-400));
        AddBreakPoint(0.75f, ParameterValue(-60));
    }
    else
    {
        AddBreakPoint(0.10f, ParameterValue(-400));
        AddBreakPoint(0.70f, ParameterValue(-60));
        // Lies below the end point because max is above 6.0 in this branch.
        AddBreakPoint(0.95f, ParameterValue(60));
    }
    AddBreakPoint(1.0f, descriptor.GetMaxValueAsParameterValue());
}

std::string
MinusInfinityGainDecibelParameterDescriptor::GainParameterTextConverter::ConvertValueToText(int value) const
{
    // Catches values under -850 as well, such as the -10000 that a stored -1000.0 loads as.
    if (value < kMinusInfinity + 1)
    {
        return "-Inf";
    }
    return DecimalNumberParameterTextConverter::ConvertValueToText(value);
}

int MinusInfinityGainDecibelParameterDescriptor::GainParameterTextConverter::ConvertTextToValue(
    const std::string& text) const
{
    std::string const trimmed = Poco::toUpper(Poco::trim(text));
    // The text is trimmed and in upper case by now, so the "-Inf" written by ConvertValueToText
    // reads back as -850.
    if (trimmed == "-INF")
    {
        return kMinusInfinity;
    }
    return DecimalNumberParameterTextConverter::ConvertTextToValue(trimmed);
}

ParameterValue MinusInfinityGainDecibelParameterDescriptor::GainStorageConverter::ConvertValueToStorage(
    const ParameterDescriptor&, const ParameterValue& value) const
{
    if (value.GetType() != ParameterValue::TypeInt32)
    {
        // A value of another type is stored as 0 dB, not as silence.
        return ParameterValue(0.0f);
    }
    if (value.GetInt32() < kMinusInfinity + 1)
    {
        return ParameterValue(kStoredMinusInfinity);
    }
    return ParameterValue(static_cast<float>(value.GetInt32()) / 10.0f);
}

ParameterValue MinusInfinityGainDecibelParameterDescriptor::GainStorageConverter::ConvertValueFromStorage(
    const ParameterDescriptor&, const ParameterValue& stored) const
{
    if (stored.GetType() != ParameterValue::TypeFloat)
    {
        return ParameterValue(0);
    }
    // Rounding undoes the small error left by the division by ten. Nothing is clipped here:
    // -1000.0 becomes -10000, which the level code still takes as silence.
    return ParameterValue(RoundToEvenInt32(stored.GetFloat() * 10.0f));
}

// A plain decimal converter, so an intensity of -850 shows as a number and not as "-Inf".
constinit const DecimalNumberParameterTextConverter
    MinusInfinityGainDecibelParameterDescriptor::GainModulationIntensityParameterDescriptor::sTextConverter{
        10, false};

MinusInfinityGainDecibelParameterDescriptor::GainModulationIntensityParameterDescriptor::
    GainModulationIntensityParameterDescriptor(const IntParameterDescriptor* target)
    : ModulationIntensityParameterDescriptor(target, &sTextConverter, nullptr)
{
}

// Constant initialisation makes both converters ready before any descriptor built during start-up
// takes their address.
constinit MinusInfinityGainDecibelParameterDescriptor::GainParameterTextConverter const
    MinusInfinityGainDecibelParameterDescriptor::sGainTextConverter{};
constinit MinusInfinityGainDecibelParameterDescriptor::GainStorageConverter const
    MinusInfinityGainDecibelParameterDescriptor::sGainStorageConverter{};

// mTaper is initialised after the base, so the limits it reads through *this are already set.
MinusInfinityGainDecibelParameterDescriptor::MinusInfinityGainDecibelParameterDescriptor(const char* name,
                                                                                         float max,
                                                                                         bool canModulate)
    : GainDecibelParameterDescriptorBase(name, -85.0f, max, &sGainTextConverter, &sGainStorageConverter,
                                         false),
      mTaper(*this, max)
{
    if (canModulate)
    {
        // Built here, not in the base, so it sees this class's modulation range.
        SetModulationIntensityDescriptor(std::make_unique<GainModulationIntensityParameterDescriptor>(this));
    }
}

float MinusInfinityGainDecibelParameterDescriptor::GetUnmodulatedLevelFloat(int x)
{
    if (x <= kMinusInfinity)
    {
        return 0.0f;
    }
    return DecibelTenthsToLinear(x, 10);
}

float MinusInfinityGainDecibelParameterDescriptor::GetLevelWithModulationsFloat(int value,
                                                                                int64_t routeSum) const
{
    // With no modulation the integer path is enough, and the clamp below is skipped.
    if (routeSum == 0)
    {
        return GetUnmodulatedLevelFloat(value);
    }
    const auto* intensity = GetModulationIntensityDescriptor();
    const float fullScale = intensity != nullptr ? static_cast<float>(intensity->GetFullScale()) : 0.0f;
    // A sum of 2^29 with a full scale of 200 gives m = 100, or 10 dB, which lifts a value of -120
    // to -20, a factor of about 0.794.
    const float m = static_cast<float>(SaturateToInt32(routeSum)) * fullScale / 1073741824.0f;
    float v = static_cast<float>(value);
    if (value < kMinusInfinity + 1 && m > 0.0f)
    {
        // A silent level starts from -1000, so a route must add more than 150 before anything is
        // heard: m = 400 gives -600, a factor of 0.001.
        v = -1000.0f;
    }
    const float t = std::clamp(v + m, static_cast<float>(GetMinValue()), static_cast<float>(GetMaxValue()));
    if (t <= static_cast<float>(kMinusInfinity))
    {
        return 0.0f;
    }
    // Q14 keeps the fraction of a tenth that modulation produces.
    return DecibelTenthsToLinear(static_cast<int64_t>(t * 16384.0f), 24);
}

// A max of 0.0 selects the first set of taper break points.
VolumeParameterDescriptor::VolumeParameterDescriptor(const char* name)
    : MinusInfinityGainDecibelParameterDescriptor(name, 0.0f, true)
{
}

QUORVANE_SHARED_INSTANCE(VolumeParameterDescriptor, VolumeParameterDescriptor, Instance, "Volume Decibel");

} // namespace Quorvane
