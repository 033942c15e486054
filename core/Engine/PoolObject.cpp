/*
 * Counts references to pooled objects, moves them through their load states and reads their data
 * from file, telling listeners about each step. A load reports bytes through NotifyLoadedBytes and
 * ends in SetStatus, which passes final states to LoadCompleted on the listeners. Object and
 * listener point at each other: the object lists its listeners, and the listener lists the objects
 * it still waits for, so both sides must be unlinked together. sStatusMutex guards the status of
 * all objects, each listener's mMutex guards its own list and byte total, and where both are held
 * sStatusMutex is taken first.
 */
#include "Engine/PoolObject.h"

#include "Engine/DynamicObjectPool.h"
#include "Object/Object.h"
#include "Object/ProgressItem.h"
#include "Storage/BinaryFile.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include <boost/function.hpp>

namespace Quorvane
{
namespace
{
std::atomic<PoolLoader*> gLoader{nullptr};
// Must stay a multiple of 4, so that only the last chunk of a read can end in a partial word. It
// also sets how often cancellation is checked.
constexpr int kChunkBytes = 8192;
} // namespace

std::mutex PoolObject::sStatusMutex;

void PoolLoader::SetInstance(PoolLoader* loader)
{
    // Release here pairs with the acquire in GetInstance: a thread that sees the pointer also sees
    // the loader as it was built before the call.
    gLoader.store(loader, std::memory_order_release);
}

PoolLoader* PoolLoader::GetInstance()
{
    return gLoader.load(std::memory_order_acquire);
}

// ---- PoolObject ----

PoolObject::~PoolObject()
{
    DynamicObjectPoolManager::GetInstance()->RemoveSuggestion(this);
    // Derived parts are already destroyed here; PoolObjectDeleted uses the pointer only to find
    // its entry in the listener's list.
    mListeners.Notify([this](LoadStatusListener* listener) { listener->PoolObjectDeleted(this); });
}

const char* PoolObject::GetPoolName() const
{
    return mPool != nullptr ? mPool->GetName() : "";
}

void PoolObject::DeleteFromPool()
{
    if (mPool != nullptr)
        mPool->DeleteObjectFromPool(this);
    else
        Delete(this);
}

void PoolObject::Delete(PoolObject* object)
{
    // Must come before the delete, while the object still has its full type and the cast can find
    // its Object base. Null passes through harmlessly.
    if (auto* node = dynamic_cast<Object*>(object))
        node->WillBeDeleted();
    delete object;
}

bool PoolObject::IsInPool() const
{
    return mPool != nullptr && mPool->IsObjectInPool(this);
}

PoolObject::Status PoolObject::GetStatus() const
{
    std::lock_guard<std::mutex> lock(sStatusMutex);
    return mStatus;
}

void PoolObject::ReleaseReference(bool deleteNow)
{
    int32_t count = mReferenceCount.load(std::memory_order_acquire);
    // A failed exchange reloads count, so the loop retries with the current value. It stops at 0
    // and never makes the count negative. Afterwards count holds the value before this release: 2
    // means one reference is left, 1 means this was the last.
    while (count > 0 && !mReferenceCount.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel))
    {
    }
    // The release that reached 0 hands the object back (as does one at 0).
    if (count > 1)
        return;
    if (mPool != nullptr)
        mPool->ReturnToPool(this, deleteNow);
    else if (mOrphaned)
        delete this;
}

void PoolObject::ChangePoolObjectId(int64_t newId)
{
    const int64_t oldId = mId;
    mId = newId;
    // The object already carries the new id, so the pool is given the old one as well.
    if (mPool != nullptr)
        mPool->HandlePoolObjectIdChanged(this, oldId, newId);
}

