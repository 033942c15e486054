/*
 * Checks the modulation delay from outside, by setting parameters by name, ticking the host and
 * reading the resulting block. The cases cover the default words, tempo-synced lengths and their
 * limit, the LFO phase shift, trigger and manual mode, and a round trip through the stored
 * message. Two more make sure that ticking does not touch the heap and that a long scenario still
 * matches its golden record. Most expected words are samples times 2048 or fractions of 2^31.
 */
#include <gtest/gtest.h>

#include "HeapCallCounter.h"
#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/EffectStorageUtil.h"
#include "SubRate/Fx/ModulationDelay/EffectModulationDelay.h"
#include "SubRate/Fx/tests/EffectFamilyCheckSupport.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectModulationDelayTestImpl
{
using EffectTest::EffectHost;
using ModulationDelayTestBlock = ModulationDelayAudioRateParams;

// Pins the child order as well as the names: the LFO has to sit between the trigger threshold and
// Delay Time L, although it is not a row of the table. The 108 is the size of the parameter block.
TEST(EffectModulationDelayTest, AlgorithmChildrenAndDefaultBlock)
{
    EffectHost host(EffectModulationDelay::kType);
    ASSERT_NO_FATAL_FAILURE(EffectWordCheck::ExpectAlgorithmAndChildren(host, "Modulation Delay",
                                                                        Cost(18000, 10000), 108u,
                                                                        {"I/O Meters",
                                                                         "Enable",
                                                                         "Wet/Dry",
                                                                         "Modulation Mode",
                                                                         "Manual Modulation",
                                                                         "Manual Value",
                                                                         "Manual Response",
                                                                         "LFO Reset Trigger Source",
                                                                         "LFO Reset Trigger Threshold",
                                                                         "LFO",
                                                                         "Delay Time L",
                                                                         "Depth L",
                                                                         "Feedback L",
                                                                         "Delay Time R",
                                                                         "Depth R",
                                                                         "Feedback R",
                                                                         "Tempo Sync",
                                                                         "BPM",
                                                                         "Base Note L",
                                                                         "Times L",
                                                                         "Time Over L? >",
                                                                         "Base Note R",
                                                                         "Times R",
                                                                         "Time Over R? >",
                                                                         "Delay Time Smoothing",
                                                                         "Smoothing Rate"}));
    EXPECT_EQ(host.effect->GetWetDryParameter().GetParameterDescriptor()->GetMinValue(), -100);
    EXPECT_EQ(host.Child("Manual Modulation").ValueToString(false), "L/R:+/-");
    // The constructor's 0.32 Hz reads back as 320, so this parameter counts in thousandths of a
    // hertz.
    EXPECT_EQ(host.Child("LFO|Frequency").GetInt(), 320);
    EXPECT_EQ(host.Child("LFO|Shape").GetInt(), -100);
    EXPECT_EQ(host.Child("LFO|Phase R").GetInt(), -90);
    EXPECT_EQ(host.Child("LFO|Phase L").GetInt(), 90);
    // "LFO" and "Off": trigger enabled, manual disabled, delay times enabled.
    EXPECT_TRUE(host.Child("LFO Reset Trigger Threshold").IsEnabled());
    EXPECT_FALSE(host.Child("Manual Value").IsEnabled());
    EXPECT_TRUE(host.Child("Delay Time L").IsEnabled());
    EXPECT_FALSE(host.Child("BPM").IsEnabled());
    EXPECT_FALSE(host.Child("Smoothing Rate").IsEnabled());

    // Filling the block with a pattern before the tick exposes bytes that the effect leaves alone;
    // the checks of unwritten53 depend on it.
    std::memset(host.record.block, 0xA5, sizeof host.record.block);
    const ModulationDelayTestBlock& p = host.TickAs<ModulationDelayTestBlock>();
    // 0.3333 s x 48000 is 15998.4 samples. A float of that size resolves 1/1024 sample, so the Q11
    // word moves in steps of 2 and lands just below the exact 32764723.2.
    EXPECT_EQ(p.delayLeft, 32764722);
    EXPECT_EQ(p.delayRight, 32764722);
    // 257 samples x 2048, from the default depth of 35 percent.
    EXPECT_EQ(p.depthLeft, 526336);
    EXPECT_EQ(p.depthRight, 526336);
    EXPECT_EQ(p.sameDirection, 0);
    EXPECT_EQ(p.oppositeDirection, 0x7FFFFFFF);
    EXPECT_EQ(p.manualValue, 0);
    // 32767 - 0.3 x 16 = 32762.2, whose integer part is 0x7FFA.
    EXPECT_EQ(p.manualResponse, 0x7FFA3300);
    EXPECT_EQ(p.resetTrigger, 0);
    EXPECT_EQ(p.fixed44, 0x7FF00000);
    EXPECT_EQ(p.fixed48, 0x40000000);
    EXPECT_EQ(p.lfoMode, 1);
    // Still the fill pattern: only the first byte of this 32-bit slot is written.
    EXPECT_EQ(p.unwritten53[0], 0xA5);
    EXPECT_EQ(p.unwritten53[1], 0xA5);
    EXPECT_EQ(p.unwritten53[2], 0xA5);
    // 30 percent of 2^31.
    EXPECT_EQ(p.feedbackLeft, 644245094);
    EXPECT_EQ(p.smoothing, 0x7FFFFFFF);
}

TEST(EffectModulationDelayTest, TempoSynchronisedTimes)
{
    EffectHost host(EffectModulationDelay::kType);
    host.Set("Tempo Sync", 2);
    // The default note is an eighth: at the default 40 BPM a quarter lasts 1.5 s or 72000 samples,
    // so the eighth is 36000, times 2048.
    EXPECT_EQ(host.TickAs<ModulationDelayTestBlock>().delayLeft, 73728000);
    host.Set("BPM", 12000);
    // BPM counts in hundredths, so this is 120.00, and the eighth shrinks to 12000 samples.
    EXPECT_EQ(host.TickAs<ModulationDelayTestBlock>().delayRight, 24576000);

    // "1/2" x 2 at 40.00 is 288000 samples: limited, flagged on that side only.
    host.Set("BPM", 4000);
    // Only the left side changes, which shows that the sides are limited and flagged
    // independently.
    host.Set("Base Note L", 8);
    host.Set("Times L", 2);
    const ModulationDelayTestBlock& over = host.TickAs<ModulationDelayTestBlock>();
    EXPECT_EQ(over.delayLeft, 245760000);
    EXPECT_EQ(over.delayRight, 73728000);
    EXPECT_EQ(host.Child("Time Over L? >").GetInt(), 1);
    EXPECT_EQ(host.Child("Time Over R? >").GetInt(), 0);
    host.Set("Times L", 1);
    host.Set("Base Note L", 6);
    // A quarter at 40 BPM fits the line, so the length is exact again and the next check sees the
    // flag cleared by this tick.
    EXPECT_EQ(host.TickAs<ModulationDelayTestBlock>().delayLeft, 72000 * 2048);
    EXPECT_EQ(host.Child("Time Over L? >").GetInt(), 0);

    // A base note with a route: its modulated value, rounded halves away from zero.
    host.Set("Base Note L", 4);
    ModulationTest::AddRoute(host.Child("Base Note L"), EffectHost::kSource, 100);
    // With the source at zero the route adds nothing, and the eighth's 36000 samples must come
    // back unchanged.
    host.source->value = 0;
    EXPECT_EQ(host.TickAs<ModulationDelayTestBlock>().delayLeft, 73728000);
    // 16384 is full scale. The note moves up to a whole, 4 x 72000 = 288000 samples, which is
    // above the limit of 120000 and so raises the flag.
    host.source->value = 16384;
    host.Tick();
    EXPECT_EQ(host.Child("Time Over L? >").GetInt(), 1) << "Whole at 40 BPM";
}

// A tempo of zero has no finite note length. Both sides must settle at the limit, 120000 x 2048,
// with both flags raised.
TEST(EffectModulationDelayTest, AStoppedClockLimitsBothSides)
{
    EffectHost host(EffectModulationDelay::kType);
    host.Set("Tempo Sync", 1);
    LfoTest::SetClockTempo(0.0f);
    const ModulationDelayTestBlock& p = host.TickAs<ModulationDelayTestBlock>();
    EXPECT_EQ(p.delayLeft, 245760000);
    EXPECT_EQ(p.delayRight, 245760000);
    EXPECT_EQ(host.Child("Time Over L? >").GetInt(), 1);
    EXPECT_EQ(host.Child("Time Over R? >").GetInt(), 1);
}

// Runs as one sequence on a single host: the later Manual checks rely on the phase, the source and
// the trigger set before them.
TEST(EffectModulationDelayTest, LfoPhasesTriggerAndManualMode)
{
    EffectHost host(EffectModulationDelay::kType);
    const ModulationDelayTestBlock& sine = host.TickAs<ModulationDelayTestBlock>();
    // Copied out as values because the next tick rewrites the block that the reference points to.
    const int32_t right = sine.lfo.phaseRight;
    const int32_t left = sine.lfo.phaseLeft;
    host.Set("LFO|Waveform", 0);
    const ModulationDelayTestBlock& triangle = host.TickAs<ModulationDelayTestBlock>();
    // The sum is taken in unsigned arithmetic, where wrapping is defined, and then converted back
    // for the comparison.
    EXPECT_EQ(triangle.lfo.phaseRight, static_cast<int32_t>(static_cast<uint32_t>(right) + 0x3FFFFFFFu));
    EXPECT_EQ(triangle.lfo.phaseLeft, static_cast<int32_t>(static_cast<uint32_t>(left) + 0x3FFFFFFFu));
    host.Set("LFO|Phase L", 180);
    // 180 degrees is 0x7FFFFFFF, and the triangle's quarter cycle of 0x3FFFFFFF carries it past
    // the sign bit.
    EXPECT_EQ(host.TickAs<ModulationDelayTestBlock>().lfo.phaseLeft, static_cast<int32_t>(0xBFFFFFFE));

    host.Set("LFO Reset Trigger Source", EffectHost::kSource);
    // Exactly the default threshold: 50 percent of 16384 is 8192. Equal does not trigger; one step
    // more does.
    host.source->value = 50 * 16384 / 100;
    EXPECT_EQ(host.TickAs<ModulationDelayTestBlock>().resetTrigger, 0);
    host.source->value += 1;
    EXPECT_EQ(host.TickAs<ModulationDelayTestBlock>().resetTrigger, 0x7FFFFFFF);

    // "Manual" keeps the LFO and trigger words; the mode byte and enabling change.
    host.Set("Modulation Mode", 1);
    host.Set("Manual Modulation", 0);
    host.Set("Manual Value", 100);
    host.Set("Manual Response", 100);
    const ModulationDelayTestBlock& manual = host.TickAs<ModulationDelayTestBlock>();
    EXPECT_EQ(manual.lfoMode, 0);
    EXPECT_EQ(manual.resetTrigger, 0x7FFFFFFF);
    EXPECT_EQ(manual.lfo.phaseLeft, static_cast<int32_t>(0xBFFFFFFE));
    EXPECT_EQ(manual.sameDirection, 0x7FFFFFFF);
    EXPECT_EQ(manual.oppositeDirection, 0);
    EXPECT_EQ(manual.manualValue, 0x7FFFFFFF);
    // 32767 - 0.3 x 100 = 32737, which is 0x7FE1 in the upper half. A response of 0, checked
    // below, leaves the full 0x7FFF.
    EXPECT_EQ(manual.manualResponse, 0x7FE10000);
    EXPECT_FALSE(host.Child("LFO Reset Trigger Threshold").IsEnabled());
    EXPECT_FALSE(host.Child("LFO|Phase L").IsEnabled());
    EXPECT_TRUE(host.Child("Manual Value").IsEnabled());
    host.Set("Manual Response", 0);
    EXPECT_EQ(host.TickAs<ModulationDelayTestBlock>().manualResponse, 0x7FFF0000);

    // Full depth in tenths of a percent; the curve ends at 8640 samples, or 180 ms at 48 kHz.
    host.Set("Depth L", 1000);
    EXPECT_EQ(host.TickAs<ModulationDelayTestBlock>().depthLeft, 8640 * 2048);
}

// Changes settings from each storage group, inspects the message directly, then recalls it into a
// second host and expects the same message back.
TEST(EffectModulationDelayTest, StoredFormAndRecall)
{
    EffectHost host(EffectModulationDelay::kType);
    host.Set("Modulation Mode", 1);
    host.Set("Tempo Sync", 1);
    host.Set("Depth R", 777);
    host.Set("Base Note R", 9);
    host.Set("LFO Reset Trigger Source", EffectHost::kSource);
    host.Set("LFO Reset Trigger Threshold", 12);
    host.Set("LFO|Phase L", -30);
    host.Set("Delay Time Smoothing", 1);

    TavuProtocolMessage::Effect message;
    EffectStorageUtil::StoreEffect(*host.effect, message);
    ASSERT_TRUE(message.has_modulation_delay_effect());
    const TavuProtocolMessage::ModulationDelayEffect& stored = message.modulation_delay_effect();
    EXPECT_EQ(stored.modulation_mode().value(), TavuProtocolMessage::ModulationDelayEffect::MODE_MANUAL);
    EXPECT_EQ(stored.manual_modulation().value(), TavuProtocolMessage::ModulationDelayEffect::OPPOSITE);
    // 777 tenths are stored as 77.7 percent, so the message holds the displayed unit and not the
    // internal integer.
    EXPECT_FLOAT_EQ(stored.right_params().depth_percent().value(), 77.7f);
    // Choice 9 is stored as 0: the message numbers its notes differently from the list.
    EXPECT_EQ(stored.right_params().base_note().value(), 0);
    EXPECT_FLOAT_EQ(stored.reset_threshold_unsigned_percent().value(), 12.0f);
    EXPECT_NE(stored.reset_trigger_source().type(), 0);
    EXPECT_FLOAT_EQ(stored.effect_own_lfo().lfo_phase_left_degree().value(), -30.0f);

    EffectHost other(EffectModulationDelay::kType);
    EffectWordCheck::ExpectRecallStoresTheSame(other, message);
    // The enabling is not stored. It has to be rebuilt from the recalled mode, tempo sync and
    // smoothing switch.
    EXPECT_TRUE(other.Child("Manual Value").IsEnabled());
    // Guards the order within Recall: the LFO's own recall enables its parameters, so the mode
    // must be applied after it.
    EXPECT_FALSE(other.Child("LFO|Phase L").IsEnabled());
    EXPECT_FALSE(other.Child("Delay Time L").IsEnabled());
    EXPECT_TRUE(other.Child("Smoothing Rate").IsEnabled());

    TavuProtocolMessage::Effect bare;
    // A message with nothing but an unknown mode. The mode and the absent trigger source fall back
    // to 0, and since this host was in Manual mode, the LFO parameters must become enabled again.
    bare.mutable_modulation_delay_effect()->mutable_modulation_mode()->set_value(5);
    EffectStorageUtil::RecallEffect(*other.effect, bare);
    EXPECT_EQ(other.Child("Modulation Mode").GetInt(), 0);
    EXPECT_EQ(other.Child("LFO Reset Trigger Source").GetInt(), 0);
    EXPECT_TRUE(other.Child("LFO|Phase L").IsEnabled());
}

TEST(EffectModulationDelayTest, TicksMakeNoHeapCall)
{
    EffectHost host(EffectModulationDelay::kType);
    host.Set("Tempo Sync", 1);
    host.Set("LFO Reset Trigger Source", EffectHost::kSource);
    // Routes on a synced multiplier and on a depth take the tick through the modulated paths too,
    // with the system tempo and a live trigger source.
    ModulationTest::AddRoute(host.Child("Times L"), EffectHost::kSource, 50);
    ModulationTest::AddRoute(host.Child("Depth L"), EffectHost::kSource, 50);
    EXPECT_EQ(EffectFamilyCheck::HeapCallsOfTicks(host), 0);
}

TEST(EffectGoldenTest, ModulationDelay)
{
    using namespace EffectGolden;
    const std::vector<const char*> all = {"Wet/Dry",    "Manual Value",  "Manual Response", "Delay Time L",
                                          "Depth L",    "Feedback L",    "Delay Time R",    "Depth R",
                                          "Feedback R", "Smoothing Rate"};
    // These are read only while Tempo Sync is on, so they are listed apart from the others.
    const std::vector<const char*> synced = {"BPM", "Base Note L", "Times L", "Base Note R", "Times R"};
    // The steps build on one another, so their order matters: the step that goes over on the left
    // sets just note and multiplier and needs Tempo Sync 2 from the step before it.
    std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        {"triangle", [](EffectHost& h) { h.Set("LFO|Waveform", 0); }},
        {"manual L/R:+/+ at 40, response 70",
         [](EffectHost& h)
         {
             h.Set("Modulation Mode", 1);
             h.Set("Manual Modulation", 0);
             h.Set("Manual Value", 40);
             h.Set("Manual Response", 70);
         }},
        {"trigger source at 8192 over 49",
         [](EffectHost& h)
         {
             h.Set("Modulation Mode", 0);
             h.Set("LFO Reset Trigger Source", EffectHost::kSource);
             // 49 percent of 16384 is about 8028, so a source at 8192 lies above the threshold and
             // the trigger word is set.
             h.Set("LFO Reset Trigger Threshold", 49);
             h.source->value = 8192;
         }},
        {"BPM 40.00", [](EffectHost& h) { h.Set("Tempo Sync", 2); }},
        {"BPM 40.00, 1/2 x2 over on the left",
         [](EffectHost& h)
         {
             h.Set("Base Note L", 8);
             h.Set("Times L", 2);
         }},
        {"System Tempo 120", [](EffectHost& h) { h.Set("Tempo Sync", 1); }},
        {"free again, smoothing on",
         [](EffectHost& h)
         {
             // Undoes the tempo sync of the earlier steps, so the free delay times are used again.
             h.Set("Tempo Sync", 0);
             h.Set("Delay Time Smoothing", 1);
         }},
    };
    CompareWithGolden("ModulationDelay",
                      RunScenario(EffectModulationDelay::kType,
                                  With(With(steps, FreeAndSyncedEnds(all, synced)), LfoSteps())));
}
} // namespace EffectModulationDelayTestImpl
} // namespace Quorvane
