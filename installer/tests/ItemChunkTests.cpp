/*
 * Builds small packages from directory, file, link and script records, installs them into a
 * sandbox and compares the files, links and logs that result. A record goes through addRecord and
 * writeItemPackage into a package file; OpenPackage reads it back, and pkg.each hands the items in
 * turn to a method of a second chunk object, goes on after a refused item and returns how many
 * were accepted. Totals and partition requests gather in installerState(), which the fixture
 * resets. Condition results and the date/time mode must be set before the pass that depends on
 * them.
 */
#include "installer/DirChunk.h"
#include "installer/ErrorReport.h"
#include "installer/FileChunk.h"
#include "installer/LinkChunk.h"
#include "installer/ScriptChunk.h"

#include "ItemPackage.h"

#include <QCryptographicHash>
#include <QDateTime>

#include <sys/stat.h>
#include <unistd.h>

using namespace Quorvane;
using namespace Quorvane::Test;

namespace
{

// A directory record has no source path. A condition of -1 means none, and the ext3 flag follows
// from the /rootfs prefix, so a path elsewhere gets VFAT treatment.
AttributeRecord dirRecord(const QString& path, quint16 mode, quint16 uid = 0, quint16 gid = 0,
                          qint16 condition = -1)
{
    AttributeRecord r;
    r.destinationPath = path;
    r.onExt3 = path.startsWith("/rootfs");
    r.mode = mode;
    r.uid = uid;
    r.gid = gid;
    r.conditionId = condition;
    return r;
}

// Here sourcePath is the link itself and destinationPath the text it points to, so the ext3 flag
// is taken from sourcePath, unlike in fileRecord. The fixed owner 7 is what the link test looks
// for later.
AttributeRecord linkRecord(const QString& link, const QString& target, quint8 check = 0,
                           qint16 condition = -1)
{
    AttributeRecord r;
    r.sourcePath = link;
    r.destinationPath = target;
    r.onExt3 = link.startsWith("/rootfs");
    r.uid = 7;
    r.gid = 8;
    r.check = check;
    r.conditionId = condition;
    return r;
}

AttributeRecord fileRecord(const QString& source, const QString& destination, quint16 mode = 0644,
                           quint8 compression = 0, quint8 cipher = 0, qint16 condition = -1)
{
    AttributeRecord r;
    r.sourcePath = source;
    r.destinationPath = destination;
    r.onExt3 = destination.startsWith("/rootfs");
    r.mode = mode;
    r.uid = 5;
    r.gid = 6;
    r.compression = compression;
    r.encryption = cipher;
    r.conditionId = condition;
    return r;
}

class ItemChunks : public ::testing::Test
{
  protected:
    // The installer state is process-wide and would carry over from an earlier test, so it is
    // reset first. emmc/boot is not created, and the path test below relies on that when it checks
    // that no item made it.
    void SetUp() override
    {
        resetInstallerState();
        takeReport();
        QDir().mkpath(sandbox.path("emmc/rootfs"));
        QDir().mkpath(sandbox.path("emmc/ferun_usr"));
        installerSettings().applyFatAttributes = [this](int fd, std::uint32_t attributes)
        {
            char link[64];
            const std::string proc = "/proc/self/fd/" + std::to_string(fd);
            // The callback gets only a descriptor, so the name is read from /proc. readlink
            // returns -1 on failure and writes no end mark, hence the length from n, held at 0 or
            // above; fatCalls is then keyed by the bare file name.
            const ssize_t n = ::readlink(proc.c_str(), link, sizeof link - 1);
            fatCalls[QFileInfo(QString::fromLocal8Bit(link, int(std::max<ssize_t>(n, 0)))).fileName()] =
                attributes;
            return true;
        };
    }

    Sandbox sandbox;
    std::map<QString, std::uint32_t> fatCalls;
};

} // namespace

