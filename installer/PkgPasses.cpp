#include "installer/ErrorReport.h"
#include "installer/InstallerServices.h"
#include "installer/InstallerSettings.h"
#include "installer/Pkg.h"
#include "installer/SysFileChunk.h"

#include <functional>

#include "installer/DirChunk.h"
#include "installer/FileChunk.h"
#include "installer/LinkChunk.h"
#include "installer/ScriptChunk.h"
#include "installer/TarChunk.h"

namespace Quorvane
{

qint64 Pkg::bytesToProcess() const
{
    return installerState().bytesToProcess;
}

bool Pkg::countBytesToProcess(const QString& directory)
{
    log(QStringLiteral("Calculating bytes to process..."));
    if (!checkPreconditions(directory, NeedsDirectory | NeedsVerified | NeedsOpen, ShortForm))
        return false;
    mInfo.path = directory;
    return scanChunks(
        420,
        [&](quint32 type, bool& consumed, QString& error)
        {
            // A system file's failure names no kind.
            error = QStringLiteral("error occured calculating bytes to process for ");
            if (type >= Chunk::SERVICE_KERNEL && type <= Chunk::USER_KERNEL)
                return slotAs<SysFileChunk>(type, type, mNotifier)->countBytes(mInfo);
            bool ok = true;
            if (type >= Chunk::SCRIPT && type <= Chunk::TAR)
            {
                static const char* const kinds[] = {"scripts", "directories", "files", "links", "tar"};
                error += QLatin1String(kinds[type - Chunk::SCRIPT]);
                switch (type)
                {
                case Chunk::SCRIPT:
                    ok = slotAs<ScriptChunk>(type, mNotifier)->countBytes(mFile, mInfo);
                    break;
                case Chunk::DIR:
                    ok = slotAs<DirChunk>(type, mNotifier)->countBytes(mInfo);
                    break;
                case Chunk::FILE:
                    ok = slotAs<FileChunk>(type, mNotifier)->countBytes(mFile, mInfo);
                    break;
                case Chunk::LINK:
                    ok = slotAs<LinkChunk>(type, mNotifier)->countBytes(mInfo);
                    break;
                case Chunk::TAR:
                    ok = slotAs<TarChunk>(type, mNotifier)->countBytes(mFile, mInfo);
                    consumed = true;
                    break;
                }
            }
            return ok;
        });
}

bool Pkg::countUpdateBytes()
{
    log(QStringLiteral("Calculating bytes to process..."));
    if (!checkPreconditions(QString(), NeedsVerified | NeedsOpen, ShortForm))
        return false;
    // An update's counts fail nothing: a chunk that cannot be counted is left out.
    return scanChunks(0,
                      [&](quint32 type, bool&, QString&)
                      {
                          if (type >= Chunk::UPDATE_KERNEL && type <= Chunk::UPDATE_CONFIG)
                              slotAs<SysFileChunk>(type, type, mNotifier)->countBytes(mInfo);
                          return true;
                      });
}

bool Pkg::hasWriteRequest(unsigned partitionCode, bool& result)
{
    const QString prefix = Chunk::partitionPath(partitionCode > 8 ? -1 : int(partitionCode));
    if (partitionCode > 8)
    {
        reportError(412, QStringLiteral("Error launching process for evaluating if '") + prefix +
                             QStringLiteral("' partition is required."));
        return false;
    }
    result = installerState().writeRequest[partitionCode] != 0;
    log(QStringLiteral("Partition '") + prefix +
        (result ? QStringLiteral("' has at least one write request.")
                : QStringLiteral("' has no write request.")));
    log(QStringLiteral("OK."));
    return true;
}

bool Pkg::checkPartitionSpace()
{
    log(QStringLiteral("Calcolating required memory for any partition..."));
    for (int code = 0; code <= 8; ++code)
    {
        const QString prefix = Chunk::partitionPath(code);
        const qint64 required = installerState().requiredSpace[std::size_t(code)];
        log(QStringLiteral("    '") + prefix + QStringLiteral("' required: ") + QString::number(required) +
            QStringLiteral(" bytes."));
        if (required <= 0)
            continue;
        qint64 available = 0;
        if (!freeSpace(mountRootPath() + prefix, available))
        {
            reportError(412, QStringLiteral("error launching process for calculating available size on '") +
                                 prefix + QStringLiteral("'."));
            return false;
        }
        const qint64 limit = qint64(double(required) * 1.1);
        if (available < limit)
        {
            const QString message = QStringLiteral("Not enough memory on partition '") + prefix +
                                    QStringLiteral("'. Required: ") + QString::number(required) +
                                    QStringLiteral(", available: ") + QString::number(available);
            log(QStringLiteral("        ") + message);
            reportError(416, message);
            return false;
        }
        log(QStringLiteral("        '") + prefix + QStringLiteral("' available: ") +
            QString::number(available) + QStringLiteral(" bytes."));
    }
    log(QStringLiteral("OK."));
    return true;
}

bool Pkg::markWriteRequests(const QString& directory)
{
    log(QStringLiteral("Determine if partitions have write request ..."));
    if (!checkPreconditions(directory, NeedsVerified | NeedsOpen, ShortForm))
        return false;
    return scanChunks(
        421,
        [&](quint32 type, bool& consumed, QString& error)
        {
            switch (type)
            {
            case Chunk::USER_KERNEL:
                mInfo.path = directory;
                error = QStringLiteral("error occured setting required partitions table for user-kernel");
                return slotAs<SysFileChunk>(type, type, mNotifier)->markPartitions(mInfo);
            case Chunk::DIR:
                consumed = true;
                error = QStringLiteral("error occured setting required partitions table for directories");
                return slotAs<DirChunk>(type, mNotifier)->markPartitions(mFile, mInfo);
            case Chunk::FILE:
                error = QStringLiteral("error occured setting required partitions table for files");
                return slotAs<FileChunk>(type, mNotifier)->markPartitions(mFile, mInfo);
            case Chunk::LINK:
                consumed = true;
                error = QStringLiteral("error occurred setting required partitions table for links");
                return slotAs<LinkChunk>(type, mNotifier)->markPartitions(mFile, mInfo);
            case Chunk::TAR:
                consumed = true;
                error = QStringLiteral("error occured setting required partitions table for tar");
                return slotAs<TarChunk>(type, mNotifier)->markPartitions(mFile, mInfo);
            default:
                return true;
            }
        });
}

bool Pkg::countRequiredSpace(const QString& directory)
{
    log(QStringLiteral("Calculating required memory space..."));
    if (!checkPreconditions(directory, NeedsDirectory | NeedsVerified, ShortForm) ||
        !checkPreconditions(directory, NeedsOpen, ErrorOnly))
        return false;
    mInfo.path = directory;
    return scanChunks(415,
                      [&](quint32 type, bool& consumed, QString& error)
                      {
                          if (type == Chunk::FILE)
                          {
                              error = QStringLiteral("error occured verifying space required for files.");
                              return slotAs<FileChunk>(type, mNotifier)->requiredSpace(mFile, mInfo);
                          }
                          if (type == Chunk::TAR)
                          {
                              consumed = true;
                              error = QStringLiteral("error occured verifying space required for tar.");
                              return slotAs<TarChunk>(type, mNotifier)->requiredSpace(mFile, mInfo);
                          }
                          return true;
                      });
}

bool Pkg::scanChunks(int errorCode, const ChunkHandler& handle)
{
    mFile.seek(16);
    quint32 type, size;
    bool damaged = false;
    while (nextChunk(type, size, damaged))
    {
        bool consumed = false;
        QString error;
        if (!handle(type, consumed, error))
        {
            log(QStringLiteral("FAILED."));
            reportError(errorCode, error);
            return false;
        }
        if (!consumed)
            Chunk::skipChunk(mFile, size);
    }
    log(QStringLiteral("OK."));
    return true;
}

namespace
{

struct ItemPass
{
    const char* start;
    quint32 type;
    const char* failureLine; // null: none
    const char* error;
    const char* emptyLine; // null: none
};

} // namespace

// One scan handing every chunk of one item type to its object.
static bool runItemPass(Pkg& package, const ItemPass& pass, const std::function<bool()>& extractOne,
                        const std::function<bool(quint32&, quint32&, bool&)>& next,
                        const std::function<void(quint32)>& skip, const std::function<bool()>& slotEmpty)
{
    (void)package;
    quint32 type, size;
    bool damaged = false;
    while (next(type, size, damaged))
    {
        if (type != pass.type)
        {
            skip(size);
            continue;
        }
        if (!extractOne())
        {
            if (pass.failureLine)
                writeLog(QLatin1String(pass.failureLine));
            writeLog(QStringLiteral("FAILED."));
            reportError(410, QLatin1String(pass.error));
            return false;
        }
    }
    if (pass.emptyLine && slotEmpty())
        writeLog(QLatin1String(pass.emptyLine));
    return true;
}

bool Pkg::extractScripts(const QString& directory)
{
    log(QStringLiteral("Extracting script's chunks..."));
    if (!checkPreconditions(directory, NeedsDirectory | NeedsVerified | NeedsOpen, ShortForm))
        return false;
    mFile.seek(16);
    mInfo.path = directory;
    const ItemPass pass{nullptr, Chunk::SCRIPT, nullptr, "error occured extracting script chunks.", nullptr};
    const bool ok = runItemPass(
        *this, pass, [&] { return slotAs<ScriptChunk>(Chunk::SCRIPT, mNotifier)->extract(mFile, mInfo); },
        [&](quint32& t, quint32& s, bool& d) { return nextChunk(t, s, d); },
        [&](quint32 s) { Chunk::skipChunk(mFile, s); }, [&] { return !mSlots[Chunk::SCRIPT]; });
    if (!ok)
        return false;
    log(QStringLiteral("   script chunks extracted."));
    log(QStringLiteral("OK."));
    return true;
}

namespace
{
// The item passes of directories, files, links and tar files.
struct ItemPassRow
{
    quint32 type;
    const char* heading;
    ItemPass pass;
};

const ItemPassRow kItemPasses[] = {
    {Chunk::DIR,
     "Extracting directories chunks...",
     {nullptr, Chunk::DIR, "    error occured extracting dir chunk.", "error occured extracting dir chunk.",
      "    no dir chunks found."}},
    {Chunk::FILE,
     "Extracting and installing files...",
     {nullptr, Chunk::FILE, "    error occured extracting file chunk.",
      "error occured extracting file chunk.", nullptr}},
    {Chunk::LINK,
     "Extracting links...",
     {nullptr, Chunk::LINK, "    error occured extracting/creating link chunk.",
      "error occured extracting link chunk.", "    no link chunks found."}},
    {Chunk::TAR,
     "Extracting and installing tar files...",
     {nullptr, Chunk::TAR, "    error occured extracting tar chunk.", "error occured extracting tar chunk.",
      nullptr}},
};
} // namespace

Chunk* Pkg::itemSlot(quint32 type)
{
    switch (type)
    {
    case Chunk::DIR:
        return slotAs<DirChunk>(type);
    case Chunk::FILE:
        return slotAs<FileChunk>(type, mNotifier);
    case Chunk::LINK:
        return slotAs<LinkChunk>(type, mNotifier);
    case Chunk::TAR:
        return slotAs<TarChunk>(type, mNotifier);
    default:
        return nullptr;
    }
}

bool Pkg::extractItems(quint32 type, const QString& directory)
{
    const ItemPassRow* row = nullptr;
    for (const ItemPassRow& candidate : kItemPasses)
    {
        if (candidate.type == type)
            row = &candidate;
    }
    if (row == nullptr)
        return false;
    log(QLatin1String(row->heading));
    if (!checkPreconditions(directory, NeedsVerified | NeedsOpen, ShortForm))
        return false;
    mFile.seek(16);
    mInfo.path = directory;
    const bool ok = runItemPass(
        *this, row->pass, [&] { return itemSlot(type)->extract(mFile, mInfo); },
        [&](quint32& t, quint32& s, bool& d) { return nextChunk(t, s, d); },
        [&](quint32 s) { Chunk::skipChunk(mFile, s); }, [&] { return !mSlots[type]; });
    if (ok)
        log(QStringLiteral("OK."));
    return ok;
}

bool Pkg::extractDirectories()
{
    return extractItems(Chunk::DIR, QString());
}

bool Pkg::extractFiles(const QString& directory)
{
    return extractItems(Chunk::FILE, directory);
}

bool Pkg::extractLinks(const QString& directory)
{
    return extractItems(Chunk::LINK, directory);
}

bool Pkg::extractTars(const QString& directory)
{
    return extractItems(Chunk::TAR, directory);
}

bool Pkg::runConditionScripts(const QString& directory)
{
    (void)directory;
    log(QStringLiteral("Executing condition scripts..."));
    auto* scripts = dynamic_cast<ScriptChunk*>(mSlots[Chunk::SCRIPT].get());
    if (!scripts)
    {
        log(QStringLiteral("   no chunk scripts found."));
        return false;
    }
    for (const auto& record : scripts->records())
    {
        const qint16 id = qint16(record.conditionId & 0xFFFF);
        if (id < 0)
            continue;
        const bool result = scripts->runScript(QString(), record.path, {QString()});
        Chunk::setConditionResult(id, result);
        log(result ? QStringLiteral("    exit: true.") : QStringLiteral("    exit: false."));
    }
    return true;
}

} // namespace Quorvane
