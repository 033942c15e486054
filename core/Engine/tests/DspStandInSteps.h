#pragma once

// The steps of a test that drives the DSP stand-in in virtual time as the
// engine does: a sub-rate step between the DSP's ticks, and the shutdown.
#include "Engine/AudioTick.h"
#include "Engine/DspBoot.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "platform/DspLink/DspLinkControl.h"

#include <gtest/gtest.h>

#include <memory>

namespace Quorvane::Testing
{
// The DSP runs a tick before every step but the first; then its status comes
// in, `step` runs and the image goes out.
template <class Step> void StepWithDsp(DspSharedMemHostInterface& host, int& ticks, Step&& step)
{
    if (ticks++ > 0)
    {
        ASSERT_TRUE(Platform::DspLinkControl::RunTicks(1));
    }
    host.ReceiveAudioRateStatusFromDsp();
    step();
    EXPECT_TRUE(host.SendAudioRateParamsToDsp());
    ++AudioTick::sCurrent;
    host.GetWorkingParams().SynchronizeToAudioTick();
}

// The stand-in's closing lines stay out of the test's output.
inline void ShutDownDsp(std::unique_ptr<DspSharedMemHostInterface>& host)
{
    ::testing::internal::CaptureStdout();
    DspIf::ShutdownDsp(0);
    ::testing::internal::GetCapturedStdout();
    host.reset();
    Platform::DspLinkControl::Reset();
}
} // namespace Quorvane::Testing
