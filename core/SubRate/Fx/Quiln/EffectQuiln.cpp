/*
 * Computes the coefficient block of a reverb with an early reflection stage and a late stage built
 * on four delay lines. Each tick, EffectQuiln writes its own words first, reads the room size back
 * from the block and passes it to the late stage. From it that stage derives the line lengths and
 * decay gains, then calls its filter and modulation objects. Each of these objects owns its
 * parameters and fills its own part of the shared block. Storing and recalling follow the same
 * tree, one submessage per object.
 */
#include "SubRate/Fx/Quiln/EffectQuiln.h"

#include "Parameter/Descriptors/DelayTimeParameterDescriptor.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "SubRate/Fx/Util/SinglePrecisionMath.h"
#include "Util/FixedPoint.h"

#include <algorithm>
#include <cmath>

namespace Quorvane
{
namespace EffectQuilnImpl
{
using QuilnWords = QuilnAudioRateParams;

// Built on first use and shared by every instance.
struct QuilnDescriptors
{
    // The cutoffs stop at 20000 Hz, which keeps the tangent in LowPass and HighPass clear of its
    // pole at 24000 Hz, half the sample rate.
    LinearFrequencyParameterDescriptor<1> passCutoff{"Quiln Pass Filter Cutoff", 1.0f, 20000.0f, true};
    // Counts thousandths of a hertz: 900 is 0.9 Hz.
    LinearLfoFrequencyParameterDescriptor modulationRate{"Quiln Mod. Rate", 0.0f, 10.0f, true};
    LinearFrequencyParameterDescriptor<1> lowShelving{"Quiln Low Shelving Frequency", 40.0f, 5000.0f, true};
    LinearFrequencyParameterDescriptor<1> highShelving{"Quiln High Shelving Frequency", 5000.0f, 20000.0f,
                                                       true};
    // Counts tenths: 3 is a factor of 0.3 and 16 is 1.6. The lower end of 0.2 matters because
    // LateReverbFilters divides by this factor.
    ShelvingGainAdjustParameterDescriptor gainAdjust{"Quiln Shelving Gain Adjust", 0.2f, 4.0f, nullptr, true};
    DelayTimeParameterDescriptor<1000> lateTime{"Quiln Late Reverb Time", 0.2f, 10.0f};
    // The upper end of 1 s is 48000 samples, a count that still fits a positive word after the
    // shift in QuilnPreDelayWord.
    DelayTimeParameterDescriptor<1000> preDelay{"Quiln Pre Delay", 0.0f, 1.0f};
    PercentParameterDescriptor roomSize{"Quiln Room Size", 5.0f, 100.0f, true};
};
QuilnDescriptors* QuilnDescriptorsInstance()
{
    static QuilnDescriptors descriptors;
    return &descriptors;
}
// One shared instance per member of QuilnDescriptors. The member pointer is a template argument,
// so the lambda needs no capture.
template <class T, T QuilnDescriptors::*Member>
const SharedInstance<T> kQuiln{[] { return &(QuilnDescriptorsInstance()->*Member); }};
using QuilnFrequency = LinearFrequencyParameterDescriptor<1>;
// These references give the instances short names for the parameter tables below.
const auto& kQuilnPassCutoff = kQuiln<QuilnFrequency, &QuilnDescriptors::passCutoff>;
const auto& kQuilnModulationRate =
    kQuiln<LinearLfoFrequencyParameterDescriptor, &QuilnDescriptors::modulationRate>;
const auto& kQuilnLowShelving = kQuiln<QuilnFrequency, &QuilnDescriptors::lowShelving>;
const auto& kQuilnHighShelving = kQuiln<QuilnFrequency, &QuilnDescriptors::highShelving>;
const auto& kQuilnGainAdjust = kQuiln<ShelvingGainAdjustParameterDescriptor, &QuilnDescriptors::gainAdjust>;
const auto& kQuilnLateTime = kQuiln<DelayTimeParameterDescriptor<1000>, &QuilnDescriptors::lateTime>;
const auto& kQuilnPreDelay = kQuiln<DelayTimeParameterDescriptor<1000>, &QuilnDescriptors::preDelay>;
const auto& kQuilnRoomSize = kQuiln<PercentParameterDescriptor, &QuilnDescriptors::roomSize>;

int32_t QuilnPreDelayWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // Rounded to whole samples first, then shifted up by 15 bits. The longest delay gives 48000 x
    // 32768 = 1572864000, which is below 2^31, so the cast keeps it positive.
    const uint32_t samples = EffectFixedPoint::FloatToUnsignedFixed(
        EffectFixedPoint::SamplesFromTimeQ14(parameter.GetValueWithModulationsQ14(data), 1000), 0);
    return static_cast<int32_t>(samples << 15);
}

float QuilnHertz(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return static_cast<float>(parameter.GetValueWithModulationsQ14(data)) / 16384.0f;
}

// The shift byte and the words; the three bytes after the shift stay.
void WriteQuilnSection(FirstOrderFilterCoeffs& record, const FirstOrderFilterCoeffs& section)
{
    // Copied field by field, because assigning the whole struct could overwrite those three bytes
    // as well.
    record.shift = section.shift;
    record.b0 = section.b0;
    record.b1 = section.b1;
    record.minusA1 = section.minusA1;
}
} // namespace EffectQuilnImpl

