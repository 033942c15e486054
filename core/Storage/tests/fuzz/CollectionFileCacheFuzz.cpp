// The collection file index fed outside bytes: an index it accepts must
// hold only offsets inside the file, count what it holds, and answer every
// lookup it was not built for with false. Members are then read through it.
#include "FuzzInputFile.h"
#include "Storage/CollectionFileCache.h"
#include "Storage/ObjectInfo.pb.h"
#include "TestStorables.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Quorvane;
    const FuzzInputFile file(data, size, "collection.tavu");
    if (!file.IsWritten())
        return 0;

    auto cache = std::make_shared<CollectionFileCache>();
    if (!cache->ReadCollectionFileInfo(file.Path()))
        return 0;
    int counted = 0;
    const auto& payloads = cache->GetItemOffsets();
    for (std::size_t p = 0; p < payloads.size(); ++p)
    {
        for (const int offset : payloads[p])
            if (offset < 0 || static_cast<std::size_t>(offset) + 4 > size)
                std::abort();
        counted += static_cast<int>(payloads[p].size());
    }
    int offset = 0;
    if (counted != cache->GetItemCount() || cache->GetItemOffset(-1, 0, &offset) ||
        cache->GetItemOffset(static_cast<int>(payloads.size()), 0, &offset) ||
        (!payloads.empty() && cache->GetItemOffset(0, static_cast<int>(payloads[0].size()), &offset)))
        std::abort();

    CollectionFileCacheManager manager;
    manager.AddCache(file.Path(), cache);
    manager.AddCache(file.Path(), cache);
    if (manager.GetTotalItems() != cache->GetItemCount() || manager.GetCacheCount() != 1)
        std::abort();

    // The members, as the sound library reads them (through the shared index).
    StorageTests::Sound sound;
    TavuProtocolMessage::ObjectInfo info;
    for (int p = 0; p < static_cast<int>(payloads.size()) && p < 4; ++p)
        for (int item = 0; item < static_cast<int>(payloads[p].size()) && item < 16; ++item)
            sound.ReadFromCollectionFile(file.Path(), p, item, item % 2 == 0 ? &info : nullptr);
    return 0;
}
