/*
 * Checks threads and the job pool against the running system: name, policy and priority are read
 * back inside the new thread with pthread calls, not taken from the object. The probe threads
 * store what they read and then set an atomic flag, and the tests wait for that flag before they
 * look. Stopping is cooperative, as each loop polls IsStopRequested, and the tests stop threads in
 * time, too late and with no limit. The pool tests use jobs whose return value says whether a pass
 * had work.
 */
#include "Util/Thread.h"
#include "Util/Log.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Quorvane;

namespace
{
// Waits for a condition another thread makes true, at most about 10 s.
bool WaitUntil(const std::function<bool()>& condition)
{
    for (int i = 0; i < 10000; ++i)
    {
        if (condition())
            return true;
        Thread::Sleep(1);
    }
    // A last look, for a condition that came true during the final sleep.
    return condition();
}

class ProbeThread : public Thread
{
  public:
    explicit ProbeThread(const char* name, bool ignoreStop = false) : Thread(name), mIgnoreStop(ignoreStop) {}
    // Stops here and not in the base destructor, because Run uses members of this class that are
    // gone by then.
    ~ProbeThread() override { StopThread(5000); }

    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    std::atomic<int> runs{0};
    std::atomic<int> extraPollsAfterStop{0};
    // The next three fields are not atomic: Run writes them before it sets started, and a test may
    // read them only after it has seen started true.
    std::string systemName;
    int policy = -1;
    int priority = -1;

  protected:
    void Run() override
    {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        systemName = name;
        sched_param param{};
        pthread_getschedparam(pthread_self(), &policy, &param);
        priority = param.sched_priority;
        ++runs;
        started = true;
        while (mIgnoreStop || !IsStopRequested())
            Sleep(1);
        finished = true;
    }

  private:
    bool mIgnoreStop;
};

// Ends only a while after it was asked to stop.
class SlowStopThread : public Thread
{
  public:
    SlowStopThread() : Thread("slow stop") {}
    // Waits without limit, so the 300 ms that Run still needs after the stop request can't outlast
    // the destructor.
    ~SlowStopThread() override { StopThread(-1); }
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};

  protected:
    void Run() override
    {
        started = true;
        while (!IsStopRequested())
            Sleep(1);
        Sleep(300);
        finished = true;
    }
};
} // namespace

// Linux holds a thread name in 16 bytes with its ending NUL and refuses a longer one, so an uncut
// name would not reach the system at all.
TEST(Thread, NameIsCutTo15CharactersInObjectAndSystem)
{
    struct Case
    {
        const char* name;
        const char* expected;
    } cases[] = {
        {"SharedThreadTimer", "SharedThreadTim"},
        {"libusb event handler", "libusb event ha"},
        {"Engine", "Engine"},
        {"exactly15chars!", "exactly15chars!"},
    };
    for (const Case& c : cases)
    {
        ProbeThread thread(c.name);
        EXPECT_EQ(thread.GetName(), c.expected);
        thread.StartThread(5, SchedulingPolicy::OTHER);
        ASSERT_TRUE(WaitUntil([&] { return thread.started.load(); }));
        EXPECT_EQ(thread.systemName, c.expected);
        thread.StopThread(5000);
        EXPECT_TRUE(thread.finished);
    }
}

TEST(Thread, PriorityAndPolicyMapping)
{
    // Indexed by the priority from 0 to 10; the ends meet the Linux real-time range of 1 to 99,
    // and 5 gives 50.
    const int fifo[] = {1, 10, 20, 30, 40, 50, 59, 69, 79, 89, 99};
    for (int p = 0; p <= 10; ++p)
    {
        EXPECT_EQ(Thread::MapPriority(p, SCHED_FIFO), fifo[p]) << p;
        EXPECT_EQ(Thread::MapPriority(p, SCHED_RR), fifo[p]) << p;
        EXPECT_EQ(Thread::MapPriority(p, SCHED_OTHER), 0) << p;
    }
    // Priorities out of range count as the nearest end: 12 as 10, -3 as 0.
    EXPECT_EQ(Thread::MapPriority(12, SCHED_FIFO), 99);
    EXPECT_EQ(Thread::MapPriority(-3, SCHED_RR), 1);

    // Plain numbers, so that values outside the listed policies can be tried too: 7 and -1 come
    // out as SCHED_OTHER.
    struct Case
    {
        int value;
        int expected;
    } policies[] = {{0, SCHED_IDLE}, {1, SCHED_BATCH}, {2, SCHED_OTHER}, {3, SCHED_RR},
                    {4, SCHED_FIFO}, {7, SCHED_OTHER}, {-1, SCHED_OTHER}};
    for (const Case& c : policies)
        EXPECT_EQ(Thread::MapPolicy(static_cast<SchedulingPolicy>(c.value)), c.expected) << c.value;
}

