/*
 * Turns the parameters of a reverb into the words of its audio-rate block and keeps a reverb time
 * in seconds in step with the size and decay percentages. The row tables drive registration,
 * storing and the words that depend on a single parameter; DoProcessSubRate() writes those first,
 * then the pre-EQ sections, decay, bass shelf and LFO. Changes of size, percentage or seconds
 * arrive in HandleChildValueChanged(), which converts through kSecondsTable in one direction or
 * the other. Two flags stop a conversion from triggering its opposite.
 */
#include "SubRate/Fx/Nuvel/EffectNuvel.h"

#include "Parameter/Descriptors/DelayTimeParameterDescriptor.h"
#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "Util/FixedPoint.h"

#include <algorithm>

namespace Quorvane
{
namespace EffectNuvelImpl
{
using NuvelWords = NuvelAudioRateParams;

// A sounding effect applies changes of these where the sub-rate thread runs
// its tasks, so the conversions between them and their flags run there too.
template <class Base> class NuvelAsynchronousDescriptor : public Base
{
  public:
    using Base::Base;
    bool IsAsynchronous() const override { return true; }
};

// Built on first use and shared by every instance.
struct NuvelDescriptors
{
    LinearFrequencyParameterDescriptor<1> eqCutoff{"Nuvel Eq Cutoff", 20.0f, 20000.0f, true};
    DelayTimeParameterDescriptor<1000> preDelay{"Nuvel Predelay", 0.0f, 1.36f};
    NuvelAsynchronousDescriptor<PercentParameterDescriptor> size{"Nuvel Size", 5.0f, 100.0f, true};
    NuvelAsynchronousDescriptor<PercentParameterDescriptor> reverbTime{"Percent Unsigned", 0.0f, 100.0f,
                                                                       true};
    LinearFrequencyParameterDescriptor<1> bassCrossover{"Nuvel Bass Cross Over", 20.0f, 24000.0f, true};
    GainDecibelParameterDescriptor bassGain{"Nuvel Bass Gain", -12.0f, 6.0f, true};
    // Counts milliseconds. The range stops at 10 s although the table reaches 40 s, so longer
    // results are clipped to 10000.
    NuvelAsynchronousDescriptor<DelayTimeParameterDescriptor<1000>> seconds{"Nuvel Reverb Time Sec", 0.2f,
                                                                            10.0f};
};
NuvelDescriptors* NuvelDescriptorsInstance()
{
    static NuvelDescriptors descriptors;
    return &descriptors;
}
template <class T, T NuvelDescriptors::*Member>
const SharedInstance<T> kNuvel{[] { return &(NuvelDescriptorsInstance()->*Member); }};

constexpr int32_t kPointNinetyNine = 0x7EB851EA;
constexpr int32_t kPointEight = 0x66666666;

// Q30, not Q31, so that 0 dB is exactly 0x40000000 and linear gains up to just under 2 still fit a
// signed word.
int32_t NuvelTrimWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectFixedPoint::FloatToFixed(EffectWord::Level(parameter, data), 30);
}
// The normalized value is Q30, so 100 percent (0x40000000) gives the constant itself and 30
// percent gives about 0.297 in Q31. The result therefore stays below unity.
int32_t NuvelTimesPointNinetyNine(const ModulatableIntParameterBase& parameter,
                                  const ModulationSourceData* data)
{
    return ScaleByQ30(kPointNinetyNine, parameter.GetValueWithModulationsNormalizedQ30(data));
}
int32_t NuvelTimesPointEight(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return ScaleByQ30(kPointEight, parameter.GetValueWithModulationsNormalizedQ30(data));
}
int32_t NuvelMinusTimesPointEight(const ModulatableIntParameterBase& parameter,
                                  const ModulationSourceData* data)
{
    return -NuvelTimesPointEight(parameter, data);
}
// 17.15 fixed point: at 48 kHz the longest delay of 1.36 s is 65280 samples, or 2139095040 as a
// word. The cast carries the unsigned bits through the int32_t that row conversions return.
int32_t NuvelPreDelayWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return static_cast<int32_t>(EffectFixedPoint::FloatToUnsignedFixed(
        EffectFixedPoint::SamplesFromTimeQ14(parameter.GetValueWithModulationsQ14(data), 1000), 15));
}
// Dividing the Q14 percentage by 5 maps 100 percent to 20.0 in Q14; the default of 60 gives 983040
// / 5 = 196608, which is 12.0.
int32_t NuvelExcursionWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return parameter.GetValueWithModulationsQ14(data) / 5;
}

