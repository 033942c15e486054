/*
 * Turns cutoff and resonance into fixed-point coefficients for two-pole filter sections, and
 * builds three kinds of filter on them: one section, two in a row of fields, and one section with
 * mixed outputs. Each update takes the modulated cutoff from FilterBase, normalises it to -1..1,
 * looks it up in a table built at start-up and combines it with the resonance. TriggerVoice also
 * latches per-note settings and copies the fresh section values aside. ProcessSubRate lets
 * FilterBase write the trims first, then rewrites the sections and leaves the trigger copies
 * alone. Store and Recall pass enumerations through their parameter's own table.
 */
#include "SubRate/Components/Filter/MultiModeFilter.h"

#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/Modulation/ModulationSource.h"
#include "SubRate/VoiceModels/Voice.h"
#include "Util/FixedPoint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace Quorvane
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

// x to Q(bits) toward zero, saturating.
int32_t MultiModeToFixed(double x, int bits)
{
    // The 64-bit shift allows bits = 31, which would overflow a 32-bit int. As an example, 0.5 at
    // 30 bits gives 536870912.
    const double scaled = x * static_cast<double>(int64_t{1} << bits);
    // The limits are tested before the cast, because converting an out-of-range double to int32_t
    // is undefined. 1.0 at 31 bits scales to 2147483648, one past the top, and becomes 0x7FFFFFFF.
    if (scaled >= 2147483647.0)
        return 0x7FFFFFFF;
    if (scaled <= -2147483648.0)
        return static_cast<int32_t>(0x80000000u);
    return static_cast<int32_t>(scaled);
}

void SetMultiModeInternal(ParameterBase& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// A stored enumeration through the parameter's own table.
void RecallMultiModeEnum(IntParameter& parameter, int stored)
{
    // The descriptor maps the stored number to the parameter's value, so message numbers and list
    // positions may differ without a change here. StoreMultiModeEnum is the reverse.
    SetMultiModeInternal(parameter,
                         parameter.GetParameterDescriptor()
                             ->ConvertValueFromStorage(ParameterValue(static_cast<int32_t>(stored)))
                             .GetInt32());
}

int StoreMultiModeEnum(const IntParameter& parameter)
{
    return parameter.GetParameterDescriptor()
        ->ConvertValueToStorage(ParameterValue(parameter.GetInt()))
        .GetInt32();
}

// The first index is the mode slot and the second the output. The order LP, HP, BP, Dry is shared
// with the weight table's columns and with the message fields in Store and Recall.
const char* const kManualNames[2][4] = {{"Manual 1 LP", "Manual 1 HP", "Manual 1 BP", "Manual 1 Dry"},
                                        {"Manual 2 LP", "Manual 2 HP", "Manual 2 BP", "Manual 2 Dry"}};

// Each entry stored as its index.
constexpr StringListTable<int, int, 2> kResonanceBassList{{"Full", "Tight"}};
constexpr StringListTable<int, int, 2> kResonanceTypeList{{"Standard", "High"}};
// A name's position is its parameter value, its stored number and its row in
// TwoPoleMultiFilterTypeTable. Inserting a name before the end would shift all three for the names
// after it.
constexpr StringListTable<int, int, kNumTwoPoleMultiFilterTypes> kMultiFilterModeList{
    {"Low Pass",  "High Pass", "Band Pass", "Band Reject", "LP+BP",  "LP-BP",     "LP-HP",     "BP+HP",
     "BP-HP",     "Dry+LP",    "Dry-LP",    "Dry+BP",      "Dry-BP", "Dry+LP-HP", "Dry+LP-BP", "Dry+BP-LP",
     "Dry+BP-HP", "Dry+HP-LP", "Dry+HP-BP", "LP+HP+BP",    "All On", "Manual"}};

// The measured rows; the formula's rows between them are scaled by a factor
// that runs linearly from one measured row's ratio to the next.
struct MeasuredFrequencyRow
{
    int index;
    double value;
};
// Indices must rise strictly: the table builder walks forward through the rows and divides by the
// distance between neighbours.
constexpr MeasuredFrequencyRow kMeasuredFrequencyRows[] = {
    {0, 2.272014e-6}, {500, 0.00232645}, {750, 0.0743885}, {900, 0.566203}, {954, 0.995785}};

// One table step is 0.24 semitone and index 0 lies 165 semitones below 440 Hz. Index 500 is
// therefore 45 semitones below, about 32.7 Hz, which gives about 0.00233.
double FrequencyCoeffFormula(int i)
{
    const double hz = 440.0 * std::pow(2.0, (0.24 * i - 165.0) / 12.0);
    return std::sin(kPi * hz / 48000.0) / 0.92;
}

std::array<float, MultiModeFilter::kTableSize> BuildFrequencyCoeffTable()
{
    std::array<float, MultiModeFilter::kTableSize> table{};
    constexpr std::size_t rows = std::size(kMeasuredFrequencyRows);
    std::size_t row = 0;
    for (int i = 0; i < MultiModeFilter::kTableSize; ++i)
    {
        // At index 955 the formula has just passed 1 (about 1.003), so the table is held at 1 from
        // here on.
        if (i >= 955)
        {
            table[static_cast<std::size_t>(i)] = 1.0f;
            continue;
        }
        // Stops at the last pair of rows, so row + 1 stays a valid index. A measured index belongs
        // to the pair it ends: 500 uses rows 0 and 1 with f = 1, and 501 moves on to rows 1 and 2.
        while (row + 2 < rows && i > kMeasuredFrequencyRows[row + 1].index)
            ++row;
        const MeasuredFrequencyRow& a = kMeasuredFrequencyRows[row];
        const MeasuredFrequencyRow& b = kMeasuredFrequencyRows[row + 1];
        // Ratio of measured to computed value at both ends. Index 625 is halfway between 500 and
        // 750, so the formula's value there is scaled by the mean of the two ratios.
        const double ra = a.value / FrequencyCoeffFormula(a.index);
        const double rb = b.value / FrequencyCoeffFormula(b.index);
        const double f = std::clamp(static_cast<double>(i - a.index) / (b.index - a.index), 0.0, 1.0);
        const double t = FrequencyCoeffFormula(i) * (ra + (rb - ra) * f);
        // The cap at 1 matters to CalcFilterCoefficients, which uses 1 - F as a blend position and
        // would go negative above it.
        table[static_cast<std::size_t>(i)] = static_cast<float>(std::min(t, 1.0));
    }
    return table;
}

// Section gain at trigger into its copy.
void CopyAtTrigger(const MultiModeFilterSectionAudioRateParams& section, MultiModeFilterTriggerCopy& copy)
{
    // Must run after the section has been calculated. Later sub-rate passes rewrite the section
    // and not this copy, so it keeps the values the note started with.
    copy.frequencyQ30 = section.frequencyQ30;
    copy.dampingQ30 = section.dampingQ30;
    copy.gainQ31 = section.gainQ31;
}
} // namespace

