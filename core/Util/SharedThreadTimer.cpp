#include "Util/SharedThreadTimer.h"

#include "Util/Log.h"
#include "Util/Mutex.h"
#include "Util/TimeUtil.h"

#include <boost/thread/locks.hpp>

#include <algorithm>
#include <exception>
#include <mutex>

namespace Quorvane
{
namespace
{
using Lock = boost::unique_lock<RecursiveMutex>;
constexpr int kMaxSleepMs = 50;

int SaturatingAdd(int a, uint32_t b)
{
    int64_t sum = static_cast<int64_t>(a) + static_cast<int32_t>(b);
    return sum > INT32_MAX ? INT32_MAX : (sum < INT32_MIN ? INT32_MIN : static_cast<int>(sum));
}
} // namespace

SharedThreadTimer::TimerThread* SharedThreadTimer::m_sTimerThread = nullptr;
RecursiveMutex& SharedThreadTimer::TimerThreadMutex()
{
    static RecursiveMutex* m_sTimerThreadMutex = new RecursiveMutex;
    return *m_sTimerThreadMutex;
}
std::atomic<bool> SharedThreadTimer::m_sShutdown{false};

SharedThreadTimer::~SharedThreadTimer()
{
    StopTimerInternal(true);
}

void SharedThreadTimer::StartTimer(int periodMs)
{
    TimerThread::EnsureThread();
    Lock lock(TimerThreadMutex());
    if (m_sShutdown.load())
        return;
    if (mInterval <= 0)
    {
        mCountdown = periodMs;
        mInterval = std::max(periodMs, 1);
        TimerThread::Add(this);
        if (m_sTimerThread == nullptr)
            mInterval = 0; // no thread could be had: stays stopped
    }
    else
    {
        TimerThread::ResetCounter(this, periodMs);
    }
}

void SharedThreadTimer::StopTimerInternal(bool waitForCallback)
{
    Lock lock(TimerThreadMutex());
    for (;;)
    {
        if (mInterval > 0 && m_sTimerThread != nullptr)
            m_sTimerThread->Unlink(this);
        mInterval = 0;
        // A callback running now may start the timer again (a periodic
        // resend does): it is stopped again once that callback has returned,
        // so a destructor never leaves itself listed.
        if (!waitForCallback || !TimerThread::IsInCallback(this))
            return;
        lock.unlock();
        Thread::yield();
        lock.lock();
    }
}

bool SharedThreadTimer::IsTimerRunning() const
{
    Lock lock(TimerThreadMutex());
    return mInterval > 0;
}

int SharedThreadTimer::GetTimerInterval() const
{
    Lock lock(TimerThreadMutex());
    return mInterval;
}

void SharedThreadTimer::Shutdown()
{
    TimerThread::ShutdownThread();
}

SharedThreadTimer::TimerThread::TimerThread()
    : Thread("SharedThreadTimer"), mTimeBase(TimeUtil::GetMillisecondCounter())
{
    StartThread(5, SchedulingPolicy::OTHER);
}

SharedThreadTimer::TimerThread::~TimerThread()
{
    StopThread(5000);
    Lock lock(TimerThreadMutex());
    if (m_sTimerThread == this)
    {
        m_sTimerThread = nullptr;
        // Like every singleton, never created a second time.
        m_sShutdown.store(true);
    }
    // Timers still listed are stopped, not left pointing into this list.
    for (SharedThreadTimer* t = mHead; t != nullptr;)
    {
        SharedThreadTimer* next = t->mNext;
        t->mPrevious = t->mNext = nullptr;
        t->mInterval = 0;
        t = next;
    }
    mHead = nullptr;
}

SharedThreadTimer::TimerThread* SharedThreadTimer::TimerThread::GetInstanceWithoutCreating()
{
    Lock lock(TimerThreadMutex());
    return m_sTimerThread;
}

void SharedThreadTimer::TimerThread::EnsureThread()
{
    static std::mutex* creation = new std::mutex;
    {
        Lock lock(TimerThreadMutex());
        if (m_sTimerThread != nullptr || m_sShutdown.load())
            return;
    }
    std::lock_guard<std::mutex> guard(*creation);
    {
        Lock lock(TimerThreadMutex());
        if (m_sTimerThread != nullptr || m_sShutdown.load())
            return;
    }
    TimerThread* thread = new TimerThread;
    Lock lock(TimerThreadMutex());
    m_sTimerThread = thread;
}

void SharedThreadTimer::TimerThread::Add(SharedThreadTimer* timer)
{
    if (m_sShutdown.load() || m_sTimerThread == nullptr)
        return;
    // Count from the thread's time base, like every listed timer.
    timer->mCountdown =
        SaturatingAdd(timer->mCountdown, TimeUtil::GetMillisecondCounter() - m_sTimerThread->mTimeBase);
    m_sTimerThread->AddTimer(timer);
}

void SharedThreadTimer::TimerThread::AddTimer(SharedThreadTimer* timer)
{
    SharedThreadTimer* previous = nullptr;
    SharedThreadTimer* next = mHead;
    while (next != nullptr && next->mCountdown <= timer->mCountdown)
    {
        previous = next;
        next = next->mNext;
    }
    timer->mPrevious = previous;
    timer->mNext = next;
    if (previous != nullptr)
        previous->mNext = timer;
    else
        mHead = timer;
    if (next != nullptr)
        next->mPrevious = timer;
}

void SharedThreadTimer::TimerThread::Unlink(SharedThreadTimer* timer)
{
    if (timer->mPrevious != nullptr)
        timer->mPrevious->mNext = timer->mNext;
    else if (mHead == timer)
        mHead = timer->mNext;
    if (timer->mNext != nullptr)
        timer->mNext->mPrevious = timer->mPrevious;
    timer->mPrevious = timer->mNext = nullptr;
}

void SharedThreadTimer::TimerThread::ResetCounter(SharedThreadTimer* timer, int periodMs)
{
    TimerThread* thread = m_sTimerThread;
    if (thread == nullptr)
        return;
    timer->mInterval = std::max(periodMs, 1);
    timer->mCountdown = SaturatingAdd(periodMs, TimeUtil::GetMillisecondCounter() - thread->mTimeBase);
    if ((timer->mNext != nullptr && timer->mCountdown > timer->mNext->mCountdown) ||
        (timer->mPrevious != nullptr && timer->mCountdown < timer->mPrevious->mCountdown))
    {
        thread->Unlink(timer);
        thread->AddTimer(timer);
    }
}

bool SharedThreadTimer::TimerThread::IsInCallback(const SharedThreadTimer* timer)
{
    TimerThread* thread = m_sTimerThread;
    return thread != nullptr && !pthread_equal(thread->GetThreadID(), pthread_self()) &&
           thread->mCurrent == timer && thread->IsThreadRunning();
}

void SharedThreadTimer::TimerThread::ShutdownThread()
{
    TimerThread* thread;
    {
        Lock lock(TimerThreadMutex());
        m_sShutdown.store(true);
        thread = m_sTimerThread;
    }
    if (thread != nullptr)
        thread->StopThread(5000);
}

void SharedThreadTimer::TimerThread::Run()
{
    // The time base stays the one set at construction: timers listed before
    // the thread ran already count from it.
    try
    {
        while (!IsStopRequested())
        {
            int sleepMs = kMaxSleepMs;
            bool due = false;
            {
                Lock lock(TimerThreadMutex());
                uint32_t now = TimeUtil::GetMillisecondCounter();
                int elapsed = static_cast<int>(now - mTimeBase);
                mTimeBase = now;
                for (SharedThreadTimer* t = mHead; t != nullptr; t = t->mNext)
                    t->mCountdown -= elapsed;
                if (mHead != nullptr)
                {
                    due = mHead->mCountdown <= 0;
                    sleepMs = std::min(mHead->mCountdown, kMaxSleepMs);
                }
            }
            if (due)
                CallTimers();
            else
                Sleep(sleepMs);
        }
    }
    catch (const std::exception& e)
    {
        // As on the board: a failing callback ends all timer processing.
        Lock lock(TimerThreadMutex());
        mCurrent = nullptr;
        Logger::WriteFormattedWithFunctionFileLineToSystemLogger(__func__, __FILE__, __LINE__,
                                                                 "Timer callback failed: %s", e.what());
    }
}

void SharedThreadTimer::TimerThread::CallTimers()
{
    Lock lock(TimerThreadMutex());
    while (mHead != nullptr && mHead->mCountdown < 1)
    {
        SharedThreadTimer* timer = mHead;
        // The lateness is dropped: the next expiry is one interval from now.
        timer->mCountdown = timer->mInterval;
        Unlink(timer);
        AddTimer(timer);
        mCurrent = timer;
        lock.unlock();
        timer->TimerCallback();
        lock.lock();
        mCurrent = nullptr;
    }
}
} // namespace Quorvane
