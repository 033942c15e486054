/*
 * Checks the compressor through a host that ticks the effect and exposes the 28-byte block it
 * writes. Knob settings go in by child name and come out as fixed-point words read at byte
 * offsets, so the tests pin the curves, the block layout and the defaults together. The remaining
 * tests cover independence from the status, and storing and recalling through the protocol
 * message, including absent fields and values that are not usable numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SubRate/Fx/EffectGainReductionMeter.h"
#include "SubRate/Fx/RedCompressor/EffectRedCompressor.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectRedCompressorTestImpl
{
using EffectTest::EffectHost;

TEST(EffectRedCompressorTest, AlgorithmChildrenAndWords)
{
    EffectHost h(EffectRedCompressor::kType);
    EffectWordCheck::ExpectAlgorithmAndChildren(
        h, "Red Compressor", Cost(6000, 8000), 28,
        {"I/O Meters", "Enable", "Wet/Dry", "Sensitivity", "Attack", "Output Level", "Sidechain HPF"});
    EXPECT_STREQ(h.Child("Sensitivity").GetParameterDescriptor()->GetName(), "EP Effect Knob");
    h.Tick();
    EXPECT_EQ(h.record.block[24], 1) << "the high pass is on by default";
    // Offset 12 is the sensitivity level in Q31, offset 16 the gain in Q24, hence the two
    // different divisors.
    EXPECT_NEAR(h.Word(12) / 2147483648.0, 0.0663255, 1e-6);
    EXPECT_NEAR(h.Word(16) / 16777216.0, 17.706, 1e-3);
    // Each case is child name, value, byte offset and expected word. Sensitivity drives two words
    // in opposite directions: from 0 to 100 the level falls from 0.5 to 0 while the gain rises
    // from 3.0 (3 * 2^24 = 50331648) to the largest int32, just under 128.0.
    EffectWordCheck::ExpectWordsOfCases(h, {
                                               {"Sensitivity", 0, 12, 0x40000000},
                                               {"Sensitivity", 0, 16, 50331648},
                                               {"Sensitivity", 100, 12, 0},
                                               {"Sensitivity", 100, 16, 0x7FFFFFFF},
                                               {"Attack", 0, 8, 12702730},
                                               {"Attack", 100, 8, 720896},
                                               {"Output Level", -850, 20, 0},
                                               {"Output Level", 0, 20, 0x7FFFFFFF},
                                           });
    h.Set("Sidechain HPF", 0);
    h.Tick();
    EXPECT_EQ(h.record.block[24], 0);
}

TEST(EffectRedCompressorTest, OneTickWritesItsBytesAndReadsNoStatus)
{
    EffectHost h(EffectRedCompressor::kType);
    // The range is inclusive: the last byte is the high-pass switch at 24, and the three padding
    // bytes after it must stay unwritten.
    EXPECT_EQ(EffectWordCheck::BytesWrittenOverPoison(h), EffectWordCheck::ByteRange(0, 24));
    // Copied, because the next tick writes into the same block.
    const std::vector<uint8_t> before(h.record.block, h.record.block + 28);
    h.SetStatus({1, 2, 3, 4});
    h.Tick();
    EXPECT_EQ(std::vector<uint8_t>(h.record.block, h.record.block + 28), before)
        << "the status changes nothing";
    for (int i = 0; i < h.effect->GetNumChildObjects(); ++i)
        EXPECT_EQ(dynamic_cast<EffectGainReductionMeterBase*>(h.effect->GetMutableChildObject(i)), nullptr);
    // The attack product in 64 bits over the knob's whole modulated range.
    EXPECT_EQ(EffectRedCompressor::AttackWord(0), 12702730);
    // 1 << 30 is 1.0 in Q30, the top of the knob, so these results must equal the words for 100
    // above.
    EXPECT_EQ(EffectRedCompressor::AttackWord(1 << 30), 720896);
    EXPECT_EQ(EffectRedCompressor::SensitivityGainWord(1 << 30), 0x7FFFFFFF);
}

TEST(EffectRedCompressorTest, StoredFormAndBadInput)
{
    EffectHost h(EffectRedCompressor::kType);
    h.Set("Sensitivity", 77);
    h.Set("Sidechain HPF", 0);
    const TavuProtocolMessage::Effect message =
        EffectWordCheck::ExpectStoreRecallRoundTrip(h, EffectRedCompressor::kType);
    ASSERT_TRUE(message.has_red_compressor_effect());
    EXPECT_FLOAT_EQ(message.red_compressor_effect().sensitivity().value(), 77.0f);
    EXPECT_FALSE(message.red_compressor_effect().enable_envelope_hpf().value());
    const std::string text = EffectWordCheck::DecodeStoredEffect(*h.effect);
    EXPECT_NE(text.find("red_compressor_effect {"), std::string::npos) << text;
    EXPECT_NE(text.find("output_level_db {"), std::string::npos) << text;

    EffectHost other(EffectRedCompressor::kType);
    TavuProtocolMessage::Effect empty;
    // Makes the effect's message present but leaves its fields unset.
    empty.mutable_red_compressor_effect();
    EffectStorageUtil::RecallEffect(*other.effect, empty);
    EXPECT_EQ(other.Child("Sensitivity").GetInt(), 0);
    // An absent field recalls as zero, not as the default: the switch goes off although a new
    // effect has it on.
    EXPECT_EQ(other.Child("Sidechain HPF").GetInt(), 0);
    for (float x : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity(), 1e30f})
    {
        TavuProtocolMessage::Effect bad;
        auto* m = bad.mutable_red_compressor_effect();
        for (auto* field : {m->mutable_sensitivity(), m->mutable_attack(), m->mutable_output_level_db()})
            field->set_value(x);
        // 1e30 is finite but far beyond int range, so the recall has to limit it before
        // converting. The checks ask for a value within the descriptor's range, not for a
        // particular one.
        EffectStorageUtil::RecallEffect(*other.effect, bad);
        for (const char* name : {"Sensitivity", "Attack", "Output Level"})
        {
            const IntParameter& p = other.Child(name);
            EXPECT_GE(p.GetInt(), p.GetParameterDescriptor()->GetMinValue()) << name << " " << x;
            EXPECT_LE(p.GetInt(), p.GetParameterDescriptor()->GetMaxValue()) << name << " " << x;
        }
        other.Tick();
    }
}
} // namespace EffectRedCompressorTestImpl
} // namespace Quorvane
