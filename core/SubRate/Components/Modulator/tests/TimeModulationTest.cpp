/*
 * Checks the step count a time parameter yields once its modulation routes and a relative
 * adjustment are applied. Each test builds a parameter with a list of route intensities, asks the
 * descriptor for the modulated value and compares it with a worked number. Routes multiply the
 * time by powers of two, the adjustment moves it between logarithmic bounds, and the result is
 * rounded and clamped to the range. The last test runs the same calls as the sub-rate thread and
 * counts heap calls.
 */
#include "HeapCallCounter.h"

#include <gtest/gtest.h>

#include <vector>

#include "SubRate/Components/Modulator/EGTimeParameterDescriptor.h"
#include "SubRate/Modulation/tests/ModulationTestSupport.h"
#include "Util/UniqueLockIfNotSubrate.h"

namespace Quorvane
{
namespace
{
using namespace ModulationTest;

// 1.0 in Q30, the full relative adjustment.
constexpr int kQ30 = 1 << 30;

// A time parameter of an owner with a full-scale and a half-scale source.
class TimeModulationTest : public ::testing::Test
{
  protected:
    // Source values are Q14: 16384 is 1.0 and 8192 is 0.5. The owner joins the tree before it gets
    // sources or parameters.
    TimeModulationTest() : owner("Owner", nullptr, "Modulation Source Patch", "Modulation Target Patch")
    {
        tree.root.AddChildObject(&owner);
        owner.AddSource(275, "Full", 16384);
        owner.AddSource(276, "Half", 8192);
    }
    // The owner is a member of the fixture, so it is detached without being deleted.
    ~TimeModulationTest() override
    {
        tree.root.RemoveChildObject(tree.root.GetIndexOfChildObject(&owner), 1, false);
    }

    // Adds one route per intensity, all from the same source. The eight names are reused in turn,
    // so a ninth parameter is called "A" again.
    IntParameter& Time(const MultiplicativelyModulatedQuantizedTimeParameterDescriptor& descriptor, int value,
                       const std::vector<int>& intensities, ModulationSourceId source = 275)
    {
        IntParameter& parameter = owner.AddParameter(names[next++ % 8], &descriptor, value);
        for (int m : intensities)
            AddRoute(parameter, source, m);
        return parameter;
    }

