/*
 * Turns the settings of a four-stage reverb into the fixed-point words of its audio-rate block,
 * once per sub-rate tick. A tick settles the type, interpolates the per-pass gains from decay
 * tables shared by all instances, scales the damping, and then fills in the trim, pre-delay, level
 * and shelf words. The type also governs the parameters: changing it swaps the range of the reverb
 * time and switches the two room levels on or off. Because that swap can clip the time, a type
 * change has its own undo action, which saves the time first and puts it back after the type.
 */
#include "SubRate/Fx/Reverb/EffectReverb.h"

#include "Object/ObjectDirectory.h"
#include "Parameter/Descriptors/DelayTimeParameterDescriptor.h"
#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "SubRate/Fx/Util/EffectTwoAlgorithmEQUtil.h"
#include "Util/FixedPoint.h"

#include <cmath>

namespace Quorvane
{
namespace EffectReverbImpl
{
using ReverbWords = ReverbAudioRateParams;

// Built on first use and shared by every instance.
struct ReverbDescriptors
{
    ReverbTypeParameterDescriptor type;
    // The template argument is the number of integer steps per second, so 1000 makes the value a
    // count of milliseconds and these limits are 100 and 10000.
    DelayTimeParameterDescriptor<1000> hallTime{"Reverb Time", 0.1f, 10.0f};
    DelayTimeParameterDescriptor<1000> roomTime{"Reverb Room Time", 0.1f, 3.0f};
    // Finer steps of 0.1 ms: the upper limit of 0.2 s is the value 2000, and the default of 600 is
    // 60 ms.
    DelayTimeParameterDescriptor<10000> preDelay{"Reverb PreDelay Time", 0.0f, 0.2f};
};
ReverbDescriptors* ReverbDescriptorsInstance()
{
    static ReverbDescriptors descriptors;
    return &descriptors;
}
// Constant-initialised with just a function, so the static parameter rows can refer to it before
// any descriptor exists; the descriptor is built when the function first runs.
constinit const SharedInstance<ReverbTypeParameterDescriptor> kReverbType{
    [] { return &ReverbDescriptorsInstance()->type; }};
constinit const SharedInstance<DelayTimeParameterDescriptor<1000>> kReverbHallTime{
    [] { return &ReverbDescriptorsInstance()->hallTime; }};
constinit const SharedInstance<DelayTimeParameterDescriptor<10000>> kReverbPreDelay{
    [] { return &ReverbDescriptorsInstance()->preDelay; }};

// ChangeEnabled and the tick both decide by this test, so a type added here gets both the room
// parameters and the room words. NumEntries draws the same line by enum order instead, and the two
// have to agree.
bool IsRoomType(int type)
{
    return type == ReverbWords::Room || type == ReverbWords::BrightRoom;
}

// Loop lengths in samples and damping factors, by type and stage.
constexpr int kReverbLoopLengths[ReverbWords::NumReverbTypes][ReverbWords::kNumStages] = {
    {5450, 5278, 4846, 4798}, {7102, 6622, 5920, 5518}, {5450, 5278, 4846, 4798},
    {7198, 6478, 6094, 5038}, {4318, 3454, 2926, 2014}, {3118, 2638, 2494, 2110},
};
// Near the ratio of each loop's length to that of the type's first stage: for Hall, 5278 / 5450 is
// about 0.968. They are constants of their own, so changing a length does not change its factor.
constexpr float kReverbDampingFactors[ReverbWords::NumReverbTypes][ReverbWords::kNumStages] = {
    {1.0f, 0.968446136f, 0.889194667f, 0.880388916f}, {1.0f, 0.932422936f, 0.837814987f, 0.776995659f},
    {1.0f, 0.968446136f, 0.889194667f, 0.880388916f}, {1.0f, 0.899986088f, 0.846645355f, 0.699958324f},
    {1.0f, 0.799953699f, 0.677703202f, 0.466543168f}, {1.0f, 0.846104503f, 0.799935877f, 0.676819503f},
};

// Two entries of the DSP's tables are one unit off the rule; they stand.
struct ReverbTableException
{
    int type;
    int stage;
    int entry;
    int32_t gain;
};
constexpr ReverbTableException kReverbTableExceptions[] = {
    {ReverbWords::SmoothHall, 3, 11, 16906 * 65536},
    {ReverbWords::DryPlate, 0, 45, 26159 * 65536},
};

int32_t ReverbTrimWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // With 30 fraction bits a level of 1.0 becomes 0x40000000, which leaves headroom above unity
    // that a Q31 word would not have.
    return EffectFixedPoint::FloatToFixed(EffectWord::Level(parameter, data), 30);
}

int32_t ReverbPreDelayWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // The parameter counts 0.1 ms steps, hence the 10000. The default of 600 is 0.06 s, or 2880
    // samples at 48 kHz, and the word is 2881. The sum is done in 64 bits so that adding one to
    // the largest count saturates instead of overflowing.
    return SaturateToInt32(
        int64_t(EffectFixedPoint::SampleCountFromTimeQ14(parameter.GetValueWithModulationsQ14(data), 10000)) +
        1);
}

