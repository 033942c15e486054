/*
 * Works out, tick by tick, the words with which a modulated delay fades its LFO speed and its
 * wet/dry mix towards targets once a trigger opens. A row table ties the parameters to names,
 * defaults and stored fields and, where one value makes one word, to a block offset and
 * conversion. DoProcessSubRate adds the words that need several inputs or kept results. The LFO
 * has to run before the speed offset, which uses its rate word, and the block's wet and dry gains
 * must be set before the gain offsets are taken. The two fade switches also decide which controls
 * are enabled.
 */
#include "SubRate/Fx/AutoFadeModulation/EffectAutoFadeModulation.h"

#include "Parameter/Descriptors/DelayTimeParameterDescriptor.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/ParameterDescriptor.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "SubRate/Fx/Util/EffectUtil.h"
#include "Util/FixedPoint.h"

#include <algorithm>

namespace Quorvane
{
namespace EffectAutoFadeModulationImpl
{
struct AutoFadeDescriptors
{
    // An absent stored rate recalls as 1, the bottom of this range, and not as the row's default
    // of 20.
    PercentParameterDescriptor rate{"Auto Fade Modulation Fade In Rate", 1.0f, 100.0f, true};
    DelayTimeParameterDescriptor<1000> preFade{"Auto Fade Modulation Fade In Delay Time", 0.0f, 2.0f};
    DelayTimeParameterDescriptor<1000> delay{"Auto Fade Modulation Delay Time", 0.0f, 0.5f};
};
// The descriptors are built at the first call, so a static initialiser that asks for one finds it
// constructed, whatever the order of the source files.
AutoFadeDescriptors* GetAutoFadeDescriptors()
{
    static AutoFadeDescriptors descriptors;
    return &descriptors;
}
constinit const SharedInstance<PercentParameterDescriptor> kRate{[]
                                                                 { return &GetAutoFadeDescriptors()->rate; }};
constinit const SharedInstance<DelayTimeParameterDescriptor<1000>> kPreFade{
    [] { return &GetAutoFadeDescriptors()->preFade; }};
constinit const SharedInstance<DelayTimeParameterDescriptor<1000>> kDelay{
    [] { return &GetAutoFadeDescriptors()->delay; }};

// Whole samples of a time read as Q14 milliseconds.
int32_t DelayWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // The parameter counts milliseconds, so one second is 1000 * 16384 in Q14. A setting of 400 is
    // 6553600, which gives 0.4 s and 19200 samples at 48 kHz.
    const float seconds = static_cast<float>(parameter.GetValueWithModulationsQ14(data)) / 16384000.0f;
    return SaturatingFloatToInt32(seconds * EffectFixedPoint::kSampleRate);
}

// The depth curve at twice the percentage.
int32_t DepthWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // The parameter counts tenths of a percent: 75 is 1228800 in Q14, twice that is 2457600, and a
    // tenth of it is 245760, or 15 percent in Q14. Doubling in 64 bits keeps a large value from
    // overflowing int32.
    const float twice =
        static_cast<float>(2 * static_cast<int64_t>(parameter.GetValueWithModulationsQ14(data)));
    return EffectUtil::CalcDepthCoefFromValueQ14Ver4(twice / 10.0f);
}

