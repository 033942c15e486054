/*
 * Reads and writes length-prefixed protobuf messages over POSIX descriptors and, for input, memory
 * buffers. Both classes stack a coded stream on a file stream on a descriptor and take them down
 * from the top, since the coded stream hands its unused buffer back to the file stream below.
 * Opening a stream again first ends its previous use. Output failures gather in mFailed until the
 * next open, and a replacement goes to a temporary file that Close renames over the target, or
 * deletes after a failure.
 */
#include "Storage/CodedStream.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl.h>
#include <google/protobuf/message_lite.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace Quorvane
{

using google::protobuf::io::CodedInputStream;
using google::protobuf::io::CodedOutputStream;
using google::protobuf::io::FileInputStream;
using google::protobuf::io::FileOutputStream;

CodedStreamInput::CodedStreamInput() = default;

CodedStreamInput::~CodedStreamInput()
{
    Reset();
}

// The coded stream gives its unread bytes back to the file stream when destroyed, so it must go
// first. FileInputStream does not close its descriptor by default, which leaves that to this
// method.
void CodedStreamInput::Reset()
{
    mCodedStream.reset();
    mFileStream.reset();
    if (mFileDescriptor >= 0 && mCloseOnDestroy)
        ::close(mFileDescriptor);
    mFileDescriptor = -1;
    mCloseOnDestroy = true;
    mStartOffset = 0;
}

bool CodedStreamInput::Open(const std::string& path, int offset)
{
    Reset();
    if (offset < 0)
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const off_t length = ::lseek(fd, 0, SEEK_END);
    // Positions are 32-bit: a file of 2 GiB or more cannot be read.
    if (length < 0 || length > INT_MAX || ::lseek(fd, offset, SEEK_SET) < 0)
    {
        ::close(fd);
        return false;
    }
    mFileDescriptor = fd;
    mCloseOnDestroy = true;
    mStartOffset = offset;
    mFileStream = std::make_unique<FileInputStream>(fd);
    mCodedStream = std::make_unique<CodedInputStream>(mFileStream.get());
    // Both limits count from the coded stream's own start, which is offset. With length 100 and
    // offset 40 the limit is 60; with offset 120 it is 0, and the stream opens with nothing to
    // read.
    const int limit = length > offset ? static_cast<int>(length - offset) : 0;
    mCodedStream->SetTotalBytesLimit(limit);
    mCodedStream->PushLimit(limit);
    return true;
}

bool CodedStreamInput::OpenBuffer(const void* data, int length)
{
    Reset();
    if (length < 0)
        length = 0;
    mCloseOnDestroy = false;
    mCodedStream = std::make_unique<CodedInputStream>(static_cast<const std::uint8_t*>(data), length);
    mCodedStream->SetTotalBytesLimit(length);
    mCodedStream->PushLimit(length);
    return true;
}

// No limit is pushed here, so the length checks in ReadMessage and Skip may have no known end to
// compare with, and a short source shows up as a failed read.
void CodedStreamInput::UseFileDescriptor(int fileDescriptor, bool closeOnDestroy)
{
    Reset();
    mFileDescriptor = fileDescriptor;
    mCloseOnDestroy = closeOnDestroy;
    const off_t position = ::lseek(fileDescriptor, 0, SEEK_CUR);
    mStartOffset = position > 0 && position <= INT_MAX ? static_cast<int>(position) : 0;
    mFileStream = std::make_unique<FileInputStream>(fileDescriptor);
    mCodedStream = std::make_unique<CodedInputStream>(mFileStream.get());
}

bool CodedStreamInput::ReadMessage(int length, google::protobuf::MessageLite& message)
{
    if (!mCodedStream || length < 0)
        return false;
    const int remaining = BytesRemaining();
    // PushLimit cuts a longer length down to the enclosing limit, and a truncated message could
    // then parse as complete. With 30 bytes left, a length of 50 is refused before anything is
    // read.
    if (remaining >= 0 && length > remaining)
        return false;
    const CodedInputStream::Limit limit = mCodedStream->PushLimit(length);
    // A zero or end-group tag stops the parser as if the message had ended:
    // only a parse that ran to the limit read the whole message.
    const bool parsed = message.ParseFromCodedStream(mCodedStream.get()) &&
                        mCodedStream->ConsumedEntireMessage() && mCodedStream->BytesUntilLimit() == 0;
    // Popped after a failed parse too, or later reads would stay confined to this message. The
    // position then lies wherever parsing stopped, which need not be the message's end.
    mCodedStream->PopLimit(limit);
    return parsed;
}

bool CodedStreamInput::ReadSizedMessage(google::protobuf::MessageLite& message)
{
    unsigned int length = 0;
    if (!ReadLittleEndian32(&length) || length > static_cast<unsigned int>(INT_MAX))
        return false;
    return ReadMessage(static_cast<int>(length), message);
}

bool CodedStreamInput::SkipSizedMessage()
{
    unsigned int length = 0;
    if (!ReadLittleEndian32(&length) || length > static_cast<unsigned int>(INT_MAX))
        return false;
    // A prefix of 12 moves the stream 16 bytes in total: 4 for the prefix and 12 here.
    return Skip(static_cast<int>(length));
}

// A short read returns false but may already have filled part of the buffer.
bool CodedStreamInput::ReadRaw(void* buffer, int length)
{
    return mCodedStream && length >= 0 && mCodedStream->ReadRaw(buffer, length);
}

bool CodedStreamInput::ReadLittleEndian32(unsigned int* value)
{
    std::uint32_t read = 0;
    if (!mCodedStream || !mCodedStream->ReadLittleEndian32(&read))
        return false;
    *value = read;
    return true;
}

bool CodedStreamInput::Skip(int count)
{
    if (!mCodedStream || count < 0)
        return false;
    // The library's own Skip runs up to the limit before it fails; checking first leaves the
    // position unchanged.
    const int remaining = BytesRemaining();
    if (remaining >= 0 && count > remaining)
        return false;
    return mCodedStream->Skip(count);
}

bool CodedStreamInput::SkipTo(int offset)
{
    const int position = Tell();
    // From position 30, offset 100 skips 70 bytes, offset 30 skips none and succeeds, and offset
    // 20 fails. A closed stream fails through Tell's -1.
    return position >= 0 && offset >= position && Skip(offset - position);
}

int CodedStreamInput::Tell() const
{
    if (!mCodedStream)
        return -1;
    return mStartOffset + mCodedStream->CurrentPosition();
}

int CodedStreamInput::BytesRemaining() const
{
    if (!mCodedStream)
        return 0;
    const int untilLimit = mCodedStream->BytesUntilLimit();
    const int untilTotal = mCodedStream->BytesUntilTotalBytesLimit();
    if (untilLimit < 0)
        return untilTotal;
    return untilLimit < untilTotal ? untilLimit : untilTotal;
}

CodedStreamOutput::CodedStreamOutput() = default;

CodedStreamOutput::~CodedStreamOutput()
{
    // A replacement nobody closed was cut short (an exception): the old file stays.
    if (!mTemporaryPath.empty())
        Abandon();
    else
        Close();
}

namespace
{
bool PrepareFolder(const std::string& path, bool createDirectories)
{
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code error;
    if (parent.empty())
        return true;
    if (createDirectories)
    {
        std::filesystem::create_directories(parent, error);
        return !error;
    }
    return std::filesystem::is_directory(parent, error);
}

// So that the new name, not only the new bytes, survives a power cut.
void SyncFolderOf(const std::string& path)
{
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty())
        folder = ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync(fd);
        ::close(fd);
    }
}

