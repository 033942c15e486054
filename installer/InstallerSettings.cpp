/*
 * Holds the one settings object of the process and derives the installer's folders from it. The
 * object is built on first use, and the path functions read it again on each call, so a changed
 * root shows in the next path but not in strings already handed out. The folders nest: the log
 * folder below update below the mount root, the script folder below the temporary root.
 */
#include "installer/InstallerSettings.h"

#include <QDir>

#include <cstdlib>
#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>

namespace Quorvane
{
namespace
{

bool fatIoctl(int fd, std::uint32_t attributes)
{
    return ::ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &attributes) == 0;
}

InstallerSettings makeSettings()
{
    InstallerSettings settings;
    // An empty variable counts as unset and leaves the root at "/".
    if (const char* root = std::getenv("QUORVANE_PLATFORM_ROOT"); root && *root)
        settings.platformRoot = QString::fromLocal8Bit(root);
    settings.applyFatAttributes = fatIoctl;
    return settings;
}

} // namespace

InstallerSettings& installerSettings()
{
    static InstallerSettings settings = makeSettings();
    return settings;
}

QString platformPath(const QString& absolutePath)
{
    QString root = installerSettings().platformRoot;
    // Trailing slashes go first, down to one character, so "/sandbox/" and "/emmc" join as
    // "/sandbox/emmc" without a doubled slash.
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    if (root.isEmpty() || root == QLatin1String("/"))
        return absolutePath;
    return root +
           (absolutePath.startsWith(QLatin1Char('/')) ? absolutePath : QLatin1Char('/') + absolutePath);
}

QString mountRootPath()
{
    return platformPath(installerSettings().mountRoot);
}
QString temporaryRootPath()
{
    return platformPath(installerSettings().temporaryRoot);
}
QString updateFolderPath()
{
    return mountRootPath() + QStringLiteral("/update");
}
QString scriptFolderPath()
{
    return temporaryRootPath() + QStringLiteral("/script");
}
QString kernelFolderPath()
{
    return mountRootPath() + QStringLiteral("/kernel");
}
QString serviceFolderPath()
{
    return mountRootPath() + QStringLiteral("/service");
}
QString bootFolderPath()
{
    return mountRootPath() + QStringLiteral("/boot");
}
QString logFolderPath()
{
    return updateFolderPath() + QStringLiteral("/LOG");
}

QString launcherPackageLibraryVersion()
{
    return QStringLiteral("%1.%2").arg(3).arg(16);
}
QString installerPackageLibraryVersion()
{
    return QStringLiteral("%1.%2").arg(7).arg(9);
}
QString fullPackageLibraryVersion()
{
    return launcherPackageLibraryVersion() + QLatin1Char('.') + installerPackageLibraryVersion();
}

} // namespace Quorvane
