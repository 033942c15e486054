/*
 * Checks the block the wah writes, its enablement, its pedal rule and its stored form. The tests
 * share one pattern: build a host for the wah's type number, set parameters by their displayed
 * names, tick, and read the block as bytes or fields. Expected words come from constants, from
 * formulas evaluated in Python, or from a golden recording. A host keeps its parameter values,
 * routes, source value and pedal state from step to step, so the order of steps within a test
 * matters.
 */
#include <gtest/gtest.h>

#include "SubRate/Fx/JexWah/EffectJexWah.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

#include <cstring>
#include <limits>
#include <string>

namespace Quorvane
{
namespace EffectJexWahTestImpl
{
using EffectTest::EffectHost;
using JexWahBlock = JexWahAudioRateParams;

// These repeat the effect's own numbers on purpose, so a change to a coefficient there fails here.
// The spans are positive and are subtracted: 2129172035 - 146464323 = 1982707712 is the open word
// at 100.
constexpr int32_t kOpenAtZero = 2129172035;
constexpr int32_t kOpenSpan = 146464323;
constexpr int32_t kClosedAtZero = 2145851161;
constexpr int32_t kClosedSpan = 2972185;

EffectJexWah& JexWah(EffectHost& host)
{
    // The cast is unchecked, so the host must have been built with EffectJexWah::kType.
    return static_cast<EffectJexWah&>(*host.effect);
}

// The knob's normalised value doubled into Q31.
int32_t DoubledKnob(EffectHost& host, const char* name)
{
    // Widening first keeps the doubling from overflowing, but a full knob gives 2^31, which
    // int32_t cannot hold. Use this for knobs below the top; the tests spell out 0x7FFFFFFF for
    // 100.
    return static_cast<int32_t>(2 * int64_t{host.Child(name).GetValueNormalizedQ30()});
}

TEST(EffectJexWahTest, AlgorithmChildrenDefaultsAndWrittenBytes)
{
    EffectHost host(EffectJexWah::kType);
    // The first three children are not in the wah's own rows; the other nine follow in the order
    // of kRows, so moving a row changes this list.
    EffectWordCheck::ExpectAlgorithmAndChildren(
        host, "JEX Wah", Cost(10000, 8000), 32,
        {"I/O Meters", "Enable", "Wet/Dry", "Type", "Open Frequency", "Closed Frequency", "Mode", "Manual",
         "Manual Modulation Mode", "Auto Sensitivity", "Auto Attack", "Auto Polarity"});
    // "Manual Modulation Mode" is the one entry here that takes no routes.
    struct Descriptor
    {
        const char* child;
        const char* name;
        bool modulatable;
    } const descriptors[] = {
        {"Type", "JEX Wah Type", true},
        {"Open Frequency", "EP Effect Knob", true},
        {"Mode", "JEX Wah Mode", true},
        {"Manual", "Expression", true},
        {"Manual Modulation Mode", "Expression Modulation Mode", false},
        {"Auto Attack", "EP Effect Knob", true},
        {"Auto Polarity", "JEX Wah Auto Polarity", true},
    };
    for (const Descriptor& d : descriptors)
    {
        EXPECT_STREQ(host.Child(d.child).GetParameterDescriptor()->GetName(), d.name);
        EXPECT_EQ(host.Child(d.child).GetParameterDescriptor()->CanModulate(), d.modulatable) << d.child;
    }
    EXPECT_EQ(host.Child("Type").GetParameterDescriptor()->ConvertValueToText(ParameterValue(0)), "R539");
    EXPECT_EQ(host.Child("Auto Polarity").GetParameterDescriptor()->ConvertValueToText(ParameterValue(1)),
              "Down");

    // Full wet, no dry: every byte but 11 changes from the fill.
    EXPECT_EQ(EffectWordCheck::BytesWrittenOverPoison(host), EffectWordCheck::ByteRange(0, 31, {11}));
    const JexWahBlock& p = *reinterpret_cast<const JexWahBlock*>(host.record.block);
    // Byte 11 still holds the fill pattern, which shows that the effect leaves the padding alone.
    EXPECT_EQ(p.unwritten11, 0xA5);
    EXPECT_EQ(p.wetGain, 0x7FFFFFFF);
    EXPECT_EQ(p.dryGain, 0);
    // The three switch defaults are "R540", "Auto" and "Up".
    EXPECT_EQ(p.pedalType, 1);
    EXPECT_EQ(p.mode, 1);
    EXPECT_EQ(p.autoPolarity, 0);

    // The normalised values are read back from the host, so the comparison tests the conversions
    // alone and not how a knob is scaled. Their order here is the index order used in the Python
    // text.
    const std::vector<int64_t> n = {host.Child("Open Frequency").GetValueNormalizedQ30(),
                                    host.Child("Closed Frequency").GetValueNormalizedQ30(),
                                    host.Child("Manual").GetValueNormalizedQ30(),
                                    host.Child("Auto Sensitivity").GetValueNormalizedQ30(),
                                    host.Child("Auto Attack").GetValueNormalizedQ30()};
    // Python's shift rounds negative numbers down just as the C++ one does, and the f32 calls
    // round after each float step as the effect's arithmetic does. The two min calls cap a full
    // knob, where doubling 2^30 would give 2^31. The lines print in the order in which the results
    // are compared.
    const std::vector<int64_t> reference = EffectWordCheck::PythonWords(
        "n = [" + std::to_string(n[0]) + ", " + std::to_string(n[1]) + ", " + std::to_string(n[2]) + ", " +
        std::to_string(n[3]) + ", " + std::to_string(n[4]) +
        "]\n"
        "print(2129172035 + ((n[0] * -146464323) >> 30))\n"
        "print(2145851161 + ((n[1] * -2972185) >> 30))\n"
        "print(min(2 * n[2], 0x7FFFFFFF))\n"
        "print(min(2 * n[3], 0x7FFFFFFF))\n"
        "x = f32(f32(n[4]) / 1073741824.0); rest = f32(1.0 - x)\n"
        "print(trunc_sat(f32(3088128.0 + f32(f32(1.0 - f32(rest * rest)) * -3011072.0))))\n");
    // Stops the test before a short result could be indexed past its end.
    ASSERT_EQ(reference.size(), 5u);
    EXPECT_EQ(p.openFrequency, reference[0]);
    EXPECT_EQ(p.closedFrequency, reference[1]);
    EXPECT_EQ(p.pedalPosition, reference[2]);
    EXPECT_EQ(p.autoSensitivity, reference[3]);
    EXPECT_EQ(p.autoAttack, reference[4]);
}

TEST(EffectJexWahTest, WordsOfTheKnobs)
{
    EffectHost host(EffectJexWah::kType);
    // All fields are written in either mode.
    for (int mode : {1, 0})
    {
        host.Set("Mode", mode);
        // Each case is a parameter, the value to set, the byte offset of its word and the word
        // expected. Only the ends of each knob are checked, where the results are exact.
        EffectWordCheck::ExpectWordsOfCases(host, {{"Open Frequency", 0, 12, kOpenAtZero},
                                                   {"Open Frequency", 100, 12, kOpenAtZero - kOpenSpan},
                                                   {"Closed Frequency", 0, 16, kClosedAtZero},
                                                   {"Closed Frequency", 100, 16, kClosedAtZero - kClosedSpan},
                                                   {"Manual", 100, 20, 0x7FFFFFFF},
                                                   {"Manual", 0, 20, 0},
                                                   {"Auto Sensitivity", 100, 24, 0x7FFFFFFF},
                                                   {"Auto Sensitivity", 0, 24, 0},
                                                   {"Auto Attack", 0, 28, 3088128},
                                                   {"Auto Attack", 100, 28, 3088128 - 3011072}});
    }
    // The loop leaves "Mode" at 0, and with no route on "Manual" the pedal simply follows the
    // knob.
    host.Set("Manual", 50);
    EXPECT_EQ(host.TickAs<JexWahBlock>().pedalPosition, DoubledKnob(host, "Manual"));
    host.Set("Auto Sensitivity", 18);
    EXPECT_EQ(host.TickAs<JexWahBlock>().autoSensitivity, DoubledKnob(host, "Auto Sensitivity"));
    // Steepest near 0: the first tenth of the knob covers a fifth of the span.
    host.Set("Auto Attack", 10);
    // At 10 the remaining travel is 0.9, so 1 - 0.81 = 0.19 of the span is gone and the rate is
    // about 2516024. That lies between the bounds 2586283 and 2335360, while a straight line would
    // give about 2787021 and fail the first check.
    const int32_t attack10 = host.TickAs<JexWahBlock>().autoAttack;
    EXPECT_LT(attack10, 3088128 - 3011072 / 6);
    EXPECT_GT(attack10, 3088128 - 3011072 / 4);
}

TEST(EffectJexWahTest, SwitchBytesFollowTheirParametersAndModeOnlyByteNine)
{
    EffectHost host(EffectJexWah::kType);
    struct Case
    {
        const char* name;
        int offset;
    } const switches[] = {{"Type", 8}, {"Mode", 9}, {"Auto Polarity", 10}};
    for (const Case& c : switches)
    {
        for (int value : {0, 1})
        {
            // Setting both values in turn shows that the byte really moves, whatever the default
            // was.
            host.Set(c.name, value);
            EXPECT_EQ(host.Tick()[c.offset], value) << c.name;
        }
    }

    // "Mode" changes byte 9 and nothing else of the block.
    uint8_t before[32];
    // The bytes are copied because Tick hands back a pointer to a block that the next tick may
    // rewrite. The loop above left "Mode" at 1, so the step to 0 is a real change.
    std::memcpy(before, host.Tick(), sizeof before);
    host.Set("Mode", 0);
    const uint8_t* after = host.Tick();
    for (int b = 0; b < 32; ++b)
        EXPECT_EQ(after[b], b == 9 ? 0 : before[b]) << "byte " << b;

    // A routed switch rounds its modulated value and stays in its list.
    host.Set("Type", 0);
    // The route has full depth, so a source of 16384 moves the switch by its whole range of one
    // step.
    ModulationTest::AddRoute(host.Child("Type"), EffectHost::kSource, 100);
    struct Routed
    {
        int source;
        int byte;
    } const routed[] = {{16384, 1}, {0, 0}, {-16384, 0}, {6000, 0}, {10000, 1}};
    // With the switch at 0, 6000 / 16384 is about 0.37 and rounds to 0, while 10000 / 16384 is
    // about 0.61 and rounds to 1. The source at -16384 would give -1 and is held at 0.
    for (const Routed& r : routed)
    {
        host.source->value = r.source;
        EXPECT_EQ(host.Tick()[8], r.byte) << r.source;
    }
}

TEST(EffectJexWahTest, EnablementFollowsThePlainMode)
{
    EffectHost host(EffectJexWah::kType);
    // Takes the mode as a flag and checks every parameter of the wah: five swap with the mode, and
    // the four in the last loop must stay enabled in both.
    auto expectEnabled = [&](bool manual)
    {
        EXPECT_EQ(host.Child("Manual").IsEnabled(), manual);
        EXPECT_EQ(host.Child("Manual Modulation Mode").IsEnabled(), manual);
        for (const char* name : {"Auto Sensitivity", "Auto Attack", "Auto Polarity"})
            EXPECT_EQ(host.Child(name).IsEnabled(), !manual) << name;
        for (const char* name : {"Type", "Open Frequency", "Closed Frequency", "Mode"})
            EXPECT_TRUE(host.Child(name).IsEnabled()) << name;
    };
    expectEnabled(false); // "Auto" from construction on
    host.Set("Mode", 0);
    expectEnabled(true);
    // A route moving "Mode" changes byte 9 but not the enablement.
    ModulationTest::AddRoute(host.Child("Mode"), EffectHost::kSource, 100);
    // The plain value is still 0 here; only the route lifts the written byte to 1.
    host.source->value = 16384;
    EXPECT_EQ(host.Tick()[9], 1);
    expectEnabled(true);
    // Setting the plain value is what swaps the two groups back.
    host.Set("Mode", 1);
    expectEnabled(false);
}

TEST(EffectJexWahTest, TheLastMoverDrivesThePedalInOverwrite)
{
    EffectHost host(EffectJexWah::kType);
    host.Set("Mode", 0);
    host.Set("Manual", 30);
    // Read after the knob is set, since the helper returns the knob's current value and later
    // moves would change it.
    const int32_t knob30 = DoubledKnob(host, "Manual");
    EXPECT_EQ(host.TickAs<JexWahBlock>().pedalPosition, knob30);

    ModulationTest::AddRoute(host.Child("Manual"), EffectHost::kSource, 100);
    host.source->value = 16384;
    // The route replaces the knob rather than adding to it, and its full value is capped at the
    // top of Q31.
    EXPECT_EQ(host.TickAs<JexWahBlock>().pedalPosition, 0x7FFFFFFF);
    // The route holds still: the knob's change wins, and keeps winning.
    host.Set("Manual", 20);
    const int32_t knob20 = DoubledKnob(host, "Manual");
    EXPECT_EQ(host.TickAs<JexWahBlock>().pedalPosition, knob20);
    // The second tick matters: a route that has not moved since must not take the pedal back.
    EXPECT_EQ(host.TickAs<JexWahBlock>().pedalPosition, knob20);
    host.source->value = 8192;
    // 8192 is half of 16384, so the moving route takes over again at half of full scale, 2^30.
    EXPECT_EQ(host.TickAs<JexWahBlock>().pedalPosition, 0x40000000);

    // Enabling clears the pedal state: the rule decides afresh, from the
    // knob while no route is valid, else from the routes.
    host.Set("Manual", 20);
    // Knob and source are set to the values they already have, so the only movement before the
    // next tick is the knob's step to 30.
    host.source->value = 8192;
    host.Set("Manual", 30);
    EXPECT_EQ(host.TickAs<JexWahBlock>().pedalPosition, knob30);
    // Proves that there is some state to clear, as the zeros checked below would otherwise mean
    // little.
    EXPECT_NE(JexWah(host).GetPedal().GetState().output, 0);
    host.effect->DoEnable();
    // This refers to the pedal's live state, so it has to be examined before the next tick fills
    // it again.
    const ExpressionModulationSubRateParams& state = JexWah(host).GetPedal().GetState();
    EXPECT_EQ(state.lastValue, 0);
    EXPECT_FALSE(state.lastValid);
    EXPECT_EQ(state.lastModulation, 0);
    EXPECT_EQ(state.output, 0);
    // The knob was the last to move, yet with its memory cleared the pedal takes the valid route's
    // half-scale value.
    EXPECT_EQ(host.TickAs<JexWahBlock>().pedalPosition, 0x40000000);
    host.Set("Manual", 20);
    EXPECT_EQ(host.TickAs<JexWahBlock>().pedalPosition, knob20);

    // "Add": knob plus route; "Multiply": knob times the route.
    host.Set("Manual Modulation Mode", 0);
    // A resting source adds nothing to the knob, and a full one pushes the sum past the top, where
    // it is capped.
    host.source->value = 0;
    EXPECT_EQ(host.TickAs<JexWahBlock>().pedalPosition, knob20);
    host.source->value = 16384;
    EXPECT_EQ(host.TickAs<JexWahBlock>().pedalPosition, 0x7FFFFFFF);
    host.Set("Manual Modulation Mode", 1);
    // The source is still at 16384, which multiplies the knob by one; at 0 it silences the pedal
    // whatever the knob says.
    EXPECT_EQ(host.TickAs<JexWahBlock>().pedalPosition, knob20);
    host.source->value = 0;
    EXPECT_EQ(host.TickAs<JexWahBlock>().pedalPosition, 0);
}

TEST(EffectJexWahTest, StoredFormRecallAndBadInput)
{
    EffectHost host(EffectJexWah::kType);
    // Each value set here differs from its row's default, so a field that is not stored or not
    // recalled cannot pass by luck. "Closed Frequency" is left alone to show that a default of 40
    // is stored too.
    host.Set("Type", 0);
    host.Set("Open Frequency", 70);
    host.Set("Mode", 0);
    host.Set("Manual", 55);
    host.Set("Manual Modulation Mode", 1);
    host.Set("Auto Polarity", 1);
    const TavuProtocolMessage::Effect message =
        EffectWordCheck::ExpectStoreRecallRoundTrip(host, EffectJexWah::kType);
    ASSERT_TRUE(message.has_jex_wah_effect());
    const auto& stored = message.jex_wah_effect();
    EXPECT_TRUE(stored.has_common());
    EXPECT_EQ(stored.type().value(), TavuProtocolMessage::JexWahEffect::TYPE_R539);
    EXPECT_FLOAT_EQ(stored.open_frequency().value(), 70.0f);
    EXPECT_FLOAT_EQ(stored.closed_frequency().value(), 40.0f);
    EXPECT_EQ(stored.mode().value(), TavuProtocolMessage::JexWahEffect::MODE_MANUAL);
    EXPECT_FLOAT_EQ(stored.manual().value(), 55.0f);
    // The parameter holds 1 for this mode while the stored number is 2, so the two numberings must
    // not be mixed.
    EXPECT_EQ(stored.manual_modulation_mode().value(),
              TavuProtocolMessage::EXPRESSION_MODULATION_MODE_MULTIPLY);
    EXPECT_EQ(stored.auto_polarity().value(), TavuProtocolMessage::JexWahEffect::AUTO_POLARITY_DOWN);

    const std::string text = EffectWordCheck::DecodeStoredEffect(*host.effect);
    EXPECT_NE(text.find("jex_wah_effect {"), std::string::npos) << text;
    // "Auto Attack" was never set, so finding it shows that untouched parameters are written out
    // as well.
    EXPECT_NE(text.find("auto_attack {"), std::string::npos) << text;
    EXPECT_NE(text.find("manual_modulation_mode {"), std::string::npos) << text;

    // A stored 2 is "Multiply".
    EffectHost other(EffectJexWah::kType);
    EffectStorageUtil::RecallEffect(*other.effect, message);
    EXPECT_EQ(other.Child("Manual Modulation Mode").GetInt(), 1);
    // A new wah starts in "Auto", so these two checks show that recalling "Manual" also refreshes
    // the enablement.
    EXPECT_TRUE(other.Child("Manual").IsEnabled());
    EXPECT_FALSE(other.Child("Auto Attack").IsEnabled());

    // An older sound without the mode: "Overwrite", no routes on it.
    TavuProtocolMessage::Effect old = message;
    // Only this field is removed, which is why "Manual" must still come back as 55.
    old.mutable_jex_wah_effect()->clear_manual_modulation_mode();
    EffectStorageUtil::RecallEffect(*other.effect, old);
    // The effect held 1 from the previous recall, so 2 shows that a missing mode is actively
    // replaced and not just left as it was.
    EXPECT_EQ(other.Child("Manual Modulation Mode").GetInt(), 2);
    EXPECT_EQ(other.Child("Manual Modulation Mode").GetNumChildObjects(), 0);
    EXPECT_EQ(other.Child("Manual").GetInt(), 55);

    TavuProtocolMessage::Effect bad;
    auto* wah = bad.mutable_jex_wah_effect();
    // 7 is outside each of these lists. The float fields below cover not-a-number, a finite value
    // far beyond the integer range, and both infinities.
    wah->mutable_type()->set_value(7);
    wah->mutable_mode()->set_value(7);
    wah->mutable_auto_polarity()->set_value(7);
    wah->mutable_manual_modulation_mode()->set_value(7);
    wah->mutable_open_frequency()->set_value(std::numeric_limits<float>::quiet_NaN());
    wah->mutable_closed_frequency()->set_value(1e30f);
    wah->mutable_manual()->set_value(std::numeric_limits<float>::infinity());
    wah->mutable_auto_attack()->set_value(-std::numeric_limits<float>::infinity());
    EffectStorageUtil::RecallEffect(*other.effect, bad);
    // Before this recall the three held 0, 0 and 1, so the results are the lists' fallbacks and
    // not leftovers.
    EXPECT_EQ(other.Child("Type").GetInt(), 1);
    EXPECT_EQ(other.Child("Mode").GetInt(), 1);
    EXPECT_EQ(other.Child("Auto Polarity").GetInt(), 0);
    // Not-a-number has no natural place on the knob, so the test asks only for a value within its
    // range.
    const int open = other.Child("Open Frequency").GetInt();
    EXPECT_GE(open, 0);
    EXPECT_LE(open, 100);
    EXPECT_EQ(other.Child("Closed Frequency").GetInt(), 100);
    EXPECT_EQ(other.Child("Manual").GetInt(), 100);
    EXPECT_EQ(other.Child("Auto Attack").GetInt(), 0);
    // Likewise, an unknown modulation mode only has to land on one of the three that exist.
    const int mode = other.Child("Manual Modulation Mode").GetInt();
    EXPECT_GE(mode, 0);
    EXPECT_LE(mode, 2);

    // An empty message recalls the message defaults, clipped.
    TavuProtocolMessage::Effect bare;
    // Creates the submessage with no field set. What comes back is zero for each parameter in the
    // loop, so "Open Frequency" is 0 and not its constructor default of 36; the absent modulation
    // mode again becomes 2.
    bare.mutable_jex_wah_effect();
    EffectStorageUtil::RecallEffect(*other.effect, bare);
    for (const char* name : {"Type", "Open Frequency", "Closed Frequency", "Mode", "Manual",
                             "Auto Sensitivity", "Auto Attack", "Auto Polarity"})
        EXPECT_EQ(other.Child(name).GetInt(), 0) << name;
    EXPECT_EQ(other.Child("Manual Modulation Mode").GetInt(), 2);
    EXPECT_TRUE(other.Child("Manual").IsEnabled());
}

TEST(EffectGoldenTest, JexWah)
{
    using namespace EffectGolden;
    // These are the parameters driven to their ends together further down. "Manual Modulation
    // Mode" is left out, as it takes no routes.
    const std::vector<const char*> all = {"Wet/Dry",          "Type",        "Open Frequency",
                                          "Closed Frequency", "Mode",        "Manual",
                                          "Auto Sensitivity", "Auto Attack", "Auto Polarity"};
    // The first step changes nothing, so the recording begins with the defaults.
    std::vector<Step> steps = {{"defaults", [](EffectHost&) {}}};
    for (const char* name : {"Type", "Mode", "Auto Polarity"})
        for (int value : {0, 1})
            steps.push_back({name, [name, value](EffectHost& h) { h.Set(name, value); }});
    steps.push_back({"Manual 60", [](EffectHost& h) { h.Set("Manual", 60); }});
    steps = With(steps, PedalSteps("Manual", 35));
    // The curve is checked near both ends: from 0 to 1 the rate falls by about 59920, but from 99
    // to 100 by only about 301.
    for (int attack : {0, 1, 50, 99, 100})
        steps.push_back({"Auto Attack", [attack](EffectHost& h) { h.Set("Auto Attack", attack); }});
    steps.push_back(Ends("all at the top, routed down", all, true));
    steps.push_back(Ends("all at the bottom, routed up", all, false));
    // Puts the source back to rest after the two steps that push it to its extremes.
    steps.push_back({"source at the middle", [](EffectHost& h) { h.source->value = 0; }});
    steps.push_back(Disabled());
    // The steps are run in the order they were added, so inserting one in the middle shifts the
    // recorded results after it.
    CompareWithGolden("JexWah", RunScenario(EffectJexWah::kType, steps));
}
} // namespace EffectJexWahTestImpl
} // namespace Quorvane
