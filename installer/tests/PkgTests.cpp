/*
 * Tests the package reader against packages made by makePackage(), and the header, XML and system
 * file chunks on their own. The usual path is open(), which verifies the package and reads its
 * header chunk, then extraction into folders of the sandbox, then close() with the outcome that
 * names the log file. Errors gather in a report shared by the whole process, so tests empty it
 * with takeReport() before the step whose text they compare. The package type and header texts are
 * global too and reflect the header handled last.
 */
#include "installer/ErrorReport.h"
#include "installer/HeaderChunk.h"
#include "installer/InstallerServices.h"
#include "installer/Pkg.h"
#include "installer/SysFileChunk.h"

#include "PackageBuilder.h"

using namespace Quorvane;
using namespace Quorvane::Test;

TEST(Pkg, OpensVerifiesAndListsAPythonBuiltPackage)
{
    Sandbox sandbox;
    sandbox.writeFile("mlo.bin", "first stage loader");
    sandbox.writeFile("desc.xml", "<QXR_PKG/>\n");
    ASSERT_TRUE(
        makePackage(sandbox, "u.pkg",
                    {headerChunk(1), QJsonObject{{"kind", "xml"}, {"file", sandbox.path("desc.xml")}},
                     imageChunk(12, sandbox.path("mlo.bin")), rawChunk(17, "abcde"), rawChunk(42, "")}));
    const std::string pkg = sandbox.path("u.pkg").toStdString();
    // The first 16 bytes of a package are the MD5 of all that follows. tail starts at byte 17, and
    // xxd prints the stored digest as hex for the comparison.
    EXPECT_EQ(shellOutput("tail -c +17 '" + pkg + "' | md5sum | cut -c1-32"),
              shellOutput("xxd -p -l16 '" + pkg + "'"));

    takeReport();
    Pkg package(1);
    Md5HeadVerifier verifier;
    ASSERT_TRUE(package.open(sandbox.path("u.pkg"), QString(), false, verifier, true))
        << takeReport().toStdString();
    EXPECT_EQ(processPackageType(), 1);
    EXPECT_EQ(headerTexts()[4], "test package");
    EXPECT_EQ(package.packageLibraryVersion(), (std::array<std::uint8_t, 4>{3, 16, 7, 9}));

    std::vector<Pkg::ChunkInfo> chunks;
    ASSERT_TRUE(package.listChunks(chunks));
    ASSERT_EQ(chunks.size(), 5u);
    // Sizes are payloads without chunk header or padding. The header has 12 fixed bytes, one entry
    // of 8 and 57 bytes of zero-terminated texts, 77 in all. The image has a 16-byte digest before
    // its 18 bytes of data, which gives 34.
    const std::pair<quint32, quint32> expected[] = {{1, 12 + 8 + 57}, {0, 11}, {12, 34}, {17, 5}, {42, 0}};
    for (std::size_t i = 0; i < chunks.size(); ++i)
    {
        EXPECT_EQ(chunks[i].type, expected[i].first);
        EXPECT_EQ(chunks[i].size, expected[i].second);
    }
    // The offset is that of the chunk header, right behind the 16-byte digest. The payload itself
    // would start 8 bytes later, at 24.
    EXPECT_EQ(chunks[0].offset, 16);
    // Weights: header and xml 0, MLO 1, file 2, unknown 1.
    EXPECT_EQ(package.countChunks(), 4);

    QDir().mkpath(sandbox.path("emmc/boot"));
    ASSERT_TRUE(package.extractSystemImage(sandbox.path("emmc/boot"), Chunk::BOOT_MLO));
    EXPECT_EQ(sandbox.readFile("emmc/boot/MLO"), "first stage loader");
    // The image is in place under its final name and no temporary copy is left beside it.
    EXPECT_FALSE(QFileInfo::exists(sandbox.path("emmc/boot/MLO.tmp")));
    QString installed;
    EXPECT_TRUE(package.extractedImagePath(Chunk::BOOT_MLO, installed));
    EXPECT_EQ(installed, sandbox.path("emmc/boot/MLO"));
    // A chunk type that the package lacks is no error: the call succeeds, writes no file and only
    // leaves a line in the log.
    ASSERT_TRUE(package.extractSystemImage(sandbox.path("emmc/boot"), Chunk::BOOT_UBOOT));
    EXPECT_FALSE(QFileInfo::exists(sandbox.path("emmc/boot/u-boot.bin")));

    QDir().mkpath(sandbox.path("out"));
    ASSERT_TRUE(package.loadDescriptionChunk(sandbox.path("u.pkg"), sandbox.path("out"), verifier));
    EXPECT_EQ(sandbox.readFile("out/xml_src.xml"), "<QXR_PKG/>\n");
    package.close(LogSuccess);
    const QByteArray log = logText(sandbox);
    EXPECT_TRUE(log.contains("First system install from file '"));
    EXPECT_TRUE(log.contains("Verifying .pkg integrity...\r\n"));
    // The count covers every chunk in the file, the header and the empty chunk 42 included.
    EXPECT_TRUE(log.contains("    found 5 chunks.\r\n"));
    EXPECT_TRUE(log.contains("    no u-boot chunk found.\r\n"));
    // The outcome given to close() ends up in the name of the log file. A refused package leaves
    // 001_error.log instead.
    EXPECT_TRUE(QFileInfo::exists(sandbox.path("emmc/update/LOG/001_success.log")));
}

