/*
 * Turns the parameters of a four-band modulated delay into the fixed-point block read at audio
 * rate. The effect's own table registers the parameters and writes the input trim, while the
 * crossover coefficients and the smoothing word are computed by hand. Each band then fills its own
 * element of the per-band arrays, chosen by its index, from its own parameter table and LFO.
 * Storing and recalling follow the same split: the effect's table first, then the four bands, each
 * with its LFO in a nested message.
 */
#include "SubRate/Fx/MultibandModDelay/EffectMultibandModDelay.h"

#include <cmath>

#include "Parameter/Descriptors/DelayTimeParameterDescriptor.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/Fx/EffectDelayUtil.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "SubRate/Fx/Util/SinglePrecisionMath.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
using MultibandModDelayMessage = TavuProtocolMessage::MultibandModDelayEffect;

// Stored unchanged.
constexpr StringListTable<MultibandModDelayMessage::InputSource, InputSource, 2> kInputSourceList{{
    {InputSourceCrossover, "Crossover", MultibandModDelayMessage::INPUT_SOURCE_CROSSOVER},
    {InputSourceDirect, "Direct", MultibandModDelayMessage::INPUT_SOURCE_DIRECT},
}};
using InputSourceParameterDescriptor = StringListParameterDescriptor<kInputSourceList>;

// Stored unchanged.
constexpr StringListTable<MultibandModDelayMessage::FeedbackSource, FeedbackSource, 4> kFeedbackSourceList{{
    {FeedbackSourceBand1, "Band 1", MultibandModDelayMessage::FEEDBACK_SOURCE_BAND_1},
    {FeedbackSourceBand2, "Band 2", MultibandModDelayMessage::FEEDBACK_SOURCE_BAND_2},
    {FeedbackSourceBand3, "Band 3", MultibandModDelayMessage::FEEDBACK_SOURCE_BAND_3},
    {FeedbackSourceBand4, "Band 4", MultibandModDelayMessage::FEEDBACK_SOURCE_BAND_4},
}};
using FeedbackSourceParameterDescriptor = StringListParameterDescriptor<kFeedbackSourceList>;

// Named, as in every effect source: the effects compile in batches.
namespace EffectMultibandModDelayImpl
{
// The units of these descriptors fix the conversions further down. Time counts 1/10000 s, so 1.2 s
// is 12000; frequency counts whole hertz from 20 to 20000.
struct MultibandModDelayDescriptors
{
    InputSourceParameterDescriptor inputSource{"Multiband Mod. Delay Input Source"};
    FeedbackSourceParameterDescriptor feedbackSource{"Multiband Mod. Delay Feedback Source"};
    DelayTimeParameterDescriptor<10000> time{"Multiband Mod. Delay Delay Time", 0.0f, 1.2f};
    LinearFrequencyParameterDescriptor<1> frequency{"Multiband Mod. Delay Frequency", 20.0f, 20000.0f, true};
};

// Built on first use and shared by every instance.
MultibandModDelayDescriptors* MultibandModDelayDescriptorsInstance()
{
    // A function-local static is built once, on the first call, even when several threads arrive
    // together.
    static MultibandModDelayDescriptors descriptors;
    return &descriptors;
}

// The tables keep a getter instead of a descriptor address. constinit makes the getter itself
// ready before any dynamic initialisation, so static tables can refer to it whatever order files
// initialise in.
constinit const SharedInstance<InputSourceParameterDescriptor> kMultibandInputSource{
    [] { return &MultibandModDelayDescriptorsInstance()->inputSource; }};
constinit const SharedInstance<FeedbackSourceParameterDescriptor> kMultibandFeedbackSource{
    [] { return &MultibandModDelayDescriptorsInstance()->feedbackSource; }};
constinit const SharedInstance<DelayTimeParameterDescriptor<10000>> kMultibandTime{
    [] { return &MultibandModDelayDescriptorsInstance()->time; }};
constinit const SharedInstance<LinearFrequencyParameterDescriptor<1>> kMultibandFrequency{
    [] { return &MultibandModDelayDescriptorsInstance()->frequency; }};

// Gives the shared level conversion the signature a table row expects; only the Input Trim row
// uses it.
int32_t MultibandTrimWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectDelayUtil::LevelWord(parameter, data);
}

// Returns the modulated level as a linear float, not a word, because PanGains still has to scale
// it. The cast is unchecked: pass only a parameter whose descriptor is a minus-infinity gain in
// dB, as the Output Level row provides.
float MultibandLevel(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    const auto* descriptor =
        static_cast<const MinusInfinityGainDecibelParameterDescriptor*>(parameter.GetParameterDescriptor());
    return descriptor->GetLevelWithModulationsFloat(parameter.GetInt(),
                                                    parameter.GetModulationsSumNormalizedQ30(data));
}

