/*
 * Checks how a pool shares objects by id and when it deletes them, then how file data is read in
 * chunks into a buffer. Get adds a reference and may ask the loader for a load; the last release
 * makes a pooled object the newest suggestion but deletes one that has left its pool. The Loader
 * here only records, so tests set each status by hand to drive the listeners. Suggestions sit in
 * one manager for the whole process, so they are cleared after each pool test.
 */
#include "Engine/DynamicObjectPool.h"
#include "Object/ProgressItem.h"
#include "Storage/BinaryFile.h"
#include "Util/tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <boost/function.hpp>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace Quorvane
{
namespace
{
// Raised by the Sound constructor and lowered by its destructor, so a test can prove a deletion
// without touching the freed object.
int gLiveObjects = 0;

// The pool supplies the name, passes the id through SetDatabaseRowId and calls
// HandlePoolObjectInitialized; the public fields let tests check each of these.
class Sound : public PoolObject
{
  public:
    explicit Sound(const char* name) : mName(name) { ++gLiveObjects; }
    ~Sound() override { --gLiveObjects; }
    Status DoBackgroundLoad(bool*) override { return StatusLoaded; }
    // Two followed objects therefore make the progress maximum of 200 expected below.
    int GetSizeToLoadBytes() const override { return 100; }
    void SetDatabaseRowId(int64_t id) { rowId = id; }
    void HandlePoolObjectInitialized() override { ++initialized; }

    std::string mName;
    int64_t rowId = 0;
    int initialized = 0;
};

// Records requests; loads nothing by itself.
class Loader : public PoolLoader
{
  public:
    Loader() { SetInstance(this); }
    ~Loader() override { SetInstance(nullptr); }
    void AddLoadRequest(PoolObject* object, LoadPriority priority) override
    {
        requests.push_back({object, priority});
    }
    void CancelLoadRequest(PoolObject* object, bool) override { cancelled.push_back(object); }
    bool IsLoaderThread() const override { return onLoaderThread; }
    PoolObject* GetObjectBeingLoaded() const override { return loading; }

    struct Request
    {
        PoolObject* object;
        LoadPriority priority;
    };
    std::vector<Request> requests;
    std::vector<PoolObject*> cancelled;
    // This flag and the pointer below let a test pose as the loader thread in the middle of a
    // load, which eviction takes into account.
    bool onLoaderThread = false;
    PoolObject* loading = nullptr;
};

// Turns notifications into text, so one comparison checks their kind, status number and order.
class Listener : public PoolObject::LoadStatusListener
{
  public:
    void HandleAllLoadsComplete() override { events.push_back("all complete"); }
    void HandleLoadFailure(PoolObject*, PoolObject::Status status) override
    {
        events.push_back("failure " + std::to_string(status));
    }
    std::vector<std::string> events;
};

class ObjectPool : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        // Suggestions are live objects without a reference, so they go first. What is still
        // counted afterwards is an object that a test did not release.
        DynamicObjectPoolManager::GetInstance()->DeleteAllSuggestions();
        EXPECT_EQ(gLiveObjects, 0);
    }
    // Declared before the pool, so that the pool is destroyed first, while a loader is still
    // registered.
    Loader loader;
    DynamicObjectPool<Sound> pool{"Sounds"};
};

