/*
 * Gives the installer its log, a way to run programs, and the setting of owners, modes and times
 * on installed files. One shared log state links openLog(), writeLog() and closeLog(): a new log
 * is born with the ending "error" and renamed to "success" only when closed that way. Log numbers
 * run from 1 to 999 and wrap, and old logs are pruned per ending. The file functions report
 * failure by their return value and mostly add a log line.
 */
#include "installer/InstallerServices.h"

#include "installer/InstallRoot.h"
#include "installer/InstallerSettings.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quorvane
{
namespace
{

// The path outlives the open file, since closeLog() renames or removes by it. The stream is
// declared after the file so that it is destroyed first, while its device still exists.
struct LogState
{
    QString path;
    QFile file;
    QTextStream stream;
};

// Created on the first call and shared by all log functions.
LogState& logState()
{
    static LogState state;
    return state;
}

struct LogEntry
{
    QString name;
    int number;
    QDateTime modified;
};

// Only names the installer itself makes take part in numbering and pruning,
// so a stray file in the folder cannot block later updates.
const QRegularExpression& logNamePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{3})_(error|success)\\.log$"));
    return pattern;
}

// Oldest first: by modification time, then by number, so a sequence that
// wrapped from 999 to 001 still prunes its oldest logs.
std::vector<LogEntry> listLogs(const QString& ending, bool reportStrays = true)
{
    std::vector<LogEntry> logs;
    const QDir folder(logFolderPath());
    // The wildcard is only a first sieve; the pattern below also demands exactly three digits and
    // a known ending.
    const QString filter =
        ending.isEmpty() ? QStringLiteral("*.log") : QStringLiteral("*_") + ending + QStringLiteral(".log");
    for (const QFileInfo& info : folder.entryInfoList({filter}, QDir::Files, QDir::Name))
    {
        const auto match = logNamePattern().match(info.fileName());
        if (!match.hasMatch())
        {
            // Someone else's file: it takes no part in numbering or pruning.
            if (ending.isEmpty() && reportStrays)
                qDebug() << (QStringLiteral("Cannot extract log progressive number from <") +
                             info.fileName() + QLatin1Char('>'));
            continue;
        }
        logs.push_back({info.fileName(), match.captured(1).toInt(), info.lastModified()});
    }
    std::stable_sort(logs.begin(), logs.end(),
                     [](const LogEntry& a, const LogEntry& b)
                     {
                         if (a.modified != b.modified)
                             return a.modified < b.modified;
                         // Equal times fall back to the number, which keeps the order defined when
                         // logs share a timestamp.
                         return a.number < b.number;
                     });
    return logs;
}

// Keeps the ten newest logs of one ending. With 12 logs, i = 0 and i = 1 remove the two oldest,
// then 12 - 2 is no longer above 10 and the loop stops. A failed removal is reported and skipped,
// not retried.
void pruneLogs(const QString& ending)
{
    auto logs = listLogs(ending);
    QDir folder(logFolderPath());
    for (std::size_t i = 0; logs.size() - i > 10; ++i)
    {
        const bool removed = folder.remove(logs[i].name);
        qDebug() << (QStringLiteral("<") + logs[i].name +
                     (removed ? QStringLiteral("> removed") : QStringLiteral("> remove failed")));
    }
}

// Pads to three digits, which logNamePattern() and the fileName.left(3) in closeLog() rely on: 7
// with "error" gives "007_error.log".
QString logName(int number, const QString& ending)
{
    return QString::asprintf("%03d_", number) + ending + QStringLiteral(".log");
}

// The first number after the given one (1 after 999) that no log holds with
// either ending, so that neither a new log nor its renaming replaces an
// older one; 0 when every number is taken.
int freeLogNumber(int after)
{
    const QDir folder(logFolderPath());
    int number = after;
    // 999 steps visit each number once and reach the starting one last: after 5 come 6 to 999,
    // then 1 to 5.
    for (int tried = 0; tried < 999; ++tried)
    {
        number = number >= 999 || number < 1 ? 1 : number + 1;
        if (!folder.exists(logName(number, QStringLiteral("error"))) &&
            !folder.exists(logName(number, QStringLiteral("success"))))
            return number;
    }
    return 0;
}

