#include "installer/FileChunk.h"

#include "installer/InstallRoot.h"
#include "installer/InstallerServices.h"
#include "installer/InstallerSettings.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QtEndian>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Quorvane
{
namespace
{

QByteArray digestOfFd(int fd)
{
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Md5);
    std::vector<char> buffer(1 << 20);
    for (;;)
    {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return QByteArray();
        if (n == 0)
            break;
        hash.addData(buffer.data(), int(n));
    }
    return hash.result();
}

// A fresh name beside the destination, so the old file stays until the new
// one is complete and checked.
UniqueFd createTemporary(int directory, const QString& name, QByteArray& temporaryName)
{
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        temporaryName =
            QFile::encodeName(QLatin1Char('.') + name.left(200) + QStringLiteral(".qxr") +
                              QString::number(::getpid()) + QLatin1Char('-') + QString::number(++counter));
        const int fd = ::openat(directory, temporaryName.constData(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST)
            return UniqueFd(fd);
    }
    return UniqueFd();
}

} // namespace

FileChunk::FileChunk() : Chunk(FILE) {}

FileChunk::FileChunk(InstallProgressNotifier* notifier) : Chunk(FILE, notifier) {}

bool FileChunk::save(CompositeFile& file)
{
    for (const AttributeRecord& record : mRecords)
        if (!saveItem(file, record))
            return false;
    return true;
}

bool FileChunk::saveItem(CompositeFile& file, const AttributeRecord& record)
{
    QString content = record.sourcePath;
    const QFileInfo source(record.sourcePath);
    if (record.dos2unix)
    {
        content = temporaryFilePath(source.fileName(), QStringLiteral(".tmp"));
        Dos2UnixOptions options = sharedDos2UnixOptions();
        if (convertNewFile(QFile::encodeName(record.sourcePath).constData(),
                           QFile::encodeName(content).constData(), options) != 0)
            return false;
    }
    const auto cleanUp = [&]
    {
        if (record.dos2unix)
            QFile::remove(content);
    };
    const qint64 contentSize = fileSize(content);
    const QDateTime modified = source.lastModified();
    QString destination = record.destinationPath;
    if (!destination.startsWith(QLatin1Char('/')))
        destination.prepend(QLatin1Char('/'));

    const qint64 start = file.pos();
    if (!writeHeader(file, 16))
    {
        cleanUp();
        return false;
    }
    const AttributeBytes bytes = record.attributeBytes();
    char sizeField[4];
    qToLittleEndian(quint32(contentSize & 0xFFFFFFFF), sizeField);
    const char codes = char(((record.encryption % 16) << 4) | (record.compression % 16));
    qint64 written = writeFileDigest(file, content);
    written += file.write(reinterpret_cast<const char*>(bytes.data()), 8);
    written += file.write(sizeField, 4);
    written += file.write(&codes, 1);
    written += writeString(file, destination);
    written += writeString(file, modified.toString(QStringLiteral("MM/dd/yyyy")));
    written += writeString(file, modified.toString(QStringLiteral("hh:mm")));
    const qint64 data = writeData(file, content, record.compression % 16, record.encryption % 16);
    cleanUp();
    if (data < 0)
        return false;
    const qint64 end = file.pos();
    if (!file.seek(start) || !writeHeader(file, written + data) || !file.seek(end))
        return false;
    return writePadding(file);
}

bool FileChunk::verifyItems(QList<ErrorItem>& errors)
{
    bool ok = true;
    for (AttributeRecord& record : mRecords)
    {
        AttributeRecord copy = record;
        if (validateAttributes(copy, errors, kFileCheckMask, processPackageType()))
            record = copy;
        else
            ok = false;
    }
    return ok;
}

bool FileChunk::verifyConditions(const QList<int>& scriptConditionIds, QList<ErrorItem>& errors)
{
    return checkScriptConditions(scriptConditionIds, mRecords, errors);
}

bool FileChunk::readFields(PayloadWindow& window, Fields& fields)
{
    char sizeField[4];
    if (!window.fits() || !readDigest(window, fields.digest) ||
        !window.readExact(fields.attributes.data(), 8) || !window.readExact(sizeField, 4) ||
        !window.readExact(&fields.codes, 1))
        return false;
    fields.contentSize = qFromLittleEndian<quint32>(sizeField);
    const int destination = window.readString(fields.destination);
    const int date = destination < 0 ? -1 : window.readString(fields.date);
    const int time = date < 0 ? -1 : window.readString(fields.time);
    if (time < 0)
        return false;
    fields.dataLength = window.remaining();
    return true;
}

bool FileChunk::peekFields(CompositeFile& file, const ExtractInfo& info, Fields& fields)
{
    const qint64 start = file.pos();
    PayloadWindow window(file, info.payloadSize);
    const bool ok = readFields(window, fields);
    file.seek(start);
    return ok;
}

