// Tar extraction straight out of a package against bsdtar on the same
// archive as a plain file, in one run. QUORVANE_BENCH_TAR_MIB sets the
// archive size (default 32 MiB; 1024 for the full-size comparison).
#include "InstallerBenchSupport.h"
#include "installer/InstallerSettings.h"
#include "installer/TarX.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <string>

using namespace Quorvane;
using namespace Quorvane::Bench;

namespace
{

struct Inputs
{
    QTemporaryDir dir;
    std::string root;
    qint64 size = mebibytesFromEnvironment("QUORVANE_BENCH_TAR_MIB", 32);
    qint64 archiveOffset = 0;
    quint32 archiveLength = 0;

    Inputs()
    {
        root = dir.path().toStdString();
        installerSettings().platformRoot = dir.path();
        QDir().mkpath(dir.path() + "/tree");
        // Eight large members, the lists last so that reading them means
        // passing over everything else.
        QRandomGenerator random(7);
        writeRandomMembers(dir.path() + "/tree", size, random);
        runShell("cd '" + root +
                 "/tree' && md5sum member* > ../x_md5 && tar -cf ../l.tar . && tar -tvf ../l.tar > "
                 "../x_tart && cd .. && tar -cf x.tar -C tree . -C .. x_md5 x_tart");
        CompositeFile file(dir.path() + "/p.pkg", qint64(1) << 40, 1);
        file.open(QIODevice::WriteOnly);
        const QString archive = dir.path() + "/x.tar";
        const qint64 chunkStart = writeTarPackage(file, archive);
        // Behind the chunk's head and its one record's destination path.
        archiveOffset = chunkStart + 8 + 16 + 4 + 2 + QString("/rootfs/opt/x.tar").size() + 1;
        archiveLength = quint32(QFile(archive).size());
        QDir().mkpath(dir.path() + "/out");
    }
};

Inputs& inputs()
{
    static Inputs shared;
    return shared;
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
    return runPreparedBenchmarks(argc, argv, [] { inputs(); });
}
