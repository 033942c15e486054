/*
 * Checks the detune effect through a host that sets parameters by name, ticks and reads back words
 * by byte offset. The first test pins defaults and single words, the second the stored message and
 * its field names, the last whole records against a golden file.
 */
#include <gtest/gtest.h>

#include "SubRate/Fx/Detune/EffectDetune.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectDetuneTestImpl
{
using EffectTest::EffectHost;
using namespace EffectWordCheck;

TEST(EffectDetuneTest, AlgorithmDefaultsAndWords)
{
    EffectHost host(EffectDetune::kType);
    ExpectAlgorithmAndChildren(host, "Detune", Cost(19000, 5000), 32,
                               {"I/O Meters", "Enable", "Wet/Dry", "Input Trim", "Pitch Shift", "Delay Time",
                                "Delay Feedback", "Delay High Damping"});
    host.Tick();
    // The default of 20 cents: r is about 1.01162, and (1 - r) / 1024 scaled by 2^31 comes out
    // near -24369. Word 12 is 0 because this counts as a shift.
    EXPECT_EQ(host.Word(16), -24369);
    EXPECT_EQ(host.Word(12), 0);
    EXPECT_EQ(host.Word(8), 0x40000000);
    // A case is parameter, value, byte offset and expected word. The shift is checked at both 16
    // and 12, since the flag must be full at 0 cents and clear elsewhere.
    ExpectWordsOfCases(host, {
                                 {"Pitch Shift", 1, 16, -1213},
                                 {"Pitch Shift", -1, 16, 1209},
                                 {"Pitch Shift", 100, 16, -124705},
                                 {"Pitch Shift", -100, 16, 117702},
                                 {"Pitch Shift", -100, 12, 0},
                                 {"Pitch Shift", 0, 16, 0},
                                 {"Pitch Shift", 0, 12, 0x7FFFFFFF},
                                 {"Delay Time", 1000, 20, 786432000},
                                 {"Delay Time", 0, 20, 0},
                                 {"Input Trim", -850, 8, 0},
                                 {"Delay Feedback", -100, 24, -0x7FFFFFFF},
                                 {"Delay High Damping", 100, 28, 0x7FFFFFFF},
                             });
    // A shift too small for its word is still a shift.
    host.Set("Pitch Shift", 0);
    ModulationTest::AddRoute(host.Child("Pitch Shift"), EffectHost::kSource, 1);
    host.source->value = 300;
    host.Tick();
    // Stated as an equivalence: the flag is full exactly when the slope of the same modulated
    // value is 0.0f, whatever the word at 16 rounds to.
    EXPECT_EQ(host.Word(12) == 0x7FFFFFFF,
              EffectDetune::Slope(host.Child("Pitch Shift").GetValueWithModulationsQ14(&host.data)) == 0.0f);
}

TEST(EffectDetuneTest, StoredFieldsKeepTheirSpellings)
{
    EffectHost host(EffectDetune::kType);
    host.Set("Pitch Shift", -37);
    host.Set("Delay High Damping", 12);
    const TavuProtocolMessage::Effect message = ExpectStoreRecallRoundTrip(host, EffectDetune::kType);
    EXPECT_FLOAT_EQ(message.detune_effect().pitchshilt_cent().value(), -37.0f);
    EXPECT_FLOAT_EQ(message.detune_effect().highdump_percent().value(), 12.0f);
    // The text form carries field names, so correcting a spelling in the message definition would
    // fail here.
    const std::string text = DecodeStoredEffect(*host.effect);
    EXPECT_NE(text.find("pitchshilt_cent"), std::string::npos) << text;
    EXPECT_NE(text.find("highdump_percent"), std::string::npos) << text;
    // With no field set, recall gives 0, not the constructor default of 20 cents.
    TavuProtocolMessage::DetuneEffect bare;
    host.effect->RecallEffectMessage(bare);
    EXPECT_EQ(host.Child("Pitch Shift").GetInt(), 0);
    EXPECT_EQ(host.Child("Input Trim").GetInt(), 0);
    // A stored value far out of range is limited to the descriptor's maximum, 100 cents.
    bare.mutable_pitchshilt_cent()->set_value(1e30f);
    host.effect->RecallEffectMessage(bare);
    EXPECT_EQ(host.Child("Pitch Shift").GetInt(), 100);
}

TEST(EffectDetuneTest, GoldenSlotRecords)
{
    using namespace EffectGolden;
    const std::vector<const char*> all = {"Wet/Dry",    "Input Trim",     "Pitch Shift",
                                          "Delay Time", "Delay Feedback", "Delay High Damping"};
    const std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        {"no shift, 1 s, -6.0 dB",
         [](EffectHost& h)
         {
             h.Set("Pitch Shift", 0);
             h.Set("Delay Time", 1000);
             // The trim counts tenths of a decibel, so -60 is -6.0 dB.
             h.Set("Input Trim", -60);
         }},
        {"-100 cents", [](EffectHost& h) { h.Set("Pitch Shift", -100); }},
        Ends("all at the top, routed down", all, true),
        Ends("all at the bottom, routed up", all, false),
        EffectGolden::Disabled(),
    };
    CompareWithGolden("Detune", RunScenario(EffectDetune::kType, steps));
}
} // namespace EffectDetuneTestImpl
} // namespace Quorvane
