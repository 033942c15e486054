#include "installer/DirChunk.h"

#include "installer/InstallRoot.h"
#include "installer/InstallerServices.h"
#include "installer/InstallerSettings.h"

#include <QDateTime>

namespace Quorvane
{

DirChunk::DirChunk() : Chunk(DIR) {}

DirChunk::DirChunk(InstallProgressNotifier* notifier) : Chunk(DIR, notifier) {}

void applyDateTimeMode(const QString& installedPath, unsigned dateTimeMode)
{
    if (dateTimeMode == 0)
    {
        const QDateTime now = QDateTime::currentDateTime();
        setDateTime(installedPath, now.toString(QStringLiteral("MM/dd/yyyy")),
                    now.toString(QStringLiteral("hh:mm")));
    }
    else if (dateTimeMode == 1)
    {
        setDateTime(installedPath, headerTexts().value(2), headerTexts().value(3));
    }
}

bool DirChunk::save(CompositeFile& file)
{
    for (const AttributeRecord& record : mRecords)
    {
        QString path = record.destinationPath;
        if (!path.startsWith(QLatin1Char('/')))
            path.prepend(QLatin1Char('/'));
        if (!writeHeader(file, path.size() + 9))
            return false;
        const AttributeBytes bytes = record.attributeBytes();
        qint64 written = file.write(reinterpret_cast<const char*>(bytes.data()), 8);
        written += writeString(file, path);
        if (written != path.size() + 9 || !writePadding(file))
            return false;
    }
    return true;
}

bool DirChunk::verifyItems(QList<ErrorItem>& errors)
{
    bool ok = true;
    for (AttributeRecord& record : mRecords)
    {
        AttributeRecord copy = record;
        if (validateAttributes(copy, errors, kDirectoryCheckMask, processPackageType()))
            record = copy;
        else
            ok = false;
    }
    return ok;
}

bool DirChunk::verifyConditions(const QList<int>& scriptConditionIds, QList<ErrorItem>& errors)
{
    return checkScriptConditions(scriptConditionIds, mRecords, errors);
}

bool DirChunk::readRecord(CompositeFile& file, const ExtractInfo& info, AttributeRecord& record)
{
    setSize(quint32(info.payloadSize));
    PayloadWindow window(file, info.payloadSize);
    AttributeBytes bytes{};
    QString path;
    if (!window.fits() || !window.readExact(bytes.data(), 8) || window.readString(path) < 0)
        return false;
    window.finish();
    record.setAttributeBytes(bytes);
    record.destinationPath = path;
    record.onExt3 = path.startsWith(QLatin1String("/rootfs"));
    return true;
}

bool DirChunk::extract(CompositeFile& file, ExtractInfo& info)
{
    AttributeRecord record;
    if (!readRecord(file, info, record))
        return false;
    const QString& path = record.destinationPath;
    if (!isConditionSatisfied(record.conditionId))
    {
        writeLog(QStringLiteral("        condition [") + QString::number(record.conditionId) +
                 QStringLiteral("] not satisfied for dir creation: '") + path + QStringLiteral("'."));
        reportProgress(info.payloadSize);
        return true;
    }
    writeLog(QStringLiteral("    creating dir ") + path + QStringLiteral("..."));
    if (!createDirectory(record, info.dateTimeMode))
    {
        writeLog(QStringLiteral("        error occured creating dir: '") + path + QStringLiteral("'."));
        return false;
    }
    writeLog(QStringLiteral("    completed successfully."));
    reportProgress(info.payloadSize);
    return true;
}

bool DirChunk::createDirectory(const AttributeRecord& record, unsigned dateTimeMode)
{
    QStringList components;
    if (!InstallRoot::splitEntryPath(record.destinationPath, components))
    {
        writeLog(QStringLiteral("        refused path outside the install root: '") + record.destinationPath +
                 QLatin1Char('\''));
        return false;
    }
    const UniqueFd directory = InstallRoot::openDirectory(components, true);
    if (!directory.valid() || !setAttributes(directory.get(), record.attributeBytes(), record.onExt3))
        return false;
    applyDateTimeMode(mountRootPath() + record.destinationPath, dateTimeMode);
    return true;
}

bool DirChunk::markPartitions(CompositeFile& file, const ExtractInfo& info)
{
    AttributeRecord record;
    if (!readRecord(file, info, record))
        return false;
    if (!isConditionSatisfied(record.conditionId))
        return true;
    const int code = partitionCode(record.destinationPath);
    if (code == 10)
    {
        writeLog(QStringLiteral("\t\tunknown destination partition for dir ") + record.destinationPath);
        return false;
    }
    installerState().writeRequest[std::size_t(code)] = 1;
    return true;
}

bool DirChunk::countBytes(const ExtractInfo& info)
{
    installerState().bytesToProcess += info.payloadSize;
    return true;
}

} // namespace Quorvane
