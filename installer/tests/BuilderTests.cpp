/*
 * Package building is exercised end to end here, both through the builder program run as a process
 * and through Pkg called directly. A Sandbox holds the files of a test, BuildInputs fills its
 * build directory, and descriptions are then read, verified, saved or installed on a simulated
 * board. Most checks compare message text gathered in a report shared by the whole process, which
 * takeReport returns and empties, so a test drains it before the step it wants to judge. The order
 * load, read, verify, save matters, since a later step is refused when an earlier one has not
 * succeeded.
 */
#include "installer/ErrorReport.h"
#include "installer/InstallerServices.h"
#include "installer/Pkg.h"
#include "installer/PkgVerifier.h"

#include "InstallerRun.h"

using namespace Quorvane;
using namespace Quorvane::Test;

namespace
{

// What a build machine holds besides the description: the installer with
// its version file, its configuration and the update images.
struct BuildInputs
{
    // The program file has to be written before the version file, because writeVersionFile hashes
    // it from disk. The version strings given here are the ones the compatibility check accepts; a
    // changed library version must be changed here too, or builds in this suite stop at that
    // check.
    explicit BuildInputs(const Sandbox& sandbox) : sandbox(sandbox)
    {
        sandbox.writeFile("build/qxr-pkg-install", "installer program bytes");
        writeVersionFile("PKGLIB_VER_3.16.7.9", "VER_1.30.0", true);
        sandbox.writeFile("build/config.xml", "<CONFIG/>");
        sandbox.writeFile("build/update-kernel", "update kernel");
        sandbox.writeFile("build/update-rootfs", "update rootfs");
        sandbox.writeFile("build/MLO", "mlo image");
        sandbox.writeFile("build/u-boot", "u-boot image");
        sandbox.writeFile("build/service-kernel", "service kernel image");
        sandbox.writeFile("build/launcher", "launcher image");
    }
    // Writes the .ver file beside the program: a library version line, an application version line
    // and, if md5Line is set, "MD5_" with the digest. Tests call it again to replace a good file
    // with a faulty one while the program stays unchanged.
    void writeVersionFile(const QString& first, const QString& second, bool md5Line,
                          const QString& digestOverride = QString()) const
    {
        const std::string program = sandbox.path("build/qxr-pkg-install").toStdString();
        // md5sum prints the digest followed by the file name, so the cut keeps the 32 hex digits
        // and trimmed() drops the newline. The path stands in single quotes for the shell, so it
        // must not contain one itself.
        QString digest =
            QString::fromStdString(shellOutput("md5sum '" + program + "' | cut -c1-32")).trimmed();
        // An empty override means the real digest, so an empty digest can't be requested this way.
        // With "0123" the last line becomes "MD5_0123".
        if (!digestOverride.isEmpty())
            digest = digestOverride;
        QByteArray text = (first + "\n" + second + "\n").toUtf8();
        // Without this line the file ends after two lines, and digestOverride then has no effect.
        if (md5Line)
            text += ("MD5_" + digest + "\n").toUtf8();
        sandbox.writeFile("build/qxr-pkg-install.ver", text);
    }
    // Fills the settings in member order: installer, configuration, update kernel, update rootfs.
    // A Pkg that is to read a description successfully needs these four first, as
    // FileAndSettingFailures shows by clearing them one at a time.
    void apply(Pkg& package) const
    {
        package.buildSettings() = {sandbox.path("build/qxr-pkg-install"), sandbox.path("build/config.xml"),
                                   sandbox.path("build/update-kernel"), sandbox.path("build/update-rootfs")};
    }
    // The same four paths as apply(), in the form the builder program takes on its command line.
    // Keep the two in step so that both routes build from equal inputs.
    QStringList builderArguments() const
    {
        return {"-i", sandbox.path("build/qxr-pkg-install"), "-c", sandbox.path("build/config.xml"),
                "-k", sandbox.path("build/update-kernel"),   "-r", sandbox.path("build/update-rootfs")};
    }
    // Held by reference, so the Sandbox must outlive this object. The tests ensure that by
    // declaring the sandbox first.
    const Sandbox& sandbox;
};

// A complete service description that names four images from BuildInputs. It leaves out
// SERVICE_ROOTFS on purpose, which yields a warning but still a valid package. The one arg() call
// replaces each %1 with the sandbox root, giving absolute image paths.
QString serviceDescription(const Sandbox& sandbox)
{
    return QString("<?xml version=\"1.0\"?>\n"
                   "<QXR_PKG>\n"
                   "  <XML><VER>3.2</VER></XML>\n"
                   "  <HEADER FORMAT=\"false\" REVISION=\"3\">\n"
                   "    <PKG_TYPE>service</PKG_TYPE>\n"
                   "    <DESC>service update</DESC>\n"
                   "    <COMPATIBILITY_LIST>\n"
                   "      <MACH_ID VALUE=\"0x41423132\"><CUSTOMIZATION>###</CUSTOMIZATION></MACH_ID>\n"
                   "    </COMPATIBILITY_LIST>\n"
                   "  </HEADER>\n"
                   "  <SYS_FILE><TYPE>BOOT_MLO</TYPE><FILE>%1/build/MLO</FILE></SYS_FILE>\n"
                   "  <SYS_FILE><TYPE>BOOT_UBOOT</TYPE><FILE>%1/build/u-boot</FILE></SYS_FILE>\n"
                   "  <SYS_FILE><TYPE>SERVICE_KERNEL</TYPE><FILE>%1/build/service-kernel</FILE></SYS_FILE>\n"
                   "  <SYS_FILE><TYPE>LAUNCHER_APP</TYPE><FILE>%1/build/launcher</FILE></SYS_FILE>\n"
                   "</QXR_PKG>\n")
        .arg(sandbox.root());
}

// Runs the builder and returns its exit code, or -1 if it could not start, exceeded 60 seconds or
// crashed. On the early return errors keeps its former content, so a failure message printed from
// it may be empty.
int runBuilder(const QStringList& arguments, QString& errors)
{
    QProcess process;
    process.start(QXR_PKG_BUILD_BINARY, arguments);
    if (!process.waitForFinished(60000))
        return -1;
    errors = QString::fromLocal8Bit(process.readAllStandardError());
    // After a crash exitCode() has no meaning, so the exit status is looked at first.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Creates name.key, a P-256 private key, and name.pub, its public half. The && chain followed by
// echo $? turns the status of both commands into output, and comparing with exactly "0\n" also
// fails if the first command prints a complaint. The second one's stderr is dropped because
// openssl writes progress notes there even on success.
void makeKeys(const Sandbox& sandbox, const QString& name)
{
    const std::string base = sandbox.path(name).toStdString();
    EXPECT_EQ(shellOutput("openssl ecparam -name prime256v1 -genkey -noout -out '" + base +
                          ".key' 2>&1 && "
                          "openssl ec -in '" +
                          base + ".key' -pubout -out '" + base + ".pub' 2>/dev/null; echo $?"),
              "0\n");
}

// Reads a description through the package library as the builder does and
// returns the collected report.
QString readDescription(const Sandbox& sandbox, const BuildInputs& inputs, const QString& xml, bool& valid)
{
    // The same d.xml is overwritten on each call, so a caller can loop over many descriptions in
    // one sandbox.
    sandbox.writeFile("d.xml", xml.toUtf8());
    Pkg package(0);
    inputs.apply(package);
    // Throws away messages left by earlier steps, so that the returned report belongs to this
    // description alone.
    takeReport();
    QDomDocument document;
    // If the file can't be loaded, the && skips readDescription and valid becomes false; the
    // report then holds the loading errors. Verification is not part of this, so valid says
    // nothing about whether the named image files exist.
    valid = package.loadDescriptionFile(sandbox.path("d.xml"), document) &&
            package.readDescription(document, sandbox.path("d.xml"));
    return takeReport();
}

} // namespace

// Follows one package the whole way: built and signed by the program, checked with outside tools,
// read back through Pkg, then installed. The outside tools matter because a mistake shared by the
// library's writer and reader would otherwise cancel out.
TEST(PackageBuilder, BuildsAServicePackageThatReadsBackAndInstalls)
{
    Sandbox sandbox;
    BuildInputs inputs(sandbox);
    sandbox.writeFile("desc.xml", serviceDescription(sandbox).toUtf8());
    // Checks with a separate parser that the description is well formed, so a later failure points
    // to the builder and not to the test's own XML.
    EXPECT_EQ(shellOutput("xmllint --noout '" + sandbox.path("desc.xml").toStdString() + "' 2>&1; echo $?"),
              "0\n");
    makeKeys(sandbox, "signing");
    QString errors;
    // The description comes last, after the options. ASSERT is used since nothing below can work
    // without s.pkg.
    ASSERT_EQ(
        runBuilder(inputs.builderArguments() + QStringList{"-x", "-s", sandbox.path("signing.key"), "-o",
                                                           sandbox.path("s.pkg"), sandbox.path("desc.xml")},
                   errors),
        0)
        << errors.toStdString();
    // Warnings for the service images the description leaves out.
    EXPECT_TRUE(errors.contains("Warning [106]: No SERVICE_ROOTFS chunk defined.")) << errors.toStdString();
    // Warnings go to the same stream and leave the exit code at 0, hence the separate check that
    // no error was printed beside them.
    EXPECT_FALSE(errors.contains("Error"));
    const std::string pkg = sandbox.path("s.pkg").toStdString();
    // The first 16 bytes of a package are the MD5 of everything after them. tail -c +17 starts at
    // the 17th byte and so skips just that digest, while xxd prints the 16 stored bytes as the
    // same 32 hex digits that md5sum gives.
    EXPECT_EQ(shellOutput("tail -c +17 '" + pkg + "' | md5sum | cut -c1-32"),
              shellOutput("xxd -p -l16 '" + pkg + "'"));
    // The signature sits in its own file, s.pkg.sig, and covers the whole package including the
    // digest at its head.
    EXPECT_EQ(shellOutput("openssl dgst -sha256 -verify '" + sandbox.path("signing.pub").toStdString() +
                          "' -signature '" + pkg + ".sig' '" + pkg + "'"),
              "Verified OK\n");

    {
        // The block limits the life of this Pkg, so it is closed and destroyed before the
        // installer opens the same file.
        Pkg package(1);
        Md5HeadVerifier verifier;
        ASSERT_TRUE(package.open(sandbox.path("s.pkg"), QString(), false, verifier, true))
            << takeReport().toStdString();
        std::vector<Pkg::ChunkInfo> chunks;
        ASSERT_TRUE(package.listChunks(chunks));
        std::vector<quint32> types;
        for (const auto& chunk : chunks)
            types.push_back(chunk.type);
        // Compares the order as well as the set: chunk type 1 comes before type 0, and the rest
        // ascend. The description itself names just four images, so the list also shows that the
        // builder adds chunks of its own.
        EXPECT_EQ(types, (std::vector<quint32>{1, 0, 2, 3, 4, 5, 6, 10, 12, 13}));
        EXPECT_EQ(processPackageType(), 1);
        // The description gives 0x41423132, and the machine is asked for with the bytes reversed:
        // 41 42 31 32 becomes 0x32314241. The 3 matches the REVISION attribute of the header.
        EXPECT_TRUE(package.checkMachine(0x32314241, 3, QString()));
        QDir().mkpath(sandbox.path("out"));
        ASSERT_TRUE(package.loadDescriptionChunk(sandbox.path("s.pkg"), sandbox.path("out"), verifier));
        // The package carries the source description unchanged, byte for byte, which keeps a
        // package traceable to its input.
        EXPECT_EQ(sandbox.readFile("out/xml_src.xml"), sandbox.readFile("desc.xml"));
        QDir().mkpath(sandbox.path("emmc/update"));
        ASSERT_TRUE(package.extractUpdateImages(sandbox.path("emmc/update")));
        // The update kernel comes from the builder settings and not from the description, and it
        // is stored on extraction under the name uImage.
        EXPECT_EQ(sandbox.readFile("emmc/update/uImage"), "update kernel");
        package.close(LogDiscard);
    }

    // From here the real installation runs on the sandbox, with the public key named in its
    // configuration so that the signature is really examined.
    Board board(sandbox);
    PanelFifo panel(sandbox);
    sandbox.writeFile(
        "cfg.xml",
        ("<CONFIG><PUBLIC_KEY>" + sandbox.path("signing.pub") + "</PUBLIC_KEY></CONFIG>").toUtf8());
    const RunResult run =
        runInstaller(board, {"-x", sandbox.path("cfg.xml"), "-p", sandbox.path("s.pkg")}, panel);
    // A run that never finished would make the checks below misleading, so the test stops here and
    // prints the output.
    ASSERT_TRUE(run.finished) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("SYSTEM UPDATE COMPLETED!"));
    // Two images stand for the rest: one goes to the boot partition under its own name, the other
    // to the service partition under the name uImage.
    EXPECT_EQ(sandbox.readFile("emmc/boot/MLO"), "mlo image");
    EXPECT_EQ(sandbox.readFile("emmc/service/uImage"), "service kernel image");
    // The tag is a fixed 16-byte field: 14 characters and two NUL bytes. The explicit length is
    // needed, because a QByteArray made from the literal alone would end at the first NUL.
    EXPECT_EQ(board.handoverTag(), QByteArray("UPDATE_SUCCESS\0\0", 16));
    EXPECT_TRUE(sandbox.readFile("emmc/update/LOG/001_success.log").contains("package signature verified."));
}

