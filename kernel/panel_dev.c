/*
 * Panel device module: command records in, controller messages out;
 * controller and keybed bytes in, event records out.
 *
 * This file holds the module's logic and builds both into the kernel module
 * and into the user-space harness; panel_dev_module.c adds the character
 * device, the class and the attributes of a kernel build.
 */
#include "hbx_os.h"
#include "hbx_framework.h"
#include "hbx_panel_dev.h"
#include "hbx_panel_records.h"

/* Room for the bytes a converter makes from one command record. A payload from the caller's buffer
   is appended after them. */
#define HBX_COMMAND_ROOM 4u
/* Limit for converted bytes and payload together: 4 + 66 passes, 4 + 67 is refused. */
#define HBX_MAX_CONTROLLER_MESSAGE 70u
/* Bounds the retries of channel_write_all. With at least 2 ms between calls, a channel that takes
   nothing holds the caller for about two seconds or longer. */
#define HBX_WRITE_CALLS 1000
#define HBX_KEYBED_RESET_GPIO 65u
#define HBX_KEYBED_RESET_LABEL "hbx_stmicro_icp_reset_line4"
/* Lies above the states 0 to 2 that restore_led_status_locked replays, so a position never set is
   left alone. */
#define HBX_LED_UNKNOWN 0xFFu

/* Codes fed to the system command converters. Codes 7 to 13 are also in use: store_sensor_setting
   computes them from the setting's index. */
enum {
    SYS_CMD_SCAN_ENABLE = 1,
    SYS_CMD_REQUEST_FW_VERSION = 2,
    SYS_CMD_REQUEST_HW_REVISION = 3,
    SYS_CMD_SHUTDOWN_LED = 14
};

/* Values the system event converters are expected to leave in the first output word;
   handle_sys_event_locked acts on them. */
enum {
    SYS_EVT_FW_VERSION = 1,
    SYS_EVT_HW_REVISION = 2,
    SYS_EVT_CONTROLLER_RESET = 3
};

/* An entry is in the free list or in the queue, both linked through next, or is held by a reader
   between event_take and its release or return. */
struct panel_event_entry {
    uint32_t code;
    uint32_t data;
    struct panel_event_entry *next;
};

/* State shared by device calls, attributes and framework callbacks. The config pointer is changed
   under config_rwsem, the input buffer is used under input_mutex, and the pool, both lists and the
   queued count belong to evt_fifo_mutex. */
static struct {
    struct panel_dev_config *config;
    uint8_t led_status[HBX_LED_COUNT];
    uint8_t scan_enabled;
    uint8_t keyboard_scan_enabled;
    uint8_t *input_buffer;
    struct hbx_broadcast_event_client *client;
    uint8_t sensor_settings[HBX_SENSOR_SETTINGS][2];
    int8_t sensor_ad[HBX_SENSOR_BOARDS][HBX_SENSORS_PER_BOARD];
    struct panel_event_entry *pool;
    struct panel_event_entry *free_list;
    struct panel_event_entry *fifo_head;
    struct panel_event_entry *fifo_tail;
    uint32_t queued;
} panel_dev;

/*
 * config_rwsem keeps the configuration alive while a call uses it; only
 * installing and withdrawing it write. config_change_mutex orders those two.
 * input_mutex serialises writers of the shared input buffer (the main
 * program and the update installer write at the same time).
 */
static DECLARE_RWSEM(config_rwsem);
static DEFINE_MUTEX(config_change_mutex);
static DEFINE_MUTEX(input_mutex);
/* Taken inside config_rwsem by readers and data callbacks, and held just for list work, not during
   a copy to user space. */
static DEFINE_MUTEX(evt_fifo_mutex);

static int32_t hbx_panel_dev_on_data(struct hbx_data_processor *processor, int32_t channel_id,
                                     const uint8_t *bytes, uint32_t length, uint32_t *partial);
static int32_t hbx_panel_dev_on_keyboard_data(struct hbx_data_processor *processor,
                                              int32_t channel_id, const uint8_t *bytes,
                                              uint32_t length, uint32_t *partial);
static int32_t hbx_panel_dev_restore_panels_status(int32_t channel_id);

static struct hbx_data_processor panels_data_processor = { hbx_panel_dev_on_data, { 0, 0, 0 } };
static struct hbx_data_processor keyboard_data_processor = { hbx_panel_dev_on_keyboard_data,
                                                             { 0, 0, 0 } };

/* ---- event pool ---------------------------------------------------------- */

static void event_pool_reset(struct panel_event_entry *pool, uint32_t size)
{
    /* Replaces the pool without freeing the old one, which stays the caller's job. Passing NULL
       leaves both lists empty, so later events find no entry and are dropped. */
    uint32_t i;

    mutex_lock(&evt_fifo_mutex);
    panel_dev.pool = pool;
    panel_dev.free_list = NULL;
    panel_dev.fifo_head = NULL;
    panel_dev.fifo_tail = NULL;
    panel_dev.queued = 0;
    for (i = 0; pool && i < size; i++) {
        /* Each entry is pushed at the front, so a pool of three is handed out in the order 2, 1,
           0. */
        pool[i].next = panel_dev.free_list;
        panel_dev.free_list = &pool[i];
    }
    mutex_unlock(&evt_fifo_mutex);
}

/* Counts free entries but stops at wanted, so the result equals wanted exactly when there are
   enough. The caller holds evt_fifo_mutex. */
static uint32_t event_pool_free_locked(uint32_t wanted)
{
    struct panel_event_entry *entry = panel_dev.free_list;
    uint32_t count = 0;

    while (entry && count < wanted) {
        count++;
        entry = entry->next;
    }
    return count;
}

/* The caller holds evt_fifo_mutex and has made sure that an entry is free, as the head of the free
   list is used without a test. */
static void event_append_locked(uint32_t code, uint32_t data)
{
    struct panel_event_entry *entry = panel_dev.free_list;

    panel_dev.free_list = entry->next;
    entry->code = code;
    entry->data = data;
    entry->next = NULL;
    if (panel_dev.fifo_tail)
        panel_dev.fifo_tail->next = entry;
    else
        panel_dev.fifo_head = entry;
    panel_dev.fifo_tail = entry;
    panel_dev.queued++;
}

/*
 * Queues an event and its payload as payload_length / 8 further records.
 * Readers take the records after the event as its payload, so the event
 * and its payload go in together or not at all.
 */
