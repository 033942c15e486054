/*
 * Checks the delay effect through a host that sets parameters by name and ticks the effect, then
 * reads the resulting block as a struct or as words at byte offsets. The tests cover the defaults,
 * the conversions at their end points, the stored message and its recall, heap use during ticks,
 * and a longer scenario compared with a recorded result. Apart from the scenario, each test builds
 * its own host, so no setting carries over between them. Within a test the settings add up, so the
 * order of the Set calls matters.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "HeapCallCounter.h"
#include "SubRate/Fx/DynamicDelay/EffectDynamicDelay.h"
#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/EffectStorageUtil.h"
#include "SubRate/Fx/tests/EffectFamilyCheckSupport.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectDynamicDelayTestImpl
{
using EffectTest::EffectHost;
using DynamicDelayTestBlock = DynamicDelayAudioRateParams;

TEST(EffectDynamicDelayTest, AlgorithmChildrenAndDefaultBlock)
{
    EffectHost host(EffectDynamicDelay::kType);
    const EffectAlgorithmBase* algorithm = host.effect->GetEffectAlgorithm();
    EXPECT_STREQ(algorithm->GetEffectAlgorithmName(), "Dynamic Delay");
    EXPECT_EQ(algorithm->GetEffectAlgorithmCost(), Cost(28000, 10000));
    // 23 words of 4 bytes, the size the header asserts for the struct; a new field has to change
    // both.
    EXPECT_EQ(algorithm->GetEffectAlgorithmSpecificAudioRateParamsSize(), 92u);

    const char* const names[] = {"I/O Meters",           "Enable",           "Wet/Dry",
                                 "Control Target",       "Control Polarity", "Control Offset",
                                 "Control Threshold",    "Control Attack",   "Control Release",
                                 "Delay Time L",         "Delay Time R",     "Feedback",
                                 "High Damping",         "Low Damping",      "Stereo Width",
                                 "Delay Time Smoothing", "Smoothing Rate"};
    // Three children come ahead of the 14 rows of the parameter table, which follow in table
    // order. The ASSERT ends the test on a wrong count, before the loop asks for a child that does
    // not exist.
    ASSERT_EQ(host.effect->GetNumChildObjects(), 17);
    for (int i = 0; i < 17; ++i)
        EXPECT_STREQ(host.effect->GetMutableChildObject(i)->GetName(), names[i]) << i;
    EXPECT_EQ(host.Child("Control Target").ValueToString(false), "Output Level");
    EXPECT_EQ(host.Child("Control Polarity").ValueToString(false), "-");
    EXPECT_EQ(host.Child("Control Attack").GetInt(), 50);
    EXPECT_EQ(host.Child("Control Release").GetInt(), 300);
    // Follows from smoothing being off by default.
    EXPECT_FALSE(host.Child("Smoothing Rate").IsEnabled());

    // The fill makes an unwritten word visible: the loop at the end looks for 0xA5A5A5A5 in the
    // words from byte 8 on. The two gains, at bytes 0 and 4, are outside that loop.
    std::memset(host.record.block, 0xA5, sizeof host.record.block);
    const DynamicDelayTestBlock& p = host.TickAs<DynamicDelayTestBlock>();
    EXPECT_EQ(p.wetGain, 0x60000000);
    EXPECT_EQ(p.fixed8, 0x40000000);
    EXPECT_EQ(p.threshold, 1095605120);
    EXPECT_EQ(p.fixed16, 0x7FF70000);
    EXPECT_EQ(p.fixed20, 0x06660000);
    EXPECT_EQ(p.fixed24, 0x0CCC0000);
    // c = 0.9085 for 0.50 ms and 0.9984 for 30 ms, to four places.
    EXPECT_NEAR(1.0 - p.attack / 2147483648.0, 0.9085, 5e-5);
    // The word holds 1 - c in Q31, so dividing by 2^31 and subtracting from 1 gives c back. The
    // tolerance of 5e-5 is half a unit in the fourth decimal.
    EXPECT_NEAR(1.0 - p.release / 2147483648.0, 0.9984, 5e-5);
    EXPECT_EQ(p.plusPolarity, 0);
    EXPECT_EQ(p.minusPolarity, 0x7FFFFFFF);
    // The row of the default target, Output Level.
    EXPECT_EQ(p.target[0], 0x7FFFFFFF);
    EXPECT_EQ(p.target[1], 0);
    EXPECT_EQ(p.target[2], 0);
    EXPECT_EQ(p.target[3], 0x7FFFFFFF);
    // 40 percent of 2^31 is 858993459.2; the expected word is the next integer up.
    EXPECT_EQ(p.feedback, 858993460);
    // 0.45 s is 21600 samples at 48 kHz, times 16384.
    EXPECT_EQ(p.delayLeft, 353894400);
    // 0.4 s is 19200 samples, times 16384.
    EXPECT_EQ(p.delayRight, 314572800);
    EXPECT_EQ(p.highDamping, 0x3FFFFFFF);
    EXPECT_EQ(p.lowDamping, static_cast<int32_t>(0x80000001));
    EXPECT_EQ(p.stereoWidth, 0x7FFFFFFF);
    EXPECT_EQ(p.offset, 429496730);
    EXPECT_EQ(p.smoothing, 0x7FFFFFFF);
    for (int i = 8; i < 92; i += 4)
        EXPECT_NE(host.Word(i), static_cast<int32_t>(0xA5A5A5A5)) << "byte " << i;
}

TEST(EffectDynamicDelayTest, WordsOfTheFormulas)
{
    EffectHost host(EffectDynamicDelay::kType);
    // Each case gives a parameter, the value to set, the byte offset of the word and the word
    // expected. The offsets are plain numbers, so moving a field in the block means changing them
    // here too. Feedback of -100 ends at 0x80000001, the exact negative of the 0x7FFFFFFF for 100.
    // The longest delay, 13600, is 1.36 s or 65280 samples, and times 16384 that is 1069547520.
    EffectWordCheck::ExpectWordsOfCases(host, {
                                                  {"Low Damping", 0, 76, static_cast<int32_t>(0x80000001)},
                                                  {"Low Damping", 1, 76, -2145336164},
                                                  {"Low Damping", 50, 76, -2040109465},
                                                  {"Low Damping", 100, 76, static_cast<int32_t>(0xC0000000)},
                                                  {"Feedback", -100, 60, static_cast<int32_t>(0x80000001)},
                                                  {"Feedback", 100, 60, 0x7FFFFFFF},
                                                  {"Feedback", 0, 60, 0},
                                                  {"Control Threshold", 0, 12, 0x7FFFFFFF},
                                                  {"Stereo Width", -100, 80, 0},
                                                  {"Stereo Width", 0, 80, 0x40000000},
                                                  {"Delay Time L", 13600, 64, 1069547520},
                                                  {"High Damping", 100, 72, 0},
                                                  {"Control Offset", 100, 84, 0x7FFFFFFF},
                                              });

    // The target and polarity words.
    const struct
    {
        int target;
        int32_t words[4];
    } targets[] = {{0, {0x7FFFFFFF, 0, 0x7FFFFFFF, 0}},
                   {1, {0x7FFFFFFF, 0, 0, 0x7FFFFFFF}},
                   {2, {0, 0x7FFFFFFF, 0x7FFFFFFF, 0}}};
    for (const auto& t : targets)
    {
        host.Set("Control Target", t.target);
        // The words change when a tick runs DoProcessSubRate, so each new setting needs a tick
        // before the block is read.
        const DynamicDelayTestBlock& p = host.TickAs<DynamicDelayTestBlock>();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(p.target[i], t.words[i]) << t.target << " " << i;
    }
    // The default is minus, so both polarity words have to swap.
    host.Set("Control Polarity", 0);
    EXPECT_EQ(host.TickAs<DynamicDelayTestBlock>().plusPolarity, 0x7FFFFFFF);
    EXPECT_EQ(host.TickAs<DynamicDelayTestBlock>().minusPolarity, 0);

    // The shortest attack still has a coefficient above 0; a time of 0 has none.
    host.Set("Control Attack", 45);
    EXPECT_LT(host.TickAs<DynamicDelayTestBlock>().attack, 0x7FFFFFFF);
    // The attack parameter stops at 45, so a time of 0 is tried on the function directly. The
    // result is full scale whichever scale is passed.
    EXPECT_EQ(EffectDynamicDelay::EnvelopeWord(0, 100), 0x7FFFFFFF);
    EXPECT_EQ(EffectDynamicDelay::EnvelopeWord(0, 10), 0x7FFFFFFF);

    // Smoothing: the rate is enabled and written only while it is on.
    host.Set("Delay Time Smoothing", 1);
    EXPECT_TRUE(host.Child("Smoothing Rate").IsEnabled());
    // In Q16 this is 21.0, for the default rate of 100.
    EXPECT_EQ(host.TickAs<DynamicDelayTestBlock>().smoothing, 0x150000);
    host.Set("Smoothing Rate", 0);
    // The lowest rate gives 1.0 in Q16.
    EXPECT_EQ(host.TickAs<DynamicDelayTestBlock>().smoothing, 0x10000);
    host.Set("Delay Time Smoothing", 0);
    EXPECT_FALSE(host.Child("Smoothing Rate").IsEnabled());
    // The rate, still set to 0, no longer counts once smoothing is off.
    EXPECT_EQ(host.TickAs<DynamicDelayTestBlock>().smoothing, 0x7FFFFFFF);
}

TEST(EffectDynamicDelayTest, StoredFormAndRecall)
{
    EffectHost host(EffectDynamicDelay::kType);
    // Each value set here differs from its default, so a setting lost on the way could not pass by
    // matching the default.
    host.Set("Control Target", 2);
    host.Set("Control Polarity", 0);
    host.Set("Control Attack", 12345);
    host.Set("Control Release", 777);
    host.Set("Delay Time R", 13600);
    host.Set("Stereo Width", -35);
    host.Set("Delay Time Smoothing", 1);
    ModulationTest::AddRoute(host.Child("Feedback"), EffectHost::kSource, -20);

    TavuProtocolMessage::Effect message;
    EffectStorageUtil::StoreEffect(*host.effect, message);
    ASSERT_TRUE(message.has_dynamic_delay_effect());
    const TavuProtocolMessage::DynamicDelayEffect& stored = message.dynamic_delay_effect();
    EXPECT_EQ(stored.target().value(), TavuProtocolMessage::DynamicDelayEffect::TARGET_FEEDBACK);
    EXPECT_EQ(stored.polarity().value(), TavuProtocolMessage::DynamicDelayEffect::PLUS);
    // Times are stored in milliseconds or seconds, not as parameter steps: 12345 / 100 is 123.45
    // ms, 777 / 10 is 77.7 ms and 13600 / 10000 is 1.36 s.
    EXPECT_FLOAT_EQ(stored.attack().value(), 123.45f);
    EXPECT_FLOAT_EQ(stored.release().value(), 77.7f);
    EXPECT_FLOAT_EQ(stored.delay_time_right_sec().value(), 1.36f);
    EXPECT_FLOAT_EQ(stored.spread_percent().value(), -35.0f);
    EXPECT_TRUE(stored.delay_time_ip_enable().value());
    EXPECT_EQ(stored.feedback_percent().modulation_list().modulation_size(), 1);

    // The second effect starts from the defaults, so what it stores after the recall must have
    // come from the message.
    EffectHost other(EffectDynamicDelay::kType);
    EffectWordCheck::ExpectRecallStoresTheSame(other, message);
    // Recalling the switch has to enable the rate as well, just as setting it does.
    EXPECT_TRUE(other.Child("Smoothing Rate").IsEnabled());

    // Numbers outside the lists read index 0; missing fields read 0, clipped.
    TavuProtocolMessage::Effect bare;
    // This recall goes into the effect that still holds the earlier settings, so the results show
    // them being replaced: the target goes from 2 to 0, the route on Feedback disappears and the
    // rate is disabled again. The missing attack reads 0 and is raised to the lowest setting, 45.
    bare.mutable_dynamic_delay_effect()->mutable_target()->set_value(7);
    bare.mutable_dynamic_delay_effect()->mutable_polarity()->set_value(-1);
    EffectStorageUtil::RecallEffect(*other.effect, bare);
    EXPECT_EQ(other.Child("Control Target").GetInt(), 0);
    EXPECT_EQ(other.Child("Control Polarity").GetInt(), 0);
    EXPECT_EQ(other.Child("Control Attack").GetInt(), 45);
    EXPECT_EQ(other.Child("Feedback").GetNumChildObjects(), 0);
    EXPECT_FALSE(other.Child("Smoothing Rate").IsEnabled());
}

TEST(EffectDynamicDelayTest, TicksMakeNoHeapCall)
{
    EffectHost host(EffectDynamicDelay::kType);
    // The routes bring modulation into two conversions, the envelope coefficient and the delay
    // time. They are added before the ticks are counted, so memory taken for them does not matter.
    ModulationTest::AddRoute(host.Child("Control Attack"), EffectHost::kSource, 50);
    ModulationTest::AddRoute(host.Child("Delay Time L"), EffectHost::kSource, 50);
    EXPECT_EQ(EffectFamilyCheck::HeapCallsOfTicks(host), 0);
}

// Belongs to the EffectGoldenTest suite, so a test filter on EffectDynamicDelayTest does not
// select it.
TEST(EffectGoldenTest, DynamicDelay)
{
    using namespace EffectGolden;
    // Leaves out Control Target, Control Polarity and Delay Time Smoothing, which DoProcessSubRate
    // reads without modulation data.
    const std::vector<const char*> all = {"Wet/Dry",        "Control Offset",  "Control Threshold",
                                          "Control Attack", "Control Release", "Delay Time L",
                                          "Delay Time R",   "Feedback",        "High Damping",
                                          "Low Damping",    "Stereo Width",    "Smoothing Rate"};
    const std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        {"Target None, polarity +",
         [](EffectHost& h)
         {
             h.Set("Control Target", 0);
             h.Set("Control Polarity", 0);
         }},
        {"Target Feedback, attack 500 ms, release 5000 ms",
         [](EffectHost& h)
         {
             h.Set("Control Target", 2);
             // The same 50000 means 500 ms in the hundredths of the attack and 5000 ms in the
             // tenths of the release.
             h.Set("Control Attack", 50000);
             h.Set("Control Release", 50000);
         }},
        {"attack 0.45 ms, release 0.5 ms, low damping 1, width -100",
         [](EffectHost& h)
         {
             h.Set("Control Attack", 45);
             h.Set("Control Release", 5);
             h.Set("Low Damping", 1);
             h.Set("Stereo Width", -100);
         }},
        {"smoothing on at 50",
         [](EffectHost& h)
         {
             // The rate does not reach the block while smoothing is off, so the switch has to be
             // set along with it.
             h.Set("Delay Time Smoothing", 1);
             h.Set("Smoothing Rate", 50);
         }},
        Ends("all at the top, routed down", all, true),
        Ends("all at the bottom, routed up", all, false),
        {"disabled", [](EffectHost& h)
         { h.effect->GetEnableParameter().SetValue(ParameterValue(0), Object::ChangeTypeInternal, false); }},
    };
    CompareWithGolden("DynamicDelay", RunScenario(EffectDynamicDelay::kType, steps));
}
} // namespace EffectDynamicDelayTestImpl
} // namespace Quorvane
