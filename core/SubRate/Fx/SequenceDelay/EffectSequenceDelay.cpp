/*
 * Turns the sequence delay's parameters into the DSP block: tap times from a tempo, a switch and a
 * pan for each beat, and feedback, damping and trim. Parameters that map to one word on their own
 * are converted by their table rows. DoProcessSubRate computes those that depend on another
 * setting, such as the tap times, Beat 4 and the smoothing word, and the pans, which give two
 * gains each. The grid, tempo and smoothing switches also decide which controls are enabled,
 * through HandleChildValueChanged.
 */
#include "SubRate/Fx/SequenceDelay/EffectSequenceDelay.h"

#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/Descriptors/TempoTimeParameterDescriptors.h"
#include "SubRate/Fx/EffectDelayUtil.h"
#include "SubRate/Fx/SequenceDelay/SequenceDelayDescriptors.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "SubRate/Fx/Util/EffectUtil.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
// Named, as in every effect source: the effects compile in batches.
namespace EffectSequenceDelayImpl
{
// Gives the shared delay helper a function of this file's own for the row table to point at.
int32_t SequenceHighDampingWord(const ModulatableIntParameterBase& parameter,
                                const ModulationSourceData* data)
{
    return EffectDelayUtil::HighDampingWord(parameter, data);
}

// The low damping helper takes a plain number and not the parameter, so the modulated value is
// read first and then passed on.
int32_t SequenceLowDampingWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectDelayUtil::LowDampingWord(EffectDelayUtil::ValueFloat(parameter, data));
}

using SequenceBlock = SequenceDelayAudioRateParams;
// Offset of the first beat switch. The rows for beats 2 and 3 add 4 and 8 bytes, which holds as
// long as beats stays an array of 32-bit words in beat order.
constexpr int kSequenceBeats = offsetof(SequenceBlock, beats);
constexpr int kSequenceHighDamping = offsetof(SequenceBlock, highDamping);
constexpr int kSequenceLowDamping = offsetof(SequenceBlock, lowDamping);
constexpr int kSequenceTrim = offsetof(SequenceBlock, inputTrim);
constexpr int kSequenceFeedback = offsetof(SequenceBlock, feedback);
} // namespace EffectSequenceDelayImpl

using namespace EffectSequenceDelayImpl;

// {member, name, descriptor, default, stored field, block offset, conversion, enablement}
const EffectParameterRow EffectSequenceDelay::kRows[] = {
    {EffectMember<&EffectSequenceDelay::mInputTrim>, "Input Trim", VolumeParameterDescriptor::Instance, 0,
     Stored(2), kSequenceTrim, &EffectWord::LevelQ31},
    {EffectMember<&EffectSequenceDelay::mTempoSync>, "Tempo Sync",
     SequenceDelayParameterDescriptors::TempoSwitchInstance, SequenceDelayTempoSystem, Stored(3)},
    {EffectMember<&EffectSequenceDelay::mBPM>, "BPM", BPMParameterDescriptors::BPMInstance, 4000, Stored(4)},
    {EffectMember<&EffectSequenceDelay::mRhythmicGrid>, "Rhythmic Grid",
     SequenceDelayParameterDescriptors::RhythmModeInstance, SequenceDelayRhythmQuad, Stored(5)},
    {EffectMember<&EffectSequenceDelay::mBeat1>, "Beat 1", BoolParameterDescriptor::ModulatableInstance, 1,
     Stored(6), kSequenceBeats, &EffectWord::OnOff},
    {EffectMember<&EffectSequenceDelay::mBeat2>, "Beat 2", BoolParameterDescriptor::ModulatableInstance, 0,
     Stored(7), kSequenceBeats + 4, &EffectWord::OnOff},
    {EffectMember<&EffectSequenceDelay::mBeat3>, "Beat 3", BoolParameterDescriptor::ModulatableInstance, 1,
     Stored(8), kSequenceBeats + 8, &EffectWord::OnOff},
    // Its word depends on the grid.
    {EffectMember<&EffectSequenceDelay::mBeat4>, "Beat 4", BoolParameterDescriptor::ModulatableInstance, 1,
     Stored(9)},
    {EffectMember<&EffectSequenceDelay::mPanBeat1>, "Pan Beat 1", PanParameterDescriptor::Instance, -100,
     Stored(10)},
    {EffectMember<&EffectSequenceDelay::mPanBeat2>, "Pan Beat 2", PanParameterDescriptor::Instance, -50,
     Stored(11)},
    {EffectMember<&EffectSequenceDelay::mPanBeat3>, "Pan Beat 3", PanParameterDescriptor::Instance, 50,
     Stored(12)},
    {EffectMember<&EffectSequenceDelay::mPanBeat4>, "Pan Beat 4", PanParameterDescriptor::Instance, 100,
     Stored(13)},
    {EffectMember<&EffectSequenceDelay::mFeedback>, "Feedback", PercentParameterDescriptor::SignedInstance,
     30, Stored(14), kSequenceFeedback, &EffectWord::Q31},
    {EffectMember<&EffectSequenceDelay::mHighDamping>, "High Damping",
     PercentParameterDescriptor::UnsignedInstance, 0, Stored(15), kSequenceHighDamping,
     &SequenceHighDampingWord},
    {EffectMember<&EffectSequenceDelay::mLowDamping>, "Low Damping",
     PercentParameterDescriptor::UnsignedInstance, 0, Stored(16), kSequenceLowDamping,
     &SequenceLowDampingWord},
    {EffectMember<&EffectSequenceDelay::mSmoothing>, "Delay Time Smoothing",
     BoolParameterDescriptor::NonModulatableInstance, 0, Stored(17)},
    {EffectMember<&EffectSequenceDelay::mSmoothingRate>, "Smoothing Rate",
     PercentParameterDescriptor::UnsignedInstance, 100, Stored(18), EffectParameterRow::kNoWord, nullptr,
     Object::Disabled},
};
// No recall order is given here, unlike for an effect whose parameters must be restored in a
// particular sequence.
const EffectParameterTable EffectSequenceDelay::kParameters{kRows};

