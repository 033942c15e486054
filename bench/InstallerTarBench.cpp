// Tar extraction straight out of a package against bsdtar on the same
// archive as a plain file, in one run. QUORVANE_BENCH_TAR_MIB sets the
// archive size (default 32 MiB; 1024 for the full-size comparison).
#include "installer/HeaderChunk.h"
#include "installer/InstallerSettings.h"
#include "installer/TarChunk.h"
#include "installer/TarX.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace Quorvane;

namespace
{

qint64 archiveBytes()
{
    const char* mib = std::getenv("QUORVANE_BENCH_TAR_MIB");
    return (mib ? std::atoll(mib) : 32) * 1048576;
}

int runShell(const std::string& command)
{
    return std::system(command.c_str());
}

struct Inputs
{
    QTemporaryDir dir;
    std::string root;
    qint64 size = archiveBytes();
    qint64 archiveOffset = 0;
    quint32 archiveLength = 0;

    Inputs()
    {
        root = dir.path().toStdString();
        installerSettings().platformRoot = dir.path();
        QDir().mkpath(dir.path() + "/tree");
        QRandomGenerator random(7);
        QByteArray block(1048576, '\0');
        // Eight large members, the lists last so that reading them means
        // passing over everything else.
        for (int f = 0; f < 8; ++f)
        {
            QFile out(dir.path() + "/tree/member" + QString::number(f));
            out.open(QIODevice::WriteOnly);
            for (qint64 done = 0; done < size / 8; done += block.size())
            {
                for (int i = 0; i < block.size(); i += 4)
                    *reinterpret_cast<quint32*>(block.data() + i) = random.generate();
                out.write(block);
            }
        }
        runShell("cd '" + root +
                 "/tree' && md5sum member* > ../x_md5 && tar -cf ../l.tar . && tar -tvf ../l.tar > "
                 "../x_tart && cd .. && tar -cf x.tar -C tree . -C .. x_md5 x_tart");
        CompositeFile file(dir.path() + "/p.pkg", qint64(1) << 40, 1);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(16, '\0').constData(), 16);
        HeaderChunk header("User", false, 0, {{"0x41423132", "ABC"}}, "bench");
        QList<ErrorItem> errors;
        header.verifyItems(errors);
        header.save(file);
        TarChunk tars;
        AttributeRecord record;
        record.sourcePath = dir.path() + "/x.tar";
        record.destinationPath = "/rootfs/opt/x.tar";
        tars.addRecord(record);
        const qint64 chunkStart = file.pos();
        tars.save(file);
        archiveOffset = chunkStart + 8 + 16 + 4 + 2 + record.destinationPath.size() + 1;
        archiveLength = quint32(QFile(record.sourcePath).size());
        QDir().mkpath(dir.path() + "/out");
    }
};

Inputs& inputs()
{
    static Inputs shared;
    return shared;
}

// Both sides start with no dirty pages of the other's writes left to flush.
void settle(benchmark::State& state)
{
    state.PauseTiming();
    ::sync();
    state.ResumeTiming();
}

void BM_TarExtractFromPackage(benchmark::State& state)
{
    Inputs& in = inputs();
    CompositeFile file(in.dir.path() + "/p.pkg");
    file.open(QIODevice::ReadOnly);
    for (auto _ : state)
    {
        TarX tar(&file, in.archiveOffset, in.archiveLength, nullptr);
        if (tar.extract(in.dir.path() + "/out", {}) != 0)
            state.SkipWithError("extraction failed");
    }
    state.SetBytesProcessed(state.iterations() * in.archiveLength);
}

void BM_BsdtarExtractBaseline(benchmark::State& state)
{
    Inputs& in = inputs();
    for (auto _ : state)
    {
        settle(state);
        runShell("bsdtar -xf '" + in.root + "/x.tar' -C '" + in.root + "/out'");
    }
    state.SetBytesProcessed(state.iterations() * in.archiveLength);
}

// Only the lists: every other member is passed over by seeking.
void BM_TarListsFromPackage(benchmark::State& state)
{
    Inputs& in = inputs();
    CompositeFile file(in.dir.path() + "/p.pkg");
    file.open(QIODevice::ReadOnly);
    for (auto _ : state)
    {
        TarX tar(&file, in.archiveOffset, in.archiveLength, nullptr);
        if (tar.extract(in.dir.path() + "/out", {"./x_tart", "./x_md5"}) != 0)
            state.SkipWithError("extraction failed");
    }
}

void BM_BsdtarListsBaseline(benchmark::State& state)
{
    Inputs& in = inputs();
    for (auto _ : state)
        runShell("bsdtar -xf '" + in.root + "/x.tar' -C '" + in.root + "/out' ./x_tart ./x_md5");
}

} // namespace

BENCHMARK(BM_TarExtractFromPackage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BsdtarExtractBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TarListsFromPackage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BsdtarListsBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Made and flushed before any timing starts.
    inputs();
    ::sync();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
