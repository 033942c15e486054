#pragma once

#include "Bank/PCM/SampleBankFlat.h"

#include <string>

namespace Quorvane
{
// The registry of the known sample banks. So far it reads bank files.
class SampleBankManager
{
  public:
    // The whole file in one aligned buffer, or an empty buffer when the file
    // cannot be read, is shorter than 8 bytes, lacks "TBnk" at bytes 4 to 7,
    // or (with verify) fails the verifier.
    static SampleBankBuffer OpenAndReadBank(const std::string& path, bool verify);
};
} // namespace Quorvane
