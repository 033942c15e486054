// The panel device fed outside bytes through the kernel harness: command
// records from user space, event bytes from the panel controllers, reads
// of every size and attribute stores. The input is a board choice, a scan
// switch, then operations: an op byte, a length byte, that many bytes.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "BoardTables.h"
#include "hbx_board_tables.h"
#include "hbx_harness.h"
#include "hbx_panel_dev.h"
#include "hbx_panel_records.h"

namespace {

const uint32_t kProducts[] = {0, 1, 2, 3, 4, 6, 16, 17, 18, 7};
const char* const kChannels[] = {"panel_cypress_com",     "panel_cypress_2_com",   "panel_cypress_3_com",
                                 "panel_cypress_4_com",   "panel_cypress_5_com",   "mainboard_cypress_com",
                                 "irq_event_com",         "tas_amplifier_com",     "cypress_com"};
constexpr size_t kChannelCount = sizeof(kChannels) / sizeof(kChannels[0]);

// Needs at least two bytes, which the caller checks. The input 5, 1, 0, 8 and eight more bytes
// picks kProducts[5], product 6, turns scanning on and writes the eight bytes to the device.
void Run(const uint8_t* data, size_t size)
{
    using namespace Quorvane;
    KernelHarness::SetPlatformProperty("board_product_id",
                                                 kProducts[data[0] % (sizeof(kProducts) / sizeof(kProducts[0]))]);
    hbx_board_quarvel_plat_init();
    if (data[1] & 1)
        hbx_panel_dev_attributes[0].store("e", 1);
    for (size_t at = 2; at + 2 <= size;) {
        const uint8_t op = data[at];
        // The length is cut to what is left of the input. The loop condition keeps the subtraction
        // from wrapping below zero.
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        // A copy of exactly this length, so that a memory checker notices a read past its end.
        const std::vector<uint8_t> bytes(data + at + 2, data + at + 2 + length);
        at += 2 + length;
        // One byte holds both the operation and its target: op 11 gives 11 % 5 = 1, an injection,
        // and 11 / 5 = 2, "panel_cypress_3_com".
        switch (op % 5) {
        case 0:
            hbx_panel_dev_write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            break;
        case 1:
            KernelHarness::Inject(kChannels[(op / 5) % kChannelCount], bytes);
            break;
        case 2: {
            std::vector<char> buffer(length);
            const ssize_t got = hbx_panel_dev_read(buffer.data(), buffer.size());
            // A read may not report more than the buffer holds, nor a part of an 8-byte record.
            // The abort turns a broken rule into a crash that the fuzzer records.
            if (got > static_cast<ssize_t>(buffer.size()) || (got > 0 && got % 8 != 0))
                std::abort();
            break;
        }
        case 3: {
            const hbx_panel_attribute& attribute = hbx_panel_dev_attributes[(op / 5) % HBX_PANEL_ATTRIBUTE_COUNT];
            // An attribute may lack a store or a show function, so both are checked before the
            // call.
            if (attribute.store)
                attribute.store(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            char text[HBX_ATTRIBUTE_BUFFER_SIZE];
            if (attribute.show && attribute.show(text) > static_cast<ssize_t>(sizeof(text)))
                std::abort();
            break;
        }
        default:
            KernelHarness::Broadcast(kChannels[(op / 5) % kChannelCount]);
            break;
        }
    }
    hbx_board_quarvel_plat_exit();
}

}  // namespace

// Rebuilds the module state around each input, so that a crash can be repeated from its input
// alone.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    Quorvane::KernelTest::RestoreBoardTables();
    Quorvane::KernelHarness::Reset();
    hbx_panel_dev_core_init();
    Run(data, size);
    hbx_panel_dev_deinitialize();
    hbx_panel_dev_core_exit();
    Quorvane::KernelHarness::Reset();
    return 0;
}
