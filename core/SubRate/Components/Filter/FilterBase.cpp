/*
 * Holds what the filter models share: input trim, output level, resonance, and a cutoff frequency
 * with key-track, LFO and EG modulation. For a tick, the frequency's contributions are added up in
 * normalized Q30, clipped, turned into parameter units in Q14 and finally into a Q16 pitch counted
 * from 440 Hz. Whether a model has resonance is fixed at construction, and store, recall and reset
 * test the same flag so that they agree on it.
 */
#include "SubRate/Components/Filter/FilterBase.h"

#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/ParamUtil.h"
#include "SubRate/Components/Modulator/EG/EGBase.h"
#include "SubRate/Modulation/ModulationSource.h"
#include "Util/FixedPoint.h"
#include "Util/PitchUtil.h"

#include <cstdio>

namespace Quorvane
{
namespace
{
void SetFilterParameter(ParameterBase& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// Value back to its default, without modulation routes.
void ResetFilterParameter(ParameterBase& parameter, int value)
{
    SetFilterParameter(parameter, value);
    if (parameter.GetNumChildObjects() > 0)
        parameter.DeleteChildObjects(0, parameter.GetNumChildObjects(), Object::ChangeTypeInternal);
}

// Also removes the routes that modulate the intensity, which setting the intensity to 0 would
// leave in place.
void ResetFilterModulation(BuiltInModulation& modulation)
{
    modulation.GetSourceSelector().SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
    SetFilterParameter(modulation.GetIntensityParameter(), 0);
    auto& routes = modulation.GetIntensityModulations();
    if (routes.GetNumChildObjects() > 0)
        routes.DeleteChildObjects(0, routes.GetNumChildObjects(), Object::ChangeTypeInternal);
}

// 1.0 is 16384 in Q14 and becomes 16384 << 16 = 1073741824, which is 1.0 in Q30. 2.0 would become
// 2^31, one more than int32_t can hold, so the shift is done in 64 bits and then saturated.
int32_t MacroQ14ToQ30(int macroQ14)
{
    return SaturateToInt32(int64_t{macroQ14} << 16);
}

int32_t ReadMacroQ30(const ModulationSourceData* data, int macro)
{
    return MacroQ14ToQ30(EGBase::CurrentMacroValueQ14(data, static_cast<EGBase::Macro>(macro)));
}
} // namespace

// --- frequency --------------------------------------------------------------------------

const FilterBase::FrequencyTextConverter FilterBase::FrequencyParameterDescriptor::sTextConverter;

// The value is in hundredths of a semitone, with 6900 standing for 440 Hz. 8100 gives a pitch of
// 81 - 69 = 12 semitones, one octave up, so about 880 Hz is shown ahead of the plain number.
std::string FilterBase::FrequencyTextConverter::ConvertValueToText(int value) const
{
    const int32_t pitch = SaturateToInt32(int64_t{value} * 65536 / 100 - 69 * 65536);
    const double hz = 440.0 * PitchUtil::ConvertPitchQ16ToFreqScaleQ24(pitch) / 16777216.0;
    char text[32];
    std::snprintf(text, sizeof(text), "(%.2f Hz)  ", hz);
    return text + DecimalNumberParameterTextConverter::ConvertValueToText(value);
}

FilterBase::FrequencyParameterDescriptor::FrequencyParameterDescriptor(const FrequencyRange& range)
    : ExtendedModulationScaledValueParameterDescriptor<100>("Filter Frequency", range.lower, range.upper,
                                                            kFullRange.lower, kFullRange.upper,
                                                            &sTextConverter, true)
{
}

ModulationValue<int> FilterBase::FrequencyParameterDescriptor::ConvertParameterValueToPitchQ16(
    const ModulationValue<int>& unitsQ14)
{
    // Multiplying by 4 takes Q14 to Q16, and dividing by 100 takes hundredths to whole semitones:
    // 13800 becomes 138 * 65536, then 69 semitones above 440 Hz once the reference is subtracted.
    // The second part is a relative amount, so the reference is not taken from it.
    const int32_t value = SaturateToInt32(int64_t{unitsQ14.first} * 4) / 100;
    const int32_t part = SaturateToInt32(int64_t{unitsQ14.second} * 4) / 100;
    return {value - 69 * 65536, part};
}

FilterBase::FrequencyParameter::FrequencyParameter(const FrequencyParameterDescriptor& descriptor)
{
    // 138.00 semitones, about 23.7 kHz. ResetToDefaultsCommon repeats this number, so the two must
    // change together.
    InitializeValue("Frequency", &descriptor, ParameterValue(13800), Enabled);
}

int32_t
FilterBase::BuiltInFilterEGModulation::GetRelativeAdjustIntensityQ30(const ModulationSourceData* data) const
{
    return ReadMacroQ30(data, EGBase::MacroFilterEGIntensity);
}

// --- FilterBase -------------------------------------------------------------------------

FilterBase::FilterBase(ModulationContext* context, const char* name, const FrequencyRange& range,
                       bool hasResonance, bool isBypass)
    : ServerObject(name), mContext(context), mHasResonance(hasResonance), mIsBypass(isBypass),
      mFrequencyDescriptor(range), mFrequency(mFrequencyDescriptor),
      mKeyTrack("Frequency Key Track Modulation", mFrequency, context, ModulationSourceCategoryKeyTrack,
                !isBypass),
      mLfo("Frequency LFO Modulation", mFrequency, context, ModulationSourceCategoryLFO, !isBypass),
      mEG("Frequency EG Modulation", mFrequency, context, ModulationSourceCategoryEnvelope, !isBypass)
{
    // The modulations are built on mFrequency, and mFrequency on its descriptor. C++ initializes
    // members in declaration order, so the class must declare them in that sequence, whatever
    // order the list above has.
    const ParameterDescriptor* percent = &*PercentHundredthsParameterDescriptor::UnsignedInstance;
    const ParameterDescriptor* flag = &*BoolParameterDescriptor::NonModulatableInstance;
    mResonance.InitializeValue(hasResonance ? "Resonance" : "Resonance (unused)", percent, ParameterValue(0),
                               Enabled);
    if (isBypass)
    {
        // A bypass gets values but registers no parameters and adds no modulations. The values
        // still matter because ProcessSubRate reads trim and level; 10000 hundredths is 100
        // percent.
        mInputTrim.InitializeValue("Input Trim", percent, ParameterValue(10000), Enabled);
        mOutputLevel.InitializeValue("Output Level", percent, ParameterValue(10000), Enabled);
        mMacroControl.InitializeValue("Macro Control", flag, ParameterValue(1), Enabled);
        return;
    }
    RegisterParameter(mInputTrim, "Input Trim", percent, ParameterValue(10000), Enabled);
    RegisterParameter(mFrequency);
    if (hasResonance)
        RegisterParameter(mResonance);
    RegisterParameter(mOutputLevel, "Output Level", percent, ParameterValue(10000), Enabled);
    RegisterParameter(mMacroControl, "Macro Control", flag, ParameterValue(1), Enabled);
    AddChildObject(&mKeyTrack);
    AddChildObject(&mLfo);
    AddChildObject(&mEG);
}

FilterBase::~FilterBase()
{
    // The modulations are members added by address, so they are detached without deletion; a
    // delete would act on memory inside this object.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void FilterBase::TriggerVoice(const Voice* /*voice*/, FilterBaseSubRateParams* /*sub*/,
                              FilterBaseAudioRateParams* /*audio*/) const
{
}

void FilterBase::ProcessSubRate(const ModulationSourceData* data, FilterBaseSubRateParams* /*sub*/,
                                FilterBaseAudioRateParams* audio) const
{
    // The cast needs a result that fits int16_t. Full scale, 2^30, is 32768 in Q15, one above the
    // maximum, so this relies on the converter to limit it.
    audio->inputTrimQ15 = static_cast<int16_t>(
        ParamUtil::ConvertNormalizedQ30ToQ15(mInputTrim.GetValueWithModulationsNormalizedQ30(data)));
    audio->outputLevelQ15 = static_cast<int16_t>(
        ParamUtil::ConvertNormalizedQ30ToQ15(mOutputLevel.GetValueWithModulationsNormalizedQ30(data)));
}

// With Macro Control off the adjustment is 0, so the macros leave cutoff and resonance alone.
int32_t FilterBase::GetMacroAdjustQ30(const ModulationSourceData* data, int macro) const
{
    return mMacroControl.GetInt() == 1 ? ReadMacroQ30(data, macro) : 0;
}

ModulationValue<long long>
FilterBase::GetModulatedFrequencyNormalizedQ30Kernel(const ModulationSourceData* data) const
{
    // The macro acts on the frequency's own value before modulations are added. The sum is 64-bit
    // and unclipped, since several Q30 terms can pass the int32_t limit just below 2.0, and a
    // negative term may bring a high sum back into range: 0.8 + 0.5 - 0.4 is 0.9, while clipping
    // at 1.0 midway would give 0.6. The second parts of LFO and EG are summed apart from the
    // value.
    const int32_t m = GetMacroAdjustQ30(data, EGBase::MacroFilterCutoff);
    const ModulationValue<int> lfo = mLfo.CalculateModulationValueQ30(mFrequency, data);
    const ModulationValue<int> eg = mEG.CalculateModulationValueQ30(mFrequency, data);
    long long value = mFrequency.GetRelativeAdjustedValueNormalizedQ30(m);
    if (mFrequency.GetNumChildObjectsUnlocked() > 0)
        value += mFrequency.GetModulationsSumNormalizedQ30(data);
    value += mKeyTrack.CalculateQ30(mFrequency, data);
    value += lfo.first;
    value += eg.first;
    return {value, static_cast<long long>(lfo.second) + eg.second};
}

ModulationValue<int> FilterBase::GetModulatedFrequencyAsPitchQ16(const ModulationSourceData* data) const
{
    const ModulationValue<int> clipped =
        mFrequency.ClipValueWithModulationsNormalizedQ30(GetModulatedFrequencyNormalizedQ30Kernel(data));
    return FrequencyParameterDescriptor::ConvertParameterValueToPitchQ16(
        mFrequency.ConvertModulationValueNormalizedQ30ToParameterUnitsQ14(clipped));
}

int FilterBase::GetModulatedResonanceNormalizedQ30(const ModulationSourceData* data) const
{
    if (!mHasResonance)
        return 0;
    return mResonance.GetRelativeAdjustedValueWithModulationsNormalizedQ30(
        data, GetMacroAdjustQ30(data, EGBase::MacroFilterResonance));
}

int FilterBase::GetVoiceModulationSubRateCostEstimate() const
{
    return mKeyTrack.GetVoiceSubRateCostEstimate() + mLfo.GetVoiceSubRateCostEstimate() +
           mEG.GetVoiceSubRateCostEstimate();
}

Cost FilterBase::GetTotalVoiceCost() const
{
    Cost cost = GetVoiceCost();
    cost.subRateCost += GetVoiceModulationSubRateCostEstimate();
    return cost;
}

// Mirrors StoreCommon: resonance is skipped in both when the model has none. Macro Control is a
// plain bool in the message, so it is mapped to 0 or 1 here.
void FilterBase::RecallCommon(const TavuProtocolMessage::FilterCommon& message)
{
    mInputTrim.RecallParameter(message.input_trim_percent());
    mFrequency.RecallParameter(message.frequency_semitones());
    if (mHasResonance)
        mResonance.RecallParameter(message.resonance_percent());
    mOutputLevel.RecallParameter(message.output_level_percent());
    SetFilterParameter(mMacroControl, message.macro_control() ? 1 : 0);
    mKeyTrack.Recall(message.frequency_key_track_modulation());
    mLfo.Recall(message.frequency_lfo_modulation());
    mEG.Recall(message.frequency_eg_modulation());
}

void FilterBase::StoreCommon(TavuProtocolMessage::FilterCommon& message) const
{
    mInputTrim.StoreParameter(message.mutable_input_trim_percent());
    mFrequency.StoreParameter(message.mutable_frequency_semitones());
    if (mHasResonance)
        mResonance.StoreParameter(message.mutable_resonance_percent());
    mOutputLevel.StoreParameter(message.mutable_output_level_percent());
    message.set_macro_control(mMacroControl.GetInt() == 1);
    mKeyTrack.Store(*message.mutable_frequency_key_track_modulation());
    mLfo.Store(*message.mutable_frequency_lfo_modulation());
    mEG.Store(*message.mutable_frequency_eg_modulation());
}

// The numbers repeat the constructor's defaults, so both places must change together.
void FilterBase::ResetToDefaultsCommon()
{
    ResetFilterParameter(mInputTrim, 10000);
    ResetFilterParameter(mFrequency, 13800);
    if (mHasResonance)
        ResetFilterParameter(mResonance, 0);
    ResetFilterParameter(mOutputLevel, 10000);
    ResetFilterParameter(mMacroControl, 1);
    ResetFilterModulation(mKeyTrack);
    ResetFilterModulation(mLfo);
    ResetFilterModulation(mEG);
}
} // namespace Quorvane
