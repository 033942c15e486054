#pragma once

#include <atomic>
#include <cstdarg>

namespace Quorvane
{
// Formats printf-style messages into 1024 bytes, optionally prefixed with
// their origin, makes sure each ends with a newline and hands the text to
// Write. Messages are formatted first and prefixed after, so an origin with
// a "%" in it is printed as it stands.
class Logger
{
  public:
    static constexpr int kMaxLine = 1024;

    constexpr explicit Logger(bool appendNewline = true) : mAppendNewline(appendNewline) {}
    virtual ~Logger();

    virtual bool Write(const char* text);

    void WriteFormatted(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void WriteWithVAList(const char* format, va_list args);
    void WriteFormattedFunctionFileLine(const char* function, const char* file, int line, const char* format,
                                        ...) __attribute__((format(printf, 5, 6)));
    void WriteWithFunctionFileLineVAList(const char* function, const char* file, int line, const char* format,
                                         va_list args);
    void WriteFormattedFileLine(const char* file, int line, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    void WriteWithFileLineVAList(const char* file, int line, const char* format, va_list args);

    static void WriteFormattedToSystemLogger(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void WriteFormattedWithFunctionFileLineToSystemLogger(const char* function, const char* file,
                                                                 int line, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    static void WriteFormattedWithFileLineToSystemLogger(const char* file, int line, const char* format, ...)
        __attribute__((format(printf, 3, 4)));

    // The system logger; null silences the static functions. Starts at a
    // console logger that appends newlines.
    static Logger* GetSystemLogger() { return sSystemLogger.load(std::memory_order_acquire); }
    static void SetSystemLogger(Logger* logger) { sSystemLogger.store(logger, std::memory_order_release); }
    static Logger* GetConsoleLogger();

    bool GetAppendNewline() const { return mAppendNewline; }
    void SetAppendNewline(bool append) { mAppendNewline = append; }

    static std::atomic<Logger*> sSystemLogger;

  private:
    void Finish(char* buffer);

    bool mAppendNewline;
};

class ConsoleLogger : public Logger
{
  public:
    constexpr explicit ConsoleLogger(bool appendNewline = true) : Logger(appendNewline) {}
    bool Write(const char* text) override;
};
} // namespace Quorvane

#define QUORVANE_LOG(...)                                                                                    \
    ::Quorvane::Logger::WriteFormattedWithFunctionFileLineToSystemLogger(__func__, __FILE__, __LINE__,       \
                                                                         __VA_ARGS__)
