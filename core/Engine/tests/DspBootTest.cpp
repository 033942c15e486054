/*
 * Boots and shuts down the DSP through DspIf while Control decides how the link behaves: it queues
 * ticks, makes calls fail, mutes or stalls the DSP and records the calls made. The tests judge the
 * result by return values, printed text, tick counts and call order. A boot that should succeed
 * needs a tick queued beforehand, because WakeupDsp waits for the first one. Control and the DspIf
 * listeners are shared by all tests, so the fixture resets them on both sides. The last two tests
 * cover the codec's register writes, recorded in a file under the temporary root.
 */
#include "Engine/DspBoot.h"
#include "Engine/AudioCodec.h"

#include "TempPlatformRoot.h"
#include "platform/DspLink/DspLinkControl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace Quorvane
{
namespace
{
namespace Control = Platform::DspLinkControl;

// Atomic because the listener is called from the link's thread while the test reads the count.
std::atomic<uint32_t> sListenedTicks{0};
void CountTick(uint32_t /*tick*/)
{
    sListenedTicks.fetch_add(1);
}
std::atomic<int> sEnds{0};
void CountEnd()
{
    sEnds.fetch_add(1);
}

class DspBoot : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Reset comes first, since it would undo settings made before it; tests that call it again
        // have to ask for virtual time again.
        Control::Reset();
        Control::SetVirtualTime(true);
        DspIf::SetTickListener(CountTick);
        sListenedTicks = 0;
    }
    void TearDown() override
    {
        DspIf::SetTickListener(nullptr);
        DspIf::SetEndListener(nullptr);
        // Puts back the long timeout after the test that shortens it to 200 ms.
        DspIf::SetFirstTickTimeoutMs(5000);
        Control::Reset();
    }
    // Returns what was printed so that callers can search it, and shows it when the outcome is not
    // the expected one.
    std::string Boot(bool expected)
    {
        ::testing::internal::CaptureStdout();
        const bool woke = DspIf::WakeupDsp(QUORVANE_DSP_PROGRAM, 0);
        // Pushes out text still held in the stdio buffer, so that it belongs to this capture.
        std::fflush(stdout);
        std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(woke, expected) << out;
        return out;
    }
    Testing::TempPlatformRoot root;
};

TEST_F(DspBoot, WakesOnTheFirstTickAndShutsDownInOrder)
{
    // The tick is queued before the host waits: it must still release the wait.
    Control::QueueTicks(1);
    const std::string out = Boot(true);
    EXPECT_NE(out.find("========== Application started =========="), std::string::npos);
    EXPECT_NE(out.find("waiting for first DspSyncNotificationEvent"), std::string::npos);
    EXPECT_NE(out.find("WakeupDsp() complete"), std::string::npos);
    EXPECT_EQ(DspIf::GetLastDspTick(), 1u);
    EXPECT_TRUE(DspIf::GetStartupNotification().received);

    ASSERT_TRUE(Control::RunTicks(5));
    // One tick woke the host and five more followed, and the listener has counted the first one as
    // well.
    EXPECT_EQ(DspIf::GetLastDspTick(), 6u);
    EXPECT_EQ(sListenedTicks.load(), 6u);

    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(DspIf::ShutdownDsp(0));
    const std::string down = ::testing::internal::GetCapturedStdout();
    // A text that is missing on the left gives npos, the largest value, and so fails the
    // comparison. The call list below covers the last step too.
    EXPECT_LT(down.find("Calling PROC_stop()"), down.find("Calling PROC_detach()"));
    EXPECT_LT(down.find("Calling PROC_detach()"), down.find("Calling PROC_destroy()"));
    const std::vector<std::string> expected = {"PROC_setup",  "PROC_attach", "NOTIFY_register",
                                               "PROC_load",   "PROC_start",  "PROC_stop",
                                               "PROC_detach", "PROC_destroy"};
    EXPECT_EQ(Control::CalledFunctions(), expected);
}

