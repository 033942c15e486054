/*
 * Command and event records of the panel device "/dev/hbx_panel".
 *
 * One definition for the panel module, the update installer and the main
 * program's panel driver. Plain C, usable from C++. Every multi-byte integer
 * in a record is big-endian; records are byte arrays so that nothing depends
 * on the host's byte order, alignment or the size of long or of a pointer.
 */
#ifndef HBX_PANEL_RECORDS_H
#define HBX_PANEL_RECORDS_H

#ifdef __KERNEL__
#include <linux/types.h>
#else
#include <stddef.h>
#include <stdint.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define HBX_PANEL_DEVICE_PATH "/dev/hbx_panel"
#define HBX_PANEL_CLASS_NAME "hbx_panel_dev"

/* Record sizes and limits of one device call. */
#define HBX_PANEL_RECORD_SIZE 8u
#define HBX_PANEL_MAX_WRITE 256u
#define HBX_PANEL_CALIBRATION_PARAM_SIZE 64u

/* Command codes (record bytes 0-3, only byte 3 is significant). */
enum hbx_panel_command_code {
    cmd_led_off_id = 1,
    cmd_led_on = 2,
    cmd_led_blink = 3,
    cmd_led_blink_slow = 4,
    cmd_select_velocity_table = 5,
    cmd_request_analog_value = 6,
    cmd_set_mute = 7,
    cmd_all_led_off = 8,
    cmd_dac_out = 9,
    cmd_set_atvalue = 10,
    cmd_get_atvalue = 11,
    cmd_request_switch_status = 12,
    cmd_beep = 13,
    cmd_switch_phantom = 14,
    cmd_disp_bar_led = 15,
    cmd_audio_control = 16,
    cmd_7seg_character = 17,
    cmd_volume_led = 18,
    cmd_set_led_behavior = 19,
    cmd_request_audio_event = 20,
    cmd_disp_7seg_font = 21,
    cmd_start_sensor_calibration = 22,
    cmd_sensor_calibration_param_request = 23,
    cmd_set_sensor_calibration_param = 24,
    cmd_start_shutdown_led = 25,
    cmd_cycle_led = 26,
    cmd_draw_lcd = 27,
    cmd_draw_test_pattern = 28,
    cmd_sensor_calibration_1line = 29,
    cmd_stop_sensor_calibration = 30,
    cmd_reset_sensor_smoother = 31
};

/* Event codes (record bytes 0-3). */
enum hbx_panel_event_code {
    HBX_EVT_NONE = 0,
    HBX_EVT_KEY_ON = 1,
    HBX_EVT_KEY_OFF = 2,
    HBX_EVT_SWITCH_ON = 3,
    HBX_EVT_SWITCH_OFF = 5,
    HBX_EVT_ENCODER = 6,
    HBX_EVT_ANALOG_VALUE = 11,
    HBX_EVT_AUDIO_EVENT = 12,
    HBX_EVT_SWITCH_STATUS = 13,
    HBX_EVT_SENSOR_CALIBRATION_FINISHED = 14,
    HBX_EVT_SENSOR_CALIBRATION_PARAM = 15,
    HBX_EVT_SENSOR_CALIBRATION_FINISHED_1LINE = 16
};

/*
 * Command record header. param[0] is record byte 4 (parameter byte 3, the
 * most significant), param[3] record byte 7 (parameter byte 0).
 */
struct hbx_panel_command_record {
    uint8_t code[4];
    uint8_t param[4];
};

/* Event record: code and data word, both big-endian. */
struct hbx_panel_event_record {
    uint8_t code[4];
    uint8_t data[4];
};

#ifdef __cplusplus
static_assert(sizeof(struct hbx_panel_command_record) == 8, "command record is 8 bytes");
static_assert(sizeof(struct hbx_panel_event_record) == 8, "event record is 8 bytes");
#else
_Static_assert(sizeof(struct hbx_panel_command_record) == 8, "command record is 8 bytes");
_Static_assert(sizeof(struct hbx_panel_event_record) == 8, "event record is 8 bytes");
#endif

static inline uint32_t hbx_panel_get_be32(const uint8_t *bytes)
{
    return ((uint32_t)bytes[0] << 24) | ((uint32_t)bytes[1] << 16) |
           ((uint32_t)bytes[2] << 8) | (uint32_t)bytes[3];
}

static inline void hbx_panel_put_be32(uint8_t *bytes, uint32_t value)
{
    bytes[0] = (uint8_t)(value >> 24);
    bytes[1] = (uint8_t)(value >> 16);
    bytes[2] = (uint8_t)(value >> 8);
    bytes[3] = (uint8_t)value;
}

/* Fills a command header; parameter byte 0 (the least significant) is p0. */
static inline void hbx_panel_command_set(struct hbx_panel_command_record *record,
                                         uint32_t code, uint32_t parameter)
{
    hbx_panel_put_be32(record->code, code);
    hbx_panel_put_be32(record->param, parameter);
}

static inline uint32_t hbx_panel_command_code(const struct hbx_panel_command_record *record)
{
    return hbx_panel_get_be32(record->code);
}

static inline uint32_t hbx_panel_command_parameter(const struct hbx_panel_command_record *record)
{
    return hbx_panel_get_be32(record->param);
}

static inline void hbx_panel_event_set(struct hbx_panel_event_record *record,
                                       uint32_t code, uint32_t data)
{
    hbx_panel_put_be32(record->code, code);
    hbx_panel_put_be32(record->data, data);
}

static inline uint32_t hbx_panel_event_code(const struct hbx_panel_event_record *record)
{
    return hbx_panel_get_be32(record->code);
}

static inline uint32_t hbx_panel_event_data(const struct hbx_panel_event_record *record)
{
    return hbx_panel_get_be32(record->data);
}

#ifdef __cplusplus
}
#endif

#endif /* HBX_PANEL_RECORDS_H */
