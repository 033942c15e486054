#include "installer/PartitionMount.h"

#include "Sandbox.h"

using namespace Quorvane;
using Quorvane::Test::Sandbox;

namespace
{

// Stand-ins for mount and umount: "mount" without arguments prints the
// table from a file, every call appends its argument list to calls.log,
// and a listed argument list can be made to fail.
void installStandIns(const Sandbox& sandbox, const QByteArray& table, const QString& failing = QString())
{
    sandbox.writeFile("mtab", table);
    sandbox.writeFile("calls.log", "");
    const QString common = QString("echo \"$(basename \"$0\") $*\" >> '%1/calls.log'\n"
                                   "[ \"$(basename \"$0\") $*\" = '%2' ] && exit 32\n")
                               .arg(sandbox.root(), failing);
    installerSettings().mountProgram = sandbox.writeScript(
        "bin/mount", common + QString("[ $# -eq 0 ] && cat '%1/mtab'\nexit 0").arg(sandbox.root()));
    installerSettings().umountProgram = sandbox.writeScript("bin/umount", common + "exit 0");
}

QStringList calls(const Sandbox& sandbox)
{
    return QString::fromUtf8(sandbox.readFile("calls.log")).split('\n', Qt::SkipEmptyParts);
}

const QByteArray kTable = "/dev/mmcblk0p1 on /emmc/bootx type vfat (rw,relatime)\n"
                          "/dev/mmcblk0p2 on /emmc/boot type vfat (ro,relatime)\n"
                          "/dev/mmcblk0p5 on /emmc/rootfs type ext3 (rw,relatime,errors=continue)\n";

} // namespace

TEST(PartitionMount, RemountsAndRestoresByPreviousState)
{
    struct Case
    {
        QString mountPoint;
        int mode;
        QStringList mountCalls;
        QStringList unmountCalls;
    };
    const Case cases[] = {
        // Read-only, needed read-write: remounted and put back read-only.
        {"/emmc/boot",
         1,
         {"mount ", "umount /emmc/boot", "mount -w /emmc/boot"},
         {"umount /emmc/boot", "mount -r /emmc/boot"}},
        // Already read-write: nothing touched either way.
        {"/emmc/rootfs", 1, {"mount "}, {}},
        // Not mounted: mounted and simply unmounted afterwards.
        {"/emmc/pvn_pcm", 1, {"mount ", "mount -w /emmc/pvn_pcm"}, {"umount /emmc/pvn_pcm"}},
        // Read-write, needed read-only.
        {"/emmc/rootfs",
         0,
         {"mount ", "umount /emmc/rootfs", "mount -r /emmc/rootfs"},
         {"umount /emmc/rootfs", "mount -w /emmc/rootfs"}},
        // A longer name listed first must not stand in for the prefix.
        {"/emmc/boot", 0, {"mount "}, {}},
    };
    for (const Case& c : cases)
    {
        Sandbox sandbox;
        installStandIns(sandbox, kTable);
        PartitionMount partition(c.mountPoint);
        ASSERT_TRUE(partition.mount(c.mode)) << c.mountPoint.toStdString();
        EXPECT_EQ(calls(sandbox), c.mountCalls) << c.mountPoint.toStdString() << " " << c.mode;
        sandbox.writeFile("calls.log", "");
        ASSERT_TRUE(partition.unmount());
        EXPECT_EQ(calls(sandbox), c.unmountCalls) << c.mountPoint.toStdString() << " " << c.mode;
        EXPECT_FALSE(partition.mountedByUs());
        sandbox.writeFile("calls.log", "");
        EXPECT_TRUE(partition.unmount());
        EXPECT_TRUE(calls(sandbox).isEmpty());
    }
}

TEST(PartitionMount, FailuresKeepTheRecordHonest)
{
    Sandbox sandbox;
    installStandIns(sandbox, kTable, "mount -w /emmc/boot");
    {
        PartitionMount partition("/emmc/boot");
        EXPECT_FALSE(partition.mount(1));
        EXPECT_FALSE(partition.mountedByUs());
        EXPECT_FALSE(partition.mount(2));
    }
    installStandIns(sandbox, kTable, "umount /emmc/pvn_pcm");
    {
        PartitionMount partition("/emmc/pvn_pcm");
        ASSERT_TRUE(partition.mount(1));
        EXPECT_FALSE(partition.unmount());
        EXPECT_TRUE(partition.mountedByUs());
    }
    // The destructor tried once more.
    EXPECT_EQ(calls(sandbox).count("umount /emmc/pvn_pcm"), 2);

    installerSettings().mountProgram = sandbox.path("bin/no-such-mount");
    PartitionMount missing("/emmc/x");
    EXPECT_FALSE(missing.mount(1));
}

TEST(PartitionMount, DestructorPutsThePartitionBack)
{
    Sandbox sandbox;
    installStandIns(sandbox, kTable);
    {
        PartitionMount partition("/emmc/boot");
        ASSERT_TRUE(partition.mount(1));
    }
    EXPECT_EQ(calls(sandbox).mid(3), (QStringList{"umount /emmc/boot", "mount -r /emmc/boot"}));
}
