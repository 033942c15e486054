/*
 * Runs real timers on the shared timer thread and checks order, restart, stopping and shutdown.
 * Each TestTimer notes its name and time in a Recorder, counts the firing, then runs the test's
 * onFire hook, while the test thread polls the recorder or the counter with WaitUntil. The hook
 * runs on the timer thread, so holding it there holds up the callback and lets a test stop the
 * timer in the middle of it. Timers no longer start after Shutdown, so that test runs in a child
 * process.
 */
#include "TestOwner.h"

#include "Util/SharedThreadTimer.h"
#include "Util/TimeUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Quorvane;
using QuorvaneTest::WaitUntil;

namespace
{
// Written on the timer thread and read on the test thread, so the mutex guards both vectors and
// the readers return copies. A name and its time share an index.
class Recorder
{
  public:
    void Add(const std::string& name, int64_t us)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mNames.push_back(name);
        mTimes.push_back(us);
    }
    std::vector<std::string> Names()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mNames;
    }
    std::vector<int64_t> Times()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mTimes;
    }
    std::size_t Count()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mNames.size();
    }

  private:
    std::mutex mMutex;
    std::vector<std::string> mNames;
    std::vector<int64_t> mTimes;
};

class TestTimer : public SharedThreadTimer
{
  public:
    TestTimer(std::string name, Recorder& recorder) : mName(std::move(name)), mRecorder(recorder) {}
    // Stops in the most derived class: once this destructor is done, mName, onFire and the
    // recorder reference that the callback uses are gone.
    ~TestTimer() override { StopTimerInternal(true); }

    std::function<void(TestTimer&)> onFire;
    std::atomic<int> fired{0};

  protected:
    void TimerCallback() override
    {
        // Recorded before fired goes up, so a test that has seen fired reach 20 finds at least 20
        // times in the recorder.
        mRecorder.Add(mName, TimeUtil::GetMicrosecondCounter());
        ++fired;
        if (onFire)
            onFire(*this);
    }

  private:
    std::string mName;
    Recorder& mRecorder;
};
} // namespace

TEST(SharedThreadTimerConcurrency, EqualPeriodsFireInStartOrder)
{
    Recorder recorder;
    TestTimer a("a", recorder), b("b", recorder), c("c", recorder);
    for (TestTimer* t : {&a, &b, &c})
        t->onFire = [](TestTimer& self) { self.StopTimerInternal(false); };
    a.StartTimer(30);
    b.StartTimer(30);
    c.StartTimer(30);
    ASSERT_TRUE(WaitUntil([&] { return recorder.Count() == 3; }));
    EXPECT_EQ(recorder.Names(), (std::vector<std::string>{"a", "b", "c"}));
    ASSERT_NE(SharedThreadTimer::TimerThread::GetInstanceWithoutCreating(), nullptr);
    char name[32] = {};
    pthread_getname_np(SharedThreadTimer::TimerThread::GetInstanceWithoutCreating()->GetThreadID(), name,
                       sizeof name);
    // Linux keeps at most 15 characters of a thread name, so the end of a longer one is missing
    // here.
    EXPECT_STREQ(name, "SharedThreadTim");
}

TEST(SharedThreadTimerConcurrency, PeriodZeroFiresAtOnceThenEveryMillisecond)
{
    Recorder recorder;
    TestTimer t("zero", recorder);
    t.StartTimer(0);
    EXPECT_EQ(t.GetTimerInterval(), 1);
    ASSERT_TRUE(WaitUntil([&] { return t.fired >= 5; }));
    t.StopTimer();
    EXPECT_FALSE(t.IsTimerRunning());
    // Read after the stop has returned, so a callback under way at the stop is already counted.
    int after = t.fired;
    Thread::Sleep(20);
    EXPECT_EQ(t.fired, after);
}

TEST(SharedThreadTimerConcurrency, RestartMovesTheExpiryAndNeverDuplicates)
{
    Recorder recorder;
    TestTimer slow("slow", recorder), other("other", recorder);
    slow.onFire = [](TestTimer& self) { self.StopTimerInternal(false); };
    other.onFire = [](TestTimer& self) { self.StopTimerInternal(false); };
    slow.StartTimer(100000);
    other.StartTimer(300);
    // A restart with a shorter period moves it ahead of the other timer.
    for (int i = 0; i < 5; ++i)
        slow.StartTimer(20);
    EXPECT_EQ(slow.GetTimerInterval(), 20);
    ASSERT_TRUE(WaitUntil([&] { return recorder.Count() == 2; }));
    EXPECT_EQ(recorder.Names(), (std::vector<std::string>{"slow", "other"}));
    EXPECT_EQ(slow.fired, 1); // restarted, not listed twice
}

TEST(SharedThreadTimerConcurrency, StopFromOwnCallbackStaysStopped)
{
    Recorder recorder;
    TestTimer t("self stop", recorder);
    t.onFire = [](TestTimer& self)
    {
        self.StopTimer(); // on the timer thread: does not wait for itself
    };
    t.StartTimer(1);
    ASSERT_TRUE(WaitUntil([&] { return t.fired == 1; }));
    EXPECT_FALSE(t.IsTimerRunning());
    Thread::Sleep(30);
    EXPECT_EQ(t.fired, 1);
}