    Tree tree;
    ContextOwner owner;
    ChannelData data;
    const char* names[8] = {"A", "B", "C", "D", "E", "F", "G", "H"};
    int next = 0;
};

TEST_F(TimeModulationTest, ModulationMultipliesTheTime)
{
    const EGTimeParameterDescriptor descriptor(90.0f, 90.0f, 1);
    // The intensities add up before the power is taken: 100 and -50 give 2^0.5, and 750 x 1.4142 =
    // 1060.7 rounds to 1061. A value of 3 is first raised to 3.9975, so 3.9975 x 1.4142 = 5.65
    // gives 6, where 3 x 1.4142 would give 4.
    const struct
    {
        int value;
        std::vector<int> intensities;
        int expected;
    } cases[] = {
        {750, {}, 750},
        {750, {100}, 1500},
        {750, {-100}, 375},
        // A factor above 1 starts from the smallest modulated time (3.9975 steps).
        {0, {100}, 8},
        {0, {-100}, 0},
        {0, {1000}, 4093},
        // Clamped to the range once modulated.
        {60000, {200}, 67500},
        {1, {1406}, 67500},
        {750, {100, -50}, 1061},
        // 20 x 1/8 = 2.5: ties to even.
        {20, {-300}, 2},
        {3, {50}, 6},
    };
    for (const auto& c : cases)
    {
        IntParameter& time = Time(descriptor, c.value, c.intensities);
        EXPECT_EQ(descriptor.GetParameterValueWithModulations(time, &data, 0, false), c.expected) << c.value;
        EXPECT_EQ(descriptor.GetParameterValueWithModulations(time, &data, 0, true), c.expected) << c.value;
        // Removes the routes of this case, as the parameter itself stays with the owner.
        time.DeleteChildObjects(0, time.GetNumChildObjects(), Object::ChangeTypeInternal);
    }
}

TEST_F(TimeModulationTest, ASourceAtHalfHalvesTheOctaves)
{
    const EGTimeParameterDescriptor descriptor(90.0f, 90.0f, 1);
    // 200 at half source is 100, one octave, so 750 doubles to 1500.
    IntParameter& time = Time(descriptor, 750, {200}, 276);
    EXPECT_EQ(descriptor.GetParameterValueWithModulations(time, &data, 0, false), 1500);
}

TEST_F(TimeModulationTest, RelativeAdjustmentMovesInTheLogDomain)
{
    const EGTimeParameterDescriptor descriptor(90.0f, 90.0f, 1);
    // A positive adjustment covers that share of the way from log(750) to log(67500). Half way is
    // sqrt(750 x 67500) = 7115, and 2^28, a quarter, is 750 x 90^0.25 = 2310. At 2^27 the time is
    // 1316.3, which half an octave takes to 1861 and a full one to 2633. In the last case the
    // adjusted time lies below 3.9975, so doubling starts from there and gives 8.
    const struct
    {
        int adjustment;
        std::vector<int> intensities;
        bool limits;
        int expected;
    } cases[] = {
        {kQ30, {}, false, 67500},
        {kQ30 / 2, {}, false, 7115},
        {-kQ30, {}, false, 0},
        {-kQ30 / 2, {}, false, 1},
        // From 2^28 up the modulation is dropped when the flag asks for it.
        {1 << 28, {100}, true, 2310},
        {1 << 28, {100}, false, 4620},
        {kQ30, {100}, true, 67500},
        // Below, it is scaled down: half the octave at 2^27.
        {1 << 27, {100}, true, 1861},
        {1 << 27, {100}, false, 2633},
        // A negative adjustment never limits the modulation.
        {-kQ30 / 2, {100}, true, 8},
    };
    for (const auto& c : cases)
    {
        IntParameter& time = Time(descriptor, 750, c.intensities);
        EXPECT_EQ(descriptor.GetParameterValueWithModulations(time, &data, c.adjustment, c.limits),
                  c.expected)
            << c.adjustment;
        time.DeleteChildObjects(0, time.GetNumChildObjects(), Object::ChangeTypeInternal);
    }

    // The upper end is the relative-adjustment maximum, not the range's.
    const EGTimeParameterDescriptor eleven(90.0f, 11.0f, 1);
    IntParameter& time = Time(eleven, 750, {});
    EXPECT_EQ(eleven.GetParameterValueWithModulations(time, &data, kQ30, false), 8250);
}

TEST_F(TimeModulationTest, AudioRateTimesCountSamples)
{
    const AudioRateMultiplicativelyModulatedQuantizedTimeParameterDescriptor descriptor("Decay", 0.0f, 0.5f,
                                                                                        1, true);
    // The smallest modulated time is 0.001 s, or 48 samples, so doubling from 0 gives 96. 20000
    // doubled is clamped to the 24000 samples of 0.5 s.
    const struct
    {
        int value;
        int intensity;
        int expected;
    } cases[] = {{4800, 100, 9600}, {4800, -100, 2400}, {0, 100, 96}, {20000, 100, 24000}};
    for (const auto& c : cases)
    {
        IntParameter& time = Time(descriptor, c.value, {c.intensity});
        EXPECT_EQ(descriptor.GetParameterValueWithModulations(time, &data, 0, false), c.expected);
        time.DeleteChildObjects(0, time.GetNumChildObjects(), Object::ChangeTypeInternal);
    }
}

TEST_F(TimeModulationTest, ManyFullRoutesSaturateInsteadOfOverflowing)
{
    const EGTimeParameterDescriptor descriptor(90.0f, 90.0f, 1);
    // Forty routes of 1406 ask for 562 octaves, far beyond what the sum and the power can
    // represent, and must still end at the maximum.
    IntParameter& time = Time(descriptor, 750, std::vector<int>(40, 1406));
    EXPECT_EQ(descriptor.GetParameterValueWithModulations(time, &data, 0, false), 67500);
    EXPECT_EQ(descriptor.GetParameterValueWithModulations(time, &data, 1 << 20, true), 67500);
    time.DeleteChildObjects(0, time.GetNumChildObjects(), Object::ChangeTypeInternal);
    IntParameter& shorter = Time(descriptor, 750, std::vector<int>(40, -1406));
    EXPECT_EQ(descriptor.GetParameterValueWithModulations(shorter, &data, 1 << 20, true), 0);
}

TEST_F(TimeModulationTest, NothingIsAllocatedOnTheSubRateThread)
{
    const EGTimeParameterDescriptor descriptor(90.0f, 90.0f, 1);
    IntParameter& plain = Time(descriptor, 750, {});
    IntParameter& routed = Time(descriptor, 750, {100, -30});
    // Makes the calling thread count as the sub-rate thread. Parameters and routes are built
    // beforehand because creating them may allocate.
    UniqueLockIfNotSubrateSupport::SetSubrateThreadId(pthread_self());
    Testing::StartCountingHeapCalls();
    long sum = 0;
    for (int step = 0; step < 1000; ++step)
    {
        sum += descriptor.GetParameterValueWithModulations(plain, &data, 0, false);
        // The adjustment grows to 999 x 2^18, just below 2^28, so the sweep stays where the
        // modulation is scaled rather than dropped.
        sum += descriptor.GetParameterValueWithModulations(routed, &data, step << 18, true);
    }
    const long calls = Testing::StopCountingHeapCalls();
    // Counting has stopped and the thread id is cleared before the expectations, whose own work
    // must not be counted.
    UniqueLockIfNotSubrateSupport::SetSubrateThreadId(pthread_t{});
    EXPECT_EQ(calls, 0);
    EXPECT_NE(sum, 0);
}

} // namespace
} // namespace Quorvane
