#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace Quorvane
{
// A character buffer of N bytes that printf-style text is formatted into:
// at most N - 1 characters and the terminating zero, never an allocation.
template <std::size_t N> class TFixedLengthString
{
  public:
    static constexpr std::size_t kCapacity = N;

    constexpr TFixedLengthString() : mBuffer{} {}
    virtual ~TFixedLengthString() = default;

    void AssignFormatted(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, format);
        AssignWithVAList(format, args);
        va_end(args);
    }

    void AssignWithVAList(const char* format, va_list args)
    {
        if (std::vsnprintf(mBuffer, N, format, args) < 0)
            mBuffer[0] = '\0';
        mBuffer[N - 1] = '\0';
    }

    const char* c_str() const { return mBuffer; }
    char* Data() { return mBuffer; }
    std::size_t Length() const { return std::strlen(mBuffer); }

  private:
    char mBuffer[N];
};
} // namespace Quorvane
