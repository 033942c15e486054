/*
 * Turns the auto reverse's parameters into the words its DSP reads on a sub-rate tick. A row table
 * gives each parameter its name, descriptor, default and stored field; two rows also name a
 * conversion that WriteParameterWords uses to fill their words. DoProcessSubRate writes the fixed
 * words and those that depend on several parameters or on the modulation source, and reports the
 * gate through a status parameter. The envelope selection decides which threshold controls are
 * enabled, both at construction and whenever it changes.
 */
#include "SubRate/Fx/AutoReverse/EffectAutoReverse.h"

#include "Parameter/Descriptors/DelayTimeParameterDescriptor.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
// Named, as in every effect source: the effects compile in batches.
namespace EffectAutoReverseImpl
{
using AutoReverseMessage = TavuProtocolMessage::AutoReverseEffect;

// Each row ties the value used in code to the shown name and to the protobuf number, so the stored
// number does not depend on the list order.
constexpr StringListTable<AutoReverseMessage::EnvelopeSelect, EffectAutoReverse::EnvelopeSelect, 2>
    kAutoReverseEnvelopeSelectList{{
        {EffectAutoReverse::EnvelopeModulationSource, "Modulation Source",
         AutoReverseMessage::ENVELOPE_MANUAL},
        {EffectAutoReverse::EnvelopeInput, "Input", AutoReverseMessage::ENVELOPE_INPUT},
    }};
constexpr StringListTable<AutoReverseMessage::Mode, EffectAutoReverse::ReverseMode, 2> kAutoReverseModeList{{
    {EffectAutoReverse::ModeSingle, "Single", AutoReverseMessage::MODE_SINGLE},
    {EffectAutoReverse::ModeMulti, "Multi", AutoReverseMessage::MODE_MULTI},
}};
constexpr StringListTable<AutoReverseMessage::DirectMix, EffectAutoReverse::DirectMix, 3>
    kAutoReverseDirectMixList{{
        {EffectAutoReverse::MixAlwaysOn, "Always On", AutoReverseMessage::MIX_ALWAYS_ON},
        {EffectAutoReverse::MixAlwaysOff, "Always Off", AutoReverseMessage::MIX_ALWAYS_OFF},
        {EffectAutoReverse::MixCrossFade, "Cross Fade", AutoReverseMessage::MIX_CROSS_FADE},
    }};

struct AutoReverseDescriptors
{
    StringListParameterDescriptor<kAutoReverseEnvelopeSelectList> envelopeSelect{
        "Auto Reverse Envelope Select"};
    StringListParameterDescriptor<kAutoReverseModeList> mode{"Auto Reverse Mode"};
    StringListParameterDescriptor<kAutoReverseDirectMixList> directMix{"Auto Reverse Direct Mix"};
    // 10000 units make one second, so the range is 200 to 26400 units and the default of 26400 is
    // its top.
    DelayTimeParameterDescriptor<10000> time{"Auto Reverse Time", 0.02f, 2.64f};
    ScaledValueParameterDescriptor<1> recordGateThreshold{"Record Gate Threshold", 0.0f, 100.0f, nullptr,
                                                          true};
};

// Built on first use and shared by every instance.
AutoReverseDescriptors* GetAutoReverseDescriptors()
{
    // A function-local static is initialised once, even if several threads make the first call
    // together.
    static AutoReverseDescriptors descriptors;
    return &descriptors;
}

// constinit rejects any initialiser that would run at start-up, so these holders are ready before
// dynamic initialisation. The return type is spelled out because the lambda hands back a base
// pointer, and a lambda converts only to a function pointer with its own return type.
constinit const SharedInstance<FixedStringListParameterDescriptor> kEnvelopeSelect{
    []() -> FixedStringListParameterDescriptor* { return &GetAutoReverseDescriptors()->envelopeSelect; }};
constinit const SharedInstance<FixedStringListParameterDescriptor> kMode{
    []() -> FixedStringListParameterDescriptor* { return &GetAutoReverseDescriptors()->mode; }};
constinit const SharedInstance<FixedStringListParameterDescriptor> kDirectMix{
    []() -> FixedStringListParameterDescriptor* { return &GetAutoReverseDescriptors()->directMix; }};
constinit const SharedInstance<DelayTimeParameterDescriptor<10000>> kTime{
    [] { return &GetAutoReverseDescriptors()->time; }};
constinit const SharedInstance<ScaledValueParameterDescriptor<1>> kRecordGateThreshold{
    [] { return &GetAutoReverseDescriptors()->recordGateThreshold; }};

// Has the signature the row table expects of a conversion and passes on the modulated value in
// Q14.
int32_t ResponseWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectAutoReverse::ResponseCoefficient(parameter.GetValueWithModulationsQ14(data));
}

