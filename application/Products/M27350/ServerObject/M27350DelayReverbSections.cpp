/*
 * Ties the Depth knob of the delay and reverb sections to the return level through a control
 * position from 0 to 1. A knob change converts depth to a position and then to a volume; a
 * settings recall runs the other way and derives depth from the stored volume. When the type
 * changes, depth starts from a dB level of that type and the volume follows it. Both directions
 * depend on the volume descriptor in force, so RecallDepth selects the descriptor before it
 * converts anything.
 */
#include "M27350DelayReverbSections.h"

#include "Parameter/Descriptors/PercentParameterDescriptors.h"

#include <cmath>

namespace Quorvane::M27350
{
namespace
{
// Indexed by effect type, so the order must match kTypeNames of the same section.
constexpr float kDelayStartLevelsDb[DelaySection::kNumTypes] = {-6.0f, -6.0f, -4.0f, -8.0f};
constexpr float kReverbStartLevelsDb[ReverbSection::kNumTypes] = {-24.0f, -18.0f, -24.0f, -18.0f, -12.0f};

const FixedStringListParameterDescriptor& DelayTypeDescriptor()
{
    static const FixedStringListParameterDescriptor descriptor("M27350 Delay Type", DelaySection::kTypeNames,
                                                               DelaySection::kNumTypes);
    return descriptor;
}

const FixedStringListParameterDescriptor& ReverbTypeDescriptor()
{
    static const FixedStringListParameterDescriptor descriptor(
        "M27350 Reverb Type", ReverbSection::kTypeNames, ReverbSection::kNumTypes);
    return descriptor;
}

const ParameterDescriptor* DepthTenthsDescriptor()
{
    return &*PercentTenthsParameterDescriptor::UnsignedNonModulatableInstance;
}

// Single precision, ties to even.
int DepthForPosition(const ParameterDescriptor& depth, float position)
{
    // With a maximum of 1000, position 0.4332 gives 433.
    return static_cast<int>(std::nearbyint(static_cast<float>(depth.GetMaxValue()) * position));
}
} // namespace

DelayReverbSectionBase::DelayReverbSectionBase(const std::string& presetFolder, int trackIndex,
                                               const char* name, const char* const* presetNames,
                                               int numPresets,
                                               const ParameterDescriptor* effectTypeDescriptor,
                                               const float* startLevelsDb)
    : EffectSectionBase(presetFolder, trackIndex, name, presetNames, numPresets, effectTypeDescriptor, 0,
                        true),
      mStartLevelsDb(startLevelsDb)
{
    // The descriptor goes first so that 500 is taken in tenths of a percent, which is 50.0.
    GetDepth().SetParameterDescriptor(DepthTenthsDescriptor());
    GetDepth().SetValue(ParameterValue(500), ChangeTypeInternal, false);
}

DelayReverbSectionBase::~DelayReverbSectionBase()
{
    StopMuteTimer();
}

// A type outside the table falls back to 0 dB. The result depends on the volume descriptor
// currently set: for the spring, -12.0 dB becomes -120, which lies between the taper points -500
// at 0.01 and -60 at 0.5, giving a position of about 0.433 and a depth of 433 when the depth
// maximum is 1000.
int DelayReverbSectionBase::GetEffectDepthInitValue(int type) const
{
    const int level =
        type >= 0 && type < GetNumPresets() ? static_cast<int>(std::lround(mStartLevelsDb[type] * 10.0f)) : 0;
    auto& self = const_cast<DelayReverbSectionBase&>(*this);
    const float position = self.GetSectionVolume().GetParameterDescriptor()->TransformValueToControlPosition(
        ParameterValue(level));
    return DepthForPosition(*self.GetDepth().GetParameterDescriptor(), position);
}

void DelayReverbSectionBase::RecallDepth()
{
    SelectSectionVolumeDescriptor();
    IntParameter& depth = GetDepth();
    IntParameter& volume = GetSectionVolume();
    if (!IsTypeUpdate())
    {
        const float position =
            volume.GetParameterDescriptor()->TransformValueToControlPosition(volume.GetValue());
        SetKnobQuietly(depth, DepthForPosition(*depth.GetParameterDescriptor(), position));
        return;
    }
    // The quiet write keeps the change handler from driving the volume, so the volume has to be
    // brought into line by an explicit call.
    SetKnobQuietly(depth, GetEffectDepthInitValue(GetEffectType().GetInt()));
    HandleDepthParameters();
}

void DelayReverbSectionBase::HandleDepthParameters()
{
    IntParameter& depth = GetDepth();
    IntParameter& volume = GetSectionVolume();
    const float position = depth.GetParameterDescriptor()->TransformValueToControlPosition(depth.GetValue());
    volume.SetValue(volume.GetParameterDescriptor()->TransformControlPositionToValue(position),
                    ChangeTypeUser, false);
}

const char* const DelaySection::kTypeNames[kNumTypes] = {"DELAY", "CROSS", "TAPE", "MOD DLY"};

DelaySection::DelaySection(const std::string& presetFolder)
    : DelayReverbSectionBase(presetFolder, kTrackIndex, "Delay", kTypeNames, kNumTypes,
                             &DelayTypeDescriptor(), kDelayStartLevelsDb)
{
}

DelaySection::~DelaySection()
{
    StopMuteTimer();
}

// Levels are in tenths of a dB, and points are added in rising position. Position 0.75 lies
// halfway between -60 and a maximum of 60 and so gives 0 dB. The point at 0.95 needs a maximum
// above 6 dB, so the 6.0f passed by the descriptor leaves it out.
ReverbSection::SpringVolumeGainDbParameterDescriptor::SpringVolumeControlTaper::SpringVolumeControlTaper(
    const ParameterDescriptor& descriptor, float max)
{
    AddBreakPoint(0.0f, descriptor.GetMinValueAsParameterValue());
    AddBreakPoint(0.01f, ParameterValue(-500));
    AddBreakPoint(0.5f, ParameterValue(-60));
    if (max > 6.0f)
        AddBreakPoint(0.95f, ParameterValue(60));
    AddBreakPoint(1.0f, descriptor.GetMaxValueAsParameterValue());
}

// The base is constructed before the taper member, so the range is already there when the taper
// reads it from *this.
ReverbSection::SpringVolumeGainDbParameterDescriptor::SpringVolumeGainDbParameterDescriptor()
    : MinusInfinityGainDecibelParameterDescriptor("M27350 Reverb Spring Volume", 6.0f, false),
      mSpringTaper(*this, 6.0f)
{
}

const ReverbSection::SpringVolumeGainDbParameterDescriptor&
ReverbSection::SpringVolumeGainDbParameterDescriptor::Instance()
{
    static const SpringVolumeGainDbParameterDescriptor descriptor;
    return descriptor;
}

const char* const ReverbSection::kTypeNames[kNumTypes] = {"HALL1", "HALL2", "ROOM1", "ROOM2", "SPRING"};

ReverbSection::ReverbSection(const std::string& presetFolder)
    : DelayReverbSectionBase(presetFolder, kTrackIndex, "Reverb", kTypeNames, kNumTypes,
                             &ReverbTypeDescriptor(), kReverbStartLevelsDb)
{
}

ReverbSection::~ReverbSection()
{
    StopMuteTimer();
}

void ReverbSection::SelectSectionVolumeDescriptor()
{
    if (GetEffectType().GetInt() == kSpringType)
        SetSectionVolumeDesc(&SpringVolumeGainDbParameterDescriptor::Instance());
    else
        ResetSectionVolumeDesc();
}
} // namespace Quorvane::M27350
