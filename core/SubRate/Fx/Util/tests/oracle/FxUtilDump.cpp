// Prints the records of the filter designs over a grid of frequency, Q and
// gain, one per line, with every input and intermediate term as a hex float,
// for fx_util_oracle.py to recompute independently.
#include <cstdio>
#include <vector>

#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "SubRate/Fx/Util/EQUtil.h"
#include "SubRate/Fx/Util/EffectTwoAlgorithmEQUtil.h"

using namespace Quorvane;

namespace
{

// The steps are geometric, a factor of 1.17 apart, which spreads the points evenly over the
// octaves. The list added afterwards is not sorted and includes 0 and 1 Hz, below the grid, as
// edge cases.
std::vector<float> Frequencies()
{
    std::vector<float> f;
    // Third-octave-ish steps from 20 Hz to 24 kHz, plus the pre-EQ corners
    // and a few odd values.
    for (float x = 20.0f; x < 24000.0f; x *= 1.17f)
    {
        f.push_back(x);
    }
    for (float x : {500.0f, 1500.0f, 1000.0f, 12000.0f, 23999.0f, 1.0f, 0.0f})
    {
        f.push_back(x);
    }
    return f;
}

std::vector<float> Qs()
{
    return {0.5f, 0.7071f, 1.0f, 1.4f, 2.0f, 3.3f, 5.0f, 10.0f, 0.1f};
}

// Linear gains from -15 dB to +15 dB in steps of 0.5 dB. The loop counts tenths of a decibel, so
// -150 * 16384 is -15 dB in the descriptor's Q14 form. An exact 1.0 is appended so that unity is
// covered whatever the conversion of 0 dB yields.
std::vector<float> Gains()
{
    std::vector<float> g;
    for (int tenths = -150; tenths <= 150; tenths += 5)
    {
        g.push_back(GainDecibelParameterDescriptor::CalculateLinearGain(tenths * 16384));
    }
    g.push_back(1.0f);
    return g;
}

// Completes a record: the caller has already printed the tag and the inputs without a line break,
// and this ends the line.
void Print(FirstOrderFilterCoeffs const& r)
{
    std::printf(" %d %d %d %d\n", r.shift, r.b0, r.b1, r.minusA1);
}

} // namespace

int main()
{
    auto const frequencies = Frequencies();
    auto const qs = Qs();
    auto const gains = Gains();

    for (float f : frequencies)
    {
        for (float q : qs)
        {
            // Depends on frequency and Q alone, so it is worked out once and reused for the whole
            // list of gains.
            auto const info = EQUtil::PeakingEQ::CalculateFrequencyInfo(f, q);
            for (float g : gains)
            {
                auto const r = EQUtil::PeakingEQ::CalculateCoeffs(info, g);
                // %a writes a float exactly, so a reader gets the same bits back; a decimal format
                // could round the inputs and shift the last digit of a coefficient.
                std::printf("peak %a %a %a %a %a %d %d %d %d %d %d\n", f, q, g, info.t, info.c, r.shift, r.b0,
                            r.b1, r.b2, r.minusA1, r.minusA2);
            }
        }
        auto const low = EQUtil::OrfanidisLowShelvingEQ::CalculateFrequencyInfo(f);
        auto const high = EQUtil::OrfanidisHighShelvingEQ::CalculateFrequencyInfo(f);
        // This design fills its own object through a member function, where the other two return
        // theirs by value.
        EQUtil::OskuShelvingEQ::FrequencyInfo osku{};
        osku.Calculate(f);
        for (float g : gains)
        {
            std::printf("orfanidis-low %a %a %a", f, g, low.t);
            Print(EQUtil::OrfanidisLowShelvingEQ::CalculateCoeffs(low, g));
            std::printf("orfanidis-high %a %a %a", f, g, high.t);
            Print(EQUtil::OrfanidisHighShelvingEQ::CalculateCoeffs(high, g));
            std::printf("osku-low %a %a %a", f, g, osku.a);
            // The last argument picks the shelf: false for low, true for high.
            Print(EQUtil::OskuShelvingEQ::CalculateCoeffs(osku, g, false));
            std::printf("osku-high %a %a %a", f, g, osku.a);
            Print(EQUtil::OskuShelvingEQ::CalculateCoeffs(osku, g, true));
        }
    }
    // -1 covers a type outside the numbered ones, next to 0, 1 and 2.
    for (int type : {0, 1, 2, -1})
    {
        for (float g : gains)
        {
            std::printf("leq %d %a", type, g);
            Print(EffectTwoAlgorithmEQUtil::UpdateLEQCoeffs(type, g));
            std::printf("heq %d %a", type, g);
            Print(EffectTwoAlgorithmEQUtil::UpdateHEQCoeffs(type, g));
        }
    }
    // The frequency shifter's sections: 12000 Hz less each high-pass cutoff.
    for (int cutoff : {20, 21, 100, 320, 1000, 5000, 11000, 11899, 11900})
    {
        // Runs from 11980 Hz for a cutoff of 20 down to 100 Hz for 11900.
        const float f = 12000.0f - static_cast<float>(cutoff);
        const EQUtil::ChebyshevLowpass8 lowpass = EQUtil::CalculateChebyshevLowpass8(f);
        std::printf("cheby8 %a %a", f, lowpass.t);
        // The sections of one design share a line, six integers each, in the order in which they
        // are stored.
        for (const BiquadFilterCoeffs& r : lowpass.sections)
            std::printf(" %d %d %d %d %d %d", r.shift, r.b0, r.b1, r.b2, r.minusA1, r.minusA2);
        std::printf("\n");
    }
    return 0;
}
