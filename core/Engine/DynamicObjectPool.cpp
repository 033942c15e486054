/*
 * Keeps pooled objects by id and hands them out with a reference, creating them and queuing them
 * for loading on demand. Objects that nobody holds can stay in their pool as suggestions:
 * DynamicObjectPoolManager links them, across pools, from oldest to newest, and gives DynamicHeap
 * a hook that deletes the oldest. GetPoolObject takes an object off that list; Suggest and
 * ReturnToPool can put it on as the newest. A pool's mutex guards its map, the manager's mutex
 * guards the list.
 */
#include "Engine/DynamicObjectPool.h"

#include "Util/DynamicHeap.h"

#include <vector>

namespace Quorvane
{
// Objects still referenced outlive the pool as orphans with a null mPool; the unreferenced ones
// are deleted here. That happens after the pool's mutex is released, so the manager's mutex is not
// taken while holding it.
DynamicObjectPoolBase::~DynamicObjectPoolBase()
{
    std::vector<PoolObject*> unheld;
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        for (auto& entry : mObjects)
        {
            PoolObject* object = entry.second;
            if (object->mPool != this)
                continue;
            object->mPool = nullptr;
            object->mOrphaned = true;
            if (object->GetReferenceCount() == 0)
                unheld.push_back(object);
        }
        mObjects.clear();
    }
    for (PoolObject* object : unheld)
    {
        DynamicObjectPoolManager::GetInstance()->RemoveSuggestion(object);
        delete object;
    }
}

PoolObject* DynamicObjectPoolBase::FindObject(int64_t id)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    auto it = mObjects.find(id);
    return it != mObjects.end() ? it->second : nullptr;
}

bool DynamicObjectPoolBase::IsObjectInPool(int64_t id)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return mObjects.count(id) != 0;
}

// Matching the id is not enough: the map may hold a different object under it, so the pointer is
// compared too.
bool DynamicObjectPoolBase::IsObjectInPool(const PoolObject* object)
{
    if (object == nullptr)
        return false;
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    auto it = mObjects.find(object->mId);
    return it != mObjects.end() && it->second == object;
}

std::size_t DynamicObjectPoolBase::GetNumberOfObjects()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return mObjects.size();
}

PoolObject* DynamicObjectPoolBase::CreateObject(int64_t id)
{
    PoolObject* object = CreateTypedObject();
    if (object == nullptr)
        return nullptr;
    object->mPool = this;
    object->mId = id;
    // Runs with pool and id already set but before the map insertion, so FindObject cannot return
    // an object that is not yet initialized.
    object->HandlePoolObjectInitialized();
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    mObjects[id] = object;
    return object;
}

PoolObject* DynamicObjectPoolBase::GetPoolObject(int64_t id, PoolLoader::LoadPriority priority,
                                                 PoolObject::LoadStatusListener* listener)
{
    PoolLoader* loader = PoolLoader::GetInstance();
    PoolObject* object = FindObject(id);
    if (object != nullptr)
    {
        // An object about to be held must not stay on offer for eviction.
        DynamicObjectPoolManager::GetInstance()->RemoveSuggestion(object);
        if (priority != PoolLoader::LoadPriorityNone && object->GetStatus() != PoolObject::StatusLoaded &&
            loader != nullptr)
            loader->AddLoadRequest(object, priority);
    }
    else
    {
        object = CreateObject(id);
        if (object == nullptr)
            return nullptr;
        if (priority != PoolLoader::LoadPriorityNone && loader != nullptr)
            loader->AddLoadRequest(object, priority);
    }
    object->AddReference();
    if (listener != nullptr && object->GetStatus() != PoolObject::StatusLoaded)
        listener->ListenToLoadingPoolObject(object);
    return object;
}

// Preloads an object before it is asked for: a missing one is created and queued at LoadPriority0.
// Suggesting an unreferenced object again moves it to the newest end; a referenced one is not
// listed.
void DynamicObjectPoolBase::Suggest(int64_t id)
{
    PoolObject* object = FindObject(id);
    if (object == nullptr)
    {
        object = CreateObject(id);
        if (object == nullptr)
            return;
        if (PoolLoader* loader = PoolLoader::GetInstance())
            loader->AddLoadRequest(object, PoolLoader::LoadPriority0);
    }
    if (object->GetReferenceCount() == 0)
        DynamicObjectPoolManager::GetInstance()->AddSuggestion(object);
}

void DynamicObjectPoolBase::RemoveObjectFromPool(PoolObject* object)
{
    if (object == nullptr)
        return;
    if (PoolLoader* loader = PoolLoader::GetInstance())
        loader->CancelLoadRequest(object, false);
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    mObjects.erase(object->mId);
}

