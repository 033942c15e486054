#pragma once

#include <cstddef>
#include <sys/types.h>

namespace Quorvane::PanelDevice
{
// The panel character device "/dev/hbx_panel" under the platform root. On a
// PC the path is a local socket served by the panel stand-in (a packet
// socket, so each write arrives whole; a stream socket is taken too); there,
// as on the board, a read with nothing pending returns 0 at once, and a peer
// that went away is an error.

// A descriptor open for reading and writing, or -1.
int Open();
// Bytes read, 0 when nothing is pending, -1 on error.
ssize_t Read(int descriptor, void* buffer, std::size_t size);
// Bytes accepted, -1 on error (errno kept).
ssize_t Write(int descriptor, const void* data, std::size_t size);
void Close(int descriptor);
} // namespace Quorvane::PanelDevice
