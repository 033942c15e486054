/*
 * Fills the dual phaser's parameter block on each sub-rate tick and stores and recalls its
 * settings. The row table ties each parameter to its name, default and stored field, and for some
 * rows also to a block offset and a conversion, which WriteParameterWords uses. DoProcessSubRate
 * adds the words that depend on several parameters or on the LFOs, with the help of
 * DualEffectRouting. A change of routing or phase lock leads through HandleChildValueChanged to
 * new enable states.
 */
#include "SubRate/Fx/DualPhaser/EffectDualPhaser.h"

#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/ParameterDescriptor.h"
#include "SubRate/Fx/DualEffectRouting.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
namespace EffectDualPhaserImpl
{
// 1 - x / 100 in double precision, rounded to single, as Q31.
int32_t InvertedDepthWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // The Q14 reading keeps fractions of a percent that modulation produces: 30 % arrives as
    // 491520, and / 16384 gives 30.0.
    const float percent = static_cast<float>(parameter.GetValueWithModulationsQ14(data)) / 16384.0f;
    // 30 % becomes 0.7. Subtracting in single precision instead could change the low bits of the
    // word.
    return FloatToQ31(static_cast<float>(1.0 - static_cast<double>(percent) / 100.0));
}

// x / 100 as Q31, single precision.
int32_t PercentWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    const float percent = static_cast<float>(parameter.GetValueWithModulationsQ14(data)) / 16384.0f;
    return FloatToQ31(percent / 100.0f);
}

// Taken from the struct, so the table follows when a field moves. Rows without an offset are not
// written from the table.
constexpr int kManual1 = offsetof(DualPhaserAudioRateParams, manual1);
constexpr int kManual2 = offsetof(DualPhaserAudioRateParams, manual2);
constexpr int kDepth1 = offsetof(DualPhaserAudioRateParams, invertedDepth1);
constexpr int kDepth2 = offsetof(DualPhaserAudioRateParams, invertedDepth2);
constexpr int kResonance1 = offsetof(DualPhaserAudioRateParams, resonance1);
constexpr int kResonance2 = offsetof(DualPhaserAudioRateParams, resonance2);
constexpr int kOutputMode = offsetof(DualPhaserAudioRateParams, outputMode);
} // namespace EffectDualPhaserImpl

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectDualPhaser::kRows[] = {
    {EffectMember<&EffectDualPhaser::mRouting>, "Routing",
     DualEffectParameterDescriptors::ProcessModeInstance, 0, Stored(5)},
    {EffectMember<&EffectDualPhaser::mManual1>, "Phaser 1 Manual",
     PercentParameterDescriptor::UnsignedInstance, 10, Stored(6, 1), EffectDualPhaserImpl::kManual1,
     &EffectDualPhaserImpl::PercentWord},
    {EffectMember<&EffectDualPhaser::mDepth1>, "Phaser 1 Depth", PercentParameterDescriptor::UnsignedInstance,
     30, Stored(6, 2), EffectDualPhaserImpl::kDepth1, &EffectDualPhaserImpl::InvertedDepthWord},
    {EffectMember<&EffectDualPhaser::mResonance1>, "Phaser 1 Resonance",
     PercentParameterDescriptor::UnsignedInstance, 40, Stored(6, 3), EffectDualPhaserImpl::kResonance1,
     &EffectDualPhaserImpl::PercentWord},
    {EffectMember<&EffectDualPhaser::mManual2>, "Phaser 2 Manual",
     PercentParameterDescriptor::UnsignedInstance, 40, Stored(7, 1), EffectDualPhaserImpl::kManual2,
     &EffectDualPhaserImpl::PercentWord},
    {EffectMember<&EffectDualPhaser::mDepth2>, "Phaser 2 Depth", PercentParameterDescriptor::UnsignedInstance,
     40, Stored(7, 2), EffectDualPhaserImpl::kDepth2, &EffectDualPhaserImpl::InvertedDepthWord},
    {EffectMember<&EffectDualPhaser::mResonance2>, "Phaser 2 Resonance",
     PercentParameterDescriptor::UnsignedInstance, 30, Stored(7, 3), EffectDualPhaserImpl::kResonance2,
     &EffectDualPhaserImpl::PercentWord},
    {EffectMember<&EffectDualPhaser::mPhaseLock>, "LFO 1/2 Phase Lock",
     BoolParameterDescriptor::ModulatableInstance, 0, Stored(2)},
    {EffectMember<&EffectDualPhaser::mPhaseOffset>, "Phase Offset",
     PhaseDegreesParameterDescriptor::SignedInstance, 0, Stored(3)},
    {EffectMember<&EffectDualPhaser::mOutputMode>, "Output Mode",
     DualEffectParameterDescriptors::OutputModeInstance, 0, Stored(4), EffectDualPhaserImpl::kOutputMode,
     &EffectWord::Value},
    {EffectMember<&EffectDualPhaser::mLevel1>, "Phaser 1 Output Level", VolumeParameterDescriptor::Instance,
     0, Stored(6, 4)},
    {EffectMember<&EffectDualPhaser::mLevel2>, "Phaser 2 Output Level", VolumeParameterDescriptor::Instance,
     0, Stored(7, 4)},
};
// Recalled as stored: the switches first, then each phaser's four.
constexpr uint8_t kDualPhaserRecallOrder[] = {7, 8, 9, 0, 1, 2, 3, 10, 4, 5, 6, 11};
// The order holds indexes into kRows: 7, 8, 9 and 0 are stored fields 2 to 5, then 1, 2, 3, 10 are
// phaser 1 and 4, 5, 6, 11 phaser 2. A row inserted in the table shifts these indexes, so both
// must change together.
const EffectParameterTable EffectDualPhaser::kParameters{kRows, kDualPhaserRecallOrder};

