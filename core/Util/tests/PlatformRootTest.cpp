#include "Util/PlatformRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Quorvane;

namespace
{
class PlatformRootTest : public ::testing::Test
{
  protected:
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
    EXPECT_EQ(GetPlatformRoot(), "/");
    setenv("QUORVANE_PLATFORM_ROOT", "/var/tmp/env-root/", 1);
    EXPECT_EQ(PlatformPath("/sys/x"), "/var/tmp/env-root/sys/x");
    SetPlatformRoot("/opt/test-root");
    EXPECT_EQ(PlatformPath("/sys/x"), "/opt/test-root/sys/x");
    SetPlatformRoot("");
    EXPECT_EQ(GetPlatformRoot(), "/var/tmp/env-root");
    setenv("QUORVANE_PLATFORM_ROOT", "", 1);
    EXPECT_EQ(GetPlatformRoot(), "/");
}
