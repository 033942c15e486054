#pragma once

#include <cstdint>
#include <string>

#include "Parameter/ModulationIntensityParameterDescriptor.h"
#include "Parameter/ScaledValueParameterDescriptor.h"

namespace Quorvane
{

// Levels in tenths of a decibel.
class GainDecibelParameterDescriptorBase : public ScaledValueParameterDescriptor<10>
{
  public:
    using ScaledValueParameterDescriptor<10>::ScaledValueParameterDescriptor;

    std::string GetUnitText() const override { return "dB"; }

    // 10^(L / 200) by the exp2 table; `fractionShift` is 10 for L in tenths
    // of a decibel and 24 for L in Q14.
    static float DecibelTenthsToLinear(int64_t level, int fractionShift);
};

class GainDecibelParameterDescriptor : public GainDecibelParameterDescriptorBase
{
  public:
    GainDecibelParameterDescriptor(const char* name, float min, float max, bool canModulate);

    // x: tenths of a decibel in Q14, as the modulated value comes.
    static float CalculateLinearGain(int x);
};

// A level whose bottom, -85.0 dB, means minus infinity.
class MinusInfinityGainDecibelParameterDescriptor : public GainDecibelParameterDescriptorBase
{
  public:
    static constexpr int kMinusInfinity = -850;
    static constexpr float kStoredMinusInfinity = -1000.0f;

    class GainControlTaper : public PiecewiseLinearParameterControlTaper
    {
      public:
        GainControlTaper(const ParameterDescriptor& descriptor, float max);
    };

    class GainParameterTextConverter : public DecimalNumberParameterTextConverter
    {
      public:
        constexpr GainParameterTextConverter() : DecimalNumberParameterTextConverter(10, false) {}
        std::string ConvertValueToText(int value) const override;
        int ConvertTextToValue(const std::string& text) const override;
    };

    class GainStorageConverter : public ParameterStorageConverter
    {
      public:
        constexpr GainStorageConverter() = default;
        ParameterValue ConvertValueToStorage(const ParameterDescriptor&,
                                             const ParameterValue& value) const override;
        ParameterValue ConvertValueFromStorage(const ParameterDescriptor&,
                                               const ParameterValue& stored) const override;
    };

    class GainModulationIntensityParameterDescriptor : public ModulationIntensityParameterDescriptor
    {
      public:
        explicit GainModulationIntensityParameterDescriptor(const IntParameterDescriptor* target);

      private:
        static const DecimalNumberParameterTextConverter sTextConverter;
    };

    MinusInfinityGainDecibelParameterDescriptor(const char* name, float max, bool canModulate);

    const ParameterControlTaper* GetControlTaper() const override { return &mTaper; }
    // A route can lift a level from below minus infinity.
    int GetMinValueForModulation() const override { return -1000; }

    // x in tenths of a decibel; 0 at minus infinity.
    static float GetUnmodulatedLevelFloat(int x);
    // The linear level of `value` moved by a route sum (Q30 of the
    // intensity's full scale).
    float GetLevelWithModulationsFloat(int value, int64_t routeSum) const;

    static const GainParameterTextConverter sGainTextConverter;
    static const GainStorageConverter sGainStorageConverter;

  private:
    GainControlTaper mTaper;
};

class VolumeParameterDescriptor : public MinusInfinityGainDecibelParameterDescriptor
{
  public:
    explicit VolumeParameterDescriptor(const char* name);

    static const SharedInstance<VolumeParameterDescriptor> Instance;
};

} // namespace Quorvane
