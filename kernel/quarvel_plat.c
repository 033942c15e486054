/*
 * Board platform module: picks the board variant from the product id, sets
 * up its endpoints, channels and scanners with the panel framework and
 * installs the variant's panel configuration in the panel module.
 */
#include "hbx_os.h"
#include "hbx_framework.h"
#include "hbx_panel_dev.h"
#include "hbx_board_tables.h"

uint32_t quarvel_product_version;
uint32_t quarvel_hardware_revision;

struct hbx_watchdog_config watchdog_config = { "hbx_watchdog", 2000 };

/* ---- endpoints ------------------------------------------------------------------ */

static const uint8_t panel_cypress_pid[4] = { 0x03, 0xC0, 0x0C, 0x28 };
static const uint8_t mainboard_cypress_pid[4] = { 0x04, 0x06, 0x81, 0x60 };

#define CYPRESS_EP(name, a, b) { name, { a, b, 64, 66, 0 }, panel_cypress_pid, 4, { 2, 0, 0 } }

static struct hbx_ep panel_cypress = CYPRESS_EP("panel_cypress", 2, 47);
static struct hbx_ep mainboard_cypress = { "mainboard_cypress", { 1, 175, 64, 25, 0 },
                                           mainboard_cypress_pid, 4, { 2, 0, 0 } };
static struct hbx_ep wqm2 = { "wqm2", { 0, 0, 0, 0, 0 }, NULL, 0, { 0, 0, 0 } };
static struct hbx_ep tas_amplifier = { "tas_amplifier", { 27, 0, 0, 0, 0 }, NULL, 0, { 2, 0, 0 } };
static struct hbx_ep panel_cypress_2 = CYPRESS_EP("panel_cypress_2", 3, 46);
static struct hbx_ep irq_event = { "irq_event", { 0, 0, 0, 0, 0 }, NULL, 0, { 0, 0, 0 } };
static struct hbx_ep panel_cypress_3 = CYPRESS_EP("panel_cypress_3", 4, 64);
static struct hbx_ep keybed = { "keybed", { 0, 65, 64, 25, 0 }, NULL, 0, { 0, 0, 0 } };
/* The plinth board's second and third controllers, under the usual names. */
static struct hbx_ep panel_cypress_4 = CYPRESS_EP("panel_cypress_2", 5, 46);
static struct hbx_ep panel_cypress_5 = CYPRESS_EP("panel_cypress_3", 6, 64);

/* ---- channels ------------------------------------------------------------------- */

struct hbx_channel_conf {
    const char *name;
    const char *bus;
    const void *bus_config;
    const char *protocol;
    const char *endpoint;
};

static const struct hbx_uart_bus_config uart_bus_config = { "/dev/ttyS1", 115200, 1382400 };

#define ISSP(name, ep) { name, "cypress_issp", NULL, "dummy_protocol", ep }
#define ICP(name, ep) { name, "stmicro_icp", NULL, "dummy_protocol", ep }
#define PANEL(name, ep) { name, "i2c", NULL, "cypress_com", ep }
#define TAS_AMPLIFIER_COM { "tas_amplifier_com", "i2c", NULL, "dummy_wr_rd_protocol", "tas_amplifier" }
#define KEYBOARD_SCAN { "keyboard_scan", "uart", &uart_bus_config, "dummy_protocol", "wqm2" }
#define IRQ_EVENT_COM { "irq_event_com", "irq_event_bus", NULL, "dummy_protocol", "irq_event" }

static const struct hbx_channel_conf board_quarvel_q201b_channels_conf[6] = {
    ISSP("panel_cypress_pro", "panel_cypress"),
    ISSP("mainboard_cypress_pro", "mainboard_cypress"),
    PANEL("panel_cypress_com", "panel_cypress"),
    PANEL("mainboard_cypress_com", "mainboard_cypress"),
    TAS_AMPLIFIER_COM,
    KEYBOARD_SCAN,
};

