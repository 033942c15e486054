/*
 * Builds the tape echo's two shared descriptors; the 2.7 s limit is 129600 samples at 48 kHz,
 * under the line's 131071.
 */
#include "SubRate/Fx/TapeEcho/TapeEchoDescriptors.h"

namespace Quorvane
{
QUORVANE_SHARED_INSTANCE(LinearLfoFrequencyParameterDescriptor, TapeEchoParameterDescriptors,
                         FrequencyInstance, "Tape Echo Frequency", 0.02f, 1.0f, true);
QUORVANE_SHARED_INSTANCE(DelayTimeParameterDescriptor<10000>, TapeEchoParameterDescriptors, DelayTimeInstance,
                         "Tape Echo Delay Time", 0.0f, 2.7f);
} // namespace Quorvane
