// The payload of a package's header chunk fed outside bytes; a header it
// accepts is then asked what the installation asks of it.
#include "FuzzInputFile.h"
#include "installer/HeaderChunk.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Quorvane;
    const FuzzInputFile input(data, size, "header.bin");
    if (!input.IsWritten())
        return 0;
    CompositeFile file;
    file.setFileName(QString::fromStdString(input.Path()));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    ExtractInfo info;
    info.payloadSize = qint64(size);
    HeaderChunk header;
    if (header.extract(file, info))
    {
        header.isCompatible(0x32314241, 0, QStringLiteral("ABC"));
        header.isLibraryVersionSupported(false);
        header.isLibraryVersionSupported(true);
        header.versionText();
        header.installerVersionText();
        header.launcherVersionText();
    }
    // The same bytes under a size that claims more than the file holds.
    file.seek(0);
    info.payloadSize = qint64(size) + 4096;
    HeaderChunk overclaimed;
    overclaimed.extract(file, info);
    return 0;
}
