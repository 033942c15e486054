#pragma once

#include <string>

namespace Quorvane
{
// How the board was booted: the last word of the kernel command line.
class BootMode
{
  public:
    BootMode() = delete;

    // Reads "/proc/cmdline" while nothing is cached; an empty or missing
    // command line gives "" and is read again next time.
    static std::string GetBootModeName();
    static void SetBootModeName(const std::string& name);
    // The factory test words; the product skips preloading in them.
    static bool IsDiagnosticMode();
};

// The board's product id, −1 while unknown.
class ProductId
{
  public:
    ProductId() = delete;

    static int GetProductId();
    static void SetProductId(int id);
};
} // namespace Quorvane
