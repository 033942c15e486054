/*
 * Tests how tar archives inside a package are listed, unpacked and checked, first through TarX and
 * the parsing helpers, then through TarChunk on whole packages. An archive carries two lists at
 * its root, an MD5 list and a tar listing, named after the archive, and an installation holds only
 * if both agree with the disk. The packages are written from TarChunk records, reopened, and each
 * tar chunk is handed to one pass after another: mark, count, required space, extract. The passes
 * leave their sums in installerState(), which the fixture resets before each test.
 */
#include "installer/ErrorReport.h"
#include "installer/InstallProgressNotifier.h"
#include "installer/TarChunk.h"
#include "installer/TarX.h"

#include "ItemPackage.h"

#include <QDateTime>

#include <sys/stat.h>
#include <unistd.h>

using namespace Quorvane;
using namespace Quorvane::Test;

namespace
{

// Adds up the progress that is reported, so a test can compare the sum with the work announced
// beforehand.
struct RecordingNotifier : InstallProgressNotifier
{
    void notify(qint64 bytes) override { total += bytes; }
    qint64 total = 0;
};

// Quotes a path for the shell so that blanks in it do no harm. The path itself must not contain a
// single quote.
std::string q(const QString& path)
{
    return "'" + path.toStdString() + "'";
}

// A tree packed the way the package builder expects: a listing and an MD5
// list of its files at the root of the archive.
void packTree(const Sandbox& sandbox, const QString& tree, const QString& archive, const QString& base,
              const std::string& compress = "z")
{
    // The listing comes from a first, temporary archive, made before either list exists, so it
    // names neither of them.
    const std::string t = q(sandbox.path(tree));
    const std::string b = base.toStdString();
    shellOutput("tar -cf " + q(sandbox.path("listing.tar")) + " -C " + t + " . && tar -tvf " +
                q(sandbox.path("listing.tar")) + " > " + q(sandbox.path(tree + "/" + base + "_tart")));
    // The MD5 list is written one level above the tree and then moved in. Written in place, it
    // would already exist while find runs and would list itself with a digest that soon no longer
    // fits.
    shellOutput("cd " + t + " && find . -type f ! -name " + b +
                "_tart -print0 | sort -z | xargs -0 md5sum > ../" + b + "_md5.tmp && mv ../" + b +
                "_md5.tmp ./" + b + "_md5");
    // The final archive is packed last, so it contains both lists. The letter selects gzip (z) or
    // bzip2 (j), and an empty text leaves the archive uncompressed.
    shellOutput("tar -c" + compress + "f " + q(sandbox.path(archive)) + " -C " + t + " .");
}

// With the default condition of -1 the archive depends on no script. A number of 0 or more ties it
// to the result of that condition.
AttributeRecord tarRecord(const QString& archive, const QString& destination, qint16 condition = -1)
{
    AttributeRecord r;
    r.sourcePath = archive;
    r.destinationPath = destination;
    r.conditionId = condition;
    return r;
}

class TarChunks : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // State and report are shared by the whole process, so leftovers of an earlier test would
        // distort sums and messages here.
        resetInstallerState();
        takeReport();
        QDir().mkpath(sandbox.path("emmc/rootfs/opt"));
        QDir().mkpath(sandbox.path("tmp"));
    }
    Sandbox sandbox;
};

} // namespace