// The shift byte and the coefficients; the three bytes after the shift stay.
void WriteReverbShelf(FirstOrderFilterCoeffs& record, const FirstOrderFilterCoeffs& coefficients)
{
    // Copied field by field because assigning the whole record could also overwrite the bytes
    // after the shift.
    record.shift = coefficients.shift;
    record.b0 = coefficients.b0;
    record.b1 = coefficients.b1;
    record.minusA1 = coefficients.minusA1;
}

// The rows are in registration order, the message's fields go 2 to 14.
constexpr uint8_t kReverbRecallOrder[] = {0, 1, 6, 7, 8, 9, 3, 5, 2, 4, 10, 11};
} // namespace EffectReverbImpl

using namespace EffectReverbImpl;

// --- ReverbDecayTables ---------------------------------------------------------

int32_t ReverbDecayTables::RuleEntry(int d, int j)
{
    // Entry j stands for 0.1 * (j + 1) s, which is 4800 * (j + 1) samples at 48 kHz, and 60 dB is
    // a factor of 10^-3 over that span. For d = 5450 and j = 29 the exponent is -3 * 5450 / 144000
    // = -0.1135, the power is 0.7699, and the floor gives 25228. The factor 65536 then moves the
    // 15-bit result into the upper half of the word.
    const double gain = std::floor(32767.0 * std::pow(10.0, -3.0 * d / (4800.0 * (j + 1))));
    return static_cast<int32_t>(gain) * 65536;
}

int ReverbDecayTables::LoopLength(int type, int stage)
{
    return kReverbLoopLengths[type][stage];
}

ReverbDecayTables::ReverbDecayTables() : mTables{}
{
    // Fills just the entries a type uses. For the room types entries 30 to 99 keep the zero from
    // the initialiser, so an index past 29 would read silence, not a longer decay.
    for (int type = 0; type < ReverbWords::NumReverbTypes; ++type)
        for (int stage = 0; stage < ReverbWords::kNumStages; ++stage)
            for (int j = 0; j < NumEntries(type); ++j)
                mTables[type][stage][j] = RuleEntry(kReverbLoopLengths[type][stage], j);
    // Has to follow the loop above, which would otherwise overwrite these two entries with the
    // rule's values.
    for (const ReverbTableException& e : kReverbTableExceptions)
        mTables[e.type][e.stage][e.entry] = e.gain;
}

const ReverbDecayTables& ReverbDecayTables::Get()
{
    // The language runs this initialiser once even if several threads arrive together; afterwards
    // the tables are read-only and need no lock.
    static const ReverbDecayTables tables;
    return tables;
}

