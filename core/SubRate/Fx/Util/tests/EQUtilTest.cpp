#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "SubRate/Fx/Util/EQUtil.h"
#include "SubRate/Fx/Util/EffectTwoAlgorithmEQUtil.h"

using namespace Quorvane;

namespace
{

double Scale(int shift)
{
    return std::ldexp(1.0, 31 - shift);
}

// |H| of the stored first-order record at w radians per sample.
double Magnitude(FirstOrderFilterCoeffs const& r, double w)
{
    double const s = Scale(r.shift);
    std::complex<double> const z1 = std::polar(1.0, -w);
    return std::abs((r.b0 / s + r.b1 / s * z1) / (1.0 - r.minusA1 / s * z1));
}

double Magnitude(BiquadFilterCoeffs const& r, double w)
{
    double const s = Scale(r.shift);
    std::complex<double> const z1 = std::polar(1.0, -w);
    std::complex<double> const z2 = z1 * z1;
    return std::abs((r.b0 / s + r.b1 / s * z1 + r.b2 / s * z2) /
                    (1.0 - r.minusA1 / s * z1 - r.minusA2 / s * z2));
}

double Radians(double hz)
{
    return 2.0 * M_PI * hz / 48000.0;
}

float Gain(int tenthsDb)
{
    return GainDecibelParameterDescriptor::CalculateLinearGain(tenthsDb * 16384);
}

// b0 exactly 1.0 and the zero cancelling the pole: word for word in the
// Orfanidis shelves; in the all-pass shelves (a + 1) + (a - 1) rounds, so
// their zero sits within a few units of the pole (|H| = 1 within 1e-6).
void ExpectUnity(FirstOrderFilterCoeffs const& r, char const* what, int32_t tolerance = 0)
{
    EXPECT_EQ(r.shift, 1) << what;
    EXPECT_EQ(r.b0, 1 << 30) << what;
    EXPECT_LE(std::abs(static_cast<int64_t>(r.b1) + r.minusA1), tolerance) << what;
    for (double w : {0.0, 0.01, 0.1, 1.0, 3.0, M_PI})
    {
        EXPECT_NEAR(Magnitude(r, w), 1.0, 1e-6) << what << " at " << w;
    }
}

constexpr int32_t kAllPassUnityTolerance = 128;

} // namespace

