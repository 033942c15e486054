// An item's data stream fed outside bytes: the first byte picks the form
// (the "qt" stream, or a plain stream under each cipher), the rest is the
// stream, restored into a file of its own.
#include "FuzzInputFile.h"
#include "installer/SysFileChunk.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Quorvane;
    if (size < 1)
        return 0;
    const FuzzInputFile input(data + 1, size - 1, "stream.bin");
    if (!input.IsWritten())
        return 0;
    CompositeFile file;
    file.setFileName(QString::fromStdString(input.Path()));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    static const int forms[][2] = {{CompressionQt, CipherNone},
                                   {CompressionNone, CipherBlowfish},
                                   {CompressionNone, CipherDes},
                                   {CompressionNone, CipherNone}};
    const auto& form = forms[data[0] % 4];
    PayloadWindow window(file, file.size());
    SysFileChunk chunk(Chunk::USER_KERNEL);
    chunk.readData(window, file.size(), QString::fromStdString(input.Folder() + "/restored"), form[0],
                   form[1]);
    return 0;
}
