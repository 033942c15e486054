/*
 * Turns the parameters of a two-delay modulation effect into the words of its DSP block on each
 * sub-rate tick. The rows of kRows drive registration, storage and most block words, each through
 * a conversion such as DelayWord. The phase switch has a row but no block offset, so
 * DoProcessSubRate writes its two selector words itself. The two LFOs have no row and are added,
 * processed, stored, recalled and removed by explicit calls.
 */
#include "SubRate/Fx/BiPhaseModulation/EffectBiPhaseModulation.h"

#include "Parameter/Descriptors/DelayTimeParameterDescriptor.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/ParameterDescriptor.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "SubRate/Fx/Util/EffectUtil.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
namespace EffectBiPhaseModulationImpl
{
// Built on the first call and shared by both delay rows, whose values count steps of 0.1 ms: the
// top, 0.05 s, is 500.
DelayTimeParameterDescriptor<10000>* PreDelay()
{
    static DelayTimeParameterDescriptor<10000> descriptor("Bi-Phase Modulation Pre Delay Time", 0.0f, 0.05f);
    return &descriptor;
}
constinit const SharedInstance<DelayTimeParameterDescriptor<10000>> kPreDelay{[] { return PreDelay(); }};

// 1 + seconds x 48000 samples, as 16.16.
int32_t DelayWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // 163840000 is 16384 x 10000: it removes the Q14 scale and the 10000 steps per second
    // together. The default 10 gives 0.001 s, then 1 + 48 = 49 samples. A parameter of 0 still
    // gives one sample.
    const float seconds = static_cast<float>(parameter.GetValueWithModulationsQ14(data)) / 163840000.0f;
    return EffectFixedPoint::FloatToFixed(1.0f + seconds * EffectFixedPoint::kSampleRate, 16);
}

int32_t DepthWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectFixedPoint::FloatToFixed(
        EffectUtil::CalcDepthFloatCoefFromValueQ14Ver4(parameter.GetValueWithModulationsQ14(data)), 16);
}

void InitializeLfo(EffectMonoralLfoAudioRateParams& lfo)
{
    lfo = {};
    lfo.base.rate = 0x00900000;
    lfo.base.individual = kQ31Max;
    lfo.triangle = kQ31Max;
}

constexpr int kDelayLeft = offsetof(BiPhaseModulationAudioRateParams, delayLeft);
constexpr int kDelayRight = offsetof(BiPhaseModulationAudioRateParams, delayRight);
constexpr int kDepth1 = offsetof(BiPhaseModulationAudioRateParams, depth1);
constexpr int kDepth2 = offsetof(BiPhaseModulationAudioRateParams, depth2);
constexpr int kFeedback = offsetof(BiPhaseModulationAudioRateParams, feedback);
constexpr int kHighDamping = offsetof(BiPhaseModulationAudioRateParams, highDamping);
} // namespace EffectBiPhaseModulationImpl