static void event_queue(uint32_t code, uint32_t data, int with_head, const uint8_t *payload,
                        uint32_t payload_length)
{
    /* Bytes beyond a multiple of 8 are dropped: 64 bytes become 8 records, 20 bytes become 2. */
    uint32_t records = payload_length / HBX_PANEL_RECORD_SIZE;
    uint32_t needed = records + (with_head ? 1u : 0u);
    uint32_t i;

    if (needed == 0)
        return;
    mutex_lock(&evt_fifo_mutex);
    /* When the pool runs short the new event is lost and those already queued stay. The check and
       the appends share one lock, so no other producer can use up the counted entries in between. */
    if (event_pool_free_locked(needed) == needed) {
        if (with_head)
            event_append_locked(code, data);
        for (i = 0; i < records; i++)
            event_append_locked(hbx_panel_get_be32(payload + i * 8),
                                hbx_panel_get_be32(payload + i * 8 + 4));
    }
    mutex_unlock(&evt_fifo_mutex);
}

/* Returns the oldest entry, or NULL if the queue is empty. The entry is then in neither list, and
   the caller must pass it to event_release or event_put_back, or the pool shrinks by one. */
static struct panel_event_entry *event_take(void)
{
    struct panel_event_entry *entry;

    mutex_lock(&evt_fifo_mutex);
    entry = panel_dev.fifo_head;
    if (entry) {
        panel_dev.fifo_head = entry->next;
        /* The tail must not keep pointing at the entry taken, or the next append would link behind
           it and be lost to readers. */
        if (!panel_dev.fifo_head)
            panel_dev.fifo_tail = NULL;
        entry->next = NULL;
        panel_dev.queued--;
    }
    mutex_unlock(&evt_fifo_mutex);
    return entry;
}

static void event_release(struct panel_event_entry *entry)
{
    mutex_lock(&evt_fifo_mutex);
    entry->next = panel_dev.free_list;
    panel_dev.free_list = entry;
    mutex_unlock(&evt_fifo_mutex);
}

/* Back to the head of the queue, for an event the reader could not take. */
static void event_put_back(struct panel_event_entry *entry)
{
    mutex_lock(&evt_fifo_mutex);
    entry->next = panel_dev.fifo_head;
    panel_dev.fifo_head = entry;
    /* The queue may have been empty when the entry came back, in which case it is the tail as
       well. */
    if (!panel_dev.fifo_tail)
        panel_dev.fifo_tail = entry;
    panel_dev.queued++;
    mutex_unlock(&evt_fifo_mutex);
}

/* ---- channels -------------------------------------------------------------- */

static uint32_t bit_count(uint32_t value)
{
    uint32_t count = 0;

    while (value) {
        /* Clears the lowest set bit, so the loop runs once per set bit: 12 becomes 8, then 0,
           giving 2. */
        value &= value - 1;
        count++;
    }
    return count;
}

/* More set bits in the LED/switch mask sort first. */
static int compare_channels(const void *a, const void *b)
{
    const struct panel_channel *first = a;
    const struct panel_channel *second = b;

    /* Second minus first gives descending order. For masks 0x1 and 0x7 the result is 3 - 1 = 2,
       which is positive, so the fuller mask moves ahead. */
    return (int)bit_count(second->led_switch_mask) - (int)bit_count(first->led_switch_mask);
}

/* Swap callback for sort(); size is that of a whole struct panel_channel, so a channel's id and
   ranges move with its name. */
static void swap_channels(void *a, void *b, int size)
{
    uint8_t *first = a;
    uint8_t *second = b;
    uint8_t byte;
    int i;

    for (i = 0; i < size; i++) {
        byte = first[i];
        first[i] = second[i];
        second[i] = byte;
    }
}

static struct panel_channel *channel_by_id(struct panel_dev_config *config, int32_t channel_id)
{
    uint32_t i;

    /* Several channels can carry this marker at once, so without the test the lookup would return
       the first unresolved channel as if it matched. */
    if (channel_id == HBX_INVALID_CHANNEL_ID)
        return NULL;
    for (i = 0; i < config->channel_count; i++)
        if (config->channels[i].channel_id == channel_id)
            return &config->channels[i];
    return NULL;
}

static void pause_between_writes(void)
{
    /* Sleeps, then waits busily, for at least 2 ms together. The sleep means callers must be in a
       context that may sleep. */
    msleep(1);
    mdelay(1);
}

/* Writes the whole message, retrying while the channel takes only part. */
static int channel_write_all(int32_t channel_id, const uint8_t *bytes, uint32_t count)
{
    uint32_t done = 0;
    int calls;
    int32_t taken;

    /* A call that takes 0 bytes uses up one try as well. For 10 bytes a channel may take 4 and
       then 6, which needs two calls and one pause. */
    for (calls = 0; calls < HBX_WRITE_CALLS && done < count; calls++) {
        if (calls > 0)
            pause_between_writes();
        taken = hbx_channel_write(channel_id, bytes + done, count - done, 0);
        if (taken < 0)
            return -1;
        /* Capping keeps done from passing count; otherwise count - done would wrap to a huge
           length on unsigned arithmetic. */
        done += ((uint32_t)taken > count - done) ? count - done : (uint32_t)taken;
    }
    if (done < count) {
        pause_between_writes();
        return -1;
    }
    return 0;
}

/* The caller holds config_rwsem and passes a configuration that is not NULL. The converted bytes
   go out in a single write, without the retries of channel_write_all, and its result is not
   reported. */
static void send_sys_command_locked(struct panel_dev_config *config, uint8_t code,
                                    uint32_t parameter, int32_t channel_id)
{
    struct panel_conversion_context context;
    uint8_t in[5];
    uint8_t out[HBX_COMMAND_ROOM];
    int32_t count;

    if (channel_id == HBX_INVALID_CHANNEL_ID)
        return;
    /* The converters expect the code first and then the parameter from its lowest byte up: 0x12AB
       is laid out as AB 12 00 00. */
    in[0] = code;
    in[1] = (uint8_t)parameter;
    in[2] = (uint8_t)(parameter >> 8);
    in[3] = (uint8_t)(parameter >> 16);
    in[4] = (uint8_t)(parameter >> 24);
    memset(&context, 0, sizeof(context));
    context.channels = config->channels;
    context.channel_count = config->channel_count;
    /* Just a starting value for the converter. The write below goes to the channel_id argument,
       not to the context's channel. */
    context.channel_id = HBX_ALL_CHANNELS;
    count = hbx_data_converter_convert_8to8(config->system_cmd_converters,
                                            config->system_cmd_count, in, 2, out,
                                            HBX_COMMAND_ROOM, &context);
    /* Zero or a negative result means there is nothing to send, and a count above the room must
       not be used as a length for out. */
    if (count > 0 && (uint32_t)count <= HBX_COMMAND_ROOM)
        hbx_channel_write(channel_id, out, (uint32_t)count, 0);
}

