/*
 * Turns a protobuf message into protoc's text form by way of temporary files, so that tests can
 * check stored names and values as the schema spells them.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace Quorvane::BankTest
{
// The message decoded by the real protoc, as text.
template <class Message> std::string Decode(const Message& message, const char* schema)
{
    // The process id keeps test processes running side by side off each other's files.
    const std::string path = ::testing::TempDir() + "/bank_" + std::to_string(::getpid()) + "_" +
                             Message::descriptor()->name() + ".bin";
    {
        // The inner scope closes the stream, so the bytes are written out before protoc reads
        // them.
        std::ofstream out(path, std::ios::binary);
        out << message.SerializeAsString();
    }
    const std::string decoded = path + ".txt";
    const std::string command = std::string(QUORVANE_PROTOC) + " -I " QUORVANE_SCHEMA_ROOT " --decode=" +
                                Message::descriptor()->full_name() + " " + schema + " < " + path + " > " +
                                decoded;
    const int status = std::system(command.c_str());
    std::ifstream in(decoded);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    std::remove(decoded.c_str());
    // On failure the command itself is returned, so a test that prints the text shows what was
    // run.
    return status == 0 ? text : "protoc failed: " + command;
}
} // namespace Quorvane::BankTest
