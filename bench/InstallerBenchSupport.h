#pragma once

// What the installer benchmarks share: their input size from the
// environment, the shell for the plain tools they are compared with, a flush
// between the two sides, and a package of one tar archive.

#include "installer/CompositeFile.h"
#include "installer/HeaderChunk.h"
#include "installer/TarChunk.h"

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace Quorvane::Bench
{
// The size the variable gives in MiB, else the fallback's.
inline qint64 mebibytesFromEnvironment(const char* variable, qint64 fallback)
{
    const char* mib = std::getenv(variable);
    return (mib ? std::atoll(mib) : fallback) * 1048576;
}

inline int runShell(const std::string& command)
{
    return std::system(command.c_str());
}

// Both sides start with no dirty pages of the other's writes left to flush.
inline void settle(benchmark::State& state)
{
    state.PauseTiming();
    ::sync();
    state.ResumeTiming();
}

// Runs the benchmarks the command line chooses once `prepare` has made their
// inputs and the inputs are flushed, so that no timing pays for them.
template <typename Prepare> int runPreparedBenchmarks(int argc, char** argv, Prepare prepare)
{
    benchmark::Initialize(&argc, argv);
    prepare();
    ::sync();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Eight members "member0" to "member7" of random bytes in the folder, `total`
// bytes in all.
inline void writeRandomMembers(const QString& folder, qint64 total, QRandomGenerator& random)
{
    QByteArray block(1048576, '\0');
    for (int f = 0; f < 8; ++f)
    {
        QFile out(folder + "/member" + QString::number(f));
        out.open(QIODevice::WriteOnly);
        for (qint64 done = 0; done < total / 8; done += block.size())
        {
            for (int i = 0; i < block.size(); i += 4)
                *reinterpret_cast<quint32*>(block.data() + i) = random.generate();
            out.write(block.constData(), std::min<qint64>(block.size(), total / 8 - done));
        }
    }
}

// A package of one tar chunk that installs `archive` as /rootfs/opt/x.tar,
// written to `file` behind a zeroed digest head; the position of the chunk.
inline qint64 writeTarPackage(CompositeFile& file, const QString& archive)
{
    file.write(QByteArray(16, '\0').constData(), 16);
    HeaderChunk header("User", false, 0, {{"0x41423132", "ABC"}}, "bench");
    QList<ErrorItem> errors;
    header.verifyItems(errors);
    header.save(file);
    TarChunk tars;
    AttributeRecord record;
    record.sourcePath = archive;
    record.destinationPath = "/rootfs/opt/x.tar";
    tars.addRecord(record);
    const qint64 chunkStart = file.pos();
    tars.save(file);
    return chunkStart;
}
} // namespace Quorvane::Bench
