#include "Bank/PCM/SampleBankBrisvane.h"
#include "Bank/PCM/SampleStartCache.h"
#include "BrisvaneTestSupport.h"
#include "Storage/SubRateBlocker.h"
#include "TestPcmHeap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace Quorvane
{
namespace
{
using namespace Testing;

// A stand-in for the slice: a tick reads the samples' start caches with the
// hold's lock taken, so a hold waits for the tick and a tick for the hold.
struct TickLock
{
    static inline std::mutex mutex;
    static void Begin() { mutex.lock(); }
    static void End() { mutex.unlock(); }
};

// Records prepared while the stand-in reads and taken over under holds:
// what the preparing writes, the slice never reads (the sanitizer's run says).
TEST(SampleImportHold, ThePreparationWritesNothingTheSliceReads)
{
    BankPcmTests::PcmHeap();
    TempDataRoot root;
    SampleBankBrisvane bank(9);
    bank.ResizeBank(0, 0, 3);
    WriteBankPcmImage(bank, 0, PatternBytes(400000));

    const SubRateBlocker::Hook oldBegin = SubRateBlocker::GetBeginHook();
    const SubRateBlocker::Hook oldEnd = SubRateBlocker::GetEndHook();
    SubRateBlocker::Install(&TickLock::Begin, &TickLock::End);

    std::atomic<bool> stop{false};
    std::atomic<long> ticks{0};
    std::atomic<long> found{0};
    std::thread slice(
        [&]
        {
            while (!stop.load())
            {
                std::lock_guard<std::mutex> tick(TickLock::mutex);
                for (int s = 0; s < bank.GetNumSamples(); ++s)
                {
                    const SampleBase* sample = bank.GetSample(s);
                    const SampleDataSourceBase* source = sample->GetMutableSampleDataSource();
                    for (int k = 0; k < 9; ++k)
                    {
                        int frames = 0;
                        const int64_t start = sample->GetStartOffsetSampleFrames(k);
                        if (source->GetStartCacheContainingStartOffsetSampleFrames(start, false) != nullptr)
                            ++found;
                        source->GetSampleDataForStartOffset(start, false, frames);
                    }
                }
                ++ticks;
            }
        });

    for (int round = 0; round < 60; ++round)
    {
        for (int s = 0; s < 3; ++s)
        {
            SampleRecordFields fields;
            fields.end = 60000 + 20000 * static_cast<uint32_t>((round + s) % 5);
            fields.starts[0] = 1000u * static_cast<uint32_t>(round % 7);
            fields.starts[3] = 9000u + 3000u * static_cast<uint32_t>(round % 4);
            fields.starts[6] = 50000;
            // The last plays the first one's data.
            fields.sharedDataIndex = s == 2 ? 0 : 0xFFFF;
            SampleBrisvane* sample = bank.GetBrisvaneSample(s);
            SampleBrisvane::PreparedImport prepared = sample->PrepareImport(SampleRecord(fields), bank);
            {
                ScopedSubRateBlock block(true);
                sample->ApplyImport(prepared, bank);
            }
        }
        // Loaded caches are widened by the next round's records.
        if (round % 3 == 0)
        {
            ScopedSubRateBlock block(true);
            const SampleDataSourceBase* source = bank.GetSample(0)->GetMutableSampleDataSource();
            for (int i = 0; i < source->GetNumStartCaches(); ++i)
                source->GetStartCache(i)->Reload();
        }
    }
    const long before = ticks.load();
    while (ticks.load() < before + 2)
        std::this_thread::yield();
    stop = true;
    slice.join();
    SubRateBlocker::Install(oldBegin, oldEnd);
    EXPECT_GT(found.load(), 0);
    const SampleDataSourceBase* source = bank.GetSample(0)->GetMutableSampleDataSource();
    ASSERT_GT(source->GetNumStartCaches(), 0);
    EXPECT_EQ(bank.GetSample(2)->GetMutableSampleDataSource(), source);
}
} // namespace
} // namespace Quorvane
