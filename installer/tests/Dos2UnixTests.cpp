#include "installer/Dos2Unix.h"

#include "Sandbox.h"

#include <QRandomGenerator>

#include <sys/stat.h>
#include <utime.h>

using namespace Quorvane;
using Quorvane::Test::Sandbox;
using Quorvane::Test::shellOutput;

namespace
{

QByteArray convertBytes(const QByteArray& input, Dos2UnixOptions& options, int* result = nullptr)
{
    std::FILE* in = std::tmpfile();
    std::fwrite(input.constData(), 1, std::size_t(input.size()), in);
    std::rewind(in);
    char* outBuffer = nullptr;
    std::size_t outSize = 0;
    std::FILE* out = ::open_memstream(&outBuffer, &outSize);
    const int r = convertStream(in, out, options);
    if (result)
        *result = r;
    std::fclose(in);
    std::fclose(out);
    QByteArray output(outBuffer, int(outSize));
    std::free(outBuffer);
    return output;
}

} // namespace

TEST(Dos2Unix, LineEndsByMode)
{
    struct Case
    {
        int mode;
        int addNewline;
        QByteArray in;
        QByteArray out;
    };
    const Case cases[] = {
        {0, 0, "one\r\ntwo\r\n", "one\ntwo\n"},
        {0, 0, "a\rb\r", "a\rb\r"},
        {0, 0, "\r\r\n", "\r\n"},
        {3, 0, "a\rb", "a\nb"},
        {3, 0, "a\r\nb\r", "a\nb\n"},
        {0, 1, "a\r\nb", "a\n\nb"},
        {3, 1, "a\rb", "a\n\nb"},
        {1, 0, "x\xe9y\x80", "x y "},
        {0, 0, "x\xe9y", "x\xe9y"},
        {2, 0, "\x82\x9c\xe1\xff\xb3", "\xe9\xa3\xdf.."},
        {9, 0, "a\r\n", ""},
        {0, 0, "", ""},
    };
    for (const Case& c : cases)
    {
        Dos2UnixOptions options;
        options.conversionMode = c.mode;
        options.addNewline = c.addNewline;
        int result = -1;
        EXPECT_EQ(convertBytes(c.in, options, &result), c.out) << c.mode << " " << c.in.toHex().constData();
        EXPECT_EQ(result, 0);
    }
}

TEST(Dos2Unix, ControlCharactersStopOnlyWithoutForce)
{
    const QByteArray input("a\0b\x01\t\r\n", 7);
    Dos2UnixOptions options;
    EXPECT_EQ(convertBytes(input, options), QByteArray("a\0b\x01\t\n", 6));
    EXPECT_EQ(options.status, 0);

    options.force = 0;
    int result = 0;
    EXPECT_EQ(convertBytes(input, options, &result), "a");
    EXPECT_EQ(result, -1);
    EXPECT_EQ(options.status & 1, 1);
}

TEST(Dos2Unix, MatchesTheDos2UnixTool)
{
    Sandbox sandbox;
    QByteArray data;
    QRandomGenerator random(7);
    const char alphabet[] = "ab\r\n\r\n\t x\x80\xff";
    for (int i = 0; i < 20000; ++i)
        data += alphabet[random.bounded(int(sizeof alphabet - 1))];
    data += '\r';
    sandbox.writeFile("in.txt", data);
    sandbox.writeFile("tool.txt", data);
    Dos2UnixOptions options;
    const QByteArray in = QFile::encodeName(sandbox.path("in.txt"));
    const QByteArray out = QFile::encodeName(sandbox.path("out.txt"));
    ASSERT_EQ(convertNewFile(in.constData(), out.constData(), options), 0);
    shellOutput("dos2unix -q -f '" + sandbox.path("tool.txt").toStdString() + "'");
    EXPECT_EQ(sandbox.readFile("out.txt"), sandbox.readFile("tool.txt"));
    EXPECT_EQ(sandbox.readFile("out.txt"), QByteArray(data).replace("\r\n", "\n"));
    // No temporary file is left beside the output.
    EXPECT_EQ(QDir(sandbox.root()).entryList({"d2utmp*"}, QDir::Files).size(), 0);
}

TEST(Dos2Unix, InPlaceKeepsModeAndDate)
{
    Sandbox sandbox;
    sandbox.writeFile("s.sh", "echo hi\r\nexit 0\r\n");
    const QByteArray path = QFile::encodeName(sandbox.path("s.sh"));
    ::chmod(path.constData(), 0751);
    struct utimbuf old
    {
        1000000, 2000000
    };
    ::utime(path.constData(), &old);
    Dos2UnixOptions options;
    options.keepDate = 1;
    ASSERT_EQ(convertInPlace(path.constData(), options), 0);
    EXPECT_EQ(sandbox.readFile("s.sh"), "echo hi\nexit 0\n");
    struct stat info
    {
    };
    ::stat(path.constData(), &info);
    EXPECT_EQ(info.st_mode & 07777, 0751u);
    EXPECT_EQ(info.st_mtime, 2000000);
}

TEST(Dos2Unix, RefusesLinksAndMissingInputsWithoutLeftovers)
{
    Sandbox sandbox;
    sandbox.writeFile("real.txt", "a\r\n");
    ASSERT_TRUE(QFile::link(sandbox.path("real.txt"), sandbox.path("link.txt")));
    const QByteArray link = QFile::encodeName(sandbox.path("link.txt"));
    const QByteArray out = QFile::encodeName(sandbox.path("out.txt"));
    Dos2UnixOptions options;
    options.force = 0;
    options.quiet = 1;
    EXPECT_EQ(convertNewFile(link.constData(), out.constData(), options), -1);
    EXPECT_EQ(options.status & 2, 2);
    EXPECT_EQ(isRegularFile(link.constData()), -1);
    EXPECT_EQ(isRegularFile(QFile::encodeName(sandbox.path("real.txt")).constData()), 0);

    options.force = 1;
    const QByteArray missing = QFile::encodeName(sandbox.path("missing.txt"));
    EXPECT_EQ(convertNewFile(missing.constData(), out.constData(), options), -1);
    EXPECT_FALSE(QFileInfo::exists(sandbox.path("out.txt")));
    EXPECT_EQ(QDir(sandbox.root()).entryList({"d2utmp*"}, QDir::Files).size(), 0);

    char* temp = nullptr;
    const QByteArray inMissingDir = QFile::encodeName(sandbox.path("no/such/dir/file"));
    EXPECT_EQ(makeTempFile(inMissingDir.constData(), &temp), -1);
    EXPECT_EQ(temp, nullptr);
}
