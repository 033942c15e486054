#include <gtest/gtest.h>

#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/EffectStorageUtil.h"
#include "SubRate/Fx/Util/EffectTwoAlgorithmEQUtil.h"
#include "SubRate/Fx/WaveShaper/EffectWaveShaper.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

#include <cmath>
#include <cstdlib>

namespace Quorvane
{
namespace EffectWaveShaperTestImpl
{
using EffectTest::EffectHost;
using ShaperBlock = WaveShaperAudioRateParams;

TEST(EffectWaveShaperTest, AlgorithmChildrenAndDefaults)
{
    EffectHost host(EffectWaveShaper::kType);
    const EffectAlgorithmBase* algorithm = host.effect->GetEffectAlgorithm();
    EXPECT_STREQ(algorithm->GetEffectAlgorithmName(), "WaveShaper");
    EXPECT_EQ(algorithm->GetEffectAlgorithmCost(), Cost(26000, 8000));
    EXPECT_EQ(algorithm->GetEffectAlgorithmSpecificAudioRateParamsSize(), 60u);
    const char* const names[] = {"I/O Meters",    "Enable",      "Wet/Dry",       "Wave Shaper Type",
                                 "Input Trim",    "Pre LPF",     "Scale",         "Post LEQ Fc",
                                 "Post LEQ Gain", "Post HEQ Fc", "Post HEQ Gain", "Output Level"};
    ASSERT_EQ(host.effect->GetNumChildObjects(), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_STREQ(host.effect->GetMutableChildObject(i)->GetName(), names[i]) << i;
    EXPECT_EQ(host.Child("Wave Shaper Type").ValueToString(false), "Rezzo");
    EXPECT_FALSE(host.Child("Wave Shaper Type").GetParameterDescriptor()->CanModulate());
    EXPECT_STREQ(host.Child("Scale").GetParameterDescriptor()->GetName(), "Scale Gain");

    // One tick changes exactly the block's own bytes.
    std::memset(host.record.block, 0xA5, sizeof host.record.block);
    const ShaperBlock& p = host.TickAs<ShaperBlock>();
    for (int b = 8; b < 64; ++b)
    {
        const bool kept = (b >= 25 && b <= 27) || (b >= 41 && b <= 43) || b >= 57;
        EXPECT_EQ(host.record.block[b] == 0xA5, kept) << "byte " << b;
    }
    EXPECT_EQ(p.wetGain, 0x7FFFFFFF);
    EXPECT_EQ(p.waveType, 45);
    EXPECT_EQ(p.inputTrim, 0x7FFFFFFF);
    EXPECT_NEAR(std::ldexp(static_cast<double>(p.scale), -25), 3.98, 0.01);
    EXPECT_NEAR(std::ldexp(static_cast<double>(p.outputLevel), -31), std::pow(10.0, -16.5 / 20.0), 0.0001);
    EXPECT_EQ(p.preLowPass, FloatToQ31(3.0517578125e-05f + 0.25f * 0.999969482421875f));
}

TEST(EffectWaveShaperTest, WordsOfTheSettings)
{
    EffectHost host(EffectWaveShaper::kType);
    EffectWordCheck::ExpectWordsOfCases(host, {
                                                  {"Pre LPF", 0, 16, 0x7FFFFFFF},
                                                  {"Pre LPF", 100, 16, 0x00010000},
                                                  {"Input Trim", -850, 8, 0},
                                                  {"Output Level", -850, 20, 0},
                                                  {"Output Level", 0, 20, 0x7FFFFFFF},
                                                  {"Scale", 0, 12, 0x02000000},
                                              });
    host.Set("Scale", 360);
    host.Tick();
    EXPECT_NEAR(std::ldexp(static_cast<double>(host.Word(12)), -25), 63.1, 0.05);

    // Flat shelves are written every tick, in either design.
    for (int design : {0, 1})
    {
        host.Set("Post LEQ Fc", design);
        host.Set("Post HEQ Fc", design);
        std::memset(host.record.block + 24, 0xA5, 32);
        const ShaperBlock& p = host.TickAs<ShaperBlock>();
        const FirstOrderFilterCoeffs low = EffectTwoAlgorithmEQUtil::UpdateLEQCoeffs(design, 1.0f);
        const FirstOrderFilterCoeffs high = EffectTwoAlgorithmEQUtil::UpdateHEQCoeffs(design, 1.0f);
        EXPECT_EQ(p.lowShelf.shift, low.shift);
        EXPECT_EQ(p.lowShelf.b0, low.b0);
        EXPECT_EQ(p.lowShelf.minusA1, low.minusA1);
        EXPECT_EQ(p.highShelf.b1, high.b1);
        EXPECT_NE(p.highShelf.b0, static_cast<int32_t>(0xA5A5A5A5));
    }
}

TEST(EffectWaveShaperTest, EveryWaveTypeStoresAndRecalls)
{
    EffectHost host(EffectWaveShaper::kType);
    EffectHost other(EffectWaveShaper::kType);
    for (int wave = 0; wave < 60; ++wave)
    {
        host.Set("Wave Shaper Type", wave);
        TavuProtocolMessage::Effect message;
        EffectStorageUtil::StoreEffect(*host.effect, message);
        ASSERT_TRUE(message.has_wave_shaper_effect());
        EXPECT_EQ(message.wave_shaper_effect().wave().value(), wave);
        EffectStorageUtil::RecallEffect(*other.effect, message);
        EXPECT_EQ(other.Child("Wave Shaper Type").GetInt(), wave);
        EXPECT_EQ(other.TickAs<ShaperBlock>().waveType, wave);
    }
    EXPECT_EQ(TavuProtocolMessage::WaveShaperEffect::WaveType_Name(
                  TavuProtocolMessage::WaveShaperEffect::LOG_SINE2),
              "LOG_SINE2");
    host.Set("Wave Shaper Type", 29);
    EXPECT_EQ(host.Child("Wave Shaper Type").ValueToString(false), "Log Sine1");
    host.Set("Wave Shaper Type", 1);
    EXPECT_EQ(host.Child("Wave Shaper Type").ValueToString(false), "2 Cycle");

    TavuProtocolMessage::Effect message;
    host.Set("Output Level", -850);
    host.Set("Pre LPF", 77);
    EffectStorageUtil::StoreEffect(*host.effect, message);
    EXPECT_EQ(message.wave_shaper_effect().output_db().value(), -1000.0f);
    EXPECT_FLOAT_EQ(message.wave_shaper_effect().pre_lpf_percent().value(), 77.0f);
    EffectStorageUtil::RecallEffect(*other.effect, message);
    TavuProtocolMessage::Effect again;
    EffectStorageUtil::StoreEffect(*other.effect, again);
    EXPECT_EQ(message.SerializeAsString(), again.SerializeAsString());

    for (int stored : {60, -1, 1000})
    {
        message.mutable_wave_shaper_effect()->mutable_wave()->set_value(stored);
        EffectStorageUtil::RecallEffect(*other.effect, message);
        EXPECT_EQ(other.Child("Wave Shaper Type").GetInt(), 45) << stored;
    }
    auto* stored = message.mutable_wave_shaper_effect();
    stored->mutable_scale_db()->set_value(1e30f);
    stored->mutable_trim_db()->set_value(std::nanf(""));
    stored->mutable_pre_lpf_percent()->set_value(-INFINITY);
    EffectStorageUtil::RecallEffect(*other.effect, message);
    EXPECT_EQ(other.Child("Scale").GetInt(), 360);
    EXPECT_LE(other.Child("Input Trim").GetInt(), 0);
    EXPECT_EQ(other.Child("Pre LPF").GetInt(), 0);

    // An empty message: the message defaults, clipped.
    TavuProtocolMessage::Effect bare;
    bare.mutable_wave_shaper_effect();
    EffectStorageUtil::RecallEffect(*other.effect, bare);
    EXPECT_EQ(other.Child("Wave Shaper Type").GetInt(), 0);
    EXPECT_EQ(other.Child("Scale").GetInt(), 0);
    EXPECT_EQ(other.Child("Output Level").GetInt(), 0);
}

TEST(EffectWaveShaperTest, GoldenSlotRecords)
{
    using namespace EffectGolden;
    const std::vector<const char*> all = {"Wet/Dry",       "Input Trim",    "Pre LPF",     "Scale",
                                          "Post LEQ Gain", "Post HEQ Gain", "Output Level"};
    std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        {"shelves Low +9 dB, High -9 dB",
         [](EffectHost& h)
         {
             h.Set("Post LEQ Gain", 90);
             h.Set("Post HEQ Gain", -90);
         }},
        {"shelves Mid-Low, Mid-High",
         [](EffectHost& h)
         {
             h.Set("Post LEQ Fc", 1);
             h.Set("Post HEQ Fc", 1);
         }},
        Ends("all at the top, routed down", all, true),
        Ends("all at the bottom, routed up", all, false),
    };
    for (int wave = 0; wave < WaveShaperAudioRateParams::NumWaveTypes; ++wave)
        steps.push_back({WaveShaperParameterDescriptor::kNames[wave],
                         [wave](EffectHost& h) { h.Set("Wave Shaper Type", wave); }});
    steps.push_back(Disabled());
    CompareWithGolden("WaveShaper", RunScenario(EffectWaveShaper::kType, steps));
}
TEST(EffectWaveShaperTest, DefaultsMatchTheSinglePrecisionReference)
{
    EffectGolden::CheckDefaultsAgainstReference("WaveShaper", "wave_shaper_reference.py");
}
} // namespace EffectWaveShaperTestImpl
} // namespace Quorvane
