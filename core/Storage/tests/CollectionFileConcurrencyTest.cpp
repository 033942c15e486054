/*
 * Reads four collection files from four threads through the process-wide index cache. The files
 * hold more items than the cache keeps, so one thread's lookup can drop an index another thread is
 * still reading from. The threads only count failures, and the main thread checks the count and
 * the cache total after joining them.
 */
#include "CollectionFiles.h"
#include "Storage/CollectionFileCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace Quorvane::StorageTests
{
namespace
{

// Readers on several threads while the shared manager keeps dropping
// indexes: every read still finds a whole index.
TEST(CollectionFileConcurrency, ReadsWhileIndexesAreDropped)
{
    TempFolder folder;
    const int kFiles = 4;
    // Sounds and metadata records both count as items, so one file has 60000 and two files already
    // pass 100000.
    const int kItems = 30000; // four files exceed the limit together
    for (int f = 0; f < kFiles; ++f)
        WriteAll(folder / std::to_string(f), CollectionBytes(kItems));

    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int round = 0; round < 40; ++round)
                {
                    const int file = (t + round) % kFiles;
                    // Spreads the reads over the file: thread 1 in round 4 asks for 31677 % 30000
                    // = item 1677 of file 1.
                    const int item = (round * 7919 + t) % kItems;
                    Sound sound;
                    TavuProtocolMessage::ObjectInfo info;
                    if (!sound.ReadFromCollectionFile(folder / std::to_string(file), 0, item, &info) ||
                        sound.state.tempo != item ||
                        info.index_in_collection() != static_cast<unsigned>(item))
                        failures.fetch_add(1);
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_LE(CollectionFileCacheManager::GetInstance()->GetTotalItems(), 100000);
}

} // namespace
} // namespace Quorvane::StorageTests
