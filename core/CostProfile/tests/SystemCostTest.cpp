/*
 * Drives the cost accounting with fake cycle reports and a recording stealer, and checks the exact
 * amounts asked for. The fixture fixes the clocks at 720 and 520 MHz, so every expected number
 * follows from 960000 ARM and 693333 DSP cycles per frame. Changing a threshold factor, a wait
 * length or a steal bound therefore shifts the literals in several tests.
 */
#include "CostProfile/SystemCost.h"
#include "CostProfile/FixedCostAllocationTracker.h"

#include <gtest/gtest.h>

#include <vector>

namespace Quorvane
{
namespace
{
// Both figures start at 0, so the DSP looks idle unless a test sets them.
struct FakeDsp : DspCycleReport
{
    uint32_t total = 0;
    uint32_t voice = 0;
    uint32_t GetDspTotalCycles() const override { return total; }
    uint32_t GetDspVoiceCycles() const override { return voice; }
};

// Notes each request and, apart from dying objects, gives nothing back to the budget. Voice steals
// thus never lower the load, and a constant measurement keeps its excess.
struct FakeStealer : SystemCost::Stealer
{
    SystemCost* budget = nullptr;
    Cost dyingAvailable;
    std::vector<Cost> dyingRequests;
    std::vector<std::pair<Cost, bool>> voiceSteals;
    int staggerWaiting = 0;
    int staggerBatch = 2;
    int staggerAsked = 0;

    void StealDyingObjects(const Cost& need) override
    {
        dyingRequests.push_back(need);
        // Reports the theft while ReserveFixedCost is still running, as the budget expects, and
        // offers the amount only once.
        if (dyingAvailable.IsGreaterThanZero())
            budget->StealFixedCost(dyingAvailable);
        dyingAvailable = Cost::Zero;
    }
    void StealVoices(const Cost& cost, bool reactive) override { voiceSteals.emplace_back(cost, reactive); }
    int GetStaggerWaitingCount() const override { return staggerWaiting; }
    int GetStaggerBatchSize() const override { return staggerBatch; }
    Cost GetCostOfNextStaggerVoices(int count) const override
    {
        // The interface method is const but the count has to be recorded. The cast is defined
        // because the fixture's stealer is not a const object.
        const_cast<FakeStealer*>(this)->staggerAsked = count;
        return {100 * count, 0};
    }
};

class SystemCostTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // 720 MHz ARM, 520 MHz DSP: 960000 and 693333 cycles per frame.
        cpu = CpuInfo::GetInstance();
        ::testing::internal::CaptureStdout();
        // CpuInfo is one instance shared by all tests, and another test sets it to 720.5 MHz, so
        // the clocks are set anew before the thresholds are derived. The capture keeps its printed
        // lines out of the test output.
        cpu->Initialize(720, 520);
        ::testing::internal::GetCapturedStdout();
        cost.SetCpuInfo(cpu);
        cost.SetDspCycleReport(&dsp);
        cost.SetStealer(&stealer);
        stealer.budget = &cost;
        cost.InitializeCpuUsageThreshold();
    }
    CpuInfo* cpu = nullptr;
    SystemCost cost;
    FakeDsp dsp;
    FakeStealer stealer;
};

TEST(CpuInfoTest, DerivesPeriodsAndCyclesPerFrame)
{
    CpuInfo* cpu = CpuInfo::GetInstance();
    ::testing::internal::CaptureStdout();
    cpu->Initialize(720.5, 520);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // 720.5 MHz gives 960666.67 cycles, cut to 960666, while the frequency line prints 720 because
    // the clock is cast to int.
    EXPECT_EQ(cpu->GetArmCyclesPerFrame(), 960666u);
    EXPECT_EQ(cpu->GetDspCyclesPerFrame(), 693333u);
    EXPECT_DOUBLE_EQ(cpu->GetDspClockPeriod(), 1.0 / 520e6);
    EXPECT_NE(out.find("ARM clock freq = 720MHz, DSP clock freq = 520MHz\n"), std::string::npos);
    EXPECT_NE(out.find("ARM cycles per frame = 960666, DSP cycles per frame 693333\n"), std::string::npos);
    EXPECT_NE(out.find("ARM clock period = 1.387925052047189e-09 secs"), std::string::npos) << out;
}

