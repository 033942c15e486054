/*
 * Turns the scratch effect's parameters into the 64-byte block of words that its DSP reads. The
 * row table gives each parameter its name, default and stored field, and gives three of them a
 * block offset and a conversion as well. DoProcessSubRate works out the words that a single row
 * can't supply: those that select a mode, compare two parameters or come in pairs. The record gate
 * follows either the input level or a modulation source, and the envelope selector picks between
 * them in the block and, through HandleChildValueChanged, decides which controls are enabled.
 */
#include "SubRate/Fx/Scratch/EffectScratch.h"

#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "SubRate/Fx/EffectTriggerGate.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
// Named, as in every effect source: the effects compile in batches.
namespace EffectScratchImpl
{
struct ScratchDescriptors
{
    ScratchEnvelopeSelectParameterDescriptor envelopeSelect{"Scratch Envelope Select"};
    ScratchDirectMixParameterDescriptor directMix{"Scratch Direct Mix"};
    ScaledValueParameterDescriptor<1> threshold{"Record Gate Mod. Threshold", 0.0f, 100.0f, nullptr, true};
};
// Builds the descriptors on the first call and not at program start, so static tables in other
// source files can't reach them before they exist.
ScratchDescriptors* GetScratchDescriptors()
{
    static ScratchDescriptors descriptors;
    return &descriptors;
}
// constinit makes this wrapper ready before any dynamic initialiser runs, so kRows can refer to
// it; the lambda only fetches the descriptor later.
constinit const SharedInstance<ScratchEnvelopeSelectParameterDescriptor> kScratchEnvelopeSelect{
    [] { return &GetScratchDescriptors()->envelopeSelect; }};
constinit const SharedInstance<ScratchDirectMixParameterDescriptor> kScratchDirectMix{
    [] { return &GetScratchDescriptors()->directMix; }};
constinit const SharedInstance<ScaledValueParameterDescriptor<1>> kScratchThreshold{
    [] { return &GetScratchDescriptors()->threshold; }};

// The open word is just under half of Q31 full scale, unlike the selector words, which use full
// scale; a closed gate writes 0.
constexpr EffectTriggerGate kScratchGate{0x3FFFFFFF};

// 1 - percent / 100 in Q31.
int32_t ScratchManualWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // 1638400 is 100 * 16384, so one division takes Q14 percent to a fraction: 50 % arrives as
    // 819200 and gives 0.5, hence the word 0x40000000.
    const float m = static_cast<float>(parameter.GetValueWithModulationsQ14(data)) / 1638400.0f;
    // At 0 % the value is 1.0, one step beyond the largest Q31 number, and the word ends up as
    // 0x7FFFFFFF; at 100 % it is 0.
    return EffectFixedPoint::FloatToFixed(1.0f - m, 31);
}

// Adapts the static conversion to the signature the row table calls, adding the modulations before
// the Q14 value is converted.
int32_t ScratchInputThresholdWord(const ModulatableIntParameterBase& parameter,
                                  const ModulationSourceData* data)
{
    return EffectScratch::InputThresholdWord(parameter.GetValueWithModulationsQ14(data));
}

int32_t ScratchRecordResponseWord(const ModulatableIntParameterBase& parameter,
                                  const ModulationSourceData* data)
{
    return EffectScratch::RecordResponseWord(parameter.GetValueWithModulationsQ14(data));
}

// Offsets for the rows below. They follow the struct, whose static_asserts stop the build if a
// field moves away from the layout the DSP expects.
constexpr int kScratchManual = offsetof(ScratchAudioRateParams, manual);
constexpr int kScratchInputThreshold = offsetof(ScratchAudioRateParams, inputThreshold);
constexpr int kScratchRecordResponse = offsetof(ScratchAudioRateParams, recordResponse);
} // namespace EffectScratchImpl

using namespace EffectScratchImpl;

// {member, name, descriptor, default, stored field, block offset, conversion, enablement}
const EffectParameterRow EffectScratch::kRows[] = {
    {EffectMember<&EffectScratch::mEnvelopeSelect>, "Rec Gate Envelope Select", kScratchEnvelopeSelect,
     ScratchEnvelopeInput, Stored(2)},
    {EffectMember<&EffectScratch::mModulationStatus>, "Rec Gate Modulation Status",
     BoolParameterDescriptor::NonModulatableInstance, 0, NotStored(), EffectParameterRow::kNoWord, nullptr,
     Object::Disabled},
    {EffectMember<&EffectScratch::mModulationSource>, "Rec Gate Modulation Source", {}, 0, Stored(9)},
    {EffectMember<&EffectScratch::mModulationThreshold>, "Rec Gate Modulation Threshold", kScratchThreshold,
     50, Stored(3)},
    {EffectMember<&EffectScratch::mInputThreshold>, "Rec Gate Input Threshold",
     FuzzyThresholdParameterDescriptor::instance, 50, Stored(4), kScratchInputThreshold,
     &ScratchInputThresholdWord},
    {EffectMember<&EffectScratch::mRecordResponse>, "Rec Response",
     PercentParameterDescriptor::UnsignedInstance, 10, Stored(5), kScratchRecordResponse,
     &ScratchRecordResponseWord},
    {EffectMember<&EffectScratch::mManual>, "Scratch Manual", PercentParameterDescriptor::UnsignedInstance,
     50, Stored(6), kScratchManual, &ScratchManualWord},
    {EffectMember<&EffectScratch::mPlaybackResponse>, "Playback Response",
     PercentParameterDescriptor::UnsignedInstance, 50, Stored(7)},
    {EffectMember<&EffectScratch::mDirectMix>, "Direct Mix", kScratchDirectMix, ScratchDirectMixAlwaysOn,
     Stored(8)},
};
// Recalled with the manual control first and the selection before its mode.
constexpr uint8_t kScratchRecallOrder[] = {6, 2, 3, 0, 4, 5, 7, 8, 1};
// The recall order holds indices into kRows, each of the nine rows once, so inserting or moving a
// row means renumbering it too.
const EffectParameterTable EffectScratch::kParameters{kRows, kScratchRecallOrder};

