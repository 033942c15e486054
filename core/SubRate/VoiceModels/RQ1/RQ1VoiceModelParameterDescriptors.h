#pragma once

#include "Parameter/ScaledValueParameterDescriptor.h"
#include "Parameter/SharedInstance.h"

namespace Quorvane
{
// The electric piano's shared knobs. The two effect knobs also serve the
// compact effects of its list (phasers, choruses, flanger, wah).
class RQ1VoiceModelParameterDescriptors
{
  public:
    RQ1VoiceModelParameterDescriptors() = delete;

    // 0.1 to 10 Hz in thousandths of a hertz.
    static const SharedInstance<LinearLfoFrequencyParameterDescriptor> EffectLfoFrequencyInstance;
    // 0 to 100 in whole numbers, no unit.
    static const SharedInstance<ScaledValueParameterDescriptor<1>> EffectKnobInstance;
};
} // namespace Quorvane
