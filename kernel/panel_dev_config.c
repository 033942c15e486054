/*
 * Panel configurations of the board variants: the converter tables that
 * turn command records into controller messages and controller messages
 * into events, the routing of commands to controller channels, the panel
 * channel arrays and one panel device configuration per variant.
 */
#include "hbx_os.h"
#include "hbx_framework.h"
#include "hbx_panel_dev.h"
#include "hbx_panel_records.h"
#include "hbx_board_tables.h"

/* ---- routing ----------------------------------------------------------------- */

struct panel_channel *get_channel_config(struct panel_conversion_context *context)
{
    /* The result points into context->channels, so a caller reads the live entry and not a copy.
       Converters call this after routing; on the event side the context must already name the
       channel the message came from. */
    uint32_t i;

    /* The invalid id is refused before the search because array entries may carry it themselves.
       Without this test an unrouted command would match the first such entry. */
    if (!context || context->channel_id == HBX_INVALID_CHANNEL_ID)
        return NULL;
    for (i = 0; i < context->channel_count; i++)
        if (context->channels[i].channel_id == context->channel_id)
            return &context->channels[i];
    /* An id that belongs to no entry also ends here, so callers have to handle NULL even when an
       id is set. */
    return NULL;
}

/* Compares only the high nibble of the revision, so 0x20 to 0x2F all qualify: 0x23 & 0xF0 is 0x20.
   Plinth channels are excluded first, which keeps this test and hw_revision_is_plinth mutually
   exclusive whatever revision a plinth controller holds. */
int hw_revision_is_proto2(const struct panel_channel *channel)
{
    return !channel->plinth_layout && (channel->hw_revision & 0xF0) == 0x20;
}

/* Depends on the flag set in the channel table and not on the revision, so the answer is the same
   before and after a revision is known. */
int hw_revision_is_plinth(const struct panel_channel *channel)
{
    return channel->plinth_layout != 0;
}

/* Maps the first column of the LED translation tables to a channel name. Codes 3 and 4 are valid
   only for the proto2 table and 5 and 6 only for the plinth table, while 2 names the same
   controller in both. Any other code, such as the 0xFF of an unused LED, gives NULL and so matches
   no channel. */
static const char *controller_name(int plinth, uint8_t code)
{
    switch (code) {
    case 2:
        return "panel_cypress_com";
    case 3:
        return plinth ? NULL : "panel_cypress_2_com";
    case 4:
        return plinth ? NULL : "panel_cypress_3_com";
    case 5:
        return plinth ? "panel_cypress_2_com" : NULL;
    case 6:
        return plinth ? "panel_cypress_3_com" : NULL;
    default:
        return NULL;
    }
}

/* Both pointers are tested before strcmp, which must not receive NULL; controller_name returns
   NULL for unused LEDs. A missing name counts as no match. */
static int is_named(const struct panel_channel *channel, const char *name)
{
    return name && channel->name && strcmp(channel->name, name) == 0;
}

/* Decides whether the translation table assigns this LED to this channel. In the proto2 table LED
   2 has code 3, so only panel_cypress_2_com accepts it; LED 66 has code 0xFF and no channel does. */
static int remap_names_channel(const struct panel_channel *channel, uint32_t led)
{
    int plinth = hw_revision_is_plinth(channel);
    const uint8_t (*table)[2] = plinth ? hbx_led_remap_table_plinth
                                       : hbx_led_remap_table_jex_proto2;

    /* The bound has to stay in front of the lookup: the && stops larger numbers before they index
       the 256-row table. */
    return led <= 255 && is_named(channel, controller_name(plinth, table[led][0]));
}

/* Both ends belong to the range, so a 0, 0 range still accepts the value 0. */
static int within_range(uint32_t value, uint32_t first, uint32_t last)
{
    return first <= value && value <= last;
}

/* Answers for one multi-byte channel whether it handles the value; the meaning of the value
   depends on the kind. For displays and sensors the value is ignored and only the channel's
   capability counts. */
static int multi_byte_accepts(const struct panel_channel *channel, uint32_t value, uint32_t kind)
{
    switch (kind) {
    case HBX_ROUTE_LED:
        /* These layouts scatter LED numbers over the controllers, so a first and last LED cannot
           describe them and the translation table decides instead. */
        if (hw_revision_is_proto2(channel) || hw_revision_is_plinth(channel))
            return remap_names_channel(channel, value);
        return within_range(value, channel->first_led, channel->last_led);
    case HBX_ROUTE_ANALOG:
        return within_range(value, channel->first_analog, channel->last_analog);
    case HBX_ROUTE_DISPLAY:
        return channel->has_displays != 0;
    case HBX_ROUTE_DIGIT:
        /* The bound protects the four-entry map and must be tested before it is indexed. A map
           entry of HBX_NOT_HERE means that another channel has to take the digit. */
        return channel->has_displays && value <= 3 && channel->digit_map[value] != HBX_NOT_HERE;
    case HBX_ROUTE_FONT_DIGIT:
        /* Same scheme as for the plain digits, but with a six-entry map, hence the limit of 5. */
        return channel->has_displays && value <= 5 &&
               channel->font_digit_map[value] != HBX_NOT_HERE;
    case HBX_ROUTE_SENSOR:
        return channel->has_sensors != 0;
    case HBX_ROUTE_SWITCH:
        return within_range(value, channel->first_switch, channel->last_switch);
    case HBX_ROUTE_LCD:
        /* The value selects the target: 0 wants the channel with the LCD, 1 the one with the test
           pattern. In the plinth table these are two different channels. */
        return (value == 0 && channel->has_lcd) || (value == 1 && channel->has_test_pattern);
    case HBX_ROUTE_AUDIO:
        /* On remapped layouts audio is tied to one controller by name. Elsewhere the LED range is
           used, and since the audio commands pass 0, they reach the channel that owns LED 0. */
        if (hw_revision_is_proto2(channel) || hw_revision_is_plinth(channel))
            return value <= 255 && is_named(channel, "panel_cypress_com");
        return within_range(value, channel->first_led, channel->last_led);
    default:
        return 0;
    }
}

/* Stores the id of the first channel that accepts the value, so the order of the channel array is
   significant. When none accepts it, channel_id keeps what it held before; a converter sees NULL
   from get_channel_config only if that earlier id names no channel. */
void set_channel_id_by_command_data(struct panel_conversion_context *context, uint32_t value,
                                    uint32_t kind)
{
    uint32_t i;

    if (!context)
        return;
    for (i = 0; i < context->channel_count; i++) {
        const struct panel_channel *channel = &context->channels[i];
        int accepts;

        /* A channel without a valid id cannot be addressed, so it must not win the search and hide
           a later one that can. */
        if (channel->channel_id == HBX_INVALID_CHANNEL_ID)
            continue;
        /* One-byte channels are told apart by the high bits of the number. Analog numbers have a
           mask of their own; every other kind is tested against the LED and switch mask. */
        if (channel->message_protocol == HBX_ONE_BYTE_PROTOCOL) {
            uint32_t mask = kind == HBX_ROUTE_ANALOG ? channel->analog_mask
                                                     : channel->led_switch_mask;

            /* All mask bits must be present. With panel_channels_q201b, LED 0x85 contains 0x80 and
               goes to mainboard_cypress_com, while 0x05 falls through to panel_cypress_com. A mask
               of 0 accepts everything, so a channel that has one must stand last in its array. */
            accepts = (value & mask) == mask;
        } else {
            accepts = multi_byte_accepts(channel, value, kind);
        }
        if (accepts) {
            context->channel_id = channel->channel_id;
            return;
        }
    }
}

/* Turns a global LED number into the controller's own index. It expects a channel that has
   accepted the LED: the plain case subtracts first_led without a range check, so LED 161 on the
   third W series channel becomes 0. An unused row of a translation table yields index 0. */
static uint8_t led_index(const struct panel_channel *channel, uint32_t led)
{
    if (hw_revision_is_proto2(channel))
        return led <= 255 ? hbx_led_remap_table_jex_proto2[led][1] : 0;
    if (hw_revision_is_plinth(channel))
        return led <= 255 ? hbx_led_remap_table_plinth[led][1] : 0;
    return (uint8_t)(led - channel->first_led);
}

