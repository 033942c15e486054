#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Quorvane
{
namespace STLHelper
{
// Appends the value unless it is listed already; true when appended.
template <class T, class V> bool push_back_unique(std::vector<T>& vector, const V& value)
{
    if (std::find(vector.begin(), vector.end(), value) != vector.end())
        return false;
    vector.push_back(value);
    return true;
}

// The same while holding the mutex: the add operation of listener lists.
template <class Mutex, class T, class V>
bool push_back_unique(Mutex& mutex, std::vector<T>& vector, const V& value)
{
    std::lock_guard<Mutex> lock(mutex);
    return push_back_unique(vector, value);
}

// Removes the first occurrence, keeping the order of the rest.
template <class T, class V> bool erase_value(std::vector<T>& vector, const V& value)
{
    auto it = std::find(vector.begin(), vector.end(), value);
    if (it == vector.end())
        return false;
    vector.erase(it);
    return true;
}

// Inserts before the first element not less than the value.
template <class T, class V> void insert_to_sorted_container(std::vector<T>& vector, const V& value)
{
    vector.insert(std::lower_bound(vector.begin(), vector.end(), value), value);
}

// Makes equal strings distinct: "A", "A", "B", "A" with " (" and ")" become
// "A (1)", "A (2)", "B", "A (3)".
void append_numbers_to_duplicates(std::vector<std::string>& list, const std::string& prefix,
                                  const std::string& suffix);

// Each byte as two lowercase hexadecimal digits and a blank.
void to_hex_string(const uint8_t* bytes, std::size_t length, std::string& out);

bool starts_with(const std::string& text, const std::string& prefix);

// All size characters when the last is not zero (no terminator), else the
// characters up to the first zero.
std::string string_from_char_array(const char* characters, std::size_t size);

const std::string& empty_string();
const std::vector<std::string>& empty_string_vector();
} // namespace STLHelper
} // namespace Quorvane