void PoolObject::SetStatus(Status status)
{
    std::lock_guard<std::mutex> lock(sStatusMutex);
    mStatus = status;
    // Only Loaded, OutOfMemory and LoadFailed reach the listeners; a cancelled load, back at
    // NotLoaded, leaves them subscribed. The notification runs with sStatusMutex held, and that
    // mutex is not recursive: a handler called from here must not call GetStatus, SetStatus or
    // ListenToLoadingPoolObject.
    if (status >= StatusLoaded)
        mListeners.Notify([this, status](LoadStatusListener* listener)
                          { listener->LoadCompleted(this, status); });
}

void PoolObject::NotifyLoadedBytes(int bytes)
{
    mListeners.Notify([this, bytes](LoadStatusListener* listener) { listener->LoadedBytes(this, bytes); });
}

bool PoolObject::ReadFileWithProgress(BinaryFileRead& file, char* destination, int size, bool* cancel)
{
    return ReadFileToSharedMemoryWithProgress(
        file, destination, size, [this](int bytes) { NotifyLoadedBytes(bytes); }, cancel);
}

// Returns false only when a read fails. A cancelled read also returns true, with the destination
// partly filled, so callers must look at the cancel flag too.
bool PoolObject::ReadFileToSharedMemoryWithProgress(BinaryFileRead& file, char* destination, int size,
                                                    const boost::function<void(int)>& progress, bool* cancel)
{
    auto cancelled = [cancel] { return cancel != nullptr && *cancel; };
    int remaining = std::max(size, 0);
    // An unaligned destination cannot take word stores, so the file is read straight into it.
    if (reinterpret_cast<uintptr_t>(destination) % 4 != 0)
    {
        while (remaining > 0 && !cancelled())
        {
            const int chunk = std::min(remaining, kChunkBytes);
            if (!file.Read(destination, static_cast<unsigned>(chunk)))
                return false;
            if (progress)
                progress(chunk);
            destination += chunk;
            remaining -= chunk;
        }
        return true;
    }

    alignas(16) char buffer[kChunkBytes];
    bool ok = true;
    // The bytes of a final partial word wait in the buffer until the end.
    int tailOffset = 0;
    int tailBytes = 0;
    while (remaining > 0 && ok && !cancelled())
    {
        const int chunk = std::min(remaining, kChunkBytes);
        ok = file.Read(buffer, static_cast<unsigned>(chunk));
        if (!ok)
            break;
        if (progress)
            progress(chunk);
        const int words = chunk / 4;
        // Volatile keeps the compiler from merging these stores or turning the loop into a block
        // copy.
        auto* to = reinterpret_cast<volatile uint32_t*>(destination);
        const auto* from = reinterpret_cast<const uint32_t*>(buffer);
        int w = 0;
        for (; w + 4 <= words; w += 4)
        {
            to[w] = from[w];
            to[w + 1] = from[w + 1];
            to[w + 2] = from[w + 2];
            to[w + 3] = from[w + 3];
        }
        for (; w < words; ++w)
            to[w] = from[w];
        // For a size of 10, words is 2, tailOffset 8 and tailBytes 2: the destination advances by
        // 8, and bytes 8 and 9 of the buffer are left for the end.
        tailOffset = words * 4;
        tailBytes = chunk - tailOffset;
        destination += words * 4;
        remaining -= chunk;
    }
    // A cancelled read leaves remaining above 0 and skips the tail.
    if (ok && remaining == 0)
    {
        for (int i = 0; i < tailBytes; ++i)
            destination[i] = buffer[tailOffset + i];
    }
    return ok;
}

void intrusive_ptr_add_ref(PoolObject* object)
{
    if (object != nullptr)
        object->AddReference();
}

void intrusive_ptr_release(PoolObject* object)
{
    if (object != nullptr)
        object->ReleaseReference(false);
}

// ---- LoadStatusListener ----

PoolObject::LoadStatusListener::~LoadStatusListener()
{
    // Also completes the progress item, which must therefore still exist or have been unset by
    // now.
    StopListeningToLoadingPoolObjects();
}