// Covers how the configured key and the package's signature combine. With a key configured, a
// missing or foreign signature stops the installation; with none, an unsigned package installs and
// the log says so.
TEST(PackageBuilder, InstallerRefusesBadSignaturesOnlyWhenAKeyIsConfigured)
{
    struct Case
    {
        // Shown through SCOPED_TRACE, so a failure inside the loop names its row.
        const char* name;
        bool configureKey;
        const char* signWith; // null: unsigned
        // Drives three checks below: the completion message, the presence of the boot image, and
        // which log file is read.
        bool installs;
        const char* logLine;
    } cases[] = {
        {"signed, key configured", true, "good", true, "package signature verified."},
        {"unsigned, key configured", true, nullptr, false, "package signature missing"},
        {"signed by another key", true, "other", false, "package signature does not match."},
        {"unsigned, no key", false, nullptr, true, "package is unsigned"},
    };
    // A new sandbox per row is necessary. The check that MLO is absent would fail on files left by
    // an earlier installing row, and the log names below count on this being the first run, 001.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Sandbox sandbox;
        BuildInputs inputs(sandbox);
        makeKeys(sandbox, "good");
        // A second valid key pair, so that the foreign signature is well formed and fails for its
        // key alone.
        makeKeys(sandbox, "other");
        sandbox.writeFile("desc.xml", serviceDescription(sandbox).toUtf8());
        QStringList arguments = inputs.builderArguments() + QStringList{"-o", sandbox.path("s.pkg")};
        // Without -s the builder still succeeds and writes an unsigned package, which the two
        // unsigned rows depend on.
        if (c.signWith)
            arguments += QStringList{"-s", sandbox.path(QString(c.signWith) + ".key")};
        QString errors;
        ASSERT_EQ(runBuilder(arguments + QStringList{sandbox.path("desc.xml")}, errors), 0)
            << errors.toStdString();
        Board board(sandbox);
        PanelFifo panel(sandbox);
        // The configuration names good.pub or no key at all. The other.pub file is never named in
        // it, so a package signed with other.key can't match.
        sandbox.writeFile(
            "cfg.xml",
            c.configureKey
                ? ("<CONFIG><PUBLIC_KEY>" + sandbox.path("good.pub") + "</PUBLIC_KEY></CONFIG>").toUtf8()
                : QByteArray("<CONFIG/>"));
        const RunResult run =
            runInstaller(board, {"-x", sandbox.path("cfg.xml"), "-p", sandbox.path("s.pkg")}, panel);
        // Refused packages must also bring the installer to a regular end, so this holds for the
        // rows that do not install too.
        ASSERT_TRUE(run.finished) << run.output.toStdString();
        EXPECT_EQ(run.output.contains("SYSTEM UPDATE COMPLETED!"), c.installs);
        // Refused before any pass: nothing reached the boot partition.
        EXPECT_EQ(QFileInfo::exists(sandbox.path("emmc/boot/MLO")), c.installs);
        // The outcome is part of the log's file name. Reading the wrong one would hide the
        // expected line, so the name follows c.installs.
        const QByteArray log = sandbox.readFile(c.installs ? "emmc/update/LOG/001_success.log"
                                                           : "emmc/update/LOG/001_error.log");
        EXPECT_TRUE(log.contains(c.logLine)) << log.toStdString();
    }
}

