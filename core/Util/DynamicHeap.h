#pragma once

#include "Util/DeletedAtShutdown.h"
#include "Util/LightMutex.h"
#include "Util/Singleton.h"
#include "Util/Tlsf.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace Quorvane
{
class TaskQueue;

// A TLSF allocator over one pool with a mutex, a free-byte count and a
// low-water mark (usable / 64) below which pooled objects that are only kept
// as suggestions are deleted to make room.
// In front of the allocator, a few recently freed blocks of each size class
// below kCacheBlockLimit wait to be handed out again: most requests repeat a
// size freed shortly before, and taking such a block back skips the search,
// the split and the merge. A waiting block counts as free; when the
// allocator cannot serve a request, every waiting block is given back to it
// and the request tried again.
class DynamicHeap
{
  public:
    // Deletes the oldest pooled object kept only as a suggestion; false when
    // there is none. Set by the pool manager.
    using SuggestionDeleter = bool (*)();

    DynamicHeap() = default;
    virtual ~DynamicHeap();
    DynamicHeap(const DynamicHeap&) = delete;
    DynamicHeap& operator=(const DynamicHeap&) = delete;

    // The pool is the given memory (not owned). Returns the low-water mark;
    // 0 when the memory cannot hold a pool.
    std::size_t InitializeHeap(void* memory, std::size_t length);
    // The same on memory taken from the process allocator (owned).
    std::size_t AllocateAndInitializeHeap(std::size_t length);

    // Alignment 1 means the allocator's own (16 bytes). Throws std::bad_alloc
    // when nothing is left after every suggestion was deleted.
    void* Allocate(std::size_t size, std::size_t alignment = 1);
    void Free(void* pointer);

    void ScheduleGarbageCollection();
    void GarbageCollect();

    bool IsInitialized() const { return mTlsf != nullptr; }
    bool Contains(const void* pointer) const;
    // The first byte of the pool (null before initialisation).
    const char* GetPoolBegin() const { return mPool; }
    int64_t GetFreeBytes() const { return mFreeBytes.load(std::memory_order_relaxed); }
    std::size_t GetUsableBytes() const { return mUsableBytes; }
    std::size_t GetLowWaterMark() const { return mLowWaterMark; }
    bool IsGarbageCollectionScheduled() const { return mGarbageCollectionScheduled.load(); }
    uint32_t GetAllocationCount() const { return mAllocationCount.load(); }
    uint32_t GetFreeCount() const { return mFreeCount.load(); }
    // The allocator's own consistency checks, and that every waiting block is
    // a used block of the pool, waits once, and that the free-byte count
    // matches the blocks in use: the number of faults found.
    int Check();
    // Calls the walker for every block of the pool, under the heap's mutex;
    // a block waiting in the cache is reported free.
    void Walk(tlsf_walker walker, void* user);

    static void SetSuggestionDeleter(SuggestionDeleter deleter);
    // Garbage collection is queued here (the background task queue).
    static void SetGarbageCollectionQueue(TaskQueue* queue);

  private:
    static constexpr std::size_t kCacheBlockLimit = 32 << 10;
    static constexpr unsigned kCacheDepth = 31;
    static_assert(kCacheDepth <= UINT8_MAX, "a class's count is a byte");
    static constexpr unsigned kCacheBins = tlsf_size_class(kCacheBlockLimit - 1) + 1;
    // At most this much, and at most the low-water mark, waits at a time.
    static constexpr std::size_t kCacheBytesMax = 1 << 20;

    static bool DeleteOldestSuggestion();
    void Destroy();
    // These run under the mutex.
    void* TakeCached(unsigned bin, std::size_t size, std::size_t* blockSize);
    // Counts an allocated block; the free bytes left.
    int64_t Allocated(std::size_t blockSize);
    // Every request the cache does not serve; out of line.
    [[gnu::noinline]] void* AllocateFromPool(std::size_t size, std::size_t alignment);
    bool KeepCached(void* block, std::size_t size);
    void FlushCache();
    template <class Visit> void ForEachCached(Visit visit) const;

    LightMutex mMutex;
    bool mOwnsMemory = false;
    char* mPool = nullptr;
    std::size_t mPoolLength = 0;
    void* mControlMemory = nullptr;
    tlsf_t mTlsf = nullptr;
    std::atomic<int64_t> mFreeBytes{0};
    std::size_t mUsableBytes = 0;
    std::size_t mLowWaterMark = 0;
    std::atomic<bool> mGarbageCollectionScheduled{false};
    std::atomic<uint32_t> mAllocationCount{0};
    std::atomic<uint32_t> mFreeCount{0};
    std::size_t mCacheBytesLimit = 0;
    std::size_t mCachedBytes = 0;
    // The blocks waiting in each class, newest last.
    uint8_t mCacheCounts[kCacheBins] = {};
    void* mCacheBlocks[kCacheBins][kCacheDepth];
};

// The system heap: server objects, the system preferences and protocol-buffer
// arenas. Created on first use over memory of its own; deleted at process
// exit, after which frees into it are ignored and allocations fall back to
// the process allocator.
class SystemDynamicHeap : public DynamicHeap
{
  public:
    static constexpr std::size_t kDefaultSize = 0x3200000; // 50 MiB

    static SystemDynamicHeap* GetInstance();
    // The size of the heap created on first use; no effect afterwards.
    static void SetSizeBeforeFirstUse(std::size_t bytes);

  private:
    SystemDynamicHeap();
};

void DestroySystemDynamicHeap();

// Block hooks for protocol-buffer arenas and heap-placed objects.
extern void* (*DynamicHeapGlobalAllocate)(std::size_t size);
extern void (*DynamicHeapGlobalFree)(void* pointer);
void DynamicHeapGlobalFreeWithSize(void* pointer, std::size_t size);

// The heap over the DSP-visible PCM block pool.
class PcmDynamicHeap : public DynamicHeap, public DeletedAtShutdown, public Singleton<PcmDynamicHeap, true>
{
  public:
    // Takes the mapped PCM block pool as the heap's pool.
    std::size_t Initialize(void* pcmPool, std::size_t length) { return InitializeHeap(pcmPool, length); }

  private:
    friend class Singleton<PcmDynamicHeap, true>;
    PcmDynamicHeap() = default;
};

// One array from the PCM heap, freed when the holder goes.
template <class T> class PcmDynamicHeapScopedArray
{
  public:
    explicit PcmDynamicHeapScopedArray(std::size_t count)
        : mHeap(PcmDynamicHeap::GetInstance()),
          mData(mHeap != nullptr ? static_cast<T*>(mHeap->Allocate(count * sizeof(T), alignof(T))) : nullptr)
    {
    }
    ~PcmDynamicHeapScopedArray()
    {
        if (mHeap != nullptr)
            mHeap->Free(mData);
    }
    PcmDynamicHeapScopedArray(const PcmDynamicHeapScopedArray&) = delete;
    PcmDynamicHeapScopedArray& operator=(const PcmDynamicHeapScopedArray&) = delete;

    T* Get() const { return mData; }
    T& operator[](std::size_t i) const { return mData[i]; }

  private:
    PcmDynamicHeap* mHeap;
    T* mData;
};
} // namespace Quorvane
