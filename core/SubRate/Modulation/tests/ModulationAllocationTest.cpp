/*
 * Checks that computing modulated values on the sub-rate thread makes no heap calls, over 1000
 * rounds with four routes on one parameter.
 */
#include "HeapCallCounter.h"

#include <gtest/gtest.h>

#include "ModulationTestSupport.h"
#include "Util/UniqueLockIfNotSubrate.h"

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
    // Counting starts once the routes are set up and stops before the checks, since setup and
    // checks may allocate.
    Testing::StartCountingHeapCalls();
    long sum = 0;
    for (int slice = 0; slice < 1000; ++slice)
    {
        sum += level.GetValueWithModulations(&data);
        sum += level.GetValueWithModulationsQ14(&data);
        sum += level.GetOverwriteValueOrModulationsNormalizedQ30(&data, state);
        sum += level.HasValidModulations(&data) ? 1 : 0;
    }
    const long allocated = Testing::StopCountingHeapCalls();
    UniqueLockIfNotSubrateSupport::SetSubrateThreadId(pthread_t{});
    EXPECT_EQ(allocated, 0);
    // Shows that the loop really produced values: the level is 30 even before its routes add to
    // it.
    EXPECT_NE(sum, 0);
}

} // namespace
} // namespace Quorvane
