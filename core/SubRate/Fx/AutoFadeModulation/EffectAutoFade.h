#pragma once

#include <cstdint>

#include "Parameter/ScaledValueParameterDescriptor.h"
#include "Parameter/SharedInstance.h"

namespace Quorvane
{
class EffectLfoBase;
class ModulatableIntParameterBase;
class ModulationSourceData;
class ModulationSourceSelector;

// The auto-fade the Auto Fade Modulation and the Vibrato share: a trigger
// crossing a threshold starts, after a pre-fade delay and at a fade rate, a
// move of the LFO's speed (and the wet/dry) that the DSP carries out. The
// two differ only in the rules of the variant.
class EffectAutoFade
{
  public:
    struct Variant
    {
        // 12 + r (2504 r) in double precision, else 12 + (r r) 2504 in single.
        bool fadeRateInDouble;
        // Whole samples before the shift by 8, else 8 fraction bits.
        bool preFadeInWholeSamples;
        // The offset held within the LFO's whole frequency range (in rate
        // units), else only kept from taking the LFO below 0x70000.
        bool offsetWithinRange;
    };
    static constexpr Variant kAutoFadeModulation{false, false, false};
    static constexpr Variant kVibrato{true, true, true};

    // The rate word floor of the Auto Fade Modulation, about 0.02 Hz.
    static constexpr int32_t kRateWordFloor = 0x70000;
    static constexpr int32_t kTriggerOpen = 0x3FFFFFFF;

    // "Fade Trigger Threshold": 0 to 100, modulatable.
    static const SharedInstance<ScaledValueParameterDescriptor<1>> ThresholdInstance;

    // The LFO whose speed fades; its frequency descriptor's ends give the
    // range the Vibrato keeps to.
    EffectAutoFade(const Variant& variant, EffectLfoBase& lfo);

    // 0x3FFFFFFF while the selected source is above the threshold's level,
    // else 0; 0 without a source (an id that names none reads as off).
    static int32_t TriggerWord(const ModulationSourceSelector& source,
                               const ModulatableIntParameterBase& threshold,
                               const ModulationSourceData* data);
    // 12 + 2504 r^2 in 16.16, r the rate read as Q14 percent / 100.
    int32_t FadeRateWord(int32_t rateQ14) const;
    // Samples x 256 of a delay read as Q14 milliseconds.
    int32_t PreFadeDelayWord(int32_t delayQ14) const;
    // The LFO speed offset in rate-word units, 0 while the fade is off or the
    // LFO is not running free at its own frequency. Reads the LFO's rate
    // word of this tick: after the LFO's own block.
    int32_t SpeedOffsetWord(bool fadeOn, int32_t depthQ14) const;

    // R, the phase step of a frequency read as Q14 of thousandths of a hertz.
    static int32_t Rate(int64_t frequencyQ14);

  private:
    const Variant mVariant;
    EffectLfoBase& mLfo;
    int32_t mMinRate;
    int32_t mMaxRate;
};
} // namespace Quorvane
