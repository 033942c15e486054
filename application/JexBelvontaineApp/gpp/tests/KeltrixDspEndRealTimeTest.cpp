#include "KeltrixProcess.h"

#include <gtest/gtest.h>

namespace Quorvane::Testing
{
namespace
{
size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The DSP program dies under a running keltrix: one clear line, no zombie
// left behind, and SIGINT still shuts down cleanly.
TEST(KeltrixDspEnd, ADeadDspIsReportedOnceAndReaped)
{
    RunFolder folder;
    KeltrixProcess keltrix(folder, {KELTRIX_DSP_PROGRAM}, {"QUORVANE_ENABLE_SERVER=0"});
    ASSERT_TRUE(keltrix.Started());
    ASSERT_TRUE(keltrix.WaitForOutput("Initialized CPU Info.")) << keltrix.Out() << keltrix.Err();
    const std::vector<ProcessState> children = ChildrenOf(keltrix.Pid());
    ASSERT_EQ(children.size(), 1u);
    const pid_t dsp = children[0].pid;
    ASSERT_EQ(::kill(dsp, SIGKILL), 0);

    const std::string line = "DSP stopped ticking: the DSP program (pid " + std::to_string(dsp) +
                             ") was killed by signal 9 (Killed).\n";
    ASSERT_TRUE(keltrix.WaitForOutput(line, 10000)) << keltrix.Out() << keltrix.Err();
    // Long enough for a second report or a late reaping to show.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_TRUE(ChildrenOf(keltrix.Pid()).empty()) << "the DSP program is not reaped";

    // Shutdown waits for the panel client's calls, which no request
    // waiting for the dead DSP's sub-rate thread may hold up.
    keltrix.Interrupt();
    ASSERT_EQ(keltrix.Wait(60000), 0) << "shutdown stalled\n" << keltrix.Out() << keltrix.Err();
    const std::string out = keltrix.Out();
    EXPECT_EQ(Count(out, "DSP stopped ticking"), 1u) << out;
    const size_t reported = out.find(line);
    const size_t shutdown = out.find("Shutting down...\n");
    ASSERT_NE(shutdown, std::string::npos) << out;
    EXPECT_LT(reported, shutdown);
    EXPECT_NE(out.find("Calling PROC_destroy()\n", shutdown), std::string::npos) << out;
    EXPECT_NE(out.find("Global settings have been written.\n", shutdown), std::string::npos) << out;
}
} // namespace
} // namespace Quorvane::Testing