TEST(Thread, StartsWithTheRequestedPolicy)
{
    // None of these policies is real-time, so the system priority is 0 whatever was asked for,
    // even 12 or -3.
    struct Case
    {
        int priority;
        int policyValue;
        int expectedPolicy;
    } cases[] = {{12, 1, SCHED_BATCH}, {-3, 0, SCHED_IDLE}, {5, 7, SCHED_OTHER}, {5, 2, SCHED_OTHER}};
    for (const Case& c : cases)
    {
        ProbeThread thread("policy");
        thread.StartThread(c.priority, static_cast<SchedulingPolicy>(c.policyValue));
        ASSERT_TRUE(WaitUntil([&] { return thread.started.load(); }));
        EXPECT_EQ(thread.policy, c.expectedPolicy) << c.policyValue;
        EXPECT_EQ(thread.priority, 0);
    }
    // A real-time policy is granted or, without permission, falls back.
    ProbeThread rt("realtime");
    rt.StartThread(9, SchedulingPolicy::FIFO);
    ASSERT_TRUE(WaitUntil([&] { return rt.started.load(); }));
    if (rt.policy == SCHED_FIFO)
        EXPECT_EQ(rt.priority, 89);
    else
        EXPECT_EQ(rt.policy, SCHED_OTHER);
}

namespace
{
// Takes away what lets this process use real-time policies, then starts a
// FIFO thread; in a child process, reported by the exit code.
void StartRealTimeWithoutPermission()
{
    // The limit alone is not enough, since a process with CAP_SYS_NICE may exceed it; the
    // capability has to go as well.
    rlimit none{0, 0};
    setrlimit(RLIMIT_RTPRIO, &none);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 of the interface spreads the capability bits over two 32-bit words, hence the
    // array of two and the division and remainder by 32 below. The sets are read first so that
    // only this one bit changes.
    __user_cap_data_struct data[2] = {};
    syscall(SYS_capget, &header, data);
    data[CAP_SYS_NICE / 32].effective &= ~(1u << (CAP_SYS_NICE % 32));
    data[CAP_SYS_NICE / 32].permitted &= ~(1u << (CAP_SYS_NICE % 32));
    syscall(SYS_capset, &header, data);

    ProbeThread thread("no realtime");
    thread.StartThread(9, SchedulingPolicy::FIFO);
    bool ok = WaitUntil([&] { return thread.started.load(); }) && thread.policy == SCHED_OTHER &&
              thread.priority == 0;
    // std::exit does not destroy local objects, so the thread is stopped by hand before it.
    thread.StopThread(5000);
    std::exit(ok ? 0 : 1);
}
} // namespace

TEST(Thread, RealTimeRefusedFallsBackToNormalPolicy)
{
    // Runs in a child because the permissions given up can't simply be taken back; the other tests
    // keep theirs.
    EXPECT_EXIT(StartRealTimeWithoutPermission(), ::testing::ExitedWithCode(0), "");
}

TEST(Thread, AThreadThatOverrunsItsStopTimeOutIsReportedAndJoined)
{
    struct Capture : Logger
    {
        bool Write(const char* text) override
        {
            std::lock_guard<std::mutex> lock(mutex);
            lines.emplace_back(text);
            return true;
        }
        std::mutex mutex;
        std::vector<std::string> lines;
    } capture;
    Logger* previous = Logger::GetSystemLogger();
    Logger::SetSystemLogger(&capture);
    {
        // 300 ms to end: far more than a time-out of 0 allows.
        SlowStopThread thread;
        thread.StartThread(5, SchedulingPolicy::OTHER);
        ASSERT_TRUE(WaitUntil([&] { return thread.started.load(); }));
        thread.StopThread(0);
        // Never cancelled half way: it ran to its end before StopThread returned.
        EXPECT_TRUE(thread.finished);
        EXPECT_FALSE(thread.IsThreadRunning());
        EXPECT_EQ(thread.GetThreadID(), pthread_t(0));
    }
    // The old logger is back before capture goes out of scope and before the ASSERT below can
    // leave the test.
    Logger::SetSystemLogger(previous);
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_NE(capture.lines[0].find("\"slow stop\" did not stop within its time-out"), std::string::npos)
        << capture.lines[0];
}

TEST(Thread, NegativeTimeOutWaitsForTheEnd)
{
    SlowStopThread thread;
    thread.StartThread(5, SchedulingPolicy::OTHER);
    ASSERT_TRUE(WaitUntil([&] { return thread.started.load(); }));
    // 300 ms to end: more than a time-out of 0 allows, and it is not cancelled.
    thread.StopThread(-1);
    EXPECT_TRUE(thread.finished);
    EXPECT_FALSE(thread.IsThreadRunning());
}

