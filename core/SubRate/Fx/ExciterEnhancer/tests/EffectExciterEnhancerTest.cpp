/*
 * Tests the Exciter/Enhancer from the block it writes to the form it is stored in. A host sets
 * parameters by name and ticks the effect; the tests then read the block as a struct or by byte
 * offset. Further tests recall damaged and empty messages, check that internal changes stay out of
 * the undo history, and compare a series of settings with golden records.
 */
#include <gtest/gtest.h>

#include "SubRate/Fx/ExciterEnhancer/EffectExciterEnhancer.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectInPerformance.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

#include <limits>
#include <memory>

namespace Quorvane
{
namespace EffectExciterEnhancerTestImpl
{
using EffectTest::EffectHost;
using ExciterBlock = ExciterEnhancerAudioRateParams;

TEST(EffectExciterEnhancerTest, AlgorithmChildrenDefaultsAndWrittenBytes)
{
    EffectHost host(EffectExciterEnhancer::kType);
    EffectWordCheck::ExpectAlgorithmAndChildren(
        host, "Exciter/Enhancer", Cost(21000, 10000), 64,
        {"I/O Meters", "Enable", "Wet/Dry", "Input Trim", "Low EQ Freq", "Low EQ Gain", "High EQ Freq",
         "High EQ Gain", "Emphasis Frequency", "Blend", "Delay L", "Delay R", "Depth"});
    EXPECT_STREQ(host.Child("Emphasis Frequency").GetParameterDescriptor()->GetName(),
                 "ExciterEnhancer Emphasis Frequency Fs48k");
    EXPECT_STREQ(host.Child("Delay L").GetParameterDescriptor()->GetName(), "ExciterEnhancer DelayTime");

    const std::vector<int> written = EffectWordCheck::BytesWrittenOverPoison(host);
    // The whole 64-byte block has to be written except bytes 9 to 11 and 25 to 27, the padding
    // behind the exponent byte of each shelf. Those must still hold the 0xA5 fill.
    EffectWordCheck::ExpectWrittenWithin(written, EffectWordCheck::ByteRange(0, 63, {9, 10, 11, 25, 26, 27}));
    const ExciterBlock& p = *reinterpret_cast<const ExciterBlock*>(host.record.block);
    EXPECT_EQ(p.lowShelf.padding[0], 0xA5);
    EXPECT_EQ(p.highShelf.padding[2], 0xA5);
    // A trim of 0 dB is a gain of 1.0, which Q31 can't represent, so the word is the largest
    // positive value.
    EXPECT_EQ(p.trim, 0x7FFFFFFF);
    EXPECT_EQ(p.delayRight, 480);
    // 8.2 ms at 48 kHz is 393.6 samples; the fraction is dropped.
    EXPECT_EQ(p.delayLeft, 393);
    EXPECT_EQ(p.blend, 0x40000000);
    EXPECT_EQ(p.depth, 0);
    // 24000 / 8000 is 3. The extra 32 is one single-precision step at that size, left by dividing
    // before multiplying, so a change in the order of the arithmetic fails here.
    EXPECT_EQ(p.emphasisRatio, 3 * (1 << 27) + 32);
    // Flat shelves of either design.
    for (int design = 0; design < 2; ++design)
    {
        host.Set("Low EQ Freq", design);
        host.Set("High EQ Freq", design);
        const ExciterBlock& flat = host.TickAs<ExciterBlock>();
        // The coefficients share a block exponent: 0x40000000 is 0.5 in Q31, and a shift of 1
        // doubles it to a b0 of 1.0.
        EXPECT_EQ(flat.lowShelf.shift, 1) << design;
        EXPECT_EQ(flat.lowShelf.b0, 0x40000000) << design;
        EXPECT_EQ(flat.highShelf.shift, 1) << design;
        EXPECT_EQ(flat.highShelf.b0, 0x40000000) << design;
    }
}

TEST(EffectExciterEnhancerTest, WordsOfTheControls)
{
    EffectHost host(EffectExciterEnhancer::kType);
    // Each case is a parameter, its value, a byte offset and the expected word. Full blend is
    // symmetric, so -100 gives -0x7FFFFFFF and not the lowest integer. 500 delay steps are 50 ms,
    // or 2400 samples. A trim of -850 has to give exactly 0, not a very small gain.
    EffectWordCheck::ExpectWordsOfCases(host, {{"Emphasis Frequency", 3000, 40, 0x40000000},
                                               {"Emphasis Frequency", 24000, 40, 0x08000000},
                                               {"Blend", 100, 52, 0x7FFFFFFF},
                                               {"Blend", -100, 52, -0x7FFFFFFF},
                                               {"Blend", 0, 52, 0},
                                               {"Delay L", 0, 48, 0},
                                               {"Delay L", 500, 48, 2400},
                                               {"Delay R", 0, 44, 0},
                                               {"Depth", 100, 56, 0x7FFFFFFF},
                                               {"Input Trim", -850, 60, 0}});

    // A +15 dB boost of the "High" design: b0 about 3.98.
    host.Set("High EQ Gain", 150);
    const ExciterBlock& boost = host.TickAs<ExciterBlock>();
    EXPECT_EQ(boost.highShelf.shift, 2);
    const int32_t largest = std::max(
        {std::abs(boost.highShelf.b0), std::abs(boost.highShelf.b1), std::abs(boost.highShelf.minusA1)});
    // At least one coefficient has to reach half of full scale. If all were smaller, a lower
    // exponent would have held them with more precision.
    EXPECT_GE(largest, 1 << 30);

    // The selectors take no routes; their plain value picks the design.
    EXPECT_FALSE(host.Child("Low EQ Freq").GetParameterDescriptor()->CanModulate());
    EXPECT_FALSE(host.Child("High EQ Freq").GetParameterDescriptor()->CanModulate());
    host.Set("Low EQ Gain", -150);
    // Copied by value, because the next tick writes into the same block and a reference would show
    // the second design twice.
    const FirstOrderFilterCoeffs first = host.TickAs<ExciterBlock>().lowShelf;
    host.Set("Low EQ Freq", 1);
    const FirstOrderFilterCoeffs second = host.TickAs<ExciterBlock>().lowShelf;
    EXPECT_NE(first.minusA1, second.minusA1);
}

TEST(EffectExciterEnhancerTest, StoredFormRecallAndBadInput)
{
    EffectHost host(EffectExciterEnhancer::kType);
    host.Set("Emphasis Frequency", 12000);
    host.Set("High EQ Freq", 1);
    host.Set("Delay R", 250);
    const TavuProtocolMessage::Effect message =
        EffectWordCheck::ExpectStoreRecallRoundTrip(host, EffectExciterEnhancer::kType);
    ASSERT_TRUE(message.has_exciter_enhancer_effect());
    const auto& stored = message.exciter_enhancer_effect();
    // Messages hold physical units: hertz here, and seconds for the delay, where 250 steps become
    // 0.025.
    EXPECT_FLOAT_EQ(stored.emphasis_frequency_hz().value(), 12000.0f);
    EXPECT_EQ(stored.pre_heq_fc().value(), 1);
    EXPECT_FLOAT_EQ(stored.delay_time_right_sec().value(), 0.025f);
    EXPECT_FLOAT_EQ(stored.blend_percent().value(), 50.0f);
    const std::string text = EffectWordCheck::DecodeStoredEffect(*host.effect);
    EXPECT_NE(text.find("exciter_enhancer_effect {"), std::string::npos) << text;

    EffectHost other(EffectExciterEnhancer::kType);
    TavuProtocolMessage::Effect bad;
    auto* own = bad.mutable_exciter_enhancer_effect();
    own->mutable_pre_leq_fc()->set_value(5);
    own->mutable_pre_heq_fc()->set_value(-1);
    own->mutable_emphasis_frequency_hz()->set_value(std::numeric_limits<float>::quiet_NaN());
    own->mutable_blend_percent()->set_value(1e30f);
    own->mutable_delay_time_left_sec()->set_value(-std::numeric_limits<float>::infinity());
    own->mutable_trim_db()->set_value(std::numeric_limits<float>::infinity());
    // Moved off 0 first, so that a 0 after the recall shows that the selectors were rewritten and
    // not merely left at their default.
    other.Set("Low EQ Freq", 1);
    other.Set("High EQ Freq", 1);
    EffectStorageUtil::RecallEffect(*other.effect, bad);
    // Both 5 and -1 end at 0. Clipping to the nearest valid choice would have turned the 5 into 1.
    EXPECT_EQ(other.Child("Low EQ Freq").GetInt(), 0);
    EXPECT_EQ(other.Child("High EQ Freq").GetInt(), 0);
    const int emphasis = other.Child("Emphasis Frequency").GetInt();
    // NaN has no nearest value, so any frequency within the range passes.
    EXPECT_GE(emphasis, 3000);
    EXPECT_LE(emphasis, 24000);
    EXPECT_EQ(other.Child("Blend").GetInt(), 100);
    EXPECT_EQ(other.Child("Delay L").GetInt(), 0);
    // 0 dB is the top of the trim, so positive infinity ends there.
    EXPECT_EQ(other.Child("Input Trim").GetInt(), 0);

    // An empty message recalls the message defaults, clipped.
    TavuProtocolMessage::Effect bare;
    // The mutable call alone selects this effect in the oneof and leaves each of its fields unset.
    bare.mutable_exciter_enhancer_effect();
    EffectStorageUtil::RecallEffect(*other.effect, bare);
    // Unset fields read as 0 and are then clipped: the frequency rises to its floor of 3000, while
    // blend and delay become 0 and not the 50 and 100 of a new effect.
    EXPECT_EQ(other.Child("Emphasis Frequency").GetInt(), 3000);
    EXPECT_EQ(other.Child("Blend").GetInt(), 0);
    EXPECT_EQ(other.Child("Delay R").GetInt(), 0);
    EXPECT_EQ(other.Child("Input Trim").GetInt(), 0);
}

// The dynamics control sets its values as internal changes: no undo step.
TEST(EffectExciterEnhancerTest, InternalChangesLeaveNoUndoStep)
{
    EffectTest::EffectInPerformance host(EffectExciterEnhancer::kType, "Exciter");
    UndoManager& undo = host.Undo();
    // An open transaction gives a recorded change somewhere to go, so the failing Undo below shows
    // that none was recorded.
    undo.BeginNewTransaction("dynamics");
    for (const char* name : {"Blend", "Low EQ Gain", "High EQ Gain", "Low EQ Freq", "High EQ Freq"})
    {
        auto& parameter = host.Child(name);
        parameter.SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
        EXPECT_EQ(parameter.GetInt(), 1) << name;
    }
    EXPECT_FALSE(undo.Undo());
    // The value set in the loop is still there, so the Undo call changed nothing.
    EXPECT_EQ(host.Child("Blend").GetInt(), 1);
}

TEST(EffectGoldenTest, ExciterEnhancer)
{
    using namespace EffectGolden;
    // The two EQ Freq selectors are left out: they can't be modulated, and the end steps route
    // what they list.
    const std::vector<const char*> all = {
        "Wet/Dry", "Input Trim", "Low EQ Gain", "High EQ Gain", "Emphasis Frequency",
        "Blend",   "Delay L",    "Delay R",     "Depth"};
    std::vector<Step> steps = {{"defaults", [](EffectHost&) {}}};
    // Starts with 1 because 0 is the default. The lambda captures design by value, since the step
    // is run after the loop variable is gone.
    for (int design : {1, 0})
        steps.push_back({"EQ Freq", [design](EffectHost& h)
                         {
                             h.Set("Low EQ Freq", design);
                             h.Set("High EQ Freq", design);
                         }});
    // Tenths of a decibel: the ends at 15 dB and a small step of 1 dB on both sides of flat.
    for (int gain : {-150, -10, 10, 150})
        steps.push_back({"EQ Gains", [gain](EffectHost& h)
                         {
                             h.Set("Low EQ Gain", gain);
                             h.Set("High EQ Gain", gain);
                         }});
    // These give emphasis ratios of 8, 6, 3, 1.5 and 1, from one end of the range to the other.
    for (int hz : {3000, 4000, 8000, 16000, 24000})
        steps.push_back({"Emphasis Frequency", [hz](EffectHost& h) { h.Set("Emphasis Frequency", hz); }});
    steps.push_back(Ends("all at the top, routed down", all, true));
    steps.push_back(Ends("all at the bottom, routed up", all, false));
    CompareWithGolden("ExciterEnhancer", RunScenario(EffectExciterEnhancer::kType, steps));
    CheckDefaultsAgainstReference("ExciterEnhancer", "exciter_enhancer_reference.py");
}
} // namespace EffectExciterEnhancerTestImpl
} // namespace Quorvane
