#pragma once

// The codec's I2C bus. On a PC the "device" is a plain file under the
// platform root; the stand-in appends one line per transfer to it
// ("slave 0x49", "write 0x01 0xa2"), so a test can read back what the codec
// was told. Anything that is not a regular file is refused, so a PC run
// never talks to a real bus.

#include <cstddef>
#include <sys/types.h>

namespace Quorvane::Platform
{
// A descriptor (>= 0) or -1 when the device is absent.
int I2cOpen(const char* path);
// 0 on success, -1 with errno set otherwise.
int I2cSelectSlave(int fd, int address);
// Bytes written, or -1.
ssize_t I2cWrite(int fd, const void* data, size_t length);
int I2cClose(int fd);
} // namespace Quorvane::Platform
