#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "Parameter/ModulationIntensityParameterDescriptor.h"
#include "SubRate/Components/Modulator/QuantizedValueParameterDescriptor.h"

namespace Quorvane
{

class ModulatableIntParameterBase;
class ModulationSourceData;

// The intensity of a modulation that multiplies its target by B^(m / D)
// instead of adding to it: m = D is one factor of B.
template <int B, int D>
class ExponentialModulationIntensityParameterDescriptor : public ModulationIntensityParameterDescriptor
{
  public:
    explicit ExponentialModulationIntensityParameterDescriptor(const IntParameterDescriptor* target);

    int GetCoarseChangeMultiplier() const override { return D; }
    // "x" and the factor, with " (Off)" for no modulation.
    std::string ConvertValueToText(const ParameterValue& value) const override;
    // An optional "x" and a factor; no finite number gives 0, a factor of 0
    // or less the minimum.
    ParameterValue ConvertTextToValue(const std::string& text) const override;
    std::string GetUnitText() const override { return std::string(); }
    // Stored as the factor itself.
    ParameterValue ConvertValueToStorage(const ParameterValue& value) const override;
    ParameterValue ConvertValueFromStorage(const ParameterValue& stored) const override;

    // B^(m / D) in single precision.
    float GetFactor(int m) const;
    // The intensity of a positive, finite factor, saturated to the range.
    int GetIntensityForFactor(float factor) const;

  private:
    // ln B / D and its inverse, D / ln B, in single precision.
    float mStepFactor;
    float mInverseStepFactor;
};

extern template class ExponentialModulationIntensityParameterDescriptor<2, 100>;
extern template class ExponentialModulationIntensityParameterDescriptor<2, 1000>;

// Owns the text converter of a time descriptor: seconds from a maximum of one
// second up, milliseconds below.
class MultiplicativelyModulatedQuantizedTimeParameterDescriptorSupport
{
  public:
    class SecondsTextConverter
        : public QuantizedValueParameterDescriptorSupport::DefaultParameterTextConverter
    {
      public:
        explicit SecondsTextConverter(float quantization);
        std::string GetUnitText() const override { return "sec"; }
    };

    class MillisecondsTextConverter
        : public QuantizedValueParameterDescriptorSupport::DefaultParameterTextConverter
    {
      public:
        explicit MillisecondsTextConverter(float quantization);
        std::string GetUnitText() const override { return "ms"; }
    };

    MultiplicativelyModulatedQuantizedTimeParameterDescriptorSupport(float min, float max,
                                                                     float quantization);

    const QuantizedValueParameterDescriptorSupport::DefaultParameterTextConverter*
    GetTimeTextConverter() const
    {
        return mTextConverter.get();
    }

  private:
    std::unique_ptr<QuantizedValueParameterDescriptorSupport::DefaultParameterTextConverter> mTextConverter;
};

// A time in integer steps (q per second) whose modulation multiplies it by
// 2^(m / 100): m is in hundredths of an octave.
class MultiplicativelyModulatedQuantizedTimeParameterDescriptor
    : private MultiplicativelyModulatedQuantizedTimeParameterDescriptorSupport,
      public QuantizedValueParameterDescriptor
{
  public:
    using IntensityDescriptor = ExponentialModulationIntensityParameterDescriptor<2, 100>;

    // Times in seconds; [c, d] is the range a relative adjustment moves
    // within, e the smallest time a modulation starts from.
    MultiplicativelyModulatedQuantizedTimeParameterDescriptor(const char* name, float min, float max,
                                                              float relativeMin, float relativeMax,
                                                              float smallestModulatedTime, float quantization,
                                                              bool canModulate);
    ~MultiplicativelyModulatedQuantizedTimeParameterDescriptor() override;

    // Hundredths of an octave of the range's ends in seconds, from e up.
    int GetMinValueForModulation() const override;
    int GetMaxValueForModulation() const override;

    // The time in steps with the relative adjustment (Q30, toward d when
    // positive, toward 0.001 steps when negative) and the modulations
    // applied. With `adjustmentLimitsModulation` a positive adjustment also
    // scales the modulations down, to none from 2^28 up. Sub-rate thread; no
    // allocation.
    int GetParameterValueWithModulations(const ModulatableIntParameterBase& parameter,
                                         const ModulationSourceData* data, int relativeAdjustment,
                                         bool adjustmentLimitsModulation) const;

    float GetSmallestModulatedTime() const { return mSmallestModulatedTime; }
    float GetSmallestModulatedTimeSteps() const { return mSmallestModulatedTimeSteps; }
    float GetLowerAdjustmentBound() const { return mLowerAdjustmentBound; }
    float GetUpperAdjustmentBound() const { return mUpperAdjustmentBound; }

  private:
    float mSmallestModulatedTime;
    float mSmallestModulatedTimeSteps;
    float mLowerAdjustmentBound;
    float mUpperAdjustmentBound;
};

// Times counted in processing steps of 64 x N samples at 48 kHz.
class SubRateMultiplicativelyModulatedQuantizedTimeParameterDescriptor
    : public MultiplicativelyModulatedQuantizedTimeParameterDescriptor
{
  public:
    SubRateMultiplicativelyModulatedQuantizedTimeParameterDescriptor(const char* name, float min, float max,
                                                                     int subRateModulo, bool canModulate);

    // 48000 / (64 x N) steps per second.
    static float GetQuantizationForModulo(int subRateModulo);

  protected:
    // For times with an adjustment range and smallest time of their own.
    SubRateMultiplicativelyModulatedQuantizedTimeParameterDescriptor(const char* name, float min, float max,
                                                                     float relativeMin, float relativeMax,
                                                                     float smallestModulatedTime,
                                                                     int subRateModulo, bool canModulate);
};

// Times counted in samples at 48 kHz / divisor.
class AudioRateMultiplicativelyModulatedQuantizedTimeParameterDescriptor
    : public MultiplicativelyModulatedQuantizedTimeParameterDescriptor
{
  public:
    AudioRateMultiplicativelyModulatedQuantizedTimeParameterDescriptor(const char* name, float min, float max,
                                                                       int divisor, bool canModulate);
};

} // namespace Quorvane
