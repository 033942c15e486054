#include "installer/TarChunk.h"

#include "installer/ErrorReport.h"
#include "installer/InstallRoot.h"
#include "installer/InstallerServices.h"
#include "installer/InstallerSettings.h"
#include "installer/LinkChunk.h"
#include "installer/TarX.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quorvane
{
namespace
{

const QString kIndent16(16, QLatin1Char(' '));

// Hands a regular file inside an open directory, opened for reading with the
// extra open flags, to `read`; false for anything but a regular file.
template <typename Read> bool readRegularAt(int directory, const QString& name, int flags, Read read)
{
    const UniqueFd fd(
        ::openat(directory, QFile::encodeName(name).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | flags));
    struct stat info
    {
    };
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    QFile file;
    if (!file.open(fd.get(), QIODevice::ReadOnly))
        return false;
    read(file);
    return true;
}

// A regular file inside an open directory, never through a link; the
// contents, or false.
bool readListAt(int directory, const QString& name, QByteArray& contents)
{
    return readRegularAt(directory, name, O_NOFOLLOW, [&](QFile& file) { contents = file.readAll(); });
}

// The listing `tart` extracted into the temporary folder; false, and said in
// the log, when it cannot be read.
bool readExtractedListing(const QString& temporary, const QString& tart, QByteArray& contents)
{
    const UniqueFd directory(
        ::open(QFile::encodeName(temporary).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.valid() && readListAt(directory.get(), tart, contents))
        return true;
    writeLog(QStringLiteral("        can't open extracted *_tart file '") + temporary + QLatin1Char('/') +
             tart + QStringLiteral("'."));
    return false;
}

QStringList listLines(const QByteArray& contents)
{
    QStringList lines;
    for (QByteArray line : contents.split('\n'))
    {
        if (line.endsWith('\r'))
            line.chop(1);
        lines.append(QString::fromLocal8Bit(line));
    }
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The MD5 of a file named relative to an open directory; no "..", no
// absolute names, nothing but regular files.
bool digestAt(int directory, const QString& name, QByteArray& digest)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) ||
        name.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        return false;
    return readRegularAt(directory, name, 0, [&](QFile& file) { digest = md5Of(file, file.size()).toHex(); });
}

void logTarErrors(TarX& tar)
{
    QStringList errors;
    tar.takeErrors(errors);
    writeLog(QStringLiteral("            tar streaming extract error(s):"));
    for (const QString& error : errors)
        writeLog(kIndent16 + error);
}

} // namespace

TarChunk::TarChunk() : Chunk(TAR) {}

TarChunk::TarChunk(InstallProgressNotifier* notifier) : Chunk(TAR, notifier) {}

QString TarChunk::baseName(const QString& destination)
{
    QString name = QFileInfo(destination).fileName();
    for (const char* ending : {".tar", ".tar.bz2", ".tar.gz"})
    {
        if (name.endsWith(QLatin1String(ending)))
        {
            name.remove(QLatin1String(ending));
            break;
        }
    }
    return name;
}

QStringList TarChunk::splitListing(const QString& line)
{
    QStringList fields;
    int i = 0;
    const auto skipBlanks = [&]
    {
        while (i < line.size() && line[i].isSpace())
            ++i;
    };
    for (int field = 0; field < 5; ++field)
    {
        skipBlanks();
        const int start = i;
        while (i < line.size() && !line[i].isSpace())
            ++i;
        if (i == start)
            return fields;
        fields.append(line.mid(start, i - start));
    }
    skipBlanks();
    const QString rest = line.mid(i);
    if (rest.isEmpty())
        return fields;
    const int arrow = fields[0].startsWith(QLatin1Char('l')) ? rest.indexOf(QLatin1String(" -> ")) : -1;
    if (arrow < 0)
    {
        fields.append(rest);
        return fields;
    }
    fields << rest.left(arrow) << QStringLiteral("->") << rest.mid(arrow + 4);
    return fields;
}

bool TarChunk::save(CompositeFile& file)
{
    for (const AttributeRecord& record : mRecords)
    {
        QString destination = record.destinationPath;
        if (!destination.startsWith(QLatin1Char('/')))
            destination.prepend(QLatin1Char('/'));
        const qint64 start = file.pos();
        if (!writeHeader(file, 16))
            return false;
        const qint64 archiveSize = fileSize(record.sourcePath);
        qint64 written = writeFileDigest(file, record.sourcePath);
        if (archiveSize >= 4294967296LL)
        {
            reportError(306, QStringLiteral("chunk data too big."));
            return false;
        }
        char fields[6];
        qToLittleEndian(quint32(archiveSize), fields);
        qToLittleEndian(quint16(record.conditionId), fields + 4);
        written += file.write(fields, 6);
        written += writeString(file, destination);
        const qint64 data = writeData(file, record.sourcePath, CompressionNone, CipherNone);
        if (data < 0)
            return false;
        const qint64 end = file.pos();
        if (!file.seek(start) || !writeHeader(file, written + data) || !file.seek(end) || !writePadding(file))
            return false;
    }
    return true;
}

bool TarChunk::verifyItems(QList<ErrorItem>& errors)
{
    bool ok = true;
    for (AttributeRecord& record : mRecords)
    {
        AttributeRecord copy = record;
        if (validateAttributes(copy, errors, kTarCheckMask, processPackageType()))
            record = copy;
        else
            ok = false;
    }
    return ok;
}

bool TarChunk::verifyConditions(const QList<int>& scriptConditionIds, QList<ErrorItem>& errors)
{
    return checkScriptConditions(scriptConditionIds, mRecords, errors);
}

bool TarChunk::readFields(CompositeFile& file, const ExtractInfo& info, Fields& fields)
{
    setSize(quint32(info.payloadSize));
    PayloadWindow window(file, info.payloadSize);
    char digest[16];
    char head[6];
    if (!window.fits() || !readDigest(window, digest) || !window.readExact(head, 6))
        return false;
    fields.condition = qint16(qFromLittleEndian<quint16>(head + 4));
    if (window.readString(fields.destination) < 0)
        return false;
    fields.archiveOffset = file.pos();
    fields.archiveLength = window.remaining();
    return true;
}

bool TarChunk::finishChunk(CompositeFile& file, const Fields& fields)
{
    return file.seek(fields.archiveOffset + fields.archiveLength) && skipPadding(file, size());
}

bool TarChunk::markPartitions(CompositeFile& file, const ExtractInfo& info)
{
    Fields fields;
    if (!readFields(file, info, fields))
        return false;
    if (isConditionSatisfied(fields.condition))
    {
        const int code = partitionCode(fields.destination);
        if (code == 10)
            writeLog(QStringLiteral("\t\tunknown destination partition for tar ") + fields.destination);
        else
            installerState().writeRequest[std::size_t(code)] = 1;
    }
    return finishChunk(file, fields);
}

bool TarChunk::extractLists(CompositeFile& file, const Fields& fields, const QStringList& names,
                            const char* what)
{
    QStringList patterns;
    for (const QString& name : names)
    {
        patterns.append(QStringLiteral("./") + name);
        QFile::remove(temporaryRootPath() + QLatin1Char('/') + name);
    }
    TarX tar(&file, fields.archiveOffset, quint32(fields.archiveLength), nullptr);
    if (fields.archiveLength > 0xFFFFFFFFLL || tar.extract(temporaryRootPath(), patterns) != 0)
    {
        writeLog(QStringLiteral("        error extracting ") + QLatin1String(what) +
                 QStringLiteral(" file."));
        reportError(412,
                    QStringLiteral("error extracting ") + QLatin1String(what) + QStringLiteral(" file."));
        logTarErrors(tar);
        return false;
    }
    return true;
}

bool TarChunk::countBytes(CompositeFile& file, const ExtractInfo& info)
{
    Fields fields;
    if (!readFields(file, info, fields))
        return false;
    const QString base = baseName(fields.destination);
    const QString tart = base + QStringLiteral("_tart");
    const QString md5 = base + QStringLiteral("_md5");
    const QString temporary = temporaryRootPath();
    const QString tartPath = temporary + QLatin1Char('/') + tart;
    const QString md5Path = temporary + QLatin1Char('/') + md5;
    writeLog(QStringLiteral("    extracting '") + tart + QStringLiteral(" and") + md5 +
             QStringLiteral("' from tar file '") + QFileInfo(fields.destination).fileName() +
             QStringLiteral("'..."));
    const auto done = [&](bool ok)
    {
        QFile::remove(tartPath);
        QFile::remove(md5Path);
        return ok;
    };
    if (!extractLists(file, fields, {tart, md5}, "*_tart"))
        return done(false);
    qint64 total = QFileInfo(md5Path).size() + QFileInfo(tartPath).size();
    QByteArray contents;
    if (!readExtractedListing(temporary, tart, contents))
        return done(false);
    for (const QString& line : listLines(contents))
    {
        const QStringList parts = splitListing(line);
        if (parts.size() < 6)
        {
            writeLog(QStringLiteral("   invalid string read form '") + tartPath + QStringLiteral("': ") +
                     line);
            return done(false);
        }
        if (parts[0].startsWith(QLatin1Char('-')))
            total += std::max<qint64>(0, parts[2].toLongLong());
    }
    installerState().bytesToProcess += total;
    AttributeRecord record;
    record.destinationPath = fields.destination;
    record.onExt3 = fields.destination.startsWith(QLatin1String("/rootfs"));
    record.byteCount = total;
    mRecords.append(record);
    return done(finishChunk(file, fields));
}

bool TarChunk::requiredSpace(CompositeFile& file, const ExtractInfo& info)
{
    Fields fields;
    if (!readFields(file, info, fields))
        return false;
    if (!isConditionSatisfied(fields.condition))
        return finishChunk(file, fields);
    const int code = partitionCode(fields.destination);
    if (code == 10)
        return false;
    const QString tart = baseName(fields.destination) + QStringLiteral("_tart");
    const QString temporary = temporaryRootPath();
    const QString tartPath = temporary + QLatin1Char('/') + tart;
    const auto done = [&](bool ok)
    {
        QFile::remove(tartPath);
        return ok;
    };
    writeLog(QStringLiteral("    extracting '") + tart + QStringLiteral("' from tar file '") +
             QFileInfo(fields.destination).fileName() + QStringLiteral("'..."));
    if (!extractLists(file, fields, {tart}, "*_tart"))
        return done(false);
    QByteArray contents;
    if (!readExtractedListing(temporary, tart, contents))
        return done(false);
    const QString extraction = mountRootPath() + QFileInfo(fields.destination).path();
    for (const QString& line : listLines(contents))
    {
        const QStringList parts = splitListing(line);
        if (parts.size() < 6)
        {
            writeLog(QStringLiteral("   invalid string read form '") + tartPath + QStringLiteral("': ") +
                     line);
            return done(false);
        }
        const qint64 size = parts[2].toLongLong();
        if (!parts[0].startsWith(QLatin1Char('-')) || size == 0)
            continue;
        const QString& name = parts[5];
        writeLog(QStringLiteral("        file '") + name + QStringLiteral("': required size: ") +
                 QString::number(size) + QStringLiteral(" bytes."));
        const QFileInfo existing(extraction + name.mid(std::max(0, int(name.indexOf(QLatin1Char('/'))))));
        qint64 requirement = size;
        if (existing.exists())
        {
            writeLog(QStringLiteral("            existing file size: ") + QString::number(existing.size()) +
                     QStringLiteral(" bytes."));
            requirement -= existing.size();
        }
        installerState().requiredSpace[std::size_t(code)] += requirement;
        writeLog(QStringLiteral("            effective required size: ") + QString::number(requirement) +
                 QStringLiteral(" bytes."));
    }
    return done(finishChunk(file, fields));
}

bool TarChunk::extract(CompositeFile& file, ExtractInfo& info)
{
    Fields fields;
    if (!readFields(file, info, fields))
        return false;
    if (!isConditionSatisfied(fields.condition))
    {
        writeLog(QStringLiteral("        condition [") + QString::number(fields.condition) +
                 QStringLiteral("] not satisfied for tar creation: '") + fields.destination +
                 QStringLiteral("'."));
        if (!finishChunk(file, fields))
            return false;
        for (const AttributeRecord& record : mRecords)
        {
            if (record.destinationPath == fields.destination)
            {
                reportProgress(record.byteCount);
                return true;
            }
        }
        // Without a counting pass there is nothing to report.
        return mRecords.isEmpty();
    }
    if (!install(file, fields, info.dateTimeMode))
        return false;
    return skipPadding(file, size());
}

bool TarChunk::install(CompositeFile& file, const Fields& fields, unsigned dateTimeMode)
{
    const QString directoryPath = mountRootPath() + QFileInfo(fields.destination).path();
    writeLog(QStringLiteral("    checking extraction destination directory '") + directoryPath +
             QLatin1Char('\''));
    QStringList components;
    UniqueFd directory;
    if (InstallRoot::splitEntryPath(fields.destination, components) && components.size() > 1)
    {
        components.removeLast();
        directory = InstallRoot::openDirectory(components, false);
    }
    if (!directory.valid())
    {
        writeLog(QStringLiteral("        invalid destination directory for tar: '") + fields.destination +
                 QLatin1Char('\''));
        file.seek(fields.archiveOffset + fields.archiveLength);
        return false;
    }
    writeLog(QStringLiteral("    dearchiving '") + fields.destination +
             QStringLiteral(" and installing in '") + directoryPath + QLatin1Char('\''));
    TarX tar(&file, fields.archiveOffset, quint32(fields.archiveLength), notifier());
    // The digests are taken while the data goes to the disk, so the check
    // below reads no file a second time.
    tar.setCollectDigests(true);
    if (fields.archiveLength > 0xFFFFFFFFLL || tar.extract(directoryPath, {}, directory.get()) != 0)
    {
        writeLog(QStringLiteral("       error extracting tar file."));
        reportError(412, QStringLiteral("error extracting tar file."));
        logTarErrors(tar);
        return false;
    }
    const QString base = baseName(fields.destination);
    writeLog(QStringLiteral("        verifying md5 checksum for each extracted file..."));
    if (!verifyChecksums(directory.get(), directoryPath, base + QStringLiteral("_md5"), tar.digests()))
        return false;
    if (!verifyElements(directory.get(), directoryPath, base + QStringLiteral("_tart"), dateTimeMode))
        return false;

    struct stat info
    {
    };
    if (::fstatat(directory.get(), "post_tar.sh", &info, AT_SYMLINK_NOFOLLOW) == 0)
    {
        const QString script = directoryPath + QStringLiteral("/post_tar.sh");
        writeLog(QStringLiteral("        executing post_tar.sh script..."));
        QString output, errorOutput;
        // A link could hand the shell any file of the system.
        const int result = S_ISREG(info.st_mode) ? runProcess(installerSettings().shellProgram, {script},
                                                              directoryPath, output, errorOutput)
                                                 : -1;
        if (result != 0)
        {
            writeLog(QStringLiteral("error executing post tar extraction script: post_tar.sh."));
            reportError(412, QStringLiteral("error executing post tar extraction script: post_tar.sh"));
            logProcessOutput(errorOutput, true);
            return false;
        }
        ::unlinkat(directory.get(), "post_tar.sh", 0);
    }
    writeLog(QStringLiteral("        completed successfully."));
    return true;
}

bool TarChunk::verifyChecksums(int directory, const QString& directoryPath, const QString& listName,
                               const QHash<QString, QByteArray>& extracted)
{
    const QString listPath = directoryPath + QLatin1Char('/') + listName;
    QByteArray contents;
    const bool present = readListAt(directory, listName, contents);
    ::unlinkat(directory, QFile::encodeName(listName).constData(), 0);
    if (!present)
    {
        writeLog(QStringLiteral("        ") + listPath + QStringLiteral(" does not exist."));
        reportError(413, QStringLiteral("can't find tar *_md5 list file."));
        return false;
    }
    // The list is checked here rather than by md5sum, with md5sum's lines,
    // so the archive cannot steer which files get read.
    QStringList output;
    QString errorOutput;
    int checked = 0;
    bool ok = true;
    for (const QString& line : listLines(contents))
    {
        if (line.isEmpty())
            continue;
        const QString digest = line.left(32).toLower();
        const bool wellFormed = line.size() > 34 && line[32] == QLatin1Char(' ') &&
                                (line[33] == QLatin1Char(' ') || line[33] == QLatin1Char('*')) &&
                                QByteArray::fromHex(digest.toLatin1()).toHex() == digest.toLatin1();
        if (!wellFormed)
        {
            errorOutput += QStringLiteral("improperly formatted checksum line: ") + line + QLatin1Char('\n');
            continue;
        }
        ++checked;
        const QString name = line.mid(34);
        QByteArray actual;
        const auto known = extracted.constFind(TarX::digestKey(name));
        const bool read = known != extracted.constEnd() ? (actual = known.value(), true)
                                                        : digestAt(directory, name, actual);
        if (!read)
        {
            output.append(name + QStringLiteral(": FAILED open or read"));
            ok = false;
        }
        else if (actual != digest.toLatin1())
        {
            output.append(name + QStringLiteral(": FAILED"));
            ok = false;
        }
        else
        {
            output.append(name + QStringLiteral(": OK"));
        }
    }
    if (checked == 0)
    {
        errorOutput += listPath + QStringLiteral(": no properly formatted MD5 checksum lines found\n");
        ok = false;
    }
    if (ok)
    {
        writeLog(QStringLiteral("            all MD5 files verified."));
        return true;
    }
    writeLog(QStringLiteral("        error verifiyng md5 files."));
    reportError(412, QStringLiteral("error verifiyng md5 files."));
    logProcessOutput(errorOutput, true);
    writeLog(QStringLiteral("            process output:"));
    for (const QString& line : output)
    {
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            writeLog(QStringLiteral("                invalid *_md5 string format: ") + line);
        else if (!line.mid(colon + 1).trimmed().contains(QLatin1String("OK")))
            writeLog(kIndent16 + line);
    }
    return false;
}

bool TarChunk::verifyElements(int directory, const QString& directoryPath, const QString& listName,
                              unsigned dateTimeMode)
{
    const QString listPath = directoryPath + QLatin1Char('/') + listName;
    writeLog(QStringLiteral("        verifying tar elements sucessfully creation..."));
    QByteArray contents;
    if (!readListAt(directory, listName, contents))
    {
        writeLog(QStringLiteral("            can't open '") + listPath + QStringLiteral("'."));
        reportError(413, QStringLiteral("can't open *_tart list file."));
        return false;
    }
    QString date, time;
    if (dateTimeMode == 0)
    {
        const QDateTime now = QDateTime::currentDateTime();
        date = now.toString(QStringLiteral("MM/dd/yyyy"));
        time = now.toString(QStringLiteral("hh:mm"));
    }
    else if (dateTimeMode == 1)
    {
        date = headerTexts().value(2);
        time = headerTexts().value(3);
    }
    bool failed = false;
    for (const QString& line : listLines(contents))
    {
        const QStringList parts = splitListing(line);
        if (parts.size() < 6)
        {
            writeLog(QStringLiteral("            invalid string read form '") + listPath +
                     QStringLiteral("': ") + line);
            failed = true;
            continue;
        }
        QString name = parts[5];
        if (name == QLatin1String("./"))
            continue;
        if (name.startsWith(QLatin1Char('.')))
            name.remove(0, 1);
        const QString path = directoryPath + name;
        const QChar type = parts[0].isEmpty() ? QChar() : parts[0][0];
        if (type == QLatin1Char('d') && !QFileInfo(path).isDir())
        {
            writeLog(QStringLiteral("            ERROR: dir '") + path + QStringLiteral("' doesn't exist."));
            failed = true;
        }
        else if (type == QLatin1Char('-') && !QFileInfo::exists(path))
        {
            writeLog(QStringLiteral("            ERROR: file '") + path + QStringLiteral("' doesn't exist."));
            failed = true;
        }
        else if (type == QLatin1Char('l'))
        {
            const QString expected =
                parts.size() == 8
                    ? QDir::cleanPath(QDir(QFileInfo(path).absolutePath()).absoluteFilePath(parts[7]))
                    : QString();
            if (!verifyLink(path, expected, 0))
                failed = true;
        }
        if (failed || dateTimeMode > 1)
            continue;
        // Dates are set only along paths without links, so an entry cannot
        // reach a file outside the tree through a link the archive made.
        QStringList components = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (components.isEmpty())
            continue;
        const QString last = components.takeLast();
        const UniqueFd parent = InstallRoot::openDirectoryFrom(directory, components, false);
        if (parent.valid() && InstallRoot::isPlainName(last))
            setDateTimeAt(parent.get(), last, path, date, time);
    }
    ::unlinkat(directory, QFile::encodeName(listName).constData(), 0);
    return !failed;
}

} // namespace Quorvane
