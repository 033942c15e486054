#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "kernel/include/hbx_panel_records.h"

namespace Quorvane::TavuHbx
{
// A command's payload bytes, held inline: the largest any code defines is
// the 64-byte calibration block, and a queued command that owns no heap
// memory is written and dropped by the polling pass without a heap call.
class Payload
{
  public:
    static constexpr std::size_t kCapacity = HBX_PANEL_CALIBRATION_PARAM_SIZE;

    // Bytes beyond the capacity are cut.
    void assign(const void* bytes, std::size_t count)
    {
        mSize = static_cast<uint8_t>(count < kCapacity ? count : kCapacity);
        if (mSize > 0)
            std::memcpy(mBytes, bytes, mSize);
    }
    Payload& operator=(const std::string& bytes)
    {
        assign(bytes.data(), bytes.size());
        return *this;
    }
    const uint8_t* data() const { return mBytes; }
    std::size_t size() const { return mSize; }
    bool empty() const { return mSize == 0; }
    std::string str() const { return std::string(reinterpret_cast<const char*>(mBytes), mSize); }

  private:
    uint8_t mBytes[kCapacity] = {};
    uint8_t mSize = 0;
};

// One queued command record: the code word and parameter bytes p4..p7 in
// record order, then its payload (empty for most codes).
struct Command
{
    uint8_t code[4] = {0, 0, 0, 0};
    uint8_t parameters[4] = {0, 0, 0, 0};
    Payload payload;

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
