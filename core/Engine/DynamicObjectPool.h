#pragma once

#include "Engine/PoolObject.h"
#include "Util/SystemHeapAllocator.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <new>

namespace Quorvane
{
// Objects by database row id. The pool does not own its objects: users hold
// counted references, and unused objects stay as suggestions until evicted.
class DynamicObjectPoolBase
{
  public:
    explicit DynamicObjectPoolBase(const char* name) : mName(name) {}
    // Deletes the objects nobody holds; a held one lives on outside any pool
    // until its last release deletes it.
    virtual ~DynamicObjectPoolBase();
    DynamicObjectPoolBase(const DynamicObjectPoolBase&) = delete;
    DynamicObjectPoolBase& operator=(const DynamicObjectPoolBase&) = delete;

    // True when the object was deleted, false when it was kept as a suggestion.
    virtual bool ReturnToPool(PoolObject* object, bool deleteNow);
    virtual PoolObject* CreateTypedObject() const = 0;

    const char* GetName() const { return mName; }
    PoolObject* FindObject(int64_t id);
    bool IsObjectInPool(int64_t id);
    bool IsObjectInPool(const PoolObject* object);
    PoolObject* CreateObject(int64_t id);
    PoolObject* GetPoolObject(int64_t id, PoolLoader::LoadPriority priority,
                              PoolObject::LoadStatusListener* listener);
    void Suggest(int64_t id);
    void RemoveObjectFromPool(PoolObject* object);
    void DeleteObjectFromPool(PoolObject* object);
    void HandlePoolObjectIdChanged(PoolObject* object, int64_t oldId, int64_t newId);
    std::size_t GetNumberOfObjects();

  private:
    using Map = std::map<int64_t, PoolObject*, std::less<int64_t>,
                         SystemHeapAllocator<std::pair<const int64_t, PoolObject*>>>;

    const char* mName;
    Map mObjects;
    std::recursive_mutex mMutex;
};

template <class T> class DynamicObjectPool : public DynamicObjectPoolBase
{
  public:
    using DynamicObjectPoolBase::DynamicObjectPoolBase;

    // Null when the system heap is exhausted.
    PoolObject* CreateTypedObject() const override
    {
        try
        {
            return new T(GetDefaultObjectName());
        }
        catch (const std::bad_alloc&)
        {
            return nullptr;
        }
    }
    virtual const char* GetDefaultObjectName() const { return "Pool Object"; }

    T* Get(int64_t id, PoolLoader::LoadPriority priority, PoolObject::LoadStatusListener* listener)
    {
        T* object = static_cast<T*>(GetPoolObject(id, priority, listener));
        if (object != nullptr)
            object->SetDatabaseRowId(id);
        return object;
    }
};

// The unused but still loaded objects of every pool, newest first; the heaps
// delete the oldest when memory runs short.
class DynamicObjectPoolManager
{
  public:
    static DynamicObjectPoolManager* GetInstance();

    void AddSuggestion(PoolObject* object);
    void RemoveSuggestion(PoolObject* object);
    void RemoveSuggestionWhileLocked(PoolObject* object);
    bool DeleteOldestSuggestion();
    void DeleteAllSuggestions();

    PoolObject* GetOldestSuggestion();
    PoolObject* GetNewestSuggestion();
    std::size_t GetNumberOfSuggestions();

  private:
    DynamicObjectPoolManager() = default;
    void Unlink(PoolObject* object);

    std::recursive_mutex mMutex;
    PoolObject* mOldest = nullptr;
    PoolObject* mNewest = nullptr;
};
} // namespace Quorvane