TEST(Pkg, ReadsAcrossVolumes)
{
    Sandbox sandbox;
    QByteArray image(5000, 'i');
    // The pattern repeats after 256 bytes, and 1000 is no multiple of 256, so a volume that is
    // skipped or read twice would shift the bytes and show in the comparison.
    for (int i = 0; i < image.size(); ++i)
        image[i] = char(i * 13);
    sandbox.writeFile("k.bin", image);
    ASSERT_TRUE(makePackage(sandbox, "v.pkg", {headerChunk(1), imageChunk(6, sandbox.path("k.bin"))},
                            {{"volume_size", 1000}}));
    // The 5000 image bytes plus digest and chunk headers exceed five volumes of 1000 bytes, so a
    // sixth must exist. The package is still opened by its plain name, without a volume number.
    ASSERT_TRUE(QFileInfo::exists(sandbox.path("v.pkg.006")));
    Pkg package(1);
    Md5HeadVerifier verifier;
    ASSERT_TRUE(package.open(sandbox.path("v.pkg"), QString(), false, verifier, false));
    QDir().mkpath(sandbox.path("emmc/service"));
    ASSERT_TRUE(package.extractSystemImage(sandbox.path("emmc/service"), Chunk::SERVICE_KERNEL));
    EXPECT_EQ(sandbox.readFile("emmc/service/uImage"), image);
    package.close(LogSuccess);
}

TEST(Pkg, BadImageDigestKeepsTheOldImage)
{
    Sandbox sandbox;
    sandbox.writeFile("mlo.bin", "new loader");
    sandbox.writeFile("emmc/boot/MLO", "old loader");
    // Only the digest inside the image chunk is wrong. The digest of the whole package still
    // matches, so open() succeeds and the fault surfaces during extraction.
    ASSERT_TRUE(
        makePackage(sandbox, "c.pkg", {headerChunk(1), imageChunk(12, sandbox.path("mlo.bin"), true)}));
    takeReport();
    Pkg package(1);
    Md5HeadVerifier verifier;
    ASSERT_TRUE(package.open(sandbox.path("c.pkg"), QString(), false, verifier, false));
    EXPECT_FALSE(package.extractSystemImage(sandbox.path("emmc/boot"), Chunk::BOOT_MLO));
    // A failed check must leave the installed loader untouched, since the target would otherwise
    // lose a working image to a damaged one.
    EXPECT_EQ(sandbox.readFile("emmc/boot/MLO"), "old loader");
    EXPECT_FALSE(QFileInfo::exists(sandbox.path("emmc/boot/MLO.tmp")));
    EXPECT_EQ(takeReport(), "Error [410]: error occured extracting MLO chunk.\n");
    package.close(LogFailure);
}