TEST(Thread, CanBeStartedAgainAndStartStopsTheOldRun)
{
    ProbeThread thread("again");
    EXPECT_FALSE(thread.IsThreadRunning());
    thread.StopThread(5000); // not running: returns at once
    thread.StartThread(5, SchedulingPolicy::OTHER);
    ASSERT_TRUE(WaitUntil([&] { return thread.started.load(); }));
    EXPECT_TRUE(thread.IsThreadRunning());
    EXPECT_NE(thread.GetThreadID(), pthread_t(0));
    // Cleared so that the next wait sees the second run. The first run can't set it again, as it
    // does so once, ahead of its loop.
    thread.started = false;
    thread.StartThread(5, SchedulingPolicy::OTHER);
    ASSERT_TRUE(WaitUntil([&] { return thread.started.load(); }));
    EXPECT_EQ(thread.runs, 2);
    // The second run is still in its loop, so only the first can have set this.
    EXPECT_TRUE(thread.finished); // the first run ended cooperatively
    thread.StopThread(5000);
    EXPECT_FALSE(thread.IsThreadRunning());
    EXPECT_GT(thread.GetStackSize(), 0u);
}

namespace
{
class CountingJob : public ThreadPoolJob
{
  public:
    explicit CountingJob(int workingCalls = 0) : mWorkingCalls(workingCalls) {}
    bool RunJob() override
    {
        // The number of this call, counted from 1; a throwOnCall of 0 therefore never matches.
        int n = ++calls;
        thread = pthread_self();
        if (throwOnCall != 0 && n == throwOnCall)
            throw std::runtime_error("job failed");
        // True for the first mWorkingCalls calls: with 100, calls 1 to 100 report work and call
        // 101 is the first idle one.
        return n <= mWorkingCalls;
    }
    std::atomic<int> calls{0};
    std::atomic<pthread_t> thread{0};
    int throwOnCall = 0;

  private:
    int mWorkingCalls;
};
} // namespace

TEST(ThreadPool, StartsWithFirstJobAndStopsWithLast)
{
    ThreadPool pool("High Priority", 8, SchedulingPolicy::RR, 500);
    EXPECT_FALSE(pool.IsThreadRunning());
    CountingJob a, b, absent;
    pool.AddNewJob(&a);
    EXPECT_TRUE(pool.IsThreadRunning());
    ASSERT_TRUE(WaitUntil([&] { return a.calls > 0; }));
    pthread_t first = pool.GetThreadID();
    pool.AddNewJob(&b);
    ASSERT_TRUE(WaitUntil([&] { return b.calls > 0; }));
    // The same ID shows that the second job joined the running thread and did not restart it.
    EXPECT_EQ(pool.GetThreadID(), first);
    EXPECT_TRUE(pthread_equal(a.thread.load(), b.thread.load()));

    pool.RemoveJob(&absent);
    EXPECT_EQ(pool.GetNumberOfJobs(), 2u);
    pool.RemoveJob(&a);
    EXPECT_TRUE(pool.IsThreadRunning());
    pool.RemoveJob(&b);
    EXPECT_FALSE(pool.IsThreadRunning());
    int callsAfterStop = b.calls;
    // With a pause of 500 microseconds, 5 ms would leave room for several more passes if the
    // thread still ran.
    Thread::Sleep(5);
    EXPECT_EQ(b.calls, callsAfterStop);
}

// The pause is 2,000,000,000 microseconds, about 33 minutes, and still fits a 32-bit int.
TEST(ThreadPool, PassWithWorkIsFollowedAtOnce)
{
    // After an idle pass the pool sleeps over half an hour, so reaching 101 calls
    // proves that no pass with work was followed by a sleep.
    ThreadPool pool("busy", 5, SchedulingPolicy::OTHER, 2000 * 1000000);
    CountingJob job(100);
    pool.AddNewJob(&job);
    EXPECT_TRUE(WaitUntil([&] { return job.calls >= 101; }));
    // Time for a call 102 to show up, should the idle pass not be followed by the long sleep.
    Thread::Sleep(5);
    EXPECT_EQ(job.calls, 101);
    // The stop has to reach the pool in its long sleep; if it did not, the join would last for the
    // rest of the half hour.
    pool.StopThread(0);
    pool.RemoveJob(&job);
}

TEST(ThreadPool, ThrowingJobEndsThePoolUntilAJobIsAdded)
{
    ThreadPool pool("throwing", 5, SchedulingPolicy::OTHER, 100);
    CountingJob job;
    // Set before the job is added, because the pool thread reads this plain int.
    job.throwOnCall = 3;
    pool.AddNewJob(&job);
    ASSERT_TRUE(WaitUntil([&] { return !pool.IsThreadRunning(); }));
    // The throw in call 3 ended the thread, so no fourth call was made.
    EXPECT_EQ(job.calls, 3);
    CountingJob other;
    pool.AddNewJob(&other);
    // The job that threw is still in the pool: adding another starts a thread that serves both,
    // and call 4 no longer throws.
    EXPECT_TRUE(WaitUntil([&] { return other.calls > 0 && job.calls > 3; }));
    pool.RemoveJob(&job);
    pool.RemoveJob(&other);
    EXPECT_FALSE(pool.IsThreadRunning());
}
