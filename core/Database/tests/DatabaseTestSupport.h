/*
 * Gives the database tests their shared helpers: builders that turn short literals into byte
 * strings, UUIDs and row sets, and two functions that look at files through an outside program,
 * the sqlite3 shell or protoc. Going through another process lets a test check what reached the
 * file instead of what the code under test reports. Tool error output comes back inside the
 * returned text, so a comparison with the expected text shows it; a failed popen in the sqlite3
 * helper throws instead.
 */
#pragma once

#include "Database/SoundDatabaseRecord.pb.h"
#include "Util/SparseSet.h"
#include "Util/tests/support/TemporaryFolder.h"

#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/UUID.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <stdexcept>
#include <string>

namespace QuorvaneTest
{

using TempFolder = Quorvane::Testing::TemporaryFolder;

// Runs the sqlite3 shell on a database file and returns what it printed.
inline std::string RunSqliteShell(const std::string& database, const std::string& command)
{
    // The command stands in double quotes, so the SQL may hold single-quoted literals but no
    // double quotes, dollar signs or backticks.
    std::string line = std::string(QUORVANE_SQLITE3_SHELL) + " '" + database + "' \"" + command + "\" 2>&1";
    FILE* pipe = popen(line.c_str(), "r");
    if (pipe == nullptr)
        throw std::runtime_error("popen failed");
    std::string out;
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), n);
    pclose(pipe);
    return out;
}

inline std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

// Sixteen consecutive byte values from first on: SequenceUuid(16) holds 0x10 to 0x1F, so starts 16
// apart share no byte.
inline std::string SequenceUuid(int first)
{
    std::string out;
    for (int i = 0; i < 16; ++i)
        out += static_cast<char>(first + i);
    return out;
}

// The set of the given row identifiers.
inline Quorvane::SparseSet<long long> Rows(std::initializer_list<long long> ids)
{
    Quorvane::SparseSet<long long> rows;
    for (long long id : ids)
        rows.AddValue(id);
    return rows;
}

// The identifier made of the first 16 bytes.
inline Poco::UUID ToUuid(const std::string& bytes)
{
    // copyFrom is given no length and reads 16 bytes, so the string must hold at least that many.
    Poco::UUID uuid;
    uuid.copyFrom(bytes.data());
    return uuid;
}

} // namespace QuorvaneTest

namespace QuorvaneTest
{

// The first payload of an object file decoded by protoc as the named message
// of the schema (relative to the schema root); scratch receives the bytes.
inline std::string DecodeObjectFilePayload(const std::string& path, const std::string& messageType,
                                           const std::string& schema, const std::string& scratch)
{
    FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr)
        return "(no file)";
    std::string bytes;
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
        bytes.append(buffer.data(), n);
    std::fclose(in);
    // Reads a little-endian 32-bit number; the unsigned casts keep bytes above 0x7F from spreading
    // their sign. It checks no bounds, so a size test has to come before each call.
    auto le32 = [&](std::size_t at)
    {
        return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at])) |
               static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
               static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
               static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
    };
    if (bytes.size() < 8 || bytes.compare(0, 4, "Tavu") != 0)
        return "(no object file)";
    const std::size_t header = le32(4);
    if (bytes.size() < 12 + header)
        return "(short file)";
    // The length field follows the header: with a header of 20 bytes it sits at 28 and the payload
    // starts at 32.
    const std::size_t length = le32(8 + header);
    if (bytes.size() < 12 + header + length)
        return "(short payload)";
    FILE* out = std::fopen(scratch.c_str(), "wb");
    if (out == nullptr)
        return "(no scratch)";
    std::fwrite(bytes.data() + 12 + header, 1, length, out);
    // Closing flushes the payload, which protoc then reads from the scratch file as its standard
    // input.
    std::fclose(out);
    const std::string command = std::string("'") + QUORVANE_PROTOC + "' " + QUORVANE_SCHEMA_ROOTS +
                                " --decode=" + messageType + " '" + QUORVANE_SCHEMA_ROOT + "/" + schema +
                                "' < '" + scratch + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return "(no protoc)";
    std::string decoded;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        decoded.append(buffer.data(), n);
    ::pclose(pipe);
    return decoded;
}

} // namespace QuorvaneTest
