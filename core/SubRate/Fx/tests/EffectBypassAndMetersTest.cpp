/*
 * Checks the bypass effect and the gain reduction meters by direct calls, with no DSP and no
 * running timer. The bypass is created through its algorithm and writes into a prefilled record,
 * which shows exactly what it touches. The meters turn a level from a status into hundredths of a
 * dB, echo the status's counter into the outgoing parameters and keep the largest value until the
 * timer callback publishes it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "SubRate/Fx/EffectAlgorithmBase.h"
#include "SubRate/Fx/EffectBypass.h"
#include "SubRate/Fx/EffectCommon.pb.h"
#include "SubRate/Fx/EffectGainReductionMeter.h"

namespace Quorvane
{
namespace EffectBypassAndMetersTestImpl
{
TEST(EffectBypassTest, OffHasNothingAndPassesTheDrySignal)
{
    EffectAlgorithmBypass& algorithm = EffectAlgorithmBypass::GetInstance();
    EXPECT_EQ(EffectAlgorithmManager::GetInstance().GetEffectAlgorithm(0), &algorithm);
    EXPECT_EQ(algorithm.GetRegistryIndex(), 0);
    EXPECT_EQ(algorithm.GetEffectAlgorithmType(), 0u);
    EXPECT_STREQ(algorithm.GetEffectAlgorithmName(), "Off");
    // The 8 bytes are the two 32-bit gain words, wet and dry.
    EXPECT_EQ(algorithm.GetEffectAlgorithmSpecificAudioRateParamsSize(), 8u);
    EXPECT_EQ(algorithm.GetEffectAlgorithmCost(), Cost(0, 0));

    std::unique_ptr<EffectBase> effect(algorithm.CreateEffect(EffectSlotConfiguration{}));
    ASSERT_NE(dynamic_cast<EffectBypass*>(effect.get()), nullptr);
    EXPECT_EQ(effect->GetNumChildObjects(), 0) << "no Enable, Wet/Dry, meter or parameters";
    EXPECT_FALSE(effect->IsEffectEnabled());
    EXPECT_FALSE(effect->ProcessEnableParam(nullptr));

    EffectSlotAudioRateParams record;
    // A fill that is neither 0 nor full scale makes any byte the effect writes stand out from
    // those it leaves alone.
    std::memset(&record, 0x5A, sizeof record);
    // The last argument says enabled, and still the wet gain must come out as 0 and the dry gain
    // as the largest signed 32-bit value.
    effect->ProcessSubRate(nullptr, &record, nullptr, true);
    const auto* block = reinterpret_cast<const EffectBaseAudioRateParams*>(record.block);
    EXPECT_EQ(block->wetGain, 0);
    EXPECT_EQ(block->dryGain, 0x7FFFFFFF);
    EXPECT_EQ(block->algorithm[0], 0x5A) << "nothing beyond the wet and dry words";
    EXPECT_EQ(record.block[8], 0x5A);

    TavuProtocolMessage::EffectCommon common;
    effect->StoreCommon(common);
    EXPECT_FALSE(common.has_enable());
    EXPECT_FALSE(common.has_wet_dry_signed_percent());
}

TEST(EffectGainReductionMeterTest, Conversions)
{
    // The floor is given in whole dB while values count hundredths, so -30 becomes -3000.
    const GainReductionMeterParameterDescriptor unipolar(-30);
    EXPECT_EQ(unipolar.GetMinValue(), -3000);
    EXPECT_EQ(unipolar.GetMaxValue(), 0);
    EXPECT_EQ(unipolar.GetUnitText(), "dB");
    EXPECT_STREQ(unipolar.GetName(), "Gain Reduction Meter");
    const BipolarGainReductionMeterParameterDescriptor bipolar(12, -12);
    // The maximum comes first, then the minimum. With 5 dB at the top, a boost of 602 is cut to
    // 500.
    const BipolarGainReductionMeterParameterDescriptor narrow(5, -12);
    // Half of full scale is 20 * log10(0.5) = -6.02 dB, hence -602; a level of 100 would be about
    // -50 dB and stops at the floor. In Q12 unity is 4096, so 8192 gives +602. A negative level
    // turns the sign of the result: -2048 gives +602, and the unipolar meter cuts such a boost to
    // 0. The value -32768, which has no positive 16-bit counterpart, gives the minimum in both.
    struct Case
    {
        const char* what;
        int got;
        int expected;
    } const cases[] = {
        {"unipolar 32767", unipolar.ConvertAttenuationQ15ToMeterValue(32767), 0},
        {"unipolar 16384", unipolar.ConvertAttenuationQ15ToMeterValue(16384), -602},
        {"unipolar below the floor", unipolar.ConvertAttenuationQ15ToMeterValue(100), -3000},
        {"unipolar 0", unipolar.ConvertAttenuationQ15ToMeterValue(0), -3000},
        {"unipolar negative", unipolar.ConvertAttenuationQ15ToMeterValue(-16384), 0},
        {"unipolar -32768", unipolar.ConvertAttenuationQ15ToMeterValue(-32768), -3000},
        {"bipolar -2048", bipolar.ConvertAttenuationQ12ToMeterValue(-2048), 602},
        {"bipolar -2048, maximum 5 dB", narrow.ConvertAttenuationQ12ToMeterValue(-2048), 500},
        {"bipolar 2048", bipolar.ConvertAttenuationQ12ToMeterValue(2048), -602},
        {"bipolar 8192", bipolar.ConvertAttenuationQ12ToMeterValue(8192), 602},
        {"bipolar 4095", bipolar.ConvertAttenuationQ12ToMeterValue(4095), 0},
        {"bipolar 4096", bipolar.ConvertAttenuationQ12ToMeterValue(4096), 0},
        {"bipolar -32768", bipolar.ConvertAttenuationQ12ToMeterValue(-32768), -1200},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
    // The comparison is exact: 32767, the largest Q15 value, counts as unity, as does 4095 in Q12
    // although 4096 is the nominal one.
    EXPECT_EQ(GainReductionMeterParameterDescriptor::ConvertSignalLevelQ15ToDecibels(32767), 0.0f);
    EXPECT_NEAR(GainReductionMeterParameterDescriptor::ConvertSignalLevelQ15ToDecibels(16384), -6.0206f,
                1e-3f);
    EXPECT_EQ(BipolarGainReductionMeterParameterDescriptor::ConvertSignalLevelQ12ToDecibels(4095), 0.0f);
    EXPECT_NEAR(BipolarGainReductionMeterParameterDescriptor::ConvertSignalLevelQ12ToDecibels(8192), 6.0206f,
                1e-3f);
}

TEST(EffectGainReductionMeterTest, UpdatesEchoKeepTheLargestAndPublishEachPeriod)
{
    MonoEffectGainReductionMeter mono("Compressor Meter", -30);
    ASSERT_EQ(mono.GetNumChildObjects(), 1);
    EXPECT_STREQ(mono.GetMutableChildObject(0)->GetName(), "Gain Reduction Meter");
    TimedMeterValue& value = mono.GetMeter();
    EXPECT_EQ(value.GetPeriodMs(), 250);
    EXPECT_EQ(value.GetParameterDescriptor(), &mono.GetDescriptor());

    // A manually ticked timer: each callback publishes and resets.
    value.Reset();
    PeakLevelMeterAudioRateParams params{0};
    mono.Update(params, {7, 16384});
    EXPECT_EQ(params.acknowledgement, 7);
    // The level 8192 is a quarter, -1204, which is below the -602 already held. The echo moves on
    // to 8 all the same, as it follows each status and not the peak.
    mono.Update(params, {8, 8192});
    EXPECT_EQ(params.acknowledgement, 8);
    EXPECT_EQ(value.GetMeasuredValue(), -602) << "the largest since the last publication";
    // Called by hand in place of the 250 ms timer, so the test does not wait.
    value.TimerCallback();
    EXPECT_EQ(value.GetValue(), ParameterValue(-602));
    EXPECT_EQ(value.GetMeasuredValue(), -3000) << "reset to the minimum";
    // Without a status the meter measures 0, no reduction, so the next publication does not leave
    // it at the floor.
    mono.NoStatus();
    EXPECT_EQ(value.GetMeasuredValue(), 0);
    value.TimerCallback();
    EXPECT_EQ(value.GetValue(), ParameterValue(0));

    StereoEffectGainReductionMeter stereo("Limiter Meter", -20);
    ASSERT_EQ(stereo.GetNumChildObjects(), 2);
    EXPECT_STREQ(stereo.GetMutableChildObject(0)->GetName(), "Meter Left");
    EXPECT_STREQ(stereo.GetMutableChildObject(1)->GetName(), "Meter Right");
    stereo.GetLeftMeter().Reset();
    stereo.GetRightMeter().Reset();
    StereoPeakLevelMeterAudioRateParams both{{0}, {0}};
    // Stereo levels count the other way from mono: 0 means no reduction here, though the
    // conversion above gives -3000 for it. The right level matches 32767 - 16383 = 16384, which is
    // -602.
    stereo.Update(both, {{3, 0}, {4, 16383}});
    EXPECT_EQ(both.left.acknowledgement, 3);
    EXPECT_EQ(both.right.acknowledgement, 4);
    EXPECT_EQ(stereo.GetLeftMeter().GetMeasuredValue(), 0) << "no reduction";
    EXPECT_EQ(stereo.GetRightMeter().GetMeasuredValue(), -602);
    stereo.GetLeftMeter().Reset();
    stereo.NoStatus();
    EXPECT_GE(stereo.GetLeftMeter().GetMeasuredValue(), 0);
    EXPECT_EQ(both.left.acknowledgement, 3) << "NoStatus leaves the echo alone";

    MonoEffectBipolarGainReductionMeter bipolar("Expander Meter", 12, -12);
    ASSERT_EQ(bipolar.GetNumChildObjects(), 1);
    EXPECT_STREQ(bipolar.GetMutableChildObject(0)->GetName(), "Bipolar Gain Reduction Meter");
    bipolar.GetMeter().Reset();
    bipolar.Update(params, {9, 2048});
    EXPECT_EQ(params.acknowledgement, 9);
    EXPECT_EQ(bipolar.GetMeter().GetMeasuredValue(), -602);
    // No reset is needed in between: +602 is larger than the -602 held and replaces it.
    bipolar.Update(params, {10, -2048});
    EXPECT_EQ(bipolar.GetMeter().GetMeasuredValue(), 602);
    bipolar.GetMeter().Reset();
    bipolar.NoStatus();
    EXPECT_GE(bipolar.GetMeter().GetMeasuredValue(), 0);
}
} // namespace EffectBypassAndMetersTestImpl
} // namespace Quorvane
