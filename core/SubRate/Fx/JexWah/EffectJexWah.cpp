/*
 * Turns the wah's parameters into the 32-byte block its audio-rate code reads. The rows of a table
 * give each parameter its name, descriptor, default and stored field, and a row with an offset and
 * a conversion also yields a 32-bit word. DoProcessSubRate has the table write those words, then
 * fills in the three switch bytes and the pedal position itself. Enablement hangs on the plain
 * "Mode" alone and is worked out at construction and again whenever that parameter changes. The
 * pedal keeps state between ticks, which enabling the effect clears.
 */
#include "SubRate/Fx/JexWah/EffectJexWah.h"

#include "SubRate/Components/RQ1Descriptors/RQ1VoiceModelParameterDescriptors.h"

#include <algorithm>

namespace Quorvane
{
namespace EffectJexWahImpl
{
using JexWahBlock = JexWahAudioRateParams;

// Being constinit, the handle needs no start-up code, so static tables can refer to it in whatever
// order they are built; the descriptor itself is made on the lambda's first call.
constinit const SharedInstance<EffectJexWah::TypeParameterDescriptor> kJexWahType{
    []
    {
        static EffectJexWah::TypeParameterDescriptor descriptor{"JEX Wah Type"};
        return &descriptor;
    }};
constinit const SharedInstance<EffectJexWah::ModeParameterDescriptor> kJexWahMode{
    []
    {
        static EffectJexWah::ModeParameterDescriptor descriptor{"JEX Wah Mode"};
        return &descriptor;
    }};
constinit const SharedInstance<EffectJexWah::AutoPolarityParameterDescriptor> kJexWahAutoPolarity{
    []
    {
        static EffectJexWah::AutoPolarityParameterDescriptor descriptor{"JEX Wah Auto Polarity"};
        return &descriptor;
    }};

// The coefficient falls linearly from `atZero` by `slope` over the knob; the
// product of the (negative) slope is taken in 64 bits, shifted arithmetically.
int32_t FallingFrequencyWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data,
                             int32_t atZero, int32_t slope)
{
    // At n = 2^29 (half the knob) the open slope gives -73232161.5, which the shift rounds down to
    // -73232162, so the word is 2055939873.
    const int64_t n = parameter.GetValueWithModulationsNormalizedQ30(data);
    return static_cast<int32_t>(atZero + ((n * slope) >> 30));
}

int32_t OpenFrequencyWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return FallingFrequencyWord(parameter, data, 2129172035, -146464323);
}

int32_t ClosedFrequencyWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // The span is about a fiftieth of the open one: the word runs from 2145851161 down to
    // 2142878976.
    return FallingFrequencyWord(parameter, data, 2145851161, -2972185);
}

// The follower's attack rate, steepest near 0: 3088128 at 0, 77056 at 100.
int32_t AutoAttackWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    const float x = static_cast<float>(parameter.GetValueWithModulationsNormalizedQ30(data)) / 1073741824.0f;
    // Squaring the remaining travel bends the curve: at x = 0.5, rest squared is 0.25, so 0.75 of
    // the span is gone and the rate is 829824.
    const float rest = 1.0f - x;
    return static_cast<int32_t>(3088128.0f + (1.0f - rest * rest) * -3011072.0f);
}

// A two-entry list as its block byte: the plain value without routes, else
// the modulated value rounded halves away from zero, kept in the list.
uint8_t SwitchByte(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return static_cast<uint8_t>(std::clamp(parameter.GetValueWithModulations(data), 0, 1));
}

constexpr int kJexWahOpenFrequency = offsetof(JexWahBlock, openFrequency);
constexpr int kJexWahClosedFrequency = offsetof(JexWahBlock, closedFrequency);
constexpr int kJexWahAutoSensitivity = offsetof(JexWahBlock, autoSensitivity);
constexpr int kJexWahAutoAttack = offsetof(JexWahBlock, autoAttack);
} // namespace EffectJexWahImpl

