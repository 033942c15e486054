#include "installer/Chunk.h"
#include "installer/FlacPipe.h"
#include "installer/InstallProgressNotifier.h"
#include "installer/SysFileChunk.h"

#include "Sandbox.h"

#include <QRandomGenerator>

#include <fcntl.h>
#include <thread>
#include <unistd.h>

using namespace Quorvane;
using namespace Quorvane::Test;

namespace
{

const char* const kRawOptions =
    "--force-raw-format --endian=little --sign=signed --channels=1 --bps=16 --sample-rate=48000";

QByteArray noiseAndTone(int size, quint32 seed)
{
    QByteArray data(size, '\0');
    QRandomGenerator random(seed);
    for (int i = 0; i < size; ++i)
        data[i] = char((i % 200 < 100 ? i / 3 : random.generate()) & 0xFF);
    return data;
}

bool decodeWithLibrary(const Sandbox& sandbox, const QString& flacFile, QByteArray& out,
                       qint64* progress = nullptr)
{
    CompositeFile file(flacFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    InstallProgressNotifier notifier;
    qint64 total = 0;
    QObject::connect(&notifier, &InstallProgressNotifier::bytesProcessed, [&](qint64 n) { total += n; });
    SysFileChunk chunk(17, &notifier);
    PayloadWindow window(file, file.size());
    const bool ok = chunk.readData(window, file.size(), sandbox.path("decoded"), CompressionFlac, CipherNone);
    out = sandbox.readFile("decoded");
    if (progress)
        *progress = total;
    return ok;
}

} // namespace

TEST(FlacPayload, DecodesExactlyLikeTheFlacTool)
{
    // Sizes around the 16 MiB ring and the 64 Ki-sample blocks.
    const int sizes[] = {2, 4096 * 2 + 2, 16777216 + 131072, 3000000};
    for (int size : sizes)
    {
        Sandbox sandbox;
        const QByteArray data = noiseAndTone(size, quint32(size));
        sandbox.writeFile("item.raw", data);
        const std::string root = sandbox.root().toStdString();
        shellOutput("cd '" + root + "' && flac -s " + kRawOptions +
                    " -o item.flac item.raw && "
                    "flac -s -d --force-raw-format --endian=little --sign=signed -o tool.raw item.flac");
        ASSERT_EQ(sandbox.readFile("tool.raw"), data) << "the tool itself";
        QByteArray out;
        qint64 progress = 0;
        ASSERT_TRUE(decodeWithLibrary(sandbox, sandbox.path("item.flac"), out, &progress)) << size;
        EXPECT_EQ(out, sandbox.readFile("tool.raw")) << size;
        EXPECT_EQ(progress, size);
    }
}

TEST(FlacPayload, WrittenThroughTheEncoderCommandAndEnciphered)
{
    Sandbox sandbox;
    const QByteArray data = noiseAndTone(300000, 9);
    sandbox.writeFile("dir/item.wav.raw", data);
    temporaryDirectory() = sandbox.root();
    flacEncoderCommand() = QString("flac -s ") + kRawOptions;
    for (int cipher : {0, 1, 2})
    {
        {
            CompositeFile file(sandbox.path("stream.bin"), qint64(1) << 40, 1);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            SysFileChunk chunk(17);
            ASSERT_GT(chunk.writeData(file, sandbox.path("dir/item.wav.raw"), CompressionFlac, cipher), 0);
        }
        EXPECT_FALSE(QFileInfo::exists(sandbox.path("item.wav.raw.flac")));
        CompositeFile file;
        file.setFileName(sandbox.path("stream.bin"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        SysFileChunk chunk(17);
        PayloadWindow window(file, file.size());
        ASSERT_TRUE(chunk.readData(window, file.size(), sandbox.path("out"), CompressionFlac, cipher))
            << cipher;
        EXPECT_EQ(sandbox.readFile("out"), data) << cipher;
    }
}

TEST(FlacPayload, BadStreamsFail)
{
    Sandbox sandbox;
    const QByteArray data = noiseAndTone(400000, 3);
    sandbox.writeFile("item.raw", data);
    const std::string root = sandbox.root().toStdString();
    shellOutput(
        "cd '" + root + "' && flac -s " + kRawOptions + " -o mono.flac item.raw && flac -s " +
        "--force-raw-format --endian=little --sign=signed --channels=2 --bps=16 --sample-rate=48000 "
        "-o stereo.flac item.raw && flac -s --force-raw-format --endian=little --sign=signed --channels=1 "
        "--bps=8 --sample-rate=48000 -o eight.flac item.raw");
    const QByteArray mono = sandbox.readFile("mono.flac");
    QByteArray corrupt = mono;
    for (int i = mono.size() / 2; i < mono.size() / 2 + 64; ++i)
        corrupt[i] = char(corrupt[i] ^ 0x5A);
    sandbox.writeFile("truncated.flac", mono.left(mono.size() / 2));
    sandbox.writeFile("corrupt.flac", corrupt);
    sandbox.writeFile("garbage.flac", QByteArray(5000, 'g'));
    sandbox.writeFile("empty.flac", "");
    for (const char* name : {"stereo.flac", "eight.flac", "truncated.flac", "corrupt.flac", "garbage.flac"})
    {
        QByteArray out;
        EXPECT_FALSE(decodeWithLibrary(sandbox, sandbox.path(name), out)) << name;
    }
    QByteArray out;
    EXPECT_TRUE(decodeWithLibrary(sandbox, sandbox.path("mono.flac"), out));
    EXPECT_EQ(out, data);
}

TEST(FlacPayload, DestinationWriteErrorStopsEverything)
{
    Sandbox sandbox;
    const QByteArray data = noiseAndTone(3000000, 4);
    sandbox.writeFile("item.raw", data);
    shellOutput("cd '" + sandbox.root().toStdString() + "' && flac -s " + kRawOptions +
                " -o item.flac item.raw");
    CompositeFile file(sandbox.path("item.flac"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    SysFileChunk chunk(17);
    PayloadWindow window(file, file.size());
    // A descriptor open for reading only takes no byte: the write thread
    // aborts the pipe, and the feeder and decoder stop with it.
    const int readOnly =
        ::open(QFile::encodeName(sandbox.path("item.raw")).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(readOnly, 0);
    EXPECT_FALSE(chunk.readDataTo(window, file.size(), readOnly, sandbox.path("item.raw"), CompressionFlac,
                                  CipherNone));
    ::close(readOnly);
    EXPECT_EQ(sandbox.readFile("item.raw"), data);
}

TEST(FlacPipe, QueuedBlocksOutliveTheEndOfDecoding)
{
    FlacPipe pipe;
    pipe.setStatus(FlacPipe::Running);
    std::int32_t samples[3] = {1, -2, 0x12345};
    ASSERT_TRUE(pipe.putSamples(samples, 3));
    ASSERT_TRUE(pipe.putSamples(samples, 1));
    pipe.finishDecoding();
    FlacSampleBlock* first = pipe.nextFilledBlock();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->count, 3);
    EXPECT_EQ(first->samples[1], -2);
    EXPECT_EQ(first->samples[2], 0x2345);
    pipe.releaseBlock(first);
    FlacSampleBlock* second = pipe.nextFilledBlock();
    ASSERT_NE(second, nullptr);
    pipe.releaseBlock(second);
    EXPECT_EQ(pipe.nextFilledBlock(), nullptr);
}

TEST(FlacPipe, ClosedInputStillDeliversWhatWasWritten)
{
    FlacPipe pipe;
    pipe.openInput();
    ASSERT_EQ(pipe.writeBytes("hello", 5), 5);
    pipe.closeInput();
    char buffer[8];
    EXPECT_EQ(pipe.readBytes(buffer, 3), 3);
    EXPECT_EQ(pipe.readBytes(buffer, 8), 2);
    EXPECT_EQ(pipe.readBytes(buffer, 8), 0);
    pipe.abort();
    EXPECT_EQ(pipe.readBytes(buffer, 8), -1);
    EXPECT_EQ(pipe.writeBytes("x", 1), -1);
    EXPECT_FALSE(pipe.putSamples(nullptr, 0));
}