TEST(Pkg, UpdateImagesAndUserKernel)
{
    Sandbox sandbox;
    for (const char* name : {"kernel", "rootfs", "app", "config", "user"})
        sandbox.writeFile(name, QByteArray(name) + " image");
    QDir().mkpath(sandbox.path("emmc/update"));
    QDir().mkpath(sandbox.path("emmc/kernel"));
    sandbox.writeFile("emmc/kernel/uImage", "old kernel");
    // Types 2 to 5 are the update images, each with a fixed file name in the update folder as
    // checked below. Type 14 is the user kernel, which goes through a separate call and a separate
    // commit.
    ASSERT_TRUE(makePackage(sandbox, "m.pkg",
                            {headerChunk(3), imageChunk(2, sandbox.path("kernel")),
                             imageChunk(3, sandbox.path("rootfs")), imageChunk(4, sandbox.path("app")),
                             imageChunk(5, sandbox.path("config")), imageChunk(14, sandbox.path("user"))}));
    // The second kernel chunk is identical to the first, which shows that the repetition alone is
    // refused, whatever the content.
    ASSERT_TRUE(makePackage(
        sandbox, "twice.pkg",
        {headerChunk(3), imageChunk(2, sandbox.path("kernel")), imageChunk(2, sandbox.path("kernel"))}));
    takeReport();
    {
        Pkg package(1);
        Md5HeadVerifier verifier;
        ASSERT_TRUE(package.open(sandbox.path("m.pkg"), QString(), false, verifier, false));
        ASSERT_TRUE(package.extractUpdateImages(sandbox.path("emmc/update")));
        EXPECT_EQ(sandbox.readFile("emmc/update/uImage"), "kernel image");
        EXPECT_EQ(sandbox.readFile("emmc/update/ramdisk.gz"), "rootfs image");
        EXPECT_EQ(sandbox.readFile("emmc/update/qxr-pkg-install"), "app image");
        EXPECT_EQ(sandbox.readFile("emmc/update/qxr-pkg-install.xml"), "config image");
        ASSERT_TRUE(package.extractUserKernel(sandbox.path("emmc/kernel")));
        // Between extraction and commit there is no uImage: the old kernel is already gone and the
        // new one waits as uImage.tmp. Only commitUserKernel() gives it the final name, so a
        // caller must not leave out that step.
        EXPECT_FALSE(QFileInfo::exists(sandbox.path("emmc/kernel/uImage")));
        EXPECT_EQ(sandbox.readFile("emmc/kernel/uImage.tmp"), "user image");
        package.close(LogSuccess);
        // Committing needs neither the open file nor the verified flag.
        ASSERT_TRUE(package.commitUserKernel(sandbox.path("emmc/kernel")));
        EXPECT_EQ(sandbox.readFile("emmc/kernel/uImage"), "user image");
    }
    {
        Pkg package(1);
        Md5HeadVerifier verifier;
        ASSERT_TRUE(package.open(sandbox.path("twice.pkg"), QString(), false, verifier, false));
        EXPECT_FALSE(package.extractUpdateImages(sandbox.path("emmc/update")));
        EXPECT_EQ(takeReport(), "Error [410]: error occured extracting update kernel chunk.\n");
        package.close(LogFailure);
    }
    {
        ASSERT_TRUE(makePackage(sandbox, "k.pkg", {headerChunk(3), imageChunk(2, sandbox.path("kernel"))}));
        Pkg package(1);
        Md5HeadVerifier verifier;
        ASSERT_TRUE(package.open(sandbox.path("k.pkg"), QString(), false, verifier, false));
        EXPECT_FALSE(package.extractUpdateImages(sandbox.path("emmc/update")));
        // Missing chunks are gathered rather than stopping at the first, so both lines appear. The
        // absent type 5 chunk is not among them: the configuration image is optional.
        EXPECT_EQ(
            takeReport(),
            "Error [411]: Rootfs chunk not found.\nError [411]: Install application chunk not found.\n");
        // Type 3 is an update image and not one that extractSystemImage() accepts, even with a
        // valid folder. The next call has a valid type and fails on the folder instead.
        EXPECT_FALSE(package.extractSystemImage(sandbox.path("emmc/update"), 3));
        EXPECT_EQ(takeReport(), "Error [407]: Invalid chunk type for SYS_FILE_CHUNK\n");
        EXPECT_FALSE(package.extractSystemImage(sandbox.path("no/such/dir"), 12));
        EXPECT_EQ(takeReport(),
                  "Error [408]: Invalid extraction path: '" + sandbox.path("no/such/dir") + "'\n");
        package.close(LogFailure);
        // Closing also ends the verified state, so a count afterwards yields 0 and an error
        // instead of the old number.
        EXPECT_EQ(package.countChunks(), 0);
        EXPECT_EQ(takeReport(), "Error [401]: .pkg file verify failed.\n");
    }
}

