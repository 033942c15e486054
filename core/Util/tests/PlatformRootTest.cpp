/*
 * Checks how absolute paths are moved below a configurable root folder, and which source supplies
 * that root: an explicit override comes first, then the QUORVANE_PLATFORM_ROOT variable, then the
 * build's default. Override and variable belong to the whole process, so the fixture resets them
 * around each test. Relative paths pass through unchanged.
 */
#include "Util/PlatformRoot.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace Quorvane;

namespace
{
std::string WorkingFolder()
{
    char folder[PATH_MAX];
    return ::getcwd(folder, sizeof folder) != nullptr ? folder : "";
}

// The build's default: "/" on the board, on a PC a folder below the working
// folder the process started in.
std::string DefaultRoot()
{
    std::string root = QUORVANE_DEFAULT_PLATFORM_ROOT;
    if (root.front() != '/')
        root = WorkingFolder() + "/" + root;
    // Drops trailing slashes, as the expected roots have none; the size check keeps a bare "/"
    // whole.
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root;
}

class PlatformRootTest : public ::testing::Test
{
  protected:
    // A value inherited from the shell would otherwise outrank the default the tests expect.
    void SetUp() override { unsetenv("QUORVANE_PLATFORM_ROOT"); }
    void TearDown() override
    {
        SetPlatformRoot("");
        unsetenv("QUORVANE_PLATFORM_ROOT");
    }
};
} // namespace

TEST_F(PlatformRootTest, MapsAbsolutePathsUnderTheRoot)
{
    struct Case
    {
        const char* root;
        const char* path;
        const char* expected;
    } cases[] = {
        {"/", "/proc/cmdline", "/proc/cmdline"},
        {"/tmp/sandbox", "/proc/cmdline", "/tmp/sandbox/proc/cmdline"},
        {"/tmp/sandbox/", "/etc/hostname", "/tmp/sandbox/etc/hostname"},
        {"/tmp/sandbox//", "/dev/hbx_panel", "/tmp/sandbox/dev/hbx_panel"},
        {"/tmp/sandbox", "relative/file", "relative/file"},
        {"/tmp/sandbox", "", ""},
    };
    for (const Case& c : cases)
    {
        SetPlatformRoot(c.root);
        EXPECT_EQ(PlatformPath(c.path), c.expected) << c.root << " " << c.path;
    }
}

TEST_F(PlatformRootTest, OverrideBeatsEnvironmentWhichBeatsDefault)
{
    EXPECT_EQ(GetPlatformRoot(), DefaultRoot());
    setenv("QUORVANE_PLATFORM_ROOT", "/var/tmp/env-root/", 1);
    EXPECT_EQ(PlatformPath("/sys/x"), "/var/tmp/env-root/sys/x");
    SetPlatformRoot("/opt/test-root");
    EXPECT_EQ(PlatformPath("/sys/x"), "/opt/test-root/sys/x");
    SetPlatformRoot("");
    EXPECT_EQ(GetPlatformRoot(), "/var/tmp/env-root");
    setenv("QUORVANE_PLATFORM_ROOT", "", 1);
    EXPECT_EQ(GetPlatformRoot(), DefaultRoot());
}

// A relative default stays where the process started, whatever folder it
// moves to later.
TEST_F(PlatformRootTest, RelativeDefaultIsAnchoredToTheFirstWorkingFolder)
{
    // Taken before the chdir below, because DefaultRoot builds a relative default from the folder
    // that is current when it is called.
    const std::string root = DefaultRoot();
    EXPECT_EQ(GetPlatformRoot(), root);
    const std::string started = WorkingFolder();
    ASSERT_EQ(::chdir(std::filesystem::temp_directory_path().c_str()), 0);
    EXPECT_EQ(GetPlatformRoot(), root);
    // With the root "/" the path stays as it is; plain joining would give "//dev/i2c-1".
    EXPECT_EQ(PlatformPath("/dev/i2c-1"), root == "/" ? "/dev/i2c-1" : root + "/dev/i2c-1");
    // Later tests work out the default from the current folder again.
    ASSERT_EQ(::chdir(started.c_str()), 0);
}
