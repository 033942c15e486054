/*
 * Declares descriptors for quantities shown as percentages, shares, flags or degrees. Most of them
 * build on a scaled integer base and change just the unit, the limits or the text, and the scale
 * sets the resolution. Wet/dry stands apart: it derives from the plain integer descriptor and so
 * carries its own limits and modulation intensity. Code that needs a standard range takes one of
 * the shared instances instead of building its own descriptor.
 */
#pragma once

#include <memory>
#include <string>

#include "Parameter/ModulationIntensityParameterDescriptor.h"
#include "Parameter/ScaledValueParameterDescriptor.h"

namespace Quorvane
{

// Holds a percentage as an integer of N steps per percent. min and max are in percent whatever N
// is, so the same limits serve all resolutions.
template <int N> class PercentParameterDescriptorTemplate : public ScaledValueParameterDescriptor<N>
{
  public:
    PercentParameterDescriptorTemplate(const char* name, float min, float max, bool canModulate)
        : ScaledValueParameterDescriptor<N>(name, min, max, nullptr, canModulate)
    {
    }
    std::string GetUnitText() const override { return "%"; }
};

// Whole percent: the integer is the percentage itself.
class PercentParameterDescriptor : public PercentParameterDescriptorTemplate<1>
{
  public:
    using PercentParameterDescriptorTemplate<1>::PercentParameterDescriptorTemplate;

    // Signed instances run from -100 to 100 and unsigned ones from 0 to 100. The NonModulatable
    // pair has the same limits but is built with canModulate false.
    static const SharedInstance<PercentParameterDescriptor> SignedInstance;
    static const SharedInstance<PercentParameterDescriptor> SignedNonModulatableInstance;
    static const SharedInstance<PercentParameterDescriptor> UnsignedInstance;
    static const SharedInstance<PercentParameterDescriptor> UnsignedNonModulatableInstance;
};

// Tenths of a percent: 12.5 percent is held as 125.
class PercentTenthsParameterDescriptor : public PercentParameterDescriptorTemplate<10>
{
  public:
    using PercentParameterDescriptorTemplate<10>::PercentParameterDescriptorTemplate;

    static const SharedInstance<PercentTenthsParameterDescriptor> SignedInstance;
    static const SharedInstance<PercentTenthsParameterDescriptor> SignedNonModulatableInstance;
    static const SharedInstance<PercentTenthsParameterDescriptor> UnsignedInstance;
    static const SharedInstance<PercentTenthsParameterDescriptor> UnsignedNonModulatableInstance;
};

// Hundredths of a percent: 12.5 percent is held as 1250.
class PercentHundredthsParameterDescriptor : public PercentParameterDescriptorTemplate<100>
{
  public:
    using PercentParameterDescriptorTemplate<100>::PercentParameterDescriptorTemplate;

    static const SharedInstance<PercentHundredthsParameterDescriptor> SignedInstance;
    static const SharedInstance<PercentHundredthsParameterDescriptor> SignedNonModulatableInstance;
    static const SharedInstance<PercentHundredthsParameterDescriptor> UnsignedInstance;
    static const SharedInstance<PercentHundredthsParameterDescriptor> UnsignedNonModulatableInstance;
};

// -100 full left .. 100 full right, shown as L37 / C0 / R37.
class PanParameterDescriptor : public ScaledValueParameterDescriptor<1>
{
  public:
    PanParameterDescriptor(const char* name, bool canModulate);

    // Overrides the descriptor's own conversion, so no separate converter object is needed. Change
    // it together with ConvertTextToValue, which reads the same format.
    std::string ConvertValueToText(const ParameterValue& value) const override;
    ParameterValue ConvertTextToValue(const std::string& text) const override;
    // Enough for the longest texts, "L100" and "R100".
    int GetMaxTextLength() const override { return 4; }
    std::string GetUnitText() const override { return "%"; }

