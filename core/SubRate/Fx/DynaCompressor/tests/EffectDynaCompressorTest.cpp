/*
 * Checks the compressor through a host that sets parameters by name, ticks the effect and exposes
 * the block it wrote. The tests cover the child list and fixed words, the numeric curves at their
 * joints and limits, the meter's exchange with the status, and storage including malformed
 * messages. Q31 words are compared as fractions with a tolerance, or as exact words where
 * saturation or silence is expected.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "SubRate/Fx/DynaCompressor/EffectDynaCompressor.h"
#include "SubRate/Fx/Util/EffectTwoAlgorithmEQUtil.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectDynaCompressorTestImpl
{
using EffectTest::EffectHost;

// Reads a Q31 word as a fraction of full scale: 0x40000000 gives 0.5. The division is exact in
// double.
double Fraction(int32_t word)
{
    return word / 2147483648.0;
}

TEST(EffectDynaCompressorTest, AlgorithmChildrenAndFixedWords)
{
    EffectHost h(EffectDynaCompressor::kType);
    EffectWordCheck::ExpectAlgorithmAndChildren(h, "Dyna Compressor", Cost(13000, 10000), 84,
                                                {"I/O Meters", "Enable", "Wet/Dry", "Envelope Source",
                                                 "Envelope Select", "Pre EQ Trim", "Low EQ Freq",
                                                 "Low EQ Gain", "High EQ Freq", "High EQ Gain", "Sensitivity",
                                                 "Attack", "Output Level", "Gain Reduction Meter"});
    EXPECT_STREQ(h.Child("Attack").GetParameterDescriptor()->GetName(), "DynaCompressor Attack");
    // The descriptor is built with 1.0 to 25.0 but counts in hundredths, hence 100 to 2500.
    EXPECT_EQ(h.Child("Attack").GetParameterDescriptor()->GetMinValue(), 100);
    EXPECT_EQ(h.Child("Attack").GetParameterDescriptor()->GetMaxValue(), 2500);
    EXPECT_EQ(h.Child("Sensitivity").GetParameterDescriptor()->GetMinValue(), 1);
    // Reset each tick: the fixed words survive a poisoned block.
    EXPECT_EQ(EffectWordCheck::BytesWrittenOverPoison(h),
              EffectWordCheck::ByteRange(0, 83, {13, 14, 15, 29, 30, 31, 79}));
    EXPECT_EQ(h.Word(44), 0x7FFFFFFF);
    EXPECT_EQ(h.Word(56), 0x7FF80000);
    EXPECT_EQ(h.Word(52), 0x7FFFFFFF) << "L/R Mix";
    EXPECT_EQ(h.Word(48), 0);
    // The shelves at 0 dB from the two-algorithm helpers with the plain
    // selectors.
    h.Set("Low EQ Freq", 1);
    // One shelf is moved and the other left at its default, so a mix-up between the two would
    // show.
    h.Set("Low EQ Gain", 60);
    h.Tick();
    // The setting is scaled by 16384 because the gain function takes Q14, as it does in the
    // effect.
    const FirstOrderFilterCoeffs low = EffectTwoAlgorithmEQUtil::UpdateLEQCoeffs(
        1, GainDecibelParameterDescriptor::CalculateLinearGain(60 * 16384));
    // The untouched high shelf sits at frequency index 0 and 0 dB, which is a linear gain of 1.0.
    const FirstOrderFilterCoeffs high = EffectTwoAlgorithmEQUtil::UpdateHEQCoeffs(0, 1.0f);
    // The shift is a single byte, so it is read straight from the block rather than through Word.
    EXPECT_EQ(h.record.block[12], low.shift);
    EXPECT_EQ(h.Word(16), low.b0);
    EXPECT_EQ(h.Word(24), low.minusA1);
    EXPECT_EQ(h.record.block[28], high.shift);
    EXPECT_EQ(h.Word(32), high.b0);
    EXPECT_EQ(h.Word(40), high.minusA1);
}

// Follows both sensitivity words and the attack word over their range, then the two level controls
// at their ends.
TEST(EffectDynaCompressorTest, SensitivityAttackAndLevels)
{
    EffectHost h(EffectDynaCompressor::kType);
    // 60 and 90 are the joints of the gain curve, 1 is its lower end and 50 lies on the first
    // line: (2 * 50 + 80) / 1000 = 0.18.
    const struct
    {
        int s;
        double level, gain;
    } sensitivities[] = {{1, 0.109, 0.082}, {60, 0.05, 0.2}, {90, 0.02, 0.5}, {50, 0.06, 0.18}};
    for (const auto& c : sensitivities)
    {
        h.Set("Sensitivity", c.s);
        h.Tick();
        EXPECT_NEAR(Fraction(h.Word(64)), c.level, 1e-8) << c.s;
        EXPECT_NEAR(Fraction(h.Word(72)), c.gain, 1e-8) << c.s;
    }
    // Kept out of the table because the gain reaches 1.0 here and saturates one step below it, so
    // the exact word is checked.
    h.Set("Sensitivity", 100);
    h.Tick();
    EXPECT_EQ(h.Word(64), 0x0147AE14);
    EXPECT_EQ(h.Word(72), 0x7FFFFFFF);
    // The tolerance is relative, 0.2 % of the expected value, since the words span from about
    // 0.002 to 0.109.
    for (const auto& [attack, oneMinusC] : {std::pair{200, 0.03329}, {100, 0.10874}, {2500, 0.0019627}})
    {
        h.Set("Attack", attack);
        h.Tick();
        EXPECT_NEAR(Fraction(h.Word(60)), oneMinusC, oneMinusC * 2e-3) << attack;
        // A full-scale word would mean a coefficient of 0, that is, no smoothing at all.
        EXPECT_LT(h.Word(60), 0x7FFFFFFF);
    }
    // Each case gives the parameter, its value, the byte offset and the expected word. Bytes 8 and
    // 68 are the trim and output levels, where -850 must be exactly 0. Bytes 48 and 52 are the
    // opposed detector selectors.
    EffectWordCheck::ExpectWordsOfCases(h, {{"Pre EQ Trim", -850, 8, 0},
                                            {"Output Level", -850, 68, 0},
                                            {"Pre EQ Trim", 0, 8, 0x7FFFFFFF},
                                            {"Output Level", 0, 68, 0x7FFFFFFF},
                                            {"Envelope Select", 1, 48, 0x7FFFFFFF},
                                            {"Envelope Select", 1, 52, 0}});
}

// The audio side sends an identifier and a peak per channel. The effect must echo the identifiers
// in the block and show the peaks as gain reduction.
TEST(EffectDynaCompressorTest, TheMeterFollowsTheStatus)
{
    EffectHost h(EffectDynaCompressor::kType);
    StereoEffectGainReductionMeter& meter =
        static_cast<EffectDynaCompressor&>(*h.effect).GetGainReductionMeter();
    // Resetting first keeps earlier readings from influencing the values checked below.
    meter.GetLeftMeter().Reset();
    meter.GetRightMeter().Reset();
    // Ordered as left identifier, left peak, right identifier, right peak.
    h.SetStatus({0x1111, 0, 0x2222, 32767});
    h.Tick();
    uint16_t echo[2];
    // Copied with memcpy because the block is raw bytes, and the two 16-bit echoes start at byte
    // 80.
    std::memcpy(echo, h.record.block + 80, sizeof echo);
    EXPECT_EQ(echo[0], 0x1111);
    EXPECT_EQ(echo[1], 0x2222);
    EXPECT_EQ(meter.GetLeftMeter().GetMeasuredValue(), 0) << "no reduction shows 0 dB";
    // The meter counts in hundredths of a decibel, so -8400 is the -84 dB floor given to its
    // constructor.
    EXPECT_EQ(meter.GetRightMeter().GetMeasuredValue(), -8400) << "the floor";
    // Peaks above 32767 are passed through one tick with no expectation on the reading. Clearing
    // the status afterwards must bring both echoes back to 0, so the last identifier does not
    // linger.
    h.SetStatus({0xFFFF, 0xFFFF, 0, 0xFFFF});
    h.Tick();
    h.ClearStatus();
    h.Tick();
    std::memcpy(echo, h.record.block + 80, sizeof echo);
    EXPECT_EQ(echo[0], 0);
    EXPECT_EQ(echo[1], 0);
}

// Starts with a normal round trip, then recalls an empty message, unsupported envelope types and
// numbers that are not finite.
TEST(EffectDynaCompressorTest, StoredFormAndBadInput)
{
    EffectHost h(EffectDynaCompressor::kType);
    h.Set("Envelope Select", 1);
    h.Set("Sensitivity", 77);
    h.Set("Attack", 1234);
    h.Set("High EQ Freq", 1);
    h.Set("Output Level", -850);
    const TavuProtocolMessage::Effect message =
        EffectWordCheck::ExpectStoreRecallRoundTrip(h, EffectDynaCompressor::kType);
    ASSERT_TRUE(message.has_dyna_compressor_effect());
    const auto& stored = message.dyna_compressor_effect();
    EXPECT_EQ(stored.envelope_select().value(), TavuProtocolMessage::EnvelopeParameter::LR_INDIVIDUALLY);
    EXPECT_FLOAT_EQ(stored.sensitivity().value(), 77.0f);
    // The setting counts hundredths of a millisecond, so 1234 is stored as 12.34.
    EXPECT_FLOAT_EQ(stored.attack_msec().value(), 12.34f);
    EXPECT_EQ(stored.pre_heq_fc().value(), 1);
    // The bottom of the level range is stored as -1000 dB, standing for silence, and not as the
    // scaled number.
    EXPECT_FLOAT_EQ(stored.output_level_db().value(), -1000.0f);
    const std::string text = EffectWordCheck::DecodeStoredEffect(*h.effect);
    EXPECT_NE(text.find("dyna_compressor_effect {"), std::string::npos) << text;
    EXPECT_NE(text.find("pre_leq_fc {"), std::string::npos) << text;

    EffectHost other(EffectDynaCompressor::kType);
    TavuProtocolMessage::Effect empty;
    // Touching the field creates an empty sub-message: the effect is present but none of its
    // settings are.
    empty.mutable_dyna_compressor_effect();
    EffectStorageUtil::RecallEffect(*other.effect, empty);
    // Absent fields read as 0 and are then held to the descriptor's range. That gives 1 and 100
    // for the first two, while 0 is already valid for the output level. The defaults of 50, 200
    // and -90 are not restored.
    EXPECT_EQ(other.Child("Sensitivity").GetInt(), 1);
    EXPECT_EQ(other.Child("Attack").GetInt(), 100);
    EXPECT_EQ(other.Child("Output Level").GetInt(), 0);
    for (int select : {1, 2, 7, -1})
    {
        TavuProtocolMessage::Effect bad;
        bad.mutable_dyna_compressor_effect()->mutable_envelope_select()->set_value(select);
        // Set to dual mono beforehand, so a result of 0 can come only from the recall.
        other.Set("Envelope Select", 1);
        EffectStorageUtil::RecallEffect(*other.effect, bad);
        EXPECT_EQ(other.Child("Envelope Select").GetInt(), 0) << "L_ONLY, R_ONLY and others read as L/R Mix";
    }
    // NaN fails every ordered comparison and the others exceed any integer range, so each needs
    // handling before the value becomes an integer.
    for (float x : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity(), 1e30f})
    {
        TavuProtocolMessage::Effect bad;
        auto* m = bad.mutable_dyna_compressor_effect();
        for (auto* field : {m->mutable_sensitivity(), m->mutable_attack_msec(), m->mutable_eq_trim_db(),
                            m->mutable_pre_leq_db(), m->mutable_pre_heq_db(), m->mutable_output_level_db()})
            field->set_value(x);
        EffectStorageUtil::RecallEffect(*other.effect, bad);
        for (const char* name :
             {"Sensitivity", "Attack", "Pre EQ Trim", "Low EQ Gain", "High EQ Gain", "Output Level"})
        {
            const IntParameter& p = other.Child(name);
            // Only the range is required, not which end a bad number lands on.
            EXPECT_GE(p.GetInt(), p.GetParameterDescriptor()->GetMinValue()) << name << " " << x;
            EXPECT_LE(p.GetInt(), p.GetParameterDescriptor()->GetMaxValue()) << name << " " << x;
        }
    }
}
} // namespace EffectDynaCompressorTestImpl
} // namespace Quorvane
