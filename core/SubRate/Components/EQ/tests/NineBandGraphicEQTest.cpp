/*
 * These tests run the nine-band EQ against a budget that grants its cost at once, after a wait, or
 * not at all, and look at the block it writes on each tick. They cover the delayed switching on
 * and off, the rule that ticks without a change write nothing, and recall from messages with too
 * few, too many or non-finite gains. The fixture advances the global tick counter after each
 * processing call, and the waiting loops measure their delays by that counter.
 */
#include "SubRate/Components/EQ/NineBandGraphicEQ.h"

#include "HeapCallCounter.h"
#include "SubRate/Components/EQ/tests/EQComponentTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace Quorvane
{
namespace NineBandGraphicEQTestImpl
{
using namespace EQComponentTest;

struct MasterEQ
{
    // The budget is declared before the EQ, which is given the address of its cost, so it is built
    // first and destroyed last.
    explicit MasterEQ(Budget kind) : budget(kind), eq("Master EQ", &budget.cost)
    {
        NineBandGraphicEQ::InitializeAudioRateParams(&block);
    }
    void Set(Object& parameter, int value)
    {
        parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
    }
    // The EQ sees the counter's value from before the increment. A loop that runs while the
    // counter is below a target therefore stops with the target tick still to be processed.
    void Tick()
    {
        eq.ProcessSubRate(&block);
        ++AudioTick::sCurrent;
    }
    // Fills the block with a pattern that Poisoned() looks for byte by byte, so a single byte
    // written by the EQ shows up, even one rewritten with its old content.
    void Poison() { std::memset(&block, 0xA5, sizeof block); }
    bool Poisoned() const
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&block);
        for (size_t i = 0; i < sizeof block; ++i)
            if (bytes[i] != 0xA5)
                return false;
        return true;
    }

    BudgetFixture budget;
    NineBandGraphicEQ eq;
    NineBandGraphicEQAudioRateParams block;
};

