/*
 * Checks the Doppler effect's record word by word, with most weight on what is written when.
 * Filling the block with 0xA5 beforehand shows which bytes a tick leaves alone. Further tests
 * cover the fixed words after an enabling, the strict comparison of the trigger gate, the link
 * between the LFO type and "Mode", and whole records against a golden file.
 */
#include <gtest/gtest.h>

#include "SubRate/Fx/Doppler/EffectDoppler.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectDopplerTestImpl
{
using EffectTest::EffectHost;
using namespace EffectWordCheck;

// Runs in parallel with kFixedWords: entry i of one belongs to entry i of the other.
constexpr int kFixedOffsets[] = {8, 12, 24, 28, 32, 36};
constexpr int32_t kFixedWords[] = {
    static_cast<int32_t>(0xF0000000u), 0x23FFFF00, 0x7FFFFFFF, 0x27FF0000, 0x7FF80000, 0x7F000000};

TEST(EffectDopplerTest, AlgorithmChildrenAndWords)
{
    EffectHost host(EffectDoppler::kType);
    ExpectAlgorithmAndChildren(host, "Doppler", Cost(15000, 7000), 72,
                               {"I/O Meters", "Enable", "Wet/Dry", "Pitch Depth", "Pan Depth", "Mode",
                                "Trigger Source", "Trigger Threshold", "LFO"});
    EXPECT_EQ(static_cast<const EffectDoppler::Algorithm*>(host.effect->GetEffectAlgorithm())->GetRow().law,
              EffectBase::WetDryLaw::Linear);
    EXPECT_EQ(host.Child("Wet/Dry").GetInt(), 100);
    host.Tick();
    // At the default depth of 40 the coefficient is 68, and 65 * 68 = 4420.
    EXPECT_EQ(host.Word(16), 4420);
    EXPECT_EQ(host.Word(20), 0) << "pan +100";
    EXPECT_EQ(host.Word(40), 0);
    // The centre of the pan gives 0x3FFFFFFF, half of full scale, and -100 gives full scale, so
    // the word falls as the pan rises.
    ExpectWordsOfCases(host, {{"Pitch Depth", 100, 16, 31200},
                              {"Pitch Depth", 0, 16, 0},
                              {"Pan Depth", 0, 20, 0x3FFFFFFF},
                              {"Pan Depth", -100, 20, 0x7FFFFFFF},
                              {"Mode", 1, 40, 0x40000000},
                              {"Mode", 0, 40, 0}});
    // Bytes 69 to 71 are never written; byte 68 only follows the LFO.
    std::vector<int> written = BytesWrittenOverPoison(host);
    // The listed exceptions are the bytes of the six fixed words, 8 to 15 and 24 to 39. This host
    // was never enabled, so no tick may have touched them.
    ExpectWrittenWithin(written, ByteRange(0, 68, {8,  9,  10, 11, 12, 13, 14, 15, 24, 25, 26, 27,
                                                   28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39}));
    EXPECT_EQ(host.record.block[68], 0);
    // Type 2 still has to give 1 in byte 68, because the byte is a flag and not the LFO's number.
    host.Set("LFO|Sync to Common FX LFO", 2);
    host.Tick();
    EXPECT_EQ(host.record.block[68], 1);
    EXPECT_EQ(host.record.block[69], 0xA5);
}

TEST(EffectDopplerTest, TheFixedWordsFollowEachEnabling)
{
    EffectHost host(EffectDoppler::kType);
    // The fill makes a skipped write visible: a word that no tick touched still reads 0xA5A5A5A5.
    std::memset(host.record.block, 0xA5, sizeof host.record.block);
    host.Tick();
    EXPECT_EQ(host.Word(8), static_cast<int32_t>(0xA5A5A5A5)) << "constructed, never enabled";
    // The second round shows that an enabling after a disabling arms the words again.
    for (int round = 0; round < 2; ++round)
    {
        host.effect->Enable();
        host.Tick();
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(host.Word(kFixedOffsets[i]), kFixedWords[i]) << round << " byte " << kFixedOffsets[i];
        // Filled anew after the tick that wrote the words; the two ticks that follow must leave
        // them alone, which shows they are sent once and not repeated.
        std::memset(host.record.block, 0xA5, sizeof host.record.block);
        host.Tick();
        host.Tick();
        for (int offset : kFixedOffsets)
            EXPECT_EQ(host.Word(offset), static_cast<int32_t>(0xA5A5A5A5)) << round << " byte " << offset;
        host.effect->Disable();
    }
}

TEST(EffectDopplerTest, TheShotGate)
{
    EffectHost host(EffectDoppler::kType);
    // Full source and lowest threshold would open the gate, so the 0 expected below comes from the
    // missing trigger source alone.
    host.source->value = 16384;
    host.Set("Trigger Threshold", 0);
    EXPECT_EQ(host.TickAs<DopplerAudioRateParams>().trigger, 0) << "off";
    host.Set("Trigger Source", EffectHost::kSource);
    const struct
    {
        // Sources are Q14, so threshold 50 lies at 8192. Equality keeps the gate closed and 8193
        // opens it. At threshold 100 even a full source of 16384 stays closed, and at 0 a negative
        // source does too.
        int threshold, source;
        int32_t gate;
    } cases[] = {{50, 8192, 0}, {50, 8193, 0x7FFFFFFF}, {100, 16384, 0}, {0, 1, 0x7FFFFFFF}, {0, -5, 0}};
    // The gate must not depend on the mode, so the same cases run for "Loop" and "1-Shot".
    for (int mode : {0, 1})
        for (const auto& c : cases)
        {
            host.Set("Mode", mode);
            host.Set("Trigger Threshold", c.threshold);
            host.source->value = c.source;
            EXPECT_EQ(host.TickAs<DopplerAudioRateParams>().trigger, c.gate)
                << mode << " " << c.threshold << " " << c.source;
        }
}

TEST(EffectDopplerTest, ModeFollowsTheLfoAndItsStoredNumbers)
{
    EffectHost host(EffectDoppler::kType);
    IntParameter& mode = host.Child("Mode");
    // A new effect uses its own LFO, for which "Mode" applies.
    EXPECT_TRUE(mode.IsEnabled());
    host.Set("LFO|Sync to Common FX LFO", 1);
    EXPECT_FALSE(mode.IsEnabled());
    host.Set("LFO|Sync to Common FX LFO", 0);
    EXPECT_TRUE(mode.IsEnabled());

    // Both are moved off their defaults, so the round trip has something to lose.
    host.Set("Mode", 1);
    host.Set("Trigger Source", EffectHost::kSource);
    TavuProtocolMessage::Effect message = ExpectStoreRecallRoundTrip(host, EffectDoppler::kType);
    ASSERT_TRUE(message.has_doppler_effect());
    EXPECT_EQ(message.doppler_effect().mode().value(), TavuProtocolMessage::DopplerEffect::MODE_1SHOT);
    EXPECT_EQ(message.doppler_effect().shot_trigger_source().type(),
              host.Child("Trigger Source").GetValueForStorage().GetInt32());
    // Only 1 means "1-Shot". Numbers outside the list, negative ones included, fall back to "Loop"
    // rather than being limited to the nearest entry: 7 gives 0, not 1.
    for (int stored : {1, 0, 2, -1, 7})
    {
        message.mutable_doppler_effect()->mutable_mode()->set_value(stored);
        EffectStorageUtil::RecallEffect(*host.effect, message);
        EXPECT_EQ(mode.GetInt(), stored == 1 ? 1 : 0) << stored;
    }
    // Recalling a common LFO disables "Mode" as a user change does.
    message.mutable_doppler_effect()->mutable_effect_own_lfo()->mutable_lfo_type()->set_value(2);
    // This goes through the type parameter's listener, since the LFO itself does not report
    // changes of its children.
    EffectStorageUtil::RecallEffect(*host.effect, message);
    EXPECT_FALSE(mode.IsEnabled());
}

TEST(EffectDopplerTest, GoldenSlotRecords)
{
    using namespace EffectGolden;
    const std::vector<const char*> all = {"Wet/Dry", "Pitch Depth", "Pan Depth", "Trigger Threshold"};
    const std::vector<Step> steps = With(
        {
            {"defaults", [](EffectHost& h) { h.effect->Enable(); }},
            // The DSP stand-in's slot steps through these two.
            {"trigger source above the threshold",
             [](EffectHost& h)
             {
                 h.Set("Trigger Source", EffectHost::kSource);
                 h.source->value = 16384;
             }},
            {"trigger source below the threshold", [](EffectHost& h) { h.source->value = 0; }},
            {"1-Shot, source at the level",
             [](EffectHost& h)
             {
                 h.Set("Mode", 1);
                 // The threshold is at its default of 50, so 8192 is exactly the level and the
                 // gate stays closed; the next step adds 1 and opens it.
                 h.source->value = 8192;
             }},
            {"1-Shot, source just above", [](EffectHost& h) { h.source->value = 8193; }},
            Ends("all at the top, routed down", all, true),
            Ends("all at the bottom, routed up", all, false),
        },
        LfoSteps(false));
    CompareWithGolden("Doppler", RunScenario(EffectDoppler::kType, steps));
}

} // namespace EffectDopplerTestImpl
} // namespace Quorvane
