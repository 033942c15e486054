/*
 * Fills the audio-rate block of a vibrato whose LFO speed can be shifted by a trigger-driven fade.
 * One table ties seven of the children to their names, defaults and stored fields, and the base
 * class registers, stores and recalls through it; the LFO is handled by hand beside it. In the
 * sub-rate pass the fade and LFO words are written here, while the depth word comes from the
 * table. The fade switch acts twice: its modulated value gates the speed offset, and its plain
 * value decides which fade children are enabled.
 */
#include "SubRate/Fx/Vibrato/EffectVibrato.h"

#include "Parameter/Descriptors/DelayTimeParameterDescriptor.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/ParameterDescriptor.h"
#include "SubRate/Fx/Util/EffectUtil.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
namespace EffectVibratoImpl
{
struct VibratoDescriptors
{
    PercentParameterDescriptor rate{"Vibrato Fade Rate", 1.0f, 100.0f, true};
    DelayTimeParameterDescriptor<1000> preFade{"Vibrato Fade In Delay Time", 0.0f, 2.0f};
};
VibratoDescriptors* GetVibratoDescriptors()
{
    // A function-local static: both descriptors are built together on the first call, whichever of
    // the two instances below asks first.
    static VibratoDescriptors descriptors;
    return &descriptors;
}
constinit const SharedInstance<PercentParameterDescriptor> kRate{[]
                                                                 { return &GetVibratoDescriptors()->rate; }};
constinit const SharedInstance<DelayTimeParameterDescriptor<1000>> kPreFade{
    [] { return &GetVibratoDescriptors()->preFade; }};

// The depth curve halved: 0 to 240.
int32_t DepthWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // Halving drops the lowest bit of the coefficient. The curve is far from linear: the default
    // depth of 40 gives 34, where a straight line to 240 would give 96.
    return static_cast<int32_t>(static_cast<int64_t>(EffectUtil::CalcDepthCoefFromValueQ14(
                                    parameter.GetValueWithModulationsQ14(data))) >>
                                1);
}

constexpr int kDepth = offsetof(VibratoAudioRateParams, depth);
} // namespace EffectVibratoImpl

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectVibrato::kRows[] = {
    {EffectMember<&EffectVibrato::mFadeOn>, "AutoFade On/Off", BoolParameterDescriptor::ModulatableInstance,
     1, Stored(6)},
    {EffectMember<&EffectVibrato::mTriggerSource>, "AutoFade Trigger Source", {}, 0, Stored(2)},
    {EffectMember<&EffectVibrato::mThreshold>, "AutoFade Trigger Threshold",
     EffectAutoFade::ThresholdInstance, 50, Stored(9)},
    {EffectMember<&EffectVibrato::mRate>, "AutoFade Rate", EffectVibratoImpl::kRate, 20, Stored(3)},
    {EffectMember<&EffectVibrato::mPreFade>, "Pre-Fade Delay", EffectVibratoImpl::kPreFade, 500, Stored(4)},
    {EffectMember<&EffectVibrato::mFadeDepth>, "AutoFade Depth", PercentParameterDescriptor::SignedInstance,
     20, Stored(5)},
    {EffectMember<&EffectVibrato::mDepth>, "Vibrato Depth", PercentParameterDescriptor::UnsignedInstance, 40,
     Stored(7), EffectVibratoImpl::kDepth, &EffectVibratoImpl::DepthWord},
};
// Recalled as the message lists them, the switch after the fade depth.
constexpr uint8_t kVibratoRecallOrder[] = {1, 2, 3, 4, 5, 0, 6};
// The recall list holds row indices, 0 being the switch and 6 the depth, so moving or inserting a
// row means renumbering it. The table is defined after both arrays because it is built from them.
const EffectParameterTable EffectVibrato::kParameters{kRows, kVibratoRecallOrder};

// The trigger source is constructed by hand because its table row carries no descriptor. mFade is
// given mLfo, so the LFO has to be constructed first.
EffectVibrato::EffectVibrato(const EffectSlotConfiguration& configuration, const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll),
      mTriggerSource("AutoFade Trigger Source", configuration.SlotModulationContext(), -1),
      mLfo("LFO", 1.0f, 1, -50), mFade(EffectAutoFade::kVibrato, mLfo)
{
    // The rows go in first, which leaves the LFO as the last child. ChangeEnabled then sets the
    // starting enable states, since the change handler runs only once a value changes.
    RegisterParameters();
    AddChildObject(&mLfo);
    ChangeEnabled();
}

EffectVibrato::~EffectVibrato()
{
    // Every child is a member: unlink them while they exist.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void EffectVibrato::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    // The cast relies on the layout pinned by the static asserts in the header.
    auto* p = reinterpret_cast<VibratoAudioRateParams*>(block);
    p->fixed8 = kQ31Max;
    p->fixed32 = 0x007FFFFF;
    p->fixed36 = 0x00040000;
    p->trigger = EffectAutoFade::TriggerWord(mTriggerSource, mThreshold, data);
    mLfo.ProcessSubRate(data, &p->lfo);
    // A modulated switch is rounded: below one half is off.
    p->speedOffset = mFade.SpeedOffsetWord(mFadeOn.GetValueWithModulations(data) != 0,
                                           mFadeDepth.GetValueWithModulationsQ14(data));
    p->fadeRate = mFade.FadeRateWord(mRate.GetValueWithModulationsQ14(data));
    p->preFade = mFade.PreFadeDelayWord(mPreFade.GetValueWithModulationsQ14(data));
    WriteParameterWords(data, block);
}

// The LFO has no row in the table, so its submessage is written and read separately here and in
// Recall; the two must stay paired or its settings are lost.
void EffectVibrato::Store(TavuProtocolMessage::VibratoEffect& message) const
{
    StoreParameters(message);
    mLfo.Store(*message.mutable_effect_own_lfo());
}

void EffectVibrato::Recall(const TavuProtocolMessage::VibratoEffect& message)
{
    RecallParameters(message);
    mLfo.Recall(message.effect_own_lfo());
}

void EffectVibrato::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    if (child == &mFadeOn)
        ChangeEnabled();
}

void EffectVibrato::ChangeEnabled()
{
    // Reads the plain value, so modulation can switch the fade without making the enable states
    // flicker.
    const bool on = mFadeOn.GetInt() == 1;
    // The cast to Object* lets one list hold the selector and the integer parameters. Depth and
    // LFO are left out because they matter with the fade off too.
    for (Object* fade :
         {static_cast<Object*>(&mTriggerSource), static_cast<Object*>(&mThreshold),
          static_cast<Object*>(&mRate), static_cast<Object*>(&mPreFade), static_cast<Object*>(&mFadeDepth)})
        fade->SetEnabled(on);
}
} // namespace Quorvane
