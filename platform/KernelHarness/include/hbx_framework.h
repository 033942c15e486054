/*
 * Interface of the panel framework modules (zt_hbx_core and the bus,
 * channel, event, audio, touch and platform-information modules) as the
 * panel and board modules call them. On the board these are separate
 * kernel modules; here they are stood in for by the user-space harness and,
 * for the kernel compile, by a stub module that exports the same symbols.
 */
#ifndef HBX_FRAMEWORK_H
#define HBX_FRAMEWORK_H

#ifdef __KERNEL__
#include <linux/types.h>
#else
#include <stddef.h>
#include <stdint.h>
#endif

#ifdef __cplusplus
extern "C"
{
#endif

    /* Table-driven converters. */
    struct hbx_data_converter;
    typedef int32_t (*hbx_data_convert_fn)(const struct hbx_data_converter* converter, const uint8_t* in,
                                           uint32_t in_length, uint8_t* out_bytes, uint32_t* out_words,
                                           uint32_t room, void* context);

    struct hbx_data_converter
    {
        const uint8_t* id;
        const uint8_t* mask;
        uint32_t id_length;
        hbx_data_convert_fn function;
        uint32_t parameter;
    };

    int32_t hbx_data_converter_convert_8to8(const struct hbx_data_converter* table, uint32_t count,
                                            const uint8_t* in, uint32_t in_length, uint8_t* out,
                                            uint32_t room, void* context);
    int32_t hbx_data_converter_convert_8to32(const struct hbx_data_converter* table, uint32_t count,
                                             const uint8_t* in, uint32_t in_length, uint32_t* out,
                                             uint32_t room, void* context);

    /* Channels. */
    int32_t hbx_channel_write(int32_t channel_id, const uint8_t* bytes, uint32_t count, uint32_t flags);
    int32_t hbx_get_channel_id(const char* name, int32_t* channel_id);
/* Copies the endpoint name (shorter than HBX_EP_NAME_SIZE) into name. */
#define HBX_EP_NAME_SIZE 64
    int32_t hbx_get_channel_ep_name_by_id(int32_t channel_id, char* name);
    int32_t hbx_add_channel(const char* name, const char* bus, const void* bus_config, const char* protocol,
                            const char* endpoint);
    int32_t hbx_remove_channel(const char* name);

    struct hbx_uart_bus_config
    {
        const char* device;
        uint32_t baud_rate;
        uint32_t clock;
    };

    /* Endpoints: the chips on the board's buses. */
    struct hbx_ep
    {
        const char* name;
        uint32_t words[5];
        const uint8_t* silicon_id;
        uint32_t silicon_id_length;
        uint32_t tail[3];
    };
    int32_t hbx_register_ep(struct hbx_ep* ep);
    int32_t hbx_unregister_ep(struct hbx_ep* ep);

    /* Channel scanners and the data processors they feed. */
    struct hbx_channel_scanner
    {
        const char* name;
        uint32_t head[4];
        const char* const* channels;
        uint32_t channel_count;
        uint32_t tail[8];
    };
    int32_t hbx_add_channel_scanner(struct hbx_channel_scanner* scanner);
    int32_t hbx_remove_channel_scanner(const char* name);
    int32_t hbx_start_channel_scanner(const char* name);
    int32_t hbx_stop_channel_scanner(const char* name);

    struct hbx_data_processor;
    /* Returns the bytes consumed; *partial is the count of trailing bytes of an
     * incomplete message, which the scanner hands over again with the next data. */
    typedef int32_t (*hbx_data_processor_fn)(struct hbx_data_processor* processor, int32_t channel_id,
                                             const uint8_t* bytes, uint32_t length, uint32_t* partial);
    struct hbx_data_processor
    {
        hbx_data_processor_fn process;
        uint32_t framework[3];
    };
    int32_t hbx_register_data_processor(const char* scanner, struct hbx_data_processor* processor);
    int32_t hbx_unregister_data_processor(const char* scanner, struct hbx_data_processor* processor);

    /* Controller-reset broadcast. */
    typedef int32_t (*hbx_broadcast_event_fn)(int32_t channel_id);
    struct hbx_broadcast_event_client
    {
        uint32_t framework[2];
        hbx_broadcast_event_fn callback;
    };
    struct hbx_broadcast_event_config
    {
        const struct hbx_data_converter* converters;
        uint32_t converter_count;
        const char* scanner;
    };
    int32_t hbx_broadcast_event_register_client(struct hbx_broadcast_event_client* client);
    int32_t hbx_broadcast_event_unregister_client(struct hbx_broadcast_event_client* client);
    int32_t hbx_broadcast_event_initialize_(struct hbx_broadcast_event_config* config);
    void hbx_remove_broadcast_event(void);

    /* Watchdog. */
    struct hbx_watchdog_config
    {
        const char* name;
        uint32_t timeout;
    };
    int32_t hbx_watchdog_initialize(struct hbx_watchdog_config* config);
    void hbx_remove_watchdog(void);

    /* Programming buses and the interrupt-event module. */
    struct hbx_cypress_issp_config
    {
        const uint32_t* reset_lines;
        uint32_t reset_line_count;
        uint32_t words[9];
    };
    int32_t hbx_cypress_issp_set_config(struct hbx_cypress_issp_config* config);

    struct hbx_stmicro_icp_config
    {
        const uint32_t* reset_lines;
        uint32_t reset_line_count;
        const uint32_t* reset_active_polarities;
        uint32_t words[4];
        const char* device;
        uint32_t baud_rate;
        uint32_t clock;
    };
    int32_t hbx_stmicro_icp_set_config(struct hbx_stmicro_icp_config* config);

    struct hbx_irq_event_config
    {
        uint32_t words[4];
        const char* scanner;
    };
    int32_t hbx_irq_event_set_config(struct hbx_irq_event_config* config);

    /* Channel devices of the programming channels. */
    int32_t hbx_channel_dev_register_channel(const char* name);
    int32_t hbx_channel_dev_unregister_channel(const char* name);

    /* Audio control, analog touch and touch device. */
    struct hbx_audio_ctrl_command
    {
        uint32_t words[5];
    };
    struct hbx_audio_ctrl_config
    {
        uint32_t count;
        const char* scanner;
        const char* control_channel;
        const char* amplifier_channel;
        const struct hbx_audio_ctrl_command* commands;
        const uint8_t* subaddr_delay;
        const uint16_t* subaddr_data_mask;
    };
    int32_t hbx_audio_ctrl_initialize(struct hbx_audio_ctrl_config* config);

    struct hbx_atouch_ctrl_command
    {
        uint32_t words[3];
    };
    struct hbx_atouch_ctrl_config
    {
        const struct hbx_data_converter* converters;
        uint32_t converter_count;
        uint32_t words[2];
        const struct hbx_atouch_ctrl_command* commands;
        const char* scanner;
        const char* channel;
    };
    int32_t hbx_atouch_ctrl_initialize(struct hbx_atouch_ctrl_config* config);

    struct hbx_touch_dev_config
    {
        const struct hbx_data_converter* converters;
        uint32_t converter_count;
        uint32_t words[6];
        const char* scanner;
    };
    int32_t hbx_touch_dev_initialize(struct hbx_touch_dev_config* config);

    /* Platform information of the board support. */
    struct plat_info_element
    {
        const char* name;
        uint32_t type;
        uint32_t value;
    };
    struct plat_info_element* plat_info_get_element(const char* name);

#ifdef __cplusplus
}
#endif

#endif /* HBX_FRAMEWORK_H */
