#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace Quorvane
{

// Everything the installer reaches outside its package: on the board these
// are the fixed paths and commands below; a PC run or a test points the
// platform root at a sandbox folder and swaps the commands for stand-ins.
struct InstallerSettings
{
    // Prefix of every absolute path below; "/" on the board. Taken from
    // QUORVANE_PLATFORM_ROOT when set.
    QString platformRoot = QStringLiteral("/");
    QString mountRoot = QStringLiteral("/emmc");
    QString temporaryRoot = QStringLiteral("/tmp");
    QString boardIdFile = QStringLiteral("/sys/devices/platform/platforminfo/board_product_id");
    QString panelDevice = QStringLiteral("/dev/hbx_panel");
    // The hand-over block: on the board physical memory through "/dev/mem".
    QString handoverDevice = QStringLiteral("/dev/mem");
    qint64 handoverOffset = 0x40200000;
    // Programs run by name through the system's search path.
    QString mountProgram = QStringLiteral("mount");
    QString umountProgram = QStringLiteral("umount");
    QString dfProgram = QStringLiteral("df");
    QString shellProgram = QStringLiteral("/bin/sh");
    // Applies a FAT attribute word to an open file; the FAT driver's ioctl
    // by default, which only a VFAT partition accepts.
    std::function<bool(int fd, std::uint32_t attributes)> applyFatAttributes;
};

InstallerSettings& installerSettings();

// Maps an absolute system path below the platform root.
QString platformPath(const QString& absolutePath);

// The installer's fixed folders, already below the platform root.
QString mountRootPath();
QString temporaryRootPath();
QString updateFolderPath();
QString scriptFolderPath();
QString kernelFolderPath();
QString serviceFolderPath();
QString bootFolderPath();
QString logFolderPath();

QString launcherPackageLibraryVersion();
QString installerPackageLibraryVersion();
QString fullPackageLibraryVersion();

} // namespace Quorvane
