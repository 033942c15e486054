#include "SubRate/Fx/SequenceDelay/SequenceDelayDescriptors.h"

namespace Quorvane
{
const char* const SequenceDelayRhythmModeParameterDescriptor::kNames[2] = {"4 x 1/16", "3 x 1/8 triplet"};
constinit const SequenceDelayRhythmModeParameterDescriptor::StorageConverter
    SequenceDelayRhythmModeParameterDescriptor::sStorageConverter;

SequenceDelayRhythmModeParameterDescriptor::SequenceDelayRhythmModeParameterDescriptor(const char* name)
    : FixedStringListParameterDescriptor(name, kNames, 2, &sStorageConverter, false)
{
}

const char* const TempoSwitchParameterDescriptor::kNames[2] = {"System Tempo", "BPM"};
constinit const TempoSwitchParameterDescriptor::StorageConverter
    TempoSwitchParameterDescriptor::sStorageConverter;

TempoSwitchParameterDescriptor::TempoSwitchParameterDescriptor(const char* name)
    : FixedStringListParameterDescriptor(name, kNames, 2, &sStorageConverter, false)
{
}

QUORVANE_SHARED_INSTANCE(SequenceDelayRhythmModeParameterDescriptor, SequenceDelayParameterDescriptors,
                         RhythmModeInstance, "Sequence Delay Rhythm Mode");
QUORVANE_SHARED_INSTANCE(TempoSwitchParameterDescriptor, SequenceDelayParameterDescriptors,
                         TempoSwitchInstance, "Sequence Delay Tempo Switch");
} // namespace Quorvane
