#include "platform/PanelDevice/PanelDevice.h"

#include "Util/PlatformRoot.h"
#include "kernel/include/hbx_panel_records.h"

#include <cerrno>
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
bool IsSocket(int descriptor)
{
    struct stat info
    {
    };
    return fstat(descriptor, &info) == 0 && S_ISSOCK(info.st_mode);
}

int ConnectSocket(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path))
        return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return -1;
    if (connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
    {
        close(descriptor);
        return -1;
    }
    return descriptor;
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
        return ConnectSocket(path);
    return open(path.c_str(), O_RDWR | O_CLOEXEC);
}

ssize_t Read(int descriptor, void* buffer, std::size_t size)
{
    if (size == 0)
        return 0;
    if (!IsSocket(descriptor))
        return read(descriptor, buffer, size);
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
    if (!IsSocket(descriptor))
        return write(descriptor, data, size);
    return send(descriptor, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
}

void Close(int descriptor)
{
    if (descriptor >= 0)
        close(descriptor);
}
} // namespace Quorvane::PanelDevice
