/*
 * Compares fixed-point tables, pan laws, pitch conversion, a random generator and headroom shifts
 * with values worked out independently. The tables come first, since the pitch checks use their
 * entries as expected values. For pan and pitch the cases cover the ends of the range, points
 * beyond them, which must act like the nearest end, and a few points between. Where a property
 * must hold throughout, such as constant power or steady growth, a sweep checks it.
 */
#include "Util/FixedPoint.h"
#include "Util/PanUtil.h"
#include "Util/PitchUtil.h"
#include "Util/RandomGenerator.h"
#include "Util/UtilTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

using namespace Quorvane;

namespace
{
constexpr int32_t kOne = 1 << 30;

int64_t TruncLD(long double v)
{
    return static_cast<int64_t>(v); // toward zero
}
} // namespace

TEST(UtilTables, EntriesAreTruncatedNotRounded)
{
    EXPECT_EQ(MathUtil::QuarterSinTableQ30[0], 0);
    // sin(pi/512) * 2^30 is about 6588355.98, so rounding would have given 6588356.
    EXPECT_EQ(MathUtil::QuarterSinTableQ30[1], 6588355);
    EXPECT_EQ(MathUtil::QuarterSinTableQ30[256], kOne);
    EXPECT_EQ(MathUtil::QuarterSinTableQ30[257], kOne);
    // Entry 128 stands for pitch 0, a ratio of 1.0 in Q24; twelve entries make an octave, so 140
    // holds 2.0 and 116 holds 0.5.
    EXPECT_EQ(PitchTables::FreqScaleQ24[128], 16777216u);
    EXPECT_EQ(PitchTables::FreqScaleQ24[140], 33554432u);
    EXPECT_EQ(PitchTables::FreqScaleQ24[116], 8388608u);
    // 440 Hz at 48000 samples a second: 440 / 48000 * 2^32 = 39370533.55, cut to 39370533.
    EXPECT_EQ(PitchTables::PhaseInc[128], 39370533u);
    EXPECT_EQ(PitchTables::FinePitchQ20[0], 0);

    // Independent check in extended precision, away from exact integers.
    const long double pi = 3.141592653589793238462643383279502884L;
    for (int k = 0; k <= 256; ++k)
        EXPECT_NEAR(MathUtil::QuarterSinTableQ30[k], TruncLD(std::sin(k * pi / 512) * 1073741824.0L), 1) << k;
    for (int k = 0; k < 198; ++k)
    {
        long double ratio = std::pow(2.0L, (k - 128) / 12.0L);
        EXPECT_NEAR(PitchTables::FreqScaleQ24[k], TruncLD(ratio * 16777216.0L), 1) << k;
        EXPECT_NEAR(PitchTables::PhaseInc[k], TruncLD(440.0L * ratio / 48000.0L * 4294967296.0L), 1) << k;
    }
    // 3072 = 12 * 256: the table splits a semitone into 256 steps and keeps the ratio less 1 in
    // Q20.
    for (int j = 0; j <= 256; ++j)
        EXPECT_NEAR(PitchTables::FinePitchQ20[j], TruncLD((std::pow(2.0L, j / 3072.0L) - 1) * 1048576.0L), 1)
            << j;
}

TEST(UtilTables, FloatQuarterSineIsTheNearestFloat)
{
    EXPECT_EQ(MathUtil::QuarterSinTableFloat[0], 0.0f);
    EXPECT_EQ(MathUtil::QuarterSinTableFloat[256], 1.0f);
    EXPECT_EQ(MathUtil::QuarterSinTableFloat[257], 1.0f);
    const long double pi = 3.141592653589793238462643383279502884L;
    for (int k = 1; k < 256; ++k)
    {
        const long double exact = std::sin(k * pi / 512);
        const float entry = MathUtil::QuarterSinTableFloat[k];
        // No neighbouring float lies nearer.
        EXPECT_LE(std::fabs(entry - exact), std::fabs(std::nextafter(entry, 0.0f) - exact)) << k;
        EXPECT_LE(std::fabs(entry - exact), std::fabs(std::nextafter(entry, 2.0f) - exact)) << k;
    }
}