// --- the section -----------------------------------------------------------------------

const std::array<float, MultiModeFilter::kTableSize> MultiModeFilter::sFrequencyCoeffTable =
    BuildFrequencyCoeffTable();

MultiModeFilter::ResonanceBassParameterDescriptor::ResonanceBassParameterDescriptor()
    : FixedStringListParameterDescriptor("MultiMode Filter Resonance Bass Type",
                                         kResonanceBassList.GetNames(), 2, &kResonanceBassList)
{
}
const MultiModeFilter::ResonanceBassParameterDescriptor
    MultiModeFilter::ResonanceBassParameterDescriptor::sInstance;

ModulationValue<int>
MultiModeFilter::ConvertPitchQ16ToNormalizedFrequencyQ30(const ModulationValue<int>& pitch)
{
    // The factor is 2^30 / 120, and adding 45 moves the zero from note 69 to note 24. Note 69
    // comes in as 0 and gives 45 / 120 = 0.375, which is table position 687.5. The product needs
    // 64 bits.
    const int64_t n = ((int64_t{pitch.first} + 45 * 65536) * 8947848) >> 16;
    // The modulation part is a distance and not a position, so it gets the scale without the
    // offset of 45. It is saturated to 32 bits and not clamped to -1..1.
    const int64_t mod = (int64_t{pitch.second} * 8947848) / 65536;
    return {static_cast<int>(std::clamp<int64_t>(n, -kQ30One, kQ30One)), SaturateToInt32(mod)};
}