TEST(SharedThreadTimerConcurrency, StopFromAnotherThreadWaitsForTheRunningCallback)
{
    Recorder recorder;
    TestTimer t("held", recorder);
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
    std::atomic<int> sequence{0};
    std::atomic<int> callbackEnded{0};
    std::atomic<int> stopReturned{0};
    t.onFire = [&](TestTimer&)
    {
        inside = true;
        while (!release)
            Thread::Sleep(1);
        // Callback and stopper draw from one sequence: a stop that waits gives 1 here and 2 there,
        // one that does not gives the reverse.
        callbackEnded = ++sequence;
    };
    t.StartTimer(1);
    ASSERT_TRUE(WaitUntil([&] { return inside.load(); }));
    std::thread stopper(
        [&]
        {
            t.StopTimer();
            stopReturned = ++sequence;
        });
    Thread::Sleep(20);
    EXPECT_EQ(stopReturned, 0);
    release = true;
    stopper.join();
    EXPECT_LT(callbackEnded, stopReturned);
    EXPECT_FALSE(t.IsTimerRunning());
    EXPECT_EQ(t.fired, 1);
}

TEST(SharedThreadTimerConcurrency, AStopThatWaitsOutlastsACallbackStartingItsTimerAgain)
{
    // A resend timer starts itself at the end of each callback. A destructor
    // stopping it during such a callback must not leave it listed.
    Recorder recorder;
    TestTimer t("resend", recorder);
    std::atomic<bool> inside{false};
    t.onFire = [&](TestTimer& self)
    {
        // The first callback goes on; a later one returns here, though it would still raise fired
        // and so fail the final check.
        if (inside.exchange(true))
            return;
        while (self.IsTimerRunning()) // until the other thread's stop unlinked it
            std::this_thread::yield();
        // Reached after the stop has unlinked the timer but before it returns, as it waits for
        // this callback. The stop must unlink the timer once more.
        self.StartTimer(1);
    };
    t.StartTimer(1);
    ASSERT_TRUE(WaitUntil([&] { return inside.load(); }));
    t.StopTimer();
    EXPECT_FALSE(t.IsTimerRunning());
    const int fired = t.fired;
    Thread::Sleep(30);
    EXPECT_EQ(t.fired, fired);
}

TEST(SharedThreadTimerConcurrency, PeriodicTimerIsNeverEarlyAndDropsItsLateness)
{
    Recorder recorder;
    TestTimer t("periodic", recorder);
    // Read before StartTimer, so the measured times cannot come out shorter than the real wait.
    int64_t start = TimeUtil::GetMicrosecondCounter();
    t.StartTimer(5);
    ASSERT_TRUE(WaitUntil([&] { return t.fired >= 20; }));
    t.StopTimer();
    std::vector<int64_t> times = recorder.Times();
    ASSERT_GE(times.size(), 20u);
    // Whole milliseconds: an expiry counted from a tick late in one
    // millisecond may come up to 1 ms sooner than 5 ms by the microsecond clock.
    // Counted from the start: a callback that notes its time late makes the
    // interval after it look short, though no expiry came early.
    for (std::size_t i = 0; i < times.size(); ++i)
        EXPECT_GE(times[i] - start, static_cast<int64_t>(i + 1) * 4000) << i;
    // In full: 20 periods of 5000 us less 1000 us for each, so the twentieth firing comes no
    // sooner than 80000 us after the start.
    EXPECT_GE(times[19] - start, 20 * 5000 - 20 * 1000);
}

TEST(SharedThreadTimerConcurrency, DestroyedTimerLeavesTheList)
{
    Recorder recorder;
    TestTimer keeper("keeper", recorder);
    keeper.onFire = [](TestTimer& self) { self.StopTimerInternal(false); };
    {
        auto* gone = new TestTimer("gone", recorder);
        gone->StartTimer(10);
        delete gone;
    }
    // Due later than the deleted timer's 10 ms, so "gone" would have been recorded first had it
    // stayed listed.
    keeper.StartTimer(30);
    ASSERT_TRUE(WaitUntil([&] { return keeper.fired == 1; }));
    EXPECT_EQ(recorder.Names(), (std::vector<std::string>{"keeper"}));
}

namespace
{
void StartAfterShutdown()
{
    Recorder recorder;
    TestTimer t("late", recorder);
    t.StartTimer(1);
    bool firedBefore = WaitUntil([&] { return t.fired > 0; });
    SharedThreadTimer::Shutdown();
    t.StopTimer();
    // Taken after the shutdown, count must not move again during the 60 ms sleep, though both
    // timers ask for 1 ms.
    int count = t.fired;
    TestTimer u("after", recorder);
    u.StartTimer(1);
    t.StartTimer(1);
    Thread::Sleep(60);
    bool ok = firedBefore && !u.IsTimerRunning() && !t.IsTimerRunning() && u.fired == 0 && t.fired == count;
    DeletedAtShutdown::DeleteAllInstances();
    ok = ok && SharedThreadTimer::TimerThread::GetInstanceWithoutCreating() == nullptr;
    // std::exit does not destroy t, u or the recorder, so no timer destructor runs after the timer
    // thread's object is gone.
    std::exit(ok ? 0 : 1);
}
} // namespace

TEST(SharedThreadTimerConcurrency, NothingRunsAfterShutdown)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StartAfterShutdown(), ::testing::ExitedWithCode(0), "");
}
