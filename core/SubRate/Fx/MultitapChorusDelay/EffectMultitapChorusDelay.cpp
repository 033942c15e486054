/*
 * Fills the audio-rate block of a six-tap modulated delay on each sub-rate tick, and stores and
 * recalls its settings. Each tap holds five parameters and writes its own index in the block's
 * per-tap arrays; the effect then adds what the taps share: phases, feedback, LFO and smoothing.
 * The order within a tick matters, because start values are laid down first, taps overwrite them,
 * and muting for four-tap use comes after the taps. Parameter tables drive registering, storing
 * and recalling, while the taps and the LFO are placed among the table's children by hand.
 */
#include "SubRate/Fx/MultitapChorusDelay/EffectMultitapChorusDelay.h"

#include <algorithm>
#include <cmath>

#include "Parameter/Descriptors/DelayTimeParameterDescriptor.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/Fx/EffectDelayUtil.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
using MultitapTapMessage = TavuProtocolMessage::MultitapChorusDelayTapCommon;

// The two switches by the feedback's routes too; stored unchanged.
constexpr StringListTable<MultitapTapMessage::Status, MultitapChorusDelayTapStatus, 4>
    kMultitapChorusDelayTapStatusList{{
        {MultitapTapAlwaysOn, "Always On", MultitapTapMessage::STATUS_ALWAYS_ON},
        {MultitapTapAlwaysOff, "Always Off", MultitapTapMessage::STATUS_ALWAYS_OFF},
        {MultitapTapOnToOff, "On->Off (By Feedback Mod.Source)", MultitapTapMessage::STATUS_ON_TO_OFF},
        {MultitapTapOffToOn, "Off->On (By Feedback Mod.Source)", MultitapTapMessage::STATUS_OFF_TO_ON},
    }};
using MultitapChorusDelayTapStatusParameterDescriptor =
    StringListParameterDescriptor<kMultitapChorusDelayTapStatusList>;

// Leaves wetGain and dryGain as they are. It also gives no value to statusBase, statusWeight,
// feedbackModulation and smoothing, so DoProcessSubRate has to write those on every call. The
// per-tap words set here are replaced later in the same tick.
void MultitapChorusDelayAudioRateParams::Initialize()
{
    fixed8 = 0x40000000;
    const uint32_t phases[kNumTaps] = {0, 0x2AAA0000, 0x55550000, 0x80000000, 0xAAAA0000, 0xD5550000};
    const int32_t delays[kNumTaps] = {4096, 8192, 0x003FFFFF, 0x007FFFFF, 4096, 8192};
    const int32_t depths[kNumTaps] = {384, 384, 0, 0, 0, 0};
    const int32_t lefts[kNumTaps] = {0x007FFFFF, 0, 0x005FFF00, 0x001FFF00, 0x001FFF00, 0x001FFF00};
    const int32_t rights[kNumTaps] = {0, 0x007FFFFF, 0x001FFFFF, 0x005FFFFF, 0x005FFFFF, 0x005FFFFF};
    for (int i = 0; i < kNumTaps; ++i)
    {
        phase[i] = phases[i];
        delay[i] = delays[i];
        depth[i] = depths[i];
        leftGain[i] = lefts[i];
        rightGain[i] = rights[i];
    }
    feedback = 0;
    lfo = {0x00900000, kQ31Max, 0, 0, 0};
}

