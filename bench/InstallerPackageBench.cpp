// A whole installation of a package that carries one tar archive: open and
// verify, the counting, write-request and space passes and the extraction
// with its checks, against md5sum of the package plus tar -x of the archive
// as a plain file, in one run. QUORVANE_BENCH_PACKAGE_MIB sets the archive
// size (default 8 MiB; 210 for the size of a full update).
#include "InstallerBenchSupport.h"
#include "installer/Chunk.h"
#include "installer/InstallerServices.h"
#include "installer/InstallerSettings.h"
#include "installer/Pkg.h"
#include "installer/PkgVerifier.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

using namespace Quorvane;
using namespace Quorvane::Bench;

namespace
{

struct Inputs
{
    QTemporaryDir dir;
    std::string root;
    QString package;
    qint64 size = mebibytesFromEnvironment("QUORVANE_BENCH_PACKAGE_MIB", 8);

    Inputs()
    {
        root = dir.path().toStdString();
        installerSettings().platformRoot = dir.path();
        for (const char* folder : {"tree/small", "emmc/rootfs/opt", "tmp", "out"})
            QDir().mkpath(dir.path() + "/" + folder);
        // Eight large members and a folder of small ones, like an
        // application update with its resources.
        QRandomGenerator random(11);
        writeRandomMembers(dir.path() + "/tree", size, random);
        QByteArray block(4096 + 64 * 37, '\0');
        for (int i = 0; i < block.size(); i += 4)
            *reinterpret_cast<quint32*>(block.data() + i) = random.generate();
        for (int f = 0; f < 64; ++f)
        {
            QFile out(dir.path() + "/tree/small/s" + QString::number(f));
            out.open(QIODevice::WriteOnly);
            out.write(block.constData(), 4096 + f * 37);
        }
        runShell(
            "cd '" + root +
            "/tree' && find . -type f | sort | xargs md5sum > ../x_md5 && tar -cf ../l.tar . && tar -tvf "
            "../l.tar > ../x_tart && cd .. && tar -cf x.tar -C tree . -C .. x_md5 x_tart");

        package = dir.path() + "/p.pkg";
        CompositeFile file(package, qint64(1) << 40, 1);
        file.open(QIODevice::WriteOnly);
        writeTarPackage(file, dir.path() + "/x.tar");
        file.close();
        file.open(QIODevice::ReadWrite);
        file.seek(16);
        const QByteArray digest = md5Of(file, file.size() - 16);
        file.seek(0);
        file.write(digest.constData(), 16);
        file.close();
    }
};

Inputs& inputs()
{
    static Inputs shared;
    return shared;
}

void BM_VerifyAndInstallPackage(benchmark::State& state)
{
    Inputs& in = inputs();
    const QString temporary = temporaryRootPath();
    for (auto _ : state)
    {
        settle(state);
        installerState() = InstallerState();
        processPackageType() = 2;
        Pkg pkg(1);
        Md5HeadVerifier verifier;
        const bool ok = pkg.open(in.package, QString(), false, verifier, true) &&
                        pkg.countBytesToProcess(temporary) && pkg.markWriteRequests(temporary) &&
                        pkg.countRequiredSpace(temporary) && pkg.extractTars(temporary);
        pkg.close(LogSuccess);
        if (!ok)
            state.SkipWithError("installation failed");
    }
    state.SetBytesProcessed(state.iterations() * in.size);
}

void BM_Md5sumAndTarBaseline(benchmark::State& state)
{
    Inputs& in = inputs();
    for (auto _ : state)
    {
        settle(state);
        if (runShell("md5sum '" + in.root + "/p.pkg' > /dev/null && tar -xf '" + in.root + "/x.tar' -C '" +
                     in.root + "/out'") != 0)
            state.SkipWithError("baseline failed");
    }
    state.SetBytesProcessed(state.iterations() * in.size);
}

} // namespace

BENCHMARK(BM_VerifyAndInstallPackage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Md5sumAndTarBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // The installation log's debug lines would drown the figures.
    qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString& text)
        {
            if (type != QtDebugMsg)
                std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        });
    return runPreparedBenchmarks(argc, argv, [] { inputs(); });
}