TEST(PanUtil, MonoPanLaw)
{
    // The centre gives each side cos 45 degrees, about 0.7071 of full scale or 23170, so the two
    // squares still add up to 1. A pan outside -kOne to kOne acts as the nearer end.
    struct Case
    {
        int32_t pan;
        int16_t left, right;
    } cases[] = {
        {-kOne, 32767, 0},     {kOne, 0, 32767},      {0, 23170, 23170},
        {INT32_MIN, 32767, 0}, {INT32_MAX, 0, 32767}, {-kOne - 1, 32767, 0},
    };
    for (const Case& c : cases)
    {
        MonoPanCoeffs out{};
        PanUtil::CalculateMonoPanCoeffs(out, c.pan);
        EXPECT_EQ(out.left, c.left) << c.pan;
        EXPECT_EQ(out.right, c.right) << c.pan;
    }
    // Constant power: left^2 + right^2 stays near 1 across the range.
    for (int32_t pan = -kOne; pan <= kOne; pan += kOne / 64)
    {
        MonoPanCoeffs out{};
        PanUtil::CalculateMonoPanCoeffs(out, pan);
        double power = (double(out.left) * out.left + double(out.right) * out.right) / (32767.0 * 32767.0);
        EXPECT_NEAR(power, 1.0, 0.001) << pan;
    }
}

TEST(PanUtil, StereoPanLaw)
{
    // Panning left leaves the left channel whole and moves the right one across: halfway it feeds
    // both outputs with 23170, at -kOne only the left. Panning right mirrors this.
    struct Case
    {
        int32_t pan;
        StereoPanCoeffs expected;
    } cases[] = {
        {0, {32767, 0, 0, 32767}},
        {-kOne, {32767, 0, 32767, 0}},
        {kOne, {0, 32767, 0, 32767}},
        {-kOne / 2, {32767, 0, 23170, 23170}},
        {kOne / 2, {23170, 23170, 0, 32767}},
        {INT32_MIN, {32767, 0, 32767, 0}},
    };
    for (const Case& c : cases)
    {
        StereoPanCoeffs out{};
        PanUtil::CalculateStereoPanCoeffs(out, c.pan);
        EXPECT_EQ(out.leftToLeft, c.expected.leftToLeft) << c.pan;
        EXPECT_EQ(out.leftToRight, c.expected.leftToRight) << c.pan;
        EXPECT_EQ(out.rightToLeft, c.expected.rightToLeft) << c.pan;
        EXPECT_EQ(out.rightToRight, c.expected.rightToRight) << c.pan;
    }
}

TEST(PanUtil, WithLevelScalesComputedGainsAndFixedEntriesBecomeTheLevel)
{
    MonoPanCoeffs mono{};
    PanUtil::CalculateMonoPanCoeffsWithLevel(mono, 0, 16384);
    EXPECT_EQ(mono.left, 11585); // (759250124 * 16384) >> 30
    EXPECT_EQ(mono.right, 11585);
    PanUtil::CalculateMonoPanCoeffsWithLevel(mono, -kOne, 32767);
    EXPECT_EQ(mono.left, 32767); // 32766.99.. is above 32766
    EXPECT_EQ(mono.right, 0);

    StereoPanCoeffs stereo{};
    PanUtil::CalculateStereoPanCoeffsWithLevel(stereo, -kOne / 2, 10000);
    // The left channel's gain is fixed at full scale here, so it becomes the level, 10000; the
    // right channel's are computed, 0.70710678 * 10000 = 7071.07.
    EXPECT_EQ(stereo.leftToLeft, 10000);
    EXPECT_EQ(stereo.leftToRight, 0);
    EXPECT_EQ(stereo.rightToLeft, 7071);
    EXPECT_EQ(stereo.rightToRight, 7071);
    PanUtil::CalculateStereoPanCoeffsWithLevel(stereo, kOne, 20000);
    EXPECT_EQ(stereo.leftToLeft, 0);
    EXPECT_EQ(stereo.leftToRight, 20000);
    EXPECT_EQ(stereo.rightToLeft, 0);
    EXPECT_EQ(stereo.rightToRight, 20000);
}

