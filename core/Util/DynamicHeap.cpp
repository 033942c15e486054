#include "Util/DynamicHeap.h"

#include "Util/TaskQueue.h"

#include <cstdlib>
#include <mutex>
#include <new>

namespace Quorvane
{
namespace
{
constinit std::atomic<DynamicHeap::SuggestionDeleter> gSuggestionDeleter{nullptr};
constinit std::atomic<TaskQueue*> gGarbageCollectionQueue{nullptr};

std::size_t AlignControl(std::size_t size)
{
    return (size + tlsf_align_size() - 1) / tlsf_align_size() * tlsf_align_size();
}
} // namespace

void HeapMutex::LockContended()
{
    // Marked as awaited, so the holder's release wakes one sleeper; a woken
    // thread marks it again, as others may still wait.
    while (mState.exchange(kHeldWithWaiters, std::memory_order_acquire) != kFree)
        mState.wait(kHeldWithWaiters, std::memory_order_relaxed);
}

void HeapMutex::WakeOne()
{
    mState.notify_one();
}

DynamicHeap::~DynamicHeap()
{
    Destroy();
}

void DynamicHeap::Destroy()
{
    std::lock_guard<HeapMutex> lock(mMutex);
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
}

std::size_t DynamicHeap::InitializeHeap(void* memory, std::size_t length)
{
    Destroy();
    std::lock_guard<HeapMutex> lock(mMutex);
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
    mLowWaterMark = mUsableBytes / 64;
    return mLowWaterMark;
}

std::size_t DynamicHeap::AllocateAndInitializeHeap(std::size_t length)
{
    length -= length % tlsf_align_size();
    void* memory = std::aligned_alloc(tlsf_align_size(), length);
    if (memory == nullptr)
        return 0;
    std::size_t lowWater = InitializeHeap(memory, length);
    if (mTlsf == nullptr)
    {
        std::free(memory);
        return 0;
    }
    std::lock_guard<HeapMutex> lock(mMutex);
    mOwnsMemory = true;
    return lowWater;
}

bool DynamicHeap::Contains(const void* pointer) const
{
    auto* p = static_cast<const char*>(pointer);
    return mPool != nullptr && p >= mPool && p < mPool + mPoolLength;
}

void* DynamicHeap::Allocate(std::size_t size, std::size_t alignment)
{
    // A request the pool can never serve deletes no suggestion.
    if (mTlsf == nullptr || size >= tlsf_block_size_max() || size > mUsableBytes)
        throw std::bad_alloc();
    if (size == 0)
        size = 1;
    while (GetFreeBytes() < static_cast<int64_t>(size))
    {
        if (!DeleteOldestSuggestion())
            throw std::bad_alloc();
    }
    for (;;)
    {
        void* block;
        bool low = false;
        {
            std::lock_guard<HeapMutex> lock(mMutex);
            block = alignment <= 1 ? tlsf_malloc(mTlsf, size) : tlsf_memalign(mTlsf, alignment, size);
            if (block != nullptr)
            {
                // Only holders of the mutex write the counts: plain stores
                // keep readers outside it consistent without locked updates.
                const int64_t free = mFreeBytes.load(std::memory_order_relaxed) -
                                     static_cast<int64_t>(tlsf_block_size(block) + tlsf_alloc_overhead());
                mFreeBytes.store(free, std::memory_order_relaxed);
                mAllocationCount.store(mAllocationCount.load(std::memory_order_relaxed) + 1,
                                       std::memory_order_relaxed);
                low = free < static_cast<int64_t>(mLowWaterMark);
            }
        }
        if (block != nullptr)
        {
            if (low)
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
        std::lock_guard<HeapMutex> lock(mMutex);
        mFreeBytes.store(mFreeBytes.load(std::memory_order_relaxed) +
                             static_cast<int64_t>(tlsf_block_size(pointer) + tlsf_alloc_overhead()),
                         std::memory_order_relaxed);
        mFreeCount.store(mFreeCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        tlsf_free(mTlsf, pointer);
    }
}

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
    mGarbageCollectionScheduled.store(false);
}

int DynamicHeap::Check()
{
    std::lock_guard<HeapMutex> lock(mMutex);
    if (mTlsf == nullptr)
        return 0;
    return tlsf_check(mTlsf) + tlsf_check_pool(mPool);
}

void DynamicHeap::Walk(tlsf_walker walker, void* user)
{
    std::lock_guard<HeapMutex> lock(mMutex);
    if (mTlsf != nullptr)
        tlsf_walk_pool(mPool, walker, user);
}

void DynamicHeap::SetSuggestionDeleter(SuggestionDeleter deleter)
{
    gSuggestionDeleter.store(deleter);
}

void DynamicHeap::SetGarbageCollectionQueue(TaskQueue* queue)
{
    gGarbageCollectionQueue.store(queue);
}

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
    return heap->Allocate(size, 1);
}

void SystemFree(void* pointer)
{
    SystemDynamicHeap* heap = gSystemHeap.load(std::memory_order_acquire);
    if (heap != nullptr)
        heap->Free(pointer);
}
} // namespace

void* (*DynamicHeapGlobalAllocate)(std::size_t size) = &SystemAllocate;
void (*DynamicHeapGlobalFree)(void* pointer) = &SystemFree;

void DynamicHeapGlobalFreeWithSize(void* pointer, std::size_t)
{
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
    gSystemHeapSize.store(bytes);
}

void DestroySystemDynamicHeap()
{
    SystemDynamicHeap* heap;
    {
        std::lock_guard<std::mutex> lock(gSystemHeapCreation);
        gSystemHeapGone.store(true);
        heap = gSystemHeap.exchange(nullptr);
    }
    delete heap;
}
} // namespace Quorvane
