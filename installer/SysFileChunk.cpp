#include "installer/SysFileChunk.h"

#include "installer/InstallerServices.h"

#include <QFileInfo>

namespace Quorvane
{
namespace
{

struct ImageName
{
    const char* name;
    const char* installedName;
};

const ImageName kImages[] = {
    {"UPDATE_KERNEL", "/uImage"},
    {"UPDATE_ROOTFS", "/ramdisk.gz"},
    {"UPDATE_APP", "/qxr-pkg-install"},
    {"UPDATE_CONFIG", "/qxr-pkg-install.xml"},
    {"SERVICE_KERNEL", "/uImage"},
    {"SERVICE_ROOTFS", "/ramdisk.gz"},
    {"SERVICE_APP", "/qxr-service"},
    {"SERVICE_CONFIG", "/qxr-service.xml"},
    {"LAUNCHER_APP", "/qxr-pkg-launcher"},
    {"LAUNCHER_CONFIG", "/qxr-pkg-launcher.xml"},
    {"BOOT_MLO", "/MLO"},
    {"BOOT_UBOOT", "/u-boot.bin"},
    {"USER_KERNEL", "/uImage"},
};

} // namespace

XmlChunk::XmlChunk() : Chunk(XML) {}

XmlChunk::XmlChunk(const QString& sourcePath, const QString& version)
    : Chunk(XML), mVersion(version.toLower()), mSourcePath(sourcePath)
{
}

bool XmlChunk::save(CompositeFile& file)
{
    const qint64 size = fileSize(mSourcePath);
    if (!writeHeader(file, size))
        return false;
    if (writeData(file, mSourcePath, CompressionNone, CipherNone) != size)
        return false;
    return writePadding(file);
}

bool XmlChunk::verifyItems(QList<ErrorItem>& errors)
{
    const QStringList parts = mVersion.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    bool majorOk = false, minorOk = false;
    const int major = parts.size() >= 1 ? parts[0].toInt(&majorOk, 10) : 0;
    const int minor = parts.size() >= 2 ? parts[1].toInt(&minorOk, 10) : 0;
    if (parts.size() < 2 || !majorOk || !minorOk)
    {
        errors.append(
            {202, QStringLiteral("Error converting XML file version to numeric format: v") + mVersion});
        return false;
    }
    if (major != 3 || minor > 5 || minor < 0)
    {
        errors.append(
            {202, QStringLiteral("xml file version (v") + mVersion + QStringLiteral(") not supported.\n")});
        return false;
    }
    return true;
}

bool XmlChunk::extract(CompositeFile& file, ExtractInfo& info)
{
    PayloadWindow window(file, info.payloadSize);
    const QString target = QFileInfo(info.path).suffix() == QLatin1String("xml")
                               ? info.path
                               : info.path + QStringLiteral("/xml_src.xml");
    if (!window.fits() || !readData(window, window.size(), target, CompressionNone, CipherNone))
        return false;
    return window.finish();
}

SysFileChunk::SysFileChunk(const QString& sourcePath, quint32 type) : Chunk(type), mSourcePath(sourcePath) {}

SysFileChunk::SysFileChunk(quint32 type, InstallProgressNotifier* notifier) : Chunk(type, notifier) {}

SysFileChunk::SysFileChunk(quint32 type) : Chunk(type) {}

quint32 SysFileChunk::typeFromName(const QString& name)
{
    for (quint32 i = 0; i < std::size(kImages); ++i)
        if (name == QLatin1String(kImages[i].name))
            return i + 2;
    return 65535;
}

QString SysFileChunk::installedFileName(quint32 type)
{
    if (type < 2 || type > 14)
        return QString();
    return QLatin1String(kImages[type - 2].installedName);
}

bool SysFileChunk::save(CompositeFile& file)
{
    return writePlainFile(file, mSourcePath);
}

bool SysFileChunk::verifyItems(QList<ErrorItem>& errors)
{
    if (!QFileInfo::exists(mSourcePath))
    {
        errors.append(
            {214, QStringLiteral("system file '") + mSourcePath + QStringLiteral("' file does not exist.")});
        return false;
    }
    return true;
}

bool SysFileChunk::extract(CompositeFile& file, ExtractInfo& info)
{
    PayloadWindow window(file, info.payloadSize);
    mInstalledPath = info.path;
    if (type() < 2 || type() > 14)
        return false;
    mInstalledPath += installedFileName(type());
    writeLog(QStringLiteral("    extracting '") + mInstalledPath + QLatin1Char('\''));
    const QString temporary = mInstalledPath + QStringLiteral(".tmp");
    if (!window.fits() || !readPlainFile(window, temporary))
    {
        // The old image stays; a damaged copy must not linger beside it.
        QFile::remove(temporary);
        return false;
    }
    window.finish();
    if (type() == USER_KERNEL)
    {
        QFile::remove(mInstalledPath);
        return true;
    }
    // rename(2) replaces the old image in one step, so there is never a
    // moment without one.
    return ::rename(QFile::encodeName(temporary).constData(),
                    QFile::encodeName(mInstalledPath).constData()) == 0;
}

bool SysFileChunk::commit(const QString& directory)
{
    if (type() != USER_KERNEL)
        return false;
    const QString target = directory + QStringLiteral("/uImage");
    writeLog(QStringLiteral("    renaming '") + target + QLatin1Char('\''));
    return QFile::rename(target + QStringLiteral(".tmp"), target);
}

bool SysFileChunk::countBytes(const ExtractInfo& info)
{
    installerState().bytesToProcess += info.payloadSize - 16;
    return true;
}

bool SysFileChunk::markPartitions(const ExtractInfo& info)
{
    if (type() != USER_KERNEL)
        return true;
    const int code = partitionCodeOfInstalledPath(info.path + QStringLiteral("/uImage"));
    if (code == 10)
    {
        writeLog(QStringLiteral("\t\tunknown destination partition for kernel sysfile."));
        return false;
    }
    installerState().writeRequest[std::size_t(code)] = 1;
    return true;
}

bool SysFileChunk::installedPath(QString& path) const
{
    path = mInstalledPath;
    return !mInstalledPath.isEmpty();
}

} // namespace Quorvane
