/*
 * Turns the settings of a stereo modulated delay into the fixed-point words that the DSP reads,
 * once per sub-rate tick. One row table drives registration, storage and the words that depend on
 * a single parameter, while the tick itself fills in those that need more: the delay times, the
 * direction words, the trigger and the LFO. Modulation mode and tempo sync decide which parameters
 * are enabled; the constructor applies both choices and the change handler keeps them up to date.
 * The LFO is a child outside the table, so it is inserted, stored, recalled and removed by hand.
 */
#include "SubRate/Fx/ModulationDelay/EffectModulationDelay.h"

#include "Parameter/Descriptors/DelayTimeParameterDescriptor.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/Fx/EffectDelayUtil.h"
#include "SubRate/Fx/EffectTriggerGate.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "SubRate/Fx/Util/EffectUtil.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
using ModulationDelayMessage = TavuProtocolMessage::ModulationDelayEffect;

// Ties each mode to its label and its message value, so the stored number need not equal the
// enum's. The table must be constexpr because the descriptor takes it as a template argument. A
// stored value outside the list, such as 5, is recalled as the LFO mode.
constexpr StringListTable<ModulationDelayMessage::Mode, ModulationDelayMode, 2> kModulationDelayModeList{{
    {ModulationDelayModeLfo, "LFO", ModulationDelayMessage::MODE_LFO},
    {ModulationDelayModeManual, "Manual", ModulationDelayMessage::MODE_MANUAL},
}};
using ModulationDelayModeParameterDescriptor = StringListParameterDescriptor<kModulationDelayModeList>;

constexpr StringListTable<ModulationDelayMessage::ManualModulationLR, ManualModulationLR, 2>
    kManualModulationLRList{{
        {ManualModulationCoordinate, "L/R:+/+", ModulationDelayMessage::COORDINATE},
        {ManualModulationOpposite, "L/R:+/-", ModulationDelayMessage::OPPOSITE},
    }};
using ManualModulationLRParameterDescriptor = StringListParameterDescriptor<kManualModulationLRList>;

