#pragma once

// The transition manager's slice against the DSP stand-in in virtual time:
// status in, the manager's tick, the block out to the ring. Shared by the
// tests that check what the sound model writes where the DSP reads it.
#include "Engine/AudioTick.h"
#include "Engine/DspBoot.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/SstManager.h"
#include "Engine/tests/DspStandInSteps.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "platform/DspLink/DspLinkControl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace Quorvane::Testing
{
class SstSliceWithDsp : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Platform::DspLinkControl::Reset();
        Platform::DspLinkControl::SetVirtualTime(true);
        AudioTick::sCurrent = 1;
        host = std::make_unique<DspSharedMemHostInterface>();
        ASSERT_TRUE(host->IsMapped());
        // The image outlives a test within one process: start each from the
        // bytes a fresh process finds, so what one test left behind never
        // reaches another's reviewed slices.
        std::memset(static_cast<void*>(&host->GetWorkingParams()), 0, sizeof(AudioRateParams));
        host->GetWorkingParams().Initialize();
        Platform::DspLinkControl::QueueTicks(1);
        ::testing::internal::CaptureStdout();
        const bool woke = DspIf::WakeupDsp(QUORVANE_DSP_PROGRAM, 0);
        ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(woke);
    }
    void TearDown() override
    {
        SstManager::GetInstance()->Shutdown();
        ShutDownDsp(host);
    }

    // One slice; the DSP runs a tick before every slice but the first.
    void Tick()
    {
        StepWithDsp(*host, ticks, [] { SstManager::GetInstance()->ProcessSubRate(); });
    }

    TempPlatformRoot root;
    std::unique_ptr<DspSharedMemHostInterface> host;
    int ticks = 0;
};
} // namespace Quorvane::Testing
