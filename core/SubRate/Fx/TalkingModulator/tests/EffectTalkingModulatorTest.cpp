/*
 * Checks the talking modulator from its parameters down to the single words of its audio-rate
 * block. Most tests drive an EffectHost: they set children by name, tick the effect and compare
 * the block with a separate copy of the vowel table, scaled by a script that repeats the
 * single-precision arithmetic. Others cover the start values, the display texts, enabling, and
 * storing and recalling with damaged or empty messages. The last one runs a list of parameter
 * steps and compares the outcome with golden data.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "SubRate/Fx/TalkingModulator/EffectTalkingModulator.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectTalkingModulatorTestImpl
{
using EffectTest::EffectHost;
using TalkingBlock = TalkingModulatorAudioRateParams;

// The vowel table at neutral settings, as listed for the DSP's format.
constexpr int32_t kFormantTable[5][8] = {
    {0x0BD70000, 0x138D0000, 0x2C8B0000, 0x3FDF0000, 0x20000000, 0x20000000, 0x08000000, 0x08000000},
    {0x03FB0000, 0x29FB0000, 0x35910000, 0x46C80000, 0x20000000, 0x08000000, 0x20000000, 0x08000000},
    {0x04390000, 0x0A7E0000, 0x2B120000, 0x44DD0000, 0x20000000, 0x10000000, 0x08000000, 0x08000000},
    {0x078D0000, 0x23C00000, 0x32990000, 0x3DE00000, 0x20000000, 0x10000000, 0x10000000, 0x10000000},
    {0x08000000, 0x0D400000, 0x23950000, 0x367A0000, 0x20000000, 0x0D000000, 0x10000000, 0x08000000},
};

// The words of a vowel as the single-precision reference scales them.
std::vector<int64_t> ScaledVowel(int vowel, float m, float r)
{
    // Every operation is wrapped in f32, so the script rounds after each step just as the float
    // expression in WriteVowel does. Rounding once at the end could differ in the lowest bits. The
    // eight printed words are the four frequencies, then the four levels.
    std::string script = "m = f32(" + std::to_string(m) + "); r = f32(" + std::to_string(r) + ")\n";
    for (int i = 0; i < 8; ++i)
        script += "print(trunc_sat(f32(f32(f32(" + std::to_string(kFormantTable[vowel][i]) + ") * " +
                  (i < 4 ? "m) / 5000.0)))\n" : "r) / 55.0)))\n");
    return EffectWordCheck::PythonWords(script);
}

void ExpectVowel(const TalkingModulatorVowelWords& words, const std::vector<int64_t>& expected,
                 const char* what)
{
    // A script that printed too few words would otherwise let the loop read past the end of the
    // vector. ASSERT leaves this helper but does not stop the calling test.
    ASSERT_EQ(expected.size(), 8u) << what;
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(words.frequency[i], expected[i]) << what << " F" << i + 1;
        EXPECT_EQ(words.level[i], expected[4 + i]) << what << " L" << i + 1;
    }
}

TEST(EffectTalkingModulatorTest, AlgorithmChildrenAndDefaults)
{
    EffectHost host(EffectTalkingModulator::kType);
    // The 160 is the size of the audio block, which the header also asserts. The list fixes the
    // order of the children, with the LFO after the table's parameters.
    EffectWordCheck::ExpectAlgorithmAndChildren(host, "Talking Modulator", Cost(19000, 10000), 160,
                                                {"I/O Meters", "Enable", "Wet/Dry", "Sweep Mode",
                                                 "Manual Voice Control", "Voice Top", "Voice Center",
                                                 "Voice Bottom", "Formant Shift", "Resonance", "LFO"});
    EXPECT_EQ(host.Child("Wet/Dry").GetInt(), 50);
    EXPECT_STREQ(host.Child("Voice Top").GetParameterDescriptor()->GetName(), "Talking Modulator Voice");
    EXPECT_STREQ(host.Child("Manual Voice Control").GetParameterDescriptor()->GetName(),
                 "Talking Modulator Manual Voice Control");

    // Bytes 0 to 7, the wet and dry gains, are left out of the check, since Initialize does not
    // write them.
    const std::vector<int> written = EffectWordCheck::BytesWrittenOverPoison(host);
    for (int b : EffectWordCheck::ByteRange(8, 159))
        EXPECT_NE(std::find(written.begin(), written.end(), b), written.end()) << "byte " << b;
    const TalkingBlock& p = *reinterpret_cast<const TalkingBlock*>(host.record.block);
    // "Resonance" 50 scales the levels by 50 / 55; the frequencies stay.
    ExpectVowel(p.top, ScaledVowel(1, 5000.0f, 50.0f), "top I");
    ExpectVowel(p.center, ScaledVowel(0, 5000.0f, 50.0f), "center A");
    ExpectVowel(p.bottom, ScaledVowel(2, 5000.0f, 50.0f), "bottom U");
    for (int i = 0; i < 4; ++i)
    {
        // At "Formant Shift" 0 the factor is 5000 and the division by 5000 gives the table word
        // back exactly, so this compares without the script.
        EXPECT_EQ(p.top.frequency[i], kFormantTable[1][i]) << i;
        EXPECT_EQ(p.fixed104[i], 0x00400000) << i;
    }
    // The default of 50 is the middle of the travel: half of Q30 full scale, 0x20000000.
    EXPECT_EQ(p.voicePosition, 0x20000000);
    EXPECT_EQ(p.fixed124, 0x7FFFFFFF);
    EXPECT_EQ(p.fixed128, 0x7E800000);
    // The default sweep mode is manual, so the weights are the reverse of what Initialize writes.
    EXPECT_EQ(p.lfoWeight, 0);
    EXPECT_EQ(p.manualWeight, 0x40000000);
}

TEST(EffectTalkingModulatorTest, FormantShiftResonanceAndVoiceWords)
{
    EffectHost host(EffectTalkingModulator::kType);
    // 100 - 45 is 55, the neutral level factor, so the levels must equal the table.
    host.Set("Resonance", 45);
    const TalkingBlock& neutral = host.TickAs<TalkingBlock>();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(neutral.center.level[i], kFormantTable[0][4 + i]) << i;

    host.Set("Formant Shift", 100);
    // +100 % raises the factor to 5000 + 20 * 100 = 7000.
    ExpectVowel(host.TickAs<TalkingBlock>().top, ScaledVowel(1, 7000.0f, 55.0f), "+100 %");
    // Within a few single-precision steps of the exact factors.
    EXPECT_NEAR(host.TickAs<TalkingBlock>().top.frequency[0], 1.4 * kFormantTable[1][0], 0x03FB0000 >> 21);
    // Below zero the slope is 35 per percent: 5000 - 35 * 100 = 1500.
    host.Set("Formant Shift", -100);
    ExpectVowel(host.TickAs<TalkingBlock>().bottom, ScaledVowel(2, 1500.0f, 55.0f), "-100 %");
    // The tolerance works out to 550. The result is near 346600243, where neighbouring
    // single-precision values lie 32 apart, so about 17 steps are allowed.
    EXPECT_NEAR(host.TickAs<TalkingBlock>().bottom.frequency[3], 0.3 * kFormantTable[2][3], 0x44DD0000 >> 21);

    // The level factor falls to 100 - 100 = 0, which silences every formant whatever the vowel.
    host.Set("Resonance", 100);
    const TalkingBlock& silent = host.TickAs<TalkingBlock>();
    for (const TalkingModulatorVowelWords* v : {&silent.top, &silent.center, &silent.bottom})
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(v->level[i], 0) << i;

    // Each case holds a child, its value, a byte offset in the block and the expected word. Offset
    // 120 is voicePosition, 132 lfoWeight and 136 manualWeight. The mode cases end with 0, which
    // puts manual control back.
    EffectWordCheck::ExpectWordsOfCases(host, {{"Manual Voice Control", 100, 120, 0x3FFFFFFF},
                                               {"Manual Voice Control", 50, 120, 0x20000000},
                                               {"Manual Voice Control", 0, 120, 0},
                                               {"Sweep Mode", 1, 132, 0x40000000},
                                               {"Sweep Mode", 1, 136, 0},
                                               {"Sweep Mode", 0, 132, 0},
                                               {"Sweep Mode", 0, 136, 0x40000000}});

    // Back to neutral factors, so that the words below can be compared with the table directly.
    host.Set("Resonance", 45);
    host.Set("Formant Shift", 0);
    host.Set("Voice Top", 4);
    EXPECT_EQ(host.TickAs<TalkingBlock>().top.frequency[0], kFormantTable[4][0]);
    // A modulated 2.7 plays "U"; a vowel routed past the list plays its last one.
    host.Set("Voice Top", 3);
    // The route takes 0.3 off the set value of 3. The source value is 0.3 as a share of the range
    // of 4, in Q14: 0.3 / 4 * 16384, cut to 1228.
    ModulationTest::AddRoute(host.Child("Voice Top"), EffectHost::kSource, -100);
    host.source->value = static_cast<int>(0.3 / 4 * 16384);
    const int voice = host.Child("Voice Top").GetValueWithModulationsQ14(&host.data);
    // Guards the setup: if the route gave another value, the next checks would fail for a reason
    // unrelated to the vowel choice. Rounding 2.7 would select 3, so this case tells rounding from
    // dropping the fraction.
    ASSERT_EQ(voice >> 14, 2) << voice;
    EXPECT_EQ(host.TickAs<TalkingBlock>().top.frequency[1], kFormantTable[2][1]);
    EXPECT_EQ(host.TickAs<TalkingBlock>().top.level[1], kFormantTable[2][5]);
    TalkingModulatorVowelWords past{};
    // Calls WriteVowel directly to reach its clamp without a route: 9 becomes 4 and -1 becomes 0.
    EffectTalkingModulator::WriteVowel(&past, 9, 5000.0f, 55.0f);
    EXPECT_EQ(past.frequency[3], kFormantTable[4][3]);
    EffectTalkingModulator::WriteVowel(&past, -1, 5000.0f, 55.0f);
    EXPECT_EQ(past.frequency[3], kFormantTable[0][3]);
}

TEST(EffectTalkingModulatorTest, InitializeWritesTheStartValues)
{
    TalkingBlock block;
    // The fill pattern makes a word that Initialize skips visible, as the check of wetGain relies
    // on.
    std::memset(&block, 0xA5, sizeof block);
    block.Initialize();
    EXPECT_EQ(block.wetGain, static_cast<int32_t>(0xA5A5A5A5));
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(block.bottom.frequency[i], kFormantTable[1][i]) << i;
        EXPECT_EQ(block.bottom.level[i], kFormantTable[1][4 + i]) << i;
        EXPECT_EQ(block.center.frequency[i], kFormantTable[0][i]) << i;
        EXPECT_EQ(block.top.level[i], kFormantTable[2][4 + i]) << i;
        EXPECT_EQ(block.fixed104[i], 0x00400000) << i;
    }
    EXPECT_EQ(block.voicePosition, 0);
    EXPECT_EQ(block.fixed124, 0x7FFFFFFF);
    EXPECT_EQ(block.fixed128, 0x7E800000);
    EXPECT_EQ(block.lfoWeight, 0x40000000);
    EXPECT_EQ(block.manualWeight, 0);
    EXPECT_EQ(block.lfo.rate, 0x00900000);
    EXPECT_EQ(block.lfo.individual, 0x7FFFFFFF);
    EXPECT_EQ(block.lfo.common1, 0);
    EXPECT_EQ(block.lfo.common2, 0);
    EXPECT_EQ(block.lfo.phaseOffset, 0);
}

TEST(EffectTalkingModulatorTest, TextsOfTheVoiceControls)
{
    EffectHost host(EffectTalkingModulator::kType);
    const ParameterDescriptor* mix = host.Child("Manual Voice Control").GetParameterDescriptor();
    struct Case
    {
        int value;
        // The values sit on both sides of each branch: the three pure voices, the neighbours 1 and
        // 99, the even mixes, and one step beyond either end.
        const char* text;
    } const mixes[] = {{0, "Bottom"},
                       {1, "Bottom 49:1 Center"},
                       {25, "Bottom 25:25 Center"},
                       {50, "Center"},
                       {75, "Center 25:25 Top"},
                       {99, "Center 1:49 Top"},
                       {100, "Top"},
                       {101, ""},
                       {-1, ""}};
    for (const Case& c : mixes)
        EXPECT_EQ(mix->ConvertValueToText(ParameterValue(c.value)), c.text) << c.value;
    // A float takes the type branch before its value is looked at, so 12.5 does not read as a mix.
    EXPECT_EQ(mix->ConvertValueToText(ParameterValue(12.5f)), "Bottom");

    const ParameterDescriptor* vowel = host.Child("Voice Top").GetParameterDescriptor();
    const char* names[] = {"A", "I", "U", "E", "O"};
    for (int v = 0; v < 5; ++v)
        EXPECT_EQ(vowel->ConvertValueToText(ParameterValue(v)), names[v]) << v;
    EXPECT_EQ(vowel->ConvertValueToText(ParameterValue(5)), "");
    EXPECT_EQ(vowel->ConvertValueToText(ParameterValue(2.5f)), "A");
}

TEST(EffectTalkingModulatorTest, EnablementStoredFormAndBadInput)
{
    EffectHost host(EffectTalkingModulator::kType);
    // The constructor has already applied the manual mode, without any change of the parameter.
    EXPECT_TRUE(host.Child("Manual Voice Control").IsEnabled());
    EXPECT_FALSE(host.Child("LFO|Frequency").IsEnabled());
    host.Set("Sweep Mode", 1);
    EXPECT_FALSE(host.Child("Manual Voice Control").IsEnabled());
    EXPECT_TRUE(host.Child("LFO|Frequency").IsEnabled());

    // These values differ from the defaults, so a field lost on the way shows up after the round
    // trip.
    host.Set("Voice Bottom", 4);
    host.Set("Formant Shift", -35);
    host.Set("LFO|Frequency", 2000);
    const TavuProtocolMessage::Effect message =
        EffectWordCheck::ExpectStoreRecallRoundTrip(host, EffectTalkingModulator::kType);
    ASSERT_TRUE(message.has_talking_modulator_effect());
    const auto& stored = message.talking_modulator_effect();
    EXPECT_EQ(stored.sweep_mode().value(), TavuProtocolMessage::TalkingModulatorEffect::SWEEP_MODE_Lfo);
    EXPECT_FLOAT_EQ(stored.voice_bottom().value(), 4.0f);
    EXPECT_FLOAT_EQ(stored.formant_shift().value(), -35.0f);
    EXPECT_TRUE(stored.has_effect_own_lfo());
    const std::string text = EffectWordCheck::DecodeStoredEffect(*host.effect);
    EXPECT_NE(text.find("talking_modulator_effect {"), std::string::npos) << text;

    EffectHost other(EffectTalkingModulator::kType);
    TavuProtocolMessage::Effect bad;
    auto* talking = bad.mutable_talking_modulator_effect();
    // 5 is not in the sweep mode list and falls back to manual. The huge and infinite voices end
    // at the limits 4 and 0. For NaN the test asks just for a value within the range.
    talking->mutable_sweep_mode()->set_value(5);
    talking->mutable_voice_top()->set_value(1e30f);
    talking->mutable_voice_center()->set_value(-std::numeric_limits<float>::infinity());
    talking->mutable_resonance()->set_value(std::numeric_limits<float>::quiet_NaN());
    EffectStorageUtil::RecallEffect(*other.effect, bad);
    EXPECT_EQ(other.Child("Sweep Mode").GetInt(), 0);
    EXPECT_EQ(other.Child("Voice Top").GetInt(), 4);
    EXPECT_EQ(other.Child("Voice Center").GetInt(), 0);
    const int resonance = other.Child("Resonance").GetInt();
    EXPECT_GE(resonance, 0);
    EXPECT_LE(resonance, 100);

    // A message without fields recalls every checked parameter as 0, not as its default:
    // "Resonance" becomes 0 rather than 50.
    TavuProtocolMessage::Effect bare;
    bare.mutable_talking_modulator_effect();
    EffectStorageUtil::RecallEffect(*other.effect, bare);
    EXPECT_EQ(other.Child("Manual Voice Control").GetInt(), 0);
    EXPECT_EQ(other.Child("Voice Top").GetInt(), 0);
    EXPECT_EQ(other.Child("Resonance").GetInt(), 0);
    EXPECT_TRUE(other.Child("Manual Voice Control").IsEnabled());
}

TEST(EffectGoldenTest, TalkingModulator)
{
    using namespace EffectGolden;
    // "Sweep Mode" is left out, so the steps made by Ends do not include it; it gets its own step
    // near the end.
    const std::vector<const char*> all = {"Wet/Dry",      "Manual Voice Control", "Voice Top", "Voice Center",
                                          "Voice Bottom", "Formant Shift",        "Resonance"};
    std::vector<Step> steps = {{"defaults", [](EffectHost&) {}}};
    // The lambdas outlive the loop, so they capture its variable by value. The bottom voice is set
    // two vowels further on and wraps: 3 puts E on top and center, and A at the bottom.
    for (int vowel = 0; vowel < 5; ++vowel)
        steps.push_back({"vowel on every voice", [vowel](EffectHost& h)
                         {
                             h.Set("Voice Top", vowel);
                             h.Set("Voice Center", vowel);
                             h.Set("Voice Bottom", (vowel + 2) % 5);
                         }});
    // Takes both slopes at their smallest and largest shift: -1 gives a factor of 4965 and +1
    // gives 5020.
    for (int shift : {-100, -1, 1, 100})
        steps.push_back({"Formant Shift", [shift](EffectHost& h) { h.Set("Formant Shift", shift); }});
    for (int resonance : {0, 45, 100})
        steps.push_back({"Resonance", [resonance](EffectHost& h) { h.Set("Resonance", resonance); }});
    for (int position : {0, 25, 75, 100})
        steps.push_back(
            {"Manual Voice Control", [position](EffectHost& h) { h.Set("Manual Voice Control", position); }});
    steps.push_back(Ends("all at the top, routed down", all, true));
    steps.push_back(Ends("all at the bottom, routed up", all, false));
    // Comes after all manual steps and before those of LfoSteps, which are joined to the list
    // below.
    steps.push_back({"Sweep Mode LFO", [](EffectHost& h) { h.Set("Sweep Mode", 1); }});
    CompareWithGolden("TalkingModulator",
                      RunScenario(EffectTalkingModulator::kType, With(steps, LfoSteps(false))));
}
} // namespace EffectTalkingModulatorTestImpl
} // namespace Quorvane