// Named, as in every effect source: the effects compile in batches.
namespace EffectMultitapChorusDelayImpl
{
struct MultitapChorusDelayDescriptors
{
    // Held as whole milliseconds: 300 stands for 0.3 s, and the range of 0 to 2 s is 0 to 2000.
    DelayTimeParameterDescriptor<1000> delay{"Tap Delay", 0.0f, 2.0f};
    MultitapChorusDelayTapStatusParameterDescriptor status{"MultitapChorusDelay Tap Status"};
};

// Built on first use and shared by every instance.
MultitapChorusDelayDescriptors* MultitapChorusDelayDescriptorsInstance()
{
    static MultitapChorusDelayDescriptors descriptors;
    return &descriptors;
}

// Only the lambda is stored at compile time, so the parameter tables can refer to this object
// whatever the order of static initialisation; the descriptor itself is built when first asked
// for.
constinit const SharedInstance<DelayTimeParameterDescriptor<1000>> kMultitapTapDelay{
    [] { return &MultitapChorusDelayDescriptorsInstance()->delay; }};
constinit const SharedInstance<MultitapChorusDelayTapStatusParameterDescriptor> kMultitapTapStatus{
    [] { return &MultitapChorusDelayDescriptorsInstance()->status; }};

// Steps of a sixth of a cycle, ordered so that each pair of taps (1 and 2, 3 and 4, 5 and 6) lies
// half a cycle apart: 0xD5550000 - 0x55550000 = 0x80000000.
constexpr uint32_t kMultitapSixPhases[6] = {0, 0x80000000, 0xD5550000, 0x55550000, 0xAAAA0000, 0x2AAA0000};
// Quarter-cycle steps for four taps, again with half a cycle inside each pair. The last two
// entries are placeholders for taps whose gains are zeroed.
constexpr uint32_t kMultitapFourPhases[6] = {0, 0x80000000, 0x40000000, 0xC0000000, 0, 0};

void SetMultitapValue(ModulatableIntParameterBase& parameter, int value)
{
    parameter.SetValue(ParameterValue(static_cast<int32_t>(value)), Object::ChangeTypeInternal, false);
}
} // namespace EffectMultitapChorusDelayImpl

using namespace EffectMultitapChorusDelayImpl;
using MultitapTap = EffectMultitapChorusDelay::TapCommonParameters;

// Indexed by the status number, so the rows must keep the order of MultitapChorusDelayTapStatus.
// Taken as base plus weight times a modulation from 0 to 1, row 2 falls from full to zero and row
// 3 rises from zero to full.
const int32_t MultitapTap::lmoddata[4][2] = {
    {kQ31Max, 0},
    {0, 0},
    {kQ31Max, -kQ31Max},
    {0, kQ31Max},
};

// {member, name, descriptor, default, stored field in the tap's message, enablement}
const EffectObjectParameterRow<MultitapTap> MultitapTap::kRows[] = {
    {QUORVANE_OBJECT_MEMBER(&MultitapTap::mDelay), "Delay", kMultitapTapDelay, 0, Stored(4)},
    {QUORVANE_OBJECT_MEMBER(&MultitapTap::mDepth), "Depth", PercentParameterDescriptor::UnsignedInstance, 0,
     Stored(1)},
    {QUORVANE_OBJECT_MEMBER(&MultitapTap::mLevel), "Level", VolumeParameterDescriptor::Instance, 0,
     Stored(2)},
    {QUORVANE_OBJECT_MEMBER(&MultitapTap::mPan), "Pan", PanParameterDescriptor::Instance, 0, Stored(3)},
    {QUORVANE_OBJECT_MEMBER(&MultitapTap::mStatus), "Status", kMultitapTapStatus, 0, Stored(5)},
};
const EffectObjectParameterTable<MultitapTap> MultitapTap::kParameters{kRows};

// The taps live in an array and are built without arguments, so the name stays empty until
// Initialize sets it.
MultitapTap::TapCommonParameters() : ServerObject("") {}

// Takes plain units and converts them to the integers the parameters hold: seconds to
// milliseconds, decibels to tenths. Registering comes first, and the values follow because every
// row's own default is 0.
void MultitapTap::Initialize(const char* name, float delaySeconds, float depthPercent, float levelDb,
                             float pan, int status)
{
    SetNameInternal(name);
    kParameters.Register(*this);
    // Rounding keeps a product that lands just under a whole number from losing a millisecond, as
    // a plain cast would cut it off.
    SetMultitapValue(mDelay, static_cast<int>(std::lround(delaySeconds * 1000.0f)));
    SetMultitapValue(mDepth, static_cast<int>(std::lround(depthPercent)));
    SetMultitapValue(mLevel, static_cast<int>(std::lround(levelDb * 10.0f)));
    SetMultitapValue(mPan, static_cast<int>(std::lround(pan)));
    SetMultitapValue(mStatus, status);
}

