/*
 * Fills the block of fixed-point words the DSP reads for this effect. A static table ties each
 * parameter to its descriptor, default and stored field, and gives five of them a block word with
 * a conversion, which WriteParameterWords applies. DoProcessSubRate adds what the table does not
 * cover: the speed, the flutter depth with its mix pair, and the pre-EQ. The flutter pair and the
 * EQ coefficients are held in the instance between calls, each tied to the modulated values it was
 * worked out from.
 */
#include "SubRate/Fx/AnalogRecord/EffectAnalogRecord.h"

#include <algorithm>

#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "SubRate/Fx/EffectDelayUtil.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "SubRate/Fx/Util/EffectUtil.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
namespace EffectAnalogRecordImpl
{
// Built on first use and shared by every instance.
struct AnalogRecordDescriptors
{
    AnalogRecordSpeedParameterDescriptor speed;
    LinearFrequencyParameterDescriptor<1> frequency{"Analog Record Frequency", 300.0f, 10000.0f, true};
};
AnalogRecordDescriptors* GetAnalogRecordDescriptors()
{
    // A function-local static is constructed once, even when several threads arrive together.
    static AnalogRecordDescriptors descriptors;
    return &descriptors;
}
// constinit makes these ready before any dynamic initialiser runs, so the rows below can name them
// whatever the order. The lambda reaches the descriptor only when it is called.
constinit const SharedInstance<AnalogRecordSpeedParameterDescriptor> kAnalogRecordSpeed{
    [] { return &GetAnalogRecordDescriptors()->speed; }};
constinit const SharedInstance<LinearFrequencyParameterDescriptor<1>> kAnalogRecordFrequency{
    [] { return &GetAnalogRecordDescriptors()->frequency; }};

// Takes tenths of a decibel to a linear Q31 gain: -30 (-3 dB) gives about 0.708, and the bottom
// value -850 gives 0.
int32_t AnalogRecordLevelWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectDelayUtil::LevelWord(parameter, data);
}

// 1 - v / 4, so a higher density gives a smaller word: 50 percent gives about 0.875, and 100
// percent gives 0x7FFFFFFF - 0x1FFFFFFF = 0x60000000.
int32_t DensityWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return kQ31Max - (EffectWord::Q31(parameter, data) >> 2);
}

// 1 - v, so the word falls as the tone rises: 80 percent gives about 0.2, 100 percent gives 0.
int32_t ToneWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return kQ31Max - EffectWord::Q31(parameter, data);
}

constexpr int kAnalogRecordTrim = offsetof(AnalogRecordAudioRateParams, trim);
constexpr int kAnalogRecordNoiseLevel = offsetof(AnalogRecordAudioRateParams, noiseLevel);
constexpr int kAnalogRecordDensity = offsetof(AnalogRecordAudioRateParams, noiseDensity);
constexpr int kAnalogRecordTone = offsetof(AnalogRecordAudioRateParams, noiseTone);
constexpr int kAnalogRecordClick = offsetof(AnalogRecordAudioRateParams, clickLevel);
} // namespace EffectAnalogRecordImpl

using namespace EffectAnalogRecordImpl;

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectAnalogRecord::kRows[] = {
    {EffectMember<&EffectAnalogRecord::mInputTrim>, "Input Trim", EQMajorParameterDescriptors::TrimInstance,
     -30, Stored(11), kAnalogRecordTrim, &AnalogRecordLevelWord},
    {EffectMember<&EffectAnalogRecord::mPreEqFrequency>, "Pre EQ Frequency", kAnalogRecordFrequency, 1200,
     Stored(8)},
    {EffectMember<&EffectAnalogRecord::mPreEqQ>, "Pre EQ Q", EQMajorParameterDescriptors::QInstance, 25,
     Stored(10)},
    {EffectMember<&EffectAnalogRecord::mPreEqGain>, "Pre EQ Gain", EQMajorParameterDescriptors::GainInstance,
     150, Stored(9)},
    {EffectMember<&EffectAnalogRecord::mSpeed>, "Speed", kAnalogRecordSpeed, AnalogRecordSpeed33, Stored(3)},
    {EffectMember<&EffectAnalogRecord::mFlutter>, "Flutter", PercentParameterDescriptor::UnsignedInstance, 40,
     Stored(2)},
    {EffectMember<&EffectAnalogRecord::mNoiseLevel>, "Noise Level", VolumeParameterDescriptor::Instance, -200,
     Stored(6), kAnalogRecordNoiseLevel, &AnalogRecordLevelWord},
    {EffectMember<&EffectAnalogRecord::mNoiseDensity>, "Noise Density",
     PercentParameterDescriptor::UnsignedInstance, 50, Stored(5), kAnalogRecordDensity, &DensityWord},
    {EffectMember<&EffectAnalogRecord::mNoiseTone>, "Noise Tone",
     PercentParameterDescriptor::UnsignedInstance, 80, Stored(7), kAnalogRecordTone, &ToneWord},
    {EffectMember<&EffectAnalogRecord::mClickLevel>, "Click Level", VolumeParameterDescriptor::Instance, -60,
     Stored(4), kAnalogRecordClick, &AnalogRecordLevelWord},
};
// Stored messages recall in field order.
const uint8_t EffectAnalogRecord::kRecallOrder[] = {5, 4, 9, 7, 6, 8, 1, 3, 2, 0};
// The recall order holds indexes into kRows: 5 is Flutter with stored field 2, 4 is Speed with
// field 3, and so on to 0, Input Trim with field 11. Adding or moving a row means changing the
// order with it.
const EffectParameterTable EffectAnalogRecord::kParameters{kRows, kRecallOrder};

