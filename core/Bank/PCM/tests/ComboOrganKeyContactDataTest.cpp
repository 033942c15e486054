/*
 * Checks how key-contact envelopes are loaded from WAV files, sorted into groups, kept in PCM
 * memory and picked at random. Two of the tests compare the heap's free bytes before and after,
 * which shows whether the samples were given back. Seeded generators make the picks repeatable.
 * Each test calls PcmHeap before it creates data, even where it ignores the returned pointer.
 */
#include "Bank/PCM/ComboOrganKeyContactData.h"

#include "ComboOrganTestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorvane::BankPcmTests
{
namespace
{

using Data = ComboOrganKeyContactData;
using Collection = ComboOrganKeyContactData::Collection;
using Envelopes = ComboOrganKeyContactData::Collection::EnvelopeVector;

// Keeps the order of the vector, so comparing the result checks the order as well as the names.
std::vector<std::string> Names(const Envelopes& envelopes)
{
    std::vector<std::string> names;
    for (std::size_t i = 0; i < envelopes.GetCount(); ++i)
        names.push_back(envelopes.GetSample(i)->GetName());
    return names;
}

TEST(ComboOrganKeyContactData, LoadsTheCleanSlowAndFastGroupsInNameOrder)
{
    PcmDynamicHeap* heap = PcmHeap();
    const int64_t freeBefore = heap->GetFreeBytes();
    {
        // The inner scope destroys the data before the free bytes are compared at the end.
        Data data;
        ASSERT_TRUE(data.Load(Wav("keycontacts")));
        const Collection& on = data.GetCollection(Data::KeyOn);
        EXPECT_EQ(Names(on.GetEnvelopes(Collection::Clean)), (std::vector<std::string>{"note-on-clean.wav"}));
        EXPECT_EQ(Names(on.GetEnvelopes(Collection::Slow)),
                  (std::vector<std::string>{"note-on-a-slow-1.wav", "note-on-b-slow-2.wav"}));
        // The fast files there are a 16-bit and a damaged file: skipped.
        EXPECT_EQ(on.GetEnvelopes(Collection::Fast).GetCount(), 0u);

        const Collection& off = data.GetCollection(Data::KeyOff);
        EXPECT_EQ(Names(off.GetEnvelopes(Collection::Clean)),
                  (std::vector<std::string>{"note-off-clean.wav"}));
        EXPECT_EQ(off.GetEnvelopes(Collection::Slow).GetCount(), 0u);
        EXPECT_EQ(Names(off.GetEnvelopes(Collection::Fast)),
                  (std::vector<std::string>{"note-off-x-fast-1.wav"}));

        // Offset binary becomes signed, in PCM memory, with no guard samples.
        const Envelopes::SamplePointer& clean = on.GetEnvelopes(Collection::Clean).GetSample(0);
        // An ASSERT, because the comparison below reads three values through the raw pointer.
        ASSERT_EQ(clean->GetFrameCount(), 3u);
        EXPECT_EQ(clean->GetGuardCount(), 0u);
        EXPECT_TRUE(heap->Contains(clean->GetData()));
        // Offset binary is shifted down by 128, so these values stand for the file bytes 128, 255
        // and 0.
        EXPECT_EQ(std::vector<signed char>(clean->GetData(), clean->GetData() + 3),
                  (std::vector<signed char>{0, 127, -128}));
        const Envelopes::SamplePointer& slow = on.GetEnvelopes(Collection::Slow).GetSample(0);
        EXPECT_EQ(slow->GetFrameCount(), 100u);
        // Index 99 is the last of the 100 frames, so the sample was read to its end.
        EXPECT_EQ(slow->GetData()[99], 2);

        const Data::Statistics statistics = data.GetStatistics();
        // Three note-on and two note-off envelopes; the skipped files count nowhere. The total
        // comes to 400 frames.
        EXPECT_EQ(statistics.count, 5);
        EXPECT_EQ(statistics.total, 3 + 100 + 40 + 250 + 7);
        EXPECT_EQ(statistics.smallest, 3);
        EXPECT_EQ(statistics.largest, 250);

        // Loading again replaces what was there.
        ASSERT_TRUE(data.Load(Wav("keycontacts")));
        // Appending to the old groups would give 10 here.
        EXPECT_EQ(data.GetStatistics().count, 5);
    }
    // The last holder gives the PCM memory back.
    EXPECT_EQ(heap->GetFreeBytes(), freeBefore);
}

TEST(ComboOrganKeyContactData, MissingFoldersGiveEmptyGroupsAndSuccess)
{
    PcmHeap();
    Data data;
    EXPECT_TRUE(data.Load(Wav("no-such-folder")));
    const Data::Statistics statistics = data.GetStatistics();
    EXPECT_EQ(statistics.count, 0);
    EXPECT_EQ(statistics.total, 0);
    EXPECT_EQ(statistics.smallest, 0);
    EXPECT_EQ(statistics.largest, 0);

    RandomGenerator generator(5);
    EXPECT_EQ(data.GetCollection(Data::KeyOn).GetEnvelopes(Collection::Clean).SelectSample(generator),
              nullptr);
    // With nothing to choose from, the generator is not advanced and keeps its seed.
    EXPECT_EQ(generator.GetState(), 5u);
}

TEST(ComboOrganKeyContactData, SamplesOutliveTheirVectorWhileHeld)
{
    PcmDynamicHeap* heap = PcmHeap();
    const int64_t freeBefore = heap->GetFreeBytes();
    // Declared outside the block so that it outlives the vector it is taken from.
    Envelopes::SamplePointer held;
    {
        Envelopes envelopes;
        ASSERT_TRUE(envelopes.Load(Wav("keycontacts/NoteOn/note-on-clean.wav")));
        ASSERT_EQ(envelopes.GetCount(), 1u);
        held = envelopes.GetSample(0);
    }
    // The vector is gone, yet memory is still in use: the held pointer alone keeps the sample
    // alive.
    EXPECT_LT(heap->GetFreeBytes(), freeBefore);
    EXPECT_EQ(held->GetData()[1], 127);
    held.reset();
    EXPECT_EQ(heap->GetFreeBytes(), freeBefore);
}

TEST(ComboOrganKeyContactData, SelectSampleFollowsTheGenerator)
{
    PcmHeap();
    Envelopes envelopes;
    ASSERT_TRUE(envelopes.Load(Wav("keycontacts/NoteOn/note-on-*.wav")));
    // clean, a-slow-1, b-slow-2 (the 16-bit and damaged fast files are skipped)
    ASSERT_EQ(envelopes.GetCount(), 3u);

    RandomGenerator generator(0);
    // From seed 0 the new state is 907633515. Three times that is 2722900545, below 2^32, so the
    // high word and the index are 0.
    EXPECT_EQ(envelopes.SelectSample(generator), envelopes.GetSample(0));
    EXPECT_EQ(generator.GetState(), 907633515u);

    // The index is the high word of n times the new state.
    for (int pick = 0; pick < 50; ++pick)
    {
        // The twin starts from the same state and predicts the next value without advancing the
        // generator under test.
        RandomGenerator twin(generator.GetState());
        const uint32_t next = twin.GetData32();
        // The index becomes 1 once the state reaches 1431655766, as three times that just passes
        // 2^32. It cannot reach 3, because the state is below 2^32.
        const std::size_t index = static_cast<std::size_t>((uint64_t{3} * next) >> 32);
        EXPECT_EQ(envelopes.SelectSample(generator), envelopes.GetSample(index));
        // A pick uses up exactly one generator step.
        EXPECT_EQ(generator.GetState(), next);
    }
}

TEST(ComboOrganKeyContactData, StatisticsCountTotalSmallestLargest)
{
    PcmHeap();
    // Envelopes of 100, 40 and 250 frames, one per group.
    Data data;
    ASSERT_TRUE(data.Load(Wav("stats")));
    const Data::Statistics statistics = data.GetStatistics();
    EXPECT_EQ(statistics.count, 3);
    EXPECT_EQ(statistics.total, 390);
    EXPECT_EQ(statistics.smallest, 40);
    EXPECT_EQ(statistics.largest, 250);

    // Starts empty, so the result comes from the key-off collection alone.
    Data::Statistics sum;
    data.GetCollection(Data::KeyOff).AddStatistics(sum);
    EXPECT_EQ(sum.count, 1);
    // The first envelope added has to replace the initial smallest value; a plain minimum against
    // 0 would stay at 0.
    EXPECT_EQ(sum.smallest, 250);
}

} // namespace
} // namespace Quorvane::BankPcmTests
