/*
 * Exercises the installer's helper services one by one: the numbered log, child processes, free
 * space, owner and mode or VFAT flags, file times and the folder paths. Tests work in a Sandbox,
 * and the folder functions then point below its root. The log is one shared state behind free
 * functions: openLog picks or reopens a file, writeLog adds lines, and closeLog decides by its
 * argument whether the name changes, stays or the file goes. Tests that read log text close the
 * log first. The owner checks give files to other users and expect uid 0 on untouched ones, so
 * they need root.
 */
#include "installer/InstallerServices.h"

#include "Sandbox.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

using namespace Quorvane;
using Quorvane::Test::Sandbox;
using Quorvane::Test::statOf;

namespace
{

QStringList logNames()
{
    return QDir(logFolderPath()).entryList(QDir::Files, QDir::Name);
}

// Plants a log with a chosen age, because numbering goes by modification time. A failed ASSERT
// ends only this helper, not the calling test.
void touchLog(const QString& name, qint64 secondsAgo)
{
    QDir().mkpath(logFolderPath());
    QFile file(logFolderPath() + QLatin1Char('/') + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old\r\n");
    // Flushed before the time is set, since a write that reaches the file on close would move the
    // time to now.
    file.flush();
    file.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo), QFileDevice::FileModificationTime);
}

} // namespace

TEST(InstallerLog, NumbersNewLogsAndRenamesOnSuccess)
{
    Sandbox sandbox;
    ASSERT_TRUE(openLog(QString()));
    // A log carries the _error ending from the start and LogSuccess renames it, so a run that
    // breaks off leaves an error log.
    EXPECT_EQ(QFileInfo(logFileName()).fileName(), "001_error.log");
    writeLog("first line");
    writeLog(QString()); // dropped
    closeLog(LogSuccess);
    EXPECT_EQ(logNames(), QStringList{"001_success.log"});
    const QByteArray text = sandbox.readFile("emmc/update/LOG/001_success.log");
    EXPECT_TRUE(text.endsWith(" - first line\r\n")) << text.constData();
    EXPECT_EQ(text.count("\r\n"), 1);
    // "yyyy/MM/dd hh:mm:ss - "
    EXPECT_TRUE(QDateTime::fromString(QString::fromLatin1(text.left(19)), "yyyy/MM/dd hh:mm:ss").isValid());

    ASSERT_TRUE(openLog(QString()));
    EXPECT_EQ(QFileInfo(logFileName()).fileName(), "002_error.log");
    closeLog(LogFailure);
    EXPECT_EQ(logNames(), (QStringList{"001_success.log", "002_error.log"}));
}

TEST(InstallerLog, ReopenAppendsAndDiscardRemoves)
{
    Sandbox sandbox;
    ASSERT_TRUE(openLog(QString()));
    writeLog("before post");
    // LogReopenLater keeps the name, so logFileName() can still give it to the openLog below,
    // which appends. Text written in between is dropped without an error.
    closeLog(LogReopenLater);
    writeLog("lost while closed");
    ASSERT_TRUE(openLog(QFileInfo(logFileName()).fileName()));
    writeLog("after post");
    closeLog(LogFailure);
    const QByteArray text = sandbox.readFile("emmc/update/LOG/001_error.log");
    EXPECT_TRUE(text.contains("before post"));
    EXPECT_TRUE(text.contains("after post"));
    EXPECT_FALSE(text.contains("lost while closed"));

    ASSERT_TRUE(openLog(QString()));
    closeLog(LogDiscard);
    EXPECT_EQ(logNames(), QStringList{"001_error.log"});
}

TEST(InstallerLog, NamesFromOutsideStayInTheLogFolder)
{
    Sandbox sandbox;
    for (const char* name : {"../escape.log", "/etc/x.log", "..", "a/b.log"})
    {
        EXPECT_FALSE(openLog(QString::fromLatin1(name))) << name;
    }
    EXPECT_FALSE(QFileInfo::exists(sandbox.path("emmc/update/escape.log")));
}