using namespace EffectQuilnImpl;
using QuilnEarly = EffectQuiln::EarlyReflection;
using QuilnLate = EffectQuiln::LateReverberation;
using QuilnFilters = EffectQuiln::LateReverbFilters;
using QuilnModulation = EffectQuiln::LateReverbModulation;

// Line lengths in samples are base + roomSize x scale: at full room size 3286, 6682, 4408 and
// 4938. LateReverberation and LateReverbFilters both compute this length, and the two have to
// agree or the shelves no longer fit the line gains.
const float EffectQuiln::kLineBase[QuilnWords::kNumLines] = {977.0f, 1181.0f, 647.0f, 919.0f};
const float EffectQuiln::kLineScale[QuilnWords::kNumLines] = {2309.0f, 5501.0f, 3761.0f, 4019.0f};

// --- filter sections -----------------------------------------------------------

FirstOrderFilterCoeffs EffectQuiln::LowPass(float frequency)
{
    // First-order section by the bilinear transform, with t the prewarped cutoff. Both
    // feed-forward terms are equal, which gives a gain of 1 at 0 Hz and 0 at half the sample rate.
    // At 12000 Hz t is 1, so the terms are 0.5, 0.5 and a feedback of 0.
    const float t = SinglePrecisionMath::Tan(3.14159274f * frequency / 48000.0f);
    const float d = 1.0f + t;
    return EQUtil::GenerateFixedCoeffs(t / d, t / d, (1.0f - t) / d);
}

FirstOrderFilterCoeffs EffectQuiln::HighPass(float frequency)
{
    // Shares the pole of LowPass for the same cutoff. The opposite signs of the feed-forward terms
    // cancel at 0 Hz and give a gain of 1 at half the sample rate.
    const float t = SinglePrecisionMath::Tan(3.14159274f * frequency / 48000.0f);
    const float d = 1.0f + t;
    return EQUtil::GenerateFixedCoeffs(1.0f / d, -1.0f / d, (1.0f - t) / d);
}

// Shelving section that changes the level by gainDb below the corner (low) or above it (high) and
// leaves the other end at 1. A boost is built as the exact inverse of the cut of the same size, so
// the two are mirror images.
FirstOrderFilterCoeffs EffectQuiln::Shelf(float frequency, float gainDb, bool high)
{
    // The gain of the cut, at most 1, whatever the sign of gainDb.
    const float g = SinglePrecisionMath::Pow(10.0f, -std::fabs(gainDb) / 20.0f);
    const float w = 6.28318548f * frequency / 48000.0f;
    // Near 12000 Hz, which the high shelf can reach, numerator and denominator both approach 0. In
    // double precision the quotient still comes out close to its limit of 0.
    const float k =
        static_cast<float>((std::sin(static_cast<double>(w)) - 1.0) / std::cos(static_cast<double>(w)));
    const float num = high ? g * (k - 1.0f) + (k + 1.0f) : g * (k + 1.0f) + (k - 1.0f);
    const float den = high ? (k + 1.0f) - g * (k - 1.0f) : g * (k + 1.0f) - (k - 1.0f);
    // The inverse swaps the two polynomials and divides by `den` so that the leading feedback term
    // is 1.
    if (gainDb > 0.0f)
        return EQUtil::GenerateFixedCoeffs(2.0f / den, 2.0f * k / den, -num / den);
    // Also the path for 0 dB: g is then 1, the low shelf's den is 2 and its num 2k, and the
    // section passes the signal unchanged.
    return EQUtil::GenerateFixedCoeffs(den / 2.0f, num / 2.0f, -k);
}

