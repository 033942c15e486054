/*
 * User-space stand-ins for the kernel services that the panel and board
 * modules use. Delays advance a virtual clock instead of waiting; GPIO
 * levels, allocations and user copies go through the harness so that tests
 * can watch or fail them (see hbx_harness.h).
 */
#ifndef HBX_HARNESS_OS_H
#define HBX_HARNESS_OS_H

#include <ctype.h>
#include <errno.h>
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C"
{
#endif

#define __user
#ifndef __cplusplus
#define __init
#define __exit
#endif
#define GFP_KERNEL 0
#define EXPORT_SYMBOL(name)
#define HBX_ATTRIBUTE_BUFFER_SIZE 4096u

    void* kmalloc(size_t size, int flags);
    void* kcalloc(size_t count, size_t size, int flags);
    void kfree(const void* pointer);

    /* Both return the number of bytes not copied, as the kernel's do. */
    unsigned long copy_to_user(void* to, const void* from, unsigned long count);
    unsigned long copy_from_user(void* to, const void* from, unsigned long count);

    struct mutex
    {
        pthread_mutex_t lock;
    };
#define DEFINE_MUTEX(name) struct mutex name = {PTHREAD_MUTEX_INITIALIZER}
    void mutex_lock(struct mutex* mutex);
    void mutex_unlock(struct mutex* mutex);

    struct rw_semaphore
    {
        pthread_rwlock_t lock;
    };
#define DECLARE_RWSEM(name) struct rw_semaphore name = {PTHREAD_RWLOCK_INITIALIZER}
    void down_read(struct rw_semaphore* semaphore);
    void up_read(struct rw_semaphore* semaphore);
    void down_write(struct rw_semaphore* semaphore);
    void up_write(struct rw_semaphore* semaphore);

    void sort(void* base, size_t count, size_t size, int (*compare)(const void*, const void*),
              void (*swap)(void*, void*, int));

    int gpio_request(unsigned gpio, const char* label);
    int gpio_direction_output(unsigned gpio, int value);
    void gpio_set_value(unsigned gpio, int value);

    void msleep(unsigned int milliseconds);
    void mdelay(unsigned long milliseconds);

    void panic(const char* format, ...) __attribute__((noreturn, format(printf, 1, 2)));

#ifdef __cplusplus
}
#endif

#endif /* HBX_HARNESS_OS_H */
