// Fresh module state for each test: the harness, the panel module and the
// board tables (which the panel module sorts and updates in place) start
// as after boot.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "BoardTables.h"
#include "hbx_board_tables.h"
#include "hbx_harness.h"
#include "hbx_panel_dev.h"
#include "hbx_panel_records.h"

namespace Quorvane::KernelTest {

// Each test gets its own SetUp and TearDown, so a configuration, queued event or injected failure
// from one test does not reach the next. After SetUp no board is loaded: a test calls LoadBoard
// itself, and one that skips it sees the device without a configuration.
class KernelFixture : public ::testing::Test {
public:
    // An event record already decoded by the module's accessors, so tests compare plain numbers
    // instead of record bytes.
    struct Event {
        uint32_t code;
        uint32_t data;
        bool operator==(const Event& other) const { return code == other.code && data == other.data; }
    };

protected:
    void SetUp() override
    {
        RestoreBoardTables();
        KernelHarness::Reset();
        hbx_panel_dev_core_init();
    }

    // Deinitializes the device before the core exit, also for tests that loaded no board.
    void TearDown() override
    {
        hbx_panel_dev_deinitialize();
        hbx_panel_dev_core_exit();
        KernelHarness::Reset();
    }

    // Loads the board module for a product id (none: no platform record).
    void LoadBoard(std::optional<uint32_t> productId)
    {
        // The property is set first, so that the board module's init finds the product id in
        // place.
        KernelHarness::SetPlatformProperty("board_product_id", productId);
        hbx_board_quarvel_plat_init();
    }

    static const hbx_panel_attribute& Attribute(const std::string& name)
    {
        // A linear search by name. The result refers to the module's own table, not to a copy.
        for (const auto& attribute : hbx_panel_dev_attributes)
            if (name == attribute.name)
                return attribute;
        // A misspelt name throws, which googletest reports as a failure of the running test.
        throw std::runtime_error("no attribute " + name);
    }

    static std::string Show(const std::string& name)
    {
        char buffer[HBX_ATTRIBUTE_BUFFER_SIZE];
        // An error and an empty attribute both come back as an empty string.
        ssize_t length = Attribute(name).show(buffer);
        return std::string(buffer, length > 0 ? static_cast<size_t>(length) : 0);
    }

    static ssize_t StoreText(const std::string& name, const std::string& text)
    {
        // The size leaves out the terminating null, so storing "e" passes one byte and a full
        // store returns 1.
        return Attribute(name).store(text.data(), text.size());
    }

    static std::vector<uint8_t> Record(uint32_t code, uint32_t parameter,
                                       const std::vector<uint8_t>& payload = {})
    {
        hbx_panel_command_record record;
        hbx_panel_command_set(&record, code, parameter);
        // The fixed record comes first and its payload directly behind it: 8 bytes plus 64 of
        // calibration data make a 72-byte write.
        std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(&record),
                                   reinterpret_cast<uint8_t*>(&record) + sizeof(record));
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        return bytes;
    }

    static ssize_t Write(const std::vector<uint8_t>& bytes)
    {
        return hbx_panel_dev_write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    // Reads everything queued, 8 records at a time.
    static std::vector<Event> ReadAll()
    {
        std::vector<Event> events;
        for (;;) {
            hbx_panel_event_record records[8];
            ssize_t got = hbx_panel_dev_read(reinterpret_cast<char*>(records), sizeof(records));
            // An error ends the loop just like an empty queue, and the events read so far are
            // returned.
            if (got <= 0)
                return events;
            for (ssize_t i = 0; i < got / 8; i++)
                events.push_back({hbx_panel_event_code(&records[i]), hbx_panel_event_data(&records[i])});
        }
    }

    static std::vector<std::string> WritesAsText()
    {
        std::vector<std::string> lines;
        for (const auto& write : KernelHarness::Writes()) {
            // Gives one line per message, the channel and then its bytes in hex: 0e 08 01 becomes
            // "name:0e0801".
            std::string line = write.channel + ":";
            char hex[3];
            for (uint8_t byte : write.bytes) {
                std::snprintf(hex, sizeof(hex), "%02x", byte);
                line += hex;
            }
            lines.push_back(line);
        }
        return lines;
    }
};

// Lets googletest print an event in a failed comparison. It sits in the fixture's namespace so
// that argument-dependent lookup finds it.
inline std::ostream& operator<<(std::ostream& out, const KernelFixture::Event& event)
{
    // The hex setting stays on a stream, so it is put back to decimal for whatever is printed
    // next.
    return out << "{" << event.code << ", 0x" << std::hex << event.data << std::dec << "}";
}

}  // namespace Quorvane::KernelTest
