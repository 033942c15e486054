/*
 * Defines the four descriptors that the electric piano's preamps, amp and compact effects share,
 * so that knobs of the same kind have one name, range and step.
 */
#include "SubRate/Components/RQ1Descriptors/RQ1VoiceModelParameterDescriptors.h"

namespace Quorvane
{
// The template argument 10 makes stored values count tenths: a stored 80 reads as 8.0.
QUORVANE_SHARED_INSTANCE(ScaledValueParameterDescriptor<10>, RQ1VoiceModelParameterDescriptors,
                         UnsignedKnobInstance, "RQ-1 Unsigned Knob", 0.0f, 10.0f, nullptr, true);
QUORVANE_SHARED_INSTANCE(ScaledValueParameterDescriptor<10>, RQ1VoiceModelParameterDescriptors,
                         SignedKnobInstance, "RQ-1 Signed Knob", -10.0f, 10.0f, nullptr, true);
QUORVANE_SHARED_INSTANCE(LinearLfoFrequencyParameterDescriptor, RQ1VoiceModelParameterDescriptors,
                         EffectLfoFrequencyInstance, "EP Effect LFO Frequency", 0.1f, 10.0f, true);
QUORVANE_SHARED_INSTANCE(ScaledValueParameterDescriptor<1>, RQ1VoiceModelParameterDescriptors,
                         EffectKnobInstance, "EP Effect Knob", 0.0f, 100.0f, nullptr, true);
} // namespace Quorvane
