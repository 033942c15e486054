/*
 * Turns the tempo, damping, width, smoothing and level settings of delay effects into sample
 * counts and fixed-point block words, and switches the parameters that depend on the tempo mode.
 * For a synchronised delay the tempo comes first, then the note length in samples, then the limit
 * to the delay line, which also drives the "Time Over" indicator. The functions keep no state of
 * their own: parameters are read with the caller's modulation data, and the enabled flags and the
 * indicator are written on the objects passed in.
 */
#include "SubRate/Fx/EffectDelayUtil.h"

#include <cmath>

#include "Parameter/Descriptors/DelayTimeParameterDescriptor.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/TempoTimeParameterDescriptors.h"
#include "Parameter/ParameterBase.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "SubRate/Modulation/EffectBPMMidi.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
float EffectDelayUtil::TempoBPM(int syncMode, const ModulatableIntParameterBase& bpm,
                                const ModulationSourceData* data)
{
    // Both sources count in hundredths, so 12000 becomes 120.0 BPM. Each mode other than 1 reads
    // the parameter, "Off" included.
    const float hundredths = syncMode == 1 ? EffectBPMMidi::GetMidiTempoBPM(data) : ValueFloat(bpm, data);
    return hundredths / 100.0f;
}

float EffectDelayUtil::SyncedLengthSamples(float bpm, const ModulatableIntParameterBase& baseNote,
                                           const ModulatableIntParameterBase& times,
                                           const ModulationSourceData* data)
{
    return DelayTimeParameterDescriptor<10000>::BPMParamsToDelayFloatCoef(
        bpm, baseNote.GetValueWithModulations(data), times.GetValueWithModulationsQ14(data), 0, 1.0f);
}

EffectDelayUtil::LimitedLength EffectDelayUtil::Limit(float samples, float limit)
{
    // A NaN fails the comparison below and would be returned as a length, so it is caught first.
    if (std::isnan(samples))
        return {0.0f, false};
    // A length equal to the limit still fits and is not reported as over; infinity ends here as
    // the limit.
    if (samples > limit)
        return {limit, true};
    return {samples, false};
}

float EffectDelayUtil::LimitedSyncedSamples(float bpm, const ModulatableIntParameterBase& baseNote,
                                            const ModulatableIntParameterBase& times, float limit,
                                            ModulatableIntParameterBase& timeOver,
                                            const ModulationSourceData* data)
{
    // The indicator is updated on each call, so it also clears once the length fits again or is
    // NaN.
    const LimitedLength length = Limit(SyncedLengthSamples(bpm, baseNote, times, data), limit);
    SetTimeOver(timeOver, length.over);
    return length.samples;
}

void EffectDelayUtil::SetTimeOver(ModulatableIntParameterBase& indicator, bool over)
{
    const int32_t value = over ? 1 : 0;
    if (indicator.GetInt() != value)
        indicator.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

int32_t EffectDelayUtil::LowDampingWord(float percent)
{
    // At 0 the formula below would reach -1.0, the lowest 32-bit value; this word stays one above
    // it and can be negated.
    if (percent == 0.0f)
        return -kQ31Max;
    const double l = percent;
    // The two lines meet at 50 %: 50 - 1000 and 9 x 50 - 1400 both give -950, so the word does not
    // jump there.
    const double scaled =
        l <= 50.0 ? (l - 1000.0) * 2147483648.0 / 1000.0 : (9.0 * l - 1400.0) * 2147483648.0 / 1000.0;
    return EffectFixedPoint::DoubleToInt32(scaled);
}

int32_t EffectDelayUtil::HighDampingWord(const ModulatableIntParameterBase& damping,
                                         const ModulationSourceData* data)
{
    // More damping gives a smaller word: 50 % is 0x40000000 in Q31 and leaves 0x3FFFFFFF.
    return kQ31Max - Q30ToQ31(damping.GetValueWithModulationsNormalizedQ30(data));
}

int32_t EffectDelayUtil::StereoWidthWord(float percent)
{
    // -100 gives 0 and 0 gives 0x40000000; 100 gives 2^31, one more than the word can hold, so the
    // conversion has to saturate.
    return EffectFixedPoint::DoubleToInt32((static_cast<double>(percent) + 100.0) * 2147483648.0 / 200.0);
}

int32_t EffectDelayUtil::SmoothingWord(bool on, const ModulatableIntParameterBase& rate,
                                       const ModulationSourceData* data)
{
    // A rate of 50 % adds 0xA0000 to 0x10000, which is 11.0 in Q16. The off word is not on that
    // scale.
    return on ? kQ16One + rate.GetValueWithModulationsScaled(data, 0x140000) : kQ31Max;
}

int32_t EffectDelayUtil::LevelWord(const ModulatableIntParameterBase& level, const ModulationSourceData* data)
{
    // The cast is unchecked: a level registered with another kind of descriptor would be undefined
    // behaviour.
    const auto* descriptor =
        static_cast<const MinusInfinityGainDecibelParameterDescriptor*>(level.GetParameterDescriptor());
    return EffectFixedPoint::FloatToFixed(
        descriptor->GetLevelWithModulationsFloat(level.GetInt(), level.GetModulationsSumNormalizedQ30(data)),
        31);
}

float EffectDelayUtil::ValueFloat(const ModulatableIntParameterBase& parameter,
                                  const ModulationSourceData* data)
{
    // 16384 is 1.0 in Q14, so fractions that modulation adds between two integer steps are kept.
    return static_cast<float>(parameter.GetValueWithModulationsQ14(data)) / 16384.0f;
}

void EffectDelayUtil::ChangeEnabled(int syncMode, const TempoSyncParameters& parameters)
{
    switch (syncMode)
    {
    case BPMParameterDescriptors::Off:
        EnableDelayTimeParameters(parameters);
        break;
    case BPMParameterDescriptors::SystemTempo:
        EnableMidiParameters(parameters);
        break;
    case BPMParameterDescriptors::BPM:
        EnableBPMParameters(parameters);
        break;
    default:
        break;
    }
}

void EffectDelayUtil::EnableDelayTimeParameters(const TempoSyncParameters& parameters)
{
    EnableSyncParameters(parameters, true, false, false);
}

void EffectDelayUtil::EnableMidiParameters(const TempoSyncParameters& parameters)
{
    EnableSyncParameters(parameters, false, true, false);
}

void EffectDelayUtil::EnableBPMParameters(const TempoSyncParameters& parameters)
{
    EnableSyncParameters(parameters, false, true, true);
}

void EffectDelayUtil::EnableSyncParameters(const TempoSyncParameters& parameters, bool times, bool notes,
                                           bool bpm)
{
    // The lists refer to arrays they do not own, which must live until the call returns. Each
    // pointer, bpm included, must be non-null.
    for (Object* time : parameters.delayTimes)
        time->SetEnabled(times);
    parameters.bpm->SetEnabled(bpm);
    for (Object* note : parameters.notes)
        note->SetEnabled(notes);
}

void EffectDelayUtil::ChangeSmoothingEnabled(const ModulatableIntParameterBase& smoothing, Object& rate)
{
    // Reads the stored switch value, so modulation does not change what is enabled.
    rate.SetEnabled(smoothing.GetInt() == 1);
}

} // namespace Quorvane
