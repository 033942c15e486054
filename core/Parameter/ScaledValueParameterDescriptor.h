/*
 * Holds a real quantity as an integer, the quantity times N, and gives a parameter its limits,
 * texts, storage and knob layout in those units. The descriptor's constructor scales the real
 * limits and falls back to converters of the same scale where none are passed. The taper takes the
 * same real limits, works out break points between knob position and engine value, and ends on the
 * descriptor's own integer limits. It therefore needs a descriptor whose base is already built,
 * which the frequency descriptor ensures by holding its taper as a member.
 */
#pragma once

#include <cmath>

#include "Parameter/ParameterControlTaper.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/ParameterTextConverter.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{

// Per-scale statics of a fractional quantity held as the quantity times N.
template <int N> struct ScaledValueParameterDescriptorSupport
{
    static const ScaledFloatParameterStorageConverter<N> sParameterStorageConverter;
    static const DecimalNumberParameterTextConverter DefaultParameterTextConverter;

    // Real units to the engine integer (single-precision product, ties to even).
    static int ConvertToParameterValue(float x) { return RoundToEvenInt32(x * static_cast<float>(N)); }
};

// Constant-initialised, so a descriptor built by another file's static initialiser can point here
// whatever order those run in.
template <int N>
constinit const ScaledFloatParameterStorageConverter<N>
    ScaledValueParameterDescriptorSupport<N>::sParameterStorageConverter{};
// The false leaves positive numbers without a plus sign.
template <int N>
constinit const DecimalNumberParameterTextConverter
    ScaledValueParameterDescriptorSupport<N>::DefaultParameterTextConverter{N, false};

template <int N> class ScaledValueParameterDescriptor : public BasicParameterDescriptor
{
  public:
    using Support = ScaledValueParameterDescriptorSupport<N>;

    ScaledValueParameterDescriptor(const char* name, float min, float max,
                                   const ParameterTextConverter* textConverter = nullptr,
                                   bool canModulate = false)
        : ScaledValueParameterDescriptor(name, min, max, textConverter, nullptr, canModulate)
    {
    }

    // Scales both limits, so with N = 100 a range of -1 to 1 becomes -100 to 100. The address of
    // mDefaultParameterTextConverter goes to the base before that member is built, so the base
    // constructor may keep the pointer but must not call through it. A negative minimum turns on
    // the plus sign for positive values.
    ScaledValueParameterDescriptor(const char* name, float min, float max,
                                   const ParameterTextConverter* textConverter,
                                   const ParameterStorageConverter* storageConverter, bool canModulate)
        : BasicParameterDescriptor(
              name, Support::ConvertToParameterValue(min), Support::ConvertToParameterValue(max),
              textConverter != nullptr ? textConverter : &mDefaultParameterTextConverter, TypeNumericInt,
              storageConverter != nullptr ? storageConverter : &Support::sParameterStorageConverter,
              canModulate),
          mDefaultParameterTextConverter(N, min < 0.0f)
    {
    }

    // One coarse step is one real unit.
    int GetCoarseChangeMultiplier() const override { return N; }

    // Returns this object's own converter even when the caller passed another one for display.
    const DecimalNumberParameterTextConverter& GetDefaultParameterTextConverter() const
    {
        return mDefaultParameterTextConverter;
    }

    // Spreads |value| + 1 geometrically over each side of the knob travel, so
    // that a frequency range is laid out logarithmically.
    class ExpPiecewiseControlTaper : public PiecewiseLinearParameterControlTaper
    {
      public:
        ExpPiecewiseControlTaper(const ParameterDescriptor& descriptor, float min, float max, float curve)
            : mA(curve), mB(1.0f)
        {
            // The end points come from the descriptor, not from the curve, so rounding in log and
            // exp cannot move them off the engine limits.
            AddBreakPoint(0.0f, descriptor.GetMinValueAsParameterValue());
            if (min >= 0.0f)
            {
                AddSide(0.0f, 1.0f, min, max, 1.0f);
            }
            else if (max < 0.0f)
            {
                // The curve works on magnitudes: for -100 to -10 they run from 100 down to 10, and
                // the sign of -1 makes the values rise again.
                AddSide(0.0f, 1.0f, -min, -max, -1.0f);
            }
            else
            {
                // Equals -min / (max - min), the share of the range below zero: -10 to 30 gives
                // 0.5 - 10 / 40 = 0.25. This branch has min < 0 <= max, so the divisor is above
                // zero.
                const float z = 0.5f - ((max + min) * 0.5f) / (max - min);
                AddSide(0.0f, z, -min, 0.0f, -1.0f);
                AddBreakPoint(z, ParameterValue(0));
                AddSide(z, 1.0f - z, 0.0f, max, 1.0f);
            }
            AddBreakPoint(1.0f, descriptor.GetMaxValueAsParameterValue());
        }

        // The added 1 keeps the logarithm finite at zero; ExponentCurve undoes this exactly but
        // for rounding.
        float LogConversionForExpCurve(float x) const { return mB * std::log((x + 1.0f) / mA); }
        float ExponentCurve(float y) const { return mA * std::exp(y / mB) - 1.0f; }

      private:
        // Quarter, half and three-quarter points between `from` and `to` (in
        // magnitudes), placed at start + width * {0.25, 0.5, 0.75}.
        void AddSide(float start, float width, float from, float to, float sign)
        {
            // Equal steps in the logarithm are equal ratios of |value| + 1. From 0 to 99 the three
            // points are about 2.16, 9 and 30.62. mA and mB cancel out between the two
            // conversions, so apart from rounding they do not shape the result.
            const float l0 = LogConversionForExpCurve(from);
            const float d = LogConversionForExpCurve(to) - l0;
            const float values[3] = {
                ExponentCurve(l0 + d * 0.25f),
                ExponentCurve(l0 + d * 0.5f),
                ExponentCurve(l0 + (3.0f * d) * 0.25f),
            };
            const float fractions[3] = {0.25f, 0.5f, 0.75f};
            for (int i = 0; i < 3; ++i)
            {
                const float position = start + width * fractions[i];
                AddBreakPoint(position, ParameterValue(Support::ConvertToParameterValue(sign * values[i])));
            }
        }

        float mA;
        float mB;
    };

  private:
    DecimalNumberParameterTextConverter mDefaultParameterTextConverter;
};

// A frequency in Hz times N, laid out logarithmically over the knob.
template <int N> class LinearFrequencyParameterDescriptor : public ScaledValueParameterDescriptor<N>
{
  public:
    using Taper = typename ScaledValueParameterDescriptor<N>::ExpPiecewiseControlTaper;

    // The base is complete before mTaper is built, so the taper can read the integer limits
    // through *this.
    LinearFrequencyParameterDescriptor(const char* name, float min, float max, bool canModulate = false)
        : ScaledValueParameterDescriptor<N>(name, min, max, nullptr, canModulate),
          mTaper(*this, min, max, 3.0f)
    {
    }

    const ParameterControlTaper* GetControlTaper() const override { return &mTaper; }
    std::string GetUnitText() const override { return "Hz"; }

  private:
    Taper mTaper;
};

// An LFO frequency, or an offset of one, in thousandths of a hertz.
class LinearLfoFrequencyParameterDescriptor : public LinearFrequencyParameterDescriptor<1000>
{
  public:
    using LinearFrequencyParameterDescriptor<1000>::LinearFrequencyParameterDescriptor;
};

} // namespace Quorvane
