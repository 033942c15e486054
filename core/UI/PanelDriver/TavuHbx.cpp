/*
 * Lays a command out as bytes for the device and packs a text of up to two hexadecimal digits into
 * the parameter bytes of a 7-segment record.
 */
#include "UI/PanelDriver/TavuHbx.h"

#include <cstring>

namespace Quorvane::TavuHbx
{
void Command::CopyTo(uint8_t* buffer) const
{
    std::memcpy(buffer, code, 4);
    std::memcpy(buffer + 4, parameters, 4);
    if (!payload.empty())
        std::memcpy(buffer + HBX_PANEL_RECORD_SIZE, payload.data(), payload.size());
}

bool Set7SegCharacterCommandData::IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

uint8_t Set7SegCharacterCommandData::HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<uint8_t>(c - 'A' + 10);
    return 0;
}

void Set7SegCharacterCommandData::Initialize(uint8_t displayId, const char* text, int8_t brightness)
{
    p4 = 0;
    p5 = 0;
    // The id takes the top two bits and the brightness, divided by four, the low ones: display 1
    // at brightness 127 gives 0x40 | 0x1F = 0x5F.
    p6 = static_cast<uint8_t>((displayId << 6) | static_cast<uint8_t>(brightness >> 2));
    p7 = 0;
    if (text == nullptr || text[0] == '\0')
        return;
    p7 = HexDigitValue(text[0]);
    // "1A" gives 0x1A, while a lone "7" stays 0x07; a third character is not read.
    if (text[1] != '\0')
        p7 = static_cast<uint8_t>((p7 << 4) | HexDigitValue(text[1]));
}
} // namespace Quorvane::TavuHbx
