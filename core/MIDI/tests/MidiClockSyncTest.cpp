/*
 * Tests a follower that derives tempo and position from stamped MIDI clock bytes, in virtual time.
 * VirtualClock hands events to HandleEventAt, which queues them, and calls ProcessSubRate for the
 * ticks in between; each such call takes what is queued. The ticks stop short of the stamp, so the
 * last clock is still waiting when Play returns, and the tests call Tick once more before they
 * look at the state. Tempo is checked as clocks per tick and as a whole BPM number that follows
 * more slowly.
 */
#include "MIDI/MidiClockSync.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace Quorvane;

namespace
{
// Drives a follower in virtual time: clock stamps in microseconds and one
// ProcessSubRate per 1/750 s tick.
class VirtualClock
{
  public:
    static constexpr double kTickUs = 1e6 / 750.0;

    // The limits are shared and fixed by the first initialisation in the process. A different pair
    // here would make the results depend on the order in which the tests run.
    VirtualClock() { follower.Initialize(18.0, 500.0); }

    // Clocks at the given BPM until `clocks` were sent, ticking meanwhile.
    void Play(double bpm, int clocks, double jitterUs = 0.0)
    {
        const double interval = 60e6 / (bpm * 24.0);
        for (int i = 0; i < clocks; ++i)
        {
            // The nominal time advances without the jitter, which goes into a copy. Errors
            // therefore don't add up, and 4000 microseconds of jitter at 120 BPM can't make two
            // stamps change order.
            mNextClockUs += interval;
            double stamp = mNextClockUs;
            if (jitterUs > 0.0)
                stamp += std::uniform_real_distribution<double>(-jitterUs, jitterUs)(mRandom);
            TickUntil(stamp);
            follower.HandleEventAt(0xF8, static_cast<uint64_t>(stamp));
            ++sent;
        }
    }

    // A single clock at an exact time (after the ticks up to it).
    void ClockAt(double stampUs)
    {
        TickUntil(stampUs);
        follower.HandleEventAt(0xF8, static_cast<uint64_t>(stampUs));
        mNextClockUs = stampUs;
        ++sent;
    }

    void Event(unsigned char status) { follower.HandleEventAt(status, static_cast<uint64_t>(mNowUs)); }

    void Tick()
    {
        MidiClockSyncSubRateData data;
        follower.ProcessSubRate(data);
        pulses += data.pulseCount;
        lastPosition = data.position;
        mNowUs += kTickUs;
    }

    void TickUntil(double stampUs)
    {
        // Stops less than one tick before the stamp, so the event sent next is taken by the tick
        // that passes its time. A stamp in the past runs no tick.
        while (mNowUs + kTickUs <= stampUs)
            Tick();
    }

    // Gives the nominal time of the last clock sent, not of one to come, because Play adds the
    // interval before it sends.
    double NextClockUs() const { return mNextClockUs; }

    MidiClockSync follower;
    int sent = 0;
    int pulses = 0;
    double lastPosition = 0.0;

  private:
    double mNowUs = 1e6;
    double mNextClockUs = 1e6;
    std::mt19937 mRandom{42};
};
} // namespace

TEST(MidiClockSync, InitialStateAndSharedLimits)
{
    MidiClockSync follower;
    follower.Initialize(18.0, 500.0);
    EXPECT_EQ(follower.GetState(), MidiClockSync::Idle);
    // 120 BPM is 48 clocks a second, which over 750 ticks makes 0.064 clocks per tick. In general
    // the value is BPM / 1875.
    EXPECT_DOUBLE_EQ(follower.GetNormalizedTempo(), 0.064);
    EXPECT_EQ(follower.GetFilteredBPM(), 120);
    // At the lowest tempo, 18 BPM, clocks are 750 / 7.2 = 104.17 ticks apart, and the limit is the
    // next whole tick. The highest, 500 BPM, gives 500 / 1875 = 0.2667.
    EXPECT_EQ(MidiClockSync::GetMaxTimeoutTicks(), 105);
    EXPECT_NEAR(MidiClockSync::GetMaxNormalizedTempo(), 0.26666666, 1e-7);
    EXPECT_DOUBLE_EQ(follower.GetClockEarlyThresholdTicks(), -1.0);
    EXPECT_DOUBLE_EQ(follower.GetClockLateThresholdTicks(), 1.0);

    // Only the first initialisation sets the shared limits.
    MidiClockSync other;
    other.Initialize(60.0, 100.0);
    EXPECT_EQ(MidiClockSync::GetMaxTimeoutTicks(), 105);

    MidiClockSyncSubRateData data;
    follower.ProcessSubRate(data);
    EXPECT_EQ(follower.GetState(), MidiClockSync::Idle) << "nothing arrives, nothing happens";
    EXPECT_EQ(data.pulseCount, 0);
}

