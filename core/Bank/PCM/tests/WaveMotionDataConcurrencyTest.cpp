/*
 * Loads wave motion data through the process-wide pool and background loader, and lets two loads
 * meet on one object. Each test writes a file into a temporary folder, asks the pool for the
 * model's object and waits for the outcome. Successful loads are compared with the bytes of the
 * file itself. The free bytes of the PCM heap, noted before the test, must come back in the end,
 * which exposes an area that was allocated twice or not returned.
 */
#include "Bank/BackgroundLoader.h"
#include "Bank/PCM/WaveMotionData.h"

#include "WaveMotionTestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace Quorvane::BankPcmTests
{
namespace
{
// Heap, pool and loader are singletons that outlive a test; the folder and the noted free bytes
// belong to one test.
class WaveMotionPoolLoadTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        heap = PcmHeap();
        pool = WaveMotionDataPool::GetInstance();
        pool->Initialize(root.Path());
        std::filesystem::create_directories(root / "WaveMotion");
        loader = BackgroundLoader::GetInstance();
        loader->Initialize();
        // Noted after pool and loader are set up, so that the difference at the end comes from the
        // test's own loads.
        freeBefore = heap->GetFreeBytes();
    }
    // The loader stops here, before the fixture's destruction removes the folder it reads from.
    void TearDown() override { loader->Shutdown(); }

    // Polls for 5000 steps of a millisecond, at least five seconds in all. It relies on the order
    // of the status values, where everything up to StatusLoading is unfinished. On a time-out it
    // simply returns, and the caller's status check then fails.
    static void WaitUntilFinal(PoolObject* object)
    {
        for (int i = 0; i < 5000 && object->GetStatus() <= PoolObject::StatusLoading; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    TempFolder root;
    PcmDynamicHeap* heap = nullptr;
    WaveMotionDataPool* pool = nullptr;
    BackgroundLoader* loader = nullptr;
    int64_t freeBefore = 0;
};

TEST_F(WaveMotionPoolLoadTest, LoadsOnTheBackgroundLoader)
{
    // Model 4's file.
    const std::string path = root / "WaveMotion/Wurlitzer200.wmss";
    MakeWmss(path, "good");
    const std::string file = ReadWholeFile(path);

    PoolObject* object = pool->GetPoolObject(4, PoolLoader::LoadPriority2, nullptr);
    ASSERT_NE(object, nullptr);
    WaitUntilFinal(object);
    ASSERT_EQ(object->GetStatus(), PoolObject::StatusLoaded);
    auto* data = static_cast<WaveMotionData*>(object);
    EXPECT_EQ(data->GetSizeToLoadBytes(), static_cast<int>(file.size()));
    EXPECT_EQ(std::memcmp(data->GetFrameData(), file.data() + WmssLayout::kFrameDataOffset,
                          WmssLayout::kFrameDataBytes),
              0);
    EXPECT_EQ(std::memcmp(data->GetNoiseData(), file.data() + WmssLayout::kNoiseDataOffset,
                          WmssLayout::kNoiseDataBytes),
              0);
    EXPECT_STREQ(object->GetPoolName(), "WaveMotionData Pool");

    // This was the only reference, so the object leaves the pool and its areas go back to the
    // heap.
    object->ReleaseReference(true);
    EXPECT_FALSE(pool->IsObjectInPool(4));
    EXPECT_EQ(heap->GetFreeBytes(), freeBefore);
}

TEST_F(WaveMotionPoolLoadTest, AShortFrameDataCountFailsOnTheLoader)
{
    MakeWmss(root / "WaveMotion/RhodesMarkII.wmss", "fdat-short");
    PoolObject* object = pool->GetPoolObject(1, PoolLoader::LoadPriority2, nullptr);
    ASSERT_NE(object, nullptr);
    WaitUntilFinal(object);
    EXPECT_EQ(object->GetStatus(), PoolObject::StatusLoadFailed);
    // Checked while the object is still held: a failed load returns its memory by itself, without
    // waiting for the release.
    EXPECT_EQ(heap->GetFreeBytes(), freeBefore);
    object->ReleaseReference(true);
}
// The start-up preload asks the pool with load priority 0, which queues the
// object on the loader, and then loads it on the calling thread: the two
// loads meet on one object.
TEST_F(WaveMotionPoolLoadTest, ThePreloadAndTheLoaderLoadOneObjectOnce)
{
    const std::string path = root / "WaveMotion/Wurlitzer200.wmss";
    MakeWmss(path, "good");
    const std::string file = ReadWholeFile(path);
    // Which of the two loads comes first depends on timing, so the meeting is repeated with a new
    // object each round.
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE(round);
        PoolObject* object = pool->GetPoolObject(4, PoolLoader::LoadPriority0, nullptr);
        ASSERT_NE(object, nullptr);
        auto* data = static_cast<WaveMotionData*>(object);
        const PoolObject::Status status = data->LoadWaveMotionData([](int) {}, nullptr);
        // The direct call hands its status back to the caller, which sets it on the object.
        data->SetStatus(status);
        EXPECT_EQ(status, PoolObject::StatusLoaded);
        WaitUntilFinal(object);
        EXPECT_EQ(object->GetStatus(), PoolObject::StatusLoaded);
        ASSERT_NE(data->GetFrameData(), nullptr);
        EXPECT_EQ(std::memcmp(data->GetFrameData(), file.data() + WmssLayout::kFrameDataOffset,
                              WmssLayout::kFrameDataBytes),
                  0);
        // Leaving the pool waits for a load still running on the loader.
        object->ReleaseReference(true);
        EXPECT_EQ(heap->GetFreeBytes(), freeBefore);
    }
}

// A second caller while a load runs waits for it and takes its result: it
// reads nothing and leaves the first load's areas where they are.
TEST_F(WaveMotionPoolLoadTest, ASecondLoadWaitsForTheFirstAndKeepsItsAreas)
{
    const std::string path = root / "WaveMotion/Wurlitzer200.wmss";
    MakeWmss(path, "good");
    const std::string file = ReadWholeFile(path);
    // With LoadPriorityNone the test runs both loads itself, so their order is known.
    PoolObject* object = pool->GetPoolObject(4, PoolLoader::LoadPriorityNone, nullptr);
    ASSERT_NE(object, nullptr);
    auto* data = static_cast<WaveMotionData*>(object);

    std::thread second;
    PoolObject::Status secondStatus = PoolObject::StatusNotLoaded;
    int secondProgress = 0;
    // The second load is started from the first one's progress callback, which guarantees that the
    // first is still running at that moment.
    const PoolObject::Status firstStatus = data->LoadWaveMotionData(
        [&](int)
        {
            // Progress can be reported more than once, and assigning to a std::thread that is
            // still joinable would terminate the process.
            if (second.joinable())
                return;
            second = std::thread(
                [&] { secondStatus = data->LoadWaveMotionData([&](int) { ++secondProgress; }, nullptr); });
        },
        nullptr);
    ASSERT_TRUE(second.joinable());
    // The second thread writes plain variables of this function, so they may be read only after
    // the join.
    second.join();
    EXPECT_EQ(firstStatus, PoolObject::StatusLoaded);
    EXPECT_EQ(secondStatus, PoolObject::StatusLoaded);
    // No progress means that the second call read no data of its own.
    EXPECT_EQ(secondProgress, 0);
    ASSERT_NE(data->GetFrameData(), nullptr);
    EXPECT_EQ(std::memcmp(data->GetFrameData(), file.data() + WmssLayout::kFrameDataOffset,
                          WmssLayout::kFrameDataBytes),
              0);

    // After an unload the data loads again.
    data->Unload();
    EXPECT_EQ(data->LoadWaveMotionData([](int) {}, nullptr), PoolObject::StatusLoaded);
    EXPECT_NE(data->GetFrameData(), nullptr);
    object->ReleaseReference(true);
    EXPECT_EQ(heap->GetFreeBytes(), freeBefore);
}
} // namespace
} // namespace Quorvane::BankPcmTests