TEST_F(SystemCostTest, ThresholdsFollowTheClocks)
{
    // Fractions are dropped: 0.9 of 693333 is 623999.7, 0.85 is 589333.05, 0.92 is 637866.4 and
    // 0.98 is 679466.3.
    EXPECT_EQ(cost.GetVoiceStealingThreshold(), Cost(623999, 844800));
    EXPECT_EQ(cost.GetFixedCostThreshold(), Cost(589333, 816000));
    EXPECT_EQ(cost.GetReactiveStealingThreshold(), Cost(637866, 883200));
    EXPECT_EQ(cost.GetHardLimit(), Cost(679466, 1440000));
    // The voice and reactive setters change one processor's component each; the fixed-cost setter
    // changes both.
    cost.SetArmVoiceStealingThreshold(50);
    cost.SetDspReactiveStealingThreshold(10);
    cost.SetFixedCostThreshold(100);
    EXPECT_EQ(cost.GetVoiceStealingThreshold().subRateCost, 480000);
    EXPECT_EQ(cost.GetReactiveStealingThreshold().audioRateCost, 69333);
    EXPECT_EQ(cost.GetFixedCostThreshold(), Cost(693333, 960000));
}

TEST(CostArithmetic, SubtractionStopsAtZero)
{
    EXPECT_EQ(Cost(5, 10) - Cost(7, 3), Cost(0, 7));
    EXPECT_FALSE(Cost::Zero.IsGreaterThanZero());
    EXPECT_TRUE(Cost(0, 1).IsGreaterThanZero());
    // One above INT32_MAX must saturate, not turn negative.
    EXPECT_EQ(Cost(INT32_MAX, 0) + Cost(1, 0), Cost(INT32_MAX, 0));
}

TEST_F(SystemCostTest, ReservationUnderTheThresholdNeedsNoStealing)
{
    bool exceeded = false;
    // Both parts are far below the fixed threshold of 589333 and 816000, so the stealer must not
    // be called.
    EXPECT_TRUE(cost.ReserveFixedCost({1000, 2000}, &exceeded, "test"));
    EXPECT_FALSE(exceeded);
    EXPECT_TRUE(stealer.dyingRequests.empty());
    EXPECT_TRUE(stealer.voiceSteals.empty());
    EXPECT_EQ(cost.GetReservedFixedCost(), Cost(1000, 2000));
    // The true flag moves the cost from reserved to allocated; with false the reservation would
    // stay counted beside it.
    cost.AllocateFixedCost({1000, 2000}, true, "test");
    EXPECT_EQ(cost.GetReservedFixedCost(), Cost::Zero);
    EXPECT_EQ(cost.GetAllocatedFixedCost(), Cost(1000, 2000));
}

TEST_F(SystemCostTest, ReservationBeyondTheThresholdFailsWithoutDyingObjects)
{
    // Only 333 cycles remain below 589333, so a request for 1000 is 667 short. The fake has no
    // dying objects to offer, and the refused request must leave the reserved total untouched.
    cost.AllocateFixedCost({589000, 0}, false, "big");
    bool exceeded = false;
    EXPECT_FALSE(cost.ReserveFixedCost({1000, 0}, &exceeded, "test"));
    ASSERT_EQ(stealer.dyingRequests.size(), 1u);
    EXPECT_EQ(stealer.dyingRequests[0], Cost(667, 0));
    EXPECT_EQ(cost.GetReservedFixedCost(), Cost::Zero);
}

TEST_F(SystemCostTest, StolenDyingObjectsMakeRoomForAReservation)
{
    cost.AllocateFixedCost({589000, 0}, false, "big");
    stealer.dyingAvailable = {5000, 0};
    bool exceeded = false;
    // With 5000 pending, 589000 + 1000 - 5000 is 585000 and fits. The room without the pending
    // part is only 333, which is why exceeded is set on a successful reservation.
    EXPECT_TRUE(cost.ReserveFixedCost({1000, 0}, &exceeded, "test"));
    EXPECT_EQ(cost.GetFixedCostPendingRelease(), Cost(5000, 0));
    EXPECT_TRUE(exceeded) << "reserved + cost is above threshold - allocated";
    // Freeing the stolen object releases what was pending.
    cost.FreeFixedCost({5000, 0}, "stolen");
    // The single free takes 5000 from both the allocated and the pending total, so the committed
    // sum stays at 585000 with the reservation.
    EXPECT_EQ(cost.GetFixedCostPendingRelease(), Cost::Zero);
    EXPECT_EQ(cost.GetAllocatedFixedCost(), Cost(584000, 0));
}

TEST_F(SystemCostTest, ProjectedVoiceLoadStealsVoices)
{
    dsp.voice = 637000; // near the reactive threshold of the DSP
    bool exceeded = false;
    EXPECT_TRUE(cost.ReserveFixedCost({2000, 0}, &exceeded, "test"));
    EXPECT_TRUE(exceeded);
    ASSERT_EQ(stealer.voiceSteals.size(), 1u);
    // 2000 reserved plus 637000 voice cycles is 1134 above the reactive threshold of 637866. The
    // false flag below marks a steal made for a reservation, not for measured load.
    EXPECT_EQ(stealer.voiceSteals[0].first, Cost(1134, 0));
    EXPECT_FALSE(stealer.voiceSteals[0].second);
}

