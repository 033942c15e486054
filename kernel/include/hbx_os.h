/*
 * Kernel services used by the panel and board modules. In a kernel build
 * these are the kernel's own; in the user-space harness they come from the
 * harness, which records GPIO levels and delays and can fail copies and
 * allocations on request.
 */
#ifndef HBX_OS_H
#define HBX_OS_H

#ifdef __KERNEL__
#include <linux/version.h>
#include <linux/module.h>
#include <linux/kernel.h>
#include <linux/types.h>
#include <linux/string.h>
#include <linux/ctype.h>
#include <linux/slab.h>
#include <linux/mutex.h>
#include <linux/rwsem.h>
#include <linux/sort.h>
#include <linux/gpio.h>
#include <linux/delay.h>
#include <linux/errno.h>
#if LINUX_VERSION_CODE >= KERNEL_VERSION(2, 6, 38)
#include <linux/uaccess.h>
#else
#include <asm/uaccess.h>
#endif
#define HBX_ATTRIBUTE_BUFFER_SIZE PAGE_SIZE
#else
#include "hbx_harness_os.h"
#endif

#endif /* HBX_OS_H */
