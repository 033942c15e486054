/*
 * Runs modulation sums on one thread while another adds and reorders the routes being summed. The
 * reader loops until told to stop, and the writer starts only once the reader is running, so that
 * the two overlap.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <thread>

#include "ModulationTestSupport.h"
#include "Util/UniqueLockIfNotSubrate.h"

namespace Quorvane
{
namespace
{
using namespace ModulationTest;

// The sub-rate thread sums a target's routes while another thread adds
// routes and rearranges the list (which replaces the vector): the sums must
// never read a list that is being freed.
TEST(ModulationRouteConcurrency, SumsOnTheSubRateThreadWhileRoutesAreAddedAndRearranged)
{
    Tree tree;
    IntegerParameterDescriptor descriptor{"Cutoff", 0, 127, true};
    ContextOwner owner("Owner", nullptr, "Modulation Source Performance", "Modulation Target Performance");
    IntParameter& target = owner.AddParameter("Cutoff", &descriptor, 100);
    tree.root.AddChildObject(&owner);
    FixedSource& full = owner.AddSource(275, "Full", 16384);
    (void)full;

    std::atomic<bool> stop{false};
    std::atomic<bool> started{false};
    std::atomic<long> sums{0};
    std::thread subRate(
        [&]
        {
            // Set before started, so that the first sum already runs as the sub-rate thread.
            UniqueLockIfNotSubrateSupport::SetSubrateThreadId(pthread_self());
            ChannelData data;
            started = true;
            while (!stop.load())
            {
                // The source is at full scale and the intensities are positive, so a consistent
                // list can never sum below 0 or pull the value under its set 100.
                const long long sum = target.GetModulationsSumNormalizedQ30(&data);
                EXPECT_GE(sum, 0);
                (void)target.HasValidModulations(&data);
                const int value = target.GetValueWithModulations(&data);
                EXPECT_GE(value, 100);
                EXPECT_LE(value, 127);
                ++sums;
            }
            UniqueLockIfNotSubrateSupport::SetSubrateThreadId(pthread_t{});
        });
    while (!started.load())
        std::this_thread::yield();

    constexpr int kRoutes = 64;
    for (int i = 0; i < kRoutes; ++i)
    {
        // Intensities cycle through 1, 2, 3. All 64 routes add up to 21 * 6 + 1 = 127, enough to
        // hold the value at its top.
        AddRoute(target, 275, 1 + i % 3);
        std::vector<int> reversed(static_cast<std::size_t>(target.GetNumChildObjects()));
        // Filling from the back gives the reversed order, for three routes {2, 1, 0}.
        std::iota(reversed.rbegin(), reversed.rend(), 0);
        target.RearrangeChildObjects(reversed, Object::ChangeTypeInternal);
    }
    // Let the reader see the final list a while.
    const long seen = sums.load();
    while (sums.load() < seen + 100)
        std::this_thread::yield();
    stop = true;
    // The reader uses target and owner, so it must end before they are taken apart.
    subRate.join();

    EXPECT_EQ(target.GetNumChildObjects(), kRoutes);
    EXPECT_EQ(target.GetNumChildObjectsUnlocked(), kRoutes);
    tree.root.RemoveChildObject(tree.root.GetIndexOfChildObject(&owner), 1, false);
}
} // namespace
} // namespace Quorvane
