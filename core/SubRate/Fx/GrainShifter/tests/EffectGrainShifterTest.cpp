/*
 * Checks the grain shifter through a test host that sets parameters by name, runs ticks and reads
 * words of the parameter block by byte offset. The tests cover the child list and fixed words, the
 * grain length with its LFO limit, the inverted gate at its exact boundaries, and the stored form.
 * The last one replays a scripted series of settings and compares the result with a recorded one.
 */
#include <gtest/gtest.h>

#include "SubRate/Fx/GrainShifter/EffectGrainShifter.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectGrainShifterTestImpl
{
using EffectTest::EffectHost;
using namespace EffectWordCheck;

TEST(EffectGrainShifterTest, AlgorithmChildrenAndFixedWords)
{
    EffectHost host(EffectGrainShifter::kType);
    ExpectAlgorithmAndChildren(host, "Grain Shifter", Cost(14000, 8000), 48,
                               {"I/O Meters", "Enable", "Wet/Dry", "Duration", "Reset Trigger Source",
                                "Reset Trigger Threshold", "Sample Cycle LFO"});
    EXPECT_EQ(
        static_cast<const EffectGrainShifter::Algorithm*>(host.effect->GetEffectAlgorithm())->GetRow().law,
        EffectBase::WetDryLaw::Linear);
    EXPECT_EQ(host.Child("Wet/Dry").GetInt(), 100);
    EXPECT_EQ(host.Child("Sample Cycle LFO|Frequency").GetInt(), 8000);
    // The effect may write no byte beyond its 48-byte block.
    const std::vector<int> written = BytesWrittenOverPoison(host);
    ExpectWrittenWithin(written, ByteRange(0, 47));
    EXPECT_EQ(host.Word(8), 0x40000000);
    // With no trigger source chosen the gate word stands at its maximum.
    EXPECT_EQ(host.Word(16), 0x7FFFFFFF);
    EXPECT_EQ(host.Word(20), 0x7EB85100);
    EXPECT_EQ(host.Word(24), 0x40003200);
}

TEST(EffectGrainShifterTest, TheGrainLengthAndItsLimit)
{
    EffectHost host(EffectGrainShifter::kType);
    // At 0 percent the grain is 9.6 samples, times 32768 is 314572.8, cut to 314572. At 35 percent
    // it is 1185.6 samples, where single precision moves in steps of 4 in the final word.
    ExpectWordsOfCases(host, {{"Duration", 0, 12, 314572}, {"Duration", 35, 12, 38849744}});
    // At 8 Hz the period, about 6000 samples, is shorter than 9609.6.
    host.Set("Duration", 100);
    host.Tick();
    // Offset 28 is the first LFO word, the rate. Shifted right by 8 it is the phase step per
    // sample, about 715828 at 8 Hz, and 2^32 divided by it gives the period.
    const int32_t rate = host.Word(28);
    const float period = 4294967296.0f / static_cast<float>(rate >> 8);
    EXPECT_NEAR(period, 6000.0f, 1.0f);
    EXPECT_EQ(host.Word(12), static_cast<int32_t>(period * 32768.0f));
    // The frequency parameter counts thousandths of a hertz, so 1000 gives a period of about 48000
    // samples, well above the grain.
    host.Set("Sample Cycle LFO|Frequency", 1000);
    host.Tick();
    EXPECT_EQ(host.Word(12), static_cast<int32_t>(9609.6f * 32768.0f)) << "1 Hz: the length stands";
    EXPECT_EQ(EffectGrainShifter::GrainLengthWord(0, 0), 314572) << "no rate, no limit";
}

TEST(EffectGrainShifterTest, TheInvertedGate)
{
    EffectHost host(EffectGrainShifter::kType);
    host.source->value = 16384;
    // The source value reaches a threshold of 0, so a full gate here can come only from no source
    // being selected.
    host.Set("Reset Trigger Threshold", 0);
    EXPECT_EQ(host.TickAs<GrainShifterAudioRateParams>().gate, 0x7FFFFFFF) << "off";
    host.Set("Reset Trigger Source", 999);
    EXPECT_EQ(host.TickAs<GrainShifterAudioRateParams>().gate, 0x7FFFFFFF) << "an id naming no source";
    host.Set("Reset Trigger Source", EffectHost::kSource);
    // The threshold is a percentage of 16384, so 50 means 8192. A source exactly at the level
    // already gives 0, and one step below it gives the maximum; at threshold 0 it takes a negative
    // source to get there.
    const struct
    {
        int threshold, source;
        int32_t gate;
    } cases[] = {{50, 8192, 0},   {50, 8191, 0x7FFFFFFF},  {0, 0, 0}, {0, 5, 0}, {0, -1, 0x7FFFFFFF},
                 {100, 16384, 0}, {100, 16383, 0x7FFFFFFF}};
    for (const auto& c : cases)
    {
        host.Set("Reset Trigger Threshold", c.threshold);
        host.source->value = c.source;
        EXPECT_EQ(host.TickAs<GrainShifterAudioRateParams>().gate, c.gate) << c.threshold << " " << c.source;
    }
}

TEST(EffectGrainShifterTest, StoredForm)
{
    EffectHost host(EffectGrainShifter::kType);
    TavuProtocolMessage::Effect message = ExpectStoreRecallRoundTrip(host, EffectGrainShifter::kType);
    // The source is written even while it is off, with type 0.
    ASSERT_TRUE(message.grain_shifter_effect().has_reset_trigger_source());
    EXPECT_EQ(message.grain_shifter_effect().reset_trigger_source().type(), 0);
    host.Set("Reset Trigger Source", EffectHost::kSource);
    host.Set("Duration", 64);
    message = ExpectStoreRecallRoundTrip(host, EffectGrainShifter::kType);
    EXPECT_EQ(message.grain_shifter_effect().reset_trigger_source().type(),
              host.Child("Reset Trigger Source").GetValueForStorage().GetInt32());
    EXPECT_FLOAT_EQ(message.grain_shifter_effect().duration().value(), 64.0f);
    // A stored source that names none of the context reads as off, at any
    // threshold.
    TavuProtocolMessage::Effect unknown = message;
    // 9999 stands for a source number that the slot's context does not offer.
    unknown.mutable_grain_shifter_effect()->mutable_reset_trigger_source()->set_type(
        static_cast<TavuProtocolMessage::ModulationSource::Type>(9999));
    EffectStorageUtil::RecallEffect(*host.effect, unknown);
    host.Set("Reset Trigger Threshold", 0);
    EXPECT_EQ(host.TickAs<GrainShifterAudioRateParams>().gate, 0x7FFFFFFF);
    // A message with no fields set recalls zeros, not the table's defaults: Duration becomes 0
    // rather than 35.
    TavuProtocolMessage::Effect bare;
    bare.mutable_grain_shifter_effect();
    EffectStorageUtil::RecallEffect(*host.effect, bare);
    EXPECT_EQ(host.Child("Reset Trigger Source").GetInt(), 0);
    EXPECT_EQ(host.Child("Duration").GetInt(), 0);
}

TEST(EffectGrainShifterTest, GoldenSlotRecords)
{
    using namespace EffectGolden;
    const std::vector<const char*> all = {"Wet/Dry", "Duration", "Reset Trigger Threshold"};
    // The steps build on one another: after the source is chosen, the next ones change just its
    // value. The value 8192 sits exactly on the default threshold of 50.
    const std::vector<Step> steps = With(
        {
            {"defaults", [](EffectHost&) {}},
            // The DSP stand-in's slot steps through these two.
            {"trigger source above the threshold",
             [](EffectHost& h)
             {
                 h.Set("Reset Trigger Source", EffectHost::kSource);
                 h.source->value = 16384;
             }},
            {"trigger source below the threshold", [](EffectHost& h) { h.source->value = 0; }},
            {"source at the level", [](EffectHost& h) { h.source->value = 8192; }},
            {"Duration 100", [](EffectHost& h) { h.Set("Duration", 100); }},
            Ends("all at the top, routed down", all, true),
            Ends("all at the bottom, routed up", all, false),
        },
        LfoSteps(false, "Sample Cycle LFO"));
    CompareWithGolden("GrainShifter", RunScenario(EffectGrainShifter::kType, steps));
}

} // namespace EffectGrainShifterTestImpl
} // namespace Quorvane