// --- EarlyReflection -------------------------------------------------------------

const EffectObjectParameterRow<QuilnEarly> QuilnEarly::kRows[] = {
    {QUORVANE_OBJECT_MEMBER(&QuilnEarly::mOutputLevel), "Output Level", VolumeParameterDescriptor::Instance,
     -100, Stored(1)},
    {QUORVANE_OBJECT_MEMBER(&QuilnEarly::mHighPass), "HPF Cutoff", kQuilnPassCutoff, 150, Stored(2)},
    {QUORVANE_OBJECT_MEMBER(&QuilnEarly::mLowPass), "LPF Cutoff", kQuilnPassCutoff, 20000, Stored(3)},
};
// Bound to a type and not to an object: each call below is given the instance whose members it
// works on.
const EffectObjectParameterTable<QuilnEarly> QuilnEarly::kParameters{kRows};

QuilnEarly::EarlyReflection(const char* name) : ServerObject(name)
{
    kParameters.Register(*this);
}

QuilnEarly::~EarlyReflection()
{
    // The children are members and are destroyed before the ServerObject base, so they leave the
    // child list while they still exist. The other parameter objects do the same.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void QuilnEarly::DoProcessSubRate(const ModulationSourceData* data, QuilnWords& block) const
{
    // The level goes through the same Q31 conversion as "Send Level"; the two filters are
    // recalculated from their modulated cutoffs on each tick.
    block.earlyLevel = EffectWord::LevelQ31(mOutputLevel, data);
    WriteQuilnSection(block.earlyHighPass, EffectQuiln::HighPass(QuilnHertz(mHighPass, data)));
    WriteQuilnSection(block.earlyLowPass, EffectQuiln::LowPass(QuilnHertz(mLowPass, data)));
}

void QuilnEarly::Store(TavuProtocolMessage::QuilnEffect_EarlyReflectionParams& message) const
{
    kParameters.Store(*this, message);
}

void QuilnEarly::Recall(const TavuProtocolMessage::QuilnEffect_EarlyReflectionParams& message)
{
    kParameters.Recall(*this, message);
}

// --- LateReverbFilters -------------------------------------------------------------

const EffectObjectParameterRow<QuilnFilters> QuilnFilters::kRows[] = {
    {QUORVANE_OBJECT_MEMBER(&QuilnFilters::mHighFrequency), "High Frequency", kQuilnHighShelving, 6000,
     Stored(1)},
    {QUORVANE_OBJECT_MEMBER(&QuilnFilters::mHighGainAdjust), "High Gain Adjust", kQuilnGainAdjust, 3,
     Stored(2)},
    {QUORVANE_OBJECT_MEMBER(&QuilnFilters::mLowFrequency), "Low Frequency", kQuilnLowShelving, 490,
     Stored(3)},
    {QUORVANE_OBJECT_MEMBER(&QuilnFilters::mLowGainAdjust), "Low Gain Adjust", kQuilnGainAdjust, 16,
     Stored(4)},
    {QUORVANE_OBJECT_MEMBER(&QuilnFilters::mPostHighPass), "Post HPF Cutoff", kQuilnPassCutoff, 4, Stored(5)},
    {QUORVANE_OBJECT_MEMBER(&QuilnFilters::mPostLowPass), "Post LPF Cutoff", kQuilnPassCutoff, 13000,
     Stored(6)},
};
const EffectObjectParameterTable<QuilnFilters> QuilnFilters::kParameters{kRows};

QuilnFilters::LateReverbFilters(const char* name) : ServerObject(name)
{
    kParameters.Register(*this);
}

QuilnFilters::~LateReverbFilters()
{
    RemoveChildObject(0, GetNumChildObjects(), false);
}

// Gives each line a low and a high shelf that make those ranges decay faster or slower than the
// rest. A factor above 1 lengthens the decay, below 1 shortens it, and exactly 1 gives 0 dB.
// filterTime is in samples and has to be above 0.
void QuilnFilters::DoProcessSubRate(const ModulationSourceData* data, QuilnWords& block, float roomSize,
                                    float filterTime) const
{
    const float highFrequency = QuilnHertz(mHighFrequency, data);
    // 163840 is 10 in Q14, turning tenths into the plain factor.
    const float highAdjust = static_cast<float>(mHighGainAdjust.GetValueWithModulationsQ14(data)) / 163840.0f;
    const float lowFrequency = QuilnHertz(mLowFrequency, data);
    const float lowAdjust = static_cast<float>(mLowGainAdjust.GetValueWithModulationsQ14(data)) / 163840.0f;
    for (int k = 0; k < QuilnWords::kNumLines; ++k)
    {
        const float length = EffectQuiln::kLineBase[k] + roomSize * EffectQuiln::kLineScale[k];
        // A decay of 60 dB is a factor of 10^-3, so this is the base-10 exponent of the gain of
        // one pass through the line. With 3286 samples and a time of 120000 it is -0.08215.
        const float x = -3.0f * length / filterTime;
        // The gain of a loop that decays in a x Tf over the one that decays in Tf, in dB.
        const float low =
            20.0f *
            SinglePrecisionMath::Log(SinglePrecisionMath::Pow(10.0f, x * (1.0f - lowAdjust) / lowAdjust)) /
            2.30258512f;
        // 2.30258512 is ln 10, so the whole reduces to 20 x (1 - a) / a times the exponent. With
        // the exponent of -0.08215 above, the default factors give about -3.8 dB for the highs
        // (0.3) and +0.6 dB for the lows (1.6).
        const float high =
            20.0f *
            SinglePrecisionMath::Log(SinglePrecisionMath::Pow(10.0f, x * (1.0f - highAdjust) / highAdjust)) /
            2.30258512f;
        WriteQuilnSection(block.lowShelf[k], EffectQuiln::Shelf(lowFrequency, low, false));
        WriteQuilnSection(block.highShelf[k], EffectQuiln::Shelf(highFrequency, high, true));
    }
    // One pair for the whole late stage, so it stays outside the loop over the lines.
    WriteQuilnSection(block.postHighPass, EffectQuiln::HighPass(QuilnHertz(mPostHighPass, data)));
    WriteQuilnSection(block.postLowPass, EffectQuiln::LowPass(QuilnHertz(mPostLowPass, data)));
}

void QuilnFilters::Store(TavuProtocolMessage::QuilnEffect_LateReverberationFilters& message) const
{
    kParameters.Store(*this, message);
}

void QuilnFilters::Recall(const TavuProtocolMessage::QuilnEffect_LateReverberationFilters& message)
{
    kParameters.Recall(*this, message);
}

// --- LateReverbModulation -------------------------------------------------------------

const EffectObjectParameterRow<QuilnModulation> QuilnModulation::kRows[] = {
    {QUORVANE_OBJECT_MEMBER(&QuilnModulation::mModulation1Rate), "Mod1 Rate", kQuilnModulationRate, 900,
     Stored(1)},
    {QUORVANE_OBJECT_MEMBER(&QuilnModulation::mModulation2Rate), "Mod2 Rate", kQuilnModulationRate, 1300,
     Stored(2)},
    {QUORVANE_OBJECT_MEMBER(&QuilnModulation::mDepth), "Mod Depth",
     PercentParameterDescriptor::UnsignedInstance, 30, Stored(3)},
};
const EffectObjectParameterTable<QuilnModulation> QuilnModulation::kParameters{kRows};

QuilnModulation::LateReverbModulation(const char* name) : ServerObject(name)
{
    kParameters.Register(*this);
}

QuilnModulation::~LateReverbModulation()
{
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void QuilnModulation::DoProcessSubRate(const ModulationSourceData* data, QuilnWords& block) const
{
    // 16384000 is 1000 in Q14, so the rates come out in hertz.
    const float rate1 = static_cast<float>(mModulation1Rate.GetValueWithModulationsQ14(data)) / 16384000.0f;
    const float rate2 = static_cast<float>(mModulation2Rate.GetValueWithModulationsQ14(data)) / 16384000.0f;
    // Added once per sample, this covers 2 x rate in a second, which is `rate` sweeps of the Q31
    // span from -1 to 1. 0.9 Hz gives about 80530.
    block.modulator1Increment = FloatToQ31(2.0f * rate1 / 48000.0f);
    // The filter's cutoff follows the modulator's own rate, so both have to be updated together.
    WriteQuilnSection(block.modulator1LowPass, EffectQuiln::LowPass(rate1));
    block.modulator2Increment = FloatToQ31(2.0f * rate2 / 48000.0f);
    WriteQuilnSection(block.modulator2LowPass, EffectQuiln::LowPass(rate2));
    // 1073741823 is 2^30 - 1, so full depth comes to just under half of the Q31 range.
    block.modulationDepth = ScaleByQ30(1073741823, mDepth.GetValueWithModulationsNormalizedQ30(data));
}

void QuilnModulation::Store(TavuProtocolMessage::QuilnEffect_LateReverberationModulation& message) const
{
    kParameters.Store(*this, message);
}

void QuilnModulation::Recall(const TavuProtocolMessage::QuilnEffect_LateReverberationModulation& message)
{
    kParameters.Recall(*this, message);
}

// --- LateReverberation -------------------------------------------------------------

const EffectObjectParameterRow<QuilnLate> QuilnLate::kRows[] = {
    {QUORVANE_OBJECT_MEMBER(&QuilnLate::mWidth), "Width", PercentParameterDescriptor::UnsignedInstance, 100,
     Stored(2)},
    {QUORVANE_OBJECT_MEMBER(&QuilnLate::mInputDiffusion), "Input Diffusion",
     PercentParameterDescriptor::UnsignedInstance, 78, Stored(3)},
    {QUORVANE_OBJECT_MEMBER(&QuilnLate::mDiffusion), "Diffusion",
     PercentParameterDescriptor::UnsignedInstance, 67, Stored(4)},
    {QUORVANE_OBJECT_MEMBER(&QuilnLate::mReverbTime), "Reverb Time", kQuilnLateTime, 2500, Stored(5)},
};
const EffectObjectParameterTable<QuilnLate> QuilnLate::kParameters{kRows};

// The two nested objects join the child list after the stage's own parameters.
QuilnLate::LateReverberation(const char* name)
    : ServerObject(name), mFilters("Filter Params"), mModulation("Modulation params")
{
    kParameters.Register(*this);
    AddChildObject(&mFilters);
    AddChildObject(&mModulation);
}

QuilnLate::~LateReverberation()
{
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void QuilnLate::DoProcessSubRate(const ModulationSourceData* data, QuilnWords& block, float roomSize) const
{
    // Dividing a Q31 value by 2^32 gives 0 .. 0.5. The two width words therefore add up to 1: 1.0
    // and 0 at 100 %, 0.5 each at 0 %.
    const float w =
        static_cast<float>(Q30ToQ31(mWidth.GetValueWithModulationsNormalizedQ30(data))) / 4294967296.0f;
    block.width[0] = FloatToQ31(0.5f + w);
    block.width[1] = FloatToQ31(0.5f - w);
    // Scaled so that the size stays at or below 0.9: the default of 78 % gives -0.702.
    block.inputDiffusion = SaturatingFloatToInt32(
        static_cast<float>(Q30ToQ31(mInputDiffusion.GetValueWithModulationsNormalizedQ30(data))) * -0.9f);
    // Limited to 0.81 by the two factors: the default of 67 % gives about 0.543.
    block.diffusion = SaturatingFloatToInt32(
        static_cast<float>(Q30ToQ31(mDiffusion.GetValueWithModulationsNormalizedQ30(data))) * 0.9f * 0.9f);

    float time = EffectFixedPoint::SamplesFromTimeQ14(mReverbTime.GetValueWithModulationsQ14(data), 1000);
    float half = 0.5f;
    // The shelves assume a decay of at least one second. For a reverb time of 0.2 s they are
    // worked out as if for 1 s, a fifth of the correction in dB they would otherwise get.
    float filterTime = std::max(time, 48000.0f);
    // The descriptor never gives a time of zero; the block stays defined for it.
    if (!(time > 0.0f))
    {
        // A time of 1 avoids a division by zero below, and the factor of 0 then makes the line
        // gains 0.
        time = 1.0f;
        half = 0.0f;
        filterTime = 48000.0f;
    }
    for (int k = 0; k < QuilnWords::kNumLines; ++k)
    {
        const float length = EffectQuiln::kLineBase[k] + roomSize * EffectQuiln::kLineScale[k];
        // A sound makes time / length passes in the reverb time, and the product of their gains is
        // 10^-3, or -60 dB, before the factor of one half. With 3286 samples and 2.5 s the word is
        // 0.5 x 0.828 = 0.414.
        block.lineGain[k] = FloatToQ31(half * SinglePrecisionMath::Pow(10.0f, -3.0f * length / time));
    }
    // Takes filterTime and not time, so the shelves keep to the one-second floor.
    mFilters.DoProcessSubRate(data, block, roomSize, filterTime);
    mModulation.DoProcessSubRate(data, block);
}

void QuilnLate::Store(TavuProtocolMessage::QuilnEffect_LateReverberationParams& message) const
{
    kParameters.Store(*this, message);
    // mutable_filters creates the submessage if needed, so it is present in the stored form even
    // when the values in it are zero.
    mFilters.Store(*message.mutable_filters());
    mModulation.Store(*message.mutable_modulations());
}

void QuilnLate::Recall(const TavuProtocolMessage::QuilnEffect_LateReverberationParams& message)
{
    kParameters.Recall(*this, message);
    // An absent submessage reads as its default instance, so the nested objects are recalled in
    // that case as well.
    mFilters.Recall(message.filters());
    mModulation.Recall(message.modulations());
}

// --- EffectQuiln ---------------------------------------------------------------

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectQuiln::kRows[] = {
    {EffectMember<&EffectQuiln::mSendLevel>, "Send Level", VolumeParameterDescriptor::Instance, -80,
     Stored(3), offsetof(QuilnWords, sendLevel), &EffectWord::LevelQ31},
    {EffectMember<&EffectQuiln::mPreDelay>, "Pre Delay", kQuilnPreDelay, 0, Stored(4),
     offsetof(QuilnWords, preDelay), &QuilnPreDelayWord},
    {EffectMember<&EffectQuiln::mRoomSize>, "Room Size", kQuilnRoomSize, 100, Stored(5),
     offsetof(QuilnWords, roomSize), &EffectWord::Q31},
};
const EffectParameterTable EffectQuiln::kParameters{kRows};

EffectQuiln::EffectQuiln(const EffectSlotConfiguration& configuration, const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 50, FeatureAll),
      mEarlyReflection("Early Reflection"), mLateReverberation("Late Reverberation")
{
    // The effect's own parameters are registered first, so the two stages come last among the
    // children.
    RegisterParameters();
    AddChildObject(&mEarlyReflection);
    AddChildObject(&mLateReverberation);
}

EffectQuiln::~EffectQuiln()
{
    // Looked up by address because the list also holds children of the base class, which stay in
    // it. Both stages are members and have to be taken out before they are destroyed.
    RemoveChildObject(GetIndexOfChildObject(&mLateReverberation), 1, false);
    RemoveChildObject(GetIndexOfChildObject(&mEarlyReflection), 1, false);
}

void EffectQuiln::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    auto& p = *reinterpret_cast<QuilnWords*>(block);
    // Has to run before the next step, which reads roomSize from the block.
    WriteParameterWords(data, block);
    // The lines read the room size back from its word.
    const float roomSize = static_cast<float>(p.roomSize) / 2147483648.0f;
    mEarlyReflection.DoProcessSubRate(data, p);
    mLateReverberation.DoProcessSubRate(data, p, roomSize);
}

void EffectQuiln::Store(TavuProtocolMessage::QuilnEffect& message) const
{
    StoreParameters(message);
    mEarlyReflection.Store(*message.mutable_early_reflection());
    mLateReverberation.Store(*message.mutable_late_reverberation());
}

void EffectQuiln::Recall(const TavuProtocolMessage::QuilnEffect& message)
{
    // Each part reads its own section of the message, so the order of these calls has to match
    // nothing but the field names.
    RecallParameters(message);
    mEarlyReflection.Recall(message.early_reflection());
    mLateReverberation.Recall(message.late_reverberation());
}
} // namespace Quorvane