// Applied at once on this thread: the change that asked for it already runs
// where values of this effect are applied.
void SetNuvelValue(IntParameter& parameter, int value)
{
    // Clipping precedes the comparison, so a result beyond the range raises no change if it clips
    // to the current value: with 10000 already set, 40000 clips to 10000 and nothing is written.
    ParameterValue v(value);
    parameter.GetParameterDescriptor()->ClipValue(v);
    if (v.GetInt32() != parameter.GetInt())
        parameter.SetValueInternal(v, Object::ChangeTypeInternal);
}

// The shift byte and the words; the three bytes after the shift stay.
void WriteNuvelSection(BiquadFilterCoeffs& record, const BiquadFilterCoeffs& section)
{
    record.shift = section.shift;
    record.b0 = section.b0;
    record.b1 = section.b1;
    record.b2 = section.b2;
    record.minusA1 = section.minusA1;
    record.minusA2 = section.minusA2;
}

// The stored fields go 2 to 13 with "Damping" before "Diffusion".
constexpr uint8_t kNuvelRecallOrder[] = {0, 1, 2, 3, 4, 5, 6, 8, 7, 9, 10, 11, 12};
} // namespace EffectNuvelImpl

using namespace EffectNuvelImpl;
using NuvelPreEq = EffectNuvel::PreEq;

// In rows 1 to 5 the times rise strictly, which the inverse conversion needs because it divides by
// the difference of neighbouring columns. Row 0 is flat at 0.2 s and cannot be inverted;
// UpdateSizeAndReverbTimeFromTimeSecondsChanged() never selects it.
const float EffectNuvel::kSecondsTable[kNumSizeRows][kNumTimeColumns] = {
    {0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f},
    {0.2f, 0.28f, 0.3f, 0.34f, 0.4f, 0.46f, 0.6f, 0.8f, 1.2f, 2.4f, 4.6f, 9.0f},
    {0.2f, 0.33f, 0.4f, 0.48f, 0.6f, 0.77f, 1.0f, 1.4f, 2.2f, 4.4f, 8.5f, 17.0f},
    {0.2f, 0.46f, 0.55f, 0.71f, 0.94f, 1.3f, 1.6f, 2.3f, 3.5f, 6.8f, 13.0f, 26.0f},
    {0.2f, 0.6f, 0.75f, 0.94f, 1.2f, 1.6f, 2.1f, 3.0f, 4.8f, 9.2f, 15.0f, 30.0f},
    {0.2f, 0.7f, 0.9f, 1.2f, 1.5f, 2.0f, 2.5f, 3.9f, 5.5f, 10.0f, 20.0f, 40.0f},
};
const float EffectNuvel::kSizeBreakpoints[kNumSizeRows] = {0.0f, 20.0f, 40.0f, 60.0f, 80.0f, 100.0f};
const float EffectNuvel::kTimeBreakpoints[kNumTimeColumns] = {0.0f,  10.0f, 20.0f, 30.0f, 40.0f, 50.0f,
                                                              60.0f, 70.0f, 80.0f, 90.0f, 95.0f, 100.0f};

// --- PreEq ---------------------------------------------------------------------

