#include "installer/PkgVerifier.h"

#include "installer/Chunk.h"

namespace Quorvane
{

bool Md5HeadVerifier::verify(CompositeFile& file)
{
    mTotal = file.size() - 16;
    mVerified = 0;
    char head[16];
    if (mTotal < 0 || !file.seek(0) || file.read(head, 16) != 16)
        return false;
    const QByteArray digest = md5Of(file, mTotal);
    mVerified = mTotal;
    return digest == QByteArray(head, 16);
}

} // namespace Quorvane