bool FileChunk::extract(CompositeFile& file, ExtractInfo& info)
{
    setSize(quint32(info.payloadSize));
    PayloadWindow window(file, info.payloadSize);
    Fields fields;
    if (!readFields(window, fields))
        return false;
    const qint16 condition = qint16(attributeWord(fields.attributes, 6));
    if (!isConditionSatisfied(condition))
    {
        writeLog(QStringLiteral("        condition [") + QString::number(condition) +
                 QStringLiteral("] not satisfied for file creation: '") + fields.destination +
                 QStringLiteral("'."));
        window.skip(fields.dataLength);
        reportProgress(fields.contentSize);
        return window.finish();
    }
    const QString installed = mountRootPath() + fields.destination;
    writeLog(QStringLiteral("    installing '") + installed + QLatin1Char('\''));
    if (!install(window, fields, installed, info.dateTimeMode))
        return false;
    writeLog(QStringLiteral("    completed successfully."));
    return window.finish();
}

bool FileChunk::install(PayloadWindow& window, const Fields& fields, const QString& installed,
                        unsigned dateTimeMode)
{
    QStringList components;
    UniqueFd directory;
    if (InstallRoot::splitEntryPath(fields.destination, components) && components.size() > 1)
    {
        const QString name = components.takeLast();
        directory = InstallRoot::openDirectory(components, false);
        components.append(name);
    }
    if (!directory.valid())
    {
        writeLog(QStringLiteral("        Invalid destination directory for file: '") + installed +
                 QLatin1Char('\''));
        return false;
    }
    const QByteArray name = QFile::encodeName(components.last());
    QByteArray temporaryName;
    UniqueFd output = createTemporary(directory.get(), components.last(), temporaryName);
    const bool ext3 = fields.destination.startsWith(QLatin1String("/rootfs"));
    const auto fail = [&](const char* message)
    {
        writeLog(QLatin1String(message) + installed + QLatin1Char('\''));
        if (output.valid())
            ::unlinkat(directory.get(), temporaryName.constData(), 0);
        return false;
    };
    if (!output.valid() || !readDataTo(window, fields.dataLength, output.get(), installed,
                                       fields.codes & 0x0F, fields.codes >> 4))
        return fail("        File extraction failed on file: '");
    if (digestOfFd(output.get()) != QByteArray(fields.digest, 16))
        return fail("        MD5 verify failed on file: '");
    if (!setAttributes(output.get(), fields.attributes, ext3))
        return fail("        Failure setting attributes on file: '");
    // rename(2) replaces a link at the name rather than writing through it.
    if (::renameat(directory.get(), temporaryName.constData(), directory.get(), name.constData()) != 0)
        return fail("        File extraction failed on file: '");
    output.reset();
    if (dateTimeMode == 1)
        setDateTime(installed, headerTexts().value(2), headerTexts().value(3));
    else if (dateTimeMode == 2)
        setDateTime(installed, fields.date, fields.time);
    return true;
}

bool FileChunk::markPartitions(CompositeFile& file, const ExtractInfo& info)
{
    Fields fields;
    if (!peekFields(file, info, fields))
        return false;
    if (!isConditionSatisfied(qint16(attributeWord(fields.attributes, 6))))
        return true;
    const int code = partitionCode(fields.destination);
    if (code == 10)
    {
        writeLog(QStringLiteral("\t\tunknown destination partition for file ") + fields.destination);
        return false;
    }
    installerState().writeRequest[std::size_t(code)] = 1;
    return true;
}

bool FileChunk::countBytes(CompositeFile& file, const ExtractInfo& info)
{
    Fields fields;
    if (peekFields(file, info, fields))
        installerState().bytesToProcess += fields.contentSize;
    return true;
}

bool FileChunk::requiredSpace(CompositeFile& file, const ExtractInfo& info)
{
    Fields fields;
    if (!peekFields(file, info, fields))
        return false;
    if (!isConditionSatisfied(qint16(attributeWord(fields.attributes, 6))))
        return true;
    const int code = partitionCode(fields.destination);
    if (code == 10)
        return false;
    const QString existing = mountRootPath() + fields.destination;
    qint64 requirement = fields.contentSize;
    writeLog(QStringLiteral("    file '") + existing + QStringLiteral("': required size: ") +
             QString::number(fields.contentSize) + QStringLiteral(" bytes."));
    const QFileInfo present(existing);
    if (present.exists())
    {
        writeLog(QStringLiteral("        existing file size: ") + QString::number(present.size()) +
                 QStringLiteral(" bytes."));
        requirement -= present.size();
    }
    installerState().requiredSpace[std::size_t(code)] += requirement;
    writeLog(QStringLiteral("        effective required size: ") + QString::number(requirement) +
             QStringLiteral(" bytes."));
    return true;
}

} // namespace Quorvane
