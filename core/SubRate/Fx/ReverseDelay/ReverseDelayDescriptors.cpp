/*
 * Defines the shared descriptor instances that the rows in EffectReverseDelay::kRows refer to.
 */
#include "SubRate/Fx/ReverseDelay/ReverseDelayDescriptors.h"

namespace Quorvane
{
QUORVANE_SHARED_INSTANCE(FeedbackModeParameterDescriptor, ReverseDelayParameterDescriptors,
                         FeedbackModeInstance, "Reverse Delay Feedback Mode");
// The top of 0.9 s is 43200 samples at 48 kHz, the same limit as kMaxSyncedSamples.
QUORVANE_SHARED_INSTANCE(DelayTimeParameterDescriptor<1000>, ReverseDelayParameterDescriptors,
                         DelayTimeInstance, "Reverse Delay Time", 0.0f, 0.9f);
QUORVANE_SHARED_INSTANCE(ScaledValueParameterDescriptor<1>, ReverseDelayParameterDescriptors,
                         SyncTriggerThresholdInstance, "Sync Trigger Threshold", 0.0f, 100.0f, nullptr, true);
} // namespace Quorvane