/* Starts the scanners before the controllers are told to scan, so the answers to the requests
   below can be received. Without a configuration just the flag is set. */
static void enable_scan_locked(struct panel_dev_config *config)
{
    uint32_t i;

    if (config) {
        if (config->panel_scanner)
            hbx_start_channel_scanner(config->panel_scanner);
        if (config->keyboard_scanner)
            hbx_start_channel_scanner(config->keyboard_scanner);
        for (i = 0; i < config->channel_count; i++) {
            struct panel_channel *channel = &config->channels[i];

            /* Placeholder until the controller's answer arrives as SYS_EVT_FW_VERSION; ep_versions
               shows it as ffff. */
            channel->fw_version = 0xFFFF;
            send_sys_command_locked(config, SYS_CMD_SCAN_ENABLE, channel->scan_mode & 0xFF,
                                    channel->channel_id);
            send_sys_command_locked(config, SYS_CMD_REQUEST_FW_VERSION, 0, channel->channel_id);
            send_sys_command_locked(config, SYS_CMD_REQUEST_HW_REVISION, 0, channel->channel_id);
        }
    }
    panel_dev.scan_enabled = 1;
}

/* Works in the opposite order to enabling: the controllers are told to stop while the channels are
   still served, then the scanners are stopped. */
static void disable_scan_locked(struct panel_dev_config *config)
{
    uint32_t i;

    if (config) {
        for (i = 0; i < config->channel_count; i++) {
            send_sys_command_locked(config, SYS_CMD_SCAN_ENABLE, 0,
                                    config->channels[i].channel_id);
            /* Makes a stopped channel appear as 0000 in ep_versions, distinct from the ffff of one
               that has not answered yet. */
            config->channels[i].fw_version = 0;
        }
        if (config->aux_panel_scanner)
            hbx_stop_channel_scanner(config->aux_panel_scanner);
        if (config->panel_scanner)
            hbx_stop_channel_scanner(config->panel_scanner);
        if (config->keyboard_scanner)
            hbx_stop_channel_scanner(config->keyboard_scanner);
    }
    panel_dev.scan_enabled = 0;
}

/* Replays the saved LED states as ordinary user commands, one write per position. Positions with a
   state above 2 are skipped. */
static void restore_led_status_locked(struct panel_dev_config *config)
{
    struct panel_conversion_context context;
    uint8_t in[5];
    uint8_t out[HBX_COMMAND_ROOM];
    uint32_t position;
    int32_t count;

    for (position = 0; position < HBX_LED_COUNT; position++) {
        uint8_t state = panel_dev.led_status[position];

        if (state > 2)
            continue;
        memset(in, 0, sizeof(in));
        /* States 0, 1 and 2 become the consecutive codes for off, on and blink, so state 2 gives 1
           + 2 = 3, cmd_led_blink. Renumbering those codes would break this. */
        in[0] = (uint8_t)(cmd_led_off_id + state);
        in[1] = (uint8_t)position;
        memset(&context, 0, sizeof(context));
        context.channels = config->channels;
        context.channel_count = config->channel_count;
        context.channel_id = HBX_ALL_CHANNELS;
        count = hbx_data_converter_convert_8to8(config->user_cmd_converters,
                                                config->user_cmd_count, in, 3, out,
                                                HBX_COMMAND_ROOM, &context);
        /* Uses the context's channel, which the converter may have narrowed from all channels to
           the one that owns the LED. */
        if (count > 0 && (uint32_t)count <= HBX_COMMAND_ROOM)
            hbx_channel_write(context.channel_id, out, (uint32_t)count, 0);
    }
}

static const char *const channel_map_names[3] = {
    "panel_cypress_com", "panel_cypress_2_com", "panel_cypress_3_com"
};

/* The lengths come from the destination fields, 4 and 6 bytes, so the six-byte array of 0xFF can
   be passed for both maps. */
static void set_maps(struct panel_channel *channel, const uint8_t digits[4], const uint8_t fonts[6])
{
    memcpy(channel->digit_map, digits, sizeof(channel->digit_map));
    memcpy(channel->font_digit_map, fonts, sizeof(channel->font_digit_map));
}

/* The second prototype's controllers split the digits and LEDs differently. */
static void adapt_to_hw_revision(struct panel_channel *channel)
{
    static const uint8_t none[6] = { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF };
    static const uint8_t all_digits[4] = { 0, 1, 2, 3 };
    static const uint8_t all_fonts[6] = { 0, 1, 2, 3, 4, 5 };
    /* 0xFF is HBX_NOT_HERE. The main and sensor maps complement each other: digits 0 and 1 have
       values in the sensor map and digits 2 and 3 in the main map, and the six font digits are
       split the same way, three and three. */
    static const uint8_t proto2_main_digits[4] = { 0xFF, 0xFF, 0, 1 };
    static const uint8_t proto2_main_fonts[6] = { 0xFF, 0xFF, 0xFF, 0, 1, 2 };
    static const uint8_t proto2_sensor_digits[4] = { 0, 1, 0xFF, 0xFF };
    static const uint8_t proto2_sensor_fonts[6] = { 0, 1, 2, 0xFF, 0xFF, 0xFF };
    /* The high half of the revision byte decides: 0x20 to 0x2F count as the second prototype, 0x31
       does not. A plinth layout is excluded whatever its revision. */
    int proto2 = !channel->plinth_layout && (channel->hw_revision & 0xF0) == 0x20;

    if (!channel->name)
        return;
    /* Channels are told apart by name because sorting has changed their positions in the array. */
    if (strcmp(channel->name, channel_map_names[0]) == 0) {
        set_maps(channel, none, none);
    } else if (strcmp(channel->name, channel_map_names[1]) == 0) {
        if (proto2) {
            set_maps(channel, proto2_main_digits, proto2_main_fonts);
            channel->last_switch = 43;
            /* The LED ranges of the two controllers must meet without overlap: this one ends at
               129 and the third channel starts at 130. */
            channel->last_led = 129;
        } else {
            set_maps(channel, all_digits, all_fonts);
        }
    } else if (strcmp(channel->name, channel_map_names[2]) == 0) {
        if (proto2) {
            set_maps(channel, proto2_sensor_digits, proto2_sensor_fonts);
            channel->has_displays = 1;
            channel->first_led = 130;
            channel->last_led = 225;
        } else {
            set_maps(channel, none, none);
        }
    }
}

