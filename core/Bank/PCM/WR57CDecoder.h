#pragma once

#include <array>
#include <cstdint>

// The decoder step of the tone generator's fixed-point model. Legacy sample
// data is mu-law coded prediction error with a second-order predictor; the
// DSP decodes it while playing, and the host runs this same step to find the
// decoder's state at a start offset. The DSP's words must come out bit for
// bit, so the table and every shift and saturation here are exact.
namespace Quorvane
{
// The expansion of a code byte: 0x00..0x7F positive, 0x80..0xFF negative
// (0xFF the smallest negative step), full scale 32763.
extern const std::array<int16_t, 256> MyuLawTable16;

// Mode 1 expands the code in the top byte of x to Q31; mode 0 compresses a
// Q31 value (the code is the result's top byte); any other mode gives 0.
int32_t MyuLawCompander(int32_t x, int mode);

// For bits <= 32 the low 32 bits of v. Otherwise v / 2^(bits - 32) truncated
// toward zero, saturated to +-(2^31 - 1) when |v| > 2^(bits - 1) - 1. It
// does not round to nearest, whatever the name says.
int32_t RoundInt64AsAny(int64_t v, int bits);

// v as a 127-bit value of five words: two sign words, bits 0..31,
// bits 32..62, then the extra word.
void Int64ToInt127(int32_t* record, int64_t v, int32_t extra);

// Probe record: word 0 names the stage to capture (0 none, 1 code,
// 2 expanded, 3 expanded x 2^15, 4 sum, 5 output, 6/7 first product and its
// double, 8/9 second product and its double); the captured value goes to
// words 1..5 as a 127-bit value whose extra word is the stage.
constexpr int kWR57CProbeWords = 8;

// One decoder step at position (0, 1, 2, ... per source, one ring per
// source). The ring holds lastIndex + 1 outputs, written backwards. With
// decode set, *sample holds the code byte (low 8 bits) on entry and the
// decoded Q31 sample on return, the ring takes it, and the result is 0.0.
// With decode 0, *sample receives the prediction alone and the result is
// that prediction as a fraction of full scale; the ring is not changed.
double WR57C_TGLocalDecode(int32_t* sample, const int16_t* coefficients, int16_t lastIndex, int32_t* history,
                           int16_t decode, int position, int32_t* probe);
} // namespace Quorvane
