/*
 * These tests run a three-band EQ as a child of a modulation context with one source, and check
 * its block after each tick. Beside activation, storing and recall, they watch two counters that
 * tell how often the peaking terms and the sections were computed, since ticks without a moved
 * input reuse earlier results. Reuse is then verified by a second EQ that is given the same values
 * and routes and must produce bit-equal words. All EQs share the global tick counter, so ticks run
 * by that second EQ also advance time for the first.
 */
#include "SubRate/Components/EQ/ThreeBandEQ.h"

#include "HeapCallCounter.h"
#include "SubRate/Components/EQ/tests/EQComponentTestSupport.h"
#include "SubRate/Modulation/tests/ModulationTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>

namespace Quorvane
{
namespace ThreeBandEQTestImpl
{
using namespace EQComponentTest;

constexpr ModulationSourceId kSource = 275;

// An output channel's EQ (no track) under a context with one source.
struct OutputEQ
{
    // The members are built in declaration order, so the budget and the owner exist before the EQ.
    // The tree is joined in the body, and the EQ is added last, once the source its routes refer
    // to is there. With registerMid false, "Mid Freq" exists but is not a child.
    explicit OutputEQ(Budget kind, bool registerMid = true)
        : budget(kind), owner("Performance", nullptr, "Modulation Source EQ", "Modulation Target EQ"),
          eq("EQ", false, nullptr, true, registerMid, 80.0f, 3200.0f, 10000.0f, 18.0f, &budget.cost)
    {
        tree.root.AddChildObject(&owner);
        source = &owner.AddSource(kSource, "EQ LFO", 0);
        owner.AddChildObject(&eq);
        std::memset(&block, 0, sizeof block);
    }
    // The body runs while the members are still alive, so the EQ and then the owner are detached
    // before either is destroyed.
    ~OutputEQ()
    {
        owner.RemoveChildObject(owner.GetIndexOfChildObject(&eq), 1, false);
        tree.root.RemoveChildObject(tree.root.GetIndexOfChildObject(&owner), 1, false);
    }
    static void Set(Object& parameter, int value)
    {
        parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
    }
    // The status is what the audio side reports back; without one the EQ gets null. The counter
    // moves on afterwards, so the EQ works at the value from before the increment.
    void Tick(const ThreeBandEQAudioRateStatus* status = nullptr)
    {
        eq.ProcessSubRate(&data, &block, status);
        ++AudioTick::sCurrent;
    }

