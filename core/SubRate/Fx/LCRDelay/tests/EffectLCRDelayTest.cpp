/*
 * Checks the delay effect through a host that creates it by algorithm number, sets parameters by
 * name and runs ticks. The word tests set values, tick, and compare the block with expected
 * integers; the tick has to come in between, because it is what writes the words and the overtime
 * indicator. Further tests cover enabling, the stored form, heap calls during ticks and a golden
 * scenario. Set takes a parameter's own integer steps: BPM 12000 is 120.00, a level of -60 is -6.0
 * dB and a delay time of 1234 is 1.234 s.
 */
#include <gtest/gtest.h>

#include "HeapCallCounter.h"
#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/EffectStorageUtil.h"
#include "SubRate/Fx/LCRDelay/EffectLCRDelay.h"
#include "SubRate/Fx/tests/EffectFamilyCheckSupport.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectLCRDelayTestImpl
{
using EffectTest::EffectHost;
using LcrTestBlock = LCRDelayAudioRateParams;

// Pins the order of the children as well as the block: three children come ahead of the effect's
// own 22, which follow in the order of the members.
TEST(EffectLCRDelayTest, AlgorithmChildrenAndDefaultBlock)
{
    EffectHost host(EffectLCRDelay::kType);
    const EffectAlgorithmBase* algorithm = host.effect->GetEffectAlgorithm();
    EXPECT_STREQ(algorithm->GetEffectAlgorithmName(), "L/C/R Delay");
    EXPECT_EQ(algorithm->GetEffectAlgorithmCost(), Cost(15000, 10000));
    EXPECT_EQ(algorithm->GetEffectAlgorithmSpecificAudioRateParamsSize(), 56u);

    const char* const names[] = {
        "I/O Meters",    "Enable",     "Wet/Dry",      "Input Trim",  "Delay Time L", "Level L",
        "Delay Time C",  "Level C",    "Delay Time R", "Level R",     "Tempo Sync",   "BPM",
        "Base Note L",   "Times L",    "Base Note C",  "Times C",     "Base Note R",  "Times R",
        "Time Over? >",  "Feedback C", "High Damping", "Low Damping", "Stereo Width", "Delay Time Smoothing",
        "Smoothing Rate"};
    // ASSERT and not EXPECT, because with another count the loop could ask for a child that does
    // not exist.
    ASSERT_EQ(host.effect->GetNumChildObjects(), 25);
    for (int i = 0; i < 25; ++i)
        EXPECT_STREQ(host.effect->GetMutableChildObject(i)->GetName(), names[i]) << i;
    EXPECT_EQ(host.Child("Delay Time C").ValueToString(false), "1 sec");
    EXPECT_EQ(host.Child("Base Note C").ValueToString(false), "1/2");

    // With the block filled beforehand, a word the tick fails to write still reads 0xA5A5A5A5 and
    // is caught by the loop at the end.
    std::memset(host.record.block, 0xA5, sizeof host.record.block);
    const LcrTestBlock& p = host.TickAs<LcrTestBlock>();
    // 0.75 in Q31.
    EXPECT_EQ(p.wetGain, 0x60000000);
    // In single precision 0.6 * 48000 rounds to 28800.001953125, and times 4096 that is 117964808,
    // 8 above the exact product.
    EXPECT_EQ(p.delayLeft, 117964808) << "0.6 is not exact in single precision";
    EXPECT_EQ(p.delayCenter, 196608000);
    EXPECT_EQ(p.delayRight, 78643200);
    // Unity would be 2^31, one more than int32_t holds, so the largest value stands for it.
    EXPECT_EQ(p.levelLeft, 0x7FFFFFFF);
    EXPECT_EQ(p.levelCenter, 0x7FFFFFFF);
    EXPECT_EQ(p.levelRight, 0x7FFFFFFF);
    EXPECT_EQ(p.highDamping, 0x7FFFFFFF);
    // This is -(2^31 - 1), the mirror of full scale, and not the lowest int32_t.
    EXPECT_EQ(p.lowDamping, static_cast<int32_t>(0x80000001));
    EXPECT_EQ(p.stereoWidth, 0x7FFFFFFF);
    EXPECT_EQ(p.inputTrim, 0x7FFFFFFF);
    // A tenth of 2^31 is 214748364.8; the fraction is dropped.
    EXPECT_EQ(p.feedbackCenter, 214748364);
    EXPECT_EQ(p.smoothing, 0x7FFFFFFF);
    for (int i = 8; i < 56; i += 4)
        EXPECT_NE(host.Word(i), static_cast<int32_t>(0xA5A5A5A5)) << "byte " << i;
}

TEST(EffectLCRDelayTest, TapTimesAndTheIndicator)
{
    EffectHost host(EffectLCRDelay::kType);
    // The default notes at 40.00 BPM: 1/16 x 3, 1/2 x 1, 1/8 x 1.
    host.Set("Tempo Sync", 2);
    const LcrTestBlock& own = host.TickAs<LcrTestBlock>();
    // A quarter note at 40 BPM lasts 1.5 s or 72000 samples, so a 1/16 is 18000 and three of them
    // 54000; the 1/2 is 144000 and the 1/8 is 36000.
    EXPECT_EQ(own.delayLeft, 54000 * 4096);
    EXPECT_EQ(own.delayCenter, 144000 * 4096);
    EXPECT_EQ(own.delayRight, 36000 * 4096);
    EXPECT_EQ(host.Child("Time Over? >").GetInt(), 0);

    // "Whole" x 2 at 40.00 is 12 s: limited, flagged, and the other taps stand.
    host.Set("Base Note C", 9);
    host.Set("Times C", 2);
    const LcrTestBlock& over = host.TickAs<LcrTestBlock>();
    // 12 s would be 576000 samples; the word stops at 262143 * 4096.
    EXPECT_EQ(over.delayCenter, 0x3FFFF000);
    EXPECT_EQ(over.delayLeft, 54000 * 4096);
    EXPECT_EQ(host.Child("Time Over? >").GetInt(), 1);
    EXPECT_EQ(host.Child("Time Over? >").ValueToString(false), "OVER!");
    host.Set("Times C", 1);
    host.Set("BPM", 12000);
    host.Set("Base Note C", 6);
    // Note 6 is a quarter: 0.5 s at 120 BPM, 24000 samples in Q12. The indicator clears on the
    // first tick with no tap over the limit.
    EXPECT_EQ(host.TickAs<LcrTestBlock>().delayCenter, 98304000);
    EXPECT_EQ(host.Child("Time Over? >").GetInt(), 0);

    // The MIDI clock at 120 BPM (its filtered tempo a hair below) gives nearly the same.
    host.Set("Tempo Sync", 1);
    // 16 in Q12 is 1/256 of a sample.
    EXPECT_NEAR(host.TickAs<LcrTestBlock>().delayCenter, 98304000, 16);

    // A free time at the top of the range is no tempo length: the indicator rests.
    host.Set("Base Note C", 9);
    // A whole note at 120 BPM is 2 s, so 32 of them make 64 s. The tick below must run while sync
    // is still on, or the indicator would not be set for the free mode to keep.
    host.Set("Times C", 32);
    host.Tick();
    EXPECT_EQ(host.Child("Time Over? >").GetInt(), 1);
    host.Set("Tempo Sync", 0);
    host.Set("Delay Time C", 5460);
    // 5.46 * 48000 * 4096, a little under the limit of 0x3FFFF000. A tick in free mode leaves the
    // indicator at its last synced value, here 1.
    EXPECT_EQ(host.TickAs<LcrTestBlock>().delayCenter, 1073479680);
    EXPECT_EQ(host.Child("Time Over? >").GetInt(), 1);
}

TEST(EffectLCRDelayTest, AStoppedClockLimitsEveryTap)
{
    EffectHost host(EffectLCRDelay::kType);
    host.Set("Tempo Sync", 1);
    // At a tempo of zero a note has no finite length. The taps must still come out at the limit,
    // with the indicator set, and not as the result of an overflowing conversion.
    LfoTest::SetClockTempo(0.0f);
    const LcrTestBlock& p = host.TickAs<LcrTestBlock>();
    EXPECT_EQ(p.delayLeft, 0x3FFFF000);
    EXPECT_EQ(p.delayCenter, 0x3FFFF000);
    EXPECT_EQ(p.delayRight, 0x3FFFF000);
    EXPECT_EQ(host.Child("Time Over? >").GetInt(), 1);
}

TEST(EffectLCRDelayTest, LevelsWidthAndSmoothing)
{
    EffectHost host(EffectLCRDelay::kType);
    host.Set("Stereo Width", 0);
    host.Set("Level L", -850);
    host.Set("Input Trim", -850);
    host.Set("Low Damping", 100);
    host.Set("Feedback C", -100);
    const LcrTestBlock& p = host.TickAs<LcrTestBlock>();
    // Width 0 is one half in Q31, not zero; the default width gives full scale.
    EXPECT_EQ(p.stereoWidth, 0x40000000);
    // The bottom of the level scale counts as silence: converting -85.0 dB as it stands would give
    // a word of about 120000.
    EXPECT_EQ(p.levelLeft, 0);
    EXPECT_EQ(p.inputTrim, 0);
    EXPECT_EQ(p.lowDamping, static_cast<int32_t>(0xC0000000));
    EXPECT_EQ(p.feedbackCenter, static_cast<int32_t>(0x80000001));
    host.Set("Level R", -60);
    // 10^(-6/20) is 0.501187; the tolerance is about a millionth of full scale.
    EXPECT_NEAR(host.TickAs<LcrTestBlock>().levelRight, 0.501187 * 2147483648.0, 2e3);

    EXPECT_FALSE(host.Child("Smoothing Rate").IsEnabled());
    host.Set("Delay Time Smoothing", 1);
    EXPECT_TRUE(host.Child("Smoothing Rate").IsEnabled());
    // 21 in Q16, from the default rate. The rate reaches the word once the switch is on; until
    // then the word is 0x7FFFFFFF.
    EXPECT_EQ(host.TickAs<LcrTestBlock>().smoothing, 0x150000);
}

TEST(EffectLCRDelayTest, EnablingFollowsTempoSync)
{
    EffectHost host(EffectLCRDelay::kType);
    EffectWordCheck::ExpectEnablingFollowsTempoSync(
        host, "Tempo Sync", "BPM", {"Delay Time L", "Delay Time C", "Delay Time R"},
        {"Base Note L", "Times L", "Base Note C", "Times C", "Base Note R", "Times R"}, {"Time Over? >"});
}

TEST(EffectLCRDelayTest, StoredFormAndRecall)
{
    // The values set here differ from the defaults, so a field lost on the way to the message or
    // back shows up.
    EffectHost host(EffectLCRDelay::kType);
    host.Set("Tempo Sync", 1);
    host.Set("Delay Time C", 1234);
    host.Set("Level R", -123);
    host.Set("Base Note L", 0);
    host.Set("Times R", 17);
    host.Set("Input Trim", -850);
    // The route appears as a child of the parameter it modulates, which is how the end of this
    // test sees that it has gone.
    ModulationTest::AddRoute(host.Child("Delay Time L"), EffectHost::kSource, -40);

    TavuProtocolMessage::Effect message;
    EffectStorageUtil::StoreEffect(*host.effect, message);
    ASSERT_TRUE(message.has_lcr_delay_effect());
    const TavuProtocolMessage::LCRDelayEffect& stored = message.lcr_delay_effect();
    EXPECT_EQ(stored.sync().value(), TavuProtocolMessage::BPMParameter::SYNC_SWITCH_MIDI);
    EXPECT_FLOAT_EQ(stored.center_params().delay_time_sec().value(), 1.234f);
    EXPECT_FLOAT_EQ(stored.right_params().level_db().value(), -12.3f);
    EXPECT_EQ(stored.left_params().base_note().value(), 9) << "1/32 is stored as 9";
    EXPECT_FLOAT_EQ(stored.right_params().times().value(), 17.0f);
    EXPECT_EQ(stored.left_params().delay_time_sec().modulation_list().modulation_size(), 1);
    // BPM was not set in this test, so this shows that a default is written to the message too.
    EXPECT_FLOAT_EQ(stored.bpm().value(), 40.0f);
    EXPECT_TRUE(stored.has_time_over());

    EffectHost other(EffectLCRDelay::kType);
    // A second effect takes the recall, so the values can come from the message alone.
    EffectWordCheck::ExpectRecallStoresTheSame(other, message);
    EXPECT_EQ(other.Child("Input Trim").GetInt(), -850);
    // The recalled sync has to update the enabling as well, just as setting it by hand does.
    EXPECT_FALSE(other.Child("Delay Time C").IsEnabled());
    EXPECT_TRUE(other.Child("Base Note C").IsEnabled());

    // A missing tap recalls 0 s; a stored sync outside the table reads "Off".
    TavuProtocolMessage::Effect bare;
    bare.mutable_lcr_delay_effect()->mutable_sync()->set_value(-4);
    // The second effect still holds the first message's values, so the checks below show that a
    // recall resets what the message leaves out: 1234 becomes 0, the route goes, and the free time
    // is enabled again.
    EffectStorageUtil::RecallEffect(*other.effect, bare);
    EXPECT_EQ(other.Child("Tempo Sync").GetInt(), 0);
    EXPECT_EQ(other.Child("Delay Time C").GetInt(), 0);
    EXPECT_EQ(other.Child("Delay Time L").GetNumChildObjects(), 0);
    EXPECT_TRUE(other.Child("Delay Time C").IsEnabled());
}

TEST(EffectLCRDelayTest, TicksMakeNoHeapCall)
{
    EffectHost host(EffectLCRDelay::kType);
    // Times C matters under tempo sync, so sync is switched on to make its route count in the
    // ticks.
    host.Set("Tempo Sync", 2);
    ModulationTest::AddRoute(host.Child("Times C"), EffectHost::kSource, 50);
    ModulationTest::AddRoute(host.Child("Level L"), EffectHost::kSource, 50);
    EXPECT_EQ(EffectFamilyCheck::HeapCallsOfTicks(host), 0);
}

TEST(EffectGoldenTest, LCRDelay)
{
    using namespace EffectGolden;
    const std::vector<const char*> all = {"Wet/Dry",      "Input Trim",   "Delay Time L", "Level L",
                                          "Delay Time C", "Level C",      "Delay Time R", "Level R",
                                          "Feedback C",   "High Damping", "Low Damping",  "Stereo Width"};
    const std::vector<const char*> synced = {"BPM",     "Base Note L", "Times L", "Base Note C",
                                             "Times C", "Base Note R", "Times R"};
    // The steps build on one another: the one with the center at Whole x2 leaves out Tempo Sync
    // and relies on the step before it. Moving or inserting a step changes the state of the later
    // ones.
    const std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        {"Low Damping 1, High Damping 100, width 0, levels -6.0 dB, smoothing on at 50",
         [](EffectHost& h)
         {
             h.Set("Low Damping", 1);
             h.Set("High Damping", 100);
             h.Set("Stereo Width", 0);
             h.Set("Level L", -60);
             h.Set("Level C", -60);
             h.Set("Level R", -60);
             h.Set("Delay Time Smoothing", 1);
             h.Set("Smoothing Rate", 50);
         }},
        {"BPM 40.00", [](EffectHost& h) { h.Set("Tempo Sync", 2); }},
        {"BPM 40.00, center Whole x2 over",
         [](EffectHost& h)
         {
             h.Set("Base Note C", 9);
             h.Set("Times C", 2);
         }},
        {"BPM 300.00, 1/16 triplet, 1/8 triplet x5, 1/2 triplet x9",
         [](EffectHost& h)
         {
             // At 300.00 BPM a quarter is 9600 samples. The taps become 3 * 1600, 5 * 3200 and 9 *
             // 12800 = 115200, with the left count still at its default of 3, so none is over.
             h.Set("BPM", 30000);
             h.Set("Base Note L", 1);
             h.Set("Base Note C", 3);
             h.Set("Times C", 5);
             h.Set("Base Note R", 7);
             // At 120 BPM in the next step these nine notes grow to 9 * 32000 = 288000 samples,
             // past the limit. That sets the indicator which the last step then keeps.
             h.Set("Times R", 9);
         }},
        {"System Tempo 120", [](EffectHost& h) { h.Set("Tempo Sync", 1); }},
        {"free again, indicator kept", [](EffectHost& h) { h.Set("Tempo Sync", 0); }},
    };
    CompareWithGolden(
        "LCRDelay",
        RunScenario(EffectLCRDelay::kType, With(With(steps, FreeAndSyncedEnds(all, synced)), {Disabled()})));
}
} // namespace EffectLCRDelayTestImpl
} // namespace Quorvane