// Named, as in every effect source: the effects compile in batches.
namespace EffectModulationDelayImpl
{
struct ModulationDelayDescriptors
{
    ModulationDelayModeParameterDescriptor mode{"Modulation Delay Mode"};
    // Counts in ten-thousandths of a second: the upper end, 2.5 s, is 25000, and the default 3333
    // is 0.3333 s.
    DelayTimeParameterDescriptor<10000> time{"Modulation Delay Time", 0.0f, 2.5f};
    ManualModulationLRParameterDescriptor manual{"Modulation Delay Manual L/R"};
    ScaledValueParameterDescriptor<1> threshold{"Reset Trigger Threshold", 0.0f, 100.0f, nullptr, true};
};

// Built on first use and shared by every instance.
ModulationDelayDescriptors* ModulationDelayDescriptorsInstance()
{
    // A function-local static is constructed once even if several threads arrive together. The
    // returned pointer is shared, so callers must not delete it.
    static ModulationDelayDescriptors descriptors;
    return &descriptors;
}

// constinit demands constant initialisation, so these four exist before any run-time static
// initialiser, and no descriptor can be built at that point. The lambda defers that to the first
// request.
constinit const SharedInstance<ModulationDelayModeParameterDescriptor> kModulationDelayMode{
    [] { return &ModulationDelayDescriptorsInstance()->mode; }};
constinit const SharedInstance<DelayTimeParameterDescriptor<10000>> kModulationDelayTime{
    [] { return &ModulationDelayDescriptorsInstance()->time; }};
constinit const SharedInstance<ManualModulationLRParameterDescriptor> kModulationDelayManual{
    [] { return &ModulationDelayDescriptorsInstance()->manual; }};
constinit const SharedInstance<ScaledValueParameterDescriptor<1>> kModulationDelayThreshold{
    [] { return &ModulationDelayDescriptorsInstance()->threshold; }};

// The depth in samples, Q11, of a depth in tenths of a percent.
int32_t ModulationDelayDepthWord(const ModulatableIntParameterBase& parameter,
                                 const ModulationSourceData* data)
{
    // Tenths of a percent in Q14 become twice the percentage in Q14, the scale handed to the depth
    // curve: 350 gives 70 x 16384. The word then holds 257 samples for that default and 8640 at
    // full depth.
    const float x = static_cast<float>(parameter.GetValueWithModulationsQ14(data)) * 2.0f / 10.0f;
    return EffectFixedPoint::FloatToFixed(EffectUtil::CalcDepthFloatCoefFromValueQ14Ver4(x), 11);
}

// (32767 - 0.3 x percent) / 32768 in Q31.
int32_t ModulationDelayResponseWord(const ModulatableIntParameterBase& parameter,
                                    const ModulationSourceData* data)
{
    // r is the percentage times 16384, so r x 30 / 1638400 is 0.3 x percent. At 16 percent that
    // leaves 32762.2, and a float of this size keeps nine fraction bits, which makes the word
    // 0x7FFA3300. A higher response gives a smaller word.
    const float r = static_cast<float>(parameter.GetValueWithModulationsQ14(data));
    return EffectFixedPoint::FloatToFixed(32767.0f - r * 30.0f / 1638400.0f, 16);
}

// Q11 leaves 20 integer bits beside the sign, so lengths below 1048576 samples fit. The longest
// delay, 120000 samples, becomes 245760000.
int32_t ModulationDelaySamplesQ11(float samples)
{
    return EffectFixedPoint::FloatToFixed(samples, 11);
}

using ModulationDelayBlock = ModulationDelayAudioRateParams;
// Byte offsets named in the table rows, telling WriteParameterWords where each converted word
// goes. Taking them from the struct keeps the rows right when a field moves.
constexpr int kModulationDelayFeedbackLeft = offsetof(ModulationDelayBlock, feedbackLeft);
constexpr int kModulationDelayFeedbackRight = offsetof(ModulationDelayBlock, feedbackRight);
constexpr int kModulationDelayManualValue = offsetof(ModulationDelayBlock, manualValue);
constexpr int kModulationDelayResponse = offsetof(ModulationDelayBlock, manualResponse);
constexpr int kModulationDelayDepthLeft = offsetof(ModulationDelayBlock, depthLeft);
constexpr int kModulationDelayDepthRight = offsetof(ModulationDelayBlock, depthRight);
} // namespace EffectModulationDelayImpl

using namespace EffectModulationDelayImpl;

