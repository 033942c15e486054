/* Touch device set-up: the touch controller's three messages. */
#include "hbx_os.h"
#include "hbx_framework.h"
#include "hbx_board_tables.h"

/* Six bytes: id, x, y (big-endian), pressure. The touch device offers four
 * words, so any output arguments are accepted. */
static int32_t convert_evt_touch(const struct hbx_data_converter *converter, const uint8_t *in,
                                 uint32_t in_length, uint8_t *out_bytes, uint32_t *out,
                                 uint32_t room, void *context)
{
    (void)out_bytes;
    (void)context;
    if (!out || room < 4 || in_length < 6)
        return 6;
    out[0] = converter->parameter;
    out[1] = (uint32_t)in[1] * 256 + in[2];
    out[2] = (uint32_t)in[3] * 256 + in[4];
    out[3] = converter->parameter == 1 ? 0 : (uint32_t)(50 - (int32_t)in[5]) & 0xFFFF;
    return 6;
}

static const uint8_t touch_down_id = 0x00;
static const uint8_t touch_move_id = 0x01;
static const uint8_t touch_up_id = 0x02;
static const uint8_t touch_mask = 0xFF;

const struct hbx_data_converter touch_event_converter[3] = {
    { &touch_down_id, &touch_mask, 1, convert_evt_touch, 0 },
    { &touch_move_id, &touch_mask, 1, convert_evt_touch, 2 },
    { &touch_up_id, &touch_mask, 1, convert_evt_touch, 1 },
};

struct hbx_touch_dev_config touch_dev_config = {
    touch_event_converter, 3, { 0, 0, 4095, 4095, 0, 50 }, "cypress_cs"
};
