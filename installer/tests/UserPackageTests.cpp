// User and maintenance packages end to end: built by qxr-pkg-build from a
// description, installed by qxr-pkg-install.
#include "InstallerRun.h"

using namespace Quorvane;
using namespace Quorvane::Test;

namespace
{

// Prepares the inputs for qxr-pkg-build, produces a package description and runs the builder on
// it. Short texts stand in for the installer, kernels and rootfs, while the scripts are real and
// leave a trace in the ran file. The sandbox is held by reference, so it has to be declared first
// and outlive this object.
struct UserBuild
{
    explicit UserBuild(const Sandbox& sandbox) : sandbox(sandbox)
    {
        sandbox.writeFile("build/qxr-pkg-install", "installer program bytes");
        const std::string program = sandbox.path("build/qxr-pkg-install").toStdString();
        // The digest is taken from the file just written, so the .ver file follows any change to
        // the program bytes. cut drops the file name that md5sum prints, and trimmed drops the
        // newline.
        const QString digest =
            QString::fromStdString(shellOutput("md5sum '" + program + "' | cut -c1-32")).trimmed();
        sandbox.writeFile("build/qxr-pkg-install.ver",
                          ("PKGLIB_VER_3.16.7.9\nVER_1.30.0\nMD5_" + digest + "\n").toUtf8());
        sandbox.writeFile("build/config.xml", "<CONFIG/>");
        sandbox.writeFile("build/update-kernel", "update kernel");
        sandbox.writeFile("build/update-rootfs", "update rootfs");
        sandbox.writeFile("build/uImage", "user kernel image");
        sandbox.writeFile("build/hosts", "127.0.0.1 localhost\n");
        sandbox.writeFile("build/sounds.bin", QByteArray(3000, 's'));
        // VFAT entries need the FAT driver's attribute call, which a sandbox
        // lacks, so the entries stay on the ext3 partition.
        // Every script notes that it ran, with its arguments.
        const QString note = "echo \"$(basename \"$0\") $#:$*\" >> \"$QUORVANE_PLATFORM_ROOT/ran\"\n";
        // Each line in ran gives the script name, the argument count and the arguments: "format.sh
        // 4:0 1 1 32" had four, "pre.sh 1:" had a single empty one. Lines are appended, so their
        // order is the run order.
        for (const char* name : {"pre.sh", "clean.sh", "format.sh"})
            sandbox.writeFile(QString("build/scripts/") + name, (note + "exit 0\n").toUtf8());
        // Exits with 3 only if a post-fails file exists in the platform root, which lets a test
        // choose the failure after the package is built.
        sandbox.writeFile(
            "build/scripts/post.sh",
            (note + "echo post says hello\n[ -e \"$QUORVANE_PLATFORM_ROOT/post-fails\" ] && exit 3\nexit 0\n")
                .toUtf8());
        // Condition scripts: exit status 0 lets entries with COND_ID 1 in, and the 1 from no.sh
        // keeps entries with COND_ID 2 out.
        sandbox.writeFile("build/scripts/yes.sh", (note + "exit 0\n").toUtf8());
        sandbox.writeFile("build/scripts/no.sh", (note + "exit 1\n").toUtf8());
    }