// {member, name, descriptor, default, stored field}
const EffectObjectParameterRow<NuvelPreEq> NuvelPreEq::kRows[] = {
    {QUORVANE_OBJECT_MEMBER(&NuvelPreEq::mEnable), "Enable", BoolParameterDescriptor::ModulatableInstance, 1,
     Stored(4)},
    {QUORVANE_OBJECT_MEMBER(&NuvelPreEq::mFrequency), "Frequency",
     (kNuvel<LinearFrequencyParameterDescriptor<1>, &NuvelDescriptors::eqCutoff>), 200, Stored(1)},
    {QUORVANE_OBJECT_MEMBER(&NuvelPreEq::mQ), "Q", EQMajorParameterDescriptors::QInstance, 10, Stored(2)},
    {QUORVANE_OBJECT_MEMBER(&NuvelPreEq::mGain), "Gain", EQMajorParameterDescriptors::GainInstance, 0,
     Stored(3)},
};
const EffectObjectParameterTable<NuvelPreEq> NuvelPreEq::kParameters{kRows};

NuvelPreEq::PreEq(const char* name, int frequency, float q, float gainDb, bool enable) : ServerObject(name)
{
    kParameters.Register(*this);
    mFrequency.SetValue(ParameterValue(frequency), ChangeTypeInternal, false);
    mQ.SetValue(ParameterValue(SaturatingFloatToInt32(q * 10.0f + 0.5f)), ChangeTypeInternal, false);
    mGain.SetValue(ParameterValue(RoundHalfAwayInt32(gainDb * 10.0f)), ChangeTypeInternal, false);
    mEnable.SetValue(ParameterValue(enable ? 1 : 0), ChangeTypeInternal, false);
}

