/*
 * Turns the settings of a stereo delay with envelope-controlled level or feedback into the block
 * of fixed-point words for the audio rate. A table ties each parameter to its descriptor, default
 * and stored field and, where a word depends on one parameter alone, to a block offset and a
 * conversion function. DoProcessSubRate writes the constant, target and polarity words itself,
 * lets the table fill in its share, and adds the smoothing word, which needs two parameters, last.
 * The threshold, envelope and time conversions take values in Q14 with modulation applied, so
 * fractions between two settings reach the words.
 */
#include "SubRate/Fx/DynamicDelay/EffectDynamicDelay.h"

#include "Parameter/Descriptors/DelayTimeParameterDescriptor.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/Fx/AutoReverse/EffectAutoReverse.h"
#include "SubRate/Fx/EffectDelayUtil.h"
#include "SubRate/Fx/Util/EffectEnvelopeFollowerUtil.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
using DynamicDelayMessage = TavuProtocolMessage::DynamicDelayEffect;

// Stored as the same numbers.
constexpr StringListTable<TavuProtocolMessage::DynamicDelayEffect_Target, DynamicDelayTarget, 3>
    kDynamicDelayTargetList{{
        {DynamicDelayTargetNone, "None", DynamicDelayMessage::TARGET_NONE},
        {DynamicDelayTargetOutputLevel, "Output Level", DynamicDelayMessage::TARGET_OUTPUT_LEVEL},
        {DynamicDelayTargetFeedback, "Feedback", DynamicDelayMessage::TARGET_FEEDBACK},
    }};
using DynamicDelayTargetParameterDescriptor = StringListParameterDescriptor<kDynamicDelayTargetList>;

// A stored number missing from the list recalls as index 0, so a message with polarity -1 loads as
// "+".
constexpr StringListTable<TavuProtocolMessage::DynamicDelayEffect_Polarity, DynamicDelayPolarity, 2>
    kDynamicDelayPolarityList{{
        {DynamicDelayPolarityPlus, "+", DynamicDelayMessage::PLUS},
        {DynamicDelayPolarityMinus, "-", DynamicDelayMessage::MINUS},
    }};
using DynamicDelayPolarityParameterDescriptor = StringListParameterDescriptor<kDynamicDelayPolarityList>;

// Named, as in every effect source: the effects compile in batches.
namespace EffectDynamicDelayImpl
{
struct DynamicDelayDescriptors
{
    DynamicDelayTargetParameterDescriptor target{"Dynamic Delay Target"};
    DynamicDelayPolarityParameterDescriptor polarity{"DynamicDelay Polarity"};
    // Counts in 1/10000 second, so the top of 1.36 s is the value 13600.
    DelayTimeParameterDescriptor<10000> time{"Dynamic Delay Time", 0.0f, 1.36f};
};

// Built on first use and shared by every instance.
DynamicDelayDescriptors* DynamicDelayDescriptorsInstance()
{
    // A function-local static is constructed once even when two threads make the first call
    // together.
    static DynamicDelayDescriptors descriptors;
    return &descriptors;
}

// constinit guarantees constant initialization, so the static parameter table can refer to these
// three whatever the order of static initialization.
constinit const SharedInstance<DynamicDelayTargetParameterDescriptor> kDynamicDelayTarget{
    [] { return &DynamicDelayDescriptorsInstance()->target; }};
constinit const SharedInstance<DynamicDelayPolarityParameterDescriptor> kDynamicDelayPolarity{
    [] { return &DynamicDelayDescriptorsInstance()->polarity; }};
constinit const SharedInstance<DelayTimeParameterDescriptor<10000>> kDynamicDelayTime{
    [] { return &DynamicDelayDescriptorsInstance()->time; }};

// The four target words by "Control Target"; another value keeps the defaults.
constexpr int32_t kDynamicDelayTargetWords[4][4] = {
    {kQ31Max, 0, kQ31Max, 0},
    {kQ31Max, 0, 0, kQ31Max},
    {0, kQ31Max, kQ31Max, 0},
    {0x7FFF0000, 0, 0, 0x7FFF0000},
};

int32_t DynamicDelayThresholdWord(const ModulatableIntParameterBase& parameter,
                                  const ModulationSourceData* data)
{
    // The auto reverse's input threshold follows the same level law.
    return EffectAutoReverse::InputThresholdLevel(parameter.GetValueWithModulationsQ14(data));
}

int32_t DynamicDelayAttackWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // Attack settings count in hundredths of a millisecond: the default of 50 means 0.5 ms.
    return EffectDynamicDelay::EnvelopeWord(parameter.GetValueWithModulationsQ14(data), 100);
}