// Byte 8, right behind the wet and dry gains.
constexpr int kMultibandTrim = offsetof(MultibandModDelayAudioRateParams, inputTrim);
} // namespace EffectMultibandModDelayImpl

using namespace EffectMultibandModDelayImpl;
using ModDelayBand = EffectMultibandModDelay::ModDelayBand;

// {member, name, descriptor, default, stored field in OneBandParams, enablement}
const EffectObjectParameterRow<ModDelayBand> ModDelayBand::kRows[] = {
    {QUORVANE_OBJECT_MEMBER(&ModDelayBand::mInputSource), "Input Source", kMultibandInputSource, 0,
     Stored(1)},
    // Time, pan and feedback source start from the band's arguments.
    {QUORVANE_OBJECT_MEMBER(&ModDelayBand::mTime), "Time", kMultibandTime, 0, Stored(4)},
    {QUORVANE_OBJECT_MEMBER(&ModDelayBand::mPan), "Pan", PanParameterDescriptor::Instance, 0, Stored(9)},
    {QUORVANE_OBJECT_MEMBER(&ModDelayBand::mFeedbackSource), "Feedback Source", kMultibandFeedbackSource, 0,
     Stored(2)},
    {QUORVANE_OBJECT_MEMBER(&ModDelayBand::mFeedback), "Feedback", PercentParameterDescriptor::SignedInstance,
     0, Stored(3)},
    {QUORVANE_OBJECT_MEMBER(&ModDelayBand::mHighDamping), "High Damping",
     PercentParameterDescriptor::UnsignedInstance, 0, Stored(6)},
    {QUORVANE_OBJECT_MEMBER(&ModDelayBand::mLowDamping), "Low Damping",
     PercentParameterDescriptor::UnsignedInstance, 0, Stored(7)},
    {QUORVANE_OBJECT_MEMBER(&ModDelayBand::mOutputLevel), "Output Level", VolumeParameterDescriptor::Instance,
     0, Stored(8)},
    {QUORVANE_OBJECT_MEMBER(&ModDelayBand::mLfoDepth), "LFO Depth",
     PercentTenthsParameterDescriptor::UnsignedInstance, 0, Stored(5)},
};
// Defined after its rows because statics in one file initialise in order of definition.
const EffectObjectParameterTable<ModDelayBand> ModDelayBand::kParameters{kRows};

// Registers the nine table parameters first and the LFO after them, which makes the LFO the tenth
// child. The rows are shared by all bands and so cannot hold a default per band; time, pan and
// feedback source are therefore set here afterwards. For band 3, 0.8 s becomes 8000 and the pan
// 20.
ModDelayBand::ModDelayBand(const char* name, float lfoFrequency, float timeSeconds, float pan,
                           int feedbackSource, int bandIndex)
    : ServerObject(name), mBandIndex(bandIndex), mLfo("LFO", lfoFrequency)
{
    kParameters.Register(*this);
    AddChildObject(&mLfo);
    mTime.SetValue(ParameterValue(static_cast<int32_t>(std::lround(timeSeconds * 10000.0f))),
                   ChangeTypeInternal, false);
    mPan.SetValue(ParameterValue(static_cast<int32_t>(std::lround(pan))), ChangeTypeInternal, false);
    mFeedbackSource.SetValue(ParameterValue(static_cast<int32_t>(feedbackSource)), ChangeTypeInternal, false);
}

// The LFO is a member, and members are destroyed after this body runs, so it has to leave the
// child list here while it still exists.
ModDelayBand::~ModDelayBand()
{
    RemoveChildObject(GetIndexOfChildObject(&mLfo), 1, false);
}

// Maps the pan to p from 0 to 1 and uses one pair of lines per half. At the left end the gains are
// g and 0, and both halves meet at 0.75 g on each side in the centre, so there is no jump there. A
// pan of -60 gives p = 0.2, hence 0.9 g left and 0.3 g right.
ModDelayBand::Gains ModDelayBand::PanGains(float g, int pan)
{
    const float p = static_cast<float>(pan + 100) / 100.0f * 0.5f;
    if (p < 0.5f)
        return {g * 0.5f * (2.0f - p), g * 1.5f * p};
    return {g * 1.5f * (1.0f - p), g * 0.5f * (1.0f + p)};
}

// Two straight lines that meet at 50 %: from -1 to -0.95 in the lower half, then nine times as
// steep to -0.5 at 100 %. For example, 25 % gives -0.975 and 75 % gives -0.725.
int32_t ModDelayBand::LowDampingWord(int percent)
{
    const float l = static_cast<float>(percent) / 100.0f;
    const float c = l > 0.5f ? (9.0f * l - 14.0f) / 10.0f : (l - 10.0f) / 10.0f;
    // 0 % gives exactly -1, which makes the float comparison dependable. It is written as
    // 0x80000001, so the word can be negated without overflowing.
    return c == -1.0f ? -kQ31Max : EffectFixedPoint::FloatToFixed(c, 31);
}

