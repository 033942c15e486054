/*
 * Fills the sub-rate parameter block of an effect that replays grains of its input. The static
 * table ties three members to their names, descriptors, defaults and stored fields, and the base
 * class registers, stores and recalls from it; the LFO lies outside the table and is handled by
 * hand in each of those steps. On a tick the fixed words and the gate come first, then the LFO
 * words, and last the grain length, which is limited by the LFO rate just written.
 */
#include "SubRate/Fx/GrainShifter/EffectGrainShifter.h"

#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "SubRate/Fx/EffectTriggerGate.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
// Named, as in every effect source: the effects compile in batches.
namespace EffectGrainShifterImpl
{
ScaledValueParameterDescriptor<1>* GrainShifterThreshold()
{
    static ScaledValueParameterDescriptor<1> descriptor("Reset Trigger Threshold", 0.0f, 100.0f, nullptr,
                                                        true);
    return &descriptor;
}
// Constant-initialised, so table rows can refer to it during static start-up; the descriptor is
// built when the lambda first runs.
constinit const SharedInstance<ScaledValueParameterDescriptor<1>> kGrainShifterThreshold{
    [] { return GrainShifterThreshold(); }};

// Inverted: the replay runs while the source stays below the level.
constexpr EffectTriggerGate kGrainShifterGate{kQ31Max, true};
} // namespace EffectGrainShifterImpl

using namespace EffectGrainShifterImpl;

// {member, name, descriptor, default, stored field}
const EffectParameterRow EffectGrainShifter::kRows[] = {
    {EffectMember<&EffectGrainShifter::mDuration>, "Duration", PercentParameterDescriptor::UnsignedInstance,
     35, Stored(2)},
    {EffectMember<&EffectGrainShifter::mTriggerSource>, "Reset Trigger Source", {}, 0, Stored(5)},
    {EffectMember<&EffectGrainShifter::mThreshold>, "Reset Trigger Threshold", kGrainShifterThreshold, 50,
     Stored(4)},
};
const EffectParameterTable EffectGrainShifter::kParameters{kRows};

EffectGrainShifter::EffectGrainShifter(const EffectSlotConfiguration& configuration,
                                       const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll),
      mTriggerSource("Reset Trigger Source", configuration.SlotModulationContext(), -1),
      mLfo("Sample Cycle LFO", 8.0f)
{
    // The table rows go in before the LFO, which makes the LFO the last child.
    RegisterParameters();
    AddChildObject(&mLfo);
}

EffectGrainShifter::~EffectGrainShifter()
{
    // Every child is a member: unlink them while they exist.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

int32_t EffectGrainShifter::GrainLengthWord(int32_t durationQ14, int32_t lfoRateWord)
{
    // 0.2 ms + 200 x^2 ms, x the duration as a fraction.
    const float x = static_cast<float>(durationQ14) / 1638400.0f;
    // The square gives fine control of short grains: 35 percent gives 0.2 + 200 x 0.1225 = 24.7
    // ms, or 1185.6 samples at 48 per ms.
    const float milliseconds = 0.2f + (x * 200.0f) * x;
    const float length = milliseconds * 48.0f;
    // A rate of 0 gives an infinite period, so the length stands.
    const float period = 4294967296.0f / static_cast<float>(lfoRateWord >> 8);
    // The longest grain, 200.2 ms or 9609.6 samples, still fits a signed word with 15 fraction
    // bits.
    return EffectFixedPoint::FloatToFixed(length > period ? period : length, 15);
}

void EffectGrainShifter::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<GrainShifterAudioRateParams*>(block);
    p->fixed8 = 0x40000000;
    p->fixed20 = 0x7EB85100;
    p->fixed24 = 0x40003200;
    p->gate = kGrainShifterGate.Word(mTriggerSource, mThreshold, data);
    p->lfo = {0x00900000, kQ31Max, 0, 0, 0};
    mLfo.ProcessSubRate(data, &p->lfo);
    // Must follow the LFO's processing, since it reads the rate word of this tick; read earlier,
    // the limit would come from the preset rate.
    p->grainLength = GrainLengthWord(mDuration.GetValueWithModulationsQ14(data), p->lfo.rate);
}

void EffectGrainShifter::Store(TavuProtocolMessage::GrainShifterEffect& message) const
{
    StoreParameters(message);
    mLfo.Store(*message.mutable_effect_own_lfo());
}

void EffectGrainShifter::Recall(const TavuProtocolMessage::GrainShifterEffect& message)
{
    RecallParameters(message);
    mLfo.Recall(message.effect_own_lfo());
}
} // namespace Quorvane