TEST(NineBandGraphicEQTest, ChildrenInOrderAndTheOwnersResetBlock)
{
    MasterEQ m(Budget::AtOnce);
    const char* names[] = {"Enable", "Trim", "63", "125", "250", "500", "1K", "2K", "4K", "8K", "16K"};
    ASSERT_EQ(m.eq.GetNumChildObjects(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_STREQ(m.eq.GetMutableChildObject(i)->GetName(), names[i]);
    EXPECT_EQ(m.eq.GetBand(0).GetParameterDescriptor()->GetMinValue(), -120);
    EXPECT_EQ(m.eq.GetBand(8).GetParameterDescriptor()->GetMaxValue(), 120);
    EXPECT_FALSE(m.eq.GetBand(0).GetParameterDescriptor()->CanModulate());
    EXPECT_EQ(m.block.processingOn, 0);
    // Full scale of a signed 32-bit word is the trim for 0 dB; -Inf gives 0.
    EXPECT_EQ(m.block.trim, 0x7FFFFFFF);
    for (const BiquadFilterCoeffs& band : m.block.bands)
    {
        ExpectIdentity(band, "reset");
        // The reset block has no feedback terms at all, which is checked here on top of the
        // identity response.
        EXPECT_EQ(band.minusA1, 0);
        EXPECT_EQ(band.minusA2, 0);
    }
}

TEST(NineBandGraphicEQTest, AnActiveEQWritesTrimAndNineFlatSectionsThenLeavesIdleTicksAlone)
{
    MasterEQ m(Budget::AtOnce);
    m.Set(m.eq.GetEnable(), 1);
    m.eq.Activate();
    EXPECT_EQ(m.eq.GetActivationState(), DelayedActivationBase::Active);
    EXPECT_EQ(m.budget.cost.GetAllocatedFixedCost(), Cost(23000, 5000));
    m.Tick();
    EXPECT_EQ(m.block.processingOn, 1);
    EXPECT_EQ(m.block.trim, 0x7FFFFFFF);
    for (const BiquadFilterCoeffs& band : m.block.bands)
        ExpectIdentity(band, "0 dB");

    // The first tick has already written the block, so whatever changes the pattern from here on
    // is an unneeded write.
    m.Poison();
    for (int i = 0; i < 5; ++i)
        m.Tick();
    EXPECT_TRUE(m.Poisoned()) << "idle ticks write nothing";

    // One band moves: the trim and every section are written again.
    m.Set(m.eq.GetBand(4), -120);
    m.Tick();
    EXPECT_EQ(m.block.processingOn, 1);
    EXPECT_EQ(m.block.trim, 0x7FFFFFFF);
    for (int band = 0; band < 9; ++band)
    {
        // The block still held the poison pattern before this tick, so a flat section here proves
        // that the unchanged bands were written too.
        if (band != 4)
            ExpectIdentity(m.block.bands[band], "untouched band rewritten");
    }
    // This is about 0.251, and its inverse, expected for the boost below, is about 3.98.
    const double cut = std::pow(10.0, -12.0 / 20.0);
    EXPECT_NEAR(Magnitude(m.block.bands[4], 1000.0), cut, 1e-3) << "-12 dB at the centre";
    EXPECT_NEAR(Magnitude(m.block.bands[4], 0.0), 1.0, 1e-4);
    // The cut form is the inverse of the boost.
    m.Set(m.eq.GetBand(4), 120);
    m.Set(m.eq.GetBand(8), 120);
    m.Tick();
    EXPECT_NEAR(Magnitude(m.block.bands[4], 1000.0), 1.0 / cut, 1e-3);
    EXPECT_NEAR(Magnitude(m.block.bands[8], 16000.0), 1.0 / cut, 1e-3) << "16K stays below the angle cap";

    m.Set(m.eq.GetTrim(), -850);
    m.Tick();
    EXPECT_EQ(m.block.trim, 0) << "-Inf";
}

TEST(NineBandGraphicEQTest, AWaitingActivationKeepsByteZeroOffUntilTheTargetTick)
{
    MasterEQ m(Budget::MustWait);
    m.Set(m.eq.GetEnable(), 1);
    const int32_t issued = AudioTick::sCurrent;
    m.eq.Activate();
    EXPECT_EQ(m.eq.GetActivationState(), DelayedActivationBase::Activating);
    EXPECT_EQ(m.eq.GetTargetTick(), issued + 2);
    // If the activation is issued at tick 100, ticks 100 and 101 write 0, and tick 102, run after
    // the loop, writes 1.
    while (AudioTick::sCurrent < issued + 2)
    {
        m.Tick();
        EXPECT_EQ(m.block.processingOn, 0) << "tick " << AudioTick::sCurrent;
    }
    m.Tick();
    EXPECT_EQ(m.block.processingOn, 1);
    EXPECT_EQ(m.budget.cost.GetAllocatedFixedCost(), Cost(23000, 5000));
}

TEST(NineBandGraphicEQTest, SwitchedOffItBypassesAtOnceAndGivesTheCostBackEighteenTicksLater)
{
    MasterEQ m(Budget::AtOnce);
    m.Set(m.eq.GetEnable(), 1);
    m.Tick();
    ASSERT_EQ(m.block.processingOn, 1);
    // Read before the switch goes off, because the 18 ticks count from here. With off at 100 the
    // cost is held through tick 117, and tick 118 is the target.
    const int32_t off = AudioTick::sCurrent;
    m.Set(m.eq.GetEnable(), 0);
    EXPECT_EQ(m.eq.GetActivationState(), DelayedActivationBase::Deactivating);
    m.Tick();
    EXPECT_EQ(m.block.processingOn, 0);
    // Switched on again meanwhile: the deactivation still runs out.
    m.Set(m.eq.GetEnable(), 1);
    while (AudioTick::sCurrent < off + 18)
    {
        m.Tick();
        EXPECT_EQ(m.budget.Held(), Cost(23000, 5000));
    }
    // This one tick both completes the deactivation and, as Enable is on again, starts a new
    // activation. The budget grants it at once, so the cost is back before Held() is read.
    m.Tick();
    EXPECT_EQ(m.budget.Held(), Cost(23000, 5000)) << "off at the target, then activated again";
    EXPECT_EQ(m.eq.GetActivationState(), DelayedActivationBase::Active);
    EXPECT_EQ(m.block.processingOn, 1);

    m.Set(m.eq.GetEnable(), 0);
    // Nineteen ticks: the one at which the switch went off, 17 more, and the target tick that
    // gives the cost back.
    for (int i = 0; i <= 18; ++i)
        m.Tick();
    EXPECT_EQ(m.eq.GetActivationState(), DelayedActivationBase::Inactive);
    EXPECT_EQ(m.budget.Held(), Cost::Zero);
}

TEST(NineBandGraphicEQTest, OffWhileActivatingGoesOffAtTheTargetTick)
{
    MasterEQ m(Budget::MustWait);
    m.Set(m.eq.GetEnable(), 1);
    m.eq.Activate();
    m.Set(m.eq.GetEnable(), 0);
    EXPECT_TRUE(m.eq.IsDeactivationRequested());
    // Three ticks reach the target, which lies two after the issue. The request made meanwhile is
    // honoured there, without a further 18 ticks of holding the cost.
    for (int i = 0; i < 3; ++i)
        m.Tick();
    EXPECT_EQ(m.eq.GetActivationState(), DelayedActivationBase::Inactive);
    EXPECT_EQ(m.budget.Held(), Cost::Zero);
    EXPECT_EQ(m.block.processingOn, 0);
}

TEST(NineBandGraphicEQTest, ARefusedCostSwitchesEnableOffWithoutRetrying)
{
    MasterEQ m(Budget::Refuse);
    m.Set(m.eq.GetEnable(), 1);
    m.eq.Activate();
    // The refusal clears the switch itself. With Enable off, the tick below has no reason to ask
    // the budget again.
    EXPECT_FALSE(m.eq.IsEnabledOn());
    EXPECT_EQ(m.eq.GetActivationState(), DelayedActivationBase::Inactive);
    m.Tick();
    EXPECT_EQ(m.block.processingOn, 0);
    EXPECT_EQ(m.budget.Held(), Cost::Zero);
}

TEST(NineBandGraphicEQTest, EnableToggledTwiceInOneTickEndsInTheLastState)
{
    MasterEQ m(Budget::AtOnce);
    m.Set(m.eq.GetEnable(), 1);
    m.Tick();
    m.Set(m.eq.GetEnable(), 0);
    m.Set(m.eq.GetEnable(), 1);
    m.Tick();
    EXPECT_EQ(m.block.processingOn, 1) << "written again as on";
    // Twenty ticks outlast the 18-tick delay, so a deactivation left over from the first toggle
    // would have reached its target by now.
    for (int i = 0; i < 20; ++i)
        m.Tick();
    EXPECT_EQ(m.eq.GetActivationState(), DelayedActivationBase::Active);
    EXPECT_EQ(m.budget.Held(), Cost(23000, 5000));
}

TEST(NineBandGraphicEQTest, RecallTakesAtMostNineBandsAndResetsTheRest)
{
    struct Case
    {
        int entries;
        // Twelve entries give nine: the last three have no band to go to and are ignored.
        int expectSet; // bands that take the stored value
    } const cases[] = {{0, 0}, {3, 3}, {9, 9}, {12, 9}, {50, 9}};
    for (const Case& c : cases)
    {
        MasterEQ m(Budget::AtOnce);
        // A start value that is neither 0 nor the stored -65 tells a band that Recall reset from
        // one it skipped, which would still read 30.
        for (int band = 0; band < 9; ++band)
            m.Set(m.eq.GetBand(band), 30);
        TavuProtocolMessage::NineBandGraphicEQ message;
        for (int i = 0; i < c.entries; ++i)
            message.add_band_gain_db()->set_value(-6.5f);
        m.eq.Recall(message);
        for (int band = 0; band < 9; ++band)
        {
            const bool stored = band < c.expectSet;
            EXPECT_EQ(m.eq.GetBand(band).GetInt(), stored ? -65 : 0)
                << c.entries << " entries, band " << band;
        }
    }
}

TEST(NineBandGraphicEQTest, StoredBadFloatsRecallFiniteClippedValues)
{
    MasterEQ m(Budget::AtOnce);
    TavuProtocolMessage::NineBandGraphicEQ message;
    message.mutable_enable()->set_value(true);
    message.mutable_trim_db()->set_value(std::numeric_limits<float>::infinity());
    // Band i takes entry i. NaN is only required to land within the limits, while the infinities
    // must land on the limit of their sign.
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 1e30f, -1e30f};
    for (float value : bad)
        message.add_band_gain_db()->set_value(value);
    m.eq.Recall(message);
    EXPECT_EQ(m.eq.GetTrim().GetInt(), 0);
    for (int band = 0; band < 5; ++band)
    {
        const int value = m.eq.GetBand(band).GetInt();
        EXPECT_GE(value, -120) << band;
        EXPECT_LE(value, 120) << band;
    }
    EXPECT_EQ(m.eq.GetBand(1).GetInt(), 120);
    EXPECT_EQ(m.eq.GetBand(2).GetInt(), -120);
    m.Tick();
    EXPECT_EQ(m.block.processingOn, 1);
}

TEST(NineBandGraphicEQTest, StoreWritesEnableTrimAndNineGains)
{
    MasterEQ m(Budget::AtOnce);
    m.Set(m.eq.GetEnable(), 1);
    m.Set(m.eq.GetTrim(), -850);
    m.Set(m.eq.GetBand(8), -35);
    TavuProtocolMessage::NineBandGraphicEQ message;
    m.eq.Store(message);
    EXPECT_TRUE(message.enable().value());
    // The stored -Inf is exact and is compared exactly; recalled into the copy below, it becomes
    // the raw -850 again.
    EXPECT_EQ(message.trim_db().value(), -1000.0f) << "-Inf";
    ASSERT_EQ(message.band_gain_db_size(), 9);
    EXPECT_FLOAT_EQ(message.band_gain_db(8).value(), -3.5f);
    MasterEQ copy(Budget::AtOnce);
    copy.eq.Recall(message);
    EXPECT_TRUE(copy.eq.IsEnabledOn());
    EXPECT_EQ(copy.eq.GetTrim().GetInt(), -850);
    EXPECT_EQ(copy.eq.GetBand(8).GetInt(), -35);
}

TEST(NineBandGraphicEQTest, AThousandTicksTouchNoHeap)
{
    MasterEQ m(Budget::AtOnce);
    m.Set(m.eq.GetEnable(), 1);
    // The tick that starts the EQ runs before counting begins.
    m.Tick();
    long calls = 0;
    for (int round = 0; round < 100; ++round)
    {
        // The value runs from -120 in round 0 to -21 in round 99, so each round gives its band a
        // new value and the first of its ten ticks has work to do. The change itself is made
        // outside the counted stretch: only the ticks must keep off the heap.
        m.Set(m.eq.GetBand(round % 9), round % 240 - 120);
        Testing::StartCountingHeapCalls();
        for (int tick = 0; tick < 10; ++tick)
            m.Tick();
        calls += Testing::StopCountingHeapCalls();
    }
    EXPECT_EQ(calls, 0);
}
} // namespace NineBandGraphicEQTestImpl
} // namespace Quorvane
