/*
 * Keeps a table from descriptor to bus address beside ordinary files opened for appending, so that
 * bus calls end up as text lines. I2cOpen enters a descriptor with no address, I2cSelectSlave
 * stores one, I2cWrite refuses to run before that, and I2cClose drops the entry. All four share
 * the table under sSlavesMutex, which they release before any file write.
 */
#include "platform/I2c/I2c.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Quorvane::Platform
{
namespace
{
std::mutex sSlavesMutex;
std::map<int, int> sSlaves; // descriptor -> selected address

// A short write counts as failure, so a cut-off line is reported as an error.
bool AppendLine(int fd, const std::string& line)
{
    return ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}
} // namespace

int I2cOpen(const char* path)
{
    struct stat st = {};
    if (path == nullptr || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode))
    {
        errno = ENOENT;
        return -1;
    }
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd >= 0)
    {
        std::lock_guard<std::mutex> lock(sSlavesMutex);
        // -1 means open but no address selected, which I2cWrite reports differently from an
        // unknown descriptor.
        sSlaves[fd] = -1;
    }
    return fd;
}

int I2cSelectSlave(int fd, int address)
{
    if (address < 0 || address > 0x7F)
    {
        errno = EINVAL;
        return -1;
    }
    {
        std::lock_guard<std::mutex> lock(sSlavesMutex);
        auto it = sSlaves.find(fd);
        if (it == sSlaves.end())
        {
            errno = EBADF;
            return -1;
        }
        it->second = address;
    }
    char line[32];
    std::snprintf(line, sizeof line, "slave 0x%02x\n", address);
    return AppendLine(fd, line) ? 0 : -1;
}

ssize_t I2cWrite(int fd, const void* data, size_t length)
{
    {
        std::lock_guard<std::mutex> lock(sSlavesMutex);
        auto it = sSlaves.find(fd);
        if (it == sSlaves.end() || it->second < 0)
        {
            errno = it == sSlaves.end() ? EBADF : EREMOTEIO;
            return -1;
        }
    }
    std::string line = "write";
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < length; ++i)
    {
        char hex[8];
        std::snprintf(hex, sizeof hex, " 0x%02x", bytes[i]);
        line += hex;
    }
    line += '\n';
    return AppendLine(fd, line) ? static_cast<ssize_t>(length) : -1;
}

int I2cClose(int fd)
{
    {
        // The entry goes before the close, because a concurrent open may reuse the number at once
        // and its new entry must survive.
        std::lock_guard<std::mutex> lock(sSlavesMutex);
        sSlaves.erase(fd);
    }
    return ::close(fd);
}
} // namespace Quorvane::Platform