/* ---- command conversion ------------------------------------------------------ */

/* Input: code byte, then parameter bytes 0 to 3, least significant first. */
#define P0 (in[1])
/* Bits 8 to 15 of the parameter. The macro refers to a variable named in, so it works only inside
   functions declared with COMMAND_FUNCTION or with the same argument name. */
#define P1 (in[2])
/* Bits 16 to 23 of the parameter; among the converters only the LED cycle command uses them. */
#define P2 (in[3])

/* Gives command converters the argument list the event converters also have, so one table type can
   hold both. A command returns the number of bytes written, 0 when it produces no message and -1
   when the room is too small. in_length is not examined, so the record has to contain every
   parameter byte its converter reads. */
#define COMMAND_FUNCTION(name)                                                             \
    static int32_t name(const struct hbx_data_converter *converter, const uint8_t *in,     \
                        uint32_t in_length, uint8_t *out, uint32_t *out_words,             \
                        uint32_t room, void *opaque)

/* Commands need the byte output and no word output. */
#define COMMAND_PROLOGUE(length)                                                           \
    struct panel_conversion_context *context = opaque;                                     \
    (void)converter;                                                                       \
    (void)in;                                                                              \
    (void)in_length;                                                                       \
    (void)context;                                                                         \
    if (!out || out_words)                                                                 \
        return 0;                                                                          \
    if (room < (length))                                                                   \
        return -1

/* The put functions do not check the room. The length given to COMMAND_PROLOGUE must therefore
   cover the longest message a converter can write, even if it often writes a shorter one. */
static int32_t put1(uint8_t *out, uint8_t a)
{
    out[0] = a;
    return 1;
}

static int32_t put2(uint8_t *out, uint8_t a, uint8_t b)
{
    out[0] = a;
    out[1] = b;
    return 2;
}

/* The return value is the byte count, which lets a converter write a message and report its length
   in one statement. */
static int32_t put3(uint8_t *out, uint8_t a, uint8_t b, uint8_t c)
{
    out[0] = a;
    out[1] = b;
    out[2] = c;
    return 3;
}

/* Selects between the two message formats: LED and switch numbers packed into a few bits, or an
   opcode followed by a controller-local index. */
static int one_byte(const struct panel_channel *channel)
{
    return channel->message_protocol == HBX_ONE_BYTE_PROTOCOL;
}

/* On a one-byte channel the whole message is 0x80 plus the low six bits, so LED 0x05 is sent as
   0x85. The higher bits only chose the channel and are dropped. On a multi-byte channel the
   message is 0x0E, the local index and a level of 0. */
COMMAND_FUNCTION(convert_cmd_led_off)
{
    struct panel_channel *channel;

    COMMAND_PROLOGUE(3);
    set_channel_id_by_command_data(context, P0, HBX_ROUTE_LED);
    /* The state is recorded before the channel is looked up, so it is kept even when no channel
       takes the LED and nothing is sent. The LED converters store 0 for off, 1 for on and 2 for
       blinking. */
    hbx_panel_dev_save_led_status(P0, 0);
    channel = get_channel_config(context);
    if (!channel)
        return 0;
    if (one_byte(channel))
        return put1(out, (uint8_t)(0x80 | (P0 & 0x3F)));
    return put3(out, 0x0E, led_index(channel, P0), 0);
}

/* Uses the same steps as switching off, but one-byte channels get 0x40 in the top bits: LED 0x05
   becomes 0x45. */
COMMAND_FUNCTION(convert_cmd_led_on)
{
    struct panel_channel *channel;

    COMMAND_PROLOGUE(3);
    set_channel_id_by_command_data(context, P0, HBX_ROUTE_LED);
    hbx_panel_dev_save_led_status(P0, 1);
    channel = get_channel_config(context);
    if (!channel)
        return 0;
    if (one_byte(channel))
        return put1(out, (uint8_t)(0x40 | (P0 & 0x3F)));
    /* A third byte of 0 is exactly the message that switches the LED off, so a missing level is
       raised to 1. */
    return put3(out, 0x0E, led_index(channel, P0), P1 ? P1 : 1);
}

/* Needs two bytes on one-byte channels, since both top-bit patterns used for on and off leave no
   room for a third state. */
COMMAND_FUNCTION(convert_cmd_led_blink)
{
    struct panel_channel *channel;

    COMMAND_PROLOGUE(3);
    set_channel_id_by_command_data(context, P0, HBX_ROUTE_LED);
    hbx_panel_dev_save_led_status(P0, 2);
    channel = get_channel_config(context);
    if (!channel)
        return 0;
    if (one_byte(channel))
        return put2(out, 0x04, (uint8_t)(P0 & 0x3F));
    /* The parameter comes before the LED index here, the reverse of the 0x0E message. For LED 10
       on the proto2 layout the index is 8, so P1 = 3 gives 04 03 08. */
    return put3(out, 0x04, P1, led_index(channel, P0));
}

/* Shares opcode 0x04 with the normal blink and marks the slow variant with bit 7 of the second
   byte: LED 5 gives 04 85. */
COMMAND_FUNCTION(convert_cmd_led_blink_slow)
{
    COMMAND_PROLOGUE(2);
    set_channel_id_by_command_data(context, P0, HBX_ROUTE_LED);
    return put2(out, 0x04, (uint8_t)(0x80 | (P0 & 0x3F)));
}

/* Commands the controllers do not take. */
COMMAND_FUNCTION(convert_cmd_nothing)
{
    (void)converter;
    (void)in;
    (void)in_length;
    (void)out;
    (void)out_words;
    (void)room;
    (void)opaque;
    /* Returning 0 means that no message was produced. The commands still have table entries, so
       their codes are recognised and simply yield nothing. */
    return 0;
}

/* Each ignored command keeps a name of its own, so the tables read uniformly and a single command
   can get a real converter without touching its table entry. */
#define convert_cmd_select_velocity_table convert_cmd_nothing
#define convert_cmd_set_mute convert_cmd_nothing
#define convert_cmd_dac_out convert_cmd_nothing
#define convert_cmd_set_atvalue convert_cmd_nothing
#define convert_cmd_get_atvalue convert_cmd_nothing
#define convert_cmd_beep convert_cmd_nothing
#define convert_cmd_switch_phantom convert_cmd_nothing
/* This one belongs to the system table; the other aliases in this group serve the user tables. */
#define convert_cmd_buzzer_enable convert_cmd_nothing

/* Routing uses the full number, because the high bits select a one-byte channel; only then is the
   number reduced to the controller's own. */
COMMAND_FUNCTION(convert_cmd_request_analog_value)
{
    struct panel_channel *channel;

    COMMAND_PROLOGUE(2);
    set_channel_id_by_command_data(context, P0, HBX_ROUTE_ANALOG);
    channel = get_channel_config(context);
    if (!channel)
        return 0;
    /* On the W series, input 14 goes to the channel that starts at 13, giving 09 01. The one-byte
       channels here all start at 0, so for them just the low six bits are sent. */
    return put2(out, 0x09, (uint8_t)((P0 & 0x3F) - channel->first_analog));
}

/* Addresses every channel at once in place of routing by number, and the message carries no LED
   number. */
COMMAND_FUNCTION(convert_cmd_all_led_off)
{
    COMMAND_PROLOGUE(1);
    /* The routing function tolerates a missing context, but this direct write needs its own check. */
    if (context)
        context->channel_id = HBX_ALL_CHANNELS;
    return put1(out, 0x03);
}

/* The reply is turned back into a global number by convert_evt_switch_status, so the subtraction
   here and the addition in switch_number must stay inverse to each other. */
COMMAND_FUNCTION(convert_cmd_request_switch_status)
{
    struct panel_channel *channel;

    COMMAND_PROLOGUE(2);
    set_channel_id_by_command_data(context, P0, HBX_ROUTE_SWITCH);
    channel = get_channel_config(context);
    if (!channel)
        return 0;
    /* Switch 10 on the W series belongs to the channel starting at 4 and is requested as 0A 06. */
    return put2(out, 0x0A, (uint8_t)((P0 & 0x3F) - channel->first_switch));
}