EffectScratch::EffectScratch(const EffectSlotConfiguration& configuration, const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll),
      mModulationSource("Rec Gate Modulation Source", configuration.SlotModulationContext(), -1)
{
    // Registration comes first because ChangeEnabled reads the envelope selector, whose default is
    // supplied by its row.
    RegisterParameters();
    ChangeEnabled();
    mModulationStatus.SetEnabled(false);
}

// Members are destroyed after this body but before the base class, so without the call the base
// would still list children that are already gone.
EffectScratch::~EffectScratch()
{
    // Every child is a member: unlink them while they exist.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

int32_t EffectScratch::InputThresholdWord(int32_t thresholdQ14)
{
    const float t = static_cast<float>(thresholdQ14) / 16384.0f;
    // A threshold of 0 gives 2^31, which doesn't fit and saturates to 0x7FFFFFFF. 50 gives
    // 1095605120 and 100 gives 43726592, both rounded to float precision, so a higher threshold
    // means a lower word.
    return SaturatingFloatToInt32(2147483648.0f - 21037570.0f * t);
}

int32_t EffectScratch::RecordResponseWord(int32_t responseQ14)
{
    // The curve steps down by 120 at 40 %.
    const float r = static_cast<float>(responseQ14) / 16384.0f;
    // 10 % gives 32749, or 0x7FED0000 in 16.16. 39 % gives 32720, while 40 % already takes the
    // steeper branch and gives 32599.
    return EffectFixedPoint::FloatToFixed(r < 40.0f ? 32759.0f - r : 32719.0f - 3.0f * r, 16);
}

void EffectScratch::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<ScratchAudioRateParams*>(block);
    // These words depend on no parameter, yet they are written on every call so that nothing
    // relies on what the block held before.
    p->fixed8 = 0x40000000;
    p->fixed28 = 0x0CCC0000;
    p->fixed32 = 0x06660000;
    p->fixed48 = 0x7FC00000;
    WriteParameterWords(data, block);

    // 819200 is 50 * 16384, so the default of 50 % becomes 1.0 and 100 % becomes 2.0. The default
    // therefore gives 32751 and 32639, or 0x7FEF0000 and 0x7F7F0000.
    const float playback = static_cast<float>(mPlaybackResponse.GetValueWithModulationsQ14(data)) / 819200.0f;
    p->playbackResponseA = EffectFixedPoint::FloatToFixed(32767.0f - 16.0f * playback, 16);
    p->playbackResponseB = EffectFixedPoint::FloatToFixed(32767.0f - 128.0f * playback, 16);

    // A value outside the list keeps the starting words.
    const int envelope = mEnvelopeSelect.GetInt();
    // Exactly one of the two gate selectors is at full scale; a value outside the list counts as
    // "Input".
    p->inputGate = envelope == ScratchEnvelopeModulationSource ? 0 : kQ31Max;
    p->modulationGate = envelope == ScratchEnvelopeModulationSource ? kQ31Max : 0;

    // In either mode the status follows the source.
    const bool open = EffectTriggerGate::IsAbove(mModulationSource, mModulationThreshold, data);
    p->modulationGateOpen = open ? kScratchGate.openWord : 0;
    EffectTriggerGate::Publish(mModulationStatus, open);

    // Likewise: the starting words are those of "Cross Fade".
    const int mix = mDirectMix.GetInt();
    // "Always Off" is the case where both words are 0; no setting raises both.
    p->crossFade = mix == ScratchDirectMixAlwaysOn || mix == ScratchDirectMixAlwaysOff ? 0 : kQ31Max;
    p->alwaysOn = mix == ScratchDirectMixAlwaysOn ? kQ31Max : 0;
}

void EffectScratch::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    if (child == &mEnvelopeSelect)
        ChangeEnabled();
}

void EffectScratch::ChangeEnabled()
{
    // An unknown selector value leaves the three controls as they were, where DoProcessSubRate
    // would treat it as "Input".
    const int envelope = mEnvelopeSelect.GetInt();
    if (envelope != ScratchEnvelopeModulationSource && envelope != ScratchEnvelopeInput)
        return;
    const bool modulation = envelope == ScratchEnvelopeModulationSource;
    mModulationSource.SetEnabled(modulation);
    mModulationThreshold.SetEnabled(modulation);
    mInputThreshold.SetEnabled(!modulation);
}
} // namespace Quorvane
