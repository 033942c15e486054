/*
 * Keeps one byte range of a sample's PCM data in memory, either in a block of its own on the PCM
 * heap or as a view into a bank's preloaded block. For an owned range, use requests a background
 * load, which reads the file and publishes the bytes through an atomic pointer; the last release
 * offers the cache to the pool, which may then drop them. A preloaded cache never loads or frees.
 * Both range ends are inclusive.
 */
#include "Bank/PCM/SampleStartCache.h"

#include "Bank/PCM/SampleBankBase.h"
#include "Engine/DynamicObjectPool.h"
#include "Storage/BinaryFile.h"
#include "Util/DynamicHeap.h"

#include <algorithm>
#include <new>

namespace Quorvane
{
SampleStartCache::SampleStartCache(SampleDataSourceBase* source, uint32_t firstByte, uint32_t lastByte,
                                   bool reversed)
    : mSource(source), mFirstByte(firstByte), mLastByte(lastByte), mReversed(reversed), mOwnsData(true)
{
    ChangePoolObjectId(static_cast<int64_t>(reinterpret_cast<intptr_t>(this)));
}

SampleStartCache::SampleStartCache(SampleDataSourceBase* source, uint32_t firstByte, uint32_t lastByte,
                                   uint8_t* preloaded)
    : mSource(source), mFirstByte(firstByte), mLastByte(lastByte), mReversed(false), mOwnsData(false),
      mData(preloaded)
{
    ChangePoolObjectId(static_cast<int64_t>(reinterpret_cast<intptr_t>(this)));
    // This reference is never given back, so balanced use and release cannot bring the count to
    // zero and offer the cache to the pool. With the status already loaded, UsePcm requests
    // nothing either.
    AddReference();
    SetStatus(StatusLoaded);
}

SampleStartCache::~SampleStartCache()
{
    // The request is withdrawn before anything is freed, because the loader would otherwise hold a
    // pointer to a destroyed cache.
    if (PoolLoader* loader = PoolLoader::GetInstance())
        loader->CancelLoadRequest(this, true);
    if (mOwnsData)
        DeleteFromPool();
}

void SampleStartCache::FreeData()
{
    // The exchange hands the old pointer to one caller only, so two calls cannot free the same
    // block. The heap is fetched without creating it, so that a late call at shutdown does not
    // bring it back.
    uint8_t* data = mData.exchange(nullptr, std::memory_order_acq_rel);
    if (data != nullptr && mOwnsData)
    {
        if (PcmDynamicHeap* heap = PcmDynamicHeap::GetInstanceWithoutCreating())
            heap->Free(data);
    }
}

void SampleStartCache::DeleteFromPool()
{
    DynamicObjectPoolManager::GetInstance()->RemoveSuggestion(this);
    if (PoolLoader* loader = PoolLoader::GetInstance())
        loader->CancelLoadRequest(this, true);
    // A preloaded cache's bytes belong to its bank's block.
    if (!mOwnsData)
        return;
    FreeData();
    SetStatus(StatusNotLoaded);
}

PcmHeapBytes::~PcmHeapBytes()
{
    if (mData == nullptr)
        return;
    if (PcmDynamicHeap* heap = PcmDynamicHeap::GetInstanceWithoutCreating())
        heap->Free(mData);
}

// On success the caller owns the block in data; otherwise data is null and nothing stays
// allocated. The cache's own range, pointer and status are untouched.
PoolObject::Status SampleStartCache::LoadRange(const std::string& path, uint32_t firstByte, uint32_t lastByte,
                                               bool* cancel, uint8_t*& data)
{
    data = nullptr;
    auto cancelled = [cancel] { return cancel != nullptr && *cancel; };
    if (!mOwnsData || mSource == nullptr)
        return StatusLoadFailed;
    PcmDynamicHeap* heap = PcmDynamicHeap::GetInstance();
    if (heap == nullptr || !heap->IsInitialized())
        return StatusOutOfMemory;
    // Both ends count: bytes 100 to 355 make 256.
    const uint32_t size = lastByte - firstByte + 1;
    uint8_t* bytes = nullptr;
    try
    {
        bytes = static_cast<uint8_t*>(heap->Allocate(size, 1));
    }
    catch (const std::bad_alloc&)
    {
        return StatusOutOfMemory;
    }
    if (bytes == nullptr)
        return StatusOutOfMemory;

    BinaryFileRead file;
    // Ranges count from the first byte after the file header: with a 64-byte header, firstByte
    // 1000 lies at file offset 1064. The sum is 64-bit and checked below, since Seek takes an int.
    const int64_t start = static_cast<int64_t>(mSource->GetFileHeaderSizeBytes()) + firstByte;
    const bool read =
        file.Open(path.c_str()) && start <= INT32_MAX &&
        file.Seek(static_cast<int>(start), DataStreamReadBase::FromStart) &&
        ReadFileWithProgress(file, reinterpret_cast<char*>(bytes), static_cast<int>(size), cancel);
    if (!read || cancelled())
    {
        heap->Free(bytes);
        // Cancelling wins over a read error, so a load broken off on request is reported as not
        // loaded and not as failed.
        return cancelled() ? StatusNotLoaded : StatusLoadFailed;
    }
    data = bytes;
    return StatusLoaded;
}

PoolObject::Status SampleStartCache::DoBackgroundLoad(bool* cancel)
{
    if (!mOwnsData || mSource == nullptr)
        return StatusLoadFailed;
    uint8_t* data = nullptr;
    const Status status = LoadRange(mSource->GetFilePath(), mFirstByte, mLastByte, cancel, data);
    if (status != StatusLoaded)
        return status;
    // The old bytes go only after the new ones have been read, so a failed or cancelled load
    // leaves them in place. The status is left to the caller; Reload sets it from the result.
    FreeData();
    mData.store(data, std::memory_order_release);
    return StatusLoaded;
}

SampleStartCache::PreparedReload SampleStartCache::ReadRange(const std::string& path, uint32_t firstByte,
                                                             uint32_t lastByte)
{
    PreparedReload prepared;
    // Set even when the load failed, so that Widen takes over the failure status and does not read
    // the file again.
    prepared.read = true;
    prepared.firstByte = firstByte;
    prepared.lastByte = lastByte;
    uint8_t* data = nullptr;
    prepared.status = LoadRange(path, firstByte, lastByte, nullptr, data);
    prepared.data = PcmHeapBytes(data);
    return prepared;
}

uint8_t* SampleStartCache::GetDataPointerWithinCache(uint32_t position, uint32_t& bytesAvailable) const
{
    // The position must lie in the range, or the unsigned offset wraps. In a forward cache of
    // bytes 100 to 355, position 150 gives offset 50 and 206 bytes available.
    const uint32_t offset = mReversed ? mLastByte - position : position - mFirstByte;
    bytesAvailable = GetSizeBytes() - offset;
    return GetData() + offset;
}

void SampleStartCache::UsePcm(PoolLoader::LoadPriority priority, LoadStatusListener* listener)
{
    if (GetReferenceCount() == 0)
        DynamicObjectPoolManager::GetInstance()->RemoveSuggestion(this);
    if (!IsLoaded())
    {
        // The listener is registered before the request, so a load that finishes at once cannot be
        // missed.
        if (listener != nullptr)
            listener->ListenToLoadingPoolObject(this);
        RequestLoadPcm(priority);
    }
    AddReference();
}

void SampleStartCache::ReleasePcm(bool /*immediately*/)
{
    ReleaseReference(false);
    if (GetReferenceCount() == 0)
        Suggest();
}

void SampleStartCache::Suggest()
{
    if (GetReferenceCount() != 0)
        return;
    const Status status = GetStatus();
    // A cache whose bytes were dropped or failed to load is requested again before it is offered,
    // while a load under way is not requested twice.
    if (status != StatusLoaded && status != StatusLoading)
        RequestLoadPcm(PoolLoader::LoadPriority1);
    DynamicObjectPoolManager::GetInstance()->AddSuggestion(this);
}

void SampleStartCache::RequestLoadPcm(PoolLoader::LoadPriority priority)
{
    if (PoolLoader* loader = PoolLoader::GetInstance())
        loader->AddLoadRequest(this, priority);
}

// The range only grows: 100 to 355 combined with 50 to 200 becomes 50 to 355. A loaded cache is
// read again on the calling thread; one not yet loaded picks up the new range with its next load.
void SampleStartCache::Combine(uint32_t a, uint32_t b)
{
    mFirstByte = std::min(mFirstByte, a);
    mLastByte = std::max(mLastByte, b);
    if (IsLoaded())
        Reload();
}

void SampleStartCache::Widen(uint32_t a, uint32_t b, PreparedReload& prepared)
{
    mFirstByte = std::min(mFirstByte, a);
    mLastByte = std::max(mLastByte, b);
    if (!IsLoaded() || !mOwnsData)
        return;
    // The prepared bytes must cover the merged range, not just a to b: widening 100 to 355 by 300
    // to 500 needs 100 to 500. Otherwise the file is read here, and the caller waits for it.
    if (!prepared.read || prepared.firstByte != mFirstByte || prepared.lastByte != mLastByte)
    {
        Reload();
        return;
    }
    // As Reload leaves it, the old bytes kept for the caller to free.
    uint8_t* old = mData.exchange(prepared.data.Release(), std::memory_order_acq_rel);
    prepared.data = PcmHeapBytes(old);
    prepared.read = false;
    SetStatus(prepared.status);
}

void SampleStartCache::Reload()
{
    if (!mOwnsData)
        return;
    // Freed before the read, so the old and new blocks are not held together. If the read fails,
    // the cache is left without bytes and the status says so.
    FreeData();
    SetStatus(DoBackgroundLoad(nullptr));
}
} // namespace Quorvane
