#include "Engine/AudioTick.h"
#include "Engine/DspBoot.h"
#include "Engine/DspSharedMemHostInterface.h"

#include "TempPlatformRoot.h"
#include "platform/DspLink/DspLinkControl.h"
#include "platform/DspProgram/DspProgramStats.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace Quorvane
{
namespace
{
namespace Control = Platform::DspLinkControl;

// The host and the DSP stand-in in lock step: each DSP tick is answered by
// one slice's worth of ring traffic, and the shared files are then checked
// from outside, the way the DSP program reads them.
TEST(DspRing, ThousandTicksKeepTheProtocolSeenFromOutside)
{
    Testing::TempPlatformRoot root;
    Control::Reset();
    Control::SetVirtualTime(true);
    AudioTick::sCurrent = 1;
    auto host = std::make_unique<DspSharedMemHostInterface>();
    ASSERT_TRUE(host->IsMapped());
    MutableAudioRateParams& working = host->GetWorkingParams();
    // Something on every list, so the echoes have words to repeat.
    working.ActivatePatchSlot(3, 0, 0, 1, 64);
    ASSERT_TRUE(working.AddVoice({17, 0, 32, 0, 1, 3}));
    working.mainOutput.active = 1;

    Control::QueueTicks(1);
    ::testing::internal::CaptureStdout();
    const bool woke = DspIf::WakeupDsp(QUORVANE_DSP_PROGRAM, 0);
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(woke);

    unsigned notSent = 0;
    for (int tick = 0; tick < 1000; ++tick)
    {
        if (tick > 0)
        {
            ASSERT_TRUE(Control::RunTicks(1));
        }
        host->ReceiveAudioRateStatusFromDsp();
        if (!host->SendAudioRateParamsToDsp())
            ++notSent;
        ++AudioTick::sCurrent;
        working.SynchronizeToAudioTick();
    }
    EXPECT_EQ(notSent, 0u);
    EXPECT_EQ(host->GetCurrentStatus()->patches[3].activationCount, 1u) << "the DSP echoes the patch";
    EXPECT_EQ(host->GetCurrentStatus()->dspTick, 1000);

    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(DspIf::ShutdownDsp(0));
    ::testing::internal::GetCapturedStdout();

    const std::string command = std::string(QUORVANE_PYTHON) + " " + QUORVANE_TEST_DIR "/check_dsp_ring.py " +
                                "\"" + Platform::PhysicalMemoryWindow::FilePath(0x8E300000) + "\" \"" +
                                Platform::PhysicalMemoryWindow::FilePath(0x8E4E0000) + "\" \"" +
                                Platform::DspProgramStatsPath() + "\" 1000";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    Control::Reset();
}
} // namespace
} // namespace Quorvane