TEST(InstallerLog, StrayLogsDoNotBlockNumbering)
{
    Sandbox sandbox;
    // Three of these miss the three-digit form: no number, two digits, four digits. 1234_error.log
    // is the newest file, yet 007 decides the next number, 008.
    touchLog("notes.log", 50);
    touchLog("12_error.log", 40);
    touchLog("007_success.log", 30);
    touchLog("1234_error.log", 10);
    // A message handler is a plain function pointer, so its lambda cannot capture and the list has
    // to be static; the clear covers a repeated run in one process.
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { messages << text; });
    const bool opened = openLog(QString());
    // Restored before the ASSERT, which would otherwise leave the test's handler installed when it
    // returns early.
    qInstallMessageHandler(previous);
    ASSERT_TRUE(opened);
    EXPECT_EQ(QFileInfo(logFileName()).fileName(), "008_error.log");
    // Each stray name is mentioned once, and skipped.
    EXPECT_EQ(messages.filter("Cannot extract log progressive number from <").size(), 3)
        << messages.join('\n').toStdString();
    EXPECT_TRUE(messages.contains("\"Cannot extract log progressive number from <notes.log>\""));
    closeLog(LogFailure);
}

TEST(InstallerLog, WrapsAfter999WithoutReplacingAnOldLog)
{
    Sandbox sandbox;
    // 999 is the newest log, so the count wraps to 001; an old success log holds that number, and
    // 002 is the next free one.
    touchLog("001_success.log", 7200);
    touchLog("999_success.log", 60);
    EXPECT_EQ(nextLogFileName(), "002_error.log");
    ASSERT_TRUE(openLog(QString()));
    // 001 after 999, but an older log holds it.
    EXPECT_EQ(QFileInfo(logFileName()).fileName(), "002_error.log");
    writeLog("new round");
    closeLog(LogSuccess);
    EXPECT_EQ(logNames(), (QStringList{"001_success.log", "002_success.log", "999_success.log"}));
    EXPECT_EQ(sandbox.readFile("emmc/update/LOG/001_success.log"), "old\r\n");
    EXPECT_TRUE(sandbox.readFile("emmc/update/LOG/002_success.log").contains("new round"));

    // The next number follows the newest log, not the highest name.
    ASSERT_TRUE(openLog(QString()));
    EXPECT_EQ(QFileInfo(logFileName()).fileName(), "003_error.log");
    closeLog(LogFailure);
}

// A named log (from the boot side, or a first install) that succeeds where
// an older success log holds its number is renamed to a free number.
TEST(InstallerLog, SuccessNeverReplacesAnOlderLog)
{
    Sandbox sandbox;
    // 001_error.log can be opened, as only 001_success.log exists, and the clash comes at the
    // rename. The new number follows 004, giving 005, although 002 and 003 are free.
    touchLog("001_success.log", 7200);
    touchLog("004_error.log", 3600);
    ASSERT_TRUE(openLog("001_error.log"));
    writeLog("second run");
    closeLog(LogSuccess);
    EXPECT_EQ(logNames(), (QStringList{"001_success.log", "004_error.log", "005_success.log"}));
    EXPECT_EQ(sandbox.readFile("emmc/update/LOG/001_success.log"), "old\r\n");
    EXPECT_TRUE(sandbox.readFile("emmc/update/LOG/005_success.log").contains("second run"));
    EXPECT_EQ(QFileInfo(logFileName()).fileName(), "005_success.log");
    EXPECT_EQ(nextLogFileName(), "006_error.log");
}

TEST(InstallerLog, PrunesToTenOfEachEnding)
{
    Sandbox sandbox;
    // Ages run from 999 seconds for 001 down to 979 for 021, so a lower number is older.
    for (int i = 1; i <= 11; ++i)
        touchLog(QString::asprintf("%03d_error.log", i), 1000 - i);
    for (int i = 12; i <= 21; ++i)
        touchLog(QString::asprintf("%03d_success.log", i), 1000 - i);
    ASSERT_TRUE(openLog(QString()));
    // Opening removed the oldest error log; the success logs stay.
    EXPECT_FALSE(QFileInfo::exists(logFolderPath() + "/001_error.log"));
    EXPECT_TRUE(QFileInfo::exists(logFolderPath() + "/002_error.log"));
    EXPECT_EQ(QFileInfo(logFileName()).fileName(), "022_error.log");
    // Before this there are 11 error logs, 002 to 011 and the open 022. The rename moves 022 to
    // the success side, which makes 11 there, and 012 goes; both endings finish with 10.
    closeLog(LogSuccess);
    EXPECT_FALSE(QFileInfo::exists(logFolderPath() + "/012_success.log"));
    EXPECT_TRUE(QFileInfo::exists(logFolderPath() + "/022_success.log"));
    EXPECT_EQ(logNames().filter("_success.log").size(), 10);
    EXPECT_EQ(logNames().filter("_error.log").size(), 10);
}

