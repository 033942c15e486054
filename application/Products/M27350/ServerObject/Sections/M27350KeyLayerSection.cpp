/*
 * Keeps nine bar parameters in step with nine macro modifiers of the track's program, and shows
 * the types of two assignable macros. ProgramChanged finds the targets by path, listens to them
 * and recalls their values. From then on a macro change arrives in SubObjectValueChanged and is
 * scaled into its bar, while a bar change arrives in SubHandleChildValueChanged and is scaled back
 * into the macro. mBinding blocks that write-back during rebinding. Listener room has to be
 * reserved on a program before the section binds to it.
 */
#include "application/Products/M27350/ServerObject/Sections/M27350KeyLayerSection.h"

#include "Bank/Program.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/ParameterDescriptor.h"
#include "application/Products/M27350/ServerObject/Sections/M27350OrganObjects.h"

#include <cstdlib>
#include <string>

namespace Quorvane::M27350
{
namespace
{
// The parameter value is the index into the table, and the counts 6 and 3 given to the descriptors
// below must match the table lengths.
const char* const kKeyLayerTypeNames[] = {"KEY", "BRASS", "STRINGS", "LEAD", "SYNTH", "OTHER"};
const char* const kAssignableTypeNames[] = {"Continuous", "Switch (0/+)", "Switch (-/+)"};

const char* const kTypeTargetPaths[KeyLayerSection::kNumTypeTargets] = {
    "Macro Modifiers|Assignable|#0|Type",
    "Macro Modifiers|Assignable|#1|Type",
};
// Parameters keep the name pointer they are registered with.
const char* const kBarNames[KeyLayerSection::kNumBars] = {"Bar 1", "Bar 2", "Bar 3", "Bar 4", "Bar 5",
                                                          "Bar 6", "Bar 7", "Bar 8", "Bar 9"};
const char* const kBarMaxNames[KeyLayerSection::kNumBars] = {"Bar Max 1", "Bar Max 2", "Bar Max 3",
                                                             "Bar Max 4", "Bar Max 5", "Bar Max 6",
                                                             "Bar Max 7", "Bar Max 8", "Bar Max 9"};
const char* const kAssignableTypeParameterNames[KeyLayerSection::kNumTypeTargets] = {"Assignable Type 1",
                                                                                     "Assignable Type 2"};
// In tenths of a percent like the bars themselves, so 750 lets a full bar reach 75.0 % of the
// macro's range.
const int32_t kInitialBarMax[KeyLayerSection::kNumBars] = {750, 500, 500, 1000, 1000, 400, 500, 1000, 1000};

// Division truncates toward zero, so callers add or subtract half the denominator first to round
// to nearest. The denominator must not be zero.
int32_t KeyLayerQuotient(int64_t numerator, int64_t denominator)
{
    return static_cast<int32_t>(numerator / denominator);
}

void KeyLayerSetInternal(IntParameter& parameter, int32_t value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}
} // namespace

// Indexed by bar. Entries 5 and 6 must stay in step with kPitchLfoIntensityBar and
// kPitchLfoFrequencyBar, which select the special scaling.
const char* const KeyLayerSection::kBarTargetPaths[kNumBars] = {
    "Macro Modifiers|Attack",
    "Macro Modifiers|Decay",
    "Macro Modifiers|Release",
    "Macro Modifiers|Filter Cutoff",
    "Macro Modifiers|Filter Resonance",
    "Macro Modifiers|Pitch LFO Intensity",
    "Macro Modifiers|Pitch LFO Frequency",
    "Macro Modifiers|Assignable|#0|Value",
    "Macro Modifiers|Assignable|#1|Value",
};

// The descriptor is a function-local static because its address goes to the base constructor,
// before this section's own members exist.
const FixedStringListParameterDescriptor& KeyLayerSection::GetTypeDescriptor()
{
    static const FixedStringListParameterDescriptor descriptor("M27350 Key/Layer Type", kKeyLayerTypeNames,
                                                               6);
    return descriptor;
}

const ParameterDescriptor& KeyLayerSection::GetAssignableTypeDescriptor()
{
    static const FixedStringListParameterDescriptor descriptor("M27350 Assignable Macro Type",
                                                               kAssignableTypeNames, 3);
    return descriptor;
}

// Rounds to nearest on the magnitude and restores the sign at the end. With the break at (500,
// 200), 250 gives (200 * 250 + 250) / 500 = 100, and 750 gives (800 * 250 + 250) / 500 + 200 =
// 600. An x of 0 skips the first line, so neither division has a zero divisor.
int32_t KeyLayerSection::Taper(int32_t value, int32_t x, int32_t y)
{
    const int64_t sign = value >= 0 ? 1 : -1;
    const int64_t a = std::llabs(static_cast<int64_t>(value));
    int64_t t = 0;
    if (a < x)
        t = (static_cast<int64_t>(y) * a + x / 2) / x;
    else if (x >= kFullScale)
        t = kFullScale; // the second line has no length: the end of the range
    else
        t = ((kFullScale - static_cast<int64_t>(y)) * (a - x) + (kFullScale - x) / 2) / (kFullScale - x) + y;
    return static_cast<int32_t>(sign * t);
}

// The taper comes before the maximum. With maximum 500 and taper (500, 200), 750 on the frequency
// bar becomes 600 and then (600 * 500 + 500) / 1000 = 300. The 500 added or subtracted is half of
// kFullScale.
int32_t KeyLayerSection::ScaleBarToMacro(int bar, int32_t value, int32_t maximum, int32_t taperX,
                                         int32_t taperY)
{
    if (bar == kPitchLfoFrequencyBar)
        value = Taper(value, taperX, taperY);
    const int64_t scaled = static_cast<int64_t>(maximum < 0 ? 0 : maximum) * value;
    if (bar == kPitchLfoIntensityBar)
        return value <= 0 ? value : KeyLayerQuotient(scaled + 500, kFullScale);
    return value > 0 ? KeyLayerQuotient(scaled + 500, kFullScale)
                     : KeyLayerQuotient(scaled - 500, kFullScale);
}

// Undoes ScaleBarToMacro in reverse order: first the maximum, then the taper with x and y swapped.
// For that bar's macro 300 at maximum 500, the quotient is 600 and Taper(600, 200, 500) gives back
// 750. A maximum below 1 is handled apart because it would be the divisor.
int32_t KeyLayerSection::ScaleMacroToBar(int bar, int32_t value, int32_t maximum, int32_t taperX,
                                         int32_t taperY)
{
    if (bar == kPitchLfoIntensityBar && value <= 0)
        return value;
    int32_t shown = 0;
    if (maximum < 1)
        shown = value > 0 ? kFullScale : (value < 0 ? -kFullScale : 0);
    else if (value > 0)
        shown = KeyLayerQuotient(static_cast<int64_t>(kFullScale) * value + maximum / 2, maximum);
    else
        shown = KeyLayerQuotient(static_cast<int64_t>(kFullScale) * value - maximum / 2, maximum);
    if (bar == kPitchLfoFrequencyBar)
        shown = Taper(shown, taperY, taperX);
    return shown;
}

// The bars start disabled, and RecallBarValue enables those whose macro exists.
KeyLayerSection::KeyLayerSection() : InstrumentSection(static_cast<TrackRole>(kRole), &GetTypeDescriptor())
{
    InstrumentTrack::GetProgramBindingPreparers().Add(this);
    mProgramRoom.Start();
    const ParameterDescriptor* signedPercent =
        &*PercentTenthsParameterDescriptor::SignedNonModulatableInstance;
    const ParameterDescriptor* unsignedPercent =
        &*PercentTenthsParameterDescriptor::UnsignedNonModulatableInstance;
    for (int i = 0; i < kNumBars; ++i)
        RegisterParameter(mBars[i], kBarNames[i], signedPercent, ParameterValue(0), Disabled);
    for (int i = 0; i < kNumTypeTargets; ++i)
        RegisterParameter(mAssignableTypes[i], kAssignableTypeParameterNames[i],
                          &GetAssignableTypeDescriptor(), ParameterValue(0), Disabled);
    for (int i = 0; i < kNumBars; ++i)
        RegisterParameter(mBarMax[i], kBarMaxNames[i], unsignedPercent, ParameterValue(kInitialBarMax[i]),
                          Enabled);
    RegisterParameter(mTaperX, "Pitch LFO Frequency Taper X", unsignedPercent, ParameterValue(500), Enabled);
    RegisterParameter(mTaperY, "Pitch LFO Frequency Taper Y", unsignedPercent, ParameterValue(200), Enabled);
    // Must come last: recalling the bars reads the maxima and taper parameters registered above.
    ProgramChanged(GetProgram().get());
}

// The preparers call back into this object, so they are detached before anything it uses is taken
// down. The targets hold a pointer to this section as listener and must drop it before the object
// is gone.
KeyLayerSection::~KeyLayerSection()
{
    InstrumentTrack::GetProgramBindingPreparers().RemoveAndWait(this);
    mProgramRoom.Stop();
    // No timer callback may reach this class's overrides as it goes.
    StopInstrumentTimers();
    StopSectionTimers();
    StopListeningToTargets();
}

// Leaves the pointers as they are. The caller must replace them afterwards, or be the destructor.
void KeyLayerSection::StopListeningToTargets()
{
    for (Object* target : mBarTargets)
        if (target != nullptr)
            target->RemoveListener(this);
    for (Object* target : mTypeTargets)
        if (target != nullptr)
            target->RemoveListener(this);
}

// The preparer list reports bindings of other tracks too, and those need no room from this
// section.
void KeyLayerSection::PrepareProgramBindings(InstrumentTrack& track, Program& program)
{
    if (static_cast<Track*>(&track) == GetCurrentTrack())
        ReserveBindingRoom(program);
}

void KeyLayerSection::PreparePerformanceBindings(Performance& performance)
{
    auto* track = dynamic_cast<InstrumentTrack*>(TrackAt(performance, GetTrackIndex()));
    if (const std::shared_ptr<Program> program = track != nullptr ? track->GetProgram() : nullptr)
        ReserveBindingRoom(*program);
}

// Must cover the same paths that ProgramChanged listens to. Rebinding runs on the sub-rate thread,
// where growing a listener list would need the heap.
void KeyLayerSection::ReserveBindingRoom(Program& program)
{
    // The section's binding, and its own entry maybe still nulled.
    constexpr std::size_t kRoom = 2;
    for (const char* path : kBarTargetPaths)
        if (Object* target = FindChildByPath(&program, path))
            target->ReserveListenerRoom(kRoom);
    for (const char* path : kTypeTargetPaths)
        if (Object* target = FindChildByPath(&program, path))
            target->ReserveListenerRoom(kRoom);
}

// With a null program the targets are cleared, but the bars keep their last values and enabled
// states.
void KeyLayerSection::ProgramChanged(Program* program)
{
    InstrumentSection::ProgramChanged(program);
    // The old value is restored at the end, so a nested call does not lift the block of an outer
    // one.
    const uint8_t binding = mBinding;
    // Without this the recalled bars would be written back, rounded. With maximum 1000 and taper
    // (500, 200), a frequency macro of 601 shows as 751, which would write 602 into the program
    // just loaded.
    mBinding = 1;
    // Has to run while the pointers still name the old program's macros.
    StopListeningToTargets();
    for (int i = 0; i < kNumBars; ++i)
        mBarTargets[i] = program != nullptr ? FindChildByPath(program, kBarTargetPaths[i]) : nullptr;
    for (int i = 0; i < kNumTypeTargets; ++i)
        mTypeTargets[i] = program != nullptr ? FindChildByPath(program, kTypeTargetPaths[i]) : nullptr;
    if (program != nullptr)
    {
        for (int i = 0; i < kNumBars; ++i)
        {
            if (mBarTargets[i] != nullptr)
                mBarTargets[i]->AddListener(this);
            // Also called for a missing macro, to disable its bar and set it to 0.
            RecallBarValue(i);
        }
        for (int i = 0; i < kNumTypeTargets; ++i)
        {
            if (mTypeTargets[i] != nullptr)
                mTypeTargets[i]->AddListener(this);
            KeyLayerSetInternal(mAssignableTypes[i], IntegerValueOrZero(mTypeTargets[i]));
        }
    }
    mBinding = binding;
}

// Shows the macro's present value on its bar. Outside ProgramChanged, setting the bar leads on to
// WriteBarToTarget, and mRecalling tells that method that the change came from the macro.
void KeyLayerSection::RecallBarValue(int bar)
{
    if (bar < 0 || bar >= kNumBars)
        return;
    IntParameter& parameter = mBars[bar];
    Object* target = mBarTargets[bar];
    if (target == nullptr)
    {
        parameter.SetEnabled(false);
        KeyLayerSetInternal(parameter, 0);
        return;
    }
    parameter.SetEnabled(true);
    const int32_t value = IntegerValueOrZero(target);
    const uint8_t recalling = mRecalling;
    mRecalling = 1;
    KeyLayerSetInternal(
        parameter, ScaleMacroToBar(bar, value, mBarMax[bar].GetInt(), mTaperX.GetInt(), mTaperY.GetInt()));
    mRecalling = recalling;
}

// Expects a valid index, as BarIndexOf supplies. The macro is set as a user change, unlike the
// internal changes used for mirroring.
void KeyLayerSection::WriteBarToTarget(int bar)
{
    Object* target = mBarTargets[bar];
    // A bar without range cannot give a mirrored macro back: the echo would
    // only clear it.
    if (target == nullptr || (mRecalling != 0 && mBarMax[bar].GetInt() < 1))
        return;
    const int32_t value =
        ScaleBarToMacro(bar, mBars[bar].GetInt(), mBarMax[bar].GetInt(), mTaperX.GetInt(), mTaperY.GetInt());
    target->SetValue(ParameterValue(value), ChangeTypeUser, false);
}

int KeyLayerSection::BarIndexOf(const Object* object) const
{
    for (int i = 0; i < kNumBars; ++i)
        if (object == &mBars[i])
            return i;
    return -1;
}

// Unbound entries are null, so a null object has to be ruled out or it would match the first of
// them.
int KeyLayerSection::BarTargetIndexOf(const Object* object) const
{
    for (int i = 0; i < kNumBars; ++i)
        if (object != nullptr && object == mBarTargets[i])
            return i;
    return -1;
}

void KeyLayerSection::SubObjectValueChanged(Object* object)
{
    const int bar = BarTargetIndexOf(object);
    if (bar >= 0)
    {
        RecallBarValue(bar);
        return;
    }
    for (int i = 0; i < kNumTypeTargets; ++i)
        if (object != nullptr && object == mTypeTargets[i])
            KeyLayerSetInternal(mAssignableTypes[i], IntegerValueOrZero(object));
}

// A changed maximum or taper point matches no bar and writes nothing here. It takes effect when a
// bar is next moved or recalled.
void KeyLayerSection::SubHandleChildValueChanged(Object* child, ChangeType changeType)
{
    InstrumentSection::SubHandleChildValueChanged(child, changeType);
    if (mBinding != 0)
        return;
    const int bar = BarIndexOf(child);
    if (bar >= 0)
        WriteBarToTarget(bar);
}

// The object is going away, so its pointer is cleared without RemoveListener. An object that is
// none of the targets is left to the base class.
void KeyLayerSection::ObjectDeleted(Object* object)
{
    bool ours = false;
    for (Object*& target : mBarTargets)
        if (object != nullptr && target == object)
        {
            target = nullptr;
            ours = true;
        }
    for (Object*& target : mTypeTargets)
        if (object != nullptr && target == object)
        {
            target = nullptr;
            ours = true;
        }
    if (!ours)
        InstrumentSection::ObjectDeleted(object);
}
} // namespace Quorvane::M27350
