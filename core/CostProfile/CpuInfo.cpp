/*
 * Turns two clock rates into periods and per-frame cycle counts, stores them and prints them; the
 * counts come from the same static function that callers can use without an instance.
 */
#include "CostProfile/CpuInfo.h"

#include <cstdio>

namespace Quorvane
{
uint32_t CpuInfo::CyclesPerFrame(double mhz)
{
    // The cast drops the fraction: 520 MHz gives 693333.33 and so 693333.
    return static_cast<uint32_t>(mhz * 64 * 1000000 / 48000);
}

void CpuInfo::Initialize(double armMHz, double dspMHz)
{
    mArmClockMHz = armMHz;
    mDspClockMHz = dspMHz;
    mArmClockPeriod = 1.0 / (armMHz * 1000000);
    mDspClockPeriod = 1.0 / (dspMHz * 1000000);
    mArmCyclesPerFrame = CyclesPerFrame(armMHz);
    mDspCyclesPerFrame = CyclesPerFrame(dspMHz);
    mInitialized = true;
    std::printf("ARM clock freq = %dMHz, DSP clock freq = %dMHz\n", static_cast<int>(armMHz),
                static_cast<int>(dspMHz));
    std::printf("ARM clock period = %.*e secs, DSP clock period = %.*e secs\n", 15, mArmClockPeriod, 15,
                mDspClockPeriod);
    std::printf("ARM cycles per frame = %u, DSP cycles per frame %u\n", mArmCyclesPerFrame,
                mDspCyclesPerFrame);
}
} // namespace Quorvane