// The newest log's number, the current log left out; 0 without logs.
int newestLogNumber(const QString& except, bool reportStrays)
{
    // The list is sorted oldest first, so the search runs from its end.
    const auto logs = listLogs(QString(), reportStrays);
    for (auto it = logs.rbegin(); it != logs.rend(); ++it)
    {
        if (it->name != except)
            return it->number;
    }
    return 0;
}

} // namespace

// Does nothing while no log is open, so callers need not check.
void writeLog(const QString& text)
{
    LogState& state = logState();
    if (!state.file.isOpen() || text.isEmpty())
        return;
    state.stream << QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")) << " - "
                 << text << "\r\n";
    // Flushed line by line, so lines already written are not lost in the buffer if the program
    // dies.
    state.stream.flush();
}

// An empty name starts a new numbered log; a given name is appended to, so an existing log can be
// continued.
bool openLog(const QString& name)
{
    LogState& state = logState();
    const QString folder = logFolderPath();
    if (!QDir().mkpath(folder))
    {
        qDebug() << (QStringLiteral("mkpath(") + folder + QStringLiteral(") failed!"));
        return false;
    }
    QString path;
    QIODevice::OpenMode mode;
    if (name.isEmpty())
    {
        // Pruning first may free a number. The new log then takes the next free one after the
        // newest: 041 leads to 042_error.log.
        pruneLogs(QStringLiteral("error"));
        const int number = freeLogNumber(newestLogNumber(QString(), true));
        if (number == 0)
        {
            qDebug() << (QStringLiteral("No free log number in <") + folder + QLatin1Char('>'));
            return false;
        }
        path = folder + QLatin1Char('/') + logName(number, QStringLiteral("error"));
        // Never over an older log, whatever appeared since the look.
        mode = QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Text;
    }
    else
    {
        // The name comes from the boot side's block: it must stay inside the log folder.
        if (!InstallRoot::isPlainName(name))
        {
            qDebug() << (QStringLiteral("Invalid log file name <") + name + QStringLiteral(">"));
            return false;
        }
        path = folder + QLatin1Char('/') + name;
        mode = QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text;
    }
    // Stored before the file is opened, so after a failed open logFileName() still names the
    // attempted file.
    state.path = path;
    if (state.file.isOpen())
        return true;
    state.file.setFileName(path);
    if (!state.file.open(mode))
    {
        qDebug() << (QStringLiteral("Open <") + path + QStringLiteral("> failed"));
        return false;
    }
    state.stream.setDevice(&state.file);
    state.stream.setCodec("UTF-8");
    return true;
}

// LogReopenLater only closes and keeps the name, LogDiscard deletes the file, LogSuccess renames
// it, and any other mode leaves it under its "error" name. The last two also prune their own
// ending.
void closeLog(int mode)
{
    LogState& state = logState();
    // The stream must be emptied before its file closes, or the last text would be lost.
    state.stream.flush();
    state.file.close();
    if (mode == LogReopenLater)
        return;
    if (mode == LogDiscard)
    {
        const bool removed = QFile::remove(state.path);
        qDebug() << (QStringLiteral("remove <") + state.path + QStringLiteral(">") +
                     (removed ? QString() : QStringLiteral(" failed")));
        return;
    }
    if (mode == LogSuccess)
    {
        // The number is kept and the ending replaced: 012_error.log becomes 012_success.log.
        const QString fileName = QFileInfo(state.path).fileName();
        QString newPath =
            logFolderPath() + QLatin1Char('/') + fileName.left(3) + QStringLiteral("_success.log");
        // An older log holds the name (the numbers wrapped, or the name came
        // from the boot side): this log takes a free number instead.
        if (newPath != state.path && QFileInfo::exists(newPath))
        {
            // The log being closed is left out of the search, so numbering continues from the
            // newest of the others.
            const int number = freeLogNumber(newestLogNumber(fileName, false));
            if (number != 0)
                newPath = logFolderPath() + QLatin1Char('/') + logName(number, QStringLiteral("success"));
        }
        // Qt's rename never replaces an existing file.
        const bool renamed = QFile::rename(state.path, newPath);
        qDebug() << (QStringLiteral("rename <") + state.path + QStringLiteral("> to <") + newPath +
                     QStringLiteral(">") + (renamed ? QString() : QStringLiteral(" failed")));
        // Follows the rename so that logFileName() still names an existing file.
        if (renamed)
            state.path = newPath;
        pruneLogs(QStringLiteral("success"));
        return;
    }
    pruneLogs(QStringLiteral("error"));
}

