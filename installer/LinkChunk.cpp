/*
 * Writes symbolic links into a package and recreates them on the mounted root file system. On the
 * packing side, verifyItems and save work on the records added beforehand, one chunk per record.
 * The installing side ignores that list: extract and markPartitions each parse one payload through
 * readRecord into a local record. extract then passes it to createLink, which replaces the entry,
 * checks the result through verifyLink and sets the owner. Partition marks and byte totals go to
 * the shared installer state.
 */
#include "installer/LinkChunk.h"

#include "installer/DirChunk.h"
#include "installer/InstallRoot.h"
#include "installer/InstallerServices.h"
#include "installer/InstallerSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quorvane
{
namespace
{

// The link's target as an absolute path, without following it.
QString linkTarget(const QString& path)
{
    char buffer[4096];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    // readlink adds no terminator, so the count sets the length. A completely filled buffer may
    // hold a cut-off target and is treated as a failure; the empty result then matches no required
    // path in verifyLink.
    if (n < 0 || n == ssize_t(sizeof buffer))
        return QString();
    const QString target = QFile::decodeName(QByteArray(buffer, int(n)));
    if (target.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(target);
    // A relative target counts from the folder that holds the link: "../lib/a" in
    // "/emmc/rootfs/bin" gives "/emmc/rootfs/lib/a". The cleaning works on the text alone and
    // follows no further links.
    return QDir::cleanPath(QFileInfo(path).absolutePath() + QLatin1Char('/') + target);
}

} // namespace

LinkChunk::LinkChunk() : Chunk(LINK) {}

LinkChunk::LinkChunk(InstallProgressNotifier* notifier) : Chunk(LINK, notifier) {}

bool LinkChunk::save(CompositeFile& file)
{
    for (const AttributeRecord& record : mRecords)
    {
        // Seven fixed bytes plus one more byte per string: "/rootfs/bin/sh" to "busybox" gives 14
        // + 7 + 9 = 30. The header carries this size before the payload is written, so the count
        // written must match it below.
        const qint64 size = record.sourcePath.size() + record.destinationPath.size() + 9;
        if (!writeHeader(file, size))
            return false;
        char fields[7];
        qToLittleEndian(record.uid, fields);
        qToLittleEndian(record.gid, fields + 2);
        qToLittleEndian(quint16(record.conditionId), fields + 4);
        fields[6] = char(record.check);
        QString link = record.sourcePath;
        if (!link.startsWith(QLatin1Char('/')))
            link.prepend(QLatin1Char('/'));
        qint64 written = file.write(fields, 7);
        written += writeString(file, link);
        written += writeString(file, record.destinationPath);
        if (written != size || !writePadding(file))
            return false;
    }
    return true;
}

bool LinkChunk::verifyItems(QList<ErrorItem>& errors)
{
    bool ok = true;
    for (AttributeRecord& record : mRecords)
    {
        if (!record.onExt3)
        {
            errors.append({227, QStringLiteral("link '") + record.sourcePath +
                                    QStringLiteral("' is not for ext3 partition.")});
            ok = false;
            continue;
        }
        // The check works on a copy, so a record that fails keeps its earlier values.
        AttributeRecord copy = record;
        if (validateAttributes(copy, errors, kLinkCheckMask, processPackageType()))
            record = copy;
        else
            ok = false;
    }
    return ok;
}

bool LinkChunk::verifyConditions(const QList<int>& scriptConditionIds, QList<ErrorItem>& errors)
{
    return checkScriptConditions(scriptConditionIds, mRecords, errors);
}

// Mirrors the layout of save: user id at byte 0, group id at 2, condition id at 4, check at 6,
// then the two strings. The record is filled in only after the whole payload has been read, so a
// failure leaves it untouched.
bool LinkChunk::readRecord(CompositeFile& file, const ExtractInfo& info, AttributeRecord& record)
{
    setSize(quint32(info.payloadSize));
    PayloadWindow window(file, info.payloadSize);
    char fields[7];
    QString link, target;
    if (!window.fits() || !window.readExact(fields, 7) || window.readString(link) < 0 ||
        window.readString(target) < 0)
        return false;
    window.finish();
    record.uid = qFromLittleEndian<quint16>(fields);
    record.gid = qFromLittleEndian<quint16>(fields + 2);
    record.conditionId = qint16(qFromLittleEndian<quint16>(fields + 4));
    record.check = quint8(fields[6]);
    record.sourcePath = link;
    record.destinationPath = target;
    // The partition is not stored but follows from the path; no mode is stored either, so it gets
    // a fixed word.
    record.onExt3 = link.startsWith(QLatin1String("/rootfs"));
    record.mode = 0xFFFF;
    return true;
}

bool LinkChunk::extract(CompositeFile& file, ExtractInfo& info)
{
    AttributeRecord record;
    if (!readRecord(file, info, record))
        return false;
    const QString& link = record.sourcePath;
    // An unmet condition is a success, not an error. The payload is still reported as progress,
    // because countBytes adds it to the total without looking at the condition.
    if (!isConditionSatisfied(record.conditionId))
    {
        writeLog(QStringLiteral("        condition [") + QString::number(record.conditionId) +
                 QStringLiteral("] not satisfied for link creation: ") + link);
        reportProgress(info.payloadSize);
        return true;
    }
    if (!record.onExt3)
    {
        writeLog(QStringLiteral("        can't create link ") + link +
                 QStringLiteral(" in partition not ext3."));
        return false;
    }
    writeLog(QStringLiteral("        creating link ") + link + QStringLiteral(" --> ") +
             record.destinationPath);
    if (!createLink(record, info.dateTimeMode, record.check))
    {
        writeLog(QStringLiteral("        error creating link ") + link + QStringLiteral("->") +
                 record.destinationPath);
        return false;
    }
    writeLog(QStringLiteral("        completed successfully."));
    reportProgress(info.payloadSize);
    return true;
}

// Works relative to an open parent directory, so unlink, symlink and chown all act on the same
// folder even if a path above it changes in between. Verification and date setting go by the full
// path instead. The entry needs a parent folder: a path of a single component leaves directory
// invalid and ends with an error.
bool LinkChunk::createLink(const AttributeRecord& record, unsigned dateTimeMode, int check)
{
    const QString root = mountRootPath();
    const QString installed = root + record.sourcePath;
    QStringList components;
    UniqueFd directory;
    if (InstallRoot::splitEntryPath(record.sourcePath, components) && components.size() > 1)
    {
        const QString name = components.takeLast();
        directory = InstallRoot::openDirectory(components, false);
        components.append(name);
    }
    if (!directory.valid())
    {
        writeLog(QStringLiteral("        invalid destination directory for link: '") + installed +
                 QLatin1Char('\''));
        return false;
    }
    const QByteArray name = QFile::encodeName(components.last());
    // A directory in the way stays, and the link then fails.
    ::unlinkat(directory.get(), name.constData(), 0);

    // target is the text stored in the link, required the absolute path verifyLink expects. With
    // the mount root "/emmc", a package target "/emmc/boot/a" stays as it is, "/bin/sh" becomes
    // "/emmc/rootfs/bin/sh", and a relative target is stored unchanged and only resolved for the
    // check.
    QString target = record.destinationPath;
    QString required;
    if (target.startsWith(QLatin1String("/emmc")))
    {
        target = root + target.mid(5);
        required = target;
    }
    else if (target.startsWith(QLatin1Char('/')))
    {
        target = target.startsWith(QLatin1String("/rootfs")) ? root + target
                                                             : root + QStringLiteral("/rootfs") + target;
        required = target;
    }
    else
    {
        required = QDir::cleanPath(QFileInfo(installed).absolutePath() + QLatin1Char('/') + target);
    }
    if (::symlinkat(QFile::encodeName(target).constData(), directory.get(), name.constData()) != 0)
        return false;
    if (!verifyLink(installed, required, check))
    {
        writeLog(QStringLiteral("        error occured verifiying link."));
        return false;
    }
    // Without AT_SYMLINK_NOFOLLOW the owner of the target would change instead of the link's own.
    if (::fchownat(directory.get(), name.constData(), record.uid, record.gid, AT_SYMLINK_NOFOLLOW) != 0)
    {
        writeLog(QStringLiteral("            failed setting ext3 user and group ID."));
        writeLog(QStringLiteral("    Failure setting attributes on link: '") + installed + QLatin1Char('\''));
        return false;
    }
    applyDateTimeMode(installed, dateTimeMode);
    return true;
}

bool verifyLink(const QString& path, const QString& required, int check)
{
    struct stat info
    {
    };
    const QByteArray native = QFile::encodeName(path);
    // A dangling link still counts as there; only a missing entry does not.
    if (::lstat(native.constData(), &info) != 0)
    {
        writeLog(QStringLiteral("            ERROR: link '") + path + QStringLiteral("' doesn't exist."));
        return false;
    }
    if (!S_ISLNK(info.st_mode))
    {
        writeLog(QStringLiteral("            ERROR: link '") + path +
                 QStringLiteral("' isn't a valid link file."));
        return false;
    }
    if (required.isEmpty())
        return true;
    const QString actual = linkTarget(path);
    if (actual != QDir::cleanPath(required))
    {
        writeLog(QStringLiteral("            ERROR: link '") + path + QStringLiteral("': target file '") +
                 actual + QStringLiteral("' differs from required '") + required + QStringLiteral("'."));
        return false;
    }
    if (check == 1 && !QFileInfo::exists(required))
    {
        writeLog(QStringLiteral("            ERROR: link '") + path +
                 QStringLiteral("'  target file doesn't exist."));
        return false;
    }
    return true;
}

bool LinkChunk::markPartitions(CompositeFile& file, const ExtractInfo& info)
{
    AttributeRecord record;
    if (!readRecord(file, info, record))
        return false;
    // A link that will not be created marks no partition.
    if (!isConditionSatisfied(record.conditionId))
        return true;
    if (!record.onExt3)
    {
        writeLog(QStringLiteral("\t\tcan't determine if there is write requests for link ") +
                 record.sourcePath + QStringLiteral(" in partition not ext3."));
        return false;
    }
    const int code = partitionCode(record.sourcePath);
    // Code 10 stands for no known partition and must be caught before the code serves as an index.
    if (code == 10)
    {
        writeLog(QStringLiteral("\t\tunknown destination partition for link ") + record.sourcePath);
        return false;
    }
    installerState().writeRequest[std::size_t(code)] = 1;
    return true;
}

bool LinkChunk::countBytes(const ExtractInfo& info)
{
    installerState().bytesToProcess += info.payloadSize;
    return true;
}

} // namespace Quorvane