int32_t SingleModeWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // "Single" is flagged with 0x40000000, unlike the other switches of this block, which use
    // kQ31Max.
    return parameter.GetValueWithModulations(data) == EffectAutoReverse::ModeSingle ? 0x40000000 : 0;
}

constexpr int kResponseOffset = offsetof(AutoReverseAudioRateParams, responseCoefficient);
constexpr int kSingleModeOffset = offsetof(AutoReverseAudioRateParams, singleMode);
} // namespace EffectAutoReverseImpl

using namespace EffectAutoReverseImpl;

// {member, name, descriptor, default, stored field, block offset, conversion, enablement}
const EffectParameterRow EffectAutoReverse::kRows[] = {
    {EffectMember<&EffectAutoReverse::mEnvelopeSelect>, "Rec Gate Envelope Select", kEnvelopeSelect, 1,
     Stored(2)},
    {EffectMember<&EffectAutoReverse::mModulationStatus>, "Rec Gate Modulation Status",
     BoolParameterDescriptor::NonModulatableInstance, 0, NotStored(), EffectParameterRow::kNoWord, nullptr,
     Disabled},
    {EffectMember<&EffectAutoReverse::mModulationSource>, "Rec Gate Modulation Source", {}, 0, Stored(9)},
    {EffectMember<&EffectAutoReverse::mModulationThreshold>, "Rec Gate Modulation Threshold",
     kRecordGateThreshold, 50, Stored(3)},
    {EffectMember<&EffectAutoReverse::mInputThreshold>, "Rec Gate Input Threshold",
     FuzzyThresholdParameterDescriptor::instance, 50, Stored(4)},
    {EffectMember<&EffectAutoReverse::mResponse>, "Control Response",
     PercentParameterDescriptor::UnsignedInstance, 10, Stored(5), kResponseOffset, &ResponseWord},
    {EffectMember<&EffectAutoReverse::mReverseMode>, "Reverse Mode", kMode, ModeSingle, Stored(6),
     kSingleModeOffset, &SingleModeWord},
    {EffectMember<&EffectAutoReverse::mReverseTime>, "Reverse Time", kTime, 26400, Stored(7)},
    {EffectMember<&EffectAutoReverse::mDirectMix>, "Direct Mix", kDirectMix, MixAlwaysOn, Stored(8)},
};
// Only Control Response and Reverse Mode carry a block offset; the other rows' values reach the
// block through DoProcessSubRate. Stored field numbers do not follow row order (the modulation
// source is 9), so rows cannot be renumbered by position.
const EffectParameterTable EffectAutoReverse::kParameters{kRows};

EffectAutoReverse::EffectAutoReverse(const EffectSlotConfiguration& configuration, const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll),
      mModulationSource("Rec Gate Modulation Source", configuration.SlotModulationContext(), -1)
{
    // Enablement is derived from the envelope selection, so the rows are registered first. The
    // explicit call gives a new effect the right state before any child has changed.
    RegisterParameters();
    ChangeEnabled();
}

