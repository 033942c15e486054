/*
 * Checks the block words, child order, storage and heap use of the multitap effect by driving it
 * through a host that sets parameters by path and runs ticks. Expected words are written out as
 * numbers, so a change in scaling, table order or rounding shows up directly. The storage test
 * recalls several messages into one and the same host, so that leftovers from an earlier recall
 * would be seen. The last test runs a list of steps and compares the outcome with stored reference
 * data.
 */
#include <gtest/gtest.h>

#include "HeapCallCounter.h"
#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/EffectStorageUtil.h"
#include "SubRate/Fx/MultitapChorusDelay/EffectMultitapChorusDelay.h"
#include "SubRate/Fx/tests/EffectFamilyCheckSupport.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectMultitapChorusDelayTestImpl
{
using EffectTest::EffectHost;
using MultitapTestBlock = MultitapChorusDelayAudioRateParams;
using MultitapTestTap = EffectMultitapChorusDelay::TapCommonParameters;

// Covers a freshly built effect: its place in the algorithm list, the order of its children, the
// defaults of its taps and each word of the first tick.
TEST(EffectMultitapChorusDelayTest, AlgorithmChildrenAndDefaultBlock)
{
    EffectHost host(EffectMultitapChorusDelay::kType);
    const EffectAlgorithmBase* algorithm = host.effect->GetEffectAlgorithm();
    EXPECT_STREQ(algorithm->GetEffectAlgorithmName(), "Multitap Chorus/Delay");
    EXPECT_EQ(algorithm->GetEffectAlgorithmCost(), Cost(30000, 8000));
    EXPECT_EQ(algorithm->GetEffectAlgorithmSpecificAudioRateParamsSize(), 212u);

    const char* const names[] = {
        "I/O Meters", "Enable", "Wet/Dry", "Tap1", "Tap1 Feedback",        "Tap2",          "Tap3", "Tap4",
        "Use 6 taps", "Tap5",   "Tap6",    "LFO",  "Delay Time Smoothing", "Smoothing Rate"};
    // The order comes from the inserts in the constructor: the taps and the LFO sit between
    // parameters that the table registered before them.
    ASSERT_EQ(host.effect->GetNumChildObjects(), 14);
    for (int i = 0; i < 14; ++i)
        EXPECT_STREQ(host.effect->GetMutableChildObject(i)->GetName(), names[i]) << i;
    const char* const tapNames[] = {"Delay", "Depth", "Level", "Pan", "Status"};
    Object* tap = host.effect->GetMutableChildObjectByPath("Tap4");
    ASSERT_EQ(tap->GetNumChildObjects(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(tap->GetMutableChildObject(i)->GetName(), tapNames[i]) << i;
    EXPECT_EQ(host.Child("Tap1|Status").ValueToString(false), "Off->On (By Feedback Mod.Source)");
    EXPECT_EQ(host.Child("Tap4|Pan").GetInt(), -60);
    EXPECT_EQ(host.Child("Tap5|Depth").GetInt(), 33);
    EXPECT_EQ(host.Child("Tap2|Delay").ValueToString(false), "300 msec");
    EXPECT_TRUE(host.Child("Tap6|Level").IsEnabled());

    // Fills the block with a pattern first, so the loop at the end can tell a word the tick wrote
    // from one it left alone.
    std::memset(host.record.block, 0xA5, sizeof host.record.block);
    const MultitapTestBlock& p = host.TickAs<MultitapTestBlock>();
    // 400 ms is 19200 samples, times 4096 = 78643200. The second value is 4 above 14400 * 4096,
    // because 0.3 * 48000 in float lands one step above 14400 and that step of 1/1024 is 4 in Q12.
    const int32_t delays[6] = {78643200, 58982404, 5898240, 5898240, 3932160, 3932160};
    // 50 % gives 720/7 samples and 33 % gives 396/7; times 4096 and with the fraction cut off,
    // these are 421302 and 231716.
    const int32_t depths[6] = {0, 0, 421302, 421302, 231716, 231716};
    const uint32_t phases[6] = {0, 0x80000000, 0xD5550000, 0x55550000, 0xAAAA0000, 0x2AAA0000};
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(p.delay[i], delays[i]);
        EXPECT_EQ(p.depth[i], depths[i]);
        EXPECT_EQ(p.phase[i], phases[i]);
        // The first two taps start as "Off->On", with base 0 and full weight; the other four are
        // "Always On", with full base and no weight.
        EXPECT_EQ(p.statusBase[i], i < 2 ? 0 : 0x7FFFFFFF);
        EXPECT_EQ(p.statusWeight[i], i < 2 ? 0x7FFFFFFF : 0);
    }
    // Tap 1 at pan -100: all left; tap 3 at 60: 0.2 and 0.8.
    EXPECT_EQ(p.leftGain[0], 0x7FFFFFFF);
    // Exactly zero, as 1 + p is 0 at pan -100.
    EXPECT_EQ(p.rightGain[0], 0);
    EXPECT_NEAR(p.leftGain[2] / 2147483648.0, 0.2, 1e-6);
    EXPECT_NEAR(p.rightGain[2] / 2147483648.0, 0.8, 1e-6);
    EXPECT_EQ(p.fixed8, 0x40000000);
    EXPECT_EQ(p.feedback, 0);
    EXPECT_EQ(p.feedbackModulation, 0);
    EXPECT_EQ(p.smoothing, 0x7FFFFFFF);
    // Starts at byte 8, after the wet and dry gains. A word still holding the pattern was never
    // written by the tick.
    for (int i = 8; i < 212; i += 4)
        EXPECT_NE(host.Word(i), static_cast<int32_t>(0xA5A5A5A5)) << "byte " << i;
}

// Switches between four and six taps, then checks the ends of the feedback's route sum, the joints
// of the depth curve and the four status rows.
TEST(EffectMultitapChorusDelayTest, FourTapsFeedbackModulationAndDepths)
{
    EffectHost host(EffectMultitapChorusDelay::kType);
    host.Set("Use 6 taps", 0);
    const MultitapTestBlock& four = host.TickAs<MultitapTestBlock>();
    const uint32_t phases[6] = {0, 0x80000000, 0x40000000, 0xC0000000, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(four.phase[i], phases[i]) << i;
    // Muting shows only in the gains. The delay stays non-zero because the tap is processed before
    // its gains are cleared.
    for (int i = 4; i < 6; ++i)
    {
        EXPECT_EQ(four.leftGain[i], 0) << i;
        EXPECT_EQ(four.rightGain[i], 0) << i;
        EXPECT_NE(four.delay[i], 0) << "still processed";
    }
    for (const char* name : {"Tap5|Delay", "Tap5|Depth", "Tap5|Level", "Tap5|Pan", "Tap5|Status", "Tap6|Pan"})
        EXPECT_FALSE(host.Child(name).IsEnabled()) << name;
    EXPECT_TRUE(host.Child("Tap4|Pan").IsEnabled());
    // Switching back must enable the taps again, which shows that the change handler works in both
    // directions.
    host.Set("Use 6 taps", 1);
    EXPECT_TRUE(host.Child("Tap6|Pan").IsEnabled());

    // Routes on the feedback whose sum reaches 1.0 saturate word 184.
    ModulationTest::AddRoute(host.Child("Tap1 Feedback"), EffectHost::kSource, 100);
    ModulationTest::AddRoute(host.Child("Tap1 Feedback"), EffectHost::kSource, 100);
    host.source->value = 16384;
    // The doubled sum would be one past the largest int32_t, so the top end saturates.
    EXPECT_EQ(host.TickAs<MultitapTestBlock>().feedbackModulation, 0x7FFFFFFF);
    host.source->value = -16384;
    // The negative end needs no such limit at -1.0, since 0x80000000 is itself a valid int32_t.
    EXPECT_EQ(host.TickAs<MultitapTestBlock>().feedbackModulation, static_cast<int32_t>(0x80000000));
    host.source->value = 0;
    EXPECT_EQ(host.TickAs<MultitapTestBlock>().feedbackModulation, 0);

    // The depth law is continuous at 40 and 80; 100 % is 480 samples.
    EXPECT_NEAR(MultitapTestTap::DepthWord(40 * 16384) / 4096.0, 480.0 / 7.0, 1e-3);
    // One Q14 step below 40 uses the first line of the curve, while 40 itself uses the second.
    // Both must come out close to 480/7 = 68.571 samples, so a gap between the pieces would fail
    // here.
    EXPECT_NEAR(MultitapTestTap::DepthWord(40 * 16384 - 1) / 4096.0, 480.0 / 7.0, 1e-2);
    // 80 belongs to the third line: (96 * 80 - 6240) / 7 = 1440/7, the same value the second line
    // reaches there.
    EXPECT_NEAR(MultitapTestTap::DepthWord(80 * 16384) / 4096.0, 1440.0 / 7.0, 1e-3);
    // (96 * 100 - 6240) / 7 is exactly 480, so the word can be compared without a tolerance.
    EXPECT_EQ(MultitapTestTap::DepthWord(100 * 16384), 480 * 4096);

    // The status table.
    const int32_t bases[4] = {0x7FFFFFFF, 0, 0x7FFFFFFF, 0};
    // The third weight is -0x7FFFFFFF, hence 0x80000001 and not 0x80000000.
    const int32_t weights[4] = {0, 0, static_cast<int32_t>(0x80000001), 0x7FFFFFFF};
    for (int s = 0; s < 4; ++s)
    {
        host.Set("Tap3|Status", s);
        const MultitapTestBlock& p = host.TickAs<MultitapTestBlock>();
        EXPECT_EQ(p.statusBase[2], bases[s]) << s;
        EXPECT_EQ(p.statusWeight[2], weights[s]) << s;
    }
}

// Follows the settings through a store, a recall into a second host, and then recalls with too few
// and too many taps.
TEST(EffectMultitapChorusDelayTest, StoredTapsAndTheirCount)
{
    EffectHost host(EffectMultitapChorusDelay::kType);
    host.Set("Tap2|Delay", 1234);
    host.Set("Tap6|Level", -123);
    // Four taps are chosen on purpose: the message must still hold all six, including the changed
    // level of Tap6 and the route on Tap5.
    host.Set("Use 6 taps", 0);
    host.Set("Tap1 Feedback", -40);
    ModulationTest::AddRoute(host.Child("Tap5|Depth"), EffectHost::kSource, 10);

    TavuProtocolMessage::Effect message;
    EffectStorageUtil::StoreEffect(*host.effect, message);
    ASSERT_TRUE(message.has_multitap_chorus_delay_effect());
    const TavuProtocolMessage::MultitapChorusDelayEffect& stored = message.multitap_chorus_delay_effect();
    ASSERT_EQ(stored.tap_size(), 6);
    // Stored taps count from 0, so tap(1) is Tap2. The message holds seconds and decibels: 1234
    // becomes 1.234 and -123 becomes -12.3.
    EXPECT_FLOAT_EQ(stored.tap(1).pre_delay_sec().value(), 1.234f);
    EXPECT_FLOAT_EQ(stored.tap(5).level_db().value(), -12.3f);
    EXPECT_EQ(stored.tap(0).status().value(),
              TavuProtocolMessage::MultitapChorusDelayTapCommon::STATUS_OFF_TO_ON);
    EXPECT_EQ(stored.tap(4).depth_percent().modulation_list().modulation_size(), 1);
    EXPECT_EQ(stored.tapnumswitch().value(), 0);
    EXPECT_FLOAT_EQ(stored.feedback_percent().value(), -40.0f);
    EXPECT_TRUE(stored.has_effect_own_lfo());

    EffectHost other(EffectMultitapChorusDelay::kType);
    EffectWordCheck::ExpectRecallStoresTheSame(other, message);
    // This host started with six taps, so the disabled state shows that recalling the switch also
    // reached ChangeEnabled.
    EXPECT_FALSE(other.Child("Tap5|Delay").IsEnabled());

    // Three stored taps: 4 to 6 reset. Eight: the first six.
    TavuProtocolMessage::Effect three = message;
    // Removes three entries from index 3 on, which leaves the first three.
    three.mutable_multitap_chorus_delay_effect()->mutable_tap()->DeleteSubrange(3, 3);
    // The host still holds the full recall, including the route on Tap5, so the zeros below can
    // only come from the reset.
    EffectStorageUtil::RecallEffect(*other.effect, three);
    EXPECT_EQ(other.Child("Tap2|Delay").GetInt(), 1234);
    for (const char* tap : {"Tap4", "Tap5", "Tap6"})
    {
        const std::string at(tap);
        EXPECT_EQ(other.Child((at + "|Delay").c_str()).GetInt(), 0) << tap;
        EXPECT_EQ(other.Child((at + "|Depth").c_str()).GetInt(), 0) << tap;
        EXPECT_EQ(other.Child((at + "|Level").c_str()).GetInt(), -100) << tap;
        EXPECT_EQ(other.Child((at + "|Pan").c_str()).GetInt(), 0) << tap;
        EXPECT_EQ(other.Child((at + "|Status").c_str()).GetInt(), 0) << tap;
    }
    EXPECT_EQ(other.Child("Tap5|Depth").GetNumChildObjects(), 0) << "routes dropped";

    TavuProtocolMessage::Effect eight = message;
    auto* taps = eight.mutable_multitap_chorus_delay_effect()->mutable_tap();
    // These two entries land at indexes 6 and 7, beyond the six that Recall reads.
    for (int i = 0; i < 2; ++i)
        taps->Add()->mutable_pan()->set_value(77.0f);
    taps->Mutable(5)->mutable_status()->set_value(9);
    EffectStorageUtil::RecallEffect(*other.effect, eight);
    EXPECT_EQ(other.Child("Tap6|Level").GetInt(), -123);
    // The number is replaced during recall. The clamp in Process would have made 3 out of 9, and
    // it does not change the parameter itself.
    EXPECT_EQ(other.Child("Tap6|Status").GetInt(), 0) << "a number outside the list reads Always On";
    // The route dropped by the three-tap recall is back, and exactly once.
    EXPECT_EQ(other.Child("Tap5|Depth").GetNumChildObjects(), 1);
}

// One route sits on an effect parameter and one on a tap parameter, so the modulated paths of both
// are part of the count.
TEST(EffectMultitapChorusDelayTest, TicksMakeNoHeapCall)
{
    EffectHost host(EffectMultitapChorusDelay::kType);
    ModulationTest::AddRoute(host.Child("Tap1 Feedback"), EffectHost::kSource, 50);
    ModulationTest::AddRoute(host.Child("Tap3|Depth"), EffectHost::kSource, 50);
    EXPECT_EQ(EffectFamilyCheck::HeapCallsOfTicks(host), 0);
}

TEST(EffectGoldenTest, MultitapChorusDelay)
{
    using namespace EffectGolden;
    // Paths that the two "all at" steps drive to the ends of their ranges with opposing routes.
    // Tap1 and Tap6 stand in for the rest, since all taps share the same code.
    const std::vector<const char*> all = {"Wet/Dry",    "Tap1 Feedback", "Smoothing Rate", "Tap1|Delay",
                                          "Tap1|Depth", "Tap1|Level",    "Tap1|Pan",       "Tap6|Delay",
                                          "Tap6|Depth", "Tap6|Pan"};
    // The steps build on each other, so their order is part of the reference: the third one has to
    // turn six taps on again after the second.
    const std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        {"four taps", [](EffectHost& h) { h.Set("Use 6 taps", 0); }},
        {"six taps, statuses 1 and 2, feedback 55",
         [](EffectHost& h)
         {
             h.Set("Use 6 taps", 1);
             h.Set("Tap3|Status", 1);
             h.Set("Tap4|Status", 2);
             h.Set("Tap1 Feedback", 55);
         }},
        {"depths 39, 40, 79, 80, 100; levels -6.0 dB",
         [](EffectHost& h)
         {
             // The depths lie on both sides of the curve's joints: 39 and 40 around the first, 79
             // and 80 around the second, and 100 at the top.
             h.Set("Tap2|Depth", 39);
             h.Set("Tap3|Depth", 40);
             h.Set("Tap4|Depth", 79);
             h.Set("Tap5|Depth", 80);
             h.Set("Tap6|Depth", 100);
             // Levels are in tenths of a decibel, so -60 is -6.0 dB.
             h.Set("Tap3|Level", -60);
             h.Set("Tap4|Level", -60);
         }},
        {"smoothing on at 25, LFO 4 Hz",
         [](EffectHost& h)
         {
             h.Set("Delay Time Smoothing", 1);
             h.Set("Smoothing Rate", 25);
             h.Set("LFO|Frequency", 4000);
         }},
        Ends("all at the top, routed down", all, true),
        Ends("all at the bottom, routed up", all, false),
        {"disabled", [](EffectHost& h)
         { h.effect->GetEnableParameter().SetValue(ParameterValue(0), Object::ChangeTypeInternal, false); }},
    };
    // A deliberate change to any word in these steps needs new reference data, or this comparison
    // fails.
    CompareWithGolden("MultitapChorusDelay", RunScenario(EffectMultitapChorusDelay::kType, steps));
}
} // namespace EffectMultitapChorusDelayTestImpl
} // namespace Quorvane