// Two calls for id 7 bring the count to 2, and only the second release, down to 0, makes a
// suggestion. Id 8 was let go earlier and is therefore the oldest. A later Get takes id 7 off the
// list again instead of creating a new object.
TEST_F(ObjectPool, GettingTwiceSharesOneObjectAndReleasingKeepsItAsTheNewestSuggestion)
{
    DynamicObjectPoolManager* manager = DynamicObjectPoolManager::GetInstance();
    Sound* first = pool.Get(7, PoolLoader::LoadPriority1, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->mName, "Pool Object");
    EXPECT_EQ(first->rowId, 7);
    EXPECT_EQ(first->initialized, 1);
    EXPECT_EQ(std::string(first->GetPoolName()), "Sounds");
    EXPECT_EQ(pool.Get(7, PoolLoader::LoadPriority1, nullptr), first);
    EXPECT_EQ(first->GetReferenceCount(), 2);
    ASSERT_EQ(loader.requests.size(), 2u) << "not loaded yet: asked again";
    first->SetStatus(PoolObject::StatusLoaded);

    Sound* other = pool.Get(8, PoolLoader::LoadPriority1, nullptr);
    other->ReleaseReference(false);
    first->ReleaseReference(false);
    EXPECT_EQ(manager->GetNewestSuggestion(), other) << "the first is still used once";
    first->ReleaseReference(false);
    EXPECT_EQ(manager->GetNewestSuggestion(), first);
    EXPECT_EQ(manager->GetOldestSuggestion(), other);
    EXPECT_EQ(manager->GetNumberOfSuggestions(), 2u);

    loader.requests.clear();
    EXPECT_EQ(pool.Get(7, PoolLoader::LoadPriority1, nullptr), first);
    EXPECT_TRUE(loader.requests.empty()) << "loaded: no new load";
    EXPECT_EQ(manager->GetNumberOfSuggestions(), 1u);
    EXPECT_EQ(manager->GetNewestSuggestion(), other);
    first->ReleaseReference(true);
    EXPECT_FALSE(pool.IsObjectInPool(7)) << "a release that asks for deletion deletes";
}

// LoadPriorityNone creates an object without asking for a load. Suggest creates a missing object,
// requests it at LoadPriority0 and lists it as the newest suggestion without a holder.
TEST_F(ObjectPool, PriorityFourCreatesWithoutLoadingAndSuggestPreloads)
{
    Sound* cold = pool.Get(1, PoolLoader::LoadPriorityNone, nullptr);
    EXPECT_EQ(cold->GetStatus(), PoolObject::StatusNotLoaded);
    EXPECT_TRUE(loader.requests.empty());
    cold->ReleaseReference(false);

    pool.Suggest(2);
    ASSERT_EQ(loader.requests.size(), 1u);
    EXPECT_EQ(loader.requests[0].priority, PoolLoader::LoadPriority0);
    EXPECT_EQ(DynamicObjectPoolManager::GetInstance()->GetNewestSuggestion(), pool.FindObject(2));
    Sound* used = pool.Get(3, PoolLoader::LoadPriorityNone, nullptr);
    pool.Suggest(3);
    EXPECT_EQ(loader.requests.size(), 1u) << "an existing object is left as it is";
    EXPECT_NE(DynamicObjectPoolManager::GetInstance()->GetNewestSuggestion(), used)
        << "in use: no suggestion";
    used->ReleaseReference(false);
}

// Removing an object, or giving its id to another, ends its tie to the pool but not its
// references. The holder may go on using it, and with no pool to return to, the last release
// deletes it.
TEST_F(ObjectPool, ObjectsThatLeftThePoolAreDeletedOnRelease)
{
    Sound* edited = pool.Get(5, PoolLoader::LoadPriorityNone, nullptr);
    pool.RemoveObjectFromPool(edited);
    EXPECT_EQ(loader.cancelled, std::vector<PoolObject*>{edited});
    EXPECT_FALSE(edited->IsInPool());
    Sound* fresh = pool.Get(5, PoolLoader::LoadPriorityNone, nullptr);
    EXPECT_NE(fresh, edited);
    const int live = gLiveObjects;
    edited->ReleaseReference(false);
    EXPECT_EQ(gLiveObjects, live - 1);

    // The id now maps to another object.
    Sound* moved = pool.Get(6, PoolLoader::LoadPriorityNone, nullptr);
    // Moving from 6 to 5 frees id 6 and pushes out the object that had id 5, which lives on until
    // its own release below.
    moved->ChangePoolObjectId(5);
    EXPECT_TRUE(moved->IsInPool());
    EXPECT_FALSE(fresh->IsInPool());
    EXPECT_FALSE(pool.IsObjectInPool(6));
    EXPECT_EQ(pool.FindObject(5), moved);
    fresh->ReleaseReference(false);
    moved->ReleaseReference(false);
}

