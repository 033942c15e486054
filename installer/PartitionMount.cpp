#include "installer/PartitionMount.h"

#include "installer/InstallerSettings.h"

#include <QProcess>

namespace Quorvane
{

PartitionMount::PartitionMount(const QString& mountPoint) : mountPoint_(mountPoint) {}

PartitionMount::~PartitionMount()
{
    if (mountedByUs_)
        unmount();
}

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
    return runCommand(installerSettings().mountProgram, {flag, mountPoint_}) == 0;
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
    wasMounted_ = false;
    const QStringList lines = QString::fromLocal8Bit(table).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines)
    {
        // "<device> on <mount point> type <type> (<options>)": the mount point
        // is compared whole, so "/emmc/boot" does not take "/emmc/bootx".
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() < 3 || fields[1] != QLatin1String("on") || fields[2] != mountPoint_)
            continue;
        wasMounted_ = true;
        previousMode_ = 0;
        if (fields.size() >= 6)
        {
            QString options = fields[5];
            options.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
            previousMode_ = options.split(QLatin1Char(',')).contains(QLatin1String("rw")) ? 1 : 0;
        }
        if (previousMode_ == mode)
            return true;
        runCommand(installerSettings().umountProgram, {mountPoint_});
        break;
    }
    if (!mountAs(mode))
        return false;
    mountedByUs_ = true;
    return true;
}

bool PartitionMount::unmount()
{
    if (!mountedByUs_)
        return true;
    if (runCommand(installerSettings().umountProgram, {mountPoint_}) != 0)
        return false;
    if (wasMounted_)
    {
        mountedByUs_ = false;
        if (previousMode_ != 0 && previousMode_ != 1)
            return false;
        return mountAs(previousMode_);
    }
    mountedByUs_ = false;
    return true;
}

} // namespace Quorvane
