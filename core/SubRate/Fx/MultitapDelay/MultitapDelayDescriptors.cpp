/*
 * Defines the shared mode and tap-time descriptors; the longest free time, 1.36 s, is 65280
 * samples at 48 kHz, below kMaxSyncedSamples.
 */
#include "SubRate/Fx/MultitapDelay/MultitapDelayDescriptors.h"

namespace Quorvane
{
QUORVANE_SHARED_INSTANCE(MultitapDelayModeParameterDescriptor, MultitapDelayParameterDescriptors,
                         ModeInstance, "Multitap Delay Mode");
QUORVANE_SHARED_INSTANCE(DelayTimeParameterDescriptor<10000>, MultitapDelayParameterDescriptors,
                         DelayTimeInstance, "Stereo/Cross Delay Time", 0.0f, 1.36f);
} // namespace Quorvane