static const struct hbx_channel_conf board_quarvel_q202b_channels_conf[8] = {
    ISSP("panel_cypress_pro", "panel_cypress"),
    ISSP("panel_cypress_2_pro", "panel_cypress_2"),
    ISSP("mainboard_cypress_pro", "mainboard_cypress"),
    PANEL("panel_cypress_com", "panel_cypress"),
    PANEL("panel_cypress_2_com", "panel_cypress_2"),
    PANEL("mainboard_cypress_com", "mainboard_cypress"),
    TAS_AMPLIFIER_COM,
    KEYBOARD_SCAN,
};

static const struct hbx_channel_conf board_quarvel_q203b_channels_conf[5] = {
    ISSP("panel_cypress_pro", "panel_cypress"),
    PANEL("panel_cypress_com", "panel_cypress"),
    TAS_AMPLIFIER_COM,
    KEYBOARD_SCAN,
    IRQ_EVENT_COM,
};

static const struct hbx_channel_conf board_quarvel_q204b_channels_conf[7] = {
    ISSP("panel_cypress_pro", "panel_cypress"),
    ISSP("panel_cypress_2_pro", "panel_cypress_2"),
    ISSP("mainboard_cypress_pro", "mainboard_cypress"),
    PANEL("panel_cypress_com", "panel_cypress"),
    PANEL("panel_cypress_2_com", "panel_cypress_2"),
    PANEL("mainboard_cypress_com", "mainboard_cypress"),
    KEYBOARD_SCAN,
};

#define MULTI_BYTE_CHANNELS                                  \
    ICP("panel_stmicro_pro", "panel_cypress"),               \
    ICP("panel_stmicro_2_pro", "panel_cypress_2"),           \
    ICP("panel_stmicro_3_pro", "panel_cypress_3"),           \
    ICP("panel_stmicro_4_pro", "keybed"),                    \
    PANEL("panel_cypress_com", "panel_cypress"),             \
    PANEL("panel_cypress_2_com", "panel_cypress_2"),         \
    PANEL("panel_cypress_3_com", "panel_cypress_3")

static const struct hbx_channel_conf board_quarvel_w_series_channels_conf[7] = { MULTI_BYTE_CHANNELS };
static const struct hbx_channel_conf board_quarvel_jex_combo_channels_conf[7] = { MULTI_BYTE_CHANNELS };
static const struct hbx_channel_conf board_quarvel_plinth_channels_conf[7] = { MULTI_BYTE_CHANNELS };

static const struct hbx_channel_conf board_quarvel_tinsa_channels_conf[3] = {
    ICP("panel_stmicro_pro", "panel_cypress"),
    ICP("panel_stmicro_4_pro", "keybed"),
    PANEL("panel_cypress_com", "panel_cypress"),
};

/* ---- scanners ------------------------------------------------------------------- */

static const char *const cypress_channel_scanner_channels_q201b[2] = {
    "panel_cypress_com", "mainboard_cypress_com"
};
static const char *const cypress_channel_scanner_channels_q202b[3] = {
    "panel_cypress_com", "panel_cypress_2_com", "mainboard_cypress_com"
};
static const char *const cypress_channel_scanner_channels_q203b[1] = { "panel_cypress_com" };
static const char *const cypress_channel_scanner_channels_multi_byte[3] = {
    "panel_cypress_com", "panel_cypress_2_com", "panel_cypress_3_com"
};
static const char *const cypress_channel_scanner_channels_tinsa[1] = { "panel_cypress_com" };
static const char *const keyboard_scanner_channels[1] = { "keyboard_scan" };
static const char *const irq_event_scanner_channels[1] = { "irq_event_com" };

static struct hbx_channel_scanner channel_scanner_cypress = {
    "cypress_cs", { 1, 173, 0xA0100, 2000000 }, NULL, 0, { 10, 10, 10, 256, 256, 253, 10, 10 }
};
static struct hbx_channel_scanner channel_scanner_keyboard = {
    "keyboard_cs", { 0, 0, 0xA0100, 2000000 }, keyboard_scanner_channels, 1,
    { 10, 10, 10, 512, 256, 256, 10, 10 }
};
static struct hbx_channel_scanner channel_scanner_irq_event = {
    "irq_event_gpio", { 1, 157, 0xA0102, 100000000 }, irq_event_scanner_channels, 1,
    { 10, 10, 10, 512, 256, 256, 10, 10 }
};