// Frequency and resonance are Q30. The calls in this file pass a gain of 1.0 and no forced flag,
// so the gain written there comes from the resonance compensation alone.
void MultiModeFilter::CalcFilterCoefficients(MultiModeFilterSectionAudioRateParams* section,
                                             const ModulationValue<int>& frequency, int resonanceQ30,
                                             int gainQ30, bool forceFlag)
{
    // Maps -1..1 onto table positions 0..1000.
    const auto x = static_cast<float>((frequency.first / static_cast<double>(kQ30One) + 1.0) * 500.0);
    // Negative positions are raised to 0 before the cast, because converting a negative float to
    // unsigned is undefined.
    const auto i = std::min(static_cast<unsigned>(std::max(x, 0.0f)), unsigned{kTableSize - 1});
    // On the last row the fraction is forced to 0, and the test for 0 two lines down then skips
    // the read of entry i + 1, which would lie past the end.
    const float frac = i >= kTableSize - 1 ? 0.0f : x - static_cast<float>(i);
    const float low = sFrequencyCoeffTable[i];
    const float F = frac == 0.0f ? low : low + frac * (sFrequencyCoeffTable[i + 1] - low);

    // The factor 100/99 makes a resonance of 0.99 already count as full.
    const float r = static_cast<float>(resonanceQ30) / static_cast<float>(kQ30One) * (100.0f / 99.0f);
    // g falls as resonance rises: 1 at none, 0.5166 at r = 0.5 and about 0.0332 at r = 1. Anything
    // beyond is held at that floor, so the damping derived from it cannot reach zero.
    auto g = static_cast<float>(1.0 - static_cast<double>(r) * 0.9668000005185604);
    float comp;
    float h;
    if (g < 0.0332f)
    {
        // These constants equal what the general branch gives at g = 0.0332: comp is g + 0.1, and
        // h has reached its lower limit of 0.5. The result therefore does not jump at the
        // boundary.
        g = 0.0332f;
        comp = 0.1332f;
        h = 0.5f;
    }
    else if (g > 1.0f)
    {
        g = 1.0f;
        comp = 1.0f;
        h = 1.0f;
    }
    else
    {
        // comp lowers the output gain as resonance rises, and h is a milder version of g for the
        // top of the range. At r = 0.5, comp is 0.6166 and h about 0.637.
        comp = std::min(g + 0.1f, 1.0f);
        h = std::max(0.25f + 0.75f * g, 0.5f);
    }
    // Up to F = 0.875, k is at least 1 and m is g. Above that, m slides towards h and reaches it
    // at F = 1: with full resonance it goes from 0.0332 to 0.5, so the strongest resonance is
    // eased off near the top.
    const float k = (1.0f - F) * 8.0f;
    const float m =
        k > 1.0f ? g : static_cast<float>(static_cast<double>(g) * k + static_cast<double>(h) * (1.0f - k));
    // m and F are at most 1, so d lies in 0..1 and t in 1..1.84. That keeps t * F and m * m * t
    // below 2, the limit of a signed Q30 value.
    const float d = 1.0f - m * m * F;
    const auto t = static_cast<float>(1.0 + 0.84 * static_cast<double>(d * d));
    section->frequencyQ30 = MultiModeToFixed(t * F, 30);
    section->dampingQ30 = MultiModeToFixed(m * m * t, 30);
    // The DSP block gets a flag that the cutoff has a modulation part, not its amount.
    section->modulation = forceFlag || frequency.second != 0 ? 1 : 0;
    std::memset(section->reserved, 0, sizeof(section->reserved));
    // With no resonance and unity gain the product is 1.0, which Q31 cannot hold, so it saturates
    // to 0x7FFFFFFF.
    section->gainQ31 =
        MultiModeToFixed(static_cast<float>(gainQ30 / static_cast<double>(kQ30One)) * comp, 31);
}

// Frequency, damping and gain are the values CalcFilterCoefficients reaches at the top of the
// table without resonance: F = 1 and m = 1 give d = 0 and t = 1. The modulation flag is set
// regardless of any route.
void MultiModeFilter::SetBypassCoefficients(MultiModeFilterSectionAudioRateParams* section)
{
    section->frequencyQ30 = kQ30One;
    section->dampingQ30 = kQ30One;
    section->modulation = 1;
    std::memset(section->reserved, 0, sizeof(section->reserved));
    section->gainQ31 = 0x7FFFFFFF;
}