constexpr int kDelayLeft = offsetof(AutoFadeModulationAudioRateParams, delayLeft);
constexpr int kDelayRight = offsetof(AutoFadeModulationAudioRateParams, delayRight);
constexpr int kDepth = offsetof(AutoFadeModulationAudioRateParams, depth);
constexpr int kFeedback = offsetof(AutoFadeModulationAudioRateParams, feedback);
constexpr int kHighDamping = offsetof(AutoFadeModulationAudioRateParams, highDamping);
} // namespace EffectAutoFadeModulationImpl

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectAutoFadeModulation::kRows[] = {
    {EffectMember<&EffectAutoFadeModulation::mTriggerSource>, "AutoFade Trigger Source", {}, 0, Stored(2)},
    {EffectMember<&EffectAutoFadeModulation::mThreshold>, "AutoFade Trigger Threshold",
     EffectAutoFade::ThresholdInstance, 50, Stored(15)},
    {EffectMember<&EffectAutoFadeModulation::mRate>, "AutoFade Rate", EffectAutoFadeModulationImpl::kRate, 20,
     Stored(3)},
    {EffectMember<&EffectAutoFadeModulation::mPreFade>, "Pre-Fade Delay",
     EffectAutoFadeModulationImpl::kPreFade, 500, Stored(4)},
    {EffectMember<&EffectAutoFadeModulation::mLfoFade>, "LFO Speed AutoFade On/Off",
     BoolParameterDescriptor::NonModulatableInstance, 1, Stored(7)},
    {EffectMember<&EffectAutoFadeModulation::mLfoFadeDepth>, "LFO Speed AutoFade Depth",
     PercentParameterDescriptor::SignedInstance, 12, Stored(5)},
    {EffectMember<&EffectAutoFadeModulation::mWetDryFade>, "Wet/Dry AutoFade On/Off",
     BoolParameterDescriptor::NonModulatableInstance, 1, Stored(13)},
    {EffectMember<&EffectAutoFadeModulation::mWetDryFadeDepth>, "Wet/Dry AutoFade Depth",
     PercentParameterDescriptor::SignedInstance, 45, Stored(6)},
    {EffectMember<&EffectAutoFadeModulation::mDelayLeft>, "Delay Time L",
     EffectAutoFadeModulationImpl::kDelay, 400, Stored(8), EffectAutoFadeModulationImpl::kDelayLeft,
     &EffectAutoFadeModulationImpl::DelayWord},
    {EffectMember<&EffectAutoFadeModulation::mDelayRight>, "Delay Time R",
     EffectAutoFadeModulationImpl::kDelay, 400, Stored(9), EffectAutoFadeModulationImpl::kDelayRight,
     &EffectAutoFadeModulationImpl::DelayWord},
    {EffectMember<&EffectAutoFadeModulation::mDepth>, "Delay LFO Depth",
     PercentTenthsParameterDescriptor::UnsignedInstance, 75, Stored(10), EffectAutoFadeModulationImpl::kDepth,
     &EffectAutoFadeModulationImpl::DepthWord},
    {EffectMember<&EffectAutoFadeModulation::mFeedback>, "Feedback",
     PercentParameterDescriptor::SignedInstance, 50, Stored(11), EffectAutoFadeModulationImpl::kFeedback,
     &EffectWord::Q31},
    {EffectMember<&EffectAutoFadeModulation::mHighDamping>, "High Damping",
     PercentParameterDescriptor::UnsignedInstance, 0, Stored(12), EffectAutoFadeModulationImpl::kHighDamping,
     &EffectWord::Q31},
};
// Recalled as the message lists them, the wet/dry switch last.
constexpr uint8_t kAutoFadeRecallOrder[] = {0, 1, 2, 3, 5, 7, 4, 8, 9, 10, 11, 12, 6};
// The order names each of the thirteen rows once. The LFO speed switch, row 4, follows both
// depths, rows 5 and 7.
const EffectParameterTable EffectAutoFadeModulation::kParameters{kRows, kAutoFadeRecallOrder};

// mFade is given mLfo, so mLfo has to stay declared ahead of it in the class. Adding the LFO after
// the table's parameters makes it the last child.
EffectAutoFadeModulation::EffectAutoFadeModulation(const EffectSlotConfiguration& configuration,
                                                   const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryBipolar, 5, FeatureAll),
      mTriggerSource("AutoFade Trigger Source", configuration.SlotModulationContext(), -1),
      mLfo("LFO", 0.1f, 1, -50, 180, 0), mFade(EffectAutoFade::kAutoFadeModulation, mLfo)
{
    RegisterParameters();
    AddChildObject(&mLfo);
    ChangeEnabled();
}

