/*
 * Reports the mode the board was started in and its product id, each read from a file under the
 * platform root and then kept for the whole process. The caches are function-local statics,
 * created on first use, and one mutex guards both. A value set by a caller stands in for the file;
 * setting "" or −1 clears the cache, so the next query reads again.
 */
#include "SystemServices/BootMode.h"

#include "Util/Log.h"
#include "Util/PlatformRoot.h"

#include <array>
#include <fstream>
#include <mutex>
#include <sstream>

namespace Quorvane
{
namespace
{
std::mutex& CacheMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string& BootModeCache()
{
    static std::string name;
    return name;
}

int& ProductIdCache()
{
    static int id = -1;
    return id;
}

// Only the first line counts, and >> skips runs of blanks, so "mem=128M factory-test-res   " gives
// "factory-test-res".
std::string ReadLastWordOfCommandLine()
{
    std::ifstream in(PlatformPath("/proc/cmdline"));
    std::string line;
    if (!in || !std::getline(in, line))
        return std::string();
    std::istringstream words(line);
    std::string word;
    std::string last;
    while (words >> word)
        last = word;
    return last;
}
} // namespace

std::string BootMode::GetBootModeName()
{
    std::lock_guard<std::mutex> lock(CacheMutex());
    std::string& cache = BootModeCache();
    if (cache.empty())
        cache = ReadLastWordOfCommandLine();
    return cache;
}

void BootMode::SetBootModeName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(CacheMutex());
    BootModeCache() = name;
}

bool BootMode::IsDiagnosticMode()
{
    static const std::array<const char*, 6> kDiagnostic = {
        "factory-test", "factory-test-rj", "factory-test-res", "audio-test", "cpujack-test", "panel-test"};
    // GetBootModeName locks the mutex itself; holding it here too would deadlock, as std::mutex is
    // not recursive.
    const std::string name = GetBootModeName();
    for (const char* word : kDiagnostic)
    {
        if (name == word)
            return true;
    }
    return false;
}

int ProductId::GetProductId()
{
    std::lock_guard<std::mutex> lock(CacheMutex());
    int& cache = ProductIdCache();
    if (cache != -1)
        return cache;
    std::ifstream in(PlatformPath("/sys/devices/platform/platforminfo/board_product_id"));
    if (!in)
    {
        QUORVANE_LOG("Failed to open product ID file.");
        return -1;
    }
    int id = -1;
    if (!(in >> id))
    {
        // A file without a number leaves the id unknown, to be read again.
        QUORVANE_LOG("Failed to read product ID file.");
        return -1;
    }
    // Only a parsed number gets here; the failure paths leave the cache at −1.
    cache = id;
    QUORVANE_LOG("Product ID: %d", id);
    return id;
}

void ProductId::SetProductId(int id)
{
    std::lock_guard<std::mutex> lock(CacheMutex());
    ProductIdCache() = id;
}
} // namespace Quorvane