QString logFileName()
{
    return logState().path;
}

// Only a forecast: nothing is reserved, and openLog() prunes and searches again. Empty when all
// numbers are taken.
QString nextLogFileName()
{
    const int number = freeLogNumber(newestLogNumber(QString(), false));
    return number == 0 ? QString() : logName(number, QStringLiteral("error"));
}

// Blocks until the program ends and returns its exit code, or -1 when it did not start or was
// killed. output is left untouched when the start fails.
int runProcess(const QString& program, const QStringList& arguments, const QString& workingDirectory,
               QString& output, QString& errorOutput)
{
    QProcess process;
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments, QIODevice::ReadWrite);
    if (!process.waitForStarted(30000))
    {
        errorOutput = QString::fromLatin1(process.readAllStandardError());
        // A program that could not start has usually printed nothing, so Qt's own error text
        // stands in.
        if (errorOutput.isEmpty())
            errorOutput = process.errorString();
        return -1;
    }
    // Gives the program end-of-file on its input; one that reads it would otherwise wait forever.
    process.closeWriteChannel();
    // No time limit, since scripts may run for long.
    process.waitForFinished(-1);
    output = QString::fromLatin1(process.readAllStandardOutput());
    errorOutput = QString::fromLatin1(process.readAllStandardError());
    // A command killed by a signal has no exit code to trust.
    if (process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

void logProcessOutput(const QString& text, bool isErrorOutput)
{
    // Blank lines are dropped, but the heading is written even when there is no output.
    const QStringList parts = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    writeLog(isErrorOutput ? QStringLiteral("            process stderr:")
                           : QStringLiteral("            process output:"));
    for (const QString& part : parts)
        writeLog(QString(16, QLatin1Char(' ')) + part);
}

// Reads the fourth field of the second line that df -k prints, the available 1 KiB blocks: a 600
// there gives 614400 bytes. On any failure bytes keeps its old value.
bool freeSpace(const QString& path, qint64& bytes)
{
    QString output, errorOutput;
    if (runProcess(installerSettings().dfProgram, {QStringLiteral("-k"), path}, QString(), output,
                   errorOutput) != 0)
    {
        logProcessOutput(errorOutput, true);
        return false;
    }
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.size() < 2)
        return false;
    const QStringList fields = lines[1].split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (fields.size() < 4)
        return false;
    bool ok = false;
    const qint64 blocks = fields[3].toLongLong(&ok, 10);
    if (!ok)
        return false;
    bytes = blocks * 1024;
    return true;
}

// Only the top four bits count: 0x3000 gives archive and read-only, 0x21. The lower twelve are
// ignored.
std::uint32_t fatAttributesFromMode(std::uint16_t mode)
{
    std::uint32_t attributes = 0;
    if (mode & 0x1000)
        attributes |= 0x20; // archive
    if (mode & 0x2000)
        attributes |= 0x01; // read-only
    if (mode & 0x4000)
        attributes |= 0x04; // system
    if (mode & 0x8000)
        attributes |= 0x02; // hidden
    return attributes;
}