// Maps percent to samples with three straight lines, each steeper than the one before, so low
// settings give fine control. The pieces meet at 40 (480/7 samples) and at 80 (1440/7). For 50 %:
// (24 * 50 - 480) / 7 = 102.857 samples, which is 421302 in Q12.
int32_t MultitapTap::DepthWord(int32_t depthQ14)
{
    const float x = static_cast<float>(depthQ14) / 16384.0f;
    float d;
    if (x < 40.0f)
        d = 12.0f * x / 7.0f;
    else if (x < 80.0f)
        d = (24.0f * x - 480.0f) / 7.0f;
    else
        d = (96.0f * x - 6240.0f) / 7.0f;
    return EffectFixedPoint::FloatToFixed(d, 12);
}

// Writes only the entries at index tap, so the taps can be processed in any order. Delay, depth,
// level and pan include their modulation; the status is read without any.
void MultitapTap::Process(MultitapChorusDelayAudioRateParams::Tap tap, const ModulationSourceData* data,
                          MultitapChorusDelayAudioRateParams* block)
{
    // The cast depends on the descriptor given in the Level row of kRows. Changing that row to
    // another kind of descriptor would make this cast invalid.
    const auto* levels =
        static_cast<const MinusInfinityGainDecibelParameterDescriptor*>(mLevel.GetParameterDescriptor());
    const float g =
        levels->GetLevelWithModulationsFloat(mLevel.GetInt(), mLevel.GetModulationsSumNormalizedQ30(data));
    // The divisor is 100 * 16384, so pan -100 to 100 in Q14 becomes -1 to 1.
    const float p = static_cast<float>(mPan.GetValueWithModulationsQ14(data)) / 1638400.0f;
    // A linear pan: left and right add up to g. At 0 dB and pan 60 the gains are 0.5 * 0.4 = 0.2
    // and 0.5 * 1.6 = 0.8; at -100 the left side gets all of g.
    block->leftGain[tap] = EffectFixedPoint::FloatToFixed(g * 0.5f * (1.0f - p), 31);
    block->rightGain[tap] = EffectFixedPoint::FloatToFixed(g * 0.5f * (1.0f + p), 31);
    // Milliseconds in Q14 to seconds, then to samples at 48 kHz: 400 ms gives 0.4 * 48000 = 19200
    // samples, or 78643200 in Q12.
    block->delay[tap] = EffectFixedPoint::FloatToFixed(
        static_cast<float>(mDelay.GetValueWithModulationsQ14(data)) / 16384000.0f * 48000.0f, 12);
    block->depth[tap] = DepthWord(mDepth.GetValueWithModulationsQ14(data));
    // Keeps the index inside the four rows of lmoddata whatever number the parameter holds.
    const int status = std::clamp(mStatus.GetInt(), 0, 3);
    block->statusBase[tap] = lmoddata[status][0];
    block->statusWeight[tap] = lmoddata[status][1];
}

// Changes only whether the parameters are enabled. Process does not look at this, so silencing a
// tap is left to DoProcessSubRate.
void MultitapTap::SetChildrenEnabled(bool enabled)
{
    for (IntParameter* p : {&mDelay, &mDepth, &mLevel, &mPan, &mStatus})
        p->SetEnabled(enabled);
}

// Gives the same neutral values to every tap, not the tap's own defaults from the constructor:
// Tap1 ends at "Always On" although it starts as "Off->On". Recall uses it for taps that a message
// does not hold.
void MultitapTap::Reset()
{
    SetMultitapValue(mDepth, 0);
    SetMultitapValue(mLevel, -100);
    SetMultitapValue(mPan, 0);
    SetMultitapValue(mDelay, 0);
    SetMultitapValue(mStatus, MultitapTapAlwaysOn);
    // A parameter's modulation routes are its child objects. Without this step, routes from the
    // earlier sound would go on acting on a reset tap.
    for (IntParameter* p : {&mDelay, &mDepth, &mLevel, &mPan, &mStatus})
        p->DeleteChildObjects(0, p->GetNumChildObjects(), ChangeTypeInternal);
}

