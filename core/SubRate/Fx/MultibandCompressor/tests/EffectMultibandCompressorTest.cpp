/*
 * Drives the multiband compressor through a host that sets parameters by name, runs a tick and
 * reads the resulting audio-rate block back by byte offset. A path such as "Band 2|Range" reaches
 * a parameter inside a band, and Word(n) is the 32-bit word at byte n of the 144-byte block. Each
 * test builds its own host, so it starts from the defaults and later steps build on earlier ones
 * within that test. The checks cover defaults, crossover grids, conversions to block words, solo
 * and enable rules, meters fed from a status report, and storage including unusable input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SubRate/Fx/MultibandCompressor/EffectMultibandCompressor.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectMultibandCompressorTestImpl
{
using EffectTest::EffectHost;

TEST(EffectMultibandCompressorTest, AlgorithmChildrenAndBandDefaults)
{
    EffectHost h(EffectMultibandCompressor::kType);
    // The 144 is the block size that the parameter struct asserts, and the names are in child
    // order, so moving a child fails here even when every value is right.
    EffectWordCheck::ExpectAlgorithmAndChildren(h, "Multiband Compressor", Cost(105000, 15000), 144,
                                                {"I/O Meters", "Enable", "Wet/Dry", "Frequency 1-2",
                                                 "Frequency 2-3", "Frequency 3-4", "Slope", "Band 1",
                                                 "Band 2", "Band 3", "Band 4", "Knee", "Output Gain"});
    Object* band = h.effect->GetMutableChildObject("Band 1");
    ASSERT_NE(band, nullptr);
    // Seven parameters and the band's own meter, which comes last.
    ASSERT_EQ(band->GetNumChildObjects(), 8);
    const char* const names[] = {
        "Enable", "Solo",    "Threshold", "Range",
        "Attack", "Release", "Gain",      "Multiband Compressor Band Reduction Meter"};
    for (int i = 0; i < 8; ++i)
        EXPECT_STREQ(band->GetMutableChildObject(i)->GetName(), names[i]) << i;
    // Raw integer values: thresholds are tenths of a dB (-270 is -27.0 dB), attacks hundredths of
    // a millisecond (3500 is 35 ms) and releases tenths (400 is 40 ms).
    const struct
    {
        const char* band;
        int threshold, attack, release;
    } defaults[] = {{"Band 1", -270, 3500, 400},
                    {"Band 2", -192, 1600, 250},
                    {"Band 3", -301, 500, 100},
                    {"Band 4", -353, 200, 50}};
    for (const auto& d : defaults)
    {
        const std::string b = d.band;
        EXPECT_EQ(h.Child((b + "|Threshold").c_str()).GetInt(), d.threshold) << b;
        EXPECT_EQ(h.Child((b + "|Attack").c_str()).GetInt(), d.attack) << b;
        EXPECT_EQ(h.Child((b + "|Release").c_str()).GetInt(), d.release) << b;
        EXPECT_EQ(h.Child((b + "|Range").c_str()).GetInt(), -80) << b;
    }
    h.Tick();
    // Output gain at 0 dB is 1.0 in Q21, and the next word is the default knee, 0.5 in Q31.
    EXPECT_EQ(h.Word(12), 0x00200000);
    EXPECT_EQ(h.Word(16), 0x40000000);
    EXPECT_EQ(h.Word(20), 1);
    // Crossovers reach the block as grid indices, not as frequencies.
    EXPECT_EQ(h.Word(24), 3);
    EXPECT_EQ(h.Word(28), 105);
    EXPECT_EQ(h.Word(32), 170);
    // The default range of -8.0 dB in Q21: -8 x 2^21 = -16777216, which is 0xFF000000.
    EXPECT_EQ(h.Word(52), static_cast<int32_t>(0xFF000000));
    // The gain word carries ten times the linear gain, so 0 dB is 10.0 in Q21.
    EXPECT_EQ(h.Word(104), 10 << 21);
    // With a range below 0 dB the first time word holds the release. A longer time gives a smaller
    // 1 - c, so the 40 ms release lies below the 35 ms attack that follows at byte 84.
    EXPECT_NEAR(h.Word(68) / 2147483648.0, 0.0012176, 2e-6) << "band 1's release first";
    EXPECT_NEAR(h.Word(84) / 2147483648.0, 0.0013945, 2e-6);
    for (int i = 0; i < 4; ++i)
    {
        const double t = defaults[i].threshold / 10.0;
        // The threshold word is the reciprocal of the linear level 6 dB above the threshold, in
        // Q16. Band 1 at -27.0 dB gives 65536 x 10^(21/20), about 735326, and the tolerance is 8
        // units of that word.
        EXPECT_NEAR(h.Word(36 + 4 * i), 65536.0 / std::pow(10.0, (t + 6.0) / 20.0), 8.0) << i;
    }
}

TEST(EffectMultibandCompressorTest, CrossoverGridsTextsAndStoredFrequencies)
{
    EffectHost h(EffectMultibandCompressor::kType);
    const ParameterDescriptor* f12 = h.Child("Frequency 1-2").GetParameterDescriptor();
    const ParameterDescriptor* f23 = h.Child("Frequency 2-3").GetParameterDescriptor();
    const ParameterDescriptor* f34 = h.Child("Frequency 3-4").GetParameterDescriptor();
    // The highest index of each grid; the lowest is 0, so the grids hold 11, 146 and 221
    // frequencies.
    EXPECT_EQ(f12->GetMaxValue(), 10);
    EXPECT_EQ(f23->GetMaxValue(), 145);
    EXPECT_EQ(f34->GetMaxValue(), 220);
    // Pairs on both sides of a step change: grid 1 goes from 20 Hz to 50 Hz steps at 1000 Hz
    // (index 45), grid 2 from 50 Hz to 100 Hz steps at 10000 Hz (index 160).
    const struct
    {
        const ParameterDescriptor* d;
        int index;
        const char* text;
    } texts[] = {{f12, 0, "40"},     {f12, 10, "240"},   {f23, 44, "980"},    {f23, 45, "1000"},
                 {f23, 145, "6000"}, {f34, 159, "9950"}, {f34, 160, "10000"}, {f34, 220, "16000"}};
    for (const auto& t : texts)
        EXPECT_EQ(t.d->ConvertValueToText(ParameterValue(t.index)), t.text) << t.index;
    EXPECT_EQ(f23->GetUnitText(), "Hz");
    EXPECT_EQ(f23->ConvertTextToValue("1000").GetType(), ParameterValue::TypeNull) << "text entry is refused";
    // One past the last index of grid 1, then one below the first of grid 0.
    EXPECT_EQ(CrossoverFrequencyConversions::IndexToFrequency(1, 146), 0);
    EXPECT_EQ(CrossoverFrequencyConversions::IndexToFrequency(0, -1), 0);

    // Inside the grid a frequency rounds down to its step: 999.9 becomes 999, and (999 - 100) / 20
    // gives 44. The range test comes before the fraction is dropped, so 6000.5 falls outside and
    // reads as index 0 instead of 145.
    const struct
    {
        const ParameterDescriptor* d;
        float hertz;
        int index;
    } stored[] = {{f23, 999.9f, 44},
                  {f23, 6000.5f, 0},
                  {f23, 1000.0f, 45},
                  {f23, 99.9f, 0},
                  {f12, 240.0f, 10},
                  {f34, 9999.0f, 159},
                  {f34, 16000.0f, 220},
                  {f23, std::numeric_limits<float>::quiet_NaN(), 0},
                  {f23, std::numeric_limits<float>::infinity(), 0},
                  {f23, -std::numeric_limits<float>::infinity(), 0},
                  {f34, 1e30f, 0}};
    for (const auto& s : stored)
        EXPECT_EQ(s.d->ConvertValueFromStorage(ParameterValue(s.hertz)).GetInt32(), s.index) << s.hertz;
    // The integer 1000 gives index 0 although 1000.0f gives 45: the type of the stored value
    // decides, not its size.
    EXPECT_EQ(f23->ConvertValueFromStorage(ParameterValue(1000)).GetInt32(), 0) << "not a float";
    EXPECT_FLOAT_EQ(f23->ConvertValueToStorage(ParameterValue(45)).GetFloat(), 1000.0f);

    // A modulated index is kept inside its grid.
    IntParameter& f = h.Child("Frequency 3-4");
    // Starts at the top index and modulates upward, then at the bottom index and modulates
    // downward, so either push would leave the grid if the word were not limited.
    f.SetValue(ParameterValue(220), Object::ChangeTypeInternal, false);
    ModulationTest::AddRoute(f, EffectHost::kSource, 100);
    h.source->value = 16384;
    h.Tick();
    EXPECT_EQ(h.Word(32), 220);
    f.SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
    h.source->value = -16384;
    h.Tick();
    EXPECT_EQ(h.Word(32), 0);
}

TEST(EffectMultibandCompressorTest, KneeSlopeRangeAndBandEnable)
{
    EffectHost h(EffectMultibandCompressor::kType);
    const ParameterDescriptor* knee = h.Child("Knee").GetParameterDescriptor();
    EXPECT_EQ(knee->ConvertValueToText(ParameterValue(0)), "Soft");
    EXPECT_EQ(knee->ConvertValueToText(ParameterValue(75)), "Hard");
    EXPECT_EQ(knee->ConvertValueToText(ParameterValue(5)), "0.05");
    EXPECT_EQ(h.Child("Slope").ValueToString(false), "12 dB/oct");
    // Each case sets a parameter to a value and expects a word at a byte offset. Knee 75 is 0.75
    // in Q31, 0x60000000; byte 124 is band 2's off word, which is 1.0 in Q21 when Enable is 0.
    EffectWordCheck::ExpectWordsOfCases(h, {
                                               {"Knee", 0, 16, 0},
                                               {"Knee", 75, 16, 0x60000000},
                                               {"Slope", 3, 20, 3},
                                               {"Output Gain", 0, 12, 0x00200000},
                                               {"Band 2|Enable", 0, 124, 0x00200000},
                                               {"Band 2|Enable", 1, 124, 0},
                                           });
    // A range of exactly 0 dB is not above 0: the release goes first.
    h.Set("Band 3|Range", 0);
    h.Tick();
    // Band 3 is index 2, so its first time word is at 68 + 8 and its second at 84 + 8.
    const int32_t release = h.Word(76);
    const int32_t attack = h.Word(92);
    EXPECT_EQ(h.Word(60), 0);
    EXPECT_LT(release, attack) << "band 3: release 10 ms, attack 5 ms";
    // One tenth of a dB above 0 is enough to swap the two time words; their values stay the same.
    h.Set("Band 3|Range", 1);
    h.Tick();
    EXPECT_EQ(h.Word(76), attack);
    EXPECT_EQ(h.Word(92), release);

    // A band that is off keeps writing its other words.
    h.Set("Band 1|Enable", 0);
    h.Set("Band 1|Gain", 60);
    h.Tick();
    EXPECT_EQ(h.Word(120), 0x00200000);
    // A gain of 60 is 6.0 dB, a linear 10^0.3 or about 1.995, so the word reads about 19.95 after
    // dividing by 2^21.
    EXPECT_NEAR(h.Word(104) / 2097152.0, 10.0 * std::pow(10.0, 0.3), 0.01);
}

TEST(EffectMultibandCompressorTest, SoloAndEnableOnlyEnableParameters)
{
    EffectHost h(EffectMultibandCompressor::kType);
    // Requires a band's five parameters to agree, all enabled or all disabled, and returns that
    // common state. Enable and Solo are left out because the rule does not cover them here.
    auto enabled = [&h](int band)
    {
        const std::string b = "Band " + std::to_string(band) + "|";
        bool all = true, none = true;
        for (const char* p : {"Threshold", "Gain", "Range", "Attack", "Release"})
        {
            const bool e = h.Child((b + p).c_str()).IsEnabled();
            all = all && e;
            none = none && !e;
        }
        EXPECT_TRUE(all || none) << band;
        return all;
    };
    for (int b = 1; b <= 4; ++b)
        EXPECT_TRUE(enabled(b));
    h.Set("Band 2|Solo", 1);
    EXPECT_FALSE(enabled(1));
    EXPECT_TRUE(enabled(2));
    EXPECT_FALSE(enabled(3));
    EXPECT_FALSE(enabled(4));
    h.Tick();
    // Solo flags are single bytes from offset 100, so band 2's is at 101.
    EXPECT_EQ(h.record.block[101], 1);
    EXPECT_EQ(h.record.block[100], 0);
    EXPECT_NE(h.Word(36), 0) << "the block keeps every band";
    // A second solo does not disable a band that is soloed itself, so bands 2 and 4 can both be
    // enabled.
    h.Set("Band 4|Solo", 1);
    EXPECT_TRUE(enabled(4));
    // Band 2 is still soloed here: being off outweighs its own solo.
    h.Set("Band 2|Enable", 0);
    EXPECT_FALSE(enabled(2));
    // Solos are cleared before band 2 is switched on again, which returns all four bands to the
    // starting state.
    h.Set("Band 2|Solo", 0);
    h.Set("Band 4|Solo", 0);
    h.Set("Band 2|Enable", 1);
    for (int b = 1; b <= 4; ++b)
        EXPECT_TRUE(enabled(b)) << b;
}

TEST(EffectMultibandCompressorTest, OneTickWritesAllButByte8AndFourBipolarMeters)
{
    EffectHost h(EffectMultibandCompressor::kType);
    // Bytes 8 to 11 are the unused word of the block; every other byte up to 143 has to be written
    // in one tick, or stale data would remain.
    EXPECT_EQ(EffectWordCheck::BytesWrittenOverPoison(h), EffectWordCheck::ByteRange(0, 143, {8, 9, 10, 11}));
    auto& effect = static_cast<EffectMultibandCompressor&>(*h.effect);
    for (int i = 0; i < 4; ++i)
        effect.GetBand(i).GetMeter().GetMeter().Reset();
    // Signed Q12 gains: 0 dB, -6 dB, +6 dB (a negative report), the floor.
    h.SetStatus({11, 4096, 12, 2048, 13, 0xF800, 14, 1});
    // Each band's status is an echo word followed by a gain. 2048 of 4096 is 0.5, or -602 in
    // hundredths of a dB; 0xF800 is -2048 as a signed number and reads as +602; 1 of 4096 gives
    // -7225.
    h.Tick();
    uint16_t echo[4];
    std::memcpy(echo, h.record.block + 136, sizeof echo);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(echo[i], 11 + i) << i;
    EXPECT_EQ(effect.GetBand(0).GetMeter().GetMeter().GetMeasuredValue(), 0);
    EXPECT_EQ(effect.GetBand(1).GetMeter().GetMeter().GetMeasuredValue(), -602);
    EXPECT_EQ(effect.GetBand(2).GetMeter().GetMeter().GetMeasuredValue(), 602);
    EXPECT_EQ(effect.GetBand(3).GetMeter().GetMeter().GetMeasuredValue(), -7225);
    // Extreme words go through one tick, then a cleared status has to bring every echo back to 0
    // rather than leave the last one standing.
    h.SetStatus({0xFFFF, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0});
    h.Tick();
    h.ClearStatus();
    h.Tick();
    std::memcpy(echo, h.record.block + 136, sizeof echo);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(echo[i], 0) << i;
}

TEST(EffectMultibandCompressorTest, StoredFormAndBadInput)
{
    EffectHost h(EffectMultibandCompressor::kType);
    h.Set("Frequency 2-3", 44);
    h.Set("Slope", 3);
    h.Set("Knee", 75);
    h.Set("Band 3|Solo", 1);
    h.Set("Band 4|Enable", 0);
    h.Set("Band 2|Range", 180);
    const TavuProtocolMessage::Effect message =
        EffectWordCheck::ExpectStoreRecallRoundTrip(h, EffectMultibandCompressor::kType);
    ASSERT_TRUE(message.has_multiband_compressor_effect());
    const auto& stored = message.multiband_compressor_effect();
    // Storage holds physical values rather than indices: index 44 becomes 980 Hz, knee 75 becomes
    // 0.75 and range 180 becomes 18 dB.
    EXPECT_FLOAT_EQ(stored.crossover().frequency_2_3_hz().value(), 980.0f);
    EXPECT_EQ(stored.crossover().slope().value(),
              TavuProtocolMessage::MultibandCompressorEffect::CROSSOVER_SLOPE_24);
    EXPECT_FLOAT_EQ(stored.knee().value(), 0.75f);
    EXPECT_EQ(stored.band3().solo().value(), 1);
    EXPECT_EQ(stored.band4().enable().value(), 0);
    EXPECT_FLOAT_EQ(stored.band2().range_db().value(), 18.0f);
    const std::string text = EffectWordCheck::DecodeStoredEffect(*h.effect);
    EXPECT_NE(text.find("multiband_compressor_effect {"), std::string::npos) << text;
    EXPECT_NE(text.find("band4 {"), std::string::npos) << text;

    // A separate host shows that the solo rule is applied by the recall itself, with no solo
    // change made by hand.
    EffectHost other(EffectMultibandCompressor::kType);
    EffectStorageUtil::RecallEffect(*other.effect, message);
    EXPECT_FALSE(other.Child("Band 1|Threshold").IsEnabled()) << "band 3's solo holds after a recall";
    // The effect's message is present but holds no fields, and missing fields read as zero, not as
    // the defaults: Enable ends at 0, and Attack at 45 instead of 3500.
    TavuProtocolMessage::Effect empty;
    empty.mutable_multiband_compressor_effect();
    EffectStorageUtil::RecallEffect(*other.effect, empty);
    EXPECT_EQ(other.Child("Frequency 2-3").GetInt(), 0);
    EXPECT_EQ(other.Child("Slope").GetInt(), 0);
    EXPECT_EQ(other.Child("Band 1|Attack").GetInt(), 45);
    EXPECT_EQ(other.Child("Band 1|Enable").GetInt(), 0);
    // An unknown slope number gives index 1, unlike a missing one, which gives index 0 above.
    for (int slope : {4, -1, 99})
    {
        TavuProtocolMessage::Effect bad;
        bad.mutable_multiband_compressor_effect()->mutable_crossover()->mutable_slope()->set_value(slope);
        EffectStorageUtil::RecallEffect(*other.effect, bad);
        EXPECT_EQ(other.Child("Slope").GetInt(), 1) << slope;
    }
    // None of these values can be converted directly to an integer. Crossovers have to fall back
    // to index 0, while the other parameters need only end within their descriptor's limits.
    for (float x : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity(), 1e30f})
    {
        TavuProtocolMessage::Effect bad;
        auto* m = bad.mutable_multiband_compressor_effect();
        for (auto* field :
             {m->mutable_crossover()->mutable_frequency_1_2_hz(),
              m->mutable_crossover()->mutable_frequency_2_3_hz(),
              m->mutable_crossover()->mutable_frequency_3_4_hz(), m->mutable_knee(),
              m->mutable_output_gain_db(), m->mutable_band1()->mutable_threshold_db(),
              m->mutable_band1()->mutable_range_db(), m->mutable_band1()->mutable_attack_msec(),
              m->mutable_band1()->mutable_release_msec(), m->mutable_band1()->mutable_gain_db()})
            field->set_value(x);
        EffectStorageUtil::RecallEffect(*other.effect, bad);
        for (const char* name : {"Frequency 1-2", "Frequency 2-3", "Frequency 3-4"})
            EXPECT_EQ(other.Child(name).GetInt(), 0) << name << " " << x;
        for (const char* name : {"Knee", "Output Gain", "Band 1|Threshold", "Band 1|Range", "Band 1|Attack",
                                 "Band 1|Release", "Band 1|Gain"})
        {
            const IntParameter& p = other.Child(name);
            EXPECT_GE(p.GetInt(), p.GetParameterDescriptor()->GetMinValue()) << name << " " << x;
            EXPECT_LE(p.GetInt(), p.GetParameterDescriptor()->GetMaxValue()) << name << " " << x;
        }
    }
}
} // namespace EffectMultibandCompressorTestImpl
} // namespace Quorvane