TEST(TarListing, FieldsNamesAndBases)
{
    struct Case
    {
        const char* line;
        QStringList fields;
    };
    // The first five fields end at blanks and the rest is the name, whose blanks, even double
    // ones, stay. Only a line that starts with 'l' is split at the arrow, so a plain file may be
    // called "a -> b". A line without a name yields five fields and an empty line none.
    const Case cases[] = {
        {"-rw-r--r-- root/root 12 2011-03-15 14:07 ./a b  c",
         {"-rw-r--r--", "root/root", "12", "2011-03-15", "14:07", "./a b  c"}},
        {"lrwxrwxrwx 0/0 0 2011-03-15 14:07 ./l -> ../t x",
         {"lrwxrwxrwx", "0/0", "0", "2011-03-15", "14:07", "./l", "->", "../t x"}},
        {"lrwxrwxrwx 0/0 0 2011-03-15 14:07 ./l", {"lrwxrwxrwx", "0/0", "0", "2011-03-15", "14:07", "./l"}},
        {"-rw-r--r-- 0/0 0 2011-03-15 14:07 ./a -> b",
         {"-rw-r--r--", "0/0", "0", "2011-03-15", "14:07", "./a -> b"}},
        {"drwxr-xr-x 0/0 0 2011-03-15 14:07", {"drwxr-xr-x", "0/0", "0", "2011-03-15", "14:07"}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TarChunk::splitListing(c.line), c.fields) << c.line;
    // The base name is what the two lists are named after. Every ".tar" goes, also one in the
    // middle, so "a.tar.b.tar" gives "a.b", while ".tgz" is not treated as an ending.
    const std::pair<const char*, const char*> bases[] = {
        {"/rootfs/opt/x.tar.gz", "x"}, {"/rootfs/x.tar.bz2", "x"}, {"/rootfs/a.tar.b.tar", "a.b"},
        {"/rootfs/x.tgz", "x.tgz"},    {"/rootfs/x.tar", "x"},
    };
    for (const auto& [destination, base] : bases)
        EXPECT_EQ(TarChunk::baseName(destination), base) << destination;
}

TEST(TarX, RefusesAnEmptyOrOversizedWindow)
{
    Sandbox sandbox;
    sandbox.writeFile("p", QByteArray(100, 'x'));
    CompositeFile file(sandbox.path("p"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList errors;
    // The window is an offset and a size within the file. The constructor cannot return a failure,
    // so it notes one, and extract() then refuses and adds a second, hence two errors.
    TarX empty(&file, 10, 0, nullptr);
    EXPECT_EQ(empty.extract(sandbox.root(), {}), -1);
    EXPECT_EQ(empty.takeErrors(errors), 2);
    EXPECT_EQ(errors, (QStringList{"Archive size must be > 0", "Object constructor detected error(s)"}));
    // 90 + 11 = 101 passes the end of the 100-byte file by one.
    TarX beyond(&file, 90, 11, nullptr);
    EXPECT_EQ(beyond.extract(sandbox.root(), {}), -1);
    beyond.takeErrors(errors);
    EXPECT_EQ(errors.value(0), "Archive (offset + size) exceeds QXR pkg size");
    // This window fits exactly, but its content is no tar archive, so the failure comes from
    // reading it.
    TarX garbage(&file, 0, 100, nullptr);
    EXPECT_EQ(garbage.extract(sandbox.root(), {}), -1);
    EXPECT_GT(garbage.takeErrors(errors), 0);
}

// The digests taken on the way to the disk are those of the files as they
// stand afterwards: holes of sparse files count as zeros, and names whose
// last entry is no plain file with data of its own (hard links, a link
// replacing a file) are left to be read back from the disk.
TEST(TarX, DigestsFollowTheDataToTheDisk)
{
    Sandbox sandbox;
    QDir().mkpath(sandbox.path("tree/sub"));
    sandbox.writeFile("tree/sub/plain", QByteArray(3 * 1048576 + 17, 'p'));
    sandbox.writeFile("tree/empty", "");
    sandbox.writeFile("tree/replaced", "first");
    // The sparse file has one byte of data at offset 2000000 and holes up to 5 MiB, and "hard" is
    // a second name for sub/plain.
    shellOutput("cd " + q(sandbox.path("tree")) +
                " && truncate -s 5M sparse && printf x | dd of=sparse bs=1 seek=2000000 conv=notrunc "
                "2>/dev/null && ln sub/plain hard");
    // The archive: the tree, then a second entry "replaced" that is a link.
    shellOutput("cd " + q(sandbox.path("tree")) +
                " && tar -cSf ../a.tar . && mkdir ../second && ln -s empty " +
                "../second/replaced && tar -rf ../a.tar -C ../second ./replaced");
    QDir().mkpath(sandbox.path("out"));
    CompositeFile file(sandbox.path("a.tar"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    TarX tar(&file, 0, quint32(file.size()), nullptr);
    // Collecting has to be switched on before extract(), because the digests are taken while the
    // data is written.
    tar.setCollectDigests(true);
    ASSERT_EQ(tar.extract(sandbox.path("out"), {}), 0);
    const auto& digests = tar.digests();
    // The archive stores names as "./sub/plain", but the digests are filed under the name without
    // leading "./", as digestKey() shows below.
    for (const char* name : {"sub/plain", "empty", "sparse"})
    {
        SCOPED_TRACE(name);
        ASSERT_TRUE(digests.contains(name));
        const std::string sum = shellOutput("md5sum " + q(sandbox.path(QString("out/") + name)));
        EXPECT_EQ(digests.value(name).toStdString(), sum.substr(0, 32));
    }
    // No digest may be offered for these two. For "replaced" it would be that of the first entry,
    // although a link now stands in its place.
    EXPECT_FALSE(digests.contains("hard"));
    EXPECT_FALSE(digests.contains("replaced"));
    EXPECT_EQ(shellOutput("readlink " + q(sandbox.path("out/replaced"))), "empty\n");
    EXPECT_EQ(TarX::digestKey("././a/b"), "a/b");
}

TEST_F(TarChunks, InstallsAnArchiveAsTarDoes)
{
    QDir().mkpath(sandbox.path("tree/sub/deeper"));
    sandbox.writeFile("tree/a file with blanks", "blank\n");
    // The file is larger than 3 MiB, so its data cannot pass in a single small block.
    sandbox.writeFile("tree/sub/b", QByteArray(3 * 1048576 + 5, 'b'));
    sandbox.writeFile("tree/sub/deeper/c", "c");
    sandbox.writeFile("tree/post_tar.sh", "touch post_tar_ran\n");
    ASSERT_EQ(::symlink("deeper/c", QFile::encodeName(sandbox.path("tree/sub/lc")).constData()), 0);
    // Giving files to another owner needs root, and so does restoring that owner during the
    // extraction checked below.
    shellOutput("chown -R 1234:567 " + q(sandbox.path("tree/sub")));
    packTree(sandbox, "tree", "x.tar.gz", "x");
    QDir().mkpath(sandbox.path("other"));
    sandbox.writeFile("other/o", "other");
    packTree(sandbox, "other", "o.tar.bz2", "o", "j");
    // An existing smaller file lowers the space the archive needs.
    QDir().mkpath(sandbox.path("emmc/rootfs/opt/sub/deeper"));
    sandbox.writeFile("emmc/rootfs/opt/sub/b", "12345");

    TarChunk tars;
    tars.addRecord(tarRecord(sandbox.path("x.tar.gz"), "/rootfs/opt/x.tar.gz"));
    // This archive hangs on condition 3, which is set to false before the passes run. It must be
    // skipped, yet still count as handled.
    tars.addRecord(tarRecord(sandbox.path("o.tar.bz2"), "/rootfs/opt/o.tar.bz2", 3));
    ASSERT_TRUE(writeItemPackage(sandbox.path("t.pkg"), {&tars}));
    Chunk::setConditionResult(3, false);

    OpenPackage pkg(sandbox.path("t.pkg"));
    ASSERT_TRUE(pkg.ok());
    RecordingNotifier notifier;
    TarChunk install(&notifier);
    // Both archives are expected as successes in every pass: a condition that is not met is no
    // failure.
    EXPECT_EQ(
        pkg.each(Chunk::TAR, [&](CompositeFile& f, ExtractInfo& i) { return install.markPartitions(f, i); }),
        2);
    EXPECT_EQ(installerState().writeRequest[4], 1);
    EXPECT_EQ(
        pkg.each(Chunk::TAR, [&](CompositeFile& f, ExtractInfo& i) { return install.countBytes(f, i); }), 2)
        << installLog(sandbox).toStdString();
    ASSERT_EQ(install.records().size(), 2);
    // This is the data of the regular files: 6 + 3145733 + 1 and the size of the script. The
    // symbolic link adds nothing.
    const qint64 files = 6 + 3 * 1048576 + 5 + 1 + QFileInfo(sandbox.path("tree/post_tar.sh")).size();
    EXPECT_EQ(install.records()[0].byteCount, files + QFileInfo(sandbox.path("tree/x_md5")).size() +
                                                  QFileInfo(sandbox.path("tree/x_tart")).size());
    // The work to do includes the archive that will be skipped, and the two lists of each archive.
    EXPECT_EQ(installerState().bytesToProcess,
              install.records()[0].byteCount + install.records()[1].byteCount);
    EXPECT_TRUE(QDir(sandbox.path("tmp")).isEmpty()) << "the lists are removed again";
    EXPECT_EQ(
        pkg.each(Chunk::TAR, [&](CompositeFile& f, ExtractInfo& i) { return install.requiredSpace(f, i); }),
        2);
    // Space is needed only for the files that stay or replace others: the lists and the skipped
    // archive are left out, and the 5 bytes of the existing sub/b are taken off.
    EXPECT_EQ(installerState().requiredSpace[4], files - 5);

    // Mode 2 keeps the times stored in the archive, which the comparison with the tar reference
    // confirms. Mode 1, used in the second round, sets the creation time from the package header.
    pkg.info().dateTimeMode = 2;
    EXPECT_EQ(pkg.each(Chunk::TAR, [&](CompositeFile& f, ExtractInfo& i) { return install.extract(f, i); }),
              2)
        << installLog(sandbox).toStdString() << takeReport().toStdString();
    const QString opt = sandbox.path("emmc/rootfs/opt");
    shellOutput("mkdir " + q(sandbox.path("reference")) + " && tar -xzf " + q(sandbox.path("x.tar.gz")) +
                " -C " + q(sandbox.path("reference")));
    // The excluded names are those that differ by design: both lists and the script are removed
    // after use, and post_tar_ran exists only where the script ran.
    EXPECT_EQ(shellOutput("diff -r -x x_md5 -x x_tart -x post_tar.sh -x post_tar_ran " +
                          q(sandbox.path("reference")) + " " + q(opt) + " 2>&1"),
              "");
    EXPECT_EQ(shellOutput("cd " + q(sandbox.path("reference")) +
                          " && md5sum -c --quiet x_md5 2>&1 | grep -v post_tar"),
              "");
    EXPECT_EQ(shellOutput("stat -c '%u:%g' " + q(opt + "/sub/deeper/c")), "1234:567\n");
    EXPECT_EQ(shellOutput("readlink " + q(opt + "/sub/lc")), "deeper/c\n");
    EXPECT_EQ(shellOutput("stat -c %Y " + q(opt + "/sub/b")),
              shellOutput("stat -c %Y " + q(sandbox.path("reference/sub/b"))));
    // The script creates its file by a relative name, so finding it here shows that it ran in the
    // destination folder.
    EXPECT_TRUE(QFileInfo::exists(opt + "/post_tar_ran"));
    EXPECT_FALSE(QFileInfo::exists(opt + "/post_tar.sh"));
    EXPECT_FALSE(QFileInfo::exists(opt + "/x_md5"));
    EXPECT_FALSE(QFileInfo::exists(opt + "/x_tart"));
    EXPECT_FALSE(QFileInfo::exists(opt + "/o"));
    // The skipped archive is still reported with its full byte count. Otherwise the progress would
    // never reach the total that was announced.
    EXPECT_GE(notifier.total, install.records()[1].byteCount + 3 * 1048576);

    // Again with the package's creation time on every element, links left alone.
    pkg.info().dateTimeMode = 1;
    EXPECT_EQ(pkg.each(Chunk::TAR, [&](CompositeFile& f, ExtractInfo& i) { return install.extract(f, i); }),
              2);
    // Header texts 2 and 3 hold the date and time in whole minutes, so the expected file times
    // have no seconds.
    const QDateTime created =
        QDateTime::fromString(headerTexts()[2] + " " + headerTexts()[3], "MM/dd/yyyy hh:mm");
    ASSERT_TRUE(created.isValid());
    for (const char* element : {"/sub/b", "/sub/deeper", "/a file with blanks"})
        EXPECT_EQ(shellOutput("stat -c %Y " + q(opt + element)),
                  std::to_string(created.toSecsSinceEpoch()) + "\n")
            << element;

    const QByteArray log = installLog(sandbox);
    EXPECT_TRUE(
        log.contains("        condition [3] not satisfied for tar creation: '/rootfs/opt/o.tar.bz2'."));
    EXPECT_TRUE(log.contains("            all MD5 files verified."));
    // 3 * 1048576 + 5 = 3145733, the size of sub/b.
    EXPECT_TRUE(log.contains("        file './sub/b': required size: 3145733 bytes."));
    EXPECT_TRUE(log.contains("            existing file size: 5 bytes."));
}

TEST_F(TarChunks, ListsDecideWhetherAnInstallationHolds)
{
    // Each case changes a good tree in one way and names the error and log line that must follow.
    // Code 0 means that only the log line is checked.
    struct Case
    {
        const char* name;
        std::function<void(const QString& tree)> spoil;
        int code;
        const char* logLine;
    };
    const Case cases[] = {
        {"no md5 list", [](const QString& t) { QFile::remove(t + "/x_md5"); }, 413,
         "/rootfs/opt/x_md5 does not exist."},
        {"wrong digest",
         [](const QString& t)
         {
             QFile f(t + "/x_md5");
             // Opening for writing alone empties the file, so this single false digest is the
             // whole list.
             f.open(QIODevice::WriteOnly);
             f.write("00000000000000000000000000000000  ./f\n");
         },
         412, "                ./f: FAILED"},
        {"md5 list names a file outside",
         [](const QString& t)
         {
             QFile f(t + "/x_md5");
             f.open(QIODevice::Append);
             f.write("d41d8cd98f00b204e9800998ecf8427e  ../../../../outside\n");
         },
         412, "                ../../../../outside: FAILED open or read"},
        {"listed element missing",
         [](const QString& t)
         {
             // The MD5 list still matches here. The failure comes from the second check, which
             // wants every listed element to exist on the disk.
             QFile f(t + "/x_tart");
             f.open(QIODevice::Append);
             f.write("-rw-r--r-- root/root 3 2011-03-15 14:07 ./ghost\n");
         },
         0, "/rootfs/opt/ghost' doesn't exist."},
        {"post_tar.sh fails", [](const QString& t) { Sandbox::writeAt(t + "/post_tar.sh", "exit 4\n"); }, 412,
         "error executing post tar extraction script: post_tar.sh."},
        {"listed link target differs",
         [](const QString& t)
         {
             // The link really points to "f" while the listing demands "g". Existence is not
             // enough, the target has to agree.
             QFile::link("f", t + "/l");
             QFile f(t + "/x_tart");
             f.open(QIODevice::Append);
             f.write("lrwxrwxrwx root/root 0 2011-03-15 14:07 ./l -> g\n");
         },
         0, "' differs from required '"},
        {"listing is a link",
         [](const QString& t)
         {
             // The listing exists only as a link to another file, and it is not opened through
             // that link.
             QFile::remove(t + "/x_tart");
             QFile::link("f", t + "/x_tart");
         },
         413, "            can't open '"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString tree = sandbox.path(QString("tree-") + c.name);
        QDir(tree).removeRecursively();
        QDir().mkpath(tree);
        Sandbox::writeAt(tree + "/f", "data");
        sandbox.writeFile("outside", "");
        packTree(sandbox, QFileInfo(tree).fileName(), "x.tar", "x", "");
        // The change must come after packTree(), which would otherwise write lists that fit it.
        // The archive is then packed again from the changed tree, with the lists as they are.
        c.spoil(tree);
        shellOutput("tar -cf " + q(sandbox.path("x.tar")) + " -C " + q(tree) + " .");
        TarChunk tars;
        tars.addRecord(tarRecord(sandbox.path("x.tar"), "/rootfs/opt/x.tar"));
        ASSERT_TRUE(writeItemPackage(sandbox.path("t.pkg"), {&tars}));
        OpenPackage pkg(sandbox.path("t.pkg"));
        ASSERT_TRUE(pkg.ok());
        TarChunk install;
        // Empties the report so that the code found afterwards belongs to this case.
        takeReport();
        EXPECT_EQ(
            pkg.each(Chunk::TAR, [&](CompositeFile& f, ExtractInfo& i) { return install.extract(f, i); }), 0);
        if (c.code)
            EXPECT_TRUE(takeReport().contains("Error [" + QString::number(c.code) + "]"));
        EXPECT_TRUE(installLog(sandbox).contains(c.logLine)) << installLog(sandbox).toStdString();
    }
}

TEST_F(TarChunks, HostileArchivesWriteNothingOutsideTheRoot)
{
    // This folder lies beside emmc inside the sandbox. Any write that leaves the destination can
    // thus be noticed without touching the host.
    const QString outside = sandbox.path("outside");
    QDir().mkpath(outside);
    sandbox.writeFile("outside/victim", "untouched");
    struct Case
    {
        const char* name;
        const char* python;
    };
    // Members: a name, then how it is made.
    const Case cases[] = {
        {"dot-dot", "add_file('../../../x', b'evil')"},
        {"absolute", "add_file(OUT + '/absolute', b'evil')"},
        {"through a link", "add_link('l', OUT); add_file('l/through', b'evil')"},
        {"link then overwrite", "add_link('v', OUT + '/victim'); add_file('v', b'evil')"},
        {"hard link out", "add_hard('h', OUT + '/victim'); add_file('h', b'evil')"},
        {"relative hard link out", "add_hard('h2', '../../../outside/victim'); add_file('h2', b'evil')"},
    };
    // One interpreter run makes every archive: h0.tar, h1.tar, ...
    std::string script = R"(
import io, sys, tarfile
OUT = sys.argv[2]
def add_file(name, data):
    i = tarfile.TarInfo(name); i.size = len(data); t.addfile(i, io.BytesIO(data))
def add_link(name, target):
    i = tarfile.TarInfo(name); i.type = tarfile.SYMTYPE; i.linkname = target; t.addfile(i)
def add_hard(name, target):
    i = tarfile.TarInfo(name); i.type = tarfile.LNKTYPE; i.linkname = target; t.addfile(i)
)";
    // Every archive starts with both lists, empty, so that a missing list is not what makes the
    // extraction fail.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        script += "t = tarfile.open(sys.argv[1] + '/h" + std::to_string(i) +
                  ".tar', 'w')\nadd_file('./h_md5', b'')\n" + "add_file('./h_tart', b'')\n" +
                  cases[i].python + "\nt.close()\n";
    sandbox.writeFile("make.py", QByteArray::fromStdString(script));
    // Error output is merged in, so an empty result means that the script ran without complaint.
    ASSERT_EQ(shellOutput("python3 " + q(sandbox.path("make.py")) + " " + q(sandbox.root()) + " " +
                          q(outside) + " 2>&1"),
              "");
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // QFile::copy() does not overwrite, so the archive of the previous case has to go first.
        // The name h.tar is the same each time because the lists inside are called h_md5 and
        // h_tart.
        QFile::remove(sandbox.path("h.tar"));
        ASSERT_TRUE(QFile::copy(sandbox.path("h" + QString::number(i) + ".tar"), sandbox.path("h.tar")));
        TarChunk tars;
        tars.addRecord(tarRecord(sandbox.path("h.tar"), "/rootfs/opt/h.tar"));
        ASSERT_TRUE(writeItemPackage(sandbox.path("h.pkg"), {&tars}));
        OpenPackage pkg(sandbox.path("h.pkg"));
        ASSERT_TRUE(pkg.ok());
        TarChunk install;
        EXPECT_EQ(
            pkg.each(Chunk::TAR, [&](CompositeFile& f, ExtractInfo& i) { return install.extract(f, i); }), 0);
        EXPECT_EQ(sandbox.readFile("outside/victim"), "untouched");
        // The System filter also shows broken links and special files, so anything added beside
        // "victim" would be noticed.
        EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                  QStringList{"victim"});
        EXPECT_FALSE(QFileInfo::exists(sandbox.path("x")));
        EXPECT_FALSE(QFileInfo::exists(sandbox.path("emmc/x")));
        // A link left behind by one case could redirect the writes of the next, so each starts
        // with an empty destination.
        QDir(sandbox.path("emmc/rootfs/opt")).removeRecursively();
        QDir().mkpath(sandbox.path("emmc/rootfs/opt"));
    }
}