// Keeps temporary names apart between streams and threads of this process; the process id in the
// name separates processes.
std::atomic<unsigned> gReplacementCount{0};
} // namespace

bool CodedStreamOutput::DoOpen(const std::string& path, int offset, bool truncate, bool createDirectories)
{
    // Close commits a replacement that is still open, and its result is dropped. The error state
    // is cleared after it, so an old failure does not count against the new file.
    Close();
    mFailed = false;
    mErrorNumber = 0;
    if (offset < 0)
        return false;
    if (!PrepareFolder(path, createDirectories))
        return false;
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
    // Past offset 0 the earlier bytes must survive, so truncate is ignored there. Without
    // truncation an old tail beyond the last write stays until Truncate cuts it.
    if (offset == 0 && truncate)
        flags |= O_TRUNC;
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0)
        return false;
    if (::lseek(fd, offset, SEEK_SET) < 0)
    {
        ::close(fd);
        return false;
    }
    mFileDescriptor = fd;
    mCloseOnDestroy = true;
    mStartOffset = offset;
    mFileStream = std::make_unique<FileOutputStream>(fd);
    mCodedStream = std::make_unique<CodedOutputStream>(mFileStream.get());
    return true;
}

bool CodedStreamOutput::OpenReplacement(const std::string& path, bool createDirectories)
{
    Close();
    mFailed = false;
    mErrorNumber = 0;
    if (path.empty() || !PrepareFolder(path, createDirectories))
        return false;
    std::error_code error;
    std::string target = path;
    // A link keeps pointing where it did: its target is what gets replaced.
    if (std::filesystem::is_symlink(path, error))
    {
        const std::filesystem::path resolved = std::filesystem::canonical(path, error);
        if (!error)
            target = resolved.string();
    }
    const std::filesystem::path targetPath(target);
    if (targetPath.filename().empty())
        return false;
    struct stat old
    {
    };
    const bool hadFile = ::stat(target.c_str(), &old) == 0;
    // The final rename would put a plain file in place of a device or pipe, so such targets are
    // refused.
    if (hadFile && !S_ISREG(old.st_mode))
        return false;
    int fd = -1;
    std::string temporary;
    // O_EXCL refuses a name that exists, and each retry takes a new count. For dir/song.bin,
    // process 812 and count 3 the name is dir/.song.bin.812.3.tmp. Staying in the target's folder
    // keeps both names on one file system, which rename needs.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        // Hidden, and named after the file, so a listing passes over it.
        temporary = (targetPath.parent_path() /
                     ("." + targetPath.filename().string() + "." + std::to_string(::getpid()) + "." +
                      std::to_string(gReplacementCount.fetch_add(1)) + ".tmp"))
                        .string();
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
        {
            std::fprintf(stderr, "Cannot write %s: %s\n", target.c_str(), std::strerror(errno));
            return false;
        }
    }
    if (fd < 0)
        return false;
    // A new file gets its mode from 0666 and the umask; this carries the old file's permissions
    // over the rename.
    if (hadFile)
        ::fchmod(fd, old.st_mode & 07777);
    mFileDescriptor = fd;
    mCloseOnDestroy = true;
    mStartOffset = 0;
    mReplacedPath = target;
    mTemporaryPath = temporary;
    mFileStream = std::make_unique<FileOutputStream>(fd);
    mCodedStream = std::make_unique<CodedOutputStream>(mFileStream.get());
    return true;
}