/* Multi-byte channels are chosen by their sensor flag alone. The low nibble matters only to
   one-byte masks, and being at most 15 it reaches a channel whose mask is 0. The high parameter
   byte is sent before the low one. */
COMMAND_FUNCTION(convert_cmd_disp_bar_led)
{
    COMMAND_PROLOGUE(3);
    set_channel_id_by_command_data(context, P1 & 0x0F, HBX_ROUTE_SENSOR);
    return put3(out, 0x0F, P1, P0);
}

/* Opcode 0x10 is also used by convert_cmd_set_led_behavior. On multi-byte boards the receiving
   channel gives it its meaning, so the route kinds of the two commands must not be exchanged. */
COMMAND_FUNCTION(convert_cmd_audio_control)
{
    COMMAND_PROLOGUE(2);
    set_channel_id_by_command_data(context, 0, HBX_ROUTE_AUDIO);
    return put2(out, 0x10, P0);
}

/* The second parameter byte holds the digit position in its top two bits and the character in the
   lower six. The position selects the channel, and on proto2 hardware it is then replaced by the
   position on that controller. */
COMMAND_FUNCTION(convert_cmd_7seg_character)
{
    struct panel_channel *channel;
    uint8_t character = P1;

    COMMAND_PROLOGUE(3);
    set_channel_id_by_command_data(context, (uint32_t)P1 >> 6, HBX_ROUTE_DIGIT);
    channel = get_channel_config(context);
    /* With P1 = 0x85 the position is 2 and the character 5. If digit_map[2] is 1, the byte sent is
       5 + 64, or 0x45. Other hardware gets P1 unchanged. */
    if (channel && hw_revision_is_proto2(channel))
        character = (uint8_t)((P1 & 0x3F) + 64 * channel->digit_map[P1 >> 6]);
    return put3(out, 0x05, character, P0);
}

/* A multi-byte channel accepts this if it has displays; the two low bits of P1 are compared only
   with one-byte masks. P1 itself is sent whole. */
COMMAND_FUNCTION(convert_cmd_volume_led)
{
    COMMAND_PROLOGUE(3);
    set_channel_id_by_command_data(context, P1 & 3, HBX_ROUTE_DISPLAY);
    return put3(out, 0x06, P1, P0);
}

/* Same bytes as the audio control command, but routed to the channel with sensors. */
COMMAND_FUNCTION(convert_cmd_set_led_behavior)
{
    COMMAND_PROLOGUE(2);
    set_channel_id_by_command_data(context, 0, HBX_ROUTE_SENSOR);
    return put2(out, 0x10, P0);
}

/* Follows the route of the audio control command, so the question goes to the same controller that
   receives the settings. */
COMMAND_FUNCTION(convert_cmd_request_audio_status)
{
    COMMAND_PROLOGUE(2);
    set_channel_id_by_command_data(context, 0, HBX_ROUTE_AUDIO);
    return put2(out, 0x11, P0);
}

/* Here the position takes the top three bits and the character the lower five. Proto2 hardware has
   a separate opcode, 0x20, and a translated position: P1 = 0x43 is position 2 with character 3,
   and a map entry of 1 turns it into 3 + 32, or 0x23. */
COMMAND_FUNCTION(convert_cmd_7seg_font)
{
    struct panel_channel *channel;

    COMMAND_PROLOGUE(3);
    set_channel_id_by_command_data(context, (uint32_t)P1 >> 5, HBX_ROUTE_FONT_DIGIT);
    channel = get_channel_config(context);
    /* A one-byte channel accepts positions 6 and 7 too; the map has six. */
    if (channel && hw_revision_is_proto2(channel) && (P1 >> 5) < 6)
        return put3(out, 0x20, (uint8_t)((P1 & 0x1F) + 32 * channel->font_digit_map[P1 >> 5]),
                    P0);
    /* Hardware without the position map gets the packed byte as it came, under opcode 0x0F, which
       is also the one for the bar LEDs. */
    return put3(out, 0x0F, P1, P0);
}

/* Like the other calibration commands, it passes 0 as a dummy value: multi-byte channels look only
   at has_sensors, and of the one-byte channels only one with a mask of 0 can accept it. */
COMMAND_FUNCTION(convert_cmd_start_sensor_calibration)
{
    COMMAND_PROLOGUE(1);
    set_channel_id_by_command_data(context, 0, HBX_ROUTE_SENSOR);
    return put1(out, 0x50);
}

COMMAND_FUNCTION(convert_cmd_sensor_calibration_param_request)
{
    COMMAND_PROLOGUE(2);
    set_channel_id_by_command_data(context, 0, HBX_ROUTE_SENSOR);
    return put2(out, 0x51, P0);
}

/* Writes just the two header bytes. The parameter block itself is not copied here; its fixed
   length is handed back through the context. convert_evt_sensor_calibration_param reports the same
   length for the opposite direction. */
COMMAND_FUNCTION(convert_cmd_set_sensor_calibration_param)
{
    COMMAND_PROLOGUE(2);
    set_channel_id_by_command_data(context, 0, HBX_ROUTE_SENSOR);
    if (context)
        context->payload_length = HBX_PANEL_CALIBRATION_PARAM_SIZE;
    return put2(out, 0x52, P0);
}

/* Does no routing, so the channel id in the context stays as the caller left it. That allows the
   converter to serve both the user table and the system table. */
COMMAND_FUNCTION(convert_cmd_start_shutdown_led)
{
    COMMAND_PROLOGUE(1);
    return put1(out, 0x18);
}

/* Bit 7 of P2 is a flag and the lower seven bits are the LED, so this command can reach only LEDs
   0 to 127. One-byte channels have no such message and get nothing. */
COMMAND_FUNCTION(convert_cmd_cycle_led)
{
    struct panel_channel *channel;

    COMMAND_PROLOGUE(4);
    set_channel_id_by_command_data(context, P2 & 0x7F, HBX_ROUTE_LED);
    channel = get_channel_config(context);
    if (!channel || one_byte(channel))
        return 0;
    out[0] = 0x21;
    /* The flag is carried over next to the translated index. On the plinth layout P2 = 0xA8 is LED
       40 with the flag; its index is 4, so 0x84 is sent. For LEDs up to 127 the index stays below
       128 and cannot run into the flag bit. */
    out[1] = (uint8_t)((P2 & 0x80) + led_index(channel, P2 & 0x7F));
    out[2] = P1;
    out[3] = P0;
    return 4;
}

/* The payload's first byte counts the bytes that follow it. */
COMMAND_FUNCTION(convert_cmd_draw_lcd)
{
    COMMAND_PROLOGUE(2);
    set_channel_id_by_command_data(context, P1, HBX_ROUTE_LCD);
    /* Without a payload the context fields stay untouched and only the header is produced. With
       one, a first byte of 16 means 16 bytes to send, starting at payload[1]; the count byte
       itself is skipped. */
    if (context && context->payload) {
        context->payload_skip = 1;
        context->payload_length = context->payload[0];
    }
    return put2(out, 0x22, P0);
}

/* Uses the LCD route as well, so P1 must be 1 to reach the channel with the test pattern. Unlike
   drawing, it takes no payload. */
COMMAND_FUNCTION(convert_cmd_draw_test_pattern)
{
    COMMAND_PROLOGUE(2);
    set_channel_id_by_command_data(context, P1, HBX_ROUTE_LCD);
    return put2(out, 0x23, P0);
}

/* The parameter byte is passed through unchanged. Completion is reported by an event of its own,
   separate from that of a full calibration. */
COMMAND_FUNCTION(convert_cmd_sensor_calibration_1line)
{
    COMMAND_PROLOGUE(2);
    set_channel_id_by_command_data(context, 0, HBX_ROUTE_SENSOR);
    return put2(out, 0x53, P0);
}

COMMAND_FUNCTION(convert_cmd_stop_sensor_calibration)
{
    COMMAND_PROLOGUE(1);
    set_channel_id_by_command_data(context, 0, HBX_ROUTE_SENSOR);
    return put1(out, 0x54);
}

/* P1 is given to the routing and also sent, but multi-byte channels with sensors accept any value,
   so there it does not influence the choice of channel. */