static void handle_sys_event_locked(struct panel_dev_config *config, uint32_t code, uint32_t data,
                                    int32_t channel_id)
{
    /* NULL if the event came from a channel outside the configuration; the version and revision
       are then dropped, while a reset is still handled. */
    struct panel_channel *channel = channel_by_id(config, channel_id);

    switch (code) {
    case SYS_EVT_FW_VERSION:
        if (channel)
            channel->fw_version = data;
        break;
    case SYS_EVT_HW_REVISION:
        if (channel) {
            /* Masked to one byte before the digit maps and ranges are chosen from it. */
            channel->hw_revision = data & 0xFF;
            adapt_to_hw_revision(channel);
        }
        break;
    case SYS_EVT_CONTROLLER_RESET:
        /* A reset of one controller sets up scanning again on each channel, not just on the one
           that reported it. The LEDs follow once scanning is back on. */
        enable_scan_locked(config);
        if (config->restore_leds_after_reset)
            restore_led_status_locked(config);
        break;
    default:
        break;
    }
}

/* ---- exported functions -------------------------------------------------- */

int hbx_panel_dev_initialize(struct panel_dev_config *config)
{
    /* Installs a configuration and connects the module to the framework. hbx_panel_dev_core_init
       must have run before, since the broadcast client it allocates is registered here. The
       configuration is modified and stays in use until hbx_panel_dev_deinitialize. */
    struct panel_event_entry *pool;
    uint32_t i;
    int32_t id;

    if (!config)
        return -EINVAL;
    mutex_lock(&config_change_mutex);
    /* One configuration at a time: a second call gets -EBUSY and leaves the installed one
       untouched. */
    if (panel_dev.config) {
        mutex_unlock(&config_change_mutex);
        return -EBUSY;
    }
    /* Held until the end, so a data callback that arrives right after its registration waits in
       down_read until the pool and the channel ids are ready. */
    down_write(&config_rwsem);
    panel_dev.config = config;
    /* Must come before the name lookup, because a name that fails there invalidates the channels
       after it in this order. */
    sort(config->channels, config->channel_count, sizeof(struct panel_channel),
         compare_channels, swap_channels);
    if (config->aux_panel_scanner)
        hbx_register_data_processor(config->aux_panel_scanner, &panels_data_processor);
    if (config->panel_scanner)
        hbx_register_data_processor(config->panel_scanner, &panels_data_processor);
    if (config->keyboard_scanner)
        hbx_register_data_processor(config->keyboard_scanner, &keyboard_data_processor);
    pool = NULL;
    /* A size of 0 is allowed and leaves the pool empty, so events are dropped instead of queued. */
    if (config->event_pool_size) {
        pool = kcalloc(config->event_pool_size, sizeof(*pool), GFP_KERNEL);
        if (!pool)
            panic("hbx_panel_dev_initialize - Cannot allocate memory for panel fifo !\n");
    }
    event_pool_reset(pool, config->event_pool_size);
    /* A name the framework does not know leaves this and the later channels
     * unreachable rather than aliased to whichever channel has id 0. */
    for (i = 0; i < config->channel_count; i++) {
        if (hbx_get_channel_id(config->channels[i].name, &id) != 0) {
            /* Continues with the same index: if the second of three names fails, the first keeps
               its id and the other two become invalid. */
            for (; i < config->channel_count; i++)
                config->channels[i].channel_id = HBX_INVALID_CHANNEL_ID;
            break;
        }
        config->channels[i].channel_id = id;
    }
    hbx_broadcast_event_register_client(panel_dev.client);
    up_write(&config_rwsem);
    mutex_unlock(&config_change_mutex);
    return 0;
}
EXPORT_SYMBOL(hbx_panel_dev_initialize);

/* Undoes hbx_panel_dev_initialize; without an installed configuration it does nothing. */
void hbx_panel_dev_deinitialize(void)
{
    struct panel_dev_config *config;
    struct panel_event_entry *pool;

    mutex_lock(&config_change_mutex);
    config = panel_dev.config;
    if (!config) {
        mutex_unlock(&config_change_mutex);
        return;
    }
    /* Unregistering may wait for a callback that is running; the callbacks
     * hold config_rwsem for reading, so it is taken for writing only after. */
    if (config->aux_panel_scanner)
        hbx_unregister_data_processor(config->aux_panel_scanner, &panels_data_processor);
    if (config->panel_scanner)
        hbx_unregister_data_processor(config->panel_scanner, &panels_data_processor);
    if (config->keyboard_scanner)
        hbx_unregister_data_processor(config->keyboard_scanner, &keyboard_data_processor);
    hbx_broadcast_event_unregister_client(panel_dev.client);
    down_write(&config_rwsem);
    /* Remembered first because the reset overwrites the pointer. The lists are emptied before the
       memory is freed, so no entry of the old pool can be reached through them. */
    pool = panel_dev.pool;
    event_pool_reset(NULL, 0);
    kfree(pool);
    panel_dev.config = NULL;
    up_write(&config_rwsem);
    mutex_unlock(&config_change_mutex);
}
EXPORT_SYMBOL(hbx_panel_dev_deinitialize);

void hbx_panel_dev_save_led_status(uint32_t position, uint8_t state)
{
    /* Positions from 256 up are ignored. States 0 to 2 are sent again when the LEDs are restored,
       and any other value excludes the position. */
    if (position < HBX_LED_COUNT)
        panel_dev.led_status[position] = state;
}
EXPORT_SYMBOL(hbx_panel_dev_save_led_status);

void hbx_panel_dev_save_sensor_ad_value(uint32_t board, uint32_t sensor, int8_t value)
{
    /* Readings for a board above 4 or a sensor above 15 are ignored. */
    if (board < HBX_SENSOR_BOARDS && sensor < HBX_SENSORS_PER_BOARD)
        panel_dev.sensor_ad[board][sensor] = value;
}
EXPORT_SYMBOL(hbx_panel_dev_save_sensor_ad_value);

/* ---- load and unload ----------------------------------------------------- */

