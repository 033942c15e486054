#pragma once

#include <string>

#include "Parameter/ModulationIntensityParameterDescriptor.h"
#include "Parameter/ParameterControlTaper.h"
#include "Parameter/ScaledValueParameterDescriptor.h"

namespace Quorvane
{

// An integer descriptor whose modulation range is its own, apart from the
// value range.
class ExtendedModulationParameterDescriptor : public BasicParameterDescriptor
{
  public:
    ExtendedModulationParameterDescriptor(const char* name, int min, int max, int minForModulation,
                                          int maxForModulation, const ParameterTextConverter* textConverter,
                                          const ParameterStorageConverter* storageConverter)
        : BasicParameterDescriptor(name, min, max, textConverter, TypeNumericInt, storageConverter, false),
          mMinForModulation(minForModulation), mMaxForModulation(maxForModulation)
    {
    }

    int GetMinValueForModulation() const override { return mMinForModulation; }
    int GetMaxValueForModulation() const override { return mMaxForModulation; }

  private:
    int mMinForModulation;
    int mMaxForModulation;
};

// The same over a quantity held as the value times N; the four limits are
// given in real units and rounded to integers.
template <int N>
class ExtendedModulationScaledValueParameterDescriptor : public ExtendedModulationParameterDescriptor
{
  public:
    using Support = ScaledValueParameterDescriptorSupport<N>;

    ExtendedModulationScaledValueParameterDescriptor(const char* name, float min, float max,
                                                     float minForModulation, float maxForModulation,
                                                     const ParameterTextConverter* textConverter,
                                                     bool defaultModulationIntensity)
        : ExtendedModulationParameterDescriptor(
              name, Support::ConvertToParameterValue(min), Support::ConvertToParameterValue(max),
              Support::ConvertToParameterValue(minForModulation),
              Support::ConvertToParameterValue(maxForModulation),
              textConverter != nullptr ? textConverter : &mDefaultParameterTextConverter,
              &Support::sParameterStorageConverter),
          mDefaultParameterTextConverter(N, min < 0.0f)
    {
        // Only now does the modulation range read as this class's own.
        if (defaultModulationIntensity)
        {
            SetDefaultModulationIntensityDescriptor();
        }
    }

  private:
    DecimalNumberParameterTextConverter mDefaultParameterTextConverter;
};

template <int N> class PitchTuneParameterDescriptorTemplate;

// A pitch amount in cents shown in semitones ("+7.00"), one semitone per
// coarse step, with an intensity whose knob is fine near zero.
template <>
class PitchTuneParameterDescriptorTemplate<1> : public ExtendedModulationScaledValueParameterDescriptor<1>
{
  public:
    class ParameterTextConverter : public DecimalNumberParameterTextConverter
    {
      public:
        constexpr ParameterTextConverter() noexcept : DecimalNumberParameterTextConverter(100, true) {}
    };

    class PitchTuneModulationIntensityParameterDescriptor : public ModulationIntensityParameterDescriptor
    {
      public:
        class ControlTaper : public PiecewiseLinearParameterControlTaper
        {
          public:
            // Break points from the intensity maximum M: (0, -M) and (1, M);
            // above 667 also (0.35, -200) and (0.65, 200); above 1600 also
            // (0.1, -1200) and (0.9, 1200).
            explicit ControlTaper(int maxValue);
        };

        explicit PitchTuneModulationIntensityParameterDescriptor(
            const PitchTuneParameterDescriptorTemplate<1>* target);

        const ParameterControlTaper* GetControlTaper() const override { return &mTaper; }

      private:
        ControlTaper mTaper;
    };

    PitchTuneParameterDescriptorTemplate(const char* name, float min, float max, float minForModulation,
                                         float maxForModulation, bool modulationIntensity);

    int GetCoarseChangeMultiplier() const override { return 100; }
    std::string GetUnitText() const override { return "semitones"; }

    static const ParameterTextConverter sParameterTextConverter;
};

} // namespace Quorvane
