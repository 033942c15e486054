#include "installer/ScriptChunk.h"

#include "installer/Dos2Unix.h"
#include "installer/ErrorReport.h"
#include "installer/InstallRoot.h"
#include "installer/InstallerServices.h"
#include "installer/InstallerSettings.h"

#include <QFileInfo>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace Quorvane
{

ScriptChunk::ScriptChunk() : Chunk(SCRIPT) {}

ScriptChunk::ScriptChunk(InstallProgressNotifier* notifier) : Chunk(SCRIPT, notifier) {}

bool ScriptChunk::save(CompositeFile& file)
{
    for (const ScriptRecord& record : mRecords)
        if (!saveScript(file, record))
            return false;
    return true;
}

bool ScriptChunk::saveScript(CompositeFile& file, const ScriptRecord& record)
{
    const QString name = QFileInfo(record.path).fileName();
    const QString converted = temporaryFilePath(name, QStringLiteral(".tmp"));
    Dos2UnixOptions options = sharedDos2UnixOptions();
    if (convertNewFile(QFile::encodeName(record.path).constData(), QFile::encodeName(converted).constData(),
                       options) != 0)
        return false;
    const qint64 start = file.pos();
    if (!writeHeader(file, 16))
    {
        QFile::remove(converted);
        return false;
    }
    char id[2];
    qToLittleEndian(quint16(record.conditionId & 0xFFFF), id);
    const int digest = writeFileDigest(file, converted);
    const bool idWritten = file.write(id, 2) == 2;
    const int nameBytes = writeString(file, name);
    const qint64 data = writeData(file, converted, CompressionNone, CipherNone);
    QFile::remove(converted);
    if (digest != 16 || !idWritten || nameBytes == 0 || data < 0)
        return false;
    const qint64 end = file.pos();
    if (!file.seek(start) || !writeHeader(file, 16 + 2 + nameBytes + data) || !file.seek(end))
        return false;
    return writePadding(file);
}

bool ScriptChunk::verifyItems(QList<ErrorItem>& errors)
{
    bool ok = true;
    QStringList mandatory{QStringLiteral("pre.sh"), QStringLiteral("clean.sh"), QStringLiteral("post.sh")};
    for (ScriptRecord& record : mRecords)
    {
        const QFileInfo info(record.path);
        if (!info.exists())
        {
            errors.append(
                {214, QStringLiteral("script: '") + record.path + QStringLiteral("' does not exist")});
            ok = false;
            continue;
        }
        if (!info.isFile())
        {
            errors.append(
                {215, QStringLiteral("script: '") + record.path + QStringLiteral("' is not a file")});
            ok = false;
            continue;
        }
        if (!record.conditionText.isEmpty())
        {
            bool number = false;
            const int id = record.conditionText.toInt(&number, 10);
            const QString prefix = QStringLiteral("script: '") + record.path + QStringLiteral("' - cond: '") +
                                   record.conditionText + QLatin1Char('\'');
            if (!number)
            {
                errors.append({210, prefix + QStringLiteral(" invalid")});
                ok = false;
                continue;
            }
            if (!addConditionId(id))
            {
                errors.append({211, prefix + QStringLiteral(" already defined")});
                ok = false;
                continue;
            }
            record.conditionId = id & 0xFFFF;
        }
        mandatory.removeAll(info.fileName().toLower());
    }
    if (processPackageType() == 2)
    {
        for (const QString& name : mandatory)
        {
            errors.append({212, QStringLiteral("missing mandatory script: '") + name + QLatin1Char('\'')});
            ok = false;
        }
    }
    return ok;
}

bool ScriptChunk::extract(CompositeFile& file, ExtractInfo& info)
{
    setSize(quint32(info.payloadSize));
    PayloadWindow window(file, info.payloadSize);
    char digest[16];
    char id[2];
    QString name;
    if (!window.fits() || !readDigest(window, digest) || !window.readExact(id, 2))
        return false;
    const int nameBytes = window.readString(name);
    if (nameBytes < 0)
        return false;
    // The name decides where the script lands: it must stay a bare name.
    if (!InstallRoot::isPlainName(name))
    {
        writeLog(QStringLiteral("   invalid script name '") + name + QLatin1Char('\''));
        return false;
    }
    const QString path = info.path + QLatin1Char('/') + name;
    writeLog(QStringLiteral("   extracting script ") + name);
    const qint64 byteCount = info.payloadSize - 16 - 2 - nameBytes;
    if (!readData(window, byteCount, path, CompressionNone, CipherNone))
    {
        writeLog(QStringLiteral("   error occurred extracting script."));
        return false;
    }
    if (!verifyFileDigest(digest, path))
    {
        writeLog(QStringLiteral("   error occurred verifying script integrity."));
        return false;
    }
    if (::chmod(QFile::encodeName(path).constData(), 0744) != 0)
    {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        writeLog(QStringLiteral("   error occurred changing script permissions."));
        reportError(412, QString());
        logProcessOutput(reason, true);
        return false;
    }
    window.finish();
    mRecords.append({path, QString(), int(qFromLittleEndian<quint16>(id)), byteCount});
    writeLog(QStringLiteral("        extracted."));
    return true;
}

bool ScriptChunk::countBytes(CompositeFile& file, const ExtractInfo& info)
{
    const qint64 start = file.pos();
    PayloadWindow window(file, info.payloadSize);
    QString name;
    char id[2];
    if (window.skip(16) && window.readExact(id, 2))
    {
        const int nameBytes = window.readString(name);
        if (nameBytes > 0)
            installerState().bytesToProcess += 2 * std::max<qint64>(0, info.payloadSize - 18 - nameBytes);
    }
    file.seek(start);
    return true;
}

bool ScriptChunk::hasScript(const QString& name) const
{
    for (const ScriptRecord& record : mRecords)
        if (QFileInfo(record.path).fileName() == name)
            return true;
    return false;
}

bool ScriptChunk::addConditionId(int id)
{
    if (mConditionIds.contains(id))
        return false;
    mConditionIds.append(id);
    return true;
}

const ScriptRecord* ScriptChunk::findRecord(const QString& path) const
{
    for (const ScriptRecord& record : mRecords)
        if (record.path == path)
            return &record;
    return nullptr;
}

bool ScriptChunk::run(const QString& directory, const QString& name, const QStringList& arguments,
                      bool logging, QString& output, QString& errorOutput)
{
    QString command = name;
    for (const QString& argument : arguments)
        command += QLatin1Char(' ') + argument;
    if (logging)
        writeLog(QStringLiteral("Executing script '") + command + QStringLiteral("'..."));
    // Only scripts this package extracted run, each as the shell's script
    // argument: nothing from the package is ever parsed as a command line.
    const ScriptRecord* record = findRecord(directory + name);
    if (!record)
        return false;
    const int result = runProcess(installerSettings().shellProgram, QStringList{record->path} + arguments,
                                  QString(), output, errorOutput);
    if (logging)
        logProcessOutput(output, false);
    reportProgress(record->size);
    return result == 0;
}

bool ScriptChunk::runScript(const QString& directory, const QString& name, const QStringList& arguments)
{
    QString output, errorOutput;
    return run(directory, name, arguments, true, output, errorOutput);
}

bool ScriptChunk::runScriptCapturing(const QString& directory, const QString& name,
                                     const QStringList& arguments, QString& output, QString& errorOutput)
{
    return run(directory, name, arguments, false, output, errorOutput);
}

} // namespace Quorvane
