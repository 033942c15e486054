#include "CostProfile/CpuInfo.h"
#include "CostProfile/SystemCost.h"
#include "Engine/DspSharedMemHostInterface.h"

#include "QuietSteps.h"
#include "SubRateTestSupport.h"
#include "TempPlatformRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

// Counts the heap allocations of the thread that asks for it.
namespace
{
thread_local bool tCounting = false;
thread_local long tAllocations = 0;

void* Allocate(std::size_t size)
{
    if (tCounting)
        ++tAllocations;
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size)
{
    return Allocate(size);
}
void* operator new[](std::size_t size)
{
    return Allocate(size);
}
void operator delete(void* block) noexcept
{
    std::free(block);
}
void operator delete[](void* block) noexcept
{
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}

namespace Quorvane
{
namespace
{
TEST(SubRateAllocation, ARunningSliceAllocatesNothing)
{
    ::testing::internal::CaptureStdout();
    CpuInfo::GetInstance()->Initialize(720, 430);
    ::testing::internal::GetCapturedStdout();
    Testing::TempPlatformRoot root;
    AudioTick::sCurrent = 1;
    DspSharedMemHostInterface host;
    ASSERT_TRUE(host.IsMapped());
    SystemCost cost;
    Testing::ManualSubRateEngine engine;
    engine.SetSystemCost(&cost);
    engine.InitializeSubRate();
    Testing::QuietSteps steps(engine);
    engine.StartSubRateOnCallingThread();

    int taskRuns = 0;
    auto queueWork = [&]
    {
        for (int i = 0; i < 100; ++i)
            engine.GetSubRateTaskQueue().Push([&taskRuns] { ++taskRuns; });
        const uint8_t noteOn[] = {0x90, 60, 100};
        const uint8_t sysEx[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0, 0, 0, 0xF7};
        for (int i = 0; i < 64; ++i)
        {
            if (i % 8 == 0)
                engine.HandleMidiMessage(nullptr, sysEx, sizeof sysEx);
            else
                engine.HandleMidiMessage(nullptr, noteOn, sizeof noteOn);
        }
    };
    // The first slice sets up what lives for the whole run.
    queueWork();
    engine.RunSubRateTimeSlice(false);

    long allocations = 0;
    for (int round = 0; round < 100; ++round)
    {
        queueWork();
        for (int slice = 0; slice < 10; ++slice)
        {
            tAllocations = 0;
            tCounting = true;
            engine.RunSubRateTimeSlice(slice == 1);
            tCounting = false;
            allocations += tAllocations;
        }
    }
    EXPECT_EQ(allocations, 0);
    tAllocations = 0;
    tCounting = true;
    delete new int(1);
    tCounting = false;
    EXPECT_EQ(tAllocations, 1) << "the counter sees allocations";
    EXPECT_EQ(taskRuns, 101 * 100);
    EXPECT_EQ(steps.received, 101 * 64);
    EXPECT_EQ(engine.GetNumberOfSlices(), 1001u);
    engine.StopSubRate();
    engine.UninitializeSubRate();
}
} // namespace
} // namespace Quorvane
