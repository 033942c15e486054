/*
 * Turns the program's arguments into a CommandLine value without printing or exiting; the caller
 * acts on its mode. A leading option decides the mode, otherwise the arguments are taken by
 * position as DSP executable, MIDI port and API port.
 */
#include "CommandLine.h"

#include "Version.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace Quorvane
{
// The result is written on success alone, so a rejected text leaves the caller's default port in
// place.
bool ParseApiPort(const char* text, int* port)
{
    if (text == nullptr || *text == '\0')
        return false;
    // strtol reports overflow through errno but never clears it, so an old error would reject a
    // good number.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // The whole text must be used: "80x" stops at the x and fails, as do "0" and "65535".
    if (errno != 0 || end == text || *end != '\0' || value < 1 || value > 65534)
        return false;
    *port = static_cast<int>(value);
    return true;
}

const char* VersionTextFor(const std::string& word)
{
    if (word == "hash")
        return Version::CommitHash;
    if (word == "short-hash")
        return Version::ShortCommitHash;
    if (word == "short")
        return Version::ShortVersionText;
    if (word == "builder-user")
        return Version::BuilderUserName;
    if (word == "builder-host")
        return Version::BuilderHostName;
    // An empty or unknown word gives the full text.
    return Version::VersionText;
}

CommandLine CommandLine::Parse(int argc, const char* const* argv, const std::string& defaultDspExecutable)
{
    CommandLine line;
    line.dspExecutable = defaultDspExecutable;
    const char* first = argc > 1 ? argv[1] : nullptr;
    const char* second = argc > 2 ? argv[2] : nullptr;
    const char* third = argc > 3 ? argv[3] : nullptr;

    if (first != nullptr && std::strcmp(first, "--help") == 0)
    {
        line.mode = Mode::Help;
        return line;
    }
    if (first != nullptr && std::strcmp(first, "--version") == 0)
    {
        line.mode = Mode::Version;
        line.versionWord = second != nullptr ? second : "";
        return line;
    }
    if (first != nullptr && std::strcmp(first, "--quit") == 0)
    {
        line.mode = Mode::Quit;
        if (second != nullptr && !ParseApiPort(second, &line.apiPort))
        {
            line.mode = Mode::Invalid;
            line.error = std::string("Invalid port number: ") + second + " (a number from 1 to 65534)";
        }
        return line;
    }
    if (first != nullptr)
        line.dspExecutable = first;
    if (second != nullptr)
        line.midiPort = second;
    if (third != nullptr && !ParseApiPort(third, &line.apiPort))
    {
        line.mode = Mode::Invalid;
        line.error = std::string("Invalid API port number: ") + third + " (a number from 1 to 65534)";
    }
    return line;
}
} // namespace Quorvane
