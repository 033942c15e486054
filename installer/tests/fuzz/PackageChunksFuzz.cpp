// A whole update package fed outside bytes (its digest head unchecked, so
// every chunk is reached), opened and run through the installation passes
// that read chunks, with a fresh platform root of its own. The condition
// and package scripts are never run.
#include "FuzzInputFile.h"
#include "installer/ErrorReport.h"
#include "installer/InstallerServices.h"
#include "installer/InstallerSettings.h"
#include "installer/Pkg.h"

#include <QDir>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Quorvane;
    const FuzzInputFile file(data, size, "update.pkg");
    if (!file.IsWritten())
        return 0;
    const QString root = QString::fromStdString(file.Folder());
    const InstallerSettings saved = installerSettings();
    installerSettings().platformRoot = root;
    installerSettings().applyFatAttributes = [](int, std::uint32_t) { return true; };
    installerState() = InstallerState();
    processPackageType() = 0;
    for (const char* folder : {"emmc/rootfs", "emmc/ferun_usr", "emmc/update/LOG", "work"})
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(folder));
    const QString work = root + QStringLiteral("/work");
    {
        Pkg package(1);
        DoNothingVerifier verifier;
        if (package.open(QString::fromStdString(file.Path()), QString(), false, verifier, true))
        {
            std::vector<Pkg::ChunkInfo> chunks;
            package.listChunks(chunks);
            package.countChunks();
            package.setDateTimeMode(1);
            package.countBytesToProcess(work);
            package.countUpdateBytes();
            package.extractScripts(work);
            package.markWriteRequests(work);
            package.countRequiredSpace(work);
            package.extractDirectories();
            package.extractFiles(work);
            package.extractLinks(work);
            package.extractTars(work);
            package.extractUpdateImages(work);
            package.extractUserKernel(work);
            package.close(LogFailure);
        }
    }
    takeReport();
    installerSettings() = saved;
    return 0;
}
