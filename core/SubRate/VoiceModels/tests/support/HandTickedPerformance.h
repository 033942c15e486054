#pragma once

// What the fixtures share that tick a performance by hand on the test's
// thread: a quiet cost profile, a mapped parameter image, the DSP's status
// area seen from the DSP's side, the queued work of the engine's threads run
// here, and the mixing order rebuilt when a tick changed it.

#include "Bank/Performance.h"
#include "CostProfile/CpuInfo.h"
#include "CostProfile/SystemCost.h"
#include "Engine/AudioRateParams.h"
#include "Engine/AudioTick.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/Engine.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "Util/BackgroundDeletion.h"
#include "platform/PhysicalMemory/PhysicalMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace Quorvane::Testing
{
// The cost profile of the instrument's CPU, its start-up report kept off the
// test's output; no fixed cost steals voices.
inline void ConfigureTestCost(SystemCost& cost)
{
    ::testing::internal::CaptureStdout();
    CpuInfo::GetInstance()->Initialize(720, 430);
    ::testing::internal::GetCapturedStdout();
    cost.SetCpuInfo(CpuInfo::GetInstance());
    cost.InitializeCpuUsageThreshold();
    cost.SetFixedCostStealingEnabled(false);
}

// The engine's own cost profile, configured as above.
inline SystemCost& ConfigureEngineTestCost()
{
    SystemCost& cost = Engine::GetInstance()->GetSystemCost();
    ConfigureTestCost(cost);
    return cost;
}

inline void SetTestValue(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// A mapped parameter image, initialised; call through ASSERT_NO_FATAL_FAILURE.
inline void StartMappedHost(std::unique_ptr<DspSharedMemHostInterface>& host)
{
    host = std::make_unique<DspSharedMemHostInterface>();
    ASSERT_TRUE(host->IsMapped());
    host->GetWorkingParams().Initialize();
}

// A mapped parameter image, initialised, with the audio tick at tick; call
// through ASSERT_NO_FATAL_FAILURE.
inline void StartTestHost(std::unique_ptr<DspSharedMemHostInterface>& host, int32_t tick = 100)
{
    AudioTick::sCurrent = tick;
    StartMappedHost(host);
}

// As StartTestHost, but the image stays mapped for the rest of the process:
// the system meters' timer reads the DSP status once the root server object
// exists.
inline void StartLastingTestHost(DspSharedMemHostInterface*& host, int32_t tick = 100)
{
    AudioTick::sCurrent = tick;
    static DspSharedMemHostInterface* const sharedHost = new DspSharedMemHostInterface();
    host = sharedHost;
    ASSERT_TRUE(host->IsMapped());
    host->GetWorkingParams().Initialize();
}

// The DSP's status area as the DSP writes it, every block cleared; nullptr
// (and a failure) when it could not be mapped.
inline DspStatusMem* MapDspStatusArea(Platform::PhysicalMemoryWindow& dspSide)
{
    if (!dspSide.Map(DspSharedMemHostInterface::kStatusAreaBase, sizeof(DspStatusMem),
                     Platform::PhysicalMemoryWindow::Access::ReadWrite,
                     Platform::PhysicalMemoryWindow::Content::Keep))
    {
        ADD_FAILURE() << "the DSP's status area is not mapped";
        return nullptr;
    }
    auto* status = static_cast<DspStatusMem*>(dspSide.GetAddress());
    std::memset(status->blocks, 0, sizeof status->blocks);
    return status;
}

// The queued work of the sub-rate and background threads, and the deletions
// it schedules, run here until none is left.
inline void DrainEngineQueues(Engine& engine)
{
    for (int guard = 0; guard < 100; ++guard)
    {
        bool ran = false;
        while (engine.GetSubRateTaskQueue().ExecuteOne())
            ran = true;
        while (engine.GetBackgroundTaskQueue().ExecuteOne())
            ran = true;
        if (BackgroundDeletion::DeleteScheduled() != 0)
            ran = true;
        if (!ran)
            return;
    }
}

inline void RunSubRateTasks(Engine& engine)
{
    while (engine.GetSubRateTaskQueue().ExecuteOne())
    {
    }
}

// As the transition manager does after a performance's tick.
inline void RebuildChangedMixerChannelList(Performance& performance)
{
    if (performance.IsActiveMixerChannelListChanged())
    {
        performance.ClearActiveMixerChannelListChanged();
        performance.ClearActiveMixerChannelList();
        performance.BuildActiveMixerChannelList();
    }
}

// What a hand-ticked performance fixture holds, in the order it is built and
// torn down; the DSP's status area is mapped only by the fixtures that call
// MapDspStatusArea.
struct HandTickedPerformanceParts
{
    // The test's cost profile in place of the current one (the engine's, once
    // the engine is up), and back.
    void UseTestCost()
    {
        previousCost = SystemCost::GetCurrent();
        SystemCost::SetCurrent(&cost);
    }
    void RestoreCost() { SystemCost::SetCurrent(previousCost); }
    // The test host, the engine and a performance, under the test's cost
    // profile; called within ASSERT_NO_FATAL_FAILURE.
    void StartPerformanceOnTestHost()
    {
        ConfigureTestCost(cost);
        ASSERT_NO_FATAL_FAILURE(StartTestHost(host));
        engine = Engine::GetInstance();
        performance = std::make_unique<Performance>();
        UseTestCost();
    }
    // Nothing to drain when the set-up stopped before the engine.
    void Drain()
    {
        if (engine != nullptr)
            DrainEngineQueues(*engine);
    }
    // The performance and what its end queued gone, and the cost profile back.
    void EndPerformance()
    {
        Drain();
        performance.reset();
        Drain();
        RestoreCost();
    }

    TempPlatformRoot platformRoot;
    SystemCost cost;
    SystemCost* previousCost = nullptr;
    Engine* engine = nullptr;
    std::unique_ptr<DspSharedMemHostInterface> host;
    Platform::PhysicalMemoryWindow dspSide;
    DspStatusMem* status = nullptr;
    std::unique_ptr<Performance> performance;
};

// A performance of its own over a mapped parameter image, neither ticked nor
// made current.
class PerformanceWithImageFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartMappedHost(host));
        performance = std::make_unique<Performance>();
    }
    void TearDown() override { performance.reset(); }

    TempPlatformRoot root;
    std::unique_ptr<DspSharedMemHostInterface> host;
    std::unique_ptr<Performance> performance;
};
} // namespace Quorvane::Testing
