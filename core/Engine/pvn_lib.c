/*
 * Queues page reads for a streaming engine through a device file and a shared memory area. State
 * lives in the single pvn_lib block: initialisation opens the device, hands over the streaming
 * area, maps the control area and reads the engine info, in that order. Opening a file gives a
 * slot, and the slot names the pipeline whose queues and request pool serve it. A request takes a
 * free pool index from the empty queue, fills that entry and pushes the index to the input queue.
 * No lock is taken, so callers must serialise requests to the same pipeline.
 */
#include "Engine/pvn_lib.h"

#include "platform/PvnDevice/pvn_device.h"

#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>

/* An fd of -1 marks the device as closed; the other members start as zero, so both mapped pointers
   are null until set. */
pvn_lib_state pvn_lib = {.fd = -1};

static void pvn_log(const char* function, const char* format, ...)
{
    char message[256];
    va_list args;
    va_start(args, format);
    /* Longer messages are cut to 255 characters and still terminated. */
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    printf("%s [%s] %s\n", "PVN [USER]", function, message);
}

/* Null when the slot is out of range, the control area is unmapped or the pipeline number exceeds
   the engine info. A free slot is zeroed and so reads as pipeline 0; a caller that needs an open
   file must check in_use as well. */
static pvn_pipeline_info* pvn_pipeline_of_slot(int slot)
{
    if (slot < 0 || slot >= PVN_FILE_SLOTS || pvn_lib.control_area == NULL)
        return NULL;
    const uint32_t pipeline = pvn_lib.slots[slot].pipeline;
    if (pipeline >= pvn_lib.info.pipeline_count || pipeline >= PVN_MAX_PIPELINES)
        return NULL;
    return &pvn_lib.info.pipelines[pipeline];
}

/* Shared structures are known by offset only. The caller must already know that the control area
   is mapped, which a non-null result of pvn_pipeline_of_slot shows. */
static void* pvn_control(uint32_t offset)
{
    return (char*)pvn_lib.control_area + offset;
}

/* Both counts run on without being masked, and the unsigned difference survives their wrap:
   written 2 and read 0xFFFFFFFE give 4. */
uint32_t pvn_shared_queue_get_elements_count(pvn_shared_queue* queue)
{
    return __atomic_load_n(&queue->write_count, __ATOMIC_ACQUIRE) -
           __atomic_load_n(&queue->read_count, __ATOMIC_ACQUIRE);
}

/* Does not test for a full queue. The mask picks the element, so with a mask of 7 the count 9
   lands in element 1. */
void pvn_shared_queue_push(pvn_shared_queue* queue, int value)
{
    const uint32_t written = queue->write_count;
    queue->elements[written & queue->size_mask] = (uint32_t)value;
    /* Stored after the element, so whoever sees the new count also sees the value. Sequential
       consistency keeps the state load in pvn_lib_enter_request from passing this store. */
    __atomic_store_n(&queue->write_count, written + 1, __ATOMIC_SEQ_CST);
}

/* The caller must have seen a non-zero element count first; an empty queue would hand back an old
   element. */
int pvn_shared_queue_pop(pvn_shared_queue* queue)
{
    const uint32_t read = queue->read_count;
    const int value = (int)queue->elements[read & queue->size_mask];
    /* Moved on only after the element is read, because the release tells the producer that the
       place may be overwritten. */
    __atomic_store_n(&queue->read_count, read + 1, __ATOMIC_RELEASE);
    return value;
}

int pvn_lib_get_streaming_block_size(void)
{
    return PVN_STREAMING_BLOCK_SIZE;
}

int pvn_lib_device_open(void)
{
    char path[32];
    snprintf(path, sizeof path, "/dev/%s", "pvn_dev");
    pvn_lib.fd = pvn_device_open(path, O_RDWR | O_NONBLOCK);
    return pvn_lib.fd;
}

void pvn_lib_device_close(void)
{
    pvn_log("pvn_lib_device_close", "closing device");
    if (pvn_lib.fd >= 0)
        pvn_device_close(pvn_lib.fd);
    pvn_lib.fd = -1;
}

int pvn_lib_get_engine_error(void)
{
    int32_t error = 0;
    pvn_device_ioctl(pvn_lib.fd, PVN_IOC_GET_ERROR, &error);
    pvn_log("pvn_lib_get_engine_error", "error %i", error);
    return error;
}

int pvn_lib_map_shared(void)
{
    void* mapped = pvn_device_mmap(PVN_CONTROL_AREA_LENGTH, pvn_lib.fd);
    if (mapped == MAP_FAILED)
    {
        /* MAP_FAILED is turned into null, the one value the other functions test for. */
        pvn_lib.control_area = NULL;
        pvn_log("pvn_lib_map_shared", "map failed");
        return pvn_lib_get_engine_error();
    }
    pvn_lib.control_area = mapped;
    return 0;
}