    // Returns the description XML for the given package type. Without preAndPost, format.sh is the
    // only sequence script left, while both condition scripts stay in. The same hosts file is
    // listed under conditions 1 and 2 with different destination names, so the installed names
    // tell which condition held.
    QString description(const QString& type, bool preAndPost = true) const
    {
        const QString b = sandbox.path("build");
        QString scripts;
        const QStringList names =
            preAndPost ? QStringList{"pre.sh", "clean.sh", "format.sh", "post.sh"} : QStringList{"format.sh"};
        for (const QString& name : names)
            scripts += "  <SCRIPT><NAME>" + b + "/scripts/" + name + "</NAME></SCRIPT>\n";
        return "<?xml version=\"1.0\"?>\n<QXR_PKG>\n  <XML><VER>3.2</VER></XML>\n"
               "  <HEADER><PKG_TYPE>" +
               type +
               "</PKG_TYPE><DESC>user update</DESC><COMPATIBILITY_LIST>"
               "<MACH_ID VALUE=\"0x41423132\"><CUSTOMIZATION>###</CUSTOMIZATION></MACH_ID>"
               "</COMPATIBILITY_LIST></HEADER>\n"
               "  <SYS_FILE><TYPE>USER_KERNEL</TYPE><FILE>" +
               b + "/uImage</FILE></SYS_FILE>\n" + scripts + "  <SCRIPT><NAME>" + b +
               "/scripts/yes.sh</NAME><COND_ID>1</COND_ID></SCRIPT>\n"
               "  <SCRIPT><NAME>" +
               b +
               "/scripts/no.sh</NAME><COND_ID>2</COND_ID></SCRIPT>\n"
               "  <DIR><NAME>/rootfs</NAME>\n"
               "    <DIR><NAME>etc</NAME><EXT_ATTR>0750</EXT_ATTR>\n"
               "      <FILE><SRC_PATH>" +
               b +
               "/hosts</SRC_PATH><DST_NAME>hosts</DST_NAME><COND_ID>1</COND_ID></FILE>\n"
               "      <FILE><SRC_PATH>" +
               b +
               "/hosts</SRC_PATH><DST_NAME>skipped</DST_NAME><COND_ID>2</COND_ID></FILE>\n"
               "      <LINK><LINK_NAME>hosts.link</LINK_NAME><TARGET_NAME>hosts</TARGET_NAME></LINK>\n"
               "      <FILE COMPR=\"qt\"><SRC_PATH>" +
               b +
               "/sounds.bin</SRC_PATH><DST_NAME>sounds.bin</DST_NAME></FILE>\n"
               "    </DIR>\n"
               "  </DIR>\n"
               "</QXR_PKG>\n";
    }

