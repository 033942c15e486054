/*
 * Drives the microphone and preamp effect through a test host and checks the block it writes, byte
 * by byte where the layout matters. The first cases pin the default sound, the copying of the
 * response rows and the conversion of single settings. Later ones store and recall the effect,
 * also with values out of range, and compare a long series of settings with recorded output. Cut
 * settings are whole hertz, with 10 and 20001 standing for Thru; gains are in tenths of a decibel.
 */
#include <gtest/gtest.h>

#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/EffectStorageUtil.h"
#include "SubRate/Fx/MicModelPreAmp/EffectMicModelPreAmp.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace Quorvane
{
namespace EffectMicModelPreAmpTestImpl
{
using EffectTest::EffectHost;
using MicTestBlock = MicModelPreAmpAudioRateParams;

TEST(EffectMicModelPreAmpTest, AlgorithmChildrenAndTheDefaultSound)
{
    EffectHost host(EffectMicModelPreAmp::kType);
    const EffectAlgorithmBase* algorithm = host.effect->GetEffectAlgorithm();
    EXPECT_STREQ(algorithm->GetEffectAlgorithmName(), "Mic Model + Pre-amp");
    EXPECT_EQ(algorithm->GetEffectAlgorithmCost(), Cost(54000, 10000));
    EXPECT_EQ(algorithm->GetEffectAlgorithmSpecificAudioRateParamsSize(), 84u);
    const char* const names[] = {"I/O Meters",      "Enable",    "Wet/Dry",     "Mic Type",
                                 "Mic Position",    "Low Cut",   "High Cut",    "Tube Pre Amp Gain",
                                 "Tube Saturation", "Tube Bias", "Output Level"};
    // Three children come from the base, the other eight from the parameter rows in their order.
    ASSERT_EQ(host.effect->GetNumChildObjects(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_STREQ(host.effect->GetMutableChildObject(i)->GetName(), names[i]) << i;
    EXPECT_STREQ(host.Child("Mic Position").GetParameterDescriptor()->GetName(), "MicModelPreAmp Souce");
    EXPECT_EQ(host.Child("Mic Type").ValueToString(false), "Vintage Dynamic");
    EXPECT_EQ(host.Child("High Cut").ValueToString(false), "Thru");

    // The fill shows which bytes a tick writes. The check below expects bytes 8 to 80 to lose the
    // pattern and the padding from 81 to 83 to keep it; it relies on no default byte being 0xA5
    // itself.
    std::memset(host.record.block, 0xA5, sizeof host.record.block);
    const MicTestBlock& p = host.TickAs<MicTestBlock>();
    for (int b = 8; b < 84; ++b)
        EXPECT_EQ(host.record.block[b] == 0xA5, b >= 81) << "byte " << b;
    // The biquad starts at byte 40 with its shift, followed by five words at 44 to 60.
    EXPECT_EQ(host.record.block[40], 1);
    const int32_t biquad[] = {1107361549, -2134988812, 1027799377, 2134988812, -1061419102};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(host.Word(44 + 4 * i), biquad[i]) << i;
    // The first-order filter follows the same plan: shift at byte 64, three words at 68 to 76.
    EXPECT_EQ(host.record.block[64], 0);
    const int32_t firstOrder[] = {2081528749, -2079140556, 2013185657};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(host.Word(68 + 4 * i), firstOrder[i]) << i;
    // Both cuts default to Thru, which means full gain and no filter memory.
    EXPECT_EQ(p.lowCutGain1, 0x7FFFFFFF);
    EXPECT_EQ(p.lowCutGain2, 0);
    EXPECT_EQ(p.lowCutPole, 0);
    EXPECT_EQ(p.highCut, 0x7FFFFFFF);
    // 0 dB is a gain of 1.0, and 1.0 in Q27 is 2^27.
    EXPECT_EQ(p.tubeGain, 0x08000000);
    EXPECT_EQ(p.outputLevel, 0x7FFFFFFF);
    EXPECT_EQ(p.micType, 0);
}

TEST(EffectMicModelPreAmpTest, EveryTypeAndPositionCopiesItsRow)
{
    EffectHost host(EffectMicModelPreAmp::kType);
    // Covers all 36 combinations of nine types and four positions.
    for (int type = 0; type < MicModelPreAmpAudioRateParams::NumMicTypes; ++type)
        for (int position = 0; position < NumMicPositions; ++position)
        {
            host.Set("Mic Type", type);
            host.Set("Mic Position", position);
            const MicTestBlock& p = host.TickAs<MicTestBlock>();
            const auto& row = EffectMicModelPreAmp::kResponses[type][position];
            // Comparing raw memory asks for an exact copy of the row, including any padding inside
            // the struct.
            EXPECT_EQ(std::memcmp(&p.micBiquad, &row.biquad, sizeof row.biquad), 0)
                << type << " " << position;
            EXPECT_EQ(std::memcmp(&p.micFirstOrder, &row.firstOrder, sizeof row.firstOrder), 0);
            EXPECT_EQ(p.micType, type);
            EXPECT_EQ(row.biquad.shift, 1);
            EXPECT_EQ(row.firstOrder.shift, 0);
        }
    // The last row, as listed.
    EXPECT_EQ(host.Word(60), -1062535309);
    // The loops leave the host on type 8 at position 3, so these offsets show the end of the
    // table.
    EXPECT_EQ(host.Word(76), 1995041171);
}

#ifdef QUORVANE_PYTHON
TEST(EffectMicModelPreAmpTest, TheResponseTableIsTheExtractedOne)
{
    // The single quotes keep paths with spaces together when the shell splits the command.
    const std::string command = std::string("'") + QUORVANE_PYTHON +
                                "' '" QUORVANE_TEST_DIR
                                "/../MicModelPreAmp/tests/extract_mic_responses.py' --md5 '" QUORVANE_TEST_DIR
                                "/../MicModelPreAmp/MicModelPreAmpResponses.inc'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char digest[64] = {};
    ASSERT_NE(std::fgets(digest, sizeof digest, pipe), nullptr);
    pclose(pipe);
    // fgets keeps the line end, which is why the expected text has one too.
    EXPECT_STREQ(digest, "ab5c0cfac599642a71d111b1efe0e1e3\n");
}
#endif

TEST(EffectMicModelPreAmpTest, WordsOfTheSettings)
{
    struct Case
    {
        const char* name;
        int value;
        int offset;
        double expected; // a word, or a value of `bits` fraction bits
        int bits;
        double tolerance;
    } const cases[] = {
        {"Tube Pre Amp Gain", 240, 24, 15.85, 27, 0.01}, {"Tube Pre Amp Gain", -240, 24, 0.063, 27, 0.001},
        {"High Cut", 20001, 8, 0x7FFFFFFF, 0, 0},        {"High Cut", 53, 8, 0.00691, 31, 0.00001},
        {"Low Cut", 23, 20, 0.99699, 31, 0.00001},       {"Low Cut", 23, 12, 0.99850, 31, 0.00001},
        {"Low Cut", 23, 16, 0.99850, 31, 0.00001},       {"Output Level", -850, 36, 0, 0, 0},
    };
    EffectHost host(EffectMicModelPreAmp::kType);
    // One host serves all cases, so earlier settings stay in force. That does no harm here,
    // because each word checked depends only on the setting just changed.
    for (const Case& c : cases)
    {
        host.Set(c.name, c.value);
        host.Tick();
        // Zero bits marks a word that must match exactly. Otherwise the word is scaled back by
        // 2^-bits: +24.0 dB should read 15.85 in Q27, within 0.01.
        if (c.bits == 0)
            EXPECT_EQ(host.Word(c.offset), static_cast<int32_t>(c.expected)) << c.name << " " << c.value;
        else
            EXPECT_NEAR(std::ldexp(static_cast<double>(host.Word(c.offset)), -c.bits), c.expected,
                        c.tolerance)
                << c.name << " " << c.value;
    }
    // The bias word is a product with the bias setting, so at bias 0 it has to be 0 for any
    // saturation.
    for (int saturation : {0, 11, 100})
    {
        host.Set("Tube Saturation", saturation);
        host.Set("Tube Bias", 0);
        host.Tick();
        EXPECT_EQ(host.Word(32), 0) << saturation;
    }
    // Saturation is still 100 from the loop's last round, so the bias word is 1.0 x 1.0 / 2, or
    // 0x40000000.
    host.Set("Tube Bias", 100);
    host.Tick();
    EXPECT_EQ(host.Word(28), 0x7FFFFFFF);
    EXPECT_EQ(host.Word(32), 0x40000000);
}

TEST(EffectMicModelPreAmpTest, StoredFormAndBadValues)
{
    EffectHost host(EffectMicModelPreAmp::kType);
    host.Set("Mic Type", 7);
    host.Set("Mic Position", 3);
    TavuProtocolMessage::Effect message;
    EffectStorageUtil::StoreEffect(*host.effect, message);
    ASSERT_TRUE(message.has_mic_model_pre_amp_effect());
    const auto& stored = message.mic_model_pre_amp_effect();
    EXPECT_EQ(stored.mic_type().value(), TavuProtocolMessage::MicModelPreAmpEffect::VOCAL_TUBE);
    EXPECT_EQ(stored.mic_position().value(), TavuProtocolMessage::MicModelPreAmpEffect::MIC_POSITION_FAR);
    // Thru is stored as a cut that removes nothing: 0 Hz for the low cut, infinity for the high
    // cut.
    EXPECT_EQ(stored.low_cut_hz().value(), 0.0f);
    EXPECT_TRUE(std::isinf(stored.high_cut_hz().value()));
    EXPECT_FLOAT_EQ(stored.tube_satulation_percent().value(), 11.0f);

    EffectHost other(EffectMicModelPreAmp::kType);
    EffectWordCheck::ExpectRecallStoresTheSame(other, message);

    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto* bad = message.mutable_mic_model_pre_amp_effect();
    // One past the last type, and below it one before the first position. Both must fall back to
    // entry 0, since the values index the response table.
    bad->mutable_mic_type()->set_value(9);
    bad->mutable_mic_position()->set_value(-1);
    bad->mutable_low_cut_hz()->set_value(nan);
    bad->mutable_high_cut_hz()->set_value(nan);
    bad->mutable_tube_gain_db()->set_value(-inf);
    bad->mutable_tube_bias_percent()->set_value(1e30f);
    bad->mutable_output_level_db()->set_value(nan);
    EffectStorageUtil::RecallEffect(*other.effect, message);
    EXPECT_EQ(other.Child("Mic Type").GetInt(), 0);
    EXPECT_EQ(other.Child("Mic Position").GetInt(), 0);
    // NaN in a cut recalls Thru: 10 for the low cut, 20001 for the high cut.
    EXPECT_EQ(other.Child("Low Cut").GetInt(), 10);
    EXPECT_EQ(other.Child("High Cut").GetInt(), 20001);
    // Infinite and huge values are clipped to the nearest end: -inf to -24.0 dB, 1e30 to 100
    // percent.
    EXPECT_EQ(other.Child("Tube Pre Amp Gain").GetInt(), -240);
    EXPECT_EQ(other.Child("Tube Bias").GetInt(), 100);
    EXPECT_LE(other.Child("Output Level").GetInt(), 0);
    // Frequencies beyond the range also end at Thru, here by clipping: 7 Hz rises to 10 and 25000
    // Hz falls to 20001.
    bad->mutable_low_cut_hz()->set_value(7.0f);
    bad->mutable_high_cut_hz()->set_value(25000.0f);
    EffectStorageUtil::RecallEffect(*other.effect, message);
    EXPECT_EQ(other.Child("Low Cut").GetInt(), 10);
    EXPECT_EQ(other.Child("High Cut").GetInt(), 20001);

    // An empty message: the message defaults, clipped.
    TavuProtocolMessage::Effect bare;
    bare.mutable_mic_model_pre_amp_effect();
    EffectStorageUtil::RecallEffect(*other.effect, bare);
    EXPECT_EQ(other.Child("Low Cut").GetInt(), 10);
    // An unset cut reads as 0 Hz. For the low cut that clips to Thru, but for the high cut it
    // clips to the lowest frequency, 53 Hz, not to the default.
    EXPECT_EQ(other.Child("High Cut").GetInt(), 53);
    // Likewise 0, not the default of 11: recalling an empty message does not restore defaults.
    EXPECT_EQ(other.Child("Tube Saturation").GetInt(), 0);
}

// Runs a fixed series of 42 steps and compares the results with recorded ones: five general steps,
// one for each of the 36 microphone and position pairs, and a disabled one. Adding or reordering
// steps changes what is compared.
TEST(EffectMicModelPreAmpTest, GoldenSlotRecords)
{
    using namespace EffectGolden;
    const std::vector<const char*> all = {"Wet/Dry",         "Low Cut",   "High Cut",    "Tube Pre Amp Gain",
                                          "Tube Saturation", "Tube Bias", "Output Level"};
    std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        {"cuts in between: 440 Hz and 2500 Hz",
         [](EffectHost& h)
         {
             h.Set("Low Cut", 440);
             h.Set("High Cut", 2500);
         }},
        {"cuts next to Thru: 11 Hz and 20000 Hz",
         [](EffectHost& h)
         {
             h.Set("Low Cut", 11);
             h.Set("High Cut", 20000);
         }},
        Ends("all at the top, routed down", all, true),
        Ends("all at the bottom, routed up", all, false),
    };
    static const char* const kPositions[] = {"Close", "On", "Off", "Far"};
    static std::vector<std::string> labels;
    // The vector is static and outlives a single run, so a repeated test must start it empty.
    labels.clear();
    for (int type = 0; type < MicModelPreAmpAudioRateParams::NumMicTypes; ++type)
        for (int position = 0; position < NumMicPositions; ++position)
            labels.push_back(std::string(MicModelPreAmpTypeParameterDescriptor::kNames[type]) + ", " +
                             kPositions[position]);
    // The labels are complete before c_str() is taken, because a growing vector can move its
    // strings and leave such pointers dangling. The lambda captures i by value since it runs after
    // the loop has moved on.
    for (int i = 0; i < static_cast<int>(labels.size()); ++i)
        steps.push_back({labels[i].c_str(), [i](EffectHost& h)
                         {
                             // Undoes the nesting above: step 30 is type 30 / 4 = 7 and position
                             // 30 % 4 = 2, labelled "Vocal Tube, Off".
                             h.Set("Mic Type", i / NumMicPositions);
                             h.Set("Mic Position", i % NumMicPositions);
                         }});
    steps.push_back(Disabled());
    CompareWithGolden("MicModelPreAmp", RunScenario(EffectMicModelPreAmp::kType, steps));
}

TEST(EffectMicModelPreAmpTest, DefaultsMatchTheSinglePrecisionReference)
{
    EffectGolden::CheckDefaultsAgainstReference("MicModelPreAmp", "mic_model_pre_amp_reference.py");
}
} // namespace EffectMicModelPreAmpTestImpl
} // namespace Quorvane
