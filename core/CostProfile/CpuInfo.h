/*
 * Holds one shared set of clock figures, read through plain getters. Initialize fills every field
 * together; until it has run the figures are all 0 and IsInitialized is false, so thresholds
 * derived earlier would come out as 0.
 */
#pragma once

#include "Util/DeletedAtShutdown.h"
#include "Util/Singleton.h"

#include <cstdint>

namespace Quorvane
{
// The processor clocks and what one 64-sample frame at 48 kHz costs in cycles.
class CpuInfo : public Singleton<CpuInfo, true>, public DeletedAtShutdown
{
  public:
    ~CpuInfo() override = default;

    void Initialize(double armMHz, double dspMHz);

    bool IsInitialized() const { return mInitialized; }
    double GetArmClockMHz() const { return mArmClockMHz; }
    double GetDspClockMHz() const { return mDspClockMHz; }
    double GetArmClockPeriod() const { return mArmClockPeriod; }
    double GetDspClockPeriod() const { return mDspClockPeriod; }
    uint32_t GetArmCyclesPerFrame() const { return mArmCyclesPerFrame; }
    uint32_t GetDspCyclesPerFrame() const { return mDspCyclesPerFrame; }

    static uint32_t CyclesPerFrame(double mhz);

  private:
    // The constructor is private, so the singleton base needs friendship to create the instance.
    friend class Singleton<CpuInfo, true>;
    CpuInfo() = default;

    double mArmClockMHz = 0;
    double mDspClockMHz = 0;
    double mArmClockPeriod = 0;
    double mDspClockPeriod = 0;
    uint32_t mArmCyclesPerFrame = 0;
    uint32_t mDspCyclesPerFrame = 0;
    bool mInitialized = false;
};
} // namespace Quorvane
