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
        freeBefore = heap->GetFreeBytes();
    }
    void TearDown() override { loader->Shutdown(); }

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
    EXPECT_EQ(heap->GetFreeBytes(), freeBefore);
    object->ReleaseReference(true);
}
} // namespace
} // namespace Quorvane::BankPcmTests
