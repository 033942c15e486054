#pragma once

#include "SubRate/Fx/Util/EQUtil.h"

namespace Quorvane
{

// The low and high shelving pre-EQ of the modulation effects: fixed corner
// frequencies (500 Hz low, 1500 Hz high), two selectable designs.
class EffectTwoAlgorithmEQUtil
{
  public:
    EffectTwoAlgorithmEQUtil() = delete;

    // Type 0 ("Low") the all-pass based shelf, any other value ("Mid-Low")
    // the Orfanidis shelf; gain is the amplitude ratio.
    static FirstOrderFilterCoeffs UpdateLEQCoeffs(int type, float gain);
    // Type 0 ("High") the all-pass based shelf, any other value ("Mid-High")
    // the Orfanidis shelf.
    static FirstOrderFilterCoeffs UpdateHEQCoeffs(int type, float gain);

    static constexpr float kLowShelfFrequency = 500.0f;
    static constexpr float kHighShelfFrequency = 1500.0f;
};

} // namespace Quorvane
