/*
 * Checks the amp's parameter block against a second implementation of its formulas and against
 * fixed expected values. The fixture initialises one amp with its state and block; each test sets
 * parameters through SetAmpValue and, where it needs the block, calls Process to refresh it. The
 * largest test writes its inputs and a Python script to temporary files, runs the script and
 * compares its hex output with the blocks as text. The others cover defaults, saturation, the
 * effect of the type on Gain, the drive stage's floor, and storage.
 */
#include "SubRate/Components/TW3Amp/TW3Amp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace Quorvane
{
namespace
{
// Takes the Object base so that one helper serves each kind of parameter. Setting the type this
// way also updates whether Gain is enabled, which the preamp test relies on.
void SetAmpValue(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// The amp's formulas and constants in float32, written apart from the code:
// each input line "eminQ30 exprQ30 gainQ14 outQ30 type treble middle bass"
// gives the block's 32 bytes in hex.
constexpr const char* kAmpReference = R"PY(
import struct, sys
def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]
F = f32
def sat(v, lo, hi):
    return lo if v <= lo else hi if v >= hi else int(v)
def q31(x):
    return sat(F(x * 2147483648.0), -2147483648, 2147483647)
def q15(x):
    return sat(F(x * 32768.0), -32768, 32767)
SCALE = F(0.99220264)
def pair(a, b, c, g):
    k = F(c * c) * (0.5 + 0.5 * (g * g))
    kk = F(k) if k > 0.01 else F(0.01)
    m = F(kk * g)
    t = 20.0 if m <= 0.001 else min(0.05 / m + 0.1 * kk, 20.0)
    v1 = F(F(a * F(2.92505)) * F(2.0 * kk))
    tg = F(t * g)
    v2 = F(F(tg * 0.5) * 8.0 * b)
    return q31(v1), q31(v2)
for line in sys.stdin:
    emin_q30, e_q30, gain_q14, out_q30, typ, treble, middle, bass = map(int, line.split())
    emin = F(F(emin_q30) * 2.0 ** -30)
    e = F(F(e_q30) * 2.0 ** -30)
    es = F(e * SCALE)
    gain = F(F(gain_q14) * 2.0 ** -14)
    x = F(es + (SCALE - es) * (emin * 0.5))
    p1 = pair(F(0.15), F(0.0104094), F(gain / F(99.0)), F(F(0.2) + F(F(0.8) * x)))
    a2 = F(F(gain * F(0.00149995)) + 0.075) if gain > 50.0 else F(0.15)
    b2 = F(gain * 0.00014019394575370825)
    c2 = F((gain * 0.5 / 99.0 + 0.5) * 0.85)
    p2 = pair(a2, b2, c2, es)
    out = sat(out_q30 >> 15, -32768, 32767)
    block = struct.pack('<hxxiiiiiBbbbhxx', q15(emin), q31(es), p1[0], p1[1], p2[0], p2[1],
                        typ, treble, middle, bass, out)
    print(block.hex())
)PY";

// Padding bytes are printed too. They match the reference because the fixture zero-initialises the
// block and Python's struct packs each "x" as a zero byte.
std::string Hex(const TW3AmpAudioRateParams& block)
{
    unsigned char bytes[sizeof block];
    std::memcpy(bytes, &block, sizeof block);
    std::string text;
    // Two hex digits and the terminating null that snprintf writes.
    char digits[3];
    for (unsigned char byte : bytes)
    {
        std::snprintf(digits, sizeof digits, "%02x", byte);
        text += digits;
    }
    return text;
}

// The default member initialisers run before the constructor body, so Initialize receives a
// finished amp and zeroed state and block.
struct TW3AmpFixture : ::testing::Test
{
    TW3AmpFixture() { amp.Initialize(nullptr, &state, &block); }
    // Returns the fixture's own block, so a reference kept from one call shows the new values
    // after the next.
    const TW3AmpAudioRateParams& Process()
    {
        amp.ProcessSubRate(nullptr, &state, &block);
        return block;
    }
    TW3Amp amp;
    TW3AmpSubRateParams state{};
    TW3AmpAudioRateParams block{};
};

TEST_F(TW3AmpFixture, APythonFloat32ReferenceReproducesEveryBlockBitForBit)
{
    std::ostringstream inputs;
    std::string expected;
    // Covers 21 expressions x 6 minimums x 9 gains = 1134 blocks. Gains 49, 50 and 51 straddle the
    // point where the second stage changes its formula.
    for (int expression = 0; expression <= 100; expression += 5)
        for (int minimum : {0, 1, 30, 57, 99, 100})
            for (int gain : {0, 1, 35, 49, 50, 51, 77, 99, 100})
            {
                SetAmpValue(amp.GetExpression(), expression);
                SetAmpValue(amp.GetExpressionMinimum(), minimum);
                SetAmpValue(amp.GetGain(), gain);
                // The modulo keeps the level within 0 to 100 while varying it: 100 + 100 gives 200
                // % 101 = 99.
                SetAmpValue(amp.GetOutputLevel(), (expression + minimum) % 101);
                // Maps the gain into -10 to 10 dB: 0 gives -10, and 77 gives 14 - 10 = 4.
                SetAmpValue(amp.GetToneTreble(), gain % 21 - 10);
                Process();
                // The script gets the same fixed-point integers the parameters report, not
                // percentages, so both sides start from identical bits. Middle 0 and bass 2 are
                // the defaults, which this test leaves alone.
                inputs << amp.GetExpressionMinimum().GetValueWithModulationsNormalizedQ30(nullptr) << ' '
                       << amp.GetExpression().GetValueWithModulationsNormalizedQ30(nullptr) << ' '
                       << amp.GetGain().GetValueWithModulationsQ14(nullptr) << ' '
                       << amp.GetOutputLevel().GetValueWithModulationsNormalizedQ30(nullptr) << ' '
                       << amp.GetType().GetInt() << ' ' << gain % 21 - 10 << " 0 2\n";
                expected += Hex(block) + "\n";
            }

    // The process id keeps test processes that run at the same time from sharing files.
    const std::string base = ::testing::TempDir() + "/tw3_amp_" + std::to_string(::getpid());
    // Each temporary stream is destroyed at the end of its statement, which flushes and closes the
    // file before Python opens it.
    std::ofstream(base + ".py") << kAmpReference;
    std::ofstream(base + ".in") << inputs.str();
    std::string text;
    const std::string command =
        std::string("'") + QUORVANE_PYTHON + "' '" + base + ".py' < '" + base + ".in'";
    // If the pipe cannot be opened, text stays empty and the final comparison fails, so the test
    // cannot pass without the reference having run.
    if (FILE* pipe = ::popen(command.c_str(), "r"))
    {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            text += buffer;
        // A script that stops with an error is reported here by its exit status, apart from the
        // mismatch in its output.
        EXPECT_EQ(::pclose(pipe), 0);
    }
    std::remove((base + ".py").c_str());
    std::remove((base + ".in").c_str());
    EXPECT_EQ(text, expected);
}

TEST_F(TW3AmpFixture, DefaultsLevelsAndTone)
{
    const TW3AmpAudioRateParams& b = Process();
    // 0.24 x 32768 = 7864.32, with the fraction dropped.
    EXPECT_EQ(b.outputLevel, 7864);
    EXPECT_EQ(b.type, TW3AmpType1);
    EXPECT_EQ(b.trebleDb, 3);
    EXPECT_EQ(b.middleDb, 0);
    EXPECT_EQ(b.bassDb, 2);
    SetAmpValue(amp.GetOutputLevel(), 100);
    SetAmpValue(amp.GetExpressionMinimum(), 100);
    SetAmpValue(amp.GetToneBass(), -10);
    Process();
    // Full scale in Q30 shifted right by 15 is 32768, one above the int16_t range, so it is
    // clamped.
    EXPECT_EQ(b.outputLevel, 32767);
    EXPECT_EQ(b.expressionMinimum, 32767);
    EXPECT_EQ(b.bassDb, -10);
    SetAmpValue(amp.GetOutputLevel(), 0);
    SetAmpValue(amp.GetExpression(), 0);
    Process();
    EXPECT_EQ(b.outputLevel, 0);
    // The minimum is still 100 here. It travels in its own word and does not lift the expression
    // word, which stays 0.
    EXPECT_EQ(b.expression, 0);
}

TEST_F(TW3AmpFixture, PreampDisablesGainButTheCoefficientsStillFollowIt)
{
    EXPECT_TRUE(amp.GetGain().IsEnabled());
    Process();
    // A copy, because the next Process call overwrites the block.
    const TW3AmpAudioRateParams typeOne = block;
    SetAmpValue(amp.GetType(), TW3AmpTypePreamp);
    EXPECT_FALSE(amp.GetGain().IsEnabled());
    Process();
    EXPECT_EQ(block.type, TW3AmpTypePreamp);
    EXPECT_EQ(std::memcmp(block.firstPair, typeOne.firstPair, sizeof block.firstPair), 0);
    SetAmpValue(amp.GetType(), TW3AmpType2);
    EXPECT_TRUE(amp.GetGain().IsEnabled());
}

TEST_F(TW3AmpFixture, GainZeroFloorsTheStageAndTheSecondStageStepsAboveFifty)
{
    int32_t low[2];
    // With c = 0 the squared term is 0 and the floor of 0.01 takes over. The first value is then
    // 0.15 x 2.92505 x 0.02, about 0.00878, instead of 0.
    TW3Amp::CalculateAmpStageCoeffs(0.15f, 0.0104094f, 0.0f, 0.5f, low);
    EXPECT_EQ(low[0], FloatToQ31((0.15f * 2.92505f) * (2.0f * 0.01f)));
    SetAmpValue(amp.GetGain(), 50);
    Process();
    // The higher formula applies strictly above 50. At 50 the stage's first factor is still 0.15;
    // at 51 it is 51 x 0.00149995 + 0.075, about 0.1515.
    const int32_t atFifty = block.secondPair[0];
    SetAmpValue(amp.GetGain(), 51);
    Process();
    EXPECT_GT(block.secondPair[0], atFifty);
}

TEST_F(TW3AmpFixture, StoreRecallAndAnUnknownTypeReadsTypeOne)
{
    SetAmpValue(amp.GetType(), TW3AmpType2);
    SetAmpValue(amp.GetGain(), 80);
    SetAmpValue(amp.GetToneMiddle(), -4);
    TavuProtocolMessage::TW3Amp message;
    amp.Store(message);
    TW3Amp other;
    other.Recall(message);
    EXPECT_EQ(other.GetType().GetInt(), TW3AmpType2);
    EXPECT_EQ(other.GetGain().GetInt(), 80);
    EXPECT_EQ(other.GetToneMiddle().GetInt(), -4);
    EXPECT_EQ(other.GetExpressionModulationMode().GetInt(), 2);
    // 17 matches no TW3AmpType value; Recall replaces it with type 1 instead of keeping it.
    message.mutable_type()->set_value(17);
    other.Recall(message);
    EXPECT_EQ(other.GetType().GetInt(), TW3AmpType1);
}
} // namespace
} // namespace Quorvane