EffectSequenceDelay::EffectSequenceDelay(const EffectSlotConfiguration& configuration,
                                         const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll)
{
    // The rows supply the default grid and tempo switch that ChangeEnabled reads, so registration
    // has to come first.
    RegisterParameters();
    // A new effect offers what its switches allow, as the other delays do.
    ChangeEnabled();
}

void EffectSequenceDelay::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<SequenceDelayAudioRateParams*>(block);
    // Covers the rows that have a block offset. Beat 4, the pans, the tempo settings and the
    // smoothing pair have none and are handled below.
    WriteParameterWords(data, block);

    // "BPM" counts in hundredths, so its default of 4000 is 40 beats per minute; the division
    // brings it to the unit the beat length needs.
    const float tempo = mTempoSync.GetValueWithModulations(data) != SequenceDelayTempoSystem
                            ? EffectDelayUtil::ValueFloat(mBPM, data) / 100.0f
                            : EffectDelayUtil::TempoBPM(BPMParameterDescriptors::SystemTempo, mBPM, data);
    // One beat at 48 kHz; a stopped clock gives an endless one, saturated below.
    const float beat = 2880000.0f / tempo;
    const bool quad = mRhythmicGrid.GetInt() == SequenceDelayRhythmQuad;
    const float divisor = quad ? 4.0f : 3.0f;
    // The triplet grid has no fourth beat, so the switch is forced to 0 here. Disabling the
    // control doesn't change its value, which may still be on.
    p->beats[3] = quad ? EffectWord::OnOff(mBeat4, data) : 0;
    // At 120 BPM the sixteenth grid gives 6000, 12000, 18000 and 24000 samples, and the triplet
    // grid 8000, 16000, 24000 and 24000, its third step being the whole beat. Q13 leaves room for
    // just under 262144 samples, so tempos below about 11 BPM reach the limit.
    p->steps[0] = EffectFixedPoint::FloatToFixed(beat / divisor, 13);
    p->steps[1] = EffectFixedPoint::FloatToFixed(2.0f * beat / divisor, 13);
    p->steps[2] = EffectFixedPoint::FloatToFixed(3.0f * beat / divisor, 13);
    p->steps[3] = EffectFixedPoint::FloatToFixed(beat, 13);

    // The pan words run beat 2, 3, 4, then beat 1.
    const IntParameter* const pans[4] = {&mPanBeat2, &mPanBeat3, &mPanBeat4, &mPanBeat1};
    for (int i = 0; i < 4; ++i)
    {
        // Shifts a signed Q30 pan into the range 0 to 0x40000000: -0x40000000 gives 0, the centre
        // gives 0x20000000 and 0x40000000 stays as it is. Halving comes first because adding 2^30
        // to 2^30 would overflow a signed 32-bit integer.
        const int32_t v = (pans[i]->GetValueWithModulationsNormalizedQ30(data) >> 1) + 0x20000000;
        const EffectUtil::WetDryCoeffs gains = EffectUtil::CalculateConstantPowerWetDryCoeffs(v);
        // The wet/dry crossfade serves as the pan law, with its second gain on the left and its
        // first on the right; swapping them would mirror every pan.
        p->left[i] = gains.second;
        p->right[i] = gains.first;
    }
    p->smoothing = EffectDelayUtil::SmoothingWord(mSmoothing.GetBool(), mSmoothingRate, data);
}

// Children are told apart by address. Only the switches that enable or disable other controls need
// a reaction, since DoProcessSubRate reads the values afresh on each call.
void EffectSequenceDelay::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    if (child == &mRhythmicGrid || child == &mTempoSync)
        ChangeEnabled();
    else if (child == &mSmoothing)
        EffectDelayUtil::ChangeSmoothingEnabled(mSmoothing, mSmoothingRate);
}

// Derives the states from the current values alone, so it can be run at any time after
// registration. The smoothing rate isn't covered: it starts disabled by its row, which matches
// smoothing being off by default.
void EffectSequenceDelay::ChangeEnabled()
{
    const bool quad = mRhythmicGrid.GetInt() == SequenceDelayRhythmQuad;
    mBeat4.SetEnabled(quad);
    mPanBeat4.SetEnabled(quad);
    // The user's own tempo is editable only while it is the one selected; with the default,
    // "System Tempo", it is disabled.
    mBPM.SetEnabled(mTempoSync.GetInt() != SequenceDelayTempoSystem);
}
} // namespace Quorvane
