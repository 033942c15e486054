#include "installer/Pkg.h"

#include "installer/ErrorReport.h"
#include "installer/HeaderChunk.h"
#include "installer/InstallerServices.h"
#include "installer/InstallerSettings.h"
#include "installer/ScriptChunk.h"
#include "installer/SysFileChunk.h"

#include <QDir>
#include <QFileInfo>

namespace Quorvane
{
namespace
{

const char* const kTagNames[] = {
    "QXR_PKG",   "XML",           "HEADER",   "VER",     "PKG_TYPE", "COMPATIBILITY_LIST",
    "MACH_ID",   "CUSTOMIZATION", "DESC",     "TYPE",    "SYS_FILE", "SCRIPT",
    "DIR",       "NAME",          "EXT_UID",  "EXT_GID", "EXT_ATTR", "VFAT_ATTR",
    "FILE",      "SRC_PATH",      "DST_NAME", "COND_ID", "TAR",      "LINK",
    "LINK_NAME", "TARGET_NAME"};

QString lineText(int line)
{
    return QStringLiteral("Line: ") + QString::number(line);
}

} // namespace

Pkg::Pkg(int mode, InstallProgressNotifier* notifier) : mNotifier(notifier)
{
    if (mode == 1)
    {
        mSlots[Chunk::XML] = std::make_unique<XmlChunk>();
        mSlots[Chunk::HEADER] = std::make_unique<HeaderChunk>();
    }
}

Pkg::~Pkg()
{
    deleteChunks();
}

void Pkg::deleteChunks()
{
    for (auto& chunk : mSlots)
        chunk.reset();
}

void Pkg::setSlot(quint32 type, std::unique_ptr<Chunk> chunk)
{
    if (type < Chunk::TypeCount)
        mSlots[type] = std::move(chunk);
}

HeaderChunk* Pkg::header() const
{
    return dynamic_cast<HeaderChunk*>(mSlots[Chunk::HEADER].get());
}

void Pkg::log(const QString& text)
{
    writeLog(text);
}
QString Pkg::logFileName() const
{
    return Quorvane::logFileName();
}
bool Pkg::openLog(const QString& name)
{
    return Quorvane::openLog(name);
}
bool Pkg::reopenLog()
{
    return Quorvane::openLog(QFileInfo(Quorvane::logFileName()).fileName());
}
void Pkg::closeLog(int mode)
{
    Quorvane::closeLog(mode);
}

bool Pkg::nextChunk(quint32& type, quint32& size, bool& damaged)
{
    damaged = false;
    const qint64 start = mFile.pos();
    if (!Chunk::readHeader(mFile, type, size))
        return false;
    if (start + 8 + qint64(size) > mFile.size())
    {
        damaged = true;
        return false;
    }
    mInfo.payloadSize = size;
    return true;
}

bool Pkg::open(const QString& packagePath, const QString& logFileName, bool launcherMode,
               IPkgVerifier& verifier, bool firstInstall)
{
    mFile.setFileName(packagePath);
    if (!Quorvane::openLog(logFileName))
        return false;
    if (launcherMode)
    {
        log(QStringLiteral("System upgrade from file '") + packagePath + QLatin1Char('\''));
    }
    else if (firstInstall)
    {
        log(QStringLiteral("First system install from file '") + packagePath + QLatin1Char('\''));
    }
    else
    {
        log(QString(49, QLatin1Char('-')));
        log(QStringLiteral("Continue installation."));
        log(QStringLiteral("pkg file: ") + packagePath);
    }
    if (!mFile.open(QIODevice::ReadOnly))
    {
        reportError(400, QStringLiteral("Can't open .pkg file for reading."));
        log(QStringLiteral("Can't open .pkg file for reading."));
        mVerified = false;
        close(LogFailure);
        return false;
    }
    log(QStringLiteral("Verifying .pkg integrity..."));
    if (!verifier.verify(mFile))
    {
        log(QStringLiteral("FAILED."));
        reportError(401, QStringLiteral(".pkg file verify failed."));
        close(LogFailure);
        return false;
    }
    log(QStringLiteral("OK."));
    mFile.seek(16);
    log(QStringLiteral("Searching for header chunk..."));
    quint32 type = 0, size = 0;
    bool damaged = false;
    bool found = false;
    while (nextChunk(type, size, damaged))
    {
        if (type == Chunk::HEADER)
        {
            found = true;
            break;
        }
        Chunk::skipChunk(mFile, size);
    }
    if (!found)
    {
        if (damaged)
            log(QStringLiteral("    chunk runs past the end of the package."));
        reportError(404, QStringLiteral("header chunk not found."));
        close(LogFailure);
        return false;
    }
    log(QStringLiteral("Extracting header chunk..."));
    mInfo.path.clear();
    HeaderChunk* headerChunk = slotAs<HeaderChunk>(Chunk::HEADER);
    if (!headerChunk || !headerChunk->extract(mFile, mInfo))
    {
        log(QStringLiteral("FAILED."));
        reportError(410, QStringLiteral("error occured extracting header chunk."));
        close(LogFailure);
        return false;
    }
    log(QStringLiteral("OK."));
    if (!headerChunk->isLibraryVersionSupported(launcherMode))
    {
        const QString message =
            launcherMode
                ? QStringLiteral("pkg lib used to create this .pkg file (v") +
                      headerChunk->launcherVersionText() +
                      QStringLiteral(
                          ") is not compatibile with this application. It requires launcher pkg lib (v") +
                      launcherPackageLibraryVersion() + QLatin1Char(')')
                : QStringLiteral("pkg lib used to create this .pkg file (v") +
                      headerChunk->installerVersionText() +
                      QStringLiteral(
                          ") is not compatibile with this application. It requires installer pkg lib v") +
                      installerPackageLibraryVersion() + QLatin1Char(')');
        reportError(405, message);
        log(message);
        close(LogFailure);
        return false;
    }
    log(QStringLiteral("File '") + packagePath + QStringLiteral("' successfully opened and verified."));
    mVerified = true;
    return true;
}

void Pkg::close(int logMode)
{
    mFile.close();
    Quorvane::closeLog(logMode);
    mVerified = false;
}

bool Pkg::formatRequested() const
{
    const HeaderChunk* h = header();
    return h && h->formatRequested();
}

bool Pkg::hasScript(const QString& name) const
{
    const auto* scripts = dynamic_cast<const ScriptChunk*>(mSlots[Chunk::SCRIPT].get());
    return scripts && scripts->hasScript(name);
}

bool Pkg::runScriptCapturing(const QString& directory, const QString& name, const QStringList& arguments,
                             QString& output, QString& errorOutput)
{
    auto* scripts = dynamic_cast<ScriptChunk*>(mSlots[Chunk::SCRIPT].get());
    return scripts && scripts->runScriptCapturing(directory, name, arguments, output, errorOutput);
}

bool Pkg::runPackageScript(const QString& directory, const QString& name, const QStringList& arguments)
{
    auto* scripts = dynamic_cast<ScriptChunk*>(mSlots[Chunk::SCRIPT].get());
    if (!scripts)
    {
        log(QStringLiteral("   no chunk scripts found."));
        return false;
    }
    const bool ok = scripts->runScript(directory, name, arguments);
    log(ok ? QStringLiteral("OK.") : QStringLiteral("FAILED."));
    return ok;
}

std::array<std::uint8_t, 4> Pkg::packageLibraryVersion() const
{
    std::array<std::uint8_t, 4> version{};
    if (mVerified && header())
        std::copy(header()->versionBytes(), header()->versionBytes() + 4, version.begin());
    return version;
}

bool Pkg::extractedImagePath(quint32 type, QString& path) const
{
    path.clear();
    if (type < 2 || type > 14)
        return false;
    const auto* image = dynamic_cast<const SysFileChunk*>(mSlots[type].get());
    return image && image->installedPath(path);
}

bool Pkg::listChunks(std::vector<ChunkInfo>& chunks)
{
    chunks.clear();
    if (!mFile.isOpen() || !mFile.seek(16))
        return false;
    quint32 type, size;
    bool damaged = false;
    for (;;)
    {
        const qint64 offset = mFile.pos();
        if (!nextChunk(type, size, damaged))
            break;
        chunks.push_back({type, size, offset});
        if (!Chunk::skipChunk(mFile, size))
        {
            damaged = true;
            break;
        }
    }
    return !damaged;
}

bool Pkg::checkPreconditions(const QString& directory, int checks, FailureForm form)
{
    struct Check
    {
        int flag;
        bool ok;
        int code;
        QString error;
        QString indented;
    };
    const Check list[] = {
        {NeedsDirectory, (checks & NeedsDirectory) == 0 || QDir(directory).exists(), 408,
         QStringLiteral("Invalid extraction path: '") + directory + QLatin1Char('\''),
         QStringLiteral("    invalid extraction path: '") + directory + QLatin1Char('\'')},
        {NeedsVerified, (checks & NeedsVerified) == 0 || mVerified, 401,
         QStringLiteral(".pkg file verify failed."), QStringLiteral("    .pkg file verify failed.")},
        {NeedsOpen, (checks & NeedsOpen) == 0 || mFile.isOpen(), 409, QStringLiteral(".pkg file not opened"),
         QStringLiteral("    .pkg file not opened.")},
    };
    for (const Check& check : list)
    {
        if (check.ok)
            continue;
        if (form == LongForm)
            log(check.indented);
        if (form != ErrorOnly)
            log(QStringLiteral("FAILED."));
        reportError(check.code, check.error);
        return false;
    }
    return true;
}

int Pkg::countChunks()
{
    log(QStringLiteral("Counting total chunks number..."));
    if (!checkPreconditions(QString(), NeedsVerified | NeedsOpen, ErrorOnly))
        return 0;
    mFile.seek(16);
    log(QStringLiteral("Searching for total chunk count..."));
    int chunks = 0, weight = 0;
    quint32 type, size;
    bool damaged = false;
    while (nextChunk(type, size, damaged))
    {
        ++chunks;
        if (type <= 5)
            weight += 0;
        else if (type == Chunk::SCRIPT || type == Chunk::FILE || type == Chunk::TAR)
            weight += 2;
        else
            weight += 1;
        Chunk::skipChunk(mFile, size);
    }
    if (damaged)
    {
        log(QStringLiteral("    chunk runs past the end of the package."));
        log(QStringLiteral("FAILED."));
        return 0;
    }
    log(QStringLiteral("    found ") + QString::number(chunks) + QStringLiteral(" chunks."));
    log(QStringLiteral("OK."));
    return weight;
}

bool Pkg::setDateTimeMode(unsigned mode)
{
    if (mode <= 2)
    {
        mInfo.dateTimeMode = mode;
        log(QStringLiteral("Selected date/time mode: ") + QString::number(mode) + QLatin1Char('.'));
        return true;
    }
    log(QStringLiteral("Invalid date/time set mode selected: ") + QString::number(mode) + QLatin1Char('.'));
    log(QStringLiteral("Default mode (target current time) will be used."));
    return false;
}

bool Pkg::extractSystemImage(const QString& directory, quint32 type)
{
    static const char* const names[] = {"service kernel",
                                        "service rootfs",
                                        "service app",
                                        "service app config",
                                        "update launcher app",
                                        "update launcher app config",
                                        "MLO",
                                        "u-boot",
                                        "user kernel"};
    if (type < 6 || type > 14)
    {
        reportError(407, QStringLiteral("Invalid chunk type for SYS_FILE_CHUNK"));
        return false;
    }
    const QString name = QLatin1String(names[type - 6]);
    log(QStringLiteral("Extracting ") + name + QStringLiteral("..."));
    if (!checkPreconditions(directory, NeedsDirectory | NeedsVerified | NeedsOpen, LongForm))
        return false;
    mFile.seek(16);
    mInfo.path = directory;
    quint32 chunkType, size;
    bool damaged = false;
    while (nextChunk(chunkType, size, damaged))
    {
        if (chunkType != type)
        {
            Chunk::skipChunk(mFile, size);
            continue;
        }
        if (slotAs<SysFileChunk>(type, type, mNotifier)->extract(mFile, mInfo))
        {
            log(QStringLiteral("        ") + name + QStringLiteral(" chunk extracted."));
            log(QStringLiteral("OK."));
            return true;
        }
        log(QStringLiteral("FAILED."));
        reportError(410, QStringLiteral("error occured extracting ") + name + QStringLiteral(" chunk."));
        return false;
    }
    if (damaged)
    {
        log(QStringLiteral("FAILED."));
        reportError(410, QStringLiteral("error occured extracting ") + name + QStringLiteral(" chunk."));
        return false;
    }
    log(QStringLiteral("    no ") + name + QStringLiteral(" chunk found."));
    log(QStringLiteral("OK."));
    return true;
}

bool Pkg::extractUpdateImages(const QString& directory)
{
    static const char* const failures[] = {
        "error occured extracting update kernel chunk.", "error occured extracting update rootfs chunk.",
        "error occured extracting update app chunk.", "error occured extracting update app config chunk."};
    static const char* const successes[] = {
        "    update kernel chunk extracted.", "    rootfs chunk extracted.",
        "    update application chunk extracted.", "    update application config chunk extracted."};
    log(QStringLiteral("Extracting update files..."));
    if (!checkPreconditions(directory, NeedsDirectory | NeedsVerified | NeedsOpen, LongForm))
        return false;
    mFile.seek(16);
    mInfo.path = directory;
    bool marks[4] = {};
    quint32 type, size;
    bool damaged = false;
    while (nextChunk(type, size, damaged))
    {
        if (type < 2 || type > 5)
        {
            Chunk::skipChunk(mFile, size);
            continue;
        }
        const int index = int(type) - 2;
        if (marks[index] || !slotAs<SysFileChunk>(type, type, mNotifier)->extract(mFile, mInfo))
        {
            log(QStringLiteral("FAILED."));
            reportError(410, QLatin1String(failures[index]));
            return false;
        }
        log(QLatin1String(successes[index]));
        marks[index] = true;
        if (marks[0] && marks[1] && marks[2] && marks[3])
        {
            log(QStringLiteral("    all chunks extracted."));
            log(QStringLiteral("OK."));
            return true;
        }
    }
    if (damaged)
        log(QStringLiteral("    chunk runs past the end of the package."));
    if (!marks[0])
    {
        log(QStringLiteral("    kernel chunk not found."));
        reportError(411, QStringLiteral("Kernel chunk not found."));
    }
    if (!marks[1])
    {
        log(QStringLiteral("    rootfs chunk not found."));
        reportError(411, QStringLiteral("Rootfs chunk not found."));
    }
    if (!marks[2])
    {
        log(QStringLiteral("    install application chunk not found."));
        reportError(411, QStringLiteral("Install application chunk not found."));
    }
    log(QStringLiteral("FAILED."));
    return false;
}

bool Pkg::extractUserKernel(const QString& directory)
{
    log(QStringLiteral("Extracting user kernel..."));
    if (!checkPreconditions(directory, NeedsDirectory | NeedsVerified | NeedsOpen, LongForm))
        return false;
    mFile.seek(16);
    mInfo.path = directory;
    quint32 type, size;
    bool damaged = false;
    while (nextChunk(type, size, damaged))
    {
        if (type != Chunk::USER_KERNEL)
        {
            Chunk::skipChunk(mFile, size);
            continue;
        }
        if (slotAs<SysFileChunk>(type, type)->extract(mFile, mInfo))
        {
            log(QStringLiteral("    user kernel chunk extracted."));
            log(QStringLiteral("OK."));
            return true;
        }
        damaged = true;
        break;
    }
    if (!damaged)
    {
        log(QStringLiteral("    no user kernel chunk found."));
        log(QStringLiteral("OK."));
        return true;
    }
    log(QStringLiteral("FAILED."));
    reportError(410, QStringLiteral("error occured extracting user kernel chunk."));
    return false;
}

bool Pkg::commitUserKernel(const QString& directory)
{
    log(QStringLiteral("Committing user kernel..."));
    if (!checkPreconditions(directory, NeedsDirectory, LongForm))
        return false;
    Chunk* kernel = mSlots[Chunk::USER_KERNEL].get();
    if (!kernel)
    {
        log(QStringLiteral("    no user kernel chunk found."));
        log(QStringLiteral("OK."));
        return true;
    }
    if (kernel->commit(directory))
    {
        log(QStringLiteral("        user kernel chunk file committed."));
        log(QStringLiteral("OK."));
        return true;
    }
    log(QStringLiteral("FAILED."));
    reportError(419, QStringLiteral("error occured committing user kernel chunk file."));
    return false;
}

bool Pkg::checkMachine(quint32 machineId, unsigned boardRevision, const QString& customization)
{
    const quint32 shown =
        (machineId & 0xFF) << 24 | (machineId & 0xFF00) << 8 | (machineId >> 8 & 0xFF00) | machineId >> 24;
    QString line = QStringLiteral("Verifying MACH_ID (0x") + QString::number(shown, 16) +
                   QStringLiteral(") - CPU_BOARD_ASSEMBLY_REVISION (") + QString::number(boardRevision);
    if (!customization.isEmpty())
        line += QStringLiteral(") - CUSTOMIZATION (") + customization;
    log(line + QStringLiteral(") compatibility..."));
    if (!mVerified)
    {
        log(QStringLiteral("FAILED."));
        reportError(401, QStringLiteral(".pkg file not yet verified."));
        return false;
    }
    if (header() && header()->isCompatible(machineId, boardRevision, customization))
    {
        log(QStringLiteral("OK."));
        return true;
    }
    log(QStringLiteral("FAILED."));
    reportError(406, QStringLiteral("Invalid MachID - CPU Board Assembly Revision - CustomizationID."));
    return false;
}

bool Pkg::loadDescriptionChunk(const QString& packagePath, const QString& destination, IPkgVerifier& verifier)
{
    CompositeFile own(packagePath);
    if (!own.open(QIODevice::ReadOnly))
    {
        reportError(400, QStringLiteral("Can't open .pkg file for reading."));
        mVerified = false;
        return false;
    }
    if (!mVerified && !verifier.verify(own))
    {
        reportError(401, QStringLiteral(".pkg file verify failed."));
        return false;
    }
    own.seek(16);
    quint32 type, size;
    while (Chunk::readHeader(own, type, size))
    {
        if (own.pos() + qint64(size) > own.size())
            return false;
        if (type != Chunk::XML)
        {
            Chunk::skipChunk(own, size);
            continue;
        }
        mInfo.path = destination;
        mInfo.payloadSize = size;
        XmlChunk* description = slotAs<XmlChunk>(Chunk::XML);
        return description && description->extract(own, mInfo);
    }
    return false;
}

unsigned tagId(const QString& tag)
{
    for (unsigned i = 0; i < std::size(kTagNames); ++i)
        if (tag == QLatin1String(kTagNames[i]))
            return i;
    return 26;
}

QString tagName(unsigned id)
{
    return id < std::size(kTagNames) ? QLatin1String(kTagNames[id]) : QString();
}

QString scriptAttributeName(int index)
{
    static const char* const names[] = {"NAME", "COND_ID"};
    return index >= 0 && index < 2 ? QLatin1String(names[index]) : QString();
}

QString directoryAttributeName(int index)
{
    static const char* const names[] = {"", "NAME", "", "", "EXT_UID", "EXT_GID", "ATTR", "COND_ID"};
    return index >= 0 && index < 8 ? QLatin1String(names[index]) : QString();
}

QString itemAttributeName(int index)
{
    static const char* const names[] = {"SRC_PATH", "DST_NAME", "LINK_NAME", "TARGET_NAME",
                                        "EXT_UID",  "EXT_GID",  "ATTR",      "COND_ID"};
    return index >= 0 && index < 8 ? QLatin1String(names[index]) : QString();
}

void errorDuplicatedTag(const QString& tag, int line)
{
    reportError(101, QStringLiteral("duplicated xml tag: '") + tag + QStringLiteral("'. ") + lineText(line));
}

void warnUnknownTag(const QString& tag, int line)
{
    reportWarning(102, QStringLiteral("unknown xml tag: '") + tag + QStringLiteral("'. ") + lineText(line));
}

void errorMissingTypedTag(const QString& type, const QString& tag)
{
    reportError(104, QStringLiteral("missing tag: '") + tag + QStringLiteral("' ") +
                         QStringLiteral("of type '") + type + QStringLiteral("'."));
}

void errorTagOutsideDir(const QString& tag, int line)
{
    reportError(105, QStringLiteral("Tag: '") + tag + QStringLiteral("' permitted only inside DIR tag. ") +
                         lineText(line));
}

} // namespace Quorvane