// --- EffectReverb --------------------------------------------------------------

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectReverb::kRows[] = {
    {EffectMember<&EffectReverb::mType>, "Reverb Type", kReverbType, ReverbWords::Hall, Stored(2)},
    {EffectMember<&EffectReverb::mInputTrim>, "Input Trim", EQMajorParameterDescriptors::TrimInstance, 0,
     Stored(3), offsetof(ReverbWords, inputTrim), &ReverbTrimWord},
    {EffectMember<&EffectReverb::mLowFrequency>, "Low EQ Freq",
     TwoAlgorithmEQParameterDescriptors::LEQFcInstance, 0, Stored(10)},
    {EffectMember<&EffectReverb::mLowGain>, "Low EQ Gain", TwoAlgorithmEQParameterDescriptors::GainInstance,
     0, Stored(8)},
    {EffectMember<&EffectReverb::mHighFrequency>, "High EQ Freq",
     TwoAlgorithmEQParameterDescriptors::HEQFcInstance, 0, Stored(11)},
    {EffectMember<&EffectReverb::mHighGain>, "High EQ Gain", TwoAlgorithmEQParameterDescriptors::GainInstance,
     0, Stored(9)},
    {EffectMember<&EffectReverb::mTime>, "Reverb Time", kReverbHallTime, 3000, Stored(4)},
    {EffectMember<&EffectReverb::mHighDamping>, "High Damping", PercentParameterDescriptor::UnsignedInstance,
     30, Stored(5)},
    {EffectMember<&EffectReverb::mPreDelay>, "Pre-Delay", kReverbPreDelay, 600, Stored(6),
     offsetof(ReverbWords, preDelay), &ReverbPreDelayWord},
    {EffectMember<&EffectReverb::mPreDelayThru>, "Pre-Delay Thru",
     PercentParameterDescriptor::UnsignedInstance, 20, Stored(7), offsetof(ReverbWords, preDelayThru),
     &EffectWord::Q31},
    {EffectMember<&EffectReverb::mErLevel>, "ER Level", VolumeParameterDescriptor::Instance, -60, Stored(13)},
    {EffectMember<&EffectReverb::mReverbLevel>, "Reverb Level", VolumeParameterDescriptor::Instance, -20,
     Stored(14)},
};
const EffectParameterTable EffectReverb::kParameters{kRows, kReverbRecallOrder};

EffectReverb::EffectReverb(const EffectSlotConfiguration& configuration, const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 20, FeatureAll)
{
    // Builds the tables now, so that the first tick does not have to compute them.
    ReverbDecayTables::Get();
    // Registration comes before ChangeEnabled, which then matches the time range and the two level
    // parameters to the type the effect starts with.
    RegisterParameters();
    ChangeEnabled();
}

EffectReverb::~EffectReverb() = default;

float EffectReverb::DampingFactor(int type, int stage)
{
    return kReverbDampingFactors[type][stage];
}

void EffectReverb::SetTimeCoeffs(ReverbWords& block, int type, int32_t timeQ14)
{
    const ReverbDecayTables& tables = ReverbDecayTables::Get();
    // Milliseconds become tenths of a second, still with 14 fraction bits, and one tenth is taken
    // off because entry 0 is 0.1 s. For 1234 ms this gives 202178, then w = 185794, which splits
    // into index 11 and fraction 5570.
    const int32_t tenthsQ14 = timeQ14 / 100;
    const int32_t w = tenthsQ14 - 16384;
    int index = w >> 14;
    int32_t fraction = w & 16383;
    // A modulated or stale time never reads past the type's table.
    const int last = tables.NumEntries(type) - 1;
    // Below 0.1 s the shift would give a negative index, so the first entry is used as it is.
    if (w < 0)
    {
        index = 0;
        fraction = 0;
    }
    else if (index >= last)
    {
        // With the fraction at zero the interpolation is skipped, so the entry after the last is
        // not read.
        index = last;
        fraction = 0;
    }
    for (int stage = 0; stage < ReverbWords::kNumStages; ++stage)
    {
        const int32_t* table = tables.Table(type, stage);
        int32_t gain = table[index];
        // The difference of two Q31 words times a 14-bit fraction does not fit 32 bits, hence the
        // 64-bit product before the shift.
        if (fraction != 0)
            gain += static_cast<int32_t>((int64_t(table[index + 1]) - table[index]) * fraction >> 14);
        // Indices 1 and 3 carry the minus sign. The table gains are never negative, so negating
        // one cannot overflow.
        block.stage[stage][0] = stage % 2 == 0 ? gain : -gain;
    }
}