// At shutdown the pools go after the users that let go of their objects,
// and perhaps before one that did not.
TEST_F(ObjectPool, APoolDeletesWhatNobodyHoldsAndLeavesTheRestToTheirLastRelease)
{
    const int live = gLiveObjects;
    auto* other = new DynamicObjectPool<Sound>("Other sounds");
    Sound* suggested = other->Get(1, PoolLoader::LoadPriorityNone, nullptr);
    suggested->ReleaseReference(false);
    other->Get(2, PoolLoader::LoadPriorityNone, nullptr)->ReleaseReference(false);
    Sound* held = other->Get(3, PoolLoader::LoadPriorityNone, nullptr);
    // Get gave one reference and this is the second, so the object has to survive the pool and one
    // release more.
    held->AddReference();
    ASSERT_EQ(gLiveObjects, live + 3);
    ASSERT_EQ(DynamicObjectPoolManager::GetInstance()->GetNumberOfSuggestions(), 2u);

    // Of the three objects the two suggestions are deleted. They must leave the manager's list as
    // well, or it would keep pointers to freed memory.
    delete other;
    EXPECT_EQ(gLiveObjects, live + 1);
    EXPECT_EQ(DynamicObjectPoolManager::GetInstance()->GetNumberOfSuggestions(), 0u);
    EXPECT_FALSE(held->IsInPool());
    held->ReleaseReference(false);
    EXPECT_EQ(gLiveObjects, live + 1) << "still held once";
    held->ReleaseReference(false);
    EXPECT_EQ(gLiveObjects, live);
}

// Ids are released in the order 1, 2, 3, so 1 is the oldest. While the loader thread is loading
// it, the deletion is refused as a whole and does not move on to id 2.
TEST_F(ObjectPool, EvictionIsOldestFirstAndSparesTheObjectBeingLoaded)
{
    DynamicObjectPoolManager* manager = DynamicObjectPoolManager::GetInstance();
    for (int64_t id = 1; id <= 3; ++id)
        pool.Get(id, PoolLoader::LoadPriorityNone, nullptr)->ReleaseReference(false);
    loader.onLoaderThread = true;
    loader.loading = pool.FindObject(1);
    EXPECT_FALSE(manager->DeleteOldestSuggestion());
    EXPECT_EQ(gLiveObjects, 3);
    loader.onLoaderThread = false;
    EXPECT_TRUE(manager->DeleteOldestSuggestion()) << "any other thread may evict it";
    EXPECT_FALSE(pool.IsObjectInPool(1));
    EXPECT_EQ(manager->GetOldestSuggestion(), pool.FindObject(2));
    manager->DeleteAllSuggestions();
    EXPECT_EQ(gLiveObjects, 0);
    EXPECT_EQ(manager->GetNumberOfSuggestions(), 0u);
    EXPECT_FALSE(manager->DeleteOldestSuggestion());
}

// A final status, loaded or failed, ends the following of that object. The end is announced once
// none is left, even if one of them failed.
TEST_F(ObjectPool, AListenerHearsOfEveryLoadOnceAndOfTheEnd)
{
    ProgressItem progress("Loading", 0);
    Listener listener;
    listener.SetProgressItem(&progress);
    Sound* a = pool.Get(1, PoolLoader::LoadPriority1, &listener);
    Sound* b = pool.Get(2, PoolLoader::LoadPriority1, &listener);
    listener.ListenToLoadingPoolObject(a);
    EXPECT_EQ(listener.GetFollowedObjects().size(), 2u) << "no duplicates";
    EXPECT_EQ(progress.GetMaxProgressValue(), 200);
    a->NotifyLoadedBytes(60);
    EXPECT_EQ(progress.GetCurrentProgressValue(), 60);

    a->SetStatus(PoolObject::StatusLoading);
    EXPECT_TRUE(listener.events.empty()) << "not final";
    a->SetStatus(PoolObject::StatusLoadFailed);
    // The 4 is the number of StatusLoadFailed. No end is announced yet, because the second object
    // is still followed.
    EXPECT_EQ(listener.events, std::vector<std::string>{"failure 4"});
    b->SetStatus(PoolObject::StatusLoaded);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"failure 4", "all complete"}));
    EXPECT_EQ(listener.GetTotalBytesToLoad(), 0);
    b->SetStatus(PoolObject::StatusLoaded);
    EXPECT_EQ(listener.events.size(), 2u) << "no longer followed";

    // Already final: at once, without following.
    listener.events.clear();
    // The failed object is reported during the call, while the loaded one causes no event, not
    // even an announcement of the end.
    listener.ListenToLoadingPoolObject(a);
    listener.ListenToLoadingPoolObject(b);
    EXPECT_EQ(listener.events, std::vector<std::string>{"failure 4"});
    EXPECT_TRUE(listener.GetFollowedObjects().empty());

    // A deleted object is forgotten.
    Sound* c = pool.Get(3, PoolLoader::LoadPriority1, &listener);
    c->ReleaseReference(true);
    EXPECT_TRUE(listener.GetFollowedObjects().empty());
    a->ReleaseReference(true);
    b->ReleaseReference(true);
}

