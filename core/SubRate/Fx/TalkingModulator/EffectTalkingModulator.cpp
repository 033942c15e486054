/*
 * Turns the talking modulator's parameters into the words its DSP block reads on each sub-rate
 * tick. The rows of kRows register and store the parameters but name no block offset, so
 * DoProcessSubRate converts them by hand: it starts the block with Initialize, chooses manual or
 * LFO control, scales the three vowels through WriteVowel and lets mLfo fill its own part. The
 * sweep mode also decides which controls are enabled, and that state is refreshed at construction
 * and whenever the mode changes.
 */
#include "SubRate/Fx/TalkingModulator/EffectTalkingModulator.h"

#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Util/FixedPoint.h"

#include <algorithm>
#include <iterator>

namespace Quorvane
{
// The range 0 to 4 has to stay equal to kNumVowels - 1, because the value is used as an index into
// kVowelNames and kVowels.
TalkingModulatorVoiceParameterDescriptor::TalkingModulatorVoiceParameterDescriptor(const char* name)
    : ScaledValueParameterDescriptor<1>(name, 0.0f, 4.0f, nullptr, true)
{
}

std::string TalkingModulatorVoiceParameterDescriptor::ConvertValueToText(const ParameterValue& value) const
{
    // The type is tested before GetInt32, so a float such as 2.5 reads as "A" and is not rounded
    // to a vowel.
    if (value.GetType() != ParameterValue::TypeInt32)
        return kVowelNames[0];
    const int vowel = value.GetInt32();
    return vowel >= 0 && vowel < kNumVowels ? kVowelNames[vowel] : "";
}

ManualVoiceControlParameterDescriptor::ManualVoiceControlParameterDescriptor(const char* name)
    : ScaledValueParameterDescriptor<1>(name, 0.0f, 100.0f, nullptr, true)
{
}

std::string ManualVoiceControlParameterDescriptor::ConvertValueToText(const ParameterValue& value) const
{
    if (value.GetType() != ParameterValue::TypeInt32)
        return "Bottom";
    const int v = value.GetInt32();
    if (v == 0)
        return "Bottom";
    // Each half of the range has 50 steps and the two numbers add up to 50: 10 gives "Bottom 40:10
    // Center", and 90 gives "Center 10:40 Top". The ends and the middle are pure voices and show
    // no ratio.
    if (v > 0 && v < 50)
        return "Bottom " + std::to_string(50 - v) + ":" + std::to_string(v) + " Center";
    if (v == 50)
        return "Center";
    if (v > 50 && v < 100)
        return "Center " + std::to_string(100 - v) + ":" + std::to_string(v - 50) + " Top";
    if (v == 100)
        return "Top";
    return "";
}

namespace EffectTalkingModulatorImpl
{
struct TalkingModulatorDescriptors
{
    TalkingModulatorSweepModeParameterDescriptor sweepMode{"Talking Modulator Sweep Mode"};
    ManualVoiceControlParameterDescriptor manualVoiceControl{"Talking Modulator Manual Voice Control"};
    TalkingModulatorVoiceParameterDescriptor voice{"Talking Modulator Voice"};
};
TalkingModulatorDescriptors* GetTalkingModulatorDescriptors()
{
    // Built on the first call, not at program start. The constinit instances below hold just a
    // lambda that calls this function, so they can be used from other static initialisers whatever
    // the order in which those run.
    static TalkingModulatorDescriptors descriptors;
    return &descriptors;
}
constinit const SharedInstance<TalkingModulatorSweepModeParameterDescriptor> kTalkingModulatorSweepMode{
    [] { return &GetTalkingModulatorDescriptors()->sweepMode; }};
constinit const SharedInstance<ManualVoiceControlParameterDescriptor> kTalkingModulatorManualVoiceControl{
    [] { return &GetTalkingModulatorDescriptors()->manualVoiceControl; }};
constinit const SharedInstance<TalkingModulatorVoiceParameterDescriptor> kTalkingModulatorVoice{
    [] { return &GetTalkingModulatorDescriptors()->voice; }};

// 1.0 in Q30, the full weight of one control source.
constexpr int32_t kTalkingModulatorSourceWeight = 0x40000000;

enum TalkingModulatorVowel
{
    // These values index kVowels and also serve as the defaults of the voice rows, so they must
    // follow the order of both kVowels and kVowelNames.
    VowelA = 0,
    VowelI = 1,
    VowelU = 2,
};
} // namespace EffectTalkingModulatorImpl

using namespace EffectTalkingModulatorImpl;

const TalkingModulatorVowelWords
    EffectTalkingModulator::kVowels[TalkingModulatorVoiceParameterDescriptor::kNumVowels] = {
        {{0x0BD70000, 0x138D0000, 0x2C8B0000, 0x3FDF0000},
         {0x20000000, 0x20000000, 0x08000000, 0x08000000}}, // A
        {{0x03FB0000, 0x29FB0000, 0x35910000, 0x46C80000},
         {0x20000000, 0x08000000, 0x20000000, 0x08000000}}, // I
        {{0x04390000, 0x0A7E0000, 0x2B120000, 0x44DD0000},
         {0x20000000, 0x10000000, 0x08000000, 0x08000000}}, // U
        {{0x078D0000, 0x23C00000, 0x32990000, 0x3DE00000},
         {0x20000000, 0x10000000, 0x10000000, 0x10000000}}, // E
        {{0x08000000, 0x0D400000, 0x23950000, 0x367A0000},
         {0x20000000, 0x0D000000, 0x10000000, 0x08000000}}, // O
};

void TalkingModulatorAudioRateParams::Initialize()
{
    // The vowels, weights and position set here are start values that DoProcessSubRate replaces in
    // the same tick. fixed104, fixed124 and fixed128 get their values nowhere else. wetGain and
    // dryGain are left as they were.
    bottom = EffectTalkingModulator::kVowels[VowelI];
    center = EffectTalkingModulator::kVowels[VowelA];
    top = EffectTalkingModulator::kVowels[VowelU];
    std::fill(std::begin(fixed104), std::end(fixed104), 0x00400000);
    voicePosition = 0;
    fixed124 = kQ31Max;
    fixed128 = 0x7E800000;
    lfoWeight = kTalkingModulatorSourceWeight;
    manualWeight = 0;
    lfo = {0x00900000, kQ31Max, 0, 0, 0};
}

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectTalkingModulator::kRows[] = {
    {EffectMember<&EffectTalkingModulator::mSweepMode>, "Sweep Mode", kTalkingModulatorSweepMode,
     static_cast<int>(TalkingModulatorSweepMode::Manual), Stored(2)},
    {EffectMember<&EffectTalkingModulator::mManualVoiceControl>, "Manual Voice Control",
     kTalkingModulatorManualVoiceControl, 50, Stored(3)},
    {EffectMember<&EffectTalkingModulator::mVoiceTop>, "Voice Top", kTalkingModulatorVoice, VowelI,
     Stored(4)},
    {EffectMember<&EffectTalkingModulator::mVoiceCenter>, "Voice Center", kTalkingModulatorVoice, VowelA,
     Stored(5)},
    {EffectMember<&EffectTalkingModulator::mVoiceBottom>, "Voice Bottom", kTalkingModulatorVoice, VowelU,
     Stored(6)},
    {EffectMember<&EffectTalkingModulator::mFormantShift>, "Formant Shift",
     PercentParameterDescriptor::SignedInstance, 0, Stored(7)},
    {EffectMember<&EffectTalkingModulator::mResonance>, "Resonance",
     PercentParameterDescriptor::UnsignedInstance, 50, Stored(8)},
};
const EffectParameterTable EffectTalkingModulator::kParameters{kRows};

EffectTalkingModulator::EffectTalkingModulator(const EffectSlotConfiguration& configuration,
                                               const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 50, FeatureAll), mLfo("LFO", 0.5f)
{
    // Registration comes first because ChangeSweepModeEnabled reads mSweepMode. The LFO has no row
    // in kRows, so it is added by hand and follows the table's parameters in the child list.
    RegisterParameters();
    AddChildObject(&mLfo);
    ChangeSweepModeEnabled();
}

EffectTalkingModulator::~EffectTalkingModulator()
{
    // mLfo is a member and is destroyed after this body has run, so it has to leave the child list
    // here.
    RemoveChildObject(GetIndexOfChildObject(&mLfo), 1, false);
}

void EffectTalkingModulator::WriteVowel(TalkingModulatorVowelWords* words, int vowel, float frequencyFactor,
                                        float levelFactor)
{
    // A vowel modulated past the list plays its last entry.
    const TalkingModulatorVowelWords& table =
        kVowels[std::clamp(vowel, 0, TalkingModulatorVoiceParameterDescriptor::kNumVowels - 1)];
    for (int i = 0; i < 4; ++i)
    {
        // A frequency factor of 5000 and a level factor of 55 return the table's words unchanged.
        // The product is formed before the division, all in single precision; another order could
        // round differently and miss the expected words.
        words->frequency[i] =
            SaturatingFloatToInt32(static_cast<float>(table.frequency[i]) * frequencyFactor / 5000.0f);
        words->level[i] = SaturatingFloatToInt32(static_cast<float>(table.level[i]) * levelFactor / 55.0f);
    }
}

void EffectTalkingModulator::DoProcessSubRate(const ModulationSourceData* data,
                                              EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<TalkingModulatorAudioRateParams*>(block);
    p->Initialize();
    const bool manual = mSweepMode.GetInt() == static_cast<int>(TalkingModulatorSweepMode::Manual);
    // Exactly one of the two weights is full and the other is zero. The mode is read without
    // modulation, so a route cannot switch the source.
    p->lfoWeight = manual ? 0 : kTalkingModulatorSourceWeight;
    p->manualWeight = manual ? kTalkingModulatorSourceWeight : 0;
    // Going through Q31 before halving caps full scale at 0x3FFFFFFF instead of 0x40000000, while
    // the middle position still gives exactly 0x20000000.
    p->voicePosition = Q30ToQ31(mManualVoiceControl.GetValueWithModulationsNormalizedQ30(data)) >> 1;

    const float shift = static_cast<float>(mFormantShift.GetValueWithModulationsQ14(data)) / 16384.0f;
    // The slopes differ by direction: +100 % gives 7000, a ratio of 1.4, and -100 % gives 1500, a
    // ratio of 0.3. Both lines meet at 5000 for no shift.
    const float frequencyFactor = shift > 0.0f ? 5000.0f + 20.0f * shift : 5000.0f + 35.0f * shift;
    const float levelFactor =
        100.0f - static_cast<float>(mResonance.GetValueWithModulationsQ14(data)) / 16384.0f;
    // The shift drops the fraction of the Q14 value, so 2.7 selects vowel 2. WriteVowel clamps
    // whatever index results.
    WriteVowel(&p->top, mVoiceTop.GetValueWithModulationsQ14(data) >> 14, frequencyFactor, levelFactor);
    WriteVowel(&p->center, mVoiceCenter.GetValueWithModulationsQ14(data) >> 14, frequencyFactor, levelFactor);
    WriteVowel(&p->bottom, mVoiceBottom.GetValueWithModulationsQ14(data) >> 14, frequencyFactor, levelFactor);
    mLfo.ProcessSubRate(data, &p->lfo);
}

void EffectTalkingModulator::Store(TavuProtocolMessage::TalkingModulatorEffect& message) const
{
    StoreParameters(message);
    // The LFO's settings live in a message of their own, outside the parameter table, so Store and
    // Recall must both handle it.
    mLfo.Store(*message.mutable_effect_own_lfo());
}

void EffectTalkingModulator::Recall(const TavuProtocolMessage::TalkingModulatorEffect& message)
{
    RecallParameters(message);
    mLfo.Recall(message.effect_own_lfo());
}

void EffectTalkingModulator::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    // No other child affects which controls are enabled.
    if (child == &mSweepMode)
        ChangeSweepModeEnabled();
}

void EffectTalkingModulator::ChangeSweepModeEnabled()
{
    switch (mSweepMode.GetInt())
    {
    case static_cast<int>(TalkingModulatorSweepMode::Manual):
        EnableManualModParameters();
        break;
    case static_cast<int>(TalkingModulatorSweepMode::Lfo):
        EnableLfoParameters();
        break;
    // An unknown mode leaves the enabled state as it was.
    default:
        break;
    }
}

void EffectTalkingModulator::EnableManualModParameters()
{
    // Enabling concerns the controls alone: DoProcessSubRate still runs the LFO in manual mode and
    // mutes it through lfoWeight.
    mManualVoiceControl.SetEnabled(true);
    mLfo.DisenableAll();
}

void EffectTalkingModulator::EnableLfoParameters()
{
    mManualVoiceControl.SetEnabled(false);
    mLfo.EnableLfo();
}
} // namespace Quorvane
