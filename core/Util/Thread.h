#pragma once

#include "Util/CriticalSection.h"

#include <pthread.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Quorvane
{
enum class SchedulingPolicy : int
{
    IDLE = 0,
    BATCH = 1,
    OTHER = 2,
    RR = 3,
    FIFO = 4,
};

// A named POSIX thread started with a priority 0..10 mapped linearly onto the
// policy's range. Stopping is cooperative: Run polls IsStopRequested; a thread
// that does not end in time is reported and still waited for.
class Thread
{
  public:
    explicit Thread(const char* name);
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    void StartThread(int priority, SchedulingPolicy policy);
    // A negative time-out waits without limit.
    void StopThread(int timeoutMs);
    bool IsThreadRunning() const;

    const std::string& GetName() const { return mName; }
    pthread_t GetThreadID() const { return mThreadId.load(std::memory_order_acquire); }
    std::size_t GetStackSize() const { return mStackSize; }
    std::size_t GetGuardSize() const { return mGuardSize; }
    bool IsStopRequested() const { return mStopRequested.load(std::memory_order_acquire); }

    static pthread_t GetCurrentThreadID() { return pthread_self(); }
    static void Sleep(int milliseconds);
    static void MicroSleep(int microseconds);
    static void yield();

    // The Linux policy for a policy value (SCHED_OTHER for unknown values) and
    // the priority 0..10 (clamped) mapped onto that policy's range.
    static int MapPolicy(SchedulingPolicy policy);
    static int MapPriority(int priority, int linuxPolicy);

  protected:
    virtual void Run() = 0;

  private:
    // Shared with the running thread, which marks its end in it.
    struct RunState
    {
        std::atomic<bool> running{false};
    };
    struct StartInfo;

    static void* Callback(void* argument);
    // Polls every 10 ms while the thread runs; after maxPolls (negative: no
    // limit) reports the overrun and goes on waiting. Joins the thread.
    void WaitForEnd(int maxPolls);
    void Reap();

    std::string mName;
    // Serialises starting and stopping from different threads.
    std::mutex mControl;
    std::shared_ptr<RunState> mState;
    pthread_t mHandle{};
    bool mJoinable = false;
    std::atomic<bool> mStopRequested{false};
    std::size_t mStackSize = 0;
    std::size_t mGuardSize = 0;
    std::atomic<pthread_t> mThreadId{0};
};

class ThreadPoolJob
{
  public:
    virtual ~ThreadPoolJob() = default;
    // True when the call did some work.
    virtual bool RunJob() = 0;
};

// One thread that calls its polling jobs pass after pass; it sleeps only after
// a pass in which no job did work. It starts with its first job and stops
// when the last is removed.
class ThreadPool : public Thread
{
  public:
    ThreadPool(const char* name, int priority, SchedulingPolicy policy, int idleSleepUs);
    ~ThreadPool() override;

    void AddNewJob(ThreadPoolJob* job);
    void RemoveJob(ThreadPoolJob* job);
    std::size_t GetNumberOfJobs();

  protected:
    void Run() override;

  private:
    int mPriority;
    SchedulingPolicy mPolicy;
    int mIdleSleepUs;
    std::vector<ThreadPoolJob*> mJobs;
    CriticalSection mLock;
    // Held across a whole add or remove, so that a job added while the last
    // one is removed never finds its pool stopped.
    std::mutex mStartStop;
};
} // namespace Quorvane
