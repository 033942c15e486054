/*
 * Turns the frequency shifter's parameters into its audio-rate block. The table ties each
 * parameter to its stored field and gives six of them a block word and a conversion, which
 * WriteParameterWords applies. The cutoff and the output select have no offset in the table, so
 * DoProcessSubRate fills in their parts itself. The LFO is a child outside the table: it is added,
 * processed, stored and recalled by hand next to the table's parameters.
 */
#include "SubRate/Fx/FrequencyShifter/EffectFrequencyShifter.h"

#include "Parameter/Descriptors/DelayTimeParameterDescriptor.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
using FrequencyShifterMessage = TavuProtocolMessage::FrequencyShifterEffect;

// Named, as in every effect source: the effects compile in batches.
namespace EffectFrequencyShifterImpl
{
// Each entry joins the runtime value, its text and the value in the stored message. A new entry
// also needs the count of 2 raised.
constexpr StringListTable<FrequencyShifterMessage::OutputSelect, OutputSelect, 2> kOutputSelectList{{
    {OutputSelectPreDelay, "Pre-Delay", FrequencyShifterMessage::OUTPUT_SELECT_PRE_DELAY},
    {OutputSelectPostDelay, "Post-Delay", FrequencyShifterMessage::OUTPUT_SELECT_POST_DELAY},
}};
using OutputSelectParameterDescriptor = StringListParameterDescriptor<kOutputSelectList>;

// The template argument is the number of steps per unit. The shift counts tenths of a hertz (1300
// is 130 Hz), the cutoff whole hertz, and the delay milliseconds up to 2730.
struct FrequencyShifterDescriptors
{
    OutputSelectParameterDescriptor outputSelect{"Frequency Shifter Output Select"};
    LinearFrequencyParameterDescriptor<10> shift{"Frequency Shifter Frequency Shift", -6000.0f, 6000.0f,
                                                 true};
    LinearFrequencyParameterDescriptor<1> hpfCutoff{"Frequency Shifter Hpf Cutoff", 20.0f, 11900.0f, true};
    DelayTimeParameterDescriptor<1000> delayTime{"Frequency Shifter Delay Time", 0.0f, 2.73f};
    PercentParameterDescriptor highDamp{"Frequency Shifter High Damp", 0.0f, 99.0f, true};
};
// Built on first use and shared by every instance.
FrequencyShifterDescriptors* GetFrequencyShifterDescriptors()
{
    static FrequencyShifterDescriptors descriptors;
    return &descriptors;
}
// constinit rejects a handle that would need code at start-up; the lambda, and with it the
// descriptor, runs only on use.
constinit const SharedInstance<OutputSelectParameterDescriptor> kOutputSelect{
    [] { return &GetFrequencyShifterDescriptors()->outputSelect; }};
constinit const SharedInstance<LinearFrequencyParameterDescriptor<10>> kShift{
    [] { return &GetFrequencyShifterDescriptors()->shift; }};
constinit const SharedInstance<LinearFrequencyParameterDescriptor<1>> kHpfCutoff{
    [] { return &GetFrequencyShifterDescriptors()->hpfCutoff; }};
constinit const SharedInstance<DelayTimeParameterDescriptor<1000>> kDelayTime{
    [] { return &GetFrequencyShifterDescriptors()->delayTime; }};
constinit const SharedInstance<PercentParameterDescriptor> kHighDamp{
    [] { return &GetFrequencyShifterDescriptors()->highDamp; }};

// The rounded percentage / 100 in Q31.
int32_t HighDampingWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // The value is a whole percentage before the division, so modulation moves this word in steps
    // of 1 %. The range ends at 99, which keeps the factor below 1.
    return EffectFixedPoint::FloatToFixed(
        static_cast<float>(parameter.GetValueWithModulations(data)) / 100.0f, 31);
}

// Tenths of a hertz, rounded, as a fraction of the Nyquist frequency in Q31.
int32_t NyquistFractionWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    const float hz = static_cast<float>(parameter.GetValueWithModulations(data)) / 10.0f;
    // Nyquist is half the sample rate, hence the doubling: 1300 is 130 Hz and gives 260 / 48000,
    // about 0.0054. The ends of the range, -6000 and 6000 Hz, give -0.25 and 0.25, so the word
    // stays far from overflow and keeps its sign.
    return EffectFixedPoint::FloatToFixed(hz * 2.0f / EffectFixedPoint::kSampleRate, 31);
}

// Samples at 48 kHz with 14 fraction bits.
int32_t DelayWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // 100 ms are 4800 samples, or 78643200 with the fraction bits. The longest delay, 2.73 s, is
    // 131040 samples, just under the 131072 at which 14 fraction bits would no longer fit in an
    // int32_t. A longer range would need another format.
    return EffectFixedPoint::FloatToFixed(
        EffectFixedPoint::SamplesFromTimeQ14(parameter.GetValueWithModulationsQ14(data), 1000), 14);
}

using Block = FrequencyShifterAudioRateParams;
constexpr int kInputLevel = offsetof(Block, inputLevel);
constexpr int kFeedback = offsetof(Block, feedback);
constexpr int kHighDamping = offsetof(Block, highDamping);
constexpr int kLfoDepth = offsetof(Block, lfoDepth);
constexpr int kFrequencyShift = offsetof(Block, frequencyShift);
constexpr int kDelay = offsetof(Block, delay);
} // namespace EffectFrequencyShifterImpl