TEST(MidiClockSync, SteadyClockGives120Bpm)
{
    VirtualClock clock;
    clock.Play(120.0, 3);
    clock.Tick();
    EXPECT_EQ(clock.follower.GetState(), MidiClockSync::Running);
    EXPECT_EQ(clock.follower.GetFilteredBPM(), 120);

    clock.Play(120.0, 200);
    clock.Tick();
    EXPECT_NEAR(clock.follower.GetNormalizedTempo(), 0.064, 0.0001);
    EXPECT_EQ(clock.follower.GetFilteredBPM(), 120);
    // Every clock but the one that started the follower counts a pulse.
    EXPECT_EQ(clock.pulses, clock.sent - 1);
    EXPECT_GE(clock.lastPosition, -1.0);
    EXPECT_LE(clock.lastPosition, 2.0);
    EXPECT_LE(clock.follower.GetNewestIntervalIndex() - clock.follower.GetFitStartIndex(), 24 + 1);
}

TEST(MidiClockSync, TempoChangeShowsAfterThirtyThreeDifferingEstimates)
{
    VirtualClock clock;
    clock.Play(120.0, 100);
    clock.Tick();
    ASSERT_EQ(clock.follower.GetFilteredBPM(), 120);

    int clocksUntilChange = 0;
    while (clock.follower.GetFilteredBPM() == 120 && clocksUntilChange < 100)
    {
        clock.Play(121.0, 1);
        clock.Tick();
        ++clocksUntilChange;
    }
    EXPECT_EQ(clock.follower.GetFilteredBPM(), 121);
    // The line fit needs a few clocks before its estimate rounds to 121;
    // from then on 33 estimates in a row must agree.
    EXPECT_GE(clocksUntilChange, 33);
    EXPECT_LE(clocksUntilChange, 50);
    EXPECT_NEAR(clock.follower.GetNormalizedTempo() * 1875.0, 121.0, 0.2);
}

TEST(MidiClockSync, SilenceMakesTheFollowerIdleAndAClockRestartsIt)
{
    VirtualClock clock;
    clock.Play(120.0, 50);
    clock.Tick(); // the tick that takes the last clock
    ASSERT_EQ(clock.follower.GetState(), MidiClockSync::Running);
    // 105 silent ticks, about 140 ms, are tolerated, and the one after the loop makes the follower
    // idle. The tick before the loop doesn't count as silent, since it takes the queued clock.
    for (int tick = 0; tick < MidiClockSync::GetMaxTimeoutTicks(); ++tick)
    {
        clock.Tick();
        ASSERT_NE(clock.follower.GetState(), MidiClockSync::Idle) << "after " << tick + 1 << " silent ticks";
    }
    clock.Tick();
    EXPECT_EQ(clock.follower.GetState(), MidiClockSync::Idle);
    EXPECT_TRUE(clock.follower.IsWaiting()) << "the overdue clock was held one ahead meanwhile";

    // Virtual time has moved about 143 ms past the last clock by now, so a stamp half a second
    // after that clock still lies ahead.
    clock.ClockAt(clock.NextClockUs() + 500000.0);
    clock.Tick();
    EXPECT_EQ(clock.follower.GetState(), MidiClockSync::Running);
    EXPECT_EQ(clock.follower.GetClockCount(), 1) << "sync detected anew";
    EXPECT_FALSE(clock.follower.IsWaiting());
}

TEST(MidiClockSync, LateClockIsTrimmedFromTheFit)
{
    VirtualClock clock;
    clock.Play(120.0, 60);
    const double interval = 60e6 / (120.0 * 24.0);
    // One clock 4 ms late, then the steady grid again.
    const double grid = clock.NextClockUs() + interval;
    // The grid is worked out beforehand because ClockAt moves the nominal time to the late stamp.
    // 4000 microseconds are three ticks: the interval before this clock is that much too long, the
    // next one that much too short.
    clock.ClockAt(grid + 4000.0);
    clock.Tick();
    const int lateIndex = clock.follower.GetNewestIntervalIndex();
    for (int i = 1; i <= 6; ++i)
    {
        clock.ClockAt(grid + i * interval);
        clock.Tick();
    }
    EXPECT_GE(clock.follower.GetFitStartIndex(), lateIndex) << "the late clock's interval left the fit";
    EXPECT_LE(clock.follower.GetFitStartIndex(), clock.follower.GetNewestIntervalIndex() - 1)
        << "at least two points remain";
    EXPECT_NEAR(clock.follower.GetNormalizedTempo(), 0.064, 0.001);
    EXPECT_EQ(clock.follower.GetFilteredBPM(), 120);
}

TEST(MidiClockSync, TransportMessagesAreFollowed)
{
    VirtualClock clock;
    clock.Play(120.0, 20);
    clock.Tick();
    // Stop, start and continue are treated alike: each leads to TransportSeen, and a single clock
    // leads back to Running.
    for (unsigned char status : {0xFC, 0xFA, 0xFB})
    {
        clock.Event(status);
        clock.Tick();
        EXPECT_EQ(clock.follower.GetState(), MidiClockSync::TransportSeen) << int(status);
        clock.Play(120.0, 1);
        clock.Tick();
        EXPECT_EQ(clock.follower.GetState(), MidiClockSync::Running) << int(status);
    }
    clock.Play(120.0, 40);
    clock.Tick();
    EXPECT_NEAR(clock.follower.GetNormalizedTempo(), 0.064, 0.0005);
}

