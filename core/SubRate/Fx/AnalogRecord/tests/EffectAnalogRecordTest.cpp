/*
 * Tests the effect through a host that sets parameters by display name, ticks, and reads the
 * block's words by byte offset. The first two tests check names, defaults and exact words, partly
 * against the same arithmetic done in Python. The third stores and recalls the effect, then feeds
 * it out-of-range and non-finite values. The last runs a list of steps and compares the outcome
 * with golden data.
 */
#include <gtest/gtest.h>

#include <limits>

#include "SubRate/Fx/AnalogRecord/EffectAnalogRecord.h"
#include "SubRate/Fx/Util/EffectUtil.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectAnalogRecordTestImpl
{
using EffectTest::EffectHost;
using RecordBlock = AnalogRecordAudioRateParams;

TEST(EffectAnalogRecordTest, AlgorithmChildrenAndDefaults)
{
    EffectHost host(EffectAnalogRecord::kType);
    // 76 is the block's size in bytes. After the three children that are not in the effect's own
    // table, the names follow the order of kRows, so reordering the rows breaks this list.
    EffectWordCheck::ExpectAlgorithmAndChildren(
        host, "Analog Record", Cost(17000, 6000), 76,
        {"I/O Meters", "Enable", "Wet/Dry", "Input Trim", "Pre EQ Frequency", "Pre EQ Q", "Pre EQ Gain",
         "Speed", "Flutter", "Noise Level", "Noise Density", "Noise Tone", "Click Level"});
    EXPECT_EQ(host.Child("Wet/Dry").GetInt(), 100);
    EXPECT_EQ(host.Child("Speed").ValueToString(false), "33 1/3");
    // The descriptor has a name of its own, separate from the display name the child is found by.
    EXPECT_STREQ(host.Child("Pre EQ Frequency").GetParameterDescriptor()->GetName(),
                 "Analog Record Frequency");

    // The block is filled with 0xA5 first, so a byte the effect leaves alone can be told from one
    // it writes. Bytes 45 to 47 are the padding after the EQ's shift at 44 and must keep the fill.
    const std::vector<int> written = EffectWordCheck::BytesWrittenOverPoison(host);
    EffectWordCheck::ExpectWrittenWithin(written, EffectWordCheck::ByteRange(0, 75, {45, 46, 47}));
    const RecordBlock& p = *reinterpret_cast<const RecordBlock*>(host.record.block);
    EXPECT_EQ(p.preEq.padding[0], 0xA5);
    EXPECT_EQ(p.preEq.padding[2], 0xA5);
    EXPECT_EQ(p.fixed28, 0x7FFE0000);
    EXPECT_EQ(p.fixed32, 0x5F7F0000);
    // Coefficients start at zero, so a positive b0 shows that the first tick worked them out.
    EXPECT_GT(p.preEq.b0, 0);

    // Percent words from the Part's rounding of value / 100 in Q30.
    const std::vector<int64_t> reference =
        EffectWordCheck::PythonWords("def q31(percent):\n"
                                     "    n = ((percent << 30) + 50) // 100\n"
                                     "    prod = n * 0x7FFFFFFF\n"
                                     "    return (prod + (0x20000000 if prod >= 0 else 0x1FFFFFFF)) >> 30\n"
                                     "print(0x7FFFFFFF - (q31(50) >> 2))\n"
                                     "print(0x7FFFFFFF - q31(80))\n"
                                     "print(round(2**32 * (100.0 / 3.0 / 60.0) / 48000.0))\n"
                                     "print(q31(40) >> 1)\n");
    // Stops the test if the script did not print four numbers, as the indexes below would then
    // read past the end.
    ASSERT_EQ(reference.size(), 4u);
    // By hand: 50 percent rounds to 0x40000000, a quarter of that is 0x10000000, and the density
    // word is 0x6FFFFFFF.
    EXPECT_EQ(p.noiseDensity, reference[0]);
    EXPECT_EQ(p.noiseTone, reference[1]);
    EXPECT_EQ(p.phaseIncrement, reference[2]);
    EXPECT_EQ(p.flutter, reference[3]);
    // The table's own increments (45 is not the rounded quotient).
    EXPECT_EQ(EffectAnalogRecord::PhaseIncrement(AnalogRecordSpeed45), 67108u);
    EXPECT_EQ(EffectAnalogRecord::PhaseIncrement(AnalogRecordSpeed78), 116322u);
    EXPECT_EQ(p.phaseIncrement, 49710u);
    // The same defaults as plain fractions: 1 - 0.5 / 4, 1 - 0.8 and 0.4 / 2, then -20, -6 and -3
    // dB as linear gains.
    EXPECT_NEAR(p.noiseDensity / 2147483648.0, 0.875, 1e-6);
    EXPECT_NEAR(p.noiseTone / 2147483648.0, 0.2, 1e-6);
    EXPECT_NEAR(p.flutter / 2147483648.0, 0.2, 1e-6);
    EXPECT_NEAR(p.noiseLevel / 2147483648.0, 0.1, 1e-3);
    EXPECT_NEAR(p.clickLevel / 2147483648.0, 0.501, 1e-3);
    EXPECT_NEAR(p.trim / 2147483648.0, 0.708, 1e-3);
}

TEST(EffectAnalogRecordTest, NoiseSpeedFlutterAndLevelWords)
{
    EffectHost host(EffectAnalogRecord::kType);
    // A case is a parameter, its value, a byte offset and the word expected there. Levels at -850
    // must give exactly 0, not a very small gain. Full flutter gives 0x7FFFFFFF >> 1 = 0x3FFFFFFF.
    EffectWordCheck::ExpectWordsOfCases(host, {
                                                  {"Noise Density", 100, 8, 0x60000000},
                                                  {"Noise Density", 0, 8, 0x7FFFFFFF},
                                                  {"Noise Tone", 100, 12, 0},
                                                  {"Noise Tone", 0, 12, 0x7FFFFFFF},
                                                  {"Speed", 1, 20, 67108},
                                                  {"Speed", 2, 20, 116322},
                                                  {"Noise Level", -850, 16, 0},
                                                  {"Click Level", -850, 36, 0},
                                                  {"Input Trim", -850, 40, 0},
                                                  {"Flutter", 100, 24, 0x3FFFFFFF},
                                                  {"Flutter", 0, 24, 0},
                                              });
    EXPECT_EQ(host.Word(28), 0x7FFE0000);
    EXPECT_EQ(host.Word(32), 0x5F7F0000);
    // The flutter pair: the constant-power helper at 1.0 (no flutter) down to 0.65.
    const auto none = EffectUtil::CalculateConstantPowerWetDryCoeffs(0x40000000);
    // Reads the block as the cases above left it, so the last Flutter case has to be 0. Dry, the
    // pair's second value, sits at 68 and wet at 72.
    EXPECT_EQ(host.Word(68), none.second);
    EXPECT_EQ(host.Word(72), none.first);
    host.Set("Flutter", 100);
    // The new value reaches the block only through a tick, so this must come before the words are
    // read.
    host.Tick();
    // Repeats FlutterMix by another route: the fraction here is just under 1, but the cast to
    // float brings both to the same 0.65.
    const auto full = EffectUtil::CalculateConstantPowerWetDryCoeffs(
        static_cast<int>(static_cast<float>(1.0 - 0.35 * 2147483647.0 / 2147483648.0) * 1073741824.0f));
    EXPECT_EQ(host.Word(68), full.second);
    EXPECT_EQ(host.Word(72), full.first);
    // Speeds outside 0 to 2 take the nearest entry: 7 reads that of 78, -1 that of 33 1/3.
    EXPECT_EQ(EffectAnalogRecord::PhaseIncrement(7), 116322u);
    EXPECT_EQ(EffectAnalogRecord::PhaseIncrement(-1), 49710u);
}

TEST(EffectAnalogRecordTest, StoredFormRecallAndBadInput)
{
    EffectHost host(EffectAnalogRecord::kType);
    // All three values differ from the defaults 0, -60 and 25, so a recall that merely left
    // defaults in place could not pass.
    host.Set("Speed", AnalogRecordSpeed78);
    host.Set("Click Level", -850);
    host.Set("Pre EQ Q", 100);
    const TavuProtocolMessage::Effect message =
        EffectWordCheck::ExpectStoreRecallRoundTrip(host, EffectAnalogRecord::kType);
    // Must hold before the sub-message is read: an absent one would read as default values and
    // make the checks below misleading.
    ASSERT_TRUE(message.has_analog_record_effect());
    const auto& stored = message.analog_record_effect();
    EXPECT_EQ(stored.speed().value(), TavuProtocolMessage::AnalogRecordEffect::SPEED_78);
    // The bottom value -850 is stored as -1000 dB rather than -85, in line with its gain word of
    // 0.
    EXPECT_FLOAT_EQ(stored.click_level_db().value(), -1000.0f);
    // Q and trim are held in tenths: 100 is stored as 10.0, and the untouched default trim of -30
    // as -3.0.
    EXPECT_FLOAT_EQ(stored.pre_eq_q().value(), 10.0f);
    EXPECT_FLOAT_EQ(stored.pre_eq_trim_db().value(), -3.0f);

    EffectHost other(EffectAnalogRecord::kType);
    const std::string text = EffectWordCheck::DecodeStoredEffect(*host.effect);
    EXPECT_NE(text.find("analog_record_effect {"), std::string::npos) << text;
    EXPECT_NE(text.find("pre_eq_frequency_hz {"), std::string::npos) << text;

    for (int speed : {3, -1, 99})
    {
        TavuProtocolMessage::Effect bad;
        bad.mutable_analog_record_effect()->mutable_speed()->set_value(speed);
        // Starts from 78, so a recall that ignored the bad speed would leave 2 here instead of 0.
        other.Set("Speed", 2);
        EffectStorageUtil::RecallEffect(*other.effect, bad);
        EXPECT_EQ(other.Child("Speed").GetInt(), AnalogRecordSpeed33) << speed;
    }
    TavuProtocolMessage::Effect bad;
    auto* record = bad.mutable_analog_record_effect();
    // Too large a frequency and an infinite gain land on the ends of their ranges, 10000 Hz and
    // -18 dB. NaN has no nearest end, so for flutter only the range is checked.
    record->mutable_pre_eq_frequency_hz()->set_value(1e30f);
    record->mutable_pre_eq_gain_db()->set_value(-std::numeric_limits<float>::infinity());
    record->mutable_flutter_percent()->set_value(std::numeric_limits<float>::quiet_NaN());
    EffectStorageUtil::RecallEffect(*other.effect, bad);
    EXPECT_EQ(other.Child("Pre EQ Frequency").GetInt(), 10000);
    EXPECT_EQ(other.Child("Pre EQ Gain").GetInt(), -180);
    const int flutter = other.Child("Flutter").GetInt();
    EXPECT_GE(flutter, 0);
    EXPECT_LE(flutter, 100);
    // An empty message recalls its defaults, clipped.
    EXPECT_EQ(other.Child("Pre EQ Q").GetInt(), 5);
    // These fields were never set in the message, yet they do not return to the constructor's 25
    // and -30: a missing trim reads as 0 dB, and a missing Q comes out at 5, which is 0.5.
    EXPECT_EQ(other.Child("Input Trim").GetInt(), 0);
}

TEST(EffectGoldenTest, AnalogRecord)
{
    using namespace EffectGolden;
    // Speed is the one table parameter left out: DoProcessSubRate reads it with GetInt and passes
    // no modulation data.
    const std::vector<const char*> all = {"Wet/Dry",     "Input Trim", "Pre EQ Frequency", "Pre EQ Q",
                                          "Pre EQ Gain", "Flutter",    "Noise Level",      "Noise Density",
                                          "Noise Tone",  "Click Level"};
    // The empty action makes the first step show the effect as it was built.
    std::vector<Step> steps = {{"defaults", [](EffectHost&) {}}};
    for (int speed : {1, 2, 0})
        steps.push_back({"Speed", [speed](EffectHost& h) { h.Set("Speed", speed); }});
    // The actions run after these loops have ended, so they capture the loop value by copy. The
    // flutter mix input for these steps is 1.0, 0.9965, 0.825, 0.6535 and 0.65.
    for (int flutter : {0, 1, 50, 99, 100})
        steps.push_back({"Flutter", [flutter](EffectHost& h) { h.Set("Flutter", flutter); }});
    steps.push_back({"Pre EQ 300 Hz, Q 0.5, -18 dB", [](EffectHost& h)
                     {
                         // Frequency is in whole hertz, Q and gain in tenths: 5 is Q 0.5 and -180
                         // is -18 dB.
                         h.Set("Pre EQ Frequency", 300);
                         h.Set("Pre EQ Q", 5);
                         h.Set("Pre EQ Gain", -180);
                     }});
    steps.push_back({"Pre EQ 10000 Hz, Q 10, +18 dB", [](EffectHost& h)
                     {
                         // The opposite corner of the EQ: highest frequency, narrowest band,
                         // strongest boost.
                         h.Set("Pre EQ Frequency", 10000);
                         h.Set("Pre EQ Q", 100);
                         h.Set("Pre EQ Gain", 180);
                     }});
    steps.push_back({"levels at -Inf", [](EffectHost& h)
                     {
                         h.Set("Noise Level", -850);
                         h.Set("Click Level", -850);
                         h.Set("Input Trim", -850);
                     }});
    steps.push_back(Ends("all at the top, routed down", all, true));
    steps.push_back(Ends("all at the bottom, routed up", all, false));
    steps.push_back({"disabled", [](EffectHost& h) {
                         // Comes last, so the steps before it run with the effect enabled.
                         h.effect->GetEnableParameter().SetValue(ParameterValue(0),
                                                                 Object::ChangeTypeInternal, false);
                     }});
    // The steps make up the scenario that is compared, so adding, removing or reordering one calls
    // for new golden data.
    CompareWithGolden("AnalogRecord", RunScenario(EffectAnalogRecord::kType, steps));
}
} // namespace EffectAnalogRecordTestImpl
} // namespace Quorvane