TEST_F(SystemCostTest, FirstSampleOfEveryAverageIsTakenUnchanged)
{
    dsp.total = 400000;
    cost.ProcessSubRate(500000, 300000, 200000);
    EXPECT_EQ(cost.GetAverageDspCycles(), 400000u);
    EXPECT_EQ(cost.GetAverageArmTotalCycles(), 500000u);
    EXPECT_EQ(cost.GetAverageArmNonVoiceCycles(), 300000u);
    EXPECT_EQ(cost.GetAverageArmVoiceCycles(), 200000u);
    dsp.total = 0;
    // A sample of 0 shows the two weights: three quarters of 400000 is 300000, and fifteen
    // sixteenths of 500000 is 468750.
    cost.ProcessSubRate(0, 0, 0);
    EXPECT_EQ(cost.GetAverageDspCycles(), 300000u);
    EXPECT_EQ(cost.GetAverageArmTotalCycles(), 468750u);
}

TEST_F(SystemCostTest, ReactiveStealsAreBoundedAndWaitBeforeTheNext)
{
    // DSP far over its reactive threshold, ARM just over it.
    const Cost measured{637866 + 30000, 883200 + 2000};
    // The first sample becomes the average, so the excess is exactly 30000 and 2000. The DSP
    // figure of 667866 stays under the hard limit of 679466, which keeps that path out of this
    // test.
    cost.AssessCurrentSystemCost(measured, 0, 0);
    ASSERT_EQ(stealer.voiceSteals.size(), 1u);
    EXPECT_EQ(stealer.voiceSteals[0].first, Cost(10000, 10000)) << "audio cut to 10000, sub raised to 10000";
    EXPECT_TRUE(stealer.voiceSteals[0].second);
    EXPECT_EQ(cost.GetSubRateStealWait(), 8);
    EXPECT_EQ(cost.GetAudioRateStealWait(), 3);

    // The audio excess may be stolen again after 3 ticks, the sub excess after 8.
    std::vector<int> audioStealTicks;
    std::vector<int> subStealTicks;
    for (int tick = 1; tick <= 9; ++tick)
    {
        const size_t before = stealer.voiceSteals.size();
        // A wait of 1 before the call drops to 0 inside it, which tells the processor whose turn
        // it is from one still waiting. On tick 8 the audio wait stands at 2, so that steal counts
        // for the ARM alone.
        const int subWaitBefore = cost.GetSubRateStealWait();
        const int audioWaitBefore = cost.GetAudioRateStealWait();
        cost.AssessCurrentSystemCost(measured, 0, 0);
        if (stealer.voiceSteals.size() > before)
        {
            if (audioWaitBefore == 1)
                audioStealTicks.push_back(tick);
            if (subWaitBefore == 1)
                subStealTicks.push_back(tick);
        }
    }
    // Each audio steal sets the wait to 3 again, giving ticks 3, 6 and 9; the sub wait of 8 ends
    // once within the nine ticks.
    EXPECT_EQ(audioStealTicks, (std::vector<int>{3, 6, 9}));
    EXPECT_EQ(subStealTicks, (std::vector<int>{8}));
}

TEST_F(SystemCostTest, LargeSubRateExcessIsCutToTheMaximum)
{
    cost.AssessCurrentSystemCost({0, 883200 + 80000}, 0, 0);
    ASSERT_EQ(stealer.voiceSteals.size(), 1u);
    // The ARM excess of 80000 is cut to 50000, while a DSP excess of 0 stays 0 because that part
    // has no lower bound.
    EXPECT_EQ(stealer.voiceSteals[0].first, Cost(0, 50000));
}

TEST_F(SystemCostTest, HardLimitAddsTheNextStaggeredVoicesAndWaits)
{
    // Reactive thresholds out of reach, so only the hard limit acts.
    cost.SetDspReactiveStealingThreshold(200);
    cost.SetArmReactiveStealingThreshold(200);
    stealer.staggerWaiting = 4;
    // The sample is 500 over the limit, and six staggered voices at 100 each add 600, which makes
    // 1100. The ARM part has no excess but is raised to the minimum of 10000.
    const Cost measured{679466 + 500, 0};
    cost.AssessCurrentSystemCost(measured, 0, 0);
    ASSERT_EQ(stealer.voiceSteals.size(), 1u);
    EXPECT_EQ(stealer.staggerAsked, 6) << "batch size times the stagger multiplier";
    EXPECT_EQ(stealer.voiceSteals[0].first, Cost(1100, 10000));
    EXPECT_EQ(cost.GetHardLimitWait(), 3);
    // These three calls only count the wait down from 3 to 0; the one after them checks the limit
    // again.
    for (int i = 0; i < 3; ++i)
        cost.AssessCurrentSystemCost(measured, 0, 0);
    EXPECT_EQ(stealer.voiceSteals.size(), 1u);
    cost.AssessCurrentSystemCost(measured, 0, 0);
    EXPECT_EQ(stealer.voiceSteals.size(), 2u);
}

