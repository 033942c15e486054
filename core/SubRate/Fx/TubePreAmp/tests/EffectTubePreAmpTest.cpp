/*
 * Checks the tube pre-amp effect from its settings through to the words in its parameter block,
 * and through its stored message and back. The tests build an effect through a host, set
 * parameters by path such as "Tube 1|Gain", run a tick and read the block by struct field or byte
 * offset. Expected values are exact where a word is fixed by definition and carry a tolerance
 * where a filter or decibel formula is involved. The last two tests compare against recorded and
 * reference data kept outside this code.
 */
#include <gtest/gtest.h>

#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/EffectStorageUtil.h"
#include "SubRate/Fx/TubePreAmp/EffectTubePreAmp.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace Quorvane
{
namespace EffectTubePreAmpTestImpl
{
using EffectTest::EffectHost;
using TubeBlock = TubePreAmpAudioRateParams;

// Undoes the fixed-point scaling: 0x40000000 with 31 bits gives 0.5, and 0x08000000 with 27 bits
// gives 1.0.
double TubeFromFixed(int32_t word, int bits)
{
    return std::ldexp(static_cast<double>(word), -bits);
}

TEST(EffectTubePreAmpTest, AlgorithmChildrenAndDefaults)
{
    EffectHost host(EffectTubePreAmp::kType);
    const EffectAlgorithmBase* algorithm = host.effect->GetEffectAlgorithm();
    EXPECT_STREQ(algorithm->GetEffectAlgorithmName(), "Tube Pre-amp");
    EXPECT_EQ(algorithm->GetEffectAlgorithmCost(), Cost(12000, 10000));
    EXPECT_EQ(algorithm->GetEffectAlgorithmSpecificAudioRateParamsSize(), 84u);
    const char* const names[] = {"I/O Meters",   "Enable", "Wet/Dry",     "Tube 1",
                                 "Phase Invert", "Tube 2", "Output Level"};
    // The order matters as well as the count: each tube has to sit directly before the parameter
    // it was inserted at.
    ASSERT_EQ(host.effect->GetNumChildObjects(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ(host.effect->GetMutableChildObject(i)->GetName(), names[i]) << i;
    const char* const stage[] = {"Low Cut", "High Cut", "Gain", "Saturation", "Bias"};
    Object* tube2 = host.effect->GetMutableChildObject("Tube 2");
    ASSERT_EQ(tube2->GetNumChildObjects(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(tube2->GetMutableChildObject(i)->GetName(), stage[i]) << i;
    // 16000 and 20000 differ from the shared table's default of 20001, so these two lines show
    // that the constructor arguments win.
    EXPECT_EQ(host.Child("Tube 1|High Cut").GetInt(), 16000);
    EXPECT_EQ(host.Child("Tube 2|High Cut").ValueToString(false), "20000");
    EXPECT_EQ(host.Child("Tube 2|Saturation").GetInt(), 11);
    EXPECT_STREQ(host.Child("Tube 1|Gain").GetParameterDescriptor()->GetName(), "Tube Pre Amp Tube Gain");
    EXPECT_EQ(host.Child("Output Level").GetInt(), -5);

    // One tick changes exactly the block's own bytes.
    std::memset(host.record.block, 0xA5, sizeof host.record.block);
    // The block was filled with 0xA5 beforehand, so a byte that still holds 0xA5 was most likely
    // not written. The loop starts at 8 because the first eight bytes are the wet and dry words.
    const TubeBlock& p = host.TickAs<TubeBlock>();
    for (int b = 8; b < 84; ++b)
    {
        // The three padding bytes after each low-cut flag: the records start at 12 and 28, which
        // puts the padding at 13 to 15 and 29 to 31.
        const bool kept = (b >= 13 && b <= 15) || (b >= 29 && b <= 31);
        EXPECT_EQ(host.record.block[b] == 0xA5, kept) << "byte " << b;
    }
    // The first byte past the 84-byte block; a change here would mean a write beyond its end.
    EXPECT_EQ(host.record.block[84], 0xA5);
    EXPECT_EQ(p.wetGain, 0x7FFFFFFF);
    EXPECT_EQ(p.fixed8, 0x7FFFFFFF);
    EXPECT_EQ(p.lowCut[0].flag, 0);
    EXPECT_EQ(p.lowCut[1].flag, 0);
    // Phase Invert is on by default, so the polarity word starts at -1.0.
    EXPECT_EQ(p.polarity, static_cast<int32_t>(0x80000000u));
    EXPECT_EQ(p.saturation[0], 0x40000000);
    // Tube 1 has bias 30 and saturation 50: 0.30 x 0.50 x 0.5 = 0.075.
    EXPECT_EQ(p.bias[0], FloatToQ31(0.075f));
    EXPECT_NEAR(TubeFromFixed(p.highCut[1], 31), 0.927, 0.001);
    EXPECT_NEAR(TubeFromFixed(p.lowCut[0].pole, 31), 0.99699, 0.00001);
    // Follows from the pole above: (1 + 0.99699) / 2 is about 0.9985.
    EXPECT_NEAR(TubeFromFixed(p.lowCut[0].b0, 31), 0.99850, 0.00001);
    EXPECT_EQ(p.lowCut[0].minusB1, -p.lowCut[0].b0);
    EXPECT_EQ(p.gain[0], 0x08000000);
    EXPECT_NEAR(TubeFromFixed(p.outputLevel, 31), std::pow(10.0, -0.5 / 20.0), 0.0001);
}

// The rows run on one host, so settings from earlier rows stay in force. That does no harm because
// a row reads only the word that its own setting drives.
TEST(EffectTubePreAmpTest, WordsOfTheStageSettings)
{
    struct Case
    {
        const char* name;
        int value;
        int offset;
        double expected; // as a fraction of the word's scale
        // 0 marks an exact row: expected is then the raw word and tolerance is ignored. Otherwise
        // it is the number of fraction bits, 31 or 27. A double holds every 32-bit integer
        // exactly, so raw words survive the trip through expected.
        int bits;
        double tolerance;
    } const cases[] = {
        {"Tube 1|Low Cut", 10, 16, 0x7FFFFFFF, 0, 0},
        {"Tube 1|Low Cut", 10, 20, 0, 0, 0},
        {"Tube 1|Low Cut", 10, 24, 0, 0, 0},
        {"Tube 2|Low Cut", 23, 40, 0.99699, 31, 0.00001},
        {"Tube 2|Low Cut", 23, 32, 0.99850, 31, 0.00001},
        {"Tube 2|Low Cut", 23, 36, -0.99850, 31, 0.00001},
        {"Tube 1|High Cut", 20001, 44, 0x7FFFFFFF, 0, 0},
        {"Tube 2|High Cut", 53, 48, 0.00691, 31, 0.00001},
        {"Tube 1|Gain", 0, 52, 0x08000000, 0, 0},
        {"Tube 2|Gain", 240, 56, 15.85, 27, 0.01},
        {"Tube 2|Gain", -240, 56, 0.0631, 27, 0.0001},
        {"Output Level", -850, 80, 0, 0, 0},
        {"Output Level", 0, 80, 0x7FFFFFFF, 0, 0},
        {"Phase Invert", 0, 76, 0x7FFFFFFF, 0, 0},
    };
    EffectHost host(EffectTubePreAmp::kType);
    for (const Case& c : cases)
    {
        host.Set(c.name, c.value);
        host.Tick();
        if (c.bits == 0)
            EXPECT_EQ(host.Word(c.offset), static_cast<int32_t>(c.expected)) << c.name << " " << c.value;
        else
            EXPECT_NEAR(TubeFromFixed(host.Word(c.offset), c.bits), c.expected, c.tolerance)
                << c.name << " " << c.value;
    }

    // No saturation, no bias term, whatever "Bias" is; both full: 1.0 and 0.5.
    host.Set("Tube 1|Bias", 100);
    // Bias stays at 100 for both halves of this check, so the change in the bias word comes from
    // saturation alone.
    host.Set("Tube 1|Saturation", 0);
    host.Tick();
    EXPECT_EQ(host.Word(60), 0);
    EXPECT_EQ(host.Word(68), 0);
    host.Set("Tube 1|Saturation", 100);
    host.Tick();
    EXPECT_EQ(host.Word(60), 0x7FFFFFFF);
    // Full bias and full saturation give 1.0 x 1.0 x 0.5, which is 0x40000000 in Q31.
    EXPECT_EQ(host.Word(68), 0x40000000);

    // A routed switch follows its rounded modulated value.
    host.Set("Phase Invert", 0);
    // The switch's own value is 0, so an inverted word can only come from the route. The source
    // value 16384 is 1.0 in Q14.
    ModulationTest::AddRoute(host.Child("Phase Invert"), EffectHost::kSource, 100);
    host.source->value = 16384;
    host.Tick();
    EXPECT_EQ(host.Word(76), static_cast<int32_t>(0x80000000u));
}

// Covers three things in turn: the stored form of the settings, recall of out-of-range and
// non-finite numbers, and recall of a message with nothing set.
TEST(EffectTubePreAmpTest, StoredFormAndBadValues)
{
    EffectHost host(EffectTubePreAmp::kType);
    host.Set("Tube 1|Low Cut", 10);
    host.Set("Tube 2|High Cut", 20001);
    TavuProtocolMessage::Effect message;
    EffectStorageUtil::StoreEffect(*host.effect, message);
    ASSERT_TRUE(message.has_tube_pre_amp_effect());
    const auto& stored = message.tube_pre_amp_effect();
    // The end positions of the cuts are stored as open limits rather than as their settings: 10
    // becomes 0 Hz and 20001 becomes infinity.
    EXPECT_EQ(stored.tube1().lowcut_hz().value(), 0.0f);
    EXPECT_TRUE(std::isinf(stored.tube2().highcut_hz().value()));
    EXPECT_FLOAT_EQ(stored.tube1().satulation_percent().value(), 50.0f);
    // The parameter counts tenths of a decibel and the message whole decibels, so -5 is stored as
    // -0.5.
    EXPECT_FLOAT_EQ(stored.output_level_db().value(), -0.5f);
    EXPECT_EQ(stored.phase_switch().value(), 1);

    // A fresh effect still has its defaults, so matching the first one's stored form depends on
    // the recall.
    EffectHost other(EffectTubePreAmp::kType);
    EffectWordCheck::ExpectRecallStoresTheSame(other, message);

    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The first four numbers are in message units and the recalled ones in parameter units, so a
    // gain clipped at 24 dB appears as 240. In the table 20000.6 Hz ends at 20001, and the NaN row
    // gives Tube 1's own cut defaults, 23 and 16000, not the ends of the range.
    struct Bad
    {
        float lowCut, highCut, gain, saturation;
        int lowCutRecalled, highCutRecalled, gainRecalled, saturationRecalled;
    } const bads[] = {
        {0.0f, 30000.0f, 1e30f, -inf, 10, 20001, 240, 0},
        {5.0f, inf, -1e30f, inf, 10, 20001, -240, 100},
        {nan, nan, nan, nan, 23, 16000, 0, 0},
        {-inf, 20000.6f, inf, 1e30f, 10, 20001, 240, 100},
    };
    for (const Bad& bad : bads)
    {
        auto* tube = message.mutable_tube_pre_amp_effect()->mutable_tube1();
        tube->mutable_lowcut_hz()->set_value(bad.lowCut);
        tube->mutable_highcut_hz()->set_value(bad.highCut);
        tube->mutable_gain_db()->set_value(bad.gain);
        tube->mutable_satulation_percent()->set_value(bad.saturation);
        // The same effect is reused, so each recall has to replace what the previous row left
        // behind.
        EffectStorageUtil::RecallEffect(*other.effect, message);
        EXPECT_EQ(other.Child("Tube 1|Low Cut").GetInt(), bad.lowCutRecalled) << bad.lowCut;
        EXPECT_EQ(other.Child("Tube 1|High Cut").GetInt(), bad.highCutRecalled) << bad.highCut;
        EXPECT_EQ(other.Child("Tube 1|Gain").GetInt(), bad.gainRecalled) << bad.gain;
        EXPECT_EQ(other.Child("Tube 1|Saturation").GetInt(), bad.saturationRecalled) << bad.saturation;
    }

    // An empty message: the message defaults, clipped.
    TavuProtocolMessage::Effect bare;
    // Touching the submessage selects this effect while leaving its fields unset.
    bare.mutable_tube_pre_amp_effect();
    EffectStorageUtil::RecallEffect(*other.effect, bare);
    // An absent cut reads as 0 Hz and is clipped to the lowest setting, 10 or 53. This differs
    // from NaN, which would bring back Tube 2's own 23 and 20000.
    EXPECT_EQ(other.Child("Tube 2|Low Cut").GetInt(), 10);
    EXPECT_EQ(other.Child("Tube 2|High Cut").GetInt(), 53);
    EXPECT_EQ(other.Child("Tube 2|Bias").GetInt(), 0);
    // Unset fields also give 0 here, not the constructed defaults of 1 for the switch and -5 for
    // the level.
    EXPECT_EQ(other.Child("Phase Invert").GetInt(), 0);
    EXPECT_EQ(other.Child("Output Level").GetInt(), 0);
}

TEST(EffectTubePreAmpTest, GoldenSlotRecords)
{
    using namespace EffectGolden;
    // The settings that the two Ends steps below drive to their limits. Phase Invert is not among
    // them; it has its own step.
    const std::vector<const char*> all = {"Wet/Dry",         "Output Level",      "Tube 1|Low Cut",
                                          "Tube 1|High Cut", "Tube 1|Gain",       "Tube 1|Saturation",
                                          "Tube 1|Bias",     "Tube 2|Low Cut",    "Tube 2|High Cut",
                                          "Tube 2|Gain",     "Tube 2|Saturation", "Tube 2|Bias"};
    const std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        {"cuts at Thru, Phase Invert off",
         [](EffectHost& h)
         {
             h.Set("Tube 1|Low Cut", 10);
             h.Set("Tube 2|Low Cut", 10);
             h.Set("Tube 1|High Cut", 20001);
             h.Set("Tube 2|High Cut", 20001);
             h.Set("Phase Invert", 0);
         }},
        {"cuts in between: 440 Hz and 2500 Hz, 11 Hz and 20000 Hz",
         [](EffectHost& h)
         {
             // 11 Hz and 20000 Hz are the settings next to the Thru ends at 10 and 20001, so they
             // test the edge where the filters come into play.
             h.Set("Tube 1|Low Cut", 440);
             h.Set("Tube 1|High Cut", 2500);
             h.Set("Tube 2|Low Cut", 11);
             h.Set("Tube 2|High Cut", 20000);
         }},
        {"gains +12.5 dB and -7.3 dB, Output Level -Inf",
         [](EffectHost& h)
         {
             h.Set("Tube 1|Gain", 125);
             h.Set("Tube 2|Gain", -73);
             h.Set("Output Level", -850);
         }},
        {"saturation 0 with bias 100, saturation 100 with bias 0",
         [](EffectHost& h)
         {
             // Either factor at zero makes the bias word zero, so the two tubes reach the same
             // bias word from opposite sides while their saturation words differ.
             h.Set("Tube 1|Saturation", 0);
             h.Set("Tube 1|Bias", 100);
             h.Set("Tube 2|Saturation", 100);
             h.Set("Tube 2|Bias", 0);
         }},
        Ends("all at the top, routed down", all, true),
        Ends("all at the bottom, routed up", all, false),
        Disabled(),
    };
    CompareWithGolden("TubePreAmp", RunScenario(EffectTubePreAmp::kType, steps));
}

// Covers the default settings only, and takes its expected values from a Python script rather than
// from numbers written here.
TEST(EffectTubePreAmpTest, DefaultsMatchTheSinglePrecisionReference)
{
    EffectGolden::CheckDefaultsAgainstReference("TubePreAmp", "tube_pre_amp_reference.py");
}
} // namespace EffectTubePreAmpTestImpl
} // namespace Quorvane
