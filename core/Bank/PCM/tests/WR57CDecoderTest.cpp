#include "Bank/PCM/WR57CDecoder.h"

#include "FlatBankTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace Quorvane
{
namespace
{
using namespace Testing;

// One decode step of a source on its ring, with the zeroed probe the system passes.
int32_t DecodeStep(uint8_t code, const int16_t (&coefficients)[2], int32_t (&ring)[3], int position)
{
    int32_t sample = code;
    int32_t probe[kWR57CProbeWords] = {};
    EXPECT_EQ(WR57C_TGLocalDecode(&sample, coefficients, 2, ring, 1, position, probe), 0.0);
    for (int32_t word : probe)
        EXPECT_EQ(word, 0);
    return sample;
}

TEST(WR57CDecoder, CodesExpandThroughTheTable)
{
    const struct
    {
        uint8_t code;
        int32_t expanded;
    } cases[] = {
        {0x00, 0},
        {0x01, 6 * 65536},
        {0x7F, 31378 * 65536},
        {0x80, -32763 * 65536},
        {0x81, -31378 * 65536},
        {0xFF, -6 * 65536},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.code));
        EXPECT_EQ(MyuLawCompander(static_cast<int32_t>(static_cast<uint32_t>(c.code) << 24), 1), c.expanded);
        // The code byte is the top byte; the rest of the word is ignored.
        EXPECT_EQ(MyuLawCompander(static_cast<int32_t>(static_cast<uint32_t>(c.code) << 24 | 0xABCDEF), 1),
                  c.expanded);
        // With no prediction the output is the expanded code itself.
        const int16_t none[2] = {0, 0};
        int32_t ring[3] = {};
        EXPECT_EQ(DecodeStep(c.code, none, ring, 0), c.expanded);
    }
    EXPECT_EQ(MyuLawCompander(0x7F000000, 2), 0);
    EXPECT_EQ(MyuLawCompander(0x7F000000, -1), 0);

    // Compression is the inverse curve: full scale gives the top code, 0 gives 0.
    EXPECT_EQ(MyuLawCompander(0, 0), 0);
    EXPECT_EQ(MyuLawCompander(INT32_MAX, 0), INT32_MAX);
    EXPECT_EQ(MyuLawCompander(-INT32_MAX, 0), -INT32_MAX);
}

TEST(WR57CDecoder, PredictionFromTheTwoPreviousOutputs)
{
    // c0 = 1.0: each output adds the previous one.
    const int16_t unity[2] = {16384, 0};
    int32_t ring[3] = {};
    EXPECT_EQ(DecodeStep(0x01, unity, ring, 0), 393216);
    EXPECT_EQ(DecodeStep(0x01, unity, ring, 1), 786432);

    // c1 weighs the output before the previous one.
    const int16_t second[2] = {0, 16384};
    int32_t ring2[3] = {};
    EXPECT_EQ(DecodeStep(0x10, second, ring2, 0), 129 * 65536);
    EXPECT_EQ(DecodeStep(0x00, second, ring2, 1), 0);
    EXPECT_EQ(DecodeStep(0x00, second, ring2, 2), 129 * 65536);
}

TEST(WR57CDecoder, OutputsGoBackwardsRoundTheRing)
{
    const int16_t none[2] = {0, 0};
    int32_t ring[3] = {};
    const uint8_t codes[] = {0x01, 0x02, 0x03, 0x04};
    const int expectedIndex[] = {2, 1, 0, 2};
    for (int p = 0; p < 4; ++p)
    {
        const int32_t y = DecodeStep(codes[p], none, ring, p);
        EXPECT_EQ(ring[expectedIndex[p]], y) << p;
    }
}

TEST(WR57CDecoder, SumsTruncateTowardZeroAndSaturateSymmetrically)
{
    struct Case
    {
        int64_t sum;
        int32_t result;
    } cases[] = {
        {-1, 0},
        {-32768, -1},
        {-32769, -1},
        {32767, 0},
        {32769, 1},
        {(int64_t{1} << 46) - 1, 2147483647},
        {int64_t{1} << 46, 2147483647},
        {-(int64_t{1} << 46) + 1, -2147483647},
        {-(int64_t{1} << 46), -2147483647},
        {INT64_MIN, -2147483647},
        {INT64_MAX, 2147483647},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundInt64AsAny(c.sum, 47), c.result) << c.sum;
    EXPECT_EQ(RoundInt64AsAny(0x123456789, 32), 0x23456789);
    EXPECT_EQ(RoundInt64AsAny(-5, 20), -5);

    // Through the step: the largest code twice with c0 = 2.0 leaves the
    // range; the result is +-(2^31 - 1), never -2^31.
    const int16_t growing[2] = {32767, 0};
    int32_t ring[3] = {};
    DecodeStep(0x7F, growing, ring, 0);
    EXPECT_EQ(DecodeStep(0x7F, growing, ring, 1), 2147483647);
    int32_t negativeRing[3] = {};
    DecodeStep(0x80, growing, negativeRing, 0);
    EXPECT_EQ(DecodeStep(0x80, growing, negativeRing, 1), -2147483647);
}

