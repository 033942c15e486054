/*
 * Lays out the audio-rate memory of the resonant filters and declares the classes that fill it. A
 * model's TriggerVoice and ProcessSubRate both receive the voice's audio block; its coefficients
 * belong in a slice holding live sections beside copies of their trigger values. Two-pole models
 * use one section, four-pole models two, and the multi filter one section plus four output
 * weights. The static_asserts pin offsets and sizes, so a field can't be added or moved without
 * changing them and whatever reads the slices.
 */
#pragma once

#include "Parameter/ParameterDescriptor.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/Filter/FilterBase.h"
#include "SubRate/Components/Filter/MultiModeFilter/FourPoleResonantFilter.pb.h"
#include "SubRate/Components/Filter/MultiModeFilter/MultiModeFilter.pb.h"
#include "SubRate/Components/Filter/MultiModeFilter/TwoPoleMultiFilter.pb.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Quorvane
{
// One resonant 2-pole section of the DSP; its mode comes from the slot's
// type byte.
struct MultiModeFilterSectionAudioRateParams
{
    // Q30 in 32 bits reaches just under 2.0, so 1.0, stored as 1 << 30, fits with room above it.
    int32_t frequencyQ30; // A
    int32_t dampingQ30;   // B
    uint8_t modulation;
    // Names the padding at bytes 9 to 11, which puts gainQ31 on its four-byte boundary at 12.
    uint8_t reserved[3];
    // Q31 ends at 2^31 - 1, so a gain of exactly 1.0 can't be held and has to stop one step below.
    int32_t gainQ31;
};
static_assert(sizeof(MultiModeFilterSectionAudioRateParams) == 16);

// A, B and gain of a section as they were at trigger.
struct MultiModeFilterTriggerCopy
{
    // Same formats and order as in the section, but without the modulation byte. The 12 bytes make
    // a section and its copy 28 together.
    int32_t frequencyQ30;
    int32_t dampingQ30;
    int32_t gainQ31;
};

// The 2-pole resonant and multi filters' slice.
struct MultiModeFilterAudioRateParams
{
    // Trim and level open the slices of the table-driven filters too, at bytes 0 to 3, so keep
    // this pair first.
    int16_t inputTrimQ15;
    int16_t outputLevelQ15;
    uint8_t cleared;
    uint8_t resonanceBass;
    uint8_t reserved[2];
    MultiModeFilterSectionAudioRateParams section;
    MultiModeFilterTriggerCopy atTrigger;
    // Multi filter only: LP, HP, BP, dry.
    int32_t weightsQ31[4];
};
// The header takes 8 bytes, the section 16 and the trigger copy 12, so the weights start at 8 + 16
// + 12 = 36 and end at 52.
static_assert(offsetof(MultiModeFilterAudioRateParams, section) == 8);
static_assert(offsetof(MultiModeFilterAudioRateParams, atTrigger) == 24);
static_assert(offsetof(MultiModeFilterAudioRateParams, weightsQ31) == 36);
static_assert(sizeof(MultiModeFilterAudioRateParams) == 52);

// The first 36 bytes match MultiModeFilterAudioRateParams field for field; a second section and
// its copy then stand where the multi filter keeps its weights. That gives 36 + 16 = 52 for
// atTrigger2 and 64 in total.
struct FourPoleResonantFilterAudioRateParams
{
    int16_t inputTrimQ15;
    int16_t outputLevelQ15;
    uint8_t cleared;
    uint8_t resonanceBass;
    uint8_t reserved[2];
    MultiModeFilterSectionAudioRateParams section1;
    MultiModeFilterTriggerCopy atTrigger1;
    MultiModeFilterSectionAudioRateParams section2;
    MultiModeFilterTriggerCopy atTrigger2;
};
static_assert(offsetof(FourPoleResonantFilterAudioRateParams, section2) == 36);
static_assert(offsetof(FourPoleResonantFilterAudioRateParams, atTrigger2) == 52);
static_assert(sizeof(FourPoleResonantFilterAudioRateParams) == 64);

// Both values fit the one-byte resonanceBass field of the slices.
enum MultiModeFilterResonanceBassType : int
{
    MultiModeFilterResonanceBassFull = 0,
    MultiModeFilterResonanceBassTight = 1,
};

// The coefficient routine of the resonant section, shared with the
// PCM-synth filter elements.
class MultiModeFilter
{
  public:
    class ResonanceBassParameterDescriptor : public FixedStringListParameterDescriptor
    {
      public:
        ResonanceBassParameterDescriptor();
        static const ResonanceBassParameterDescriptor sInstance;
    };

    // 1000 steps of 0.24 semitone span 240 semitones, notes -96 to 144, and the end point makes
    // 1001 entries. The normalized frequency scale covers the same span: note 69 lies at (69 + 96)
    // / 120 - 1 = 0.375, halfway between entries 687 and 688. Changing the step, the start note or
    // the size means changing that conversion as well.
    static constexpr int kTableSize = 1001;
    // sin(pi f / 48000) / 0.92 over 0.24-semitone steps from note -96,
    // capped at 1.0.
    static const std::array<float, kTableSize> sFrequencyCoeffTable;

    // Q16 pitch relative to note 69 onto -1 .. 1 over notes -96 .. 144.
    static ModulationValue<int> ConvertPitchQ16ToNormalizedFrequencyQ30(const ModulationValue<int>& pitch);
    static void CalcFilterCoefficients(MultiModeFilterSectionAudioRateParams* section,
                                       const ModulationValue<int>& frequency, int resonanceQ30, int gainQ30,
                                       bool forceFlag);
    static void SetBypassCoefficients(MultiModeFilterSectionAudioRateParams* section);
    // The frequency pair of a model: the kernel without clipping.
    static ModulationValue<int> GetNormalizedFrequency(const FilterBase& filter,
                                                       const ModulationSourceData* data);
};

// MmfType: 0 band reject, 1 high pass, 2 band pass, 3 low pass.
template <int MmfType, int AudioCost, int SubRateCost>
class TwoPoleResonantFilter
    : public StorableServerObject<TavuProtocolMessage::MultiModeFilter, FilterBase, false>
{
  public:
    // Most members have no body in this header, so a new combination of template arguments links
    // only if a source file instantiates it. The four-pole template below is defined completely
    // inline and has no such need.
    TwoPoleResonantFilter(ModulationContext* context, const char* name);
    ~TwoPoleResonantFilter() override;

    void TriggerVoice(const Voice* voice, FilterBaseSubRateParams* sub,
                      FilterBaseAudioRateParams* audio) const override;
    void ProcessSubRate(const ModulationSourceData* data, FilterBaseSubRateParams* sub,
                        FilterBaseAudioRateParams* audio) const override;
    // The audio cost comes first, then the sub-rate cost, in the order of the template arguments.
    Cost GetVoiceCost() const override { return {AudioCost, SubRateCost}; }
    void Store(TavuProtocolMessage::MultiModeFilter& message) const override;
    void Recall(const TavuProtocolMessage::MultiModeFilter& message) override;

    IntParameter& GetResonanceBass() { return mResonanceBass; }

  private:
    IntParameter mResonanceBass;
};

// Holds the four-pole work that depends on neither mode nor cost, so it is compiled once instead
// of once per alias. The template below adds the storage layer, the cost and the typed Store and
// Recall.
class FourPoleResonantFilterBase : public FilterBase
{
  public:
    enum ResonanceType : int
    {
        ResonanceTypeStandard = 0,
        ResonanceTypeHigh = 1,
    };

    class ResonanceTypeParameterDescriptor : public FixedStringListParameterDescriptor
    {
      public:
        ResonanceTypeParameterDescriptor();
        static const ResonanceTypeParameterDescriptor sInstance;
    };

    FourPoleResonantFilterBase(ModulationContext* context, const char* name);
    ~FourPoleResonantFilterBase() override;

    void TriggerVoice(const Voice* voice, FilterBaseSubRateParams* sub,
                      FilterBaseAudioRateParams* audio) const override;
    void ProcessSubRate(const ModulationSourceData* data, FilterBaseSubRateParams* sub,
                        FilterBaseAudioRateParams* audio) const override;

    IntParameter& GetResonanceType() { return mResonanceType; }
    IntParameter& GetResonanceBass() { return mResonanceBass; }

  protected:
    // Store and Recall with this message type belong to the storage layer derived from this class,
    // so the base offers its part under other names and the leaf forwards to it.
    void StoreFourPole(TavuProtocolMessage::FourPoleResonantFilter& message) const;
    void RecallFourPole(const TavuProtocolMessage::FourPoleResonantFilter& message);

  private:
    // Const, so the results leave through slice. Taking ModulationSourceData lets a Voice be
    // passed too, as the table-driven filters do in TriggerVoice.
    void CalcSections(const ModulationSourceData* data, FourPoleResonantFilterAudioRateParams* slice) const;

    IntParameter mResonanceType;
    IntParameter mResonanceBass;
};

// MmfType is not used in the body. It keeps the aliases separate classes even if two modes were
// given equal costs.
template <int MmfType, int AudioCost, int SubRateCost>
class FourPoleResonantFilter : public StorableServerObject<TavuProtocolMessage::FourPoleResonantFilter,
                                                           FourPoleResonantFilterBase, false>
{
  public:
    FourPoleResonantFilter(ModulationContext* context, const char* name) : StorableServerObject(context, name)
    {
    }

    Cost GetVoiceCost() const override { return {AudioCost, SubRateCost}; }
    void Store(TavuProtocolMessage::FourPoleResonantFilter& message) const override
    {
        StoreFourPole(message);
    }
    void Recall(const TavuProtocolMessage::FourPoleResonantFilter& message) override
    {
        RecallFourPole(message);
    }
};

using TwoPoleResonantLowPassFilter = TwoPoleResonantFilter<3, 1500, 1700>;
using TwoPoleResonantHighPassFilter = TwoPoleResonantFilter<1, 1500, 1800>;
using TwoPoleResonantBandPassFilter = TwoPoleResonantFilter<2, 1300, 1000>;
using TwoPoleResonantBandRejectFilter = TwoPoleResonantFilter<0, 1500, 1100>;
using FourPoleResonantLowPassFilter = FourPoleResonantFilter<3, 2300, 1300>;
using FourPoleResonantHighPassFilter = FourPoleResonantFilter<1, 2400, 1600>;
using FourPoleResonantBandPassFilter = FourPoleResonantFilter<2, 2200, 2000>;
using FourPoleResonantBandRejectFilter = FourPoleResonantFilter<0, 2400, 1700>;

// Manual is the last index, one below the count of 22. A new table mode therefore moves this
// value, the count and the weight table's rows together.
enum TwoPoleMultiFilterType : int
{
    TwoPoleMultiFilterManual = 21,
};
constexpr int kNumTwoPoleMultiFilterTypes = 22;

class ParameterDescriptorTwoPoleMultiFilterType : public FixedStringListParameterDescriptor
{
  public:
    ParameterDescriptorTwoPoleMultiFilterType();
    static const ParameterDescriptorTwoPoleMultiFilterType sInstance;
};

// One section whose low-pass, high-pass, band-pass and dry outputs two
// modes mix, crossfaded.
class TwoPoleMultiFilter
    : public StorableServerObject<TavuProtocolMessage::TwoPoleMultiFilter, FilterBase, false>
{
  public:
    // Weights of LP, HP, BP and dry, by mode; "Manual" reads its parameters.
    static const float TwoPoleMultiFilterTypeTable[kNumTwoPoleMultiFilterTypes][4];
    // Not the models' own: at least what the cheapest section costs the DSP.
    static constexpr Cost kVoiceCost{1300, 1000};

    // The manual array follows the column order of TwoPoleMultiFilterTypeTable and of weightsQ31;
    // reordering one of them would send weights to the wrong outputs.
    struct ModeControlParams
    {
        IntParameter mode;
        IntParameter manual[4]; // LP, HP, BP, dry
    };

    TwoPoleMultiFilter(ModulationContext* context, const char* name);
    ~TwoPoleMultiFilter() override;

    void TriggerVoice(const Voice* voice, FilterBaseSubRateParams* sub,
                      FilterBaseAudioRateParams* audio) const override;
    void ProcessSubRate(const ModulationSourceData* data, FilterBaseSubRateParams* sub,
                        FilterBaseAudioRateParams* audio) const override;
    // Equal to the cost of the two-pole band pass, {1300, 1000}, the lowest among the resonant
    // aliases above.
    Cost GetVoiceCost() const override { return kVoiceCost; }
    void SetFilterType(const ModulationSourceData* data, MultiModeFilterAudioRateParams* audio) const;
    void Store(TavuProtocolMessage::TwoPoleMultiFilter& message) const override;
    void Recall(const TavuProtocolMessage::TwoPoleMultiFilter& message) override;

    IntParameter& GetResonanceBass() { return mResonanceBass; }
    IntParameter& GetCrossfade() { return mCrossfade; }
    // The index goes straight into mModes, so it must be 0 or 1. The reference stays valid as long
    // as the filter lives.
    ModeControlParams& GetModeControl(int index) { return mModes[index]; }

  private:
    // An array parameter is only a pointer, so the caller must provide room for four floats. They
    // can hold exactly 1.0, which the slice's Q31 weights can't.
    void GetModeWeights(const ModulationSourceData* data, int index, float out[4]) const;

    IntParameter mResonanceBass;
    IntParameter mCrossfade;
    ModeControlParams mModes[2];
};
} // namespace Quorvane
