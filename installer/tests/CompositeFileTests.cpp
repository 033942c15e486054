#include "installer/CompositeFile.h"

#include "installer/ErrorReport.h"

#include "Sandbox.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

using namespace Quorvane;
using Quorvane::Test::Sandbox;
using Quorvane::Test::shellOutput;

namespace
{

QByteArray pattern(int size, int seed)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 7 + seed) & 0xFF);
    return data;
}

} // namespace

TEST(CompositeFile, NameClasses)
{
    const std::pair<const char*, int> cases[] = {
        {"update.pkg", 0}, {"update.pkg.001", 1}, {"UPDATE.PKG.001", 1},  {"update.pkg.002", 2},
        {"update", 3},     {"update.pk", 3},      {"/a.b/update.pkg", 0}, {"update.pkg.01", 3},
    };
    for (auto [name, kind] : cases)
        EXPECT_EQ(CompositeFile::nameClass(name), kind) << name;
}

TEST(CompositeFile, FindsVolumesInBothNamingForms)
{
    Sandbox sandbox;
    for (const char* name :
         {"update.pkg", "update.pkg.002", "update.pkg.003", "other.pkg.001", "other.pkg.002"})
        sandbox.writeFile(name, "x");
    takeReport();
    CompositeFile file;
    file.setFileName(sandbox.path("update.pkg"));
    ASSERT_EQ(file.volumeCount(), 3);
    EXPECT_EQ(file.volumeName(2), sandbox.path("update.pkg.003"));
    EXPECT_EQ(file.fileName(), sandbox.path("update.pkg"));

    QFile::remove(sandbox.path("update.pkg.003"));
    file.setFileName(sandbox.path("update.pkg"));
    EXPECT_EQ(file.volumeCount(), 2);
    EXPECT_EQ(takeReport(), "Warning [601]: Old volume list will be cleared.\n");

    CompositeFile numbered;
    numbered.setFileName(sandbox.path("other.pkg.001"));
    EXPECT_EQ(numbered.fileName(), sandbox.path("other.pkg"));
    ASSERT_EQ(numbered.volumeCount(), 2);
    EXPECT_EQ(numbered.volumeName(0), sandbox.path("other.pkg.001"));
    EXPECT_EQ(numbered.volumeName(1), sandbox.path("other.pkg.002"));
}