TEST(PanUtil, ConcatenationAndBalance)
{
    const StereoPanCoeffs identity{32767, 0, 0, 32767};
    for (int32_t pan : {-kOne, -kOne / 3, 0, 12345678, kOne})
    {
        StereoPanCoeffs m{};
        PanUtil::CalculateStereoPanCoeffs(m, pan);
        for (const auto& r : {PanUtil::ConcatenateStereoPanCoeffs(identity, m, 15),
                              PanUtil::ConcatenateStereoPanCoeffs(m, identity, 15)})
        {
            // 32767 stands just short of 1.0, 32768, so a product may lose one step: 23170 * 32767
            // >> 15 = 23169.
            EXPECT_NEAR(r.leftToLeft, m.leftToLeft, 1) << pan;
            EXPECT_NEAR(r.leftToRight, m.leftToRight, 1) << pan;
            EXPECT_NEAR(r.rightToLeft, m.rightToLeft, 1) << pan;
            EXPECT_NEAR(r.rightToRight, m.rightToRight, 1) << pan;
        }
    }
    // Full left then full right: everything ends on the right output.
    StereoPanCoeffs left{}, right{};
    PanUtil::CalculateStereoPanCoeffs(left, -kOne);
    PanUtil::CalculateStereoPanCoeffs(right, kOne);
    StereoPanCoeffs both = PanUtil::ConcatenateStereoPanCoeffs(left, right, 15);
    EXPECT_EQ(both.leftToLeft, 0);
    // 32767 * 32767 >> 15 = 32766, so two full gains in a row fall one short.
    EXPECT_EQ(both.leftToRight, 32766);
    EXPECT_EQ(both.rightToLeft, 0);
    EXPECT_EQ(both.rightToRight, 32766);
    // Shift 0 limits to 32767.
    EXPECT_EQ(PanUtil::ConcatenateStereoPanCoeffs(identity, identity, 0).leftToLeft, 32767);

    // Balance is linear: a quarter of the way gives 3/4 and 1/4 of 32768, 24576 and 8192. The ends
    // are held to 32767, the largest int16_t.
    struct Case
    {
        int32_t position;
        int16_t left, right;
    } cases[] = {{0, 32767, 0},         {-5, 32767, 0},           {kOne, 0, 32767},
                 {kOne + 99, 0, 32767}, {kOne / 2, 16384, 16384}, {kOne / 4, 24576, 8192}};
    for (const Case& c : cases)
    {
        MonoPanCoeffs b = PanUtil::CalculateBalanceCoeffs(c.position);
        EXPECT_EQ(b.left, c.left) << c.position;
        EXPECT_EQ(b.right, c.right) << c.position;
    }
}

TEST(PitchUtil, FrequencyScaleAndPhaseIncrement)
{
    // Pitch is in semitones, Q16, relative to entry 128: 0xC0000 is 12, one octave up. 0x450000 is
    // 69, which is the last entry, 197, and -0x800000 is -128, entry 0; pitches beyond these stop
    // there.
    struct Case
    {
        int32_t pitch;
        uint32_t freqScale;
        uint32_t phaseInc;
    } cases[] = {
        {0, 16777216u, 39370533u},
        {0xC0000, 33554432u, 78741067u},
        {-0xC0000, 8388608u, 19685266u},
        {0x450000, PitchTables::FreqScaleQ24[197], PitchTables::PhaseInc[197]},
        {0x7FFFFFFF, PitchTables::FreqScaleQ24[197], PitchTables::PhaseInc[197]},
        {-0x800000, PitchTables::FreqScaleQ24[0], PitchTables::PhaseInc[0]},
        {INT32_MIN, PitchTables::FreqScaleQ24[0], PitchTables::PhaseInc[0]},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(PitchUtil::ConvertPitchQ16ToFreqScaleQ24(c.pitch), c.freqScale) << c.pitch;
        EXPECT_EQ(PitchUtil::ConvertPitchQ16ToPhaseInc(c.pitch), c.phaseInc) << c.pitch;
    }
    EXPECT_LE(PitchUtil::ConvertPitchQ16ToPhaseInc(0x450000), 0x7FFFFFFFu);

    // Fine steps: within the tables' truncation of the exact ratio, never decreasing.
    uint32_t previous = 0;
    // The step is odd, so the sweep lands on changing fractions of a semitone, not just on whole
    // ones.
    for (int32_t pitch = -0x800000; pitch <= 0x450000; pitch += 0x1357)
    {
        uint32_t scale = PitchUtil::ConvertPitchQ16ToFreqScaleQ24(pitch);
        double exact = std::pow(2.0, pitch / 65536.0 / 12.0) * 16777216.0;
        // The fixed 2.0 covers the bottom, where the scale is about 10300; at the top, near 903
        // million, the relative part allows about 18000.
        EXPECT_NEAR(scale, exact, 2.0 + exact * 2e-5) << pitch;
        EXPECT_GE(scale, previous) << pitch;
        previous = scale;
    }
    // A quarter semitone above note 69.
    EXPECT_EQ(PitchUtil::ConvertPitchQ16ToFreqScaleQ24(0x4000),
              16777216u + ((16777216ull * PitchTables::FinePitchQ20[64]) >> 20));
}

