/*
 * Computes the DSP block of an early-reflection effect from its parameters. WriteParameterWords
 * writes the words whose rows carry an offset, here the input trim; DoProcessSubRate then fills
 * the shelves, the type code, the taps and the delays. The ER time and pre-delay are turned into
 * sample counts once and feed the loops, where the density picks the tap pattern. Descriptors are
 * shared between instances, while modulated values are read afresh on each call.
 */
#include "SubRate/Fx/EarlyReflections/EffectEarlyReflections.h"

#include "Parameter/Descriptors/DelayTimeParameterDescriptor.h"
#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "SubRate/Fx/Util/EffectTwoAlgorithmEQUtil.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
namespace EffectEarlyReflectionsImpl
{
using ReflectionWords = EarlyReflectionsAudioRateParams;

// Built on first use and shared by every instance.
struct EarlyReflectionsDescriptors
{
    ERTypeParameterDescriptor type;
    DelayTimeParameterDescriptor<1000> preDelay{"EarlyReflections PreDelay Time", 0.0f, 0.2f};
    DelayTimeParameterDescriptor<1000> time{"EarlyReflections Time", 0.01f, 1.6f};
};
EarlyReflectionsDescriptors* EarlyReflectionsDescriptorsInstance()
{
    // Initialisation of a local static is thread-safe, and no descriptor can be reached before it
    // is built, whatever the order of static constructors across files.
    static EarlyReflectionsDescriptors descriptors;
    return &descriptors;
}
// constinit guarantees that this object needs no start-up code, so the row table can refer to it
// regardless of initialisation order. The lambda leaves the descriptor unbuilt until it is called.
constinit const SharedInstance<ERTypeParameterDescriptor> kEarlyReflectionsType{
    [] { return &EarlyReflectionsDescriptorsInstance()->type; }};
constinit const SharedInstance<DelayTimeParameterDescriptor<1000>> kEarlyReflectionsPreDelay{
    [] { return &EarlyReflectionsDescriptorsInstance()->preDelay; }};
constinit const SharedInstance<DelayTimeParameterDescriptor<1000>> kEarlyReflectionsTime{
    [] { return &EarlyReflectionsDescriptorsInstance()->time; }};

int32_t EarlyReflectionsTrimWord(const ModulatableIntParameterBase& parameter,
                                 const ModulationSourceData* data)
{
    // A trim of 0 is a level of 1.0, which becomes 2^30 = 1073741824.
    return EffectFixedPoint::FloatToFixed(EffectWord::Level(parameter, data), 30);
}

// The shift byte and the coefficients; the three bytes after the shift stay.
void WriteEarlyReflectionsShelf(FirstOrderFilterCoeffs& record, const FirstOrderFilterCoeffs& coefficients)
{
    // Copied member by member because assigning the whole struct could also overwrite those three
    // bytes.
    record.shift = coefficients.shift;
    record.b0 = coefficients.b0;
    record.b1 = coefficients.b1;
    record.minusA1 = coefficients.minusA1;
}

// Each of the four delays is the ER time times its ratio, plus one sample.
struct EarlyReflectionsTimeRatio
{
    float numerator;
    float denominator;
};
constexpr EarlyReflectionsTimeRatio kEarlyReflectionsTimeRatios[ReflectionWords::kNumTimeDelays] = {
    {53.0f, 2000.0f}, {69.0f, 5000.0f}, {27.0f, 5000.0f}, {29.0f, 5000.0f}};

// Rows in child order; the message's fields go 2 to 10.
constexpr uint8_t kEarlyReflectionsRecallOrder[] = {0, 2, 4, 1, 3, 5, 6, 7, 8};
} // namespace EffectEarlyReflectionsImpl

using namespace EffectEarlyReflectionsImpl;

// Q15 fractions in rising order; the last, 32767, puts the final tap just short of the full ER
// time.
const uint16_t EffectEarlyReflections::kDensePattern[ReflectionWords::kNumTaps] = {
    665,   1300,  1930,  2614,  3178,  3866,  4685,  5429,  6507,  7746,  9053,
    10410, 11858, 13323, 14644, 16010, 17334, 18838, 20181, 21430, 22980, 24218,
    25470, 26682, 27790, 28914, 29864, 30513, 31100, 31729, 32296, 32767};