EffectDualPhaser::EffectDualPhaser(const EffectSlotConfiguration& configuration, const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryBipolar, 50, FeatureAll), mLfo1("LFO 1", 1.0f),
      mLfo2("LFO 2", 2.5f)
{
    // Has to come before the LFOs are added, since their place is looked up from "Output Mode" in
    // the child list.
    RegisterParameters();
    // The LFOs sit between "Phase Offset" and "Output Mode".
    AddChildObject(&mLfo1, GetIndexOfChildObject(&mOutputMode));
    // Inserting LFO 1 has moved "Output Mode" one place on, so the index is looked up afresh and
    // LFO 2 lands behind LFO 1.
    AddChildObject(&mLfo2, GetIndexOfChildObject(&mOutputMode));
    // Sets the enable states for the default switches, both 0: outputs and LFO 2 enabled, "Phase
    // Offset" disabled.
    ChangeEnabled();
}

EffectDualPhaser::~EffectDualPhaser()
{
    // The LFOs are members and are destroyed before the base class, so they leave the child list
    // while they still exist.
    RemoveChildObject(GetIndexOfChildObject(&mLfo2), 1, false);
    RemoveChildObject(GetIndexOfChildObject(&mLfo1), 1, false);
}

void EffectDualPhaser::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    // The block arrives as its base type, so the caller must provide room for a whole
    // DualPhaserAudioRateParams.
    auto* p = reinterpret_cast<DualPhaserAudioRateParams*>(block);
    p->fixed28 = static_cast<int32_t>(0x92000000u);
    p->fixed32 = static_cast<int32_t>(0x92000000u);
    // Covers manuals, depths, resonances and the output mode; the remaining parameters are handled
    // below.
    WriteParameterWords(data, block);

    const DualEffectRouting::SelectorPair lock =
        DualEffectRouting::PhaseLockWords(DualEffectRouting::SwitchValue(mPhaseLock, data));
    p->locked = lock.first;
    p->freeRunning = lock.second;
    // Read once and used for both the selectors and the gains, so the two agree within a tick.
    const int routing = DualEffectRouting::SwitchValue(mRouting, data);
    const DualEffectRouting::SelectorPair route = DualEffectRouting::RoutingWords(routing);
    p->parallel = route.first;
    p->serial = route.second;

    mLfo1.ProcessSubRate(data, &p->lfo1);
    // Runs while locked as well, so the second LFO's words are written in either state.
    mLfo2.ProcessSubRate(data, &p->lfo2);

    const int outputMode = DualEffectRouting::SwitchValue(mOutputMode, data);
    const bool parallel = routing == 0;
    // Series routing ignores the levels, so they are read only in parallel. The final false leaves
    // stereo unhalved: a linear level of 0.5 stays 0.5 instead of becoming 0.25.
    const DualEffectRouting::OutputGains gains = DualEffectRouting::CalculateOutputGains(
        routing, outputMode, parallel ? EffectWord::Level(mLevel1, data) : 0.0f,
        parallel ? EffectWord::Level(mLevel2, data) : 0.0f, false);
    p->oneToFirst = gains.oneToFirst;
    p->oneToSecond = gains.oneToSecond;
    p->twoToFirst = gains.twoToFirst;
    p->twoToSecond = gains.twoToSecond;

    // 180 degrees is 1.0 in Q30, so -90 is -0x20000000 and gives the word 0x40000000.
    p->phaseOffset =
        DualEffectRouting::NegatedPhaseOffsetWord(mPhaseOffset.GetValueWithModulationsNormalizedQ30(data));
}

void EffectDualPhaser::Store(TavuProtocolMessage::DualPhaserEffect& message) const
{
    StoreParameters(message);
    // The LFOs are not rows of the table, so each is stored in a sub-message of its own.
    mLfo1.Store(*message.mutable_effect_own_lfo1());
    mLfo2.Store(*message.mutable_effect_own_lfo2());
}

void EffectDualPhaser::Recall(const TavuProtocolMessage::DualPhaserEffect& message)
{
    RecallParameters(message);
    // If the sub-message is absent, protobuf returns its default instance, so the LFO recalls from
    // an empty message.
    mLfo1.Recall(message.effect_own_lfo1());
    mLfo2.Recall(message.effect_own_lfo2());
}

void EffectDualPhaser::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    if (child == &mPhaseLock || child == &mRouting)
        ChangeEnabled();
}

void EffectDualPhaser::ChangeEnabled()
{
    // Phaser 2's resonance is not in this list and stays enabled in series. The count passed below
    // must match the list.
    Object* const outputs[] = {&mOutputMode, &mLevel1, &mLevel2};
    DualEffectRouting::ChangeEnabled(mRouting.GetInt(), mPhaseLock.GetInt(), outputs, 3, mPhaseOffset, mLfo2);
}
} // namespace Quorvane
