/*
 * Runs three readers that recall defaults in a loop while the main thread replaces them a hundred
 * times. Every name written starts with "name-", so a recall that fails or yields another name
 * counts as a failure.
 */
#include "Storage/DefaultsManager.h"
#include "TempFolder.h"
#include "TestStorables.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace Quorvane::StorageTests
{
namespace
{

// Recalls on several threads while another keeps writing new defaults: each
// recall reads one whole file, never a freed or half-replaced buffer.
TEST(DefaultsConcurrency, RecallWhileWritingAsDefaults)
{
    TempFolder root;
    DefaultsManager manager;
    manager.SetDataRoot(root.Path());
    Patch first;
    first.name = "name-0";
    // Must come before the readers start, as a recall without defaults would count as a failure.
    ASSERT_TRUE(manager.WriteAsDefaults(first));

    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
    {
        readers.emplace_back(
            [&]
            {
                while (!done.load())
                {
                    Patch patch;
                    if (!manager.RecallDefaultSettings(patch) || patch.name.rfind("name-", 0) != 0)
                        failures.fetch_add(1);
                }
            });
    }
    for (int i = 1; i <= 100; ++i)
    {
        Patch source;
        source.name = "name-" + std::to_string(i);
        // Counted instead of asserted: an ASSERT would return here with the readers still
        // joinable, and destroying them would end the process.
        if (!manager.WriteAsDefaults(source))
            failures.fetch_add(1);
    }
    // The readers loop until this is set, so it has to precede the joins.
    done.store(true);
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
} // namespace Quorvane::StorageTests