void PoolObject::LoadStatusListener::ListenToLoadingPoolObject(PoolObject* object)
{
    if (object == nullptr)
        return;
    Status status;
    {
        // Held from the status check until the subscription is in place; otherwise a load
        // finishing in between would never be reported to this listener.
        std::lock_guard<std::mutex> statusLock(sStatusMutex);
        status = object->mStatus;
        if (status == StatusLoaded)
            return;
        if (status != StatusOutOfMemory && status != StatusLoadFailed)
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (std::find(mObjects.begin(), mObjects.end(), object) != mObjects.end())
                return;
            mObjects.push_back(object);
            object->mListeners.Add(this);
            // The total only grows while objects are followed: sizes 1000 and 500 give 1500, and
            // it stays 1500 when the first one finishes.
            mTotalBytes += object->GetSizeToLoadBytes();
            if (mProgressItem != nullptr)
                mProgressItem->SetMaxProgressValue(mTotalBytes, mObjects.size() == 1);
            return;
        }
    }
    // Called after both locks are released, so the handler may use the object and this listener
    // freely.
    HandleLoadFailure(object, status);
}

void PoolObject::LoadStatusListener::LoadedBytes(PoolObject*, int bytes)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mProgressItem != nullptr)
        mProgressItem->IncrementCurrentProgressValue(bytes);
}

void PoolObject::LoadStatusListener::LoadCompleted(PoolObject* object, Status status)
{
    bool allDone;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        StopListeningToLoadingPoolObjectUnlocked(object);
        allDone = mObjects.empty();
    }
    // Handlers run outside mMutex, so they may call methods that lock it. A failure is reported
    // before the completion of the whole set, and a failed object counts as done.
    if (status == StatusOutOfMemory || status == StatusLoadFailed)
        HandleLoadFailure(object, status);
    if (allDone)
        HandleAllLoadsComplete();
}

// The caller holds mMutex.
void PoolObject::LoadStatusListener::StopListeningToLoadingPoolObjectUnlocked(PoolObject* object)
{
    object->mListeners.Remove(this);
    mObjects.erase(std::remove(mObjects.begin(), mObjects.end(), object), mObjects.end());
    if (mObjects.empty())
        CompleteProgress();
}

void PoolObject::LoadStatusListener::StopListeningToLoadingPoolObjects()
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (auto it = mObjects.rbegin(); it != mObjects.rend(); ++it)
        (*it)->mListeners.Remove(this);
    mObjects.clear();
    CompleteProgress();
}

void PoolObject::LoadStatusListener::ClearLoadStatusListener()
{
    std::lock_guard<std::mutex> lock(mMutex);
    ClearLoadStatusListenerUnlocked();
}

void PoolObject::LoadStatusListener::ClearLoadStatusListenerUnlocked()
{
    // Forgotten on both sides: an object that still listed this listener
    // would tell it of loads (and of its own end) after it is gone.
    for (PoolObject* object : mObjects)
        object->mListeners.Remove(this);
    mObjects.clear();
    CompleteProgress();
}

void PoolObject::LoadStatusListener::PoolObjectDeleted(PoolObject* object)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Only this side is unlinked: the object is in its destructor and is walking its own listener
    // list.
    mObjects.erase(std::remove(mObjects.begin(), mObjects.end(), object), mObjects.end());
}

std::vector<PoolObject*> PoolObject::LoadStatusListener::GetFollowedObjects()
{
    std::lock_guard<std::mutex> lock(mMutex);
    // A copy taken under the lock; the pointers in it hold no references.
    return mObjects;
}

int32_t PoolObject::LoadStatusListener::GetTotalBytesToLoad()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mTotalBytes;
}

// The caller holds mMutex. It can run with nothing followed, so SetComplete may be called more
// than once for the same item.
void PoolObject::LoadStatusListener::CompleteProgress()
{
    mTotalBytes = 0;
    if (mProgressItem != nullptr)
        mProgressItem->SetComplete();
}
} // namespace Quorvane
