#pragma once

#include "Util/FixedPoint.h"

#include <array>
#include <cstdint>

// The decoder step of the tone generator's fixed-point model. Legacy sample
// data is mu-law coded prediction error with a second-order predictor; the
// DSP decodes it while playing, and the host runs this same step to find the
// decoder's state at a start offset. The DSP's words must come out bit for
// bit, so the table and every shift and saturation here are exact. The step
// is inline: the importer runs it once per code byte.
namespace Quorvane
{
// The expansion of a code byte: 0x00..0x7F positive, 0x80..0xFF negative
// (0xFF the smallest negative step), full scale 32763.
extern const std::array<int16_t, 256> MyuLawTable16;

// Mode 1 expands the code in the top byte of x to Q31; mode 0 compresses a
// Q31 value (the code is the result's top byte); any other mode gives 0.
int32_t MyuLawCompander(int32_t x, int mode);

// Mode 1 of the compander.
inline int32_t MyuLawExpand(int32_t x)
{
    return MyuLawTable16[(static_cast<uint32_t>(x) >> 24) & 0xFF] * 65536;
}

// For bits <= 32 the low 32 bits of v. Otherwise v / 2^(bits - 32) truncated
// toward zero, saturated to +-(2^31 - 1) when |v| > 2^(bits - 1) - 1. It
// does not round to nearest, whatever the name says.
inline int32_t RoundInt64AsAny(int64_t v, int bits)
{
    if (bits <= 32)
        return static_cast<int32_t>(static_cast<uint32_t>(v));
    if (bits > 64)
        bits = 64;
    const int64_t limit = bits == 64 ? INT64_MAX : (int64_t{1} << (bits - 1)) - 1;
    if (v > limit)
        return INT32_MAX;
    if (v < -limit)
        return -INT32_MAX;
    return static_cast<int32_t>(ShiftRightTowardZero(v, bits - 32));
}

// v as a 127-bit value of five words: two sign words, bits 0..31,
// bits 32..62, then the extra word.
inline void Int64ToInt127(int32_t* record, int64_t v, int32_t extra)
{
    const int32_t sign = v < 0 ? -1 : 0;
    const auto bits = static_cast<uint64_t>(v);
    record[0] = sign;
    record[1] = sign;
    record[2] = static_cast<int32_t>(static_cast<uint32_t>(bits));
    record[3] = static_cast<int32_t>(static_cast<uint32_t>(bits >> 32) & 0x7FFFFFFFu);
    record[4] = extra;
}

// Probe record: word 0 names the stage to capture (0 none, 1 code,
// 2 expanded, 3 expanded x 2^15, 4 sum, 5 output, 6/7 first product and its
// double, 8/9 second product and its double); the captured value goes to
// words 1..5 as a 127-bit value with extra word 0.
constexpr int kWR57CProbeWords = 8;

enum WR57CProbeStage : int32_t
{
    kWR57CProbeCode = 1,
    kWR57CProbeExpanded = 2,
    kWR57CProbeExpandedShifted = 3,
    kWR57CProbeSum = 4,
    kWR57CProbeOutput = 5,
    kWR57CProbeFirstProduct = 6,
    kWR57CProbeFirstProductDoubled = 7,
    kWR57CProbeSecondProduct = 8,
    kWR57CProbeSecondProductDoubled = 9,
};

inline void WR57CProbe(int32_t* probe, int32_t stage, int64_t value)
{
    if (probe != nullptr && probe[0] == stage)
        Int64ToInt127(probe + 1, value, 0);
}

// One decoder step at position (0, 1, 2, ... per source, one ring per
// source). The ring holds lastIndex + 1 outputs, written backwards. With
// decode set, *sample holds the code byte (low 8 bits) on entry and the
// decoded Q31 sample on return, the ring takes it, and the result is 0.0.
// With decode 0, *sample receives the prediction alone and the result is
// that prediction as a fraction of full scale; the ring is not changed.
inline double WR57C_TGLocalDecode(int32_t* sample, const int16_t* coefficients, int16_t lastIndex,
                                  int32_t* history, int16_t decode, int position, int32_t* probe)
{
    const auto length = static_cast<int16_t>(lastIndex + 1);
    const int write = lastIndex - position % length;
    const int32_t previous = history[(write + 1) % length];
    const int32_t beforePrevious = history[(write + 2) % length];

    // Q31 x Q14, doubled: Q46. Neither the doubling nor the sum saturates.
    const int64_t first = static_cast<int64_t>(previous) * coefficients[0];
    const int64_t second = static_cast<int64_t>(beforePrevious) * coefficients[1];
    const int64_t prediction = 2 * first + 2 * second;
    WR57CProbe(probe, kWR57CProbeFirstProduct, first);
    WR57CProbe(probe, kWR57CProbeFirstProductDoubled, 2 * first);
    WR57CProbe(probe, kWR57CProbeSecondProduct, second);
    WR57CProbe(probe, kWR57CProbeSecondProductDoubled, 2 * second);

    if (decode == 0)
    {
        *sample = RoundInt64AsAny(prediction, 47);
        return static_cast<double>(prediction) / 70368744177663.0;
    }

    const uint32_t code = static_cast<uint32_t>(*sample) & 0xFF;
    WR57CProbe(probe, kWR57CProbeCode, code);
    const int32_t expanded = MyuLawExpand(static_cast<int32_t>(code << 24));
    WR57CProbe(probe, kWR57CProbeExpanded, expanded);
    const int64_t shifted = static_cast<int64_t>(expanded) * 32768;
    WR57CProbe(probe, kWR57CProbeExpandedShifted, shifted);
    const int64_t sum = shifted + prediction;
    WR57CProbe(probe, kWR57CProbeSum, sum);
    const int32_t output = RoundInt64AsAny(sum, 47);
    WR57CProbe(probe, kWR57CProbeOutput, output);
    *sample = output;
    history[write] = output;
    return 0.0;
}
} // namespace Quorvane
