#include "SubRateDspFixture.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <pthread.h>
#include <thread>

namespace Quorvane
{
namespace
{
using Testing::ReadStats;
using Testing::RecordingSteps;
using Testing::SubRateWithDsp;
namespace Control = Platform::DspLinkControl;

// Whether the engine thread comes to wait for the next tick in time.
bool WaitsForTheNextTick(SubRateEngine& engine)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!engine.GetEngineThread().IsWaitingForTick())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

template <class Condition> bool WaitUntil(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The sub-rate thread started, through its first slice and waiting for the
// DSP's next tick.
void StartAndWaitAtTheNextTick(SubRateEngine& engine, RecordingSteps& steps)
{
    engine.StartSubRate();
    ASSERT_TRUE(Control::RunTicks(1));
    ASSERT_TRUE(steps.WaitForSlices(1));
    ASSERT_TRUE(WaitsForTheNextTick(engine));
}

// A caller on a thread of its own that waits for the sub-rate thread with a
// task reaching into its frame, as an object-server request does.
struct WaitingCaller
{
    explicit WaitingCaller(TaskQueue& queue) : queue(queue)
    {
        thread = std::thread(
            [this]
            {
                int local = 0;
                const bool ran = this->queue.PushAndWaitForExecution(
                    [&]
                    {
                        ++local;
                        ++runs;
                    });
                result = ran ? 1 : 0;
            });
    }
    // False when the wait did not end by itself; it is ended then, so that
    // a failing test still finishes.
    bool Ends()
    {
        const bool ended = WaitUntil([this] { return result.load() != -1; });
        if (!ended)
            queue.Shutdown(0);
        thread.join();
        return ended;
    }

    TaskQueue& queue;
    std::atomic<int> result{-1};
    std::atomic<int> runs{0};
    std::thread thread;
};

TEST_F(SubRateWithDsp, ADeadDspReleasesTheWaitsForTheSubRateThreadAndRefusesLaterOnes)
{
    Boot(true);
    ASSERT_NO_FATAL_FAILURE(StartAndWaitAtTheNextTick(*engine, *steps));
    TaskQueue& queue = engine->GetSubRateTaskQueue();
    WaitingCaller pending(queue);
    ASSERT_TRUE(WaitUntil([&] { return queue.GetNumberOfTasks() == 1; }));

    ::testing::internal::CaptureStdout();
    ASSERT_EQ(::kill(Control::DspProcessId(), SIGKILL), 0);
    const bool ended = pending.Ends();
    const std::string report = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ended) << "the wait outlived the DSP";
    EXPECT_EQ(pending.result, 0) << "refused, not done";
    EXPECT_EQ(pending.runs, 0);
    EXPECT_NE(report.find("DSP stopped ticking"), std::string::npos) << report;

    // Later waits are refused at once, also after the sub-rate is started again.
    int runs = 0;
    EXPECT_FALSE(queue.PushAndWaitForExecution([&] { ++runs; }));
    EXPECT_TRUE(engine->StopSubRate());
    engine->StartSubRate();
    WaitingCaller later(queue);
    EXPECT_TRUE(later.Ends());
    EXPECT_EQ(later.result, 0);
    EXPECT_EQ(runs + later.runs, 0);
}

TEST_F(SubRateWithDsp, StoppingReleasesAWaitWhoseTaskNeverRunsAfterARestart)
{
    Boot(true);
    ASSERT_NO_FATAL_FAILURE(StartAndWaitAtTheNextTick(*engine, *steps));
    TaskQueue& queue = engine->GetSubRateTaskQueue();
    WaitingCaller pending(queue);
    ASSERT_TRUE(WaitUntil([&] { return queue.GetNumberOfTasks() == 1; }));

    EXPECT_TRUE(engine->StopSubRate());
    // Stopped, the thread is not working: a new wait runs in its caller.
    bool inCaller = false;
    EXPECT_TRUE(queue.PushAndWaitForExecution([&] { inCaller = true; }));
    EXPECT_TRUE(inCaller);
    engine->StartSubRate();
    ASSERT_TRUE(Control::RunTicks(2));
    ASSERT_TRUE(steps->WaitForSlices(2));
    EXPECT_TRUE(pending.Ends());
    EXPECT_EQ(pending.result, 0);
    EXPECT_EQ(pending.runs, 0) << "the dropped task ran after the restart";

    // Running again, a wait is served by the sub-rate thread.
    WaitingCaller served(queue);
    for (int i = 0; i < 100 && served.result == -1; ++i)
        ASSERT_TRUE(Control::RunTicks(1));
    EXPECT_TRUE(served.Ends());
    EXPECT_EQ(served.result, 1);
    EXPECT_EQ(served.runs, 1);
}

TEST_F(SubRateWithDsp, TheThreadStartsAtTheDspTickAndFollowsIt)
{
    Boot(true);
    ASSERT_EQ(engine->GetEngineThread().GetTargetTick(), 1u) << "the first tick woke the DSP";
    engine->StartSubRate();
    for (unsigned i = 1; i <= 5; ++i)
    {
        // A tick that comes before the thread waits again is one it is behind.
        ASSERT_TRUE(WaitsForTheNextTick(*engine));
        ASSERT_TRUE(Control::RunTicks(1));
        ASSERT_TRUE(steps->WaitForSlices(i));
    }
    const std::vector<RecordingSteps::Slice> slices = steps->Slices();
    for (std::size_t i = 0; i < slices.size(); ++i)
    {
        EXPECT_EQ(slices[i].tick, static_cast<int32_t>(i) + 2) << "the DSP's tick + 1 first";
        EXPECT_FALSE(slices[i].catchingUp);
        EXPECT_TRUE(slices[i].events);
    }
    EXPECT_EQ(AudioTick::sCurrent, 7);
}

TEST_F(SubRateWithDsp, HeldOffSlicesCatchUpThenJumpToTheDspTick)
{
    Boot(true);
    engine->StartSubRate();
    {
        // Holds the slices off while the DSP runs 20 ticks ahead.
        SubRateEngine::ScopedSubrateBlocker block(true);
        ASSERT_TRUE(Control::RunTicks(20));
        EXPECT_EQ(engine->GetEngineThread().GetTargetTick(), 21u);
    }
    ASSERT_TRUE(steps->WaitForSlices(3));
    const std::vector<RecordingSteps::Slice> slices = steps->Slices();
    ASSERT_EQ(slices.size(), 3u);
    // The slice that waited, one catch-up slice without events, then the jump.
    EXPECT_EQ(slices[0].tick, 2);
    EXPECT_FALSE(slices[0].catchingUp);
    EXPECT_TRUE(slices[0].events);
    EXPECT_EQ(slices[1].tick, 3);
    EXPECT_TRUE(slices[1].catchingUp);
    EXPECT_FALSE(slices[1].events);
    EXPECT_EQ(slices[2].tick, 21);
    EXPECT_TRUE(slices[2].catchingUp);
    EXPECT_TRUE(slices[2].events) << "later catch-up slices run with the minimal budgets";
    EXPECT_EQ(engine->GetEngineThread().GetNumberOfJumps(), 1u);
    EXPECT_EQ(engine->GetEngineThread().GetNumberOfSkippedTicks(), 17u);

    // Behind by less than the jump distance: every tick is computed.
    {
        SubRateEngine::ScopedSubrateBlocker block(true);
        ASSERT_TRUE(Control::RunTicks(8));
    }
    ASSERT_TRUE(steps->WaitForSlices(3 + 8));
    const std::vector<RecordingSteps::Slice> after = steps->Slices();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(after[3 + i].tick, 22 + i);
    EXPECT_EQ(engine->GetEngineThread().GetNumberOfJumps(), 1u);
}

TEST_F(SubRateWithDsp, ATickArrivingDuringASliceIsNotLost)
{
    Boot(true);
    engine->StartSubRate();
    bool onSubRateThread = false;
    // The task runs inside the slice for tick 2 and lets the DSP tick meanwhile.
    ASSERT_TRUE(engine->GetSubRateTaskQueue().Push(
        [&]
        {
            onSubRateThread = UniqueLockIfNotSubrateSupport::IsSubrateThread();
            Control::RunTicks(1);
        }));
    ASSERT_TRUE(Control::RunTicks(1));
    ASSERT_TRUE(steps->WaitForSlices(2));
    // The next tick must find the thread waiting, not still leaving the
    // catch-up slice.
    ASSERT_TRUE(WaitsForTheNextTick(*engine));
    ASSERT_TRUE(Control::RunTicks(1));
    ASSERT_TRUE(steps->WaitForSlices(3));
    const std::vector<RecordingSteps::Slice> slices = steps->Slices();
    EXPECT_TRUE(onSubRateThread);
    EXPECT_EQ(slices[1].tick, 3);
    EXPECT_TRUE(slices[1].catchingUp);
    EXPECT_FALSE(slices[1].events);
    EXPECT_EQ(slices[2].tick, 4);
    EXPECT_FALSE(slices[2].catchingUp) << "after a wait the slice is normal again";
    EXPECT_TRUE(slices[2].events);
}

TEST_F(SubRateWithDsp, OnlyTheLastOfNestedBlocksReleasesTheSlice)
{
    Boot(true);
    engine->StartSubRate();
    engine->BeginBlockSubRate();
    engine->BeginBlockSubRate();
    ASSERT_TRUE(Control::RunTicks(1));
    engine->EndBlockSubRate();
    // Still blocked: the queue counts as not working, so this runs here at once.
    bool inline_ = false;
    ASSERT_TRUE(engine->GetSubRateTaskQueue().PushAndWaitForExecution(
        [&] { inline_ = !UniqueLockIfNotSubrateSupport::IsSubrateThread(); }));
    EXPECT_TRUE(inline_);
    EXPECT_EQ(engine->GetNumberOfSlices(), 0u);
    engine->EndBlockSubRate();
    ASSERT_TRUE(steps->WaitForSlices(1));
    bool onSubRate = false;
    std::atomic<bool> done{false};
    std::thread caller(
        [&]
        {
            engine->GetSubRateTaskQueue().PushAndWaitForExecution(
                [&] { onSubRate = UniqueLockIfNotSubrateSupport::IsSubrateThread(); });
            done = true;
        });
    for (std::size_t slices = 1; !done;)
    {
        ASSERT_TRUE(Control::RunTicks(1));
        ASSERT_TRUE(steps->WaitForSlices(++slices));
    }
    caller.join();
    EXPECT_TRUE(onSubRate) << "while working, the task waits for the sub-rate thread";
}

TEST_F(SubRateWithDsp, StoppingWhileASliceWaitsForABlock)
{
    Boot(true);
    engine->StartSubRate();
    engine->BeginBlockSubRate();
    ASSERT_TRUE(Control::RunTicks(1));
    const int32_t tick = AudioTick::sCurrent;
    EXPECT_TRUE(engine->StopSubRate());
    EXPECT_FALSE(engine->GetEngineThread().IsThreadRunning());
    EXPECT_EQ(AudioTick::sCurrent, tick) << "the waiting slice did nothing";
    engine->EndBlockSubRate();

    // It starts again where the DSP is.
    ASSERT_TRUE(Control::RunTicks(3));
    engine->StartSubRate();
    ASSERT_TRUE(Control::RunTicks(1));
    ASSERT_TRUE(steps->WaitForSlices(1));
    EXPECT_EQ(steps->Slices()[0].tick, 6);
}

TEST_F(SubRateWithDsp, AStalledDspStopsTheSlicesWithoutACatchUp)
{
    Boot(true);
    engine->StartSubRate();
    ASSERT_TRUE(Control::RunTicks(1));
    ASSERT_TRUE(steps->WaitForSlices(1));
    ASSERT_TRUE(Control::SetStalled(true));
    // A stalled DSP runs nothing; the host waits and computes nothing ahead.
    Control::RunTicks(5);
    EXPECT_EQ(engine->GetEngineThread().GetTargetTick(), 2u);
    ASSERT_TRUE(Control::SetStalled(false));
    ASSERT_TRUE(Control::RunTicks(2));
    ASSERT_TRUE(steps->WaitForSlices(3));
    const std::vector<RecordingSteps::Slice> slices = steps->Slices();
    EXPECT_EQ(slices[1].tick, 3);
    EXPECT_EQ(slices[2].tick, 4);
    EXPECT_EQ(engine->GetEngineThread().GetNumberOfJumps(), 0u);
}

TEST_F(SubRateWithDsp, MidiFromManyInputThreadsArrivesInOrderPerThread)
{
    Boot(true);
    engine->StartSubRate();
    constexpr int kThreads = 4;
    constexpr int kMessages = 300;
    std::vector<std::thread> inputs;
    for (int t = 0; t < kThreads; ++t)
        inputs.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kMessages; ++i)
                {
                    const uint8_t message[] = {static_cast<uint8_t>(0xB0 | t), static_cast<uint8_t>(i & 0x7F),
                                               static_cast<uint8_t>(i >> 7)};
                    engine->HandleMidiMessage(Testing::FakeDevice(t), message, 3);
                }
            });
    for (std::thread& input : inputs)
        input.join();
    std::size_t slices = 0;
    while (engine->GetEventProcessor().GetNumberOfQueuedMidiMessages() > 0)
    {
        ASSERT_TRUE(Control::RunTicks(1));
        ASSERT_TRUE(steps->WaitForSlices(++slices));
    }
    std::vector<std::vector<uint8_t>> dispatched;
    {
        std::lock_guard<std::mutex> lock(steps->mutex); // the last slice has ended
        dispatched = steps->dispatched;
    }
    ASSERT_EQ(dispatched.size(), static_cast<std::size_t>(kThreads * kMessages));
    int next[kThreads] = {};
    for (const std::vector<uint8_t>& message : dispatched)
    {
        const int t = message[0] & 0x0F;
        EXPECT_EQ(message[1] | (message[2] << 7), next[t]++);
    }
}
} // namespace
} // namespace Quorvane
