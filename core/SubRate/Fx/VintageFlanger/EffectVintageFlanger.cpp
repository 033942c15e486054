#include "SubRate/Fx/VintageFlanger/EffectVintageFlanger.h"

#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "SubRate/Components/Modulator/Trigger.pb.h"
#include "SubRate/Components/RQ1Descriptors/RQ1VoiceModelParameterDescriptors.h"
#include "SubRate/Fx/EffectTriggerGate.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
// Named, as in every effect source: the effects compile in batches.
namespace EffectVintageFlangerImpl
{
constexpr int32_t kOne = 0x40000000; // 1.0 in Q30

// (1 - x) in Q30, squared in 64 bits.
int32_t SquaredComplement(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    const int64_t a = kOne - parameter.GetValueWithModulationsNormalizedQ30(data);
    return static_cast<int32_t>((a * a) >> 30);
}

int32_t VintageFlangerDepthWord(const ModulatableIntParameterBase& parameter,
                                const ModulationSourceData* data)
{
    return EffectFixedPoint::ShiftLeftSaturate(kOne - parameter.GetValueWithModulationsNormalizedQ30(data),
                                               1);
}

int32_t VintageFlangerResonanceWord(const ModulatableIntParameterBase& parameter,
                                    const ModulationSourceData* data)
{
    return EffectFixedPoint::ShiftLeftSaturate(kOne - SquaredComplement(parameter, data), 1);
}

int32_t VintageFlangerManualWord(const ModulatableIntParameterBase& parameter,
                                 const ModulationSourceData* data)
{
    return EffectFixedPoint::ShiftLeftSaturate(SquaredComplement(parameter, data), 1);
}

// Shifted without saturation: +180 degrees wraps to -180, the same phase.
int32_t VintageFlangerPhaseWord(const ModulatableIntParameterBase& parameter,
                                const ModulationSourceData* data)
{
    return EffectFixedPoint::ShiftLeftWrap(parameter.GetValueWithModulationsNormalizedQ30(data), 1);
}

constexpr int kVintageFlangerRate = offsetof(VintageFlangerAudioRateParams, rate);
constexpr int kVintageFlangerDepth = offsetof(VintageFlangerAudioRateParams, depth);
constexpr int kVintageFlangerResonance = offsetof(VintageFlangerAudioRateParams, resonance);
constexpr int kVintageFlangerManual = offsetof(VintageFlangerAudioRateParams, manual);
constexpr int kVintageFlangerPhase = offsetof(VintageFlangerAudioRateParams, resetPhase);
constexpr int kVintageFlangerTriggerRow = 4; // the trigger child comes before this row
} // namespace EffectVintageFlangerImpl

using namespace EffectVintageFlangerImpl;

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectVintageFlanger::kRows[] = {
    {EffectMember<&EffectVintageFlanger::mSpeed>, "Speed",
     RQ1VoiceModelParameterDescriptors::EffectLfoFrequencyInstance, 140, Stored(2), kVintageFlangerRate,
     &EffectWord::PhaseStep},
    {EffectMember<&EffectVintageFlanger::mDepth>, "Depth", PercentParameterDescriptor::UnsignedInstance, 71,
     Stored(3), kVintageFlangerDepth, &VintageFlangerDepthWord},
    {EffectMember<&EffectVintageFlanger::mResonance>, "Resonance",
     RQ1VoiceModelParameterDescriptors::EffectKnobInstance, 35, Stored(4), kVintageFlangerResonance,
     &VintageFlangerResonanceWord},
    {EffectMember<&EffectVintageFlanger::mManual>, "Manual",
     RQ1VoiceModelParameterDescriptors::EffectKnobInstance, 75, Stored(5), kVintageFlangerManual,
     &VintageFlangerManualWord},
    // "LFO Reset Trigger" comes here.
    {EffectMember<&EffectVintageFlanger::mResetPhase>, "LFO Reset Phase",
     PhaseDegreesParameterDescriptor::SignedInstance, 0, Stored(7), kVintageFlangerPhase,
     &VintageFlangerPhaseWord},
};
const EffectParameterTable EffectVintageFlanger::kParameters{kRows};

EffectVintageFlanger::EffectVintageFlanger(const EffectSlotConfiguration& configuration,
                                           const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 57, FeatureAll),
      mTrigger(configuration.slot, "LFO Reset Trigger", false)
{
    RegisterParameterRows(0, kVintageFlangerTriggerRow);
    AddChildObject(&mTrigger);
    RegisterParameterRows(kVintageFlangerTriggerRow, kParameters.GetNumRows() - kVintageFlangerTriggerRow);
}

EffectVintageFlanger::~EffectVintageFlanger()
{
    // Every child is a member: unlink them while they exist.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void EffectVintageFlanger::DoProcessSubRate(const ModulationSourceData* data,
                                            EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<VintageFlangerAudioRateParams*>(block);
    if (!mInitialized)
    {
        p->resets = 0;
        mInitialized = true;
    }
    WriteParameterWords(data, block);
    // Off (or an id naming no source) never fires, also when the last
    // source value lies beyond the threshold; the history starts again as
    // after construction.
    if (EffectTriggerGate::Selected(mTrigger.GetSource()) == nullptr)
    {
        mTriggerState = {};
        return;
    }
    // The count lives only in the block; unsigned, so it wraps.
    if (mTrigger.ProcessSubRateShouldTrigger(data, mTriggerState))
        p->resets += 1u;
}

void EffectVintageFlanger::Store(TavuProtocolMessage::VintageFlangerEffect& message) const
{
    StoreParameters(message);
    mTrigger.Store(*message.mutable_lfo_reset_trigger());
}

void EffectVintageFlanger::Recall(const TavuProtocolMessage::VintageFlangerEffect& message)
{
    RecallParameters(message);
    mTrigger.Recall(message.lfo_reset_trigger());
}
} // namespace Quorvane