TEST(Pkg, RefusesBadPackagesWithTheirCodes)
{
    // Each case is one damaged or unsuitable package together with the exact report it must cause.
    // The extra object holds options for the whole package, such as a wrong leading digest.
    struct Case
    {
        const char* name;
        QJsonArray chunks;
        QJsonObject extra;
        QString report;
    };
    // The header claims 40 entries. At 8 bytes each they would take 320 bytes, more than the
    // payload holds, so reading must stop at the payload's end.
    QJsonObject lyingCount = headerChunk(2);
    lyingCount["count"] = 40;
    QJsonObject unterminated = headerChunk(2);
    unterminated["unterminated"] = true;
    // Four bytes are present but 100000 are announced. The walk over the chunks cannot get past
    // this one, so the good header behind it is never reached and the report says that no header
    // was found.
    QJsonObject pastEnd = rawChunk(17, "abcd");
    pastEnd["size"] = 100000;
    // The last two numbers of the library version decide here: 6.4 is too old and 8.0 too new for
    // an installer with 7.9. The first two, 3 and 16, are the same in both cases.
    const Case cases[] = {
        {"head only", {}, {}, "Error [404]: header chunk not found.\n"},
        {"bad head", {headerChunk(2)}, {{"head", "bad"}}, "Error [401]: .pkg file verify failed.\n"},
        {"old library",
         {headerChunk(2, {3, 16, 6, 4})},
         {},
         "Error [405]: pkg lib used to create this .pkg file (v6.4) is not compatibile with this "
         "application. "
         "It requires installer pkg lib v7.9)\n"},
        {"newer library",
         {headerChunk(2, {3, 16, 8, 0})},
         {},
         "Error [405]: pkg lib used to create this .pkg file (v8.0) is not compatibile with this "
         "application. "
         "It requires installer pkg lib v7.9)\n"},
        {"entries past payload", {lyingCount}, {}, "Error [410]: error occured extracting header chunk.\n"},
        {"texts without end", {unterminated}, {}, "Error [410]: error occured extracting header chunk.\n"},
        {"size past end", {pastEnd, headerChunk(2)}, {}, "Error [404]: header chunk not found.\n"},
    };
    for (const Case& c : cases)
    {
        // A new sandbox for each case restarts the log numbering, which is why the file is
        // 001_error.log every time.
        Sandbox sandbox;
        ASSERT_TRUE(makePackage(sandbox, "b.pkg", c.chunks, c.extra));
        takeReport();
        Pkg package(1);
        Md5HeadVerifier verifier;
        EXPECT_FALSE(package.open(sandbox.path("b.pkg"), QString(), false, verifier, false)) << c.name;
        EXPECT_EQ(takeReport(), c.report) << c.name;
        EXPECT_FALSE(package.isVerified());
        EXPECT_TRUE(QFileInfo::exists(sandbox.path("emmc/update/LOG/001_error.log"))) << c.name;
    }
    Sandbox sandbox;
    takeReport();
    Pkg package(1);
    Md5HeadVerifier verifier;
    // A name that already ends in a volume number is not accepted as the name of a composite file.
    // The warning comes first, then the failure to open.
    EXPECT_FALSE(package.open(sandbox.path("b.pkg.002"), QString(), false, verifier, false));
    EXPECT_EQ(takeReport(), "Warning [602]: Invalid composite file name (" + sandbox.path("b.pkg.002") +
                                ")\nError [400]: Can't open .pkg file for reading.\n");
}

