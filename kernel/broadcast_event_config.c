/* Controller-reset broadcast: byte 0x0D on the panel scanner's channels. */
#include "hbx_os.h"
#include "hbx_framework.h"
#include "hbx_board_tables.h"

/* The message has no content beyond its identifying byte, so the input is not read. The result is
   1, the one byte consumed, even if there is no room for the output word. */
static int32_t convert_evt_notify_chip_reset(const struct hbx_data_converter *converter,
                                             const uint8_t *in, uint32_t in_length,
                                             uint8_t *out_bytes, uint32_t *out, uint32_t room,
                                             void *context)
{
    (void)converter;
    (void)in;
    (void)in_length;
    (void)out_bytes;
    (void)context;
    if (out && room >= 1)
        out[0] = 1;
    return 1;
}

static const uint8_t cmd_reset_id = 0x0D;
static const uint8_t reset_mask = 0xFF;

const struct hbx_data_converter broadcast_event_converter[1] = {
    { &cmd_reset_id, &reset_mask, 1, convert_evt_notify_chip_reset, 1 },
};

/* The count of 1 must match the converter table's size, which is not derived here. */
struct hbx_broadcast_event_config broadcast_event_config = {
    broadcast_event_converter, 1, "cypress_cs"
};
