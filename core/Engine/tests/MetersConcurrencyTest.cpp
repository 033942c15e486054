#include <gtest/gtest.h>

#include "Engine/Meters.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Quorvane
{
namespace
{
// Waits until a published value reaches the target.
struct PublishedValueWatcher : Object::Listener
{
    void ObjectValueChanged(Object* object) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        last = object->GetValue().GetInt32();
        changed.notify_all();
    }
    void WaitFor(int value)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return last == value; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    int last = 0;
};

// The sub-rate side reports while the shared timer thread publishes.
TEST(MetersConcurrencyTest, ReportsReachThePublicationOnTheTimerThread)
{
    CpuUsageMeterParameterDescriptor descriptor("Arm Usage Meter", 1000000);
    CpuUsageMeter meter;
    meter.InitializeValue("Arm Usage", &descriptor, ParameterValue(0), Object::Enabled);
    PublishedValueWatcher watcher;
    meter.AddListener(&watcher);
    meter.Activate();

    std::atomic<bool> seen{false};
    std::thread reporter(
        [&]
        {
            int value = 1;
            // A report racing a publication may be dropped, so the last one repeats.
            while (!seen.load())
            {
                meter.Report(value < 5000 ? value++ : 5000);
                std::this_thread::yield();
            }
        });
    watcher.WaitFor(5000);
    seen.store(true);
    reporter.join();
    meter.Deactivate();
    meter.RemoveListener(&watcher);
    EXPECT_EQ(meter.GetValue(), ParameterValue(0));
}

// Each round's one peak lands while a publication takes the hold: it must
// show in that publication or in the next one, never in neither.
TEST(MetersConcurrencyTest, APeakRacingAPublicationIsNeverLost)
{
    struct Largest : Object::Listener
    {
        void ObjectValueChanged(Object* object) override
        {
            largest.store(std::max(largest.load(), object->GetValue().GetInt32()));
        }
        std::atomic<int> largest{0};
    };
    CpuUsageMeterParameterDescriptor descriptor("Arm Usage Meter", 1000000);
    CpuUsageMeter meter;
    meter.InitializeValue("Arm Usage", &descriptor, ParameterValue(0), Object::Enabled);
    Largest published;
    meter.AddListener(&published);
    constexpr int kRounds = 3000;
    int lost = 0;
    for (int round = 1; round <= kRounds; ++round)
    {
        published.largest.store(0);
        std::atomic<bool> go{false};
        std::thread publisher(
            [&]
            {
                while (!go.load())
                    std::this_thread::yield();
                meter.DoNotifyAndReset();
            });
        go.store(true);
        meter.Report(round);
        publisher.join();
        meter.DoNotifyAndReset();
        lost += published.largest.load() == round ? 0 : 1;
    }
    meter.RemoveListener(&published);
    EXPECT_EQ(lost, 0) << "of " << kRounds << " peaks";
}
} // namespace
} // namespace Quorvane