void DynamicObjectPoolBase::DeleteObjectFromPool(PoolObject* object)
{
    if (object == nullptr)
        return;
    RemoveObjectFromPool(object);
    PoolObject::Delete(object);
}

// True means the object was deleted or null; false means it was kept as a suggestion. An object
// the pool does not have under its id is deleted even without deleteNow, as no lookup could find
// it again.
bool DynamicObjectPoolBase::ReturnToPool(PoolObject* object, bool deleteNow)
{
    if (object == nullptr)
        return true;
    if (IsObjectInPool(object))
    {
        if (!deleteNow)
        {
            DynamicObjectPoolManager::GetInstance()->AddSuggestion(object);
            return false;
        }
        DeleteObjectFromPool(object);
        return true;
    }
    PoolObject::Delete(object);
    return true;
}

void DynamicObjectPoolBase::HandlePoolObjectIdChanged(PoolObject* object, int64_t oldId, int64_t newId)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    // Erasing first keeps the object registered when both ids are equal; the other order would
    // drop it.
    mObjects.erase(oldId);
    mObjects[newId] = object;
}

// ---- DynamicObjectPoolManager ----

DynamicObjectPoolManager* DynamicObjectPoolManager::GetInstance()
{
    // Lives to the end of the process: pooled objects may be deleted late.
    static DynamicObjectPoolManager* instance = []
    {
        auto* manager = new DynamicObjectPoolManager();
        DynamicHeap::SetSuggestionDeleter([] { return GetInstance()->DeleteOldestSuggestion(); });
        return manager;
    }();
    return instance;
}

// The caller must hold mMutex. With A oldest, then B, and C newest, unlinking B joins A and C;
// unlinking C instead makes B the newest. mListed is needed because a lone entry has null links
// just like an unlisted object.
void DynamicObjectPoolManager::Unlink(PoolObject* object)
{
    if (!object->mListed)
        return;
    if (object->mNewer != nullptr)
        object->mNewer->mOlder = object->mOlder;
    else
        mNewest = object->mOlder;
    if (object->mOlder != nullptr)
        object->mOlder->mNewer = object->mNewer;
    else
        mOldest = object->mNewer;
    object->mNewer = nullptr;
    object->mOlder = nullptr;
    object->mListed = false;
}

void DynamicObjectPoolManager::AddSuggestion(PoolObject* object)
{
    if (object == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    Unlink(object);
    object->mOlder = mNewest;
    if (mNewest != nullptr)
        mNewest->mNewer = object;
    mNewest = object;
    if (mOldest == nullptr)
        mOldest = object;
    object->mListed = true;
}

void DynamicObjectPoolManager::RemoveSuggestion(PoolObject* object)
{
    if (object == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    Unlink(object);
}

void DynamicObjectPoolManager::RemoveSuggestionWhileLocked(PoolObject* object)
{
    if (object != nullptr)
        Unlink(object);
}

// Evicts one object. It gives up with false when the list is empty or the oldest is being loaded
// on this very thread; newer entries are not tried.
bool DynamicObjectPoolManager::DeleteOldestSuggestion()
{
    PoolObject* oldest;
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        oldest = mOldest;
        if (oldest == nullptr)
            return false;
        // Never evict the object being loaded from under its own load.
        PoolLoader* loader = PoolLoader::GetInstance();
        if (loader != nullptr && loader->IsLoaderThread() && loader->GetObjectBeingLoaded() == oldest)
            return false;
        Unlink(oldest);
    }
    // Unlinked under the lock but deleted outside it, so no other thread can pick the same object
    // and the list is not blocked meanwhile.
    oldest->DeleteFromPool();
    return true;
}

void DynamicObjectPoolManager::DeleteAllSuggestions()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    while (PoolObject* oldest = mOldest)
    {
        // Unlinking first makes the loop advance whatever the deletion does. The recursive mutex
        // allows manager calls from within the deletion on this thread.
        Unlink(oldest);
        oldest->DeleteFromPool();
    }
}

PoolObject* DynamicObjectPoolManager::GetOldestSuggestion()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return mOldest;
}

PoolObject* DynamicObjectPoolManager::GetNewestSuggestion()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return mNewest;
}

std::size_t DynamicObjectPoolManager::GetNumberOfSuggestions()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    std::size_t count = 0;
    for (PoolObject* object = mOldest; object != nullptr; object = object->mNewer)
        ++count;
    return count;
}
} // namespace Quorvane