void EffectReverb::SetHighDampCoeffs(ReverbWords& block, int type, int32_t dampingQ14)
{
    // Divides by 100 * 16384, taking a Q14 percentage to the range 0 to 1: 30 percent arrives as
    // 491520 and becomes 0.3.
    const float s = static_cast<float>(dampingQ14) / 1638400.0f;
    for (int stage = 0; stage < ReverbWords::kNumStages; ++stage)
        block.stage[stage][1] = FloatToQ31(s * kReverbDampingFactors[type][stage]);
}

void EffectReverb::UpdateErLevelCoeffs(ReverbWords& block, const ModulationSourceData* data) const
{
    // At a level of 1.0 these give 0x60000000, 0x7FFF0000, 0x30000000 and 0x48000000; the second
    // scale is 32767 / 32768.
    static constexpr float kErScales[ReverbWords::kNumEarlyReflections] = {0.75f, 0.999969482421875f, 0.375f,
                                                                           0.5625f};
    const float level = EffectWord::Level(mErLevel, data);
    for (int i = 0; i < ReverbWords::kNumEarlyReflections; ++i)
        block.earlyReflections[i] = FloatToQ31(level * kErScales[i]);
}

void EffectReverb::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    auto& p = *reinterpret_cast<ReverbWords*>(block);
    const int32_t time = mTime.GetValueWithModulationsQ14(data);
    const int32_t damping = mHighDamping.GetValueWithModulationsQ14(data);
    // The reflections and the late level first get the values of the hall and plate types. Without
    // this reset, a block that last held a room would keep its reflections after the type changed.
    for (int32_t& gain : p.earlyReflections)
        gain = 0;
    p.lateLevel = kQ31Max;
    int type = mType.GetInt();
    // The type indexes the tables below, so a value outside the enum falls back to Hall before it
    // is used.
    if (type < 0 || type >= ReverbWords::NumReverbTypes)
        type = ReverbWords::Hall;
    p.type = static_cast<uint8_t>(type);
    SetTimeCoeffs(p, type, time);
    SetHighDampCoeffs(p, type, damping);
    if (IsRoomType(type))
    {
        UpdateErLevelCoeffs(p, data);
        p.lateLevel = EffectWord::LevelQ31(mReverbLevel, data);
    }
    // Covers the rows that name a block offset and a conversion: trim, pre-delay and pre-delay
    // thru. The other words depend on the type or on several parameters and are written by hand
    // here.
    WriteParameterWords(data, block);
    // The shelf gains follow modulation, while the shelf frequencies are read as plain settings.
    WriteReverbShelf(p.highShelf, EffectTwoAlgorithmEQUtil::UpdateHEQCoeffs(
                                      mHighFrequency.GetInt(), mHighGain.GetLinearGainWithModulations(data)));
    WriteReverbShelf(p.lowShelf, EffectTwoAlgorithmEQUtil::UpdateLEQCoeffs(
                                     mLowFrequency.GetInt(), mLowGain.GetLinearGainWithModulations(data)));
}

void EffectReverb::Recall(const TavuProtocolMessage::ReverbEffect& message)
{
    RecallParameters(message);
    // Brings the time range and the level switches in line with whatever type the recall left.
    ChangeEnabled();
}

void EffectReverb::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    if (child == &mType)
        ChangeEnabled();
}

