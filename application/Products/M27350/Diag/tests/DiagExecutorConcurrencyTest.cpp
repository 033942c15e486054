// The factory test's one executor under the timer, panel and MIDI threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "DiagTestSupport.h"
#include "MIDI/MidiMessage.h"

using namespace Quorvane;
using namespace Quorvane::M27350::Diag;
using namespace Quorvane::M27350::Diag::Testing;
using H = PanelEventHandler;

namespace
{
class DiagConcurrencyTimerShutdown : public ::testing::Environment
{
  public:
    // Runs once after the last test of the program and ends the timer that the tests share.
    void TearDown() override { SharedThreadTimer::Shutdown(); }
};
// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// environment, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const kDiagConcurrencyTimerShutdown =
    ::testing::AddGlobalTestEnvironment(new DiagConcurrencyTimerShutdown);

// Atomic because the test thread polls it while the timer is running.
std::atomic<int> sDiagTicks{0};
// A plain int changed from the timer tick and from the switch entry. Its only protection is that
// the executor runs them one at a time.
int sDiagUnguarded = 0;

void DiagTickProc()
{
    ++sDiagUnguarded;
    ++H::m_DiagCtrlPtr->cycleCount;
    sDiagTicks.fetch_add(1);
    // A tick may stop and restart its own timer.
    if (H::m_DiagCtrlPtr->cycleCount % 16 == 0)
    {
        H::StopCycleTimer();
        H::StartCycleTimer(1);
    }
}

// A switch entry that replaces the test timer's procedure as a set-up does.
void DiagRestartEntry(int)
{
    ++sDiagUnguarded;
    // The timer stops before the procedure and the table entry change, so no tick meets a
    // half-made set-up. The entry puts itself back at 20, so later presses of that switch find it
    // again.
    H::StopCycleTimer();
    DiagCycleLed::m_CycleProcPtr = DiagTickProc;
    H::SwFuncTable[20] = DiagRestartEntry;
    H::StartCycleTimer(1);
}
} // namespace

TEST(DiagExecutorConcurrency, TasksRunOneAtATimeAndNestedOnesAtOnce)
{
    DiagExecutor executor;
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 500; ++i)
                {
                    executor.Run(
                        [&]
                        {
                            ++counter;
                            // A task that calls Run on its own executor must be served in place.
                            // If it were queued, the outer task would wait for itself for ever.
                            executor.Run([&] { ++counter; });
                        });
                    // Post does not wait, so these tasks may still be queued when the threads have
                    // been joined.
                    executor.Post([&] { ++counter; });
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    int total = 0;
    // Reading the counter through Run places the read behind the posted tasks. Each pass adds
    // three, so 4 threads of 500 passes give 6000.
    executor.Run([&] { total = counter; });
    EXPECT_EQ(total, 4 * 500 * 3);
    EXPECT_FALSE(executor.IsRunningHere());
}

TEST(DiagExecutorConcurrency, TimerPanelAndMidiNeverInterleaveAndNothingRunsAfterTheSetGoes)
{
    DiagWorld world("factory-test");
    MidiTest::TestInput serial("Serial MIDI (hw:2,0)");
    world.engine.externalGroup.RegisterInputDevice(&serial);
    world.Start();
    // Installs the tick procedure and switch entry 20 and starts the timer before the other
    // threads begin.
    H::Serialised(
        []
        {
            DiagWorld::Position(1, 0, 0);
            DiagRestartEntry(20);
        });

    std::atomic<bool> stopMidi{false};
    std::thread midi(
        [&]
        {
            const MidiMessage message = MidiMessage::ControlChange(0, 1, 2);
            while (!stopMidi.load())
            {
                serial.PublishMessage(&serial, message);
                std::this_thread::yield();
            }
        });
    std::thread frontPanel(
        [&]
        {
            for (int i = 0; i < 300; ++i)
            {
                world.Switch(20, true);
                world.Switch(20, false);
                // Now and then the whole set-up of a test, which stops the
                // timer and waits for its tick, then the timer again.
                if (i % 20 == 0)
                {
                    // Entry 40 is set by hand so that releasing the switch runs ClearError. The
                    // set-up that follows may replace the procedure and the table, so the restart
                    // entry is installed again afterwards.
                    H::Serialised([] { H::SwFuncTable[40] = H::ClearError; });
                    world.Release(40);
                    H::Serialised([] { DiagRestartEntry(20); });
                }
            }
        });
    frontPanel.join();
    // The deadline bounds the wait: a stalled timer fails the check below instead of hanging the
    // test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const int before = sDiagTicks.load();
    while (sDiagTicks.load() < before + 20 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(sDiagTicks.load(), before + 20) << "the timer runs on";

    // The set is destroyed while the MIDI thread is still publishing, so input must also be
    // harmless during and after the teardown.
    world.set.reset();
    // Taken after the reset has returned; a tick still running or started later would raise the
    // count during the 50 ms.
    const int after = sDiagTicks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(sDiagTicks.load(), after) << "no tick after the set went";
    stopMidi.store(true);
    midi.join();
    // Only once the publishing thread has been joined, since it uses the device until then.
    world.engine.externalGroup.UnregisterInputDevice(&serial);
    EXPECT_EQ(H::m_DiagCtrlPtr, nullptr);
    // Read directly, as the set and both threads are gone. Direct calls of the restart entry
    // account for just 16: one at the start and one in every twentieth of 300 passes.
    EXPECT_GT(sDiagUnguarded, 300);
}
