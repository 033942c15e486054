// Command-line driver of the kernel harness: loads the panel module and the
// board module for one product id, switches scanning on, then reads one
// command per line from stdin and answers each with one line.
//
//   write <hex>             -> "<result> <channel>:<hex> ..." (the controller messages)
//   inject <channel> <hex>  -> "<processors called>"
//   read <count>            -> "<result> <hex>"
//   channels                -> "<name>:<fw>:<rev> ..." in the panel module's order
//   led <position>          -> saved LED state
//   sensor <board> <sensor> -> the sensor attribute's text without the line end
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "hbx_board_tables.h"
#include "hbx_harness.h"
#include "hbx_panel_dev.h"

using namespace Quorvane::KernelHarness;

namespace
{

// Takes the digits two at a time, so an odd last digit is dropped: "abc" gives the one byte 0xab.
// Comparing i + 1 with the size lets an empty text give no bytes, without a subtraction that would
// wrap at zero.
std::vector<uint8_t> FromHex(const std::string& text)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string ToHex(const uint8_t* bytes, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; i++)
    {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// Looks the attribute up by name in the module's table. A name that is not there, or an attribute
// without a store function, changes nothing and is not reported.
void Store(const char* name, const std::string& value)
{
    for (const auto& attribute : hbx_panel_dev_attributes)
        if (std::string(attribute.name) == name && attribute.store)
            attribute.store(value.data(), value.size());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "Usage: %s <board product id>\n", argv[0]);
        return 2;
    }
    Reset();
    // The id must be in place before the two init calls below. Base 0 accepts "16" and "0x10" as
    // the same id.
    SetPlatformProperty("board_product_id", static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 0)));
    hbx_panel_dev_core_init();
    hbx_board_quarvel_plat_init();
    Store("scan_status", "e");
    ClearWrites();

    std::string line;
    while (std::getline(std::cin, line))
    {
        std::istringstream in(line);
        std::string command;
        in >> command;
        std::ostringstream out;
        if (command == "write")
        {
            std::string hex;
            in >> hex;
            std::vector<uint8_t> bytes = FromHex(hex);
            // Emptied right before the write, so the messages listed afterwards belong to this
            // command alone.
            ClearWrites();
            ssize_t result = hbx_panel_dev_write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            out << result;
            for (const auto& write : Writes())
                out << " " << write.channel << ":" << ToHex(write.bytes.data(), write.bytes.size());
        }
        else if (command == "inject")
        {
            std::string channel;
            std::string hex;
            in >> channel >> hex;
            out << Inject(channel, FromHex(hex));
        }
        else if (command == "read")
        {
            size_t count = 0;
            in >> count;
            // One spare byte keeps the buffer non-empty, and its pointer usable, when count is 0;
            // the device is still told the real count.
            std::vector<uint8_t> buffer(count + 1);
            ssize_t result = hbx_panel_dev_read(reinterpret_cast<char*>(buffer.data()), count);
            // A negative result is printed as it is, with no hex after it, because it must not be
            // converted to a size.
            out << result << " " << ToHex(buffer.data(), result > 0 ? static_cast<size_t>(result) : 0);
        }
        else if (command == "channels")
        {
            panel_dev_config* config = hbx_panel_dev_config();
            // Without a configuration the loop does not run and the answer is an empty line.
            for (uint32_t i = 0; config && i < config->channel_count; i++)
                out << (i ? " " : "") << config->channels[i].name << ":" << config->channels[i].fw_version
                    << ":" << config->channels[i].hw_revision;
        }
        else if (command == "led")
        {
            unsigned position = 0;
            in >> position;
            out << static_cast<unsigned>(hbx_panel_dev_led_status(position));
        }
        else if (command == "sensor")
        {
            unsigned board = 0;
            unsigned sensor = 0;
            in >> board >> sensor;
            char buffer[HBX_ATTRIBUTE_BUFFER_SIZE];
            ssize_t length = hbx_panel_dev_show_sensor(board, sensor, buffer);
            // The length counts the line end, which is cut here: 5 means four characters of text.
            // A length of 1 or less, errors included, gives an empty answer.
            out << std::string(buffer, length > 1 ? static_cast<size_t>(length - 1) : 0);
        }
        else
        {
            out << "unknown";
        }
        // Flushed per command, so a caller that waits for each answer before sending the next
        // command does not hang.
        std::cout << out.str() << "\n" << std::flush;
    }
    // Taken down in the reverse order of the start: the board module, then the panel core.
    hbx_board_quarvel_plat_exit();
    hbx_panel_dev_core_exit();
    return 0;
}
