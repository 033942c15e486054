/*
 * Loads pool objects on a background thread, or on the calling thread when a request cannot wait.
 * AddLoadRequest either queues an object or loads it at once; Run takes queued objects one at a
 * time through LoadNextObject. A single recursive mutex guards the queue, the object being loaded
 * and the status changes, and it is released while a load runs. CancelLoadRequest withdraws
 * requests and waits out a load in progress. Initialize must come before any request, and Shutdown
 * ends the thread and drops what is still queued.
 */
#include "Bank/BackgroundLoader.h"

#include "Engine/SstManager.h"
#include "Object/SubRateTasks.h"

#include <new>

namespace Quorvane
{
BackgroundLoader::BackgroundLoader() : Thread("Background Loader")
{
    PoolLoader::SetInstance(this);
}

BackgroundLoader::~BackgroundLoader()
{
    Shutdown();
    // Unregisters only itself, as another loader may have taken its place as the instance.
    if (PoolLoader::GetInstance() == this)
        PoolLoader::SetInstance(nullptr);
}

void BackgroundLoader::Initialize()
{
    if (mRunning.load(std::memory_order_acquire))
        return;
    // Both flags are set before the thread starts. Run would end at once if it still saw the stop
    // flag of an earlier Shutdown.
    mStopping.store(false, std::memory_order_release);
    mRunning.store(true, std::memory_order_release);
    StartThread(kThreadPriority, SchedulingPolicy::OTHER);
}

void BackgroundLoader::Shutdown()
{
    if (!mRunning.load(std::memory_order_acquire))
        return;
    {
        // Run tests the stop flag and LoadNextObject clears the cancel flag under this same mutex.
        // The loader therefore either sees the stop before it takes another object or has its
        // running load cancelled; it cannot wipe out this cancel, nor miss the wake-up between its
        // test and its wait.
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        SetCancel(true);
        mStopping.store(true, std::memory_order_release);
    }
    mWakeUp.notify_all();
    // The mutex is free here because the loader needs it to finish its current load; holding it
    // while waiting for the thread would deadlock.
    StopThread(-1);
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    mQueue.clear();
    mRunning.store(false, std::memory_order_release);
}

void BackgroundLoader::SetCancel(bool cancel)
{
    // The running load reads the flag without the queue mutex.
    __atomic_store_n(&mCancel, cancel, __ATOMIC_RELEASE);
}

bool BackgroundLoader::IsAccepting() const
{
    return mRunning.load(std::memory_order_acquire) && !mStopping.load(std::memory_order_acquire);
}

bool BackgroundLoader::IsLoaderThread() const
{
    return IsThreadRunning() && pthread_equal(GetThreadID(), pthread_self()) != 0;
}

PoolObject* BackgroundLoader::GetObjectBeingLoaded() const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return mObjectBeingLoaded;
}

BackgroundLoader::Queue BackgroundLoader::GetQueue() const
{
    // Returns a copy, so the caller can walk it without the lock while the real queue moves on.
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return mQueue;
}

// The caller holds the mutex, and must keep it for as long as it uses the iterator.
BackgroundLoader::Queue::iterator BackgroundLoader::FindInQueue(PoolObject* object)
{
    for (auto it = mQueue.begin(); it != mQueue.end(); ++it)
        if (it->object == object)
            return it;
    return mQueue.end();
}

void BackgroundLoader::AddLoadRequest(PoolObject* object, LoadPriority priority)
{
    if (object == nullptr || !IsAccepting() || priority == LoadPriorityNone ||
        object->GetStatus() == PoolObject::StatusLoaded)
        return;
    const bool onLoader = IsLoaderThread();
    // Other threads queue priorities 1 and 2 and load priority 3 themselves. The loader thread
    // queues only priority 1: if it queued something it needs during a load, that object could not
    // arrive until the load had ended.
    const bool queued = onLoader ? priority == LoadPriority1 : priority != LoadPriority3;
    if (!queued)
    {
        LoadOnCallingThread(object, priority);
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        if (object->GetStatus() == PoolObject::StatusLoading)
            return;
        auto it = FindInQueue(object);
        // Priority 2 moves the object to the front and keeps its earlier requests. Queued twice at
        // priority 1 and then once at priority 2, it stands first with a count of 3. A repeated
        // priority 1 request only raises the count and leaves place and priority as they were.
        if (priority == LoadPriority2)
        {
            int32_t count = 1;
            if (it != mQueue.end())
            {
                count = it->count + 1;
                mQueue.erase(it);
            }
            mQueue.push_front({object, priority, count});
        }
        else if (it == mQueue.end())
        {
            mQueue.push_back({object, priority, 1});
        }
        else
        {
            ++it->count;
        }
    }
    mWakeUp.notify_all();
}

