/*
 * Computes the chorus's parameter block anew on each tick and moves its settings to and from the
 * stored message. A row table ties a parameter to its name, descriptor, default and stored field
 * and, where one parameter makes one word, to a block offset and conversion. The shelf filters,
 * which need two parameters each, and the LFO's part of the block are computed in
 * DoProcessSubRate. A tick first copies preset words over the block and then overwrites them, so
 * that order must stay.
 */
#include "SubRate/Fx/Chorus/EffectChorus.h"

#include "Parameter/Descriptors/DelayTimeParameterDescriptor.h"
#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "SubRate/Fx/Util/EffectTwoAlgorithmEQUtil.h"
#include "SubRate/Fx/Util/EffectUtil.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
// Named, as in every effect source: the effects compile in batches.
namespace EffectChorusImpl
{
// Both delays share it; built on first use.
DelayTimeParameterDescriptor<10000>* PreDelay()
{
    // At 10000 steps a second the range of 0 to 0.05 s becomes the integers 0 to 500, so the
    // default 250 is 25 ms.
    static DelayTimeParameterDescriptor<10000> descriptor("Chorus Pre Delay Time", 0.0f, 0.05f);
    return &descriptor;
}
// Constant-initialised, so the row table can refer to it before dynamic initialisers have run.
constinit const SharedInstance<DelayTimeParameterDescriptor<10000>> kPreDelay{[] { return PreDelay(); }};

int32_t DelayWordOf(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectChorus::DelayWord(parameter.GetValueWithModulationsQ14(data));
}

// The curve is not linear: 40 % gives 102 and 100 % gives 720.
int32_t DepthWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectUtil::CalcDepthCoefFromValueQ14Ver4(parameter.GetValueWithModulationsQ14(data));
}

constexpr EffectStereoLfoAudioRateParams InitialLfo()
{
    EffectStereoLfoAudioRateParams lfo{};
    lfo.mono.base.rate = 0x00900000;
    lfo.mono.base.individual = kQ31Max;
    lfo.mono.triangle = kQ31Max;
    return lfo;
}
// Constant-initialised: other sources read it while they start.
constexpr EffectStereoLfoAudioRateParams kInitialLfo = InitialLfo();

// The block as every tick starts it; each word is then computed.
ChorusAudioRateParams InitialBlock()
{
    // The wet and dry words stay 0 here and are not copied, since PresetBlock starts at byte 8.
    ChorusAudioRateParams p{};
    p.inputTrim = kQ31Max;
    p.delayLeft = 256;
    p.delayRight = 384;
    p.depth = 1024;
    p.lowShelf.b0 = 0x00800000;
    p.highShelf.b0 = 0x00400000;
    p.lfo = kInitialLfo;
    return p;
}
const ChorusAudioRateParams kInitialBlock = InitialBlock();

constexpr int kTrimOffset = offsetof(ChorusAudioRateParams, inputTrim);
constexpr int kDelayLeftOffset = offsetof(ChorusAudioRateParams, delayLeft);
constexpr int kDelayRightOffset = offsetof(ChorusAudioRateParams, delayRight);
constexpr int kDepthOffset = offsetof(ChorusAudioRateParams, depth);
} // namespace EffectChorusImpl