int hbx_panel_dev_core_init(void)
{
    uint32_t board;
    uint32_t sensor;

    panel_dev.config = NULL;
    memset(panel_dev.led_status, HBX_LED_UNKNOWN, sizeof(panel_dev.led_status));
    panel_dev.scan_enabled = 0;
    panel_dev.keyboard_scan_enabled = 0;
    memset(panel_dev.sensor_settings, 0, sizeof(panel_dev.sensor_settings));
    /* -128 is the lowest value of the type and stands until a reading is saved. */
    for (board = 0; board < HBX_SENSOR_BOARDS; board++)
        for (sensor = 0; sensor < HBX_SENSORS_PER_BOARD; sensor++)
            panel_dev.sensor_ad[board][sensor] = -128;
    event_pool_reset(NULL, 0);
    /* One buffer serves all writers, which is why hbx_panel_dev_write limits a call to this size
       and holds input_mutex. */
    panel_dev.input_buffer = kmalloc(HBX_PANEL_MAX_WRITE, GFP_KERNEL);
    if (!panel_dev.input_buffer)
        panic("panel_dev_module_init - cannot allocate memory for input buffer");
    panel_dev.client = kcalloc(1, sizeof(*panel_dev.client), GFP_KERNEL);
    if (!panel_dev.client)
        panic("panel_dev_module_init -> ERROR: cannot allocate memory for "
              "hbx_broadcast_event_client(%d)",
              (int)sizeof(*panel_dev.client));
    /* Set before a configuration can register the client, so the framework does not see it without
       its callback. */
    panel_dev.client->callback = hbx_panel_dev_restore_panels_status;
    return 0;
}

void hbx_panel_dev_core_exit(void)
{
    /* The configuration has to be withdrawn first: unregistering still needs the client, and
       writers still use the buffer. */
    kfree(panel_dev.input_buffer);
    panel_dev.input_buffer = NULL;
    kfree(panel_dev.client);
    panel_dev.client = NULL;
}

/* ---- file operations ----------------------------------------------------- */

int hbx_panel_dev_open_allowed(void)
{
    int allowed;

    down_read(&config_rwsem);
    /* Opening needs both an installed configuration and enabled scanning; either one missing gives
       -EPERM. */
    allowed = panel_dev.config && panel_dev.scan_enabled;
    up_read(&config_rwsem);
    return allowed ? 0 : -EPERM;
}

/* Sends one controller message to a single channel or to each resolved one. A failure stops the
   round, and channels served before it have already received the message. */
static int send_message_locked(struct panel_dev_config *config, int32_t target,
                               const uint8_t *bytes, uint32_t count)
{
    struct panel_channel *channel;
    uint32_t i;

    if (target == HBX_ALL_CHANNELS) {
        for (i = 0; i < config->channel_count; i++) {
            if (config->channels[i].channel_id == HBX_INVALID_CHANNEL_ID)
                continue;
            if (channel_write_all(config->channels[i].channel_id, bytes, count) < 0)
                return -1;
        }
        return 0;
    }
    channel = channel_by_id(config, target);
    /* An unknown target counts as success, so the remaining records of the same write are still
       processed. */
    if (!channel)
        return 0;
    return channel_write_all(channel->channel_id, bytes, count);
}

/* Walks through the input buffer, converting and sending record by record. Records before a faulty
   one have already gone out when an error is returned. The caller holds config_rwsem and
   input_mutex. */
static ssize_t write_records_locked(struct panel_dev_config *config, uint32_t length)
{
    const uint8_t *input = panel_dev.input_buffer;
    uint8_t message[HBX_COMMAND_ROOM + HBX_PANEL_MAX_WRITE];
    struct panel_conversion_context context;
    uint32_t position = 0;

    while (position < length) {
        const uint8_t *record = input + position;
        uint32_t remaining = length - position;
        uint8_t in[5];
        uint32_t total;
        int32_t converted;

        /* A tail shorter than a record fails the whole call, even though earlier records were
           carried out. */
        if (remaining < HBX_PANEL_RECORD_SIZE)
            return -EPERM;
        /* Takes the low code byte, then the parameter from its lowest byte up. The record 00 00 00
           02 00 00 00 05 becomes 02 05 00 00 00. */
        in[0] = record[3];
        in[1] = record[7];
        in[2] = record[6];
        in[3] = record[5];
        in[4] = record[4];
        memset(&context, 0, sizeof(context));
        context.channels = config->channels;
        context.channel_count = config->channel_count;
        context.channel_id = HBX_ALL_CHANNELS;
        /* NULL tells a converter that nothing follows the record. Otherwise it may read the
           payload and set payload_length and payload_skip for the steps below. */
        context.payload = remaining > HBX_PANEL_RECORD_SIZE ? record + HBX_PANEL_RECORD_SIZE : NULL;
        converted = hbx_data_converter_convert_8to8(config->user_cmd_converters,
                                                    config->user_cmd_count, in, 3, message,
                                                    HBX_COMMAND_ROOM, &context);
        if (converted < 0) {
            /* A record that cannot be converted ends the call with a short count reaching past it,
               so the caller can go on with the next one. A failure at position 8 without payload
               gives 16, capped at the length of the input. */
            uint64_t end = (uint64_t)position + HBX_PANEL_RECORD_SIZE + context.payload_skip +
                           context.payload_length;
            return (ssize_t)(end < length ? end : length);
        }
        /* The sum is made in 64 bits, so a large skip or payload length cannot wrap around and
           pass the test. */
        if ((uint64_t)HBX_PANEL_RECORD_SIZE + context.payload_skip + context.payload_length >
            remaining)
            return -EPERM;
        /* Checked before the copy, as both lengths decide how far message is filled. */
        if ((uint32_t)converted > HBX_COMMAND_ROOM ||
            (uint32_t)converted + context.payload_length > HBX_MAX_CONTROLLER_MESSAGE)
            return -EPERM;
        memcpy(message + converted, record + HBX_PANEL_RECORD_SIZE + context.payload_skip,
               context.payload_length);
        total = (uint32_t)converted + context.payload_length;
        /* A conversion that yields no bytes and no payload is accepted without sending and the
           loop moves on. */
        if (total > 0 && send_message_locked(config, context.channel_id, message, total) < 0)
            return -EPERM;
        /* The skipped bytes are passed over but not sent. A record with a 64-byte payload and no
           skip advances by 72. */
        position += HBX_PANEL_RECORD_SIZE + context.payload_skip + context.payload_length;
    }
    return (ssize_t)length;
}

