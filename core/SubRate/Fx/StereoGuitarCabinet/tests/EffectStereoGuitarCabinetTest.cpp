/*
 * Checks the guitar cabinet's block for chosen types, trims and air amounts, and its model table
 * against the guitar amp's. The block tests tick a host and read the result through a reference to
 * its block, while the table test needs no host and compares constants directly. That comparison
 * matters because one type number indexes both tables, so they have to agree row by row. The last
 * test sends good and bad type numbers through the stored message.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/EffectStorageUtil.h"
#include "SubRate/Fx/StereoGuitarCabinet/EffectStereoGuitarCabinet.h"
#include "SubRate/Fx/tests/EffectTestHost.h"

namespace Quorvane
{
namespace EffectStereoGuitarCabinetTestImpl
{
using EffectTest::EffectHost;
using CabinetBlock = StereoGuitarCabinetAudioRateParams;

TEST(EffectStereoGuitarCabinetTest, AlgorithmChildrenAndDefaults)
{
    EffectHost host(EffectStereoGuitarCabinet::kType);
    const EffectAlgorithmBase* algorithm = host.effect->GetEffectAlgorithm();
    EXPECT_EQ(algorithm->GetEffectAlgorithmType(), 73u);
    EXPECT_STREQ(algorithm->GetEffectAlgorithmName(), "Stereo Guitar Cabinet");
    EXPECT_EQ(algorithm->GetEffectAlgorithmCost(), Cost(46000, 12000));
    EXPECT_EQ(algorithm->GetEffectAlgorithmSpecificAudioRateParamsSize(), 40u);
    ASSERT_EQ(host.effect->GetNumChildObjects(), 6);
    EXPECT_STREQ(host.effect->GetMutableChildObject(3)->GetName(), "Input Trim");
    EXPECT_STREQ(host.effect->GetMutableChildObject(4)->GetName(), "Cabinet Type");
    EXPECT_STREQ(host.effect->GetMutableChildObject(5)->GetName(), "Air");
    EXPECT_EQ(host.Child("Input Trim").GetInt(), 0);
    EXPECT_EQ(host.Child("Air").GetInt(), 50);
    EXPECT_EQ(host.Child("Cabinet Type").ValueToString(false), "Tweed - 1x12");
    EXPECT_STREQ(host.Child("Cabinet Type").GetParameterDescriptor()->GetName(), "StereoGuitarCabinet Type");
    EXPECT_STREQ(host.Child("Wet/Dry").GetParameterDescriptor()->GetName(), "Wet/Dry Unipolar");
    EXPECT_EQ(host.Child("Wet/Dry").GetInt(), 100);
}

TEST(EffectStereoGuitarCabinetTest, TrimLevelAirAndLowCut)
{
    EffectHost host(EffectStereoGuitarCabinet::kType);
    host.Set("Cabinet Type", 3);
    const CabinetBlock& p = host.TickAs<CabinetBlock>();
    // 0.25 in Q31. A trim of 0 is a gain of 1, so the word is cabinet 3's level alone.
    EXPECT_EQ(p.inputLevel, 0x20000000);
    EXPECT_EQ(p.cabinetType, 3);
    // The trim shares its word with the level, so its lowest setting brings the whole product to
    // 0.
    host.Set("Input Trim", -850);
    host.Tick();
    EXPECT_EQ(p.inputLevel, 0);

    host.Set("Cabinet Type", 7);
    host.Set("Air", 100);
    host.Tick();
    // With 23 fraction bits the two lengths are 78 and 112.5 samples.
    EXPECT_EQ(p.airTap1Length, 654311424u);
    EXPECT_EQ(p.airTap2Length, 943718400u);
    EXPECT_NEAR(p.airTap1Gain / 2147483648.0, -0.318191, 2e-6);
    EXPECT_NEAR(p.airTap2Gain / 2147483648.0, 0.295441, 1e-6);
    EXPECT_EQ(p.lowCutPole, FloatToQ31(0.986994982f));
    EXPECT_EQ(p.lowCutGain, FloatToQ31((1.0f + 0.986994982f) / 2.0f));

    // Zero air must clear the lengths as well as the gains, or the taps of the tick before would
    // stay in the block.
    host.Set("Air", 0);
    host.Tick();
    EXPECT_EQ(p.airTap1Gain, 0);
    EXPECT_EQ(p.airTap2Gain, 0);
    EXPECT_EQ(p.airTap1Length, 0u);
    EXPECT_EQ(p.airTap2Length, 0u);

    // Cabinets without a second tap never write one.
    for (int k = 0; k < 10; ++k)
        for (int air : {1, 50, 100})
        {
            // Types 6, 7 and 9 are expected to have a second tap. The air amounts start at 1
            // because at 0 even those types write none.
            host.Set("Cabinet Type", k);
            host.Set("Air", air);
            host.Tick();
            const bool second = k == 6 || k == 7 || k == 9;
            EXPECT_EQ(p.airTap2Gain != 0, second) << k << " " << air;
            EXPECT_EQ(p.airTap2Length != 0u, second) << k << " " << air;
            EXPECT_NE(p.airTap1Length, 0u);
        }
}

// The stored poles are those of the guitar cabinets' low-cut frequencies.
TEST(EffectStereoGuitarCabinetTest, PolesMatchTheGuitarCabinetsLowCuts)
{
    for (int k = 0; k < 10; ++k)
    {
        // The pole of a first-order low cut at 48 kHz. A cut at 100 Hz gives w = 0.01309 and a
        // pole of 0.986995, the value expected for cabinet 7 above.
        const double w = 2.0 * M_PI * EffectGuitarAmp::kCabinets[k].lowCutHz / 48000.0;
        EXPECT_NEAR(EffectStereoGuitarCabinet::kModels[k].lowCutPole, (1.0 - std::sin(w)) / std::cos(w), 1e-6)
            << k;
        // The amp keeps its level as a Q31 word, so it is divided by 2^31 to compare with the
        // float stored here.
        EXPECT_NEAR(EffectStereoGuitarCabinet::kModels[k].level,
                    EffectGuitarAmp::kCabinets[k].levelWord / 2147483648.0, 1e-6)
            << k;
    }
}

TEST(EffectStereoGuitarCabinetTest, StoredAndRoutedTypesStayInTheTable)
{
    EffectHost host(EffectStereoGuitarCabinet::kType);
    host.Set("Cabinet Type", 8);
    TavuProtocolMessage::Effect message;
    EffectStorageUtil::StoreEffect(*host.effect, message);
    EXPECT_EQ(message.stereo_guitar_cabinet_effect().cabinet_type().value(),
              TavuProtocolMessage::StereoGuitarCabinetEffect::UK_T75);
    for (int bad : {99, -1, 10})
    {
        message.mutable_stereo_guitar_cabinet_effect()->mutable_cabinet_type()->set_value(bad);
        EffectStorageUtil::RecallEffect(*host.effect, message);
        // The type falls back to 0, not to the nearest end: 10, the first number past the table,
        // does not become 9.
        EXPECT_EQ(host.Child("Cabinet Type").GetInt(), 0) << bad;
    }
}
} // namespace EffectStereoGuitarCabinetTestImpl
} // namespace Quorvane
