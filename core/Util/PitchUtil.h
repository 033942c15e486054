#pragma once

#include "Util/FixedPoint.h"
#include "Util/UtilTables.h"

#include <cstdint>

namespace Quorvane
{
// Pitch is Q16 semitones relative to note 69, clamped to -128.0 .. +69.0.
class PitchUtil
{
  public:
    static constexpr int32_t kMinPitch = -0x800000;
    static constexpr int32_t kMaxPitch = 0x450000;

    // The frequency ratio in Q24.
    static uint32_t ConvertPitchQ16ToFreqScaleQ24(int32_t pitch)
    {
        return Convert(PitchTables::FreqScaleQ24, pitch);
    }
    // The phase increment per sample at 48 kHz, at most 0x7FFFFFFF.
    static uint32_t ConvertPitchQ16ToPhaseInc(int32_t pitch)
    {
        uint32_t inc = Convert(PitchTables::PhaseInc, pitch);
        return inc > 0x7FFFFFFFu ? 0x7FFFFFFFu : inc;
    }

    // Cents in Q14 as semitones in Q16: x 4 saturated to 32 bits, then
    // divided by 100 toward zero.
    static constexpr int32_t ConvertCentsQ14ToPitchQ16(int32_t centsQ14)
    {
        return SaturateToInt32(static_cast<int64_t>(centsQ14) * 4) / 100;
    }

  private:
    static uint32_t Convert(const uint32_t* coarse, int32_t pitch)
    {
        pitch = pitch < kMinPitch ? kMinPitch : (pitch > kMaxPitch ? kMaxPitch : pitch);
        uint64_t c = coarse[(pitch >> 16) + 128];
        int j = (pitch >> 8) & 0xFF;
        int r = pitch & 0xFF;
        const uint16_t* fineTable = PitchTables::FinePitchQ20;
        uint16_t fine = static_cast<uint16_t>(fineTable[j] + (((fineTable[j + 1] - fineTable[j]) * r) >> 8));
        return static_cast<uint32_t>(c + ((c * fine) >> 20));
    }
};
} // namespace Quorvane