TEST(MidiClockSync, MoreThanTheRingHoldsInOneTick)
{
    VirtualClock clock;
    clock.Play(120.0, 10);
    clock.Tick();
    const int before = clock.pulses;
    // Calls the follower directly so that no tick runs between the clocks. At 100 microseconds
    // apart they amount to 25000 BPM, so the tempo has to be limited. The one tick must empty the
    // queue yet report no more than kEventRingSize pulses.
    for (int i = 0; i < 30; ++i)
        clock.follower.HandleEventAt(0xF8, static_cast<uint64_t>(clock.NextClockUs() + 100.0 * (i + 1)));
    EXPECT_EQ(clock.follower.GetEventCount(), 30);
    clock.Tick();
    EXPECT_EQ(clock.follower.GetEventCount(), 0);
    EXPECT_LE(clock.pulses - before, MidiClockSync::kEventRingSize);
    EXPECT_TRUE(std::isfinite(clock.lastPosition));
    EXPECT_LE(clock.follower.GetNormalizedTempo(), MidiClockSync::GetMaxNormalizedTempo());
}

TEST(MidiClockSync, HeavyJitterStaysNearTheTempo)
{
    VirtualClock clock;
    clock.Play(120.0, 600, 4000.0);
    clock.Tick();
    EXPECT_NEAR(clock.follower.GetNormalizedTempo(), 0.064, 0.064 * 0.05);
    EXPECT_NEAR(clock.follower.GetFilteredBPM(), 120, 6);
    EXPECT_GT(clock.follower.GetJitterPeak(), 0.001);
    EXPECT_GE(clock.follower.GetClockLateThresholdTicks(), 1.0);
    EXPECT_LE(clock.follower.GetClockLateThresholdTicks(), 7.0);
    EXPECT_TRUE(std::isfinite(clock.lastPosition));
}

TEST(MidiClockSync, TempoAboveTheMaximumIsLimited)
{
    VirtualClock clock;
    clock.Play(700.0, 200);
    clock.Tick();
    EXPECT_DOUBLE_EQ(clock.follower.GetNormalizedTempo(), MidiClockSync::GetMaxNormalizedTempo());
    EXPECT_EQ(clock.follower.GetFilteredBPM(), 500);

    // Clocks with equal stamps have no slope at all.
    VirtualClock burst;
    for (int i = 0; i < 5; ++i)
        burst.follower.HandleEventAt(0xF8, 5000);
    // All five clocks are queued before this one tick, so the fit sees no time pass between them.
    // The result must be the maximum tempo, not an infinite or undefined one.
    burst.Tick();
    EXPECT_DOUBLE_EQ(burst.follower.GetNormalizedTempo(), MidiClockSync::GetMaxNormalizedTempo());
}

TEST(MidiClockSync, FilteredTempoRuleAndLateThreshold)
{
    MidiClockSync follower;
    follower.Initialize(18.0, 500.0);
    for (int i = 0; i < 32; ++i)
        follower.UpdateFilteredTempo(130.0 / 1875.0);
    EXPECT_EQ(follower.GetFilteredBPM(), 120);
    follower.UpdateFilteredTempo(120.0 / 1875.0); // one equal estimate starts the count again
    // The estimates alternate between 140 and 130: they have to differ from the current 120 but
    // needn't agree with each other. The 33rd then sets its own value, 125, not an average.
    for (int i = 0; i < 32; ++i)
        follower.UpdateFilteredTempo(i % 2 ? 130.0 / 1875.0 : 140.0 / 1875.0);
    EXPECT_EQ(follower.GetFilteredBPM(), 120);
    follower.UpdateFilteredTempo(125.0 / 1875.0);
    EXPECT_EQ(follower.GetFilteredBPM(), 125) << "the 33rd differing estimate in a row wins";
}

TEST(MidiClockSync, LoopFilterIsStableAndResets)
{
    MidiClockSync::PosErrFilter filter;
    std::vector<double> first;
    first.push_back(filter.Tick(1.0));
    for (int i = 0; i < 2000; ++i)
        first.push_back(filter.Tick(0.0));
    EXPECT_NEAR(first[0], -0.9995999932289124, 1e-15);
    EXPECT_LT(std::fabs(first.back()), 1e-6);
    filter.Reset();
    EXPECT_DOUBLE_EQ(filter.Tick(1.0), first[0]);
    // Checks the step after the impulse as well, where state left over from before Reset would
    // show.
    EXPECT_DOUBLE_EQ(filter.Tick(0.0), first[1]);
}