NuvelPreEq::~PreEq()
{
    // The children are members and die before the ServerObject base does, so they are detached
    // while they still exist.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void NuvelPreEq::DoProcessSubRate(const ModulationSourceData* data, BiquadFilterCoeffs& section)
{
    if (mEnable.GetValueWithModulations(data) != 1)
    {
        // Off means pass-through: b0 is the largest Q31 value and the other words are 0. Returning
        // here leaves the cache alone, so switching back on with the same frequency and Q
        // recomputes nothing.
        section.shift = 0;
        section.b0 = kQ31Max;
        section.b1 = section.b2 = section.minusA1 = section.minusA2 = 0;
        return;
    }
    const int32_t frequency = mFrequency.GetValueWithModulationsQ14(data);
    const int32_t q = mQ.GetValueWithModulationsQ14(data);
    // The cache starts at -1, which no frequency from 20 Hz up and no positive Q can equal, so the
    // first enabled tick computes the terms. Gain is not part of the key; it enters with the
    // coefficients below.
    if (frequency != mCachedFrequencyQ14 || q != mCachedQQ14)
    {
        // Q counts tenths, hence the divisor 16384 * 10: the integer 10 is 163840 in Q14 and gives
        // 1.0.
        mInfo = EQUtil::PeakingEQ::CalculateFrequencyInfo(static_cast<float>(frequency) / 16384.0f,
                                                          static_cast<float>(q) / 163840.0f);
        mCachedFrequencyQ14 = frequency;
        mCachedQQ14 = q;
        ++mInfoUpdates;
    }
    WriteNuvelSection(section, EQUtil::PeakingEQ::CalculateCoeffs(
                                   mInfo, GainDecibelParameterDescriptor::CalculateLinearGain(
                                              mGain.GetValueWithModulationsQ14(data))));
}

void NuvelPreEq::Store(TavuProtocolMessage::NuvelEffect_OnePreEqParams& message) const
{
    kParameters.Store(*this, message);
}

void NuvelPreEq::Recall(const TavuProtocolMessage::NuvelEffect_OnePreEqParams& message)
{
    kParameters.Recall(*this, message);
}

// --- EffectNuvel ---------------------------------------------------------------

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectNuvel::kRows[] = {
    {EffectMember<&EffectNuvel::mInputTrim>, "Input Trim", VolumeParameterDescriptor::Instance, 0, Stored(2),
     offsetof(NuvelWords, inputTrim), &NuvelTrimWord},
    {EffectMember<&EffectNuvel::mRolloff>, "Rolloff", PercentParameterDescriptor::UnsignedInstance, 30,
     Stored(3), offsetof(NuvelWords, bandwidth), &NuvelTimesPointNinetyNine},
    {EffectMember<&EffectNuvel::mPreDelay>, "Pre Delay",
     (kNuvel<DelayTimeParameterDescriptor<1000>, &NuvelDescriptors::preDelay>), 0, Stored(4),
     offsetof(NuvelWords, preDelay), &NuvelPreDelayWord},
    {EffectMember<&EffectNuvel::mInputDiffusion1>, "Input Diffusion 1",
     PercentParameterDescriptor::UnsignedInstance, 90, Stored(5), offsetof(NuvelWords, inputDiffusion1),
     &NuvelTimesPointEight},
    {EffectMember<&EffectNuvel::mInputDiffusion2>, "Input Diffusion 2",
     PercentParameterDescriptor::UnsignedInstance, 78, Stored(6), offsetof(NuvelWords, inputDiffusion2),
     &NuvelTimesPointEight},
    {EffectMember<&EffectNuvel::mSize>, "Size",
     (kNuvel<NuvelAsynchronousDescriptor<PercentParameterDescriptor>, &NuvelDescriptors::size>), 100,
     Stored(7), offsetof(NuvelWords, size), &EffectWord::Q31},
    {EffectMember<&EffectNuvel::mReverbTime>, "Reverb Time",
     (kNuvel<NuvelAsynchronousDescriptor<PercentParameterDescriptor>, &NuvelDescriptors::reverbTime>), 50,
     Stored(8)},
    {EffectMember<&EffectNuvel::mDiffusion>, "Diffusion", PercentParameterDescriptor::UnsignedInstance, 88,
     Stored(10), offsetof(NuvelWords, decayDiffusion1), &NuvelMinusTimesPointEight},
    {EffectMember<&EffectNuvel::mDamping>, "Damping", PercentParameterDescriptor::UnsignedInstance, 30,
     Stored(9), offsetof(NuvelWords, damping), &NuvelTimesPointNinetyNine},
    {EffectMember<&EffectNuvel::mBassCrossover>, "Bass Crossover",
     (kNuvel<LinearFrequencyParameterDescriptor<1>, &NuvelDescriptors::bassCrossover>), 320, Stored(11)},
    {EffectMember<&EffectNuvel::mBassGain>, "Bass Gain",
     (kNuvel<GainDecibelParameterDescriptor, &NuvelDescriptors::bassGain>), 0, Stored(12)},
    {EffectMember<&EffectNuvel::mLfoDepth>, "LFO Depth", PercentParameterDescriptor::UnsignedInstance, 60,
     Stored(13), offsetof(NuvelWords, excursion), &NuvelExcursionWord},
    {EffectMember<&EffectNuvel::mReverbTimeSeconds>, "Reverb Time Seconds",
     (kNuvel<NuvelAsynchronousDescriptor<DelayTimeParameterDescriptor<1000>>, &NuvelDescriptors::seconds>),
     1000},
};
// The order array holds indices into kRows, so revise it when rows are added or moved. Row 12, the
// seconds, has no stored field.
const EffectParameterTable EffectNuvel::kParameters{kRows, kNuvelRecallOrder};

EffectNuvel::EffectNuvel(const EffectSlotConfiguration& configuration, const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 20, FeatureAll),
      mPreEq1("Pre EQ 1", 200, 1.0f, 0.0f, true), mPreEq2("Pre EQ 2", 12000, 1.0f, 0.0f, true),
      mLfo("LFO", 1.0f, 1, 0, 0, 0)
{
    // Must come first: the insertions below look up the indices of Input Trim and LFO Depth, which
    // become children here.
    RegisterParameters();
    // The bands follow "Input Trim", the LFO follows its depth.
    const int afterTrim = GetIndexOfChildObject(&mInputTrim) + 1;
    AddChildObject(&mPreEq1, afterTrim);
    AddChildObject(&mPreEq2, afterTrim + 1);
    AddChildObject(&mLfo, GetIndexOfChildObject(&mLfoDepth) + 1);
    // The derived value replaces the row default of 1000 ms: size 100 and time 50 give 2000. The
    // flag keeps this write from being taken for an edit of the seconds, which would rewrite size
    // and time.
    mDerivingSeconds = true;
    UpdateTimeSecondsFromSizeOrReverbTimeChanged();
    mDerivingSeconds = false;
}

EffectNuvel::~EffectNuvel()
{
    // These members were added outside the row table, so they are taken out here before they are
    // destroyed. The index is looked up at each call because a removal shifts the children behind
    // it.
    RemoveChildObject(GetIndexOfChildObject(&mLfo), 1, false);
    RemoveChildObject(GetIndexOfChildObject(&mPreEq2), 1, false);
    RemoveChildObject(GetIndexOfChildObject(&mPreEq1), 1, false);
}

float EffectNuvel::SecondsOf(float size, float time)
{
    int upperRow = kNumSizeRows - 1;
    for (int row = 1; row < kNumSizeRows; ++row)
        if (kSizeBreakpoints[row] >= size)
        {
            upperRow = row;
            break;
        }
    int upperColumn = kNumTimeColumns - 1;
    for (int column = 1; column < kNumTimeColumns; ++column)
        if (kTimeBreakpoints[column] >= time)
        {
            upperColumn = column;
            break;
        }
    const int lowerRow = upperRow - 1;
    const int lowerColumn = upperColumn - 1;
    const float fx =
        (size - kSizeBreakpoints[lowerRow]) / (kSizeBreakpoints[upperRow] - kSizeBreakpoints[lowerRow]);
    const float fy = (time - kTimeBreakpoints[lowerColumn]) /
                     (kTimeBreakpoints[upperColumn] - kTimeBreakpoints[lowerColumn]);
    const float a =
        fx * kSecondsTable[upperRow][upperColumn] + (1.0f - fx) * kSecondsTable[lowerRow][upperColumn];
    const float b =
        fx * kSecondsTable[upperRow][lowerColumn] + (1.0f - fx) * kSecondsTable[lowerRow][lowerColumn];
    return fy * a + (1.0f - fy) * b;
}

void EffectNuvel::UpdateTimeSecondsFromSizeOrReverbTimeChanged()
{
    // Uses the set values, not the modulated ones, so modulating size or time does not move the
    // seconds.
    const float seconds =
        SecondsOf(static_cast<float>(mSize.GetInt()), static_cast<float>(mReverbTime.GetInt()));
    SetNuvelValue(mReverbTimeSeconds, RoundHalfAwayInt32(seconds * 1000.0f));
}

void EffectNuvel::UpdateSizeAndReverbTimeFromTimeSecondsChanged()
{
    const int size = mSize.GetInt();
    // The size moves to the nearest table row so that a single row can be searched; halfway values
    // go up, as 50 becomes 60. The smallest choice is 20, which avoids the flat row 0.
    const int snapped = size < 30 ? 20 : size < 50 ? 40 : size < 70 ? 60 : size < 90 ? 80 : 100;
    SetNuvelValue(mSize, snapped);
    const float* row = kSecondsTable[snapped / 20];
    const float t = static_cast<float>(mReverbTimeSeconds.GetInt()) / 1000.0f;
    // Catches 0.2 s and below, so the search starts with t above the lower end of the first
    // interval and the time cannot come out negative.
    if (t <= row[0])
    {
        SetNuvelValue(mReverbTime, 0);
        return;
    }
    int c = kNumTimeColumns - 1;
    // The last column is not tested because c already holds it. A time longer than the row reaches
    // is extrapolated from that last interval and clipped by SetNuvelValue().
    for (int column = 1; column <= kNumTimeColumns - 2; ++column)
        if (t <= row[column])
        {
            c = column;
            break;
        }
    // Linear within the interval: 5 s at size 100 lies between 3.9 s (70) and 5.5 s (80), so the
    // time is 70 + 10 * 1.1 / 1.6 = 76.9, rounded to 77.
    const float time = kTimeBreakpoints[c - 1] + (kTimeBreakpoints[c] - kTimeBreakpoints[c - 1]) *
                                                     (t - row[c - 1]) / (row[c] - row[c - 1]);
    SetNuvelValue(mReverbTime, SaturatingFloatToInt32(time + 0.5f));
}

void EffectNuvel::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    if (child == &mReverbTimeSeconds && !mDerivingSeconds)
    {
        // Keeps the requested seconds. Size 60 and 2 s give 66 percent, which reads back as 2.02 s
        // and would overwrite the 2000 if the writes to size and time were converted back.
        mEditingSeconds = true;
        UpdateSizeAndReverbTimeFromTimeSecondsChanged();
        mEditingSeconds = false;
    }
    else if ((child == &mSize || child == &mReverbTime) && !mEditingSeconds)
    {
        mDerivingSeconds = true;
        UpdateTimeSecondsFromSizeOrReverbTimeChanged();
        mDerivingSeconds = false;
    }
}