// Every second dense entry from the second; the last 16 taps sit on the pre-delay.
const uint16_t EffectEarlyReflections::kSparsePattern[ReflectionWords::kNumTaps] = {
    1300,  2614,  3866,  5429,  7746,  10410, 13323, 16010,
    18838, 21430, 24218, 26682, 28914, 30513, 31729, 32767};

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectEarlyReflections::kRows[] = {
    {EffectMember<&EffectEarlyReflections::mInputTrim>, "Input Trim",
     EQMajorParameterDescriptors::TrimInstance, 0, Stored(2), offsetof(ReflectionWords, inputTrim),
     &EarlyReflectionsTrimWord},
    {EffectMember<&EffectEarlyReflections::mLowFrequency>, "Low EQ Freq",
     TwoAlgorithmEQParameterDescriptors::LEQFcInstance, 0, Stored(5)},
    {EffectMember<&EffectEarlyReflections::mLowGain>, "Low EQ Gain",
     TwoAlgorithmEQParameterDescriptors::GainInstance, 0, Stored(3)},
    {EffectMember<&EffectEarlyReflections::mHighFrequency>, "High EQ Freq",
     TwoAlgorithmEQParameterDescriptors::HEQFcInstance, 0, Stored(6)},
    {EffectMember<&EffectEarlyReflections::mHighGain>, "High EQ Gain",
     TwoAlgorithmEQParameterDescriptors::GainInstance, 0, Stored(4)},
    {EffectMember<&EffectEarlyReflections::mPreDelay>, "Pre-Delay", kEarlyReflectionsPreDelay, 0, Stored(7)},
    {EffectMember<&EffectEarlyReflections::mType>, "Type", kEarlyReflectionsType, ERTypeSharp, Stored(8)},
    {EffectMember<&EffectEarlyReflections::mTime>, "ER Time", kEarlyReflectionsTime, 300, Stored(9)},
    {EffectMember<&EffectEarlyReflections::mHighDensity>, "High Density",
     BoolParameterDescriptor::ModulatableInstance, 1, Stored(10)},
};
// The recall order holds row indices, not field numbers: row 2 is field 3, row 4 is field 4, row 1
// is field 5. Moving a row means renumbering it there.
const EffectParameterTable EffectEarlyReflections::kParameters{kRows, kEarlyReflectionsRecallOrder};

EffectEarlyReflections::EffectEarlyReflections(const EffectSlotConfiguration& configuration,
                                               const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 30, FeatureAll)
{
    RegisterParameters();
}

EffectEarlyReflections::~EffectEarlyReflections() = default;

void EffectEarlyReflections::DoProcessSubRate(const ModulationSourceData* data,
                                              EffectBaseAudioRateParams* block)
{
    auto& p = *reinterpret_cast<ReflectionWords*>(block);
    WriteParameterWords(data, block);
    // The corner settings are read without modulation, while the gains follow it, so the
    // coefficients are recomputed on every call.
    WriteEarlyReflectionsShelf(
        p.highShelf, EffectTwoAlgorithmEQUtil::UpdateHEQCoeffs(mHighFrequency.GetInt(),
                                                               mHighGain.GetLinearGainWithModulations(data)));
    WriteEarlyReflectionsShelf(
        p.lowShelf, EffectTwoAlgorithmEQUtil::UpdateLEQCoeffs(mLowFrequency.GetInt(),
                                                              mLowGain.GetLinearGainWithModulations(data)));

    // Both times are in milliseconds, 1000 to the second: 300 becomes about 14400 samples at 48
    // kHz.
    const float t = EffectFixedPoint::SamplesFromTimeQ14(mTime.GetValueWithModulationsQ14(data), 1000);
    const float pre = EffectFixedPoint::SamplesFromTimeQ14(mPreDelay.GetValueWithModulationsQ14(data), 1000);
    const bool dense = mHighDensity.GetValueWithModulations(data) != 0;
    // An unknown type becomes Sharp before the density is added, which keeps the code in 0 to 7:
    // Reverse with the dense pattern is 3 + 4 = 7.
    int type = mType.GetInt();
    if (type < 0 || type >= NumERTypes)
        type = ERTypeSharp;
    p.type = static_cast<uint8_t>(type + (dense ? ReflectionWords::kHighDensityCode : 0));

    const uint16_t* pattern = dense ? kDensePattern : kSparsePattern;
    for (int k = 0; k < ReflectionWords::kNumTaps; ++k)
    {
        // The constant is 1 / 32768, undoing the Q15 scale. The first dense tap at 300 ms is 665 x
        // 14400 / 32768, about 292.24 samples.
        const float offset = static_cast<float>(pattern[k]) * t * 3.0517578125e-05f;
        // 13 fraction bits leave room for the longest case: 9600 + 76798 + 1 samples make about
        // 708 million, whereas 15 bits would pass 2^31.
        p.tap[k] = EffectFixedPoint::FloatToFixed(pre + offset + 1.0f, 13);
    }
    for (int i = 0; i < ReflectionWords::kNumTimeDelays; ++i)
    {
        const EarlyReflectionsTimeRatio& r = kEarlyReflectionsTimeRatios[i];
        // The pre-delay is left out here. At 300 ms the first delay is 14400 x 53 / 2000 + 1 =
        // 382.6 samples.
        p.timeDelay[i] = EffectFixedPoint::FloatToFixed(t * r.numerator / r.denominator + 1.0f, 15);
    }
}
} // namespace Quorvane