// {member, name, descriptor, default, stored field, block offset, conversion, enablement}
const EffectParameterRow EffectModulationDelay::kRows[] = {
    {EffectMember<&EffectModulationDelay::mModulationMode>, "Modulation Mode", kModulationDelayMode,
     ModulationDelayModeLfo, Stored(2)},
    {EffectMember<&EffectModulationDelay::mManualModulation>, "Manual Modulation", kModulationDelayManual,
     ManualModulationOpposite, Stored(3)},
    {EffectMember<&EffectModulationDelay::mManualValue>, "Manual Value",
     PercentParameterDescriptor::UnsignedInstance, 0, Stored(4), kModulationDelayManualValue,
     &EffectWord::Q31},
    {EffectMember<&EffectModulationDelay::mManualResponse>, "Manual Response",
     PercentParameterDescriptor::UnsignedInstance, 16, Stored(5), kModulationDelayResponse,
     &ModulationDelayResponseWord},
    {EffectMember<&EffectModulationDelay::mResetTriggerSource>, "LFO Reset Trigger Source", {}, 0, Stored(9)},
    {EffectMember<&EffectModulationDelay::mResetTriggerThreshold>, "LFO Reset Trigger Threshold",
     kModulationDelayThreshold, 50, Stored(8)},
    // The LFO ("effect_own_lfo", 12) sits here among the children.
    {EffectMember<&EffectModulationDelay::mDelayTimeLeft>, "Delay Time L", kModulationDelayTime, 3333,
     Stored(10, 1)},
    {EffectMember<&EffectModulationDelay::mDepthLeft>, "Depth L",
     PercentTenthsParameterDescriptor::UnsignedInstance, 350, Stored(10, 5), kModulationDelayDepthLeft,
     &ModulationDelayDepthWord},
    {EffectMember<&EffectModulationDelay::mFeedbackLeft>, "Feedback L",
     PercentParameterDescriptor::SignedInstance, 30, Stored(10, 6), kModulationDelayFeedbackLeft,
     &EffectWord::Q31},
    {EffectMember<&EffectModulationDelay::mDelayTimeRight>, "Delay Time R", kModulationDelayTime, 3333,
     Stored(11, 1)},
    {EffectMember<&EffectModulationDelay::mDepthRight>, "Depth R",
     PercentTenthsParameterDescriptor::UnsignedInstance, 350, Stored(11, 5), kModulationDelayDepthRight,
     &ModulationDelayDepthWord},
    {EffectMember<&EffectModulationDelay::mFeedbackRight>, "Feedback R",
     PercentParameterDescriptor::SignedInstance, 30, Stored(11, 6), kModulationDelayFeedbackRight,
     &EffectWord::Q31},
    {EffectMember<&EffectModulationDelay::mTempoSync>, "Tempo Sync",
     BPMParameterDescriptors::BPMMidiSwitchInstance, 0, Stored(6)},
    {EffectMember<&EffectModulationDelay::mBPM>, "BPM", BPMParameterDescriptors::BPMInstance, 4000,
     Stored(7)},
    {EffectMember<&EffectModulationDelay::mBaseNoteLeft>, "Base Note L",
     BPMParameterDescriptors::BaseNoteInstance, 4, Stored(10, 2)},
    {EffectMember<&EffectModulationDelay::mTimesLeft>, "Times L", BPMParameterDescriptors::TimesInstance, 1,
     Stored(10, 3)},
    {EffectMember<&EffectModulationDelay::mTimeOverLeft>, "Time Over L? >",
     TimeOverParameterDescriptor::Instance, 0, Stored(10, 4), EffectParameterRow::kNoWord, nullptr,
     Object::Disabled},
    {EffectMember<&EffectModulationDelay::mBaseNoteRight>, "Base Note R",
     BPMParameterDescriptors::BaseNoteInstance, 4, Stored(11, 2)},
    {EffectMember<&EffectModulationDelay::mTimesRight>, "Times R", BPMParameterDescriptors::TimesInstance, 1,
     Stored(11, 3)},
    {EffectMember<&EffectModulationDelay::mTimeOverRight>, "Time Over R? >",
     TimeOverParameterDescriptor::Instance, 0, Stored(11, 4), EffectParameterRow::kNoWord, nullptr,
     Object::Disabled},
    {EffectMember<&EffectModulationDelay::mSmoothing>, "Delay Time Smoothing",
     BoolParameterDescriptor::NonModulatableInstance, 0, Stored(13)},
    {EffectMember<&EffectModulationDelay::mSmoothingRate>, "Smoothing Rate",
     PercentParameterDescriptor::UnsignedInstance, 100, Stored(14), EffectParameterRow::kNoWord, nullptr,
     Object::Disabled},
};
// Fields 1 to 7, 9, 8, then each side (time, note, times, indicator, depth,
// feedback), then 13 and 14; the LFO (12) follows the table.
const uint8_t EffectModulationDelay::kRecallOrder[] = {0,  1, 2, 3, 12, 13, 4,  5,  6,  14, 15,
                                                       16, 7, 8, 9, 17, 18, 19, 10, 11, 20, 21};
// kRecallOrder holds row positions, each of the 22 exactly once. Inserting or moving a row shifts
// these numbers, so both arrays have to change together.
const EffectParameterTable EffectModulationDelay::kParameters{kRows, kRecallOrder};