std::atomic<uint32_t> sOtherTicks{0};
// The counter comes in through the argument given at registration, so the test also shows that
// this pointer is handed on unchanged.
void CountOtherTick(uint32_t /*eventNumber*/, void* argument, uint32_t /*payload*/)
{
    static_cast<std::atomic<uint32_t>*>(argument)->fetch_add(1);
}

// The link's thread calls what is registered at the time of each notification.
TEST_F(DspBoot, ACallbackRegisteredWhileTheDspRunsTakesTheNextNotifications)
{
    Control::QueueTicks(1);
    Boot(true);
    ASSERT_TRUE(Control::RunTicks(2));
    EXPECT_EQ(sListenedTicks.load(), 3u);

    sOtherTicks = 0;
    // Registering with the same three numbers replaces the callback instead of adding one, so the
    // first listener stays at 3 while this one counts 4.
    ASSERT_TRUE(DspLinkSucceeded(NOTIFY_register(0, 0, 5, CountOtherTick, &sOtherTicks)));
    ASSERT_TRUE(Control::RunTicks(4));
    EXPECT_EQ(sOtherTicks.load(), 4u);
    EXPECT_EQ(sListenedTicks.load(), 3u) << "the replaced callback was called";

    // Puts the regular callback back: its count goes on from 3 to 5 and the other stays at 4.
    ASSERT_TRUE(DspLinkSucceeded(NOTIFY_register(0, 0, 5, DspIf::DspSyncNotificationEvent, nullptr)));
    ASSERT_TRUE(Control::RunTicks(2));
    EXPECT_EQ(sOtherTicks.load(), 4u);
    EXPECT_EQ(sListenedTicks.load(), 5u);
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(DspIf::ShutdownDsp(0));
    ::testing::internal::GetCapturedStdout();
}

TEST_F(DspBoot, OnlyADspProgramThatEndsOnItsOwnIsReportedAsEnded)
{
    DspIf::SetEndListener(CountEnd);
    // SetUp does not clear this counter, so the test does it itself.
    sEnds = 0;
    Control::QueueTicks(1);
    Boot(true);
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(DspIf::ShutdownDsp(0));
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(sEnds, 0) << "a stop is no end of its own";
    EXPECT_FALSE(DspIf::HasDspEnded());

    Control::Reset();
    Control::SetVirtualTime(true);
    Control::QueueTicks(1);
    Boot(true);
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(::kill(Control::DspProcessId(), SIGKILL), 0);
    // The end is noticed on another thread in real time. The limit turns a missing report into a
    // failed check instead of a test that hangs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (sEnds == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Taken only after the listener has run, so finding the text shows that it was printed before
    // the listener was called.
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(sEnds, 1);
    EXPECT_TRUE(DspIf::HasDspEnded());
    EXPECT_NE(out.find("was killed by signal 9"), std::string::npos) << "reported first: " << out;
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(DspIf::ShutdownDsp(0));
    ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(DspIf::HasDspEnded()) << "released, the next DSP starts afresh";
    // Shutting down a DSP that has already ended must not report the end a second time.
    EXPECT_EQ(sEnds, 1);
}

TEST_F(DspBoot, AFailingStepReportsItsStatusAndStopsThere)
{
    struct Case
    {
        const char* call;
        const char* text;
        // Includes the failing call itself: PROC_load is the fourth step, so 4 calls are recorded
        // and PROC_start is never reached.
        size_t callsMade;
    };
    const Case cases[] = {
        {"PROC_setup", "PROC_setup() failed. Status = [0x9001]", 1},
        {"PROC_attach", "PROC_attach() failed. Status = [0x9001]", 2},
        {"NOTIFY_register", "NOTIFY_register() failed. Status = [0x9001]", 3},
        {"PROC_load", "PROC_load() failed. Status = [0x9001]", 4},
        {"PROC_start", "PROC_start() failed. Status = [0x9001]", 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.call);
        // Empties the call record, as the counts would otherwise include the calls of earlier
        // cases. No tick is queued because each of these failures comes before the wait.
        Control::Reset();
        Control::FailCall(c.call, DSPLINK_EFAIL);
        const std::string out = Boot(false);
        EXPECT_NE(out.find(c.text), std::string::npos) << out;
        EXPECT_EQ(Control::CalledFunctions().size(), c.callsMade);
    }
}

