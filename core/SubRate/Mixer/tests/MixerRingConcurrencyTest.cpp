/*
 * Drives mixer changes through the running sub-rate engine and compares what a separate Python
 * process reads from the shared memory file with a golden file. Each step pushes one change as a
 * task, runs ticks until its block is complete, starts the reader for that tick and appends the
 * output to a dump. The steps build on one another: the channels and lists left by one are the
 * starting point of the next, so their order shapes the expected text.
 */
#include "Engine/AudioRateParams.h"
#include "Engine/tests/SubRateDspFixture.h"
#include "SubRate/Mixer/Mixer.h"
#include "Util/tests/support/GoldenFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace Quorvane
{
namespace
{
using Testing::SubRateWithDsp;
namespace Control = Platform::DspLinkControl;

// Returns what the command wrote to standard output. The status is the one from pclose, or -1 when
// the pipe could not be opened.
std::string RunCommand(const std::string& command, int* status)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        *status = -1;
        return output;
    }
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    *status = ::pclose(pipe);
    return output;
}

class MixerRing : public SubRateWithDsp
{
  protected:
    // Runs the change as a sub-rate task, lets the next slice finish the
    // ring copy of the change's block, and reads that block from outside.
    void Step(const std::string& name, const std::function<void()>& change)
    {
        int32_t tick = 0;
        // A failed ASSERT returns from Step only; the test body carries on with its next step.
        ASSERT_TRUE(engine->GetSubRateTaskQueue().Push(
            [&]
            {
                change();
                // Read after the change and in the same task, so it names the block that the
                // change went into.
                tick = host->GetWorkingParams().tick;
            }));
        ASSERT_TRUE(Control::RunTicks(1));
        // slices is a running total, so each RunTicks(1) needs exactly one increment and one wait.
        ASSERT_TRUE(steps->WaitForSlices(++slices));
        ASSERT_TRUE(Control::RunTicks(1));
        ASSERT_TRUE(steps->WaitForSlices(++slices));
        const std::string command =
            std::string(QUORVANE_PYTHON) + " " + QUORVANE_TEST_DIR + "/read_mixer_slice.py \"" +
            Platform::PhysicalMemoryWindow::FilePath(0x8E300000) + "\" " + std::to_string(tick);
        int status = 0;
        const std::string slice = RunCommand(command, &status);
        EXPECT_EQ(status, 0) << name << ":\n" << slice;
        dump << "== " << name << "\n" << slice;
    }

    std::size_t slices = 0;
    std::ostringstream dump;
};

TEST_F(MixerRing, TheSliceSeenFromOutsideFollowsEveryMixerChange)
{
    Boot(true);
    Mixer* mixer = Mixer::GetInstance();
    ASSERT_NE(mixer, nullptr);
    engine->StartSubRate();

    Step("three channels for slot 0, one routed to the main output with a send",
         [&]
         {
             for (int i = 0; i < 3; ++i)
                 mixer->AppendActiveChannel(0, mixer->AllocateChannel(0));
             MixerChannelAudioRateParams* block = mixer->GetMixerChannelAudioRateParams(1);
             block->outputPaths[0] = {{4, 0, 0}, 0, {16384, 0, 0, 16384}};
             block->outputPaths[2] = {{3, 1, 0}, 0, {8192, 0, 0, 8192}};
             block->transitionGain = 0x7FFFFFFF;
             // Writing through the block pointer does not stamp the slice, so the direct edits
             // need this call.
             mixer->TouchAudioRateParamsTimeStamp();
         });
    Step("a channel for slot 1", [&] { mixer->AppendActiveChannel(1, mixer->AllocateChannel(1)); });
    Step("channel 1 freed and list 0 rebuilt",
         [&]
         {
             mixer->FreeChannel(1);
             // Channel 1 is freed but still linked between 0 and 2; clearing resets all three, and
             // the appends then make 0 and 2 neighbours.
             mixer->ClearActiveChannelList(0);
             mixer->AppendActiveChannel(0, 0);
             mixer->AppendActiveChannel(0, 2);
         });
    bool nullAtAllocation = false;
    Step("channel 1 allocated again, at the end of list 0",
         [&]
         {
             const int channel = mixer->AllocateChannel(0);
             // Checked in the same task as the allocation, before the DSP has echoed the raised
             // counter.
             nullAtAllocation = channel == 1 && mixer->GetMixerChannelAudioRateStatus(1) == nullptr;
             mixer->AppendActiveChannel(0, channel);
         });
    EXPECT_TRUE(nullAtAllocation) << "the lowest free channel returns, without the old owner's status";
    bool echoed = false;
    Step("the DSP has echoed the new counter; list 1 cleared",
         [&]
         {
             echoed = mixer->GetMixerChannelAudioRateStatus(1) != nullptr;
             // This only unlinks channel 3, which stays allocated until the teardown.
             mixer->ClearActiveChannelList(1);
         });
    EXPECT_TRUE(echoed);

    // Teardown of the mixer's state, so that the next test starts clean.
    ASSERT_TRUE(engine->GetSubRateTaskQueue().Push(
        [&]
        {
            for (int c = 0; c < Mixer::kNumChannels; ++c)
                mixer->FreeChannel(c);
            mixer->ClearActiveChannelList(0);
        }));
    ASSERT_TRUE(Control::RunTicks(1));
    ASSERT_TRUE(steps->WaitForSlices(++slices));

    const std::string golden = std::string(QUORVANE_TEST_DIR) + "/mixer_ring.golden";
    // A regenerated file has been compared with nothing, so the test reports a skip, not a pass.
    if (!Testing::MatchesReviewedFile(golden, dump.str(), "the slice"))
        GTEST_SKIP() << "regenerated " << golden;
}
} // namespace
} // namespace Quorvane
