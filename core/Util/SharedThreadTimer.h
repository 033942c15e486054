#pragma once

#include "Util/DeletedAtShutdown.h"
#include "Util/Mutex.h"
#include "Util/Thread.h"

#include <atomic>
#include <cstdint>

namespace Quorvane
{
// A periodic millisecond timer. All timers of the process share one thread,
// which keeps the running timers in one list sorted by time to expiry and
// calls each expired timer's TimerCallback. A deriving class stops its timer
// in its own destructor, before its members go.
class SharedThreadTimer
{
  public:
    SharedThreadTimer() = default;
    // A copy is a stopped timer.
    SharedThreadTimer(const SharedThreadTimer&) : SharedThreadTimer() {}
    SharedThreadTimer& operator=(const SharedThreadTimer&) = delete;
    virtual ~SharedThreadTimer();

    // Starts a stopped timer (a period of 0 or less makes it due at once, then
    // every 1 ms) or restarts the countdown of a running one.
    void StartTimer(int periodMs);
    // Stops the timer; with wait, also waits for a callback of it that runs
    // now to return, except on the timer thread itself.
    void StopTimerInternal(bool waitForCallback);
    void StopTimer() { StopTimerInternal(true); }
    bool IsTimerRunning() const;
    int GetTimerInterval() const;

    // Ends all timer processing for good.
    static void Shutdown();

    class TimerThread;

  protected:
    virtual void TimerCallback() = 0;
    virtual void ResetTimer_sub() {}

  private:
    friend class TimerThread;

    int mCountdown = 0;
    int mInterval = 0;
    SharedThreadTimer* mPrevious = nullptr;
    SharedThreadTimer* mNext = nullptr;

    static TimerThread* m_sTimerThread;
    // Never destroyed: the timer thread may still run while statics go at exit.
    static RecursiveMutex& TimerThreadMutex();
    static std::atomic<bool> m_sShutdown;
};

// The one "SharedThreadTimer" thread (priority 5, normal policy).
class SharedThreadTimer::TimerThread : public Thread, public DeletedAtShutdown
{
  public:
    ~TimerThread() override;

    static TimerThread* GetInstanceWithoutCreating();

  private:
    friend class SharedThreadTimer;
    TimerThread();

    void Run() override;
    void CallTimers();

    // Creates the thread on first use, without holding the timer mutex: the
    // thread registers for deletion at shutdown, and that deletion takes the
    // timer mutex under the registry's lock.
    static void EnsureThread();
    // All under the timer mutex.
    static void Add(SharedThreadTimer* timer);
    void AddTimer(SharedThreadTimer* timer);
    void Unlink(SharedThreadTimer* timer);
    static void ResetCounter(SharedThreadTimer* timer, int periodMs);
    // A callback of the timer runs now on the timer thread, and the caller is
    // another thread.
    static bool IsInCallback(const SharedThreadTimer* timer);
    static void ShutdownThread();

    SharedThreadTimer* mHead = nullptr;
    SharedThreadTimer* mCurrent = nullptr;
    uint32_t mTimeBase;
};
} // namespace Quorvane
