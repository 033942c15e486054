/* The records the streaming library and the streaming-engine driver share.
 * Little-endian, fixed-width. The driver's control area is addressed by byte
 * offsets, never by pointers, so the same records serve a 64-bit host. */
#ifndef PVN_ABI_H
#define PVN_ABI_H

#include <stdint.h>
#include <sys/ioctl.h>

#ifdef __cplusplus
extern "C"
{
#endif

#define PVN_STREAMING_BLOCK_SIZE 8192
#define PVN_FILE_SLOTS 30
#define PVN_MAX_PIPELINES 4
#define PVN_REQUESTS_PER_POOL 1024
#define PVN_CONTROL_AREA_LENGTH 0xFFFF
#define PVN_PIPELINE_STATE_SLEEPING 2

    /* One storage unit of the engine. The queue, pool and state fields are byte
     * offsets into the control area. */
    typedef struct pvn_pipeline_info
    {
        uint32_t id;
        char block_device_name[32];
        uint32_t sector_size;
        uint32_t sector_count;
        uint32_t input_queue;
        uint32_t empty_queue;
        uint32_t requests_pool;
        uint32_t state;
    } pvn_pipeline_info;

    typedef struct pvn_engine_info
    {
        uint32_t reserved;
        uint32_t pipeline_count;
        pvn_pipeline_info pipelines[PVN_MAX_PIPELINES];
        uint32_t core_timer_counter_address; /* physical */
        uint32_t core_timer_interval_ns;
    } pvn_engine_info;

    /* Argument of the open request. The path travels as a 64-bit field. */
    typedef struct pvn_file_slot
    {
        uint8_t in_use;
        uint8_t reserved[3];
        uint32_t handle;   /* set by the driver */
        uint32_t pipeline; /* set by the driver */
        uint32_t reserved2;
        uint64_t path; /* address of the NUL-terminated path, in the caller */
    } pvn_file_slot;

    /* A ring of request indexes; push and pop move the counts with release and
     * read the other side's count with acquire. */
    typedef struct pvn_shared_queue
    {
        uint32_t reserved[2];
        uint32_t write_count;
        uint32_t read_count;
        uint32_t size_mask;
        uint32_t elements[];
    } pvn_shared_queue;

    typedef struct pvn_request
    {
        uint32_t destination; /* byte offset in the streaming area */
        uint32_t handle;
        uint32_t page;
        uint32_t deadline_us;
        uint32_t entry_time_us;
        uint32_t reserved;
        uint32_t owner_key;
        uint32_t cancelled;
    } pvn_request;

    typedef struct pvn_area
    {
        uint32_t physical_base;
        uint32_t size;
    } pvn_area;

/* Device requests, type 1. */
#define PVN_IOC_TYPE 1
#define PVN_IOC_INIT _IOW(PVN_IOC_TYPE, 1, pvn_area)
#define PVN_IOC_SHUTDOWN _IO(PVN_IOC_TYPE, 2)
#define PVN_IOC_GET_INFO _IOR(PVN_IOC_TYPE, 3, pvn_engine_info)
#define PVN_IOC_OPEN_FILE _IOWR(PVN_IOC_TYPE, 4, pvn_file_slot)
#define PVN_IOC_CLOSE_FILE _IOW(PVN_IOC_TYPE, 5, uint32_t)
#define PVN_IOC_GET_ERROR _IOR(PVN_IOC_TYPE, 6, int32_t)
#define PVN_IOC_WAKE _IOW(PVN_IOC_TYPE, 7, uint32_t)

#ifdef __cplusplus
}
#endif

#endif
