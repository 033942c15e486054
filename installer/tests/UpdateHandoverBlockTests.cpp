/*
 * Checks the block through which the boot side hands update parameters to the installer, using a
 * plain file at dev/mem in a sandbox as the device. The long form holds a 16-byte tag, two 32-bit
 * little-endian words and, from byte 24, two zero-terminated texts back to back; the short form
 * starts its texts at byte 16. The tests compare raw file bytes with what the reader returns or
 * the writer leaves behind. Where success is expected, the dev folder is created and the handover
 * offset set to zero first.
 */
#include "installer/UpdateHandoverBlock.h"

#include "Sandbox.h"

#include <cstring>

using namespace Quorvane;
using Quorvane::Test::Sandbox;
using Quorvane::Test::shellOutput;

namespace
{

// The block stand-in: a 64 KiB file built the way the boot side fills it.
void writeBlock(const Sandbox& sandbox, const std::string& tag, std::uint32_t flags, const std::string& path,
                const std::string& log)
{
    // The 0x5a filler is not zero, so a stray clearing write shows up. Tags are padded with zeros
    // or cut to 16 bytes; UPDATE_2ND_PHASE fills all 16 and so has no terminator.
    const std::string script =
        "import struct,sys\n"
        "tag,flags,path,log,out=sys.argv[1],int(sys.argv[2]),sys.argv[3],sys.argv[4],sys.argv[5]\n"
        "b=bytearray(b'\\x5a'*65536)\n"
        "b[0:16]=tag.encode().ljust(16,b'\\0')[:16]\n"
        "b[16:24]=struct.pack('<II',0x1234,flags)\n"
        "body=path.encode()+b'\\0'+log.encode()+b'\\0'\n"
        "b[24:24+len(body)]=body\n"
        "open(out,'wb').write(b)\n";
    sandbox.writeFile("mkblock.py", QByteArray::fromStdString(script));
    // The single quotes let an empty tag or path arrive as an argument of its own, but no text
    // passed here may contain a single quote.
    shellOutput("python3 '" + sandbox.path("mkblock.py").toStdString() + "' '" + tag + "' " +
                std::to_string(flags) + " '" + path + "' '" + log + "' '" +
                sandbox.path("dev/mem").toStdString() + "'");
    installerSettings().handoverOffset = 0;
}

} // namespace

TEST(UpdateHandoverBlock, ReadsParametersAndClearsTheTag)
{
    struct Case
    {
        std::string tag;
        std::string path;
        // Byte at which the log name starts: 24, plus the path length, plus one for the
        // terminator. The 21-character path in the first case gives 24 + 22 = 46.
        int expectedLogOffset;
    };
    // An unknown tag is still read and cleared, an empty path still takes up its terminator, and
    // 2047 characters is the longest path that fits the limit.
    const Case cases[] = {
        {"UPDATE_2ND_PHASE", "/media/usb/update.pkg", 24 + 22},
        {"SOMETHING_ELSE", "/media/usb/u.pkg", 24 + 17},
        {"UPDATE_2ND_PHASE", "", 25},
        {"UPDATE_2ND_PHASE", std::string(2047, 'p'), 24 + 2048},
    };
    for (const Case& c : cases)
    {
        Sandbox sandbox;
        QDir().mkpath(sandbox.path("dev"));
        writeBlock(sandbox, c.tag, 0x5, c.path, "003_error.log");
        const QByteArray before = sandbox.readFile("dev/mem");
        ASSERT_EQ(before.size(), 65536);
        ASSERT_EQ(before.mid(c.expectedLogOffset, 14), QByteArray("003_error.log\0", 14));

        QString path, log;
        int flags = 0;
        ASSERT_TRUE(ParametersReaderDefault::instance().read(path, log, flags));
        EXPECT_EQ(path.toStdString(), c.path);
        EXPECT_EQ(log, "003_error.log");
        // The flags come from the second word; the 0x1234 in the first is not handed back.
        EXPECT_EQ(flags, 5);
        const QByteArray after = sandbox.readFile("dev/mem");
        EXPECT_EQ(after.left(16), QByteArray(16, '\0'));
        EXPECT_EQ(after.mid(16), before.mid(16));
    }
}

