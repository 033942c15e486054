/*
 * Defines the shared descriptors for the rhythmic grid and the tempo switch, giving each the name
 * it is created with.
 */
#include "SubRate/Fx/SequenceDelay/SequenceDelayDescriptors.h"

namespace Quorvane
{
QUORVANE_SHARED_INSTANCE(SequenceDelayRhythmModeParameterDescriptor, SequenceDelayParameterDescriptors,
                         RhythmModeInstance, "Sequence Delay Rhythm Mode");
QUORVANE_SHARED_INSTANCE(TempoSwitchParameterDescriptor, SequenceDelayParameterDescriptors,
                         TempoSwitchInstance, "Sequence Delay Tempo Switch");
} // namespace Quorvane
