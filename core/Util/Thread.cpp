#include "Util/Thread.h"

#include "Util/Log.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <exception>
#include <sched.h>

namespace Quorvane
{
namespace
{
constexpr int kPollMs = 10;
constexpr int kDefaultPolls = 501;

void SleepNs(long long ns)
{
    timespec ts;
    ts.tv_sec = static_cast<time_t>(ns / 1000000000LL);
    ts.tv_nsec = static_cast<long>(ns % 1000000000LL);
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR)
    {
    }
}
} // namespace

struct Thread::StartInfo
{
    Thread* thread;
    std::shared_ptr<RunState> state;
    // glibc's attribute sets take only OTHER, FIFO and RR; the batch and idle
    // policies are set by the new thread itself before Run.
    int lateLinuxPolicy;
};

Thread::Thread(const char* name) : mName(name != nullptr ? name : ""), mState(std::make_shared<RunState>())
{
    if (mName.size() > 15)
        mName.resize(15);
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) == 0)
    {
        pthread_attr_getstacksize(&attr, &mStackSize);
        pthread_attr_getguardsize(&attr, &mGuardSize);
        pthread_attr_destroy(&attr);
    }
}

Thread::~Thread()
{
    mStopRequested.store(true, std::memory_order_release);
    std::lock_guard<std::mutex> control(mControl);
    WaitForEnd(kDefaultPolls);
}

bool Thread::IsThreadRunning() const
{
    return mState->running.load(std::memory_order_acquire);
}

void Thread::Sleep(int milliseconds)
{
    if (milliseconds <= 0)
        return;
    SleepNs(static_cast<long long>(milliseconds) * 1000000LL);
}

void Thread::MicroSleep(int microseconds)
{
    if (microseconds <= 0)
        return;
    SleepNs(static_cast<long long>(microseconds) * 1000LL);
}

void Thread::yield()
{
    sched_yield();
}

int Thread::MapPolicy(SchedulingPolicy policy)
{
    switch (policy)
    {
    case SchedulingPolicy::IDLE:
        return SCHED_IDLE;
    case SchedulingPolicy::BATCH:
        return SCHED_BATCH;
    case SchedulingPolicy::RR:
        return SCHED_RR;
    case SchedulingPolicy::FIFO:
        return SCHED_FIFO;
    case SchedulingPolicy::OTHER:
    default:
        return SCHED_OTHER;
    }
}

int Thread::MapPriority(int priority, int linuxPolicy)
{
    if (priority < 0)
        priority = 0;
    if (priority > 10)
        priority = 10;
    int min = sched_get_priority_min(linuxPolicy);
    int max = sched_get_priority_max(linuxPolicy);
    return min + (max - min) * priority / 10;
}

void Thread::Reap()
{
    if (!mJoinable)
        return;
    pthread_join(mHandle, nullptr);
    mJoinable = false;
    mState->running.store(false, std::memory_order_release);
    mThreadId.store(0, std::memory_order_release);
}

void Thread::WaitForEnd(int maxPolls)
{
    if (!mJoinable)
        return;
    // The thread may stop itself; it must not wait for its own end.
    if (pthread_equal(mHandle, pthread_self()))
        return;
    int polls = 0;
    while (IsThreadRunning())
    {
        if (maxPolls >= 0 && polls == maxPolls)
        {
            // Cancelling would unwind it at any cancellation point, holding
            // locks or half way through a change, and detaching it would let
            // it run on in a freed object: it is waited for instead.
            QUORVANE_LOG("Thread \"%s\" did not stop within its time-out; waiting for it to end",
                         mName.c_str());
        }
        SleepNs(kPollMs * 1000000LL);
        ++polls;
    }
    Reap();
}

void Thread::StopThread(int timeoutMs)
{
    mStopRequested.store(true, std::memory_order_release);
    // On its own thread only the flag is set: Run returns when it sees it.
    if (pthread_equal(GetThreadID(), pthread_self()))
        return;
    std::lock_guard<std::mutex> control(mControl);
    if (!mJoinable)
        return;
    // Each poll counts 10 ms off the time-out; the thread is reported once the
    // count has gone below 0 (5000 ms gives 501 polls) and then joined.
    int maxPolls = timeoutMs < 0 ? -1 : timeoutMs / kPollMs + 1;
    WaitForEnd(maxPolls);
}

void* Thread::Callback(void* argument)
{
    std::unique_ptr<StartInfo> info(static_cast<StartInfo*>(argument));
    std::shared_ptr<RunState> state = info->state;
    Thread* thread = info->thread;
    if (info->lateLinuxPolicy >= 0)
    {
        sched_param param{};
        param.sched_priority = 0;
        pthread_setschedparam(pthread_self(), info->lateLinuxPolicy, &param);
    }
    info.reset();
    thread->mThreadId.store(pthread_self(), std::memory_order_release);
    pthread_setname_np(pthread_self(), thread->mName.c_str());

    struct EndMark
    {
        RunState* state;
        ~EndMark() { state->running.store(false, std::memory_order_release); }
    } endMark{state.get()};
    thread->Run();
    return nullptr;
}

