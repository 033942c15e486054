/*
 * Checks the resonator from its static conversions up to whole ticks of a hosted effect. Settings
 * are made by child name, a tick writes the 120-byte block, and the words are compared with fixed
 * values, with a separate Python calculation or with recorded golden output. Other tests follow
 * the control mode into both the selector words and the enabled parameters, and send messages
 * through store and recall, including missing voices, unknown modes and floats that are not
 * finite.
 */
#include <gtest/gtest.h>

#include <limits>

#include "SubRate/Fx/Resonator/EffectResonator.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectResonatorTestImpl
{
using EffectTest::EffectHost;
using ResonatorBlock = ResonatorAudioRateParams;

// Ticks once and gives the block its struct type, so that tests can name words instead of counting
// bytes.
const ResonatorBlock& ResonatorTick(EffectHost& host)
{
    return host.TickAs<ResonatorBlock>();
}

TEST(EffectResonatorTest, AlgorithmChildrenAndDefaults)
{
    EffectHost host(EffectResonator::kType);
    EffectWordCheck::ExpectAlgorithmAndChildren(host, "Resonator", Cost(21000, 12000), 120,
                                                {"I/O Meters",
                                                 "Enable",
                                                 "Wet/Dry",
                                                 "Input Trim",
                                                 "Control Mode",
                                                 "LFO/Mod Invert",
                                                 "Modulation Value",
                                                 "Modulation Depth",
                                                 "Voice 1 Pitch",
                                                 "Voice 1 Fine",
                                                 "Voice 1 Resonance",
                                                 "Voice 1 High Damping",
                                                 "Voice 1 Level",
                                                 "Voice 1 Pan",
                                                 "Voice 2 Pitch",
                                                 "Voice 2 Fine",
                                                 "Voice 2 Resonance",
                                                 "Voice 2 High Damping",
                                                 "Voice 2 Level",
                                                 "Voice 2 Pan",
                                                 "LFO"});
    EXPECT_EQ(host.Child("Wet/Dry").GetInt(), 50);
    EXPECT_EQ(host.Child("Voice 1 Pitch").ValueToString(false), "G6");
    EXPECT_EQ(host.Child("Voice 2 Pitch").ValueToString(false), "C7");
    EXPECT_EQ(host.Child("Control Mode").ValueToString(false), "LFO");
    EXPECT_EQ(host.Child("LFO|Waveform").GetInt(), 1);
    EXPECT_STREQ(host.Child("Voice 1 Fine").GetParameterDescriptor()->GetName(), "Resonator Voice Fine");

    const std::vector<int> written = EffectWordCheck::BytesWrittenOverPoison(host);
    // Bytes 8 to 87 run from the trim to the second pan and must all be written. The wet and dry
    // gains before them and the LFO's block after them are merely allowed to be.
    for (int b : EffectWordCheck::ByteRange(8, 87))
        EXPECT_NE(std::find(written.begin(), written.end(), b), written.end()) << "byte " << b;
    EffectWordCheck::ExpectWrittenWithin(written, EffectWordCheck::ByteRange(0, 119));
    const ResonatorBlock& p = *reinterpret_cast<const ResonatorBlock*>(host.record.block);
    // 0 dB is 1.0 in Q30.
    EXPECT_EQ(p.trim, 0x40000000);
    EXPECT_EQ(p.modulationSourceA, 0);
    // The default mode is LFO, which selects source B and the swept resonance.
    EXPECT_EQ(p.modulationSourceB, 0x7FFFFFFF);
    EXPECT_EQ(p.sweptResonance, 0x7FFFFFFF);
    EXPECT_EQ(p.manualResonance, 0);
    EXPECT_EQ(p.level[0], 0x7FFFFFFF);
    EXPECT_EQ(p.level[1], 0x7FFFFFFF);
    // G6 has a period of about 30.61 samples and C7 about 22.93. Both are truncated, so C7 gives
    // 22, not 23.
    EXPECT_EQ(p.delay[0], 30);
    EXPECT_EQ(p.delay[1], 22);
    EXPECT_NEAR(p.allpass[0] / 2147483648.0, 0.240, 1e-3);
    // Recomputes the words outside the C++ code. The f32 calls round every intermediate result to
    // single precision as the effect's float arithmetic does, since the comparison below is exact.
    // The first print follows the block's order from byte 32: delays, allpass words, depths,
    // dampings and resonances, voice 1 before voice 2.
    const std::vector<int64_t> reference = EffectWordCheck::PythonWords(
        "def q31(percent):\n"
        "    n = ((abs(percent) << 30) + 50) // 100 * (1 if percent >= 0 else -1)\n"
        "    prod = n * 0x7FFFFFFF\n"
        "    return (prod + (0x20000000 if prod >= 0 else 0x1FFFFFFF)) >> 30\n"
        "def voice(note):\n"
        "    ratio = round(2 ** ((note - 69) / 12.0) * 2 ** 24)\n"
        "    period = f32(f32(805306368000.0) / f32(f32(float(ratio)) * f32(440.0)))\n"
        "    whole = int(period)\n"
        "    frac = f32(period - whole)\n"
        "    return whole, trunc_sat(f32(f32(f32(1.0 - frac) / f32(1.0 + frac)) * 2147483648.0))\n"
        "d1, a1 = voice(91)\n"
        "d2, a2 = voice(96)\n"
        "print(d1, d2, a1, a2, q31(90), q31(90), q31(10), q31(10), q31(-90), q31(90))\n"
        "print((q31(-100) >> 1) + 0x3FFFFFFF, 0x3FFFFFFF - (q31(100) >> 1))\n");
    // Ten words and two pans; stopping here on a mismatch keeps the indexing below in bounds.
    ASSERT_EQ(reference.size(), 12u);
    // Walks from the first delay through the neighbouring arrays up to the second resonance, bytes
    // 32 to 71. The levels that follow are checked above, and the pans separately.
    const int32_t* words = &p.delay[0];
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(words[i], reference[i]) << "word " << 32 + 4 * i;
    EXPECT_EQ(p.pan[0], reference[10]);
    EXPECT_EQ(p.pan[1], reference[11]);
    // Voice 1 defaults to -100: half of -0x7FFFFFFF rounds down to -0x40000000, and adding
    // 0x3FFFFFFF leaves -1.
    EXPECT_EQ(p.pan[0], -1);
    // Invert is off by default, so both depths carry the same sign.
    EXPECT_EQ(p.depth[0], p.depth[1]);
}

TEST(EffectResonatorTest, ControlModesSwitchTheirWordsAndEnableTheirParameters)
{
    EffectHost host(EffectResonator::kType);
    // The order matches the enabled flags of the cases below. The LFO's frequency stands for the
    // LFO's own parameters.
    const char* const modeSet[] = {"LFO/Mod Invert",    "Modulation Value",  "Modulation Depth",
                                   "Voice 1 Resonance", "Voice 2 Resonance", "LFO|Frequency"};
    struct Case
    {
        int mode;
        // Source A, source B, swept resonance and manual resonance, in the block's order.
        int32_t words[4];
        bool enabled[6];
    } const cases[] = {
        {ResonatorControlManual, {0, 0x7FFFFFFF, 0, 0x7FFFFFFF}, {false, false, false, true, true, false}},
        {ResonatorControlModulation, {0x7FFFFFFF, 0, 0x7FFFFFFF, 0}, {true, true, true, false, false, false}},
        {ResonatorControlLfo, {0, 0x7FFFFFFF, 0x7FFFFFFF, 0}, {true, false, true, false, false, true}},
    };
    // A new effect starts in LFO mode, so beginning with Manual and ending with LFO makes every
    // step a real change of mode.
    for (const Case& c : cases)
    {
        host.Set("Control Mode", c.mode);
        // Marks the LFO's 32 bytes so that the tick's writes can be seen.
        std::memset(host.record.block + 88, 0xA5, 32);
        const ResonatorBlock& p = ResonatorTick(host);
        EXPECT_EQ(p.modulationSourceA, c.words[0]) << c.mode;
        EXPECT_EQ(p.modulationSourceB, c.words[1]) << c.mode;
        EXPECT_EQ(p.sweptResonance, c.words[2]) << c.mode;
        EXPECT_EQ(p.manualResonance, c.words[3]) << c.mode;
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(host.Child(modeSet[i]).IsEnabled(), c.enabled[i]) << c.mode << " " << modeSet[i];
        // The LFO's block in every mode.
        int untouched = 0;
        for (int b = 88; b < 120; ++b)
            untouched += host.record.block[b] == 0xA5;
        // A written byte may happen to equal the marker, so the check asks for at least one
        // changed byte rather than for all of them.
        EXPECT_LT(untouched, 32) << c.mode;
    }
    host.Set("LFO/Mod Invert", 1);
    const ResonatorBlock& inverted = ResonatorTick(host);
    EXPECT_EQ(inverted.depth[1], -inverted.depth[0]);
    // Without this, a depth of 0 would pass the negation check whatever the switch did.
    EXPECT_NE(inverted.depth[0], 0);
}

TEST(EffectResonatorTest, PeriodsFinesPansLevelsAndResonance)
{
    // Notes 12 and 119 are the ends of the pitch parameter's range, so periods run from about
    // 2935.5 samples down to about 6.07.
    EXPECT_NEAR(EffectResonator::Period(EffectResonator::PitchQ16(12 << 14, 0)), 2935.5, 0.5);
    EXPECT_NEAR(EffectResonator::Period(EffectResonator::PitchQ16(91 << 14, 0)), 30.61, 0.01);
    EXPECT_NEAR(EffectResonator::Period(EffectResonator::PitchQ16(119 << 14, 0)), 6.07, 0.01);
    // 50 cents is half a semitone, 32768 in Q16, on top of the 22 semitones from A4 to note 91.
    EXPECT_EQ(EffectResonator::PitchQ16(91 << 14, 50 << 14), 22 * 65536 + 32768);
    EXPECT_EQ(EffectResonator::PitchQ16(91 << 14, -50 << 14), 22 * 65536 - 32768);
    EXPECT_EQ(EffectResonator::AllpassWord(0.0f), 0x7FFFFFFF);
    // Far past the tables the conversion clamps; the fine's shift saturates.
    EXPECT_GT(EffectResonator::Period(EffectResonator::PitchQ16(INT32_MAX, INT32_MAX)), 0.0f);
    // These bounds also reject NaN, which fails every ordered comparison.
    EXPECT_LT(EffectResonator::Period(EffectResonator::PitchQ16(INT32_MIN, INT32_MIN)), 1e9f);

    EffectHost host(EffectResonator::kType);
    // Each case is name, value, byte offset and expected word. Equal pan settings move the voices
    // in opposite directions: at -100 voice 1 gets -1 and voice 2 gets 0x7FFFFFFF. The halving
    // rounds negative values down, which is why the ends differ by one between the voices.
    EffectWordCheck::ExpectWordsOfCases(host, {
                                                  {"Voice 1 Pan", -100, 80, -1},
                                                  {"Voice 1 Pan", 0, 80, 0x3FFFFFFF},
                                                  {"Voice 1 Pan", 100, 80, 0x7FFFFFFE},
                                                  {"Voice 2 Pan", -100, 84, 0x7FFFFFFF},
                                                  {"Voice 2 Pan", 100, 84, 0},
                                                  {"Voice 1 Level", -850, 72, 0},
                                                  {"Voice 2 Level", -850, 76, 0},
                                                  {"Voice 1 Resonance", -100, 64, -0x7FFFFFFF},
                                                  {"Voice 2 Resonance", -100, 68, -0x7FFFFFFF},
                                                  {"Input Trim", -850, 8, 0},
                                                  {"Voice 1 Pitch", 12, 32, 2935},
                                                  {"Voice 2 Pitch", 119, 36, 6},
                                              });
    // A pitch modulated past its range stays within the tables.
    ModulationTest::AddRoute(host.Child("Voice 2 Pitch"), EffectHost::kSource, 100);
    // Pitch and fine are routed together, so their offsets add up in the same direction.
    ModulationTest::AddRoute(host.Child("Voice 2 Fine"), EffectHost::kSource, 100);
    host.Set("Voice 2 Fine", 50);
    host.source->value = 16384;
    // Pushing the pitch up shortens the period; the delay must still be at least one whole sample.
    EXPECT_GE(ResonatorTick(host).delay[1], 1);
    host.source->value = -16384;
    // Pushing it down lengthens the period, which has to stay within one second at 48 kHz.
    EXPECT_LE(ResonatorTick(host).delay[1], 48000);
}

TEST(EffectResonatorTest, StoredFormRecallAndBadInput)
{
    EffectHost host(EffectResonator::kType);
    // The three settings differ from their defaults, so a field lost on the way would show after
    // the round trip.
    host.Set("Control Mode", ResonatorControlModulation);
    host.Set("Voice 2 Fine", -37);
    host.Set("LFO|Frequency", 2500);
    const TavuProtocolMessage::Effect message =
        EffectWordCheck::ExpectStoreRecallRoundTrip(host, EffectResonator::kType);
    ASSERT_TRUE(message.has_resonator_effect());
    const auto& stored = message.resonator_effect();
    EXPECT_EQ(stored.control_mode().value(), TavuProtocolMessage::ResonatorEffect::CONTROL_MODE_DMOD);
    // Voice 1's pitch was not touched, so this shows that defaults are stored too.
    EXPECT_EQ(stored.voice_1().pitch_midi().value(), 91);
    EXPECT_FLOAT_EQ(stored.voice_2().fine_cents().value(), -37.0f);
    EXPECT_FLOAT_EQ(stored.voice_1().pan().value(), -100.0f);
    EXPECT_TRUE(stored.has_effect_own_lfo());
    const std::string text = EffectWordCheck::DecodeStoredEffect(*host.effect);
    EXPECT_NE(text.find("resonator_effect {"), std::string::npos) << text;
    EXPECT_NE(text.find("voice_2 {"), std::string::npos) << text;

    // A recalled mode changes the enabled set through the value change.
    EffectHost other(EffectResonator::kType);
    EffectStorageUtil::RecallEffect(*other.effect, message);
    // This is the check that proves the switch: a new effect is in LFO mode, where the modulation
    // value is disabled. Voice 1's resonance is disabled in both modes.
    EXPECT_TRUE(other.Child("Modulation Value").IsEnabled());
    EXPECT_FALSE(other.Child("Voice 1 Resonance").IsEnabled());

    // One past the last mode, one below the first and one far outside. The effect was just
    // recalled in Modulation mode, so the first pass shows that an unknown mode falls back to
    // Manual instead of keeping the old one.
    for (int mode : {3, -1, 77})
    {
        TavuProtocolMessage::Effect bad = message;
        bad.mutable_resonator_effect()->mutable_control_mode()->set_value(mode);
        EffectStorageUtil::RecallEffect(*other.effect, bad);
        EXPECT_EQ(other.Child("Control Mode").GetInt(), ResonatorControlManual) << mode;
    }
    TavuProtocolMessage::Effect bad;
    auto* resonator = bad.mutable_resonator_effect();
    resonator->mutable_trim_db()->set_value(std::numeric_limits<float>::quiet_NaN());
    resonator->mutable_mod_depth_percent()->set_value(1e30f);
    resonator->mutable_voice_1()->mutable_fine_cents()->set_value(-std::numeric_limits<float>::infinity());
    EffectStorageUtil::RecallEffect(*other.effect, bad);
    // For NaN the test asks for a trim within its range, without fixing which value.
    const int trim = other.Child("Input Trim").GetInt();
    EXPECT_GE(trim, -850);
    EXPECT_LE(trim, 0);
    // Out-of-range numbers clip to the nearer end: 1e30 to 100, and minus infinity to -50 for the
    // fine.
    EXPECT_EQ(other.Child("Modulation Depth").GetInt(), 100);
    EXPECT_EQ(other.Child("Voice 1 Fine").GetInt(), -50);
    // The missing voice recalls as an empty one: its pitch clipped up to C0.
    EXPECT_EQ(other.Child("Voice 2 Pitch").GetInt(), 12);
    // Zero is the empty field's value, not voice 2's default pan of 100.
    EXPECT_EQ(other.Child("Voice 2 Pan").GetInt(), 0);
}

TEST(EffectGoldenTest, Resonator)
{
    using namespace EffectGolden;
    // The control mode is left out because the steps below set it explicitly, and the LFO because
    // LfoSteps supplies its steps.
    const std::vector<const char*> all = {
        "Wet/Dry",       "Input Trim",    "LFO/Mod Invert",    "Modulation Value",     "Modulation Depth",
        "Voice 1 Pitch", "Voice 1 Fine",  "Voice 1 Resonance", "Voice 1 High Damping", "Voice 1 Level",
        "Voice 1 Pan",   "Voice 2 Pitch", "Voice 2 Fine",      "Voice 2 Resonance",    "Voice 2 High Damping",
        "Voice 2 Level", "Voice 2 Pan"};
    std::vector<Step> steps = {{"defaults", [](EffectHost&) {}}};
    for (int mode : {ResonatorControlManual, ResonatorControlModulation, ResonatorControlLfo})
        steps.push_back({"Control Mode", [mode](EffectHost& h) { h.Set("Control Mode", mode); }});
    steps.push_back({"LFO/Mod Invert on", [](EffectHost& h) { h.Set("LFO/Mod Invert", 1); }});
    // The ends of the range, their neighbours and some notes between. 131 - pitch mirrors the
    // range onto itself, 12 to 119 and 119 to 12, so the two voices sweep in opposite directions
    // and both stay valid.
    for (int pitch : {12, 13, 45, 69, 100, 118, 119})
        steps.push_back({"pitches", [pitch](EffectHost& h)
                         {
                             h.Set("Voice 1 Pitch", pitch);
                             h.Set("Voice 2 Pitch", 131 - pitch);
                         }});
    // Both ends and the smallest steps around zero, with opposite signs on the two voices.
    for (int fine : {-50, -1, 1, 50})
        steps.push_back({"fines", [fine](EffectHost& h)
                         {
                             h.Set("Voice 1 Fine", fine);
                             h.Set("Voice 2 Fine", -fine);
                         }});
    // Both voices get the same pan, so the recorded words show the mirrored formulas side by side.
    for (int pan : {-100, -1, 0, 1, 100})
        steps.push_back({"pans", [pan](EffectHost& h)
                         {
                             h.Set("Voice 1 Pan", pan);
                             h.Set("Voice 2 Pan", pan);
                         }});
    // -850 is the bottom of the gain ranges and converts to a word of 0, for the trim as well as
    // the levels.
    steps.push_back({"levels at -Inf", [](EffectHost& h)
                     {
                         h.Set("Voice 1 Level", -850);
                         h.Set("Voice 2 Level", -850);
                         h.Set("Input Trim", -850);
                     }});
    steps.push_back(Ends("all at the top, routed down", all, true));
    steps.push_back(Ends("all at the bottom, routed up", all, false));
    CompareWithGolden("Resonator", RunScenario(EffectResonator::kType, With(steps, LfoSteps(false))));
}
} // namespace EffectResonatorTestImpl
} // namespace Quorvane
