/*
 * Checks the bass amp from its parameter list down to the coefficient words that a tick writes
 * into its audio-rate block. Most tests create an EffectHost, set parameters by name, tick, and
 * read the block as BassBlock. The fixed-point filter records are then either converted back to a
 * gain and compared in dB with the model tables, or compared word for word with records made by
 * the coefficient functions. Other tests run Python scripts or go through the stored message.
 * Settings persist on a host within a test, so the order of Set calls matters there.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>

#include "SubRate/Fx/BassAmp/BassAmpCoeffs.h"
#include "SubRate/Fx/BassAmp/EffectBassAmp.h"
#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/EffectStorageUtil.h"
#include "SubRate/Fx/tests/EffectTestHost.h"

namespace Quorvane
{
namespace EffectBassAmpTestImpl
{
using EffectTest::EffectHost;
using BassBlock = BassAmpAudioRateParams;

// The response of a block-fixed biquad at f Hz, from its words.
std::complex<double> BiquadResponse(const BiquadFilterCoeffs& s, double hz)
{
    // A word holds its coefficient times 2^(31 - shift). With shift 1 the scale is 2^30, so a word
    // of 2^30 stands for 1.0 and the record can hold coefficients up to almost 2.
    const double scale = std::ldexp(1.0, 31 - s.shift);
    // One sample of delay at 48 kHz, as a point on the unit circle. At 12000 Hz the angle is -90
    // degrees, so z1 is -j and z2 is -1.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * hz / 48000.0);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> num = s.b0 / scale + s.b1 / scale * z1 + s.b2 / scale * z2;
    // The feedback words are stored already negated, so they are subtracted here to get back the
    // usual denominator 1 + a1 z1 + a2 z2.
    const std::complex<double> den = 1.0 - s.minusA1 / scale * z1 - s.minusA2 / scale * z2;
    return num / den;
}

// A first-order record's gain at DC (z = 1) or at half the sample rate.
double FirstOrderGain(const FirstOrderFilterCoeffs& s, bool nyquist)
{
    const double scale = std::ldexp(1.0, 31 - s.shift);
    // At both frequencies z is real, so plain doubles are enough. The fabs in the result drops the
    // sign, which would otherwise make the log10 in the callers undefined.
    const double z = nyquist ? -1.0 : 1.0;
    return std::fabs((s.b0 / scale + s.b1 / scale * z) / (1.0 - s.minusA1 / scale * z));
}

// Exact integer comparison, field by field. It passes when both records come from the same
// calculation, and a difference of one unit in a word fails it; tests that allow rounding compare
// the response in dB instead.
bool SameRecord(const FirstOrderFilterCoeffs& a, const FirstOrderFilterCoeffs& b)
{
    return a.shift == b.shift && a.b0 == b.b0 && a.b1 == b.b1 && a.minusA1 == b.minusA1;
}
// The biquad form also covers b2 and minusA2, so a first-order section stored as a biquad must
// match in its zero words too.
bool SameRecord(const BiquadFilterCoeffs& a, const BiquadFilterCoeffs& b)
{
    return a.shift == b.shift && a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.minusA1 == b.minusA1 &&
           a.minusA2 == b.minusA2;
}

TEST(EffectBassAmpTest, AlgorithmChildrenAndDefaults)
{
    EffectHost host(EffectBassAmp::kType);
    const EffectAlgorithmBase* algorithm = host.effect->GetEffectAlgorithm();
    EXPECT_EQ(algorithm->GetEffectAlgorithmType(), 8u);
    EXPECT_STREQ(algorithm->GetEffectAlgorithmName(), "Bass Amp");
    EXPECT_EQ(algorithm->GetEffectAlgorithmCost(), Cost(40000, 12000));
    EXPECT_EQ(algorithm->GetEffectAlgorithmSpecificAudioRateParamsSize(), 240u);
    const char* const names[] = {"I/O Meters", "Enable",         "Wet/Dry",     "Amp Type",       "Drive",
                                 "Volume",     "Bass",           "Middle",      "Mid Range Type", "Treble",
                                 "Presence",   "Cabinet Switch", "Cabinet Type"};
    // An ASSERT, because the loops below index the children up to 12 and must not run on a shorter
    // list.
    ASSERT_EQ(host.effect->GetNumChildObjects(), 13);
    for (int i = 0; i < 13; ++i)
        EXPECT_STREQ(host.effect->GetMutableChildObject(i)->GetName(), names[i]) << i;
    // Starts at child 2, since the meters and Enable are not checked for a default. Volume is in
    // tenths of a decibel: -91 is -9.1 dB. Mid Range Type starts at 2 and Amp Type at 4, which
    // later tests rely on when they leave them unset.
    const int defaults[] = {100, 4, 50, -91, 60, 50, 2, 70, 80, 1, 5};
    for (int i = 2; i < 13; ++i)
        EXPECT_EQ(host.effect->GetMutableChildObject(i)->GetValue().GetInt32(), defaults[i - 2]) << names[i];
    EXPECT_EQ(host.Child("Amp Type").ValueToString(false), "Valve 2");
    EXPECT_EQ(host.Child("Cabinet Type").ValueToString(false), "Studio - 1x15");
    EXPECT_STREQ(host.Child("Amp Type").GetParameterDescriptor()->GetName(), "Amp Type");
    EXPECT_STREQ(host.Child("Cabinet Type").GetParameterDescriptor()->GetName(), "Cabinet Type");
    // A descriptor's name can differ from the child's name: the child is found as "Mid Range
    // Type", but its descriptor has a longer name. Volume differs in the same way.
    EXPECT_STREQ(host.Child("Mid Range Type").GetParameterDescriptor()->GetName(), "Bass amp mid range type");
    EXPECT_STREQ(host.Child("Volume").GetParameterDescriptor()->GetName(), "Volume Decibel");
    EXPECT_FALSE(host.Child("Amp Type").GetParameterDescriptor()->CanModulate());
    EXPECT_TRUE(host.Child("Mid Range Type").GetParameterDescriptor()->CanModulate());
    host.Set("Cabinet Type", 11);
    EXPECT_EQ(host.Child("Cabinet Type").ValueToString(false), "Combi - 1x12 & 1x18");
}

#ifdef QUORVANE_PYTHON
// The committed tables of the amps and cabinets are the ones the script
// extracts from the table text.
TEST(EffectBassAmpTest, TheModelAndCabinetTablesAreTheExtractedOnes)
{
    struct Table
    {
        const char* file;
        const char* md5;
    } const tables[] = {
        {"BassAmp/BassAmpModels.inc", "3e2f7b0befdb65efab50951d0426cab9"},
        {"BassAmp/BassAmpToneStacks.inc", "7e217718761950a2df07ac15572f3d2f"},
        {"BassAmp/BassAmpMiddleBands.inc", "4be5931e1d5cb92a8fa5ffab5ad7132c"},
        {"BassAmp/BassAmpFixedBands.inc", "f81be35c5277712ecdd87507ca5579d9"},
        {"BassAmp/BassAmpModel6Band1.inc", "83bff387ee3c995b8fc48c576f7b50bf"},
        {"BassAmp/BassAmpCabinetLevels.inc", "4b59e1df3880706a3146c2f3fc013f54"},
        {"GuitarAmp/GuitarAmpModels.inc", "7de637a390f67b548c3823d72f46b63f"},
        {"GuitarAmp/GuitarAmpBassCurves.inc", "845dd7436900dbf9bafe0be384e88559"},
        {"GuitarAmp/GuitarAmpCabinets.inc", "19e32053cf0dac38cf534f031a597a7e"},
        {"StereoGuitarCabinet/StereoGuitarCabinetModels.inc", "42a5f1a33eaae2ad208396890a2c680e"},
        {"StereoBassCabinet/StereoBassCabinetLevels.inc", "4d924bf80ba5c114422ede95bbf3b2e7"},
    };
    for (const Table& t : tables)
    {
        // The paths are put in single quotes so that the shell keeps one with spaces together. The
        // file names in the table are relative to the directory above QUORVANE_TEST_DIR.
        const std::string command = std::string("'") + QUORVANE_PYTHON +
                                    "' '" QUORVANE_TEST_DIR
                                    "/../BassAmp/tests/extract_amp_tables.py' --md5 '" +
                                    QUORVANE_TEST_DIR "/../" + t.file + "'";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        // An MD5 digest is 32 hex digits; with the newline and the terminator it needs 34 bytes,
        // so one fgets call reads the whole line.
        char digest[64] = {};
        ASSERT_NE(std::fgets(digest, sizeof digest, pipe), nullptr) << t.file;
        pclose(pipe);
        // fgets keeps the line end, so the expected text has one added.
        EXPECT_EQ(std::string(digest), std::string(t.md5) + "\n") << t.file;
    }
    // Spot checks of what the block carries unchanged.
    EXPECT_EQ(EffectBassAmp::kModels[0].word8, 276570360);
    EXPECT_EQ(EffectBassAmp::kModels[7].word24, 201332735);
    EXPECT_EQ(EffectBassAmp::kCabinetLevels[8], 1073774594);
    EXPECT_EQ(EffectBassAmp::kToneStacks[1].bassCurve[30], 23.56f);
    EXPECT_EQ(EffectBassAmp::kMiddleBands[5][0][3].width, 12.6f);
    EXPECT_EQ(EffectBassAmp::kModel6Band1[1].hz, 340.0f);
}
#endif

// At exactly 50 % a control is flat (amount 0) and takes the boost column;
// at either end the amount is full.
TEST(EffectBassAmpTest, ToneControlsOfTheShelfModels)
{
    EffectHost host(EffectBassAmp::kType);
    // Models 0 to 7 build bass and treble as shelves. Models 8 and 9 have their own tone stacks
    // and are tested separately.
    for (int m = 0; m < 8; ++m)
    {
        SCOPED_TRACE(m);
        host.Set("Amp Type", m);
        const EffectBassAmp::Model& model = EffectBassAmp::kModels[m];
        for (int percent : {0, 50, 100})
        {
            host.Set("Bass", percent);
            host.Set("Middle", percent);
            host.Set("Treble", percent);
            const BassBlock& p = host.TickAs<BassBlock>();
            // The amount has no direction: it is full at 0 % and at 100 % alike. Whether the
            // control cuts or boosts lies in the filter record, which is taken from the column
            // chosen below.
            const int32_t amount = percent == 50 ? 0 : 0x7FFFFFFF;
            EXPECT_EQ(p.bassAmount, amount) << percent;
            EXPECT_EQ(p.middleAmount, amount) << percent;
            EXPECT_EQ(p.trebleAmount, amount) << percent;
            EXPECT_EQ(p.middleLevel, 0x7FFFFFFF);
            // Column 0 is the cut and column 1 the boost. 49 % gives 0, while 50 % already gives
            // 1, so at 50 % the record has the full boost gain although its amount is 0.
            const int half = percent < 50 ? 0 : 1;
            // A low shelf reaches its full gain at DC and a high shelf at half the sample rate, so
            // each is measured where its table gain applies exactly.
            EXPECT_NEAR(20.0 * std::log10(FirstOrderGain(p.bass, false)), model.lowShelfGainDb[half], 0.05)
                << percent;
            EXPECT_NEAR(20.0 * std::log10(FirstOrderGain(p.treble, true)), model.highShelfGainDb[half], 0.05)
                << percent;
            // The last index is the mid range type. The test does not set it, so it is the
            // default, 2.
            const BassAmpPeqBand& band = EffectBassAmp::kMiddleBands[m][half][2];
            EXPECT_NEAR(20.0 * std::log10(std::abs(BiquadResponse(p.middle, band.hz))), band.gainDb, 0.05);
        }
    }
    // Below the middle by one percent: the cut column.
    host.Set("Amp Type", 0);
    // Model 0's low shelf cuts by 15 dB, and 49 % must select it. The amount is not checked here,
    // as the record does not depend on it.
    host.Set("Bass", 49);
    EXPECT_NEAR(20.0 * std::log10(FirstOrderGain(host.TickAs<BassBlock>().bass, false)), -15.0, 0.05);
}

TEST(EffectBassAmpTest, DriveOnlyOnTheLastThreeModels)
{
    EffectHost host(EffectBassAmp::kType);
    // Drive stays at full for the whole loop, so the zeros expected of models 0 to 6 show that the
    // model, not the control, turns the stage off.
    host.Set("Drive", 100);
    for (int m = 0; m < 10; ++m)
    {
        host.Set("Amp Type", m);
        const BassBlock& p = host.TickAs<BassBlock>();
        EXPECT_EQ(p.driveStage, m >= 7 ? 1 : 0) << m;
        EXPECT_EQ(p.modelWord64, m <= 6 ? 2 : 0) << m;
        if (m <= 6)
        {
            EXPECT_EQ(p.driveMantissa, 0) << m;
            EXPECT_EQ(p.driveExponent, 0) << m;
        }
        else
        {
            // The gain is mantissa / 2^31 times 2^exponent. A mantissa of 2^30 is 0.5, so exponent
            // 8 gives 128 for model 7 and exponent 9 gives 256 for models 8 and 9.
            EXPECT_EQ(p.driveExponent, m == 7 ? 8 : 9) << m;
            EXPECT_EQ(p.driveMantissa, 1 << 30) << m;
        }
    }
    // The loop has left the host on model 9, so the drive stage is in use and the zero mantissa
    // comes from the control.
    host.Set("Drive", 0);
    EXPECT_EQ(host.TickAs<BassBlock>().driveMantissa, 0);
    // 25 %: G = 64 x 4 / 16 = 16.
    host.Set("Drive", 25);
    // 16 is 0.5 x 2^5, hence exponent 5 with the same mantissa as at full drive.
    EXPECT_EQ(host.TickAs<BassBlock>().driveExponent, 5);
    EXPECT_EQ(host.TickAs<BassBlock>().driveMantissa, 1 << 30);
}

TEST(EffectBassAmpTest, TheModelDecidesWhetherDriveOrTheMidRangeIsInUse)
{
    EffectHost host(EffectBassAmp::kType);
    // The default model is 4, one of those without a drive stage, so Drive is disabled before
    // anything is set.
    EXPECT_FALSE(host.Child("Drive").IsEnabled());
    EXPECT_TRUE(host.Child("Mid Range Type").IsEnabled());
    // 6 and 7 are the two sides of the boundary. The later return to 0 shows that the flags follow
    // the model in both directions.
    host.Set("Amp Type", 6);
    EXPECT_FALSE(host.Child("Drive").IsEnabled());
    host.Set("Amp Type", 7);
    EXPECT_TRUE(host.Child("Drive").IsEnabled());
    EXPECT_FALSE(host.Child("Mid Range Type").IsEnabled());
    host.Set("Amp Type", 9);
    EXPECT_TRUE(host.Child("Drive").IsEnabled());
    host.Set("Amp Type", 0);
    EXPECT_FALSE(host.Child("Drive").IsEnabled());
    EXPECT_TRUE(host.Child("Mid Range Type").IsEnabled());
}

TEST(EffectBassAmpTest, ModelSixFollowsTheMidRangeTypeInTwoBands)
{
    EffectHost host(EffectBassAmp::kType);
    host.Set("Amp Type", 6);
    // Below 50 %, so the middle control uses the cut column, index 0 in kMiddleBands[6][0][t]
    // below.
    host.Set("Middle", 20);
    for (int t = 0; t < 5; ++t)
    {
        host.Set("Mid Range Type", t);
        const BassBlock& p = host.TickAs<BassBlock>();
        const BassAmpPeqBand& middle = EffectBassAmp::kMiddleBands[6][0][t];
        // On this model the type also replaces the first fixed band, which is read from
        // kModel6Band1 and not from kFixedBands.
        const BassAmpPeqBand& first = EffectBassAmp::kModel6Band1[t];
        EXPECT_TRUE(SameRecord(p.middle, CalcBassAmpPeqCoeffs(middle.hz, middle.width, middle.gainDb))) << t;
        EXPECT_TRUE(SameRecord(p.fixedBands[0], CalcBassAmpPeqCoeffs(first.hz, first.width, first.gainDb)))
            << t;
        EXPECT_NEAR(20.0 * std::log10(std::abs(BiquadResponse(p.fixedBands[0], first.hz))), first.gainDb,
                    0.05);
    }
    // Model 7's middle is the same for every type.
    host.Set("Amp Type", 7);
    host.Set("Mid Range Type", 0);
    // A copy, not a reference: the next tick writes the same block, and a reference would compare
    // the new record with itself.
    const BiquadFilterCoeffs first = host.TickAs<BassBlock>().middle;
    host.Set("Mid Range Type", 4);
    EXPECT_TRUE(SameRecord(host.TickAs<BassBlock>().middle, first));
}

TEST(EffectBassAmpTest, ModulatedMidRangeTypeAndCabinetSwitchRound)
{
    EffectHost host(EffectBassAmp::kType);
    host.Set("Amp Type", 6);
    ModulationTest::AddRoute(host.Child("Mid Range Type"), EffectHost::kSource, 100);
    // +0.5 of a type on top of 2.
    host.source->value = 2048;
    host.Tick();
    EXPECT_EQ(host.Child("Mid Range Type").GetValueWithModulationsQ14(&host.data), 40960);
    EXPECT_EQ(static_cast<EffectBassAmp&>(*host.effect).GetMidRangeType(&host.data), 3);
    // Far past the top and the bottom the type stays in the table.
    host.source->value = 16384;
    // No tick is needed in between, as the getter reads the source through host.data when it is
    // called. Here 2 + 4 = 6 is held at 4, and below 2 - 4 = -2 is held at 0.
    EXPECT_EQ(static_cast<EffectBassAmp&>(*host.effect).GetMidRangeType(&host.data), 4);
    host.source->value = -16384;
    EXPECT_EQ(static_cast<EffectBassAmp&>(*host.effect).GetMidRangeType(&host.data), 0);

    ModulatableIntParameterBase& cabinet = host.Parameter("Cabinet Switch");
    ModulationTest::AddRoute(cabinet, EffectHost::kSource, 100);
    struct Case
    {
        int source;
        // The switch is on by default, value 1. A source of -8192 brings it to exactly 0.5, which
        // still rounds to on; -8193 falls just below and turns it off. 16384 would give 2 and is
        // held at 1.
        int on;
    } const cases[] = {{0, 1}, {-8192, 1}, {-8193, 0}, {-16384, 0}, {16384, 1}};
    for (const Case& c : cases)
    {
        host.source->value = c.source;
        EXPECT_EQ(host.TickAs<BassBlock>().cabinetOn, c.on) << c.source;
    }
}

TEST(EffectBassAmpTest, OwnToneStackOfModelsEightAndNine)
{
    EffectHost host(EffectBassAmp::kType);
    for (int m : {8, 9})
    {
        SCOPED_TRACE(m);
        // kToneStacks has entries for models 8 and 9, hence the index m - 8.
        const EffectBassAmp::ToneStack& stack = EffectBassAmp::kToneStacks[m - 8];
        host.Set("Amp Type", m);
        host.Set("Bass", 100);
        host.Set("Middle", 40);
        host.Set("Treble", 50);
        const BassBlock& p = host.TickAs<BassBlock>();
        EXPECT_EQ(p.inputHighPassOn, 1);
        EXPECT_TRUE(SameRecord(p.inputHighPass, ToneHpfCoeffs(80.0f)));
        // 100 % is the curve's last point, read alone.
        EXPECT_TRUE(SameRecord(p.bass, ToneHpfCoeffs(stack.bassCurve[30])));
        EXPECT_EQ(p.bassAmount, 0x7FFFFFFF);
        EXPECT_EQ(p.middleAmount, stack.middleWord);
        // In these models Middle is a level: 40 % is 0.4 in Q31. The shelf models keep this word
        // at full scale and use the middle amount instead.
        EXPECT_EQ(p.middleLevel, FloatToQ31(0.4f));
        // The middle biquad is reduced to a one-pole low-pass: b0 and minusA1 are all that is
        // left, and its gain at DC is 1.
        EXPECT_EQ(p.middle.b1, 0);
        EXPECT_EQ(p.middle.b2, 0);
        EXPECT_EQ(p.middle.minusA2, 0);
        EXPECT_NEAR(std::abs(BiquadResponse(p.middle, 0.0)), 1.0, 1e-6) << "a low-pass";
        EXPECT_TRUE(SameRecord(p.treble, ToneHpfCoeffs(stack.trebleHighPassHz)));
        // With Treble at 50 %, model 8 gives 0.25, which is 0.5 squared, and model 9 gives 0.5
        // itself.
        EXPECT_EQ(p.trebleAmount, m == 8 ? FloatToQ31(0.25f) : FloatToQ31(0.5f));
        // The bass curve has its points at 0 to 30 over 0 to 100 %, so 50 % falls exactly on point
        // 15 and no interpolation enters the comparison.
        host.Set("Bass", 50);
        EXPECT_TRUE(SameRecord(host.TickAs<BassBlock>().bass, ToneHpfCoeffs(stack.bassCurve[15])));
        host.Set("Bass", 0);
        EXPECT_TRUE(SameRecord(host.TickAs<BassBlock>().bass, ToneHpfCoeffs(stack.bassCurve[0])));
    }
    // The host comes from model 9, whose input high-pass was on. The record must now be a
    // pass-through, with b0 at full scale and the other words 0, so nothing of the old filter
    // remains.
    host.Set("Amp Type", 3);
    const BassBlock& p = host.TickAs<BassBlock>();
    EXPECT_EQ(p.inputHighPassOn, 0);
    EXPECT_EQ(p.inputHighPass.shift, 0);
    EXPECT_EQ(p.inputHighPass.b0, 0x7FFFFFFF);
    EXPECT_EQ(p.inputHighPass.b1, 0);
    EXPECT_EQ(p.inputHighPass.minusA1, 0);
}

TEST(EffectBassAmpTest, ModelWordsVolumePresenceAndCabinet)
{
    EffectHost host(EffectBassAmp::kType);
    host.Set("Volume", 0);
    host.Set("Presence", 50);
    host.Set("Amp Type", 0);
    host.Set("Cabinet Type", 8);
    // The reference stays bound to the host's block, so the values after the plain Tick further
    // down are read through the same p.
    const BassBlock& p = host.TickAs<BassBlock>();
    EXPECT_EQ(p.volume, 0x7FFFFFFF);
    // 0x20000000 is 0.25 in Q31, the square of the 0.5 that Presence is set to.
    EXPECT_EQ(p.presenceAmount, 0x20000000);
    EXPECT_EQ(p.modelWord8, 276570360);
    EXPECT_EQ(p.modelWord24, 1610596350);
    EXPECT_EQ(p.cabinetLevel, 1073774594);
    EXPECT_EQ(p.cabinetType, 8);
    EXPECT_EQ(p.cabinetOn, 1);
    // -85.0 dB, for which the plain conversion would give a word of about 120000. The expected 0
    // shows that this setting is full silence.
    host.Set("Volume", -850);
    host.Set("Cabinet Switch", 0);
    host.Tick();
    EXPECT_EQ(p.volume, 0);
    EXPECT_EQ(p.cabinetOn, 0);
    EXPECT_EQ(p.cabinetLevel, 1073774594) << "the level stays with the switch off";
}

// The peaking bands meet their gain at their centre, and a 0 dB band is flat.
TEST(EffectBassAmpTest, PeakingBandsHaveTheirGainAtTheirFrequency)
{
    for (int m = 0; m < 10; ++m)
        for (int b = 0; b < 4; ++b)
        {
            // The first band of model 6 depends on the mid range type and has its own table; its
            // entry for type 0 stands in here.
            const BassAmpPeqBand& band =
                m == 6 && b == 0 ? EffectBassAmp::kModel6Band1[0] : EffectBassAmp::kFixedBands[m][b];
            const BiquadFilterCoeffs s = CalcBassAmpPeqCoeffs(band.hz, band.width, band.gainDb);
            // The tolerance is relative, 0.2 % of the expected gain or about 0.02 dB, so deep cuts
            // are held as tightly as boosts.
            EXPECT_NEAR(std::abs(BiquadResponse(s, band.hz)), std::pow(10.0, band.gainDb / 20.0),
                        2e-3 * std::pow(10.0, band.gainDb / 20.0))
                << m << " " << b;
            if (band.gainDb == 0.0f)
            {
                // A 0 dB band must be flat everywhere and not just at its centre, so it is also
                // measured well away from it.
                for (double hz : {50.0, 1000.0, 10000.0})
                    EXPECT_NEAR(std::abs(BiquadResponse(s, hz)), 1.0, 1e-6) << m << " " << b;
            }
        }
    // The table's sines place a low centre a little off its frequency: the
    // gain there is within 0.05 dB, the peak itself exact.
    for (const auto& model : EffectBassAmp::kMiddleBands)
        for (const auto& half : model)
            for (const BassAmpPeqBand& band : half)
            {
                const BiquadFilterCoeffs s = CalcBassAmpPeqCoeffs(band.hz, band.width, band.gainDb);
                EXPECT_NEAR(20.0 * std::log10(std::abs(BiquadResponse(s, band.hz))), band.gainDb, 0.05)
                    << band.hz;
                // Starts at unity gain and keeps the minimum for a cut or the maximum for a boost.
                // The scan covers 10 % to either side of the centre in steps of 0.05 %, about 400
                // points, so it finds a peak that lies slightly off.
                double extreme = 1.0;
                for (double hz = band.hz * 0.9; hz < band.hz * 1.1; hz += band.hz * 0.0005)
                {
                    const double gain = std::abs(BiquadResponse(s, hz));
                    extreme = band.gainDb < 0.0f ? std::min(extreme, gain) : std::max(extreme, gain);
                }
                EXPECT_NEAR(20.0 * std::log10(extreme), band.gainDb, 0.005) << band.hz;
            }
}

// The pole's divisor is the cosine, 0 at 12000 Hz: the input is held below.
TEST(EffectBassAmpTest, ToneFilterPoleStaysFiniteAndStable)
{
    // Zero, a negative value, both sides of the limit, infinity and NaN. The bound of 1 is
    // inclusive because 0 Hz gives a pole of exactly 1.
    for (float f : {0.0f, -5.0f, 11999.0f, 12000.0f, 30000.0f, std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN()})
    {
        const float p = CalcToneFilterCoefA(f);
        EXPECT_TRUE(std::isfinite(p)) << f;
        EXPECT_LE(std::fabs(p), 1.0f) << f;
    }
    EXPECT_EQ(CalcToneFilterCoefA(12000.0f), CalcToneFilterCoefA(kToneFilterMaxHz));
    EXPECT_EQ(CalcToneFilterCoefA(0.0f), 1.0f);
    // Against (1 - sin w) / cos w.
    for (float f : {20.31f, 80.0f, 1034.82f, 6366.1978f})
    {
        // The exact pole in double precision. At 80 Hz w is about 0.01047 and the pole about
        // 0.9896.
        const double w = 2.0 * M_PI * f / 48000.0;
        EXPECT_NEAR(CalcToneFilterCoefA(f), (1.0 - std::sin(w)) / std::cos(w), 2e-4) << f;
    }
}

// The high-pass records against scipy's first-order Butterworth high-pass.
TEST(EffectBassAmpTest, ToneHighPassAgreesWithScipy)
{
    const char* const python = "/usr/bin/python3";
    // A missing interpreter fails the test and does not skip it. Unlike the table test, this one
    // uses a fixed path and does not depend on QUORVANE_PYTHON.
    ASSERT_EQ(::access(python, X_OK), 0) << "scripts/install-deps installs python3 and python3-scipy";
    // The process id keeps test processes that run at the same time from writing to each other's
    // file.
    const std::string path = ::testing::TempDir() + "/bass_amp_hpf_" + std::to_string(::getpid()) + ".txt";
    {
        // The stream lives in its own block so that it is flushed and closed before the script
        // opens the file.
        std::ofstream out(path);
        for (float f : {20.31f, 22.64f, 80.0f, 314.22f, 720.98f, 1034.82f, 3183.0989f, 6366.1978f})
        {
            const FirstOrderFilterCoeffs s = ToneHpfCoeffs(f);
            // One line per filter: frequency, shift, b0, b1, minusA1. The cast makes shift print
            // as a number even if its type is a character-sized integer.
            out << f << " " << int(s.shift) << " " << s.b0 << " " << s.b1 << " " << s.minusA1 << "\n";
        }
    }
    const std::string command = std::string(python) +
                                " '" QUORVANE_TEST_DIR "/../BassAmp/tests/high_pass_scipy_check.py' '" +
                                path + "'";
    // The script does the comparison and reports the result through its exit status, where 0 means
    // agreement.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::remove(path.c_str());
}

TEST(EffectBassAmpTest, StoredTypesOutsideTheirListsRecallTheFirst)
{
    EffectHost host(EffectBassAmp::kType);
    host.Set("Amp Type", 9);
    host.Set("Cabinet Type", 11);
    host.Set("Mid Range Type", 4);
    TavuProtocolMessage::Effect message;
    EffectStorageUtil::StoreEffect(*host.effect, message);
    const TavuProtocolMessage::BassAmpEffect& stored = message.bass_amp_effect();
    // The parameters hold list indices and the message holds enumerators: model 9 is stored as
    // UK_MAJOR and cabinet 11 as COMBI. Volume, left at its default of -91 tenths, is stored in
    // decibels.
    EXPECT_EQ(stored.amp_type().value(), TavuProtocolMessage::BassAmpEffect::UK_MAJOR);
    EXPECT_EQ(stored.cabinet_type().value(), TavuProtocolMessage::BassAmpEffect::COMBI);
    EXPECT_FLOAT_EQ(stored.mid_range().value(), 4.0f);
    EXPECT_FLOAT_EQ(stored.volume_db().value(), -9.1f);
    // One value past the end of both lists and one below their start. Both must give index 0, not
    // the nearest valid entry, which for 99 would be the last.
    for (int bad : {99, -1})
    {
        message.mutable_bass_amp_effect()->mutable_amp_type()->set_value(bad);
        message.mutable_bass_amp_effect()->mutable_cabinet_type()->set_value(bad);
        EffectStorageUtil::RecallEffect(*host.effect, message);
        EXPECT_EQ(host.Child("Amp Type").GetInt(), 0) << bad;
        EXPECT_EQ(host.Child("Cabinet Type").GetInt(), 0) << bad;
        // Model 9 had disabled the mid range before the first recall, so the recall must update
        // the enabled state along with the value.
        EXPECT_TRUE(host.Child("Mid Range Type").IsEnabled()) << "model 0 takes the mid range";
    }
}
} // namespace EffectBassAmpTestImpl
} // namespace Quorvane
