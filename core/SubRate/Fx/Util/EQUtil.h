#pragma once

#include <cstddef>
#include <cstdint>

namespace Quorvane
{

// Block-fixed biquad coefficients as the DSP reads them: every word is the
// coefficient times 2^(31 - shift). The feedback terms are stored negated,
// so the DSP adds all five products.
struct BiquadFilterCoeffs
{
    int8_t shift;
    uint8_t padding[3];
    int32_t b0;
    int32_t b1;
    int32_t b2;
    int32_t minusA1;
    int32_t minusA2;
};
static_assert(sizeof(BiquadFilterCoeffs) == 24);
static_assert(offsetof(BiquadFilterCoeffs, b0) == 4);
static_assert(offsetof(BiquadFilterCoeffs, b1) == 8);
static_assert(offsetof(BiquadFilterCoeffs, b2) == 12);
static_assert(offsetof(BiquadFilterCoeffs, minusA1) == 16);
static_assert(offsetof(BiquadFilterCoeffs, minusA2) == 20);

// The first-order record, scaled like the biquad one.
struct FirstOrderFilterCoeffs
{
    int8_t shift;
    uint8_t padding[3];
    int32_t b0;
    int32_t b1;
    int32_t minusA1;
};
static_assert(sizeof(FirstOrderFilterCoeffs) == 16);
static_assert(offsetof(FirstOrderFilterCoeffs, b0) == 4);
static_assert(offsetof(FirstOrderFilterCoeffs, b1) == 8);
static_assert(offsetof(FirstOrderFilterCoeffs, minusA1) == 12);

// Filter design at 48 kHz in single precision. Bounds: a coefficient of 2^31
// or more (or not finite) clamps the shift to 31 and saturates its words;
// NaN coefficients give 0 words. Padding bytes are written as 0.
class EQUtil
{
  public:
    EQUtil() = delete;

    // Callers pass b0, b1, b2, -a1, -a2 (or b0, b1, -a1).
    static BiquadFilterCoeffs GenerateFixedCoeffs(float b0, float b1, float b2, float minusA1, float minusA2);
    static FirstOrderFilterCoeffs GenerateFixedCoeffs(float b0, float b1, float minusA1);

    // The four second-order sections of an eighth-order Chebyshev type I
    // lowpass (0.5 dB ripple) at frequencyHz, the first carrying the -0.5 dB
    // DC gain. t = tan(pi f / 48000), the angle formed in double precision.
    struct ChebyshevLowpass8
    {
        float t;
        BiquadFilterCoeffs sections[4];
    };
    static ChebyshevLowpass8 CalculateChebyshevLowpass8(float frequencyHz);

    class PeakingEQ
    {
      public:
        struct FrequencyInfo
        {
            float t; // bandwidth term
            float c; // cosine term
        };

        // Centre frequency in Hz and Q; the bandwidth angle is capped at
        // 1.49225652 rad.
        static FrequencyInfo CalculateFrequencyInfo(float frequency, float q);
        // Linear gain (amplitude ratio); cut is the exact inverse of the boost.
        static BiquadFilterCoeffs CalculateCoeffs(FrequencyInfo const& info, float gain);
    };

    class OrfanidisShelvingEQ
    {
      public:
        struct FrequencyInfo
        {
            float t; // warped frequency term
        };
    };

    class OrfanidisLowShelvingEQ
    {
      public:
        static OrfanidisShelvingEQ::FrequencyInfo CalculateFrequencyInfo(float frequency);
        // Gain g at DC, 1 at half the sample rate.
        static FirstOrderFilterCoeffs CalculateCoeffs(OrfanidisShelvingEQ::FrequencyInfo const& info,
                                                      float gain);
    };

    class OrfanidisHighShelvingEQ
    {
      public:
        static OrfanidisShelvingEQ::FrequencyInfo CalculateFrequencyInfo(float frequency);
        // 1 at DC, gain g at half the sample rate.
        static FirstOrderFilterCoeffs CalculateCoeffs(OrfanidisShelvingEQ::FrequencyInfo const& info,
                                                      float gain);
    };

    // All-pass based first-order shelves.
    class OskuShelvingEQ
    {
      public:
        struct FrequencyInfo
        {
            float a; // first-order all-pass coefficient

            void Calculate(float frequency);
        };

        static FirstOrderFilterCoeffs CalculateCoeffs(FrequencyInfo const& info, float gain, bool high);
    };
};

} // namespace Quorvane
