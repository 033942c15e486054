#include "platform/PanelDevice/PanelDevice.h"

#include "Util/PlatformRoot.h"
#include "kernel/include/hbx_panel_records.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Quorvane::PanelDevice
{
namespace
{
// The socket type, or 0 for a descriptor that is no socket.
int SocketType(int descriptor)
{
    int type = 0;
    socklen_t length = sizeof(type);
    if (getsockopt(descriptor, SOL_SOCKET, SO_TYPE, &type, &length) != 0)
        return 0;
    return type;
}

int ConnectSocket(const std::string& path, int type)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path))
        return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int descriptor = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return -1;
    if (connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
    {
        const int error = errno;
        close(descriptor);
        errno = error;
        return -1;
    }
    return descriptor;
}

// A packet socket keeps each write whole, as the device sees it; its reads
// gather the packets pending that fit, as the device returns every whole
// record it holds.
ssize_t ReadPackets(int descriptor, uint8_t* buffer, std::size_t size)
{
    std::size_t total = 0;
    while (total < size)
    {
        const ssize_t next = recv(descriptor, buffer + total, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
        if (next < 0)
        {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            return total > 0 ? static_cast<ssize_t>(total) : -1;
        }
        if (next == 0)
        {
            // The peer went away (the stand-in sends no empty packets).
            if (total > 0)
                break;
            errno = ECONNRESET;
            return -1;
        }
        // A packet that does not fit waits, unless nothing came before it.
        if (static_cast<std::size_t>(next) > size - total && total > 0)
            break;
        const ssize_t n = recv(descriptor, buffer + total, size - total, MSG_DONTWAIT);
        if (n <= 0)
            break;
        total += static_cast<std::size_t>(n);
        // A record split on purpose ends the read with its first part.
        if (n % HBX_PANEL_RECORD_SIZE != 0)
            break;
    }
    return static_cast<ssize_t>(total);
}
} // namespace

int Open()
{
    const std::string path = PlatformPath(HBX_PANEL_DEVICE_PATH);
    struct stat info
    {
    };
    if (stat(path.c_str(), &info) != 0)
        return -1;
    if (S_ISSOCK(info.st_mode))
    {
        const int descriptor = ConnectSocket(path, SOCK_SEQPACKET);
        if (descriptor >= 0 || errno != EPROTOTYPE)
            return descriptor;
        return ConnectSocket(path, SOCK_STREAM);
    }
    return open(path.c_str(), O_RDWR | O_CLOEXEC);
}

ssize_t Read(int descriptor, void* buffer, std::size_t size)
{
    if (size == 0)
        return 0;
    // The job reads every 500 microseconds and mostly finds nothing: a socket
    // with nothing pending answers that in one call. Anything else (a
    // record, a peer gone, no socket at all) is read as below.
    uint8_t probe = 0;
    if (recv(descriptor, &probe, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return 0;
    const int type = SocketType(descriptor);
    if (type == 0)
        return read(descriptor, buffer, size);
    if (type == SOCK_SEQPACKET)
        return ReadPackets(descriptor, static_cast<uint8_t*>(buffer), size);
    const ssize_t n = recv(descriptor, buffer, size, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return 0;
    if (n == 0)
    {
        errno = ECONNRESET;
        return -1;
    }
    return n;
}

ssize_t Write(int descriptor, const void* data, std::size_t size)
{
    if (SocketType(descriptor) == 0)
        return write(descriptor, data, size);
    return send(descriptor, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
}

void Close(int descriptor)
{
    if (descriptor >= 0)
        close(descriptor);
}
} // namespace Quorvane::PanelDevice
