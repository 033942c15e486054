/* The streaming-engine device as the library reaches it. On the board these
 * are the device node's system calls and the /dev/mem mapping; here a
 * user-space stand-in serves them in the calling process. */
#ifndef PVN_DEVICE_H
#define PVN_DEVICE_H

#include <stddef.h>
#include <stdint.h>
#include <sys/ioctl.h>

#ifdef __cplusplus
extern "C"
{
#endif

    int pvn_device_open(const char* path, int flags);
    int pvn_device_ioctl(int fd, unsigned long request, void* argument);
    void* pvn_device_mmap(size_t length, int fd);
    int pvn_device_munmap(void* address, size_t length);
    int pvn_device_close(int fd);
    /* A physical window (the hardware timer); null on failure. */
    void* pvn_device_map_physical(uint32_t physical_base, size_t length);
    void pvn_device_unmap_physical(void* address, size_t length);

#ifdef __cplusplus
}
#endif

#endif
