/*
 * Checks the harmonic chorus through a test host that holds one effect, sets parameters by name,
 * ticks it and reads the block back. The cases cover the child list and defaults, the words at the
 * ends of the parameter ranges, the link between the feedback's sign and the high band, storage
 * with missing fields, and a comparison with golden records. The numbers given to Word and in the
 * case table are byte offsets into the block, so they rely on the layout asserted in the header.
 */
#include <gtest/gtest.h>

#include "SubRate/Fx/HarmonicChorus/EffectHarmonicChorus.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectHarmonicChorusTestImpl
{
using EffectTest::EffectHost;
using namespace EffectWordCheck;

TEST(EffectHarmonicChorusTest, AlgorithmChildrenAndDefaults)
{
    EffectHost host(EffectHarmonicChorus::kType);
    ExpectAlgorithmAndChildren(host, "Harmonic Chorus", Cost(20000, 10000), 84,
                               {"I/O Meters", "Enable", "Wet/Dry", "Pre Delay", "Depth", "Feedback",
                                "High Damping", "High/Low Split Point", "Low Level", "High Level", "LFO"});
    EXPECT_EQ(
        static_cast<const EffectHarmonicChorus::Algorithm*>(host.effect->GetEffectAlgorithm())->GetRow().law,
        EffectBase::WetDryLaw::Linear);
    EXPECT_EQ(host.Child("Wet/Dry").GetInt(), 100);
    EXPECT_EQ(host.Child("LFO|Phase R").GetInt(), 80);
    EXPECT_STREQ(host.Child("Pre Delay").GetParameterDescriptor()->GetName(),
                 "HarmonicChorus Pre Delay Time");
    const auto& p = host.TickAs<HarmonicChorusAudioRateParams>();
    EXPECT_EQ(p.fixedGain, 0x7FFFFFFF);
    // The default of 100 is 10 ms, which is 480 samples at 48 kHz, plus one.
    EXPECT_EQ(p.delay, 481);
    // The depth conversion is not linear: 50 gives 102 here, while 100 gives 480 in the next test.
    EXPECT_EQ(p.depth, 102);
    EXPECT_EQ(p.split, static_cast<int32_t>(0x99A1C100u));
    EXPECT_EQ(p.feedback, 0);
    EXPECT_EQ(p.highDamping, 0);
    // The default feedback is 0, which counts as positive, so both words carry the same sign.
    EXPECT_EQ(p.highLevel, p.highLevelSign);
    // The phase word is a Q31 fraction of a half turn: 80 degrees is 80/180, about 0.444 of 2^31.
    EXPECT_NEAR(p.lfo.phaseRight / 2147483648.0, 80.0 / 180.0, 1e-6);
    EXPECT_EQ(p.lfo.phaseLeft, 0);
    // Every byte of the block is written on every tick.
    EXPECT_EQ(BytesWrittenOverPoison(host).size(), 84u);
    EXPECT_EQ(host.Word(8), 0x7FFFFFFF);
}

TEST(EffectHarmonicChorusTest, SplitDelayDepthAndLevels)
{
    EffectHost host(EffectHarmonicChorus::kType);
    // Each case holds a parameter name, its integer value, a byte offset and the word expected
    // there. Pre Delay 500 is 50 ms, or 2400 samples plus one. Feedback is symmetric, so -100
    // gives -0x7FFFFFFF and not INT32_MIN.
    ExpectWordsOfCases(host, {{"High/Low Split Point", 15000, 24, static_cast<int32_t>(0xFED23328u)},
                              {"High/Low Split Point", 40, 24, static_cast<int32_t>(0x80AB2000u)},
                              {"Pre Delay", 500, 12, 2401},
                              {"Pre Delay", 0, 12, 1},
                              {"Depth", 100, 40, 480},
                              {"Depth", 0, 40, 0},
                              {"High Damping", 100, 20, 0x7FFFFFFF},
                              {"Feedback", 100, 16, 0x7FFFFFFF},
                              {"Feedback", -100, 16, -0x7FFFFFFF},
                              {"Low Level", 0, 28, 0x00800000},
                              {"Low Level", -850, 28, 0},
                              {"High Level", 0, 32, 0x00800000},
                              {"High Level", -850, 32, 0}});
    // The direct call, with 1700 Hz shifted into Q14, must give the same word as a tick at the
    // default split.
    EXPECT_EQ(EffectHarmonicChorus::SplitWord(1700 << 14), static_cast<int32_t>(0x99A1C100u));
}

TEST(EffectHarmonicChorusTest, TheHighBandFollowsTheSignOfTheModulatedFeedback)
{
    EffectHost host(EffectHarmonicChorus::kType);
    host.Set("High Level", 0);
    // Feedback itself stays at 0, so the route alone decides the sign: with a negative amount, a
    // positive source pulls the feedback below zero and a negative one lifts it.
    ModulationTest::AddRoute(host.Child("Feedback"), EffectHost::kSource, -50);
    const struct
    {
        int source;
        int32_t sign;
    } cases[] = {{0, 1}, {16384, -1}, {-16384, 1}};
    for (const auto& c : cases)
    {
        host.source->value = c.source;
        host.Tick();
        EXPECT_EQ(host.Word(32), 0x00800000) << c.source;
        EXPECT_EQ(host.Word(36), c.sign * 0x00800000) << c.source;
        // Ties the feedback word to the high band: both have to turn negative in the same tick.
        EXPECT_EQ(host.Word(16) < 0, c.sign < 0) << c.source;
    }
}

TEST(EffectHarmonicChorusTest, StoredFormAndAbsentFields)
{
    EffectHost host(EffectHarmonicChorus::kType);
    host.Set("Feedback", -40);
    host.Set("High/Low Split Point", 4000);
    host.Set("LFO|Frequency", 2500);
    const TavuProtocolMessage::Effect message = ExpectStoreRecallRoundTrip(host, EffectHarmonicChorus::kType);
    EXPECT_EQ(TavuProtocolMessage::Effect::descriptor()->FindFieldByName("harmonic_chorus_effect")->number(),
              42);
    const auto& stored = message.harmonic_chorus_effect();
    // Pre Delay and Low Level were left at their defaults, so 100 and -20 show up here as 0.01 s
    // and -2 dB.
    EXPECT_FLOAT_EQ(stored.delay_time_sec().value(), 0.01f);
    EXPECT_FLOAT_EQ(stored.feedback_percent().value(), -40.0f);
    EXPECT_FLOAT_EQ(stored.high_low_split_hz().value(), 4000.0f);
    EXPECT_FLOAT_EQ(stored.low_level_db().value(), -2.0f);
    EXPECT_TRUE(stored.has_effect_own_lfo());
    // The host still carries the -40, 4000 and 2500 set above, so the checks below show that a
    // missing field is read as 0 and clipped to its range. It is neither kept nor reset to its
    // default: Low Level ends at 0 dB, not at -2 dB.
    TavuProtocolMessage::HarmonicChorusEffect bare;
    bare.mutable_common();
    ASSERT_TRUE(host.effect->RecallEffectMessage(bare));
    EXPECT_EQ(host.Child("Pre Delay").GetInt(), 0);
    EXPECT_EQ(host.Child("Feedback").GetInt(), 0);
    EXPECT_EQ(host.Child("High/Low Split Point").GetInt(), 40) << "0 Hz clips to 40 Hz";
    EXPECT_EQ(host.Child("Low Level").GetInt(), 0) << "0 dB";
    EXPECT_NE(host.Child("LFO|Frequency").GetInt(), 2500) << "the LFO from its default message";
}

TEST(EffectHarmonicChorusTest, GoldenSlotRecords)
{
    using namespace EffectGolden;
    // The LFO is not in this list; its steps are appended by LfoSteps below. A new parameter must
    // be added here to be taken to both ends.
    const std::vector<const char*> all = {"Wet/Dry",   "Pre Delay",    "Depth",
                                          "Feedback",  "High Damping", "High/Low Split Point",
                                          "Low Level", "High Level"};
    const std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        {"Feedback -50, split 15000 Hz",
         [](EffectHost& h)
         {
             // A negative feedback makes highLevelSign differ from highLevel, which the defaults
             // do not.
             h.Set("Feedback", -50);
             h.Set("High/Low Split Point", 15000);
         }},
        Ends("all at the top, routed down", all, true),
        Ends("all at the bottom, routed up", all, false),
    };
    CompareWithGolden("HarmonicChorus", RunScenario(EffectHarmonicChorus::kType, With(steps, LfoSteps())));
}
} // namespace EffectHarmonicChorusTestImpl
} // namespace Quorvane
