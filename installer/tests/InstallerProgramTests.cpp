/*
 * Runs the real installer binary as a child process on a sandboxed board and judges it from
 * outside: standard output, panel records, the hand-over block and the log folder. Packages are
 * built from JSON chunk lists and installed through runInstaller, and the records from the last
 * all-LEDs-off command on are compared with an expected result display. Board, package and planted
 * obstacles have to be in place before the run starts. The expected displays must keep the lengths
 * runInstaller waits for, 3 records on failure and 14 on success, or a run never counts as
 * finished.
 */
#include "InstallerRun.h"
#include "PackageBuilder.h"

using namespace Quorvane;
using namespace Quorvane::Test;

namespace
{

QByteArray logs(const Sandbox& sandbox)
{
    QByteArray all;
    for (const QString& name : QDir(sandbox.path("emmc/update/LOG")).entryList(QDir::Files, QDir::Name))
        all += name.toUtf8() + ":\n" + sandbox.readFile("emmc/update/LOG/" + name);
    return all;
}

// The code is split into a high and a low hex digit and joined again, so 7 becomes 0x07, and 0 to
// 255 fit the byte. The leading command 8 record belongs here because resultDisplay returns it as
// its first element.
std::vector<PanelRecord> errorDisplay(int code)
{
    return {{8, 0, 0, 0}, {17, 0x99, 0x0E, 0}, {17, 0xD9, std::uint8_t((code / 16) << 4 | code % 16), 0}};
}

// The contents differ from each other so that the installed bytes tell which image landed where.
// With corruptUboot set the package still builds, and the run fails later with done code 7.
QJsonArray servicePackage(const Sandbox& sandbox, bool corruptUboot = false)
{
    sandbox.writeFile("src/MLO", "mlo bytes");
    sandbox.writeFile("src/u-boot", "u-boot bytes");
    sandbox.writeFile("src/kernel", "service kernel bytes");
    return {headerChunk(1), imageChunk(12, sandbox.path("src/MLO")),
            imageChunk(13, sandbox.path("src/u-boot"), corruptUboot),
            imageChunk(6, sandbox.path("src/kernel"))};
}

} // namespace

TEST(InstallerProgram, OptionsVersionWinsOverHelp)
{
    QProcess process;
    process.start(QXR_PKG_INSTALL_BINARY, {"-h", "-v"});
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(process.readAllStandardOutput(), "app-v1.30.0 pkg-v3.16.7.9\n");
    // The same QProcess can start again only because waitForFinished has seen the first run end.
    process.start(QXR_PKG_INSTALL_BINARY, {"-h"});
    ASSERT_TRUE(process.waitForFinished(10000));
    const QByteArray help = process.readAllStandardOutput();
    EXPECT_TRUE(help.startsWith("qxr-pkg-install v1.30.0\nCompletes upgrade process.\nPkg lib v3.16.7.9.\n\n"
                                "Usage: qxr-pkg-install [-x <xml_fname>] [-p <pkg_fname>] [-s <timeout>]\n"));
    EXPECT_TRUE(help.endsWith("   -v: displays application version.\n   -h: displays this help.\n"));
    EXPECT_EQ(help.count('\n'), 16);
}

TEST(InstallerProgram, InstallsAServicePackageAndMarksTheHandoverBlock)
{
    Sandbox sandbox;
    Board board(sandbox);
    PanelFifo panel(sandbox);
    ASSERT_TRUE(makePackage(sandbox, "s.pkg", servicePackage(sandbox)));
    sandbox.writeFile("cfg.xml", "<CONFIG><DATE_TIME>original</DATE_TIME></CONFIG>");
    const RunResult run = runInstaller(
        board, {"-s", "10", "-q", "x", "-x", sandbox.path("cfg.xml"), "-p", sandbox.path("s.pkg")}, panel);
    ASSERT_TRUE(run.finished) << run.output.toStdString();
    for (const char* line :
         {"starting the installer!\n", "First SD install:\n", "Log file is: 001_error.log\n",
          "Install flags = 0\n", "UPDATING THE OPERATING SYSTEM\n", "Please do not turn the instrument off\n",
          "SYSTEM UPDATE COMPLETED! Rebooting the system...\n"})
        EXPECT_TRUE(run.output.contains(line)) << line << run.output.toStdString();
    // A run without -x prints "config file: invalid extension", as the failure cases check; a
    // usable XML path must keep that line away.
    EXPECT_FALSE(run.output.contains("config file:"));
    EXPECT_EQ(sandbox.readFile("emmc/boot/MLO"), "mlo bytes");
    EXPECT_EQ(sandbox.readFile("emmc/boot/u-boot.bin"), "u-boot bytes");
    // The tag is 14 characters and two zero bytes. The explicit length 16 is needed, since a
    // QByteArray made from the bare literal would stop at the first zero.
    EXPECT_EQ(board.handoverTag(), QByteArray("UPDATE_SUCCESS\0\0", 16));
    EXPECT_TRUE(QFileInfo::exists(sandbox.path("emmc/update/LOG/001_success.log")))
        << logs(sandbox).toStdString();
    EXPECT_TRUE(logs(sandbox).contains("Selected date/time mode: 2."));
    EXPECT_FALSE(QFileInfo::exists(sandbox.path("tmp/script")));

    const std::vector<PanelRecord>& records = run.records;
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front(), (PanelRecord{8, 0, 0, 0}));
    // Five fixed records and nine indicator records, 0x10 to 0x18, make the 14 that runInstaller
    // waits for.
    std::vector<PanelRecord> done = {
        {8, 0, 0, 0}, {17, 0x59, 0x0D, 0}, {21, 0x79, 'O', 0}, {21, 0x99, 'N', 0}, {21, 0xB9, 'E', 0}};
    for (std::uint8_t index = 0; index < 9; ++index)
        done.push_back({15, std::uint8_t(0x10 | index), 127, 0});
    EXPECT_EQ(resultDisplay(records), done);
    // Between the first clear and the result only the running light and the
    // progress display are drawn.
    for (std::size_t i = 1; i + done.size() < records.size(); ++i)
    {
        const PanelRecord& r = records[i];
        // The loop leaves out the first clear and the last 14 records: with 20 records it looks at
        // 1 to 5. Adding done.size() on the left, not subtracting it on the right, keeps the
        // unsigned compare from wrapping when few records came.
        const bool animation = (r.command == 1 || r.command == 2) && r.byte6 == 100 &&
                               QList<int>({6, 7, 8, 9, 4, 3, 2, 5}).contains(r.byte7);
        EXPECT_TRUE(animation || r.command == 17 || r.command == 15) << r;
    }
}

