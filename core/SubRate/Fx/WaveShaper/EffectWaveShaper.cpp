/*
 * Fills the wave shaper's block on every tick from a table of parameters. Rows with a block offset
 * and a conversion are written by WriteParameterWords: input trim, pre low pass, scale and output
 * level. Each shelf needs a type and a gain together, so DoProcessSubRate works out its
 * coefficients, and it also writes the wave type. The two descriptors particular to this effect
 * live in one shared object built on first use.
 */
#include "SubRate/Fx/WaveShaper/EffectWaveShaper.h"

#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "SubRate/Fx/EffectDelayUtil.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "SubRate/Fx/Util/EffectTwoAlgorithmEQUtil.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
namespace EffectWaveShaperImpl
{
// Built on first use and shared by every instance.
struct WaveShaperDescriptors
{
    WaveShaperParameterDescriptor waveType;
    GainDecibelParameterDescriptor scale{"Scale Gain", -36.0f, 36.0f, true};
};
// The function-local static is built once, on the first call, and the two instances below point at
// its members; it must therefore outlive every effect using them.
WaveShaperDescriptors* WaveShaperDescriptorsInstance()
{
    static WaveShaperDescriptors descriptors;
    return &descriptors;
}
// Constant-initialized, so the rows can refer to it during static initialization without the
// descriptors existing yet.
constinit const SharedInstance<WaveShaperParameterDescriptor> kWaveShaperType{
    [] { return &WaveShaperDescriptorsInstance()->waveType; }};
constinit const SharedInstance<GainDecibelParameterDescriptor> kWaveShaperScale{
    [] { return &WaveShaperDescriptorsInstance()->scale; }};

int32_t WaveShaperLevelWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectDelayUtil::LevelWord(parameter, data);
}

// 25 fractional bits leave room for gains just under 64 in a signed word; the descriptor's top of
// +36 dB is a linear gain of about 63.1.
int32_t WaveShaperScaleWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectFixedPoint::FloatToFixed(
        GainDecibelParameterDescriptor::CalculateLinearGain(parameter.GetValueWithModulationsQ14(data)), 25);
}

int32_t WaveShaperPreLowPassWord(const ModulatableIntParameterBase& parameter,
                                 const ModulationSourceData* data)
{
    return EffectWaveShaper::PreLowPassWord(parameter.GetValueWithModulationsQ14(data));
}

// The shift byte and the coefficients; the three bytes after the shift stay.
void WriteWaveShaperShelf(FirstOrderFilterCoeffs& record, const FirstOrderFilterCoeffs& coefficients)
{
    // Copied member by member, because assigning the whole record could also overwrite the bytes
    // between the shift and b0.
    record.shift = coefficients.shift;
    record.b0 = coefficients.b0;
    record.b1 = coefficients.b1;
    record.minusA1 = coefficients.minusA1;
}

// The stored fields go 2 to 10; the rows are in registration order.
constexpr uint8_t kWaveShaperRecallOrder[] = {0, 1, 3, 5, 7, 4, 6, 8, 2};
} // namespace EffectWaveShaperImpl

using namespace EffectWaveShaperImpl;

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectWaveShaper::kRows[] = {
    {EffectMember<&EffectWaveShaper::mWaveType>, "Wave Shaper Type", kWaveShaperType,
     WaveShaperAudioRateParams::Rezzo, Stored(2)},
    {EffectMember<&EffectWaveShaper::mInputTrim>, "Input Trim", VolumeParameterDescriptor::Instance, 0,
     Stored(3), offsetof(WaveShaperAudioRateParams, inputTrim), &WaveShaperLevelWord},
    {EffectMember<&EffectWaveShaper::mPreLowPass>, "Pre LPF", PercentParameterDescriptor::UnsignedInstance,
     50, Stored(10), offsetof(WaveShaperAudioRateParams, preLowPass), &WaveShaperPreLowPassWord},
    {EffectMember<&EffectWaveShaper::mScale>, "Scale", kWaveShaperScale, 120, Stored(4),
     offsetof(WaveShaperAudioRateParams, scale), &WaveShaperScaleWord},
    {EffectMember<&EffectWaveShaper::mLowShelfType>, "Post LEQ Fc",
     TwoAlgorithmEQParameterDescriptors::LEQFcInstance, 0, Stored(7)},
    {EffectMember<&EffectWaveShaper::mLowShelfGain>, "Post LEQ Gain",
     TwoAlgorithmEQParameterDescriptors::GainInstance, 0, Stored(5)},
    {EffectMember<&EffectWaveShaper::mHighShelfType>, "Post HEQ Fc",
     TwoAlgorithmEQParameterDescriptors::HEQFcInstance, 0, Stored(8)},
    {EffectMember<&EffectWaveShaper::mHighShelfGain>, "Post HEQ Gain",
     TwoAlgorithmEQParameterDescriptors::GainInstance, 0, Stored(6)},
    {EffectMember<&EffectWaveShaper::mOutputLevel>, "Output Level", VolumeParameterDescriptor::Instance, -165,
     Stored(9), offsetof(WaveShaperAudioRateParams, outputLevel), &WaveShaperLevelWord},
};
// The order lists row indexes sorted by stored field: its third entry, 3, is "Scale" with field 4,
// and the last, 2, is "Pre LPF" with field 10. Moving a row means renumbering the order.
const EffectParameterTable EffectWaveShaper::kParameters{kRows, kWaveShaperRecallOrder};

EffectWaveShaper::EffectWaveShaper(const EffectSlotConfiguration& configuration, const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll)
{
    RegisterParameters();
}

EffectWaveShaper::~EffectWaveShaper() = default;

// Squares the distance from 100 % and maps it onto 2^-15 to 1.0, so the word falls as the
// percentage rises but doesn't reach 0: 100 % still gives 65536. At 50 % the sum is 2^-15 + 0.25 *
// (1 - 2^-15), which makes 536920064.
int32_t EffectWaveShaper::PreLowPassWord(int32_t percentQ14)
{
    // 1638400 is 100 % in Q14, so p runs from 0 to 1.
    const float p = static_cast<float>(percentQ14) / 1638400.0f;
    const float open = 1.0f - p;
    return EffectFixedPoint::FloatToFixed(3.0517578125e-05f + open * open * 0.999969482421875f, 31);
}

void EffectWaveShaper::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<WaveShaperAudioRateParams*>(block);
    // Writes the rows that have a conversion; the shelf and wave type rows have none and are
    // handled below.
    WriteParameterWords(data, block);
    // Flat shelves too are written every tick.
    WriteWaveShaperShelf(p->lowShelf,
                         EffectTwoAlgorithmEQUtil::UpdateLEQCoeffs(
                             mLowShelfType.GetInt(), mLowShelfGain.GetLinearGainWithModulations(data)));
    WriteWaveShaperShelf(p->highShelf,
                         EffectTwoAlgorithmEQUtil::UpdateHEQCoeffs(
                             mHighShelfType.GetInt(), mHighShelfGain.GetLinearGainWithModulations(data)));
    // Read without the modulation data, like the shelf types above, and narrowed to a single byte.
    p->waveType = static_cast<uint8_t>(mWaveType.GetInt());
}
} // namespace Quorvane