// Scales the depth to x from 0 to 187, then maps x to milliseconds m over four segments, so that
// small depths get fine steps and large ones coarse steps. Full depth gives x = 187 and m =
// (148104 - 72000) / 480 = 158.55 ms, which is 7610.4 samples. A depth of 50 % gives x = 93.5 and
// about 12.2 ms.
int32_t ModDelayBand::DepthWord(int32_t depthQ14)
{
    const float x = static_cast<float>(depthQ14) * 1.87f / 163840.0f;
    float m;
    if (x < 40.0f)
        m = 18.0f * x / 336.0f;
    else if (x < 80.0f)
        m = (36.0f * x - 721.0f) / 336.0f;
    else if (x < 101.0f)
        m = (144.0f * x - 9359.0f) / 336.0f;
    else
        m = (792.0f * x - 72000.0f) / 480.0f;
    // Milliseconds to samples at 48 kHz, then to Q14.
    return EffectFixedPoint::FloatToFixed(m * 48000.0f / 1000.0f, 14);
}

// Writes only element i of each per-band array, so the bands may run in any order. Input source
// and feedback source are read without modulation; the numeric parameters take the modulation in
// data.
void ModDelayBand::DoProcessSubRate(const ModulationSourceData* data, MultibandModDelayAudioRateParams* block)
{
    const int i = mBandIndex;
    // The block's flag is the reverse of the enum, where Crossover is 0.
    block->inputCrossover[i] = mInputSource.GetInt() == InputSourceCrossover ? 1 : 0;
    block->feedbackSource[i] = static_cast<uint8_t>(mFeedbackSource.GetInt());
    block->feedback[i] = Q30ToQ31(mFeedback.GetValueWithModulationsNormalizedQ30(data));
    // 163840000 is 16384 * 10000: it removes the Q14 scale and the 1/10000 s unit together. A time
    // of 4000 is 0.4 s, 19200 samples, and the word 314572800.
    block->time[i] = EffectFixedPoint::FloatToFixed(
        static_cast<float>(mTime.GetValueWithModulationsQ14(data)) / 163840000.0f * 48000.0f, 14);
    block->depth[i] = DepthWord(mLfoDepth.GetValueWithModulationsQ14(data));
    block->highDamping[i] = EffectDelayUtil::HighDampingWord(mHighDamping, data);
    block->lowDamping[i] = LowDampingWord(mLowDamping.GetValueWithModulations(data));
    // The level goes in before the pan split, so an Output Level of minus infinity silences both
    // sides.
    const Gains gains = PanGains(MultibandLevel(mOutputLevel, data), mPan.GetValueWithModulations(data));
    block->leftGain[i] = EffectFixedPoint::FloatToFixed(gains.left, 31);
    block->rightGain[i] = EffectFixedPoint::FloatToFixed(gains.right, 31);
    mLfo.ProcessSubRate(data, &block->lfo[i]);
}

// Asking for the mutable LFO message creates it, so a stored band has one even when its LFO was
// never changed.
void ModDelayBand::Store(MultibandModDelayMessage::OneBandParams& message) const
{
    kParameters.Store(*this, message);
    mLfo.Store(*message.mutable_effect_own_lfo());
}

// Protobuf returns a default message for an LFO that was not stored, so the LFO is still recalled,
// from default fields, and does not keep its former settings.
void ModDelayBand::Recall(const MultibandModDelayMessage::OneBandParams& message)
{
    kParameters.Recall(*this, message);
    mLfo.Recall(message.effect_own_lfo());
}

// {member, name, descriptor, default, stored field, block offset, conversion, enablement}
const EffectParameterRow EffectMultibandModDelay::kRows[] = {
    {EffectMember<&EffectMultibandModDelay::mInputTrim>, "Input Trim", VolumeParameterDescriptor::Instance, 0,
     Stored(2), kMultibandTrim, &MultibandTrimWord},
    {EffectMember<&EffectMultibandModDelay::mFrequency12>, "Frequency 1-2", kMultibandFrequency, 600,
     Stored(3, 1)},
    {EffectMember<&EffectMultibandModDelay::mFrequency23>, "Frequency 2-3", kMultibandFrequency, 1800,
     Stored(3, 2)},
    {EffectMember<&EffectMultibandModDelay::mFrequency34>, "Frequency 3-4", kMultibandFrequency, 6000,
     Stored(3, 3)},
    // The four bands ("band1" to "band4", 4 to 7) sit here among the children.
    {EffectMember<&EffectMultibandModDelay::mSmoothing>, "Delay Time Smoothing",
     BoolParameterDescriptor::NonModulatableInstance, 0, Stored(8)},
    {EffectMember<&EffectMultibandModDelay::mSmoothingRate>, "Smoothing Rate",
     PercentParameterDescriptor::UnsignedInstance, 100, Stored(9), EffectParameterRow::kNoWord, nullptr,
     Object::Disabled},
};
const EffectParameterTable EffectMultibandModDelay::kParameters{kRows};