void CodedStreamOutput::UseFileDescriptor(int fileDescriptor, bool closeOnDestroy)
{
    Close();
    mFailed = false;
    mErrorNumber = 0;
    mFileDescriptor = fileDescriptor;
    mCloseOnDestroy = closeOnDestroy;
    const off_t position = ::lseek(fileDescriptor, 0, SEEK_CUR);
    mStartOffset = position > 0 && position <= INT_MAX ? static_cast<int>(position) : 0;
    mFileStream = std::make_unique<FileOutputStream>(fileDescriptor);
    mCodedStream = std::make_unique<CodedOutputStream>(mFileStream.get());
}

bool CodedStreamOutput::WriteMessage(const google::protobuf::MessageLite& message)
{
    // Writing to a closed stream counts as a failure, so a later Close returns false too.
    if (!mCodedStream)
        return mFailed = true, false;
    if (!message.SerializeToCodedStream(mCodedStream.get()))
        mFailed = true;
    return !HadError();
}

bool CodedStreamOutput::WriteSizedMessage(const google::protobuf::MessageLite& message)
{
    // Also stores the sizes that SerializeWithCachedSizes relies on, so the message must not
    // change in between. A 300-byte message starts with the length bytes 2C 01 00 00.
    const std::size_t size = message.ByteSizeLong();
    if (!mCodedStream || size > static_cast<std::size_t>(INT_MAX))
        return mFailed = true, false;
    mCodedStream->WriteLittleEndian32(static_cast<std::uint32_t>(size));
    // The size is known now; serialize without computing it again.
    message.SerializeWithCachedSizes(mCodedStream.get());
    if (mCodedStream->HadError())
        mFailed = true;
    return !HadError();
}