using namespace EffectFrequencyShifterImpl;

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectFrequencyShifter::kRows[] = {
    {EffectMember<&EffectFrequencyShifter::mInputTrim>, "Input Trim", VolumeParameterDescriptor::Instance, 0,
     Stored(2), kInputLevel, &EffectWord::LevelQ31},
    {EffectMember<&EffectFrequencyShifter::mHighDamping>, "High Damping", kHighDamp, 15, Stored(9),
     kHighDamping, &HighDampingWord},
    {EffectMember<&EffectFrequencyShifter::mHpfCutoff>, "HPF Cutoff Frequency", kHpfCutoff, 320, Stored(5)},
    {EffectMember<&EffectFrequencyShifter::mFrequencyShift>, "Frequency Shift", kShift, 1300, Stored(3),
     kFrequencyShift, &NyquistFractionWord},
    {EffectMember<&EffectFrequencyShifter::mLfoDepth>, "LFO Depth", kShift, 0, Stored(4), kLfoDepth,
     &NyquistFractionWord},
    {EffectMember<&EffectFrequencyShifter::mDelayTime>, "Delay Time", kDelayTime, 100, Stored(6), kDelay,
     &DelayWord},
    {EffectMember<&EffectFrequencyShifter::mFeedback>, "Delay Feedback",
     PercentParameterDescriptor::SignedInstance, 0, Stored(8), kFeedback, &EffectWord::Q31},
    {EffectMember<&EffectFrequencyShifter::mOutputSelect>, "Output Select", kOutputSelect,
     OutputSelectPreDelay, Stored(7)},
};
// Common, then the fields 2 to 9 in the order of the message.
const uint8_t EffectFrequencyShifter::kRecallOrder[] = {0, 3, 4, 2, 5, 7, 6, 1};
// The order holds row indexes, not field numbers: its second entry, 3, is the row of "Frequency
// Shift", stored in field 3, while "High Damping" is row 1 but field 9. Moving a row means
// renumbering.
const EffectParameterTable EffectFrequencyShifter::kParameters{kRows, kRecallOrder};

EffectFrequencyShifter::EffectFrequencyShifter(const EffectSlotConfiguration& configuration,
                                               const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll), mLfo("LFO", 0.5f, 0, 0)
{
    RegisterParameters();
    // The table knows nothing of the LFO, so it has to join the children separately.
    AddChildObject(&mLfo);
}

// The index is looked up, so the removal does not depend on how many children come before the LFO.
EffectFrequencyShifter::~EffectFrequencyShifter()
{
    // The LFO is a member: it leaves the child list before it goes.
    RemoveChildObject(GetIndexOfChildObject(&mLfo), 1, false);
}

const LinearFrequencyParameterDescriptor<10>& EffectFrequencyShifter::GetFrequencyShiftDescriptor()
{
    // This may be the first use and then builds the whole set. The reference stays valid
    // afterwards, since the set is a function's static.
    return kShift.Get();
}

void EffectFrequencyShifter::DoProcessSubRate(const ModulationSourceData* data,
                                              EffectBaseAudioRateParams* block)
{
    // The block passed in must really be this effect's, with room for all 164 bytes, as everything
    // below writes through this type.
    auto* p = reinterpret_cast<FrequencyShifterAudioRateParams*>(block);
    WriteParameterWords(data, block);

    // The high-pass as the sections of a lowpass mirrored at 12 kHz.
    const float prototype = 12000.0f - static_cast<float>(mHpfCutoff.GetValueWithModulations(data));
    // The prototype falls as the cutoff rises: 320 Hz gives 11680. The cutoff range of 20 to 11900
    // keeps it between 11980 and 100 Hz, so it never reaches 0.
    const EQUtil::ChebyshevLowpass8 lowpass = EQUtil::CalculateChebyshevLowpass8(prototype);
    // An eighth-order filter is four second-order sections, as many as the block holds.
    for (int k = 0; k < 4; ++k)
        p->sections[k] = lowpass.sections[k];

    // GetInt reads the setting without modulation, unlike the cutoff above. Only this one byte is
    // written, not the three after it.
    p->preDelay = mOutputSelect.GetInt() == OutputSelectPreDelay ? 1 : 0;
    // The LFO fills the rest of the block, from byte 132 on.
    mLfo.ProcessSubRate(data, &p->lfo);
}

void EffectFrequencyShifter::Store(TavuProtocolMessage::FrequencyShifterEffect& message) const
{
    StoreParameters(message);
    // The mutable accessor creates the submessage, so a stored sound contains the LFO even when
    // its settings are the defaults.
    mLfo.Store(*message.mutable_effect_own_lfo());
}

void EffectFrequencyShifter::Recall(const TavuProtocolMessage::FrequencyShifterEffect& message)
{
    RecallParameters(message);
    // If the message has no LFO part, the getter returns the default instance, so the LFO is still
    // recalled, from default fields, and does not keep its previous settings unread.
    mLfo.Recall(message.effect_own_lfo());
}
} // namespace Quorvane
