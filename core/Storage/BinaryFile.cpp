/*
 * Reads and writes files through POSIX descriptors, with -1 marking a closed object. Opening first
 * closes whatever was open, and transfers loop over partial results until the full count is done
 * or a call fails. Sizes and positions are ints, so larger values are refused or reported as -1.
 * The handler for failed opens is one atomic pointer shared by all readers.
 */
#include "Storage/BinaryFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace Quorvane
{

namespace
{

class NeverRetry : public BinaryFileRead::ErrorHandler
{
  public:
    bool HandleOpenFailure(BinaryFileRead& /*reader*/, const char* /*path*/) override { return false; }
};

NeverRetry sBuiltInHandler;

int ToWhence(int origin)
{
    if (origin == 0)
        return SEEK_SET;
    if (origin == 1)
        return SEEK_CUR;
    return SEEK_END;
}

int TellDescriptor(int fd)
{
    if (fd < 0)
        return -1;
    // Seeking by zero from the current position reports the offset without moving it.
    const off_t position = ::lseek(fd, 0, SEEK_CUR);
    return position < 0 || position > INT_MAX ? -1 : static_cast<int>(position);
}

} // namespace

std::atomic<BinaryFileRead::ErrorHandler*> BinaryFileRead::sErrorHandler{&sBuiltInHandler};

BinaryFileRead::~BinaryFileRead()
{
    Close();
}

void BinaryFileRead::SetErrorHandler(ErrorHandler* handler)
{
    // The pointer is never null, so Open can call through it unchecked. The handler is not owned
    // and must outlive its use.
    sErrorHandler.store(handler ? handler : &sBuiltInHandler);
}

bool BinaryFileRead::Open(const char* path)
{
    Close();
    for (;;)
    {
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
        {
            // The size is found by seeking to the end, so the position has to be rewound before
            // the first Read. Inputs that cannot seek, such as pipes, are refused here.
            const off_t size = ::lseek(fd, 0, SEEK_END);
            // Sizes are 32-bit: a file of 2 GiB or more is refused rather
            // than reported with a wrapped size.
            if (size < 0 || size > INT_MAX || ::lseek(fd, 0, SEEK_SET) < 0)
            {
                ::close(fd);
                return false;
            }
            mFileDescriptor = fd;
            mSize = static_cast<int>(size);
            return true;
        }
        // Tries go on for as long as the handler returns true. It is loaded anew each time, so a
        // replacement takes effect between two tries.
        if (!sErrorHandler.load()->HandleOpenFailure(*this, path))
            return false;
    }
}

void BinaryFileRead::Close()
{
    if (mFileDescriptor < 0)
        return;
    ::close(mFileDescriptor);
    mFileDescriptor = -1;
    mSize = 0;
}

bool BinaryFileRead::Seek(int offset, SeekOrigin origin)
{
    return mFileDescriptor >= 0 && ::lseek(mFileDescriptor, offset, ToWhence(origin)) >= 0;
}

int BinaryFileRead::Tell()
{
    return TellDescriptor(mFileDescriptor);
}

bool BinaryFileRead::Read(void* buffer, unsigned count)
{
    if (mFileDescriptor < 0)
        return false;
    auto* out = static_cast<char*>(buffer);
    unsigned done = 0;
    while (done < count)
    {
        const ssize_t got = ::read(mFileDescriptor, out + done, count - done);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means end of file. Asking for 10 bytes with 6 left fills 6, moves the position and
        // still returns false.
        if (got <= 0)
            return false;
        done += static_cast<unsigned>(got);
    }
    return true;
}

BinaryFileWrite::~BinaryFileWrite()
{
    CloseChecked();
}

bool BinaryFileWrite::Open(const char* path)
{
    CloseChecked();
    mFileDescriptor = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return mFileDescriptor >= 0;
}

bool BinaryFileWrite::CloseChecked()
{
    if (mFileDescriptor < 0)
        return true;
    // The descriptor is forgotten even when close fails, since closing it again could hit a file
    // opened meanwhile under the same number.
    const bool closed = ::close(mFileDescriptor) == 0;
    mFileDescriptor = -1;
    return closed;
}

bool BinaryFileWrite::Seek(int offset, SeekOrigin origin)
{
    return mFileDescriptor >= 0 && ::lseek(mFileDescriptor, offset, ToWhence(origin)) >= 0;
}

int BinaryFileWrite::Tell()
{
    return TellDescriptor(mFileDescriptor);
}

bool BinaryFileWrite::Write(const void* buffer, unsigned count)
{
    if (mFileDescriptor < 0)
        return false;
    const auto* in = static_cast<const char*>(buffer);
    unsigned done = 0;
    while (done < count)
    {
        const ssize_t put = ::write(mFileDescriptor, in + done, count - done);
        if (put < 0 && errno == EINTR)
            continue;
        // Bytes written before the failure stay in the file.
        if (put <= 0)
            return false;
        done += static_cast<unsigned>(put);
    }
    return true;
}

} // namespace Quorvane
