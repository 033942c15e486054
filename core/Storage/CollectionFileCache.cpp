/*
 * Indexes collection files by the offset of each item's length prefix and shares the indexes
 * between threads by path. A lookup checks the map under the mutex, reads a missing file without
 * it, then locks again to store the result. The map, the age list and the item total change
 * together in AddCacheLocked, so they stay in step. Indexes are handed out as const, so holders
 * read them without the lock.
 */
#include "Storage/CollectionFileCache.h"

#include "Storage/CodedStream.h"

#include <algorithm>

namespace Quorvane
{

bool CollectionFileCache::ReadCollectionFileInfo(const std::string& path)
{
    try
    {
        CodedStreamInput input;
        if (!input.Open(path, 0) || !mHeader.Read(input))
            return false;
        mItemOffsets.clear();
        mItemCount = 0;
        for (const auto& entry : mHeader.GetFileInfo().payload_info())
        {
            // Added for an entry with no items as well, so payloadIndex matches the entry's place
            // in the header.
            std::vector<int>& offsets = mItemOffsets.emplace_back();
            // The header's count is bounded by the file's size (each item
            // needs its 4-byte length), so this reserve cannot run away.
            offsets.reserve(
                static_cast<std::size_t>(std::min(entry.num_items(), input.BytesRemaining() / 4 + 1)));
            for (int item = 0; item < entry.num_items(); ++item)
            {
                // Taken before the skip, so it points at the length prefix. If the items start at
                // 60 and the first holds 10 bytes, the first two offsets are 60 and 74.
                offsets.push_back(input.Tell());
                if (!input.SkipSizedMessage())
                    return false;
            }
            mItemCount += entry.num_items();
        }
        return true;
    }
    catch (...)
    {
        return false;
    }
}

bool CollectionFileCache::GetItemOffset(int payloadIndex, int itemIndex, int* offset) const
{
    if (payloadIndex < 0 || payloadIndex >= static_cast<int>(mItemOffsets.size()))
        return false;
    const std::vector<int>& offsets = mItemOffsets[static_cast<std::size_t>(payloadIndex)];
    if (itemIndex < 0 || itemIndex >= static_cast<int>(offsets.size()))
        return false;
    *offset = offsets[static_cast<std::size_t>(itemIndex)];
    return true;
}

CollectionFileCacheManager::~CollectionFileCacheManager() = default;

std::shared_ptr<const CollectionFileCache>
CollectionFileCacheManager::FindOrCreateCollectionFileCache(const std::string& path)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const auto found = mCaches.find(path);
        // The file is not looked at again, so code that rewrites it must store a fresh index with
        // AddCache.
        if (found != mCaches.end())
            return found->second;
    }
    // Indexed outside the lock: a large file must not hold up other readers.
    auto cache = std::make_shared<CollectionFileCache>();
    if (!cache->ReadCollectionFileInfo(path))
        return nullptr;
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mCaches.find(path);
    // Another thread may have stored this path meanwhile; its index wins and this one is dropped,
    // so callers share one copy.
    if (found != mCaches.end())
        return found->second;
    AddCacheLocked(path, cache);
    return cache;
}

void CollectionFileCacheManager::AddCache(const std::string& path,
                                          std::shared_ptr<const CollectionFileCache> cache)
{
    std::lock_guard<std::mutex> lock(mMutex);
    AddCacheLocked(path, std::move(cache));
}

// The caller must hold mMutex, which is not recursive.
void CollectionFileCacheManager::AddCacheLocked(const std::string& path,
                                                std::shared_ptr<const CollectionFileCache> cache)
{
    if (!cache)
        return;
    // Replacing a path's cache must not leave the old one counted.
    const auto existing = mCaches.find(path);
    if (existing != mCaches.end())
    {
        mTotalItems -= existing->second->GetItemCount();
        mAgeList.remove(existing->second);
        mCaches.erase(existing);
    }
    // With 99000 items stored and 3000 arriving, the oldest go until 97000 or fewer remain. One
    // index above the limit empties the cache and is still stored.
    while (mTotalItems + cache->GetItemCount() > kMaxTotalItems && !mAgeList.empty())
    {
        const std::shared_ptr<const CollectionFileCache> oldest = mAgeList.front();
        mAgeList.pop_front();
        mTotalItems -= oldest->GetItemCount();
        for (auto it = mCaches.begin(); it != mCaches.end(); ++it)
        {
            if (it->second == oldest)
            {
                mCaches.erase(it);
                break;
            }
        }
    }
    mCaches.emplace(path, cache);
    mAgeList.push_back(std::move(cache));
    // cache was moved from on the line above, so its count comes from the list.
    mTotalItems += mAgeList.back()->GetItemCount();
}

int CollectionFileCacheManager::GetTotalItems() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mTotalItems;
}

int CollectionFileCacheManager::GetCacheCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return static_cast<int>(mCaches.size());
}

bool CollectionFileCacheManager::IsCached(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mCaches.count(path) != 0;
}

} // namespace Quorvane
