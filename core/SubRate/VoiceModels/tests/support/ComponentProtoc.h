#pragma once

// Encodes and decodes a component's stored bytes with the real protoc, for
// test executables built with QUORVANE_PROTOC and QUORVANE_SCHEMA_ROOT, and
// compares dumps with reviewed golden files.

#include <gtest/gtest.h>

#include "Util/tests/support/GoldenFile.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace Quorvane::Testing
{
#ifdef QUORVANE_PROTOC
// protoc with the schema root and `arguments` ("--decode=... schema.proto"),
// `input` on its standard input: its standard output.
inline std::string RunProtoc(const std::string& arguments, const std::string& input)
{
    const std::string base = ::testing::TempDir() + "/component_" + std::to_string(::getpid());
    {
        std::ofstream out(base + ".in", std::ios::binary);
        out << input;
    }
    const std::string command = std::string("'") + QUORVANE_PROTOC + "' -I '" QUORVANE_SCHEMA_ROOT "' " +
                                arguments + " < '" + base + ".in' > '" + base + ".out' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(base + ".out", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::remove((base + ".in").c_str());
    std::remove((base + ".out").c_str());
    return text.str();
}

// message: the full name, schema: the path under the schema root.
inline std::string DecodeWithProtoc(const std::string& message, const std::string& schema,
                                    const std::string& bytes)
{
    return RunProtoc("--decode=" + message + " '" + schema + "'", bytes);
}
#endif

// Compares a dump with the reviewed file (or writes it with
// QUORVANE_REGENERATE_GOLDEN=1). False when it was written.
inline bool MatchesComponentGolden(const std::string& path, const std::string& dump)
{
    return MatchesReviewedFile(path, dump, "the voice blocks");
}
} // namespace Quorvane::Testing