/* ---- variants ------------------------------------------------------------------- */

#define COUNT(array) ((uint32_t)(sizeof(array) / sizeof((array)[0])))
#define HBX_KEYBED_RESET_GPIO 65u

struct board_variant {
    struct hbx_ep *const *endpoints;
    uint32_t endpoint_count;
    const struct hbx_channel_conf *channels;
    uint32_t channel_count;
    const char *const *scanner_channels;
    uint32_t scanner_channel_count;
    const char *const *channel_devices;
    uint32_t channel_device_count;
    struct panel_dev_config *config;
};

static struct hbx_ep *const q201b_endpoints[] = { &panel_cypress, &mainboard_cypress, &wqm2,
                                                  &tas_amplifier };
static struct hbx_ep *const q202b_endpoints[] = { &panel_cypress, &panel_cypress_2,
                                                  &mainboard_cypress, &wqm2, &tas_amplifier };
static struct hbx_ep *const q203b_endpoints[] = { &panel_cypress, &wqm2, &tas_amplifier,
                                                  &irq_event };
static struct hbx_ep *const w_series_endpoints[] = { &panel_cypress, &panel_cypress_2,
                                                     &panel_cypress_3, &wqm2, &keybed };
static struct hbx_ep *const tinsa_endpoints[] = { &panel_cypress, &wqm2, &keybed };
static struct hbx_ep *const plinth_endpoints[] = { &panel_cypress, &panel_cypress_4,
                                                   &panel_cypress_5, &wqm2, &keybed };

static const char *const q201b_channel_devices[] = { "panel_cypress_pro", "mainboard_cypress_pro" };
static const char *const q202b_channel_devices[] = { "panel_cypress_pro", "mainboard_cypress_pro",
                                                     "panel_cypress_2_pro" };
/* Removed in this order at unload. */
static const char *const q202b_channel_devices_teardown[] = { "panel_cypress_pro",
                                                              "panel_cypress_2_pro",
                                                              "mainboard_cypress_pro" };
static const char *const q203b_channel_devices[] = { "panel_cypress_pro" };
static const char *const multi_byte_channel_devices[] = { "panel_stmicro_pro", "panel_stmicro_2_pro",
                                                          "panel_stmicro_3_pro",
                                                          "panel_stmicro_4_pro" };
static const char *const tinsa_channel_devices[] = { "panel_stmicro_pro", "panel_stmicro_4_pro" };

#define VARIANT(endpoints, channels, scanner, devices, config)                               \
    { endpoints, COUNT(endpoints), channels, COUNT(channels), scanner, COUNT(scanner),       \
      devices, COUNT(devices), &config }

static const struct board_variant variant_q201b = VARIANT(
    q201b_endpoints, board_quarvel_q201b_channels_conf, cypress_channel_scanner_channels_q201b,
    q201b_channel_devices, panel_dev_config_q201b);
static const struct board_variant variant_q202b = VARIANT(
    q202b_endpoints, board_quarvel_q202b_channels_conf, cypress_channel_scanner_channels_q202b,
    q202b_channel_devices, panel_dev_config_q202b);
static const struct board_variant variant_q203b = VARIANT(
    q203b_endpoints, board_quarvel_q203b_channels_conf, cypress_channel_scanner_channels_q203b,
    q203b_channel_devices, panel_dev_config_q203b);
static const struct board_variant variant_q204b = VARIANT(
    q202b_endpoints, board_quarvel_q204b_channels_conf, cypress_channel_scanner_channels_q202b,
    q202b_channel_devices, panel_dev_config_q204b);
static const struct board_variant variant_q205b = VARIANT(
    q203b_endpoints, board_quarvel_q203b_channels_conf, cypress_channel_scanner_channels_q203b,
    q203b_channel_devices, panel_dev_config_q205b);
