#pragma once

#include "Engine/PoolObject.h"
#include "Util/DeletedAtShutdown.h"
#include "Util/Singleton.h"
#include "Util/Thread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace Quorvane
{
// Loads pooled objects off the time-critical threads: one thread serves a
// queue ordered by priority, and callers that need an object now load it on
// their own thread through the same entry point. The queue mutex is never
// held while an object loads.
class BackgroundLoader : public DeletedAtShutdown,
                         public Thread,
                         public PoolLoader,
                         public Singleton<BackgroundLoader, true>
{
  public:
    static constexpr int kThreadPriority = 5;
    static constexpr int kPollMs = 100;
    static constexpr int kStealPauseMs = 60;

    struct LoadRequest
    {
        PoolObject* object = nullptr;
        LoadPriority priority = LoadPriority0;
        int32_t count = 0;
    };
    using Queue = std::deque<LoadRequest>;

    using Singleton<BackgroundLoader, true>::GetInstance;

    ~BackgroundLoader() override;

    void Initialize();
    void Shutdown();

    void AddLoadRequest(PoolObject* object, LoadPriority priority) override;
    void CancelLoadRequest(PoolObject* object, bool all) override;
    bool IsLoaderThread() const override;
    PoolObject* GetObjectBeingLoaded() const override;

    // One load with a second try after the dying sounds were stolen when
    // memory ran short. A load that throws ends as failed (out of memory for
    // bad_alloc) instead of killing the thread or leaving the object loading.
    static PoolObject::Status DoBackgroundLoadAndStealDyingObjectsIfNecessary(PoolObject* object,
                                                                              LoadPriority priority,
                                                                              bool* cancelFlag);

    // For tests and diagnostics: a copy of the queue.
    Queue GetQueue() const;

  protected:
    void Run() override;

  private:
    friend class Singleton<BackgroundLoader, true>;
    BackgroundLoader();

    Queue::iterator FindInQueue(PoolObject* object);
    void LoadNextObject(std::unique_lock<std::recursive_mutex>& lock);
    void LoadOnCallingThread(PoolObject* object, LoadPriority priority);
    bool IsAccepting() const;
    void SetCancel(bool cancel);

    // Recursive: final statuses are set under it and tell listeners, which
    // may ask for further loads on the same thread.
    mutable std::recursive_mutex mMutex;
    std::condition_variable_any mWakeUp;
    std::condition_variable_any mLoadFinished;
    Queue mQueue;
    PoolObject* mObjectBeingLoaded = nullptr;
    bool mCancel = false;
    std::atomic<bool> mRunning{false};
    std::atomic<bool> mStopping{false};
};
} // namespace Quorvane
