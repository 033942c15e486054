// Installer payload paths against the plain tools on the same bytes, in one
// run. QUORVANE_BENCH_INSTALLER_MIB sets the package size (default 32 MiB;
// 1024 for the full-size comparison).
#include "InstallerBenchSupport.h"
#include "installer/BlockCipher.h"
#include "installer/Chunk.h"
#include "installer/PkgVerifier.h"
#include "installer/SysFileChunk.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

using namespace Quorvane;
using namespace Quorvane::Bench;

namespace
{

// One folder of inputs shared by every benchmark of the run.
struct Inputs
{
    // Members are initialised in this order, so the folder exists before the constructor body
    // writes into it. It is removed with its contents when the shared instance is destroyed at
    // exit.
    QTemporaryDir dir;
    std::string root;
    // Held in bytes: 32 gives 33554432. It is always a whole number of MiB, so the block loop in
    // the constructor writes exactly this many bytes.
    qint64 size = mebibytesFromEnvironment("QUORVANE_BENCH_INSTALLER_MIB", 32);

    // item.raw comes first because every other input is derived from it. Each file is closed
    // before a shell command or a second handle uses it, since buffered bytes would not be visible
    // to them yet.
    Inputs()
    {
        root = dir.path().toStdString();
        // Compressible but not trivial, like sample data.
        QFile raw(dir.path() + "/item.raw");
        raw.open(QIODevice::WriteOnly);
        // The fixed seed gives every run the same bytes, so figures from different runs stay
        // comparable.
        QRandomGenerator random(1);
        QByteArray block(1048576, '\0');
        for (qint64 done = 0; done < size; done += block.size())
        {
            for (int i = 0; i < block.size(); i += 2)
            {
                // One 16-bit sample: a sine of amplitude 8000 that repeats about every 1885 bytes,
                // plus noise from 0 to 63. The sum stays between -8000 and 8063 and so fits a
                // signed 16-bit value. The noise keeps the compressor from reducing the wave to
                // almost nothing.
                const int sample = int(8000 * std::sin(double(done + i) / 300.0)) + int(random.bounded(64));
                // Low byte first, as the --endian=little given to flac expects: 8063 is 0x1F7F and
                // is stored as 7F 1F.
                block[i] = char(sample & 0xFF);
                block[i + 1] = char((sample >> 8) & 0xFF);
            }
            raw.write(block);
        }
        raw.close();
        // A package whose body is the raw data behind its digest head.
        QFile in(dir.path() + "/item.raw");
        in.open(QIODevice::ReadOnly);
        const QByteArray digest = md5Of(in, in.size());
        QFile pkg(dir.path() + "/p.pkg");
        pkg.open(QIODevice::WriteOnly);
        pkg.write(digest);
        // The digest must be on disk before the shell appends to the package; if it were still
        // buffered, the raw data would start at offset 0 and the late flush would overwrite its
        // first 16 bytes.
        pkg.close();
        runShell("cat '" + root + "/item.raw' >> '" + root + "/p.pkg'");
        // Raw samples carry no header, so the format is spelled out and has to match the loop
        // above: one channel, 16 bits, signed, little-endian. The sample rate is only recorded and
        // does not change the decoded bytes.
        runShell("cd '" + root +
                 "' && flac -s --force-raw-format --endian=little --sign=signed --channels=1 "
                 "--bps=16 --sample-rate=48000 -o item.flac item.raw");
        // The DES stream as the package stores it, and the same bytes as one
        // plain CBC message for openssl.
        CompositeFile stream(dir.path() + "/des.bin", qint64(1) << 40, 1);
        stream.open(QIODevice::WriteOnly);
        SysFileChunk writer(14);
        // No compression, so that reading this stream back measures the cipher and not a decoder
        // as well.
        writer.writeData(stream, dir.path() + "/item.raw", CompressionNone, CipherDes);
        stream.close();
        // OpenSSL 3 keeps single DES in its legacy provider, and naming one provider stops the
        // default one from loading by itself, so both are named. With -K and -iv given directly,
        // no key is derived and no salt header is put before the ciphertext.
        runShell("openssl enc -e -des-cbc -provider legacy -provider default -K 0123456789abcdef "
                 "-iv 0001020304050607 -in '" +
                 root + "/item.raw' -out '" + root + "/openssl.des'");
    }
};

// The first call builds all inputs, even when a filter selects a single benchmark. Each benchmark
// calls this before its timing loop, so the preparation is not timed, and the repeated calls the
// library makes to settle on an iteration count reuse the same files.
Inputs& inputs()
{
    static Inputs shared;
    return shared;
}

void BM_VerifyPackageHead(benchmark::State& state)
{
    Inputs& in = inputs();
    for (auto _ : state)
    {
        // A new file object in each iteration, so opening the package is part of the time, as it
        // is for the tool.
        CompositeFile file;
        file.setFileName(in.dir.path() + "/p.pkg");
        file.open(QIODevice::ReadOnly);
        Md5HeadVerifier verifier;
        if (!verifier.verify(file))
            state.SkipWithError("digest mismatch");
    }
    // Counts the payload without the 16 digest bytes, the same figure as the baseline uses.
    state.SetBytesProcessed(state.iterations() * in.size);
}

void BM_TailMd5sumBaseline(benchmark::State& state)
{
    Inputs& in = inputs();
    // tail counts from 1, so +17 skips exactly the 16 digest bytes. The time includes starting the
    // shell and both processes, which weighs more the smaller the package is.
    for (auto _ : state)
        runShell("tail -c +17 '" + in.root + "/p.pkg' | md5sum > /dev/null");
    state.SetBytesProcessed(state.iterations() * in.size);
}

void BM_FlacDecodeLibrary(benchmark::State& state)
{
    Inputs& in = inputs();
    for (auto _ : state)
    {
        CompositeFile file(in.dir.path() + "/item.flac");
        file.open(QIODevice::ReadOnly);
        // The window spans the whole file, because the file holds nothing but the stream.
        PayloadWindow window(file, file.size());
        SysFileChunk chunk(17);
        if (!chunk.readData(window, file.size(), in.dir.path() + "/decoded.raw", CompressionFlac, CipherNone))
            state.SkipWithError("decode failed");
    }
    // Throughput is in decoded bytes, not in the smaller FLAC size, so it compares directly with
    // the other benchmarks.
    state.SetBytesProcessed(state.iterations() * in.size);
}

void BM_FlacDecodeToolBaseline(benchmark::State& state)
{
    Inputs& in = inputs();
    // -f is needed because tool.raw already exists from the second iteration on, and flac would
    // otherwise refuse to overwrite it. The format options mirror those of the encoding, so the
    // output is headerless samples again.
    for (auto _ : state)
        runShell("flac -s -f -d --force-raw-format --endian=little --sign=signed -o '" + in.root +
                 "/tool.raw' '" + in.root + "/item.flac'");
    state.SetBytesProcessed(state.iterations() * in.size);
}

void BM_DesDecodeLibrary(benchmark::State& state)
{
    Inputs& in = inputs();
    for (auto _ : state)
    {
        CompositeFile file(in.dir.path() + "/des.bin");
        file.open(QIODevice::ReadOnly);
        PayloadWindow window(file, file.size());
        SysFileChunk chunk(17);
        if (!chunk.readData(window, file.size(), in.dir.path() + "/des.raw", CompressionNone, CipherDes))
            state.SkipWithError("decipher failed");
    }
    state.SetBytesProcessed(state.iterations() * in.size);
}

void BM_OpensslDesDecodeBaseline(benchmark::State& state)
{
    Inputs& in = inputs();
    // Key, initialisation vector and providers must stay the same as in the command that wrote
    // openssl.des, or the padding check at the end fails or the output is garbage.
    for (auto _ : state)
        runShell("openssl enc -d -des-cbc -provider legacy -provider default -K 0123456789abcdef "
                 "-iv 0001020304050607 -in '" +
                 in.root + "/openssl.des' -out '" + in.root + "/openssl.raw'");
    state.SetBytesProcessed(state.iterations() * in.size);
}

} // namespace

// Wall time is used for all six, because the tools work in child processes whose CPU time is not
// counted as this process's.
BENCHMARK(BM_VerifyPackageHead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TailMd5sumBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlacDecodeLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlacDecodeToolBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DesDecodeLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpensslDesDecodeBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