static const struct board_variant variant_w_series = VARIANT(
    w_series_endpoints, board_quarvel_w_series_channels_conf,
    cypress_channel_scanner_channels_multi_byte, multi_byte_channel_devices,
    panel_dev_config_w_series);
static const struct board_variant variant_tinsa = VARIANT(
    tinsa_endpoints, board_quarvel_tinsa_channels_conf, cypress_channel_scanner_channels_tinsa,
    tinsa_channel_devices, panel_dev_config_tinsa);
static const struct board_variant variant_jex_combo = VARIANT(
    w_series_endpoints, board_quarvel_jex_combo_channels_conf,
    cypress_channel_scanner_channels_multi_byte, multi_byte_channel_devices,
    panel_dev_config_jex_combo);
static const struct board_variant variant_plinth = VARIANT(
    plinth_endpoints, board_quarvel_plinth_channels_conf,
    cypress_channel_scanner_channels_multi_byte, multi_byte_channel_devices,
    panel_dev_config_plinth);

static void register_endpoints(const struct board_variant *variant)
{
    uint32_t i;

    for (i = 0; i < variant->endpoint_count; i++)
        hbx_register_ep(variant->endpoints[i]);
}

static void add_channels(const struct board_variant *variant)
{
    uint32_t i;

    for (i = 0; i < variant->channel_count; i++) {
        const struct hbx_channel_conf *channel = &variant->channels[i];

        hbx_add_channel(channel->name, channel->bus, channel->bus_config, channel->protocol,
                        channel->endpoint);
    }
}

static void add_panel_scanner(const struct board_variant *variant, uint32_t word2, uint32_t word3)
{
    channel_scanner_cypress.head[0] = word2;
    channel_scanner_cypress.head[1] = word3;
    channel_scanner_cypress.channels = variant->scanner_channels;
    channel_scanner_cypress.channel_count = variant->scanner_channel_count;
    hbx_add_channel_scanner(&channel_scanner_cypress);
}

static void register_channel_devices(const struct board_variant *variant)
{
    uint32_t i;

    for (i = 0; i < variant->channel_device_count; i++)
        hbx_channel_dev_register_channel(variant->channel_devices[i]);
}

/* Releases the keybed from the programming bus's hold; it stays in reset
 * until keyboard scanning is switched on. */
static void hbx_board_quarvel_gpio_init(void)
{
    gpio_request(HBX_KEYBED_RESET_GPIO, "hbx_stmicro_icp_reset_line4");
    gpio_direction_output(HBX_KEYBED_RESET_GPIO, 1);
    gpio_set_value(HBX_KEYBED_RESET_GPIO, 1);
    mdelay(10);
}

/* q201b, q202b and q204b: one-byte controllers with a main-board controller. */
static void set_up_mainboard_variant(const struct board_variant *variant, int analog_touch,
                                     struct hbx_audio_ctrl_config *audio)
{
    hbx_cypress_issp_set_config(&cypress_issp_config);
    register_endpoints(variant);
    add_channels(variant);
    add_panel_scanner(variant, 1, 173);
    hbx_add_channel_scanner(&channel_scanner_keyboard);
    hbx_watchdog_initialize(&watchdog_config);
    hbx_broadcast_event_initialize_(&broadcast_event_config);
    hbx_panel_dev_initialize(variant->config);
    hbx_touch_dev_initialize(&touch_dev_config);
    if (analog_touch)
        hbx_atouch_ctrl_initialize(&atouch_ctrl_config_q204b);
    hbx_audio_ctrl_initialize(audio);
    register_channel_devices(variant);
}

