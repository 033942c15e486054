/*
 * Runs the keltrix program as a child process for each command line and checks its exit code and
 * its output text. Every test gets its own RunFolder, whose data root doubles as a probe: if it
 * does not exist after the run, start-up never got as far as creating it. Expected version strings
 * are cut from the program's own full version output, so no test holds a fixed version number.
 */
#include "KeltrixProcess.h"

#include <gtest/gtest.h>

#include <regex>

namespace Quorvane::Testing
{
namespace
{
TEST(KeltrixCommandLine, HelpPrintsTheUsage)
{
    RunFolder folder;
    const Result result = RunKeltrix(folder, {"--help"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, std::string("Usage : ") + KELTRIX_PROGRAM +
                              " [path to DSP executable(default:JexBelvontaineDsp)] [MIDI port(default:omni)]"
                              " [API port number]\n ");
    // Nothing of the engine starts.
    EXPECT_FALSE(std::filesystem::exists(folder.DataRoot()));
}

TEST(KeltrixCommandLine, VersionWords)
{
    RunFolder folder;
    const std::string full = RunKeltrix(folder, {"--version"}).out;
    const std::string hash = RunKeltrix(folder, {"--version", "hash"}).out;
    const std::string shortHash = RunKeltrix(folder, {"--version", "short-hash"}).out;
    // These are ASSERTs because the checks below cut their expected values out of both strings.
    // The full form looks like 1.2.3-4-gabc1234 plus a newline.
    ASSERT_TRUE(std::regex_match(full, std::regex(R"(\d+\.\d+\.\d+-\d+-g(\w+)\n)"))) << full;
    ASSERT_TRUE(std::regex_match(hash, std::regex(R"(([0-9a-f]{40}|unknown)\n)"))) << hash;
    // The last character, the newline, is dropped on both sides, leaving a prefix comparison:
    // abc1234 must begin the long hash.
    EXPECT_EQ(shortHash.substr(0, shortHash.size() - 1), hash.substr(0, shortHash.size() - 1));
    // shortHash keeps its newline here, so the match also proves that the hash ends the line.
    EXPECT_NE(full.find("-g" + shortHash), std::string::npos);

    struct Case
    {
        std::vector<std::string> arguments;
        std::string expected;
    };
    // With 1.2.3-4-gabc1234, "short" gives 1.2.3, the text before the first dash. An unknown word
    // falls back to the full form and still exits with 0.
    const Case cases[] = {
        {{"--version", "short"}, full.substr(0, full.find('-')) + "\n"},
        {{"--version", "no-such-word"}, full},
        {{"--version", ""}, full},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.arguments.back());
        const Result result = RunKeltrix(folder, c.arguments);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, c.expected);
    }
    for (const char* word : {"builder-user", "builder-host"})
    {
        const Result result = RunKeltrix(folder, {"--version", word});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_GT(result.out.size(), 1u) << word;
        EXPECT_EQ(result.out.back(), '\n');
    }
}

TEST(KeltrixCommandLine, BadPortsAreRefusedWithAMessage)
{
    RunFolder folder;
    // The last argument is the port under test. 0 and 65535 lie just outside the accepted range of
    // 1 to 65534, 12ab starts with valid digits, and the twenty-digit number does not fit in 64
    // bits.
    const std::vector<std::vector<std::string>> cases = {
        {"--quit", "abc"},
        {"--quit", "0"},
        {"JexBelvontaineDsp", "omni", "abc"},
        {"JexBelvontaineDsp", "omni", "12ab"},
        {"JexBelvontaineDsp", "omni", "-5"},
        {"JexBelvontaineDsp", "omni", "65535"},
        {"JexBelvontaineDsp", "omni", "99999999999999999999"},
        {"JexBelvontaineDsp", "omni", ""},
    };
    for (const auto& arguments : cases)
    {
        SCOPED_TRACE(arguments.back());
        const Result result = RunKeltrix(folder, arguments);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find("port number: " + arguments.back() + " (a number from 1 to 65534)"),
                  std::string::npos)
            << result.err;
        EXPECT_FALSE(std::filesystem::exists(folder.DataRoot()));
    }
}
} // namespace
} // namespace Quorvane::Testing
