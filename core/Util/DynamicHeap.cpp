/*
 * Serves allocations from one fixed pool through the TLSF allocator, with a small cache of freed
 * blocks, grouped by size class, in front of it. Allocate tries the cache and then
 * AllocateFromPool, which asks the suggestion deleter to release something whenever room is
 * lacking. Cached blocks count as free in the byte count but remain used in the allocator's eyes,
 * and mMutex guards both views. Falling below the low-water mark queues a background collection.
 * The last part provides a process-wide heap, made on first use and removed at exit.
 */
#include "Util/DynamicHeap.h"

#include "Util/TaskQueue.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace Quorvane
{
namespace
{
constinit std::atomic<DynamicHeap::SuggestionDeleter> gSuggestionDeleter{nullptr};
constinit std::atomic<TaskQueue*> gGarbageCollectionQueue{nullptr};

// Rounds up to a multiple of the alignment, as aligned_alloc expects of its size: with an
// alignment of 8, 13 becomes 16.
std::size_t AlignControl(std::size_t size)
{
    return (size + tlsf_align_size() - 1) / tlsf_align_size() * tlsf_align_size();
}

// A request as the allocator rounds it.
std::size_t RoundRequest(std::size_t size)
{
    return (size + tlsf_align_size() - 1) & ~(tlsf_align_size() - 1);
}

// The allocator's own listing, with waiting blocks as free.
void PrintBlock(void* block, std::size_t size, int used, void*)
{
    std::printf("\t%p %s size: %x (%p)\n", block, used ? "used" : "free", static_cast<unsigned>(size),
                static_cast<void*>(static_cast<char*>(block) - tlsf_alloc_overhead()));
}
} // namespace

DynamicHeap::~DynamicHeap()
{
    Destroy();
}

// Tears the allocator down before releasing the memory it lives in. The pool is freed only if this
// object allocated it; memory passed to InitializeHeap stays with the caller. Everything is reset,
// so a second call does nothing harmful.
void DynamicHeap::Destroy()
{
    std::lock_guard<LightMutex> lock(mMutex);
    if (mTlsf != nullptr)
        tlsf_destroy(mTlsf);
    mTlsf = nullptr;
    std::free(mControlMemory);
    mControlMemory = nullptr;
    if (mOwnsMemory)
        std::free(mPool);
    mPool = nullptr;
    mPoolLength = 0;
    mOwnsMemory = false;
    std::fill(std::begin(mCacheCounts), std::end(mCacheCounts), uint8_t(0));
    mCachedBytes = 0;
}

std::size_t DynamicHeap::InitializeHeap(void* memory, std::size_t length)
{
    // Destroy takes the mutex itself, so it runs before the lock below.
    Destroy();
    std::lock_guard<LightMutex> lock(mMutex);
    // The control structure lives apart, so the whole memory is pool.
    void* control = std::aligned_alloc(tlsf_align_size(), AlignControl(tlsf_size()));
    tlsf_t tlsf = control != nullptr ? tlsf_create(control) : nullptr;
    if (tlsf == nullptr || tlsf_add_pool(tlsf, memory, length) == nullptr)
    {
        std::free(control);
        return 0;
    }
    mControlMemory = control;
    mTlsf = tlsf;
    mPool = static_cast<char*>(memory);
    mPoolLength = length;
    mUsableBytes = length - tlsf_pool_overhead();
    mFreeBytes.store(static_cast<int64_t>(mUsableBytes));
    // One 64th of the usable bytes: 64 MiB gives a mark of 1 MiB. The cache may hold no more than
    // this, so blocks kept from merging stay a small share of the pool.
    mLowWaterMark = mUsableBytes / 64;
    mCacheBytesLimit = std::min(mLowWaterMark, kCacheBytesMax);
    return mLowWaterMark;
}

std::size_t DynamicHeap::AllocateAndInitializeHeap(std::size_t length)
{
    length -= length % tlsf_align_size();
    void* memory = std::aligned_alloc(tlsf_align_size(), length);
    if (memory == nullptr)
        return 0;
    std::size_t lowWater = InitializeHeap(memory, length);
    // Success is judged by mTlsf and not by the returned mark, which is also 0 for a pool with
    // fewer than 64 usable bytes.
    if (mTlsf == nullptr)
    {
        std::free(memory);
        return 0;
    }
    std::lock_guard<LightMutex> lock(mMutex);
    // Set only now, because InitializeHeap starts with Destroy, which clears the flag.
    mOwnsMemory = true;
    return lowWater;
}

bool DynamicHeap::Contains(const void* pointer) const
{
    auto* p = static_cast<const char*>(pointer);
    return mPool != nullptr && p >= mPool && p < mPool + mPoolLength;
}

// The caller holds the mutex. Takes the newest block of the class, or returns null and leaves the
// cache unchanged.
void* DynamicHeap::TakeCached(unsigned bin, std::size_t size, std::size_t* blockSize)
{
    const unsigned count = mCacheCounts[bin];
    if (count == 0)
        return nullptr;
    void* block = mCacheBlocks[bin][count - 1];
    // Below twice the small-block size a class holds one size, the request's
    // rounded up; above, the newest block may be too small.
    static_assert(tlsf_small_block_size >> tlsf_sl_index_count_log2 == tlsf_align_size());
    std::size_t taken = RoundRequest(size);
    if (taken >= 2 * tlsf_small_block_size)
    {
        // Classes this large span several block sizes, so the block's real size decides. One that
        // is too small stays cached and the request goes to the pool.
        taken = tlsf_block_size(block);
        if (taken < size)
            return nullptr;
    }
    mCacheCounts[bin] = static_cast<uint8_t>(count - 1);
    mCachedBytes -= taken;
    *blockSize = taken;
    return block;
}

// The caller holds the mutex and must give the block to the allocator itself when this returns
// false. Block size, total cached bytes and the depth of the class each set a limit.
bool DynamicHeap::KeepCached(void* block, std::size_t size)
{
    if (size >= kCacheBlockLimit || mCachedBytes + size > mCacheBytesLimit)
        return false;
    const unsigned bin = tlsf_size_class(size);
    const unsigned count = mCacheCounts[bin];
    if (count == kCacheDepth)
        return false;
    mCacheBlocks[bin][count] = block;
    mCacheCounts[bin] = static_cast<uint8_t>(count + 1);
    mCachedBytes += size;
    return true;
}

// Needs the mutex held and a live allocator. mFreeBytes is not touched, since Free already counted
// these blocks as free.
void DynamicHeap::FlushCache()
{
    for (unsigned bin = 0; bin < kCacheBins; ++bin)
    {
        for (unsigned i = 0; i < mCacheCounts[bin]; ++i)
            tlsf_free(mTlsf, mCacheBlocks[bin][i]);
        mCacheCounts[bin] = 0;
    }
    mCachedBytes = 0;
}

template <class Visit> void DynamicHeap::ForEachCached(Visit visit) const
{
    for (unsigned bin = 0; bin < kCacheBins; ++bin)
        for (unsigned i = 0; i < mCacheCounts[bin]; ++i)
            visit(mCacheBlocks[bin][i]);
}

// The test on size - 1 turns away zero as well as large sizes, because 0 - 1 wraps to the largest
// value. A zero request then reaches AllocateFromPool, which serves it as one byte.
void* DynamicHeap::Allocate(std::size_t size, std::size_t alignment)
{
    // The common request, with enough free bytes and of a size that is
    // cached, takes the newest block of its class when there is one.
    if (__builtin_expect(mTlsf != nullptr && size - 1 < kCacheBlockLimit - 1 &&
                             alignment <= tlsf_align_size() && GetFreeBytes() >= static_cast<int64_t>(size),
                         1))
    {
        // KeepCached files a block under its real size, so the request is rounded the same way
        // before its class is looked up.
        const unsigned bin = tlsf_size_class(RoundRequest(size));
        mMutex.lock();
        std::size_t blockSize;
        if (void* block = TakeCached(bin, size, &blockSize))
        {
            const int64_t free = Allocated(blockSize);
            // Released before the collection is scheduled, so the queue push runs without the
            // heap's mutex.
            mMutex.unlock();
            if (free < static_cast<int64_t>(mLowWaterMark))
                ScheduleGarbageCollection();
            return block;
        }
        mMutex.unlock();
    }
    return AllocateFromPool(size, alignment);
}

// Books a block as taken and returns the free bytes left. The allocator's overhead is charged too:
// with an overhead of 8, a 64-byte block costs 72. Free adds back the same sum.
int64_t DynamicHeap::Allocated(std::size_t blockSize)
{
    // Only holders of the mutex write the counts: plain stores keep readers
    // outside it consistent without locked updates.
    const int64_t free =
        mFreeBytes.load(std::memory_order_relaxed) - static_cast<int64_t>(blockSize + tlsf_alloc_overhead());
    mFreeBytes.store(free, std::memory_order_relaxed);
    mAllocationCount.store(mAllocationCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    return free;
}

void* DynamicHeap::AllocateFromPool(std::size_t size, std::size_t alignment)
{
    // A request the pool can never serve deletes no suggestion.
    if (mTlsf == nullptr || size >= tlsf_block_size_max() || size > mUsableBytes)
        throw std::bad_alloc();
    if (size == 0)
        size = 1;
    // Waits for enough free bytes in total. The count is read without the mutex, so another thread
    // may still take them first; the loop below copes with that.
    while (GetFreeBytes() < static_cast<int64_t>(size))
    {
        if (!DeleteOldestSuggestion())
            throw std::bad_alloc();
    }
    // Enough free bytes need not lie together: two separate pieces of 50 cannot serve a request
    // for 80.
    for (;;)
    {
        void* block;
        int64_t free = 0;
        {
            // Held for the attempt only. A suggestion deleter that frees into this heap needs the
            // same mutex.
            std::lock_guard<LightMutex> lock(mMutex);
            block = alignment <= 1 ? tlsf_malloc(mTlsf, size) : tlsf_memalign(mTlsf, alignment, size);
            // Blocks waiting in the cache may be what is missing: given
            // back, they merge with their free neighbours.
            if (block == nullptr && mCachedBytes != 0)
            {
                FlushCache();
                block = alignment <= 1 ? tlsf_malloc(mTlsf, size) : tlsf_memalign(mTlsf, alignment, size);
            }
            if (block != nullptr)
                free = Allocated(tlsf_block_size(block));
        }
        if (block != nullptr)
        {
            if (free < static_cast<int64_t>(mLowWaterMark))
                ScheduleGarbageCollection();
            return block;
        }
        // Fragmented: make room and try again.
        if (!DeleteOldestSuggestion())
            throw std::bad_alloc();
    }
}

void DynamicHeap::Free(void* pointer)
{
    // A block from elsewhere would corrupt the pool: it is left alone.
    if (pointer == nullptr || !Contains(pointer))
        return;
    {
        std::lock_guard<LightMutex> lock(mMutex);
        // Read before the block is given back, because merging with free neighbours changes its
        // header.
        const std::size_t size = tlsf_block_size(pointer);
        mFreeBytes.store(mFreeBytes.load(std::memory_order_relaxed) +
                             static_cast<int64_t>(size + tlsf_alloc_overhead()),
                         std::memory_order_relaxed);
        mFreeCount.store(mFreeCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        // A block freed twice that the allocator already holds goes to it
        // again, as without the cache; one freed twice while it waits waits
        // twice, which Check finds.
        if (tlsf_block_is_free(pointer) || !KeepCached(pointer, size))
            tlsf_free(mTlsf, pointer);
    }
}

// The flag lets a single collection wait at a time. If there is no queue or the push is refused,
// it is cleared so that a later allocation can try again.
void DynamicHeap::ScheduleGarbageCollection()
{
    bool expected = false;
    if (!mGarbageCollectionScheduled.compare_exchange_strong(expected, true))
        return;
    TaskQueue* queue = gGarbageCollectionQueue.load();
    if (queue == nullptr || !queue->Push([this] { GarbageCollect(); }, false))
        mGarbageCollectionScheduled.store(false);
}

void DynamicHeap::GarbageCollect()
{
    while (GetFreeBytes() < static_cast<int64_t>(mLowWaterMark))
    {
        if (!DeleteOldestSuggestion())
            break;
    }
    // Cleared last, so allocations made during the run do not queue another.
    mGarbageCollectionScheduled.store(false);
}

// Cross-checks three records of the same state: the allocator's structures, the cache with its
// byte total, and the free-byte count. A heap that was never initialized gives 0.
int DynamicHeap::Check()
{
    std::lock_guard<LightMutex> lock(mMutex);
    if (mTlsf == nullptr)
        return 0;
    int faults = tlsf_check(mTlsf) + tlsf_check_pool(mPool);
    std::vector<void*> cached;
    std::size_t cachedBytes = 0;
    ForEachCached(
        [&](void* block)
        {
            cached.push_back(block);
            cachedBytes += tlsf_block_size(block);
        });
    // Sorting puts duplicates side by side and allows the binary search below. A cache holding A,
    // A, B yields one fault.
    std::sort(cached.begin(), cached.end());
    // A block that waits twice was freed twice.
    faults += static_cast<int>(cached.end() - std::unique(cached.begin(), cached.end()));
    if (cachedBytes != mCachedBytes)
        ++faults;
    struct Tally
    {
        const std::vector<void*>& cached;
        std::size_t found = 0;
        std::size_t usedBytes = 0;
        int faults = 0;
    } tally{cached};
    tlsf_walk_pool(
        mPool,
        [](void* block, std::size_t size, int used, void* user)
        {
            auto* t = static_cast<Tally*>(user);
            // A waiting block was never returned to the allocator, so the walk should report it as
            // used.
            const bool waiting = std::binary_search(t->cached.begin(), t->cached.end(), block);
            if (waiting && !used)
                ++t->faults; // the allocator holds it too
            t->found += waiting;
            if (used && !waiting)
                t->usedBytes += size + tlsf_alloc_overhead();
        },
        &tally);
    faults += tally.faults;
    if (tally.found != cached.size())
        ++faults; // waiting, but not a block of the pool
    // Usable bytes minus the blocks really in use, each with its overhead, must equal the running
    // count.
    if (GetFreeBytes() != static_cast<int64_t>(mUsableBytes - tally.usedBytes))
        ++faults;
    return faults;
}

// Calls the walker for each pool block with the mutex held, showing waiting blocks as free. A null
// walker prints the list.
void DynamicHeap::Walk(tlsf_walker walker, void* user)
{
    std::lock_guard<LightMutex> lock(mMutex);
    if (mTlsf == nullptr)
        return;
    struct Forward
    {
        std::vector<void*> cached;
        tlsf_walker walker;
        void* user;
    } forward{{}, walker != nullptr ? walker : &PrintBlock, user};
    // The allocator takes a plain function pointer, so the sorted cache list and the caller's
    // walker travel through the user argument.
    ForEachCached([&](void* block) { forward.cached.push_back(block); });
    std::sort(forward.cached.begin(), forward.cached.end());
    tlsf_walk_pool(
        mPool,
        [](void* block, std::size_t size, int used, void* data)
        {
            auto* f = static_cast<Forward*>(data);
            const bool waiting = std::binary_search(f->cached.begin(), f->cached.end(), block);
            f->walker(block, size, used && !waiting, f->user);
        },
        &forward);
}

void DynamicHeap::SetSuggestionDeleter(SuggestionDeleter deleter)
{
    gSuggestionDeleter.store(deleter);
}

void DynamicHeap::SetGarbageCollectionQueue(TaskQueue* queue)
{
    gGarbageCollectionQueue.store(queue);
}

// Returns false when no deleter is set or it had nothing to delete, which ends the callers' retry
// loops.
bool DynamicHeap::DeleteOldestSuggestion()
{
    SuggestionDeleter deleter = gSuggestionDeleter.load();
    return deleter != nullptr && deleter();
}

namespace
{
constinit std::atomic<std::size_t> gSystemHeapSize{SystemDynamicHeap::kDefaultSize};
constinit std::atomic<SystemDynamicHeap*> gSystemHeap{nullptr};
constinit std::atomic<bool> gSystemHeapGone{false};
constinit std::mutex gSystemHeapCreation;

void* SystemAllocate(std::size_t size)
{
    SystemDynamicHeap* heap = SystemDynamicHeap::GetInstance();
    if (heap == nullptr)
    {
        // After the heap was deleted at exit: never freed, the process ends.
        void* p = std::malloc(size == 0 ? 1 : size);
        if (p == nullptr)
            throw std::bad_alloc();
        return p;
    }
    // An alignment of 1 selects the plain tlsf_malloc path.
    return heap->Allocate(size, 1);
}

void SystemFree(void* pointer)
{
    // Reads the pointer directly instead of calling GetInstance, so a free never creates the heap.
    // Once the heap is gone, pointers are simply dropped.
    SystemDynamicHeap* heap = gSystemHeap.load(std::memory_order_acquire);
    if (heap != nullptr)
        heap->Free(pointer);
}
} // namespace

void* (*DynamicHeapGlobalAllocate)(std::size_t size) = &SystemAllocate;
void (*DynamicHeapGlobalFree)(void* pointer) = &SystemFree;

void DynamicHeapGlobalFreeWithSize(void* pointer, std::size_t)
{
    // Goes through the replaceable pointer, so a substituted free function also receives sized
    // frees.
    DynamicHeapGlobalFree(pointer);
}

SystemDynamicHeap::SystemDynamicHeap()
{
    AllocateAndInitializeHeap(gSystemHeapSize.load());
}

SystemDynamicHeap* SystemDynamicHeap::GetInstance()
{
    SystemDynamicHeap* heap = gSystemHeap.load(std::memory_order_acquire);
    if (heap != nullptr || gSystemHeapGone.load())
        return heap;
    std::lock_guard<std::mutex> lock(gSystemHeapCreation);
    // Checked again under the mutex, since another thread may have created the heap in the
    // meantime. Creation and exit registration therefore happen once.
    heap = gSystemHeap.load(std::memory_order_acquire);
    if (heap == nullptr && !gSystemHeapGone.load())
    {
        heap = new SystemDynamicHeap;
        gSystemHeap.store(heap, std::memory_order_release);
        std::atexit(&DestroySystemDynamicHeap);
    }
    return heap;
}

void SystemDynamicHeap::SetSizeBeforeFirstUse(std::size_t bytes)
{
    // The size is read only when the heap is constructed, so a later call has no effect.
    gSystemHeapSize.store(bytes);
}

void DestroySystemDynamicHeap()
{
    SystemDynamicHeap* heap;
    {
        std::lock_guard<std::mutex> lock(gSystemHeapCreation);
        // Setting the flag and clearing the pointer under the creation mutex keeps GetInstance
        // from building a second heap. New requests then fall back to malloc.
        gSystemHeapGone.store(true);
        heap = gSystemHeap.exchange(nullptr);
    }
    delete heap;
}
} // namespace Quorvane
