#pragma once

#include "Storage/FileHeader.h"
#include "Util/DeletedAtShutdown.h"
#include "Util/Singleton.h"

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Quorvane
{

// The index of one collection file: its header and the offset of every item's
// size prefix, so that reading one member costs one seek and one parse.
class CollectionFileCache
{
  public:
    bool ReadCollectionFileInfo(const std::string& path);

    const FileHeader& GetHeader() const { return mHeader; }
    int GetItemCount() const { return mItemCount; }
    const std::vector<std::vector<int>>& GetItemOffsets() const { return mItemOffsets; }
    bool GetItemOffset(int payloadIndex, int itemIndex, int* offset) const;

  private:
    FileHeader mHeader;
    std::vector<std::vector<int>> mItemOffsets;
    int mItemCount = 0;
};

// Keeps the indexes by path and drops the oldest ones (first cached, first
// dropped) while more than kMaxTotalItems items are indexed.
// Shared by all threads: the sound library's threads and the loaders.
class CollectionFileCacheManager : public DeletedAtShutdown,
                                   public Singleton<CollectionFileCacheManager, true>
{
  public:
    static constexpr int kMaxTotalItems = 100000;

    CollectionFileCacheManager() = default;
    ~CollectionFileCacheManager();

    CollectionFileCacheManager(const CollectionFileCacheManager&) = delete;
    CollectionFileCacheManager& operator=(const CollectionFileCacheManager&) = delete;

    // Null when the file cannot be indexed; nothing is cached then. The cache
    // stays valid for its holder even when it is dropped meanwhile.
    std::shared_ptr<const CollectionFileCache> FindOrCreateCollectionFileCache(const std::string& path);
    void AddCache(const std::string& path, std::shared_ptr<const CollectionFileCache> cache);

    int GetTotalItems() const;
    int GetCacheCount() const;
    bool IsCached(const std::string& path) const;

  private:
    void AddCacheLocked(const std::string& path, std::shared_ptr<const CollectionFileCache> cache);

    mutable std::mutex mMutex;
    std::map<std::string, std::shared_ptr<const CollectionFileCache>> mCaches;
    std::list<std::shared_ptr<const CollectionFileCache>> mAgeList;
    int mTotalItems = 0;
};

} // namespace Quorvane
