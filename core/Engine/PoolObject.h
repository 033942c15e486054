#pragma once

#include "Util/FunctionFwd.h"
#include "Util/ListenerList.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Quorvane
{
class BinaryFileRead;
class DynamicObjectPoolBase;
class PoolObject;
class ProgressItem;

// What the pools need of the background loader; the loader installs itself.
class PoolLoader
{
  public:
    // 4: do not load now. The others order the loader's queue.
    enum LoadPriority : int
    {
        LoadPriority0 = 0,
        LoadPriority1 = 1,
        LoadPriority2 = 2,
        LoadPriority3 = 3,
        LoadPriorityNone = 4
    };

    virtual ~PoolLoader() = default;
    virtual void AddLoadRequest(PoolObject* object, LoadPriority priority) = 0;
    virtual void CancelLoadRequest(PoolObject* object, bool all) = 0;
    virtual bool IsLoaderThread() const = 0;
    // The object being loaded at this moment, or null.
    virtual PoolObject* GetObjectBeingLoaded() const = 0;

    static void SetInstance(PoolLoader* loader);
    static PoolLoader* GetInstance();
};

// The reference-counted base of everything kept in a pool by database row id.
class PoolObject
{
  public:
    enum Status : int32_t
    {
        StatusNotLoaded = 0,
        StatusLoading = 1,
        StatusLoaded = 2,
        StatusOutOfMemory = 3,
        StatusLoadFailed = 4
    };

    class LoadStatusListener
    {
      public:
        LoadStatusListener() = default;
        virtual ~LoadStatusListener();
        LoadStatusListener(const LoadStatusListener&) = delete;
        LoadStatusListener& operator=(const LoadStatusListener&) = delete;

        virtual void HandleAllLoadsComplete() {}
        virtual void HandleLoadFailure(PoolObject*, Status) {}
        virtual void ListenToLoadingPoolObject(PoolObject* object);

        void LoadedBytes(PoolObject* object, int bytes);
        void LoadCompleted(PoolObject* object, Status status);
        void StopListeningToLoadingPoolObjectUnlocked(PoolObject* object);
        void StopListeningToLoadingPoolObjects();
        void ClearLoadStatusListener();
        void ClearLoadStatusListenerUnlocked();
        void PoolObjectDeleted(PoolObject* object);

        void SetProgressItem(ProgressItem* item) { mProgressItem = item; }
        ProgressItem* GetProgressItem() const { return mProgressItem; }
        std::vector<PoolObject*> GetFollowedObjects();
        int32_t GetTotalBytesToLoad();

      private:
        void CompleteProgress();

        std::mutex mMutex;
        ProgressItem* mProgressItem = nullptr;
        std::vector<PoolObject*> mObjects;
        int32_t mTotalBytes = 0;
    };

    PoolObject() = default;
    virtual ~PoolObject();
    PoolObject(const PoolObject&) = delete;
    PoolObject& operator=(const PoolObject&) = delete;

    // Called once right after the pool created the object.
    virtual void HandlePoolObjectInitialized() {}
    virtual const char* GetPoolName() const;
    virtual void DeleteFromPool();
    // On the background loader: Loaded, OutOfMemory, LoadFailed, or NotLoaded when cancelled.
    virtual Status DoBackgroundLoad(bool* cancel) = 0;
    virtual int GetSizeToLoadBytes() const { return 0; }

    bool IsInPool() const;
    DynamicObjectPoolBase* GetPool() const { return mPool; }
    int64_t GetPoolObjectId() const { return mId; }
    int32_t GetReferenceCount() const { return mReferenceCount.load(std::memory_order_acquire); }
    Status GetStatus() const;

    void AddReference() { mReferenceCount.fetch_add(1, std::memory_order_acq_rel); }
    void ReleaseReference(bool deleteNow);
    void ChangePoolObjectId(int64_t newId);
    void SetStatus(Status status);
    void NotifyLoadedBytes(int bytes);

    bool ReadFileWithProgress(BinaryFileRead& file, char* destination, int size, bool* cancel);
    // Writes the destination with aligned 32-bit stores only where it is
    // word-aligned (DSP-visible memory takes no other).
    static bool ReadFileToSharedMemoryWithProgress(BinaryFileRead& file, char* destination, int size,
                                                   const boost::function<void(int)>& progress, bool* cancel);

    // Deletes a pooled object, a model object leaving the object registry
    // before any of its destructors runs, so that a thread that finds it by
    // identifier never meets it half destroyed.
    static void Delete(PoolObject* object);

    // Guards every status change against listeners subscribing.
    static std::mutex sStatusMutex;

  private:
    friend class DynamicObjectPoolBase;
    friend class DynamicObjectPoolManager;
    friend class LoadStatusListener;

    DynamicObjectPoolBase* mPool = nullptr;
    int64_t mId = 0;
    // Taken and dropped on the background, loader and sub-rate threads.
    std::atomic<int32_t> mReferenceCount{0};
    Status mStatus = StatusNotLoaded;
    ListenerList<LoadStatusListener> mListeners;
    PoolObject* mNewer = nullptr;
    PoolObject* mOlder = nullptr;
    bool mListed = false;
    // Its pool went first: the last release deletes it.
    bool mOrphaned = false;
};

void intrusive_ptr_add_ref(PoolObject* object);
void intrusive_ptr_release(PoolObject* object);

// A counted reference held through the object's pool base.
template <class T> class PoolObjectPointer
{
  public:
    PoolObjectPointer() = default;
    explicit PoolObjectPointer(T* object) { Reset(object); }
    PoolObjectPointer(const PoolObjectPointer& other) { Reset(other.mObject); }
    PoolObjectPointer& operator=(const PoolObjectPointer& other)
    {
        Reset(other.mObject);
        return *this;
    }
    ~PoolObjectPointer() { Reset(nullptr); }

    void Reset(T* object)
    {
        if (object != nullptr)
            intrusive_ptr_add_ref(static_cast<PoolObject*>(object));
        T* old = mObject;
        mObject = object;
        if (old != nullptr)
            intrusive_ptr_release(static_cast<PoolObject*>(old));
    }
    T* Get() const { return mObject; }
    T* operator->() const { return mObject; }
    explicit operator bool() const { return mObject != nullptr; }

  private:
    T* mObject = nullptr;
};
} // namespace Quorvane
