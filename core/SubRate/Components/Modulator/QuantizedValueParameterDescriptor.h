#pragma once

#include <cstdint>
#include <string>

#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/ParameterTextConverter.h"

namespace Quorvane
{

// The decimals shown for values that are multiples of `step`: 1 for a step
// of at least 1, one more for each further power of ten down to 1e-8, and 10
// below that. Each comparison is made in single precision.
int GetQuantizedDisplayPrecision(float step);

// The shortest decimal form of x, then zero-padded or cut (never rounded) to
// exactly `precision` fraction digits.
std::string FormatShortestDecimal(double x, int precision);

// A real quantity held as an integer count of 1/q steps.
struct QuantizedValueParameterDescriptorSupport
{
    class DefaultParameterTextConverter : public ParameterTextConverter
    {
      public:
        DefaultParameterTextConverter(float divisor, int precision, bool showPlus)
            : mDivisor(divisor), mPrecision(precision), mShowPlus(showPlus)
        {
        }

        std::string ConvertValueToText(int value) const override;
        // The parsed number times the divisor, to the nearest step (ties to
        // even); 0 for text that is no finite number.
        int ConvertTextToValue(const std::string& text) const override;

        float GetDivisor() const { return mDivisor; }
        int GetPrecision() const { return mPrecision; }

      private:
        float mDivisor;
        int32_t mPrecision;
        bool mShowPlus;
    };

    // Steps <-> the real value as a float.
    class StorageConverter : public ParameterStorageConverter
    {
      public:
        explicit StorageConverter(float divisor) : mDivisor(divisor) {}

        ParameterValue ConvertValueToStorage(const ParameterDescriptor& descriptor,
                                             const ParameterValue& value) const override;
        ParameterValue ConvertValueFromStorage(const ParameterDescriptor& descriptor,
                                               const ParameterValue& stored) const override;

      private:
        float mDivisor;
    };
};

// An integer descriptor over [min, max] quantized at q steps per unit and
// stored as the real value.
class QuantizedValueParameterDescriptor : public BasicParameterDescriptor
{
  public:
    // A null text converter gives the plain integer text.
    QuantizedValueParameterDescriptor(const char* name, float min, float max, float quantization,
                                      const ParameterTextConverter* textConverter, bool canModulate);

    // One unit (a second, for times).
    int GetCoarseChangeMultiplier() const override;

    float GetQuantization() const { return mQuantization; }

  private:
    float mQuantization;
    QuantizedValueParameterDescriptorSupport::StorageConverter mStorageConverter;
};

} // namespace Quorvane