void Thread::StartThread(int priority, SchedulingPolicy policy)
{
    std::lock_guard<std::mutex> control(mControl);
    mStopRequested.store(true, std::memory_order_release);
    WaitForEnd(kDefaultPolls);
    mStopRequested.store(false, std::memory_order_release);

    int linuxPolicy = MapPolicy(policy);
    int latePolicy = (linuxPolicy == SCHED_BATCH || linuxPolicy == SCHED_IDLE) ? linuxPolicy : -1;
    auto start = [this, latePolicy](const pthread_attr_t* attr) -> int
    {
        auto* info = new StartInfo{this, mState, latePolicy};
        mState->running.store(true, std::memory_order_release);
        int rc = pthread_create(&mHandle, attr, &Thread::Callback, info);
        if (rc != 0)
        {
            mState->running.store(false, std::memory_order_release);
            delete info;
        }
        return rc;
    };

    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
    {
        int rc = start(nullptr);
        if (rc == EPERM)
            rc = start(nullptr);
        if (rc == 0)
        {
            mJoinable = true;
            mThreadId.store(mHandle, std::memory_order_release);
        }
        return;
    }

    pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
    if (mStackSize != 0)
        pthread_attr_setstacksize(&attr, mStackSize);
    if (mGuardSize != 0)
        pthread_attr_setguardsize(&attr, mGuardSize);
    pthread_attr_setschedpolicy(&attr, latePolicy >= 0 ? SCHED_OTHER : linuxPolicy);
    sched_param param{};
    param.sched_priority = MapPriority(priority, linuxPolicy);
    pthread_attr_setschedparam(&attr, &param);

    int rc = start(&attr);
    if (rc == EPERM)
    {
        // No permission for a real-time policy: run with the normal one.
        pthread_attr_setschedpolicy(&attr, SCHED_OTHER);
        param.sched_priority = MapPriority(priority, SCHED_OTHER);
        pthread_attr_setschedparam(&attr, &param);
        rc = start(&attr);
    }
    if (rc == 0)
    {
        mJoinable = true;
        mThreadId.store(mHandle, std::memory_order_release);
        pthread_attr_t actual;
        if (pthread_getattr_np(mHandle, &actual) == 0)
        {
            pthread_attr_getstacksize(&actual, &mStackSize);
            pthread_attr_getguardsize(&actual, &mGuardSize);
            pthread_attr_destroy(&actual);
        }
    }
    pthread_attr_destroy(&attr);
}

ThreadPool::ThreadPool(const char* name, int priority, SchedulingPolicy policy, int idleSleepUs)
    : Thread(name), mPriority(priority), mPolicy(policy), mIdleSleepUs(idleSleepUs)
{
}

ThreadPool::~ThreadPool()
{
    StopThread(5000);
}

void ThreadPool::AddNewJob(ThreadPoolJob* job)
{
    // From inside RunJob the pool runs already and is not being stopped.
    std::unique_lock<std::mutex> startStop(mStartStop, std::defer_lock);
    if (!pthread_equal(GetThreadID(), pthread_self()))
        startStop.lock();
    {
        ScopedLock lock(mLock);
        mJobs.push_back(job);
    }
    if (!IsThreadRunning())
        StartThread(mPriority, mPolicy);
}

void ThreadPool::RemoveJob(ThreadPoolJob* job)
{
    std::unique_lock<std::mutex> startStop(mStartStop, std::defer_lock);
    if (!pthread_equal(GetThreadID(), pthread_self()))
        startStop.lock();
    bool empty;
    {
        ScopedLock lock(mLock);
        for (auto it = mJobs.begin(); it != mJobs.end(); ++it)
        {
            if (*it == job)
            {
                mJobs.erase(it);
                break;
            }
        }
        empty = mJobs.empty();
    }
    if (empty)
        StopThread(5000);
}

std::size_t ThreadPool::GetNumberOfJobs()
{
    ScopedLock lock(mLock);
    return mJobs.size();
}

void ThreadPool::Run()
{
    try
    {
        while (!IsStopRequested())
        {
            bool didWork = false;
            {
                ScopedLock lock(mLock);
                // By index: a job may add jobs from inside RunJob.
                for (std::size_t i = 0; i < mJobs.size(); ++i)
                    didWork |= mJobs[i]->RunJob();
            }
            // In short steps: a stop must not wait out a long idle period.
            for (int left = didWork ? 0 : mIdleSleepUs; left > 0 && !IsStopRequested();
                 left -= kPollMs * 1000)
                MicroSleep(std::min(left, kPollMs * 1000));
        }
    }
    catch (const std::exception&)
    {
        // A failing job ends the pool thread; AddNewJob starts it again.
    }
}
} // namespace Quorvane
