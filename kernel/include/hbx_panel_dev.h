/*
 * The panel device module: its configuration records, shared with the board
 * module, its four exported functions and the operations that the kernel
 * glue (character device, attributes) and the harness call.
 */
#ifndef HBX_PANEL_DEV_H
#define HBX_PANEL_DEV_H

#include "hbx_os.h"
#include "hbx_framework.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Channel id of a channel whose name the framework did not resolve. Not -1,
 * which means "all channels" as a command target. */
#define HBX_INVALID_CHANNEL_ID ((int32_t)0x80000000)
#define HBX_ALL_CHANNELS (-1)

#define HBX_ONE_BYTE_PROTOCOL 0u
#define HBX_MULTI_BYTE_PROTOCOL 1u
#define HBX_NO_RANGE 0xFFFFFFFFu
#define HBX_NOT_HERE 0xFFu

#define HBX_LED_COUNT 256u
#define HBX_SENSOR_BOARDS 5u
#define HBX_SENSORS_PER_BOARD 16u
#define HBX_SENSOR_SETTINGS 7u

/* One panel controller channel. Ranges are compared unsigned, so a range of
 * HBX_NO_RANGE to HBX_NO_RANGE holds nothing. */
struct panel_channel {
    const char *name;
    uint32_t scan_mode;
    uint32_t led_switch_mask;
    uint32_t ext_switch_mask;
    uint32_t analog_mask;
    int32_t channel_id;
    uint32_t fw_version;
    uint32_t hw_revision;
    uint32_t plinth_layout;
    uint32_t message_protocol;
    uint32_t first_led;
    uint32_t last_led;
    uint32_t first_switch;
    uint32_t last_switch;
    uint32_t first_analog;
    uint32_t last_analog;
    uint32_t first_encoder;
    uint32_t last_encoder;
    uint32_t has_displays;
    uint32_t has_sensors;
    uint32_t has_lcd;
    uint32_t has_test_pattern;
    uint8_t digit_map[4];
    uint8_t font_digit_map[6];
};

/* Configuration of one board variant, owned by the board module. */
struct panel_dev_config {
    struct panel_channel *channels;
    uint32_t channel_count;
    const struct hbx_data_converter *user_cmd_converters;
    uint32_t user_cmd_count;
    const struct hbx_data_converter *system_cmd_converters;
    uint32_t system_cmd_count;
    const struct hbx_data_converter *user_evt_converters;
    uint32_t user_evt_count;
    const struct hbx_data_converter *system_evt_converters;
    uint32_t system_evt_count;
    const struct hbx_data_converter *keyboard_evt_converters;
    uint32_t keyboard_evt_count;
    uint32_t event_pool_size;
    uint8_t restore_leds_after_reset;
    uint8_t second_flag;
    const char *name;
    const char *aux_panel_scanner;
    const char *panel_scanner;
    const char *keyboard_scanner;
    const char *keyboard_channel;
    const uint8_t *keyboard_com_check_sequence;
    uint32_t keyboard_com_check_length;
    const uint8_t *keyboard_init_sequence;
    uint32_t keyboard_init_length;
};

/* Passed through the framework converter to the table functions. */
struct panel_conversion_context {
    struct panel_channel *channels;
    uint32_t channel_count;
    int32_t channel_id;
    uint32_t payload_length;
    const uint8_t *payload;
    uint32_t payload_skip;
};

/* Exported to the board module. */
int hbx_panel_dev_initialize(struct panel_dev_config *config);
void hbx_panel_dev_deinitialize(void);
void hbx_panel_dev_save_led_status(uint32_t position, uint8_t state);
void hbx_panel_dev_save_sensor_ad_value(uint32_t board, uint32_t sensor, int8_t value);

/* Module load and unload, without the device node and attributes. */
int hbx_panel_dev_core_init(void);
void hbx_panel_dev_core_exit(void);

/* File operations; failures are -EPERM (-1). */
int hbx_panel_dev_open_allowed(void);
ssize_t hbx_panel_dev_write(const char __user *buffer, size_t count);
ssize_t hbx_panel_dev_read(char __user *buffer, size_t count);

/* Operations behind the attributes. */
void hbx_panel_dev_enable_scan(void);
void hbx_panel_dev_disable_scan(void);
void hbx_panel_dev_enable_keyboard_scan(void);
void hbx_panel_dev_disable_keyboard_scan(void);
void hbx_panel_dev_start_shutdown(void);
void hbx_panel_dev_send_sys_command(uint8_t code, uint32_t parameter, int32_t channel_id);

/* Attributes of the class device; the kernel glue and the harness both
 * publish this table. show() writes at most HBX_ATTRIBUTE_BUFFER_SIZE bytes. */
struct hbx_panel_attribute {
    const char *name;
    uint16_t mode;
    ssize_t (*show)(char *buffer);
    ssize_t (*store)(const char *buffer, size_t count);
};
#define HBX_PANEL_ATTRIBUTE_COUNT 12u
extern const struct hbx_panel_attribute hbx_panel_dev_attributes[HBX_PANEL_ATTRIBUTE_COUNT];

/* The sensor device's in<board>_<sensor> attributes. */
#define HBX_SENSOR_ATTRIBUTE_MODE 0444
ssize_t hbx_panel_dev_show_sensor(uint32_t board, uint32_t sensor, char *buffer);

/* State, for the glue and for tests. */
struct panel_dev_config *hbx_panel_dev_config(void);
uint8_t hbx_panel_dev_led_status(uint32_t position);
uint8_t hbx_panel_dev_scan_enabled(void);
uint8_t hbx_panel_dev_keyboard_scan_enabled(void);
uint32_t hbx_panel_dev_queued_events(void);

#ifdef __cplusplus
}
#endif

#endif /* HBX_PANEL_DEV_H */
