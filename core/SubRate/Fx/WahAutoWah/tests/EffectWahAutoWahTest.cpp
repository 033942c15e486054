/*
 * Checks the wah through an EffectHost, which builds the effect from its algorithm type, sets
 * children by name and runs ticks whose block is read back as WahBlock. The first tests compare
 * single words with values worked out by hand or by a separate Python calculation. Later ones
 * follow the pedal's memory from tick to tick, the enabled flags per sweep mode, and recall from
 * complete, older, out-of-range and empty messages. The last runs a long scenario against recorded
 * golden data. Within a test the host keeps its state, so the order of the settings matters.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "SubRate/Fx/WahAutoWah/EffectWahAutoWah.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectWahAutoWahTestImpl
{
using EffectTest::EffectHost;
using WahBlock = WahAutoWahAudioRateParams;

// The cast is unchecked, so the host must have been built with EffectWahAutoWah::kType.
EffectWahAutoWah& Wah(EffectHost& host)
{
    return static_cast<EffectWahAutoWah&>(*host.effect);
}

TEST(EffectWahAutoWahTest, AlgorithmChildrenAndDefaults)
{
    EffectHost host(EffectWahAutoWah::kType);
    // The names are in child order: three common children, then the table's rows with "LFO"
    // between "Envelope Shape" and "Frequency Bottom". 92 is the size of the block in bytes.
    EffectWordCheck::ExpectAlgorithmAndChildren(host, "Wah/Auto Wah", Cost(12000, 8000), 92,
                                                {"I/O Meters", "Enable", "Wet/Dry", "Sweep Mode", "Manual",
                                                 "Manual Modulation Mode", "Response", "Envelope Sens",
                                                 "Envelope Shape", "LFO", "Frequency Bottom", "Frequency Top",
                                                 "Resonance", "Low Pass Filter", "Output Level"});
    EXPECT_STREQ(host.Child("Sweep Mode").GetParameterDescriptor()->GetName(), "Wah/AutoWah Sweep Mode");
    EXPECT_FALSE(host.Child("Sweep Mode").GetParameterDescriptor()->CanModulate());
    EXPECT_EQ(host.Child("Manual Modulation Mode").GetInt(), 2);
    // Counted in tenths of a percent, so 1000 is 100.0 %; the LFO's 500 below stands for the 0.5
    // given in the constructor.
    EXPECT_EQ(host.Child("Envelope Sens").GetInt(), 1000);
    EXPECT_EQ(host.Child("LFO|Frequency").GetInt(), 500);

    // Bytes 0 to 7 hold the wet and dry gains; everything after them, the LFO's record included,
    // must be written by a tick.
    const std::vector<int> written = EffectWordCheck::BytesWrittenOverPoison(host);
    for (int b : EffectWordCheck::ByteRange(8, 91))
        EXPECT_NE(std::find(written.begin(), written.end(), b), written.end()) << "byte " << b;
    const WahBlock& p = *reinterpret_cast<const WahBlock*>(host.record.block);
    // Repeats the arithmetic outside C++, rounding to float32 after each step so that the words
    // can match to the last bit. With the default limits of 5 and 35 the bottom word is 2040109440
    // - 124518 = 2039984922 and the range is 0.3 in Q31, 644245120. At response 100 the third word
    // takes 51 * 51 / 200 = 13.005, times 65536, from 0x7FFD0000, and the fourth is 0x7FFFFFFF -
    // 3276800.
    const std::vector<int64_t> reference = EffectWordCheck::PythonWords(
        "b = f32(5.0); t = f32(35.0)\n"
        "d = f32(f32(100.0 - b) / 100.0)\n"
        "print(trunc_sat(f32(d * 2147483648.0)) - trunc_sat(f32(d * 131072.0)))\n"
        "print(trunc_sat(f32(f32(f32(t - b) / 100.0) * 2147483648.0)))\n"
        "above = f32(f32(1638400 / 16384.0) - 49.0)\n"
        "print(0x7FFD0000 - trunc_sat(f32(f32(f32(above * above) / 200.0) * 65536.0)))\n"
        "print(0x7FFFFFFF - 2 * 1638400)\n");
    ASSERT_EQ(reference.size(), 4u);
    EXPECT_EQ(p.sweepBottom, reference[0]);
    EXPECT_EQ(p.envelopeRange, reference[1]);
    EXPECT_EQ(p.envelopeRange, FloatToQ31(0.3f));
    // The default mode is "Auto", so the other two ranges stay at 0.
    EXPECT_EQ(p.pedalRange, 0);
    EXPECT_EQ(p.lfoRange, 0);
    EXPECT_EQ(p.response2, reference[2]);
    EXPECT_EQ(p.response1, reference[3]);
    EXPECT_EQ(p.envelopeSens, 0x7FFFFFFF);
    EXPECT_EQ(p.envelopeShape, 0);
    EXPECT_EQ(p.pedalPosition, 0);
    EXPECT_EQ(p.minusResonance, -Q30ToQ31(host.Child("Resonance").GetValueNormalizedQ30()));
    EXPECT_EQ(p.lowPass, 0x7FFFFFFF);
    EXPECT_EQ(p.level, 0x7FFFFFFF);
    EXPECT_EQ(p.fixed56, 0x20000000);
}

TEST(EffectWahAutoWahTest, SweepRangeFollowsTheSweepModeAndResponseItsKnee)
{
    EffectHost host(EffectWahAutoWah::kType);
    host.Set("Frequency Bottom", 100);
    host.Set("Frequency Top", 0);
    // Top minus bottom is -100 %, exactly -1.0, which Q31 can hold as INT_MIN; +1.0 would have to
    // saturate at 0x7FFFFFFF.
    EXPECT_EQ(host.TickAs<WahBlock>().envelopeRange, INT_MIN);
    // The word shrinks as the bottom frequency rises: (100 - 100) / 100 leaves 0.
    EXPECT_EQ(host.TickAs<WahBlock>().sweepBottom, 0);

    host.Set("Frequency Bottom", 20);
    host.Set("Frequency Top", 70);
    const int32_t range = FloatToQ31(0.5f);
    const int32_t bottom = host.TickAs<WahBlock>().sweepBottom;
    // One row per mode with the range expected in each of the three words. "Auto" comes last
    // because the host starts in it, so each row is a real change of mode.
    struct Case
    {
        int mode;
        int32_t envelope, pedal, lfo;
    } const modes[] = {{1, 0, range, 0}, {2, 0, 0, range}, {0, range, 0, 0}};
    for (const Case& c : modes)
    {
        host.Set("Sweep Mode", c.mode);
        const WahBlock& p = host.TickAs<WahBlock>();
        EXPECT_EQ(p.envelopeRange, c.envelope) << c.mode;
        EXPECT_EQ(p.pedalRange, c.pedal) << c.mode;
        EXPECT_EQ(p.lfoRange, c.lfo) << c.mode;
        // Only the ranges move with the mode; the bottom word is the same in all three.
        EXPECT_EQ(p.sweepBottom, bottom) << c.mode;

        // At response 0 both words sit at their largest values, whichever mode is set.
        host.Set("Response", 0);
        EXPECT_EQ(host.TickAs<WahBlock>().response1, 0x7FFFFFFF) << c.mode;
        EXPECT_EQ(host.TickAs<WahBlock>().response2, 0x7FFD0000) << c.mode;
        // Puts the value back for the next mode and for the steep-line check after the loop.
        host.Set("Response", 100);
    }
    // Outside "Auto" the steep line above the knee, kept to 32 bits.
    const uint32_t a = 100 * 16384;
    host.Set("Sweep Mode", 1);
    // The constant 0x80C7FFFF is above INT_MAX, hence the unsigned arithmetic; after subtracting
    // 20 * 1638400 the result, 0x7ED3FFFF, fits a signed word again.
    EXPECT_EQ(host.TickAs<WahBlock>().response1, static_cast<int32_t>(0x80C7FFFFu - 20u * a));
    // Below the knee the slope is 4 rather than the 2 of "Auto". The two lines meet at 50, where
    // both formulas give 2144206847.
    host.Set("Response", 49);
    EXPECT_EQ(host.TickAs<WahBlock>().response1, 0x7FFFFFFF - 4 * 49 * 16384);

    // Each case is a name, a value, a byte offset in the block and the expected word. Full
    // negative shape gives -0x7FFFFFFF, not INT_MIN. The mode is still "Manual" here, so these
    // words don't depend on "Auto".
    EffectWordCheck::ExpectWordsOfCases(host, {{"Resonance", 100, 44, -0x7FFFFFFF},
                                               {"Resonance", 0, 44, 0},
                                               {"Low Pass Filter", 0, 48, 0},
                                               {"Low Pass Filter", 1, 48, 0x7FFFFFFF},
                                               {"Output Level", -850, 52, 0},
                                               {"Output Level", 0, 52, 0x7FFFFFFF},
                                               {"Envelope Shape", -100, 32, -0x7FFFFFFF},
                                               {"Envelope Sens", 0, 24, 0}});
}

TEST(EffectWahAutoWahTest, PedalPositionStaysWithinTheSweep)
{
    EffectHost host(EffectWahAutoWah::kType);
    host.Set("Sweep Mode", 1);
    host.Set("Manual", 50);
    // With the default limits the frequency is 5 + 30 * 0.5 = 20, within range, so the position
    // passes through unchanged.
    EXPECT_EQ(host.TickAs<WahBlock>().pedalPosition, 0x40000000);
    // Both limits at the top: the limited position would be 0/0.
    host.Set("Frequency Bottom", 100);
    host.Set("Frequency Top", 100);
    EXPECT_EQ(host.TickAs<WahBlock>().pedalPosition, 0);
    // Both limits lower and equal: the frequency stays in range, the pedal counts.
    host.Set("Frequency Bottom", 40);
    host.Set("Frequency Top", 40);
    EXPECT_EQ(host.TickAs<WahBlock>().pedalPosition, 0x40000000);
    host.Set("Frequency Bottom", 50);
    host.Set("Frequency Top", 100);
    host.Set("Manual", 100);
    // The frequency reaches exactly 100, which takes the limiting branch, but (100 - 50) / 50 is
    // still 1.0 and saturates to 0x7FFFFFFF.
    EXPECT_EQ(host.TickAs<WahBlock>().pedalPosition, 0x7FFFFFFF);

    // The function is called directly here to use limits outside 0 to 100. From 10 to -10 the
    // frequency ends at -10, and -10 / -20 gives 0.5.
    EXPECT_EQ(EffectWahAutoWah::PedalPositionWord(10.0f, -10.0f, 1.0f), 0x40000000);
    EXPECT_EQ(EffectWahAutoWah::PedalPositionWord(80.0f, 120.0f, 1.0f), 0x40000000);
    EXPECT_EQ(EffectWahAutoWah::PedalPositionWord(100.0f, 100.0f, 1.0f), 0);
    // A frequency of exactly 0 takes neither branch, so equal limits at the bottom leave the
    // position alone, unlike equal limits at 100.
    EXPECT_EQ(EffectWahAutoWah::PedalPositionWord(0.0f, 0.0f, 0.5f), 0x40000000);
}

TEST(EffectWahAutoWahTest, TheLastMoverDrivesThePedalInOverwrite)
{
    // The default limits of 5 and 35 keep the frequency in range, so the position word shows the
    // pedal's own value throughout this test.
    EffectHost host(EffectWahAutoWah::kType);
    host.Set("Sweep Mode", 1);
    host.Set("Manual", 30);
    // Takes the same path through float as the effect, so the comparison can be exact despite
    // rounding.
    const int32_t knob30 =
        FloatToQ31(static_cast<float>(host.Child("Manual").GetValueNormalizedQ30()) / 1073741824.0f);
    EXPECT_EQ(host.TickAs<WahBlock>().pedalPosition, knob30);

    ModulationTest::AddRoute(host.Child("Manual"), EffectHost::kSource, 100);
    // 16384 is 1.0 in Q14: in "Overwrite" the route alone sets the position, and the knob's 30 is
    // not added.
    host.source->value = 16384;
    EXPECT_EQ(host.TickAs<WahBlock>().pedalPosition, 0x7FFFFFFF);
    // The route holds still: the knob's change wins, and keeps winning.
    host.Set("Manual", 20);
    const int32_t knob20 =
        FloatToQ31(static_cast<float>(host.Child("Manual").GetValueNormalizedQ30()) / 1073741824.0f);
    EXPECT_EQ(host.TickAs<WahBlock>().pedalPosition, knob20);
    // On this second tick neither the knob nor the route has moved, so the earlier winner must be
    // remembered.
    EXPECT_EQ(host.TickAs<WahBlock>().pedalPosition, knob20);
    // Moving the source hands control back to the route: 8192 is 0.5, whatever the knob says.
    host.source->value = 8192;
    EXPECT_EQ(host.TickAs<WahBlock>().pedalPosition, 0x40000000);

    // Enabling clears the pedal state.
    EXPECT_NE(Wah(host).GetPedal().GetState().output, 0);
    host.effect->DoEnable();
    // A reference to the live state, read before another tick can fill it again.
    const ExpressionModulationSubRateParams& state = Wah(host).GetPedal().GetState();
    EXPECT_EQ(state.lastValue, 0);
    EXPECT_FALSE(state.lastValid);
    EXPECT_EQ(state.lastModulation, 0);
    EXPECT_EQ(state.output, 0);

    // "Add": knob plus route; "Multiply": knob times the route.
    host.Set("Manual Modulation Mode", 0);
    host.source->value = 0;
    EXPECT_EQ(host.TickAs<WahBlock>().pedalPosition, knob20);
    host.Set("Manual Modulation Mode", 1);
    host.source->value = 16384;
    EXPECT_EQ(host.TickAs<WahBlock>().pedalPosition, knob20);
    // This tick tells the two modes apart: with the source at 0, "Add" would leave the knob's
    // value, while "Multiply" gives 0.
    host.source->value = 0;
    EXPECT_EQ(host.TickAs<WahBlock>().pedalPosition, 0);
}

TEST(EffectWahAutoWahTest, EnablementFollowsTheSweepMode)
{
    EffectHost host(EffectWahAutoWah::kType);
    auto enabled = [&](const char* name) { return host.Child(name).IsEnabled(); };
    // The host starts in "Auto", so going through 1, 2 and 0 makes every step a change that
    // reaches the handler.
    struct Case
    {
        int mode;
        bool response, envelope, manual, lfo;
    } const cases[] = {
        {1, true, false, true, false}, {2, false, false, false, true}, {0, true, true, false, false}};
    for (const Case& c : cases)
    {
        // As the product's effect section sets it: an internal change.
        host.Set("Sweep Mode", c.mode);
        EXPECT_EQ(enabled("Response"), c.response) << c.mode;
        EXPECT_EQ(enabled("Envelope Sens"), c.envelope) << c.mode;
        EXPECT_EQ(enabled("Envelope Shape"), c.envelope) << c.mode;
        EXPECT_EQ(enabled("Manual"), c.manual) << c.mode;
        EXPECT_EQ(enabled("Manual Modulation Mode"), c.manual) << c.mode;
        EXPECT_EQ(enabled("LFO|Frequency"), c.lfo) << c.mode;
        EXPECT_EQ(enabled("LFO|Waveform"), c.lfo) << c.mode;
        // The sweep limits and the level serve all modes, so they stay enabled throughout.
        EXPECT_TRUE(enabled("Frequency Bottom"));
        EXPECT_TRUE(enabled("Output Level"));
    }
}

TEST(EffectWahAutoWahTest, StoredFormRecallAndBadInput)
{
    EffectHost host(EffectWahAutoWah::kType);
    // Each value differs from its default, so a field lost on the way through the message would
    // show.
    host.Set("Sweep Mode", 2);
    host.Set("Frequency Top", 80);
    host.Set("Envelope Sens", 455);
    host.Set("Manual Modulation Mode", 1);
    host.Set("LFO|Frequency", 1500);
    const TavuProtocolMessage::Effect message =
        EffectWordCheck::ExpectStoreRecallRoundTrip(host, EffectWahAutoWah::kType);
    ASSERT_TRUE(message.has_wah_auto_wah_effect());
    const auto& stored = message.wah_auto_wah_effect();
    EXPECT_EQ(stored.sweep_mode().value(), TavuProtocolMessage::WahAutoWahEffect::SWEEP_MODE_LFO);
    EXPECT_FLOAT_EQ(stored.frequency_top_percent().value(), 80.0f);
    // Stored as a percentage, not as the internal count of tenths: 455 becomes 45.5.
    EXPECT_FLOAT_EQ(stored.envelope_sens_percent().value(), 45.5f);
    EXPECT_EQ(stored.manual_modulation_mode().value(), 2); // "Multiply" is stored as 2
    EXPECT_TRUE(stored.has_effect_own_lfo());

    const std::string text = EffectWordCheck::DecodeStoredEffect(*host.effect);
    EXPECT_NE(text.find("wah_auto_wah_effect {"), std::string::npos) << text;
    EXPECT_NE(text.find("manual_modulation_mode {"), std::string::npos) << text;

    // An older sound without the mode: "Overwrite", its routes gone.
    EffectHost other(EffectWahAutoWah::kType);
    TavuProtocolMessage::Effect old = message;
    old.mutable_wah_auto_wah_effect()->clear_manual_modulation_mode();
    // Moves the mode off its default first, so the "Overwrite" seen below must come from the
    // recall.
    other.Set("Manual Modulation Mode", 0);
    EffectStorageUtil::RecallEffect(*other.effect, old);
    EXPECT_EQ(other.Child("Manual Modulation Mode").GetInt(), 2);
    EXPECT_EQ(other.Child("Manual Modulation Mode").GetNumChildObjects(), 0);
    EXPECT_EQ(other.Child("Sweep Mode").GetInt(), 2);
    // Recalling the mode also updates the enabled flags, without a separate call.
    EXPECT_TRUE(other.Child("LFO|Frequency").IsEnabled());
    EXPECT_EQ(other.Child("LFO|Frequency").GetInt(), 1500);

    TavuProtocolMessage::Effect bad;
    auto* wah = bad.mutable_wah_auto_wah_effect();
    // The table has no entry 7, so this must read as "Auto"; the effect was in "LFO" until now, so
    // a skipped field would show as 2.
    wah->mutable_sweep_mode()->set_value(7);
    wah->mutable_frequency_bottom_percent()->set_value(1e30f);
    wah->mutable_response_percent()->set_value(-std::numeric_limits<float>::infinity());
    wah->mutable_resonance_percent()->set_value(std::numeric_limits<float>::quiet_NaN());
    wah->mutable_output_level_db()->set_value(std::numeric_limits<float>::infinity());
    EffectStorageUtil::RecallEffect(*other.effect, bad);
    EXPECT_EQ(other.Child("Sweep Mode").GetInt(), 0);
    EXPECT_EQ(other.Child("Frequency Bottom").GetInt(), 100);
    EXPECT_EQ(other.Child("Response").GetInt(), 0);
    // For NaN only the range is checked; which value inside it comes out is left open.
    const int resonance = other.Child("Resonance").GetInt();
    EXPECT_GE(resonance, 0);
    EXPECT_LE(resonance, 100);
    EXPECT_EQ(other.Child("Output Level").GetInt(), 0);
    EXPECT_EQ(other.Child("Manual Modulation Mode").GetInt(), 2);

    // An empty message recalls the message defaults, clipped.
    TavuProtocolMessage::Effect bare;
    // The accessor's side effect is the point: it marks the wah submessage as present while
    // leaving it empty.
    bare.mutable_wah_auto_wah_effect();
    EffectStorageUtil::RecallEffect(*other.effect, bare);
    EXPECT_EQ(other.Child("Sweep Mode").GetInt(), 0);
    // An absent field gives the message's 0, not the constructor's default of 35; likewise 0
    // instead of 1000 and 1 for the two below.
    EXPECT_EQ(other.Child("Frequency Top").GetInt(), 0);
    EXPECT_EQ(other.Child("Envelope Sens").GetInt(), 0);
    EXPECT_EQ(other.Child("Low Pass Filter").GetInt(), 0);
    EXPECT_EQ(other.Child("Manual Modulation Mode").GetInt(), 2);
}

TEST(EffectGoldenTest, WahAutoWah)
{
    using namespace EffectGolden;
    // The parameters that the two Ends steps drive to their limits; the sweep mode and the manual
    // modulation mode are left out.
    const std::vector<const char*> all = {
        "Wet/Dry",          "Manual",        "Response",  "Envelope Sens",   "Envelope Shape",
        "Frequency Bottom", "Frequency Top", "Resonance", "Low Pass Filter", "Output Level"};
    std::vector<Step> steps = {{"defaults", [](EffectHost&) {}}};
    for (int mode : {1, 2, 0})
        steps.push_back({"Sweep Mode", [mode](EffectHost& h) { h.Set("Sweep Mode", mode); }});
    // The loop above ends in "Auto", so the pedal steps need "Manual" set again first.
    steps.push_back({"Sweep Mode Manual, Manual 60", [](EffectHost& h)
                     {
                         h.Set("Sweep Mode", 1);
                         h.Set("Manual", 60);
                     }});
    steps = With(steps, PedalSteps("Manual", 35));
    steps.push_back({"Bottom 100, Top 0", [](EffectHost& h)
                     {
                         h.Set("Frequency Bottom", 100);
                         h.Set("Frequency Top", 0);
                     }});
    // Sets the top only: it relies on the step before having left the bottom at 100.
    steps.push_back({"Bottom = Top = 100", [](EffectHost& h) { h.Set("Frequency Top", 100); }});
    // Covers both ends and the values on either side of the knee at 50.
    for (int response : {0, 49, 50, 51, 100})
        steps.push_back({"Response", [response](EffectHost& h) { h.Set("Response", response); }});
    steps.push_back(Ends("all at the top, routed down", all, true));
    steps.push_back(Ends("all at the bottom, routed up", all, false));
    // Comes last because the LFO steps added below need this mode.
    steps.push_back({"Sweep Mode LFO", [](EffectHost& h) { h.Set("Sweep Mode", 2); }});
    CompareWithGolden("WahAutoWah", RunScenario(EffectWahAutoWah::kType, With(steps, LfoSteps(false))));
}
} // namespace EffectWahAutoWahTestImpl
} // namespace Quorvane