COMMAND_FUNCTION(convert_cmd_reset_sensor_smoother)
{
    COMMAND_PROLOGUE(3);
    set_channel_id_by_command_data(context, P1, HBX_ROUTE_SENSOR);
    return put3(out, 0x19, P1, P0);
}

/* System commands, sent by the panel module to a channel it chose. */
COMMAND_FUNCTION(convert_cmd_scan_enable)
{
    /* No routing takes place in this converter or the plain requests after it. The channel id must
       be set before the conversion and is left alone. */
    COMMAND_PROLOGUE(2);
    return put2(out, 0x00, P0);
}

COMMAND_FUNCTION(convert_cmd_request_fw_version)
{
    COMMAND_PROLOGUE(1);
    return put1(out, 0x0B);
}

COMMAND_FUNCTION(convert_cmd_request_hw_revision)
{
    COMMAND_PROLOGUE(1);
    return put1(out, 0x0C);
}

COMMAND_FUNCTION(convert_cmd_polling_request)
{
    COMMAND_PROLOGUE(1);
    return put1(out, 0x0D);
}

COMMAND_FUNCTION(convert_cmd_request_boot_mode)
{
    COMMAND_PROLOGUE(1);
    return put1(out, 0x07);
}

/* The single opcode in the sensor group whose low byte is suppressed; it belongs to system command
   10. */
#define SENSOR_PARAM1_OPCODE 0x43u

/* The record's parameter is the opcode; the first parameter setting takes
 * only the high byte. */
COMMAND_FUNCTION(convert_cmd_sensor_value)
{
    COMMAND_PROLOGUE(3);
    set_channel_id_by_command_data(context, 0, HBX_ROUTE_SENSOR);
    /* The opcode comes from the table entry, so one function serves seven commands. The value is
       sent high byte first: 0x1234 with command 8 gives 41 12 34, and with command 10 gives 43 12
       00. */
    return put3(out, (uint8_t)converter->parameter, P1,
                converter->parameter == SENSOR_PARAM1_OPCODE ? 0 : P0);
}

/* Ids are the command codes themselves, matched exactly. */
static const uint8_t command_ids[32] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
    16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31
};
/* An object and not a plain constant, because the converter tables store the addresses of ids and
   masks. All eight bits set means that the whole byte has to match. */
static const uint8_t exact_mask = 0xFF;

/* The code is an index into command_ids, so it must be below 32; a higher code needs a longer
   array first. The 1 is the number of id bytes, and the final 0 is a parameter these converters do
   not use. */
#define COMMAND(code, function) { &command_ids[code], &exact_mask, 1, function, 0 }
/* Stores the controller opcode as the entry's parameter, where convert_cmd_sensor_value picks it
   up. */
#define SENSOR_COMMAND(code, opcode) { &command_ids[code], &exact_mask, 1, convert_cmd_sensor_value, opcode }

/* The records every table shares, codes 1 to 20. */
#define COMMON_USER_COMMANDS                                                         \
    COMMAND(cmd_led_off_id, convert_cmd_led_off),                                    \
    COMMAND(cmd_led_on, convert_cmd_led_on),                                         \
    COMMAND(cmd_led_blink, convert_cmd_led_blink),                                   \
    COMMAND(cmd_led_blink_slow, convert_cmd_led_blink_slow),                         \
    COMMAND(cmd_select_velocity_table, convert_cmd_select_velocity_table),           \
    COMMAND(cmd_request_analog_value, convert_cmd_request_analog_value),             \
    COMMAND(cmd_set_mute, convert_cmd_set_mute),                                     \
    COMMAND(cmd_all_led_off, convert_cmd_all_led_off),                               \
    COMMAND(cmd_dac_out, convert_cmd_dac_out),                                       \
    COMMAND(cmd_set_atvalue, convert_cmd_set_atvalue),                               \
    COMMAND(cmd_get_atvalue, convert_cmd_get_atvalue),                               \
    COMMAND(cmd_request_switch_status, convert_cmd_request_switch_status),           \
    COMMAND(cmd_beep, convert_cmd_beep),                                             \
    COMMAND(cmd_switch_phantom, convert_cmd_switch_phantom),                         \
    COMMAND(cmd_disp_bar_led, convert_cmd_disp_bar_led),                             \
    COMMAND(cmd_audio_control, convert_cmd_audio_control),                           \
    COMMAND(cmd_7seg_character, convert_cmd_7seg_character),                         \
    COMMAND(cmd_volume_led, convert_cmd_volume_led),                                 \
    COMMAND(cmd_set_led_behavior, convert_cmd_set_led_behavior),                     \
    COMMAND(cmd_request_audio_event, convert_cmd_request_audio_status)

/* The size comes from the count constant, so constant and list have to change together. A constant
   that is too large leaves zeroed entries at the end, without id or function. */
const struct hbx_data_converter panel_user_cmd_converters[HBX_USER_CMD_COUNT] = {
    COMMON_USER_COMMANDS,
    COMMAND(cmd_start_shutdown_led, convert_cmd_start_shutdown_led),
    COMMAND(cmd_reset_sensor_smoother, convert_cmd_reset_sensor_smoother),
    COMMAND(cmd_disp_7seg_font, convert_cmd_7seg_font),
    COMMAND(cmd_cycle_led, convert_cmd_cycle_led),
    COMMAND(cmd_start_sensor_calibration, convert_cmd_start_sensor_calibration),
    COMMAND(cmd_sensor_calibration_param_request, convert_cmd_sensor_calibration_param_request),
    COMMAND(cmd_set_sensor_calibration_param, convert_cmd_set_sensor_calibration_param),
    COMMAND(cmd_sensor_calibration_1line, convert_cmd_sensor_calibration_1line),
    COMMAND(cmd_stop_sensor_calibration, convert_cmd_stop_sensor_calibration),
};

/* Compared with the standard table it adds the two drawing commands and leaves out resetting the
   smoother, calibrating a single line and stopping a calibration. */
const struct hbx_data_converter panel_user_cmd_converters_for_plinth[HBX_USER_CMD_PLINTH_COUNT] = {
    COMMON_USER_COMMANDS,
    COMMAND(cmd_start_shutdown_led, convert_cmd_start_shutdown_led),
    COMMAND(cmd_disp_7seg_font, convert_cmd_7seg_font),
    COMMAND(cmd_cycle_led, convert_cmd_cycle_led),
    COMMAND(cmd_draw_lcd, convert_cmd_draw_lcd),
    COMMAND(cmd_draw_test_pattern, convert_cmd_draw_test_pattern),
    COMMAND(cmd_start_sensor_calibration, convert_cmd_start_sensor_calibration),
    COMMAND(cmd_sensor_calibration_param_request, convert_cmd_sensor_calibration_param_request),
    COMMAND(cmd_set_sensor_calibration_param, convert_cmd_set_sensor_calibration_param),
};

/* These codes are a number space of their own and overlap those of the user tables, so a record
   has to be converted with the table of its kind. Codes 7 to 13 map in order to opcodes 0x40 to
   0x46. */
const struct hbx_data_converter panel_system_cmd_converters[HBX_SYSTEM_CMD_COUNT] = {
    COMMAND(1, convert_cmd_scan_enable),
    COMMAND(2, convert_cmd_request_fw_version),
    COMMAND(3, convert_cmd_request_hw_revision),
    COMMAND(4, convert_cmd_polling_request),
    COMMAND(5, convert_cmd_buzzer_enable),
    COMMAND(6, convert_cmd_request_boot_mode),
    SENSOR_COMMAND(7, 0x40),
    SENSOR_COMMAND(8, 0x41),
    SENSOR_COMMAND(9, 0x42),
    SENSOR_COMMAND(10, 0x43),
    SENSOR_COMMAND(11, 0x44),
    SENSOR_COMMAND(12, 0x45),
    SENSOR_COMMAND(13, 0x46),
    COMMAND(14, convert_cmd_start_shutdown_led),
};

/* ---- event conversion -------------------------------------------------------- */

#define EVENT_FUNCTION(name)                                                               \
    static int32_t name(const struct hbx_data_converter *converter, const uint8_t *in,     \
                        uint32_t in_length, uint8_t *out_bytes, uint32_t *out,             \
                        uint32_t room, void *opaque)

