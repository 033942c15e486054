#include "ProductBase/SectionElements/Sections/SectionListenTrackChangeBase.h"

#include "SectionPerformanceFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// Rebinding from the timer thread while the sub-rate thread changes the
// performance: each takes the section mutex, and the recall waits for the
// sub-rate thread as an instrument section's does. Paced by the wall clock
// (the selector's debounce, the 300 ms rebinding, the DSP stand-in's ticks).
namespace Quorvane::SectionTest
{
namespace
{
using ProductSectionElements::SectionListenTrackChangeBase;

class WaitingRecallSection : public SectionListenTrackChangeBase
{
  public:
    WaitingRecallSection() : SectionListenTrackChangeBase(1, "Waiting", true) {}
    ~WaitingRecallSection() override { StopSectionTimers(); }

    std::atomic<int> recalls{0};

  protected:
    void UpdateTrackChild() override
    {
        RunOnSubRate([this] { ++recalls; });
    }
};

class SectionRebindConcurrencyTest : public SectionPerformanceTest
{
};

TEST_F(SectionRebindConcurrencyTest, RebindingDuringPerformanceChangesNeverDeadlocks)
{
    const int64_t rows[] = {WritePerformance("A", {TrackTypeInstrument, TrackTypeInstrument}),
                            WritePerformance("B", {TrackTypeAux, TrackTypeInstrument, TrackTypeAux})};
    Select(rows[0]);
    ASSERT_TRUE(Holds(rows[0]));
    auto section = Hang<WaitingRecallSection>();
    section->UpdateTrackList();
    ASSERT_NE(section->GetCurrentTrack(), nullptr);

    std::atomic<bool> done{false};
    // Forced rebinds keep the timer thread in the section while the
    // performance changes under it.
    std::thread refresher(
        [&]
        {
            while (!done.load())
            {
                section->UpdateProductParameters();
                section->UpdateTrackChildFromTimer();
                std::this_thread::yield();
            }
        });
    for (int i = 0; i < 12; ++i)
    {
        const int64_t row = rows[(i + 1) % 2];
        Select(row);
        ASSERT_TRUE(Holds(row));
        ASSERT_TRUE(BankTest::WaitFor([&] { return section->GetCurrentTrack() == TrackOf(Held(), 1); }));
    }
    done = true;
    refresher.join();
    EXPECT_GT(section->recalls.load(), 12);
    section->UpdateProductParameters();
    const int before = section->recalls;
    ASSERT_TRUE(BankTest::WaitFor([&] { return section->recalls > before; }));
    // TrackOf is also the barrier behind a rebinding still on its way, so it
    // runs before the section is read.
    Track* const expected = TrackOf(Held(), 1);
    EXPECT_EQ(section->GetCurrentTrack(), expected);
}
} // namespace
} // namespace Quorvane::SectionTest