ssize_t hbx_panel_dev_write(const char __user *buffer, size_t count)
{
    struct panel_dev_config *config;
    uint32_t length;
    ssize_t result;

    down_read(&config_rwsem);
    config = panel_dev.config;
    if (!config) {
        result = -EPERM;
    } else if (!panel_dev.scan_enabled) {
        /* With scanning off nothing is taken, and the caller sees 0 instead of an error. */
        result = 0;
    } else {
        /* A longer write is cut to 256 bytes. The cut does not look at record borders, so a caller
           should keep its records within one such block. */
        length = count > HBX_PANEL_MAX_WRITE ? HBX_PANEL_MAX_WRITE : (uint32_t)count;
        /* Covers the parsing as well as the copy, since the records are read straight from the
           shared buffer. */
        mutex_lock(&input_mutex);
        if (copy_from_user(panel_dev.input_buffer, buffer, length))
            result = -EPERM;
        else
            result = write_records_locked(config, length);
        mutex_unlock(&input_mutex);
    }
    up_read(&config_rwsem);
    return result;
}

ssize_t hbx_panel_dev_read(char __user *buffer, size_t count)
{
    struct hbx_panel_event_record record;
    struct panel_event_entry *entry;
    size_t position;
    ssize_t result;

    down_read(&config_rwsem);
    if (!panel_dev.config) {
        result = -EPERM;
    } else if (!panel_dev.scan_enabled) {
        /* With scanning off the queue is not touched and the caller reads 0 bytes. */
        result = 0;
    } else if (count % HBX_PANEL_RECORD_SIZE) {
        result = -EPERM;
    } else {
        int copy_failed = 0;

        /* Does not wait for events: it ends when the queue is empty. A read of 24 bytes with two
           events queued returns 16, and with none queued 0. */
        for (position = 0; position < count; position += HBX_PANEL_RECORD_SIZE) {
            entry = event_take();
            if (!entry)
                break;
            hbx_panel_event_set(&record, entry->code, entry->data);
            /* The entry was taken off the queue first, so evt_fifo_mutex is not held during a copy
               that may sleep on a page fault. */
            if (copy_to_user(buffer + position, &record, sizeof(record))) {
                /* Keep the event for the next read; what was delivered stays delivered. */
                event_put_back(entry);
                copy_failed = 1;
                break;
            }
            event_release(entry);
        }
        /* A failure on the first record is an error; after that the bytes already delivered are
           reported, so the caller does not lose them. */
        result = (copy_failed && position == 0) ? -EPERM : (ssize_t)position;
    }
    up_read(&config_rwsem);
    return result;
}

/* ---- framework callbacks --------------------------------------------------- */

static int32_t hbx_panel_dev_on_data(struct hbx_data_processor *processor, int32_t channel_id,
                                     const uint8_t *bytes, uint32_t length, uint32_t *partial)
{
    /* Splits the bytes of a controller into messages. System events are handled here, others are
       queued for readers. The result is the number of bytes dealt with, and *partial tells how
       many at the end belong to an unfinished message. */
    struct panel_dev_config *config;
    struct panel_conversion_context context;
    uint32_t position = 0;

    (void)processor;
    *partial = 0;
    down_read(&config_rwsem);
    config = panel_dev.config;
    while (config && position < length) {
        uint32_t remaining = length - position;
        uint32_t words[2] = { 0, 0 };
        int system = 1;
        int32_t consumed;

        memset(&context, 0, sizeof(context));
        context.channels = config->channels;
        context.channel_count = config->channel_count;
        context.channel_id = channel_id;
        /* System events are tried first; the user table is asked only if they give no match. */
        consumed = hbx_data_converter_convert_8to32(config->system_evt_converters,
                                                    config->system_evt_count, bytes + position,
                                                    remaining, words, 2, &context);
        if (consumed <= 0) {
            system = 0;
            /* The failed attempt may have left a payload length behind, which would otherwise be
               added to the user event. */
            context.payload_length = 0;
            consumed = hbx_data_converter_convert_8to32(config->user_evt_converters,
                                                        config->user_evt_count,
                                                        bytes + position, remaining, words, 2,
                                                        &context);
        }
        /* Neither table knows the bytes: the loop stops and the result covers just the messages
           before them. */
        if (consumed <= 0)
            break;
        /* The message or its payload reaches past the data. If 10 bytes arrive and the message at
           position 7 needs 5, *partial becomes 3 and the result is 10. The event is not acted on
           yet. */
        if ((uint32_t)consumed > remaining ||
            context.payload_length > remaining - (uint32_t)consumed) {
            *partial = remaining;
            position = length;
            break;
        }
        if (system)
            handle_sys_event_locked(config, words[0], words[1], channel_id);
        /* The head of a system event is not queued, but a payload that comes with it is. Without a
           payload nothing is added for a system event. */
        event_queue(words[0], words[1], !system, bytes + position + consumed,
                    context.payload_length);
        position += (uint32_t)consumed + context.payload_length;
    }
    up_read(&config_rwsem);
    return (int32_t)position;
}

static int32_t hbx_panel_dev_on_keyboard_data(struct hbx_data_processor *processor,
                                              int32_t channel_id, const uint8_t *bytes,
                                              uint32_t length, uint32_t *partial)
{
    /* Keybed bytes take a simpler path: one table, no payload and no conversion context.
       Unfinished messages are reported through *partial as in hbx_panel_dev_on_data. */
    struct panel_dev_config *config;
    uint32_t position = 0;

    (void)processor;
    (void)channel_id;
    *partial = 0;
    down_read(&config_rwsem);
    config = panel_dev.config;
    while (config && position < length) {
        uint32_t remaining = length - position;
        uint32_t words[2] = { 0, 0 };
        int32_t consumed;

        consumed = hbx_data_converter_convert_8to32(config->keyboard_evt_converters,
                                                    config->keyboard_evt_count,
                                                    bytes + position, remaining, words, 2, NULL);
        /* Bytes the table does not know end the loop and are left out of the result. */
        if (consumed <= 0)
            break;
        if ((uint32_t)consumed > remaining) {
            *partial = remaining;
            position = length;
            break;
        }
        /* Event 0 is the keybed's active sensing. */
        if (words[0] != HBX_EVT_NONE)
            event_queue(words[0], words[1], 1, NULL, 0);
        position += (uint32_t)consumed;
    }
    up_read(&config_rwsem);
    return (int32_t)position;
}

static int32_t hbx_panel_dev_restore_panels_status(int32_t channel_id)
{
    struct panel_dev_config *config;

    down_read(&config_rwsem);
    config = panel_dev.config;
    /* Broadcasts from channels outside this configuration are ignored. For a known one, scanning
       is set up again on each channel, as after a reset event. */
    if (config && channel_by_id(config, channel_id)) {
        enable_scan_locked(config);
        if (config->restore_leds_after_reset)
            restore_led_status_locked(config);
    }
    up_read(&config_rwsem);
    return 0;
}