// Leaves wetGain and dryGain alone. The delay, depth, damping and feedback values are replaced by
// the row conversions later in the same tick, while fixed8 gets its value only here.
void BiPhaseModulationAudioRateParams::Initialize()
{
    fixed8 = kQ31Max;
    inPhase = 0;
    invertedPhase = kQ31Max;
    delayLeft = 49;
    delayRight = 49;
    depth1 = 77;
    depth2 = 12;
    highDamping = 0x4CCC0000;
    feedback = static_cast<int32_t>(0xB3340000u);
    EffectBiPhaseModulationImpl::InitializeLfo(lfo1);
    EffectBiPhaseModulationImpl::InitializeLfo(lfo2);
}

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectBiPhaseModulation::kRows[] = {
    {EffectMember<&EffectBiPhaseModulation::mDelayLeft>, "Delay L", EffectBiPhaseModulationImpl::kPreDelay,
     10, Stored(2), EffectBiPhaseModulationImpl::kDelayLeft, &EffectBiPhaseModulationImpl::DelayWord},
    {EffectMember<&EffectBiPhaseModulation::mDelayRight>, "Delay R", EffectBiPhaseModulationImpl::kPreDelay,
     10, Stored(3), EffectBiPhaseModulationImpl::kDelayRight, &EffectBiPhaseModulationImpl::DelayWord},
    {EffectMember<&EffectBiPhaseModulation::mDepth1>, "LFO 1 Depth",
     PercentParameterDescriptor::UnsignedInstance, 30, Stored(4), EffectBiPhaseModulationImpl::kDepth1,
     &EffectBiPhaseModulationImpl::DepthWord},
    {EffectMember<&EffectBiPhaseModulation::mDepth2>, "LFO 2 Depth",
     PercentParameterDescriptor::UnsignedInstance, 5, Stored(5), EffectBiPhaseModulationImpl::kDepth2,
     &EffectBiPhaseModulationImpl::DepthWord},
    {EffectMember<&EffectBiPhaseModulation::mPhaseInvert>, "Invert LFO 1/2 Phase",
     BoolParameterDescriptor::NonModulatableInstance, 1, Stored(8)},
    {EffectMember<&EffectBiPhaseModulation::mFeedback>, "Feedback",
     PercentParameterDescriptor::SignedInstance, -60, Stored(6), EffectBiPhaseModulationImpl::kFeedback,
     &EffectWord::Q31},
    {EffectMember<&EffectBiPhaseModulation::mHighDamping>, "High Damping",
     PercentParameterDescriptor::UnsignedInstance, 40, Stored(7), EffectBiPhaseModulationImpl::kHighDamping,
     &EffectWord::Q31},
};
// Recalled in field order.
constexpr uint8_t kBiPhaseRecallOrder[] = {0, 1, 2, 3, 5, 6, 4};
// The order holds row indices, not field numbers: rows 5 and 6 (fields 6 and 7) come before row 4,
// the phase switch, which is field 8.
const EffectParameterTable EffectBiPhaseModulation::kParameters{kRows, kBiPhaseRecallOrder};

EffectBiPhaseModulation::EffectBiPhaseModulation(const EffectSlotConfiguration& configuration,
                                                 const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryBipolar, -30, FeatureAll),
      mLfo1("LFO 1", 1.0f, 0, 0), mLfo2("LFO 2", 8.0f, 1, 0)
{
    RegisterParameters();
    // The LFOs sit between the phase switch and "Feedback".
    AddChildObject(&mLfo1, GetIndexOfChildObject(&mFeedback));
    // The index is looked up again because inserting LFO 1 has moved Feedback on by one; LFO 2
    // therefore lands after LFO 1 and still before Feedback.
    AddChildObject(&mLfo2, GetIndexOfChildObject(&mFeedback));
}

EffectBiPhaseModulation::~EffectBiPhaseModulation()
{
    // The LFOs are members, destroyed after this body but before the base class, so they leave the
    // child list while still alive.
    RemoveChildObject(GetIndexOfChildObject(&mLfo2), 1, false);
    RemoveChildObject(GetIndexOfChildObject(&mLfo1), 1, false);
}

void EffectBiPhaseModulation::DoProcessSubRate(const ModulationSourceData* data,
                                               EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<BiPhaseModulationAudioRateParams*>(block);
    // Has to come before the other writes, which it would otherwise replace with its starting
    // words.
    p->Initialize();
    WriteParameterWords(data, block);
    // Read without modulation, in line with the row's non-modulatable descriptor. The two
    // selectors are complements: inverted gives invertedPhase 0x7FFFFFFF and inPhase 0, and the
    // other setting swaps them.
    const bool inverted = mPhaseInvert.GetInt() != 0;
    p->invertedPhase = EffectFixedPoint::SelectorWord(inverted);
    p->inPhase = EffectFixedPoint::SelectorWord(!inverted);
    mLfo1.ProcessSubRate(data, &p->lfo1);
    mLfo2.ProcessSubRate(data, &p->lfo2);
}

void EffectBiPhaseModulation::Store(TavuProtocolMessage::BiPhaseModulationEffect& message) const
{
    StoreParameters(message);
    mLfo1.Store(*message.mutable_effect_own_lfo_1());
    mLfo2.Store(*message.mutable_effect_own_lfo_2());
}

void EffectBiPhaseModulation::Recall(const TavuProtocolMessage::BiPhaseModulationEffect& message)
{
    RecallParameters(message);
    // A missing sub-message reads as protobuf's default instance, so the LFO is still recalled,
    // from empty fields.
    mLfo1.Recall(message.effect_own_lfo_1());
    mLfo2.Recall(message.effect_own_lfo_2());
}
} // namespace Quorvane