class SharedMemoryRead : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Since 7 is odd, i * 7 + 1 runs through 256 different bytes before it repeats, so a
        // slightly shifted copy shows. The stream closes when SetUp returns, before a test opens
        // the file.
        std::ofstream file(mPath, std::ios::binary);
        for (int i = 0; i < 20000; ++i)
            file.put(static_cast<char>(i * 7 + 1));
    }
    Testing::TemporaryFolder mFolder{"quorvane-pool-read"};
    std::string mPath = mFolder / "data";
};

// The chunks are the sizes the progress callback must receive: blocks of 8192 and then the rest,
// such as 8192 + 8192 + 3616 = 20000. Alignment does not change them.
TEST_F(SharedMemoryRead, CopiesAlignedAndUnalignedDestinationsWithProgress)
{
    struct Case
    {
        int size;
        std::size_t offset; // from a 16-byte aligned buffer
        std::vector<int> chunks;
    };
    const Case cases[] = {
        {10, 0, {10}}, // two words and two bytes
        {8192 + 3, 0, {8192, 3}},
        {20000, 0, {8192, 8192, 3616}},
        {10, 1, {10}}, // unaligned: straight reads
        {9000, 3, {8192, 808}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.size << " at +" << c.offset);
        BinaryFileRead file;
        ASSERT_TRUE(file.Open(mPath.c_str()));
        // The 16 spare bytes take the offset and the marker behind the data. The buffer is static,
        // so each case refills it to wipe out the previous copy.
        alignas(16) static char destination[20016];
        std::memset(destination, 0x55, sizeof destination);
        std::vector<int> reported;
        EXPECT_TRUE(PoolObject::ReadFileToSharedMemoryWithProgress(
            file, destination + c.offset, c.size, [&](int n) { reported.push_back(n); }, nullptr));
        EXPECT_EQ(reported, c.chunks);
        for (int i = 0; i < c.size; ++i)
            ASSERT_EQ(destination[c.offset + i], static_cast<char>(i * 7 + 1)) << i;
        EXPECT_EQ(destination[c.offset + c.size], 0x55) << "nothing beyond";
    }
}

// With 20000 bytes in the file, a request for 30000 fails for aligned and unaligned destinations
// alike. An empty callback and a null cancel flag are accepted.
TEST_F(SharedMemoryRead, AShortFileFailsAndACancelEndsEarly)
{
    alignas(16) static char destination[40000];
    {
        BinaryFileRead file;
        ASSERT_TRUE(file.Open(mPath.c_str()));
        EXPECT_FALSE(PoolObject::ReadFileToSharedMemoryWithProgress(file, destination, 30000, {}, nullptr));
    }
    {
        BinaryFileRead file;
        ASSERT_TRUE(file.Open(mPath.c_str()));
        EXPECT_FALSE(
            PoolObject::ReadFileToSharedMemoryWithProgress(file, destination + 1, 30000, {}, nullptr));
    }
    BinaryFileRead file;
    ASSERT_TRUE(file.Open(mPath.c_str()));
    bool cancel = false;
    int calls = 0;
    // A cancelled read still returns true, so a caller must check its own flag to tell it from a
    // complete one. Set during the first report, the flag stops the read after one chunk of three.
    EXPECT_TRUE(PoolObject::ReadFileToSharedMemoryWithProgress(
        file, destination, 20000,
        [&](int)
        {
            ++calls;
            cancel = true;
        },
        &cancel));
    EXPECT_EQ(calls, 1) << "one chunk, then the cancel is seen";
}
} // namespace
} // namespace Quorvane