TEST_F(ItemChunks, DirectoriesWithOwnersModesFlagsAndConditions)
{
    DirChunk dirs;
    // The child is added before its parent. Whichever way the parent first comes into being, it
    // must end with its own mode 0711.
    dirs.addRecord(dirRecord("/rootfs/a/b", 02750, 12, 34));
    dirs.addRecord(dirRecord("/rootfs/a", 0711));
    // 0x9000 is 0x8000 plus 0x1000, hidden and archive, so the flag word becomes 0x02 + 0x20 =
    // 0x22. The owner 99 has no place on VFAT and must be ignored.
    dirs.addRecord(dirRecord("/ferun_usr/d", 0x9000, 99, 99));
    dirs.addRecord(dirRecord("/rootfs/skipped", 0755, 0, 0, 4));
    ASSERT_TRUE(writeItemPackage(sandbox.path("d.pkg"), {&dirs}));

    Chunk::setConditionResult(4, false);
    OpenPackage pkg(sandbox.path("d.pkg"));
    ASSERT_TRUE(pkg.ok()) << takeReport().toStdString();
    DirChunk install;
    // Mode 1 gives the directories the package's creation time from the header; mode 2, used in
    // the file test, gives an item its own recorded time.
    pkg.info().dateTimeMode = 1;
    EXPECT_EQ(
        pkg.each(Chunk::DIR, [&](CompositeFile& f, ExtractInfo& i) { return install.markPartitions(f, i); }),
        4);
    // Slot 4 stands for /rootfs and slot 6 for /ferun_usr, the same numbers requiredSpace uses in
    // the file test.
    EXPECT_EQ(installerState().writeRequest[4], 1);
    EXPECT_EQ(installerState().writeRequest[6], 1);
    // An item whose condition fails counts as done, so the result is 4 although only three
    // directories are made.
    EXPECT_EQ(pkg.each(Chunk::DIR, [&](CompositeFile& f, ExtractInfo& i) { return install.extract(f, i); }),
              4);

    const struct stat b = statOf(sandbox.path("emmc/rootfs/a/b"));
    EXPECT_TRUE(S_ISDIR(b.st_mode));
    EXPECT_EQ(b.st_mode & 07777, 02750u);
    EXPECT_EQ(b.st_uid, 12u);
    EXPECT_EQ(b.st_gid, 34u);
    EXPECT_EQ(statOf(sandbox.path("emmc/rootfs/a")).st_mode & 07777, 0711u);
    // The package's creation minute, as its header carries it.
    const QDateTime expected =
        QDateTime::fromString(headerTexts()[2] + " " + headerTexts()[3], "MM/dd/yyyy hh:mm");
    ASSERT_TRUE(expected.isValid());
    EXPECT_EQ(statOf(sandbox.path("emmc/rootfs/a")).st_mtime, expected.toSecsSinceEpoch());
    EXPECT_EQ(fatCalls["d"], 0x22u); // archive and hidden
    EXPECT_EQ(statOf(sandbox.path("emmc/ferun_usr/d")).st_uid, 0u);
    EXPECT_FALSE(QFileInfo::exists(sandbox.path("emmc/rootfs/skipped")));
    EXPECT_TRUE(installLog(sandbox).contains(
        "        condition [4] not satisfied for dir creation: '/rootfs/skipped'."));
}