// The selector and the LFO take their arguments here, while the other parameters get name, default
// and descriptor from the table. The LFO starts at 0.32 Hz with shape -100 and its phases at -90
// degrees right and 90 left.
EffectModulationDelay::EffectModulationDelay(const EffectSlotConfiguration& configuration,
                                             const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryBipolar, 50, FeatureAll),
      mResetTriggerSource("LFO Reset Trigger Source", configuration.SlotModulationContext(), -1),
      mLfo("LFO", 0.32f, 1, -100, -90, 90)
{
    RegisterParameters();
    // The lookup needs Delay Time L in the child list already, so registration comes first.
    // Inserting at that index puts the LFO directly before it.
    AddChildObject(&mLfo, GetIndexOfChildObject(&mDelayTimeLeft));
    // The table enables both modes' parameters and both kinds of delay time, so the defaults must
    // be applied once here. Smoothing Rate needs no such call because its row already starts it
    // disabled.
    ChangeModulationEnabled();
    ChangeDelayTimeEnabled();
}

EffectModulationDelay::~EffectModulationDelay()
{
    // The LFO is a member: it leaves the child list before it goes.
    RemoveChildObject(GetIndexOfChildObject(&mLfo), 1, false);
}

// Gives one side's delay in samples, Q11, either from the free time or from tempo, note and
// multiplier. Only the synced path writes the side's Time Over indicator.
int32_t EffectModulationDelay::DelayWord(IntParameter& time, IntParameter& baseNote, IntParameter& times,
                                         IntParameter& timeOver, int sync, float bpm,
                                         const ModulationSourceData* data)
{
    // 163840000 is 16384 x 10000, which takes the Q14 value to seconds, and 48000 takes seconds to
    // samples: 3333 gives about 15998.4. This path returns early and leaves the indicator as it
    // was.
    if (sync == BPMParameterDescriptors::Off)
        return ModulationDelaySamplesQ11(static_cast<float>(time.GetValueWithModulationsQ14(data)) /
                                         163840000.0f * 48000.0f);
    // A slow tempo can ask for more than the line holds: a half note times two at 40 BPM is 288000
    // samples, which is cut to 120000 and flagged. A tempo of zero also ends at the limit.
    const EffectDelayUtil::LimitedLength length = EffectDelayUtil::Limit(
        EffectDelayUtil::SyncedLengthSamples(bpm, baseNote, times, data), kMaxSyncedSamples);
    EffectDelayUtil::SetTimeOver(timeOver, length.over);
    return ModulationDelaySamplesQ11(length.samples);
}

void EffectModulationDelay::DoProcessSubRate(const ModulationSourceData* data,
                                             EffectBaseAudioRateParams* block)
{
    // The block must be at least as large as ModulationDelayAudioRateParams, whose layout the
    // header pins.
    auto* p = reinterpret_cast<ModulationDelayAudioRateParams*>(block);
    p->fixed44 = 0x7FF00000;
    p->fixed48 = 0x40000000;
    // The DSP's flag runs opposite to the enum: LFO mode is 0 there and 1 here. Only this one byte
    // is written.
    p->lfoMode = mModulationMode.GetInt() == ModulationDelayModeLfo ? 1 : 0;

    const bool coordinate = mManualModulation.GetInt() == ManualModulationCoordinate;
    // One of the two words is full scale and the other zero, never both, so the manual value moves
    // the sides either together or against each other.
    p->sameDirection = coordinate ? kQ31Max : 0;
    p->oppositeDirection = coordinate ? 0 : kQ31Max;

    const int sync = mTempoSync.GetInt();
    // The tempo is fetched once, so both sides work from the same value within a tick. With sync
    // off it is not fetched, and DelayWord does not use the 0.
    const float bpm =
        sync != BPMParameterDescriptors::Off ? EffectDelayUtil::TempoBPM(sync, mBPM, data) : 0.0f;
    p->delayLeft = DelayWord(mDelayTimeLeft, mBaseNoteLeft, mTimesLeft, mTimeOverLeft, sync, bpm, data);
    p->delayRight = DelayWord(mDelayTimeRight, mBaseNoteRight, mTimesRight, mTimeOverRight, sync, bpm, data);

    // Fills the words of the rows that name a block offset: manual value and response, depths and
    // feedbacks.
    WriteParameterWords(data, block);

    // Full scale when the source lies above the threshold, otherwise 0; a source exactly at the
    // threshold gives 0. It is computed in Manual mode too.
    p->resetTrigger = EffectTriggerGate{kQ31Max}.Word(mResetTriggerSource, mResetTriggerThreshold, data);

    mLfo.ProcessSubRate(data, &p->lfo);
    // Must follow the LFO's ProcessSubRate, which writes the phases being shifted here.
    if (mLfo.GetWaveformParameter().GetInt() == 0)
    {
        // The DSP's triangle starts a quarter cycle later than its sine.
        p->lfo.phaseRight = EffectFixedPoint::Wrap32(static_cast<int64_t>(p->lfo.phaseRight) + 0x3FFFFFFF);
        // The sum is formed in 64 bits because it can pass the int32 range: 0x7FFFFFFF plus a
        // quarter cycle wraps to 0xBFFFFFFE, which is still the right angle.
        p->lfo.phaseLeft = EffectFixedPoint::Wrap32(static_cast<int64_t>(p->lfo.phaseLeft) + 0x3FFFFFFF);
    }
    p->smoothing = EffectDelayUtil::SmoothingWord(mSmoothing.GetBool(), mSmoothingRate, data);
}

