/*
 * Runs the flanger in a test host and checks the words of its audio-rate block. The tests set
 * parameters or the source value, tick the host and then read words by byte offset or through the
 * block's struct. Settings stay in force within a test, so later checks build on earlier ones and
 * their order matters. The last test compares a long scenario with golden records instead of
 * single words.
 */
#include <gtest/gtest.h>

#include "SubRate/Fx/Flanger/EffectFlanger.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectSweepGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectFlangerTestImpl
{
using EffectTest::EffectHost;
using namespace EffectWordCheck;

TEST(EffectFlangerTest, AlgorithmChildrenAndPlainWords)
{
    EffectHost host(EffectFlanger::kType);
    // The names are in child order, with the LFO between "Sweep Mode" and the envelope parameters.
    ExpectAlgorithmAndChildren(
        host, "Flanger", Cost(14000, 6000), 140,
        {"I/O Meters", "Enable", "Wet/Dry", "Delay Time", "Depth", "Feedback", "High Damping", "Sweep Mode",
         "LFO", "EG Trigger Source", "EG Trigger Threshold", "EG Attack", "EG Decay", "Modulation Value",
         "Left Delay Bottom", "Left Delay Top", "Right Delay Bottom", "Right Delay Top"});
    EXPECT_EQ(static_cast<const EffectFlanger::Algorithm*>(host.effect->GetEffectAlgorithm())->GetRow().law,
              EffectBase::WetDryLaw::ConstantPower);
    EXPECT_EQ(host.Child("Wet/Dry").GetInt(), -50);
    EXPECT_EQ(host.Child("Feedback").GetInt(), -50);
    EXPECT_EQ(host.Child("Left Delay Top").GetInt(), 80);
    host.Tick();
    // The default delay of 0 gives 0 samples plus one; the default depth of 50 gives the 102
    // below.
    EXPECT_EQ(host.Word(8), 1);
    EXPECT_EQ(host.Word(12), 102);
    EXPECT_EQ(host.Word(24), 0x7FFFFFFF);
    // Each case is a parameter, its value, the byte offset and the expected word. Feedback is
    // symmetric: -100 gives -0x7FFFFFFF, not the lowest int32_t.
    ExpectWordsOfCases(host, {{"Delay Time", 500, 8, 2401},
                              {"Delay Time", 0, 8, 1},
                              {"Depth", 100, 12, 480},
                              {"Depth", 0, 12, 0},
                              {"Feedback", 100, 16, 0x7FFFFFFF},
                              {"Feedback", -100, 16, -0x7FFFFFFF},
                              {"High Damping", 100, 20, 0x7FFFFFFF}});
}

TEST(EffectFlangerTest, EachModeKeepsThePrefillOfTheOther)
{
    EffectHost host(EffectFlanger::kType);
    host.Set("EG Trigger Source", EffectHost::kSource);
    // A source at 0 cannot pass the default threshold of 50, so an open gate at byte 56 can only
    // be the prefill, not a computed gate.
    host.source->value = 0;
    // "LFO" with "Triangle": the sweep words and the step words keep their prefill.
    host.Tick();
    EXPECT_EQ(host.Word(28), 0x7FFFFFFF);
    // Bytes 32 to 71: the two bottoms, the two "EG" spans, the two "Mod" spans, the trigger, the
    // attack, one more word and the modulation.
    const int32_t sweep[] = {25, 49, 360, 288, 0, 0, 0x40000000, 0x27740000, 0, 0};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(host.Word(32 + 4 * i), sweep[i]) << "byte " << 32 + 4 * i;
    // The last 20 bytes of the block, 120 to 139.
    const int32_t step[] = {0x08000000, 0x7FFFFFFF, 0, 0, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(host.Word(120 + 4 * i), step[i]) << "byte " << 120 + 4 * i;
    // The prefill equals the "EG" words of the default delays.
    host.Set("Sweep Mode", 1);
    host.source->value = 16384;
    host.Tick();
    EXPECT_EQ(host.Word(28), 0);
    // The loop stops after the bottoms and "EG" spans because "EG" computes its attack: the
    // default 30 gives 381774880, no longer the prefilled 0x27740000.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(host.Word(32 + 4 * i), sweep[i]) << "byte " << 32 + 4 * i;
    // All 17 LFO words from byte 72 on; the last five are the step words checked above.
    const int32_t lfo[17] = {0x00900000, 0x7FFFFFFF, 0, 0,          0,          0x7FFFFFFF, 0, 0, 0,
                             0,          0,          0, 0x08000000, 0x7FFFFFFF, 0,          0, 0};
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(host.Word(72 + 4 * i), lfo[i]) << "byte " << 72 + 4 * i;
    host.Set("Sweep Mode", 2);
    host.Tick();
    // In "Mod" the left span leaves the envelope word at byte 40 and stands at byte 48.
    EXPECT_EQ(host.Word(40), 0);
    EXPECT_EQ(host.Word(48), 360);
    EXPECT_EQ(host.Word(56), 0x40000000) << "the gate runs in \"Mod\" too";
    // A bottom above its top: a negative span, written as it is.
    host.Set("Left Delay Bottom", 400);
    host.Set("Left Delay Top", 100);
    host.Tick();
    // 400 is 40 ms, 1920 samples plus one. The top of 100 is 480 samples, so the span is 480 -
    // 1920 = -1440.
    EXPECT_EQ(host.Word(32), 1921);
    EXPECT_EQ(host.Word(48), -1440);
}

// A delay is bottom + value * (top - bottom) and has to stay within 0 to 500. At -100 % the left
// one would be 400 + 300 = 700, so the value is cut to -33.33 %. The right one, 10 to 70, would
// then be 10 - 20 = -10, which cuts it further to -16.67 %, or -1/6 in Q31.
TEST(EffectFlangerTest, TheModulationValueKeepsBothDelaysInRange)
{
    EffectHost host(EffectFlanger::kType);
    host.Set("Sweep Mode", 2);
    host.Set("Left Delay Bottom", 400);
    host.Set("Left Delay Top", 100);
    host.Set("Modulation Value", -100);
    host.Tick();
    // Left first to -546133 (50 ms), then right to -273066 (0 ms).
    EXPECT_EQ(host.Word(68), -357913067);
    host.Set("Modulation Value", 100);
    host.Tick();
    // At +100 % both delays land on their tops, 100 and 70, so nothing is cut.
    EXPECT_EQ(host.Word(68), 0x7FFFFFFF);
    // Now both channels have a span of 0, so the value cannot move either delay and goes through
    // whole.
    host.Set("Left Delay Top", 400);
    host.Set("Right Delay Top", 10);
    host.Set("Modulation Value", -100);
    host.Tick();
    EXPECT_EQ(host.Word(68), -0x7FFFFFFF) << "equal ends never limit";
}

TEST(EffectFlangerTest, TriggerAttackAndAbsentFields)
{
    EffectHost host(EffectFlanger::kType);
    host.Set("Sweep Mode", 1);
    host.source->value = 16384;
    host.Set("EG Trigger Threshold", 0);
    // With no trigger source chosen the gate stays shut, even at threshold 0 with the host's
    // source at full scale.
    EXPECT_EQ(host.TickAs<FlangerAudioRateParams>().sweep.trigger, 0) << "off";
    host.Set("EG Trigger Source", EffectHost::kSource);
    // The source has to exceed the threshold, not just reach it. Full scale is 16384, so 50 is
    // 8192: that value leaves the gate shut and 8193 opens it. At 100 even a full source does not.
    const struct
    {
        int threshold, source;
        int32_t gate;
    } cases[] = {{100, 16384, 0}, {0, 1, 0x40000000}, {0, -1, 0}, {50, 8192, 0}, {50, 8193, 0x40000000}};
    for (const auto& c : cases)
    {
        host.Set("EG Trigger Threshold", c.threshold);
        host.source->value = c.source;
        EXPECT_EQ(host.TickAs<FlangerAudioRateParams>().sweep.trigger, c.gate)
            << c.threshold << " " << c.source;
    }
    // The word is inversely proportional to the time: 30 gives about a third of the word for 10,
    // and 100000 a ten-thousandth.
    ExpectWordsOfCases(host, {{"EG Attack", 10, 60, 1145324672},
                              {"EG Attack", 30, 60, 381774880},
                              {"EG Attack", 100000, 60, 114532}});

    host.Set("Delay Time", 250);
    const TavuProtocolMessage::Effect message = ExpectStoreRecallRoundTrip(host, EffectFlanger::kType);
    ASSERT_TRUE(message.has_flanger_effect());
    // The message holds seconds: 250 tenths of a millisecond are 0.025 s.
    EXPECT_FLOAT_EQ(message.flanger_effect().delay_time_sec().value(), 0.025f);
    EXPECT_EQ(message.flanger_effect().eg_trigger_source().type(),
              host.Child("EG Trigger Source").GetValueForStorage().GetInt32());
    EXPECT_EQ(message.flanger_effect().sweep_mode().value(), 1);
    TavuProtocolMessage::Effect bare;
    // Touching the submessage makes it present while its fields stay absent.
    bare.mutable_flanger_effect();
    EffectStorageUtil::RecallEffect(*host.effect, bare);
    // An absent attack comes back as 10, the bottom of its range, not as the table's default of
    // 30.
    EXPECT_EQ(host.Child("EG Attack").GetInt(), 10);
    EXPECT_EQ(host.Child("Sweep Mode").GetInt(), 0);
    // The mode is back at "LFO", which enables the plain delay and disables the envelope's attack.
    EXPECT_TRUE(host.effect->GetMutableChildObjectByPath("Delay Time")->IsEnabled());
    EXPECT_FALSE(host.effect->GetMutableChildObjectByPath("EG Attack")->IsEnabled());
}

TEST(EffectFlangerTest, GoldenSlotRecords)
{
    using namespace EffectGolden;
    // The parameters that the two "all at" steps drive together.
    const std::vector<const char*> all = {"Wet/Dry", "Delay Time", "Depth", "Feedback", "High Damping"};
    std::vector<Step> steps = With({{"defaults", [](EffectHost&) {}}}, EnvelopeTriggerSteps());
    steps = With(steps,
                 {
                     {"Mod, value -100, left 40 ms to 10 ms",
                      [](EffectHost& h)
                      {
                          h.Set("Sweep Mode", 2);
                          h.Set("Modulation Value", -100);
                          h.Set("Left Delay Bottom", 400);
                          h.Set("Left Delay Top", 100);
                      }},
                 });
    steps = With(steps,
                 SweepEnds("Left Delay Bottom", "Left Delay Top", "Right Delay Bottom", "Right Delay Top"));
    // "Sweep Mode" returns to 0 ahead of the LFO steps, after the "Mod" step has set it to 2.
    steps = With(With(steps,
                      {
                          {"LFO", [](EffectHost& h) { h.Set("Sweep Mode", 0); }},
                          {"LFO Random", [](EffectHost& h) { h.Set("LFO|Waveform", 4); }},
                          {"LFO Triangle", [](EffectHost& h) { h.Set("LFO|Waveform", 0); }},
                          Ends("all at the top, routed down", all, true),
                          Ends("all at the bottom, routed up", all, false),
                      }),
                 LfoSteps());
    CompareWithGolden("Flanger", RunScenario(EffectFlanger::kType, steps));
}

} // namespace EffectFlangerTestImpl
} // namespace Quorvane
