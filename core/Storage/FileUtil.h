#pragma once

#include <string>

namespace Quorvane
{

class FileUtil
{
  public:
    // A display name made usable as a file name; may be empty.
    static std::string CreateLegalFileName(const std::string& name);
};

} // namespace Quorvane