void EffectModulationDelay::Store(TavuProtocolMessage::ModulationDelayEffect& message) const
{
    StoreParameters(message);
    // mutable_ creates the submessage, so the LFO is present in the stored form even when all its
    // values are defaults.
    mLfo.Store(*message.mutable_effect_own_lfo());
}

void EffectModulationDelay::Recall(const TavuProtocolMessage::ModulationDelayEffect& message)
{
    RecallParameters(message);
    mLfo.Recall(message.effect_own_lfo());
    // The LFO's recall enables its own parameters; the mode decides.
    ChangeModulationEnabled();
}

// Only the three parameters that switch others on or off need a reaction; the tick reads all
// values afresh.
void EffectModulationDelay::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    if (child == &mModulationMode)
        ChangeModulationEnabled();
    else if (child == &mTempoSync)
        ChangeDelayTimeEnabled();
    else if (child == &mSmoothing)
        EffectDelayUtil::ChangeSmoothingEnabled(mSmoothing, mSmoothingRate);
}

// Sets every parameter that the mode governs, the other group's included, so it gives the same
// result from any earlier state. EnableModulationParameters is its mirror image.
void EffectModulationDelay::EnableLFOParameters()
{
    mResetTriggerSource.SetEnabled(true);
    mResetTriggerThreshold.SetEnabled(true);
    mManualModulation.SetEnabled(false);
    mManualValue.SetEnabled(false);
    mManualResponse.SetEnabled(false);
    mLfo.EnableLfo();
}

void EffectModulationDelay::EnableModulationParameters()
{
    mManualModulation.SetEnabled(true);
    mManualValue.SetEnabled(true);
    mManualResponse.SetEnabled(true);
    mResetTriggerSource.SetEnabled(false);
    mResetTriggerThreshold.SetEnabled(false);
    // Affects enabling only: the tick goes on running the LFO in Manual mode, so its words stay
    // current.
    mLfo.DisenableAll();
}

void EffectModulationDelay::ChangeModulationEnabled()
{
    switch (mModulationMode.GetInt())
    {
    case ModulationDelayModeLfo:
        EnableLFOParameters();
        break;
    case ModulationDelayModeManual:
        EnableModulationParameters();
        break;
    // A value outside the two modes leaves the enabling as it stands.
    default:
        break;
    }
}

// Hands over the free times, the synced group and BPM separately. BPM stands alone because with
// Tempo Sync 1 the tempo comes from the system clock and only with 2 from this parameter.
void EffectModulationDelay::ChangeDelayTimeEnabled()
{
    EffectDelayUtil::ChangeEnabled(mTempoSync.GetInt(),
                                   {{&mDelayTimeLeft, &mDelayTimeRight},
                                    {&mBaseNoteLeft, &mBaseNoteRight, &mTimesLeft, &mTimesRight},
                                    &mBPM});
}
} // namespace Quorvane
