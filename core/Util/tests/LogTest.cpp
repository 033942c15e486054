/*
 * Checks the text a Logger hands to Write, and which logger the static system functions reach. A
 * RecordingLogger keeps each finished line, so newline, prefix and length rules can be compared
 * exactly. The system logger is a process-wide pointer: a test that changes it has to put the
 * console logger back, because the next one may start by expecting it.
 */
#include "Util/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Quorvane;

namespace
{
// Copies the text during the call, so the recorded lines do not depend on how long the caller's
// buffer lives.
class RecordingLogger : public Logger
{
  public:
    explicit RecordingLogger(bool appendNewline = true) : Logger(appendNewline) {}
    bool Write(const char* text) override
    {
        lines.emplace_back(text);
        return true;
    }
    std::vector<std::string> lines;
};
} // namespace

TEST(Logger, NewlineRulesAndLineLength)
{
    struct Case
    {
        std::string message;
        // A line holds at most 1023 characters, newline included. 1022 characters leave room for
        // the newline; 1023 fill the line, so none is added, and 5000 are cut to 1023 without one.
        std::string expected;
    } cases[] = {
        {"abc", "abc\n"},
        {"abc\n", "abc\n"},
        {"", "\n"},
        {std::string(1022, 'x'), std::string(1022, 'x') + "\n"},
        {std::string(1023, 'x'), std::string(1023, 'x')},
        {std::string(5000, 'y'), std::string(1023, 'y')},
    };
    for (const Case& c : cases)
    {
        RecordingLogger logger;
        logger.WriteFormatted("%s", c.message.c_str());
        ASSERT_EQ(logger.lines.size(), 1u);
        EXPECT_EQ(logger.lines[0], c.expected) << c.message.size();
    }
}

TEST(Logger, WithoutAppendNewlineTextIsUnchanged)
{
    RecordingLogger logger(false);
    logger.WriteFormatted("%d items", 3);
    logger.WriteFormatted("%s", "");
    EXPECT_EQ(logger.lines, (std::vector<std::string>{"3 items", ""}));
}

TEST(Logger, PrefixedFormsAndPercentInOrigin)
{
    RecordingLogger logger;
    logger.WriteFormattedFunctionFileLine("Open", "core/Engine/Engine.cpp", 42, "value %d", 7);
    // The message already ends in a newline, so no second one follows.
    logger.WriteFormattedFileLine("core/Engine/Engine.cpp", 43, "%s", "done\n");
    // An origin containing conversions is printed as it stands.
    logger.WriteFormattedFunctionFileLine("F%s", "dir/100%d.cpp", 1, "x=%d", 5);
    logger.WriteFormattedFileLine("a%n%s.cpp", -2, "plain");
    logger.WriteFormattedFunctionFileLine(nullptr, nullptr, 0, "null origin");
    EXPECT_EQ(logger.lines, (std::vector<std::string>{
                                "Open()@core/Engine/Engine.cpp(42): value 7\n",
                                "core/Engine/Engine.cpp(43): done\n",
                                "F%s()@dir/100%d.cpp(1): x=5\n",
                                "a%n%s.cpp(-2): plain\n",
                                "()@(0): null origin\n",
                            }));
}

TEST(Logger, PrefixedLongMessageIsCutTo1023)
{
    RecordingLogger logger;
    // The prefix counts toward the limit: "f.cpp(1): " takes 10 characters, which leaves 1013 for
    // the message.
    logger.WriteFormattedFileLine("f.cpp", 1, "%s", std::string(2000, 'z').c_str());
    ASSERT_EQ(logger.lines.size(), 1u);
    EXPECT_EQ(logger.lines[0].size(), 1023u);
    EXPECT_EQ(logger.lines[0].substr(0, 10), "f.cpp(1): ");
}

TEST(Logger, SystemLoggerInstallNullAndFallback)
{
    Logger* console = Logger::GetConsoleLogger();
    ASSERT_EQ(Logger::GetSystemLogger(), console);
    {
        RecordingLogger installed;
        Logger::SetSystemLogger(&installed);
        Logger::WriteFormattedToSystemLogger("one %d", 1);
        Logger::WriteFormattedWithFunctionFileLineToSystemLogger("Fn", "file.cpp", 9, "two");
        Logger::WriteFormattedWithFileLineToSystemLogger("file.cpp", 10, "three");
        EXPECT_EQ(installed.lines,
                  (std::vector<std::string>{"one 1\n", "Fn()@file.cpp(9): two\n", "file.cpp(10): three\n"}));
    }
    // Destroying the installed logger falls back to the console.
    EXPECT_EQ(Logger::GetSystemLogger(), console);

    // With no system logger the three calls must return quietly; a crash on the null pointer would
    // be the failure.
    Logger::SetSystemLogger(nullptr);
    Logger::WriteFormattedToSystemLogger("nothing");
    Logger::WriteFormattedWithFunctionFileLineToSystemLogger("F", "f", 1, "nothing");
    Logger::WriteFormattedWithFileLineToSystemLogger("f", 1, "nothing");
    Logger::SetSystemLogger(console);

    testing::internal::CaptureStdout();
    Logger::WriteFormattedToSystemLogger("to stdout %s", "ok");
    // Moves buffered output to the captured stream before it is read back.
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "to stdout ok\n");
}

TEST(Logger, DestroyingAnotherLoggerKeepsTheSystemLogger)
{
    RecordingLogger installed;
    Logger::SetSystemLogger(&installed);
    {
        // Its destruction must not trigger the fallback, which is meant for the installed logger
        // alone.
        RecordingLogger other;
    }
    EXPECT_EQ(Logger::GetSystemLogger(), &installed);
    Logger::SetSystemLogger(Logger::GetConsoleLogger());
}