/* ---- operations behind the attributes ------------------------------------- */

void hbx_panel_dev_enable_scan(void)
{
    down_read(&config_rwsem);
    enable_scan_locked(panel_dev.config);
    up_read(&config_rwsem);
}

void hbx_panel_dev_disable_scan(void)
{
    down_read(&config_rwsem);
    disable_scan_locked(panel_dev.config);
    up_read(&config_rwsem);
}

/* The keybed controller's reset line is active high. */
static void drive_keybed_reset(int first, int second, int third)
{
    /* Drives three levels for 10 ms each, 30 ms in all. The last one stays on the line after the
       call. */
    gpio_request(HBX_KEYBED_RESET_GPIO, HBX_KEYBED_RESET_LABEL);
    gpio_direction_output(HBX_KEYBED_RESET_GPIO, first);
    mdelay(10);
    gpio_set_value(HBX_KEYBED_RESET_GPIO, second);
    mdelay(10);
    gpio_set_value(HBX_KEYBED_RESET_GPIO, third);
    mdelay(10);
}

void hbx_panel_dev_enable_keyboard_scan(void)
{
    /* Holds the controller in reset for 20 ms and then releases it, so it starts afresh. */
    drive_keybed_reset(1, 1, 0);
    panel_dev.keyboard_scan_enabled = 1;
}

void hbx_panel_dev_disable_keyboard_scan(void)
{
    /* Ends with the line high, which keeps the controller in reset until scanning is enabled
       again. */
    drive_keybed_reset(0, 0, 1);
    panel_dev.keyboard_scan_enabled = 0;
}

void hbx_panel_dev_start_shutdown(void)
{
    struct panel_dev_config *config;
    uint32_t i;

    down_read(&config_rwsem);
    config = panel_dev.config;
    /* Testing config in the loop condition makes this do nothing when no configuration is
       installed. */
    for (i = 0; config && i < config->channel_count; i++)
        send_sys_command_locked(config, SYS_CMD_SHUTDOWN_LED, 1, config->channels[i].channel_id);
    up_read(&config_rwsem);
}

void hbx_panel_dev_send_sys_command(uint8_t code, uint32_t parameter, int32_t channel_id)
{
    down_read(&config_rwsem);
    /* The target id is passed on unchanged. Without a configuration there are no converters, so
       the command is dropped. */
    if (panel_dev.config)
        send_sys_command_locked(panel_dev.config, code, parameter, channel_id);
    up_read(&config_rwsem);
}

/* ---- attributes -------------------------------------------------------------- */

static ssize_t show_flag(uint8_t flag, char *buffer)
{
    /* The text goes out without a newline or a terminating zero; the returned length, 7 or 8,
       marks its end. */
    const char *text = flag ? "enabled" : "disabled";
    size_t length = strlen(text);

    memcpy(buffer, text, length);
    return (ssize_t)length;
}

static ssize_t show_scan_status(char *buffer)
{
    return show_flag(panel_dev.scan_enabled, buffer);
}

static ssize_t store_scan_status(const char *buffer, size_t count)
{
    /* The first character decides, so "e" works like "enabled". Other input changes nothing but is
       still reported as consumed, which keeps the writer from sending it again. */
    if (count >= 1 && buffer[0] == 'e')
        hbx_panel_dev_enable_scan();
    else if (count >= 1 && buffer[0] == 'd')
        hbx_panel_dev_disable_scan();
    return (ssize_t)count;
}

static ssize_t show_keyboard_scan_status(char *buffer)
{
    return show_flag(panel_dev.keyboard_scan_enabled, buffer);
}

static ssize_t store_keyboard_scan_status(const char *buffer, size_t count)
{
    if (count >= 1 && buffer[0] == 'e')
        hbx_panel_dev_enable_keyboard_scan();
    else if (count >= 1 && buffer[0] == 'd')
        hbx_panel_dev_disable_keyboard_scan();
    return (ssize_t)count;
}

static ssize_t show_shutdown_status(char *buffer)
{
    /* A constant answer that does not depend on whether a shutdown was started. */
    buffer[0] = '0';
    return 1;
}

static ssize_t store_shutdown_status(const char *buffer, size_t count)
{
    (void)buffer;
    /* Any write starts the shutdown display, whatever its content. */
    hbx_panel_dev_start_shutdown();
    return (ssize_t)count;
}

/* Prints one line per channel in sorted order, with the firmware version as four hex digits or the
   revision in decimal: version 0x102 appears as 0102, revision 0x21 as 33. */
static ssize_t show_endpoints(char *buffer, int revisions)
{
    struct panel_dev_config *config;
    char name[HBX_EP_NAME_SIZE];
    size_t length = 0;
    uint32_t i;
    int written;

    down_read(&config_rwsem);
    config = panel_dev.config;
    for (i = 0; config && i < config->channel_count; i++) {
        const struct panel_channel *channel = &config->channels[i];

        memset(name, 0, sizeof(name));
        /* A channel without a known endpoint name keeps its line, with an empty name in front of
           the number. */
        if (hbx_get_channel_ep_name_by_id(channel->channel_id, name) != 0)
            name[0] = '\0';
        name[sizeof(name) - 1] = '\0';
        if (revisions)
            written = snprintf(buffer + length, HBX_ATTRIBUTE_BUFFER_SIZE - length, "%s %u\n",
                               name, (unsigned int)channel->hw_revision);
        else
            written = snprintf(buffer + length, HBX_ATTRIBUTE_BUFFER_SIZE - length, "%s %04x\n",
                               name, (unsigned int)channel->fw_version);
        if (written < 0)
            break;
        length += (size_t)written;
        /* snprintf returns the length the full text would have had, so length can pass the end of
           the buffer. It is then set to the characters really stored, without the terminating
           zero. */
        if (length >= HBX_ATTRIBUTE_BUFFER_SIZE) {
            length = HBX_ATTRIBUTE_BUFFER_SIZE - 1;
            break;
        }
    }
    up_read(&config_rwsem);
    return (ssize_t)length;
}

static ssize_t show_ep_versions(char *buffer)
{
    return show_endpoints(buffer, 0);
}

static ssize_t show_ep_revisions(char *buffer)
{
    return show_endpoints(buffer, 1);
}

