/*
 * Drives the auto-pan delay through a test host: parameters are set by name, a tick is run, and
 * the words of the resulting block are compared with worked values. The cases cover defaults,
 * tempo-synchronised lengths and their over-length indicators, damping and smoothing words,
 * enablement, storage and heap use during ticks. Two further tests check the length limiter on its
 * own and compare a long scenario with golden data. Settings persist inside a test, so most checks
 * depend on the Set calls before them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "HeapCallCounter.h"
#include "Parameter/Descriptors/DelayTimeParameterDescriptor.h"
#include "SubRate/Fx/AutoPanDelay/EffectAutoPanDelay.h"
#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/EffectDelayUtil.h"
#include "SubRate/Fx/EffectStorageUtil.h"
#include "SubRate/Fx/tests/EffectFamilyCheckSupport.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectAutoPanDelayTestImpl
{
using EffectTest::EffectHost;
using Block = AutoPanDelayAudioRateParams;

TEST(EffectAutoPanDelayTest, AlgorithmChildrenAndDefaultBlock)
{
    EffectHost host(EffectAutoPanDelay::kType);
    const EffectAlgorithmBase* algorithm = host.effect->GetEffectAlgorithm();
    EXPECT_STREQ(algorithm->GetEffectAlgorithmName(), "Auto-Pan Delay");
    EXPECT_EQ(algorithm->GetEffectAlgorithmCost(), Cost(18000, 6000));
    EXPECT_EQ(algorithm->GetEffectAlgorithmSpecificAudioRateParamsSize(), 80u);
    ASSERT_NE(dynamic_cast<EffectAutoPanDelay*>(host.effect.get()), nullptr);

    // Order matters as well as spelling: the three children shared through the base class come
    // first, then the effect's own eighteen in member order.
    const char* const names[] = {
        "I/O Meters",    "Enable",         "Wet/Dry",        "Delay Time L", "Feedback L",
        "Delay Time R",  "Feedback R",     "Tempo Sync",     "BPM",          "Base Note L",
        "Times L",       "Time Over L? >", "Base Note R",    "Times R",      "Time Over R? >",
        "High Damping",  "Low Damping",    "Auto Pan Depth", "LFO",          "Delay Time Smoothing",
        "Smoothing Rate"};
    // Asserted rather than expected, since the loop below dereferences 21 children and must not
    // run on a shorter list.
    ASSERT_EQ(host.effect->GetNumChildObjects(), 21);
    for (int i = 0; i < 21; ++i)
        EXPECT_STREQ(host.effect->GetMutableChildObject(i)->GetName(), names[i]) << i;
    EXPECT_EQ(host.Child("Delay Time L").ValueToString(false), "500 msec");
    EXPECT_EQ(host.Child("LFO|Frequency").GetInt(), 500);
    EXPECT_EQ(host.Child("LFO|Waveform").GetInt(), 1);
    EXPECT_EQ(host.Child("LFO|Phase R").GetInt(), 90);
    EXPECT_EQ(host.Child("LFO|Phase L").GetInt(), 0);

    // The pattern exposes words the tick leaves unwritten. The loop at the end covers bytes 8 to
    // 79, including LFO words that have no exact expectation here.
    std::memset(host.record.block, 0xA5, sizeof host.record.block);
    const Block& p = host.TickAs<Block>();
    EXPECT_EQ(p.wetGain, 0x60000000);
    EXPECT_EQ(p.dryGain, 0x60000000);
    EXPECT_EQ(p.delayLeft, 393216000);
    // 400 ms is 19200 samples, times 16384.
    EXPECT_EQ(p.delayRight, 314572800);
    EXPECT_EQ(p.highDamping, 0x7FFFFFFF - 0x40000000);
    EXPECT_EQ(p.lowDamping, static_cast<int32_t>(0x80000001));
    // About 30 and 40 percent of Q31 full scale for left and right.
    EXPECT_EQ(p.feedbackLeft, 644245094);
    EXPECT_EQ(p.feedbackRight, 858993460);
    EXPECT_EQ(p.depth, 0x7FFFFFFF);
    EXPECT_EQ(p.lfo.mono.sine, 0x7FFFFFFF);
    EXPECT_EQ(p.lfo.mono.triangle, 0);
    // A phase takes a full turn as 2^32, so 90 degrees is a quarter of it, 0x40000000.
    EXPECT_EQ(p.lfo.phaseRight, 0x40000000);
    EXPECT_EQ(p.lfo.phaseLeft, 0);
    EXPECT_EQ(p.smoothing, 0x7FFFFFFF);
    for (int i = 8; i < 80; i += 4)
        EXPECT_NE(host.Word(i), static_cast<int32_t>(0xA5A5A5A5)) << "byte " << i;
}

TEST(EffectAutoPanDelayTest, TempoSynchronisedLengthsAndTheirIndicators)
{
    EffectHost host(EffectAutoPanDelay::kType);
    // Own BPM at 40.00: 1/16 x 3 is 1125 ms, 1/8 x 1 is 750 ms.
    host.Set("Tempo Sync", 2);
    const Block& own = host.TickAs<Block>();
    // A quarter note at 40 BPM lasts 1500 ms, so a 1/16 is 375 ms; three of them are 1125 ms, or
    // 54000 samples at 48 per millisecond.
    EXPECT_EQ(own.delayLeft, 54000 * 16384);
    EXPECT_EQ(own.delayRight, 36000 * 16384);
    EXPECT_EQ(host.Child("Time Over L? >").GetInt(), 0);
    EXPECT_EQ(host.Child("Time Over R? >").GetInt(), 0);

    // The MIDI clock at 20 BPM: 1/4 x 4 is 12 s, cut to the line.
    LfoTest::SetClockTempo(20.0f);
    host.Set("Tempo Sync", 1);
    host.Set("Base Note L", 6);
    host.Set("Times L", 4);
    const Block& midi = host.TickAs<Block>();
    // 12 s would be 576000 samples. The word holds the limit instead, and the indicator is the
    // only sign that the length was cut.
    EXPECT_EQ(midi.delayLeft, 131071 * 16384);
    EXPECT_EQ(host.Child("Time Over L? >").GetInt(), 1);
    EXPECT_EQ(host.Child("Time Over L? >").ValueToString(false), "OVER!");
    EXPECT_EQ(midi.delayRight, 72000 * 16384) << "1/8 x 1 at 20 BPM is 1.5 s";
    EXPECT_EQ(host.Child("Time Over R? >").ValueToString(false), "----");

    // The free mode leaves the indicator as it is.
    host.Set("Tempo Sync", 0);
    host.Tick();
    // Word takes a byte offset, so 8 is delayLeft. It is back at the untouched 500 ms free time,
    // which the synced modes did not alter.
    EXPECT_EQ(host.Word(8), 393216000);
    EXPECT_EQ(host.Child("Time Over L? >").GetInt(), 1);

    // Back under the line at 120 BPM (the clock's filtered tempo is a hair below).
    LfoTest::SetClockTempo(120.0f);
    host.Set("Tempo Sync", 1);
    host.Set("Times L", 1);
    host.Tick();
    // One quarter note at 120 BPM is 500 ms. The tolerance of 64 is 1/256 of a sample in Q14,
    // enough for the filtered tempo.
    EXPECT_NEAR(host.Word(8), 24000 * 16384, 64);
    EXPECT_EQ(host.Child("Time Over L? >").ValueToString(false), "----");

    // A base note with a route takes its modulated value.
    host.Set("Tempo Sync", 2);
    host.Set("BPM", 12000);
    host.Set("Base Note L", 4);
    // With amount 100, a source at plus or minus full scale (16384 is 1.0 in Q14) moves the base
    // note from index 4 to either end of its list. At 120 BPM a whole note is 2 s, 96000 samples,
    // and a 1/32 is 62.5 ms, 3000 samples.
    ModulationTest::AddRoute(host.Child("Base Note L"), EffectHost::kSource, 100);
    host.source->value = 16384;
    host.Tick();
    EXPECT_EQ(host.Word(8), 96000 * 16384) << "Whole";
    host.source->value = -16384;
    host.Tick();
    EXPECT_EQ(host.Word(8), 3000 * 16384) << "1/32";
}

TEST(EffectAutoPanDelayTest, AStoppedClockLimitsBothSides)
{
    EffectHost host(EffectAutoPanDelay::kType);
    host.Set("Tempo Sync", 1);
    // A tempo of 0 makes the beat infinitely long, so both sides must end at the limit with their
    // indicators set, not in an undefined conversion.
    LfoTest::SetClockTempo(0.0f);
    const Block& p = host.TickAs<Block>();
    EXPECT_EQ(p.delayLeft, 131071 * 16384);
    EXPECT_EQ(p.delayRight, 131071 * 16384);
    EXPECT_EQ(host.Child("Time Over L? >").GetInt(), 1);
    EXPECT_EQ(host.Child("Time Over R? >").GetInt(), 1);
}

TEST(EffectAutoPanDelayTest, DampingAndSmoothingWords)
{
    EffectHost host(EffectAutoPanDelay::kType);
    // The low damping curve bends: 0 gives about -1.0, 50 gives -0.95 and 100 gives -0.5 in Q31. A
    // straight line would give -0.75 at 50, so the middle row is what catches a lost bend.
    const struct
    {
        int value;
        int32_t word;
    } lows[] = {{0, static_cast<int32_t>(0x80000001)}, {50, -2040109465}, {100, -1073741824}};
    for (const auto& c : lows)
    {
        host.Set("Low Damping", c.value);
        EXPECT_EQ(host.TickAs<Block>().lowDamping, c.word) << c.value;
    }
    host.Set("High Damping", 100);
    EXPECT_EQ(host.TickAs<Block>().highDamping, 0);
    host.Set("Feedback L", -100);
    // Full negative feedback is -0x7FFFFFFF, the mirror of the positive end, and not the lowest
    // int32_t.
    EXPECT_EQ(host.TickAs<Block>().feedbackLeft, static_cast<int32_t>(0x80000001));

    EXPECT_FALSE(host.Child("Smoothing Rate").IsEnabled());
    host.Set("Delay Time Smoothing", 1);
    EXPECT_TRUE(host.Child("Smoothing Rate").IsEnabled());
    // 0x150000 is 21.0 in Q16. Rate 0 below still yields 1.0, so the lowest rate does not produce
    // a zero word.
    EXPECT_EQ(host.TickAs<Block>().smoothing, 0x150000);
    host.Set("Smoothing Rate", 0);
    EXPECT_EQ(host.TickAs<Block>().smoothing, 0x10000);
    host.Set("Delay Time Smoothing", 0);
    EXPECT_FALSE(host.Child("Smoothing Rate").IsEnabled());
    EXPECT_EQ(host.TickAs<Block>().smoothing, 0x7FFFFFFF);
}

TEST(EffectAutoPanDelayTest, EnablingFollowsTempoSync)
{
    EffectHost host(EffectAutoPanDelay::kType);
    const char* const names[] = {"Delay Time L", "Delay Time R", "BPM",    "Base Note L",
                                 "Base Note R",  "Times L",      "Times R"};
    // The columns follow names. BPM is enabled only in mode 2, because mode 1 takes its tempo from
    // the MIDI clock. Mode 0 comes twice to check that leaving the synced modes restores the free
    // times.
    const struct
    {
        int sync;
        bool enabled[7];
    } rows[] = {
        {0, {true, true, false, false, false, false, false}},
        {2, {false, false, true, true, true, true, true}},
        {1, {false, false, false, true, true, true, true}},
        {0, {true, true, false, false, false, false, false}},
    };
    for (const auto& row : rows)
    {
        host.Set("Tempo Sync", row.sync);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(host.Child(names[i]).IsEnabled(), row.enabled[i]) << row.sync << " " << names[i];
        // The indicators only report, so they stay disabled in every mode.
        EXPECT_FALSE(host.Child("Time Over L? >").IsEnabled());
        EXPECT_FALSE(host.Child("Time Over R? >").IsEnabled());
    }
}

TEST(EffectAutoPanDelayTest, StoredFormAndRecall)
{
    EffectHost host(EffectAutoPanDelay::kType);
    host.Set("Tempo Sync", 2);
    host.Set("BPM", 12345);
    // Times count in units of 0.1 ms: 13600 is stored as 1.36 s, just as BPM 12345 is stored as
    // 123.45.
    host.Set("Delay Time R", 13600);
    host.Set("Base Note R", 9);
    host.Set("Times L", 7);
    host.Set("Low Damping", 25);
    host.Set("Delay Time Smoothing", 1);
    host.Set("LFO|Phase L", 45);
    ModulationTest::AddRoute(host.Child("Feedback L"), EffectHost::kSource, 30);

    TavuProtocolMessage::Effect message;
    EffectStorageUtil::StoreEffect(*host.effect, message);
    ASSERT_TRUE(message.has_auto_pan_delay_effect());
    const TavuProtocolMessage::AutoPanDelayEffect& stored = message.auto_pan_delay_effect();
    EXPECT_EQ(stored.sync().value(), TavuProtocolMessage::BPMParameter::SYNC_SWITCH_BPM);
    EXPECT_FLOAT_EQ(stored.bpm().value(), 123.45f);
    EXPECT_FLOAT_EQ(stored.right_params().delay_time_sec().value(), 1.36f);
    // The stored base note has its own numbering: list index 9 is written as 0, so an index must
    // never go into the message unconverted.
    EXPECT_EQ(stored.right_params().base_note().value(), 0) << "Whole is stored as 0";
    EXPECT_EQ(stored.left_params().base_note().value(), 7) << "1/16 is stored as 7";
    EXPECT_FLOAT_EQ(stored.left_params().times().value(), 7.0f);
    EXPECT_FLOAT_EQ(stored.left_params().feedback_percent().value(), 30.0f);
    EXPECT_EQ(stored.left_params().feedback_percent().modulation_list().modulation_size(), 1);
    EXPECT_FLOAT_EQ(stored.low_damp_percent().value(), 25.0f);
    EXPECT_TRUE(stored.delay_time_ip_enable().value());
    EXPECT_FLOAT_EQ(stored.effect_stereo_lfo().lfo_phase_left_degree().value(), 45.0f);

    EffectHost other(EffectAutoPanDelay::kType);
    EffectWordCheck::ExpectRecallStoresTheSame(other, message);
    // Nothing was set on this host by hand, so these states show that recall also brings
    // enablement in line with the recalled switches.
    EXPECT_FALSE(other.Child("Delay Time L").IsEnabled());
    EXPECT_TRUE(other.Child("BPM").IsEnabled());
    EXPECT_TRUE(other.Child("Smoothing Rate").IsEnabled());
    EXPECT_EQ(other.Child("LFO|Phase L").GetInt(), 45);

    // An empty message and a sync number outside the table.
    TavuProtocolMessage::Effect bare;
    // Only sync is present here. Unset protobuf numbers read as 0, so Delay Time R becomes 0 and
    // not its default, BPM is raised to its minimum, and the route recalled earlier on Feedback L
    // is removed. The unknown sync 9 falls back to free time.
    bare.mutable_auto_pan_delay_effect()->mutable_sync()->set_value(9);
    EffectStorageUtil::RecallEffect(*other.effect, bare);
    EXPECT_EQ(other.Child("Tempo Sync").GetInt(), 0);
    EXPECT_EQ(other.Child("Delay Time R").GetInt(), 0);
    EXPECT_EQ(other.Child("BPM").GetInt(), 4000) << "0 BPM is clipped to 40.00";
    EXPECT_EQ(other.Child("Feedback L").GetNumChildObjects(), 0);
    EXPECT_TRUE(other.Child("Delay Time L").IsEnabled());
}

TEST(EffectAutoPanDelayTest, TicksMakeNoHeapCall)
{
    EffectHost host(EffectAutoPanDelay::kType);
    // MIDI clock and a routed Times value take the tick through both tempo and modulation work,
    // where an allocation could otherwise hide.
    host.Set("Tempo Sync", 1);
    ModulationTest::AddRoute(host.Child("Times L"), EffectHost::kSource, 50);
    EXPECT_EQ(EffectFamilyCheck::HeapCallsOfTicks(host), 0);
}

TEST(EffectDelayUtilTest, InfiniteAndUndefinedLengthsAreLimitedInFloat)
{
    // The limit has to act while the length is still a float, since converting infinity or NaN to
    // an integer is undefined in C++.
    const float inf = std::numeric_limits<float>::infinity();
    const EffectDelayUtil::LimitedLength over = EffectDelayUtil::Limit(inf, 131071.0f);
    EXPECT_TRUE(over.over);
    EXPECT_EQ(over.samples, 131071.0f);
    // NaN fails every ordered comparison, so it needs an answer of its own: length 0 and no over
    // flag.
    const EffectDelayUtil::LimitedLength nan = EffectDelayUtil::Limit(std::nanf(""), 131071.0f);
    EXPECT_FALSE(nan.over);
    EXPECT_EQ(nan.samples, 0.0f);
    // A length exactly at the limit still fits and is not flagged.
    const EffectDelayUtil::LimitedLength at = EffectDelayUtil::Limit(131071.0f, 131071.0f);
    EXPECT_FALSE(at.over);
    // A tempo of 0 is infinite, not undefined, for Times of 1 or more.
    EXPECT_TRUE(
        std::isinf(DelayTimeParameterDescriptor<10000>::BPMParamsToDelayFloatCoef(0.0f, 4, 16384, 0, 1.0f)));
}

TEST(EffectGoldenTest, AutoPanDelay)
{
    using namespace EffectGolden;
    const std::vector<const char*> all = {"Wet/Dry",    "Delay Time L", "Feedback L",  "Delay Time R",
                                          "Feedback R", "High Damping", "Low Damping", "Auto Pan Depth"};
    // These are the parameters that are enabled only in the synced modes.
    const std::vector<const char*> synced = {"BPM", "Base Note L", "Times L", "Base Note R", "Times R"};
    // Steps set only what they change and build on earlier ones: the 300 BPM step needs Tempo Sync
    // 2 from the step before it. Reordering them would change the golden output.
    std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        {"Low Damping 1, High Damping 0, smoothing on at 37",
         [](EffectHost& h)
         {
             h.Set("Low Damping", 1);
             h.Set("High Damping", 0);
             h.Set("Delay Time Smoothing", 1);
             h.Set("Smoothing Rate", 37);
         }},
        {"Low Damping 51", [](EffectHost& h) { h.Set("Low Damping", 51); }},
        {"BPM 40.00", [](EffectHost& h) { h.Set("Tempo Sync", 2); }},
        {"BPM 300.00, 1/32 x1 and 1/2 triplet x5",
         [](EffectHost& h)
         {
             // At 300 BPM a 1/32 is 25 ms, 1200 samples, and five 1/2 triplets are about 1333 ms,
             // 64000 samples.
             h.Set("BPM", 30000);
             h.Set("Base Note L", 0);
             h.Set("Times L", 1);
             h.Set("Base Note R", 7);
             h.Set("Times R", 5);
         }},
        {"System Tempo 120, Whole x32 over on both sides",
         [](EffectHost& h)
         {
             h.Set("Tempo Sync", 1);
             h.Set("Base Note L", 9);
             h.Set("Times L", 32);
             h.Set("Base Note R", 9);
             h.Set("Times R", 32);
         }},
        {"System Tempo 120, 1/4 triplet x1 and 1/8 triplet x2",
         [](EffectHost& h)
         {
             // At 120 BPM both sides come to a third of a second, 16000 samples, by different note
             // and count pairs.
             h.Set("Base Note L", 5);
             h.Set("Times L", 1);
             h.Set("Base Note R", 3);
             h.Set("Times R", 2);
         }},
        {"free again, indicators kept", [](EffectHost& h) { h.Set("Tempo Sync", 0); }},
    };
    CompareWithGolden("AutoPanDelay",
                      RunScenario(EffectAutoPanDelay::kType,
                                  With(With(steps, FreeAndSyncedEnds(all, synced)), LfoSteps())));
}
} // namespace EffectAutoPanDelayTestImpl
} // namespace Quorvane
