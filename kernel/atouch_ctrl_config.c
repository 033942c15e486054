/* Analog-touch controller of the q204b board. */
#include "hbx_os.h"
#include "hbx_framework.h"
#include "hbx_board_tables.h"

/* Returns 3, the length of the message, on both paths, even when the input is shorter or there is
   no room and nothing is written. For the input 06 02 7F the output words are 1, 2 and 127. */
static int32_t convert_evt_notify_calib_data(const struct hbx_data_converter *converter,
                                             const uint8_t *in, uint32_t in_length,
                                             uint8_t *out_bytes, uint32_t *out, uint32_t room,
                                             void *context)
{
    (void)converter;
    (void)out_bytes;
    (void)context;
    /* Guards the reads up to in[2] and the writes up to out[2]. */
    if (!out || room < 3 || in_length < 3)
        return 3;
    out[0] = 1;
    out[1] = in[1];
    out[2] = in[2];
    return 3;
}

static const uint8_t atouch_calibration_data_id = 0x06;
static const uint8_t atouch_mask = 0xFF;

const struct hbx_data_converter atouch_ctrl_event_converter[1] = {
    { &atouch_calibration_data_id, &atouch_mask, 1, convert_evt_notify_calib_data, 1 },
};

/* Closed by the record whose first word is 5. */
static const struct hbx_atouch_ctrl_command cmd_config[6] = {
    { { 0, 0, 3 } }, { { 1, 1, 0 } }, { { 2, 5, 0 } }, { { 3, 2, 0 } }, { { 4, 7, 0 } },
    { { 5, 0xFF, 0xFF } },
};

/* The command table is passed without its length, so its closing record has to stay last. */
struct hbx_atouch_ctrl_config atouch_ctrl_config_q204b = {
    atouch_ctrl_event_converter, 1, { 2, 7 }, cmd_config, "cypress_cs", "mainboard_cypress_com"
};
