/*
 * Drives a hosted vintage flanger through parameter changes and ticks, and checks the 32-byte
 * block it leaves for the DSP. The tests set parameters by path, put a value on the host's
 * modulation source, tick, and read words back by byte offset. The word at offset 24 is a running
 * count of trigger crossings, so its expected value depends on the ticks before it and the order
 * of the steps. The last two tests cover the stored form and a golden record.
 */
#include <gtest/gtest.h>

#include "SubRate/Fx/VintageFlanger/EffectVintageFlanger.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectVintageFlangerTestImpl
{
using EffectTest::EffectHost;
using namespace EffectWordCheck;

TEST(EffectVintageFlangerTest, AlgorithmChildrenAndWords)
{
    EffectHost host(EffectVintageFlanger::kType);
    ExpectAlgorithmAndChildren(host, "Vintage Flanger", Cost(9000, 8000), 32,
                               {"I/O Meters", "Enable", "Wet/Dry", "Speed", "Depth", "Resonance", "Manual",
                                "LFO Reset Trigger", "LFO Reset Phase"});
    // The algorithm comes back as its base type; the cast is needed to reach the row that holds
    // the wet/dry law.
    EXPECT_EQ(
        static_cast<const EffectVintageFlanger::Algorithm*>(host.effect->GetEffectAlgorithm())->GetRow().law,
        EffectBase::WetDryLaw::ConstantPower);
    EXPECT_EQ(host.Child("Wet/Dry").GetInt(), 57);
    EXPECT_EQ(host.Child("LFO Reset Trigger|Trigger Threshold").GetInt(), 50);
    const std::vector<int> written = BytesWrittenOverPoison(host);
    ExpectWrittenWithin(written, ByteRange(0, 31));
    EXPECT_EQ(host.Word(8), 12526);
    EXPECT_EQ(host.Word(24), 0) << "the first tick zeroes the counter";
    // Fields are parameter, value, byte offset and expected word. Speed is in thousandths of a
    // hertz: 100 gives 8947, but 10000 gives 894784 rather than 894700, so the fraction is dropped
    // after scaling. Depth and Manual run backwards, with 0 giving full scale. For the phase a
    // full turn is 2^32, so 90 degrees is 2^30, while 180 and -180 meet on the same word,
    // INT32_MIN.
    ExpectWordsOfCases(host, {{"Speed", 100, 8, 8947},
                              {"Speed", 10000, 8, 894784},
                              {"Depth", 0, 12, 0x7FFFFFFF},
                              {"Depth", 100, 12, 0},
                              {"Resonance", 0, 16, 0},
                              {"Resonance", 100, 16, 0x7FFFFFFF},
                              {"Manual", 0, 20, 0x7FFFFFFF},
                              {"Manual", 100, 20, 0},
                              {"LFO Reset Phase", 0, 28, 0},
                              {"LFO Reset Phase", 180, 28, INT32_MIN},
                              {"LFO Reset Phase", -180, 28, INT32_MIN},
                              {"LFO Reset Phase", 90, 28, 0x40000000}});
}

TEST(EffectVintageFlangerTest, TheCounterRisesOncePerCrossing)
{
    EffectHost host(EffectVintageFlanger::kType);
    host.Tick();
    // Off: nothing counts, whatever the source does.
    for (int v : {16384, -16384, 16384})
    {
        host.source->value = v;
        EXPECT_EQ(host.Word(24), 0);
        host.Tick();
    }
    // Covers the last source value, whose tick comes after the check inside the loop.
    EXPECT_EQ(host.Word(24), 0);
    host.Set("LFO Reset Trigger|Trigger Source", EffectHost::kSource);
    // The rows share one running state, so their order matters. 50 % of 16384 is 8192, and
    // reaching it counts: 8191 leaves the count at 0, 8192 makes it 1. Staying above adds nothing
    // until the source has dropped below, as 8000 does. A negative threshold works downwards, so
    // -8192 counts and a return to 0 arms it again.
    const struct
    {
        int threshold;
        int source;
        uint32_t count;
    } steps[] = {
        {50, 0, 0},    {50, 8191, 0},   {50, 8192, 1},   {50, 16384, 1},   {50, 9000, 1}, {50, 8000, 1},
        {50, 8192, 2}, // up again after falling below
        {-50, 0, 2},   {-50, -8191, 2}, {-50, -8192, 3}, {-50, -16384, 3}, {-50, 0, 3},   {-50, -9000, 4},
    };
    for (const auto& s : steps)
    {
        host.Set("LFO Reset Trigger|Trigger Threshold", s.threshold);
        host.source->value = s.source;
        host.Tick();
        EXPECT_EQ(static_cast<uint32_t>(host.Word(24)), s.count) << s.threshold << " " << s.source;
    }
    // The word wraps at 32 bits, and only the first tick zeroed it.
    const uint32_t top = 0xFFFFFFFFu;
    // Planting the highest count in the block saves 2^32 crossings. The next tick, with the source
    // at 0, must leave it alone; the one after that crosses upwards and takes it to 0.
    std::memcpy(host.record.block + 24, &top, sizeof top);
    host.Set("LFO Reset Trigger|Trigger Threshold", 50);
    host.source->value = 0;
    host.Tick();
    EXPECT_EQ(static_cast<uint32_t>(host.Word(24)), top);
    host.source->value = 16384;
    host.Tick();
    EXPECT_EQ(host.Word(24), 0);
}

TEST(EffectVintageFlangerTest, StoredForm)
{
    EffectHost host(EffectVintageFlanger::kType);
    host.Set("LFO Reset Trigger|Trigger Source", EffectHost::kSource);
    host.Set("LFO Reset Trigger|Trigger Threshold", -30);
    host.Set("LFO Reset Phase", 45);
    host.Set("Speed", 2500);
    const TavuProtocolMessage::Effect message = ExpectStoreRecallRoundTrip(host, EffectVintageFlanger::kType);
    const TavuProtocolMessage::VintageFlangerEffect& stored = message.vintage_flanger_effect();
    EXPECT_EQ(stored.lfo_reset_trigger().source().type(),
              host.Child("LFO Reset Trigger|Trigger Source").GetValueForStorage().GetInt32());
    EXPECT_FLOAT_EQ(stored.lfo_reset_trigger().threshold_signed_percent().value(), -30.0f);
    EXPECT_FALSE(stored.lfo_reset_trigger().has_trigger_at_note_on());
    EXPECT_FLOAT_EQ(stored.lfo_reset_phase_degrees().value(), 45.0f);
    EXPECT_FLOAT_EQ(stored.speed_hz().value(), 2.5f);
    // A stored source that names none of the context reads as off.
    TavuProtocolMessage::Effect unknown = message;
    unknown.mutable_vintage_flanger_effect()->mutable_lfo_reset_trigger()->mutable_source()->set_type(
        static_cast<TavuProtocolMessage::ModulationSource::Type>(9999));
    EffectStorageUtil::RecallEffect(*host.effect, unknown);
    // With the threshold at 0 the swings below would count if a source were routed, so a count
    // that stands still shows the trigger is off.
    host.Set("LFO Reset Trigger|Trigger Threshold", 0);
    host.Tick();
    const int32_t count = host.Word(24);
    for (int v : {-16384, 16384, -16384, 16384})
    {
        host.source->value = v;
        host.Tick();
    }
    EXPECT_EQ(host.Word(24), count);
    TavuProtocolMessage::Effect bare;
    // Touching the submessage makes it present with no fields set, so recall reads zeros
    // throughout.
    bare.mutable_vintage_flanger_effect();
    EffectStorageUtil::RecallEffect(*host.effect, bare);
    EXPECT_EQ(host.Child("Speed").GetInt(), 100) << "0 Hz becomes 0.100 Hz";
    EXPECT_EQ(host.Child("LFO Reset Trigger|Trigger Source").GetInt(), 0);
}

TEST(EffectVintageFlangerTest, GoldenSlotRecords)
{
    using namespace EffectGolden;
    const std::vector<const char*> all = {"Wet/Dry",   "Speed",  "Depth",
                                          "Resonance", "Manual", "LFO Reset Phase"};
    const std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        // The DSP stand-in's slot steps through these two.
        {"trigger source above the threshold",
         [](EffectHost& h)
         {
             h.Set("LFO Reset Trigger|Trigger Source", EffectHost::kSource);
             // Full scale, well past the default threshold of 50 %. The later 8192 sits exactly on
             // the threshold and still counts as a crossing.
             h.source->value = 16384;
         }},
        {"trigger source below the threshold", [](EffectHost& h) { h.source->value = 0; }},
        {"trigger source above again", [](EffectHost& h) { h.source->value = 8192; }},
        Ends("all at the top, routed down", all, true),
        Ends("all at the bottom, routed up", all, false),
        Disabled(),
    };
    CompareWithGolden("VintageFlanger", RunScenario(EffectVintageFlanger::kType, steps));
}

} // namespace EffectVintageFlangerTestImpl
} // namespace Quorvane