using namespace EffectChorusImpl;

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectChorus::kRows[] = {
    {EffectMember<&EffectChorus::mInputTrim>, "Input Trim", EQMajorParameterDescriptors::TrimInstance, 0,
     Stored(2), kTrimOffset, &EffectWord::LevelQ31},
    {EffectMember<&EffectChorus::mLowEQFreq>, "Low EQ Freq",
     TwoAlgorithmEQParameterDescriptors::LEQFcInstance, 0, Stored(5)},
    {EffectMember<&EffectChorus::mLowEQGain>, "Low EQ Gain", TwoAlgorithmEQParameterDescriptors::GainInstance,
     0, Stored(3)},
    {EffectMember<&EffectChorus::mHighEQFreq>, "High EQ Freq",
     TwoAlgorithmEQParameterDescriptors::HEQFcInstance, 0, Stored(6)},
    {EffectMember<&EffectChorus::mHighEQGain>, "High EQ Gain",
     TwoAlgorithmEQParameterDescriptors::GainInstance, 0, Stored(4)},
    {EffectMember<&EffectChorus::mDelayLeft>, "Delay L", kPreDelay, 250, Stored(7), kDelayLeftOffset,
     &DelayWordOf},
    {EffectMember<&EffectChorus::mDelayRight>, "Delay R", kPreDelay, 200, Stored(8), kDelayRightOffset,
     &DelayWordOf},
    {EffectMember<&EffectChorus::mDepth>, "Depth", PercentParameterDescriptor::UnsignedInstance, 40,
     Stored(9), kDepthOffset, &DepthWord},
};
// The four EQ rows have no offset or conversion, because a shelf's coefficients depend on its
// frequency and gain together. The order of the rows is also the order of the child objects.
const EffectParameterTable EffectChorus::kParameters{kRows};

EffectChorus::EffectChorus(const EffectSlotConfiguration& configuration, const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryBipolar, 50, FeatureAll),
      mLfo("LFO", 1.0f, 0, 0, 180, 0)
{
    RegisterParameters();
    // Added after the table's parameters, so the LFO is the last child.
    AddChildObject(&mLfo);
}

EffectChorus::~EffectChorus()
{
    // The LFO is a member: it leaves the child list before it goes.
    RemoveChildObject(GetIndexOfChildObject(&mLfo), 1, false);
}

const EffectStereoLfoAudioRateParams& EffectChorus::InitialLfoBlock()
{
    return kInitialLfo;
}

// For 25 ms, which is 250 in Q14, the count is 1200 samples at 48 kHz and the word 1201. A delay
// of zero gives 1.
int32_t EffectChorus::DelayWord(int32_t delayQ14)
{
    return EffectFixedPoint::SampleCountFromTimeQ14(delayQ14, 10000) + 1;
}

void EffectChorus::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<ChorusAudioRateParams*>(block);
    // Bytes 8 to 95 start from their initial words; all are rewritten below.
    PresetBlock(block, kInitialBlock);

    // Has to follow the preset, which would otherwise wipe the trim, delay and depth words.
    WriteParameterWords(data, block);

    const int32_t highGainQ14 = mHighEQGain.GetValueWithModulationsQ14(data);
    const int32_t lowGainQ14 = mLowEQGain.GetValueWithModulationsQ14(data);
    // The frequency setting picks a filter design by its plain integer and ignores modulation; the
    // gain follows its routes and becomes a linear factor first.
    p->highShelf = EffectTwoAlgorithmEQUtil::UpdateHEQCoeffs(
        mHighEQFreq.GetInt(), GainDecibelParameterDescriptor::CalculateLinearGain(highGainQ14));
    p->lowShelf = EffectTwoAlgorithmEQUtil::UpdateLEQCoeffs(
        mLowEQFreq.GetInt(), GainDecibelParameterDescriptor::CalculateLinearGain(lowGainQ14));

    mLfo.ProcessSubRate(data, &p->lfo);
}

void EffectChorus::Store(TavuProtocolMessage::ChorusEffect& message) const
{
    StoreParameters(message);
    // The mutable accessor creates the submessage, so a stored chorus has an LFO entry even at its
    // defaults.
    mLfo.Store(*message.mutable_effect_stereo_lfo());
}

void EffectChorus::Recall(const TavuProtocolMessage::ChorusEffect& message)
{
    RecallParameters(message);
    // Without an LFO part in the message, protobuf returns an empty default here, so the LFO is
    // still recalled.
    mLfo.Recall(message.effect_stereo_lfo());
}
} // namespace Quorvane
