/*
 * Defines the shared descriptor instances, with ranges given in shown units: the delay time's 2.73
 * s is 27300 steps of 1/10000 s, and the adjust's 2.5 % is 250 steps.
 */
#include "SubRate/Fx/StereoCrossDelay/StereoCrossDelayDescriptors.h"

namespace Quorvane
{
QUORVANE_SHARED_INSTANCE(StereoCrossDelayModeParameterDescriptor, StereoCrossDelayParameterDescriptors,
                         ModeInstance, "Stereo/Cross Delay Mode");
QUORVANE_SHARED_INSTANCE(DelayTimeParameterDescriptor<10000>, StereoCrossDelayParameterDescriptors,
                         DelayTimeInstance, "Stereo/Cross Delay Time", 0.0f, 2.73f);
QUORVANE_SHARED_INSTANCE(AdjustParameterDescriptor, StereoCrossDelayParameterDescriptors, AdjustInstance,
                         "Stereo/Cross BPM Adjust", -2.5f, 2.5f);
} // namespace Quorvane
