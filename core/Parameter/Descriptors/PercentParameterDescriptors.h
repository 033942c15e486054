#pragma once

#include <memory>
#include <string>

#include "Parameter/ModulationIntensityParameterDescriptor.h"
#include "Parameter/ScaledValueParameterDescriptor.h"

namespace Quorvane
{

template <int N> class PercentParameterDescriptorTemplate : public ScaledValueParameterDescriptor<N>
{
  public:
    PercentParameterDescriptorTemplate(char const* name, float min, float max, bool canModulate)
        : ScaledValueParameterDescriptor<N>(name, min, max, nullptr, canModulate)
    {
    }
    std::string GetUnitText() const override { return "%"; }
};

class PercentParameterDescriptor : public PercentParameterDescriptorTemplate<1>
{
  public:
    using PercentParameterDescriptorTemplate<1>::PercentParameterDescriptorTemplate;

    static SharedInstance<PercentParameterDescriptor> const SignedInstance;
    static SharedInstance<PercentParameterDescriptor> const SignedNonModulatableInstance;
    static SharedInstance<PercentParameterDescriptor> const UnsignedInstance;
    static SharedInstance<PercentParameterDescriptor> const UnsignedNonModulatableInstance;
};

class PercentTenthsParameterDescriptor : public PercentParameterDescriptorTemplate<10>
{
  public:
    using PercentParameterDescriptorTemplate<10>::PercentParameterDescriptorTemplate;

    static SharedInstance<PercentTenthsParameterDescriptor> const SignedInstance;
    static SharedInstance<PercentTenthsParameterDescriptor> const SignedNonModulatableInstance;
    static SharedInstance<PercentTenthsParameterDescriptor> const UnsignedInstance;
    static SharedInstance<PercentTenthsParameterDescriptor> const UnsignedNonModulatableInstance;
};

class PercentHundredthsParameterDescriptor : public PercentParameterDescriptorTemplate<100>
{
  public:
    using PercentParameterDescriptorTemplate<100>::PercentParameterDescriptorTemplate;

    static SharedInstance<PercentHundredthsParameterDescriptor> const SignedInstance;
    static SharedInstance<PercentHundredthsParameterDescriptor> const SignedNonModulatableInstance;
    static SharedInstance<PercentHundredthsParameterDescriptor> const UnsignedInstance;
    static SharedInstance<PercentHundredthsParameterDescriptor> const UnsignedNonModulatableInstance;
};

// -100 full left .. 100 full right, shown as L37 / C0 / R37.
class PanParameterDescriptor : public ScaledValueParameterDescriptor<1>
{
  public:
    PanParameterDescriptor(char const* name, bool canModulate);

    std::string ConvertValueToText(ParameterValue const& value) const override;
    ParameterValue ConvertTextToValue(std::string const& text) const override;
    int GetMaxTextLength() const override { return 4; }
    std::string GetUnitText() const override { return "%"; }

    static SharedInstance<PanParameterDescriptor> const Instance;
    static SharedInstance<PanParameterDescriptor> const NonModulatableInstance;
};

// The right-hand share 0..100, shown as L70:R30.
class BalanceParameterDescriptor : public ScaledValueParameterDescriptor<1>
{
  public:
    class TextConverter : public DecimalNumberParameterTextConverter
    {
      public:
        TextConverter(char left, char right);
        std::string ConvertValueToText(int value) const override;
        int ConvertTextToValue(std::string const& text) const override;
        std::string GetUnitText() const override { return "%"; }

      private:
        char mLeft;
        char mRight;
    };

    BalanceParameterDescriptor(char const* name, char left, char right, bool canModulate);

    static SharedInstance<BalanceParameterDescriptor> const LRBalanceInstance;

  private:
    // Built before the base is told about it; the base only keeps the pointer.
    std::unique_ptr<TextConverter> mTextConverter;
};

// Percent wet, shown as Dry / 30:70 / Wet. Always modulatable.
class WetDryPercentParameterDescriptor : public IntParameterDescriptor
{
  public:
    WetDryPercentParameterDescriptor(char const* name, int min, int max);
    ~WetDryPercentParameterDescriptor() override;

    int GetMinValue() const override { return mMin; }
    int GetMaxValue() const override { return mMax; }
    bool CanModulate() const override { return true; }
    ModulationIntensityParameterDescriptor* GetModulationIntensityDescriptor() const override
    {
        return mIntensity.get();
    }

    class TextConverter : public ParameterTextConverter
    {
      public:
        constexpr TextConverter() = default;
        std::string ConvertValueToText(int value) const override;
        int ConvertTextToValue(std::string const& text) const override;
    };

    static SharedInstance<WetDryPercentParameterDescriptor> const UnipolarInstance;
    static SharedInstance<WetDryPercentParameterDescriptor> const BipolarInstance;

  private:
    int32_t mMin;
    int32_t mMax;
    std::unique_ptr<ModulationIntensityParameterDescriptor> mIntensity;
};

class FuzzyThresholdParameterDescriptor : public ScaledValueParameterDescriptor<1>
{
  public:
    FuzzyThresholdParameterDescriptor(char const* name, bool canModulate);

    std::string ConvertValueToText(ParameterValue const& value) const override;
    std::string GetUnitText() const override { return "%"; }

    static SharedInstance<FuzzyThresholdParameterDescriptor> const instance;
};

class TimeOverParameterDescriptor : public ScaledValueParameterDescriptor<1>
{
  public:
    explicit TimeOverParameterDescriptor(char const* name);

    std::string ConvertValueToText(ParameterValue const& value) const override;

    static SharedInstance<TimeOverParameterDescriptor> const Instance;
};

class PhaseDegreesParameterDescriptor : public ScaledValueParameterDescriptor<1>
{
  public:
    PhaseDegreesParameterDescriptor(char const* name, float min, float max);

    std::string GetUnitText() const override { return "deg"; }

    static SharedInstance<PhaseDegreesParameterDescriptor> const SignedInstance;
};

} // namespace Quorvane