// The bytes hold three little-endian words, user, group and mode: E8 03 reads as 0x03E8, or 1000.
// On ext3 they are applied as they are; otherwise only the mode word is used, translated to FAT
// attributes.
bool setAttributes(const QString& path, const AttributeBytes& attributes, bool ext3)
{
    const auto word = [&](int i) { return std::uint16_t(attributes[i] | (attributes[i + 1] << 8)); };
    const std::uint16_t userId = word(0);
    const std::uint16_t groupId = word(2);
    const std::uint16_t mode = word(4);
    const QByteArray native = QFile::encodeName(path);
    if (ext3)
    {
        struct stat info
        {
        };
        const bool isLink = ::lstat(native.constData(), &info) == 0 && S_ISLNK(info.st_mode);
        // Owner first: a change of owner clears set-id bits, which the mode
        // word may ask for.
        if (::lchown(native.constData(), userId, groupId) != 0)
        {
            writeLog(QStringLiteral("            failed setting ext3 user and group ID."));
            return false;
        }
        // chmod would follow a link and change whatever it points at.
        if (mode != 0xFFFF && !isLink && ::chmod(native.constData(), mode) != 0)
        {
            writeLog(QStringLiteral("            failed setting ext3 attributes."));
            return false;
        }
        return true;
    }
    // O_NOFOLLOW makes the open fail on a link, so the attributes cannot land on its target.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const auto& apply = installerSettings().applyFatAttributes;
    // Without a configured function the attributes count as not applied, and the call fails.
    const bool applied = apply && apply(fd, fatAttributesFromMode(mode));
    ::close(fd);
    if (!applied)
    {
        writeLog(QStringLiteral("            failed setting VFAT attributes."));
        return false;
    }
    return true;
}

// Works on a file the caller already has open, so no path is looked up again. The descriptor stays
// open and remains the caller's.
bool setAttributes(int fd, const AttributeBytes& attributes, bool ext3)
{
    const auto word = [&](int i) { return std::uint16_t(attributes[i] | (attributes[i + 1] << 8)); };
    const std::uint16_t mode = word(4);
    if (ext3)
    {
        if (::fchown(fd, word(0), word(2)) != 0)
        {
            writeLog(QStringLiteral("            failed setting ext3 user and group ID."));
            return false;
        }
        // The mask keeps the permission, set-id and sticky bits and drops the file type bits the
        // word may carry.
        if (mode != 0xFFFF && ::fchmod(fd, mode & 07777) != 0)
        {
            writeLog(QStringLiteral("            failed setting ext3 attributes."));
            return false;
        }
        return true;
    }
    const auto& apply = installerSettings().applyFatAttributes;
    if (!apply || !apply(fd, fatAttributesFromMode(mode)))
    {
        writeLog(QStringLiteral("            failed setting VFAT attributes."));
        return false;
    }
    return true;
}

bool setDateTime(const QString& path, const QString& date, const QString& time)
{
    // AT_FDCWD resolves a relative path from the working directory; an absolute one ignores it.
    return setDateTimeAt(AT_FDCWD, path, path, date, time);
}

// name is what gets stamped, relative to directory; path serves only for the log line.
bool setDateTimeAt(int directory, const QString& name, const QString& path, const QString& date,
                   const QString& time)
{
    // Date and time are joined without a separator, which is why yyyy runs straight into hh in the
    // format.
    QDateTime moment = QDateTime::fromString(date + time, QStringLiteral("MM/dd/yyyyhh:mm"));
    moment.setTimeSpec(Qt::LocalTime);
    writeLog(QString(12, QLatin1Char(' ')) + QStringLiteral("setting date time: ") + date +
             QStringLiteral(" - ") + time + QStringLiteral(" to: '") + path + QStringLiteral("'."));
    // Checked after logging, so a malformed date still shows up in the log.
    if (!moment.isValid())
        return false;
    const struct timespec stamp
    {
        moment.toSecsSinceEpoch(), 0
    };
    // Access and modification time both get the same value, in whole seconds.
    const struct timespec times[2] = {stamp, stamp};
    // An installed link keeps its own time; its target may lie anywhere.
    return ::utimensat(directory, QFile::encodeName(name).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// Starts with six empty entries. Callers get the shared list itself, so a change made through the
// reference is seen by all later callers.
QStringList& headerTexts()
{
    static QStringList texts{QString(), QString(), QString(), QString(), QString(), QString()};
    return texts;
}

} // namespace Quorvane
