#include "installer/PkgVerifier.h"

#include "installer/Chunk.h"

namespace Quorvane
{

bool Md5HeadVerifier::verify(CompositeFile& file)
{
    total_ = file.size() - 16;
    verified_ = 0;
    char head[16];
    if (total_ < 0 || !file.seek(0) || file.read(head, 16) != 16)
        return false;
    const QByteArray digest = md5Of(file, total_);
    verified_ = total_;
    return digest == QByteArray(head, 16);
}

} // namespace Quorvane