TEST_F(DspBoot, SuccessRangeOfStatusesIsInclusive)
{
    struct Case
    {
        DspLinkStatus status;
        bool success;
    };
    // Tests both ends and their outer neighbours: 0x8000 and 0x8500 still succeed, 0x7FFF and
    // 0x8501 do not.
    const Case cases[] = {{0x7FFF, false}, {0x8000, true}, {0x8500, true}, {0x8501, false}, {-1, false}};
    for (const Case& c : cases)
        EXPECT_EQ(DspLinkSucceeded(c.status), c.success) << std::hex << c.status;
    Control::FailCall("PROC_attach", 0x8500); // "fails" with a success status
    Control::QueueTicks(1);
    Boot(true);
}

TEST_F(DspBoot, ADspThatNeverTicksEndsTheWaitWithAnError)
{
    // No tick is queued, so the wait can only end through this timeout, kept short to keep the
    // test quick.
    DspIf::SetFirstTickTimeoutMs(200);
    const std::string out = Boot(false);
    EXPECT_NE(out.find("no DspSyncNotificationEvent within 200 ms"), std::string::npos) << out;
    EXPECT_FALSE(DspIf::GetStartupNotification().received);
}

TEST_F(DspBoot, AMutedDspTicksButDoesNotWakeTheHost)
{
    Control::QueueTicks(1);
    Boot(true);
    ASSERT_TRUE(Control::SetMuted(true));
    ASSERT_TRUE(Control::RunTicks(3));
    // Ticks 2 to 4 ran without a notification, so the host still knows tick 1. The first one after
    // unmuting is number 5, which shows that the DSP went on counting.
    EXPECT_EQ(DspIf::GetLastDspTick(), 1u);
    ASSERT_TRUE(Control::SetMuted(false));
    ASSERT_TRUE(Control::RunTicks(1));
    EXPECT_EQ(DspIf::GetLastDspTick(), 5u);
    ASSERT_TRUE(Control::SetStalled(true));
    ASSERT_TRUE(Control::RunTicks(3));
    EXPECT_EQ(DspIf::GetLastDspTick(), 5u) << "a stalled DSP does not tick";
}

TEST_F(DspBoot, AMissingProgramFailsToLoad)
{
    ::testing::internal::CaptureStdout();
    // Calls WakeupDsp directly because Boot has the program path built in. The status also differs
    // from the 0x9001 of a forced failure.
    EXPECT_FALSE(DspIf::WakeupDsp((root.Path() + "/NoSuchDsp").c_str(), 0));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("PROC_load() failed. Status = [0x9003]"), std::string::npos) << out;
}

TEST(AudioCodec, WritesTheClockRegistersWhenTheDeviceIsThere)
{
    Testing::TempPlatformRoot root;
    std::filesystem::create_directories(root.Path() + "/dev");
    // The device has to exist beforehand, and an empty file is enough: the writes are recorded in
    // it as text.
    std::ofstream(root.Path() + "/dev/i2c-1").close();
    ::testing::internal::CaptureStdout();
    AudioCodec_I2cSetting();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Configuring CC Clock output...done\n---Complete JexCombo Codec Setting---\n");
    std::ifstream device(root.Path() + "/dev/i2c-1");
    std::stringstream written;
    written << device.rdbuf();
    // Compares the whole record, so the order of the writes matters and an extra one would fail.
    EXPECT_EQ(written.str(), "slave 0x49\nwrite 0x01 0xa2\nwrite 0x3a 0x16\nwrite 0x0e 0x03\n");
}

TEST(AudioCodec, AnAbsentDeviceIsReportedAndStartUpGoesOn)
{
    Testing::TempPlatformRoot root;
    ::testing::internal::CaptureStdout();
    AudioCodec_I2cSetting();
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The closing line is still printed, so a missing device does not stop the function halfway.
    EXPECT_EQ(out,
              "Configuring CC Clock output...Can't open device\n---Complete JexCombo Codec Setting---\n");
}
} // namespace
} // namespace Quorvane
