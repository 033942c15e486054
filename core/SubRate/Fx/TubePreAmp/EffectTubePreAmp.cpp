/*
 * Turns the settings of two chained tube stages into the fixed-point words of one audio-rate
 * parameter block. On a sub-rate tick the effect lets its parameter table write polarity and
 * output level by byte offset, then has both stages fill their own slots of the per-tube arrays.
 * The stages are members that also act as child objects, so the constructor inserts them among the
 * registered parameters and the destructor takes them out again. Storing and recalling follow the
 * same split: the effect's own settings first, then the two stages.
 */
#include "SubRate/Fx/TubePreAmp/EffectTubePreAmp.h"

#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "SubRate/Fx/EffectDelayUtil.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "Util/FixedPoint.h"

#include <cmath>

namespace Quorvane
{
namespace EffectTubePreAmpImpl
{
using TubeMessage = TavuProtocolMessage::TubePreAmpTube;

GainDecibelParameterDescriptor* TubeGainDescriptor()
{
    static GainDecibelParameterDescriptor descriptor("Tube Pre Amp Tube Gain", -24.0f, 24.0f, true);
    return &descriptor;
}
// constinit has this handle ready before any dynamic initialisation runs, so the row tables below
// can refer to it; the descriptor itself is built on the first call of the function.
constinit const SharedInstance<GainDecibelParameterDescriptor> kTubeGain{[] { return TubeGainDescriptor(); }};

// The setting counts tenths of a decibel and the word is linear Q31: 0 gives 0x7FFFFFFF, and -850
// gives 0.
int32_t TubeOutputLevelWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectDelayUtil::LevelWord(parameter, data);
}

// Q31 has an exact -1.0 but no exact +1.0, so the upright case uses the largest positive word. Any
// non-zero modulated value counts as inverted.
int32_t TubePolarityWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return parameter.GetValueWithModulations(data) != 0 ? EffectTubePreAmp::kInvertedPolarity : kQ31Max;
}

// Percent in Q14 as a fraction of 1.
float TubeFraction(int32_t percentQ14)
{
    // 100 percent in Q14 is 100 x 16384 = 1638400, which gives 1.0; 50 percent is 819200 and gives
    // 0.5.
    return static_cast<float>(percentQ14) / 1638400.0f;
}

constexpr int kTubeLowCutField = 1;
constexpr int kTubeHighCutField = 2;
constexpr int kTubePolarityOffset = offsetof(TubePreAmpAudioRateParams, polarity);
constexpr int kTubeLevelOffset = offsetof(TubePreAmpAudioRateParams, outputLevel);
} // namespace EffectTubePreAmpImpl

using namespace EffectTubePreAmpImpl;
using TubeParameters = EffectTubePreAmp::TubeParameters;

// {member, name, descriptor, default, stored field in TubePreAmpTube}
const EffectObjectParameterRow<TubeParameters> TubeParameters::kRows[] = {
    // Every default comes from the stage's arguments.
    {QUORVANE_OBJECT_MEMBER(&TubeParameters::mLowCut), "Low Cut", PreAmpLowCutParameterDescriptor::Instance,
     10, Stored(kTubeLowCutField)},
    {QUORVANE_OBJECT_MEMBER(&TubeParameters::mHighCut), "High Cut",
     PreAmpHighCutParameterDescriptor::Instance, 20001, Stored(kTubeHighCutField)},
    {QUORVANE_OBJECT_MEMBER(&TubeParameters::mGain), "Gain", kTubeGain, 0, Stored(3)},
    {QUORVANE_OBJECT_MEMBER(&TubeParameters::mSaturation), "Saturation",
     PercentParameterDescriptor::UnsignedInstance, 0, Stored(4)},
    {QUORVANE_OBJECT_MEMBER(&TubeParameters::mBias), "Bias", PercentParameterDescriptor::UnsignedInstance, 0,
     Stored(5)},
};
// Defined after kRows because objects in one translation unit are initialised in the order of
// their definitions.
const EffectObjectParameterTable<TubeParameters> TubeParameters::kParameters{kRows};

// Both stages share one row table, so its defaults cannot differ per tube. Registration therefore
// comes first and the arguments are then set over the table's values. The two cut defaults are
// also kept as members, because Recall needs them later.
TubeParameters::TubeParameters(const char* name, float lowCutHz, float highCutHz, float gainDb,
                               float saturationPercent, float biasPercent)
    : ServerObject(name), mDefaultLowCut(static_cast<int32_t>(std::lround(lowCutHz))),
      mDefaultHighCut(static_cast<int32_t>(std::lround(highCutHz)))
{
    kParameters.Register(*this);
    IntParameter* const parameters[] = {&mLowCut, &mHighCut, &mGain, &mSaturation, &mBias};
    // Has to stay in the order of the pointer list above, since the loop pairs the two by index.
    // Gain is held in tenths of a decibel, so 12.5 dB becomes 125.
    const float values[] = {lowCutHz, highCutHz, gainDb * 10.0f, saturationPercent, biasPercent};
    for (int i = 0; i < 5; ++i)
    {
        const auto initial = static_cast<int32_t>(std::lround(values[i]));
        parameters[i]->SetValue(ParameterValue(initial), ChangeTypeInternal, false);
    }
}

TubeParameters::~TubeParameters() = default;

