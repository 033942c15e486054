/*
 * Fills the 84-byte block of a microphone and preamp model on each sub-rate pass. The chosen
 * microphone and position select a row of filter coefficients, which goes into the block as it is.
 * Settings that map to a single word are converted through the parameter table. The low cut, which
 * needs three words, and the tube bias, which depends on two settings, are worked out in
 * DoProcessSubRate itself. Recall runs through the same table and then corrects cuts that are not
 * a number.
 */
#include "SubRate/Fx/MicModelPreAmp/EffectMicModelPreAmp.h"

#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "SubRate/Fx/EffectDelayUtil.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "Util/FixedPoint.h"

#include <cmath>

namespace Quorvane
{
namespace EffectMicModelPreAmpImpl
{
// Built on first use and shared by every instance.
struct MicModelPreAmpDescriptors
{
    MicModelPreAmpTypeParameterDescriptor type;
    MicModelPreAmpPositionParameterDescriptor position;
    GainDecibelParameterDescriptor gain{"Mic Model Pre Amp Gain", -24.0f, 24.0f, true};
};
MicModelPreAmpDescriptors* MicModelPreAmpDescriptorsInstance()
{
    static MicModelPreAmpDescriptors descriptors;
    return &descriptors;
}
// constinit guarantees that this wrapper is initialized at compile time, so the static rows below
// can use it in any initialization order. The lambda reaches the descriptor later, when it is
// asked for.
constinit const SharedInstance<MicModelPreAmpTypeParameterDescriptor> kMicType{
    [] { return &MicModelPreAmpDescriptorsInstance()->type; }};
constinit const SharedInstance<MicModelPreAmpPositionParameterDescriptor> kMicPosition{
    [] { return &MicModelPreAmpDescriptorsInstance()->position; }};
constinit const SharedInstance<GainDecibelParameterDescriptor> kMicTubeGain{
    [] { return &MicModelPreAmpDescriptorsInstance()->gain; }};

int32_t MicHighCutWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return PreAmpHighCutParameterDescriptor::CalculateThruHighCutQ31(
        parameter.GetValueWithModulationsQ14(data));
}

int32_t MicTubeGainWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // Q27 in a signed 32-bit word holds values just short of 16, enough for the largest gain: +24
    // dB is 15.85. Q31 would stop at 1.
    return EffectFixedPoint::FloatToFixed(
        GainDecibelParameterDescriptor::CalculateLinearGain(parameter.GetValueWithModulationsQ14(data)), 27);
}

// Percent in Q14 as a fraction of 1.
float MicFraction(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // The divisor is 100 x 16384. A setting of 11 percent arrives as 180224 and gives 0.11.
    return static_cast<float>(parameter.GetValueWithModulationsQ14(data)) / 1638400.0f;
}

int32_t MicSaturationWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // At 100 percent the fraction is 1.0, one step more than Q31 can hold, and the word becomes
    // 0x7FFFFFFF.
    return EffectFixedPoint::FloatToFixed(MicFraction(parameter, data), 31);
}

int32_t MicLevelWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectDelayUtil::LevelWord(parameter, data);
}

using MicBlock = MicModelPreAmpAudioRateParams;
} // namespace EffectMicModelPreAmpImpl

using namespace EffectMicModelPreAmpImpl;

// Constant-initialized, so the converter is ready before a descriptor constructor takes its
// address.
constinit const MicModelPreAmpTypeParameterDescriptor::StorageConverter
    MicModelPreAmpTypeParameterDescriptor::sStorageConverter{kNames};

MicModelPreAmpTypeParameterDescriptor::MicModelPreAmpTypeParameterDescriptor()
    : FixedStringListParameterDescriptor("MicModelPreAmp Type", kNames,
                                         MicModelPreAmpAudioRateParams::NumMicTypes, &sStorageConverter)
{
}

// The names stand in the order of MicModelPreAmpPosition; swapping two would change the label
// without changing the response.
constinit const MicModelPreAmpPositionParameterDescriptor::StorageConverter
    MicModelPreAmpPositionParameterDescriptor::sStorageConverter{{"Close", "On", "Off", "Far"}};

// The descriptor's name is spelt as stored sounds know it.
MicModelPreAmpPositionParameterDescriptor::MicModelPreAmpPositionParameterDescriptor()
    : FixedStringListParameterDescriptor("MicModelPreAmp Souce", sStorageConverter.GetNames(),
                                         NumMicPositions, &sStorageConverter)
{
}

