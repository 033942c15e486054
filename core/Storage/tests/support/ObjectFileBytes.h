#pragma once

// The object of an object file's bytes, for tests that check what a
// component wrote: "Tavu", sized file information, one sized object.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace Quorvane::Testing
{
// None unless the bytes are exactly that frame.
inline std::optional<std::string> ObjectOfFileBytes(const std::string& bytes)
{
    auto le32 = [&bytes](std::size_t at)
    {
        uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = (value << 8) | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
        return static_cast<std::size_t>(value);
    };
    if (bytes.size() < 12 || bytes.compare(0, 4, "Tavu") != 0)
        return std::nullopt;
    const std::size_t at = 8 + le32(4);
    if (bytes.size() < at + 4 || bytes.size() != at + 4 + le32(at))
        return std::nullopt;
    return bytes.substr(at + 4);
}
} // namespace Quorvane::Testing
