/*
 * Checks the four-band modulated delay from its child list to its block words, its stored form and
 * its heap use. Most tests build a host, set children by path such as "Band 3|Time", tick, and
 * read the block through its struct. The band's static conversions are also called directly, so
 * that a wrong formula can be told apart from a wrong block position. The last test compares a
 * list of scenario steps with a recorded result.
 */
#include <gtest/gtest.h>

#include "HeapCallCounter.h"
#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/EffectStorageUtil.h"
#include "SubRate/Fx/MultibandModDelay/EffectMultibandModDelay.h"
#include "SubRate/Fx/tests/EffectFamilyCheckSupport.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectMultibandModDelayTestImpl
{
using EffectTest::EffectHost;
using MultibandTestBlock = MultibandModDelayAudioRateParams;
using Band = EffectMultibandModDelay::ModDelayBand;

// Reads a Q31 word as a plain number. The division is exact in double, and the largest word,
// 0x7FFFFFFF, reads just under 1.
double MultibandQ31(int32_t word)
{
    return word / 2147483648.0;
}

// Pins what a new effect looks like: names, child order, per-band starting values and every
// default word.
TEST(EffectMultibandModDelayTest, AlgorithmChildrenAndDefaultBlock)
{
    EffectHost host(EffectMultibandModDelay::kType);
    const EffectAlgorithmBase* algorithm = host.effect->GetEffectAlgorithm();
    EXPECT_STREQ(algorithm->GetEffectAlgorithmName(), "Multiband Mod. Delay");
    EXPECT_EQ(algorithm->GetEffectAlgorithmCost(), Cost(78000, 10000));
    EXPECT_EQ(algorithm->GetEffectAlgorithmSpecificAudioRateParamsSize(), 252u);
    EXPECT_EQ(host.effect->GetWetDryParameter().GetInt(), 75);

    const char* const names[] = {"I/O Meters",    "Enable",        "Wet/Dry",       "Input Trim",
                                 "Frequency 1-2", "Frequency 2-3", "Frequency 3-4", "Band 1",
                                 "Band 2",        "Band 3",        "Band 4",        "Delay Time Smoothing",
                                 "Smoothing Rate"};
    // Seven children come before the bands and two after them, so a band inserted in the wrong
    // place shifts the names below.
    ASSERT_EQ(host.effect->GetNumChildObjects(), 13);
    for (int i = 0; i < 13; ++i)
        EXPECT_STREQ(host.effect->GetMutableChildObject(i)->GetName(), names[i]) << i;
    const char* const bandNames[] = {"Input Source", "Time",         "Pan",         "Feedback Source",
                                     "Feedback",     "High Damping", "Low Damping", "Output Level",
                                     "LFO Depth",    "LFO"};
    Object* band = host.effect->GetMutableChildObjectByPath("Band 3");
    ASSERT_EQ(band->GetNumChildObjects(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_STREQ(band->GetMutableChildObject(i)->GetName(), bandNames[i]) << i;
    // These values come from band 3's constructor arguments, not from the table, whose defaults
    // are 0.
    EXPECT_EQ(host.Child("Band 3|Time").GetInt(), 8000);
    EXPECT_EQ(host.Child("Band 3|Pan").GetInt(), 20);
    EXPECT_EQ(host.Child("Band 3|Feedback Source").ValueToString(false), "Band 3");
    // The LFO frequency counts thousandths of a hertz, so 1.0 Hz reads 1000.
    EXPECT_EQ(host.Child("Band 3|LFO|Frequency").GetInt(), 1000);
    EXPECT_FALSE(host.Child("Smoothing Rate").IsEnabled());

    // Fill the block with a pattern first, so that the loop at the end can find any word the tick
    // left unwritten.
    std::memset(host.record.block, 0xA5, sizeof host.record.block);
    const MultibandTestBlock& p = host.TickAs<MultibandTestBlock>();
    EXPECT_EQ(p.inputTrim, 0x7FFFFFFF);
    // 6000 Hz: t = tan(pi / 8).
    EXPECT_NEAR(MultibandQ31(p.crossoverLow[2]), 0.29289, 1e-5);
    EXPECT_NEAR(MultibandQ31(p.crossoverHigh[2]), 0.70711, 1e-5);
    EXPECT_NEAR(MultibandQ31(p.crossoverAllpass[2]), -0.41421, 1e-5);
    // 0.6 s is 28800.002 samples in single precision.
    const int32_t times[4] = {314572800, 471859232, 629145600, 786432000};
    // Pans -60, -20, 20, 60.
    const double lefts[4] = {0.9, 0.8, 0.6, 0.3};
    // The pans give p = 0.2, 0.4, 0.6 and 0.8 in PanGains. For 20, p is 0.6: left 1.5 * 0.4 = 0.6
    // and right 0.5 * 1.6 = 0.8. The output level is at full here, so the gains are the pan law
    // alone.
    const double rights[4] = {0.3, 0.6, 0.8, 0.9};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(p.inputCrossover[i], 1);
        EXPECT_EQ(p.feedbackSource[i], i);
        EXPECT_EQ(p.feedback[i], 0);
        EXPECT_EQ(p.highDamping[i], 0x7FFFFFFF);
        // No low damping means a coefficient of -1, held as the negated Q31 maximum and not as
        // 0x80000000.
        EXPECT_EQ(p.lowDamping[i], static_cast<int32_t>(0x80000001));
        EXPECT_EQ(p.time[i], times[i]);
        EXPECT_EQ(p.depth[i], 0);
        EXPECT_NEAR(MultibandQ31(p.leftGain[i]), lefts[i], 1e-6);
        EXPECT_NEAR(MultibandQ31(p.rightGain[i]), rights[i], 1e-6);
        EXPECT_EQ(p.lfo[i].individual, 0x7FFFFFFF);
    }
    EXPECT_EQ(p.smoothing, 0x7FFFFFFF);
    // Starts at byte 8, behind the wet and dry gains. The per-band flag bytes are checked four at
    // a time, as one word.
    for (int i = 8; i < 252; i += 4)
        EXPECT_NE(host.Word(i), static_cast<int32_t>(0xA5A5A5A5)) << "byte " << i;
}

// Checks the conversions directly first, then that each lands in the right band's element after a
// tick.
TEST(EffectMultibandModDelayTest, BandWords)
{
    // The pan law at its ends and centre.
    EXPECT_FLOAT_EQ(Band::PanGains(0.8f, -100).left, 0.8f);
    EXPECT_FLOAT_EQ(Band::PanGains(0.8f, -100).right, 0.0f);
    // The centre leaves three quarters of the level on each side: 0.8 * 0.75 = 0.6.
    EXPECT_FLOAT_EQ(Band::PanGains(0.8f, 0).left, 0.6f);
    EXPECT_FLOAT_EQ(Band::PanGains(0.8f, 0).right, 0.6f);
    EXPECT_FLOAT_EQ(Band::PanGains(0.8f, 100).left, 0.0f);
    EXPECT_FLOAT_EQ(Band::PanGains(0.8f, 100).right, 0.8f);
    EXPECT_FLOAT_EQ(Band::PanGains(1.0f, -60).left, 0.9f);
    EXPECT_FLOAT_EQ(Band::PanGains(1.0f, -60).right, 0.3f);

    EXPECT_EQ(Band::LowDampingWord(0), static_cast<int32_t>(0x80000001));
    // 50 % is where the two lines meet, so it fixes the end of the first, and 100 % the end of the
    // second.
    EXPECT_NEAR(MultibandQ31(Band::LowDampingWord(50)), -0.95, 1e-6);
    EXPECT_NEAR(MultibandQ31(Band::LowDampingWord(100)), -0.5, 1e-6);
    // 1000 is 100.0 % in tenths, scaled to Q14. It maps to 158.55 ms, and 158.55 * 48 is 7610.4
    // samples.
    EXPECT_NEAR(Band::DepthWord(1000 * 16384) / 16384.0, 7610.4, 0.01);
    EXPECT_EQ(Band::DepthWord(0), 0);

    EffectHost host(EffectMultibandModDelay::kType);
    host.Set("Band 2|Input Source", 1);
    host.Set("Band 4|Feedback Source", 1);
    host.Set("Band 1|Feedback", -100);
    host.Set("Band 3|LFO Depth", 1000);
    // The bottom of the level range counts as silence, so both gains must be exactly 0 whatever
    // the pan.
    host.Set("Band 3|Output Level", -850);
    // Equal to the default of Frequency 3-4 and above the 1800 Hz of Frequency 2-3, so any sorting
    // would change which slot holds which word.
    host.Set("Frequency 1-2", 6000);
    const MultibandTestBlock& p = host.TickAs<MultibandTestBlock>();
    EXPECT_EQ(p.inputCrossover[1], 0);
    EXPECT_EQ(p.feedbackSource[3], 1);
    EXPECT_EQ(p.feedbackSource[1], 1) << "two bands may feed back from one";
    // Full negative feedback is the negated Q31 maximum, which keeps the range symmetric.
    EXPECT_EQ(p.feedback[0], static_cast<int32_t>(0x80000001));
    EXPECT_EQ(p.depth[2], Band::DepthWord(1000 * 16384));
    EXPECT_EQ(p.leftGain[2], 0);
    EXPECT_EQ(p.rightGain[2], 0);
    EXPECT_EQ(p.crossoverLow[0], p.crossoverLow[2]) << "the frequencies are not sorted";

    host.Set("Delay Time Smoothing", 1);
    EXPECT_TRUE(host.Child("Smoothing Rate").IsEnabled());
    // The rate starts at 100 %, which gives 21.0 in Q16; at 0 % the word is 1.0, not 0.
    EXPECT_EQ(host.TickAs<MultibandTestBlock>().smoothing, 0x150000);
    host.Set("Smoothing Rate", 0);
    EXPECT_EQ(host.TickAs<MultibandTestBlock>().smoothing, 0x10000);
}

// Changes one value of each kind, including a nested LFO value and a modulation route, so that
// every level of the stored message is covered.
TEST(EffectMultibandModDelayTest, StoredFormAndRecall)
{
    EffectHost host(EffectMultibandModDelay::kType);
    host.Set("Frequency 2-3", 2500);
    host.Set("Band 2|Input Source", 1);
    host.Set("Band 3|Time", 12000);
    host.Set("Band 4|Pan", -100);
    host.Set("Band 1|LFO|Frequency", 3210);
    ModulationTest::AddRoute(host.Child("Band 2|Feedback"), EffectHost::kSource, 25);

    TavuProtocolMessage::Effect message;
    EffectStorageUtil::StoreEffect(*host.effect, message);
    ASSERT_TRUE(message.has_multiband_mod_delay_effect());
    const TavuProtocolMessage::MultibandModDelayEffect& stored = message.multiband_mod_delay_effect();
    // The three frequencies share one nested crossover message, while each band has a message of
    // its own.
    EXPECT_FLOAT_EQ(stored.crossover().frequency_2_3_hz().value(), 2500.0f);
    EXPECT_EQ(stored.band2().input_source().value(),
              TavuProtocolMessage::MultibandModDelayEffect::INPUT_SOURCE_DIRECT);
    // Stored values are in real units: 12000 steps of 1/10000 s are 1.2 s.
    EXPECT_FLOAT_EQ(stored.band3().time_sec().value(), 1.2f);
    EXPECT_FLOAT_EQ(stored.band4().pan().value(), -100.0f);
    // Never set in this test, so it shows that the value given by the band's constructor is stored
    // as well.
    EXPECT_EQ(stored.band4().feedback_source().value(),
              TavuProtocolMessage::MultibandModDelayEffect::FEEDBACK_SOURCE_BAND_4);
    EXPECT_EQ(stored.band2().feedback_percent().modulation_list().modulation_size(), 1);
    EXPECT_TRUE(stored.band1().has_effect_own_lfo());

    EffectHost other(EffectMultibandModDelay::kType);
    EffectWordCheck::ExpectRecallStoresTheSame(other, message);
    EXPECT_EQ(other.Child("Band 1|LFO|Frequency").GetInt(), 3210);

    // Missing bands recall their message defaults; numbers outside a list read 0.
    TavuProtocolMessage::Effect bare;
    // Only band 4 is present, with a feedback source outside the list of 0 to 3; everything else
    // is missing from the message.
    bare.mutable_multiband_mod_delay_effect()->mutable_band4()->mutable_feedback_source()->set_value(9);
    EffectStorageUtil::RecallEffect(*other.effect, bare);
    EXPECT_EQ(other.Child("Band 4|Feedback Source").GetInt(), 0);
    // The host held 12000 here from the recall above, so 0 shows that a missing band is recalled
    // from defaults and not left alone. The modulation route on band 2's feedback has to go as
    // well.
    EXPECT_EQ(other.Child("Band 3|Time").GetInt(), 0);
    EXPECT_EQ(other.Child("Band 2|Feedback").GetNumChildObjects(), 0);
    EXPECT_EQ(other.Child("Frequency 2-3").GetInt(), 20) << "0 Hz is clipped to 20";
}

// The routes and the tempo-synced LFO are set up before the ticks are counted, so the modulated
// paths run too and not just the plain ones.
TEST(EffectMultibandModDelayTest, TicksMakeNoHeapCall)
{
    EffectHost host(EffectMultibandModDelay::kType);
    ModulationTest::AddRoute(host.Child("Frequency 1-2"), EffectHost::kSource, 50);
    ModulationTest::AddRoute(host.Child("Band 2|LFO Depth"), EffectHost::kSource, 50);
    host.Set("Band 3|LFO|Tempo Sync", 1);
    EXPECT_EQ(EffectFamilyCheck::HeapCallsOfTicks(host), 0);
}

TEST(EffectGoldenTest, MultibandModDelay)
{
    using namespace EffectGolden;
    // The parameters pushed to their ends by the two Ends steps. They include the first and last
    // band only, and leave out the lists and switches, which have steps of their own.
    const std::vector<const char*> all = {
        "Wet/Dry",          "Input Trim",          "Frequency 1-2",      "Frequency 2-3",
        "Frequency 3-4",    "Smoothing Rate",      "Band 1|Time",        "Band 1|Pan",
        "Band 1|Feedback",  "Band 1|High Damping", "Band 1|Low Damping", "Band 1|Output Level",
        "Band 1|LFO Depth", "Band 4|Time",         "Band 4|Pan",         "Band 4|LFO Depth"};
    const std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        {"band 2 direct, band 3 feeds back from band 1, band 4 LFO 3 Hz",
         [](EffectHost& h)
         {
             // Source 1 is Direct; on the next line, feedback source 0 is band 1.
             h.Set("Band 2|Input Source", 1);
             h.Set("Band 3|Feedback Source", 0);
             h.Set("Band 4|LFO|Frequency", 3000);
         }},
        {"depths 50.0 %, 21.4 %, 42.8 % and 100.0 %",
         [](EffectHost& h)
         {
             // Chosen to reach the segments of the depth curve: 50.0 % scales to 93.5, 21.4 % to
             // 40.02 and 42.8 % to 80.04, the last two just past the joints at 40 and 80, and
             // 100.0 % lies in the final segment.
             h.Set("Band 1|LFO Depth", 500);
             h.Set("Band 2|LFO Depth", 214);
             h.Set("Band 3|LFO Depth", 428);
             h.Set("Band 4|LFO Depth", 1000);
         }},
        {"low damping 1, 50, 51, 100; crossover 20, 20000, 1000 Hz",
         [](EffectHost& h)
         {
             h.Set("Band 1|Low Damping", 1);
             // 50 and 51 lie on either side of the change of line in LowDampingWord: -0.95 and
             // -0.941.
             h.Set("Band 2|Low Damping", 50);
             h.Set("Band 3|Low Damping", 51);
             h.Set("Band 4|Low Damping", 100);
             // Both ends of the frequency range, and out of order, since the three crossovers are
             // converted independently.
             h.Set("Frequency 1-2", 20);
             h.Set("Frequency 2-3", 20000);
             h.Set("Frequency 3-4", 1000);
         }},
        {"smoothing on", [](EffectHost& h) { h.Set("Delay Time Smoothing", 1); }},
        Ends("all at the top, routed down", all, true),
        Ends("all at the bottom, routed up", all, false),
        {"band 2 LFO on the clock, 1/8",
         [](EffectHost& h)
         {
             h.Set("Band 2|LFO|Tempo Sync", 1);
             h.Set("Band 2|LFO|Base Note", 4);
         }},
        {"disabled", [](EffectHost& h)
         { h.effect->GetEnableParameter().SetValue(ParameterValue(0), Object::ChangeTypeInternal, false); }},
    };
    CompareWithGolden("MultibandModDelay", RunScenario(EffectMultibandModDelay::kType, steps));
}
} // namespace EffectMultibandModDelayTestImpl
} // namespace Quorvane
