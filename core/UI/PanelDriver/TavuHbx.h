#pragma once

#include <cstdint>
#include <string>

#include "kernel/include/hbx_panel_records.h"

namespace Quorvane::TavuHbx
{
// One queued command record: the code word and parameter bytes p4..p7 in
// record order, then its payload (empty for most codes).
struct Command
{
    uint8_t code[4] = {0, 0, 0, 0};
    uint8_t parameters[4] = {0, 0, 0, 0};
    std::string payload;

    Command() = default;
    // p4..p7 are the parameter's bytes, most significant first.
    Command(uint32_t commandCode, uint8_t p4, uint8_t p5, uint8_t p6, uint8_t p7) : parameters{p4, p5, p6, p7}
    {
        hbx_panel_put_be32(code, commandCode);
    }
    uint32_t GetCode() const { return hbx_panel_get_be32(code); }
    std::size_t GetSize() const { return HBX_PANEL_RECORD_SIZE + payload.size(); }
    // Copies the record into the buffer, which holds at least GetSize() bytes.
    void CopyTo(uint8_t* buffer) const;
};

// The four data bytes d0..d3 of an event record.
struct EventData
{
    uint8_t d0 = 0;
    uint8_t d1 = 0;
    uint8_t d2 = 0;
    uint8_t d3 = 0;
};

// The parameter of a 7-segment character record: p6 carries the display id
// and brightness, p7 two hexadecimal digits.
struct Set7SegCharacterCommandData
{
    uint8_t p4 = 0;
    uint8_t p5 = 0;
    uint8_t p6 = 0;
    uint8_t p7 = 0;

    void Initialize(uint8_t displayId, const char* text, int8_t brightness);
    // 0..15 for a hexadecimal digit of either case, 0 otherwise.
    static uint8_t HexDigitValue(char c);
    static bool IsHexDigit(char c);
};
} // namespace Quorvane::TavuHbx
