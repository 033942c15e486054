/*
 * Computes the record of two choruses that run in parallel or in series, each with an LFO. Words
 * that depend on one parameter go through the row table; selector words and output gains depend on
 * several and are worked out in DoProcessSubRate with the DualEffectRouting helpers. Routing and
 * phase lock also decide which other parameters are enabled, which is refreshed on construction
 * and when either changes. The LFOs are children outside the table, so they are added, removed,
 * stored and recalled separately.
 */
#include "SubRate/Fx/DualChorus/EffectDualChorus.h"

#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/ParameterDescriptor.h"
#include "SubRate/Fx/DualEffectRouting.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
namespace EffectDualChorusImpl
{
// 1 - the normalised value in single precision, as Q31.
int32_t InvertedDepthWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // A depth of 40 is 0.4 and sends 0.6, a depth of 80 sends 0.2, and full depth sends 0: the
    // word shrinks as the depth grows.
    const float depth = static_cast<float>(parameter.GetValueWithModulationsNormalizedQ30(data)) * 0x1p-30f;
    return FloatToQ31(1.0f - depth);
}

// Offsets exist just for the six words that the table writes; the other fields are set by name in
// DoProcessSubRate.
constexpr int kFeedback1 = offsetof(DualChorusAudioRateParams, feedback1);
constexpr int kManual1 = offsetof(DualChorusAudioRateParams, manual1);
constexpr int kDepth1 = offsetof(DualChorusAudioRateParams, invertedDepth1);
constexpr int kFeedback2 = offsetof(DualChorusAudioRateParams, feedback2);
constexpr int kDepth2 = offsetof(DualChorusAudioRateParams, invertedDepth2);
constexpr int kManual2 = offsetof(DualChorusAudioRateParams, manual2);
} // namespace EffectDualChorusImpl

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectDualChorus::kRows[] = {
    {EffectMember<&EffectDualChorus::mRouting>, "Routing",
     DualEffectParameterDescriptors::ProcessModeInstance, 0, Stored(5)},
    {EffectMember<&EffectDualChorus::mManual1>, "Chorus 1 Manual",
     PercentParameterDescriptor::UnsignedInstance, 20, Stored(6, 1), EffectDualChorusImpl::kManual1,
     &EffectWord::Q31},
    {EffectMember<&EffectDualChorus::mDepth1>, "Chorus 1 Depth", PercentParameterDescriptor::UnsignedInstance,
     40, Stored(6, 2), EffectDualChorusImpl::kDepth1, &EffectDualChorusImpl::InvertedDepthWord},
    {EffectMember<&EffectDualChorus::mFeedback1>, "Chorus 1 Feedback",
     PercentParameterDescriptor::UnsignedInstance, 10, Stored(6, 3), EffectDualChorusImpl::kFeedback1,
     &EffectWord::Q31},
    {EffectMember<&EffectDualChorus::mManual2>, "Chorus 2 Manual",
     PercentParameterDescriptor::UnsignedInstance, 40, Stored(7, 1), EffectDualChorusImpl::kManual2,
     &EffectWord::Q31},
    {EffectMember<&EffectDualChorus::mDepth2>, "Chorus 2 Depth", PercentParameterDescriptor::UnsignedInstance,
     80, Stored(7, 2), EffectDualChorusImpl::kDepth2, &EffectDualChorusImpl::InvertedDepthWord},
    {EffectMember<&EffectDualChorus::mFeedback2>, "Chorus 2 Feedback",
     PercentParameterDescriptor::UnsignedInstance, 20, Stored(7, 3), EffectDualChorusImpl::kFeedback2,
     &EffectWord::Q31},
    {EffectMember<&EffectDualChorus::mPhaseLock>, "LFO 1/2 Phase Lock",
     BoolParameterDescriptor::ModulatableInstance, 0, Stored(2)},
    {EffectMember<&EffectDualChorus::mPhaseOffset>, "Phase Offset",
     PhaseDegreesParameterDescriptor::SignedInstance, 0, Stored(3)},
    {EffectMember<&EffectDualChorus::mOutputMode>, "Output Mode",
     DualEffectParameterDescriptors::OutputModeInstance, 0, Stored(4)},
    {EffectMember<&EffectDualChorus::mLevel1>, "Chorus 1 Output Level", VolumeParameterDescriptor::Instance,
     0, Stored(6, 4)},
    {EffectMember<&EffectDualChorus::mLevel2>, "Chorus 2 Output Level", VolumeParameterDescriptor::Instance,
     0, Stored(7, 4)},
};
// Recalled as stored: the switches first, then each chorus's four.
constexpr uint8_t kDualChorusRecallOrder[] = {7, 8, 9, 0, 1, 2, 3, 10, 4, 5, 6, 11};
// The order holds indices into kRows: 7, 8, 9 and 0 are phase lock, phase offset, output mode and
// routing, then come manual, depth, feedback and level of chorus 1 and of chorus 2. Inserting or
// moving a row means renumbering it. The rows themselves stay in the order in which the parameters
// are registered.
const EffectParameterTable EffectDualChorus::kParameters{kRows, kDualChorusRecallOrder};