// Goes from the Q30 kernel to Q14 parameter units, then to Q16 semitones around note 69, then to
// the -1..1 scale of the table. The trigger and sub-rate paths share it, so they agree on the same
// cutoff.
ModulationValue<int> MultiModeFilter::GetNormalizedFrequency(const FilterBase& filter,
                                                             const ModulationSourceData* data)
{
    auto& frequency = const_cast<FilterBase&>(filter).GetFrequency();
    const ModulationValue<long long> kernel = filter.GetModulatedFrequencyNormalizedQ30Kernel(data);
    // The kernel is 64 bits wide because summed modulation can exceed 32. Saturating keeps an
    // extreme sum at the end of the range, where a plain narrowing would wrap it to the other end.
    const ModulationValue<int> units = frequency.ConvertModulationValueNormalizedQ30ToParameterUnitsQ14(
        {SaturateToInt32(kernel.first), SaturateToInt32(kernel.second)});
    return ConvertPitchQ16ToNormalizedFrequencyQ30(
        FilterBase::FrequencyParameterDescriptor::ConvertParameterValueToPitchQ16(units));
}

// --- 2-pole resonant ---------------------------------------------------------------------

template <int T, int A, int S>
TwoPoleResonantFilter<T, A, S>::TwoPoleResonantFilter(ModulationContext* context, const char* name)
    : StorableServerObject(context, name, kFullRange, true, false)
{
    RegisterParameter(mResonanceBass, "Resonance Bass",
                      &MultiModeFilter::ResonanceBassParameterDescriptor::sInstance, ParameterValue(0),
                      Enabled);
}

template <int T, int A, int S> TwoPoleResonantFilter<T, A, S>::~TwoPoleResonantFilter() = default;

template <int T, int A, int S>
void TwoPoleResonantFilter<T, A, S>::ProcessSubRate(const ModulationSourceData* data,
                                                    FilterBaseSubRateParams* sub,
                                                    FilterBaseAudioRateParams* audio) const
{
    FilterBase::ProcessSubRate(data, sub, audio);
    // Rewrites the section alone. The resonance bass choice and the trigger copy date from
    // TriggerVoice, so an edit to "Resonance Bass" is taken up by the next note.
    MultiModeFilter::CalcFilterCoefficients(&FilterSlice<MultiModeFilterAudioRateParams>(audio)->section,
                                            MultiModeFilter::GetNormalizedFrequency(*this, data),
                                            GetModulatedResonanceNormalizedQ30(data), kQ30One, false);
}

template <int T, int A, int S>
void TwoPoleResonantFilter<T, A, S>::TriggerVoice(const Voice* voice, FilterBaseSubRateParams* /*sub*/,
                                                  FilterBaseAudioRateParams* audio) const
{
    // The trims are not written here; they come with FilterBase::ProcessSubRate, so a sub-rate
    // pass has to follow the trigger.
    auto* slice = FilterSlice<MultiModeFilterAudioRateParams>(audio);
    slice->cleared = 0;
    slice->resonanceBass = static_cast<uint8_t>(mResonanceBass.GetInt());
    MultiModeFilter::CalcFilterCoefficients(&slice->section,
                                            MultiModeFilter::GetNormalizedFrequency(*this, voice),
                                            GetModulatedResonanceNormalizedQ30(voice), kQ30One, false);
    // Comes last, since it copies what the calculation above has just written.
    CopyAtTrigger(slice->section, slice->atTrigger);
}

template <int T, int A, int S>
void TwoPoleResonantFilter<T, A, S>::Store(TavuProtocolMessage::MultiModeFilter& message) const
{
    StoreCommon(*message.mutable_common());
    message.set_resonance_bass(static_cast<TavuProtocolMessage::MultiModeFilterCommon::ResonanceBass>(
        StoreMultiModeEnum(mResonanceBass)));
}

template <int T, int A, int S>
void TwoPoleResonantFilter<T, A, S>::Recall(const TavuProtocolMessage::MultiModeFilter& message)
{
    RecallCommon(message.common());
    RecallMultiModeEnum(mResonanceBass, message.resonance_bass());
}

// The member bodies are defined in this .cpp, so each combination used elsewhere must be
// instantiated here or it will not link.
template class TwoPoleResonantFilter<3, 1500, 1700>;
template class TwoPoleResonantFilter<1, 1500, 1800>;
template class TwoPoleResonantFilter<2, 1300, 1000>;
template class TwoPoleResonantFilter<0, 1500, 1100>;

// --- 4-pole resonant ---------------------------------------------------------------------

