/*
 * Chunk data is written to a file and read back here through a PayloadWindow, in plain, enciphered
 * and Qt-compressed form. StreamCase joins the two directions: write stores an item as stream.bin,
 * read restores it from there, and tests may replace or damage stream.bin in between. Alongside
 * the round trips, the checks cover exact stored sizes, small field helpers, refusal of damaged
 * streams and progress counting.
 */
#include "installer/BlockCipher.h"
#include "installer/ErrorReport.h"
#include "installer/InstallProgressNotifier.h"
#include "installer/SysFileChunk.h"

#include "Sandbox.h"

#include <QRandomGenerator>
#include <QtEndian>

using namespace Quorvane;
using namespace Quorvane::Test;

namespace
{

// The fixed seed makes the bytes the same on each run, so a failure can be repeated. Random
// content also keeps compression from shrinking the data to almost nothing.
QByteArray randomBytes(int size, quint32 seed)
{
    QByteArray data(size, '\0');
    QRandomGenerator random(seed);
    for (int i = 0; i < size; ++i)
        data[i] = char(random.generate() & 0xFF);
    return data;
}

// Writes one item's stream with the library, then reads it back the way an
// installation does.
struct StreamCase
{
    Sandbox& sandbox;
    qint64 written = 0;

    // Returns false if the file can't be opened or writeData gives a negative count; otherwise
    // written holds the stored size. The file object ends with this call, before read opens the
    // same path.
    bool write(const QByteArray& data, int compression, int cipher)
    {
        sandbox.writeFile("item", data);
        CompositeFile file(sandbox.path("stream.bin"), qint64(1) << 40, 1);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        SysFileChunk chunk(14);
        written = chunk.writeData(file, sandbox.path("item"), compression, cipher);
        return written >= 0;
    }

    // A negative length stands for the whole file. The restored bytes are fetched even when
    // readData fails, so out has meaning only if the result is true.
    bool read(int compression, int cipher, QByteArray& out, qint64 length = -1)
    {
        CompositeFile file;
        file.setFileName(sandbox.path("stream.bin"));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        PayloadWindow window(file, file.size());
        SysFileChunk chunk(14);
        const bool ok = chunk.readData(window, length < 0 ? file.size() : length, sandbox.path("restored"),
                                       compression, cipher);
        out = sandbox.readFile("restored");
        return ok;
    }
};

// Block tags and lengths are stored as four little-endian bytes; this builds them by hand for
// comparison.
QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

} // namespace