// Writes only the slots that belong to the given tube, so the two calls per tick do not depend on
// each other's order. Values are read with modulation applied, in Q14.
void TubeParameters::Process(TubePreAmpAudioRateParams::Tube tube, const ModulationSourceData* data,
                             TubePreAmpAudioRateParams* block)
{
    const auto lowCut =
        PreAmpLowCutParameterDescriptor::CalculateThruLowCutQ31(mLowCut.GetValueWithModulationsQ14(data));
    TubePreAmpAudioRateParams::LowCut& record = block->lowCut[tube];
    record.flag = 0;
    record.b0 = lowCut.a;
    // Negated in 64 bits because the negative of -2^31 does not fit an int32_t; it is clipped to
    // 0x7FFFFFFF instead of overflowing.
    record.minusB1 = SaturateToInt32(-static_cast<int64_t>(lowCut.b));
    record.pole = lowCut.c;
    block->highCut[tube] =
        PreAmpHighCutParameterDescriptor::CalculateThruHighCutQ31(mHighCut.GetValueWithModulationsQ14(data));
    // Q27 leaves room for linear gains just below 16, enough for the +24 dB end at about 15.85.
    // Unity is 2^27, or 0x08000000.
    block->gain[tube] = EffectFixedPoint::FloatToFixed(
        GainDecibelParameterDescriptor::CalculateLinearGain(mGain.GetValueWithModulationsQ14(data)), 27);
    // Kept as a float because the bias word below is scaled by it. With bias 30 and saturation 50
    // the bias word is 0.30 x 0.50 x 0.5 = 0.075, and with saturation 0 it is 0 whatever the bias.
    const float saturation = TubeFraction(mSaturation.GetValueWithModulationsQ14(data));
    block->saturation[tube] = EffectFixedPoint::FloatToFixed(saturation, 31);
    block->bias[tube] = EffectFixedPoint::FloatToFixed(
        TubeFraction(mBias.GetValueWithModulationsQ14(data)) * saturation * 0.5f, 31);
}

void TubeParameters::Store(TubeMessage& message) const
{
    kParameters.Store(*this, message);
}

void TubeParameters::Recall(const TubeMessage& message)
{
    // The table runs first for all five settings; the checks after it must follow, or the table
    // would write over the defaults they put back.
    kParameters.Recall(*this, message);
    // A cut that is not a number has no nearest setting: it recalls its default.
    if (std::isnan(message.lowcut_hz().value()))
        mLowCut.SetValue(ParameterValue(mDefaultLowCut), ChangeTypeInternal, false);
    if (std::isnan(message.highcut_hz().value()))
        mHighCut.SetValue(ParameterValue(mDefaultHighCut), ChangeTypeInternal, false);
}

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectTubePreAmp::kRows[] = {
    // "Tube 1" sits before "Phase Invert", "Tube 2" before "Output Level".
    {EffectMember<&EffectTubePreAmp::mPhaseInvert>, "Phase Invert",
     BoolParameterDescriptor::ModulatableInstance, 1, Stored(3), kTubePolarityOffset, &TubePolarityWord},
    {EffectMember<&EffectTubePreAmp::mOutputLevel>, "Output Level", VolumeParameterDescriptor::Instance, -5,
     Stored(2), kTubeLevelOffset, &TubeOutputLevelWord},
};
const EffectParameterTable EffectTubePreAmp::kParameters{kRows};

EffectTubePreAmp::EffectTubePreAmp(const EffectSlotConfiguration& configuration, const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll),
      mTubes{{"Tube 1", 23.0f, 16000.0f, 0.0f, 50.0f, 30.0f}, {"Tube 2", 23.0f, 20000.0f, 0.0f, 11.0f, 40.0f}}
{
    // Registration has to precede the insertions, which look up the parameters' positions. Phase
    // Invert starts at index 3 and Output Level at 4; inserting Tube 1 at 3 moves Output Level to
    // 5, so its index is looked up afresh for Tube 2.
    RegisterParameters();
    AddChildObject(&mTubes[0], GetIndexOfChildObject(&mPhaseInvert));
    AddChildObject(&mTubes[1], GetIndexOfChildObject(&mOutputLevel));
}

// Members are destroyed before the base class destructor runs, so a stage left in the list would
// be a dangling child there. The index is searched for on each pass because a removal shifts the
// later children.
EffectTubePreAmp::~EffectTubePreAmp()
{
    // The stages are members: they leave the child list before they go.
    for (TubeParameters& tube : mTubes)
        RemoveChildObject(GetIndexOfChildObject(&tube), 1, false);
}

void EffectTubePreAmp::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    // The caller must pass a block that really has this layout, with room for all 84 bytes; the
    // cast checks nothing.
    auto* p = reinterpret_cast<TubePreAmpAudioRateParams*>(block);
    p->fixed8 = kQ31Max;
    WriteParameterWords(data, block);
    mTubes[0].Process(TubePreAmpAudioRateParams::Tube1, data, p);
    mTubes[1].Process(TubePreAmpAudioRateParams::Tube2, data, p);
}

void EffectTubePreAmp::Store(TavuProtocolMessage::TubePreAmpEffect& message) const
{
    StoreParameters(message);
    mTubes[0].Store(*message.mutable_tube1());
    mTubes[1].Store(*message.mutable_tube2());
}

// An unset tube submessage reads as protobuf's default instance, so a stage missing from the
// message is still overwritten rather than left as it was.
void EffectTubePreAmp::Recall(const TavuProtocolMessage::TubePreAmpEffect& message)
{
    RecallParameters(message);
    mTubes[0].Recall(message.tube1());
    mTubes[1].Recall(message.tube2());
}
} // namespace Quorvane
