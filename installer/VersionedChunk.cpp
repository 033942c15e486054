#include "installer/VersionedChunk.h"

namespace Quorvane
{

bool VersionedChunk::writeVersion(CompositeFile& file)
{
    if (mMajor == 255 || mMinor == 255)
        return false;
    const char major = char(mMajor), minor = char(mMinor);
    return file.write(&major, 1) == 1 && file.write(&minor, 1) == 1;
}

bool VersionedChunk::readVersion(PayloadWindow& window)
{
    char bytes[2];
    if (!window.readExact(bytes, 2))
        return false;
    if (!isVersionSupported(quint8(bytes[0]), quint8(bytes[1])))
        return false;
    mMajor = quint8(bytes[0]);
    mMinor = quint8(bytes[1]);
    return true;
}

} // namespace Quorvane
