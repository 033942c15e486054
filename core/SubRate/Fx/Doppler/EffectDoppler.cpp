/*
 * Fills the Doppler effect's slot record from its parameters, a trigger gate and an LFO of its
 * own. The table writes the two depth words; mode, trigger and LFO state are written by hand in
 * DoProcessSubRate. An enabling only raises a flag, and the following tick writes the fixed words
 * and clears it. Changes of the LFO type come back through the listener and decide whether "Mode"
 * is enabled.
 */
#include "SubRate/Fx/Doppler/EffectDoppler.h"

#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "SubRate/Fx/EffectTriggerGate.h"
#include "SubRate/Fx/Util/EffectUtil.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
// Named, as in every effect source: the effects compile in batches.
namespace EffectDopplerImpl
{
struct DopplerDescriptors
{
    DopplerModeParameterDescriptor mode{"Doppler Mode"};
    ScaledValueParameterDescriptor<1> threshold{"Shot Trigger Threshold", 0.0f, 100.0f, nullptr, true};
};
DopplerDescriptors* GetDopplerDescriptors()
{
    static DopplerDescriptors descriptors;
    return &descriptors;
}
constinit const SharedInstance<DopplerModeParameterDescriptor> kDopplerMode{
    [] { return &GetDopplerDescriptors()->mode; }};
constinit const SharedInstance<ScaledValueParameterDescriptor<1>> kDopplerThreshold{
    [] { return &GetDopplerDescriptors()->threshold; }};

// The word sent while the gate is open; a closed gate sends 0.
constexpr EffectTriggerGate kDopplerGate{kQ31Max};

int32_t DopplerPitchDepthWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // The coefficient is not linear in the percentage: 40 gives 68 and the word 65 * 68 = 4420,
    // while 100 gives 480 and 31200.
    return 65 * EffectUtil::CalcDepthCoefFromValueQ14(parameter.GetValueWithModulationsQ14(data));
}

// (1 - pan) / 2 in Q31: +1.0 gives 0, -1.0 0x7FFFFFFF.
int32_t DopplerPanDepthWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // Halving before subtracting keeps the result inside 32 bits. The centre gives 0x3FFFFFFF, and
    // full negative pan adds 0x40000000 to that, ending exactly at 0x7FFFFFFF.
    return 0x3FFFFFFF - (Q30ToQ31(parameter.GetValueWithModulationsNormalizedQ30(data)) >> 1);
}

constexpr int kDopplerPitchDepth = offsetof(DopplerAudioRateParams, pitchDepth);
constexpr int kDopplerPanDepth = offsetof(DopplerAudioRateParams, panDepth);
} // namespace EffectDopplerImpl

using namespace EffectDopplerImpl;

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectDoppler::kRows[] = {
    {EffectMember<&EffectDoppler::mPitchDepth>, "Pitch Depth", PercentParameterDescriptor::UnsignedInstance,
     40, Stored(2), kDopplerPitchDepth, &DopplerPitchDepthWord},
    {EffectMember<&EffectDoppler::mPanDepth>, "Pan Depth", PanParameterDescriptor::Instance, 100, Stored(3),
     kDopplerPanDepth, &DopplerPanDepthWord},
    {EffectMember<&EffectDoppler::mMode>, "Mode", kDopplerMode, DopplerModeLoop, Stored(4)},
    {EffectMember<&EffectDoppler::mTriggerSource>, "Trigger Source", {}, 0, Stored(6)},
    {EffectMember<&EffectDoppler::mThreshold>, "Trigger Threshold", kDopplerThreshold, 50, Stored(5)},
};
// The last three rows have no block offset, so their values reach the DSP only through
// DoProcessSubRate.
const EffectParameterTable EffectDoppler::kParameters{kRows};

EffectDoppler::EffectDoppler(const EffectSlotConfiguration& configuration, const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll),
      mTriggerSource("Trigger Source", configuration.SlotModulationContext(), -1), mLfo("LFO", 0.2f)
{
    RegisterParameters();
    // Added after the table's parameters, which makes the LFO the last child.
    AddChildObject(&mLfo);
    mLfo.GetTypeParameter().AddListener(this);
    // Registering a listener reports nothing by itself, so the initial state of "Mode" is set
    // here.
    ChangeModeEnabled();
}

EffectDoppler::~EffectDoppler()
{
    // The listener goes first, while both the LFO and this effect are still whole.
    mLfo.GetTypeParameter().RemoveListener(this);
    // Every child is a member: unlink them while they exist.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void EffectDoppler::DoEnable()
{
    // No block is at hand during an enabling, so the fixed words have to wait for a tick.
    mResetPending = true;
}

void EffectDoppler::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<DopplerAudioRateParams*>(block);
    // One tick per enabling writes these six words; on later ticks the block keeps whatever it
    // holds there.
    if (mResetPending)
    {
        p->fixed8 = static_cast<int32_t>(0xF0000000u);
        p->fixed12 = 0x23FFFF00;
        p->fixed24 = kQ31Max;
        p->fixed28 = 0x27FF0000;
        p->fixed32 = 0x7FF80000;
        p->fixed36 = 0x7F000000;
        mResetPending = false;
    }
    WriteParameterWords(data, block);
    // Read without modulation, unlike the depths.
    p->mode = mMode.GetInt() != DopplerModeLoop ? 0x40000000 : 0;
    p->trigger = kDopplerGate.Word(mTriggerSource, mThreshold, data);
    mLfo.ProcessSubRate(data, &p->lfo);
    // The type may be above 1 for a common LFO; the DSP gets just 0 or 1.
    p->commonLfo = mLfo.GetTypeParameter().GetInt() != 0 ? 1 : 0;
}

void EffectDoppler::Store(TavuProtocolMessage::DopplerEffect& message) const
{
    StoreParameters(message);
    mLfo.Store(*message.mutable_effect_own_lfo());
}

void EffectDoppler::Recall(const TavuProtocolMessage::DopplerEffect& message)
{
    RecallParameters(message);
    // If the message has no LFO part, protobuf hands over a default instance, so the LFO is still
    // recalled, from default fields.
    mLfo.Recall(message.effect_own_lfo());
}

void EffectDoppler::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    if (child == &mLfo)
        ChangeModeEnabled();
}

void EffectDoppler::ObjectValueChanged(Object* object)
{
    if (object == &mLfo.GetTypeParameter())
        ChangeModeEnabled();
}

void EffectDoppler::ChangeModeEnabled()
{
    // "Mode" applies to the effect's own LFO only, not to a common one.
    mMode.SetEnabled(mLfo.GetTypeParameter().GetInt() == 0);
}
} // namespace Quorvane