// Uses the same table as Recall, so a field number changed in kRows moves both directions
// together.
void MultitapTap::Store(MultitapTapMessage& message) const
{
    kParameters.Store(*this, message);
}

void MultitapTap::Recall(const MultitapTapMessage& message)
{
    kParameters.Recall(*this, message);
}

// {member, name, descriptor, default, stored field, block offset, conversion, enablement}
const EffectParameterRow EffectMultitapChorusDelay::kRows[] = {
    // "Tap1" comes before, "Tap2" to "Tap4" after.
    {EffectMember<&EffectMultitapChorusDelay::mFeedback>, "Tap1 Feedback",
     PercentParameterDescriptor::SignedInstance, 0, Stored(4),
     offsetof(MultitapChorusDelayAudioRateParams, feedback), &EffectWord::Q31},
    // "Tap5", "Tap6" and the LFO ("effect_own_lfo", 2) follow.
    {EffectMember<&EffectMultitapChorusDelay::mUseSixTaps>, "Use 6 taps",
     BoolParameterDescriptor::NonModulatableInstance, 1, Stored(5)},
    {EffectMember<&EffectMultitapChorusDelay::mSmoothing>, "Delay Time Smoothing",
     BoolParameterDescriptor::NonModulatableInstance, 0, Stored(6)},
    {EffectMember<&EffectMultitapChorusDelay::mSmoothingRate>, "Smoothing Rate",
     PercentParameterDescriptor::UnsignedInstance, 100, Stored(7), EffectParameterRow::kNoWord, nullptr,
     Object::Disabled},
};
const EffectParameterTable EffectMultitapChorusDelay::kParameters{kRows};

// Child order is built in two steps: the table registers its own parameters, then the taps and the
// LFO are inserted between them. Anything that addresses children by index depends on this order.
EffectMultitapChorusDelay::EffectMultitapChorusDelay(const EffectSlotConfiguration& configuration,
                                                     const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 50, FeatureAll), mLfo("LFO", 1.0f)
{
    mTaps[0].Initialize("Tap1", 0.4f, 0.0f, 0.0f, -100.0f, MultitapTapOffToOn);
    mTaps[1].Initialize("Tap2", 0.3f, 0.0f, 0.0f, 100.0f, MultitapTapOffToOn);
    mTaps[2].Initialize("Tap3", 0.03f, 50.0f, 0.0f, 60.0f, MultitapTapAlwaysOn);
    mTaps[3].Initialize("Tap4", 0.03f, 50.0f, 0.0f, -60.0f, MultitapTapAlwaysOn);
    mTaps[4].Initialize("Tap5", 0.02f, 33.0f, 0.0f, -20.0f, MultitapTapAlwaysOn);
    mTaps[5].Initialize("Tap6", 0.02f, 33.0f, 0.0f, 20.0f, MultitapTapAlwaysOn);
    RegisterParameters();
    // Taking the feedback's index puts Tap1 directly before it and moves the rest up by one.
    AddChildObject(&mTaps[0], GetIndexOfChildObject(&mFeedback));
    // Looked up only now, since inserting Tap1 has shifted the list. If "Use 6 taps" is at 5, Tap2
    // to Tap4 take 5, 6 and 7 and the switch ends at 8.
    int at = GetIndexOfChildObject(&mUseSixTaps);
    for (int i = 1; i < 4; ++i)
        AddChildObject(&mTaps[i], at++);
    at = GetIndexOfChildObject(&mSmoothing);
    AddChildObject(&mTaps[4], at++);
    AddChildObject(&mTaps[5], at++);
    AddChildObject(&mLfo, at);
    // Brings the enabled state of Tap5 and Tap6 in line with the switch from the start, before any
    // value change is reported.
    ChangeEnabled();
}

EffectMultitapChorusDelay::~EffectMultitapChorusDelay()
{
    // The taps and the LFO are members: they leave the child list before they go.
    RemoveChildObject(GetIndexOfChildObject(&mLfo), 1, false);
    // The index is searched again for each tap, because every removal shifts the children behind
    // it.
    for (TapCommonParameters& tap : mTaps)
        RemoveChildObject(GetIndexOfChildObject(&tap), 1, false);
}