EffectAutoFadeModulation::~EffectAutoFadeModulation()
{
    // Every child is a member: unlink them while they exist.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void EffectAutoFadeModulation::DoProcessSubRate(const ModulationSourceData* data,
                                                EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<AutoFadeModulationAudioRateParams*>(block);
    p->fixed52 = kQ31Max;
    p->fixed56 = 0x000FFFFF;
    p->trigger = EffectAutoFade::TriggerWord(mTriggerSource, mThreshold, data);
    const int32_t rate = mRate.GetValueWithModulationsQ14(data);
    p->fadeRate = mFadeRate.Get(rate, [this, rate] { return mFade.FadeRateWord(rate); });
    const int32_t preFade = mPreFade.GetValueWithModulationsQ14(data);
    // The default of 500 ms is 24000 samples, and in units of 1/256 sample the word is 6144000.
    p->preFade = mPreFadeDelay.Get(preFade, [this, preFade] { return mFade.PreFadeDelayWord(preFade); });
    // This comes before the speed offset because GetRateWord has to give the rate of this tick.
    mLfo.ProcessSubRate(data, &p->lfo);
    // The key holds what the offset depends on, including sync, type and rate, which mFade takes
    // from the LFO and not from the lambda's arguments. An input missing here would let an
    // outdated offset stand.
    const SpeedOffsetInputs speed{mLfoFade.GetInt() != 0, mLfoFadeDepth.GetValueWithModulationsQ14(data),
                                  mLfo.GetTempoSyncParameter().GetInt(), mLfo.GetTypeParameter().GetInt(),
                                  mLfo.GetRateWord()};
    p->speedOffset = mSpeedOffset.Get(speed, [this, &speed]
                                      { return mFade.SpeedOffsetWord(speed.fadeOn, speed.depthQ14); });
    // Fills the words of the rows that have a block offset: both delays, depth, feedback and high
    // damping.
    WriteParameterWords(data, block);

    if (mWetDryFade.GetInt() != 0)
    {
        // Two terms of 2^30 would add up to 2^31, one more than int32 holds, so the sum is made in
        // 64 bits and clamped before it is narrowed. Settings of 80 and 45 percent make 125
        // percent, which becomes 0x3FFFFFFF.
        const int64_t sum = static_cast<int64_t>(GetWetDryParameterValue(data)) +
                            mWetDryFadeDepth.GetValueWithModulationsNormalizedQ30(data);
        const int clamped = static_cast<int>(std::clamp<int64_t>(sum, -0x40000000, 0x3FFFFFFF));
        const EffectUtil::WetDryCoeffs& target = mFadeTarget.Get(
            clamped, [clamped] { return EffectUtil::CalculateConstantPowerWetDryCoeffs(clamped); });
        // The difference as the board's 32-bit subtraction keeps it.
        p->wetOffset = EffectFixedPoint::Wrap32(static_cast<int64_t>(target.first) - p->wetGain);
        // Wrapping loses nothing for a 32-bit adder: with a target of 0x7FFFFFFF and a gain of -1
        // the offset wraps to -2^31, and gain plus offset wraps back to the target.
        p->dryOffset = EffectFixedPoint::Wrap32(static_cast<int64_t>(target.second) - p->dryGain);
    }
    else
    {
        // Zero offsets put the fade's targets at the present gains, so an open trigger moves
        // nothing.
        p->wetOffset = 0;
        p->dryOffset = 0;
    }
}

void EffectAutoFadeModulation::Store(TavuProtocolMessage::AutoFadeModulationEffect& message) const
{
    StoreParameters(message);
    mLfo.Store(*message.mutable_effect_own_lfo());
}

// A message without the LFO part hands over protobuf's default instance, so the LFO is still
// recalled, from empty fields.
void EffectAutoFadeModulation::Recall(const TavuProtocolMessage::AutoFadeModulationEffect& message)
{
    RecallParameters(message);
    mLfo.Recall(message.effect_own_lfo());
}

void EffectAutoFadeModulation::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    if (child == &mLfoFade || child == &mWetDryFade)
        ChangeEnabled();
}

// Sets just the enabled states; DoProcessSubRate reads the switches themselves.
void EffectAutoFadeModulation::ChangeEnabled()
{
    const bool lfoFade = mLfoFade.GetInt() != 0;
    const bool wetDryFade = mWetDryFade.GetInt() != 0;
    mLfoFadeDepth.SetEnabled(lfoFade);
    mWetDryFadeDepth.SetEnabled(wetDryFade);
    // The trigger, threshold, rate and pre-fade delay serve both fades, so they stay enabled while
    // either is on. The casts give the list one element type.
    for (Object* shared : {static_cast<Object*>(&mTriggerSource), static_cast<Object*>(&mThreshold),
                           static_cast<Object*>(&mRate), static_cast<Object*>(&mPreFade)})
        shared->SetEnabled(lfoFade || wetDryFade);
}
} // namespace Quorvane