bool CodedStreamOutput::WriteRaw(const void* data, int length)
{
    if (!mCodedStream || length < 0)
        return mFailed = true, false;
    mCodedStream->WriteRaw(data, length);
    return !HadError();
}

bool CodedStreamOutput::WriteLittleEndian32(unsigned int value)
{
    if (!mCodedStream)
        return mFailed = true, false;
    mCodedStream->WriteLittleEndian32(value);
    return !HadError();
}

bool CodedStreamOutput::Flush()
{
    if (!mCodedStream)
        return false;
    // Gives the unused end of the buffer back; without it the file stream would write those stray
    // bytes as well.
    mCodedStream->Trim();
    if (mCodedStream->HadError() || !mFileStream || !mFileStream->Flush())
        mFailed = true;
    return !mFailed;
}

bool CodedStreamOutput::Truncate(int length)
{
    if (length < 0 || mFileDescriptor < 0 || !Flush())
        return false;
    // The write position does not move. Cutting to 200 while Tell is 500 makes the next write land
    // at 500, with zeros from 200 to 499.
    if (::ftruncate(mFileDescriptor, length) != 0)
    {
        mFailed = true;
        return false;
    }
    return true;
}

int CodedStreamOutput::Tell() const
{
    if (!mCodedStream)
        return -1;
    return mStartOffset + static_cast<int>(mCodedStream->ByteCount());
}

bool CodedStreamOutput::HadError() const
{
    return mFailed || (mCodedStream && mCodedStream->HadError()) ||
           (mFileStream && mFileStream->GetErrno() != 0);
}

// The closing steps still run after a failure, so an owned descriptor does not leak.
bool CodedStreamOutput::CloseDescriptor()
{
    if (mCodedStream)
    {
        mCodedStream->Trim();
        if (mCodedStream->HadError())
            mFailed = true;
        mCodedStream.reset();
    }
    const auto failWith = [this](int error)
    {
        // Keeps the first error number: a full disk at the flush is not hidden by a later close
        // error. A failure recorded without a number still takes one.
        if (!mFailed || mErrorNumber == 0)
            mErrorNumber = error;
        mFailed = true;
    };
    if (mFileStream)
    {
        if (!mFileStream->Flush() || mFileStream->GetErrno() != 0)
            failWith(mFileStream->GetErrno() != 0 ? mFileStream->GetErrno() : EIO);
        mFileStream.reset();
    }
    // The new bytes are on the medium before they take the old file's name.
    if (!mTemporaryPath.empty() && !mFailed && mFileDescriptor >= 0 && ::fsync(mFileDescriptor) != 0)
        failWith(errno);
    // Some file systems report a delayed write error at close. The descriptor is forgotten either
    // way, since closing it twice could hit a reused number.
    if (mFileDescriptor >= 0 && mCloseOnDestroy && ::close(mFileDescriptor) != 0)
        failWith(errno);
    mFileDescriptor = -1;
    mCloseOnDestroy = true;
    return !mFailed;
}

bool CodedStreamOutput::Close()
{
    if (!mCodedStream && !mFileStream && mFileDescriptor < 0)
        return !mFailed;
    CloseDescriptor();
    if (!mTemporaryPath.empty())
    {
        // rename swaps the name in one step, so others see the whole old file or the whole new
        // one.
        if (!mFailed && ::rename(mTemporaryPath.c_str(), mReplacedPath.c_str()) != 0)
        {
            mErrorNumber = errno;
            mFailed = true;
        }
        if (mFailed)
        {
            // The old file stays as it was.
            std::fprintf(stderr, "Cannot write %s: %s\n", mReplacedPath.c_str(),
                         mErrorNumber != 0 ? std::strerror(mErrorNumber) : "the data could not be encoded");
            ::unlink(mTemporaryPath.c_str());
        }
        else
            SyncFolderOf(mReplacedPath);
        mTemporaryPath.clear();
        mReplacedPath.clear();
    }
    return !mFailed;
}

void CodedStreamOutput::Abandon()
{
    if (mTemporaryPath.empty())
    {
        Close();
        return;
    }
    // Set first so that CloseDescriptor skips the sync of a file about to be deleted. Close also
    // returns false from now on until the next open.
    mFailed = true;
    CloseDescriptor();
    ::unlink(mTemporaryPath.c_str());
    mTemporaryPath.clear();
    mReplacedPath.clear();
}

} // namespace Quorvane
