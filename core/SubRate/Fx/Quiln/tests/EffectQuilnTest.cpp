/*
 * Checks the reverberator from its parameter tree down to the words of its block. An EffectHost
 * creates the effect by its type, tests set parameters by path, and a tick fills the slot record
 * that is then read back as a QuilnAudioRateParams. Separate tests cover the defaults, words
 * worked out by hand, storing and recalling with missing or non-finite fields, and recorded
 * scenarios. Paths join child names with a bar, so renaming a child breaks these tests as well as
 * the lookups.
 */
#include <gtest/gtest.h>

#include "SubRate/Fx/Quiln/EffectQuiln.h"
#include "SubRate/Fx/Util/SinglePrecisionMath.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

#include <cmath>
#include <limits>

namespace Quorvane
{
namespace EffectQuilnTestImpl
{
using EffectTest::EffectHost;
using QuilnBlock = QuilnAudioRateParams;

// Compares the fixed-point words exactly, with no tolerance, so an expected section has to come
// from the same EQUtil conversion as the real one. The shift is compared too, because equal
// coefficients under another shift mean another filter.
void ExpectQuilnSection(const FirstOrderFilterCoeffs& actual, const FirstOrderFilterCoeffs& expected,
                        const char* what)
{
    EXPECT_EQ(actual.shift, expected.shift) << what;
    EXPECT_EQ(actual.b0, expected.b0) << what;
    EXPECT_EQ(actual.b1, expected.b1) << what;
    EXPECT_EQ(actual.minusA1, expected.minusA1) << what;
}

TEST(EffectQuilnTest, AlgorithmTreeAndDefaults)
{
    EffectHost host(EffectQuiln::kType);
    // The 292 is the size of QuilnAudioRateParams, and the names are the direct children in order;
    // the nested ones are checked further down.
    EffectWordCheck::ExpectAlgorithmAndChildren(host, "Quiln", Cost(90000, 12000), 292,
                                                {"I/O Meters", "Enable", "Wet/Dry", "Send Level", "Pre Delay",
                                                 "Room Size", "Early Reflection", "Late Reverberation"});
    EXPECT_EQ(host.Child("Wet/Dry").GetInt(), 50);
    Object* late = host.effect->GetMutableChildObject("Late Reverberation");
    const char* const lateChildren[] = {"Width",       "Input Diffusion", "Diffusion",
                                        "Reverb Time", "Filter Params",   "Modulation params"};
    // An assert rather than an expect, because the loop below would otherwise index children that
    // may not exist.
    ASSERT_EQ(late->GetNumChildObjects(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(late->GetMutableChildObject(i)->GetName(), lateChildren[i]);
    IntParameter& adjust = host.Child("Late Reverberation|Filter Params|High Gain Adjust");
    // 3 is in tenths, a ratio of 0.3, which the unit text completes to "0.3x".
    EXPECT_EQ(adjust.GetInt(), 3);
    EXPECT_EQ(adjust.GetParameterDescriptor()->GetUnitText(), "x");
    EXPECT_NE(adjust.GetFullPath().find("|Late Reverberation|Filter Params|High Gain Adjust"),
              std::string::npos);
    EXPECT_EQ(host.Child("Early Reflection|HPF Cutoff").GetInt(), 150);
    EXPECT_EQ(host.Child("Late Reverberation|Modulation params|Mod2 Rate").GetInt(), 1300);

    // Filling the block with poison first shows which bytes a tick writes, so a word that was
    // forgotten can't pass by holding an old value.
    const std::vector<int> written = EffectWordCheck::BytesWrittenOverPoison(host);
    std::vector<int> holes;
    // These are the offsets of the 14 filter sections: two early, two post, eight shelves and two
    // modulator filters. The shift takes the first byte of each, and the three bytes after it are
    // padding, so 24 yields the holes 25, 26 and 27.
    for (int at : {24, 40, 64, 80, 120, 136, 152, 168, 184, 200, 216, 232, 252, 272})
        for (int b = at + 1; b <= at + 3; ++b)
            holes.push_back(b);
    EffectWordCheck::ExpectWrittenWithin(written, EffectWordCheck::ByteRange(0, 291, holes));
    const QuilnBlock& p = *reinterpret_cast<const QuilnBlock*>(host.record.block);
    EXPECT_EQ(p.roomSize, 0x7FFFFFFF);
    // 10^-0.4 is -8 dB, about 0.398. The tolerance allows for the single-precision conversion.
    EXPECT_NEAR(p.sendLevel / 2147483648.0, std::pow(10.0, -0.4), 1e-5);
    // The line lengths at the default room size of 100 percent, where R is 1.
    const float lengths[] = {3286.0f, 6682.0f, 4408.0f, 4938.0f};
    for (int k = 0; k < QuilnBlock::kNumLines; ++k)
        EXPECT_EQ(p.lineGain[k],
                  FloatToQ31(0.5f * SinglePrecisionMath::Pow(10.0f, -3.0f * lengths[k] / 120000.0f)))
            << k;
    EXPECT_EQ(p.preDelay, 0u);
    // Full width gives 0.5 + 0.5 = 1.0, which Q31 can't hold and saturates, and 0.5 - 0.5 = 0.
    EXPECT_EQ(p.width[0], 0x7FFFFFFF);
    EXPECT_EQ(p.width[1], 0);
    EXPECT_EQ(p.modulator1Increment, FloatToQ31(2.0f * 0.9f / 48000.0f));
    EXPECT_EQ(
        p.modulationDepth,
        ScaleByQ30(1073741823,
                   host.Child("Late Reverberation|Modulation params|Mod Depth").GetValueNormalizedQ30()));
}

TEST(EffectQuilnTest, WordsOfTheSettings)
{
    EffectHost host(EffectQuiln::kType);
    // A case is a path, a setting, the byte offset of a word and its expected value. Width 0 needs
    // two cases because it sets both words, at 56 and 60, to one half. Send Level at -850 gives an
    // exact zero, not a very small gain.
    EffectWordCheck::ExpectWordsOfCases(host,
                                        {
                                            {"Pre Delay", 1000, 12, static_cast<int32_t>(48000u << 15)},
                                            {"Late Reverberation|Width", 0, 56, 0x40000000},
                                            {"Late Reverberation|Width", 0, 60, 0x40000000},
                                            {"Late Reverberation|Modulation params|Mod1 Rate", 0, 248, 0},
                                            {"Send Level", -850, 8, 0},
                                        });
    // Relies on Mod1 Rate still being 0 from the cases above. With b0 and b1 at 0 and minusA1 at
    // 1, the filter ignores its input and keeps its last output.
    ExpectQuilnSection(host.TickAs<QuilnBlock>().modulator1LowPass,
                       EQUtil::GenerateFixedCoeffs(0.0f, 0.0f, 1.0f), "a still modulator");

    // A gain adjust of 1.0 makes the band decay as the mid band: a flat shelf (1, k, -k).
    host.Set("Late Reverberation|Filter Params|High Gain Adjust", 10);
    const QuilnBlock& p = host.TickAs<QuilnBlock>();
    // 6000 Hz is the default High Frequency, so w is a quarter of pi and k about -0.414. The angle
    // is rounded to single precision before the double-precision sine and cosine; another order
    // could change the last bits and fail the exact comparison.
    const float w = 6.28318548f * 6000.0f / 48000.0f;
    const float k =
        static_cast<float>((std::sin(static_cast<double>(w)) - 1.0) / std::cos(static_cast<double>(w)));
    // At a ratio of 1.0 the shelf gain is 0 dB whatever the line length, so the four lines share
    // one section.
    for (int line = 0; line < QuilnBlock::kNumLines; ++line)
        ExpectQuilnSection(p.highShelf[line], EQUtil::GenerateFixedCoeffs(1.0f, k, -k), "high shelf");

    EXPECT_EQ(EffectQuiln::LowPass(0.0f).minusA1, EQUtil::GenerateFixedCoeffs(0.0f, 0.0f, 1.0f).minusA1);
}

TEST(EffectQuilnTest, StoredTreeRecallAndBadInput)
{
    // The settings below touch the effect itself and three of its sub-objects, so the round trip
    // passes through nested messages too.
    EffectHost host(EffectQuiln::kType);
    host.Set("Room Size", 40);
    host.Set("Late Reverberation|Filter Params|Low Gain Adjust", 25);
    host.Set("Late Reverberation|Modulation params|Mod Depth", 70);
    host.Set("Early Reflection|LPF Cutoff", 9000);
    const TavuProtocolMessage::Effect message =
        EffectWordCheck::ExpectStoreRecallRoundTrip(host, EffectQuiln::kType);
    ASSERT_TRUE(message.has_quiln_effect());
    const auto& stored = message.quiln_effect();
    EXPECT_FLOAT_EQ(stored.room_size_percent().value(), 40.0f);
    // The message holds real units: 25 tenths become 2.5 here, and the default reverb time of 2500
    // ms becomes 2.5 s below.
    EXPECT_FLOAT_EQ(stored.late_reverberation().filters().low_gain_adjust().value(), 2.5f);
    EXPECT_FLOAT_EQ(stored.late_reverberation().modulations().mod_depth_percent().value(), 70.0f);
    EXPECT_FLOAT_EQ(stored.late_reverberation().reverb_time_sec().value(), 2.5f);
    EXPECT_FLOAT_EQ(stored.early_reflection().lpf_cutoff_hz().value(), 9000.0f);

    const std::string text = EffectWordCheck::DecodeStoredEffect(*host.effect);
    EXPECT_NE(text.find("quiln_effect {"), std::string::npos) << text;
    EXPECT_NE(text.find("filters {"), std::string::npos) << text;
    EXPECT_NE(text.find("modulations {"), std::string::npos) << text;

    // Without its late part, the late parameters recall at their minimums.
    EffectHost other(EffectQuiln::kType);
    // Edits a copy, because the complete message is needed again for the bad values.
    TavuProtocolMessage::Effect partial = message;
    partial.mutable_quiln_effect()->clear_late_reverberation();
    partial.mutable_quiln_effect()->clear_room_size_percent();
    EffectStorageUtil::RecallEffect(*other.effect, partial);
    // This host started at the default of 2500, so 200 shows that recall wrote the minimum and did
    // not skip the absent part.
    EXPECT_EQ(other.Child("Late Reverberation|Reverb Time").GetInt(), 200);
    EXPECT_EQ(other.Child("Room Size").GetInt(), 5);
    EXPECT_EQ(other.Child("Late Reverberation|Width").GetInt(), 0);
    EXPECT_EQ(other.Child("Late Reverberation|Filter Params|High Frequency").GetInt(), 5000);
    EXPECT_EQ(other.Child("Late Reverberation|Filter Params|Low Gain Adjust").GetInt(), 2);
    // The early part was left in the message, so its value arrives although the late part is
    // absent.
    EXPECT_EQ(other.Child("Early Reflection|LPF Cutoff").GetInt(), 9000);

    TavuProtocolMessage::Effect bad = message;
    auto* quiln = bad.mutable_quiln_effect();
    // NaN has no place in an order, so the check below asks only for a value in range. The
    // infinities and 1e30 have a clear side and must land on that end.
    quiln->mutable_pre_delay_sec()->set_value(std::numeric_limits<float>::quiet_NaN());
    quiln->mutable_late_reverberation()->mutable_reverb_time_sec()->set_value(1e30f);
    quiln->mutable_late_reverberation()->mutable_filters()->mutable_high_gain_adjust()->set_value(
        -std::numeric_limits<float>::infinity());
    quiln->mutable_send_level_db()->set_value(std::numeric_limits<float>::infinity());
    EffectStorageUtil::RecallEffect(*other.effect, bad);
    const int preDelay = other.Child("Pre Delay").GetInt();
    EXPECT_GE(preDelay, 0);
    EXPECT_LE(preDelay, 1000);
    EXPECT_EQ(other.Child("Late Reverberation|Reverb Time").GetInt(), 10000);
    EXPECT_EQ(other.Child("Late Reverberation|Filter Params|High Gain Adjust").GetInt(), 2);
    EXPECT_EQ(other.Child("Send Level").GetInt(), 0);
    // Ticks once more to show that the recalled values also give usable decay gains.
    const QuilnBlock& p = other.TickAs<QuilnBlock>();
    for (int32_t gain : p.lineGain)
        EXPECT_GE(gain, 0);
}

TEST(EffectQuilnTest, GoldenSlotRecords)
{
    using namespace EffectGolden;
    // The 19 parameters of the tree plus Wet/Dry; a new parameter has to be added here to take
    // part in the end-to-end steps.
    const std::vector<const char*> all = {"Wet/Dry",
                                          "Send Level",
                                          "Pre Delay",
                                          "Room Size",
                                          "Early Reflection|Output Level",
                                          "Early Reflection|HPF Cutoff",
                                          "Early Reflection|LPF Cutoff",
                                          "Late Reverberation|Width",
                                          "Late Reverberation|Input Diffusion",
                                          "Late Reverberation|Diffusion",
                                          "Late Reverberation|Reverb Time",
                                          "Late Reverberation|Filter Params|High Frequency",
                                          "Late Reverberation|Filter Params|High Gain Adjust",
                                          "Late Reverberation|Filter Params|Low Frequency",
                                          "Late Reverberation|Filter Params|Low Gain Adjust",
                                          "Late Reverberation|Filter Params|Post HPF Cutoff",
                                          "Late Reverberation|Filter Params|Post LPF Cutoff",
                                          "Late Reverberation|Modulation params|Mod1 Rate",
                                          "Late Reverberation|Modulation params|Mod2 Rate",
                                          "Late Reverberation|Modulation params|Mod Depth"};
    std::vector<Step> steps = {{"defaults", [](EffectHost&) {}}};
    // The size is captured by value because the step runs after this loop has ended.
    for (int size : {5, 50})
        steps.push_back({"Room Size", [size](EffectHost& h) { h.Set("Room Size", size); }});
    // Ratios of 0.2, 1.0 and 4.0: bands that decay faster than the middle, equally fast, and
    // slower.
    for (int adjust : {2, 10, 40})
        steps.push_back({"gain adjusts", [adjust](EffectHost& h)
                         {
                             h.Set("Late Reverberation|Filter Params|High Gain Adjust", adjust);
                             h.Set("Late Reverberation|Filter Params|Low Gain Adjust", adjust);
                         }});
    steps.push_back(
        {"Reverb Time 0.2 s", [](EffectHost& h) { h.Set("Late Reverberation|Reverb Time", 200); }});
    // At an end of its range a parameter can move one way only, so the route points back into the
    // range.
    steps.push_back(Ends("all at the top, routed down", all, true));
    steps.push_back(Ends("all at the bottom, routed up", all, false));
    steps.push_back(Disabled());
    CompareWithGolden("Quiln", RunScenario(EffectQuiln::kType, steps));
}

TEST(EffectQuilnTest, DefaultsMatchTheSinglePrecisionReference)
{
    EffectGolden::CheckDefaultsAgainstReference("Quiln", "quiln_reference.py");
}
} // namespace EffectQuilnTestImpl
} // namespace Quorvane
