/*
 * Tables of the board module: converter tables, panel channel arrays and
 * panel configurations of every board variant, and the configurations that
 * the board set-up hands to the framework modules.
 */
#ifndef HBX_BOARD_TABLES_H
#define HBX_BOARD_TABLES_H

#include "hbx_os.h"
#include "hbx_framework.h"
#include "hbx_panel_dev.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Command conversion. */
#define HBX_SYSTEM_CMD_COUNT 14u
/* The counts serve as array bounds in the declarations below, so a definition of another size that
   sees this header does not compile. A new converter therefore needs its count raised here too. */
#define HBX_USER_CMD_COUNT 29u
#define HBX_USER_CMD_PLINTH_COUNT 28u
extern const struct hbx_data_converter panel_system_cmd_converters[HBX_SYSTEM_CMD_COUNT];
extern const struct hbx_data_converter panel_user_cmd_converters[HBX_USER_CMD_COUNT];
extern const struct hbx_data_converter panel_user_cmd_converters_for_plinth[HBX_USER_CMD_PLINTH_COUNT];
/* One row of two bytes for each of the 256 LED positions. */
extern const uint8_t hbx_led_remap_table_jex_proto2[HBX_LED_COUNT][2];
extern const uint8_t hbx_led_remap_table_plinth[HBX_LED_COUNT][2];

/* Routing kinds of set_channel_id_by_command_data. */
enum hbx_routing_kind {
    HBX_ROUTE_LED = 0,
    HBX_ROUTE_ANALOG = 1,
    HBX_ROUTE_DISPLAY = 2,
    HBX_ROUTE_DIGIT = 3,
    HBX_ROUTE_FONT_DIGIT = 4,
    HBX_ROUTE_SENSOR = 5,
    HBX_ROUTE_SWITCH = 6,
    HBX_ROUTE_LCD = 7,
    HBX_ROUTE_AUDIO = 8
};
/* The context carries the target out of a conversion. The panel module presets channel_id to
   HBX_ALL_CHANNELS for a user command and reads it back afterwards, so a command that belongs to
   one controller has to change it there. */
void set_channel_id_by_command_data(struct panel_conversion_context *context, uint32_t value,
                                    uint32_t kind);
struct panel_channel *get_channel_config(struct panel_conversion_context *context);
int hw_revision_is_proto2(const struct panel_channel *channel);
int hw_revision_is_plinth(const struct panel_channel *channel);

/* Event conversion. */
#define HBX_USER_EVT_COUNT 12u
#define HBX_SYSTEM_EVT_COUNT 6u
#define HBX_KEYBOARD_EVT_COUNT 3u
/* The panel module tries the system event table first and this one only when that gives no match. */
extern const struct hbx_data_converter panel_user_evt_converters[HBX_USER_EVT_COUNT];
extern const struct hbx_data_converter panel_system_evt_converters[HBX_SYSTEM_EVT_COUNT];
extern const struct hbx_data_converter keyboard_evt_converters[HBX_KEYBOARD_EVT_COUNT];
extern const struct hbx_data_converter touch_event_converter[3];
extern const struct hbx_data_converter broadcast_event_converter[1];
extern const struct hbx_data_converter atouch_ctrl_event_converter[1];

/* Panel channel arrays; the panel module sorts them in place. */
extern struct panel_channel panel_channels_q201b[2];
/* Not const, because besides the sorting the panel module stores channel ids, firmware versions
   and hardware revisions in the entries and adapts ranges to the revision. */
extern struct panel_channel panel_channels_q202b[3];
extern struct panel_channel panel_channels_q203b[2];
extern struct panel_channel panel_channels_w_series[3];
extern struct panel_channel panel_channels_jex_combo[3];
extern struct panel_channel panel_channels_tinsa[1];
extern struct panel_channel panel_channels_plinth[3];

/* Plain byte sequences without an end mark. struct panel_dev_config holds the pointer and the
   length separately, so both must be changed together. */
extern const uint8_t keyboard_com_check_sequence[2];
extern const uint8_t keyboard_init_sequence[4];
extern const uint8_t keyboard_Fatar76_init_sequence[4];
extern const uint8_t keyboard_Fatar88_init_sequence[4];

/* The panel module keeps the pointer to the installed configuration until it is deinitialized, and
   accepts one configuration at a time. */
extern struct panel_dev_config panel_dev_config_q201b;
extern struct panel_dev_config panel_dev_config_q202b;
extern struct panel_dev_config panel_dev_config_q203b;
/* This and the q205b configuration have no channel array of their own name among those declared
   above. */
extern struct panel_dev_config panel_dev_config_q204b;
extern struct panel_dev_config panel_dev_config_q205b;
extern struct panel_dev_config panel_dev_config_w_series;
extern struct panel_dev_config panel_dev_config_tinsa;
extern struct panel_dev_config panel_dev_config_jex_combo;
extern struct panel_dev_config panel_dev_config_plinth;

/* Framework module configurations. */
extern struct hbx_touch_dev_config touch_dev_config;
/* The tables inside these configurations are referred to by pointer, so they must live as long as
   the configuration is in use. */
extern struct hbx_broadcast_event_config broadcast_event_config;
extern struct hbx_atouch_ctrl_config atouch_ctrl_config_q204b;
extern struct hbx_audio_ctrl_config audio_ctrl_config;
extern struct hbx_audio_ctrl_config audio_ctrl_config_q203b;
extern struct hbx_audio_ctrl_config audio_ctrl_config_q204b;
extern struct hbx_audio_ctrl_config audio_ctrl_config_w_series;
extern struct hbx_cypress_issp_config cypress_issp_config;
extern struct hbx_stmicro_icp_config stmicro_icp_config;
extern struct hbx_irq_event_config irq_event_config;
extern struct hbx_watchdog_config watchdog_config;

/* Board module entry points and state. */
extern uint32_t quarvel_product_version;
extern uint32_t quarvel_hardware_revision;
int hbx_board_quarvel_plat_init(void);
void hbx_board_quarvel_plat_exit(void);

#ifdef __cplusplus
}
#endif

#endif /* HBX_BOARD_TABLES_H */
