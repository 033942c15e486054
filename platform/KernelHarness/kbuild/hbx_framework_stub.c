/*
 * Compile-time stand-in for the panel framework modules: exports every
 * symbol the panel and board modules link against so that modpost can
 * resolve them. It is built, never loaded; every call does nothing.
 */
#include <linux/errno.h>
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/types.h>

#include "hbx_framework.h"

/* The first converter whose id matches the input's leading bytes; NULL for none. */
static const struct hbx_data_converter* find_converter(const struct hbx_data_converter* table, uint32_t count,
                                                       const uint8_t* in, uint32_t in_length)
{
    uint32_t i;
    uint32_t j;

    /* Table order decides: the first matching entry wins, so an entry with a narrow id has to
       stand before a broader one that also covers its messages. */
    for (i = 0; i < count; i++)
    {
        const struct hbx_data_converter* converter = &table[i];
        /* The length test comes first so that the loop never reads past the end of a short input.
           An entry with id_length 0 passes it and skips the loop, so it matches any input, even an
           empty one. */
        int match = in_length >= converter->id_length;

        /* Only the input is masked, not the id. With mask 0xF0 and id 0x40, input 0x4A gives 0x40
           and matches; an id of 0x41 under the same mask could never match. */
        for (j = 0; match && j < converter->id_length; j++)
            match = (in[j] & converter->mask[j]) == converter->id[j];
        if (match)
            return converter;
    }
    return NULL;
}

/* The chosen converter sees the whole input, id bytes included, and gets room unchanged, so
   keeping within the output is its job. Its result is returned as is; 0 also stands for no
   matching entry. */
int32_t hbx_data_converter_convert_8to8(const struct hbx_data_converter* table, uint32_t count,
                                        const uint8_t* in, uint32_t in_length, uint8_t* out, uint32_t room,
                                        void* context)
{
    const struct hbx_data_converter* converter = find_converter(table, count, in, in_length);

    return converter ? converter->function(converter, in, in_length, out, NULL, room, context) : 0;
}
EXPORT_SYMBOL(hbx_data_converter_convert_8to8);

/* Same lookup as the byte variant, but the output goes in the out_words slot and out_bytes is
   NULL, so a table used here needs converters that write words. */
int32_t hbx_data_converter_convert_8to32(const struct hbx_data_converter* table, uint32_t count,
                                         const uint8_t* in, uint32_t in_length, uint32_t* out, uint32_t room,
                                         void* context)
{
    const struct hbx_data_converter* converter = find_converter(table, count, in, in_length);

    return converter ? converter->function(converter, in, in_length, NULL, out, room, context) : 0;
}
EXPORT_SYMBOL(hbx_data_converter_convert_8to32);

/* params brings its own parentheses, which keep its commas inside one macro argument, and result
   may use the parameters by name. The semicolon after each use completes EXPORT_SYMBOL. The
   included header declares the same functions, so a signature that differs fails to compile. */
#define STUB(type, name, params, result)                                                                     \
    type name params                                                                                         \
    {                                                                                                        \
        return result;                                                                                       \
    }                                                                                                        \
    EXPORT_SYMBOL(name)

/* Kept apart from STUB because a void function has no result to return. */
#define VOID_STUB(name)                                                                                      \
    void name(void) {}                                                                                       \
    EXPORT_SYMBOL(name)

/* Returning count reports the whole write as accepted: 16 bytes give 16. */
STUB(int32_t, hbx_channel_write, (int32_t channel_id, const uint8_t* bytes, uint32_t count, uint32_t flags),
     (int32_t)count);
/* Fails without storing an id, so *channel_id keeps whatever the caller had in it. */
STUB(int32_t, hbx_get_channel_id, (const char* name, int32_t* channel_id), -ENOENT);
STUB(int32_t, hbx_get_channel_ep_name_by_id, (int32_t channel_id, char* name), -ENOENT);
/* Reports success but records nothing; looking up the same name afterwards still gives -ENOENT. */
STUB(int32_t, hbx_add_channel,
     (const char* name, const char* bus, const void* bus_config, const char* protocol, const char* endpoint),
     0);
STUB(int32_t, hbx_remove_channel, (const char* name), 0);
STUB(int32_t, hbx_register_ep, (struct hbx_ep * ep), 0);
STUB(int32_t, hbx_unregister_ep, (struct hbx_ep * ep), 0);
STUB(int32_t, hbx_add_channel_scanner, (struct hbx_channel_scanner * scanner), 0);
STUB(int32_t, hbx_remove_channel_scanner, (const char* name), 0);
STUB(int32_t, hbx_start_channel_scanner, (const char* name), 0);
STUB(int32_t, hbx_stop_channel_scanner, (const char* name), 0);
/* The processor is not kept, so its process callback is never called from here. */
STUB(int32_t, hbx_register_data_processor, (const char* scanner, struct hbx_data_processor* processor), 0);
STUB(int32_t, hbx_unregister_data_processor, (const char* scanner, struct hbx_data_processor* processor), 0);
STUB(int32_t, hbx_broadcast_event_register_client, (struct hbx_broadcast_event_client * client), 0);
STUB(int32_t, hbx_broadcast_event_unregister_client, (struct hbx_broadcast_event_client * client), 0);
STUB(int32_t, hbx_broadcast_event_initialize_, (struct hbx_broadcast_event_config * config), 0);
VOID_STUB(hbx_remove_broadcast_event);
STUB(int32_t, hbx_watchdog_initialize, (struct hbx_watchdog_config * config), 0);
VOID_STUB(hbx_remove_watchdog);
STUB(int32_t, hbx_cypress_issp_set_config, (struct hbx_cypress_issp_config * config), 0);
STUB(int32_t, hbx_stmicro_icp_set_config, (struct hbx_stmicro_icp_config * config), 0);
STUB(int32_t, hbx_irq_event_set_config, (struct hbx_irq_event_config * config), 0);
STUB(int32_t, hbx_channel_dev_register_channel, (const char* name), 0);
STUB(int32_t, hbx_channel_dev_unregister_channel, (const char* name), 0);
STUB(int32_t, hbx_audio_ctrl_initialize, (struct hbx_audio_ctrl_config * config), 0);
STUB(int32_t, hbx_atouch_ctrl_initialize, (struct hbx_atouch_ctrl_config * config), 0);
STUB(int32_t, hbx_touch_dev_initialize, (struct hbx_touch_dev_config * config), 0);
/* NULL is the answer for every property name. */
STUB(struct plat_info_element*, plat_info_get_element, (const char* name), NULL);

/* The kernel build expects each module to declare a license. */
MODULE_LICENSE("GPL");
MODULE_DESCRIPTION("Compile-only stand-in for the panel framework");
