#pragma once

#include <string>
#include <string_view>

namespace Quorvane::Utf8Text
{

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool IsValid(std::string_view text);

// The text with every ill-formed sequence replaced by U+FFFD, one for each
// maximal ill-formed part as Unicode recommends; valid text comes back
// unchanged. Text from outside passes here before it reaches a protobuf
// string field, a FlatBuffers string or SQLite.
std::string MakeValid(std::string_view text);

} // namespace Quorvane::Utf8Text