/* q203b and q205b: one panel controller and the interrupt-event line. */
static void set_up_irq_event_variant(const struct board_variant *variant)
{
    hbx_irq_event_set_config(&irq_event_config);
    hbx_cypress_issp_set_config(&cypress_issp_config);
    register_endpoints(variant);
    add_channels(variant);
    add_panel_scanner(variant, 1, 173);
    hbx_add_channel_scanner(&channel_scanner_keyboard);
    hbx_add_channel_scanner(&channel_scanner_irq_event);
    hbx_watchdog_initialize(&watchdog_config);
    hbx_broadcast_event_initialize_(&broadcast_event_config);
    hbx_panel_dev_initialize(variant->config);
    hbx_audio_ctrl_initialize(&audio_ctrl_config_q203b);
    register_channel_devices(variant);
}

static void set_up_multi_byte_variant(const struct board_variant *variant, int keyboard_scanner)
{
    hbx_stmicro_icp_set_config(&stmicro_icp_config);
    register_endpoints(variant);
    add_channels(variant);
    add_panel_scanner(variant, 1, 61);
    if (keyboard_scanner)
        hbx_add_channel_scanner(&channel_scanner_keyboard);
    hbx_broadcast_event_initialize_(&broadcast_event_config);
    if (uart_bus_config.clock == 1382400)
        hbx_board_quarvel_gpio_init();
    hbx_panel_dev_initialize(variant->config);
    hbx_audio_ctrl_initialize(&audio_ctrl_config_w_series);
    register_channel_devices(variant);
}

static void hbx_board_quarvel_plat_init_q201b(void)
{
    set_up_mainboard_variant(&variant_q201b, 0, &audio_ctrl_config);
}

static void hbx_board_quarvel_plat_init_q202b(void)
{
    set_up_mainboard_variant(&variant_q202b, 0, &audio_ctrl_config);
}

static void hbx_board_quarvel_plat_init_q203b(void)
{
    set_up_irq_event_variant(&variant_q203b);
}

static void hbx_board_quarvel_plat_init_q204b(void)
{
    set_up_mainboard_variant(&variant_q204b, 1, &audio_ctrl_config_q204b);
}

static void hbx_board_quarvel_plat_init_q205b(void)
{
    set_up_irq_event_variant(&variant_q205b);
}

static void hbx_board_quarvel_plat_init_w_series(void)
{
    set_up_multi_byte_variant(&variant_w_series, 1);
}

static void hbx_board_quarvel_plat_init_tinsa(void)
{
    set_up_multi_byte_variant(&variant_tinsa, 1);
}

static void hbx_board_quarvel_plat_init_jex_combo(void)
{
    set_up_multi_byte_variant(&variant_jex_combo, 1);
}

static void hbx_board_quarvel_plat_init_plinth(void)
{
    set_up_multi_byte_variant(&variant_plinth, 0);
}

/* ---- teardown -------------------------------------------------------------------- */

static void tear_down(const struct board_variant *variant, const char *const *channel_devices,
                      uint32_t channel_device_count, int watchdog, int keyboard_scanner)
{
    uint32_t i;

    for (i = 0; i < channel_device_count; i++)
        hbx_channel_dev_unregister_channel(channel_devices[i]);
    hbx_panel_dev_deinitialize();
    if (watchdog)
        hbx_remove_watchdog();
    hbx_remove_broadcast_event();
    hbx_remove_channel_scanner("cypress_cs");
    if (keyboard_scanner)
        hbx_remove_channel_scanner("keyboard_cs");
    for (i = 0; i < variant->channel_count; i++)
        hbx_remove_channel(variant->channels[i].name);
    for (i = 0; i < variant->endpoint_count; i++)
        hbx_unregister_ep(variant->endpoints[i]);
}

static void hbx_board_quarvel_plat_deinitialize_q201b(void)
{
    tear_down(&variant_q201b, q201b_channel_devices, COUNT(q201b_channel_devices), 1, 1);
}

static void hbx_board_quarvel_plat_deinitialize_q202b(void)
{
    tear_down(&variant_q202b, q202b_channel_devices_teardown,
              COUNT(q202b_channel_devices_teardown), 1, 1);
}

static void hbx_board_quarvel_plat_deinitialize_q203b(void)
{
    tear_down(&variant_q203b, q203b_channel_devices, COUNT(q203b_channel_devices), 1, 1);
}