/*
 * Events need the word output and no byte output. A message longer than
 * the bytes delivered reports its length without reading them; the panel
 * module then keeps the bytes until the rest arrives.
 */
#define EVENT_PROLOGUE(length)                                                             \
    struct panel_conversion_context *context = opaque;                                     \
    (void)in;                                                                              \
    (void)context;                                                                         \
    if (!out || out_bytes || room < 2)                                                     \
        return 0;                                                                          \
    out[0] = converter->parameter;                                                         \
    out[1] = 0;                                                                            \
    if (in_length < (length))                                                              \
        return (length)

/* Rebuilds the global switch number from the six bits a controller sends, using the channel in the
   context. If that channel is unknown, the bare six bits are returned. The result always fits in
   eight bits. */
static uint32_t switch_number(struct panel_conversion_context *context, uint8_t byte,
                              int extended)
{
    struct panel_channel *channel = get_channel_config(context);
    uint32_t number = byte & 0x3F;

    if (!channel)
        return number;
    /* For mainboard_cypress_com of panel_channels_q201b, switch 5 becomes 0x85 in a normal message
       and 0x45 in an extended one. OR is enough because these masks do not use the low six bits. */
    if (one_byte(channel))
        return number | ((extended ? channel->ext_switch_mask : channel->led_switch_mask) & 0xFF);
    /* Multi-byte channels count from their first switch, so 5 from the second W series channel is
       global switch 9. The extended flag makes no difference here. */
    return (number + channel->first_switch) & 0xFF;
}

/* The top two bits of the byte only chose the table entry, which supplies on or off as the event
   code; the other six bits are the switch. */
EVENT_FUNCTION(convert_evt_switch)
{
    EVENT_PROLOGUE(1);
    out[1] = switch_number(context, in[0], 0);
    return 1;
}

/* The first byte is a pure opcode here, so the switch number comes from the second byte and is
   completed with the extended mask. */
EVENT_FUNCTION(convert_evt_switch_extended)
{
    EVENT_PROLOGUE(2);
    out[1] = switch_number(context, in[1], 1);
    return 2;
}

/* Reports movement without an encoder number, so the upper bytes of the data word stay 0. */
EVENT_FUNCTION(convert_evt_encoder_move)
{
    EVENT_PROLOGUE(2);
    /* Bit 7 gives the direction and the rest is the amount. 0x83 becomes 3, while 0x03 becomes
       0xFD, which is -3 as a signed byte. The final mask keeps an input of 0 at 0 instead of
       0x100. */
    out[1] = (in[1] & 0x80) ? (uint32_t)(in[1] & 0x7F) : (uint32_t)((0x100 - in[1]) & 0xFF);
    return 2;
}

/* The encoder number sits in the low nibble of the first byte and is local to its controller. From
   the third plinth channel, whose encoders start at 3, the bytes D1 05 give 4 * 256 + 5, or 0x405. */
EVENT_FUNCTION(convert_evt_encoder_value)
{
    struct panel_channel *channel;
    uint32_t encoder;

    EVENT_PROLOGUE(2);
    channel = get_channel_config(context);
    encoder = in[0] & 0x0F;
    if (channel && !one_byte(channel))
        encoder += channel->first_encoder;
    out[1] = encoder * 256 + in[1];
    return 2;
}

/* Packs the global input number into the upper half of the word and a value widened from 8 to 10
   bits into the lower half. From the second W series channel, C2 FF is input 5 at 1023, or
   0x000503FF. */
EVENT_FUNCTION(convert_evt_analog_value)
{
    struct panel_channel *channel;
    uint32_t input;
    uint32_t value;

    EVENT_PROLOGUE(2);
    channel = get_channel_config(context);
    input = in[0] & 0x3F;
    /* The same two numbering schemes as for switches: one-byte channels restore the bits of their
       mask, multi-byte channels add their first input. */
    if (channel && one_byte(channel))
        input |= channel->analog_mask;
    else if (channel)
        input += channel->first_analog;
    /* Adding 127 rounds the division to the nearest step, so 0 stays 0 and 255 becomes 1023. The
       centre is handled separately because the formula would turn 0x80 into 514 and a centred
       control would not report exactly 512. */
    value = in[1] == 0x80 ? 512 : ((uint32_t)in[1] * 1023 + 127) / 255;
    out[1] = input * 65536 + value;
    return 2;
}

/* Second byte as data word: audio events, one calibrated line, boot mode,
 * hardware revision. */
EVENT_FUNCTION(convert_evt_second_byte)
{
    EVENT_PROLOGUE(2);
    out[1] = in[1];
    return 2;
}

/* These messages differ only in the event code, which comes from the table entry, so one function
   can serve all of them. */
#define convert_evt_audio_event convert_evt_second_byte
#define convert_evt_sensor_calibration_finished_1line convert_evt_second_byte
#define convert_evt_notify_hw_revision convert_evt_second_byte
#define convert_evt_notify_boot_mode convert_evt_second_byte

/* Bit 8 of the data word tells whether the switch is pressed or not, based on either of the two
   top bits. From the second W series channel 0x45 gives 0x109 and 0x05 gives 0x009. switch_number
   never exceeds 0xFF, so the flag cannot collide with it. */
EVENT_FUNCTION(convert_evt_switch_status)
{
    EVENT_PROLOGUE(2);
    out[1] = switch_number(context, in[1], 0) + ((in[1] & 0xC0) ? 0x100 : 0);
    return 2;
}

/* The event code says everything; the data word keeps the 0 that the prologue stored. */
EVENT_FUNCTION(convert_evt_one_byte)
{
    EVENT_PROLOGUE(1);
    return 1;
}

#define convert_evt_sensor_calibration_finished convert_evt_one_byte
#define convert_evt_chip_was_reset convert_evt_one_byte
#define convert_evt_keyboard_active_sense convert_evt_one_byte

/* The two bytes are only the header. The length of the block after them goes into the context, and
   this is not reached while the second byte is still outstanding. */
EVENT_FUNCTION(convert_evt_sensor_calibration_param)
{
    EVENT_PROLOGUE(2);
    out[1] = in[1];
    if (context)
        context->payload_length = HBX_PANEL_CALIBRATION_PARAM_SIZE;
    return 2;
}

/* High byte first: 04 01 02 gives 0x0102. */
EVENT_FUNCTION(convert_evt_notify_fw_version)
{
    EVENT_PROLOGUE(3);
    out[1] = (uint32_t)in[1] * 256 + in[2];
    return 3;
}

/* The readings do not travel in the event word, which stays 0; they are stored one by one under
   the board number from the second byte. Each is a signed byte, so 0xFF is -1. The message length
   of 18 is two header bytes plus one byte per sensor and has to agree with HBX_SENSORS_PER_BOARD. */
EVENT_FUNCTION(convert_evt_sensor_ad_event)
{
    uint32_t sensor;

    EVENT_PROLOGUE(18);
    for (sensor = 0; sensor < HBX_SENSORS_PER_BOARD; sensor++)
        hbx_panel_dev_save_sensor_ad_value(in[1], sensor, (int8_t)in[2 + sensor]);
    return 18;
}

/* Carries half a board per message. Bit 4 of the second byte selects the upper half and the low
   nibble is the board, so 0x13 stores sensors 8 to 15 of board 3. */
EVENT_FUNCTION(convert_evt_sensor_ad_event_half)
{
    /* This runs before the prologue has compared the length, so it has to check for itself that
       the second byte was delivered. */
    uint32_t first = (in_length >= 2 && (in[1] & 0x10)) ? 8 : 0;
    uint32_t sensor;

    EVENT_PROLOGUE(10);
    for (sensor = 0; sensor < 8; sensor++)
        hbx_panel_dev_save_sensor_ad_value(in[1] & 0x0F, first + sensor, (int8_t)in[2 + sensor]);
    return 10;
}

/* Three bytes delivered alone are a keybed message with its contact time;
 * anything else is read as two-byte messages. */
