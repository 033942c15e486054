/*
 * Checks the chorus through an EffectHost: settings go in by child name, a tick fills the block,
 * and the tests compare its words with worked values or with coefficients taken straight from the
 * EQ utility. Other tests send the settings through a stored message and recall them, with fields
 * missing or out of range. The byte offsets are those of ChorusAudioRateParams: 8 for the trim, 12
 * and 16 for the delays, 20 for the depth.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>

#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "SubRate/Fx/Chorus/EffectChorus.h"
#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/EffectStorageUtil.h"
#include "SubRate/Fx/Util/EffectTwoAlgorithmEQUtil.h"
#include "SubRate/Fx/tests/EffectTestHost.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectChorusTestImpl
{
using EffectTest::EffectHost;
using ChorusBlock = ChorusAudioRateParams;

TEST(EffectChorusTest, AlgorithmAndChildren)
{
    EffectHost host(EffectChorus::kType);
    const EffectAlgorithmBase* algorithm = host.effect->GetEffectAlgorithm();
    EXPECT_EQ(algorithm->GetEffectAlgorithmType(), 13u);
    EXPECT_STREQ(algorithm->GetEffectAlgorithmName(), "Chorus");
    EXPECT_EQ(algorithm->GetEffectAlgorithmCost(), Cost(15000, 10000));
    EXPECT_EQ(algorithm->GetEffectAlgorithmSpecificAudioRateParamsSize(), 96u);
    ASSERT_NE(dynamic_cast<EffectChorus*>(host.effect.get()), nullptr);

    // The order matters as well as the names: the three children shared with other effects come
    // first, then the row table in its order, then the LFO added by the constructor.
    const char* const names[] = {"I/O Meters",  "Enable",      "Wet/Dry",      "Input Trim",
                                 "Low EQ Freq", "Low EQ Gain", "High EQ Freq", "High EQ Gain",
                                 "Delay L",     "Delay R",     "Depth",        "LFO"};
    ASSERT_EQ(host.effect->GetNumChildObjects(), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_STREQ(host.effect->GetMutableChildObject(i)->GetName(), names[i]) << i;
    EXPECT_EQ(host.effect->GetWetDryParameter().GetInt(), 50);
    EXPECT_EQ(host.effect->GetWetDryParameter().GetParameterDescriptor()->GetMinValue(), -100);
    EXPECT_EQ(host.Child("Delay L").ValueToString(false), "25 msec");
    EXPECT_EQ(host.Child("LFO|Phase R").GetInt(), 180);
    EXPECT_EQ(host.Child("LFO|Phase L").GetInt(), 0);
    EXPECT_EQ(host.Child("LFO|Waveform").GetInt(), 0);
}

TEST(EffectChorusTest, DefaultBlockRewritesEveryPresetWord)
{
    EffectHost host(EffectChorus::kType);
    // Garbage where the tick must write everything from byte 8 on.
    std::memset(host.record.block, 0xA5, sizeof host.record.block);
    const ChorusBlock& p = host.TickAs<ChorusBlock>();
    EXPECT_EQ(p.inputTrim, 0x7FFFFFFF);
    // 25 ms at 48 kHz is 1200 samples and 20 ms is 960; the word is one more.
    EXPECT_EQ(p.delayLeft, 1201);
    EXPECT_EQ(p.delayRight, 961);
    EXPECT_EQ(p.depth, 102);
    // Design 0 at linear gain 1.0 is the default EQ at 0 dB.
    const FirstOrderFilterCoeffs flatLow = EffectTwoAlgorithmEQUtil::UpdateLEQCoeffs(0, 1.0f);
    const FirstOrderFilterCoeffs flatHigh = EffectTwoAlgorithmEQUtil::UpdateHEQCoeffs(0, 1.0f);
    EXPECT_EQ(std::memcmp(&p.lowShelf, &flatLow, sizeof flatLow), 0);
    EXPECT_EQ(std::memcmp(&p.highShelf, &flatHigh, sizeof flatHigh), 0);
    EXPECT_EQ(p.lfo.mono.base.individual, 0x7FFFFFFF);
    EXPECT_EQ(p.lfo.mono.triangle, 0x7FFFFFFF);
    EXPECT_EQ(p.lfo.mono.sine, 0);
    // Phase R defaults to 180 degrees, which is full scale in Q31; Phase L is 0.
    EXPECT_EQ(p.lfo.phaseRight, 0x7FFFFFFF);
    EXPECT_EQ(p.lfo.phaseLeft, 0);
    // Nothing of the 0xA5 fill survives in the chorus's 96 bytes.
    for (int i = 8; i < 96; i += 4)
        EXPECT_NE(host.Word(i), static_cast<int32_t>(0xA5A5A5A5)) << "byte " << i;
    // Constant power at +50 %.
    EXPECT_GT(p.wetGain, 0);
    EXPECT_GT(p.dryGain, 0);
}

TEST(EffectChorusTest, WordsAtTheEndsOfTheRanges)
{
    EffectHost host(EffectChorus::kType);
    // A case is the child, its value, the byte offset of its word and the word expected. The top
    // delay of 500 is 50 ms, so 2400 samples plus one.
    EffectWordCheck::ExpectWordsOfCases(host, {
                                                  {"Delay L", 0, 12, 1},
                                                  {"Delay L", 500, 12, 2401},
                                                  {"Delay R", 0, 16, 1},
                                                  {"Delay R", 500, 16, 2401},
                                                  {"Depth", 0, 20, 0},
                                                  {"Depth", 100, 20, 720},
                                                  {"Input Trim", 0, 8, 0x7FFFFFFF},
                                              });
    host.Set("Input Trim", host.Child("Input Trim").GetParameterDescriptor()->GetMinValue());
    host.Tick();
    EXPECT_EQ(host.Word(8), 0) << "minus infinity";

    // A modulation past the range is clamped: the delays stay within 1 to 2401.
    host.Set("Delay L", 480);
    ModulationTest::AddRoute(host.Child("Delay L"), EffectHost::kSource, 100);
    // The route pushes 480 past the top of the range, and the clamped 500 gives 2401.
    host.source->value = 16384;
    host.Tick();
    EXPECT_EQ(host.Word(12), 2401);
    host.Set("Delay L", 10);
    // The same route now pulls 10 below the range; the clamped 0 gives 1.
    host.source->value = -16384;
    host.Tick();
    EXPECT_EQ(host.Word(12), 1);
}

// A frequency setting selects a filter design and takes no modulation; a gain moves the
// coefficients of the selected design.
TEST(EffectChorusTest, EqTypesIgnoreModulationAndTheGainsFollowIt)
{
    EffectHost host(EffectChorus::kType);
    host.Set("Low EQ Gain", 60);
    host.Set("High EQ Gain", -60);
    // The designs take no route at all; only the stored value selects them.
    EXPECT_FALSE(host.Child("Low EQ Freq").GetParameterDescriptor()->CanModulate());
    EXPECT_FALSE(host.Child("High EQ Freq").GetParameterDescriptor()->CanModulate());
    // No route exists yet, so this source value must not affect the first comparison.
    host.source->value = 16384;

    host.Set("Low EQ Freq", 1);
    host.Set("High EQ Freq", 1);
    const ChorusBlock& other = host.TickAs<ChorusBlock>();
    // 60 x 16384 is the unmodulated gain 60 in Q14, the form the effect itself converts.
    const FirstOrderFilterCoeffs midLow = EffectTwoAlgorithmEQUtil::UpdateLEQCoeffs(
        1, GainDecibelParameterDescriptor::CalculateLinearGain(60 * 16384));
    EXPECT_EQ(std::memcmp(&other.lowShelf, &midLow, 16), 0);

    ModulationTest::AddRoute(host.Child("Low EQ Gain"), EffectHost::kSource, 100);
    const ChorusBlock& moved = host.TickAs<ChorusBlock>();
    EXPECT_NE(std::memcmp(&moved.lowShelf, &midLow, 16), 0) << "the gain follows its route";
}

// A field absent from the message recalls as 0, not as the constructor's default: Delay L becomes
// 0 and not 250.
TEST(EffectChorusTest, MissingFieldsRecallZeroAndStoringIsStable)
{
    EffectHost host(EffectChorus::kType);
    host.Set("Delay L", 123);
    host.Set("Depth", 77);
    host.Set("Low EQ Freq", 1);
    host.Set("LFO|Phase L", 45);
    ModulationTest::AddRoute(host.Child("Depth"), EffectHost::kSource, 30);

    TavuProtocolMessage::Effect first;
    EffectStorageUtil::StoreEffect(*host.effect, first);
    ASSERT_TRUE(first.has_chorus_effect());
    EXPECT_TRUE(first.chorus_effect().has_common());
    EXPECT_TRUE(first.chorus_effect().has_effect_stereo_lfo());
    // 123 tenths of a millisecond are stored as 0.0123 seconds.
    EXPECT_FLOAT_EQ(first.chorus_effect().delay_time_left_sec().value(), 0.0123f);
    EXPECT_FLOAT_EQ(first.chorus_effect().depth_percent().value(), 77.0f);
    EXPECT_EQ(first.chorus_effect().pre_leq_fc().value(), 1);

    EffectHost other(EffectChorus::kType);
    // Leaves the second host with the first one's settings, so the zeros and the cleared route
    // below are the work of the bare message.
    EffectWordCheck::ExpectRecallStoresTheSame(other, first);

    TavuProtocolMessage::Effect bare;
    bare.mutable_chorus_effect();
    EffectStorageUtil::RecallEffect(*other.effect, bare);
    EXPECT_EQ(other.Child("Delay L").GetInt(), 0);
    EXPECT_EQ(other.Child("Depth").GetInt(), 0);
    EXPECT_EQ(other.Child("Depth").GetNumChildObjects(), 0) << "routes cleared";
    EXPECT_EQ(other.effect->GetEnableParameter().GetInt(), 0) << "no common.enable: off";
    EXPECT_EQ(other.Child("Low EQ Freq").GetInt(), 0);
}
} // namespace EffectChorusTestImpl
} // namespace Quorvane

namespace Quorvane
{
namespace EffectChorusTestImpl
{
// Starts from a valid stored chorus and replaces four fields. Numbers beyond a range land on its
// nearer end: 1e30 s on 500, -5 % on 0.
TEST(EffectChorusTest, OutsideValuesRecallClipped)
{
    EffectHost host(EffectChorus::kType);
    TavuProtocolMessage::Effect message;
    EffectStorageUtil::StoreEffect(*host.effect, message);
    auto* chorus = message.mutable_chorus_effect();
    chorus->mutable_delay_time_left_sec()->set_value(1e30f);
    // NaN has no nearer end, so the check below accepts a value anywhere from 0 to 500.
    chorus->mutable_delay_time_right_sec()->set_value(std::numeric_limits<float>::quiet_NaN());
    chorus->mutable_depth_percent()->set_value(-5.0f);
    // 7 matches neither design; the recall has to end on one of the two.
    chorus->mutable_pre_leq_fc()->set_value(7);
    EffectStorageUtil::RecallEffect(*host.effect, message);
    EXPECT_EQ(host.Child("Delay L").GetInt(), 500);
    const int right = host.Child("Delay R").GetInt();
    EXPECT_TRUE(right >= 0 && right <= 500) << right;
    EXPECT_EQ(host.Child("Depth").GetInt(), 0);
    const int design = host.Child("Low EQ Freq").GetInt();
    EXPECT_TRUE(design == 0 || design == 1) << design;
    // The clipped setting must also reach the block, as the longest delay's word.
    host.Tick();
    EXPECT_EQ(host.Word(12), 2401);
}
} // namespace EffectChorusTestImpl
} // namespace Quorvane