static void hbx_board_quarvel_plat_deinitialize_q204b(void)
{
    tear_down(&variant_q204b, q202b_channel_devices_teardown,
              COUNT(q202b_channel_devices_teardown), 1, 1);
}

/* The panel module keeps pointers into this module's tables, so the
 * multi-byte variants withdraw everything they set up as well. */
static void tear_down_multi_byte(const struct board_variant *variant, int keyboard_scanner)
{
    tear_down(variant, variant->channel_devices, variant->channel_device_count, 0,
              keyboard_scanner);
}

/* ---- entry points -------------------------------------------------------------- */

enum {
    PRODUCT_Q201B = 0,
    PRODUCT_Q202B = 1,
    PRODUCT_Q203B = 2,
    PRODUCT_Q204B = 3,
    PRODUCT_Q205B = 4,
    PRODUCT_W_SERIES = 6,
    PRODUCT_TINSA = 16,
    PRODUCT_JEX_COMBO = 17,
    PRODUCT_PLINTH = 18
};

int hbx_board_quarvel_plat_init(void)
{
    struct plat_info_element *product = plat_info_get_element("board_product_id");
    struct plat_info_element *revision = plat_info_get_element("board_hw_revision");

    quarvel_product_version = 0;
    quarvel_hardware_revision = 0;
    if (product)
        quarvel_product_version = product->value;
    if (revision)
        quarvel_hardware_revision = revision->value;

    switch (quarvel_product_version) {
    case PRODUCT_Q201B:
        hbx_board_quarvel_plat_init_q201b();
        break;
    case PRODUCT_Q202B:
        hbx_board_quarvel_plat_init_q202b();
        break;
    case PRODUCT_Q203B:
        hbx_board_quarvel_plat_init_q203b();
        break;
    case PRODUCT_Q204B:
        hbx_board_quarvel_plat_init_q204b();
        break;
    case PRODUCT_Q205B:
        hbx_board_quarvel_plat_init_q205b();
        break;
    case PRODUCT_W_SERIES:
        hbx_board_quarvel_plat_init_w_series();
        break;
    case PRODUCT_TINSA:
        hbx_board_quarvel_plat_init_tinsa();
        break;
    case PRODUCT_JEX_COMBO:
        hbx_board_quarvel_plat_init_jex_combo();
        break;
    case PRODUCT_PLINTH:
        hbx_board_quarvel_plat_init_plinth();
        break;
    default:
        break;
    }
    return 0;
}

void hbx_board_quarvel_plat_exit(void)
{
    switch (quarvel_product_version) {
    case PRODUCT_Q201B:
        hbx_board_quarvel_plat_deinitialize_q201b();
        break;
    case PRODUCT_Q202B:
        hbx_board_quarvel_plat_deinitialize_q202b();
        break;
    case PRODUCT_Q203B:
    case PRODUCT_Q205B:
        hbx_board_quarvel_plat_deinitialize_q203b();
        break;
    case PRODUCT_Q204B:
        hbx_board_quarvel_plat_deinitialize_q204b();
        break;
    case PRODUCT_W_SERIES:
        tear_down_multi_byte(&variant_w_series, 1);
        break;
    case PRODUCT_TINSA:
        tear_down_multi_byte(&variant_tinsa, 1);
        break;
    case PRODUCT_JEX_COMBO:
        tear_down_multi_byte(&variant_jex_combo, 1);
        break;
    case PRODUCT_PLINTH:
        tear_down_multi_byte(&variant_plinth, 0);
        break;
    default:
        break;
    }
}

#ifdef __KERNEL__
static int __init quarvel_plat_module_init(void)
{
    return hbx_board_quarvel_plat_init();
}

static void __exit quarvel_plat_module_exit(void)
{
    hbx_board_quarvel_plat_exit();
}

module_init(quarvel_plat_module_init);
module_exit(quarvel_plat_module_exit);
MODULE_LICENSE("GPL");
MODULE_DESCRIPTION("Board variant set-up of the panel framework");
#endif