EffectDualChorus::EffectDualChorus(const EffectSlotConfiguration& configuration, const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryBipolar, 50, FeatureAll), mLfo1("LFO 1", 1.0f),
      mLfo2("LFO 2", 5.0f)
{
    // Has to come before the LFOs are added, as their place is found by looking up "Output Mode"
    // among the children.
    RegisterParameters();
    // The LFOs sit between "Phase Offset" and "Output Mode".
    AddChildObject(&mLfo1, GetIndexOfChildObject(&mOutputMode));
    // The index is looked up again because inserting the first LFO moved "Output Mode" down by
    // one; the second therefore lands between the two.
    AddChildObject(&mLfo2, GetIndexOfChildObject(&mOutputMode));
    // Brings the enabled states in line with the default routing and phase lock before any change
    // is reported.
    ChangeEnabled();
}

EffectDualChorus::~EffectDualChorus()
{
    // The LFOs are members and are destroyed right after this body, before the base class, so they
    // must leave the child list now. Each index is looked up just before its use, so the first
    // removal cannot make the second one stale.
    RemoveChildObject(GetIndexOfChildObject(&mLfo2), 1, false);
    RemoveChildObject(GetIndexOfChildObject(&mLfo1), 1, false);
}

void EffectDualChorus::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<DualChorusAudioRateParams*>(block);
    // Phase lock, routing and output mode are read with modulation, so a route can switch them
    // from one tick to the next.
    const DualEffectRouting::SelectorPair lock =
        DualEffectRouting::PhaseLockWords(DualEffectRouting::SwitchValue(mPhaseLock, data));
    p->locked = lock.first;
    p->freeRunning = lock.second;
    p->phaseOffset =
        DualEffectRouting::NegatedPhaseOffsetWord(mPhaseOffset.GetValueWithModulationsNormalizedQ30(data));

    // Routing is read once and used for both the selector words and the gains, which keeps the two
    // in agreement within a tick.
    const int routing = DualEffectRouting::SwitchValue(mRouting, data);
    const int outputMode = DualEffectRouting::SwitchValue(mOutputMode, data);
    const DualEffectRouting::SelectorPair route = DualEffectRouting::RoutingWords(routing);
    p->parallel = route.first;
    p->serial = route.second;
    // In series the levels are not read.
    const bool parallel = routing == 0;
    // Routing 0 is parallel. For any other value both levels are passed as 0.0f instead of being
    // evaluated.
    const DualEffectRouting::OutputGains gains = DualEffectRouting::CalculateOutputGains(
        routing, outputMode, parallel ? EffectWord::Level(mLevel1, data) : 0.0f,
        parallel ? EffectWord::Level(mLevel2, data) : 0.0f, true);
    p->oneToFirst = gains.oneToFirst;
    p->oneToSecond = gains.oneToSecond;
    p->twoToFirst = gains.twoToFirst;
    p->twoToSecond = gains.twoToSecond;

    // The second LFO's block is written while it follows the first too.
    mLfo1.ProcessSubRate(data, &p->lfo1);
    // Each LFO has a block of its own in the record, so neither call disturbs the other's words.
    mLfo2.ProcessSubRate(data, &p->lfo2);

    // Adds manual, depth and feedback of both choruses. These words are separate from the ones set
    // above, and the rows for switches, phase offset and levels have no offset, so nothing is
    // overwritten.
    WriteParameterWords(data, block);
}

void EffectDualChorus::Store(TavuProtocolMessage::DualChorusEffect& message) const
{
    StoreParameters(message);
    // The mutable accessors create the LFO parts, so a stored message has both even if the LFOs
    // were never changed.
    mLfo1.Store(*message.mutable_effect_own_lfo1());
    mLfo2.Store(*message.mutable_effect_own_lfo2());
}

void EffectDualChorus::Recall(const TavuProtocolMessage::DualChorusEffect& message)
{
    RecallParameters(message);
    // An absent LFO part reads as protobuf's default instance, so both LFOs are recalled from any
    // message and keep no earlier setting by being skipped here.
    mLfo1.Recall(message.effect_own_lfo1());
    mLfo2.Recall(message.effect_own_lfo2());
}

void EffectDualChorus::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    // These two are the only inputs of ChangeEnabled that choose a state; changes of other
    // children need no refresh.
    if (child == &mPhaseLock || child == &mRouting)
        ChangeEnabled();
}

void EffectDualChorus::ChangeEnabled()
{
    Object* const outputs[] = {&mOutputMode, &mLevel1, &mLevel2, &mFeedback2};
    // Uses the set values, not the modulated ones, so enabled states stay put while modulation
    // switches the routing in the record. The count 4 must match the length of outputs.
    DualEffectRouting::ChangeEnabled(mRouting.GetInt(), mPhaseLock.GetInt(), outputs, 4, mPhaseOffset, mLfo2);
}
} // namespace Quorvane