// Each run with -p writes a log of its own: earlier logs stay as they were.
TEST(InstallerProgram, RunsWithAPackagePathKeepEveryLog)
{
    Sandbox sandbox;
    Board board(sandbox);
    ASSERT_TRUE(makePackage(sandbox, "s.pkg", servicePackage(sandbox)));
    ASSERT_TRUE(makePackage(sandbox, "bad.pkg", servicePackage(sandbox), QJsonObject{{"head", "bad"}}));
    // The refused package in third place shows that a failed run uses up its number too: its log
    // stays 003_error.log and the next run takes 004.
    const char* const packages[] = {"s.pkg", "s.pkg", "bad.pkg", "s.pkg"};
    const char* const expected[] = {"001_error.log", "002_error.log", "003_error.log", "004_error.log"};
    PanelFifo panel(sandbox);
    for (int run = 0; run < 4; ++run)
    {
        SCOPED_TRACE(run);
        const RunResult result = runInstaller(board, {"-p", sandbox.path(packages[run])}, panel);
        ASSERT_TRUE(result.finished) << result.output.toStdString();
        EXPECT_TRUE(result.output.contains(QStringLiteral("Log file is: ") + expected[run] + "\n"))
            << result.output.toStdString();
    }
    EXPECT_EQ(QDir(sandbox.path("emmc/update/LOG")).entryList(QDir::Files, QDir::Name),
              (QStringList{"001_success.log", "002_success.log", "003_error.log", "004_success.log"}))
        << logs(sandbox).toStdString();
    EXPECT_TRUE(sandbox.readFile("emmc/update/LOG/001_success.log").contains("First system install"));
}

TEST(InstallerProgram, FailuresShowTheirDoneCode)
{
    struct Case
    {
        const char* name;
        int code;
        std::function<QJsonArray(const Sandbox&)> chunks;
        QString boardId = "5";
        QString failMount;
        QString head = "good";
        std::function<void(const Sandbox&)> prepare = [](const Sandbox&) {};
    };
    const Case cases[] = {
        {"refused digest head", 0, [](const Sandbox& s) { return servicePackage(s); }, "5", "", "bad"},
        {"invalid package type", 1,
         [](const Sandbox&) {
             return QJsonArray{headerChunk(7), rawChunk(42, "")};
         },
         "5", ""},
        {"user package on an unsupported board", 3,
         [](const Sandbox&) {
             return QJsonArray{headerChunk(2), rawChunk(42, "")};
         },
         "6", ""},
        {"boot partition does not mount", 6, [](const Sandbox& s) { return servicePackage(s); }, "5",
         "/emmc/boot"},
        {"service partition does not mount", 6, [](const Sandbox& s) { return servicePackage(s); }, "5",
         "/emmc/service"},
        {"corrupt boot image", 7, [](const Sandbox& s) { return servicePackage(s, true); }, "5", ""},
        {"script folder cannot be made", 8,
         [](const Sandbox&) {
             // Same chunks as in the last row: the regular file planted at tmp/script stops the
             // run at code 8, and without it the run gets on to the missing pre.sh, code 9.
             return QJsonArray{headerChunk(2), rawChunk(42, "")};
         },
         "5", "", "good", [](const Sandbox& s) { s.writeFile("tmp/script", "in the way"); }},
        {"user package without pre.sh", 9,
         [](const Sandbox&) {
             return QJsonArray{headerChunk(2), rawChunk(42, "")};
         },
         "5", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh sandbox for each case keeps the log number at 001 and the hand-over block free
        // of an earlier success tag.
        Sandbox sandbox;
        Board board(sandbox, c.boardId);
        board.setEnv("FAIL_MOUNT", c.failMount);
        PanelFifo panel(sandbox);
        c.prepare(sandbox);
        ASSERT_TRUE(makePackage(sandbox, "p.pkg", c.chunks(sandbox), QJsonObject{{"head", c.head}}));
        const RunResult run = runInstaller(board, {"-p", sandbox.path("p.pkg")}, panel);
        ASSERT_TRUE(run.finished) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains("SYSTEM UPDATE FAILED. Please turn the instrument off\n"));
        EXPECT_TRUE(run.output.contains("config file: invalid extension\n"));
        EXPECT_EQ(resultDisplay(run.records), errorDisplay(c.code));
        EXPECT_NE(board.handoverTag(), QByteArray("UPDATE_SUCCESS\0\0", 16));
        EXPECT_TRUE(QFileInfo::exists(sandbox.path("emmc/update/LOG/001_error.log")))
            << logs(sandbox).toStdString();
    }
}