EffectAnalogRecord::EffectAnalogRecord(const EffectSlotConfiguration& configuration,
                                       const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll)
{
    // Has to run in the body: the base class constructor runs before mInputTrim and the other
    // members exist.
    RegisterParameters();
}

EffectAnalogRecord::~EffectAnalogRecord() = default;

uint32_t EffectAnalogRecord::PhaseIncrement(int speed)
{
    // 2^32 x rpm / 60 / 48000 with the fraction dropped: 33 1/3 gives 49710.3, 45 gives 67108.9,
    // 78 gives 116322.0.
    static constexpr uint32_t kIncrements[3] = {49710, 67108, 116322};
    return kIncrements[std::clamp(speed, 0, 2)];
}

std::pair<int32_t, int32_t> EffectAnalogRecord::FlutterMix(int32_t flutterQ31)
{
    // Runs from 1.0 without flutter to 0.65 at full flutter; 40 percent gives 0.86. The float cast
    // rounds 0x7FFFFFFF up to 2^31, so full depth counts as exactly 1.
    const double x = 1.0 - 0.35 * static_cast<double>(static_cast<float>(flutterQ31)) * (1.0 / 2147483648.0);
    return EffectUtil::CalculateConstantPowerWetDryCoeffs(
        EffectFixedPoint::FloatToFixed(static_cast<float>(x), 30));
}

void EffectAnalogRecord::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<AnalogRecordAudioRateParams*>(block);
    p->fixed28 = 0x7FFE0000;
    p->fixed32 = 0x5F7F0000;
    WriteParameterWords(data, block);
    p->phaseIncrement = PhaseIncrement(mSpeed.GetInt());
    const int32_t flutter = EffectWord::Q31(mFlutter, data);
    p->flutter = flutter >> 1;
    // The flutter word is the key of the kept pair, so FlutterMix must depend on nothing else. The
    // pair comes as wet, dry, while the block has dry first.
    const auto [wet, dry] = mFlutterMix.Get(flutter, [flutter] { return FlutterMix(flutter); });
    p->flutterDry = dry;
    p->flutterWet = wet;

    const int frequencyQ14 = mPreEqFrequency.GetValueWithModulationsQ14(data);
    const int qQ14 = mPreEqQ.GetValueWithModulationsQ14(data);
    const int gainQ14 = mPreEqGain.GetValueWithModulationsQ14(data);
    // Compares the modulated values, so modulation also brings new coefficients. The valid flag
    // forces the first calculation, when the zeros in mPreEq describe no filter yet.
    if (!mPreEq.valid || frequencyQ14 != mPreEq.frequencyQ14 || qQ14 != mPreEq.qQ14 ||
        gainQ14 != mPreEq.gainQ14)
    {
        const float frequency = static_cast<float>(frequencyQ14) / 16384.0f;
        // Q is held in tenths, hence 16384 x 10: the default 25 arrives as 409600 and gives 2.5.
        const float q = static_cast<float>(qQ14) / 163840.0f;
        const float gain = GainDecibelParameterDescriptor::CalculateLinearGain(gainQ14);
        // Keys and coefficients are replaced together, so the comparison above always describes
        // the coefficients held.
        mPreEq = {true, frequencyQ14, qQ14, gainQ14,
                  EQUtil::PeakingEQ::CalculateCoeffs(EQUtil::PeakingEQ::CalculateFrequencyInfo(frequency, q),
                                                     gain)};
    }
    const BiquadFilterCoeffs& eq = mPreEq.coefficients;
    // The three bytes after the shift are not the effect's to write.
    p->preEq.shift = eq.shift;
    p->preEq.b0 = eq.b0;
    p->preEq.b1 = eq.b1;
    p->preEq.b2 = eq.b2;
    p->preEq.minusA1 = eq.minusA1;
    p->preEq.minusA2 = eq.minusA2;
}
} // namespace Quorvane
