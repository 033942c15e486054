#pragma once

#include <string>

namespace Quorvane
{

// Engine integer <-> display text.
class ParameterTextConverter
{
  public:
    virtual ~ParameterTextConverter() = default;
    virtual std::string ConvertValueToText(int value) const = 0;
    virtual int ConvertTextToValue(const std::string& text) const = 0;
    virtual int GetMaxTextLength() const { return 0; }
    virtual std::string GetUnitText() const { return std::string(); }
};

template <bool ShowPlus> class IntegerNumberParameterTextConverter : public ParameterTextConverter
{
  public:
    constexpr IntegerNumberParameterTextConverter() = default;
    std::string ConvertValueToText(int value) const override;
    int ConvertTextToValue(const std::string& text) const override;

    static const IntegerNumberParameterTextConverter Instance;
};

template <bool ShowPlus>
constinit const IntegerNumberParameterTextConverter<ShowPlus>
    IntegerNumberParameterTextConverter<ShowPlus>::Instance{};

class DecimalNumberParameterTextConverter : public ParameterTextConverter
{
  public:
    constexpr DecimalNumberParameterTextConverter(int scale, bool showPlus) noexcept
        : mDecimals(DecimalsForScale(scale)), mScale(scale), mShowPlus(showPlus)
    {
    }

    std::string ConvertValueToText(int value) const override;
    int ConvertTextToValue(const std::string& text) const override;

    int GetDecimals() const { return mDecimals; }
    int GetScale() const { return mScale; }

    // One decimal up to a scale of 10; above, the digits of the next power of
    // ten not below the scale, minus one (100 -> 2, 50 -> 2, 10000 -> 4).
    static constexpr int DecimalsForScale(int scale) noexcept
    {
        if (scale <= 10)
        {
            return 1;
        }
        long long power = 1;
        int digits = 1;
        while (power < scale)
        {
            power *= 10;
            ++digits;
        }
        return digits - 1;
    }

  private:
    int mDecimals;
    int mScale;
    bool mShowPlus;
};

// Formats a double with exactly `decimals` fraction digits, '.' as separator.
std::string FormatDecimal(double value, int decimals);

} // namespace Quorvane
