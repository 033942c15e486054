/*
 * Builds the shared descriptors of the effect parameters and converts their values to text, to
 * storage and to filter or gain coefficients. List parameters pair a table of names with an enum.
 * The compression ratio and the two cut filters give one end of their range a meaning of its own,
 * so each supplies four free functions, which its static converters call for text and storage.
 * Those converters are constant-initialised, so a descriptor built during program start can
 * already point at them. The coefficient functions take the value in Q14 and treat the same
 * special end separately.
 */
#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Util/FixedPoint.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <Poco/NumberParser.h>
#include <Poco/String.h>
#include <Poco/StringTokenizer.h>

#include "Parameter/MathUtil.h"

namespace Quorvane
{

namespace
{

constexpr double kTwoPi = 6.283185307179586;
constexpr double kSampleRate = 48000.0;

// Spaces around the number are trimmed and commas count as thousands separators, so "12,000" gives
// 12000. Empty text, letters or a decimal point make the parse fail and give 0, which a caller
// cannot tell from a typed 0.
int ParseIntegerOrZero(const std::string& text)
{
    int value = 0;
    if (!Poco::NumberParser::tryParse(Poco::trim(text), value, ','))
    {
        return 0;
    }
    return value;
}

// e^(-2 pi f / 48000) by the exp table, for the one-pole cut filters.
float OnePolePole(float frequency)
{
    // The exponent is worked out in double and narrowed only for the table lookup. A cut at 1000
    // Hz gives an exponent of about -0.131 and a pole of about 0.877; higher frequencies move the
    // pole towards 0.
    return MathUtil::ExpFloat(static_cast<float>(static_cast<double>(frequency) * -kTwoPi / kSampleRate), 29);
}

} // namespace

// ---------------------------------------------------------------------------

constinit const EffectOwnLfoParameterDescriptors::WaveformParameterDescriptor::StorageConverter
    EffectOwnLfoParameterDescriptors::WaveformParameterDescriptor::sStorageConverter{
        {"Triangle", "Sine", "Step-Tri", "Step-Sin", "Random", "Square", "Vintage", "Up", "Down"}};

// The clamp keeps the number of choices within the table: a count of 0 becomes 1 and a count of 12
// becomes 9, so the list never runs past the last name.
EffectOwnLfoParameterDescriptors::WaveformParameterDescriptor::WaveformParameterDescriptor(const char* name,
                                                                                           int count)
    : FixedStringListParameterDescriptor(name, sStorageConverter.GetNames(),
                                         std::clamp(count, 1, static_cast<int>(NumWaveforms)),
                                         &sStorageConverter, false)
{
}

// Names stand in enumerator order, "EG" at position 1 like SweepEg; moving one without the other
// would show the wrong name for a value.
constinit const EffectOwnLfoParameterDescriptors::SweepModeParameterDescriptor::StorageConverter
    EffectOwnLfoParameterDescriptors::SweepModeParameterDescriptor::sStorageConverter{{"LFO", "EG", "Mod"}};

EffectOwnLfoParameterDescriptors::SweepModeParameterDescriptor::SweepModeParameterDescriptor(const char* name)
    : FixedStringListParameterDescriptor(name, sStorageConverter.GetNames(), NumSweepModes,
                                         &sStorageConverter, false)
{
}

constinit const EffectOwnLfoParameterDescriptors::TypeParameterDescriptor::StorageConverter
    EffectOwnLfoParameterDescriptors::TypeParameterDescriptor::sStorageConverter{
        {"Off", "Common1", "Common2"}};

// Type values start with Off at 0, so the three names and NumTypes have to grow together when a
// type is added.
EffectOwnLfoParameterDescriptors::TypeParameterDescriptor::TypeParameterDescriptor(const char* name)
    : FixedStringListParameterDescriptor(name, sStorageConverter.GetNames(), NumTypes, &sStorageConverter,
                                         false)
{
}

// A count of 2 leaves Triangle and Sine, the first two enumerators.
QUORVANE_SHARED_INSTANCE(EffectOwnLfoParameterDescriptors::WaveformParameterDescriptor,
                         EffectOwnLfoParameterDescriptors, twoValueWaveformInstance,
                         "Effect Own LFO Wave Triangle or Sin", 2);
// A count of 5 offers Triangle to Random; Square, Vintage, Up and Down lie beyond it and can't be
// picked here.
QUORVANE_SHARED_INSTANCE(EffectOwnLfoParameterDescriptors::WaveformParameterDescriptor,
                         EffectOwnLfoParameterDescriptors, stepValueWaveformInstance,
                         "Effect Own LFO Wave with Step and Random", 5);
QUORVANE_SHARED_INSTANCE(EffectOwnLfoParameterDescriptors::SweepModeParameterDescriptor,
                         EffectOwnLfoParameterDescriptors, SweepModeInstance, "Effect Own LFO Sweep Mode");
QUORVANE_SHARED_INSTANCE(EffectOwnLfoParameterDescriptors::TypeParameterDescriptor,
                         EffectOwnLfoParameterDescriptors, TypeInstance, "Effect LFO Type");
QUORVANE_SHARED_INSTANCE(LinearFrequencyParameterDescriptor<1000>, EffectOwnLfoParameterDescriptors,
                         LfoFrequencyInstance, "Effect Own LFO Frequency", 0.02f, 20.0f, true);
// Both ends are 2.5 times those of LfoFrequencyInstance: 0.05 to 50 Hz against 0.02 to 20 Hz.
QUORVANE_SHARED_INSTANCE(LinearFrequencyParameterDescriptor<1000>, EffectOwnLfoParameterDescriptors,
                         LfoStepFrequencyInstance, "Effect Own LFO Step Frequency", 0.05f, 50.0f, true);

// ---------------------------------------------------------------------------

constinit const DualEffectParameterDescriptors::ProcessModeParameterDescriptor::StorageConverter
    DualEffectParameterDescriptors::ProcessModeParameterDescriptor::sStorageConverter{{"Parallel", "Serial"}};

// The last argument is true here and in the output mode, while the LFO, EQ type and oscillator
// lists pass false; keep the difference if these constructors are ever merged.
DualEffectParameterDescriptors::ProcessModeParameterDescriptor::ProcessModeParameterDescriptor(
    const char* name)
    : FixedStringListParameterDescriptor(name, sStorageConverter.GetNames(), NumProcessModes,
                                         &sStorageConverter, true)
{
}

constinit const DualEffectParameterDescriptors::OutputModeParameterDescriptor::StorageConverter
    DualEffectParameterDescriptors::OutputModeParameterDescriptor::sStorageConverter{{"Mono", "Stereo"}};

DualEffectParameterDescriptors::OutputModeParameterDescriptor::OutputModeParameterDescriptor(const char* name)
    : FixedStringListParameterDescriptor(name, sStorageConverter.GetNames(), NumOutputModes,
                                         &sStorageConverter, true)
{
}

QUORVANE_SHARED_INSTANCE(DualEffectParameterDescriptors::ProcessModeParameterDescriptor,
                         DualEffectParameterDescriptors, ProcessModeInstance, "Process Mode");
QUORVANE_SHARED_INSTANCE(DualEffectParameterDescriptors::OutputModeParameterDescriptor,
                         DualEffectParameterDescriptors, OutputModeInstance, "Output Mode");

// ---------------------------------------------------------------------------

constinit const TwoAlgorithmEQParameterDescriptors::LEQTypeParameterDescriptor::StorageConverter
    TwoAlgorithmEQParameterDescriptors::LEQTypeParameterDescriptor::sStorageConverter{{"Low", "Mid-Low"}};

TwoAlgorithmEQParameterDescriptors::LEQTypeParameterDescriptor::LEQTypeParameterDescriptor(const char* name)
    : FixedStringListParameterDescriptor(name, sStorageConverter.GetNames(), NumLEQFcTypes,
                                         &sStorageConverter, false)
{
}

// "High" and "Mid-High" match High = 0 and MidHigh = 1. The low band has a table of its own,
// because its enum and stored type are different ones.
constinit const TwoAlgorithmEQParameterDescriptors::HEQTypeParameterDescriptor::StorageConverter
    TwoAlgorithmEQParameterDescriptors::HEQTypeParameterDescriptor::sStorageConverter{{"High", "Mid-High"}};

TwoAlgorithmEQParameterDescriptors::HEQTypeParameterDescriptor::HEQTypeParameterDescriptor(const char* name)
    : FixedStringListParameterDescriptor(name, sStorageConverter.GetNames(), NumHEQFcTypes,
                                         &sStorageConverter, false)
{
}

QUORVANE_SHARED_INSTANCE(TwoAlgorithmEQParameterDescriptors::LEQTypeParameterDescriptor,
                         TwoAlgorithmEQParameterDescriptors, LEQFcInstance, "Two Algorithm LEQ Type");
QUORVANE_SHARED_INSTANCE(TwoAlgorithmEQParameterDescriptors::HEQTypeParameterDescriptor,
                         TwoAlgorithmEQParameterDescriptors, HEQFcInstance, "Two Algorithm HEQ Type");
QUORVANE_SHARED_INSTANCE(GainDecibelParameterDescriptor, TwoAlgorithmEQParameterDescriptors, GainInstance,
                         "Two Algorithm EQ Gain", -15.0f, 15.0f, true);

// ---------------------------------------------------------------------------

constinit const EffectOSCParameterDescriptors::OSCModeParameterDescriptor::StorageConverter
    EffectOSCParameterDescriptors::OSCModeParameterDescriptor::sStorageConverter{
        {"Note (Key Follow)", "Fixed"}};

EffectOSCParameterDescriptors::OSCModeParameterDescriptor::OSCModeParameterDescriptor(const char* name)
    : FixedStringListParameterDescriptor(name, sStorageConverter.GetNames(), NumOSCModes, &sStorageConverter,
                                         false)
{
}

QUORVANE_SHARED_INSTANCE(EffectOSCParameterDescriptors::OSCModeParameterDescriptor,
                         EffectOSCParameterDescriptors, ModeInstance, "Effect Oscillator Mode");

// ---------------------------------------------------------------------------

QUORVANE_SHARED_INSTANCE(EQMajorParameterDescriptors::QParameterDescriptor, EQMajorParameterDescriptors,
                         QInstance, "EQ Q Major Range", 0.5f, 10.0f, nullptr, true);
// Same range as QInstance, 0.5 to 10.0, held as 5 to 100 in tenths; only the last argument
// differs.
QUORVANE_SHARED_INSTANCE(EQMajorParameterDescriptors::QParameterDescriptor, EQMajorParameterDescriptors,
                         NonModulatableQInstance, "EQ Q Major Range Non-Mod", 0.5f, 10.0f, nullptr, false);
QUORVANE_SHARED_INSTANCE(MinusInfinityGainDecibelParameterDescriptor, EQMajorParameterDescriptors,
                         TrimInstance, "EQ Trim Major Range", 0.0f, true);
QUORVANE_SHARED_INSTANCE(MinusInfinityGainDecibelParameterDescriptor, EQMajorParameterDescriptors,
                         NonModulatableTrimInstance, "EQ Trim Major Range Non-Mod", 0.0f, false);
QUORVANE_SHARED_INSTANCE(GainDecibelParameterDescriptor, EQMajorParameterDescriptors, GainInstance,
                         "EQ Gain Major Range", -18.0f, 18.0f, true);
// Keeps the -18 to 18 dB span of GainInstance, so a value means the same in both; the final flag
// is what sets the two apart.
QUORVANE_SHARED_INSTANCE(GainDecibelParameterDescriptor, EQMajorParameterDescriptors,
                         NonModulatableGainInstance, "EQ Gain Major Range Non-Mod", -18.0f, 18.0f, false);

// ---------------------------------------------------------------------------

namespace
{

// Values are tenths, so 25 stands for 2.5 and 600 or more reads "Inf : 1". The text has a form
// RatioFromText can read back.
std::string RatioToText(const DecimalNumberParameterTextConverter& decimal, int value)
{
    if (value >= CompressionRatioParameterDescriptor::kInfinite)
    {
        return "Inf : 1";
    }
    // The qualified name skips virtual dispatch. An ordinary call would land in
    // SpecialValueTextConverter, which calls this function again, and the recursion would not end.
    return decimal.DecimalNumberParameterTextConverter::ConvertValueToText(value) + " : 1";
}

// Only the part before the colon counts, so "4 : 1" and "4" give the same ratio and the right-hand
// side is ignored.
int RatioFromText(const DecimalNumberParameterTextConverter& decimal, const std::string& text)
{
    Poco::StringTokenizer const tokens(
        text, ":", Poco::StringTokenizer::TOK_TRIM | Poco::StringTokenizer::TOK_IGNORE_EMPTY);
    // Empty text, or nothing but colons and spaces, leaves no token, and tokens[0] would then be
    // out of range.
    if (tokens.count() == 0)
    {
        return 0;
    }
    // Upper-casing lets "Inf", "inf" and "INF" all match.
    std::string const first = Poco::toUpper(tokens[0]);
    if (first == "INF")
    {
        return CompressionRatioParameterDescriptor::kInfinite;
    }
    return decimal.DecimalNumberParameterTextConverter::ConvertTextToValue(first);
}

// Undoes the tenths, so 25 is stored as 2.5. The top setting is stored as float infinity and not
// as 60, which keeps its meaning independent of the range.
ParameterValue RatioToStorage(const ParameterValue& value)
{
    if (value.GetType() != ParameterValue::TypeInt32)
    {
        return ParameterValue(0.0f);
    }
    if (value.GetInt32() > CompressionRatioParameterDescriptor::kInfinite - 1)
    {
        return ParameterValue(std::numeric_limits<float>::infinity());
    }
    return ParameterValue(static_cast<float>(value.GetInt32()) / 10.0f);
}

// The limit is tested before the value is scaled, so a stored infinity goes to kInfinite and never
// reaches the conversion to an integer. 2.5 comes back as 25, and a stored 60.0 counts as infinite
// too. NaN fails both comparisons and falls through to 0.
ParameterValue RatioFromStorage(const ParameterValue& stored)
{
    if (stored.GetType() != ParameterValue::TypeFloat)
    {
        return ParameterValue(0);
    }
    const float x = stored.GetFloat();
    if (x < 60.0f)
    {
        return ParameterValue(RoundToEvenInt32(x * 10.0f));
    }
    if (x >= 60.0f)
    {
        return ParameterValue(CompressionRatioParameterDescriptor::kInfinite);
    }
    return ParameterValue(0); // NaN
}

} // namespace

// The scale of 10 has to agree with ScaledValueParameterDescriptor<10> and with the division by 10
// in RatioToStorage, or text, value and stored float would disagree.
constinit const SpecialValueTextConverter CompressionRatioParameterDescriptor::sTextConverter{10, RatioToText,
                                                                                              RatioFromText};
constinit const SpecialValueStorageConverter CompressionRatioParameterDescriptor::sStorageConverter{
    RatioToStorage, RatioFromStorage};

// The base class gets the addresses of static converters, which exist before any descriptor does;
// converters held as members would not yet be built at this point.
CompressionRatioParameterDescriptor::CompressionRatioParameterDescriptor(const char* name)
    : ScaledValueParameterDescriptor<10>(name, 1.0f, 60.0f, &sTextConverter, &sStorageConverter, true)
{
    // Half of the control's travel goes to ratios up to 10 : 1 (value 100), the other half to
    // everything up to infinite. With straight lines between the points, a quarter of the way
    // gives 55, or 5.5 : 1, and three quarters gives 350, or 35 : 1. The range ends come from the
    // base class, which is complete by now.
    mTaper.AddBreakPoint(0.0f, GetMinValueAsParameterValue());
    mTaper.AddBreakPoint(0.5f, ParameterValue(100));
    mTaper.AddBreakPoint(1.0f, GetMaxValueAsParameterValue());
}

int32_t CompressionRatioParameterDescriptor::CalculateInverseRatioQ31(int x)
{
    // The test is made in Q14, so a position just below 600 still gets a small finite inverse, and
    // only 600 * 16384 = 9830400 or more gives 0.
    if (x > kInfinite * 16384 - 1)
    {
        return 0;
    }
    // 163840 is 10 in Q14, which cancels both the tenths and the Q14 scale of x. For 4 : 1, x is
    // 40 * 16384 = 655360 and the quotient is 0.25.
    return FloatToQ31(163840.0f / static_cast<float>(x));
}

QUORVANE_SHARED_INSTANCE(CompressionRatioParameterDescriptor, CompressionRatioParameterDescriptor, Instance,
                         "Compression Ratio");

// ---------------------------------------------------------------------------

namespace
{

// 20001 and above read "Thru"; 20000 is the highest value shown as a number. The qualified call
// below avoids coming back here through the virtual method.
std::string HighCutToText(const DecimalNumberParameterTextConverter& decimal, int value)
{
    if (value >= PreAmpHighCutParameterDescriptor::kThru)
    {
        return "Thru";
    }
    return decimal.DecimalNumberParameterTextConverter::ConvertValueToText(value);
}

// "Thru" has to match exactly, case included. Other text goes through the integer parser, so
// unreadable input ends as 0, below the 53 Hz minimum.
int HighCutFromText(const DecimalNumberParameterTextConverter&, const std::string& text)
{
    if (text.empty())
    {
        return 0;
    }
    if (text == "Thru")
    {
        return PreAmpHighCutParameterDescriptor::kThru;
    }
    return ParseIntegerOrZero(text);
}

// A high cut that cuts nothing is stored as infinity, so every value from 20001 up ends as the
// same stored float; 440 is stored as 440.0.
ParameterValue HighCutToStorage(const ParameterValue& value)
{
    if (value.GetType() != ParameterValue::TypeInt32)
    {
        return ParameterValue(0.0f);
    }
    if (value.GetInt32() > PreAmpHighCutParameterDescriptor::kThru - 1)
    {
        return ParameterValue(std::numeric_limits<float>::infinity());
    }
    return ParameterValue(static_cast<float>(value.GetInt32()));
}

ParameterValue HighCutFromStorage(const ParameterValue& stored)
{
    if (stored.GetType() != ParameterValue::TypeFloat)
    {
        return ParameterValue(0);
    }
    // Capping comes before rounding: a stored infinity becomes 20001, which fits an int, and so
    // returns as Thru. There is no lower limit here.
    return ParameterValue(RoundToEvenInt32(
        std::min(stored.GetFloat(), static_cast<float>(PreAmpHighCutParameterDescriptor::kThru))));
}

} // namespace

constinit const SpecialValueTextConverter PreAmpHighCutParameterDescriptor::sTextConverter{1, HighCutToText,
                                                                                           HighCutFromText};
constinit const SpecialValueStorageConverter PreAmpHighCutParameterDescriptor::sStorageConverter{
    HighCutToStorage, HighCutFromStorage};

// The taper receives *this and is a member, so it is built after the base class has taken its
// range. It repeats the 53 and 20001 limits; change both places together.
PreAmpHighCutParameterDescriptor::PreAmpHighCutParameterDescriptor(const char* name)
    : ScaledValueParameterDescriptor<1>(name, 53.0f, 20001.0f, &sTextConverter, &sStorageConverter, true),
      mTaper(*this, 53.0f, 20001.0f, 3.0f)
{
}

// At Thru the result is the largest Q31 value, just under 1, and no exponential is computed. Below
// it the coefficient is 1 minus the pole: 1000 Hz (x = 16384000) gives about 0.123. At 20000 Hz it
// is still only about 0.927, so the step to Thru is a jump and not the end of the curve.
int32_t PreAmpHighCutParameterDescriptor::CalculateThruHighCutQ31(int x)
{
    const float f = static_cast<float>(x) / 16384.0f;
    if (f >= static_cast<float>(kThru))
    {
        return std::numeric_limits<int32_t>::max();
    }
    const float e = OnePolePole(f);
    return FloatToQ31(1.0f - e);
}

QUORVANE_SHARED_INSTANCE(PreAmpHighCutParameterDescriptor, PreAmpHighCutParameterDescriptor, Instance,
                         "Pre Amp High Cut");

// ---------------------------------------------------------------------------

namespace
{

// All of -10 to 10 reads "0", and values beyond that on either side are shown as numbers, so -11
// keeps its sign.
std::string LowCutToText(const DecimalNumberParameterTextConverter& decimal, int value)
{
    if (value <= PreAmpLowCutParameterDescriptor::kThru && value >= -PreAmpLowCutParameterDescriptor::kThru)
    {
        return "0";
    }
    return decimal.DecimalNumberParameterTextConverter::ConvertValueToText(value);
}

// "Thru" gives 10, although LowCutToText shows that setting as "0". Typed "0" and empty text give
// 0, which storage treats the same: it is written as 0.0 and read back as 10.
int LowCutFromText(const DecimalNumberParameterTextConverter&, const std::string& text)
{
    if (text.empty())
    {
        return 0;
    }
    if (text == "Thru")
    {
        return PreAmpLowCutParameterDescriptor::kThru;
    }
    return ParseIntegerOrZero(text);
}

// No cut is stored as 0.0, the counterpart of the high cut's infinity. 10 and below give 0.0, as
// does a value that is no integer; 11 is the first to be stored as itself.
ParameterValue LowCutToStorage(const ParameterValue& value)
{
    if (value.GetType() != ParameterValue::TypeInt32 ||
        value.GetInt32() < PreAmpLowCutParameterDescriptor::kThru + 1)
    {
        return ParameterValue(0.0f);
    }
    return ParameterValue(static_cast<float>(value.GetInt32()));
}

ParameterValue LowCutFromStorage(const ParameterValue& stored)
{
    if (stored.GetType() != ParameterValue::TypeFloat)
    {
        return ParameterValue(PreAmpLowCutParameterDescriptor::kThru);
    }
    // Raising to 10 turns the stored 0.0 back into the no-cut value and keeps smaller or negative
    // floats out of the range. A high limit is not applied here.
    return ParameterValue(RoundToEvenInt32(
        std::max(stored.GetFloat(), static_cast<float>(PreAmpLowCutParameterDescriptor::kThru))));
}

} // namespace

constinit const SpecialValueTextConverter PreAmpLowCutParameterDescriptor::sTextConverter{1, LowCutToText,
                                                                                          LowCutFromText};
constinit const SpecialValueStorageConverter PreAmpLowCutParameterDescriptor::sStorageConverter{
    LowCutToStorage, LowCutFromStorage};

// The same limits go to the range and to the taper, and the lower one equals kThru, so the bottom
// of the control is the no-cut setting.
PreAmpLowCutParameterDescriptor::PreAmpLowCutParameterDescriptor(const char* name)
    : ScaledValueParameterDescriptor<1>(name, 10.0f, 8000.0f, &sTextConverter, &sStorageConverter, true),
      mTaper(*this, 10.0f, 8000.0f, 3.0f)
{
}

// At 10 Hz or below the result is {largest Q31, 0, 0}, which leaves the signal practically
// unchanged with no earlier sample involved. Above it the first two coefficients are both (1 + e)
// / 2 and the third is the pole e: 1000 Hz gives about 0.939, 0.939 and 0.877. Equal first two
// values let a constant input cancel when the second term is subtracted.
PreAmpLowCutParameterDescriptor::Coefficients PreAmpLowCutParameterDescriptor::CalculateThruLowCutQ31(int x)
{
    const float f = static_cast<float>(x) / 16384.0f;
    if (f <= static_cast<float>(kThru))
    {
        return {std::numeric_limits<int32_t>::max(), 0, 0};
    }
    const float e = OnePolePole(f);
    const int32_t ab = FloatToQ31((1.0f + e) * 0.5f);
    return {ab, ab, FloatToQ31(e)};
}

QUORVANE_SHARED_INSTANCE(PreAmpLowCutParameterDescriptor, PreAmpLowCutParameterDescriptor, Instance,
                         "Pre Amp Low Cut");

} // namespace Quorvane