// The rows cannot contain the bands, so these are inserted afterwards. The arguments spread the
// bands from 0.4 s at pan -60 to 1.0 s at pan 60, each feeding back from itself, and the last
// argument must equal the position in mBands.
EffectMultibandModDelay::EffectMultibandModDelay(const EffectSlotConfiguration& configuration,
                                                 const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 75, FeatureAll),
      mBands{{"Band 1", 1.0f, 0.4f, -60.0f, FeedbackSourceBand1, 0},
             {"Band 2", 1.0f, 0.6f, -20.0f, FeedbackSourceBand2, 1},
             {"Band 3", 1.0f, 0.8f, 20.0f, FeedbackSourceBand3, 2},
             {"Band 4", 1.0f, 1.0f, 60.0f, FeedbackSourceBand4, 3}}
{
    RegisterParameters();
    // This index exists only once the parameters are registered. Inserting at 7, 8, 9 and 10 keeps
    // the bands in order and pushes the smoothing switch to 11.
    int at = GetIndexOfChildObject(&mSmoothing);
    for (ModDelayBand& band : mBands)
        AddChildObject(&band, at++);
}

EffectMultibandModDelay::~EffectMultibandModDelay()
{
    // The bands are members: they leave the child list before they go.
    for (ModDelayBand& band : mBands)
        RemoveChildObject(GetIndexOfChildObject(&band), 1, false);
}

// The cast relies on the caller passing a block of at least 252 bytes in the layout the header
// asserts.
void EffectMultibandModDelay::DoProcessSubRate(const ModulationSourceData* data,
                                               EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<MultibandModDelayAudioRateParams*>(block);
    // Covers the rows that have a block offset. The frequencies and the smoothing values have none
    // and are written below.
    WriteParameterWords(data, block);

    const IntParameter* frequencies[3] = {&mFrequency12, &mFrequency23, &mFrequency34};
    // Each frequency is converted on its own and the three are not sorted, so Frequency 1-2 may
    // lie above Frequency 2-3.
    for (int j = 0; j < 3; ++j)
    {
        const float f = static_cast<float>(frequencies[j]->GetValueWithModulationsQ14(data)) / 16384.0f;
        // 0.00013089969 is 2 pi / 48000, so w is pi * f / 48000. At the top of 20000 Hz it is
        // about 1.309, still below pi / 2, where the tangent would grow without bound.
        const float w = f * 0.00013089969f * 0.5f;
        const float t = SinglePrecisionMath::Tan(w);
        // The low and high coefficients add up to 1, and the allpass one is low minus high. At
        // 6000 Hz, t is 0.41421, which gives 0.29289, 0.70711 and -0.41421.
        p->crossoverLow[j] = EffectFixedPoint::FloatToFixed(t / (t + 1.0f), 31);
        p->crossoverHigh[j] = EffectFixedPoint::FloatToFixed(1.0f / (t + 1.0f), 31);
        p->crossoverAllpass[j] = EffectFixedPoint::FloatToFixed((t - 1.0f) / (t + 1.0f), 31);
    }

    for (ModDelayBand& band : mBands)
        band.DoProcessSubRate(data, p);
    p->smoothing = EffectDelayUtil::SmoothingWord(mSmoothing.GetBool(), mSmoothingRate, data);
}

// The message has four separate band fields instead of a repeated one, so each is named here;
// mBands[0] belongs to band1, and Recall must use the same pairing.
void EffectMultibandModDelay::Store(MultibandModDelayMessage& message) const
{
    StoreParameters(message);
    mBands[0].Store(*message.mutable_band1());
    mBands[1].Store(*message.mutable_band2());
    mBands[2].Store(*message.mutable_band3());
    mBands[3].Store(*message.mutable_band4());
}

// A band missing from the message is recalled from default fields, not skipped, so its time
// becomes 0 and not the constructor's value.
void EffectMultibandModDelay::Recall(const MultibandModDelayMessage& message)
{
    RecallParameters(message);
    mBands[0].Recall(message.band1());
    mBands[1].Recall(message.band2());
    mBands[2].Recall(message.band3());
    mBands[3].Recall(message.band4());
}

// Keeps Smoothing Rate enabled only while smoothing is on. Its row starts disabled, which matches
// the switch's default of off.
void EffectMultibandModDelay::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    if (child == &mSmoothing)
        EffectDelayUtil::ChangeSmoothingEnabled(mSmoothing, mSmoothingRate);
}
} // namespace Quorvane