int32_t DynamicDelayReleaseWord(const ModulatableIntParameterBase& parameter,
                                const ModulationSourceData* data)
{
    // Release settings count in tenths of a millisecond: the default of 300 means 30 ms. With the
    // attack's scale the time would come out ten times too short.
    return EffectDynamicDelay::EnvelopeWord(parameter.GetValueWithModulationsQ14(data), 10);
}

int32_t DynamicDelayTimeWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // The divisor is 10000 units per second times 16384 for the Q14 input, which leaves seconds.
    // The default of 4500 becomes 0.45 s, or 21600 samples.
    const float samples =
        static_cast<float>(parameter.GetValueWithModulationsQ14(data)) / 163840000.0f * 48000.0f;
    // Samples go back to Q14: 21600 * 16384 = 353894400. The top setting, 65280 samples, gives
    // 1069547520, which still fits 32 bits.
    return SaturatingFloatToInt32(samples * 16384.0f);
}

int32_t DynamicDelayHighDampingWord(const ModulatableIntParameterBase& parameter,
                                    const ModulationSourceData* data)
{
    // Falls as the setting rises: 50 gives 0x3FFFFFFF and 100 gives 0.
    return EffectDelayUtil::HighDampingWord(parameter, data);
}

int32_t DynamicDelayLowDampingWord(const ModulatableIntParameterBase& parameter,
                                   const ModulationSourceData* data)
{
    // The word is negative and rises with the setting, from 0x80000001 at 0 to 0xC0000000 at 100.
    return EffectDelayUtil::LowDampingWord(EffectDelayUtil::ValueFloat(parameter, data));
}

int32_t DynamicDelayWidthWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // -100 gives 0, 0 gives 0x40000000 and 100 gives 0x7FFFFFFF.
    return EffectDelayUtil::StereoWidthWord(EffectDelayUtil::ValueFloat(parameter, data));
}

using DynamicDelayBlock = DynamicDelayAudioRateParams;
// Taken from the struct, these byte offsets follow a field that moves; the static_asserts beside
// the struct then have to be changed by hand.
constexpr int kDynamicDelayThreshold = offsetof(DynamicDelayBlock, threshold);
constexpr int kDynamicDelayAttack = offsetof(DynamicDelayBlock, attack);
constexpr int kDynamicDelayRelease = offsetof(DynamicDelayBlock, release);
constexpr int kDynamicDelayFeedback = offsetof(DynamicDelayBlock, feedback);
constexpr int kDynamicDelayLeft = offsetof(DynamicDelayBlock, delayLeft);
constexpr int kDynamicDelayRight = offsetof(DynamicDelayBlock, delayRight);
constexpr int kDynamicDelayHighDamping = offsetof(DynamicDelayBlock, highDamping);
constexpr int kDynamicDelayLowDamping = offsetof(DynamicDelayBlock, lowDamping);
constexpr int kDynamicDelayWidth = offsetof(DynamicDelayBlock, stereoWidth);
constexpr int kDynamicDelayOffset = offsetof(DynamicDelayBlock, offset);
} // namespace EffectDynamicDelayImpl

using namespace EffectDynamicDelayImpl;