TEST(RandomGenerator, SequenceAndRanges)
{
    RandomGenerator generator(0);
    // Each step is state * 196314165 + 907633515 modulo 2^32, so from 0 the first value is the
    // addend itself.
    EXPECT_EQ(generator.GetData32(), 907633515u);
    EXPECT_EQ(generator.GetData32(), static_cast<uint32_t>(907633515ull * 196314165ull + 907633515ull));

    RandomGenerator a(12345), b(12345);
    for (int i = 0; i < 10000; ++i)
    {
        int32_t s = a.GetDataSignedQ30();
        EXPECT_GE(s, -kOne);
        EXPECT_LE(s, kOne);
        int32_t u = a.GetDataUnsignedQ30();
        EXPECT_GE(u, 0);
        EXPECT_LE(u, kOne);
        EXPECT_LT(a.GetDataUnsignedModulo(10), 10u);
        b.GetData32();
        b.GetData32();
        b.GetData32();
    }
    // Every call advances the state once, whichever form is asked for.
    EXPECT_EQ(a.GetState(), b.GetState());

    struct Case
    {
        uint32_t state;
        int32_t signedQ30;
        int32_t unsignedQ30;
    } edges[] = {{0, -kOne, 0}, {0xFFFFFFFFu, kOne, kOne}};
    for (const Case& c : edges)
    {
        // The state before the call that yields c.state.
        uint32_t inverse = 0;
        uint32_t mult = 196314165u;
        // Modular inverse of the odd multiplier by Newton's iteration.
        uint32_t x = mult;
        // For an odd number x * x is 1 modulo 8, so the start has 3 correct bits; each round
        // doubles them, 6, 12, 24, 48, and five rounds more than cover 32.
        for (int i = 0; i < 5; ++i)
            x *= 2 - mult * x;
        // Undoes one step: take off the addend, then multiply by the inverse, with unsigned
        // wrap-around as the modulo 2^32.
        inverse = (c.state - 907633515u) * x;
        RandomGenerator g(inverse);
        EXPECT_EQ(g.GetDataSignedQ30(), c.signedQ30) << c.state;
        g.SetState(inverse);
        EXPECT_EQ(g.GetDataUnsignedQ30(), c.unsignedQ30) << c.state;
        g.SetState(inverse);
        // The largest state gives 9, while a plain remainder, 4294967295 % 10, would give 5.
        EXPECT_EQ(g.GetDataUnsignedModulo(10), c.state == 0 ? 0u : 9u);
    }
}

TEST(FixedPoint, ChangeHeadroom)
{
    // Going from more headroom to less shifts left and saturates: 0x1FFFFFFF << 2 still fits as
    // 0x7FFFFFFC, but -0x20000001 * 4 is below INT32_MIN. Going the other way shifts right. The
    // differences of 40 exceed the width of an int, where a bare C++ shift would be undefined.
    struct Case
    {
        int value, from, to, expected;
    } cases[] = {
        {0x40000000, 2, 0, INT32_MAX},
        {-0x40000000, 2, 0, INT32_MIN},
        {8, 0, 2, 2},
        {-8, 0, 2, -2},
        {-7, 0, 2, -2}, // arithmetic shift rounds toward minus infinity
        {0x1FFFFFFF, 2, 0, 0x7FFFFFFC},
        {-0x20000000, 2, 0, INT32_MIN},
        {-0x20000001, 2, 0, INT32_MIN},
        {123, 3, 3, 123},
        {0, 40, 0, 0},
        {1, 40, 0, INT32_MAX},
        {-1, 0, 40, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fixed32_ChangeHeadroom(c.value, c.from, c.to), c.expected)
            << c.value << " " << c.from << " " << c.to;
}