EVENT_FUNCTION(convert_evt_keyboard)
{
    EVENT_PROLOGUE(2);
    /* In this form bit 4 of the first byte decides between on and off and overrides the code from
       the table entry. 10 2A 07 becomes a key-on event with the data 0x102A07. */
    if (in_length == 3) {
        out[0] = (in[0] & 0x10) ? HBX_EVT_KEY_ON : HBX_EVT_KEY_OFF;
        out[1] = (uint32_t)in[0] << 16 | (uint32_t)in[1] << 8 | in[2];
        return 3;
    }
    /* Bit 7 has already selected the on or off entry, so it is removed from the data: 3C 40 and BC
       40 both give 0x3C40 and differ only in their event code. */
    out[1] = (uint32_t)(in[0] & 0x7F) << 8 | in[1];
    return 2;
}

/* Under switch_mask only the top two bits count: 01 is on and 10 is off. The opcodes below 0x40
   have 00 there and so cannot be taken for a switch message. */
static const uint8_t switch_on_id = 0x40;
static const uint8_t switch_off_id = 0x80;
static const uint8_t switch_mask = 0xC0;
static const uint8_t switch_on_ext_id = 0x11;
static const uint8_t switch_off_ext_id = 0x10;
static const uint8_t encoder_move_id = 0x03;
/* Also serves as its own mask in the table, so a byte matches when bits 7, 6 and 4 are set and the
   low nibble is free for the encoder number. */
static const uint8_t encoder_value_id = 0xD0;
static const uint8_t analog_value_id = 0xC0;
static const uint8_t audio_event_id = 0x08;
static const uint8_t switch_status_id = 0x12;
static const uint8_t sensor_calibration_finished_1line = 0x3D;
static const uint8_t sensor_calibration_finished = 0x3E;
static const uint8_t sensor_calibration_param = 0x3F;
static const uint8_t fw_version_id = 0x04;
static const uint8_t hw_revision_id = 0x05;
static const uint8_t chip_reset_id = 0x0D;
static const uint8_t boot_mode_id = 0x07;
static const uint8_t sensor_ad_event_id = 0x20;
static const uint8_t sensor_ad_event_id_half = 0x21;
static const uint8_t keyboard_active_sense = 0xFE;
static const uint8_t keyboard_on_id = 0x00;
static const uint8_t keyboard_off_id = 0x80;
/* The keybed stream is split by bit 7 alone, which leaves seven bits of the first byte for data. */
static const uint8_t keyboard_mask = 0x80;

/* Takes the addresses of id and mask, so both must be objects with static storage. The 1 is the
   number of id bytes to compare, and the code becomes the first output word unless the converter
   replaces it. */
#define EVENT(id, mask, function, code) { &(id), &(mask), 1, function, code }

/* The order matters: a byte such as 0xD3 satisfies both the encoder value entry and the broader
   analog entry, so the encoder entry has to be tried first. */
const struct hbx_data_converter panel_user_evt_converters[HBX_USER_EVT_COUNT] = {
    EVENT(switch_on_id, switch_mask, convert_evt_switch, HBX_EVT_SWITCH_ON),
    EVENT(switch_off_id, switch_mask, convert_evt_switch, HBX_EVT_SWITCH_OFF),
    EVENT(switch_on_ext_id, exact_mask, convert_evt_switch_extended, HBX_EVT_SWITCH_ON),
    EVENT(switch_off_ext_id, exact_mask, convert_evt_switch_extended, HBX_EVT_SWITCH_OFF),
    EVENT(encoder_move_id, exact_mask, convert_evt_encoder_move, HBX_EVT_ENCODER),
    EVENT(encoder_value_id, encoder_value_id, convert_evt_encoder_value, HBX_EVT_ENCODER),
    EVENT(analog_value_id, analog_value_id, convert_evt_analog_value, HBX_EVT_ANALOG_VALUE),
    EVENT(audio_event_id, exact_mask, convert_evt_audio_event, HBX_EVT_AUDIO_EVENT),
    EVENT(switch_status_id, exact_mask, convert_evt_switch_status, HBX_EVT_SWITCH_STATUS),
    EVENT(sensor_calibration_finished_1line, exact_mask,
          convert_evt_sensor_calibration_finished_1line,
          HBX_EVT_SENSOR_CALIBRATION_FINISHED_1LINE),
    EVENT(sensor_calibration_finished, exact_mask, convert_evt_sensor_calibration_finished,
          HBX_EVT_SENSOR_CALIBRATION_FINISHED),
    EVENT(sensor_calibration_param, exact_mask, convert_evt_sensor_calibration_param,
          HBX_EVT_SENSOR_CALIBRATION_PARAM),
};

/* The codes 1 to 6 are local to this table and are not HBX_EVT values. No first byte that matches
   here also matches an entry of the user event table. */
const struct hbx_data_converter panel_system_evt_converters[HBX_SYSTEM_EVT_COUNT] = {
    EVENT(fw_version_id, exact_mask, convert_evt_notify_fw_version, 1),
    EVENT(hw_revision_id, exact_mask, convert_evt_notify_hw_revision, 2),
    EVENT(chip_reset_id, exact_mask, convert_evt_chip_was_reset, 3),
    EVENT(boot_mode_id, exact_mask, convert_evt_notify_boot_mode, 4),
    EVENT(sensor_ad_event_id, exact_mask, convert_evt_sensor_ad_event, 5),
    EVENT(sensor_ad_event_id_half, exact_mask, convert_evt_sensor_ad_event_half, 6),
};

/* 0xFE also has bit 7 set and would pass as a key-off message, so the active sense entry must stay
   ahead of the others. */
const struct hbx_data_converter keyboard_evt_converters[HBX_KEYBOARD_EVT_COUNT] = {
    EVENT(keyboard_active_sense, exact_mask, convert_evt_keyboard_active_sense, HBX_EVT_NONE),
    EVENT(keyboard_on_id, keyboard_mask, convert_evt_keyboard, HBX_EVT_KEY_ON),
    EVENT(keyboard_off_id, keyboard_mask, convert_evt_keyboard, HBX_EVT_KEY_OFF),
};

/* ---- panel channels ------------------------------------------------------------- */

#define NO HBX_NO_RANGE
#define ONE HBX_ONE_BYTE_PROTOCOL
#define MULTI HBX_MULTI_BYTE_PROTOCOL

/* name, scan mode, masks, plinth, protocol, ranges, displays, sensors, LCD, test pattern */
#define CHANNEL(name, scan, led_switch, ext_switch, analog, plinth, protocol, led0, led1, sw0, sw1, \
                an0, an1, enc0, enc1, displays, sensors, lcd, pattern)                             \
    { name, scan, led_switch, ext_switch, analog, 0, 0, 0, plinth, protocol,                    \
      led0, led1, sw0, sw1, an0, an1, enc0, enc1, displays, sensors, lcd, pattern,              \
      { 0, 0, 0, 0 }, { 0, 0, 0, 0, 0, 0 } }

/* The channel with mask 0x80 comes first and the catch-all with mask 0 last; in the opposite order
   the catch-all would take every LED. The array is writable because ids and revisions start at 0
   and are not part of the initialiser's arguments. */