TEST(ChunkFields, PaddingStringsAndPartitions)
{
    // Padding fills up to a multiple of four: 5 needs 3 more bytes to reach 8, while 4 and 0 need
    // none.
    EXPECT_EQ(Chunk::paddingOf(4), 0);
    EXPECT_EQ(Chunk::paddingOf(5), 3);
    EXPECT_EQ(Chunk::paddingOf(0), 0);
    // "/bootx/a" gets the same code as "/boot/x", so a match on the leading text is enough.
    // "/emmc/rootfs/a" gives 10 here, like "/home", and becomes 4 only through
    // partitionCodeOfInstalledPath.
    const std::pair<const char*, int> codes[] = {{"/boot/x", 0},        {"/bootx/a", 0},   {"/service", 1},
                                                 {"/rootfs/etc", 4},    {"/bkp_pcm/a", 8}, {"/home", 10},
                                                 {"/emmc/rootfs/a", 10}};
    for (auto [path, code] : codes)
        EXPECT_EQ(Chunk::partitionCode(path), code) << path;
    EXPECT_EQ(Chunk::partitionCodeOfInstalledPath("/emmc/rootfs/a"), 4);
    EXPECT_EQ(Chunk::partitionPath(6), "/ferun_usr");
    EXPECT_EQ(Chunk::partitionPath(9), "");

    Sandbox sandbox;
    {
        // The inner block closes the file before it is opened again for reading.
        CompositeFile file(sandbox.path("s.bin"), 1 << 20, 1);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(Chunk::writeString(file, "abc"), 4);
        // 11 path characters, the U+20AC character, "x" and the terminator make 14, so the
        // character outside Latin-1 took a single byte.
        EXPECT_EQ(Chunk::writeString(file, QString("/etc/passwd") + QChar(0x20AC) + "x"), 14);
        EXPECT_EQ(Chunk::writeString(file, ""), 1);
    }
    CompositeFile file;
    file.setFileName(sandbox.path("s.bin"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // 17 of the 19 bytes written: 4 for "abc", 12 for the path and its end, and one for "x".
    PayloadWindow window(file, 17);
    QString text;
    EXPECT_EQ(window.readString(text), 4);
    EXPECT_EQ(text, "abc");
    // The byte stored for U+20AC ends the string, so this read takes 11 characters and that byte.
    EXPECT_EQ(window.readString(text), 12);
    EXPECT_EQ(text, "/etc/passwd");
    EXPECT_EQ(window.readString(text), -1); // "x" then the window ends before its terminator
}

TEST(ChunkFields, Conditions)
{
    // The results live in state shared by the process, so leftovers of other tests are cleared
    // first. Number -1 always holds, and a number without a recorded result counts as not
    // satisfied, like one recorded as false.
    installerState().conditionResults.clear();
    EXPECT_TRUE(Chunk::isConditionSatisfied(-1));
    EXPECT_FALSE(Chunk::isConditionSatisfied(3));
    Chunk::setConditionResult(3, true);
    Chunk::setConditionResult(4, false);
    EXPECT_TRUE(Chunk::isConditionSatisfied(3));
    EXPECT_FALSE(Chunk::isConditionSatisfied(4));
    EXPECT_FALSE(Chunk::isConditionSatisfied(5));
}

TEST(ChunkStreams, RoundTripEveryPlainAndCipherForm)
{
    struct Case
    {
        int size;
        int compression;
        int cipher;
        // Enciphered data is cut into pieces of 65536 bytes, each gaining an 8-byte vector and 1
        // to 8 bytes of padding. 65535 becomes 8 + 65536 = 65544, and a full piece becomes 65552.
        // A compressed empty item still takes 8 bytes, its end block. Sizes that depend on zlib
        // are not checked.
        qint64 storedSize; // -1: not checked
    };
    const Case cases[] = {
        {0, 0, 0, 0},
        {100000, 0, 0, 100000},
        {65536, 0, 1, 65552},
        {65535, 0, 2, 65544},
        {65536 * 2 + 7, 0, 2, 65552 * 2 + 16},
        {0, 1, 0, 8},
        {1048576, 1, 0, -1},
        {1048576 * 2 + 3, 1, 2, -1},
    };
    for (const Case& c : cases)
    {
        Sandbox sandbox;
        StreamCase stream{sandbox};
        const QByteArray data = randomBytes(c.size, quint32(c.size));
        ASSERT_TRUE(stream.write(data, c.compression, c.cipher)) << c.size;
        if (c.storedSize >= 0)
        {
            EXPECT_EQ(stream.written, c.storedSize) << c.size;
        }
        EXPECT_EQ(QFileInfo(sandbox.path("stream.bin")).size(), stream.written);
        QByteArray out;
        ASSERT_TRUE(stream.read(c.compression, c.cipher, out)) << c.size << " " << c.compression << c.cipher;
        EXPECT_EQ(out, data) << c.size << " " << c.compression << c.cipher;
    }
}

// Two enciphered writes would differ by their random vectors, so identical files show that cipher
// code 1 had no effect.
TEST(ChunkStreams, QtStreamIsQtFormatAndIgnoresTheCipher)
{
    Sandbox sandbox;
    StreamCase stream{sandbox};
    const QByteArray data = QByteArray(1048576, 'a');
    ASSERT_TRUE(stream.write(data, 1, 0));
    const QByteArray plain = sandbox.readFile("stream.bin");
    ASSERT_TRUE(stream.write(data, 1, 1));
    EXPECT_EQ(sandbox.readFile("stream.bin"), plain);
    // One data block of 1 MiB, then the end block.
    EXPECT_EQ(qFromLittleEndian<quint32>(plain.constData()), 256u);
    const quint32 length = qFromLittleEndian<quint32>(plain.constData() + 4);
    // An 8-byte header, the data, its padding to a multiple of four, and the 8-byte end block with
    // tag 257 and length 0.
    EXPECT_EQ(plain.size(), int(8 + length + Chunk::paddingOf(length) + 8));
    EXPECT_EQ(plain.right(8), le32(257) + le32(0));
    // Skips the header and the 4-byte size that qCompress puts in front; what remains is an
    // ordinary zlib stream, which Python can unpack.
    sandbox.writeFile("block", plain.mid(8 + 4, int(length) - 4));
    EXPECT_EQ(shellOutput("python3 -c \"import zlib,sys;sys.stdout.write(str(len(zlib.decompress(open('" +
                          sandbox.path("block").toStdString() + "','rb').read()))))\""),
              "1048576");
}

TEST(ChunkStreams, DamagedQtStreamsFail)
{
    const QByteArray good = qCompress(QByteArray(1000, 'q'), 9);
    // Builds one block. A given statedLength puts a false length in the header, while the padding
    // still follows the real data.
    auto block = [](quint32 tag, const QByteArray& data, qint64 statedLength = -1)
    {
        QByteArray bytes = le32(tag) + le32(quint32(statedLength < 0 ? data.size() : statedLength)) + data;
        bytes += QByteArray(int(Chunk::paddingOf(data.size())), '\0');
        return bytes;
    };
    // qCompress begins with the unpacked size in big-endian order. Overwriting it gives one claim
    // far above 1 MiB and one of 999 for 1000 bytes, with the compressed data left intact.
    QByteArray hugeStated = good;
    qToBigEndian(quint32(0x7FFFFFFF), hugeStated.data());
    QByteArray wrongStated = good;
    qToBigEndian(quint32(999), wrongStated.data());
    const QByteArray end = block(257, {});
    struct Case
    {
        const char* name;
        QByteArray stream;
        bool ok;
    };
    // The first row proves that the hand-made blocks are valid, so the others fail for their one
    // change. A missing or shortened end block counts as damage even when the data before it is
    // complete.
    const Case cases[] = {
        {"good", block(256, good) + end, true},
        {"no end block", block(256, good), false},
        {"length past the stream", block(256, good, good.size() + 100) + end, false},
        {"length past the bound", block(256, good, Chunk::maxQtBlockSize() + 4) + end, false},
        {"stated size beyond 1 MiB", block(256, hugeStated) + end, false},
        {"stated size wrong", block(256, wrongStated) + end, false},
        {"unknown tag", block(258, "abcd") + block(256, good) + end, false},
        {"corrupt zlib", block(256, good.left(4) + QByteArray(good.size() - 4, 'z')) + end, false},
        {"cut header", block(256, good) + end.left(5), false},
    };
    for (const Case& c : cases)
    {
        Sandbox sandbox;
        sandbox.writeFile("stream.bin", c.stream);
        StreamCase stream{sandbox};
        QByteArray out;
        EXPECT_EQ(stream.read(1, 0, out), c.ok) << c.name;
        if (c.ok)
        {
            EXPECT_EQ(out, QByteArray(1000, 'q'));
        }
    }
}

TEST(ChunkStreams, PlainStreamEndingEarlyFails)
{
    Sandbox sandbox;
    sandbox.writeFile("stream.bin", "short");
    CompositeFile file;
    file.setFileName(sandbox.path("stream.bin"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The window holds 5 bytes but 50 are asked for, so the shortage must be reported and not pass
    // as a shorter file.
    PayloadWindow window(file, 5);
    SysFileChunk chunk(14);
    EXPECT_FALSE(chunk.readData(window, 50, sandbox.path("out"), 0, 0));
    EXPECT_FALSE(chunk.readData(window, 5, sandbox.path("out"), 7, 0));
}

TEST(ChunkStreams, CipherMessagesOfBadLengthsOrPaddingFail)
{
    Sandbox sandbox;
    StreamCase stream{sandbox};
    ASSERT_TRUE(stream.write(randomBytes(100, 1), 0, 2));
    const QByteArray stored = sandbox.readFile("stream.bin");
    // 8 bytes of vector, 100 of data and 4 of padding.
    ASSERT_EQ(stored.size(), 112);
    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    // In CBC a bit flipped in the next-to-last block flips the same bit of
    // the last plaintext block, so the padding byte is always damaged.
    QByteArray flipped = stored;
    // Index 103 is the last byte of the next-to-last block, which spans 96 to 103. The padding
    // byte 4 turns into 0x44, or 68, more than a block can hold.
    flipped[stored.size() - 9] = char(flipped[stored.size() - 9] ^ 0x40);
    // 8 bytes leave no ciphertext after the vector, and 108 leave 100, which is not a multiple of
    // 8.
    const Case cases[] = {
        {"iv only", stored.left(8)},
        {"not a multiple of 8", stored.left(108)},
        {"padding byte damaged", flipped},
    };
    for (const Case& c : cases)
    {
        sandbox.writeFile("stream.bin", c.bytes);
        QByteArray out;
        EXPECT_FALSE(stream.read(0, 2, out)) << c.name;
    }
    sandbox.writeFile("stream.bin", stored);
    QByteArray out;
    EXPECT_FALSE(stream.read(0, 1, out)) << "wrong cipher";
    EXPECT_FALSE(stream.read(0, 5, out)) << "unknown cipher";
}

TEST(ChunkStreams, ProgressCountsTheRestoredBytes)
{
    Sandbox sandbox;
    StreamCase stream{sandbox};
    const QByteArray data = randomBytes(200000, 5);
    ASSERT_TRUE(stream.write(data, 0, 1));
    CompositeFile file;
    file.setFileName(sandbox.path("stream.bin"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    InstallProgressNotifier notifier;
    qint64 total = 0;
    // Sender and lambda run in one thread, so the signal is delivered directly and total is
    // complete when readData returns.
    QObject::connect(&notifier, &InstallProgressNotifier::bytesProcessed, [&](qint64 n) { total += n; });
    SysFileChunk chunk(14, &notifier);
    PayloadWindow window(file, file.size());
    ASSERT_TRUE(chunk.readData(window, file.size(), sandbox.path("out"), 0, 1));
    // The stored stream is longer, 200064 bytes with four vectors and paddings. The sum must match
    // the restored size instead.
    EXPECT_EQ(total, data.size());
}