TEST_F(SystemCostTest, StolenAndAddedCostsDecayAndTickCostsClear)
{
    // 65536 is the whole of the decay scale, so after one assessment the remaining values equal
    // the factors themselves.
    cost.AddStolenCost({65536, 65536});
    cost.AddStartedCost({65536, 0});
    // The DSP part cancels out, 65536 added against 65536 stolen. The ARM part would be -65536 and
    // is clamped.
    EXPECT_EQ(cost.GetCurrentAverageSystemCost(), Cost::Zero) << "never below zero";
    cost.SetDspReactiveStealingThreshold(200);
    cost.SetArmReactiveStealingThreshold(200);
    cost.AssessCurrentSystemCost(Cost::Zero, 0, 0);
    EXPECT_EQ(cost.GetStolenCost(), Cost(20722, 49145));
    EXPECT_EQ(cost.GetAddedCost(), Cost(20722, 0));
    cost.SetReactiveStealingEnabled(false);
    cost.AssessCurrentSystemCost(Cost::Zero, 0, 0);
    EXPECT_EQ(cost.GetStolenCost(), Cost(20722, 49145)) << "no decay while reactive stealing is off";
}

TEST_F(SystemCostTest, MetersGetTheAveragesAndFixedCosts)
{
    // Overriding Report alone also exercises the default ReportAll, which must hand out the values
    // in the order of Meter.
    struct Sink : SystemCost::MeterSink
    {
        std::vector<std::pair<SystemCost::Meter, int32_t>> reports;
        void Report(SystemCost::Meter meter, int32_t value) override { reports.emplace_back(meter, value); }
    } sink;
    cost.SetMeterSink(&sink);
    cost.AllocateFixedCost({7, 9}, false, "x");
    dsp.total = 100;
    cost.ProcessSubRate(200, 50, 150);
    using M = SystemCost::Meter;
    // Total usage is 200 ARM plus 100 DSP cycles. The fixed costs arrive swapped against Cost's
    // own order: the ARM part 9 comes before the DSP part 7.
    const std::vector<std::pair<M, int32_t>> expected = {
        {M::TotalCpuUsage, 300},    {M::DspUsage, 100},          {M::ArmUsage, 200},
        {M::FixedSubRateUsage, 50}, {M::VoiceSubRateUsage, 150}, {M::FixedSubRateCost, 9},
        {M::FixedAudioRateCost, 7}};
    EXPECT_EQ(sink.reports, expected);
}

TEST_F(SystemCostTest, TrackerMovesThroughItsStates)
{
    FixedCostAllocationTracker tracker("Reverb", &cost);
    bool exceeded = false;
    ASSERT_TRUE(tracker.ReserveFixedCost({300, 400}, &exceeded));
    EXPECT_EQ(tracker.GetState(), FixedCostAllocationTracker::Reserved);
    tracker.AllocateFixedCost();
    EXPECT_EQ(tracker.GetState(), FixedCostAllocationTracker::Allocated);
    EXPECT_EQ(cost.GetAllocatedFixedCost(), Cost(300, 400));
    tracker.FreeFixedCost();
    EXPECT_EQ(tracker.GetState(), FixedCostAllocationTracker::None);
    EXPECT_EQ(tracker.GetCost(), Cost::Zero);
    EXPECT_EQ(cost.GetAllocatedFixedCost(), Cost::Zero);

    ASSERT_TRUE(tracker.ReserveFixedCost({300, 400}, &exceeded));
    // Freed straight from Reserved, the tracker must cancel the reservation; treating it as
    // allocated would leave 300 and 400 reserved for good.
    tracker.FreeFixedCost();
    EXPECT_EQ(cost.GetReservedFixedCost(), Cost::Zero) << "a reservation is cancelled";

    // Forcing skips the reservation and the threshold test, so the reserved total stays at 0.
    tracker.ForceAllocateFixedCost({10, 20});
    EXPECT_EQ(cost.GetAllocatedFixedCost(), Cost(10, 20));
    EXPECT_EQ(cost.GetReservedFixedCost(), Cost::Zero);

    // Together with the 10 held by the first tracker this puts the DSP total at 589343, past the
    // threshold, so even a request for one cycle is refused.
    cost.AllocateFixedCost({589333, 0}, false, "full");
    FixedCostAllocationTracker refused("Delay", &cost);
    EXPECT_FALSE(refused.ReserveFixedCost({1, 0}, &exceeded));
    EXPECT_EQ(refused.GetState(), FixedCostAllocationTracker::None);
    EXPECT_EQ(refused.GetCost(), Cost::Zero);
}
} // namespace
} // namespace Quorvane