FourPoleResonantFilterBase::ResonanceTypeParameterDescriptor::ResonanceTypeParameterDescriptor()
    : FixedStringListParameterDescriptor("Four Pole Filter Resonance Type", kResonanceTypeList.GetNames(), 2,
                                         &kResonanceTypeList)
{
}
const FourPoleResonantFilterBase::ResonanceTypeParameterDescriptor
    FourPoleResonantFilterBase::ResonanceTypeParameterDescriptor::sInstance;

FourPoleResonantFilterBase::FourPoleResonantFilterBase(ModulationContext* context, const char* name)
    : FilterBase(context, name, kFullRange, true, false)
{
    RegisterParameter(mResonanceType, "Resonance Type", &ResonanceTypeParameterDescriptor::sInstance,
                      ParameterValue(0), Enabled);
    RegisterParameter(mResonanceBass, "Resonance Bass",
                      &MultiModeFilter::ResonanceBassParameterDescriptor::sInstance, ParameterValue(0),
                      Enabled);
}

FourPoleResonantFilterBase::~FourPoleResonantFilterBase() = default;

void FourPoleResonantFilterBase::CalcSections(const ModulationSourceData* data,
                                              FourPoleResonantFilterAudioRateParams* slice) const
{
    // Frequency and resonance are evaluated once and shared, so both sections are tuned alike.
    const ModulationValue<int> frequency = MultiModeFilter::GetNormalizedFrequency(*this, data);
    const int resonance = GetModulatedResonanceNormalizedQ30(data);
    MultiModeFilter::CalcFilterCoefficients(&slice->section1, frequency, resonance, kQ30One, false);
    // The factor is 0.45 in Q30: with "High", a resonance of 0.8 gives the second section 0.36,
    // and with "Standard" it gets none. The product needs 64 bits before the shift. The type is
    // read on each pass, so changing it reaches notes already sounding.
    const int second = mResonanceType.GetInt() == ResonanceTypeHigh
                           ? static_cast<int>((int64_t{resonance} * 0x1CCCCCCC) >> 30)
                           : 0;
    MultiModeFilter::CalcFilterCoefficients(&slice->section2, frequency, second, kQ30One, false);
}

void FourPoleResonantFilterBase::ProcessSubRate(const ModulationSourceData* data,
                                                FilterBaseSubRateParams* sub,
                                                FilterBaseAudioRateParams* audio) const
{
    // Both sections are recalculated after the trims; the trigger copies and the latched resonance
    // bass stay as they were.
    FilterBase::ProcessSubRate(data, sub, audio);
    CalcSections(data, FilterSlice<FourPoleResonantFilterAudioRateParams>(audio));
}

void FourPoleResonantFilterBase::TriggerVoice(const Voice* voice, FilterBaseSubRateParams* /*sub*/,
                                              FilterBaseAudioRateParams* audio) const
{
    auto* slice = FilterSlice<FourPoleResonantFilterAudioRateParams>(audio);
    slice->cleared = 0;
    slice->resonanceBass = static_cast<uint8_t>(mResonanceBass.GetInt());
    CalcSections(voice, slice);
    // Both copies wait until CalcSections has filled both sections.
    CopyAtTrigger(slice->section1, slice->atTrigger1);
    CopyAtTrigger(slice->section2, slice->atTrigger2);
}

void FourPoleResonantFilterBase::StoreFourPole(TavuProtocolMessage::FourPoleResonantFilter& message) const
{
    StoreCommon(*message.mutable_common());
    message.set_resonance_type(static_cast<TavuProtocolMessage::FourPoleResonantFilter::ResonanceType>(
        StoreMultiModeEnum(mResonanceType)));
    message.set_resonance_bass(static_cast<TavuProtocolMessage::MultiModeFilterCommon::ResonanceBass>(
        StoreMultiModeEnum(mResonanceBass)));
}

void FourPoleResonantFilterBase::RecallFourPole(const TavuProtocolMessage::FourPoleResonantFilter& message)
{
    RecallCommon(message.common());
    RecallMultiModeEnum(mResonanceType, message.resonance_type());
    RecallMultiModeEnum(mResonanceBass, message.resonance_bass());
}

// --- multi filter ------------------------------------------------------------------------

ParameterDescriptorTwoPoleMultiFilterType::ParameterDescriptorTwoPoleMultiFilterType()
    : FixedStringListParameterDescriptor("MultiMode Filter Type", kMultiFilterModeList.GetNames(),
                                         kNumTwoPoleMultiFilterTypes, &kMultiFilterModeList)
{
}
const ParameterDescriptorTwoPoleMultiFilterType ParameterDescriptorTwoPoleMultiFilterType::sInstance;

