#pragma once

#include "CostProfile/Cost.h"
#include "CostProfile/CpuInfo.h"
#include "CostProfile/DspCycleReport.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Quorvane
{
// The processing budget of both processors: measured load, fixed-cost
// reservations and the stealing that keeps a tick within its frame.
// Runs on the sub-rate thread only; takes no lock.
class SystemCost
{
  public:
    // What makes room: the smooth-transition manager's dying objects and the
    // voice pool's sounding voices.
    class Stealer
    {
      public:
        virtual ~Stealer() = default;
        // Steals dying objects worth at least need; stealing reports what it
        // takes through StealFixedCost.
        virtual void StealDyingObjects(const Cost& need) = 0;
        virtual void StealVoices(const Cost& cost, bool reactive) = 0;
        virtual int GetStaggerWaitingCount() const = 0;
        virtual int GetStaggerBatchSize() const = 0;
        virtual Cost GetCostOfNextStaggerVoices(int count) const = 0;
    };

    enum class Meter
    {
        TotalCpuUsage,
        DspUsage,
        ArmUsage,
        FixedSubRateUsage,
        VoiceSubRateUsage,
        FixedSubRateCost,
        FixedAudioRateCost
    };
    static constexpr int kNumMeters = 7;
    // Where the per-tick load figures go (the CPU meters).
    class MeterSink
    {
      public:
        virtual ~MeterSink() = default;
        virtual void Report(Meter meter, int32_t value) = 0;
        // The tick's figures of every meter, in the order of Meter: one call
        // a tick rather than one a meter.
        virtual void ReportAll(const std::array<int32_t, kNumMeters>& values)
        {
            for (int i = 0; i < kNumMeters; ++i)
                Report(static_cast<Meter>(i), values[static_cast<std::size_t>(i)]);
        }
    };

    static const Cost MinimumCostToSteal;
    static const Cost MaximumCostToSteal;

    SystemCost() = default;
    virtual ~SystemCost() = default;

    // The one the engine runs; trackers use it unless given another.
    static SystemCost* GetCurrent();
    static void SetCurrent(SystemCost* systemCost);

    void SetCpuInfo(const CpuInfo* cpuInfo) { mCpuInfo = cpuInfo; }
    void SetDspCycleReport(const DspCycleReport* report) { mDspReport = report; }
    void SetStealer(Stealer* stealer) { mStealer = stealer; }
    void SetMeterSink(MeterSink* sink) { mMeterSink = sink; }

    void InitializeCpuUsageThreshold();
    void SetArmVoiceStealingThreshold(int percent);
    void SetDspVoiceStealingThreshold(int percent);
    void SetArmReactiveStealingThreshold(int percent);
    void SetDspReactiveStealingThreshold(int percent);
    void SetFixedCostThreshold(int percent);
    void SetReactiveStealingEnabled(bool on) { mReactiveStealingEnabled = on; }
    void SetFixedCostStealingEnabled(bool on) { mFixedCostStealingEnabled = on; }
    void SetTicksToWaitAfterReactiveSubRateSteal(int ticks) { mTicksToWaitAfterSubRateSteal = ticks; }
    void SetTicksToWaitAfterReactiveAudioRateSteal(int ticks) { mTicksToWaitAfterAudioRateSteal = ticks; }

    bool ReserveFixedCost(const Cost& cost, bool* exceeded, const char* name);
    void AllocateFixedCost(const Cost& cost, bool wasReserved, const char* name);
    void FreeFixedCost(const Cost& cost, const char* name);
    void CancelFixedCostReservation(const Cost& cost, const char* name);
    void StealFixedCost(const Cost& cost);

    Cost GetCurrentAverageSystemCost() const;
    void ProcessSubRate(uint32_t armTotal, uint32_t armNonVoice, uint32_t armVoice);
    void AssessCurrentSystemCost(const Cost& measured, uint32_t armNonVoice, uint32_t armVoice);

    // Used by the voice framework when it starts and steals voices.
    void AddStartedCost(const Cost& cost);
    void AddStolenCost(const Cost& cost);

    const Cost& GetVoiceStealingThreshold() const { return mVoiceStealingThreshold; }
    const Cost& GetFixedCostThreshold() const { return mFixedCostThreshold; }
    const Cost& GetReactiveStealingThreshold() const { return mReactiveStealingThreshold; }
    const Cost& GetHardLimit() const { return mHardLimit; }
    const Cost& GetStolenCost() const { return mStolenCost; }
    const Cost& GetAddedCost() const { return mAddedCost; }
    const Cost& GetAllocatedFixedCost() const { return mAllocatedFixedCost; }
    const Cost& GetReservedFixedCost() const { return mReservedFixedCost; }
    const Cost& GetFixedCostPendingRelease() const { return mFixedCostPendingRelease; }
    uint32_t GetAverageArmNonVoiceCycles() const { return mAverageArmNonVoiceCycles; }
    uint32_t GetAverageArmVoiceCycles() const { return mAverageArmVoiceCycles; }
    uint32_t GetAverageArmTotalCycles() const { return mAverageArmTotalCycles; }
    uint32_t GetAverageDspCycles() const { return mAverageDspCycles; }
    int32_t GetSubRateStealWait() const { return mSubRateStealWait; }
    int32_t GetAudioRateStealWait() const { return mAudioRateStealWait; }
    int32_t GetHardLimitWait() const { return mHardLimitWait; }

  private:
    Cost Committed() const;

    Cost mVoiceStealingThreshold;
    Cost mFixedCostThreshold;
    Cost mReactiveStealingThreshold;
    Cost mHardLimit;
    Cost mStolenCost;
    Cost mAddedCost;
    Cost mStolenThisTick;
    Cost mAddedThisTick;
    Cost mAllocatedFixedCost;
    Cost mReservedFixedCost;
    Cost mFixedCostPendingRelease;
    uint32_t mAverageArmNonVoiceCycles = 0;
    uint32_t mAverageArmVoiceCycles = 0;
    uint32_t mAverageArmTotalCycles = 0;
    uint32_t mAverageDspCycles = 0;
    int32_t mSubRateStealWait = 0;
    int32_t mAudioRateStealWait = 0;
    int32_t mHardLimitWait = 0;
    bool mReactiveStealingEnabled = true;
    bool mFixedCostStealingEnabled = true;
    int32_t mTicksToWaitAfterSubRateSteal = 8;
    int32_t mTicksToWaitAfterAudioRateSteal = 3;
    int32_t mStaggerMultiplier = 3;
    int32_t mHardLimitWaitLength = 3;

    const CpuInfo* mCpuInfo = nullptr;
    const DspCycleReport* mDspReport = nullptr;
    Stealer* mStealer = nullptr;
    MeterSink* mMeterSink = nullptr;
};
} // namespace Quorvane