TEST(UpdateHandoverBlock, SuccessTagLeavesTheRestAlone)
{
    Sandbox sandbox;
    QDir().mkpath(sandbox.path("dev"));
    writeBlock(sandbox, "", 1, "/p.pkg", "001_error.log");
    const QByteArray before = sandbox.readFile("dev/mem");
    UpdateHandoverBlock block;
    ASSERT_TRUE(block.writeSuccessTag());
    const QByteArray after = sandbox.readFile("dev/mem");
    EXPECT_EQ(after.left(16), QByteArray("UPDATE_SUCCESS\0\0", 16));
    EXPECT_EQ(after.mid(16), before.mid(16));
    EXPECT_EQ(
        shellOutput("head -c 16 '" + sandbox.path("dev/mem").toStdString() + "' | od -An -c | tr -s ' '"),
        " U P D A T E _ S U C C E S S \\0 \\0\n");
}

TEST(UpdateHandoverBlock, WritesBothFormsAndBoundsTexts)
{
    Sandbox sandbox;
    QDir().mkpath(sandbox.path("dev"));
    sandbox.writeFile("dev/mem", QByteArray(65536, '\0'));
    installerSettings().handoverOffset = 0;
    UpdateHandoverBlock block;
    ASSERT_TRUE(block.writeParameters("/u.pkg", "002_error.log", 0x77, 1));
    QByteArray bytes = sandbox.readFile("dev/mem");
    EXPECT_EQ(bytes.left(16), "UPDATE_2ND_PHASE");
    EXPECT_EQ(bytes.mid(16, 8), QByteArray("\x77\0\0\0\x01\0\0\0", 8));
    // The literal is split because \0 directly followed by 002 would be read as the octal escape
    // \000 and swallow two digits. The length is 7 + 14 bytes, terminators included.
    EXPECT_EQ(bytes.mid(24, 21), QByteArray("/u.pkg\0"
                                            "002_error.log\0",
                                            21));

    ASSERT_TRUE(block.writeShortParameters("/s.pkg", "004_error.log"));
    bytes = sandbox.readFile("dev/mem");
    EXPECT_EQ(bytes.mid(16, 21), QByteArray("/s.pkg\0"
                                            "004_error.log\0",
                                            21));
    QString path, log;
    ASSERT_TRUE(block.readShortParameters(path, log));
    EXPECT_EQ(path, "/s.pkg");
    EXPECT_EQ(log, "004_error.log");

    // An over-long path is cut to the 2048-byte limit, terminator included.
    const QString longPath(3000, 'q');
    ASSERT_TRUE(block.writeParameters(longPath, "l.log", 0, 0));
    bytes = sandbox.readFile("dev/mem");
    EXPECT_EQ(bytes.mid(24, 2047), QByteArray(2047, 'q'));
    EXPECT_EQ(bytes.at(24 + 2047), '\0');
    // Starts at -1 so that the 0 expected below can only come from the block.
    int flags = -1;
    ASSERT_TRUE(block.readParameters(path, log, flags));
    EXPECT_EQ(path.size(), 2047);
    EXPECT_EQ(log, "l.log");
    EXPECT_EQ(flags, 0);
}

TEST(UpdateHandoverBlock, UnterminatedTextsStayInsideTheBlock)
{
    Sandbox sandbox;
    QDir().mkpath(sandbox.path("dev"));
    // With no zero byte anywhere, each text has to end at the 2048-byte limit instead of at a
    // terminator, and the read still succeeds.
    sandbox.writeFile("dev/mem", QByteArray(65536, 'A'));
    installerSettings().handoverOffset = 0;
    QString path, log;
    int flags = 0;
    ASSERT_TRUE(ParametersReaderDefault::instance().read(path, log, flags));
    EXPECT_EQ(path.size(), 2048);
    EXPECT_EQ(log.size(), 2048);
}

TEST(UpdateHandoverBlock, FailsWithoutTheDevice)
{
    Sandbox sandbox;
    UpdateHandoverBlock block;
    // Preset values show that a failed read leaves the path and flags as they were.
    QString path = "unchanged", log;
    int flags = 9;
    EXPECT_FALSE(block.readParameters(path, log, flags));
    EXPECT_EQ(path, "unchanged");
    EXPECT_EQ(flags, 9);
    EXPECT_FALSE(block.writeSuccessTag());
    // A file too short for the block cannot stand in for it either.
    QDir().mkpath(sandbox.path("dev"));
    sandbox.writeFile("dev/mem", QByteArray(100, '\0'));
    installerSettings().handoverOffset = 0;
    EXPECT_FALSE(block.map());
    EXPECT_FALSE(block.writeSuccessTag());
    // The refused write neither grows the short file nor changes it.
    EXPECT_EQ(sandbox.readFile("dev/mem"), QByteArray(100, '\0'));
}
