/*
 * Computes the per-voice coefficients of the low-pass cascade, RW-55 and Dumarel filters from
 * modulated pitch and resonance. On each tick ProcessSubRate runs the FilterBase step, then reads
 * a table or scales the pitch and writes the result into the filter's slice. RW-55 and Dumarel run
 * the same calculation in TriggerVoice and then copy the results into the AtTrigger fields, which
 * later ticks leave alone.
 */
#include "SubRate/Components/Filter/TableDrivenFilters.h"

#include "SubRate/Components/Filter/FilterModelTables.h"
#include "SubRate/VoiceModels/Voice.h"
#include "Util/FixedPoint.h"

#include <algorithm>
#include <cstring>

namespace Quorvane
{
namespace
{
// t[i] + (t[i + 1] - t[i]) x f / 2^bits.
int32_t InterpolateFilterTable(const int32_t* t, int i, int64_t f, int bits)
{
    // Reads t[i + 1] even when f is 0, so i must stop one short of the last entry. The product is
    // formed in 64 bits because a large difference times a 23-bit fraction overflows 32. With
    // entries 100 and 200 and f = 0x8000 at 16 bits the result is 150.
    return static_cast<int32_t>(t[i] + ((int64_t{t[i + 1] - t[i]} * f) >> bits));
}
} // namespace

// The lookups rely on these lengths: 145 entries for the two cascade tables, 130 for the RW-55 and
// Dumarel ones.
const int32_t* const TwoPoleLowPassFilter::sCutoffCoeffTable = FilterTables::kTwoPoleCutoff;
const int32_t* const FourPoleLowPassFilter::sCutoffCoeffTable = FilterTables::kFourPoleCutoff;
const int32_t* const RW55FilterBase::sResonanceCoeffTable = FilterTables::kRW55Resonance;
const int32_t (*const DumarelFilter::sCutoffCoeffTable)[2] = FilterTables::kDumarelCutoff;

BypassFilter::BypassFilter(ModulationContext* context, const char* name)
    : FilterBase(context, name, kFullRange, true, true)
{
}

// --- cascade -----------------------------------------------------------------------------

CascadeLowPassFilter::CascadeLowPassFilter(ModulationContext* context, const char* name)
    : FilterBase(context, name, kFullRange, false, false)
{
}

void CascadeLowPassFilter::ProcessSubRate(const ModulationSourceData* data, FilterBaseSubRateParams* sub,
                                          FilterBaseAudioRateParams* audio) const
{
    FilterBase::ProcessSubRate(data, sub, audio);
    const ModulationValue<int> p = GetModulatedFrequencyAsPitchQ16(data);
    // Clamping comes after the offset, so the index stays in the table for either filter. At the
    // top it is 143 with fraction 0, and the interpolation reads entry 144, the last. Note 69 is
    // pitch 0 and gives index 65 before the offset.
    const int x = std::clamp(OffsetCutoff(p.first + 65 * 65536), 0, 143 * 65536);
    const int32_t c = InterpolateFilterTable(GetCutoffCoeffTable(), x >> 16, x & 0xFFFF, 16);
    auto* slice = FilterSlice<CascadeLowPassFilterAudioRateParams>(audio);
    slice->modulation = p.second != 0 ? 1 : 0;
    slice->coefficientQ31 = c;
    // 1.0 in Q31 is 2^31, which only fits unsigned, hence the casts; halving brings it back into
    // int32 range. A c of 0.5 (0x40000000) gives 0x20000000, or 0.25.
    slice->halfComplementQ31 = static_cast<int32_t>((0x80000000u - static_cast<uint32_t>(c)) >> 1);
}

// --- RW-55 -------------------------------------------------------------------------------

RW55FilterBase::RW55FilterBase(ModulationContext* context, const char* name)
    : StorableServerObject(context, name, kNarrowRange, true, false)
{
}

void RW55FilterBase::CalcCoefficients(const ModulationSourceData* data,
                                      RW55FilterCommonAudioRateParams* slice) const
{
    const ModulationValue<int> p = GetModulatedFrequencyAsPitchQ16(data);
    const int64_t a = int64_t{p.first} + 61 * 65536;
    // 128 semitones in Q16 times 128 is 2^30, so note 8 gives 0 and note 136 gives 1.0; note 72
    // gives 0.5. Saturating first keeps a very high pitch from wrapping before the clamp.
    slice->cutoffQ30 = std::clamp(SaturateToInt32(a * 128), 0, kQ30One);
    slice->modulation = p.second != 0 ? 1 : 0;
    const int r = GetModulatedResonanceNormalizedQ30(data);
    // The top bits pick one of 128 intervals and the low 23 bits are the fraction. Full resonance,
    // 2^30, gives index 128 and reads entry 129, the last.
    slice->resonance = InterpolateFilterTable(sResonanceCoeffTable, r >> 23, r & 0x7FFFFF, 23);
}

void RW55FilterBase::ProcessSubRate(const ModulationSourceData* data, FilterBaseSubRateParams* sub,
                                    FilterBaseAudioRateParams* audio) const
{
    FilterBase::ProcessSubRate(data, sub, audio);
    CalcCoefficients(data, FilterSlice<RW55FilterCommonAudioRateParams>(audio));
}

void RW55FilterBase::TriggerVoice(const Voice* voice, FilterBaseSubRateParams* /*sub*/,
                                  FilterBaseAudioRateParams* audio) const
{
    auto* slice = FilterSlice<RW55FilterCommonAudioRateParams>(audio);
    CalcCoefficients(voice, slice);
    // Must follow CalcCoefficients, which has just filled the live fields being copied.
    slice->cutoffAtTrigger = slice->cutoffQ30;
    slice->resonanceAtTrigger = slice->resonance;
}

// --- Dumarel -----------------------------------------------------------------------------

DumarelFilter::DumarelFilter(ModulationContext* context, const char* name)
    : StorableServerObject(context, name, kNarrowRange, true, false)
{
}

void DumarelFilter::CalcCoefficients(const ModulationSourceData* data,
                                     DumarelFilterAudioRateParams* slice) const
{
    const ModulationValue<int> p = GetModulatedFrequencyAsPitchQ16(data);
    int i = 0;
    int f = 0;
    // Outside notes 8 to 136 the fraction stays 0 and the end entry is used. Index 128 is the
    // highest allowed, since entry 129 is read as well.
    if (p.first > 67 * 65536)
        i = 128;
    else if (p.first >= -61 * 65536)
    {
        const int a = p.first + 61 * 65536;
        i = a >> 16;
        f = a & 0xFFFF;
    }
    const int32_t(*t)[2] = sCutoffCoeffTable;
    slice->cutoff1Q31 = static_cast<int32_t>(t[i][0] + ((int64_t{t[i + 1][0] - t[i][0]} * f) >> 16));
    slice->cutoff2Q31 = static_cast<int32_t>(t[i][1] + ((int64_t{t[i + 1][1] - t[i][1]} * f) >> 16));
    slice->modulation = p.second != 0 ? 1 : 0;

    // Limits the resonance at high cutoffs: 6.0 up to note 98, falling with the square of o to
    // 4.01 at note 119 and flat above. Halfway, at note 108.5, o is 0.5 and the limit 6 - 1.99 x
    // 0.25 = 5.5025. The pieces meet, so a sweep makes no jump.
    const double o = (p.first / 65536.0 - 29.0) / 21.0;
    double limit = 6.0;
    if (o > 1.0)
        limit = 4.01;
    else if (o >= 0.0)
    {
        const float of = static_cast<float>(o);
        limit = 6.0 - 1.99 * static_cast<double>(of * of);
    }
    const float r = static_cast<float>(GetModulatedResonanceNormalizedQ30(data)) / 1073741824.0f * 6.0f;
    // A resonance near zero is replaced by a small positive amount, so the field doesn't become 0.
    // The largest value, 6.0, still fits, as Q28 reaches almost 8.
    slice->resonanceAmountQ28 =
        r < 0.00001f ? kMinResonanceAmount : static_cast<int32_t>(std::min<double>(r, limit) * 268435456.0);
    // Uses r before the limit. The gain is 1.0 at no resonance and hits its ceiling at r of about
    // 1.02, roughly 17 % resonance.
    const auto w = static_cast<int64_t>((static_cast<double>(r) + 1.0) * 268435456.0);
    slice->resonanceGainQ28 =
        static_cast<int32_t>(std::clamp<int64_t>(w, kMinResonanceGain, kMaxResonanceGain));
}

void DumarelFilter::ProcessSubRate(const ModulationSourceData* data, FilterBaseSubRateParams* sub,
                                   FilterBaseAudioRateParams* audio) const
{
    FilterBase::ProcessSubRate(data, sub, audio);
    CalcCoefficients(data, FilterSlice<DumarelFilterAudioRateParams>(audio));
}

void DumarelFilter::TriggerVoice(const Voice* voice, FilterBaseSubRateParams* /*sub*/,
                                 FilterBaseAudioRateParams* audio) const
{
    auto* slice = FilterSlice<DumarelFilterAudioRateParams>(audio);
    CalcCoefficients(voice, slice);
    slice->cutoff1AtTrigger = slice->cutoff1Q31;
    slice->cutoff2AtTrigger = slice->cutoff2Q31;
    slice->resonanceAmountAtTrigger = slice->resonanceAmountQ28;
    slice->resonanceGainAtTrigger = slice->resonanceGainQ28;
}
} // namespace Quorvane
