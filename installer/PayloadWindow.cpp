#include "installer/PayloadWindow.h"

#include <algorithm>
#include <cstring>

namespace Quorvane
{

PayloadWindow::PayloadWindow(CompositeFile& file, qint64 size)
    : mFile(file), mStart(file.pos()), mEnd(mStart + std::max<qint64>(0, size))
{
}

qint64 PayloadWindow::remaining() const
{
    const qint64 position = mFile.pos();
    if (position < mStart || position > mEnd)
        return 0;
    return mEnd - position;
}

qint64 PayloadWindow::read(char* data, qint64 maxSize)
{
    if (maxSize <= 0)
        return 0;
    const qint64 n = std::min(maxSize, remaining());
    if (n <= 0)
        return 0;
    return mFile.read(data, n);
}

bool PayloadWindow::readExact(void* data, qint64 size)
{
    if (size < 0 || size > remaining())
        return false;
    return size == 0 || mFile.read(static_cast<char*>(data), size) == size;
}

int PayloadWindow::readString(QString& out)
{
    QByteArray bytes;
    char buffer[256];
    for (;;)
    {
        const qint64 start = mFile.pos();
        const qint64 got = read(buffer, sizeof buffer);
        if (got <= 0)
            return -1;
        const char* zero = static_cast<const char*>(std::memchr(buffer, 0, std::size_t(got)));
        if (zero)
        {
            const qint64 used = zero - buffer;
            bytes.append(buffer, int(used));
            if (!mFile.seek(start + used + 1))
                return -1;
            out = QString::fromLatin1(bytes);
            return bytes.size() + 1;
        }
        bytes.append(buffer, int(got));
    }
}

bool PayloadWindow::skip(qint64 size)
{
    if (size < 0 || size > remaining())
        return false;
    return mFile.seek(mFile.pos() + size);
}

bool PayloadWindow::finish()
{
    const qint64 padding = (4 - (mEnd - mStart) % 4) % 4;
    // The padding of the package's last chunk may be missing; the next
    // header read then simply finds the end.
    return mFile.seek(std::min(mEnd + padding, mFile.size())) && mEnd <= mFile.size();
}

} // namespace Quorvane
