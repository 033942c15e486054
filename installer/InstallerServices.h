#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

namespace Quorvane
{

// How `closeLog` leaves the installation log.
enum LogCloseMode
{
    LogDiscard = 0,
    LogFailure = 1,
    LogSuccess = 3,
    LogReopenLater = 4,
};

void writeLog(const QString& text);
// A new numbered log when name is empty, otherwise appends to the named
// log (a bare file name inside the log folder).
bool openLog(const QString& name);
void closeLog(int mode);
QString logFileName();
// The name a new log would take now: numbered after the newest log in the
// folder, skipping every number a log already holds.
QString nextLogFileName();

// Starts program with its argument list (never through a shell); the exit
// code, or -1 when it does not start or does not end normally.
int runProcess(const QString& program, const QStringList& arguments, const QString& workingDirectory,
               QString& output, QString& errorOutput);
void logProcessOutput(const QString& text, bool isErrorOutput);

bool freeSpace(const QString& path, qint64& bytes);

// The eight attribute bytes of an item: user id, group id, mode word and
// condition id, each a little-endian 16-bit word.
using AttributeBytes = std::array<std::uint8_t, 8>;
bool setAttributes(const QString& path, const AttributeBytes& attributes, bool ext3);
// The same on an open file or directory, so no link can redirect it.
bool setAttributes(int fd, const AttributeBytes& attributes, bool ext3);
// FAT attribute word (archive, read-only, system, hidden) from a mode word.
std::uint32_t fatAttributesFromMode(std::uint16_t mode);

bool setDateTime(const QString& path, const QString& date, const QString& time);
// The same for the entry name inside an open directory (path only for the log).
bool setDateTimeAt(int directory, const QString& name, const QString& path, const QString& date,
                   const QString& time);

// The six texts of the last header read; the third and fourth are the
// package creation date "MM/dd/yyyy" and time "hh:mm".
QStringList& headerTexts();

} // namespace Quorvane