// Runs once per tick and rebuilds the block from the current parameters. The steps depend on their
// order: Initialize would wipe later results, and the taps' own gains would undo the muting if
// they came after it.
void EffectMultitapChorusDelay::DoProcessSubRate(const ModulationSourceData* data,
                                                 EffectBaseAudioRateParams* block)
{
    // The block must really have the layout and the 212 bytes of
    // MultitapChorusDelayAudioRateParams, as the cast checks nothing.
    auto* p = reinterpret_cast<MultitapChorusDelayAudioRateParams*>(block);
    p->Initialize();
    // All six taps are processed even when four are in use, so delay and depth of Tap5 and Tap6
    // stay current and only their gains are cleared below.
    for (int i = 0; i < MultitapChorusDelayAudioRateParams::kNumTaps; ++i)
        mTaps[i].Process(i, data, p);

    const bool six = mUseSixTaps.GetInt() == 1;
    const uint32_t* phases = six ? kMultitapSixPhases : kMultitapFourPhases;
    for (int i = 0; i < MultitapChorusDelayAudioRateParams::kNumTaps; ++i)
        p->phase[i] = phases[i];
    if (!six)
    {
        for (int i = 4; i < 6; ++i)
        {
            p->leftGain[i] = 0;
            p->rightGain[i] = 0;
        }
    }

    // The feedback row names its block offset and a Q31 conversion, so its word is filled here,
    // replacing the 0 from Initialize.
    WriteParameterWords(data, block);
    // This is the sum of the routes alone, without the feedback's set value. Doubling turns Q30
    // into Q31: a sum of 1.0 is 0x40000000, doubled 0x80000000, one more than int32_t can hold, so
    // it saturates to 0x7FFFFFFF.
    p->feedbackModulation = SaturateToInt32(2 * mFeedback.GetModulationsSumNormalizedQ30(data));
    mLfo.ProcessSubRate(data, &p->lfo);
    p->smoothing = EffectDelayUtil::SmoothingWord(mSmoothing.GetBool(), mSmoothingRate, data);
}

// Always writes six taps, also in four-tap use, so the settings of the unused taps survive. The
// position in the list is the tap's only identity.
void EffectMultitapChorusDelay::Store(TavuProtocolMessage::MultitapChorusDelayEffect& message) const
{
    StoreParameters(message);
    // A message that already holds taps would otherwise grow to twelve, and Recall would read the
    // six old ones.
    message.clear_tap();
    for (const TapCommonParameters& tap : mTaps)
        tap.Store(*message.add_tap());
    mLfo.Store(*message.mutable_effect_own_lfo());
}

void EffectMultitapChorusDelay::Recall(const TavuProtocolMessage::MultitapChorusDelayEffect& message)
{
    RecallParameters(message);
    // At most six stored taps are read; the taps a message lacks are reset.
    const int stored = std::min(message.tap_size(), MultitapChorusDelayAudioRateParams::kNumTaps);
    // With three stored taps, indexes 0 to 2 are recalled and 3 to 5 reset, so nothing of the
    // earlier sound remains in them.
    for (int i = 0; i < MultitapChorusDelayAudioRateParams::kNumTaps; ++i)
    {
        if (i < stored)
            mTaps[i].Recall(message.tap(i));
        else
            mTaps[i].Reset();
    }
    // If the message has no LFO part, the accessor returns the default message, and the LFO is
    // recalled from that.
    mLfo.Recall(message.effect_own_lfo());
}

// Only the two switches change what else can be edited; other values are simply picked up at the
// next tick.
void EffectMultitapChorusDelay::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    if (child == &mUseSixTaps)
        ChangeEnabled();
    else if (child == &mSmoothing)
        EffectDelayUtil::ChangeSmoothingEnabled(mSmoothing, mSmoothingRate);
}

// Affects only the fifth and sixth tap. Called by the constructor and again whenever the switch
// changes.
void EffectMultitapChorusDelay::ChangeEnabled()
{
    const bool six = mUseSixTaps.GetInt() == 1;
    mTaps[4].SetChildrenEnabled(six);
    mTaps[5].SetChildrenEnabled(six);
}
} // namespace Quorvane
