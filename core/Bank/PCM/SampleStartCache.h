#pragma once

#include "Engine/PoolObject.h"
#include "Util/SystemHeapObject.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

namespace Quorvane
{
class SampleDataSourceBase;

// Bytes of the PCM heap, given back to it when their owner goes.
class PcmHeapBytes
{
  public:
    PcmHeapBytes() = default;
    explicit PcmHeapBytes(uint8_t* data) : mData(data) {}
    PcmHeapBytes(PcmHeapBytes&& other) noexcept : mData(std::exchange(other.mData, nullptr)) {}
    PcmHeapBytes& operator=(PcmHeapBytes&& other) noexcept
    {
        std::swap(mData, other.mData);
        return *this;
    }
    PcmHeapBytes(const PcmHeapBytes&) = delete;
    PcmHeapBytes& operator=(const PcmHeapBytes&) = delete;
    ~PcmHeapBytes();

    uint8_t* Get() const { return mData; }
    uint8_t* Release() { return std::exchange(mData, nullptr); }

  private:
    uint8_t* mData = nullptr;
};

// One byte range of a sample-data source's file that is held in PCM memory
// so that a note can start before streaming catches up. Positions count
// within the data area of the source's file (its header not counted).
//
// An ordinary cache loads its own memory in the background and is counted
// while sounds may start from it; at use count 0 it is offered to the pool
// manager for reclaiming. A preloaded cache points into its bank's block,
// holds one permanent use and is never reclaimed.
class SampleStartCache : public SystemHeapObject, public PoolObject
{
  public:
    SampleStartCache(SampleDataSourceBase* source, uint32_t firstByte, uint32_t lastByte, bool reversed);
    // A preloaded cache over data of its bank's block.
    SampleStartCache(SampleDataSourceBase* source, uint32_t firstByte, uint32_t lastByte, uint8_t* preloaded);
    ~SampleStartCache() override;

    const char* GetPoolName() const override { return "SampleStartCache"; }
    // Reclaims the memory (only memory it owns); the cache stays, not loaded.
    void DeleteFromPool() override;
    Status DoBackgroundLoad(bool* cancel) override;
    // A cache's bytes read again for a wider range before they are needed,
    // so that the widening itself only swaps them in.
    struct PreparedReload
    {
        bool read = false;
        uint32_t firstByte = 0;
        uint32_t lastByte = 0;
        Status status = StatusNotLoaded;
        PcmHeapBytes data;
    };
    // The range's bytes of the data file at path, in new PCM memory.
    PreparedReload ReadRange(const std::string& path, uint32_t firstByte, uint32_t lastByte);
    int GetSizeToLoadBytes() const override { return static_cast<int>(GetSizeBytes()); }
    // The pool id is the cache's address, so a row id has no meaning here.
    void SetDatabaseRowId(int64_t /*rowId*/) {}

    SampleDataSourceBase* GetSampleDataSource() const { return mSource; }
    uint32_t GetFirstByte() const { return mFirstByte; }
    uint32_t GetLastByte() const { return mLastByte; }
    uint32_t GetSizeBytes() const { return mLastByte - mFirstByte + 1; }
    bool IsReversed() const { return mReversed; }
    // Where the range lies in the data of its bank's start-cache file, once
    // that file is written.
    uint32_t GetPreloadOffsetBytes() const { return mPreloadOffsetBytes; }
    void SetPreloadOffsetBytes(uint32_t offset) { mPreloadOffsetBytes = offset; }
    bool OwnsData() const { return mOwnsData; }
    bool IsLoaded() const { return GetStatus() == StatusLoaded; }
    // Null while not loaded.
    uint8_t* GetData() const { return mData.load(std::memory_order_acquire); }

    // Whether the closed ranges [a, b] and [first, last] share a byte.
    bool Overlaps(uint32_t a, uint32_t b) const { return a <= mLastByte && mFirstByte <= b; }
    bool Contains(int64_t position) const { return position >= mFirstByte && position <= mLastByte; }
    // Meaningful only for a loaded cache and a position inside the range.
    uint8_t* GetDataPointerWithinCache(uint32_t position, uint32_t& bytesAvailable) const;

    void UsePcm(PoolLoader::LoadPriority priority, LoadStatusListener* listener);
    // Never below 0; the flag has no further effect.
    void ReleasePcm(bool immediately);
    // At use count 0: queued for a low-priority load and offered for reclaiming.
    void Suggest();
    void RequestLoadPcm(PoolLoader::LoadPriority priority);
    // Widens the range to cover [a, b]; a loaded cache is read again at once
    // on the calling thread.
    void Combine(uint32_t a, uint32_t b);
    // The same with the bytes read beforehand: a loaded cache takes the
    // prepared bytes and status, leaving its old bytes in prepared for the
    // caller to free; without prepared bytes of the widened range it reads
    // at once as Combine does.
    void Widen(uint32_t a, uint32_t b, PreparedReload& prepared);
    void Reload();

  private:
    void FreeData();
    // Null data unless the status is loaded.
    Status LoadRange(const std::string& path, uint32_t firstByte, uint32_t lastByte, bool* cancel,
                     uint8_t*& data);

    SampleDataSourceBase* mSource;
    uint32_t mFirstByte;
    uint32_t mLastByte;
    uint32_t mPreloadOffsetBytes = 0;
    bool mReversed;
    bool mOwnsData;
    // Written by the loading thread before the loaded status is published.
    std::atomic<uint8_t*> mData{nullptr};
};
} // namespace Quorvane
