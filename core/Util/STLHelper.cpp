#include "Util/STLHelper.h"

#include <cstring>

namespace Quorvane
{
namespace STLHelper
{
void append_numbers_to_duplicates(std::vector<std::string>& list, const std::string& prefix,
                                  const std::string& suffix)
{
    std::vector<bool> numbered(list.size(), false);
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        if (numbered[i])
            continue;
        const std::string text = list[i];
        int number = 1;
        for (std::size_t j = i + 1; j < list.size(); ++j)
        {
            if (numbered[j] || list[j] != text)
                continue;
            if (number == 1)
            {
                list[i] = text + prefix + "1" + suffix;
                numbered[i] = true;
                number = 2;
            }
            list[j] = text + prefix + std::to_string(number++) + suffix;
            numbered[j] = true;
        }
    }
}

void to_hex_string(const uint8_t* bytes, std::size_t length, std::string& out)
{
    static const char digits[] = "0123456789abcdef";
    out.clear();
    out.reserve(length * 3);
    for (std::size_t i = 0; i < length; ++i)
    {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0xF]);
        out.push_back(' ');
    }
}

bool starts_with(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

std::string string_from_char_array(const char* characters, std::size_t size)
{
    if (size == 0)
        return std::string();
    if (characters[size - 1] != '\0')
        return std::string(characters, size);
    return std::string(characters, strnlen(characters, size));
}

const std::string& empty_string()
{
    static const std::string empty;
    return empty;
}

const std::vector<std::string>& empty_string_vector()
{
    static const std::vector<std::string> empty;
    return empty;
}
} // namespace STLHelper
} // namespace Quorvane