TEST(CompositeFile, RefusesBadNamesAndRenamingWhileOpen)
{
    Sandbox sandbox;
    sandbox.writeFile("update.pkg", "x");
    takeReport();
    for (const char* name : {"update.pkg.002", "update"})
    {
        CompositeFile file;
        file.setFileName(sandbox.path(name));
        EXPECT_TRUE(file.fileName().isEmpty());
        EXPECT_EQ(file.volumeCount(), 0);
        EXPECT_FALSE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(takeReport(), "Warning [602]: Invalid composite file name (" + sandbox.path(name) + ")\n");
    }
    CompositeFile file;
    file.setFileName(sandbox.path("update.pkg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    file.setFileName(sandbox.path("update.pkg.001"));
    EXPECT_EQ(takeReport(), "Error [600]: Can't set filename: file is opened.\n");
    EXPECT_EQ(file.fileName(), sandbox.path("update.pkg"));
}

TEST(CompositeFile, SeeksAndReadsAcrossVolumeEnds)
{
    Sandbox sandbox;
    const QByteArray first = pattern(100, 1), second = pattern(50, 99);
    sandbox.writeFile("p.pkg", first);
    sandbox.writeFile("p.pkg.002", second);
    CompositeFile file;
    file.setFileName(sandbox.path("p.pkg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.size(), 150);

    ASSERT_TRUE(file.seek(100));
    EXPECT_EQ(file.pos(), 100);
    EXPECT_EQ(file.read(20), second.left(20));
    EXPECT_EQ(file.pos(), 120);

    ASSERT_TRUE(file.seek(90));
    EXPECT_EQ(file.read(20), first.mid(90) + second.left(10));

    ASSERT_TRUE(file.seek(140));
    EXPECT_EQ(file.read(10), second.mid(40, 10));
    ASSERT_TRUE(file.seek(145));
    EXPECT_EQ(file.read(10), second.mid(45));
    ASSERT_TRUE(file.seek(150));
    EXPECT_EQ(file.pos(), 150);
    EXPECT_TRUE(file.read(10).isEmpty());

    EXPECT_EQ(file.seek(10, 0), 10);
    EXPECT_EQ(file.seek(95, 1), 105);
    EXPECT_EQ(file.seek(0, 2), -1);
    // There is no volume past the end to land in.
    EXPECT_FALSE(file.seek(151));
    EXPECT_FALSE(file.seek(-1));
    EXPECT_EQ(file.seek(100, 1), -1);
    file.close();
    char byte;
    EXPECT_EQ(file.read(&byte, 1), -1);
}

TEST(CompositeFile, RefusedSplitModes)
{
    Sandbox sandbox;
    takeReport();
    struct Case
    {
        int mode;
        QString report;
    };
    const Case cases[] = {
        {2, "Error [603]: seek error (unsupported split mode)!\nError [603]: read error (unsupported split "
            "mode)!\n"
            "Error [603]: write error (unsupported split mode)!\n"},
        {7, "Error [604]: seek error (unknown split mode)!\nError [604]: read error (unknown split mode)!\n"
            "Error [604]: write error (unknown split mode)!\n"},
    };
    for (const Case& c : cases)
    {
        CompositeFile file(sandbox.path("m.pkg"), 100, c.mode);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        char buffer[4] = {};
        EXPECT_FALSE(file.seek(0));
        EXPECT_EQ(file.read(buffer, 4), -1);
        EXPECT_EQ(file.write(buffer, 4), -1);
        EXPECT_EQ(takeReport(), c.report);
    }
}

TEST(CompositeFile, WritesFillVolumesToTheMaximum)
{
    struct Case
    {
        int bytes;
        std::vector<qint64> sizes;
    };
    const Case cases[] = {{250, {100, 100, 50}}, {100, {100}}, {201, {100, 100, 1}}, {0, {0}}};
    for (const Case& c : cases)
    {
        Sandbox sandbox;
        const QByteArray data = pattern(c.bytes, 3);
        {
            CompositeFile file(sandbox.path("w.pkg"), 100, 1);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // In two pieces so one write starts mid-volume.
            const int half = c.bytes / 3;
            EXPECT_EQ(file.write(data.constData(), half), half);
            EXPECT_EQ(file.write(data.constData() + half, c.bytes - half), c.bytes - half);
            EXPECT_EQ(file.volumeCount(), int(c.sizes.size()));
        }
        QByteArray joined;
        for (std::size_t i = 0; i < c.sizes.size(); ++i)
        {
            const QString name =
                i == 0 ? QString("w.pkg") : QString("w.pkg.%1").arg(i + 1, 3, 10, QChar('0'));
            EXPECT_EQ(QFileInfo(sandbox.path(name)).size(), c.sizes[i])
                << c.bytes << " " << name.toStdString();
            joined += sandbox.readFile(name);
        }
        EXPECT_EQ(joined, data);
        EXPECT_FALSE(
            QFileInfo::exists(sandbox.path(QString("w.pkg.%1").arg(c.sizes.size() + 1, 3, 10, QChar('0')))));
    }
}

TEST(CompositeFile, RewritesTheHeadAndFailsWithoutRoom)
{
    Sandbox sandbox;
    CompositeFile file(sandbox.path("h.pkg"), 10, 1);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray data = pattern(25, 5);
    ASSERT_EQ(file.write(data.constData(), data.size()), 25);
    ASSERT_TRUE(file.seek(8));
    ASSERT_EQ(file.write("ABCDEF", 6), 6);
    ASSERT_TRUE(file.seek(0));
    QByteArray expected = data;
    expected.replace(8, 6, "ABCDEF");
    EXPECT_EQ(file.read(100), expected);
    EXPECT_EQ(file.volumeCount(), 3);
    file.close();

    // A maximum of 0 can never take a byte.
    CompositeFile empty(sandbox.path("z.pkg"), 0, 1);
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    EXPECT_EQ(empty.write("x", 1), -1);
    CompositeFile unopened;
    EXPECT_EQ(unopened.write("x", 1), -1);
}

TEST(CompositeFile, SplitPackageReadsBackByteIdentical)
{
    Sandbox sandbox;
    QByteArray data(300000, '\0');
    QRandomGenerator random(42);
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(random.generate() & 0xFF);
    sandbox.writeFile("source", data);
    const std::string root = sandbox.root().toStdString();
    shellOutput("cd '" + root +
                "' && head -c 65536 source > big.pkg && tail -c +65537 source | "
                "split -b 65536 -a 3 --numeric-suffixes=2 - big.pkg. && "
                "split -b 65536 -a 3 --numeric-suffixes=1 source alt.pkg.");
    const std::string expected =
        shellOutput("cd '" + root + "' && cat big.pkg big.pkg.0* | md5sum").substr(0, 32);
    EXPECT_EQ(expected, QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex().toStdString());

    CompositeFile file;
    file.setFileName(sandbox.path("big.pkg"));
    EXPECT_EQ(file.volumeCount(), 5);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.size(), data.size());
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (;;)
    {
        const QByteArray block = file.read(7777);
        if (block.isEmpty())
            break;
        hash.addData(block);
    }
    EXPECT_EQ(hash.result().toHex().toStdString(), expected);
    ASSERT_TRUE(file.seek(200000));
    EXPECT_EQ(file.read(1000), data.mid(200000, 1000));

    // The form whose first volume carries ".001".
    CompositeFile alt;
    alt.setFileName(sandbox.path("alt.pkg.001"));
    ASSERT_EQ(alt.volumeCount(), 5);
    ASSERT_TRUE(alt.open(QIODevice::ReadOnly));
    EXPECT_EQ(alt.read(400000), data);
}

TEST(CompositeFile, RenameFirstVolumeAndStat)
{
    Sandbox sandbox;
    sandbox.writeFile("r.pkg", "abc");
    CompositeFile single;
    single.setFileName(sandbox.path("r.pkg"));
    EXPECT_TRUE(single.renameFirstVolume());
    EXPECT_TRUE(QFileInfo::exists(sandbox.path("r.pkg")));
    ASSERT_TRUE(single.open(QIODevice::ReadOnly));
    struct stat info
    {
    };
    EXPECT_EQ(single.stat(&info), 0);
    EXPECT_EQ(info.st_size, 3);
    single.close();

    sandbox.writeFile("r.pkg.002", "def");
    CompositeFile two;
    two.setFileName(sandbox.path("r.pkg"));
    EXPECT_TRUE(two.renameFirstVolume());
    EXPECT_TRUE(QFileInfo::exists(sandbox.path("r.pkg.001")));
    EXPECT_FALSE(QFileInfo::exists(sandbox.path("r.pkg")));
}