TEST(InstallerLog, FailsWhenTheFolderCannotBeMade)
{
    Sandbox sandbox;
    sandbox.writeFile("emmc/update", "a file where the folder should be");
    EXPECT_FALSE(openLog(QString()));
}

TEST(InstallerProcess, RunsProgramsWithArgumentLists)
{
    Sandbox sandbox;
    QString out, err;
    // sh takes "sh" as $0 and the last two entries as "$@"; printf repeats its format for each.
    // The blank, the dollar sign and the semicolon come out unchanged, which shows that no further
    // shell splits or expands the list.
    EXPECT_EQ(runProcess("/bin/sh",
                         {"-c", "printf '%s|' \"$@\"; echo oops >&2; exit 3", "sh", "a b", "$HOME;x"},
                         sandbox.root(), out, err),
              3);
    EXPECT_EQ(out, "a b|$HOME;x|");
    EXPECT_EQ(err, "oops\n");
    EXPECT_EQ(runProcess("/bin/pwd", {}, sandbox.root(), out, err), 0);
    EXPECT_EQ(QFileInfo(out.trimmed()).canonicalFilePath(), QFileInfo(sandbox.root()).canonicalFilePath());
    // -1 stands for no exit code at all, both for a program that cannot start and for one ended by
    // a signal; real codes are 0 to 255.
    EXPECT_EQ(runProcess(sandbox.path("missing-program"), {}, QString(), out, err), -1);
    EXPECT_EQ(runProcess("/bin/sh", {"-c", "kill -9 $$"}, QString(), out, err), -1);
}

TEST(InstallerProcess, LogsOutputLineByLine)
{
    Sandbox sandbox;
    ASSERT_TRUE(openLog(QString()));
    logProcessOutput("one\n\ntwo\n", false);
    logProcessOutput("bad\n", true);
    closeLog(LogFailure);
    const QByteArray text = sandbox.readFile("emmc/update/LOG/001_error.log");
    EXPECT_TRUE(text.contains(" -             process output:\r\n"));
    EXPECT_TRUE(text.contains(" -                 one\r\n"));
    EXPECT_TRUE(text.contains(" -                 two\r\n"));
    EXPECT_TRUE(text.contains(" -             process stderr:\r\n"));
    // Five lines: two headings and one, two, bad. The blank line in the first output is skipped.
    EXPECT_EQ(text.count("\r\n"), 5);
}

TEST(InstallerFreeSpace, ReadsTheAvailableColumn)
{
    struct Case
    {
        const char* output;
        int exitCode;
        bool ok;
        qint64 bytes;
    };
    // Available is counted in 1K blocks, so 800 becomes 819200 bytes. A row broken after a long
    // device name is refused rather than read from the next line, as are a missing row, a word in
    // the number column and a failing exit code.
    const Case cases[] = {
        {"Filesystem 1K-blocks Used Available Use% Mounted on\n/dev/mmcblk0p5 1000 200 800 20% "
         "/emmc/rootfs\n",
         0, true, 800 * 1024},
        {"Filesystem 1K-blocks Used Available Use% Mounted on\n/dev/mapper/a-very-long-device-name\n"
         "   1000 200 800 20% /emmc/rootfs\n",
         0, false, 0},
        {"Filesystem 1K-blocks Used Available Use% Mounted on\n", 0, false, 0},
        {"Filesystem\n/dev/x 1 2 many 3% /x\n", 0, false, 0},
        {"", 1, false, 0},
    };
    for (const Case& c : cases)
    {
        Sandbox sandbox;
        sandbox.writeFile("df.out", c.output);
        installerSettings().dfProgram = sandbox.writeScript(
            "df", QString("echo \"$@\" > '%1/df.args'; cat '%1/df.out'; echo 'df: broken' >&2; exit %2")
                      .arg(sandbox.root())
                      .arg(c.exitCode));
        ASSERT_TRUE(openLog(QString()));
        qint64 bytes = -5;
        EXPECT_EQ(freeSpace("/emmc/rootfs", bytes), c.ok) << c.output;
        if (c.ok)
        {
            EXPECT_EQ(bytes, c.bytes);
        }
        EXPECT_EQ(sandbox.readFile("df.args"), "-k /emmc/rootfs\n");
        closeLog(LogFailure);
        EXPECT_EQ(sandbox.readFile("emmc/update/LOG/001_error.log").contains("df: broken"), c.exitCode != 0);
    }
}