    BudgetFixture budget;
    ModulationTest::Tree tree;
    ModulationTest::ContextOwner owner;
    ModulationTest::PerformanceChannelData data;
    ModulationTest::FixedSource* source = nullptr;
    ThreeBandEQ eq;
    ThreeBandEQAudioRateParams block;
};

// The EQ's five values, in the order the tests name them.
std::array<IntParameter*, 5> ValuesOf(ThreeBandEQ& eq)
{
    // The steps of a later test pick a parameter by its index here, 0 for the trim up to 4 for the
    // high gain, so a new order would redirect them.
    return {&eq.GetTrim(), &eq.GetLowGain(), &eq.GetMidFrequency(), &eq.GetMidGain(), &eq.GetHighGain()};
}

// A fresh EQ given the same values, routes and source writes the same words
// in one tick: what kept words must equal.
void ExpectTheWordsOfAFreshEQ(OutputEQ& o, const char* what)
{
    OutputEQ fresh(Budget::AtOnce);
    // The switch is not copied: the fresh EQ is on at all times, so the one under test must be on
    // too when this is called.
    OutputEQ::Set(fresh.eq.GetEnable(), 1);
    for (int i = 0; i < 5; ++i)
    {
        OutputEQ::Set(*ValuesOf(fresh.eq)[i], ValuesOf(o.eq)[i]->GetInt());
        // The children of a value are its routes. Only their number is copied, so each route on
        // the EQ under test must use kSource with the amount 20, or the words differ.
        for (int r = 0; r < ValuesOf(o.eq)[i]->GetNumChildObjects(); ++r)
            ModulationTest::AddRoute(*ValuesOf(fresh.eq)[i], kSource, 20);
    }
    fresh.source->value = o.source->value;
    fresh.Tick();
    EXPECT_EQ(o.block.trim, fresh.block.trim) << what;
    // Compared bit for bit, not within a tolerance: kept sections must be the very words that a
    // new computation gives.
    EXPECT_EQ(std::memcmp(&o.block.lowShelf, &fresh.block.lowShelf, sizeof o.block.lowShelf), 0) << what;
    EXPECT_EQ(std::memcmp(&o.block.highShelf, &fresh.block.highShelf, sizeof o.block.highShelf), 0) << what;
    EXPECT_EQ(std::memcmp(&o.block.midBand, &fresh.block.midBand, sizeof o.block.midBand), 0) << what;
}

TEST(ThreeBandEQTest, ChildrenAndTheirEnablement)
{
    OutputEQ o(Budget::AtOnce);
    const char* names[] = {"I/O Meters", "Enable", "Trim", "Low Gain", "Mid Freq", "Mid Gain", "High Gain"};
    ASSERT_EQ(o.eq.GetNumChildObjects(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ(o.eq.GetMutableChildObject(i)->GetName(), names[i]);
    EXPECT_EQ(o.eq.GetMidFrequency().GetInt(), 3200);
    // The limit follows from the 18.0 given to the constructor, in tenths of a decibel; the 3200
    // above is likewise the constructor's mid frequency.
    EXPECT_EQ(o.eq.GetLowGain().GetParameterDescriptor()->GetMaxValue(), 180);
    EXPECT_FALSE(o.eq.GetTrim().IsEnabled()) << "greyed out while off";
    OutputEQ::Set(o.eq.GetEnable(), 1);
    EXPECT_TRUE(o.eq.GetTrim().IsEnabled());
    EXPECT_TRUE(o.eq.GetMidFrequency().IsEnabled());

    OutputEQ hidden(Budget::AtOnce, false);
    EXPECT_EQ(hidden.eq.GetNumChildObjects(), 6) << "an unregistered Mid Freq is no child";
}

TEST(ThreeBandEQTest, AnEnabledEQAtZeroDecibelsWritesUnityTrimAndFlatSections)
{
    OutputEQ o(Budget::AtOnce);
    OutputEQ::Set(o.eq.GetEnable(), 1);
    o.eq.Activate();
    EXPECT_EQ(o.budget.cost.GetAllocatedFixedCost(), Cost(5000, 9000));
    o.Tick();
    EXPECT_EQ(o.block.processingOn, 1);
    EXPECT_EQ(o.block.trim, 0x7FFFFFFF);
    ExpectIdentity(o.block.lowShelf, "low shelf");
    ExpectIdentity(o.block.highShelf, "high shelf");
    ExpectIdentity(o.block.midBand, "mid band");

    OutputEQ::Set(o.eq.GetTrim(), -850);
    o.Tick();
    EXPECT_EQ(o.block.trim, 0) << "-Inf";

    // The shelves and the band reach their gains where they should.
    OutputEQ::Set(o.eq.GetLowGain(), 180);
    OutputEQ::Set(o.eq.GetMidGain(), -180);
    OutputEQ::Set(o.eq.GetHighGain(), -120);
    o.Tick();
    // A low shelf at +18 dB reaches 10^0.9, about 7.94, at 0 Hz and leaves 24000 Hz alone; the
    // high shelf at -12 dB does the reverse, with about 0.251 at the top. The trim is still at
    // -Inf here, which does not matter, as it has a word of its own and is not folded into the
    // sections.
    EXPECT_NEAR(Magnitude(o.block.lowShelf, 0.0), std::pow(10.0, 0.9), 1e-3);
    EXPECT_NEAR(Magnitude(o.block.lowShelf, 24000.0), 1.0, 1e-4);
    EXPECT_NEAR(Magnitude(o.block.midBand, 3200.0), std::pow(10.0, -0.9), 1e-4);
    EXPECT_NEAR(Magnitude(o.block.highShelf, 24000.0), std::pow(10.0, -0.6), 1e-4);
    EXPECT_NEAR(Magnitude(o.block.highShelf, 0.0), 1.0, 1e-4);
}

TEST(ThreeBandEQTest, ActivationFollowsTheBudgetAndTheEnableSwitch)
{
    // Must wait: byte 0 stays 0 until the DSP's tick reaches issue + 2.
    {
        OutputEQ o(Budget::MustWait);
        OutputEQ::Set(o.eq.GetEnable(), 1);
        const int32_t issued = AudioTick::sCurrent;
        o.eq.Activate();
        EXPECT_EQ(o.eq.GetActivationState(), DelayedActivationBase::Activating);
        // Issued at tick 100, ticks 100 and 101 write 0 and tick 102 writes 1.
        while (AudioTick::sCurrent < issued + 2)
        {
            o.Tick();
            EXPECT_EQ(o.block.processingOn, 0);
        }
        o.Tick();
        EXPECT_EQ(o.block.processingOn, 1);
        EXPECT_EQ(o.budget.cost.GetAllocatedFixedCost(), Cost(5000, 9000));

        // Off: bypassed on the next tick, the cost back 18 ticks later.
        const int32_t off = AudioTick::sCurrent;
        OutputEQ::Set(o.eq.GetEnable(), 0);
        o.Tick();
        EXPECT_EQ(o.block.processingOn, 0);
        while (AudioTick::sCurrent < off + 18)
        {
            EXPECT_EQ(o.budget.Held(), Cost(5000, 9000));
            o.Tick();
        }
        o.Tick();
        EXPECT_EQ(o.budget.Held(), Cost::Zero);
        EXPECT_EQ(o.eq.GetActivationState(), DelayedActivationBase::Inactive);
    }
    // Off while activating: active at the target tick and off in the same step.
    {
        OutputEQ o(Budget::MustWait);
        OutputEQ::Set(o.eq.GetEnable(), 1);
        o.eq.Activate();
        OutputEQ::Set(o.eq.GetEnable(), 0);
        // The third tick is the target, two after the issue; the cost goes back there and not 18
        // ticks later.
        for (int i = 0; i < 3; ++i)
            o.Tick();
        EXPECT_EQ(o.eq.GetActivationState(), DelayedActivationBase::Inactive);
        EXPECT_EQ(o.budget.Held(), Cost::Zero);
    }
    // A tick starts an output EQ whose "Enable" is on.
    {
        OutputEQ o(Budget::AtOnce);
        OutputEQ::Set(o.eq.GetEnable(), 1);
        o.Tick();
        EXPECT_EQ(o.block.processingOn, 1);
        // Toggled twice in one tick: ends on, and keeps its cost.
        OutputEQ::Set(o.eq.GetEnable(), 0);
        OutputEQ::Set(o.eq.GetEnable(), 1);
        // Longer than the 18-tick delay, so a deactivation started by the first toggle would have
        // run out within this loop.
        for (int i = 0; i < 20; ++i)
            o.Tick();
        EXPECT_EQ(o.block.processingOn, 1);
        EXPECT_EQ(o.budget.Held(), Cost(5000, 9000));
        // Calling Deactivate directly gives the cost back at once, unlike switching Enable off,
        // which holds it for 18 ticks.
        o.eq.Deactivate();
        EXPECT_EQ(o.budget.Held(), Cost::Zero);
    }
}

TEST(ThreeBandEQTest, ARefusedOutputEQSwitchesItselfOff)
{
    OutputEQ o(Budget::Refuse);
    OutputEQ::Set(o.eq.GetEnable(), 1);
    o.eq.Activate();
    EXPECT_FALSE(o.eq.IsEnabledOn());
    EXPECT_EQ(o.eq.GetActivationState(), DelayedActivationBase::Inactive);
    o.Tick();
    EXPECT_EQ(o.block.processingOn, 0);
}

TEST(ThreeBandEQTest, ThePeakingTermsAreRecomputedOnlyWhenTheModulatedMidFreqChanges)
{
    OutputEQ o(Budget::AtOnce);
    OutputEQ::Set(o.eq.GetEnable(), 1);
    o.Tick();
    EXPECT_EQ(o.eq.GetMidFrequencyInfoCount(), 1u);
    OutputEQ::Set(o.eq.GetMidGain(), 60);
    o.Tick();
    o.Tick();
    EXPECT_EQ(o.eq.GetMidFrequencyInfoCount(), 1u) << "a gain change reuses the terms";
    ModulationTest::AddRoute(o.eq.GetMidFrequency(), kSource, 50);
    o.source->value = 0;
    o.Tick();
    // Taken as a new baseline after the first routed tick, because the test leaves open whether
    // adding a route at source 0 computes the terms again.
    const unsigned routed = o.eq.GetMidFrequencyInfoCount();
    o.Tick();
    EXPECT_EQ(o.eq.GetMidFrequencyInfoCount(), routed);
    // The terms depend on the mid frequency after modulation, so a moved source must count as a
    // change although the stored value stays the same.
    o.source->value = 8192;
    o.Tick();
    EXPECT_EQ(o.eq.GetMidFrequencyInfoCount(), routed + 1) << "the source moved the frequency";
    o.Tick();
    EXPECT_EQ(o.eq.GetMidFrequencyInfoCount(), routed + 1);
}

// Written again from the last tick while no input moved, the words equal
// those of an EQ that computes them afresh after each change of a value or
// of a route's source, with routes and without.
TEST(ThreeBandEQTest, UnchangedInputsReuseTheSectionsAndEveryChangeRecomputesThem)
{
    // One change per step, made to a value, to the source or to the routes. A step with routeAdded
    // ignores its value, so the 0 in the last one does not set the low gain.
    struct Step
    {
        const char* what;
        int parameter; // index into the EQ's five values; -1: the source moves
        int value;     // with routeAdded: the value is kept, a route to it added
        bool routeAdded = false;
    };
    const Step steps[] = {
        {"trim", 0, -60},           {"low gain", 1, 90},       {"mid frequency", 2, 700},
        {"mid gain", 3, -45},       {"high gain", 4, 120},     {"source", -1, 6000},
        {"source back", -1, -3000}, {"trim to -Inf", 0, -850}, {"a route to the low gain", 1, 0, true}};
    // The steps run on one EQ in sequence, so changes pile up. In the first pass no value has a
    // route until the last step; in the second all five have one from the start, and the last step
    // gives the low gain a second.
    for (const bool withRoutes : {false, true})
    {
        OutputEQ o(Budget::AtOnce);
        OutputEQ::Set(o.eq.GetEnable(), 1);
        if (withRoutes)
            for (IntParameter* parameter : ValuesOf(o.eq))
                ModulationTest::AddRoute(*parameter, kSource, 20);
        o.Tick();
        ASSERT_EQ(o.block.processingOn, 1);

        for (const Step& step : steps)
        {
            const std::string what = std::string(step.what) + (withRoutes ? " with routes" : "");
            if (step.routeAdded)
                ModulationTest::AddRoute(*ValuesOf(o.eq)[step.parameter], kSource, 20);
            else if (step.parameter >= 0)
                OutputEQ::Set(*ValuesOf(o.eq)[step.parameter], step.value);
            else
                o.source->value = step.value;
            // A value or route step always costs one computation. A source step costs one only if
            // a route listens: without routes, moving the source to 6000 must leave the count as
            // it was.
            const unsigned expected = o.eq.GetSectionsCount() + (withRoutes || step.parameter >= 0 ? 1 : 0);
            o.Tick();
            EXPECT_EQ(o.eq.GetSectionsCount(), expected) << what;
            // Three more ticks with nothing moved must keep the count, and the words compared
            // below are the ones those ticks wrote.
            for (int i = 0; i < 3; ++i)
                o.Tick();
            EXPECT_EQ(o.eq.GetSectionsCount(), expected) << what << ": nothing moved";

            ExpectTheWordsOfAFreshEQ(o, what.c_str());
        }
    }
}

// The kept sections stand on a stamp that storing a value or adding a route
// renews: after quiet ticks a recall, a route taken away, a reset and a
// value stored from another thread all reach the words.
TEST(ThreeBandEQTest, KeptSectionsFollowRecallsRouteRemovalResetsAndOtherThreadsAfterQuietTicks)
{
    OutputEQ o(Budget::AtOnce);
    OutputEQ::Set(o.eq.GetEnable(), 1);
    // Twenty ticks pass after each change before the words are compared, so a change that was
    // missed at first would show as stale sections.
    const auto expectWordsOfItsValues = [&](const char* what)
    {
        for (int i = 0; i < 20; ++i)
            o.Tick();
        ExpectTheWordsOfAFreshEQ(o, what);
    };
    expectWordsOfItsValues("the start");

    TavuProtocolMessage::ThreeBandEQ message;
    // Storing first fills the message with the present state, Enable on included, so the recall
    // changes the five values without switching the EQ off.
    o.eq.Store(message);
    message.mutable_trim_db()->set_value(-4.0f);
    message.mutable_low_gain_db()->set_value(6.5f);
    message.mutable_mid_frequency_hz()->set_value(900.0f);
    message.mutable_mid_gain_db()->set_value(-3.0f);
    message.mutable_high_gain_db()->set_value(2.5f);
    o.eq.Recall(message);
    ASSERT_EQ(o.eq.GetMidFrequency().GetInt(), 900);
    expectWordsOfItsValues("recalled");

    // The source is moved before the route exists. A mid gain still at its recalled value must
    // then change through the new route alone, and return once the route is deleted.
    o.source->value = 8000;
    ModulationTest::AddRoute(o.eq.GetMidGain(), kSource, 20);
    expectWordsOfItsValues("a route added");
    o.eq.GetMidGain().DeleteChildObjects(0, 1, Object::ChangeTypeInternal);
    expectWordsOfItsValues("the route taken away");

    // Joined before the next tick, so the store does not overlap the processing; what is tested is
    // that a change made on another thread is noticed.
    std::thread([&] { OutputEQ::Set(o.eq.GetHighGain(), -90); }).join();
    expectWordsOfItsValues("stored on another thread");

    o.eq.ResetToDefaults();
    // The reset switches Enable off. Left off, the EQ would be bypassed while the fresh one runs,
    // and the words could not be compared. The twenty ticks also outlast the 18-tick delay.
    OutputEQ::Set(o.eq.GetEnable(), 1);
    expectWordsOfItsValues("reset");
}

TEST(ThreeBandEQTest, ResetToDefaultsLeavesEnableOffAndNoRoutes)
{
    OutputEQ o(Budget::AtOnce);
    OutputEQ::Set(o.eq.GetEnable(), 1);
    OutputEQ::Set(o.eq.GetTrim(), -100);
    OutputEQ::Set(o.eq.GetMidFrequency(), 500);
    IntParameter* routed[] = {&o.eq.GetTrim(), &o.eq.GetLowGain(), &o.eq.GetMidFrequency(),
                              &o.eq.GetMidGain(), &o.eq.GetHighGain()};
    for (IntParameter* parameter : routed)
        ModulationTest::AddRoute(*parameter, kSource, 20);
    o.Tick();
    // The EQ must be running before the reset, otherwise there would be no deactivation for the
    // end of the test to wait for.
    ASSERT_TRUE(o.eq.IsActive());
    o.eq.ResetToDefaults();
    EXPECT_FALSE(o.eq.IsEnabledOn());
    EXPECT_EQ(o.eq.GetTrim().GetInt(), 0);
    EXPECT_EQ(o.eq.GetMidFrequency().GetInt(), 3200);
    for (IntParameter* parameter : routed)
        EXPECT_EQ(parameter->GetNumChildObjects(), 0) << parameter->GetName();
    // Nineteen ticks, from the one at which the reset switched the EQ off to the target 18 later.
    for (int i = 0; i <= 18; ++i)
        o.Tick();
    EXPECT_EQ(o.eq.GetActivationState(), DelayedActivationBase::Inactive) << "18 ticks later";
}

TEST(ThreeBandEQTest, NoStatusCountsAsSilenceAndTheSectionsAreStillWritten)
{
    OutputEQ o(Budget::AtOnce);
    OutputEQ::Set(o.eq.GetEnable(), 1);
    o.eq.Activate();
    // With each byte preset to a pattern, the flat mid band and the 1 in processingOn can only
    // come from the tick that follows.
    std::memset(&o.block, 0xA5, sizeof o.block);
    o.Tick(nullptr);
    EXPECT_EQ(o.block.processingOn, 1);
    ExpectIdentity(o.block.midBand, "without status");
    EXPECT_TRUE(o.eq.GetMeter().GetMeter(0).IsActive()) << "Activate starts the meter values";
    ThreeBandEQAudioRateStatus status{};
    // Each entry gets a word of its own, 0x100 to 0x103, so the acknowledged 0x102 proves that
    // entry 2 was answered and not a neighbour.
    for (int k = 0; k < 4; ++k)
        status.meter.entries[k].word = static_cast<uint16_t>(0x100 + k);
    o.Tick(&status);
    EXPECT_EQ(o.block.meter.words[2], 0x102) << "the meter acknowledges";
}

TEST(ThreeBandEQTest, MidFreqIsStoredEvenUnregisteredAndIgnoredOnRecall)
{
    OutputEQ hidden(Budget::AtOnce, false);
    TavuProtocolMessage::ThreeBandEQ message;
    hidden.eq.Store(message);
    ASSERT_TRUE(message.has_mid_frequency_hz());
    EXPECT_FLOAT_EQ(message.mid_frequency_hz().value(), 3200.0f);
    // The low gain changes in the same message, which shows that the recall was carried out and
    // only the mid frequency was passed over.
    message.mutable_mid_frequency_hz()->set_value(250.0f);
    message.mutable_low_gain_db()->set_value(4.5f);
    hidden.eq.Recall(message);
    EXPECT_EQ(hidden.eq.GetMidFrequency().GetInt(), 3200) << "ignored";
    EXPECT_EQ(hidden.eq.GetLowGain().GetInt(), 45);

    // The same message is taken in full when Mid Freq is registered, so it is the registration
    // that decides.
    OutputEQ shown(Budget::AtOnce);
    shown.eq.Recall(message);
    EXPECT_EQ(shown.eq.GetMidFrequency().GetInt(), 250);
}

TEST(ThreeBandEQTest, StoredBadFloatsRecallFiniteClippedValues)
{
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 1e30f, -1e30f};
    for (float value : bad)
    {
        // A new EQ for each value, so that a result within the limits cannot be left over from the
        // value before. The trim is bounded by -850 and 0, the low gain by 180 either way, and the
        // mid frequency by 100 and 10000 Hz.
        OutputEQ o(Budget::AtOnce);
        TavuProtocolMessage::ThreeBandEQ message;
        message.mutable_enable()->set_value(true);
        message.mutable_trim_db()->set_value(value);
        message.mutable_low_gain_db()->set_value(value);
        message.mutable_mid_frequency_hz()->set_value(value);
        message.mutable_high_gain_db()->set_value(value);
        o.eq.Recall(message);
        EXPECT_GE(o.eq.GetTrim().GetInt(), -850) << value;
        EXPECT_LE(o.eq.GetTrim().GetInt(), 0) << value;
        EXPECT_GE(o.eq.GetLowGain().GetInt(), -180) << value;
        EXPECT_LE(o.eq.GetLowGain().GetInt(), 180) << value;
        EXPECT_GE(o.eq.GetMidFrequency().GetInt(), 100) << value;
        EXPECT_LE(o.eq.GetMidFrequency().GetInt(), 10000) << value;
        o.Tick();
        EXPECT_EQ(o.block.processingOn, 1);
    }
}

TEST(ThreeBandEQTest, AThousandModulatedTicksTouchNoHeap)
{
    OutputEQ o(Budget::AtOnce);
    OutputEQ::Set(o.eq.GetEnable(), 1);
    ModulationTest::AddRoute(o.eq.GetMidFrequency(), kSource, 40);
    ModulationTest::AddRoute(o.eq.GetLowGain(), kSource, 40);
    // This tick starts the EQ before counting begins.
    o.Tick();
    Testing::StartCountingHeapCalls();
    for (int tick = 0; tick < 1000; ++tick)
    {
        // Steps of 37 wrap below 16384: tick 442 gives 16354 and tick 443 gives 7. Neighbouring
        // ticks differ throughout, so the routed frequency and gain get a moved source each time
        // and the loop does not merely measure idle ticks.
        o.source->value = (tick * 37) % 16384;
        o.Tick();
    }
    EXPECT_EQ(Testing::StopCountingHeapCalls(), 0);
}
} // namespace ThreeBandEQTestImpl
} // namespace Quorvane