// The DSP program reads the same rows: they and its filters form one contract.
const MicModelPreAmpAudioRateParams::Response
    EffectMicModelPreAmp::kResponses[MicModelPreAmpAudioRateParams::NumMicTypes][NumMicPositions] = {
// clang-format off
#include "SubRate/Fx/MicModelPreAmp/MicModelPreAmpResponses.inc"
        // clang-format on
};

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectMicModelPreAmp::kRows[] = {
    {EffectMember<&EffectMicModelPreAmp::mMicType>, "Mic Type", kMicType,
     MicModelPreAmpAudioRateParams::VintageDynamic, Stored(2)},
    {EffectMember<&EffectMicModelPreAmp::mMicPosition>, "Mic Position", kMicPosition, MicPositionClose,
     Stored(3)},
    {EffectMember<&EffectMicModelPreAmp::mLowCut>, "Low Cut", PreAmpLowCutParameterDescriptor::Instance,
     PreAmpLowCutParameterDescriptor::kThru, Stored(4)},
    {EffectMember<&EffectMicModelPreAmp::mHighCut>, "High Cut", PreAmpHighCutParameterDescriptor::Instance,
     PreAmpHighCutParameterDescriptor::kThru, Stored(5), offsetof(MicBlock, highCut), &MicHighCutWord},
    {EffectMember<&EffectMicModelPreAmp::mTubeGain>, "Tube Pre Amp Gain", kMicTubeGain, 0, Stored(6),
     offsetof(MicBlock, tubeGain), &MicTubeGainWord},
    {EffectMember<&EffectMicModelPreAmp::mTubeSaturation>, "Tube Saturation",
     PercentParameterDescriptor::UnsignedInstance, 11, Stored(7), offsetof(MicBlock, tubeSaturation),
     &MicSaturationWord},
    {EffectMember<&EffectMicModelPreAmp::mTubeBias>, "Tube Bias",
     PercentParameterDescriptor::UnsignedInstance, 30, Stored(8)},
    {EffectMember<&EffectMicModelPreAmp::mOutputLevel>, "Output Level", VolumeParameterDescriptor::Instance,
     0, Stored(9), offsetof(MicBlock, outputLevel), &MicLevelWord},
};
// No recall order is passed: the rows already stand in the order of stored fields 2 to 9.
const EffectParameterTable EffectMicModelPreAmp::kParameters{kRows};

EffectMicModelPreAmp::EffectMicModelPreAmp(const EffectSlotConfiguration& configuration,
                                           const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll)
{
    RegisterParameters();
}

EffectMicModelPreAmp::~EffectMicModelPreAmp() = default;

void EffectMicModelPreAmp::DoProcessSubRate(const ModulationSourceData* data,
                                            EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<MicBlock*>(block);
    const int type = mMicType.GetInt();
    // Both values index the table without a check here, so the descriptors must hold them to 0..8
    // and 0..3. No modulation is applied to either.
    const MicBlock::Response& response = kResponses[type][mMicPosition.GetInt()];
    p->micFirstOrder = response.firstOrder;
    p->micBiquad = response.biquad;
    // Writes the four settings that have an offset in their row: high cut, tube gain, saturation
    // and output level. The other words are filled by hand around this call.
    WriteParameterWords(data, block);
    // One frequency yields three coefficients, which a row with a single offset cannot express. At
    // Thru they are 0x7FFFFFFF, 0 and 0, so the signal passes at full gain with no filter memory.
    const auto lowCut =
        PreAmpLowCutParameterDescriptor::CalculateThruLowCutQ31(mLowCut.GetValueWithModulationsQ14(data));
    p->lowCutGain1 = lowCut.a;
    p->lowCutGain2 = lowCut.b;
    p->lowCutPole = lowCut.c;
    const float saturation = MicFraction(mTubeSaturation, data);
    // The bias scales with the saturation, so it vanishes when either setting is 0. The defaults
    // give 0.11 x 0.30 / 2 = 0.0165; both at 100 percent give 0.5, or 0x40000000.
    p->tubeBias = EffectFixedPoint::FloatToFixed(saturation * MicFraction(mTubeBias, data) / 2.0f, 31);
    p->micType = static_cast<uint8_t>(type);
}

void EffectMicModelPreAmp::Recall(const TavuProtocolMessage::MicModelPreAmpEffect& message)
{
    // Has to run first: it sets every parameter from the message, and would undo the corrections
    // below if it came after them. An unset cut reads as 0, not as NaN, and so keeps what this
    // call made of it.
    RecallParameters(message);
    // A cut that is not a number has no nearest setting: it recalls its default ("Thru").
    if (std::isnan(message.high_cut_hz().value()))
        mHighCut.SetValue(ParameterValue(PreAmpHighCutParameterDescriptor::kThru), ChangeTypeInternal, false);
    if (std::isnan(message.low_cut_hz().value()))
        mLowCut.SetValue(ParameterValue(PreAmpLowCutParameterDescriptor::kThru), ChangeTypeInternal, false);
}
} // namespace Quorvane