void EffectReverb::ChangeEnabled()
{
    const int type = mType.GetInt();
    // Relies on the four hall and plate types being contiguous in the enum. A value outside all
    // six leaves the parameters as they are.
    if (type >= ReverbWords::Hall && type <= ReverbWords::DryPlate)
        EnableHallParameters();
    else if (IsRoomType(type))
        EnableRoomParameters();
}

void EffectReverb::EnableHallParameters()
{
    // Clips the time to the new range as an internal change and tells the listeners.
    mTime.SetParameterDescriptor(&ReverbDescriptorsInstance()->hallTime);
    mErLevel.SetEnabled(false);
    mReverbLevel.SetEnabled(false);
}

void EffectReverb::EnableRoomParameters()
{
    // The room range ends at 3000 ms, so a hall time of 8000 becomes 3000 here;
    // ReverbTypeChangeAction exists to bring the 8000 back.
    mTime.SetParameterDescriptor(&ReverbDescriptorsInstance()->roomTime);
    mErLevel.SetEnabled(true);
    mReverbLevel.SetEnabled(true);
}

// --- the type change and its undo ----------------------------------------------

UndoableAction* EffectReverb::ReverbTypeParam::CreateValueChangeAction(const ParameterValue& value)
{
    return new ReverbTypeChangeAction(this, value);
}

EffectReverb::ReverbTypeChangeAction::ReverbTypeChangeAction(Object* object, const ParameterValue& newValue)
    : ValueChangeAction(object, newValue)
{
}

// Takes the saved time from the first action. With a time of 8000 and a change from Hall to Bright
// Room to Room, the second action has saved the clipped 3000 and the first the 8000.
EffectReverb::ReverbTypeChangeAction::ReverbTypeChangeAction(const ReverbTypeChangeAction* first,
                                                             const ReverbTypeChangeAction* second)
    : ValueChangeAction(first, second), mSavedTime(first->mSavedTime)
{
}

UndoableAction* EffectReverb::ReverbTypeChangeAction::CreateCoalescedAction(UndoableAction* next)
{
    auto* change = dynamic_cast<ReverbTypeChangeAction*>(next);
    // Changes of different type parameters stay separate, since each saved time belongs to the
    // effect at its own path.
    if (change == nullptr || change->GetPath() != GetPath())
        return nullptr;
    return new ReverbTypeChangeAction(this, change);
}

namespace EffectReverbImpl
{
// The "Reverb Time" beside the type parameter at `path`, or null.
Object* FindReverbTimeSibling(const std::string& path)
{
    boost::intrusive_ptr<Object> type = ObjectDirectory::Resolve(path);
    // A type parameter that no longer resolves, or has no parent, has no sibling to look for.
    if (type == nullptr || type->GetParent() == nullptr)
        return nullptr;
    return type->GetParent()->GetMutableChildObject("Reverb Time");
}
} // namespace EffectReverbImpl

bool EffectReverb::ReverbTypeChangeAction::Perform()
{
    if (ObjectDirectory::Resolve(GetPath()) == nullptr)
        return false;
    // Saved before the new type clips it.
    if (Object* time = FindReverbTimeSibling(GetPath()))
    {
        const ParameterValue value = time->GetValue();
        mSavedTime = value.GetType() == ParameterValue::TypeInt32 ? value.GetInt32() : 0;
    }
    return ValueChangeAction::Perform();
}

bool EffectReverb::ReverbTypeChangeAction::Undo()
{
    // The type change can be asynchronous, and the time may be restored only once it has landed:
    // under the room range 8000 would be clipped to 3000 again.
    if (!UndoAndWaitForAsynchronousChange())
        return false;
    if (Object* time = FindReverbTimeSibling(GetPath()))
        time->SetValue(ParameterValue(mSavedTime), Object::ChangeTypeInternal, false);
    return true;
}
} // namespace Quorvane
