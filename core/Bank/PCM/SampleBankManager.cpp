#include "Bank/PCM/SampleBankManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Quorvane
{
namespace
{
class ScopedFd
{
  public:
    explicit ScopedFd(int fd) : mFd(fd) {}
    ~ScopedFd()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    ScopedFd(const ScopedFd&) = delete;
    ScopedFd& operator=(const ScopedFd&) = delete;
    int Get() const { return mFd; }

  private:
    int mFd;
};

bool ReadFully(int fd, uint8_t* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size)
    {
        const ssize_t got = ::read(fd, data + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}
} // namespace

SampleBankBuffer SampleBankManager::OpenAndReadBank(const std::string& path, bool verify)
{
    ScopedFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0)
        return SampleBankBuffer();
    struct stat st = {};
    if (::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 8)
        return SampleBankBuffer();
    uint8_t head[8];
    if (!ReadFully(file.Get(), head, sizeof head) || !SampleBankFlat::HasBankIdentifier(head, sizeof head))
        return SampleBankBuffer();
    if (::lseek(file.Get(), 0, SEEK_SET) != 0)
        return SampleBankBuffer();
    const auto size = static_cast<std::size_t>(st.st_size);
    SampleBankBuffer buffer(size);
    if (buffer.IsEmpty() || !ReadFully(file.Get(), buffer.GetData(), size))
        return SampleBankBuffer();
    if (!SampleBankFlat::HasBankIdentifier(buffer.GetData(), size))
        return SampleBankBuffer();
    if (verify)
    {
        if (!SampleBankFlat::VerifyBuffer(buffer.GetData(), size))
            return SampleBankBuffer();
        buffer.SetVerified(true);
    }
    return buffer;
}
} // namespace Quorvane