TEST(Pkg, FirstOfTwoHeadersCounts)
{
    Sandbox sandbox;
    // The second header has type 3 and library version 1.0, a version that would be refused if it
    // counted. The successful open and type 2 show that it is passed over.
    ASSERT_TRUE(makePackage(sandbox, "h.pkg", {headerChunk(2), headerChunk(3, {3, 16, 1, 0})}));
    Pkg package(1);
    Md5HeadVerifier verifier;
    ASSERT_TRUE(package.open(sandbox.path("h.pkg"), QString(), false, verifier, false));
    EXPECT_EQ(processPackageType(), 2);
    package.close(LogFailure);
}

TEST(Pkg, MachineCheck)
{
    Sandbox sandbox;
    QJsonObject header = headerChunk(2);
    // Bit 0 of the flags is the format request and the revision sits above it, so 3 << 1 means
    // revision 3 without formatting.
    header["flags"] = 3 << 1;
    // The identifier is given as the bytes in file order. 41 42 31 32 reads as the little-endian
    // number 0x32314241, the form that checkMachine() takes. The customization "###" stands for
    // any.
    header["entries"] = QJsonArray{QJsonArray{"41423132", "ABC"}, QJsonArray{"41423133", "###"}};
    ASSERT_TRUE(makePackage(sandbox, "m.pkg", {header}));
    takeReport();
    Pkg package(1);
    Md5HeadVerifier verifier;
    // The check relies on the entries of a verified header, so before open() it fails with its own
    // message.
    EXPECT_FALSE(package.checkMachine(0x32314241, 0, "ABC"));
    EXPECT_EQ(takeReport(), "Error [401]: .pkg file not yet verified.\n");
    ASSERT_TRUE(package.open(sandbox.path("m.pkg"), QString(), false, verifier, false));
    struct Case
    {
        quint32 machine;
        unsigned revision;
        const char* customization;
        bool ok;
    };
    // Against revision 3, machine revisions 3 and 1 pass and 4 fails. "ABD" fails because the
    // first entry wants "ABC", while the second entry takes "XYZ" and even an empty text. The last
    // case has the right bytes in the wrong order and fails.
    const Case cases[] = {
        {0x32314241, 3, "ABC", true}, {0x32314241, 4, "ABC", false}, {0x32314241, 0, "ABD", false},
        {0x33314241, 1, "XYZ", true}, {0x33314241, 1, "", true},     {0x41423132, 0, "ABC", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(package.checkMachine(c.machine, c.revision, c.customization), c.ok)
            << std::hex << c.machine;
    // The loop never empties the report, so the text of several refusals has piled up and only its
    // beginning is compared.
    EXPECT_TRUE(takeReport().startsWith(
        "Error [406]: Invalid MachID - CPU Board Assembly Revision - CustomizationID.\n"));
    package.close(LogFailure);
    // The log shows the identifier in byte order, 0x41423132, although the call was made with
    // 0x32314241.
    EXPECT_TRUE(logText(sandbox).contains("Verifying MACH_ID (0x41423132) - CPU_BOARD_ASSEMBLY_REVISION (3) "
                                          "- CUSTOMIZATION (ABC) compatibility..."));
}

TEST(HeaderChunk, BuildsEntriesAndRoundTrips)
{
    struct Case
    {
        const char* machine;
        bool ok;
    };
    // An identifier needs a lower-case "0x" and eight hex digits, whose letters may be of either
    // case. Well-formed hex is not enough: 0x2A, an asterisk in ASCII, is refused as a byte.
    const Case cases[] = {{"0x41423132", true},  {"0x4d4D3031", true}, {"41423132", false},
                          {"0X41423132", false}, {"0x4142313", false}, {"0x2A423132", false},
                          {"0x4142zz32", false}};
    for (const Case& c : cases)
    {
        QList<ErrorItem> errors;
        // Type and customization are valid here, so a failure can only come from the identifier
        // and exactly one error is expected.
        HeaderChunk header("User", false, 2, {{c.machine, "AB1"}}, "d");
        EXPECT_EQ(header.verifyItems(errors), c.ok) << c.machine;
        if (!c.ok)
        {
            ASSERT_EQ(errors.size(), 1);
            EXPECT_EQ(errors[0].code, 207);
            EXPECT_EQ(errors[0].text, QString("invalid MACH_ID: '") + c.machine + "'");
        }
    }
    QList<ErrorItem> errors;
    HeaderChunk bad("Maint", false, 0, {}, "d");
    // The constructor already sets the global package type, and an unknown name gives 255.
    // verifyItems() then reports the type and the empty machine list separately, without stopping
    // at the first.
    EXPECT_EQ(processPackageType(), 255);
    EXPECT_FALSE(bad.verifyItems(errors));
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(errors[0].code, 203);
    EXPECT_TRUE(errors[0].text.startsWith("invalid packte type: '"));
    EXPECT_EQ(errors[1].code, 206);
    errors.clear();
    // A customization has three characters, so "AB" is refused. The lower-case type name is
    // accepted, as "Service" is further down.
    HeaderChunk shortCustom("service", false, 0, {{"0x41423132", "AB"}}, "d");
    EXPECT_FALSE(shortCustom.verifyItems(errors));
    EXPECT_EQ(errors.value(0).code, 209);

    Sandbox sandbox;
    // One entry is made for each pair of machine and customization. The first machine gives two,
    // and the second, with no customization, gives none. That is why two entries are expected and
    // machine 1234 is incompatible at the end.
    HeaderChunk header("Service", true, 5, {{"0x41423132", "ABC", "###"}, {"0x31323334"}}, "the description");
    EXPECT_EQ(processPackageType(), 1);
    errors.clear();
    ASSERT_TRUE(header.verifyItems(errors));
    ASSERT_EQ(header.entries().size(), 2u);
    {
        // The inner block destroys the file object before the bytes are read back from the disk.
        CompositeFile file(sandbox.path("h.bin"), 1 << 20, 1);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(header.save(file));
    }
    const QByteArray bytes = sandbox.readFile("h.bin");
    // These are the text lengths without their terminators, 44 in total. The 18 below are 12 fixed
    // bytes plus six terminators, so 18 + 16 + 44 = 78 is padded to 80, and the chunk header makes
    // it 88.
    const int textBytes = 7 + 7 + 10 + 5 + 15 + 0;
    EXPECT_EQ(bytes.size(), 8 + ((18 + 16 + textBytes + 3) / 4) * 4);
    // Behind the version come the flags, 5 << 1 | 1 = 0x0b for revision 5 with a format request,
    // then type 1 and entry count 2 as 16-bit little-endian numbers.
    EXPECT_EQ(bytes.mid(8, 12), QByteArray("\x03\x10\x07\x09\x0b\0\0\0\x01\0\x02\0", 12));
    // An entry is four identifier bytes, three customization characters and a zero byte, 8 in all.
    EXPECT_EQ(bytes.mid(20, 16), QByteArray("AB12ABC\0AB12###\0", 16));

    CompositeFile file;
    file.setFileName(sandbox.path("h.bin"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    quint32 type, size;
    ASSERT_TRUE(Chunk::readHeader(file, type, size));
    HeaderChunk read;
    ExtractInfo info;
    // The header chunk does not find its own length: the caller reads type and size first and
    // passes the size on.
    info.payloadSize = size;
    ASSERT_TRUE(read.extract(file, info));
    // Extraction must also step over the padding, or the next chunk header would be read from the
    // wrong place.
    EXPECT_EQ(file.pos(), file.size());
    EXPECT_TRUE(read.formatRequested());
    EXPECT_EQ(read.revision(), 5u);
    EXPECT_EQ(read.versionText(), "3.16.7.9");
    EXPECT_EQ(headerTexts()[4], "the description");
    // "ZZZ" is accepted through the "###" entry, with a revision equal to the header's 5.
    EXPECT_TRUE(read.isCompatible(0x32314241, 5, "ZZZ"));
    EXPECT_FALSE(read.isCompatible(0x34333231, 0, "ABC"));
}

TEST(HeaderChunk, EmptyHeaderIsEighteenBytes)
{
    Sandbox sandbox;
    ASSERT_TRUE(makePackage(sandbox, "e.pkg",
                            {QJsonObject{{"kind", "header"},
                                         {"entries", QJsonArray{}},
                                         {"texts", QJsonArray{"", "", "", "", "", ""}}}}));
    // Twelve fixed bytes and six bare terminators make 18, padded to 20. With 8 bytes of chunk
    // header that is 28, behind the 16-byte digest. Even with no entries such a package opens.
    EXPECT_EQ(QFileInfo(sandbox.path("e.pkg")).size(), 16 + 28);
    Pkg package(1);
    Md5HeadVerifier verifier;
    ASSERT_TRUE(package.open(sandbox.path("e.pkg"), QString(), false, verifier, false));
    package.close(LogFailure);
}

TEST(XmlChunk, VersionRule)
{
    // Kind 0 is accepted, 1 is a number that is not supported, 2 is no usable number. Major
    // version 3 is accepted up to minor 5, a third part does not matter, and a lone "3" counts as
    // unreadable because the minor part is missing.
    const std::pair<const char*, int> cases[] = {
        {"3.5", 0}, {"3.0.7", 0}, {"3..5", 0}, {"3.6", 1}, {"2.9", 1}, {"3", 2}, {"x.1", 2}, {"3.x", 2},
    };
    for (auto [version, kind] : cases)
    {
        QList<ErrorItem> errors;
        XmlChunk chunk("d.xml", version);
        EXPECT_EQ(chunk.verifyItems(errors), kind == 0) << version;
        if (kind == 1)
        {
            // This message ends with a line break and the other one does not, so both are compared
            // in full.
            EXPECT_EQ(errors.value(0).text, QString("xml file version (v") + version + ") not supported.\n");
        }
        if (kind == 2)
        {
            EXPECT_EQ(errors.value(0).text,
                      QString("Error converting XML file version to numeric format: v") + version);
        }
    }
}

TEST(SysFileChunk, NamesAndSizes)
{
    EXPECT_EQ(SysFileChunk::typeFromName("USER_KERNEL"), 14u);
    // Names are matched with their case, and an unknown one gives 65535 instead of an error.
    EXPECT_EQ(SysFileChunk::typeFromName("user_kernel"), 65535u);
    EXPECT_EQ(SysFileChunk::typeFromName("BOOT_MLO"), 12u);
    Sandbox sandbox;
    sandbox.writeFile("ten", "0123456789");
    {
        CompositeFile file(sandbox.path("s.bin"), 1 << 20, 1);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        SysFileChunk chunk(sandbox.path("ten"), 12);
        ASSERT_TRUE(chunk.save(file));
    }
    // Chunk header 8, digest 16 and data 10 make 34, padded to 36.
    EXPECT_EQ(QFileInfo(sandbox.path("s.bin")).size(), 36);
    SysFileChunk counter(12);
    installerState().bytesToProcess = 0;
    ExtractInfo info;
    // The payload size includes the digest, so 26 - 16 = 10 bytes count as work to do.
    info.payloadSize = 26;
    counter.countBytes(info);
    EXPECT_EQ(installerState().bytesToProcess, 10);
    EXPECT_FALSE(counter.commit(sandbox.root()));
    SysFileChunk kernel(14);
    // The sandbox root holds no uImage.tmp, so there is nothing to commit and the call must fail.
    EXPECT_FALSE(kernel.commit(sandbox.root()));
    // The partition is derived from the extraction path: this one sets request 3, while a path
    // that belongs to no partition makes the call fail.
    info.path = "/emmc/kernel";
    EXPECT_TRUE(kernel.markPartitions(info));
    EXPECT_EQ(installerState().writeRequest[3], 1);
    info.path = "/elsewhere";
    EXPECT_FALSE(kernel.markPartitions(info));
    QList<ErrorItem> errors;
    SysFileChunk missing(sandbox.path("none"), 12);
    EXPECT_FALSE(missing.verifyItems(errors));
    EXPECT_EQ(errors.value(0).code, 214);
}