int32_t EffectAutoReverse::ResponseCoefficient(int32_t responseQ14)
{
    // y counts in steps of 1/32768, and the factor 65536 lifts it to Q31. The default of 10 gives
    // 32759 - 10 = 32749, a word of 2146238464. Just below 40 the first segment nears 32719, while
    // at 40 the second starts at 32599.
    const float r = static_cast<float>(responseQ14) / 16384.0f;
    // The two segments do not meet at 40; the DSP expects the step.
    const double y = r < 40.0f ? 32759.0 - static_cast<double>(r) : 32719.0 - 3.0 * static_cast<double>(r);
    return SaturatingFloatToInt32(static_cast<float>(y) * 65536.0f);
}

int32_t EffectAutoReverse::InputThresholdLevel(int32_t thresholdQ14)
{
    // The level falls as the percentage rises: 50 gives about 1095605000 and 100 about 43727000.
    // At 0 the sum is 2^31, one above the int32_t range, so the saturating conversion is needed to
    // get 0x7FFFFFFF.
    const float t = static_cast<float>(thresholdQ14) / 16384.0f;
    return SaturatingFloatToInt32(2147483648.0f + t * -21037570.0f);
}

void EffectAutoReverse::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<AutoReverseAudioRateParams*>(block);
    p->fixed8 = 0x40000000;
    p->fixed12 = 0;
    p->fixed20 = 0x7F000000;
    p->fixed36 = 0x0CCC0000;
    p->fixed40 = 0x06660000;
    p->fixed64 = 2720;
    WriteParameterWords(data, block);

    // Exactly one of the two envelope words is on.
    const bool input = mEnvelopeSelect.GetInt() == EnvelopeInput;
    p->inputEnvelope = input ? kQ31Max : 0;
    p->modulationEnvelope = input ? 0 : kQ31Max;
    p->inputThreshold =
        input ? InputThresholdLevel(mInputThreshold.GetValueWithModulationsQ14(data)) : 0x40000000;

    // The gate is evaluated whichever envelope is selected.
    bool open = false;
    // Selection 0 means no source: the gate stays closed and no source is read.
    if (mModulationSource.GetInt() != 0)
    {
        // Dividing the Q14 percentage by 100 brings it to the source's scale: 50 is 819200, which
        // becomes 8192, or 0.5. The comparison is strict, so a source resting at 0 does not open
        // the gate even with a threshold of 0.
        const int threshold = mModulationThreshold.GetValueWithModulationsQ14(data) / 100;
        open = mModulationSource.GetCurrentSource()->GetValueQ14(data) > threshold;
    }
    p->modulationGate = open ? kQ31Max : 0;
    // Written only when the gate flips, so a steady gate does not cause a value change on each
    // tick.
    if (mModulationStatus.GetBool() != open)
        mModulationStatus.SetValue(ParameterValue(open ? 1 : 0), ChangeTypeInternal, false);

    // The default 2.64 s is 126720 samples at 48 kHz. "Multi" cuts that to 63360, and the word is
    // the remainder up to 0x7FFFFFFF, so a longer reverse gives a smaller word.
    int32_t samples =
        EffectFixedPoint::SampleCountFromTimeQ14(mReverseTime.GetValueWithModulationsQ14(data), 10000);
    if (mReverseMode.GetInt() != ModeSingle && samples > kMultiModeMaxSamples)
        samples = kMultiModeMaxSamples;
    p->reverseLength = kQ31Max - samples;

    // "Always Off" has no word of its own; it is the state with both words at 0.
    const int mix = mDirectMix.GetInt();
    p->directAlwaysOn = mix == MixAlwaysOn ? kQ31Max : 0;
    p->crossFade = mix == MixCrossFade ? kQ31Max : 0;
}

void EffectAutoReverse::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    // No other parameter affects enablement, so other changes are ignored.
    if (child == &mEnvelopeSelect)
        ChangeEnabled();
}

void EffectAutoReverse::ChangeEnabled()
{
    const bool input = mEnvelopeSelect.GetInt() == EnvelopeInput;
    mInputThreshold.SetEnabled(input);
    mModulationSource.SetEnabled(!input);
    mModulationThreshold.SetEnabled(!input);
}

} // namespace Quorvane
