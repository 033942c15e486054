#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "ModulationTestSupport.h"
#include "Util/UniqueLockIfNotSubrate.h"

namespace
{
std::atomic<long> gAllocations{0};
} // namespace

// Counts every allocation of this test program.
void* operator new(std::size_t size)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace Quorvane
{
namespace
{
using namespace ModulationTest;

TEST(ModulationAllocationTest, ModulatedValuesAllocateNothingOnTheSubRateThread)
{
    ContextOwner owner("Owner", nullptr, "Modulation Source Patch", "Modulation Target Patch");
    owner.AddSource(275, "LFO", 9000);
    IntegerParameterDescriptor descriptor("Level", 0, 127, true);
    IntParameter& level = owner.AddParameter("Level", &descriptor, 30);
    for (int i = 0; i < 4; ++i)
        AddRoute(level, i == 3 ? ModulationSourceIds::Velocity : 275, 20 + i);
    ChannelData data;
    OverwriteModulationSubRateParams state;

    // Queried on the sub-rate thread, as voices are.
    UniqueLockIfNotSubrateSupport::SetSubrateThreadId(pthread_self());
    const long before = gAllocations.load();
    long sum = 0;
    for (int slice = 0; slice < 1000; ++slice)
    {
        sum += level.GetValueWithModulations(&data);
        sum += level.GetValueWithModulationsQ14(&data);
        sum += level.GetOverwriteValueOrModulationsNormalizedQ30(&data, state);
        sum += level.HasValidModulations(&data) ? 1 : 0;
    }
    const long allocated = gAllocations.load() - before;
    UniqueLockIfNotSubrateSupport::SetSubrateThreadId(pthread_t{});
    EXPECT_EQ(allocated, 0);
    EXPECT_NE(sum, 0);
}

} // namespace
} // namespace Quorvane