using namespace EffectJexWahImpl;

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectJexWah::kRows[] = {
    {EffectMember<&EffectJexWah::mType>, "Type", kJexWahType, JexWahBlock::R540, Stored(2)},
    {EffectMember<&EffectJexWah::mOpenFrequency>, "Open Frequency",
     RQ1VoiceModelParameterDescriptors::EffectKnobInstance, 36, Stored(3), kJexWahOpenFrequency,
     &OpenFrequencyWord},
    {EffectMember<&EffectJexWah::mClosedFrequency>, "Closed Frequency",
     RQ1VoiceModelParameterDescriptors::EffectKnobInstance, 40, Stored(4), kJexWahClosedFrequency,
     &ClosedFrequencyWord},
    {EffectMember<&EffectJexWah::mMode>, "Mode", kJexWahMode, JexWahBlock::Auto, Stored(5)},
    {EffectMember<&EffectJexWah::mManual>, "Manual", ExpressionParameterDescriptor::Instance, 84, Stored(6)},
    {EffectMember<&EffectJexWah::mManualModulationMode>, "Manual Modulation Mode",
     ExpressionModulationModeParameterDescriptor::Instance,
     static_cast<int>(ExpressionModulationMode::Overwrite), Stored(10)},
    {EffectMember<&EffectJexWah::mAutoSensitivity>, "Auto Sensitivity",
     RQ1VoiceModelParameterDescriptors::EffectKnobInstance, 18, Stored(7), kJexWahAutoSensitivity,
     &EffectWord::DoubledQ31},
    {EffectMember<&EffectJexWah::mAutoAttack>, "Auto Attack",
     RQ1VoiceModelParameterDescriptors::EffectKnobInstance, 9, Stored(8), kJexWahAutoAttack, &AutoAttackWord},
    {EffectMember<&EffectJexWah::mAutoPolarity>, "Auto Polarity", kJexWahAutoPolarity, JexWahBlock::Up,
     Stored(9)},
};
const EffectParameterTable EffectJexWah::kParameters{kRows};

// mPedal is declared after the two parameters it is given, so both are already constructed here.
EffectJexWah::EffectJexWah(const EffectSlotConfiguration& configuration, const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll),
      mPedal(mManual, mManualModulationMode)
{
    RegisterParameters();
    // "Mode" starts as "Auto", so this leaves "Manual" and its modulation mode disabled from the
    // start.
    UpdateParameterEnables();
}

void EffectJexWah::DoEnable()
{
    mPedal.Reset();
}

// The switches are single bytes, which a table word of 32 bits would overrun, and the pedal
// position depends on two parameters plus kept state, so no single row could make it. Every field
// is written in both modes.
void EffectJexWah::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<JexWahBlock*>(block);
    WriteParameterWords(data, block);
    p->pedalType = SwitchByte(mType, data);
    p->mode = SwitchByte(mMode, data);
    p->autoPolarity = SwitchByte(mAutoPolarity, data);
    p->pedalPosition = mPedal.GetValueQ31(data);
}

void EffectJexWah::Recall(const TavuProtocolMessage::JexWahEffect& message)
{
    RecallParameters(message);
    // A missing field reads as a plain default number, so its presence is passed on separately.
    // This comes after the table's recall so that the choice made for a message without the mode
    // stands.
    mPedal.RecallMode(message.has_manual_modulation_mode());
}

void EffectJexWah::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    if (child == &mMode)
        UpdateParameterEnables();
}

void EffectJexWah::UpdateParameterEnables()
{
    // A route on "Mode" moves the block's mode byte but not this value, so enablement stays put
    // while the mode is modulated.
    const bool manual = mMode.GetInt() == JexWahBlock::Manual;
    mManual.SetEnabled(manual);
    mManualModulationMode.SetEnabled(manual);
    mAutoSensitivity.SetEnabled(!manual);
    mAutoAttack.SetEnabled(!manual);
    mAutoPolarity.SetEnabled(!manual);
}
} // namespace Quorvane
