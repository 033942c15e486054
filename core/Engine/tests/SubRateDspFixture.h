#pragma once

// The sub-rate engine against the real DSP stand-in, shared by the tests
// that drive it in virtual time and the one that runs in real time.
#include "CostProfile/CpuInfo.h"
#include "Engine/DspBoot.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "SubRateTestSupport.h"
#include "TempPlatformRoot.h"
#include "Util/UniqueLockIfNotSubrate.h"
#include "platform/DspLink/DspLinkControl.h"
#include "platform/DspProgram/DspProgramStats.h"
#include "platform/PhysicalMemory/PhysicalMemory.h"
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <pthread.h>
#include <thread>

namespace Quorvane::Testing
{
namespace Control = Platform::DspLinkControl;

// The struct starts zeroed, so a file that cannot be opened reads as all zeros and not as garbage.
inline Platform::DspProgramStats ReadStats()
{
    Platform::DspProgramStats stats{};
    std::ifstream file(Platform::DspProgramStatsPath(), std::ios::binary);
    file.read(reinterpret_cast<char*>(&stats), sizeof stats);
    return stats;
}

// The sub-rate engine against the real DSP stand-in.
class SubRateWithDsp : public ::testing::Test
{
  protected:
    void Boot(bool virtualTime)
    {
        ::testing::internal::CaptureStdout();
        CpuInfo::GetInstance()->Initialize(720, 430);
        ::testing::internal::GetCapturedStdout();
        Control::Reset();
        Control::SetVirtualTime(virtualTime);
        AudioTick::sCurrent = 1;
        host = std::make_unique<DspSharedMemHostInterface>();
        ASSERT_TRUE(host->IsMapped());
        engine = std::make_unique<SubRateEngine>();
        engine->InitializeSubRate();
        steps = std::make_unique<RecordingSteps>(*engine);
        // In virtual time a tick has to be queued before WakeupDsp is called.
        if (virtualTime)
            Control::QueueTicks(1);
        ::testing::internal::CaptureStdout();
        const bool woke = DspIf::WakeupDsp(QUORVANE_DSP_PROGRAM, 0);
        ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(woke);
    }
    void TearDown() override
    {
        // A failed assertion in Boot can leave the engine unset, and TearDown still runs.
        if (engine)
        {
            engine->StopSubRate();
            engine->UninitializeSubRate();
        }
        ::testing::internal::CaptureStdout();
        DspIf::ShutdownDsp(0);
        ::testing::internal::GetCapturedStdout();
        steps.reset();
        engine.reset();
        host.reset();
        Control::Reset();
    }

    Testing::TempPlatformRoot root;
    std::unique_ptr<DspSharedMemHostInterface> host;
    std::unique_ptr<SubRateEngine> engine;
    std::unique_ptr<RecordingSteps> steps;
};
} // namespace Quorvane::Testing
