/*
 * Drives the stereo bass cabinet effect through an EffectHost and checks the words it leaves in
 * its 20-byte parameter block. The tests set children by name, tick the host and read the block
 * again, first unmodulated and then with a modulation route on the cabinet type. The last test
 * goes through the stored message instead, with type numbers outside the list.
 */
#include <gtest/gtest.h>

#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/EffectStorageUtil.h"
#include "SubRate/Fx/StereoBassCabinet/EffectStereoBassCabinet.h"
#include "SubRate/Fx/tests/EffectTestHost.h"

namespace Quorvane
{
namespace EffectStereoBassCabinetTestImpl
{
using EffectTest::EffectHost;
using BassCabinetBlock = StereoBassCabinetAudioRateParams;

TEST(EffectStereoBassCabinetTest, AlgorithmChildrenAndDefaults)
{
    EffectHost host(EffectStereoBassCabinet::kType);
    const EffectAlgorithmBase* algorithm = host.effect->GetEffectAlgorithm();
    EXPECT_EQ(algorithm->GetEffectAlgorithmType(), 71u);
    EXPECT_STREQ(algorithm->GetEffectAlgorithmName(), "Stereo Bass Cabinet");
    EXPECT_EQ(algorithm->GetEffectAlgorithmCost(), Cost(16000, 10000));
    EXPECT_EQ(algorithm->GetEffectAlgorithmSpecificAudioRateParamsSize(), 20u);
    ASSERT_EQ(host.effect->GetNumChildObjects(), 5);
    EXPECT_STREQ(host.effect->GetMutableChildObject(3)->GetName(), "Input Trim");
    EXPECT_STREQ(host.effect->GetMutableChildObject(4)->GetName(), "Cabinet Type");
    EXPECT_STREQ(host.Child("Wet/Dry").GetParameterDescriptor()->GetName(), "Wet/Dry Bipolar");
    EXPECT_EQ(host.Child("Wet/Dry").GetInt(), 100);
    EXPECT_EQ(host.Child("Cabinet Type").ValueToString(false), "LA - 4x10");
    EXPECT_TRUE(host.Child("Cabinet Type").GetParameterDescriptor()->CanModulate());
    EXPECT_STREQ(host.Child("Cabinet Type").GetParameterDescriptor()->GetName(), "Cabinet Type");
    const BassCabinetBlock& p = host.TickAs<BassCabinetBlock>();
    // A trim of 0 means a gain of 1.0, which Q31 cannot hold, so the word is the largest positive
    // one.
    EXPECT_EQ(p.inputTrim, 0x7FFFFFFF);
    EXPECT_EQ(p.cabinetLevel, FloatToQ31(0.356059462f));
}

TEST(EffectStereoBassCabinetTest, LevelsTrimAndARoutedType)
{
    EffectHost host(EffectStereoBassCabinet::kType);
    host.Set("Cabinet Type", 8);
    const BassCabinetBlock& p = host.TickAs<BassCabinetBlock>();
    EXPECT_EQ(p.cabinetLevel, 0x40008000);
    EXPECT_EQ(p.cabinetType, 8);
    host.Set("Cabinet Type", 10);
    host.Tick();
    EXPECT_EQ(p.cabinetLevel, 0x20004000);
    // The trim has its own word in this block, so -850 brings that word to 0 and leaves the
    // cabinet's level alone.
    host.Set("Input Trim", -850);
    host.Tick();
    EXPECT_EQ(p.inputTrim, 0);
    EXPECT_EQ(p.cabinetLevel, 0x20004000) << "the level stays";

    host.Set("Cabinet Type", 5);
    ModulationTest::AddRoute(host.Child("Cabinet Type"), EffectHost::kSource, 100);
    // Half a cabinet of the 11 the route spans.
    host.source->value = 745;
    host.Tick();
    const int32_t q14 = host.Child("Cabinet Type").GetValueWithModulationsQ14(&host.data);
    // 5.5 in Q14 is 90112. The source adds 745 * 11 / 16384, just over 0.5, to the set 5, so the
    // value lands slightly above the half and rounds up to 6.
    EXPECT_GE(q14, 90112);
    EXPECT_LT(q14, 90112 + 64);
    EXPECT_EQ(p.cabinetType, 6);
    host.source->value = 16384;
    host.Tick();
    // 5 + 11 and, below, 5 - 11 run past the ends of the list, so the type stops at 11 and at 0.
    EXPECT_EQ(p.cabinetType, 11);
    host.source->value = -16384;
    host.Tick();
    EXPECT_EQ(p.cabinetType, 0);
}

TEST(EffectStereoBassCabinetTest, StoredTypesOutsideTheListRecallTheFirst)
{
    EffectHost host(EffectStereoBassCabinet::kType);
    host.Set("Cabinet Type", 11);
    TavuProtocolMessage::Effect message;
    EffectStorageUtil::StoreEffect(*host.effect, message);
    EXPECT_EQ(message.stereo_bass_cabinet_effect().cabinet_type().value(),
              TavuProtocolMessage::StereoBassCabinetEffect::COMBI);
    for (int bad : {99, -1})
    {
        message.mutable_stereo_bass_cabinet_effect()->mutable_cabinet_type()->set_value(bad);
        EffectStorageUtil::RecallEffect(*host.effect, message);
        // A bad number is not clamped to the nearest end: 99 gives 0 as -1 does, not 11.
        EXPECT_EQ(host.Child("Cabinet Type").GetInt(), 0) << bad;
    }
}
} // namespace EffectStereoBassCabinetTestImpl
} // namespace Quorvane