static int hex_value(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    /* -1 lies outside 0 to 15, so callers can tell a wrong character from the digit 0. */
    return -1;
}

/* Setting index 0 to 6; system commands 7 to 13. */
static ssize_t store_sensor_setting(uint32_t setting, const char *buffer, size_t count)
{
    struct panel_dev_config *config;
    int digits[4];
    uint8_t high;
    uint8_t low;
    uint32_t i;

    /* Expects "0x", four hex digits and one more character, such as the newline that echo adds;
       that last one is not checked. A wrong form returns 0 and sends nothing. */
    if (count != 7 || buffer[0] != '0' || buffer[1] != 'x')
        return 0;
    for (i = 0; i < 4; i++) {
        digits[i] = hex_value(buffer[2 + i]);
        if (digits[i] < 0)
            return 0;
    }
    /* For "0x12aB" high is 0x12 and low is 0xAB. */
    high = (uint8_t)(digits[0] * 16 + digits[1]);
    low = (uint8_t)(digits[2] * 16 + digits[3]);
    down_read(&config_rwsem);
    config = panel_dev.config;
    for (i = 0; config && i < config->channel_count; i++) {
        if (config->channels[i].has_sensors) {
            /* Setting 2 becomes command 9, and the two bytes are joined again to 0x12AB. The first
               channel with sensors gets the command; the value is remembered only if there is such
               a channel. */
            send_sys_command_locked(config, (uint8_t)(7 + setting), (uint32_t)high * 256 + low,
                                    config->channels[i].channel_id);
            panel_dev.sensor_settings[setting][0] = high;
            panel_dev.sensor_settings[setting][1] = low;
            break;
        }
    }
    up_read(&config_rwsem);
    return 7;
}

static ssize_t show_sensor_setting(uint32_t setting, char *buffer)
{
    /* Shows the value last stored through the attribute, not one read from the controller; it is
       0x0000 after loading. */
    return snprintf(buffer, HBX_ATTRIBUTE_BUFFER_SIZE, "0x%02x%02x\n",
                    panel_dev.sensor_settings[setting][0], panel_dev.sensor_settings[setting][1]);
}

/* Attribute handlers receive no index, so each setting needs its own pair of functions with the
   index built in. */
#define SENSOR_SETTING_HANDLERS(index, name)                                   \
    static ssize_t show_##name(char *buffer)                                   \
    {                                                                          \
        return show_sensor_setting(index, buffer);                             \
    }                                                                          \
    static ssize_t store_##name(const char *buffer, size_t count)              \
    {                                                                          \
        return store_sensor_setting(index, buffer, count);                     \
    }

/* The index selects the slot in sensor_settings and, with 7 added, the system command. Changing
   the order of the indexes would send values to other settings. */
SENSOR_SETTING_HANDLERS(0, sensor_1st_gain)
SENSOR_SETTING_HANDLERS(1, sensor_2nd_gain)
SENSOR_SETTING_HANDLERS(2, sensor_threshold)
SENSOR_SETTING_HANDLERS(3, disp_sensor_no)
SENSOR_SETTING_HANDLERS(4, sensor_param2)
SENSOR_SETTING_HANDLERS(5, sensor_param3)
SENSOR_SETTING_HANDLERS(6, sensor_param4)

/* Writable by root only: these stop scanning, reset the keybed and change
 * the sensor gains. */
#define HBX_CONTROL_MODE 0644
#define HBX_READ_ONLY_MODE 0444

const struct hbx_panel_attribute hbx_panel_dev_attributes[HBX_PANEL_ATTRIBUTE_COUNT] = {
    { "scan_status", HBX_CONTROL_MODE, show_scan_status, store_scan_status },
    { "keyboard_scan_status", HBX_CONTROL_MODE, show_keyboard_scan_status,
      store_keyboard_scan_status },
    { "shutdown_status", HBX_CONTROL_MODE, show_shutdown_status, store_shutdown_status },
    { "ep_versions", HBX_READ_ONLY_MODE, show_ep_versions, NULL },
    { "ep_revisions", HBX_READ_ONLY_MODE, show_ep_revisions, NULL },
    { "sensor_1st_gain", HBX_CONTROL_MODE, show_sensor_1st_gain, store_sensor_1st_gain },
    { "sensor_2nd_gain", HBX_CONTROL_MODE, show_sensor_2nd_gain, store_sensor_2nd_gain },
    { "sensor_threshold", HBX_CONTROL_MODE, show_sensor_threshold, store_sensor_threshold },
    { "disp_sensor_no", HBX_CONTROL_MODE, show_disp_sensor_no, store_disp_sensor_no },
    { "sensor_param2", HBX_CONTROL_MODE, show_sensor_param2, store_sensor_param2 },
    { "sensor_param3", HBX_CONTROL_MODE, show_sensor_param3, store_sensor_param3 },
    { "sensor_param4", HBX_CONTROL_MODE, show_sensor_param4, store_sensor_param4 },
};

ssize_t hbx_panel_dev_show_sensor(uint32_t board, uint32_t sensor, char *buffer)
{
    if (board >= HBX_SENSOR_BOARDS || sensor >= HBX_SENSORS_PER_BOARD)
        return 0;
    /* Sign and zero padding make four characters for any reading: 5 prints as +005, and a sensor
       without a reading as -128. */
    return snprintf(buffer, HBX_ATTRIBUTE_BUFFER_SIZE, "%+04d\n", panel_dev.sensor_ad[board][sensor]);
}

/* ---- state ------------------------------------------------------------------- */

struct panel_dev_config *hbx_panel_dev_config(void)
{
    return panel_dev.config;
}

uint8_t hbx_panel_dev_led_status(uint32_t position)
{
    /* Out-of-range positions give the same answer as positions whose state was never saved. */
    return position < HBX_LED_COUNT ? panel_dev.led_status[position] : HBX_LED_UNKNOWN;
}

uint8_t hbx_panel_dev_scan_enabled(void)
{
    return panel_dev.scan_enabled;
}

uint8_t hbx_panel_dev_keyboard_scan_enabled(void)
{
    return panel_dev.keyboard_scan_enabled;
}

uint32_t hbx_panel_dev_queued_events(void)
{
    uint32_t queued;

    /* Locked so that the count is not read in the middle of a group of appends. Payload records
       count as well, so an event with a 64-byte payload adds 9. */
    mutex_lock(&evt_fifo_mutex);
    queued = panel_dev.queued;
    mutex_unlock(&evt_fifo_mutex);
    return queued;
}
