/*
 * Checks the overdrive and wah effect through a host that creates it by type number, sets
 * parameters by child name and ticks it to get the 216-byte block. Single words are compared with
 * formulas, with the EQ helpers and with a Python reference of the whole block. Further tests
 * follow the drive type, the wah switch and the pedal, then send stored messages back in, damaged
 * and empty ones among them. The last test plays a list of steps and compares the result with a
 * golden recording. Many tests reuse one host, so earlier settings stay in force further down.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "SubRate/Fx/OverdriveWah/EffectOverdriveWah.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectOverdriveWahTestImpl
{
using EffectTest::EffectHost;
using OverdriveBlock = OverdriveWahAudioRateParams;

// Compares field by field instead of by memcmp, since shift is one byte followed by padding whose
// content means nothing.
bool SameRecord(const BiquadFilterCoeffs& a, const BiquadFilterCoeffs& b)
{
    return a.shift == b.shift && a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.minusA1 == b.minusA1 &&
           a.minusA2 == b.minusA2;
}

// Turns decibels into linear gain, so 6 dB is about 1.995 and -12 dB about 0.251. The coefficients
// come from the same EQUtil code the effect's records are built for, so a mismatch points at a
// band's frequency, Q or gain.
BiquadFilterCoeffs Peaking(float hz, float q, float db)
{
    return EQUtil::PeakingEQ::CalculateCoeffs(EQUtil::PeakingEQ::CalculateFrequencyInfo(hz, q),
                                              std::pow(10.0f, db / 20.0f));
}

// Pins the children in their registration order, the default values and what a default tick writes
// to the block.
TEST(EffectOverdriveWahTest, AlgorithmChildrenAndDefaults)
{
    EffectHost host(EffectOverdriveWah::kType);
    EffectWordCheck::ExpectAlgorithmAndChildren(
        host, "Overdrive/Wah", Cost(27000, 10000), 216,
        {"I/O Meters", "Enable", "Wet/Dry", "Wah On/Off", "Wah On/Off Modulation Mode", "Sweep Range",
         "Sweep Manual", "Sweep Manual Modulation Mode", "Pre Low-cut", "Driver Mode", "Drive", "Direct Mix",
         "Speaker Simulation", "Drive Output Level", "Low Eq", "Mid Eq 1", "Mid Eq 2"});
    // A parameter's child name and its descriptor's name are separate strings and may differ, as
    // here: Driver Mode against Drive Mode.
    EXPECT_STREQ(host.Child("Driver Mode").GetParameterDescriptor()->GetName(), "Drive Mode");
    EXPECT_STREQ(host.Child("Drive").GetParameterDescriptor()->GetName(), "Overdrive Wah Drive");
    EXPECT_STREQ(host.Child("Low Eq|Frequency").GetParameterDescriptor()->GetName(), "Low Eq Cutoff");
    EXPECT_EQ(host.Child("Low Eq|Gain").GetInt(), 120);
    EXPECT_EQ(host.Child("Mid Eq 1|Frequency").GetInt(), 3400);
    EXPECT_EQ(host.Child("Mid Eq 2|Q").GetInt(), 50);
    EXPECT_EQ(host.Child("Mid Eq 2|Gain").GetInt(), -130);

    // The block is filled with 0xA5 first, so bytes the effect leaves alone can be told from those
    // it writes.
    const std::vector<int> written = EffectWordCheck::BytesWrittenOverPoison(host);
    // Bytes 45 to 47 are the filler after the speakerSim byte; the two 0xA5 checks below confirm
    // that the first and last of them stay untouched.
    EffectWordCheck::ExpectWrittenWithin(written, EffectWordCheck::ByteRange(0, 215, {45, 46, 47}));
    const OverdriveBlock& p = *reinterpret_cast<const OverdriveBlock*>(host.record.block);
    EXPECT_EQ(p.unwritten45[0], 0xA5);
    EXPECT_EQ(p.unwritten45[2], 0xA5);
    // As Q31 this is about 0.225; the two high gain types use 0x2E140000, about 0.36.
    EXPECT_EQ(p.driveType, 0x1CCC0000);
    // Works out the default of 50 with rounding to single precision at each step: 50 * 16384 /
    // 1638400 is 0.5, and 1 - 0.5 * 0.0234 is about 0.9883 of full scale. The exact word depends
    // on that rounding, so a double precision result could differ in its low bits.
    const std::vector<int64_t> reference =
        EffectWordCheck::PythonWords("print(trunc_sat(f32(f32(1.0 - f32(f32(50 * 16384 / 1638400.0) * "
                                     "0.023406982421875)) * 2147483648.0)))\n");
    // Stops the test here if Python printed nothing, as reference[0] below would read past the
    // end.
    ASSERT_EQ(reference.size(), 1u);
    EXPECT_EQ(p.preLowCut, reference[0]);
    EXPECT_EQ(p.drive, Q30ToQ31(host.Child("Drive").GetValueNormalizedQ30()));
    EXPECT_EQ(p.wahOn, 0);
    EXPECT_EQ(p.wahPosition, 0x7FFFFFFF); // "Sweep Range" -100 % at pedal 0
    EXPECT_EQ(p.stages[0], 0x7FFFFFFF);
    EXPECT_EQ(p.stages[1], 0);
    EXPECT_EQ(p.stages[2], 0x7FFFFFFF);
    EXPECT_EQ(p.stages[3], 0);
    EXPECT_EQ(p.speakerSim, 1);
    EXPECT_EQ(p.directMix, 0);
    // -20.0 dB: one tenth of full scale in single precision.
    EXPECT_NEAR(p.level, 0.1 * 2147483648.0, 256.0);
    // The default type is Overdrive 1, so the last two of these four are S3 and S5; the first two
    // do not depend on the type.
    EXPECT_TRUE(SameRecord(p.voicing[0], Peaking(2000.0f, 3.2f, -7.0f)));
    EXPECT_TRUE(SameRecord(p.voicing[1], Peaking(3200.0f, 3.9f, 12.0f)));
    EXPECT_TRUE(SameRecord(p.voicing[2], Peaking(5000.0f, 2.2f, 6.0f)));
    EXPECT_TRUE(SameRecord(p.voicing[3], Peaking(11800.0f, 1.2f, -12.0f)));
    // The linear gain comes from the descriptor and not from Peaking's pow, because the records
    // must agree to the last bit.
    EXPECT_TRUE(SameRecord(p.midEq[0], EQUtil::PeakingEQ::CalculateCoeffs(
                                           EQUtil::PeakingEQ::CalculateFrequencyInfo(3400.0f, 1.0f),
                                           GainDecibelParameterDescriptor::CalculateLinearGain(30 * 16384))));
    const FirstOrderFilterCoeffs low = EQUtil::OrfanidisLowShelvingEQ::CalculateCoeffs(
        EQUtil::OrfanidisLowShelvingEQ::CalculateFrequencyInfo(100.0f),
        GainDecibelParameterDescriptor::CalculateLinearGain(120 * 16384));
    EXPECT_EQ(p.lowEq.shift, low.shift);
    EXPECT_EQ(p.lowEq.b0, low.b0);
    EXPECT_EQ(p.lowEq.minusA1, low.minusA1);
}

// Compares the whole default block, word by word, with what the reference script prints, so a slip
// in any word shows up with its byte offset.
TEST(EffectOverdriveWahTest, ADefaultTickMatchesTheSinglePrecisionReference)
{
    EffectHost host(EffectOverdriveWah::kType);
    const uint8_t* block = host.Tick();
    // Runs the script as if started from the command line: sys.argv is replaced and the run name
    // is __main__, so that its main part executes and prints the words.
    const std::vector<int64_t> words = EffectWordCheck::PythonWords(
        "import runpy, sys\n"
        "sys.argv = ['overdrive_wah_reference.py']\n"
        "runpy.run_path('" QUORVANE_TEST_DIR "/../OverdriveWah/tests/overdrive_wah_reference.py', "
        "run_name='__main__')\n");
    // One number per 32-bit word: 216 / 4 = 54. The loop below indexes up to words[53], so a short
    // list must stop the test.
    ASSERT_EQ(words.size(), 54u);
    // Words of which only the first byte means something: the speaker
    // switch and the shift bytes of the EQ records.
    const std::vector<int> byteWords = {44, 56, 72, 96, 120, 144, 168, 192};
    for (int offset = 0; offset < 216; offset += 4)
    {
        int32_t word;
        // Copies the word out of the byte block, which avoids reading it through a pointer of
        // another type.
        std::memcpy(&word, block + offset, sizeof word);
        // On a little-endian machine the first byte is the low one, so the mask keeps it and drops
        // the three filler bytes.
        if (std::find(byteWords.begin(), byteWords.end(), offset) != byteWords.end())
            EXPECT_EQ(word & 0xFF, words[offset / 4] & 0xFF) << "byte " << offset;
        else
            EXPECT_EQ(word, words[offset / 4]) << "word " << offset;
    }
}

// Goes through the four drive types and checks the constant, the stage switches and the two
// voicing records that each selects, then drives the type past both ends of the list by a route.
TEST(EffectOverdriveWahTest, DriveTypesSelectTheirStagesAndVoicing)
{
    EffectHost host(EffectOverdriveWah::kType);
    struct Case
    {
        int type;
        int32_t constant;
        int32_t stages[4];
        // Indices for GetVoicingRecord, counted from 0, so {2, 4} means S3 and S5.
        int records[2];
    } const cases[] = {
        {0, 0x1CCC0000, {0x7FFFFFFF, 0, 0x7FFFFFFF, 0}, {2, 4}},
        {1, 0x1CCC0000, {0x7FFFFFFF, 0, 0, 0x7FFFFFFF}, {2, 4}},
        {2, 0x2E140000, {0, 0x7FFFFFFF, 0x7FFFFFFF, 0}, {3, 5}},
        {3, 0x2E140000, {0, 0x7FFFFFFF, 0, 0x7FFFFFFF}, {3, 5}},
    };
    for (const Case& c : cases)
    {
        host.Set("Driver Mode", c.type);
        const OverdriveBlock& p = host.TickAs<OverdriveBlock>();
        EXPECT_EQ(p.driveType, c.constant) << c.type;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(p.stages[i], c.stages[i]) << c.type << " " << i;
        EXPECT_TRUE(SameRecord(p.voicing[2], EffectOverdriveWah::GetVoicingRecord(c.records[0]))) << c.type;
        EXPECT_TRUE(SameRecord(p.voicing[3], EffectOverdriveWah::GetVoicingRecord(c.records[1]))) << c.type;
    }
    // "Hyper Gain" uses S4 and S6 as computed from their bands.
    EXPECT_TRUE(SameRecord(EffectOverdriveWah::GetVoicingRecord(3), Peaking(5000.0f, 2.2f, 9.0f)));
    EXPECT_TRUE(SameRecord(EffectOverdriveWah::GetVoicingRecord(5), Peaking(11800.0f, 1.2f, -10.0f)));

    // Routed far past the list it plays "Hyper Gain"; routed below, "Overdrive 1".
    host.Set("Driver Mode", 2);
    ModulationTest::AddRoute(host.Child("Driver Mode"), EffectHost::kSource, 100);
    // 16384 is 1.0 in Q14, the source's full swing up; at an amount of 100 it carries the type
    // from 2 beyond the last entry, 3.
    host.source->value = 16384;
    EXPECT_EQ(host.TickAs<OverdriveBlock>().stages[3], 0x7FFFFFFF);
    host.source->value = -16384;
    const OverdriveBlock& low = host.TickAs<OverdriveBlock>();
    // Overdrive 1 is the one type with both stages 0 and 2 on, so these two checks together
    // identify it.
    EXPECT_EQ(low.stages[0], 0x7FFFFFFF);
    EXPECT_EQ(low.stages[2], 0x7FFFFFFF);
}

// Covers the pedal formula on its own, the same values through the parameters, the wah switch with
// and without a route, and the end values of several level words.
TEST(EffectOverdriveWahTest, WahPositionSwitchAndLevels)
{
    EXPECT_FLOAT_EQ(EffectOverdriveWah::WahPosition(0.5f, 1.0f), 0.75f);
    EXPECT_FLOAT_EQ(EffectOverdriveWah::WahPosition(0.5f, -1.0f), 0.75f);
    for (float pedal : {0.0f, 0.3f, 1.0f})
        EXPECT_EQ(EffectOverdriveWah::WahPosition(pedal, 0.0f), 0.0f) << pedal;
    // A negative range runs the other way: pedal 1 gives 0, while pedal 0 gives full scale, as the
    // default block shows.
    EXPECT_EQ(EffectOverdriveWah::WahPosition(1.0f, -1.0f), 0.0f);

    EffectHost host(EffectOverdriveWah::kType);
    host.Set("Sweep Manual", 50);
    host.Set("Sweep Range", 100);
    // Sweep Manual 50 and Sweep Range 100 become 0.5 and 1.0, and 0.75 in Q31 is 0x60000000.
    EXPECT_EQ(host.TickAs<OverdriveBlock>().wahPosition, FloatToQ31(0.75f));
    host.Set("Sweep Range", -100);
    EXPECT_EQ(host.TickAs<OverdriveBlock>().wahPosition, FloatToQ31(0.75f));
    host.Set("Sweep Range", 0);
    EXPECT_EQ(host.TickAs<OverdriveBlock>().wahPosition, 0);

    host.Set("Wah On/Off", 1);
    EXPECT_EQ(host.TickAs<OverdriveBlock>().wahOn, 0x7FFFFFFF);
    // "Toggle": each rise of the route flips the switch.
    host.Set("Wah On/Off", 0);
    host.Set("Wah On/Off Modulation Mode", 1);
    ModulationTest::AddRoute(host.Child("Wah On/Off"), EffectHost::kSource, 100);
    // This tick at 0 gives the switch a low value to remember; the step to 16384 afterwards then
    // counts as a rise.
    host.source->value = 0;
    EXPECT_EQ(host.TickAs<OverdriveBlock>().wahOn, 0);
    host.source->value = 16384;
    EXPECT_EQ(host.TickAs<OverdriveBlock>().wahOn, 0x7FFFFFFF);
    // A second tick with the source still high is no new rise, so the wah must stay on and not
    // flip back.
    EXPECT_EQ(host.TickAs<OverdriveBlock>().wahOn, 0x7FFFFFFF);
    // The switch is on at this point, so the zero output and the cleared lastValid below are the
    // work of DoEnable.
    host.effect->DoEnable();
    const auto& overdrive = static_cast<EffectOverdriveWah&>(*host.effect);
    EXPECT_EQ(overdrive.GetSwitchState().output, 0);
    EXPECT_FALSE(overdrive.GetSwitchState().lastValid);
    EXPECT_EQ(overdrive.GetPedal().GetState().output, 0);

    // Each row is a child name, the value to set, the byte offset of the word and the word
    // expected. A gain of 1.0 does not fit in Q31 and is expected as 0x7FFFFFFF.
    EffectWordCheck::ExpectWordsOfCases(host, {{"Drive Output Level", -850, 52, 0},
                                               {"Drive Output Level", 0, 52, 0x7FFFFFFF},
                                               {"Direct Mix", 100, 48, 0x7FFFFFFF},
                                               {"Pre Low-cut", 0, 12, 0x7FFFFFFF},
                                               {"Drive", 100, 16, 0x7FFFFFFF}});
    host.Set("Speaker Simulation", 0);
    EXPECT_EQ(host.TickAs<OverdriveBlock>().speakerSim, 0);
}

// Stores changed settings and recalls them, then recalls a message with a field removed, one with
// impossible values and one with no fields set.
TEST(EffectOverdriveWahTest, StoredFormRecallAndBadInput)
{
    EffectHost host(EffectOverdriveWah::kType);
    host.Set("Driver Mode", 1);
    host.Set("Wah On/Off", 1);
    host.Set("Wah On/Off Modulation Mode", 2);
    host.Set("Mid Eq 1|Q", 35);
    host.Set("Low Eq|Frequency", 250);
    const TavuProtocolMessage::Effect message =
        EffectWordCheck::ExpectStoreRecallRoundTrip(host, EffectOverdriveWah::kType);
    ASSERT_TRUE(message.has_overdrive_wah_effect());
    const auto& stored = message.overdrive_wah_effect();
    EXPECT_EQ(stored.amp_type().value(), TavuProtocolMessage::OverdriveWahEffect::OVER_DRIVE_2);
    EXPECT_EQ(stored.wah_enable().value(), 1);
    // The switch's modulation mode travels inside wah_enable and has no field of its own; mode 2
    // is stored as direct control.
    EXPECT_EQ(stored.wah_enable().switch_modulation_mode(),
              TavuProtocolMessage::SWITCH_MODULATION_MODE_DIRECT_CONTROL);
    // The parameter holds Q in tenths, so 35 is stored as 3.5, while the frequency below goes out
    // unscaled.
    EXPECT_FLOAT_EQ(stored.eq_mid1().q().value(), 3.5f);
    EXPECT_FLOAT_EQ(stored.eq_low_freq_hz().value(), 250.0f);
    EXPECT_FLOAT_EQ(stored.level_db().value(), -20.0f);
    const std::string text = EffectWordCheck::DecodeStoredEffect(*host.effect);
    EXPECT_NE(text.find("overdrive_wah_effect {"), std::string::npos) << text;
    EXPECT_NE(text.find("amp_type {"), std::string::npos) << text;

    EffectHost other(EffectOverdriveWah::kType);
    TavuProtocolMessage::Effect old = message;
    old.mutable_overdrive_wah_effect()->mutable_amp_type()->set_value(
        TavuProtocolMessage::OverdriveWahEffect::HI_GAIN);
    old.mutable_overdrive_wah_effect()->clear_sweep_manual_modulation_mode();
    // Set to 0 beforehand, so the 2 found after the recall can only come from the missing field.
    other.Set("Sweep Manual Modulation Mode", 0);
    EffectStorageUtil::RecallEffect(*other.effect, old);
    EXPECT_EQ(other.Child("Driver Mode").GetInt(), 2);
    EXPECT_EQ(other.Child("Wah On/Off Modulation Mode").GetInt(), 2);
    EXPECT_EQ(other.Child("Sweep Manual Modulation Mode").GetInt(), 2);
    EXPECT_EQ(other.Child("Sweep Manual Modulation Mode").GetNumChildObjects(), 0);
    EXPECT_EQ(other.Child("Mid Eq 1|Q").GetInt(), 35);

    TavuProtocolMessage::Effect bad;
    auto* overdrive = bad.mutable_overdrive_wah_effect();
    // 17 is no known type and must read as entry 0. The huge and infinite numbers below must end
    // at the limits: Drive at 1, the low frequency at 1000 and the level at 0.
    overdrive->mutable_amp_type()->set_value(17);
    overdrive->mutable_drive_percent()->set_value(-1e30f);
    overdrive->mutable_eq_low_freq_hz()->set_value(std::numeric_limits<float>::infinity());
    overdrive->mutable_eq_mid2()->mutable_gain_db()->set_value(std::numeric_limits<float>::quiet_NaN());
    overdrive->mutable_level_db()->set_value(1e30f);
    EffectStorageUtil::RecallEffect(*other.effect, bad);
    EXPECT_EQ(other.Child("Driver Mode").GetInt(), 0);
    EXPECT_EQ(other.Child("Drive").GetInt(), 1);
    EXPECT_EQ(other.Child("Low Eq|Frequency").GetInt(), 1000);
    // For a NaN no particular value is demanded, only one inside the parameter's range.
    const int gain = other.Child("Mid Eq 2|Gain").GetInt();
    EXPECT_GE(gain, -180);
    EXPECT_LE(gain, 180);
    EXPECT_EQ(other.Child("Drive Output Level").GetInt(), 0);

    TavuProtocolMessage::Effect bare;
    // Selects the effect's submessage without setting a field. Absent fields then read as 0 and
    // are held to the range, so Mid Eq 1's frequency becomes 300 and not its default of 3400.
    bare.mutable_overdrive_wah_effect();
    EffectStorageUtil::RecallEffect(*other.effect, bare);
    EXPECT_EQ(other.Child("Driver Mode").GetInt(), 0);
    EXPECT_EQ(other.Child("Wah On/Off").GetInt(), 0);
    EXPECT_EQ(other.Child("Wah On/Off Modulation Mode").GetInt(), 0);
    EXPECT_EQ(other.Child("Drive").GetInt(), 1);
    EXPECT_EQ(other.Child("Mid Eq 1|Frequency").GetInt(), 300);
    EXPECT_EQ(other.Child("Sweep Manual Modulation Mode").GetInt(), 2);
}

// Plays the steps in order and compares the outcome with the stored recording; a step builds on
// the settings left by those before it.
TEST(EffectGoldenTest, OverdriveWah)
{
    using namespace EffectGolden;
    const std::vector<const char*> all = {"Wet/Dry",
                                          "Sweep Range",
                                          "Sweep Manual",
                                          "Pre Low-cut",
                                          "Drive",
                                          "Direct Mix",
                                          "Speaker Simulation",
                                          "Drive Output Level",
                                          "Low Eq|Frequency",
                                          "Low Eq|Gain",
                                          "Mid Eq 1|Frequency",
                                          "Mid Eq 1|Q",
                                          "Mid Eq 1|Gain",
                                          "Mid Eq 2|Frequency",
                                          "Mid Eq 2|Q",
                                          "Mid Eq 2|Gain"};
    std::vector<Step> steps = {{"defaults", [](EffectHost&) {}}};
    // Ends on 0, so the steps that follow run with Overdrive 1 again.
    for (int type : {1, 2, 3, 0})
        steps.push_back({"Driver Mode", [type](EffectHost& h) { h.Set("Driver Mode", type); }});
    steps.push_back({"Wah on", [](EffectHost& h) { h.Set("Wah On/Off", 1); }});
    for (int range : {-100, 0, 100})
        steps.push_back({"Sweep Range, Sweep Manual 50", [range](EffectHost& h)
                         {
                             h.Set("Sweep Manual", 50);
                             h.Set("Sweep Range", range);
                         }});
    steps = With(steps, PedalSteps("Sweep Manual", 20));
    for (int mode : {0, 1, 2})
        steps.push_back({"switch route, each mode", [mode](EffectHost& h)
                         {
                             h.Set("Wah On/Off Modulation Mode", mode);
                             // The route stays between steps, so it is added only once; a second
                             // one would add to the first.
                             if (h.Child("Wah On/Off").GetNumChildObjects() == 0)
                                 ModulationTest::AddRoute(h.Child("Wah On/Off"), EffectHost::kSource, 100);
                             // Toggle, mode 1, sees the source fall from 16384 to -16384; mode 2
                             // then sees it come back up.
                             h.source->value = mode == 1 ? -16384 : 16384;
                         }});
    // Routes pull away from the end where the values sit, so the recording covers the way back
    // from both limits.
    steps.push_back(Ends("all at the top, routed down", all, true));
    steps.push_back(Ends("all at the bottom, routed up", all, false));
    steps.push_back(Disabled());
    CompareWithGolden("OverdriveWah", RunScenario(EffectOverdriveWah::kType, steps));
}
} // namespace EffectOverdriveWahTestImpl
} // namespace Quorvane