// {member, name, descriptor, default, stored field, block offset, conversion, enablement}
const EffectParameterRow EffectDynamicDelay::kRows[] = {
    {EffectMember<&EffectDynamicDelay::mTarget>, "Control Target", kDynamicDelayTarget,
     DynamicDelayTargetOutputLevel, Stored(2)},
    {EffectMember<&EffectDynamicDelay::mPolarity>, "Control Polarity", kDynamicDelayPolarity,
     DynamicDelayPolarityMinus, Stored(3)},
    {EffectMember<&EffectDynamicDelay::mOffset>, "Control Offset",
     PercentParameterDescriptor::UnsignedInstance, 20, Stored(4), kDynamicDelayOffset, &EffectWord::Q31},
    {EffectMember<&EffectDynamicDelay::mThreshold>, "Control Threshold",
     FuzzyThresholdParameterDescriptor::instance, 50, Stored(5), kDynamicDelayThreshold,
     &DynamicDelayThresholdWord},
    {EffectMember<&EffectDynamicDelay::mAttack>, "Control Attack",
     EnvelopeAttackParameterDescriptor::Instance, 50, Stored(6), kDynamicDelayAttack,
     &DynamicDelayAttackWord},
    {EffectMember<&EffectDynamicDelay::mRelease>, "Control Release",
     EnvelopeReleaseParameterDescriptor::Instance, 300, Stored(7), kDynamicDelayRelease,
     &DynamicDelayReleaseWord},
    {EffectMember<&EffectDynamicDelay::mDelayTimeLeft>, "Delay Time L", kDynamicDelayTime, 4500, Stored(8),
     kDynamicDelayLeft, &DynamicDelayTimeWord},
    {EffectMember<&EffectDynamicDelay::mDelayTimeRight>, "Delay Time R", kDynamicDelayTime, 4000, Stored(9),
     kDynamicDelayRight, &DynamicDelayTimeWord},
    {EffectMember<&EffectDynamicDelay::mFeedback>, "Feedback", PercentParameterDescriptor::SignedInstance, 40,
     Stored(10), kDynamicDelayFeedback, &EffectWord::Q31},
    {EffectMember<&EffectDynamicDelay::mHighDamping>, "High Damping",
     PercentParameterDescriptor::UnsignedInstance, 50, Stored(11), kDynamicDelayHighDamping,
     &DynamicDelayHighDampingWord},
    {EffectMember<&EffectDynamicDelay::mLowDamping>, "Low Damping",
     PercentParameterDescriptor::UnsignedInstance, 0, Stored(12), kDynamicDelayLowDamping,
     &DynamicDelayLowDampingWord},
    {EffectMember<&EffectDynamicDelay::mStereoWidth>, "Stereo Width",
     PercentParameterDescriptor::SignedInstance, 100, Stored(13), kDynamicDelayWidth, &DynamicDelayWidthWord},
    {EffectMember<&EffectDynamicDelay::mSmoothing>, "Delay Time Smoothing",
     BoolParameterDescriptor::NonModulatableInstance, 0, Stored(14)},
    {EffectMember<&EffectDynamicDelay::mSmoothingRate>, "Smoothing Rate",
     PercentParameterDescriptor::UnsignedInstance, 100, Stored(15), EffectParameterRow::kNoWord, nullptr,
     Object::Disabled},
};
const EffectParameterTable EffectDynamicDelay::kParameters{kRows};

EffectDynamicDelay::EffectDynamicDelay(const EffectSlotConfiguration& configuration,
                                       const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 50, FeatureAll)
{
    // Left to the constructor body because the table reaches the parameter members, which are not
    // yet constructed while the base class constructor runs.
    RegisterParameters();
}

int32_t EffectDynamicDelay::EnvelopeWord(int32_t timeQ14, int scale)
{
    // The longer the time, the closer c comes to 1 and the smaller the word: 0.5 ms gives c =
    // 0.9085 and a word near 196 million, 30 ms gives c = 0.9984 and one near 3.4 million.
    const float c = EffectEnvelopeFollowerUtil::CalculateCoefficientUtil(timeQ14, scale, 0, 24);
    // A time of 0 has c = 0, and the resulting 1.0, one step beyond Q31, comes out as 0x7FFFFFFF.
    return EffectFixedPoint::FloatToFixed(1.0f - c, 31);
}

void EffectDynamicDelay::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    // The caller must pass a block with room for all 92 bytes of the struct; the cast checks
    // nothing.
    auto* p = reinterpret_cast<DynamicDelayAudioRateParams*>(block);
    p->fixed8 = 0x40000000;
    p->fixed16 = 0x7FF70000;
    p->fixed20 = 0x06660000;
    p->fixed24 = 0x0CCC0000;

    const int target = mTarget.GetInt();
    // A value outside the three targets, such as -1 or 5, goes to row 3, so the index stays inside
    // the table.
    const int32_t* words = kDynamicDelayTargetWords[target >= 0 && target < 3 ? target : 3];
    for (int i = 0; i < 4; ++i)
        p->target[i] = words[i];
    // One of the two polarity words is full scale and the other 0; a value other than plus counts
    // as minus.
    const bool plus = mPolarity.GetInt() == DynamicDelayPolarityPlus;
    p->plusPolarity = plus ? kQ31Max : 0;
    p->minusPolarity = plus ? 0 : kQ31Max;

    // Fills the words whose rows name an offset. The target, polarity and smoothing rows name
    // none, so this method has to write those words itself.
    WriteParameterWords(data, block);
    // Off gives 0x7FFFFFFF; on, the rate sets the word, from 0x10000 at 0 to 0x150000 at 100.
    p->smoothing = EffectDelayUtil::SmoothingWord(mSmoothing.GetBool(), mSmoothingRate, data);
}

void EffectDynamicDelay::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    // The rate starts disabled in the table because smoothing defaults to off; from then on this
    // keeps its enablement in step with the switch.
    if (child == &mSmoothing)
        EffectDelayUtil::ChangeSmoothingEnabled(mSmoothing, mSmoothingRate);
}
} // namespace Quorvane
