#pragma once

#include "CostProfile/Cost.h"
#include "Parameter/Descriptors/PitchTuneParameterDescriptors.h"
#include "Parameter/ModulationValue.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/ParameterTextConverter.h"
#include "SubRate/Components/Filter/FilterCommon.pb.h"
#include "SubRate/Modulation/BuiltInModulation.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
class ModulationContext;
class ModulationSourceData;
class Voice;

// A model's slice of the voice's audio-rate block: the two trims, then the
// model's own fields.
struct FilterBaseAudioRateParams
{
    int16_t inputTrimQ15;
    int16_t outputLevelQ15;
    uint8_t model[60];
};
static_assert(sizeof(FilterBaseAudioRateParams) == 64);

// A model's per-voice sub-rate state; no model keeps any yet.
struct FilterBaseSubRateParams
{
    uint8_t reserved[8];
};
static_assert(sizeof(FilterBaseSubRateParams) == 8);

// Reads a model's own layout over the slice it was given.
template <class T> T* FilterSlice(FilterBaseAudioRateParams* audio)
{
    static_assert(sizeof(T) <= sizeof(FilterBaseAudioRateParams));
    static_assert(offsetof(T, inputTrimQ15) == 0 && offsetof(T, outputLevelQ15) == 2);
    return reinterpret_cast<T*>(audio);
}

// What every voice filter model shares: cutoff in hundredths of a semitone
// of note number, resonance, the trims, the macro switch and the three
// built-in cutoff modulations. Models turn it into their DSP coefficients.
class FilterBase : public ServerObject
{
  public:
    struct FrequencyRange
    {
        float lower;
        float upper;
    };
    static constexpr FrequencyRange kFullRange{-4.0f, 138.0f};
    static constexpr FrequencyRange kNarrowRange{8.0f, 136.0f};

    // "(440.00 Hz)  69.00".
    class FrequencyTextConverter : public DecimalNumberParameterTextConverter
    {
      public:
        constexpr FrequencyTextConverter() noexcept : DecimalNumberParameterTextConverter(100, false) {}
        std::string ConvertValueToText(int value) const override;
        std::string GetUnitText() const override { return "semitones"; }
    };

    class FrequencyParameterDescriptor : public ExtendedModulationScaledValueParameterDescriptor<100>
    {
      public:
        explicit FrequencyParameterDescriptor(const FrequencyRange& range);
        std::string GetUnitText() const override { return "semitones"; }
        // Parameter units in Q14 to Q16 semitones relative to note 69.
        static ModulationValue<int> ConvertParameterValueToPitchQ16(const ModulationValue<int>& unitsQ14);

        static const FrequencyTextConverter sTextConverter;
    };

    class FrequencyParameter : public IntParameter
    {
      public:
        explicit FrequencyParameter(const FrequencyParameterDescriptor& descriptor);
    };

    // The cutoff EG route: the program's filter-EG-intensity macro moves its
    // intensity whatever "Macro Control" says.
    class BuiltInFilterEGModulation : public BuiltInMacroControlledModulation
    {
      public:
        using BuiltInMacroControlledModulation::BuiltInMacroControlledModulation;
        int32_t GetRelativeAdjustIntensityQ30(const ModulationSourceData* data) const override;
    };

    FilterBase(ModulationContext* context, const char* name, const FrequencyRange& range, bool hasResonance,
               bool isBypass);
    ~FilterBase() override;

    virtual void TriggerVoice(const Voice* voice, FilterBaseSubRateParams* sub,
                              FilterBaseAudioRateParams* audio) const;
    // Writes the two trims; models call it first.
    virtual void ProcessSubRate(const ModulationSourceData* data, FilterBaseSubRateParams* sub,
                                FilterBaseAudioRateParams* audio) const;
    virtual Cost GetVoiceCost() const { return Cost::Zero; }

    ModulationValue<long long>
    GetModulatedFrequencyNormalizedQ30Kernel(const ModulationSourceData* data) const;
    // Clipped to the modulation range.
    ModulationValue<int> GetModulatedFrequencyAsPitchQ16(const ModulationSourceData* data) const;
    int GetModulatedResonanceNormalizedQ30(const ModulationSourceData* data) const;

    int GetVoiceModulationSubRateCostEstimate() const;
    Cost GetTotalVoiceCost() const;

    void RecallCommon(const TavuProtocolMessage::FilterCommon& message);
    void StoreCommon(TavuProtocolMessage::FilterCommon& message) const;
    void ResetToDefaultsCommon();

    ModulationContext* GetModulationContext() const override { return mContext; }
    bool HasResonance() const { return mHasResonance; }
    bool IsBypass() const { return mIsBypass; }
    IntParameter& GetInputTrim() { return mInputTrim; }
    FrequencyParameter& GetFrequency() { return mFrequency; }
    IntParameter& GetResonance() { return mResonance; }
    IntParameter& GetOutputLevel() { return mOutputLevel; }
    BoolParameter& GetMacroControl() { return mMacroControl; }
    BuiltInModulation& GetKeyTrackModulation() { return mKeyTrack; }
    BuiltInModulation& GetLfoModulation() { return mLfo; }
    BuiltInFilterEGModulation& GetEGModulation() { return mEG; }
    const FrequencyParameterDescriptor& GetFrequencyDescriptor() const { return mFrequencyDescriptor; }

  protected:
    // The Q14 macro as a Q30 relative adjustment; 0 when macros are off or
    // the voice has none.
    int32_t GetMacroAdjustQ30(const ModulationSourceData* data, int macro) const;

  private:
    ModulationContext* const mContext;
    const bool mHasResonance;
    const bool mIsBypass;
    const FrequencyParameterDescriptor mFrequencyDescriptor;
    IntParameter mInputTrim;
    FrequencyParameter mFrequency;
    IntParameter mResonance;
    IntParameter mOutputLevel;
    BoolParameter mMacroControl;
    BuiltInModulation mKeyTrack;
    BuiltInModulation mLfo;
    BuiltInFilterEGModulation mEG;
};
} // namespace Quorvane
