/*
 * Brings a mount point into read-only (0) or writable (1) mode with the system's mount and umount
 * programs, and puts it back afterwards. mount reads the current table, remembers whether and how
 * the partition was mounted, and switches only if needed. unmount, which the destructor also
 * calls, does nothing unless mount has mounted the partition itself.
 */
#include "installer/PartitionMount.h"

#include "installer/InstallerSettings.h"

#include <QProcess>

namespace Quorvane
{

PartitionMount::PartitionMount(const QString& mountPoint) : mMountPoint(mountPoint) {}

PartitionMount::~PartitionMount()
{
    if (mMountedByUs)
        unmount();
}

// Runs a program directly, without a shell, and returns its exit code, or -1 when it does not
// start, crashes or is still running after 30 seconds, in which case it is killed. Closing the
// write channel gives it end of input, so it can't wait for any.
int PartitionMount::runCommand(const QString& program, const QStringList& arguments, QByteArray* output)
{
    QProcess process;
    process.start(program, arguments, QIODevice::ReadWrite);
    if (!process.waitForStarted(30000))
        return -1;
    process.closeWriteChannel();
    const bool finished = process.waitForFinished(30000);
    if (output)
        *output = process.readAllStandardOutput();
    if (!finished)
    {
        process.kill();
        process.waitForFinished(1000);
        return -1;
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

bool PartitionMount::mountAs(int mode)
{
    const QString flag = mode == 1 ? QStringLiteral("-w") : QStringLiteral("-r");
    return runCommand(installerSettings().mountProgram, {flag, mMountPoint}) == 0;
}

bool PartitionMount::mount(int mode)
{
    if (mode != 0 && mode != 1)
        return false;
    QByteArray table;
    runCommand(installerSettings().mountProgram, {}, &table);
    const int zero = table.indexOf('\0');
    if (zero >= 0)
        table.truncate(zero);
    mWasMounted = false;
    const QStringList lines = QString::fromLocal8Bit(table).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines)
    {
        // "<device> on <mount point> type <type> (<options>)": the mount point
        // is compared whole, so "/emmc/boot" does not take "/emmc/bootx".
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() < 3 || fields[1] != QLatin1String("on") || fields[2] != mMountPoint)
            continue;
        mWasMounted = true;
        mPreviousMode = 0;
        if (fields.size() >= 6)
        {
            QString options = fields[5];
            options.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
            // For "/dev/a on /emmc/boot type vfat (rw,noatime)" field 5 loses its brackets and
            // splits into rw and noatime, giving mode 1.
            mPreviousMode = options.split(QLatin1Char(',')).contains(QLatin1String("rw")) ? 1 : 0;
        }
        if (mPreviousMode == mode)
            return true;
        runCommand(installerSettings().umountProgram, {mMountPoint});
        break;
    }
    if (!mountAs(mode))
        return false;
    mMountedByUs = true;
    return true;
}

bool PartitionMount::unmount()
{
    if (!mMountedByUs)
        return true;
    if (runCommand(installerSettings().umountProgram, {mMountPoint}) != 0)
        return false;
    if (mWasMounted)
    {
        // Cleared before the remount, so the destructor does not unmount the restored partition.
        // When umount fails above, the flag stays set and a later call tries again.
        mMountedByUs = false;
        if (mPreviousMode != 0 && mPreviousMode != 1)
            return false;
        return mountAs(mPreviousMode);
    }
    mMountedByUs = false;
    return true;
}

} // namespace Quorvane