void BackgroundLoader::LoadOnCallingThread(PoolObject* object, LoadPriority priority)
{
    {
        std::unique_lock<std::recursive_mutex> lock(mMutex);
        if (object->GetStatus() != PoolObject::StatusLoading)
        {
            // Marking the object as loading before the mutex is released keeps other threads from
            // starting the same load. Its queue entry goes too, since this load serves those
            // requests as well.
            object->SetStatus(PoolObject::StatusLoading);
            auto it = FindInQueue(object);
            if (it != mQueue.end())
                mQueue.erase(it);
            lock.unlock();
            // A local flag that nothing here sets, so cancelling the loader's work does not cut
            // this load short.
            bool cancel = false;
            const PoolObject::Status status =
                DoBackgroundLoadAndStealDyingObjectsIfNecessary(object, priority, &cancel);
            lock.lock();
            object->SetStatus(status);
            return;
        }
    }
    // Another thread loads it; its final status ends the wait.
    while (object->GetStatus() == PoolObject::StatusLoading)
        Thread::Sleep(kPollMs);
}

void BackgroundLoader::CancelLoadRequest(PoolObject* object, bool all)
{
    if (object == nullptr)
        return;
    std::unique_lock<std::recursive_mutex> lock(mMutex);
    // The loader never waits for itself (an object may leave its pool from
    // inside a load).
    if (mObjectBeingLoaded == object && !IsLoaderThread())
    {
        SetCancel(true);
        // The wait releases the mutex, which the loader needs to record its result. Once it
        // returns, the loader no longer uses the object.
        mLoadFinished.wait(lock, [this, object] { return mObjectBeingLoaded != object; });
    }
    // Looked up after the wait, because the queue may have changed while the mutex was released.
    auto it = FindInQueue(object);
    if (it == mQueue.end())
        return;
    // Without all, one call takes back one request: a count of 3 drops to 2 and the object stays
    // queued.
    if (all || it->count <= 1)
        mQueue.erase(it);
    else
        --it->count;
}

void BackgroundLoader::Run()
{
    // The lock is held for the whole loop except inside the wait and during the load itself, where
    // LoadNextObject lets go of it.
    std::unique_lock<std::recursive_mutex> lock(mMutex);
    while (!IsStopRequested() && !mStopping.load(std::memory_order_acquire))
    {
        if (!mQueue.empty())
            LoadNextObject(lock);
        else
            mWakeUp.wait(lock,
                         [this] {
                             return !mQueue.empty() || IsStopRequested() ||
                                    mStopping.load(std::memory_order_acquire);
                         });
    }
}

void BackgroundLoader::LoadNextObject(std::unique_lock<std::recursive_mutex>& lock)
{
    const LoadRequest request = mQueue.front();
    mQueue.pop_front();
    PoolObject* object = request.object;
    const PoolObject::Status before = object->GetStatus();
    // The object may have been loaded, or begun, on another thread since it was queued. The entry
    // is dropped with its whole count, as one load answers all its requests.
    if (before == PoolObject::StatusLoading || before == PoolObject::StatusLoaded)
        return;
    mObjectBeingLoaded = object;
    object->SetStatus(PoolObject::StatusLoading);
    SetCancel(false);
    lock.unlock();
    const PoolObject::Status status =
        DoBackgroundLoadAndStealDyingObjectsIfNecessary(object, request.priority, &mCancel);
    lock.lock();
    // The final status is set before the waiters are released, so a thread leaving
    // CancelLoadRequest does not find the object still marked as loading.
    object->SetStatus(status);
    mObjectBeingLoaded = nullptr;
    mLoadFinished.notify_all();
}

namespace
{
// Turns each outcome into a final status. An exception that got out would skip the SetStatus after
// the load and leave the object marked as loading.
PoolObject::Status GuardedLoad(PoolObject* object, bool* cancelFlag)
{
    try
    {
        const PoolObject::Status status = object->DoBackgroundLoad(cancelFlag);
        // A routine that answers "loading" would leave the callers that wait
        // for the end polling for ever.
        return status == PoolObject::StatusLoading ? PoolObject::StatusLoadFailed : status;
    }
    catch (const std::bad_alloc&)
    {
        return PoolObject::StatusOutOfMemory;
    }
    catch (...)
    {
        return PoolObject::StatusLoadFailed;
    }
}
} // namespace

PoolObject::Status BackgroundLoader::DoBackgroundLoadAndStealDyingObjectsIfNecessary(PoolObject* object,
                                                                                     LoadPriority priority,
                                                                                     bool* cancelFlag)
{
    const PoolObject::Status status = GuardedLoad(object, cancelFlag);
    // Only a lack of memory is worth a second try, and only for priorities 2 and 3; priority 1
    // does not cut off dying sounds to make room.
    if (status != PoolObject::StatusOutOfMemory || (priority != LoadPriority2 && priority != LoadPriority3))
        return status;
    SstManager* manager = SstManager::GetInstanceWithoutCreating();
    if (manager == nullptr || !manager->HasDyingObjects())
        return status;
    // The stealing is handed over as a task instead of being done on this thread. The manager is
    // fetched again inside because it may be gone when the task runs.
    SubRateTasks::PushTask(
        []
        {
            if (SstManager* sounds = SstManager::GetInstanceWithoutCreating())
                sounds->StealAllDyingObjects();
        },
        true);
    Thread::Sleep(kStealPauseMs);
    // After a pause that gives the task time to free memory, the second result stands, even if
    // memory is still short.
    return GuardedLoad(object, cancelFlag);
}
} // namespace Quorvane