TEST(WR57CDecoder, PredictionOnlyLeavesTheRing)
{
    const int16_t coefficients[2] = {16384, -8192};
    int32_t ring[3] = {0, 1 << 20, 1 << 22};
    // Position 0 writes index 2; the previous output is at 0, the one before at 1.
    int32_t sample = 0x55;
    const double fraction = WR57C_TGLocalDecode(&sample, coefficients, 2, ring, 0, 0, nullptr);
    const int64_t prediction = 2 * (int64_t{0} * 16384) + 2 * (int64_t{1 << 20} * -8192);
    EXPECT_EQ(sample, prediction / 32768);
    EXPECT_DOUBLE_EQ(fraction, static_cast<double>(prediction) / 70368744177663.0);
    EXPECT_EQ(ring[0], 0);
    EXPECT_EQ(ring[1], 1 << 20);
    EXPECT_EQ(ring[2], 1 << 22);
}

TEST(WR57CDecoder, ProbeCapturesTheSelectedStage)
{
    int32_t record[5] = {};
    Int64ToInt127(record, -2, 7);
    EXPECT_EQ(record[0], -1);
    EXPECT_EQ(record[1], -1);
    EXPECT_EQ(record[2], -2);
    EXPECT_EQ(record[3], 0x7FFFFFFF);
    EXPECT_EQ(record[4], 7);

    const int16_t coefficients[2] = {16384, 0};
    int32_t ring[3] = {};
    int32_t probe[kWR57CProbeWords] = {4}; // the sum
    int32_t sample = 0x01;
    WR57C_TGLocalDecode(&sample, coefficients, 2, ring, 1, 0, probe);
    EXPECT_EQ(probe[0], 4);
    // 6 x 2^16 x 2^15 = 3 x 2^32.
    EXPECT_EQ(probe[1], 0);
    EXPECT_EQ(probe[3], 0);
    EXPECT_EQ(probe[4], 3);
    EXPECT_EQ(sample, 393216);
}

// The step run over a random code file, checked against a separate Python
// version of the same arithmetic: every output, with coefficients that
// reach the saturation limits. Each pair decodes its own interleaved channel.
TEST(WR57CDecoder, MatchesAnIndependentDecoderBitForBit)
{
    TempDataRoot root;
    const int16_t pairs[][2] = {{16384, 0},      {28000, -12000}, {-32768, 32767},
                                {32767, -16384}, {12345, 7777},   {0, 0}};
    constexpr int kChannels = 6;
    constexpr int kFrames = 4000;
    std::mt19937 random(83);
    std::vector<uint8_t> codes(kChannels * kFrames);
    for (uint8_t& code : codes)
        code = static_cast<uint8_t>(random());
    const std::string path = root.Path() + "/codes.bin";
    WriteFile(path, codes);

    std::vector<std::vector<int32_t>> outputs(kChannels);
    std::string command = std::string("'") + QUORVANE_PYTHON + "' '" + QUORVANE_TEST_DIR +
                          "/wr57c_decode.py' " + path + " 0 " + std::to_string(kChannels);
    for (int c = 0; c < kChannels; ++c)
    {
        int32_t ring[3] = {};
        for (int p = 0; p < kFrames; ++p)
            outputs[c].push_back(DecodeStep(codes[c + p * kChannels], pairs[c], ring, p));
        command += " " + std::to_string(pairs[c][0]) + " " + std::to_string(pairs[c][1]);
    }
    for (int s = 1; s <= kFrames; ++s)
        command += " " + std::to_string(s);

    int status = -1;
    std::istringstream lines(RunCommand(command, &status));
    ASSERT_EQ(status, 0);
    int checked = 0;
    bool saturated = false;
    int channel = 0, offset = 0;
    int64_t word0 = 0, word1 = 0;
    while (lines >> channel >> offset >> word0 >> word1)
    {
        ASSERT_LT(channel, kChannels);
        const std::vector<int32_t>& y = outputs[channel];
        ASSERT_EQ(word0, y[offset - 1]) << channel << " " << offset;
        ASSERT_EQ(word1, offset >= 2 ? y[offset - 2] : 0) << channel << " " << offset;
        saturated = saturated || word0 == INT32_MAX || word0 == -INT32_MAX;
        ++checked;
    }
    EXPECT_EQ(checked, kChannels * kFrames);
    EXPECT_TRUE(saturated);
}
} // namespace
} // namespace Quorvane