struct panel_channel panel_channels_q201b[2] = {
    CHANNEL("mainboard_cypress_com", 1, 0x80, 0x40, 0x80, 0, ONE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
    CHANNEL("panel_cypress_com", 1, 0, 0x40, 0, 0, ONE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
};

/* For analog inputs 0x45 goes to the first channel, 0x85 to the second and 0x05 to the third,
   whose mask is 0. */
struct panel_channel panel_channels_q202b[3] = {
    CHANNEL("panel_cypress_com", 3, 0x80, 0xC0, 0x40, 0, ONE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
    CHANNEL("mainboard_cypress_com", 3, 0x100, 0x140, 0x80, 0, ONE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
    CHANNEL("panel_cypress_2_com", 3, 0, 0x40, 0, 0, ONE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
};

struct panel_channel panel_channels_q203b[2] = {
    CHANNEL("irq_event_com", 1, 0x80, 0, 0x80, 0, ONE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
    CHANNEL("panel_cypress_com", 1, 0, 0x40, 0, 0, ONE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
};

/* The ranges continue from channel to channel without overlap: LEDs 0 to 1, 2 to 160 and 161 to
   232. Keep it that way, since the first match wins and the local index is counted from the start
   of the range. The LED ranges apply until a channel's revision marks it as proto2; then the
   translation table takes over. */
#define W_SERIES_CHANNELS                                                                          \
    CHANNEL("panel_cypress_com", 1, 0, 0x40, 0, 0, MULTI, 0, 1, 0, 3, 0, 2, 0, 0, 0, 0, 0, 0),      \
    CHANNEL("panel_cypress_2_com", 1, 0, 0x40, 0, 0, MULTI, 2, 160, 4, 42, 3, 12, 0, 0, 1, 0, 0, 0), \
    CHANNEL("panel_cypress_3_com", 1, 0, 0x40, 0, 0, MULTI, 161, 232, NO, NO, 13, 21, 0, 0, 0, 1, 0, 0)

struct panel_channel panel_channels_w_series[3] = { W_SERIES_CHANNELS };
struct panel_channel panel_channels_jex_combo[3] = { W_SERIES_CHANNELS };

/* Equal to the first W series channel. With no second controller, LEDs above 1 and switches above
   3 find no channel while the ranges are in use. */
struct panel_channel panel_channels_tinsa[1] = {
    CHANNEL("panel_cypress_com", 1, 0, 0x40, 0, 0, MULTI, 0, 1, 0, 3, 0, 2, 0, 0, 0, 0, 0, 0),
};

/* The plinth flag sends LED routing through the translation table, so the LED ranges here do not
   decide it. They agree with the table for LEDs 0 to 88; LEDs 89 to 91 belong to the first channel
   although it has no LED range. Switch, analog and encoder numbers still depend on the ranges. */
struct panel_channel panel_channels_plinth[3] = {
    CHANNEL("panel_cypress_com", 1, 0, 0x40, 0, 1, MULTI, NO, NO, NO, NO, 0, 2, NO, NO, 0, 0, 0, 0),
    CHANNEL("panel_cypress_2_com", 1, 0, 0x40, 0, 1, MULTI, 0, 35, 0, 16, 3, 8, 0, 2, 0, 0, 1, 0),
    CHANNEL("panel_cypress_3_com", 1, 0, 0x40, 0, 1, MULTI, 36, 88, 17, 31, NO, NO, 3, 7, 0, 0, 0, 1),
};

/* ---- panel configurations ------------------------------------------------------- */

/* Carried for the keybed; the panel module does not send them. */
const uint8_t keyboard_com_check_sequence[2] = { 0xF4, 0x00 };
/* The configuration macro passes a fixed length of 4 for whichever init sequence it is given, so
   every alternative must be exactly four bytes long. */
const uint8_t keyboard_init_sequence[4] = { 0x91, 0x13, 0x80, 0xFF };
const uint8_t keyboard_Fatar76_init_sequence[4] = { 0x96, 0x11, 0x80, 0xFF };
const uint8_t keyboard_Fatar88_init_sequence[4] = { 0x97, 0x13, 0x80, 0xFF };

/* The channel count is taken with sizeof, so the argument must be the array itself; a pointer
   would give a wrong count. System commands and all event tables are the same for every variant,
   and only the user command table can be chosen. */
#define PANEL_DEV_CONFIG(channels, user_commands, user_command_count, aux_scanner, init_sequence) \
    { channels, sizeof(channels) / sizeof(channels[0]),                                          \
      user_commands, user_command_count,                                                         \
      panel_system_cmd_converters, HBX_SYSTEM_CMD_COUNT,                                         \
      panel_user_evt_converters, HBX_USER_EVT_COUNT,                                             \
      panel_system_evt_converters, HBX_SYSTEM_EVT_COUNT,                                         \
      keyboard_evt_converters, HBX_KEYBOARD_EVT_COUNT,                                           \
      256, 1, 1, "zt_panel", aux_scanner, "cypress_cs", "keyboard_cs", "keyboard_scan",          \
      keyboard_com_check_sequence, 2, init_sequence, 4 }

struct panel_dev_config panel_dev_config_q201b = PANEL_DEV_CONFIG(
    panel_channels_q201b, panel_user_cmd_converters, HBX_USER_CMD_COUNT, NULL,
    keyboard_init_sequence);
struct panel_dev_config panel_dev_config_q202b = PANEL_DEV_CONFIG(
    panel_channels_q202b, panel_user_cmd_converters, HBX_USER_CMD_COUNT, NULL,
    keyboard_init_sequence);
/* Differs from the two configurations before it by naming an auxiliary scanner where they pass
   NULL. */
struct panel_dev_config panel_dev_config_q203b = PANEL_DEV_CONFIG(
    panel_channels_q203b, panel_user_cmd_converters, HBX_USER_CMD_COUNT, "irq_event_gpio",
    keyboard_init_sequence);
/* Uses the same channel array as panel_dev_config_q202b and differs in the init sequence. The
   array is shared and not copied, so a change to a channel is visible through both configurations. */
struct panel_dev_config panel_dev_config_q204b = PANEL_DEV_CONFIG(
    panel_channels_q202b, panel_user_cmd_converters, HBX_USER_CMD_COUNT, NULL,
    keyboard_Fatar76_init_sequence);
/* Stands to panel_dev_config_q203b as the previous one does to q202b: shared channels, a different
   init sequence. */
struct panel_dev_config panel_dev_config_q205b = PANEL_DEV_CONFIG(
    panel_channels_q203b, panel_user_cmd_converters, HBX_USER_CMD_COUNT, "irq_event_gpio",
    keyboard_Fatar88_init_sequence);
struct panel_dev_config panel_dev_config_w_series = PANEL_DEV_CONFIG(
    panel_channels_w_series, panel_user_cmd_converters, HBX_USER_CMD_COUNT, "irq_event_gpio",
    keyboard_init_sequence);
struct panel_dev_config panel_dev_config_tinsa = PANEL_DEV_CONFIG(
    panel_channels_tinsa, panel_user_cmd_converters, HBX_USER_CMD_COUNT, "irq_event_gpio",
    keyboard_init_sequence);
struct panel_dev_config panel_dev_config_jex_combo = PANEL_DEV_CONFIG(
    panel_channels_w_series, panel_user_cmd_converters, HBX_USER_CMD_COUNT, "irq_event_gpio",
    keyboard_init_sequence);
/* The table and its count are separate arguments and must be exchanged together, because the
   plinth table does not have the same number of entries as the standard one. */
struct panel_dev_config panel_dev_config_plinth = PANEL_DEV_CONFIG(
    panel_channels_plinth, panel_user_cmd_converters_for_plinth, HBX_USER_CMD_PLINTH_COUNT,
    "irq_event_gpio", keyboard_init_sequence);

/* ---- LED translation tables -------------------------------------------------------- */

/* Per LED number: controller code, then the LED's index on that controller. */
const uint8_t hbx_led_remap_table_jex_proto2[HBX_LED_COUNT][2] = {
    { 0x02,   0 }, { 0x02,   1 }, { 0x03,   0 }, { 0x03,   1 }, { 0x03,   2 }, { 0x03,   3 }, { 0x03,   4 }, { 0x03,   5 },
    { 0x03,   6 }, { 0x03,   7 }, { 0x03,   8 }, { 0x03,   9 }, { 0x03,  10 }, { 0x03,  11 }, { 0x03,  12 }, { 0x03,  13 },
    { 0x03,  14 }, { 0x03,  15 }, { 0x03,  16 }, { 0x03,  17 }, { 0x03,  18 }, { 0x03,  19 }, { 0x03,  20 }, { 0x03,  21 },
    { 0x03,  22 }, { 0x03,  23 }, { 0x03,  24 }, { 0x03,  25 }, { 0x03,  26 }, { 0x03,  27 }, { 0x03,  28 }, { 0x03,  29 },
    { 0x03,  30 }, { 0x03,  31 }, { 0x03,  32 }, { 0x03,  33 }, { 0x03,  34 }, { 0x03,  35 }, { 0x03,  36 }, { 0x03,  37 },
    { 0x03,  38 }, { 0x03,  39 }, { 0x03,  40 }, { 0x03,  41 }, { 0x03,  42 }, { 0x03,  43 }, { 0x03,  44 }, { 0x03,  45 },
    { 0x03,  46 }, { 0x03,  47 }, { 0x03,  48 }, { 0x03,  49 }, { 0x03,  50 }, { 0x03,  51 }, { 0x03,  52 }, { 0x03,  53 },
    { 0x03,  54 }, { 0x03,  55 }, { 0x03,  56 }, { 0x03,  57 }, { 0x03,  58 }, { 0x03,  59 }, { 0x03,  60 }, { 0x03,  61 },
    { 0x03,  62 }, { 0x03,  63 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0x03,  66 }, { 0x03,  67 }, { 0x03,  68 }, { 0x03,  69 },
    { 0x03,  70 }, { 0x03,  71 }, { 0x03,  72 }, { 0x03,  73 }, { 0x03,  74 }, { 0x03,  75 }, { 0x03,  76 }, { 0x03,  77 },
    { 0x03,  78 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0x03,  81 }, { 0x03,  82 }, { 0x03,  83 }, { 0x03,  84 }, { 0x03,  85 },
    { 0x03,  86 }, { 0x03,  87 }, { 0x03,  88 }, { 0x03,  89 }, { 0x03,  90 }, { 0x03,  91 }, { 0x03,  92 }, { 0x03,  93 },
    { 0xFF,   0 }, { 0xFF,   0 }, { 0x03,  96 }, { 0x03,  97 }, { 0x03,  98 }, { 0x03,  99 }, { 0x03, 100 }, { 0x03, 101 },
    { 0x03, 102 }, { 0x03, 103 }, { 0x03, 104 }, { 0x03, 105 }, { 0x03, 106 }, { 0x03, 107 }, { 0x03, 108 }, { 0xFF,   0 },
    { 0xFF,   0 }, { 0x04,  72 }, { 0x04,  73 }, { 0x04,  74 }, { 0x04,  75 }, { 0x04,  76 }, { 0x04,  77 }, { 0x04,  78 },
    { 0x04,  79 }, { 0x04,  80 }, { 0x04,  81 }, { 0x04,  82 }, { 0x04,  83 }, { 0x04,  84 }, { 0x04,  85 }, { 0x04,  86 },
    { 0x04,  87 }, { 0x04,  88 }, { 0x04,  89 }, { 0x04,  90 }, { 0x04,  91 }, { 0x04,  92 }, { 0x04,  93 }, { 0x04,  94 },
    { 0x04,  95 }, { 0x03, 135 }, { 0x03, 136 }, { 0x03, 137 }, { 0x03, 138 }, { 0x03, 139 }, { 0x03, 140 }, { 0x03, 141 },
    { 0x03, 142 }, { 0x03, 143 }, { 0x03, 144 }, { 0x03, 145 }, { 0x03, 146 }, { 0x03, 147 }, { 0x03, 148 }, { 0x03, 149 },
    { 0x03, 150 }, { 0x03, 151 }, { 0x03, 152 }, { 0x03, 153 }, { 0x03, 154 }, { 0x03, 155 }, { 0x03, 156 }, { 0x03, 157 },
    { 0x03, 158 }, { 0x04,   0 }, { 0x04,   1 }, { 0x04,   2 }, { 0x04,   3 }, { 0x04,   4 }, { 0x04,   5 }, { 0x04,   6 },
    { 0x04,   7 }, { 0x04,   8 }, { 0x04,   9 }, { 0x04,  10 }, { 0x04,  11 }, { 0x04,  12 }, { 0x04,  13 }, { 0x04,  14 },
    { 0x04,  15 }, { 0x04,  16 }, { 0x04,  17 }, { 0x04,  18 }, { 0x04,  19 }, { 0x04,  20 }, { 0x04,  21 }, { 0x04,  22 },
    { 0x04,  23 }, { 0x04,  24 }, { 0x04,  25 }, { 0x04,  26 }, { 0x04,  27 }, { 0x04,  28 }, { 0x04,  29 }, { 0x04,  30 },
    { 0x04,  31 }, { 0x04,  32 }, { 0x04,  33 }, { 0x04,  34 }, { 0x04,  35 }, { 0x04,  36 }, { 0x04,  37 }, { 0x04,  38 },
    { 0x04,  39 }, { 0x04,  40 }, { 0x04,  41 }, { 0x04,  42 }, { 0x04,  43 }, { 0x04,  44 }, { 0x04,  45 }, { 0x04,  46 },
    { 0x04,  47 }, { 0x04,  48 }, { 0x04,  49 }, { 0x04,  50 }, { 0x04,  51 }, { 0x04,  52 }, { 0x04,  53 }, { 0x04,  54 },
    { 0x04,  55 }, { 0x04,  56 }, { 0x04,  57 }, { 0x04,  58 }, { 0x04,  59 }, { 0x04,  60 }, { 0x04,  61 }, { 0x04,  62 },
    { 0x04,  63 }, { 0x04,  64 }, { 0x04,  65 }, { 0x04,  66 }, { 0x04,  67 }, { 0x04,  68 }, { 0x04,  69 }, { 0x04,  70 },
    { 0x04,  71 }, { 0x03, 159 }, { 0x02,   2 }, { 0x02,   3 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 },
    { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 },
    { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 },
};

/* LEDs 92 and above are unused here. Their code 0xFF has no controller name, so
   remap_names_channel rejects them for every channel, and the index 0 beside it is only a filler. */
const uint8_t hbx_led_remap_table_plinth[HBX_LED_COUNT][2] = {
    { 0x05,   0 }, { 0x05,   1 }, { 0x05,   2 }, { 0x05,   3 }, { 0x05,   4 }, { 0x05,   5 }, { 0x05,   6 }, { 0x05,   7 },
    { 0x05,   8 }, { 0x05,   9 }, { 0x05,  10 }, { 0x05,  11 }, { 0x05,  12 }, { 0x05,  13 }, { 0x05,  14 }, { 0x05,  15 },
    { 0x05,  16 }, { 0x05,  17 }, { 0x05,  18 }, { 0x05,  19 }, { 0x05,  20 }, { 0x05,  21 }, { 0x05,  22 }, { 0x05,  23 },
    { 0x05,  24 }, { 0x05,  25 }, { 0x05,  26 }, { 0x05,  27 }, { 0x05,  28 }, { 0x05,  29 }, { 0x05,  30 }, { 0x05,  31 },
    { 0x05,  32 }, { 0x05,  33 }, { 0x05,  34 }, { 0x05,  35 }, { 0x06,   0 }, { 0x06,   1 }, { 0x06,   2 }, { 0x06,   3 },
    { 0x06,   4 }, { 0x06,   5 }, { 0x06,   6 }, { 0x06,   7 }, { 0x06,   8 }, { 0x06,   9 }, { 0x06,  10 }, { 0x06,  11 },
    { 0x06,  12 }, { 0x06,  13 }, { 0x06,  14 }, { 0x06,  15 }, { 0x06,  16 }, { 0x06,  17 }, { 0x06,  18 }, { 0x06,  19 },
    { 0x06,  20 }, { 0x06,  21 }, { 0x06,  22 }, { 0x06,  23 }, { 0x06,  24 }, { 0x06,  25 }, { 0x06,  26 }, { 0x06,  27 },
    { 0x06,  28 }, { 0x06,  29 }, { 0x06,  30 }, { 0x06,  31 }, { 0x06,  32 }, { 0x06,  33 }, { 0x06,  34 }, { 0x06,  35 },
    { 0x06,  36 }, { 0x06,  37 }, { 0x06,  38 }, { 0x06,  39 }, { 0x06,  40 }, { 0x06,  41 }, { 0x06,  42 }, { 0x06,  43 },
    { 0x06,  44 }, { 0x06,  45 }, { 0x06,  46 }, { 0x06,  47 }, { 0x06,  48 }, { 0x06,  49 }, { 0x06,  50 }, { 0x06,  51 },
    { 0x06,  52 }, { 0x02,   1 }, { 0x02,   2 }, { 0x02,   3 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 },
    { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 },
    { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 },
    { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 },
    { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 },
    { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 },
    { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 },
    { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 },
    { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 },
    { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 },
    { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 },
    { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 },
    { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 },
    { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 },
    { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 },
    { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 },
    { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 },
    { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 },
    { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 },
    { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 },
    { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 }, { 0xFF,   0 },
};
