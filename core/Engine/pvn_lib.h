/* The streaming device library: opens the streaming engine, hands it the
 * streaming area, maps its control area, opens files on its storage units
 * and enters page-read requests into the queues its worker drains. */
#ifndef PVN_LIB_H
#define PVN_LIB_H

#include "platform/PvnDevice/pvn_abi.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

#define PVN_ERROR_NO_DEVICE (-1)
#define PVN_ERROR_NO_REQUEST (-10)
#define PVN_ERROR_NO_TIMER (-34)

    /* The library's one state block. Host-side addresses are native pointers;
     * what the driver fills (the engine info) holds offsets only. */
    typedef struct pvn_lib_state
    {
        pvn_engine_info info;
        int fd;
        pvn_file_slot slots[PVN_FILE_SLOTS];
        void* control_area; /* null when not mapped */
        volatile uint32_t* timer_counter;
        uint32_t timer_interval_ns;
    } pvn_lib_state;

    extern pvn_lib_state pvn_lib;

    int pvn_lib_initiliaze(void* streaming_area_physical_base, int streaming_area_size);
    void pvn_lib_deinitilize(void);
    int pvn_lib_open_file(const char* path);
    void pvn_lib_close_file(int slot);
    int pvn_lib_enter_request(int slot, int page, int destination_offset, int deadline_us, int owner_key);
    int pvn_lib_cancel_requests(int slot, int owner_key);
    int pvn_lib_get_engine_error(void);
    void pvn_lib_show_engine_info(void);
    int pvn_lib_initialize_timer(void);
    uint32_t pvn_lib_get_timer_counter(void);
    uint64_t pvn_lib_get_us_time(void);
    int pvn_lib_get_streaming_block_size(void);
    int pvn_lib_device_open(void);
    void pvn_lib_device_close(void);
    int pvn_lib_map_shared(void);

    uint32_t pvn_shared_queue_get_elements_count(pvn_shared_queue* queue);
    void pvn_shared_queue_push(pvn_shared_queue* queue, int value);
    int pvn_shared_queue_pop(pvn_shared_queue* queue);

#ifdef __cplusplus
}
#endif

#endif