TEST(InstallerFreeSpace, RealDfReportsSomething)
{
    Sandbox sandbox;
    qint64 bytes = -1;
    ASSERT_TRUE(freeSpace(sandbox.root(), bytes));
    EXPECT_GE(bytes, 0);
}

namespace
{

// Builds the eight-byte record: uid, gid and mode with the low byte first, then two bytes of 0xFF.
// Mode 04755 is 0x09ED and is stored as ED 09.
AttributeBytes attributeBytes(std::uint16_t uid, std::uint16_t gid, std::uint16_t mode)
{
    return {std::uint8_t(uid),
            std::uint8_t(uid >> 8),
            std::uint8_t(gid),
            std::uint8_t(gid >> 8),
            std::uint8_t(mode),
            std::uint8_t(mode >> 8),
            0xFF,
            0xFF};
}

} // namespace

TEST(InstallerAttributes, Ext3SetsModeOwnerAndGroup)
{
    Sandbox sandbox;
    sandbox.writeFile("emmc/rootfs/bin/tool", "x");
    const QString path = sandbox.path("emmc/rootfs/bin/tool");
    // The last argument chooses between owner and mode (true) and VFAT flags (false). The set-id
    // bit must still be there at the end, so the mode has to be set after the owner, whose change
    // would drop it.
    ASSERT_TRUE(setAttributes(path, attributeBytes(12, 34, 04755), true));
    struct stat info = statOf(path);
    EXPECT_EQ(info.st_mode & 07777, 04755u);
    EXPECT_EQ(info.st_uid, 12u);
    EXPECT_EQ(info.st_gid, 34u);

    // 0xFFFF leaves the permission bits and changes only the owner (which
    // drops set-id bits, as any change of owner does).
    ASSERT_TRUE(setAttributes(path, attributeBytes(5, 6, 0xFFFF), true));
    info = statOf(path);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    EXPECT_EQ(info.st_uid, 5u);
    EXPECT_EQ(info.st_gid, 6u);
}

TEST(InstallerAttributes, Ext3LinkNeverTouchesItsTarget)
{
    Sandbox sandbox;
    sandbox.writeFile("outside", "x");
    ::chmod(QFile::encodeName(sandbox.path("outside")).constData(), 0600);
    QDir().mkpath(sandbox.path("emmc/rootfs"));
    ASSERT_TRUE(QFile::link(sandbox.path("outside"), sandbox.path("emmc/rootfs/link")));
    ASSERT_TRUE(setAttributes(sandbox.path("emmc/rootfs/link"), attributeBytes(7, 8, 0777), true));
    EXPECT_EQ(statOf(sandbox.path("outside")).st_mode & 07777, 0600u);
    EXPECT_EQ(statOf(sandbox.path("outside")).st_uid, 0u);
    // The link itself gets uid 7 while the file behind it stays at 0, so the change must not
    // follow links. This check works only because statOf reports the link and not its target.
    EXPECT_EQ(statOf(sandbox.path("emmc/rootfs/link")).st_uid, 7u);
}