// Columns are LP, HP, BP and Dry, and rows follow kMultiFilterModeList; -1 subtracts an output.
// Band Reject, for example, is LP plus HP. The all-zero Manual row is a placeholder, since
// GetModeWeights takes the manual percentages before it gets to the table.
const float TwoPoleMultiFilter::TwoPoleMultiFilterTypeTable[kNumTwoPoleMultiFilterTypes][4] = {
    {1, 0, 0, 0},  {0, 1, 0, 0},  {0, 0, 1, 0},  {1, 1, 0, 0},  {1, 0, 1, 0},  {1, 0, -1, 0},
    {1, -1, 0, 0}, {0, 1, 1, 0},  {0, -1, 1, 0}, {1, 0, 0, 1},  {-1, 0, 0, 1}, {0, 0, 1, 1},
    {0, 0, -1, 1}, {1, -1, 0, 1}, {1, 0, -1, 1}, {-1, 0, 1, 1}, {0, -1, 1, 1}, {-1, 1, 0, 1},
    {0, 1, -1, 1}, {1, 1, 1, 0},  {1, 1, 1, 1},  {0, 0, 0, 0}};

TwoPoleMultiFilter::TwoPoleMultiFilter(ModulationContext* context, const char* name)
    : StorableServerObject(context, name, kFullRange, true, false)
{
    RegisterParameter(mResonanceBass, "Resonance Bass",
                      &MultiModeFilter::ResonanceBassParameterDescriptor::sInstance, ParameterValue(0),
                      Enabled);
    RegisterParameter(mModes[0].mode, "Mode 1", &ParameterDescriptorTwoPoleMultiFilterType::sInstance,
                      ParameterValue(0), Enabled);
    RegisterParameter(mModes[1].mode, "Mode 2", &ParameterDescriptorTwoPoleMultiFilterType::sInstance,
                      ParameterValue(0), Enabled);
    RegisterParameter(mCrossfade, "Crossfade", &*PercentTenthsParameterDescriptor::UnsignedInstance,
                      ParameterValue(0), Enabled);
    // Registers the eight manual weights, four for both modes, at 0 percent. A mode switched to
    // Manual is therefore silent until a weight is raised.
    for (int m = 0; m < 2; ++m)
        for (int w = 0; w < 4; ++w)
            RegisterParameter(mModes[m].manual[w], kManualNames[m][w],
                              &*PercentParameterDescriptor::SignedInstance, ParameterValue(0), Enabled);
}

TwoPoleMultiFilter::~TwoPoleMultiFilter() = default;

void TwoPoleMultiFilter::GetModeWeights(const ModulationSourceData* data, int index, float out[4]) const
{
    const ModeControlParams& control = mModes[index];
    // The mode itself is read without modulation, whereas the manual weights and the crossfade
    // below are read with it.
    const int mode = control.mode.GetInt();
    if (mode == TwoPoleMultiFilterManual)
    {
        // Signed percent to a factor: -50 becomes -0.5, which mixes that output in with its
        // polarity reversed.
        for (int w = 0; w < 4; ++w)
            out[w] = static_cast<float>(control.manual[w].GetValueWithModulations(data) / 100.0);
        return;
    }
    // A mode number outside the table falls back to row 0, Low Pass, instead of reading past the
    // array.
    const int row = mode >= 0 && mode < kNumTwoPoleMultiFilterTypes ? mode : 0;
    std::copy(TwoPoleMultiFilterTypeTable[row], TwoPoleMultiFilterTypeTable[row] + 4, out);
}

void TwoPoleMultiFilter::SetFilterType(const ModulationSourceData* data,
                                       MultiModeFilterAudioRateParams* audio) const
{
    float first[4];
    float second[4];
    GetModeWeights(data, 0, first);
    GetModeWeights(data, 1, second);
    // Modulated, rounded to whole tenths of a percent.
    const int c = mCrossfade.GetValueWithModulations(data);
    // Tenths of a percent to 0..1. With Low Pass and High Pass as the two modes, c = 250 gives x =
    // 0.25 and weights of 0.75 LP and 0.25 HP. A weight of 1 saturates just below 1 in Q31, while
    // -1 is held exactly.
    const auto x = static_cast<float>(c / 1000.0);
    for (int w = 0; w < 4; ++w)
        audio->weightsQ31[w] = MultiModeToFixed(first[w] + (second[w] - first[w]) * x, 31);
}