TEST_F(ItemChunks, HostileDirectoryAndFilePathsStayInsideTheRoot)
{
    QDir().mkpath(sandbox.path("outside"));
    // A link planted inside the root (by an earlier tar, say) that leads out.
    ASSERT_EQ(::symlink(QFile::encodeName(sandbox.path("outside")).constData(),
                        QFile::encodeName(sandbox.path("emmc/rootfs/escape")).constData()),
              0);
    sandbox.writeFile("src.txt", "payload");
    // Between them the paths cover a step up, an unknown partition, a link leading out, an empty
    // part, a single dot, a name that merely begins like a partition, and two real partitions
    // closed to this kind of package.
    const char* const hostile[] = {"/rootfs/../x", "/etc/x",   "/rootfs/escape/x", "/rootfs//x",
                                   "/rootfs/./x",  "/bootx/x", "/boot/x",          "/update/x"};
    for (const char* path : hostile)
    {
        DirChunk dirs;
        dirs.addRecord(dirRecord(path, 0755));
        FileChunk files;
        files.addRecord(fileRecord(sandbox.path("src.txt"), QString(path) + "/f"));
        ASSERT_TRUE(writeItemPackage(sandbox.path("h.pkg"), {&dirs, &files}));
        OpenPackage pkg(sandbox.path("h.pkg"));
        // Opening succeeds with such a path inside; the refusal comes from extract, separately in
        // DirChunk and FileChunk.
        ASSERT_TRUE(pkg.ok());
        DirChunk dirInstall;
        FileChunk fileInstall;
        EXPECT_EQ(
            pkg.each(Chunk::DIR, [&](CompositeFile& f, ExtractInfo& i) { return dirInstall.extract(f, i); }),
            0)
            << path;
        EXPECT_EQ(pkg.each(Chunk::FILE,
                           [&](CompositeFile& f, ExtractInfo& i) { return fileInstall.extract(f, i); }),
                  0)
            << path;
    }
    EXPECT_TRUE(QDir(sandbox.path("outside")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(sandbox.path("emmc/x")));
    EXPECT_FALSE(QFileInfo::exists(sandbox.path("x")));
    EXPECT_FALSE(QFileInfo::exists(sandbox.path("emmc/etc")));
    EXPECT_FALSE(QFileInfo::exists(sandbox.path("emmc/bootx")));
    // A user package may not write the boot or update partitions at all.
    EXPECT_FALSE(QFileInfo::exists(sandbox.path("emmc/boot")));
    EXPECT_FALSE(QFileInfo::exists(sandbox.path("emmc/update/x")));
}

TEST_F(ItemChunks, FilesPlainCompressedEncipheredWithAttributesAndDates)
{
    QByteArray big(3 * 1048576 + 17, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char((i * 7919) >> 5);
    sandbox.writeFile("big.bin", big);
    sandbox.writeFile("small.txt", "hello\n");
    {
        QFile small(sandbox.path("small.txt"));
        ASSERT_TRUE(small.open(QIODevice::ReadWrite));
        // The 33 seconds are there to be lost: the time is kept to the minute, so the installed
        // file shows 09:41:00.
        small.setFileTime(QDateTime::fromString("07/04/2020 09:41:33", "MM/dd/yyyy hh:mm:ss"),
                          QFileDevice::FileModificationTime);
    }
    QDir().mkpath(sandbox.path("emmc/rootfs/etc"));
    // The old file's size 3 and its mode 0600 both matter below: the size is credited in the space
    // sum, and the mode must not pass to the new file.
    sandbox.writeFile("emmc/rootfs/etc/keep", "old");
    ::chmod(QFile::encodeName(sandbox.path("emmc/rootfs/etc/keep")).constData(), 0600);

    FileChunk files;
    files.addRecord(fileRecord(sandbox.path("big.bin"), "/rootfs/etc/plain", 04711));
    files.addRecord(fileRecord(sandbox.path("big.bin"), "/rootfs/etc/qt", 0640, CompressionQt));
    files.addRecord(fileRecord(sandbox.path("big.bin"), "/rootfs/etc/des", 0640, CompressionNone, CipherDes));
    // Sixteen-bit samples for the FLAC encoder.
    const QByteArray wave = big.left(2 * 1048576);
    sandbox.writeFile("wave.raw", wave);
    files.addRecord(
        fileRecord(sandbox.path("wave.raw"), "/rootfs/etc/flac", 0640, CompressionFlac, CipherBlowfish));
    files.addRecord(fileRecord(sandbox.path("small.txt"), "/rootfs/etc/keep", 0xFFFF));
    files.addRecord(fileRecord(sandbox.path("small.txt"), "/ferun_usr/v", 0x2000));
    files.addRecord(fileRecord(sandbox.path("small.txt"), "/rootfs/etc/skipped", 0644, 0, 0, 5));
    temporaryDirectory() = sandbox.root();
    // Raw samples have no header, so byte order, sign, channels, width and rate must all be given.
    // Both settings are process-wide and needed only while the package is written; they are
    // cleared straight after it.
    flacEncoderCommand() = "flac -s --force-raw-format --endian=little --sign=signed --channels=1 --bps=16 "
                           "--sample-rate=48000";
    ASSERT_TRUE(writeItemPackage(sandbox.path("f.pkg"), {&files}));
    temporaryDirectory().clear();
    flacEncoderCommand().clear();

    Chunk::setConditionResult(5, false);
    OpenPackage pkg(sandbox.path("f.pkg"));
    ASSERT_TRUE(pkg.ok());
    FileChunk install;
    const auto count = [&](CompositeFile& f, ExtractInfo& i) { return install.countBytes(f, i); };
    EXPECT_EQ(pkg.each(Chunk::FILE, count, false), 7);
    // The sum takes unpacked sizes and includes the file whose condition fails: 3 * 3145745 +
    // 2097152 + 3 * 6 = 11534405. requiredSpace below leaves that file out.
    EXPECT_EQ(installerState().bytesToProcess, 3 * big.size() + wave.size() + 3 * 6);
    const auto space = [&](CompositeFile& f, ExtractInfo& i) { return install.requiredSpace(f, i); };
    EXPECT_EQ(pkg.each(Chunk::FILE, space, false), 7);
    // The old "keep" (3 bytes) is replaced by 6; the skipped file needs nothing.
    EXPECT_EQ(installerState().requiredSpace[4], 3 * big.size() + wave.size() + 6 - 3);
    EXPECT_EQ(installerState().requiredSpace[6], 6);

    pkg.info().dateTimeMode = 2;
    EXPECT_EQ(pkg.each(Chunk::FILE, [&](CompositeFile& f, ExtractInfo& i) { return install.extract(f, i); }),
              7)
        << installLog(sandbox).toStdString();
    for (const char* name : {"plain", "qt", "des"})
        EXPECT_EQ(sandbox.readFile(QString("emmc/rootfs/etc/") + name), big) << name;
    EXPECT_EQ(sandbox.readFile("emmc/rootfs/etc/flac"), wave);
    const struct stat plain = statOf(sandbox.path("emmc/rootfs/etc/plain"));
    EXPECT_EQ(plain.st_mode & 07777, 04711u);
    EXPECT_EQ(plain.st_uid, 5u);
    EXPECT_EQ(plain.st_gid, 6u);
    const struct stat keep = statOf(sandbox.path("emmc/rootfs/etc/keep"));
    EXPECT_EQ(keep.st_mode & 07777, 0644u & ~0u) << "mode 0xFFFF keeps the created mode";
    EXPECT_EQ(keep.st_uid, 5u);
    EXPECT_EQ(sandbox.readFile("emmc/rootfs/etc/keep"), "hello\n");
    EXPECT_EQ(QFileInfo(sandbox.path("emmc/rootfs/etc/keep")).lastModified().toString("MM/dd/yyyy hh:mm:ss"),
              "07/04/2020 09:41:00");
    EXPECT_EQ(fatCalls.count("v"), 0u) << "attributes go to the temporary file before it is renamed";
    EXPECT_EQ(sandbox.readFile("emmc/ferun_usr/v"), "hello\n");
    EXPECT_FALSE(QFileInfo::exists(sandbox.path("emmc/rootfs/etc/skipped")));
    // plain, qt, des, flac and keep make five. QDir::Hidden matters, as temporary names begin with
    // a dot and would not be listed without it.
    EXPECT_EQ(QDir(sandbox.path("emmc/rootfs/etc")).entryList(QDir::Files | QDir::Hidden).size(), 5)
        << "no temporary files stay behind";
    // 0x2000 turns into the read-only flag 0x01. The temporary name is known only by its start,
    // ".v.", so the calls are searched by prefix.
    bool readOnlyFlag = false;
    for (const auto& [name, attributes] : fatCalls)
        readOnlyFlag = readOnlyFlag || (name.startsWith(".v.") && attributes == 0x01);
    EXPECT_TRUE(readOnlyFlag);
}

TEST_F(ItemChunks, AFailedFileKeepsTheOldOneAndALinkAtTheNameIsReplacedNotFollowed)
{
    sandbox.writeFile("new.txt", "new content");
    QDir().mkpath(sandbox.path("emmc/rootfs/etc"));
    sandbox.writeFile("emmc/rootfs/etc/old", "old content");
    sandbox.writeFile("victim", "untouched");
    ASSERT_EQ(::symlink(QFile::encodeName(sandbox.path("victim")).constData(),
                        QFile::encodeName(sandbox.path("emmc/rootfs/etc/trap")).constData()),
              0);
    FileChunk files;
    files.addRecord(fileRecord(sandbox.path("new.txt"), "/rootfs/etc/old"));
    files.addRecord(fileRecord(sandbox.path("new.txt"), "/rootfs/etc/trap"));
    files.addRecord(fileRecord(sandbox.path("new.txt"), "/rootfs/nodir/x"));
    ASSERT_TRUE(writeItemPackage(sandbox.path("f.pkg"), {&files}));

    // Damage the first file's data byte inside the package, then fix the head.
    {
        // The block closes raw, and with it writes out buffered data, before OpenPackage reads the
        // file.
        QFile raw(sandbox.path("f.pkg"));
        ASSERT_TRUE(raw.open(QIODevice::ReadWrite));
        QByteArray all = raw.readAll();
        // The first match belongs to /rootfs/etc/old, the first record; the two later copies of
        // the text stay whole.
        const int at = all.indexOf("new content");
        ASSERT_GT(at, 0);
        all[at] = 'N';
        // The first 16 bytes are the MD5 of all that follows. With a stale value the whole package
        // could be refused at opening, and the digest of the single file would not be tested.
        all.replace(0, 16, QCryptographicHash::hash(all.mid(16), QCryptographicHash::Md5));
        raw.seek(0);
        raw.write(all);
    }
    OpenPackage pkg(sandbox.path("f.pkg"));
    ASSERT_TRUE(pkg.ok());
    FileChunk install;
    std::vector<bool> results;
    pkg.each(Chunk::FILE,
             [&](CompositeFile& f, ExtractInfo& i)
             {
                 results.push_back(install.extract(f, i));
                 return results.back();
             });
    // In turn the damaged file, the replaced link and the missing directory. The new data must
    // pass its digest check before it takes the name, so the old content is still there.
    EXPECT_EQ(results, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(sandbox.readFile("emmc/rootfs/etc/old"), "old content");
    EXPECT_EQ(sandbox.readFile("victim"), "untouched");
    EXPECT_FALSE(QFileInfo(sandbox.path("emmc/rootfs/etc/trap")).isSymLink());
    EXPECT_EQ(sandbox.readFile("emmc/rootfs/etc/trap"), "new content");
    const QByteArray log = installLog(sandbox);
    EXPECT_TRUE(log.contains("        MD5 verify failed on file: '" +
                             sandbox.path("emmc/rootfs/etc/old").toUtf8() + "'"));
    EXPECT_TRUE(log.contains("        Invalid destination directory for file: '" +
                             sandbox.path("emmc/rootfs/nodir/x").toUtf8() + "'"));
    // Just old and trap: a refused file must leave no temporary one behind. QDir::System makes
    // broken links show up as well.
    EXPECT_EQ(
        QDir(sandbox.path("emmc/rootfs/etc")).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
}

TEST_F(ItemChunks, LinksTargetsChecksAndConditions)
{
    QDir().mkpath(sandbox.path("emmc/rootfs/usr/lib"));
    QDir().mkpath(sandbox.path("emmc/rootfs/usr/bin"));
    sandbox.writeFile("emmc/rootfs/usr/lib/libx.so.1", "elf");
    sandbox.writeFile("emmc/rootfs/usr/bin/old", "a regular file in the way");
    const QString root = sandbox.path("emmc");
    struct Case
    {
        AttributeRecord record;
        bool ok;
        // Independent of ok: liby.so is reported as failed, yet its link exists. An empty value
        // only skips the readlink check.
        QString expectedTarget; // what readlink gives; empty: no link
    };
    // With check 1 a missing target is an error: liby.so fails, and libz.so, with the same target
    // and check 0, passes. Absolute targets are moved below the platform root: /usr/bin/tool gains
    // emmc/rootfs, /rootfs/usr/bin/tool gains emmc, and /emmc/service/x keeps its single emmc.
    // Relative targets stay as written.
    const Case cases[] = {
        {linkRecord("/rootfs/usr/lib/libx.so", "libx.so.1", 1), true, "libx.so.1"},
        {linkRecord("/rootfs/usr/lib/liby.so", "liby.so.1", 1), false, "liby.so.1"},
        {linkRecord("/rootfs/usr/lib/libz.so", "liby.so.1", 0), true, "liby.so.1"},
        {linkRecord("/rootfs/usr/bin/a", "/usr/bin/tool"), true, root + "/rootfs/usr/bin/tool"},
        {linkRecord("/rootfs/usr/bin/b", "/rootfs/usr/bin/tool"), true, root + "/rootfs/usr/bin/tool"},
        {linkRecord("/rootfs/usr/bin/c", "/emmc/service/x"), true, root + "/service/x"},
        {linkRecord("/rootfs/usr/bin/old", "../lib/libx.so.1", 1), true, "../lib/libx.so.1"},
        {linkRecord("/rootfs/nodir/l", "x"), false, ""},
        {linkRecord("/ferun_usr/l", "x"), false, ""},
        {linkRecord("/rootfs/usr/bin/skipped", "x", 0, 9), true, ""},
        {linkRecord("/rootfs/../l", "x"), false, ""},
    };
    LinkChunk links;
    for (const Case& c : cases)
        links.addRecord(c.record);
    ASSERT_TRUE(writeItemPackage(sandbox.path("l.pkg"), {&links}));
    Chunk::setConditionResult(9, false);
    OpenPackage pkg(sandbox.path("l.pkg"));
    ASSERT_TRUE(pkg.ok());
    LinkChunk install;
    std::vector<bool> results;
    pkg.each(Chunk::LINK,
             [&](CompositeFile& f, ExtractInfo& i)
             {
                 results.push_back(install.extract(f, i));
                 return results.back();
             });
    ASSERT_EQ(results.size(), std::size(cases));
    for (std::size_t i = 0; i < results.size(); ++i)
    {
        const Case& c = cases[i];
        EXPECT_EQ(results[i], c.ok) << c.record.sourcePath.toStdString();
        const QString installed = root + c.record.sourcePath;
        if (c.expectedTarget.isEmpty())
            continue;
        char buffer[4096];
        const ssize_t n = ::readlink(QFile::encodeName(installed).constData(), buffer, sizeof buffer);
        ASSERT_GT(n, 0) << installed.toStdString();
        EXPECT_EQ(QString::fromLocal8Bit(buffer, int(n)), c.expectedTarget);
        if (c.ok)
        {
            EXPECT_EQ(statOf(installed).st_uid, 7u);
        }
    }
    EXPECT_FALSE(QFileInfo::exists(sandbox.path("l")));
    const QByteArray log = installLog(sandbox);
    EXPECT_TRUE(log.contains("        invalid destination directory for link: '" + root.toUtf8() +
                             "/rootfs/nodir/l'"));
    EXPECT_TRUE(log.contains("        can't create link /ferun_usr/l in partition not ext3."));
    EXPECT_TRUE(log.contains("'  target file doesn't exist."));
    EXPECT_TRUE(
        log.contains("        condition [9] not satisfied for link creation: /rootfs/usr/bin/skipped"));

    // Marking: the ext3 links mark /rootfs, a link off ext3 fails the pass.
    std::vector<bool> marks;
    pkg.each(Chunk::LINK,
             [&](CompositeFile& f, ExtractInfo& i)
             {
                 marks.push_back(install.markPartitions(f, i));
                 return marks.back();
             });
    // Marking is less strict than extract: /rootfs/nodir/l and /rootfs/../l pass here though
    // extract refused them, and only /ferun_usr/l fails.
    EXPECT_EQ(std::count(marks.begin(), marks.end(), false), 1);
    EXPECT_EQ(installerState().writeRequest[4], 1);

    QList<ErrorItem> errors;
    LinkChunk building;
    building.addRecord(linkRecord("/ferun_usr/l", "x"));
    // Without the leading slash linkRecord sees no /rootfs prefix, so the ext3 flag is set by
    // hand. verifyItems adds the slash to the record, as the last check shows.
    AttributeRecord relative = linkRecord("rootfs/l", "x");
    relative.onExt3 = true;
    relative.uidText = "1";
    relative.gidText = "2";
    building.addRecord(relative);
    EXPECT_FALSE(building.verifyItems(errors));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].code, 227);
    EXPECT_EQ(errors[0].text, "link '/ferun_usr/l' is not for ext3 partition.");
    EXPECT_EQ(building.records()[1].sourcePath, "/rootfs/l");
}

TEST_F(ItemChunks, ScriptsExtractCheckAndRun)
{
    // With its two carriage returns removed the script shrinks from 47 to 45 bytes. It writes its
    // arguments to a file beside itself, found through $0.
    sandbox.writeFile("src/pre.sh", "echo pre \"$@\" > \"$(dirname \"$0\")/ran\"\r\nexit 0\r\n");
    sandbox.writeFile("src/cond.sh", "exit 3\n");
    ScriptChunk scripts;
    scripts.addRecord({sandbox.path("src/pre.sh"), QString(), -1, 0});
    scripts.addRecord({sandbox.path("src/cond.sh"), "2", 2, 0});
    temporaryDirectory() = sandbox.path("");
    ASSERT_TRUE(writeItemPackage(sandbox.path("s.pkg"), {&scripts}));
    temporaryDirectory().clear();

    QDir().mkpath(sandbox.path("tmp/script"));
    OpenPackage pkg(sandbox.path("s.pkg"));
    ASSERT_TRUE(pkg.ok());
    // No script chunk is in its slot yet, so both calls fail, and the run logs "no chunk scripts
    // found."
    EXPECT_FALSE(pkg.package().hasScript("pre.sh"));
    EXPECT_FALSE(pkg.package().runPackageScript(sandbox.path("tmp/script"), "/pre.sh", {}));
    // The package owns the chunk after setSlot, and the raw pointer stays valid while the slot
    // holds it. extract must fill this very object, because hasScript and runPackageScript look in
    // the slot.
    auto* install = new ScriptChunk;
    pkg.package().setSlot(Chunk::SCRIPT, std::unique_ptr<Chunk>(install));
    EXPECT_EQ(pkg.each(
                  Chunk::SCRIPT, [&](CompositeFile& f, ExtractInfo& i) { return install->countBytes(f, i); },
                  false),
              2);
    // Line ends are converted when the package is built.
    const qint64 preSize = QByteArray("echo pre \"$@\" > \"$(dirname \"$0\")/ran\"\nexit 0\n").size();
    // Each script counts twice: 2 * (45 + 7) = 104 bytes.
    EXPECT_EQ(installerState().bytesToProcess, 2 * (preSize + 7));
    pkg.info().path = sandbox.path("tmp/script");
    EXPECT_EQ(
        pkg.each(Chunk::SCRIPT, [&](CompositeFile& f, ExtractInfo& i) { return install->extract(f, i); }), 2);
    EXPECT_EQ(statOf(sandbox.path("tmp/script/pre.sh")).st_mode & 0777, 0744u);
    ASSERT_EQ(install->records().size(), 2);
    // The -1 given when building is read back as 65535, the same 16 bits without a sign.
    EXPECT_EQ(install->records()[0].conditionId, 65535);
    EXPECT_EQ(install->records()[1].conditionId, 2);
    EXPECT_EQ(install->records()[0].size, preSize);
    EXPECT_TRUE(pkg.package().hasScript("pre.sh"));
    EXPECT_FALSE(pkg.package().hasScript("PRE.SH"));

    // The arguments reach the script as they are: no shell reads them.
    EXPECT_TRUE(
        pkg.package().runPackageScript(sandbox.path("tmp/script"), "/pre.sh", {"a b", "$(touch pwned)", ""}));
    // The blank before the line end comes from the empty third argument, so empty arguments are
    // passed on too.
    EXPECT_EQ(sandbox.readFile("tmp/script/ran"), "pre a b $(touch pwned) \n");
    EXPECT_FALSE(QFileInfo::exists("pwned"));
    // format.sh is not in the package. The attempt is logged all the same, but the call fails.
    EXPECT_FALSE(pkg.package().runPackageScript(sandbox.path("tmp/script"), "/format.sh", {}));
    QString output, errorOutput;
    EXPECT_FALSE(pkg.package().runScriptCapturing(QString(), sandbox.path("tmp/script/cond.sh"), {""}, output,
                                                  errorOutput));
    const QByteArray log = installLog(sandbox);
    EXPECT_TRUE(log.contains("   no chunk scripts found."));
    EXPECT_TRUE(log.contains("Executing script '/pre.sh a b $(touch pwned) '..."));
    EXPECT_TRUE(log.contains("Executing script '/format.sh'..."));
}

TEST_F(ItemChunks, ScriptChecksOnBothSides)
{
    sandbox.writeFile("post.sh", "exit 0\n");
    sandbox.writeFile("pre.sh", "exit 0\n");
    QDir().mkpath(sandbox.path("dir.sh"));
    ScriptChunk scripts;
    // In turn a valid record, the same condition again, a name in the wrong case, a directory and
    // a condition that is no number. A bad record does not stop the check of the next. POST.SH has
    // a bad condition too, but only its missing file is reported.
    scripts.addRecord({sandbox.path("pre.sh"), "1", -1, 0});
    scripts.addRecord({sandbox.path("post.sh"), "1", -1, 0});
    scripts.addRecord({sandbox.path("POST.SH"), "x", -1, 0});
    scripts.addRecord({sandbox.path("dir.sh"), QString(), -1, 0});
    scripts.addRecord({sandbox.path("pre.sh"), "y", -1, 0});
    QList<ErrorItem> errors;
    // The package type is process-wide and has to be set before verifyItems; with 2, clean.sh and
    // post.sh are demanded.
    processPackageType() = 2;
    EXPECT_FALSE(scripts.verifyItems(errors));
    QStringList codes;
    for (const ErrorItem& e : errors)
        codes << QString::number(e.code) + " " + e.text;
    const QString s = sandbox.path("");
    const QStringList expected{
        "211 script: '" + s + "post.sh' - cond: '1' already defined",
        "214 script: '" + s + "POST.SH' does not exist", "215 script: '" + s + "dir.sh' is not a file",
        "210 script: '" + s + "pre.sh' - cond: 'y' invalid", "212 missing mandatory script: 'clean.sh'",
        // A record that failed its checks counts as absent.
        "212 missing mandatory script: 'post.sh'"};
    EXPECT_EQ(codes.join("\n").toStdString(), expected.join("\n").toStdString());

    // A damaged script and a name with a directory in it are refused.
    sandbox.writeFile("ok.sh", "exit 0\n");
    ScriptChunk good;
    good.addRecord({sandbox.path("ok.sh"), QString(), -1, 0});
    ASSERT_TRUE(writeItemPackage(sandbox.path("s.pkg"), {&good}));
    QFile raw(sandbox.path("s.pkg"));
    ASSERT_TRUE(raw.open(QIODevice::ReadWrite));
    QByteArray all = raw.readAll();
    QByteArray damaged = all;
    damaged[damaged.indexOf("exit 0")] = 'E';
    QByteArray renamed = all;
    // "../.x" has five characters like "ok.sh", so lengths and offsets in the package still fit
    // and only the name is wrong. Written below tmp/script it would land in tmp/.x, which is
    // checked after the loop.
    renamed.replace("ok.sh", "../.x");
    for (QByteArray bytes : {damaged, renamed})
    {
        // The head is computed anew for both variants, so the package opens and the refusal has to
        // come from extract.
        bytes.replace(0, 16, QCryptographicHash::hash(bytes.mid(16), QCryptographicHash::Md5));
        sandbox.writeFile("bad.pkg", bytes);
        QDir().mkpath(sandbox.path("tmp/script"));
        OpenPackage pkg(sandbox.path("bad.pkg"));
        ASSERT_TRUE(pkg.ok());
        ScriptChunk install;
        pkg.info().path = sandbox.path("tmp/script");
        EXPECT_EQ(
            pkg.each(Chunk::SCRIPT, [&](CompositeFile& f, ExtractInfo& i) { return install.extract(f, i); }),
            0);
        // A refused script must not enter the record list, where it could later be found by name.
        EXPECT_EQ(install.itemCount(), 0);
    }
    EXPECT_FALSE(QFileInfo::exists(sandbox.path("tmp/.x")));
    EXPECT_TRUE(installLog(sandbox).contains("   error occurred verifying script integrity."));
}