TEST(EQUtilTest, BlockFixedShift)
{
    struct Case
    {
        float largest;
        int shift;
        int32_t word;
    } const cases[] = {
        {0.0f, 0, 0},
        {0.25f, 0, 0x20000000},
        {0.49999997f, 0, 0x3FFFFFC0}, // just below 0.5: plain Q31
        {0.5f, 0, 0x40000000},
        {-0.75f, 0, -0x60000000},
        {1.0f, 1, 0x40000000}, // exactly 1.0: shift 1, word 2^30
        {-1.0f, 1, -0x40000000},
        {1.9999999f, 1, 0x7FFFFF80},
        {2.0f, 2, 0x40000000},
        {1e9f, 30, 2000000000},
        // Beyond the record: the shift stops at 31 and the words saturate.
        {3e9f, 31, 0x7FFFFFFF},
        {-1e30f, 31, INT32_MIN},
        {std::numeric_limits<float>::infinity(), 31, 0x7FFFFFFF},
    };
    for (auto const& c : cases)
    {
        auto const r = EQUtil::GenerateFixedCoeffs(c.largest, 0.125f, 0.0f, -0.125f, 0.0f);
        EXPECT_EQ(r.shift, c.shift) << c.largest;
        EXPECT_EQ(r.b0, c.word) << c.largest;
        // The smaller terms share the block's scale.
        double const expected = std::trunc(0.125 * Scale(r.shift));
        EXPECT_EQ(r.b1, static_cast<int32_t>(expected)) << c.largest;
        EXPECT_EQ(r.minusA1, -static_cast<int32_t>(expected)) << c.largest;

        auto const first = EQUtil::GenerateFixedCoeffs(0.0f, c.largest, 0.125f);
        EXPECT_EQ(first.shift, c.shift) << c.largest;
        EXPECT_EQ(first.b1, c.word) << c.largest;
    }
    // A NaN term takes no part in the shift and gives a zero word.
    auto const nan = EQUtil::GenerateFixedCoeffs(std::nanf(""), 0.5f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(nan.shift, 0);
    EXPECT_EQ(nan.b0, 0);
    EXPECT_EQ(nan.b1, 0x40000000);
    // Padding is written, so a record copied whole into a block is defined.
    auto const zero = EQUtil::GenerateFixedCoeffs(0.0f, 0.0f, 0.0f);
    unsigned char bytes[sizeof zero];
    std::memcpy(bytes, &zero, sizeof zero);
    for (unsigned char b : bytes)
    {
        EXPECT_EQ(b, 0);
    }
}

TEST(EQUtilTest, GainOneIsUnityFromEveryDesign)
{
    for (float f : {20.0f, 500.0f, 1500.0f, 5000.0f, 11000.0f})
    {
        for (float q : {0.5f, 1.0f, 10.0f})
        {
            auto const r =
                EQUtil::PeakingEQ::CalculateCoeffs(EQUtil::PeakingEQ::CalculateFrequencyInfo(f, q), 1.0f);
            EXPECT_EQ(r.shift, 1) << f << " " << q;
            EXPECT_EQ(r.b0, 1 << 30) << f << " " << q;
            EXPECT_EQ(r.b1, -r.minusA1) << f << " " << q;
            EXPECT_EQ(r.b2, -r.minusA2) << f << " " << q;
        }
        ExpectUnity(EQUtil::OrfanidisLowShelvingEQ::CalculateCoeffs(
                        EQUtil::OrfanidisLowShelvingEQ::CalculateFrequencyInfo(f), 1.0f),
                    "Orfanidis low");
        ExpectUnity(EQUtil::OrfanidisHighShelvingEQ::CalculateCoeffs(
                        EQUtil::OrfanidisHighShelvingEQ::CalculateFrequencyInfo(f), 1.0f),
                    "Orfanidis high");
        EQUtil::OskuShelvingEQ::FrequencyInfo osku{};
        osku.Calculate(f);
        ExpectUnity(EQUtil::OskuShelvingEQ::CalculateCoeffs(osku, 1.0f, false), "Osku low",
                    kAllPassUnityTolerance);
        ExpectUnity(EQUtil::OskuShelvingEQ::CalculateCoeffs(osku, 1.0f, true), "Osku high",
                    kAllPassUnityTolerance);
    }
    // 0 dB through the gain reader is exactly 1.0 as well.
    EXPECT_EQ(Gain(0), 1.0f);
    ExpectUnity(EffectTwoAlgorithmEQUtil::UpdateLEQCoeffs(0, Gain(0)), "pre-EQ low", kAllPassUnityTolerance);
    ExpectUnity(EffectTwoAlgorithmEQUtil::UpdateLEQCoeffs(1, Gain(0)), "pre-EQ mid-low");
    ExpectUnity(EffectTwoAlgorithmEQUtil::UpdateHEQCoeffs(0, Gain(0)), "pre-EQ high", kAllPassUnityTolerance);
    ExpectUnity(EffectTwoAlgorithmEQUtil::UpdateHEQCoeffs(1, Gain(0)), "pre-EQ mid-high");
}

TEST(EQUtilTest, PeakingBandwidthCap)
{
    // 20 kHz at Q 0.5: the angle 2.618 rad is above the cap.
    auto const capped = EQUtil::PeakingEQ::CalculateFrequencyInfo(20000.0f, 0.5f);
    EXPECT_EQ(capped.t, 12.7062063f);
    // Just below the cap the tangent itself.
    float const f = 1.49f / 0.000130899687f;
    auto const below = EQUtil::PeakingEQ::CalculateFrequencyInfo(f, 0.5f);
    EXPECT_NEAR(below.t, std::tan(1.49), 1e-3);
    EXPECT_LT(below.t, 12.7062063f);
    EXPECT_NEAR(capped.c, std::cos(20000.0 * 2.0 * M_PI / 48000.0), 1e-6);
}

TEST(EQUtilTest, PeakingGainAtCentre)
{
    for (float f : {100.0f, 1000.0f, 8000.0f})
    {
        for (int db : {-150, -60, 60, 150})
        {
            float const g = Gain(db);
            auto const r =
                EQUtil::PeakingEQ::CalculateCoeffs(EQUtil::PeakingEQ::CalculateFrequencyInfo(f, 2.0f), g);
            EXPECT_NEAR(Magnitude(r, Radians(f)), g, 2e-4 * g) << f << " " << db;
            // Far from the band unity (at DC the words are ill-conditioned for low centres).
            EXPECT_NEAR(Magnitude(r, f < 1000.0f ? M_PI : 0.0), 1.0, 1e-4) << f << " " << db;
        }
    }
}

TEST(EQUtilTest, ShelvesReachTheirGains)
{
    for (int db : {-150, -35, 35, 150})
    {
        float const g = Gain(db);
        for (int type : {0, 1})
        {
            auto const low = EffectTwoAlgorithmEQUtil::UpdateLEQCoeffs(type, g);
            EXPECT_NEAR(Magnitude(low, 0.0), g, 2e-4 * g) << type << " " << db;
            EXPECT_NEAR(Magnitude(low, M_PI), 1.0, 2e-4) << type << " " << db;
            auto const high = EffectTwoAlgorithmEQUtil::UpdateHEQCoeffs(type, g);
            EXPECT_NEAR(Magnitude(high, 0.0), 1.0, 2e-4) << type << " " << db;
            EXPECT_NEAR(Magnitude(high, M_PI), g, 2e-4 * g) << type << " " << db;
        }
    }
    // Any type other than 0 is the second design.
    float const g = Gain(90);
    auto const mid = EffectTwoAlgorithmEQUtil::UpdateLEQCoeffs(1, g);
    auto const other = EffectTwoAlgorithmEQUtil::UpdateLEQCoeffs(-7, g);
    EXPECT_EQ(std::memcmp(&mid, &other, sizeof mid), 0);
    auto const low = EffectTwoAlgorithmEQUtil::UpdateLEQCoeffs(0, g);
    EXPECT_NE(std::memcmp(&mid, &low, sizeof mid), 0);
}

TEST(EQUtilTest, CutIsTheInverseOfBoost)
{
    float const g = Gain(120);
    for (double w : {0.0, 0.05, 0.3, 1.0, M_PI})
    {
        auto const info = EQUtil::PeakingEQ::CalculateFrequencyInfo(2000.0f, 1.4f);
        double const peak = Magnitude(EQUtil::PeakingEQ::CalculateCoeffs(info, g), w) *
                            Magnitude(EQUtil::PeakingEQ::CalculateCoeffs(info, 1.0f / g), w);
        EXPECT_NEAR(peak, 1.0, 1e-4) << w;
        EQUtil::OskuShelvingEQ::FrequencyInfo osku{};
        osku.Calculate(700.0f);
        double const shelf = Magnitude(EQUtil::OskuShelvingEQ::CalculateCoeffs(osku, g, true), w) *
                             Magnitude(EQUtil::OskuShelvingEQ::CalculateCoeffs(osku, 1.0f / g, true), w);
        EXPECT_NEAR(shelf, 1.0, 1e-4) << w;
    }
}

TEST(EQUtilTest, ModulatedNonsenseGivesDefinedWords)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const inf = std::numeric_limits<float>::infinity();
    auto const band = EQUtil::PeakingEQ::CalculateFrequencyInfo(1000.0f, 2.0f);
    // An infinite boost: the shift stops at 31 and the words saturate.
    for (float g : {inf, 1e30f})
    {
        auto const r = EQUtil::PeakingEQ::CalculateCoeffs(band, g);
        EXPECT_EQ(r.shift, 31) << g;
        EXPECT_EQ(r.b0, INT32_MAX) << g;
        EXPECT_EQ(r.b2, INT32_MIN) << g;
    }
    // NaN terms give zero words; the designs never crash on them.
    auto const nanGain = EQUtil::PeakingEQ::CalculateCoeffs(band, nan);
    EXPECT_EQ(nanGain.shift, 0);
    EXPECT_EQ(nanGain.b0, 0);
    EXPECT_EQ(nanGain.minusA2, 0);
    auto const nanBand =
        EQUtil::PeakingEQ::CalculateCoeffs(EQUtil::PeakingEQ::CalculateFrequencyInfo(nan, 1.0f), 2.0f);
    EXPECT_EQ(nanBand.b0, 0);
    auto const nanShelf = EffectTwoAlgorithmEQUtil::UpdateLEQCoeffs(1, nan);
    EXPECT_EQ(nanShelf.b0, 0);
    // A gain of 0 silences DC (the Orfanidis shelf then stores no pole at all).
    for (int type : {0, 1})
    {
        EXPECT_LT(Magnitude(EffectTwoAlgorithmEQUtil::UpdateLEQCoeffs(type, 0.0f), 0.0), 1e-6) << type;
    }
}
