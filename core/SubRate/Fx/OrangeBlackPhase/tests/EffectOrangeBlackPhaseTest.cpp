/*
 * Checks both phaser types through a host that sets parameters, runs a pass with Tick and reads
 * block words by byte offset. The tests cover identity and child order, exact fixed-point values,
 * modulated polarity, message recall and a golden comparison. The offsets are those of
 * OrangeBlackPhaseAudioRateParams: 8 is the rate, 12 the inverted depth, 16 the squared manual and
 * 20 the signed resonance. Polarity starts at "-", so resonance words are negative until a test
 * sets it to 0.
 */
#include <gtest/gtest.h>

#include "SubRate/Fx/OrangeBlackPhase/EffectOrangeBlackPhase.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectOrangeBlackPhaseTestImpl
{
using EffectTest::EffectHost;
using namespace EffectWordCheck;

// The first three come from outside kRows; the other five must keep the order of its rows.
const std::vector<const char*> kOrangeBlackChildren = {
    "I/O Meters", "Enable", "Wet/Dry", "Speed", "Depth", "Resonance", "Resonance Polarity", "Manual"};

TEST(EffectOrangeBlackPhaseTest, TwoTypesOverOneClass)
{
    EffectHost orange(EffectOrangeBlackPhase::kOrangeType);
    EffectHost black(EffectOrangeBlackPhase::kBlackType);
    ExpectAlgorithmAndChildren(orange, "Orange Phase", Cost(4000, 10000), 24, kOrangeBlackChildren);
    ExpectAlgorithmAndChildren(black, "Black Phase", Cost(3200, 8000), 24, kOrangeBlackChildren);
    ASSERT_NE(dynamic_cast<EffectOrangeBlackPhase*>(orange.effect.get()), nullptr);
    ASSERT_NE(dynamic_cast<EffectOrangeBlackPhase*>(black.effect.get()), nullptr);
    // The class is shared, so the algorithm is what must differ between the two.
    EXPECT_NE(orange.effect->GetEffectAlgorithm(), black.effect->GetEffectAlgorithm());
    EXPECT_EQ(orange.Child("Resonance Polarity").ValueToString(false), "-");

    TavuProtocolMessage::Effect message;
    EffectStorageUtil::StoreEffect(*orange.effect, message);
    EXPECT_TRUE(message.has_orange_phase_effect());
    EffectStorageUtil::StoreEffect(*black.effect, message);
    EXPECT_TRUE(message.has_black_phase_effect());
}

TEST(EffectOrangeBlackPhaseTest, DefaultsAndWordEnds)
{
    EffectHost host(EffectOrangeBlackPhase::kOrangeType);
    host.Tick();
    EXPECT_EQ(host.Word(8), 89478);
    EXPECT_LT(host.Word(20), 0);
    // Each row is parameter, value, byte offset and expected word. Settings carry over between
    // rows: when the polarity becomes 0 the resonance is still 100, hence +1717986944, and the
    // next 50 gives 1288490240. Those are 0.8 and 0.6 in Q31, rounded to float precision. Ten
    // times the default speed gives 894784, not 894780, because the fraction is dropped only at
    // the end.
    ExpectWordsOfCases(host, {
                                 {"Resonance", 0, 20, 0},
                                 {"Resonance", 50, 20, -1288490240},
                                 {"Resonance", 100, 20, -1717986944},
                                 {"Resonance Polarity", 0, 20, 1717986944},
                                 {"Resonance", 50, 20, 1288490240},
                                 {"Resonance", 0, 20, 0},
                                 {"Depth", 0, 12, 0x7FFFFFFF},
                                 {"Depth", 100, 12, 0},
                                 {"Manual", 100, 16, 0x7FFFFFFF},
                                 {"Manual", 0, 16, 0},
                                 {"Speed", 10000, 8, 894784},
                             });
    // Routed past the top: limited first, the inverted depth never below 0.
    host.Set("Depth", 90);
    ModulationTest::AddRoute(host.Child("Depth"), EffectHost::kSource, 100);
    ModulationTest::AddRoute(host.Child("Manual"), EffectHost::kSource, 100);
    host.Set("Manual", 90);
    host.source->value = 16384;
    host.Tick();
    // A depth left at 1.9 would give 1 - 1.9 = -0.9, and a manual of 1.9 would square to 3.61.
    EXPECT_EQ(host.Word(12), 0);
    EXPECT_EQ(host.Word(16), 0x7FFFFFFF);
}

TEST(EffectOrangeBlackPhaseTest, AModulatedPolarityIsRoundedAndOutsideItsListIsPlus)
{
    EffectHost host(EffectOrangeBlackPhase::kBlackType);
    // Full resonance keeps the word away from 0, where the sign of the polarity would not show.
    host.Set("Resonance", 100);
    host.Set("Resonance Polarity", 0);
    ModulationTest::AddRoute(host.Child("Resonance Polarity"), EffectHost::kSource, 1);
    const struct
    {
        int source;
        bool negative;
    } cases[] = {{8191, false}, {8192, true}, {16384, true}, {-16384, false}};
    // With a route of 1, a source of 16384 is one whole step: 8191 is just under a half and rounds
    // to 0, while 8192 is exactly a half and rounds to 1. At -16384 the result must not come out
    // as PolarityNegative, so it reads as plus.
    for (const auto& c : cases)
    {
        host.source->value = c.source;
        host.Tick();
        EXPECT_EQ(host.Word(20) < 0, c.negative) << c.source;
    }
}

TEST(EffectOrangeBlackPhaseTest, OneMessageRecallsIntoBothTypesAlike)
{
    EffectHost source(EffectOrangeBlackPhase::kOrangeType);
    source.Set("Speed", 3300);
    source.Set("Depth", 61);
    source.Set("Resonance", 73);
    source.Set("Resonance Polarity", 0);
    source.Set("Manual", 12);
    ModulationTest::AddRoute(source.Child("Manual"), EffectHost::kSource, 40);
    TavuProtocolMessage::Effect message;
    EffectStorageUtil::StoreEffect(*source.effect, message);
    const TavuProtocolMessage::OrangeBlackPhaseEffect stored = message.orange_phase_effect();

    EffectHost orange(EffectOrangeBlackPhase::kOrangeType);
    EffectHost black(EffectOrangeBlackPhase::kBlackType);
    ASSERT_TRUE(orange.effect->RecallEffectMessage(stored));
    ASSERT_TRUE(black.effect->RecallEffectMessage(stored));
    for (const char* name : {"Speed", "Depth", "Resonance", "Resonance Polarity", "Manual"})
        EXPECT_EQ(orange.Child(name).GetValue(), black.Child(name).GetValue()) << name;
    // Both sources need the same value, or a route on Manual could make the blocks differ for a
    // reason other than the type.
    orange.source->value = black.source->value = 9000;
    orange.Tick();
    black.Tick();
    // Covers all six words, gains included, so the type must not influence anything in the block.
    EXPECT_EQ(std::memcmp(orange.record.block, black.record.block, 24), 0);

    // A polarity outside the table recalls "+"; an absent field is 0.
    TavuProtocolMessage::OrangeBlackPhaseEffect odd = stored;
    odd.mutable_resonance_polarity()->set_value(7);
    odd.clear_depth_percent();
    black.effect->RecallEffectMessage(odd);
    EXPECT_EQ(black.Child("Resonance Polarity").GetInt(), 0);
    // Depth held 61 from the earlier recall, so 0 shows that an absent field overwrites the
    // setting instead of leaving it alone.
    EXPECT_EQ(black.Child("Depth").GetInt(), 0);
    // A huge stored float recalls clipped.
    odd.mutable_manual()->set_value(1e30f);
    black.effect->RecallEffectMessage(odd);
    EXPECT_EQ(black.Child("Manual").GetInt(), 100);
}

// The same steps for both types, the Black Phase's labelled apart; one
// stored message recalled into each.
TEST(EffectOrangeBlackPhaseTest, GoldenSlotRecords)
{
    using namespace EffectGolden;
    const std::vector<const char*> all = {"Wet/Dry", "Speed", "Depth", "Resonance", "Resonance Polarity",
                                          "Manual"};
    const std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        {"polarity +, Resonance 100",
         [](EffectHost& h)
         {
             h.Set("Resonance Polarity", 0);
             h.Set("Resonance", 100);
         }},
        {"one stored message",
         [](EffectHost& h)
         {
             // Each parameter is given a value because an absent field recalls as 0, not as the
             // parameter's default.
             TavuProtocolMessage::OrangeBlackPhaseEffect message;
             message.mutable_common()->mutable_enable()->set_value(true);
             message.mutable_common()->mutable_wet_dry_signed_percent()->set_value(70.0f);
             message.mutable_speed_hz()->set_value(4.25f);
             message.mutable_depth_percent()->set_value(33.0f);
             message.mutable_resonance()->set_value(50.0f);
             message.mutable_manual()->set_value(80.0f);
             message.mutable_resonance_polarity()->set_value(1);
             h.effect->RecallEffectMessage(message);
         }},
        Ends("all at the top, routed down", all, true),
        Ends("all at the bottom, routed up", all, false),
        EffectGolden::Disabled(),
    };
    // The step labels point into these strings, so they must outlive the loop; clearing them lets
    // a repeated run start empty.
    static std::vector<std::string> blackLabels;
    std::vector<Step> black = steps;
    blackLabels.clear();
    // Reserving up front prevents a reallocation, which would move the strings and invalidate the
    // label pointers already taken.
    blackLabels.reserve(black.size());
    for (Step& step : black)
    {
        blackLabels.push_back(std::string("Black Phase: ") + step.label);
        step.label = blackLabels.back().c_str();
    }
    // Both scenarios go into one golden text, Orange first, so their order is part of the
    // comparison.
    CompareWithGolden("OrangeBlackPhase", RunScenario(EffectOrangeBlackPhase::kOrangeType, steps) +
                                              RunScenario(EffectOrangeBlackPhase::kBlackType, black));
}

} // namespace EffectOrangeBlackPhaseTestImpl
} // namespace Quorvane