void TwoPoleMultiFilter::ProcessSubRate(const ModulationSourceData* data, FilterBaseSubRateParams* sub,
                                        FilterBaseAudioRateParams* audio) const
{
    FilterBase::ProcessSubRate(data, sub, audio);
    auto* slice = FilterSlice<MultiModeFilterAudioRateParams>(audio);
    MultiModeFilter::CalcFilterCoefficients(&slice->section,
                                            MultiModeFilter::GetNormalizedFrequency(*this, data),
                                            GetModulatedResonanceNormalizedQ30(data), kQ30One, false);
    // The weights are worked out anew on each pass, so edits to the modes, the manual weights and
    // the crossfade are heard in sounding notes.
    SetFilterType(data, slice);
}

void TwoPoleMultiFilter::TriggerVoice(const Voice* voice, FilterBaseSubRateParams* /*sub*/,
                                      FilterBaseAudioRateParams* audio) const
{
    auto* slice = FilterSlice<MultiModeFilterAudioRateParams>(audio);
    slice->resonanceBass = static_cast<uint8_t>(mResonanceBass.GetInt());
    MultiModeFilter::CalcFilterCoefficients(&slice->section,
                                            MultiModeFilter::GetNormalizedFrequency(*this, voice),
                                            GetModulatedResonanceNormalizedQ30(voice), kQ30One, false);
    CopyAtTrigger(slice->section, slice->atTrigger);
    // Fills the weights at the start of the note too, without waiting for a sub-rate pass. They
    // have no trigger copy; that holds the section's frequency, damping and gain.
    SetFilterType(voice, slice);
}

void TwoPoleMultiFilter::Store(TavuProtocolMessage::TwoPoleMultiFilter& message) const
{
    StoreCommon(*message.mutable_common());
    mCrossfade.StoreParameter(message.mutable_mode_crossfade_percent());
    message.set_resonance_bass(static_cast<TavuProtocolMessage::MultiModeFilterCommon::ResonanceBass>(
        StoreMultiModeEnum(mResonanceBass)));
    // Entries are added in slot order and Recall relies on that. The manual weights are stored
    // even when the mode is not Manual, so they come back when it is chosen again.
    for (const ModeControlParams& control : mModes)
    {
        auto* entry = message.add_mode_control();
        entry->set_mode(static_cast<TavuProtocolMessage::TwoPoleMultiFilter::MultiFilterMode>(
            StoreMultiModeEnum(control.mode)));
        // The weight index meets a named message field here. Recall must use the same pairs, or
        // saved outputs would trade places.
        control.manual[0].StoreParameter(entry->mutable_manual_lp_percent());
        control.manual[1].StoreParameter(entry->mutable_manual_hp_percent());
        control.manual[2].StoreParameter(entry->mutable_manual_bp_percent());
        control.manual[3].StoreParameter(entry->mutable_manual_dry_percent());
    }
}

void TwoPoleMultiFilter::Recall(const TavuProtocolMessage::TwoPoleMultiFilter& message)
{
    RecallCommon(message.common());
    mCrossfade.RecallParameter(message.mode_crossfade_percent());
    RecallMultiModeEnum(mResonanceBass, message.resonance_bass());
    // Entries beyond the second are ignored.
    const int stored = std::min(message.mode_control_size(), 2);
    for (int m = 0; m < 2; ++m)
    {
        ModeControlParams& control = mModes[m];
        if (m >= stored)
        {
            // A slot the message lacks goes back to Low Pass with zero manual weights, so nothing
            // from the previously loaded patch remains in it.
            SetMultiModeInternal(control.mode, 0);
            for (IntParameter& weight : control.manual)
                SetMultiModeInternal(weight, 0);
            continue;
        }
        const auto& entry = message.mode_control(m);
        RecallMultiModeEnum(control.mode, entry.mode());
        control.manual[0].RecallParameter(entry.manual_lp_percent());
        control.manual[1].RecallParameter(entry.manual_hp_percent());
        control.manual[2].RecallParameter(entry.manual_bp_percent());
        control.manual[3].RecallParameter(entry.manual_dry_percent());
    }
}
} // namespace Quorvane
