#pragma once

#include "Parameter/ScaledValueParameterDescriptor.h"
#include "Parameter/SharedInstance.h"

namespace Quorvane
{
// The electric piano's shared knobs: the two RQ-1 knobs serve its preamps
// and its amp's "Drive", the two effect knobs the compact effects of its
// insert list (phasers, choruses, flanger, compressor, wah). Every one
// normalises to its displayed value / 10 (the RQ-1 knobs) or to its own
// full scale, so the DSP conversions see 0 ... 1 and -1 ... +1.
class RQ1VoiceModelParameterDescriptors
{
  public:
    RQ1VoiceModelParameterDescriptors() = delete;

    // 0 to 10 in tenths.
    static const SharedInstance<ScaledValueParameterDescriptor<10>> UnsignedKnobInstance;
    // -10 to 10 in tenths.
    static const SharedInstance<ScaledValueParameterDescriptor<10>> SignedKnobInstance;
    // 0.1 to 10 Hz in thousandths of a hertz.
    static const SharedInstance<LinearLfoFrequencyParameterDescriptor> EffectLfoFrequencyInstance;
    // 0 to 100 in whole numbers, no unit.
    static const SharedInstance<ScaledValueParameterDescriptor<1>> EffectKnobInstance;
};
} // namespace Quorvane