void pvn_lib_show_engine_info(void)
{
    /* Bounded by the array as well as by the count the driver reported. */
    for (uint32_t i = 0; i < pvn_lib.info.pipeline_count && i < PVN_MAX_PIPELINES; ++i)
    {
        const pvn_pipeline_info* p = &pvn_lib.info.pipelines[i];
        const char* f = "pvn_lib_show_engine_info";
        pvn_log(f, "pipeline id %u", i);
        pvn_log(f, "storage unit blk name : %.32s", p->block_device_name);
        pvn_log(f, "storage unit sector size : %u", p->sector_size);
        pvn_log(f, "storage unit sectors count : %u", p->sector_count);
        pvn_log(f, "streaming block size : %u", (unsigned)PVN_STREAMING_BLOCK_SIZE);
        pvn_log(f, "input_queue : 0x%4x", p->input_queue);
        if (pvn_lib.control_area != NULL)
            pvn_log(f, "input_queue size mask: %i",
                    ((pvn_shared_queue*)pvn_control(p->input_queue))->size_mask);
        pvn_log(f, "empty_queue : 0x%4x", p->empty_queue);
        if (pvn_lib.control_area != NULL)
            pvn_log(f, "empty_queue size mask: %i",
                    ((pvn_shared_queue*)pvn_control(p->empty_queue))->size_mask);
        pvn_log(f, "requests_pool : 0x%4x", p->requests_pool);
        pvn_log(f, "core timer counter addr: 0x%4x", pvn_lib.info.core_timer_counter_address);
        pvn_log(f, "core timer interval: %u ns", pvn_lib.info.core_timer_interval_ns);
    }
}

int pvn_lib_initialize_timer(void)
{
    const uint32_t address = pvn_lib.info.core_timer_counter_address;
    /* Mapping works on whole 4 KiB pages, so the address is split: 0x12345678 maps 0x12345000 and
       then adds 0x678. */
    char* page = pvn_device_map_physical(address & ~0xFFFu, 8);
    if (page == NULL)
    {
        pvn_log("pvn_lib_initialize_timer", "cannot map HW timer to user memory ");
        return PVN_ERROR_NO_TIMER;
    }
    pvn_lib.timer_counter = (volatile uint32_t*)(page + (address & 0xFFF));
    pvn_log("pvn_lib_initialize_timer", "HW timer mapped to user memory %4X",
            (unsigned)(uintptr_t)pvn_lib.timer_counter);
    pvn_lib.timer_interval_ns = pvn_lib.info.core_timer_interval_ns;
    return 0;
}

uint32_t pvn_lib_get_timer_counter(void)
{
    return pvn_lib.timer_counter != NULL ? *pvn_lib.timer_counter : 0;
}

/* Gives 0 without a timer. The widening comes before the multiplication: 5,000,000 counts of 1000
   ns make 5,000,000,000 ns, too much for 32 bits, and then 5,000,000 us. */
uint64_t pvn_lib_get_us_time(void)
{
    if (pvn_lib.timer_counter == NULL)
        return 0;
    return (uint64_t)pvn_lib_get_timer_counter() * pvn_lib.timer_interval_ns / 1000u;
}

int pvn_lib_initiliaze(void* streaming_area_physical_base, int streaming_area_size)
{
    memset(pvn_lib.slots, 0, sizeof pvn_lib.slots);
    pvn_lib.control_area = NULL;
    pvn_lib.timer_counter = NULL;
    if (pvn_lib_device_open() < 0)
    {
        pvn_log("pvn_lib_initiliaze", "cannot open PVN device file %s", "pvn_dev");
        return PVN_ERROR_NO_DEVICE;
    }
    /* The cast keeps the low 32 bits of the address, so the area must lie below 4 GiB. */
    pvn_area area = {(uint32_t)(uintptr_t)streaming_area_physical_base, (uint32_t)streaming_area_size};
    if (streaming_area_size <= 0 || pvn_device_ioctl(pvn_lib.fd, PVN_IOC_INIT, &area) < 0)
    {
        const int error = pvn_lib_get_engine_error();
        pvn_log("pvn_lib_initiliaze", "cannot initialize engine error");
        return error;
    }
    /* Initialisation goes on without the control area, but no request is
     * entered then (see pvn_pipeline_of_slot). */
    pvn_lib_map_shared();
    if (pvn_device_ioctl(pvn_lib.fd, PVN_IOC_GET_INFO, &pvn_lib.info) < 0)
    {
        const int error = pvn_lib_get_engine_error();
        pvn_log("pvn_lib_initiliaze", "cannot get engine info");
        return error;
    }
    pvn_lib_show_engine_info();
    /* The result is ignored on purpose of the flow: without a timer the clock reads 0, and
       requests can still be entered. */
    pvn_lib_initialize_timer();
    return 0;
}

