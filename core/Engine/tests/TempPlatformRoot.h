#pragma once

#include <cstdlib>
#include <string>

#include "Util/tests/support/TemporaryFolder.h"

namespace Quorvane::Testing
{
// A platform root of the test's own, removed afterwards.
class TempPlatformRoot
{
  public:
    TempPlatformRoot() { ::setenv("QUORVANE_PLATFORM_ROOT", mFolder.Path().c_str(), 1); }
    ~TempPlatformRoot() { ::unsetenv("QUORVANE_PLATFORM_ROOT"); }
    const std::string& Path() const { return mFolder.Path(); }

  private:
    TemporaryFolder mFolder{"quorvane-dsp"};
};
} // namespace Quorvane::Testing