TEST(InstallerAttributes, VfatWordFromModeBits)
{
    // The top four bits each give one FAT flag: 0x1000 archive (0x20), 0x2000 read-only (0x01),
    // 0x4000 system (0x04), 0x8000 hidden (0x02). 0xF1FF has all four set, which adds up to 0x27,
    // and its low nine bits change nothing.
    const std::pair<std::uint16_t, std::uint32_t> cases[] = {
        {0x0000, 0x00}, {0x1000, 0x20}, {0x2000, 0x01}, {0x3000, 0x21},
        {0x4000, 0x04}, {0x8000, 0x02}, {0xF1FF, 0x27},
    };
    for (auto [mode, word] : cases)
        EXPECT_EQ(fatAttributesFromMode(mode), word) << std::hex << mode;

    Sandbox sandbox;
    sandbox.writeFile("emmc/ferun_usr/a.txt", "x");
    std::vector<std::uint32_t> applied;
    installerSettings().applyFatAttributes = [&](int fd, std::uint32_t attributes)
    {
        EXPECT_GE(fd, 0);
        applied.push_back(attributes);
        // Refusing hidden (0x02) lets the second call below fail in the callback, while the
        // missing file fails before it: applied holds two words, and the log only one message.
        return attributes != 0x02;
    };
    ASSERT_TRUE(openLog(QString()));
    EXPECT_TRUE(setAttributes(sandbox.path("emmc/ferun_usr/a.txt"), attributeBytes(0, 0, 0x3000), false));
    EXPECT_FALSE(setAttributes(sandbox.path("emmc/ferun_usr/a.txt"), attributeBytes(0, 0, 0x8000), false));
    EXPECT_FALSE(setAttributes(sandbox.path("emmc/ferun_usr/missing"), attributeBytes(0, 0, 0x1000), false));
    closeLog(LogFailure);
    EXPECT_EQ(applied, (std::vector<std::uint32_t>{0x21, 0x02}));
    EXPECT_EQ(sandbox.readFile("emmc/update/LOG/001_error.log").count("failed setting VFAT attributes."), 1);
}

TEST(InstallerAttributes, RealFatIoctlRefusedOffVfat)
{
    Sandbox sandbox;
    sandbox.writeFile("emmc/ferun_usr/a.txt", "x");
    EXPECT_FALSE(setAttributes(sandbox.path("emmc/ferun_usr/a.txt"), attributeBytes(0, 0, 0x3000), false));
}

TEST(InstallerDateTime, SetsLocalTimeAndLogs)
{
    Sandbox sandbox;
    sandbox.writeFile("emmc/rootfs/f", "x");
    ASSERT_TRUE(openLog(QString()));
    ASSERT_TRUE(setDateTime(sandbox.path("emmc/rootfs/f"), "03/15/2011", "14:07"));
    // Both refused calls come after the good one, so the time check below also shows that the
    // invalid month left the file as it was.
    EXPECT_FALSE(setDateTime(sandbox.path("emmc/rootfs/f"), "13/45/2011", "14:07"));
    EXPECT_FALSE(setDateTime(sandbox.path("emmc/rootfs/none"), "03/15/2011", "14:07"));
    closeLog(LogFailure);
    const QDateTime expected(QDate(2011, 3, 15), QTime(14, 7), Qt::LocalTime);
    EXPECT_EQ(statOf(sandbox.path("emmc/rootfs/f")).st_mtime, expected.toSecsSinceEpoch());
    EXPECT_EQ(statOf(sandbox.path("emmc/rootfs/f")).st_atime, expected.toSecsSinceEpoch());
    EXPECT_TRUE(sandbox.readFile("emmc/update/LOG/001_error.log")
                    .contains("            setting date time: 03/15/2011 - 14:07 to: '" +
                              sandbox.path("emmc/rootfs/f").toUtf8() + "'."));
}

TEST(InstallerConstants, FoldersAndVersions)
{
    Sandbox sandbox;
    EXPECT_EQ(logFolderPath(), sandbox.root() + "/emmc/update/LOG");
    EXPECT_EQ(scriptFolderPath(), sandbox.root() + "/tmp/script");
    EXPECT_EQ(bootFolderPath(), sandbox.root() + "/emmc/boot");
    EXPECT_EQ(fullPackageLibraryVersion(), "3.16.7.9");
    // A root of "/" must not lead to a double slash at the front.
    installerSettings().platformRoot = "/";
    EXPECT_EQ(kernelFolderPath(), "/emmc/kernel");
}
