// A program's last reference dropped on the sub-rate thread goes to the
// background task thread, which frees it under the deletion lock.
#include "Bank/Program.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/Engine.h"
#include "Engine/tests/SubRateTestSupport.h"
#include "Util/BackgroundDeletion.h"
#include "Util/Mutex.h"

#include "BankTestSupport.h"
#include "HeapCallCounter.h"
#include "ProgramFreedWatch.h"
#include "SubRate/VoiceModels/tests/support/HandTickedPerformance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace Quorvane
{
namespace
{
using BankTest::WaitFor;

class ProgramDeletionTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(Testing::StartMappedHost(host));
        engine = Engine::GetInstance();
        ASSERT_NE(engine, nullptr);
    }
    void TearDown() override { BackgroundDeletion::DeleteScheduled(); }

    // Runs `work` on a thread that is the sub-rate thread meanwhile.
    template <class F> std::thread OnSubRateThread(F work)
    {
        return std::thread(
            [this, work]() mutable
            {
                // Named through the test class, called on the engine itself:
                // the engine is no ManualSubRateEngine to cast to.
                void (SubRateEngine::*startSubRateHere)() =
                    &Testing::ManualSubRateEngine::StartSubRateOnCallingThread;
                (static_cast<SubRateEngine*>(engine)->*startSubRateHere)();
                work();
                engine->StopSubRate();
            });
    }

    // A window of its own: a test beside it maps the same file new at its start.
    Testing::TempPlatformRoot platformRoot;
    std::unique_ptr<DspSharedMemHostInterface> host;
    Engine* engine = nullptr;
};

TEST_F(ProgramDeletionTest, TheSubRateThreadHandsAProgramOverWhileTheDeletionLockIsHeldAndWithoutHeap)
{
    auto program = Program::Create("Doomed");
    Testing::FreedWatch watch(*program);
    std::atomic<bool> handedOver{false};
    long heapCalls = -1;
    // Held as the background thread holds it across a whole deletion, and
    // the services while they use objects.
    Program::sBackgroundDeletionMutex.lock();
    std::thread subRate = OnSubRateThread(
        [&]
        {
            Testing::StartCountingHeapCalls();
            Program::ScheduleBackgroundProgramDeletion(program);
            heapCalls = Testing::StopCountingHeapCalls();
            handedOver.store(true);
        });
    const bool returned = WaitFor([&] { return handedOver.load(); }, 20000);
    Program::sBackgroundDeletionMutex.unlock();
    subRate.join();
    EXPECT_TRUE(returned) << "the sub-rate thread waited for the deletion lock";
    EXPECT_EQ(heapCalls, 0);
    EXPECT_EQ(program, nullptr);
    EXPECT_FALSE(watch.IsFreed()) << "freed in the slice";
    // The program, then its count block, which went with it in the slice.
    EXPECT_EQ(BackgroundDeletion::DeleteScheduled(), 2u);
    EXPECT_TRUE(watch.IsFreed());
}

TEST_F(ProgramDeletionTest, EveryProgramHandedOverIsFreedOnTheBackgroundThreadBesideTheServicesLock)
{
    constexpr int kPrograms = 64;
    std::vector<std::shared_ptr<Program>> programs;
    std::vector<std::unique_ptr<Testing::FreedWatch>> watches;
    for (int i = 0; i < kPrograms; ++i)
    {
        programs.push_back(Program::Create("Doomed"));
        watches.push_back(std::make_unique<Testing::FreedWatch>(*programs.back()));
    }
    engine->StartThread(5, SchedulingPolicy::OTHER);
    std::atomic<bool> serving{true};
    // A service taking the deletion lock over and over, as requests do.
    std::thread service(
        [&]
        {
            while (serving.load())
            {
                MutexLock<RecursiveMutex> lock(Program::sBackgroundDeletionMutex);
                std::this_thread::yield();
            }
        });
    std::thread subRate = OnSubRateThread(
        [&]
        {
            for (std::shared_ptr<Program>& program : programs)
            {
                Program::ScheduleBackgroundProgramDeletion(program);
                std::this_thread::yield();
            }
        });
    subRate.join();
    const bool freed = WaitFor(
        [&]
        {
            for (const std::unique_ptr<Testing::FreedWatch>& watch : watches)
                if (!watch->IsFreed())
                    return false;
            return true;
        },
        30000);
    serving = false;
    service.join();
    engine->GetBackgroundTaskQueue().Wakeup();
    engine->StopThread(2000);
    EXPECT_TRUE(freed) << "a program handed over was lost";
    EXPECT_TRUE(BackgroundDeletion::IsEmpty());
}

// A client's copy and the slice's reference let go at once, round after
// round: whichever goes last, the slice makes no heap call and no program is
// freed there.
TEST_F(ProgramDeletionTest, ProgramsLetGoByTheSliceAndAClientAtOnceAreNeverFreedInTheSlice)
{
    constexpr int kRounds = 300;
    std::vector<std::shared_ptr<Program>> slices;
    std::vector<std::shared_ptr<Program>> clients;
    std::vector<std::unique_ptr<Testing::FreedWatch>> watches;
    for (int i = 0; i < kRounds; ++i)
    {
        slices.push_back(Program::Create("Doomed"));
        clients.push_back(slices.back());
        watches.push_back(std::make_unique<Testing::FreedWatch>(*slices.back()));
    }
    std::atomic<int> arrived{0};
    // Both sides at round i before either lets go.
    auto meet = [&arrived](int round)
    {
        arrived.fetch_add(1);
        while (arrived.load() < 2 * (round + 1))
            std::this_thread::yield();
    };
    std::thread client(
        [&]
        {
            for (int i = 0; i < kRounds; ++i)
            {
                meet(i);
                clients[static_cast<std::size_t>(i)].reset();
            }
        });
    long heapCalls = -1;
    std::thread::id sliceThread;
    std::thread subRate = OnSubRateThread(
        [&]
        {
            sliceThread = std::this_thread::get_id();
            Testing::StartCountingHeapCalls();
            for (int i = 0; i < kRounds; ++i)
            {
                meet(i);
                Program::ScheduleBackgroundProgramDeletion(slices[static_cast<std::size_t>(i)]);
            }
            heapCalls = Testing::StopCountingHeapCalls();
        });
    subRate.join();
    client.join();
    EXPECT_EQ(heapCalls, 0);
    BackgroundDeletion::DeleteScheduled();
    int freedInSlice = 0;
    for (const std::unique_ptr<Testing::FreedWatch>& watch : watches)
    {
        EXPECT_TRUE(watch->IsFreed());
        if (watch->FreedOn() == sliceThread)
            ++freedInSlice;
    }
    EXPECT_EQ(freedInSlice, 0);
}
} // namespace
} // namespace Quorvane
