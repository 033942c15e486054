#include "Storage/FileUtil.h"

#include <cstring>

namespace Quorvane
{

namespace
{

constexpr std::size_t kMaxFileNameBytes = 128;
constexpr const char kRemovedCharacters[] = "\"#@,;:<>*^|?\\/";

bool IsContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Moves a cut position back so that it does not split a UTF-8 sequence.
std::size_t BackToCharacterStart(const std::string& text, std::size_t position)
{
    while (position > 0 && position < text.size() && IsContinuationByte(text[position]))
        --position;
    return position;
}

bool IsTrailingSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::string FileUtil::CreateLegalFileName(const std::string& name)
{
    std::string result;
    result.reserve(name.size());
    for (const char c : name)
    {
        // A NUL byte would cut the name short in every system call.
        if (c != '\0' && std::strchr(kRemovedCharacters, c) == nullptr)
            result.push_back(c);
    }

    if (result.size() > kMaxFileNameBytes)
    {
        const std::size_t excess = result.size() - kMaxFileNameBytes;
        const std::size_t dot = result.rfind('.');
        if (dot != std::string::npos && dot > result.size() - 12)
        {
            // Keep the extension: cut the bytes right before the last dot.
            std::size_t start = BackToCharacterStart(result, dot - excess);
            result.erase(start, dot - start);
        }
        else
        {
            result.resize(BackToCharacterStart(result, kMaxFileNameBytes));
        }
    }

    while (!result.empty() && IsTrailingSpace(result.back()))
        result.pop_back();

    // "." and ".." name folders, never a file of their own.
    if (result == "." || result == "..")
        result.clear();
    return result;
}

} // namespace Quorvane