void pvn_lib_deinitilize(void)
{
    /* Shutdown needs the open descriptor, so it comes before the close at the end. */
    if (pvn_lib.fd >= 0)
        pvn_device_ioctl(pvn_lib.fd, PVN_IOC_SHUTDOWN, NULL);
    pvn_lib.control_area = NULL;
    memset(&pvn_lib.info, 0, sizeof pvn_lib.info);
    memset(pvn_lib.slots, 0, sizeof pvn_lib.slots);
    pvn_lib_device_close();
}

/* Returns the first free slot's index, or -1 when the path is null, the device is closed, the
   driver refuses or no slot is free. */
int pvn_lib_open_file(const char* path)
{
    if (path == NULL || pvn_lib.fd < 0)
        return -1;
    for (int slot = 0; slot < PVN_FILE_SLOTS; ++slot)
    {
        if (pvn_lib.slots[slot].in_use != 0)
            continue;
        pvn_lib.slots[slot].path = (uint64_t)(uintptr_t)path;
        /* The driver gets the slot itself; its handle and pipeline are set nowhere else in the
           library. in_use is set only on success, so a refused slot stays free. */
        if (pvn_device_ioctl(pvn_lib.fd, PVN_IOC_OPEN_FILE, &pvn_lib.slots[slot]) < 0)
            return -1;
        pvn_lib.slots[slot].in_use = 1;
        return slot;
    }
    return -1;
}

void pvn_lib_close_file(int slot)
{
    if (slot < 0 || slot >= PVN_FILE_SLOTS || pvn_lib.slots[slot].in_use != 1)
        return;
    pvn_log("pvn_lib_close_file", "closing file with handle %i", slot);
    pvn_device_ioctl(pvn_lib.fd, PVN_IOC_CLOSE_FILE, &pvn_lib.slots[slot].handle);
    pvn_log("pvn_lib_close_file", "file with handle %i closed", slot);
    /* The slot is free again, so a long-running program can keep opening files. */
    memset(&pvn_lib.slots[slot], 0, sizeof pvn_lib.slots[slot]);
}

int pvn_lib_enter_request(int slot, int page, int destination_offset, int deadline_us, int owner_key)
{
    pvn_pipeline_info* pipeline = pvn_pipeline_of_slot(slot);
    if (pipeline == NULL || pvn_lib.slots[slot].in_use != 1)
        return PVN_ERROR_NO_REQUEST;
    pvn_shared_queue* empty = pvn_control(pipeline->empty_queue);
    if (pvn_shared_queue_get_elements_count(empty) == 0)
        return PVN_ERROR_NO_REQUEST;
    /* The modulo folds an index at or beyond the pool size back into the pool. */
    const int index = pvn_shared_queue_pop(empty) % PVN_REQUESTS_PER_POOL;
    pvn_request* request = (pvn_request*)pvn_control(pipeline->requests_pool) + index;
    request->destination = (uint32_t)destination_offset;
    request->handle = pvn_lib.slots[slot].handle;
    request->page = (uint32_t)page;
    request->deadline_us = (uint32_t)deadline_us;
    /* Only the low 32 bits are kept, which cover about 71 minutes of microseconds. */
    request->entry_time_us = (uint32_t)pvn_lib_get_us_time();
    request->owner_key = (uint32_t)owner_key;
    /* Clears a mark left by the entry's previous use. Relaxed order is enough, as the push below
       publishes all the fields together. */
    __atomic_store_n(&request->cancelled, 0u, __ATOMIC_RELAXED);
    pvn_shared_queue_push(pvn_control(pipeline->input_queue), index);
    /* Read after the push, so a worker found sleeping is woken with the request already queued;
       otherwise the system call is saved. */
    if (__atomic_load_n((uint32_t*)pvn_control(pipeline->state), __ATOMIC_SEQ_CST) ==
        PVN_PIPELINE_STATE_SLEEPING)
    {
        uint32_t id = pvn_lib.slots[slot].pipeline;
        pvn_device_ioctl(pvn_lib.fd, PVN_IOC_WAKE, &id);
    }
    return 0;
}

/* Marks pool entries without taking them out of a queue. The slot only selects the pipeline: the
   file handle is not compared, so a key matches requests for other files there too. Entries
   already marked are not counted again. */
int pvn_lib_cancel_requests(int slot, int owner_key)
{
    pvn_pipeline_info* pipeline = pvn_pipeline_of_slot(slot);
    if (pipeline == NULL)
        return 0;
    pvn_request* pool = (pvn_request*)pvn_control(pipeline->requests_pool);
    int cancelled = 0;
    for (int i = 0; i < PVN_REQUESTS_PER_POOL; ++i)
    {
        if (__atomic_load_n(&pool[i].cancelled, __ATOMIC_RELAXED) == 0 &&
            pool[i].owner_key == (uint32_t)owner_key)
        {
            __atomic_store_n(&pool[i].cancelled, 1u, __ATOMIC_RELEASE);
            ++cancelled;
        }
    }
    return cancelled;
}