// Feeds small descriptions through readDescription and checks the verdict and the wording of the
// messages, including line numbers. Unknown elements and an odd FORMAT value merely warn and keep
// the description valid; duplicates, missing tags and forbidden combinations make it invalid.
TEST(PackageBuilder, DescriptionMessages)
{
    Sandbox sandbox;
    BuildInputs inputs(sandbox);
    // Holds no line breaks, and neither does images, so inserting them never shifts a line number.
    // Rows that need a changed header copy it first, since QString::replace alters its own object.
    const QString header = "<HEADER><PKG_TYPE>service</PKG_TYPE><DESC>d</DESC><COMPATIBILITY_LIST>"
                           "<MACH_ID VALUE=\"0x41423132\"><CUSTOMIZATION>###</CUSTOMIZATION></MACH_ID>"
                           "</COMPATIBILITY_LIST></HEADER>";
    // Names LAUNCHER_APP and BOOT_MLO, enough for a valid service description. Adding it twice
    // gives the duplicate-image row.
    const QString images = "<SYS_FILE><TYPE>LAUNCHER_APP</TYPE><FILE>" + sandbox.path("build/launcher") +
                           "</FILE></SYS_FILE><SYS_FILE><TYPE>BOOT_MLO</TYPE><FILE>" +
                           sandbox.path("build/MLO") + "</FILE></SYS_FILE>";
    struct Case
    {
        const char* name;
        QString body; // children of QXR_PKG
        bool valid;
        // Matched as substrings, so a report may hold further messages without failing the row.
        QStringList expected;
        // Texts that must not appear. They show where reading stops: a REVISION of 16 ends the
        // header before PKG_TYPE is missed, and a missing DESC ends it before the compatibility
        // list is. Rows without such a claim leave it out and get an empty list.
        QStringList absent = {};
    } cases[] = {
        {"well formed with an unknown element first",
         "<JUNK/><XML><VER>3.2</VER></XML>" + header + images,
         true,
         {"Warning [102]: unknown xml tag: 'JUNK'. Line: 2"}},
        {"no children",
         "",
         false,
         {"Error [104]: missing tag: 'XML'. ", "Error [104]: missing tag: 'HEADER'. "}},
        {"two XML elements",
         "<XML><VER>3.2</VER></XML>\n<XML><VER>3.3</VER></XML>" + header + images,
         false,
         {"Error [101]: duplicated xml tag: 'XML'. Line: 3"}},
        {"XML without VER",
         "<XML/>" + header + images,
         false,
         {"Error [104]: missing tag: 'VER'. Parent tag: 'XML'. Line: 2"}},
        {"REVISION 16 stops the header",
         "<XML><VER>3.2</VER></XML><HEADER REVISION=\"16\"/>",
         false,
         {"Error [109]: Not allowed REVISION attribute value on HEADER tag."},
         {"PKG_TYPE"}},
        {"REVISION not a number",
         "<XML><VER>3.2</VER></XML><HEADER REVISION=\"x\"/>",
         false,
         {"Error [109]: Unknown REVISION attribute value on HEADER tag."}},
        {"bad FORMAT only warns",
         "<XML><VER>3.2</VER></XML>" + QString(header).replace("<HEADER>", "<HEADER FORMAT=\"maybe\">") +
             images,
         true,
         {"Warning [109]: Unknown FORMAT attribute value on HEADER tag. False value is assumed."}},
        {"header lacking DESC and list reports DESC only",
         "<XML><VER>3.2</VER></XML>\n<HEADER><PKG_TYPE>user</PKG_TYPE></HEADER>",
         false,
         {"Error [104]: missing tag: 'DESC'. Parent tag: 'HEADER'. Line: 3"},
         {"COMPATIBILITY_LIST'"}},
        {"MACH_ID without VALUE or CUSTOMIZATION",
         "<XML><VER>3.2</VER></XML><HEADER><PKG_TYPE>service</PKG_TYPE><DESC>d</DESC>\n<COMPATIBILITY_LIST>\n"
         "<MACH_ID/></COMPATIBILITY_LIST></HEADER>",
         false,
         {"Error [207]: Can't fount atttribute on TAG MACH_ID. Line: 4",
          "Error [104]: missing tag: 'CUSTOMIZATION'. Parent tag: 'MACH_ID'. Line: 4",
          "Error [104]: missing tag: 'MACH_ID'. Parent tag: 'COMPATIBILITY_LIST'. Line: 3"}},
        {"update image described",
         "<XML><VER>3.2</VER></XML>" + header + images +
             "\n<SYS_FILE><TYPE>UPDATE_APP</TYPE><FILE>x</FILE></SYS_FILE>",
         false,
         {"Error [103]: Invalid tag of type 'SYS_FILE': UPDATE_APP. Line: 3. This chunk must be created with "
          "data "
          "declared in application config file."}},
        {"image type twice",
         "<XML><VER>3.2</VER></XML>" + header + images + "\n" + images,
         false,
         {"Error [101]: duplicated xml tag: 'SYS_FILE'. Line: 3"}},
        {"image without FILE",
         "<XML><VER>3.2</VER></XML>" + header + images + "\n<SYS_FILE><TYPE>BOOT_UBOOT</TYPE></SYS_FILE>",
         false,
         {"Error [104]: missing tag: 'FILE'. Parent tag: 'SYS_FILE'. Line: 3"},
         {"Error [102]"}},
        {"image without TYPE",
         "<XML><VER>3.2</VER></XML>" + header + images + "\n<SYS_FILE><FILE>x</FILE></SYS_FILE>",
         false,
         {"Error [104]: missing tag: 'TYPE'. Parent tag: 'SYS_FILE'. Line: 3",
          "Error [102]: Unknown tag of type SYS_FILE. Line: 3"}},
        {"FILE at the root",
         "<XML><VER>3.2</VER></XML>" + header + images + "\n<FILE/>",
         false,
         {"Error [105]: Tag: 'FILE' permitted only inside DIR tag. Line: 3"}},
        {"service package with the format flag",
         "<XML><VER>3.2</VER></XML>" + QString(header).replace("<HEADER>", "<HEADER FORMAT=\"TRUE\">") +
             images,
         false,
         {"Error [107]: Attribute FORMAT can't be set to TRUE in HEADER TAG for SERVICE pkg type."}},
        {"service package without images",
         "<XML><VER>3.2</VER></XML>" + header,
         false,
         {"Error [104]: missing tag: 'SYS_FILE' of type 'LAUNCHER_APP'.",
          "Warning [106]: No BOOT_MLO chunk defined.", "Error [104]: No one chunk of type service defined."}},
        {"unknown package type",
         "<XML><VER>3.2</VER></XML>" + QString(header).replace(">service<", ">firmware<") + images,
         false,
         {"Error [108]: Unknown pkg type"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        bool valid = false;
        const QString report =
            readDescription(sandbox, inputs, "<QXR_PKG>\n" + c.body + "</QXR_PKG>\n", valid);
        // The verdict is compared apart from the texts, because a report with warnings alone must
        // still go with a valid description.
        EXPECT_EQ(valid, c.valid) << report.toStdString();
        for (const QString& text : c.expected)
            EXPECT_TRUE(report.contains(text)) << text.toStdString() << "\n" << report.toStdString();
        for (const QString& text : c.absent)
            EXPECT_FALSE(report.contains(text)) << text.toStdString() << "\n" << report.toStdString();
    }
}

// Two groups of failures that come before any content is judged: files that can't be used as a
// description, and builder settings left empty.
TEST(PackageBuilder, FileAndSettingFailures)
{
    Sandbox sandbox;
    BuildInputs inputs(sandbox);
    Pkg package(0);
    QDomDocument document;
    // The four faulty files below share one report, which is taken once at the end, so it must
    // start out empty.
    takeReport();
    // d.txt is meant for the extension message, although it doesn't exist either. missing.XML
    // supplies the message about an absent file, with its extension in capitals.
    EXPECT_FALSE(package.loadDescriptionFile(sandbox.path("d.txt"), document));
    EXPECT_FALSE(package.loadDescriptionFile(sandbox.path("missing.XML"), document));
    sandbox.writeFile("bad.xml", "<QXR_PKG>\n<XML>\n</QXR_PKG>\n");
    EXPECT_FALSE(package.loadDescriptionFile(sandbox.path("bad.xml"), document));
    sandbox.writeFile("other.xml", "<PKG/>");
    // This file is well formed, so loading has to succeed; the wrong root element is noticed in
    // readDescription.
    ASSERT_TRUE(package.loadDescriptionFile(sandbox.path("other.xml"), document));
    EXPECT_FALSE(package.readDescription(document, sandbox.path("other.xml")));
    const QString report = takeReport();
    for (const char* text :
         {"Error [111]: invalid .xml file extension.", "Error [112]: .xml input file does not exist.",
          "Error [100]: parse error at line 3, column ", "Error [114]: Can't find root tag QXR_PKG"})
        EXPECT_TRUE(report.contains(text)) << text << "\n" << report.toStdString();

    // Each missing builder setting is reported on its own.
    const QString xml = "<QXR_PKG/>";
    struct Case
    {
        // Serves as an index into fields below, so the rows and that array must keep the same
        // order.
        int clear; // which setting is left empty
        const char* text;
    } cases[] = {{0, "Error [11]: qxr-pkg-install path not set."},
                 {1, "Error [11]: qxr-pkg-install confg file not defined."},
                 {2, "Error [11]: update kernel sys file not defined."},
                 {3, "Error [11]: update rootfs sys file not defined."}};
    for (const Case& c : cases)
    {
        sandbox.writeFile("d.xml", xml.toUtf8());
        // A new Pkg with complete settings per row, so that a setting cleared earlier doesn't stay
        // empty and hide the one being tested.
        Pkg fresh(0);
        inputs.apply(fresh);
        // Pointers into this object's settings, so that clear() below empties the real field and
        // not a copy.
        QString* fields[] = {&fresh.buildSettings().installerPath, &fresh.buildSettings().installerConfigPath,
                             &fresh.buildSettings().updateKernelPath,
                             &fresh.buildSettings().updateRootfsPath};
        fields[c.clear]->clear();
        QDomDocument doc;
        ASSERT_TRUE(fresh.loadDescriptionFile(sandbox.path("d.xml"), doc));
        EXPECT_FALSE(fresh.readDescription(doc, sandbox.path("d.xml")));
        // Takes just the first line, since an empty QXR_PKG may bring more messages after it. The
        // equality therefore also demands that the settings error comes first. It relies on the
        // report having been emptied by the previous round.
        EXPECT_EQ(takeReport().section('\n', 0, 0), QString(c.text));
    }
}

// The .ver file ties an installer program to the library version and to its own digest. The rows
// spoil one or more of its lines, while the program beside it stays the same.
TEST(PackageBuilder, InstallerVersionFileChecks)
{
    Sandbox sandbox;
    BuildInputs inputs(sandbox);
    const QString prefix = "Error [229]: target apps compatibility verify: ";
    // The correct digest in capitals. md5sum writes lower case, and this form must be refused, so
    // the digest is compared with regard to case.
    const QString upperDigest =
        QString::fromStdString(
            shellOutput("md5sum '" + sandbox.path("build/qxr-pkg-install").toStdString() + "' | cut -c1-32"))
            .trimmed()
            .toUpper();
    struct Case
    {
        const char* name;
        QString first, second;
        bool md5Line;
        // Empty in the rows that want the program's real digest, as writeVersionFile treats an
        // empty override that way.
        QString digest;
        // An empty list also means that the check must succeed. In the row with two faults, the
        // second text contains the version message followed directly by the digest message, so the
        // expected string joins them without a separator.
        QStringList expected;
    } cases[] = {
        {"correct", "PKGLIB_VER_3.16.7.9", "VER_1.30.0", true, "", {}},
        {"two lines",
         "PKGLIB_VER_3.16.7.9",
         "VER_1.30.0",
         false,
         "",
         {prefix + "found null line. Expected: MD5_*"}},
        {"wrong version and digest",
         "PKGLIB_VER_3.16.7.8",
         "VER_x",
         true,
         "0123",
         {prefix + "selected app (" + sandbox.path("build/qxr-pkg-install") +
              ") not compatible with current pkg lib: v3.16.7.9\n",
          prefix + "selected app (" + sandbox.path("build/qxr-pkg-install") +
              ") not compatible with current pkg lib: v3.16.7.9failed MD5 verify for " +
              sandbox.path("build/qxr-pkg-install") + "."}},
        {"upper-case digest",
         "PKGLIB_VER_3.16.7.9",
         "VER_1.30.0",
         true,
         upperDigest,
         {prefix + "failed MD5 verify for "}},
        {"no prefix", "3.16.7.9", "VER_1.30.0", true, "", {prefix + "can't find PKGLIB_VER item"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        inputs.writeVersionFile(c.first, c.second, c.md5Line, c.digest);
        Pkg package(0);
        takeReport();
        // The return value is derived from the list: a row that expects messages expects false,
        // and "correct" expects true.
        EXPECT_EQ(package.checkInstallerCompatibility(sandbox.path("build/qxr-pkg-install")),
                  c.expected.isEmpty());
        const QString report = takeReport();
        for (const QString& text : c.expected)
            EXPECT_TRUE(report.contains(text)) << text.toStdString() << "\n" << report.toStdString();
    }
    // Neither build/none nor its version file exists. The message names build/none.ver, which
    // shows that the suffix is added to the full program path.
    Pkg package(0);
    takeReport();
    EXPECT_FALSE(package.checkInstallerCompatibility(sandbox.path("build/none")));
    EXPECT_TRUE(takeReport().contains("Error [228]: target apps compatibility verify: can't open " +
                                      sandbox.path("build/none.ver")));
}

// Verification guards saving: save must refuse, and leave the output untouched, until
// verifyDescription has succeeded.
TEST(PackageBuilder, SaveNeedsAVerifiedDescription)
{
    Sandbox sandbox;
    BuildInputs inputs(sandbox);
    Pkg package(0);
    CompositeFile file(sandbox.path("never.pkg"));
    // Truncate makes the size start at 0, so a size of 0 later proves that the refused save wrote
    // nothing.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
    takeReport();
    // Nothing has been read into this Pkg yet, so both save and verifyDescription fail, each with
    // its own error in the common report.
    EXPECT_FALSE(package.save(file, sandbox.path("never.pkg"), true));
    EXPECT_EQ(file.size(), 0);
    EXPECT_FALSE(package.verifyDescription());
    const QString report = takeReport();
    EXPECT_TRUE(report.contains("Error [300]: xml data veirfy not passed."));
    EXPECT_TRUE(report.contains("Error [200]: xml file non successfully read."));

    // A missing image file fails verification, and then saving.
    QString xml = serviceDescription(sandbox);
    // Works because the description's %1/build/MLO expands to the same text as
    // sandbox.path("build/MLO"). If the two differed, nothing would be replaced and verification
    // would find the real image.
    xml.replace(sandbox.path("build/MLO"), sandbox.path("build/no-such-MLO"));
    bool valid = false;
    sandbox.writeFile("d.xml", xml.toUtf8());
    Pkg described(0);
    inputs.apply(described);
    QDomDocument document;
    ASSERT_TRUE(described.loadDescriptionFile(sandbox.path("d.xml"), document));
    // Reading succeeds although the image is absent: it judges the XML, and the existence of the
    // files is left to verifyDescription.
    valid = described.readDescription(document, sandbox.path("d.xml"));
    ASSERT_TRUE(valid) << takeReport().toStdString();
    EXPECT_FALSE(described.verifyDescription());
    EXPECT_TRUE(takeReport().contains("Error [214]: system file '" + sandbox.path("build/no-such-MLO")));
    // A description that was read but failed verification is refused like one never read. The same
    // output file is used again and must still be empty.
    EXPECT_FALSE(described.save(file, sandbox.path("never.pkg"), true));
    EXPECT_EQ(file.size(), 0);
}
