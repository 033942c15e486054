#pragma once

// The golden steps the effects with a "Sweep Mode" share.

#include <string>
#include <vector>

#include "SubRate/Fx/tests/EffectGoldenSupport.h"

namespace Quorvane::EffectGolden
{
// "EG", then the selected source crossing the threshold up, down and up
// again (the DSP stand-in and the engine test read the two middle ones).
inline std::vector<Step> EnvelopeTriggerSteps()
{
    return {
        {"EG", [](EffectHost& h) { h.Set("Sweep Mode", 1); }},
        {"trigger source above the threshold",
         [](EffectHost& h)
         {
             h.Set("EG Trigger Source", EffectHost::kSource);
             h.source->value = 16384;
         }},
        {"trigger source below the threshold", [](EffectHost& h) { h.source->value = 0; }},
        {"trigger source back above", [](EffectHost& h) { h.source->value = 8193; }},
    };
}

// Every sweep parameter at either end, with its route from the source.
inline std::vector<Step> SweepEnds(const char* leftBottom, const char* leftTop, const char* rightBottom,
                                   const char* rightTop)
{
    const std::vector<const char*> sweep = {"EG Trigger Threshold",
                                            "EG Attack",
                                            "EG Decay",
                                            "Modulation Value",
                                            leftBottom,
                                            leftTop,
                                            rightBottom,
                                            rightTop};
    return {Ends("sweep at the top, routed down", sweep, true),
            Ends("sweep at the bottom, routed up", sweep, false)};
}
} // namespace Quorvane::EffectGolden
