/*
 * Checks the guitar amp effect from the outside, through a host that creates it by its type
 * number. A test sets child parameters by name, ticks the host to run a sub-rate pass, and
 * compares the words of the resulting block with values worked out by hand or taken from the
 * effect's tables. The block is held by reference, so each further tick refreshes what the test
 * reads, and a test that needs the old state has to copy it first. Other tests cover enablement,
 * the derived tone mode and the stored message. The last one writes filter records to a file and
 * has a Python script judge them.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "SubRate/Fx/BassAmp/BassAmpCoeffs.h"
#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/EffectStorageUtil.h"
#include "SubRate/Fx/GuitarAmp/EffectGuitarAmp.h"
#include "SubRate/Fx/tests/EffectTestHost.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectGuitarAmpTestImpl
{
using EffectTest::EffectHost;
using GuitarBlock = GuitarAmpAudioRateParams;

// The high-pass record the block holds for a pole: shift 0, (1 + p) / 2,
// its negation and p.
void ExpectLowCut(const FirstOrderFilterCoeffs& record, float hz, const char* what)
{
    const float p = CalcToneFilterCoefA(hz);
    EXPECT_EQ(record.shift, 0) << what;
    // With b1 = -b0 the gain is 0 at DC, and (1 + p) / 2 makes it exactly 1 at half the sample
    // rate, where the numerator is 2 x b0 and the denominator 1 + p.
    EXPECT_EQ(record.b0, FloatToQ31((1.0f + p) / 2.0f)) << what << " " << hz;
    EXPECT_EQ(record.b1, -record.b0) << what;
    // The record keeps the feedback coefficient with its sign turned, so the pole appears as +p.
    EXPECT_EQ(record.minusA1, FloatToQ31(p)) << what << " " << hz;
}

// Evaluates the section's transfer function on the unit circle at 48 kHz and returns its linear
// magnitude, so a caller wanting dB takes 20 x log10.
double PeakingGainAt(const BiquadFilterCoeffs& s, double hz)
{
    // Undoes the shift that makes room for coefficients of 1 and above: with a shift of 2 the
    // scale is 2^29, and the word 1 << 29 reads as 1.0.
    const double scale = std::ldexp(1.0, 31 - s.shift);
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * hz / 48000.0);
    const std::complex<double> z2 = z1 * z1;
    // The feedback words are subtracted because they are stored negated, as in the first-order
    // record.
    return std::abs((s.b0 / scale + s.b1 / scale * z1 + s.b2 / scale * z2) /
                    (1.0 - s.minusA1 / scale * z1 - s.minusA2 / scale * z2));
}

TEST(EffectGuitarAmpTest, AlgorithmChildrenDefaultsAndEnablement)
{
    EffectHost host(EffectGuitarAmp::kType);
    EXPECT_EQ(host.effect->GetEffectAlgorithm()->GetEffectAlgorithmType(), 34u);
    // Fixes the name, the cost, the 204-byte block and the order of the children. That order
    // matters because children are also reached by index.
    ASSERT_NO_FATAL_FAILURE(EffectWordCheck::ExpectAlgorithmAndChildren(
        host, "Guitar Amp", Cost(64000, 10000), 204u,
        {"I/O Meters", "Enable", "Wet/Dry", "Amp Type", "Drive", "Volume", "Tone Bass", "Tone Middle",
         "Tone Treble", "Tone Mode", "Tone Cut/Presence", "Parametric EQ On/Off", "EQ Band 1", "EQ Band 2",
         "EQ Band 3", "EQ Band 4", "Cabinet On/Off", "Cabinet Type", "Air"}));
    struct Default
    {
        const char* path;
        // The raw integer a parameter holds: volume, Q and band gain are in tenths, so -24 is -2.4
        // dB and a Q of 25 is 2.5.
        int value;
    } const defaults[] = {{"Wet/Dry", 100},
                          {"Amp Type", 3},
                          {"Drive", 75},
                          {"Volume", -24},
                          {"Tone Bass", 70},
                          {"Tone Middle", 80},
                          {"Tone Treble", 50},
                          {"Tone Cut/Presence", 40},
                          {"Parametric EQ On/Off", 0},
                          {"EQ Band 1|Frequency", 40},
                          {"EQ Band 1|Q", 5},
                          {"EQ Band 1|Gain", 120},
                          {"EQ Band 2|Frequency", 1000},
                          {"EQ Band 2|Q", 25},
                          {"EQ Band 2|Gain", 0},
                          {"EQ Band 3|Frequency", 3400},
                          {"EQ Band 3|Q", 10},
                          {"EQ Band 3|Gain", 30},
                          {"EQ Band 4|Frequency", 11000},
                          {"EQ Band 4|Q", 50},
                          {"EQ Band 4|Gain", -130},
                          {"Cabinet On/Off", 1},
                          {"Cabinet Type", 5},
                          {"Air", 50}};
    for (const Default& d : defaults)
        EXPECT_EQ(host.effect->GetMutableChildObjectByPath(d.path)->GetValue().GetInt32(), d.value) << d.path;
    EXPECT_EQ(host.Child("Amp Type").ValueToString(false), "JEX RM30TB");
    EXPECT_EQ(host.Child("Cabinet Type").ValueToString(false), "JEX RM30 - 2x12");
    EXPECT_STREQ(host.Child("Amp Type").GetParameterDescriptor()->GetName(), "GuitarAmp Type");
    EXPECT_STREQ(host.Child("Cabinet Type").GetParameterDescriptor()->GetName(), "StereoGuitarCabinet Type");
    EXPECT_STREQ(host.Child("Volume").GetParameterDescriptor()->GetName(), "GuitarAmp Volume");
    for (int b = 1; b <= 4; ++b)
    {
        const std::string band = "EQ Band " + std::to_string(b);
        EXPECT_EQ(host.effect->GetMutableChildObjectByPath((band + "|Frequency").c_str())
                      ->GetParameterDescriptor()
                      ->GetName(),
                  "Guitar Amp EQ Band" + std::to_string(b));
        // The bands start disabled because the parametric EQ is off by default.
        EXPECT_FALSE(host.effect->GetMutableChildObjectByPath((band + "|Gain").c_str())->IsEnabled()) << band;
    }
    // Child 9 is "Tone Mode", counting from 0 in the list of names above.
    Object* toneMode = host.effect->GetMutableChildObject(9);
    EXPECT_EQ(toneMode->GetValue().GetString(), "Cut");
    EXPECT_FALSE(toneMode->IsEnabled());
    EXPECT_FALSE(toneMode->IsValueEditable());
    EXPECT_STREQ(toneMode->GetParameterDescriptor()->GetName(), "GuitarAmp Tone Mode");
    EXPECT_TRUE(host.Child("Cabinet Type").IsEnabled());
    EXPECT_TRUE(host.Child("Air").IsEnabled());

    // Switching the EQ on has to reach the parameters inside a band, not just the band object.
    host.Set("Parametric EQ On/Off", 1);
    EXPECT_TRUE(host.Child("EQ Band 3|Q").IsEnabled());
    host.Set("Cabinet On/Off", 0);
    EXPECT_FALSE(host.Child("Cabinet Type").IsEnabled());
    EXPECT_FALSE(host.Child("Air").IsEnabled());
}

TEST(EffectGuitarAmpTest, ToneModeFollowsTheModelAndRefusesAClientsWrite)
{
    EffectHost host(EffectGuitarAmp::kType);
    Object* toneMode = host.effect->GetMutableChildObject(9);
    for (int m = 0; m < 16; ++m)
    {
        host.Set("Amp Type", m);
        // The first four models cut, the other twelve have presence. The label stays disabled
        // whichever is shown.
        EXPECT_EQ(toneMode->GetValue().GetString(), m <= 3 ? "Cut" : "Presence") << m;
        EXPECT_FALSE(toneMode->IsEnabled()) << m;
    }
    // The loop ended on model 15, which shows "Presence", so a write of "Cut" would be visible if
    // it were accepted.
    toneMode->SetValue(ParameterValue("Cut"), Object::ChangeTypeUser, false);
    EXPECT_EQ(toneMode->GetValue().GetString(), "Presence") << "a client's write is refused";
    host.Set("Amp Type", 3);
    EXPECT_EQ(toneMode->GetValue().GetString(), "Cut");

    TavuProtocolMessage::Effect message;
    EffectStorageUtil::StoreEffect(*host.effect, message);
    // Model 3 is selected at this point, so the label reads "Cut" and would turn up in the message
    // text if it were stored.
    EXPECT_EQ(message.guitar_amp_effect().DebugString().find("Cut"), std::string::npos) << "not stored";
}

TEST(EffectGuitarAmpTest, DriveWords)
{
    EffectHost host(EffectGuitarAmp::kType);
    host.Set("Drive", 0);
    const GuitarBlock& p = host.TickAs<GuitarBlock>();
    EXPECT_EQ(p.driveMantissa, 0);
    // A gain of 0 has no normalised mantissa, so the exponent is expected to be 0 as well.
    EXPECT_EQ(p.driveExponent, 0);
    host.Set("Amp Type", 11);
    host.Set("Drive", 100);
    host.Tick();
    // Full drive on this model is a gain of 2^16, held as 0.5 x 2^17, because a mantissa of 1.0
    // does not fit in Q31.
    EXPECT_EQ(p.driveExponent, 17);
    EXPECT_EQ(p.driveMantissa, 1 << 30);
    // 10 % on "Boutique CL" (2^9): G = 5.12.
    host.Set("Amp Type", 12);
    host.Set("Drive", 10);
    host.Tick();
    EXPECT_EQ(p.driveExponent, 3);
    // The control is squared: 0.1 x 0.1 x 2^9 = 5.12. Taking out 2^3 leaves 0.64, which is 0.01 x
    // 64.
    EXPECT_EQ(p.driveMantissa, FloatToQ31(0.1f * 0.1f * 64.0f));
}

TEST(EffectGuitarAmpTest, BassCurvePointsAtTheEndsAndTheMiddle)
{
    EffectHost host(EffectGuitarAmp::kType);
    host.Set("Amp Type", 0);
    struct Case
    {
        int percent;
        // With 30 steps over the control, these percentages land exactly on points 0, 15 and 30,
        // so no interpolation enters the result.
        float hz;
    } const cases[] = {{0, 1034.82f}, {50, 226.36f}, {100, 67.69f}};
    for (const Case& c : cases)
    {
        host.Set("Tone Bass", c.percent);
        ExpectLowCut(host.TickAs<GuitarBlock>().bassHighPass, c.hz, "bass");
    }
    // Between points: linear in the control.
    host.Set("Tone Bass", 1);
    // 1 % of 30 steps is 0.3 of the way from point 0 to point 1: 1034.82 - 0.3 x 16.17, about
    // 1029.97 Hz.
    const float between = 1034.82f + (0.3f - 0.0f) * (1018.65f - 1034.82f);
    const float p = CalcToneFilterCoefA(between);
    EXPECT_NEAR(host.TickAs<GuitarBlock>().bassHighPass.minusA1, FloatToQ31(p), 64.0);
    // Every model's curve at 100 % reads its last point alone.
    for (int m = 0; m < 16; ++m)
    {
        host.Set("Amp Type", m);
        host.Set("Tone Bass", 100);
        // Position 30 has no right-hand neighbour. Interpolating there with a point 31 would read
        // past the row.
        ExpectLowCut(host.TickAs<GuitarBlock>().bassHighPass,
                     EffectGuitarAmp::kBassCurves[EffectGuitarAmp::kModels[m].bassCurve][30], "bass 100");
    }
}

TEST(EffectGuitarAmpTest, ToneAmountsByTaperAndMode)
{
    EffectHost host(EffectGuitarAmp::kType);
    const GuitarBlock& p = host.TickAs<GuitarBlock>();
    for (int m = 0; m < 16; ++m)
    {
        host.Set("Amp Type", m);
        host.Set("Tone Middle", 100);
        host.Set("Tone Treble", 100);
        host.Set("Tone Cut/Presence", 100);
        host.Tick();
        // Full scale is 0x7FFFFFFF because 1.0 itself is one step beyond the largest Q31 value.
        EXPECT_EQ(p.middleAmount, 0x7FFFFFFF) << m;
        EXPECT_EQ(p.trebleAmount, 0x7FFFFFFF) << m;
        EXPECT_EQ(p.cutPresenceAmount, 0x7FFFFFFF) << m;
        host.Set("Tone Middle", 50);
        host.Set("Tone Treble", 50);
        host.Set("Tone Cut/Presence", 50);
        host.Tick();
        const EffectGuitarAmp::Model& model = EffectGuitarAmp::kModels[m];
        // 0x60000000 is 0.75 and 0x20000000 is 0.25, so at half travel the two modes differ
        // although both reach full scale at 100 %.
        EXPECT_EQ(p.cutPresenceAmount, m <= 3 ? 0x60000000 : 0x20000000) << m;
        // Squaring turns 0.5 into 0.25 (0x20000000); an unsquared control stays at 0.5
        // (0x40000000).
        EXPECT_EQ(p.middleAmount, model.middleSquared ? 0x20000000 : 0x40000000) << m;
        EXPECT_EQ(p.trebleAmount, model.trebleSquared ? 0x20000000 : 0x40000000) << m;
        EXPECT_EQ(p.modelMiddleWord, model.middleWord);
        EXPECT_EQ(p.middleFilterTerm, FloatToQ31(1.0f - CalcToneFilterCoefA(model.middleHz)));
        EXPECT_EQ(p.modelLevelWord, model.levelWord);
        EXPECT_EQ(p.modelFlag, m >= 6 && m <= 10 ? 1 : 0) << m;
        EXPECT_EQ(p.ampType, m);
    }
    // The loop compares the block with the table itself and would not notice a wrong entry, so two
    // entries are checked against literals.
    EXPECT_EQ(EffectGuitarAmp::kModels[12].levelWord, 536870912);
    EXPECT_EQ(EffectGuitarAmp::kModels[3].middleWord, 190037869);
}

TEST(EffectGuitarAmpTest, AirVolumeAndCabinetWords)
{
    EffectHost host(EffectGuitarAmp::kType);
    const GuitarBlock& p = host.TickAs<GuitarBlock>();
    host.Set("Air", 0);
    host.Tick();
    // Zero is a special case: the scale of 0.5 that applies just above it must not leave the taps
    // sounding.
    EXPECT_EQ(p.airTap1Gain, 0);
    EXPECT_EQ(p.airTap2Gain, 0);
    EXPECT_EQ(p.airTap1Length, 0u);
    EXPECT_EQ(p.airTap2Length, 0u);
    // Just above 0 the taps start at half their factors: cabinet 7 at 1 %.
    host.Set("Cabinet Type", 7);
    host.Set("Air", 1);
    host.Tick();
    // 0.51 x 52 is 26.52 samples. The cast truncates, and the expression keeps to float so that
    // the comparison can be exact.
    EXPECT_EQ(p.airTap1Length, static_cast<uint32_t>(0.51f * 52.0f * 8388608.0f));
    EXPECT_EQ(p.airTap2Length, static_cast<uint32_t>(0.51f * 75.0f * 8388608.0f));
    EXPECT_EQ(p.airTap1Gain, FloatToQ31(0.51f * -0.212128f));
    host.Set("Air", 100);
    host.Tick();
    // At full "Air" the scale is 1.5: 52 becomes 78 samples and 75 becomes 112.5, both below the
    // 127 limit.
    EXPECT_EQ(p.airTap1Length, 654311424u);
    EXPECT_EQ(p.airTap2Length, 943718400u);
    EXPECT_NEAR(p.airTap1Gain / 2147483648.0, -0.318191, 2e-6);
    EXPECT_NEAR(p.airTap2Gain / 2147483648.0, 0.295441, 1e-6);
    EXPECT_EQ(p.cabinetLevelWord, 380075264);
    EXPECT_EQ(p.cabinetType, 7);
    ExpectLowCut(p.cabinetLowCut, 100.0f, "cabinet");

    host.Set("Volume", -850);
    host.Tick();
    // The lowest setting means silence. Converted plainly, -85 dB would still leave a word of
    // about 30,000 in Q29.
    EXPECT_EQ(p.volume, 0);
    host.Set("Volume", 0);
    host.Tick();
    EXPECT_EQ(p.volume, 1 << 29);
    host.Set("Volume", 120);
    host.Tick();
    // +12 dB is 10^(12 / 20), about 3.98, which is close to the Q29 ceiling of 4. A wrap past it
    // would turn the word negative.
    EXPECT_NEAR(p.volume / 536870912.0, 3.98, 0.005);
    EXPECT_GT(p.volume, 0);
}

TEST(EffectGuitarAmpTest, SwitchesKeepTheRecordsTheyTurnOff)
{
    EffectHost host(EffectGuitarAmp::kType);
    // The EQ is off by default and the cabinet on, so this puts both on before the copy is taken.
    host.Set("Parametric EQ On/Off", 1);
    const GuitarBlock& p = host.TickAs<GuitarBlock>();
    EXPECT_EQ(p.peqOn, 1);
    EXPECT_EQ(p.cabinetOn, 1);
    // A copy, not a reference: the next tick writes to the block that p refers to.
    const GuitarBlock on = p;
    host.Set("Parametric EQ On/Off", 0);
    host.Set("Cabinet On/Off", 0);
    host.Tick();
    EXPECT_EQ(p.peqOn, 0);
    EXPECT_EQ(p.cabinetOn, 0);
    // Switching off may change only the two flags. The EQ, the cabinet level, the first tap's gain
    // and the low cut have to read as before.
    EXPECT_EQ(std::memcmp(&p.eqBands, &on.eqBands, sizeof p.eqBands), 0);
    EXPECT_EQ(p.cabinetLevelWord, on.cabinetLevelWord);
    EXPECT_EQ(p.airTap1Gain, on.airTap1Gain);
    EXPECT_EQ(std::memcmp(&p.cabinetLowCut, &on.cabinetLowCut, sizeof p.cabinetLowCut), 0);
    // The default bands meet their gains at their centres.
    const float gains[] = {12.0f, 0.0f, 3.0f, -13.0f};
    const float centres[] = {40.0f, 1000.0f, 3400.0f, 11000.0f};
    for (int b = 0; b < 4; ++b)
        EXPECT_NEAR(20.0 * std::log10(PeakingGainAt(p.eqBands[b], centres[b])), gains[b], 0.05) << b;
}

TEST(EffectGuitarAmpTest, StoredFormAndTypesOutsideTheirLists)
{
    EffectHost host(EffectGuitarAmp::kType);
    // The last entry of each list, so a list or converter that is one entry short would show here.
    host.Set("Amp Type", 15);
    host.Set("Cabinet Type", 9);
    host.Set("EQ Band 2|Frequency", 2500);
    host.Set("EQ Band 4|Gain", 55);
    host.Set("Air", 80);
    TavuProtocolMessage::Effect message;
    EffectStorageUtil::StoreEffect(*host.effect, message);
    const TavuProtocolMessage::GuitarAmpEffect& stored = message.guitar_amp_effect();
    EXPECT_EQ(stored.amp_type().value(), TavuProtocolMessage::GuitarAmpEffect::TWEED_4X10);
    EXPECT_EQ(stored.cabinet_params().cabinet_type().value(),
              TavuProtocolMessage::GuitarAmpEffect::GuitarCabinet::CAB_US_V30);
    EXPECT_FLOAT_EQ(stored.cabinet_params().air_percent().value(), 80.0f);
    EXPECT_FLOAT_EQ(stored.eq_band2().eq_fc_hz().value(), 2500.0f);
    // The message holds real units, so 55 tenths becomes 5.5 dB, and the untouched volume of -24
    // is stored as -2.4.
    EXPECT_FLOAT_EQ(stored.eq_band4().eq_gain_db().value(), 5.5f);
    EXPECT_FLOAT_EQ(stored.eq_band1().eq_q().value(), 0.5f);
    EXPECT_FLOAT_EQ(stored.volume_db().value(), -2.4f);

    // A fresh effect starts from the defaults, so the values read back below can only have come
    // from the message.
    EffectHost other(EffectGuitarAmp::kType);
    EffectStorageUtil::RecallEffect(*other.effect, message);
    EXPECT_EQ(other.Child("EQ Band 2|Frequency").GetInt(), 2500);
    EXPECT_EQ(other.Child("EQ Band 4|Gain").GetInt(), 55);
    EXPECT_EQ(other.Child("Cabinet Type").GetInt(), 9);
    // The label is not in the message and has to be derived again from the recalled type 15.
    EXPECT_EQ(other.effect->GetMutableChildObject(9)->GetValue().GetString(), "Presence");
    // One number above both lists and one below. Each has to fall back to entry 0, and the label
    // follows to "Cut".
    for (int bad : {99, -1})
    {
        message.mutable_guitar_amp_effect()->mutable_amp_type()->set_value(bad);
        message.mutable_guitar_amp_effect()->mutable_cabinet_params()->mutable_cabinet_type()->set_value(bad);
        EffectStorageUtil::RecallEffect(*other.effect, message);
        EXPECT_EQ(other.Child("Amp Type").GetInt(), 0) << bad;
        EXPECT_EQ(other.Child("Cabinet Type").GetInt(), 0) << bad;
        EXPECT_EQ(other.effect->GetMutableChildObject(9)->GetValue().GetString(), "Cut");
    }
    // A missing band recalls as an empty one: its values clipped from 0.
    message.mutable_guitar_amp_effect()->clear_eq_band3();
    EffectStorageUtil::RecallEffect(*other.effect, message);
    // The band's defaults (3400, 10 and 30) are not used. A frequency of 0 rises to this band's
    // minimum of 300, a Q of 0 rises to 5 tenths, and a gain of 0 is already in range.
    EXPECT_EQ(other.Child("EQ Band 3|Frequency").GetInt(), 300);
    EXPECT_EQ(other.Child("EQ Band 3|Q").GetInt(), 5);
    EXPECT_EQ(other.Child("EQ Band 3|Gain").GetInt(), 0);
}

// The bass and cabinet low cuts against scipy's first-order high-pass.
TEST(EffectGuitarAmpTest, LowCutRecordsAgreeWithScipy)
{
    const char* const python = "/usr/bin/python3";
    // Without the interpreter the test fails instead of being skipped.
    ASSERT_EQ(::access(python, X_OK), 0) << "scripts/install-deps installs python3 and python3-scipy";
    // The process id keeps test runs that happen at the same time from sharing a file.
    const std::string path =
        ::testing::TempDir() + "/guitar_amp_low_cut_" + std::to_string(::getpid()) + ".txt";
    {
        // The enclosing block ends the stream's life, so the file is flushed and closed before the
        // script reads it.
        EffectHost host(EffectGuitarAmp::kType);
        std::ofstream out(path);
        // Writes one line per record: corner in Hz, shift, b0, b1 and minusA1. The cast makes the
        // shift print as a number even if its type is a character type.
        auto write = [&out](float hz, const FirstOrderFilterCoeffs& s)
        { out << hz << " " << int(s.shift) << " " << s.b0 << " " << s.b1 << " " << s.minusA1 << "\n"; };
        for (int k = 0; k < EffectGuitarAmp::kNumCabinets; ++k)
        {
            host.Set("Cabinet Type", k);
            write(EffectGuitarAmp::kCabinets[k].lowCutHz, host.TickAs<GuitarBlock>().cabinetLowCut);
        }
        for (int c = 0; c < EffectGuitarAmp::kNumBassCurves; ++c)
            for (int point : {0, 15, 30})
            {
                const float hz = EffectGuitarAmp::kBassCurves[c][point];
                const float p = CalcToneFilterCoefA(hz);
                // Value initialisation leaves the shift at 0, the value ExpectLowCut requires of
                // the effect's own records. These 24 records are built directly with the same
                // formula, without setting a control for each curve point.
                FirstOrderFilterCoeffs s{};
                s.b0 = FloatToQ31((1.0f + p) / 2.0f);
                s.b1 = -s.b0;
                s.minusA1 = FloatToQ31(p);
                write(hz, s);
            }
        // One bass record is taken from the effect itself, at point 0 of model 0's curve, so the
        // script also sees a record the amp produced.
        host.Set("Amp Type", 0);
        host.Set("Tone Bass", 0);
        write(1034.82f, host.TickAs<GuitarBlock>().bassHighPass);
    }
    // The single quotes keep paths with spaces whole in the shell. The directory macro is a string
    // literal that joins its neighbours at compile time.
    const std::string command = std::string(python) +
                                " '" QUORVANE_TEST_DIR "/../BassAmp/tests/high_pass_scipy_check.py' '" +
                                path + "'";
    // A status of 0 means the script ran and accepted the records. On failure the message shows
    // the full command.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    // Reached after a failed check too, since EXPECT_EQ does not end the test.
    std::remove(path.c_str());
}
} // namespace EffectGuitarAmpTestImpl
} // namespace Quorvane
