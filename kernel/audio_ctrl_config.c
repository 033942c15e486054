/* Audio control set-up: command tables per board family. Each table is
 * closed by the record whose first word is 0x11 and second 0xFF. */
#include "hbx_os.h"
#include "hbx_framework.h"
#include "hbx_board_tables.h"

/* The double braces are needed because the command structure's first member is itself an array,
   which takes the five words. */
#define AUDIO(a, b, c, d, e) { { a, b, c, d, e } }

/* The size of 18 includes the closing record, so there are 17 commands. Change the size together
   with the rows: a spare element would be filled with zeros and follow the closing record. */
static const struct hbx_audio_ctrl_command cmd_config[18] = {
    AUDIO(0x10, 0, 3, 0, 0),     AUDIO(0, 0x0A, 0x10, 0, 0),   AUDIO(1, 0x0A, 0x11, 0, 0),
    AUDIO(2, 0x0A, 0x20, 0, 0),  AUDIO(3, 0x0A, 0x22, 0, 0),   AUDIO(4, 0x16, 0x80, 0, 0),
    AUDIO(5, 0x16, 0x88, 0, 0),  AUDIO(6, 0x16, 0x40, 0, 0),   AUDIO(7, 0x16, 0x44, 0, 0),
    AUDIO(8, 0x16, 0x20, 0, 0),  AUDIO(9, 0x16, 0x22, 0, 0),   AUDIO(10, 0x16, 0x10, 0, 0),
    AUDIO(11, 0x16, 0x11, 0, 0), AUDIO(12, 6, 3, 0, 0),        AUDIO(13, 6, 0, 0, 0),
    AUDIO(14, 5, 0, 0, 0),       AUDIO(15, 5, 0x40, 0, 0),     AUDIO(0x11, 0xFF, 0xFF, 0, 0),
};

/* Twelve commands and the closing record. Compared with cmd_config, the rows whose first word is 0
   to 3 or 10 are absent, and those for 6, 7 and 11 carry other values. */
static const struct hbx_audio_ctrl_command cmd_config_q203b[13] = {
    AUDIO(0x10, 0, 3, 0, 0),  AUDIO(4, 0x16, 0x80, 0, 0),  AUDIO(5, 0x16, 0x88, 0, 0),
    AUDIO(6, 0, 0, 0x9C, 0),  AUDIO(7, 0, 0, 0x9C, 1),     AUDIO(8, 0x16, 0x20, 0, 0),
    AUDIO(9, 0x16, 0x22, 0, 0), AUDIO(11, 0xFF, 0, 0, 0),  AUDIO(12, 6, 3, 0, 0),
    AUDIO(13, 6, 0, 0, 0),    AUDIO(14, 5, 0, 0, 0),       AUDIO(15, 5, 0x40, 0, 0),
    AUDIO(0x11, 0xFF, 0xFF, 0, 0),
};

/* Six commands and the closing record, without the 0x10 row that opens the other two tables. */
static const struct hbx_audio_ctrl_command cmd_config_w_series[7] = {
    AUDIO(4, 0x10, 0x14, 0, 0),  AUDIO(5, 0x10, 4, 0, 0),    AUDIO(8, 0x10, 5, 0, 0),
    AUDIO(9, 0x10, 0x15, 0, 0),  AUDIO(10, 0x10, 2, 0, 0),   AUDIO(11, 0x10, 0x12, 0, 0),
    AUDIO(0x11, 0xFF, 0xFF, 0, 0),
};

static const uint8_t subaddr_delay[6] = { 0x1B, 60, 5, 40, 0xFF, 0xFF };

/* The entries are not in ascending order (0x035A comes after 0x035F), so a search must not assume
   sorting. */
static const uint16_t subaddr_data_mask[31] = {
    0x001B, 0x0329, 0x032A, 0x032B, 0x032C, 0x032D, 0x032E, 0x032F, 0x0330, 0x0358, 0x0359,
    0x035C, 0x035D, 0x035E, 0x035F, 0x035A, 0x035B, 0x033A, 0x033B, 0x033C, 0x0341, 0x0342,
    0x033D, 0x033E, 0x033F, 0x0344, 0x0345, 0x0050, 0x0356, 0x0357, 0x00FF,
};

/* The four configurations share subaddr_delay and subaddr_data_mask, so an edit to either table
   reaches each board family. */
struct hbx_audio_ctrl_config audio_ctrl_config = {
    7, "cypress_cs", "mainboard_cypress_com", "tas_amplifier_com", cmd_config, subaddr_delay,
    subaddr_data_mask
};

struct hbx_audio_ctrl_config audio_ctrl_config_q203b = {
    7, "cypress_cs", "panel_cypress_com", "tas_amplifier_com", cmd_config_q203b, subaddr_delay,
    subaddr_data_mask
};

/* Same commands as audio_ctrl_config, but with NULL in place of the amplifier channel's name. */
struct hbx_audio_ctrl_config audio_ctrl_config_q204b = {
    7, "cypress_cs", "mainboard_cypress_com", NULL, cmd_config, subaddr_delay, subaddr_data_mask
};

struct hbx_audio_ctrl_config audio_ctrl_config_w_series = {
    0, "cypress_cs", "panel_cypress_com", NULL, cmd_config_w_series, subaddr_delay,
    subaddr_data_mask
};
