/*
 * Formats printf-style messages in 1024-byte stack buffers and hands them to a logger, by default
 * a console logger that exists from program start. The variadic functions only open and close the
 * argument list; their va_list counterparts do the formatting, and Finish adds the newline and
 * calls the virtual Write. The static functions do the same through the system logger and return
 * without output when it is null.
 */
#include "Util/Log.h"

#include "Util/FixedLengthString.h"

#include <cstdio>
#include <cstring>

namespace Quorvane
{
namespace
{
// Never destroyed, so that logging from static destructors still works.
union StaticConsole
{
    constexpr StaticConsole() : logger(true) {}
    // A union does not destroy its members by itself, so with this empty body the logger's
    // destructor does not run at exit.
    ~StaticConsole() {}
    ConsoleLogger logger;
};
// Constant-initialised, so it is ready before any dynamic initialiser logs.
constinit StaticConsole gConsole;

using Line = TFixedLengthString<Logger::kMaxLine>;

const char* OrEmpty(const char* text)
{
    // Passing a null pointer for %s is undefined behaviour, so a missing function or file name
    // prints as nothing.
    return text != nullptr ? text : "";
}
} // namespace

constinit std::atomic<Logger*> Logger::sSystemLogger{&gConsole.logger};

Logger* Logger::GetConsoleLogger()
{
    return &gConsole.logger;
}

Logger::~Logger()
{
    // The exchange succeeds only if this logger is still the system logger; when another has been
    // set, that one stays and just the local pointer is overwritten.
    Logger* self = this;
    sSystemLogger.compare_exchange_strong(self, &gConsole.logger);
}

bool Logger::Write(const char* text)
{
    // fputs adds no newline of its own, so the line ends only where Finish or the message put one.
    return std::fputs(text, stdout) >= 0;
}

bool ConsoleLogger::Write(const char* text)
{
    return std::fputs(text, stdout) >= 0;
}

void Logger::Finish(char* buffer)
{
    buffer[kMaxLine - 1] = '\0';
    if (mAppendNewline)
    {
        std::size_t length = std::strlen(buffer);
        if (length == 0)
        {
            buffer[0] = '\n';
            buffer[1] = '\0';
        }
        else if (buffer[length - 1] != '\n' && length <= static_cast<std::size_t>(kMaxLine - 2))
        {
            // At 1022 characters the newline takes index 1022 and the terminator index 1023, the
            // last byte. A text of 1023 characters has no room and goes out as it is.
            buffer[length] = '\n';
            buffer[length + 1] = '\0';
        }
    }
    Write(buffer);
}

void Logger::WriteFormatted(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteWithVAList(format, args);
    va_end(args);
}

void Logger::WriteWithVAList(const char* format, va_list args)
{
    Line line;
    line.AssignWithVAList(format, args);
    Finish(line.Data());
}

void Logger::WriteFormattedFunctionFileLine(const char* function, const char* file, int line,
                                            const char* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteWithFunctionFileLineVAList(function, file, line, format, args);
    va_end(args);
}

void Logger::WriteWithFunctionFileLineVAList(const char* function, const char* file, int line,
                                             const char* format, va_list args)
{
    Line message;
    message.AssignWithVAList(format, args);
    Line text;
    text.AssignFormatted("%s()@%s(%d): %s", OrEmpty(function), OrEmpty(file), line, message.c_str());
    Finish(text.Data());
}

void Logger::WriteFormattedFileLine(const char* file, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteWithFileLineVAList(file, line, format, args);
    va_end(args);
}

void Logger::WriteWithFileLineVAList(const char* file, int line, const char* format, va_list args)
{
    Line message;
    message.AssignWithVAList(format, args);
    Line text;
    text.AssignFormatted("%s(%d): %s", OrEmpty(file), line, message.c_str());
    Finish(text.Data());
}

void Logger::WriteFormattedToSystemLogger(const char* format, ...)
{
    // Loaded once, so the null check and the call use the same pointer even if another thread sets
    // a new logger in between.
    Logger* logger = GetSystemLogger();
    if (logger == nullptr)
        return;
    va_list args;
    va_start(args, format);
    logger->WriteWithVAList(format, args);
    va_end(args);
}

void Logger::WriteFormattedWithFunctionFileLineToSystemLogger(const char* function, const char* file,
                                                              int line, const char* format, ...)
{
    Logger* logger = GetSystemLogger();
    if (logger == nullptr)
        return;
    va_list args;
    va_start(args, format);
    logger->WriteWithFunctionFileLineVAList(function, file, line, format, args);
    va_end(args);
}

void Logger::WriteFormattedWithFileLineToSystemLogger(const char* file, int line, const char* format, ...)
{
    Logger* logger = GetSystemLogger();
    if (logger == nullptr)
        return;
    va_list args;
    va_start(args, format);
    logger->WriteWithFileLineVAList(file, line, format, args);
    va_end(args);
}
} // namespace Quorvane