    static const SharedInstance<PanParameterDescriptor> Instance;
    static const SharedInstance<PanParameterDescriptor> NonModulatableInstance;
};

// The right-hand share 0..100, shown as L70:R30.
class BalanceParameterDescriptor : public ScaledValueParameterDescriptor<1>
{
  public:
    // Converts between the right-hand share and the two-sided text. The letters are parameters, so
    // one class can serve pairs other than L and R.
    class TextConverter : public DecimalNumberParameterTextConverter
    {
      public:
        TextConverter(char left, char right);
        std::string ConvertValueToText(int value) const override;
        int ConvertTextToValue(const std::string& text) const override;
        std::string GetUnitText() const override { return "%"; }

      private:
        // Upper-case letters for the two sides. On input mLeft is tested first, so the two must
        // differ for the right side to be recognised.
        char mLeft;
        char mRight;
    };

    // left and right may be given in either case; the converter stores them in upper case.
    BalanceParameterDescriptor(const char* name, char left, char right, bool canModulate);

    static const SharedInstance<BalanceParameterDescriptor> LRBalanceInstance;

  private:
    // Built before the base is told about it; the base only keeps the pointer.
    std::unique_ptr<TextConverter> mTextConverter;
};

// Percent wet, shown as Dry / 30:70 / Wet. Always modulatable.
class WetDryPercentParameterDescriptor : public IntParameterDescriptor
{
  public:
    // min and max are whole percent and are not scaled, unlike the float limits of the other
    // descriptors here.
    WetDryPercentParameterDescriptor(const char* name, int min, int max);
    ~WetDryPercentParameterDescriptor() override;

    int GetMinValue() const override { return mMin; }
    int GetMaxValue() const override { return mMax; }
    bool CanModulate() const override { return true; }
    // The descriptor keeps ownership; the pointer is valid as long as the descriptor lives.
    ModulationIntensityParameterDescriptor* GetModulationIntensityDescriptor() const override
    {
        return mIntensity.get();
    }

    // Has no state, so one constant object serves all wet/dry descriptors.
    class TextConverter : public ParameterTextConverter
    {
      public:
        constexpr TextConverter() = default;
        std::string ConvertValueToText(int value) const override;
        int ConvertTextToValue(const std::string& text) const override;
    };

    // Unipolar runs from 0 to 100. Bipolar runs from -100 to 100, where -100 shows as "-Wet".
    static const SharedInstance<WetDryPercentParameterDescriptor> UnipolarInstance;
    static const SharedInstance<WetDryPercentParameterDescriptor> BipolarInstance;

  private:
    // Set before mIntensity is made, since the intensity is given this descriptor as its target.
    int32_t mMin;
    int32_t mMax;
    std::unique_ptr<ModulationIntensityParameterDescriptor> mIntensity;
};

// A threshold from 0 to 100 whose ends show as "Low" and "High".
class FuzzyThresholdParameterDescriptor : public ScaledValueParameterDescriptor<1>
{
  public:
    FuzzyThresholdParameterDescriptor(const char* name, bool canModulate);

    std::string ConvertValueToText(const ParameterValue& value) const override;
    std::string GetUnitText() const override { return "%"; }

    static const SharedInstance<FuzzyThresholdParameterDescriptor> instance;
};

// An indicator with the values 0 and 1, shown as "----" and "OVER!".
class TimeOverParameterDescriptor : public ScaledValueParameterDescriptor<1>
{
  public:
    explicit TimeOverParameterDescriptor(const char* name);

    std::string ConvertValueToText(const ParameterValue& value) const override;

    static const SharedInstance<TimeOverParameterDescriptor> Instance;
};

// An angle in whole degrees; the limits come from the caller, and the shared instance uses -180 to
// 180.
class PhaseDegreesParameterDescriptor : public ScaledValueParameterDescriptor<1>
{
  public:
    PhaseDegreesParameterDescriptor(const char* name, float min, float max);

    std::string GetUnitText() const override { return "deg"; }

    static const SharedInstance<PhaseDegreesParameterDescriptor> SignedInstance;
};

} // namespace Quorvane
