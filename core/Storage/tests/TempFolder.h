/*
 * Helpers for the storage tests that read and write whole files as raw bytes and build the
 * length-prefixed pieces a file consists of.
 */
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "Util/tests/support/TemporaryFolder.h"

namespace Quorvane::StorageTests
{

using TempFolder = Testing::TemporaryFolder;

// A file that cannot be opened gives an empty string, not an error.
inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Lowest byte first on any machine: 37 gives 25 00 00 00 in hex.
inline std::string LittleEndian32(unsigned value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

inline std::string Sized(const std::string& message)
{
    return LittleEndian32(static_cast<unsigned>(message.size())) + message;
}

} // namespace Quorvane::StorageTests
