/*
 * Works out the trigger, fade rate, pre-fade delay and speed offset words for a fade of an LFO.
 * The constructor turns the ends of the LFO's frequency range into phase steps, and the variant
 * picks the rounding and the limit applied later. The object keeps a reference to the LFO, which
 * must outlive it.
 */
#include "SubRate/Fx/AutoFadeModulation/EffectAutoFade.h"

#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "SubRate/Components/EffectOwnLfo/EffectOwnLfo.h"
#include "SubRate/Fx/EffectTriggerGate.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "SubRate/Modulation/ModulationSourceSelector.h"
#include "Util/FixedPoint.h"

#include <algorithm>

namespace Quorvane
{
QUORVANE_SHARED_INSTANCE(ScaledValueParameterDescriptor<1>, EffectAutoFade, ThresholdInstance,
                         "Fade Trigger Threshold", 0.0f, 100.0f, nullptr, true);

EffectAutoFade::EffectAutoFade(const Variant& variant, EffectLfoBase& lfo) : mVariant(variant), mLfo(lfo)
{
    const ParameterDescriptor* frequency = lfo.GetFrequencyParameter().GetParameterDescriptor();
    mMinRate = Rate(static_cast<int64_t>(frequency->GetMinValue()) * 16384);
    mMaxRate = Rate(static_cast<int64_t>(frequency->GetMaxValue()) * 16384);
}

int32_t EffectAutoFade::Rate(int64_t frequencyQ14)
{
    return EffectFixedPoint::PhaseStepFromMilliHertzQ14(SaturateToInt32(frequencyQ14));
}

int32_t EffectAutoFade::TriggerWord(const ModulationSourceSelector& source,
                                    const ModulatableIntParameterBase& threshold,
                                    const ModulationSourceData* data)
{
    return EffectTriggerGate{kTriggerOpen}.Word(source, threshold, data);
}

int32_t EffectAutoFade::FadeRateWord(int32_t rateQ14) const
{
    // 1638400 is 16384 x 100: 50 percent gives r = 0.5 and 12 + 626 = 638. The two branches round
    // at different points, so their last bits can differ.
    const float r = static_cast<float>(rateQ14) / 1638400.0f;
    const float coefficient =
        mVariant.fadeRateInDouble
            ? static_cast<float>(12.0 + static_cast<double>(r) * (2504.0 * static_cast<double>(r)))
            : 12.0f + (r * r) * 2504.0f;
    return EffectFixedPoint::FloatToFixed(coefficient, 16);
}

int32_t EffectAutoFade::PreFadeDelayWord(int32_t delayQ14) const
{
    const float samples = static_cast<float>(delayQ14) / 16384000.0f * EffectFixedPoint::kSampleRate;
    // Dropping the fraction before the shift leaves the low eight bits zero; the other branch
    // keeps half a sample as 128.
    if (mVariant.preFadeInWholeSamples)
        return EffectFixedPoint::ShiftLeftSaturate(SaturatingFloatToInt32(samples), 8);
    return EffectFixedPoint::FloatToFixed(samples, 8);
}

int32_t EffectAutoFade::SpeedOffsetWord(bool fadeOn, int32_t depthQ14) const
{
    if (!fadeOn || mLfo.GetTempoSyncParameter().GetInt() != 0 || mLfo.GetTypeParameter().GetInt() != 0)
        return 0;
    // The depth's share of the 20 Hz top, in thousandths of a hertz x 16384.
    const int32_t top = EffectOwnLfoParameterDescriptors::LfoFrequencyInstance->GetMaxValue();
    // At 50 percent, 20000 x 8192 is 10000 x 16384, or 10 Hz.
    const float share = static_cast<float>(top) * (static_cast<float>(depthQ14) / 100.0f);
    const int64_t depth = SaturatingFloatToInt64(share);
    // Rate gets the magnitude and the sign returns below, so equal depths up and down give equal
    // steps.
    const int64_t rate = Rate(depth < 0 ? -depth : depth);
    const int64_t current = mLfo.GetRateWord();
    if (mVariant.offsetWithinRange)
    {
        const int64_t currentRate = current >> 8;
        // Limits the offset so that current rate plus offset stays between mMinRate and mMaxRate.
        const int64_t offset = std::max<int64_t>(
            mMinRate - currentRate, std::min<int64_t>(depth < 0 ? -rate : rate, mMaxRate - currentRate));
        return EffectFixedPoint::Wrap32(offset * 256);
    }
    int64_t offset = (depth < 0 ? -rate : rate) * 256;
    // With current 0x100000 and offset -0xC0000 the sum is 0x40000, so the offset becomes -0x90000
    // and the sum 0x70000.
    if (offset + current < kRateWordFloor)
        offset = kRateWordFloor - current;
    return SaturateToInt32(offset);
}
} // namespace Quorvane
