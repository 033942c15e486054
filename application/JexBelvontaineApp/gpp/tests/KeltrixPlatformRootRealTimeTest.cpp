#include "KeltrixProcess.h"

#include <gtest/gtest.h>

#include <regex>

namespace Quorvane::Testing
{
namespace
{
namespace fs = std::filesystem;

// Board paths that only the platform root may supply on a PC.
constexpr const char* kBoardPaths[] = {"/dev/i2c",
                                       "/dev/shm",
                                       "/dev/mem",
                                       "/dev/pvn",
                                       "/dev/hbx",
                                       "/proc/cmdline",
                                       "/sys/devices/platform",
                                       "/etc/hostname",
                                       "/etc/network",
                                       "/bin/sync",
                                       "/usr/local/bin/synth"};

bool StartsWith(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

// Started by hand in a folder of its own, without QUORVANE_PLATFORM_ROOT, a
// PC build looks up every board path under ./platform-root.
TEST(KeltrixPlatformRoot, WithoutTheSettingAPcRunStaysInItsWorkingFolder)
{
    RunFolder folder;
    KeltrixProcess keltrix(folder, {KELTRIX_DSP_PROGRAM}, {"QUORVANE_ENABLE_SERVER=0"},
                           {.platformRoot = false});
    ASSERT_TRUE(keltrix.WaitForOutput("Initialized CPU Info.")) << keltrix.Out() << keltrix.Err();
    keltrix.Interrupt();
    EXPECT_EQ(keltrix.Wait(), 0);
    const std::string out = keltrix.Out();
    // The codec bus is the stand-in file the folder holds.
    EXPECT_NE(out.find("Configuring CC Clock output...done\n"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(folder.PlatformRoot() + "/dev/shm/quorvane-mem-8e300000"));
    EXPECT_TRUE(fs::exists(folder.PlatformRoot() + "/dev/shm/quorvane-dsp-stats"));
    EXPECT_GT(fs::file_size(folder.PlatformRoot() + "/dev/i2c-1"), 0u);
}

// The same run traced: no board path of the host is looked at, and nothing
// outside the working folder is created, written, renamed or removed.
TEST(KeltrixPlatformRoot, WithoutTheSettingNothingOfTheHostIsTouched)
{
    const std::string tracer = "/usr/bin/strace";
    if (::access(tracer.c_str(), X_OK) != 0)
        GTEST_SKIP() << "no strace";
    RunFolder folder;
    const std::string trace = folder.Path() + "/trace";
    KeltrixProcess traced(folder, {KELTRIX_DSP_PROGRAM}, {"QUORVANE_ENABLE_SERVER=0"},
                          {.platformRoot = false,
                           .launcher = {tracer, "-f", "-qq", "-o", trace, "-e", "trace=%file,%desc", "--"}});
    ASSERT_TRUE(traced.Started());
    if (!traced.WaitForOutput("Initialized CPU Info.", 60000))
    {
        if (KeltrixProcess::ReadAll(trace).empty())
            GTEST_SKIP() << "strace cannot trace here: " << traced.Err();
        FAIL() << traced.Out() << traced.Err();
    }
    const std::vector<ProcessState> children = ChildrenOf(traced.Pid());
    ASSERT_EQ(children.size(), 1u);
    ::kill(children[0].pid, SIGINT);
    EXPECT_EQ(traced.Wait(), 0);
    EXPECT_NE(traced.Out().find("Global settings have been written.\n"), std::string::npos) << traced.Out();

    std::istringstream lines(KeltrixProcess::ReadAll(trace));
    const std::regex quoted("\"(/[^\"]*)\"");
    const std::regex changing(
        "O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|^[0-9]+ +(mkdir|unlink|rmdir|rename|link|symlink|"
        "truncate|chmod|chown|lchown|utime|mknod)");
    const std::string inside = folder.Path() + "/";
    std::string line;
    int paths = 0;
    while (std::getline(lines, line))
    {
        const bool changes = std::regex_search(line, changing);
        for (std::sregex_iterator it(line.begin(), line.end(), quoted), end; it != end; ++it)
        {
            const std::string path = (*it)[1];
            ++paths;
            if (StartsWith(path, inside))
                continue;
            for (const char* board : kBoardPaths)
                EXPECT_FALSE(StartsWith(path, board)) << line;
            // The null device and terminals are no files of the host.
            if (changes && path != "/dev/null" && !StartsWith(path, "/dev/pts/") && path != "/dev/tty")
                ADD_FAILURE() << "changes a host file: " << line;
        }
    }
    EXPECT_GT(paths, 0);
}
} // namespace
} // namespace Quorvane::Testing