    // Writes desc.xml and builds u.pkg from it; on failure returns false with the reason in
    // errors. Running xmllint first tells a malformed description apart from a failure of the
    // builder.
    bool build(const QString& xml, QString& errors) const
    {
        sandbox.writeFile("desc.xml", xml.toUtf8());
        // The captured text is the checker's messages followed by its exit status, so only a
        // silent, successful check equals "0\n".
        if (shellOutput("xmllint --noout '" + sandbox.path("desc.xml").toStdString() + "' 2>&1; echo $?") !=
            "0\n")
        {
            errors = "xmllint refused the description";
            return false;
        }
        QProcess process;
        process.start(QXR_PKG_BUILD_BINARY,
                      {"-i", sandbox.path("build/qxr-pkg-install"), "-c", sandbox.path("build/config.xml"),
                       "-k", sandbox.path("build/update-kernel"), "-r", sandbox.path("build/update-rootfs"),
                       "-x", "-o", sandbox.path("u.pkg"), sandbox.path("desc.xml")});
        process.waitForFinished(60000);
        errors = QString::fromLocal8Bit(process.readAllStandardError());
        // An exit code means something only after a normal exit, so a crash counts as a failure
        // too.
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    const Sandbox& sandbox;
};

// Joins the log files in name order, so a check need not know which name the run gave its log.
QByteArray logs(const Sandbox& sandbox)
{
    QByteArray all;
    for (const QString& name : QDir(sandbox.path("emmc/update/LOG")).entryList(QDir::Files, QDir::Name))
        all += sandbox.readFile("emmc/update/LOG/" + name);
    return all;
}

} // namespace

TEST(UserPackage, InstallsScriptsEntriesAndTheUserKernel)
{
    Sandbox sandbox;
    UserBuild inputs(sandbox);
    QString errors;
    ASSERT_TRUE(inputs.build(inputs.description("user"), errors)) << errors.toStdString();
    Board board(sandbox);
    PanelFifo panel(sandbox);
    const RunResult run = runInstaller(board, {"-p", sandbox.path("u.pkg")}, panel);
    ASSERT_TRUE(run.finished) << run.output.toStdString();
    ASSERT_TRUE(run.output.contains("SYSTEM UPDATE COMPLETED!")) << logs(sandbox).toStdString();
    // format.sh: format flag, kernel and rootfs write requests, board 5's parameter.
    EXPECT_EQ(sandbox.readFile("ran"), "pre.sh 1:\nclean.sh 1:\nyes.sh 1:\nno.sh 1:\nformat.sh 4:0 1 1 32\n"
                                       "post.sh 1:\n");
    EXPECT_EQ(sandbox.readFile("emmc/rootfs/etc/hosts"), "127.0.0.1 localhost\n");
    // Shares its source file with hosts, but its condition script exits with 1, so it must not be
    // installed.
    EXPECT_FALSE(QFileInfo::exists(sandbox.path("emmc/rootfs/etc/skipped")));
    // The description gives the relative target hosts; Qt reports the target as an absolute path,
    // resolved against the link's own folder.
    EXPECT_EQ(QFileInfo(sandbox.path("emmc/rootfs/etc/hosts.link")).symLinkTarget(),
              sandbox.path("emmc/rootfs/etc/hosts"));
    // This entry is marked COMPR in the description and has to come out as the original 3000
    // bytes.
    EXPECT_EQ(sandbox.readFile("emmc/rootfs/etc/sounds.bin"), QByteArray(3000, 's'));
    EXPECT_EQ(sandbox.readFile("emmc/kernel/uImage"), "user kernel image");
    EXPECT_EQ(board.handoverTag(), QByteArray("UPDATE_SUCCESS\0\0", 16));
    const QByteArray log = sandbox.readFile("emmc/update/LOG/001_success.log");
    EXPECT_TRUE(log.contains("post says hello")) << log.toStdString();
    EXPECT_TRUE(log.contains("Mounting partition /ferun_usr: succeeded."));
    EXPECT_TRUE(QDir(sandbox.path("tmp/script")).isEmpty());
}

// Each row disturbs at most one step and states how far the sequence gets. A failed ferun_usr
// mount is only a warning, whereas a failed kernel mount or a full partition ends the run after
// format.sh, so post.sh does not run.
TEST(UserPackage, SequenceFailuresAndWarnings)
{
    struct Case
    {
        const char* name;
        const char* type;
        bool preAndPost;
        QString failMount;
        // Empty leaves DF_AVAILABLE unset; "0" provokes the space failure.
        QString dfAvailable;
        bool postFails;
        bool ok;
        // Compared only when ok is false. The failing post.sh also expects 0 here, so a zero does
        // not by itself mean success.
        int code;
        const char* ran; // scripts that ran, in order
        const char* logLine;
    } cases[] = {
        {"ferun_usr does not mount", "user", true, "/emmc/ferun_usr", "", false, true, 0,
         "pre.sh clean.sh yes.sh no.sh format.sh post.sh", "Mounting partition /ferun_usr: failed."},
        {"kernel partition does not mount", "user", true, "/emmc/kernel", "", false, false, 10,
         "pre.sh clean.sh yes.sh no.sh format.sh", "Mounting partition /kernel: failed."},
        {"not enough space", "user", true, "", "0", false, false, 11,
         "pre.sh clean.sh yes.sh no.sh format.sh", "Not enough memory on partition"},
        {"post.sh fails", "user", true, "", "", true, false, 0,
         "pre.sh clean.sh yes.sh no.sh format.sh post.sh", "post says hello"},
        {"maintenance package without pre, clean and post", "maintenance", false, "", "", false, true, 0,
         "yes.sh no.sh format.sh", "Update completed sucessfully."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new sandbox for each case keeps the ran file and logs of one run out of the next.
        Sandbox sandbox;
        UserBuild inputs(sandbox);
        QString errors;
        ASSERT_TRUE(inputs.build(inputs.description(c.type, c.preAndPost), errors)) << errors.toStdString();
        Board board(sandbox);
        board.setEnv("FAIL_MOUNT", c.failMount);
        if (!c.dfAvailable.isEmpty())
            board.setEnv("DF_AVAILABLE", c.dfAvailable);
        if (c.postFails)
            sandbox.writeFile("post-fails", "");
        PanelFifo panel(sandbox);
        const RunResult run = runInstaller(board, {"-p", sandbox.path("u.pkg")}, panel);
        ASSERT_TRUE(run.finished) << run.output.toStdString();
        EXPECT_EQ(run.output.contains("SYSTEM UPDATE COMPLETED!"), c.ok) << logs(sandbox).toStdString();
        if (!c.ok)
        {
            const auto shown = resultDisplay(run.records);
            // Has to end the test on a mismatch, because the next line indexes the third record.
            ASSERT_EQ(shown.size(), 3u);
            EXPECT_EQ(shown[2].byte7, std::uint8_t(c.code)); // "%02x" shown as hexadecimal digits
        }
        QStringList ran;
        // Keeps only the text before the first space, so "format.sh 4:0 1 1 32" becomes
        // "format.sh" and the arguments do not affect the order check.
        for (const QString& line : QString::fromUtf8(sandbox.readFile("ran")).split('\n', Qt::SkipEmptyParts))
            ran << line.section(' ', 0, 0);
        EXPECT_EQ(ran.join(' '), QString(c.ran));
        EXPECT_TRUE(logs(sandbox).contains(c.logLine)) << logs(sandbox).toStdString();
    }
}