void EffectNuvel::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    auto& p = *reinterpret_cast<NuvelWords*>(block);
    // Fills the words whose rows carry an offset and a conversion. Reverb Time, Bass Crossover and
    // Bass Gain have neither, as they feed the combined values below.
    WriteParameterWords(data, block);
    mPreEq1.DoProcessSubRate(data, p.preEq[0]);
    mPreEq2.DoProcessSubRate(data, p.preEq[1]);

    // Maps 0 to 100 percent onto 0.01 to 0.99; 1638400 is 100 in Q14. The lower end also keeps the
    // division by d below away from zero.
    const float d =
        static_cast<float>(mReverbTime.GetValueWithModulationsQ14(data)) * 0.98f / 1638400.0f + 0.01f;
    p.decay = FloatToQ31(d);
    // Follows the decay with an offset of 0.15, but within 0.25 to 0.5: d = 0.2 gives 0.35, while
    // d = 0.5 gives 0.65 and is held at 0.5.
    p.decayDiffusion2 = FloatToQ31(std::clamp(d + 0.15f, 0.25f, 0.5f));

    // The tank stays stable: the bass gain times the decay stays at or below 0.99.
    float g = GainDecibelParameterDescriptor::CalculateLinearGain(mBassGain.GetValueWithModulationsQ14(data));
    // At 80 percent d is 0.794, so +6 dB (about 1.995) would make 1.584; g is cut to about 1.247.
    if (d * g > 0.99f)
        g = 0.99f / d;
    const int32_t crossover = mBassCrossover.GetValueWithModulationsQ14(data);
    // These terms depend on the crossover alone, so changes of gain or decay reuse them; the
    // coefficients are still built at every tick.
    if (crossover != mCachedBassCrossoverQ14)
    {
        mBassInfo.Calculate(static_cast<float>(crossover) / 16384.0f);
        mCachedBassCrossoverQ14 = crossover;
        ++mBassInfoUpdates;
    }
    const FirstOrderFilterCoeffs shelf = EQUtil::OskuShelvingEQ::CalculateCoeffs(mBassInfo, g, false);
    p.bassShelf.shift = shelf.shift;
    p.bassShelf.b0 = shelf.b0;
    p.bassShelf.b1 = shelf.b1;
    p.bassShelf.minusA1 = shelf.minusA1;

    p.unused = 0;
    mLfo.ProcessSubRate(data, &p.lfo);
}

void EffectNuvel::Store(TavuProtocolMessage::NuvelEffect& message) const
{
    StoreParameters(message);
    mPreEq1.Store(*message.mutable_eq1());
    mPreEq2.Store(*message.mutable_eq2());
    mLfo.Store(*message.mutable_effect_own_lfo());
}

void EffectNuvel::Recall(const TavuProtocolMessage::NuvelEffect& message)
{
    // The seconds are derived again as the recalled size and percentage are applied. A band
    // missing from the message is recalled from protobuf's default instance, so its fields read 0
    // and clip to their minimum.
    RecallParameters(message);
    mPreEq1.Recall(message.eq1());
    mPreEq2.Recall(message.eq2());
    mLfo.Recall(message.effect_own_lfo());
}
} // namespace Quorvane
