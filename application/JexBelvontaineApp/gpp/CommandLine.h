#pragma once

#include <string>

namespace Quorvane
{
constexpr int kDefaultApiPort = 10000;

// What the command line asks for.
struct CommandLine
{
    enum class Mode
    {
        Run,
        Help,
        Version,
        Quit,
        Invalid
    };

    Mode mode = Mode::Run;
    std::string dspExecutable;
    std::string midiPort = "omni";
    int apiPort = kDefaultApiPort;
    // Version: the word after "--version" (empty for the full text).
    std::string versionWord;
    // Invalid: why.
    std::string error;

    static CommandLine Parse(int argc, const char* const* argv, const std::string& defaultDspExecutable);
};

// A decimal port of 1 to 65534 (the notification publisher takes the port
// after it); false for anything else.
bool ParseApiPort(const char* text, int* port);

// The text "--version [word]" prints.
const char* VersionTextFor(const std::string& word);
} // namespace Quorvane
