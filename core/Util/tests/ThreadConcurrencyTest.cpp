/*
 * Races four threads over one shared ThreadPool, and four more over the DeletedAtShutdown instance
 * count, then compares the end state with what a run without races would give. The counts are read
 * only after the joins, since until then other threads still change them. The jobs count their
 * calls in atomics, which lets the test thread watch the pool thread at work.
 */
#include "Util/DeletedAtShutdown.h"
#include "Util/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace Quorvane;

namespace
{
class Job : public ThreadPoolJob
{
  public:
    bool RunJob() override
    {
        ++calls;
        return false;
    }
    std::atomic<int> calls{0};
};
} // namespace

// Adds and removes from several threads at once: whenever a job is in the
// pool, the pool thread runs and serves it.
TEST(ThreadPoolConcurrency, AddAndRemoveFromManyThreads)
{
    ThreadPool pool("racing pool", 5, SchedulingPolicy::OTHER, 50);
    constexpr int kThreads = 4;
    std::vector<std::unique_ptr<Job>> jobs;
    for (int i = 0; i < kThreads; ++i)
        jobs.push_back(std::make_unique<Job>());
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        // The job pointer is captured by value because t changes while the thread runs; the pool
        // may be captured by reference since the joins below come before its end.
        threads.emplace_back(
            [&pool, job = jobs[t].get()]
            {
                for (int i = 0; i < 50; ++i)
                {
                    pool.AddNewJob(job);
                    pool.RemoveJob(job);
                }
                pool.AddNewJob(job);
            });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(pool.GetNumberOfJobs(), static_cast<std::size_t>(kThreads));
    EXPECT_TRUE(pool.IsThreadRunning());
    for (auto& job : jobs)
    {
        // Taken anew for each job, so calls made during the race don't count; about 10 s are
        // allowed for one more.
        int before = job->calls;
        for (int i = 0; i < 10000 && job->calls == before; ++i)
            Thread::Sleep(1);
        EXPECT_GT(job->calls, before);
    }
    // The jobs are destroyed before the pool, being declared after it, so they have to leave it
    // first.
    for (auto& job : jobs)
        pool.RemoveJob(job.get());
    EXPECT_FALSE(pool.IsThreadRunning());
}

namespace
{
class Registered : public DeletedAtShutdown
{
};
} // namespace

TEST(DeletedAtShutdownConcurrency, RegisterAndUnregisterFromManyThreads)
{
    int before = DeletedAtShutdown::GetNumberOfInstances();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            []
            {
                for (int i = 0; i < 500; ++i)
                    delete new Registered;
            });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(DeletedAtShutdown::GetNumberOfInstances(), before);
}
