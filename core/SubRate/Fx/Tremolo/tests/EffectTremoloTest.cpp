/*
 * Checks the tremolo from outside: parameters are set by name on a host, a tick fills the block,
 * and the words are compared with worked values. The cases run from the defaults and the order of
 * the children, through the scaling of single words and the waveform selectors, to the stored
 * message. Several of them pin numbers that other parts rely on, such as child positions, byte
 * offsets in the block and stored waveform numbers, so a failure there means a changed format and
 * not just a changed sound.
 */
#include <gtest/gtest.h>

#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/EffectStorageUtil.h"
#include "SubRate/Fx/Tremolo/EffectTremolo.h"
#include "SubRate/Fx/tests/EffectTestHost.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectTremoloTestImpl
{
using EffectTest::EffectHost;
using TremoloBlock = TremoloAudioRateParams;

TEST(EffectTremoloTest, AlgorithmChildrenAndDefaults)
{
    EffectHost host(EffectTremolo::kType);
    const EffectAlgorithmBase* algorithm = host.effect->GetEffectAlgorithm();
    EXPECT_STREQ(algorithm->GetEffectAlgorithmName(), "Tremolo");
    EXPECT_EQ(algorithm->GetEffectAlgorithmCost(), Cost(16000, 12000));
    EXPECT_EQ(algorithm->GetEffectAlgorithmSpecificAudioRateParamsSize(), 100u);
    const char* const names[] = {"I/O Meters",
                                 "Enable",
                                 "Wet/Dry",
                                 "Tremolo Depth",
                                 "Envelope Sensitivity",
                                 "Envelope Shape",
                                 "Tremolo Envelope Amount",
                                 "LFO Envelope Amount",
                                 "LFO"};
    // The first three children come before the parameter table's five, and the LFO is last because
    // the constructor adds it after the table.
    ASSERT_EQ(host.effect->GetNumChildObjects(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_STREQ(host.effect->GetMutableChildObject(i)->GetName(), names[i]) << i;
    EXPECT_EQ(host.Child("Tremolo Depth").GetInt(), 40);
    EXPECT_EQ(host.Child("Envelope Sensitivity").GetInt(), 100);
    EXPECT_EQ(host.Child("LFO|Waveform").ValueToString(false), "Vintage");
    EXPECT_EQ(host.Child("LFO|Shape").GetInt(), -50);
    EXPECT_EQ(host.Child("LFO|Phase R").GetInt(), 90);
    // The trailing blank is part of the name and has to survive any tidying.
    EXPECT_STREQ(host.Child("LFO Envelope Amount").GetParameterDescriptor()->GetName(),
                 "Tremolo Env Amount ");

    // The tremolo's waveform list sits where the LFO's own was.
    Object* lfo = host.effect->GetMutableChildObject("LFO");
    // A plain stereo LFO serves as the yardstick, so the check still holds if the base LFO gains
    // or moves children.
    EffectStereoLfo probe("probe", 1.0f, 0, 0, 0, 0);
    EXPECT_EQ(lfo->GetIndexOfChildObject("Waveform"), probe.GetIndexOfChildObject("Waveform"));
    // The list counts from 0, so a maximum of 4 means that the tremolo's five entries are in use.
    EXPECT_EQ(host.Child("LFO|Waveform").GetParameterDescriptor()->GetMaxValue(), 4);

    const TremoloBlock& p = host.TickAs<TremoloBlock>();
    EXPECT_EQ(p.vintage, 0x7FFFFFFF);
    EXPECT_EQ(p.up, 0);
    EXPECT_EQ(p.down, 0);
    // The expected word is derived from the parameter's normalised value, since 40 % has no exact
    // Q31 form.
    EXPECT_EQ(p.depth, Q30ToQ31(host.Child("Tremolo Depth").GetValueNormalizedQ30()));
    EXPECT_EQ(p.fixed24, 0x1EA60000);
    EXPECT_EQ(p.fixed28, 0x752F0000);
    EXPECT_EQ(p.fixed32, 0x7EFF0000);
    EXPECT_EQ(p.fixed36, 0x7FFFFFFF);
    EXPECT_EQ(p.fixed56, 0x7FFD0000);
    EXPECT_EQ(p.envelopeSensitivity, 0x7FFFFFFF);
    // With Vintage chosen the LFO's own two shape selectors are off too, which leaves one selector
    // set out of five.
    EXPECT_EQ(p.lfo.mono.triangle, 0);
    EXPECT_EQ(p.lfo.mono.sine, 0);
    // Linear law at 100 %.
    EXPECT_EQ(p.wetGain, 0x7FFFFFFF);
    EXPECT_EQ(p.dryGain, 0);
}

TEST(EffectTremoloTest, WordsOfTheFormulas)
{
    EffectHost host(EffectTremolo::kType);
    // Each case gives a parameter, the value to set, the byte offset of its word and the word
    // expected. Speeds are in thousandths of a hertz, so 20000 is 20 Hz: 1789569 steps times 256
    // is 458129664. At -100 % the word is -0x7FFFFFFF, the exact mirror of +100 %, and not the
    // lowest 32-bit number.
    EffectWordCheck::ExpectWordsOfCases(host, {
                                                  {"LFO Envelope Amount", -20000, 40, -458129664},
                                                  {"LFO Envelope Amount", 20000, 40, 458129664},
                                                  {"LFO Envelope Amount", 0, 40, 0},
                                                  {"Tremolo Depth", 0, 20, 0},
                                                  {"Tremolo Depth", 100, 20, 0x7FFFFFFF},
                                                  {"Envelope Shape", -100, 48, -0x7FFFFFFF},
                                                  {"Tremolo Envelope Amount", 100, 44, 0x7FFFFFFF},
                                                  {"Envelope Sensitivity", 0, 52, 0},
                                              });
    // Modulation past the range stays within it: the depth is never negative.
    host.Set("Tremolo Depth", 10);
    ModulationTest::AddRoute(host.Child("Tremolo Depth"), EffectHost::kSource, -100);
    // In Q14 16384 is 1.0, so the route applies its whole -100 to a depth of 10; the sum of -90 is
    // held at 0.
    host.source->value = 16384;
    host.Tick();
    EXPECT_EQ(host.Word(20), 0);
}

TEST(EffectTremoloTest, WaveformSelectsFollowInTheSameTick)
{
    EffectHost host(EffectTremolo::kType);
    host.Set("LFO|Waveform", TremoloSine);
    const TremoloBlock& sine = host.TickAs<TremoloBlock>();
    EXPECT_EQ(sine.lfo.mono.sine, 0x7FFFFFFF);
    // Joining the words with OR lets one comparison with 0 cover all three.
    EXPECT_EQ(sine.vintage | sine.up | sine.down, 0);
    host.Set("LFO|Waveform", TremoloUp);
    const TremoloBlock& up = host.TickAs<TremoloBlock>();
    // The sine selector must drop in the same tick that raises Up, or two shapes would be on at
    // once.
    EXPECT_EQ(up.lfo.mono.sine, 0);
    EXPECT_EQ(up.up, 0x7FFFFFFF);
    EXPECT_EQ(up.vintage | up.down, 0);
    host.Set("LFO|Waveform", TremoloDown);
    EXPECT_EQ(host.TickAs<TremoloBlock>().down, 0x7FFFFFFF);
    host.Set("LFO|Waveform", TremoloTriangle);
    const TremoloBlock& triangle = host.TickAs<TremoloBlock>();
    EXPECT_EQ(triangle.lfo.mono.triangle, 0x7FFFFFFF);
    EXPECT_EQ(triangle.vintage | triangle.up | triangle.down, 0);
}

TEST(EffectTremoloTest, StoredWaveformNumbersAndMissingFields)
{
    EffectHost host(EffectTremolo::kType);
    TavuProtocolMessage::Effect message;
    EffectStorageUtil::StoreEffect(*host.effect, message);
    ASSERT_TRUE(message.has_tremolo_effect());
    const auto& lfo = message.tremolo_effect().effect_own_lfo().lfo_mono_params();
    EXPECT_EQ(lfo.lfo_waveform().value(), TavuProtocolMessage::EffectOwnLfo::WAVEFORM_VINTAGE);
    EXPECT_FLOAT_EQ(message.tremolo_effect().depth_percent().value(), 40.0f);

    // In thousandths of a hertz this is -12.345 Hz, the unit of the stored field; the odd digits
    // would show any rounding on the way.
    host.Set("LFO Envelope Amount", -12345);
    EffectStorageUtil::StoreEffect(*host.effect, message);
    EXPECT_FLOAT_EQ(message.tremolo_effect().envelopeamount_speed_hz().value(), -12.345f);
    EffectHost other(EffectTremolo::kType);
    EffectWordCheck::ExpectRecallStoresTheSame(other, message);

    // The stored numbers are not the list positions: 2 is the position of Vintage, yet as a stored
    // number it does not recall Vintage. A number without an entry falls back to Triangle, the
    // table's default, also when it is negative.
    for (int stored : {5, 2, 99, -1})
    {
        message.mutable_tremolo_effect()
            ->mutable_effect_own_lfo()
            ->mutable_lfo_mono_params()
            ->mutable_lfo_waveform()
            ->set_value(stored);
        EffectStorageUtil::RecallEffect(*other.effect, message);
        EXPECT_EQ(other.Child("LFO|Waveform").GetInt(), TremoloTriangle) << stored;
    }
    // The stored number 8 belongs to Down, whose position in the list is 4, so a listed number
    // still gets through after the fallbacks.
    message.mutable_tremolo_effect()
        ->mutable_effect_own_lfo()
        ->mutable_lfo_mono_params()
        ->mutable_lfo_waveform()
        ->set_value(8);
    EffectStorageUtil::RecallEffect(*other.effect, message);
    EXPECT_EQ(other.Child("LFO|Waveform").GetInt(), TremoloDown);

    TavuProtocolMessage::Effect bare;
    // Touching the mutable field makes the tremolo message present but leaves it empty.
    bare.mutable_tremolo_effect();
    EffectStorageUtil::RecallEffect(*other.effect, bare);
    // A missing depth recalls as 0 and not as the 40 a new effect starts with; the absent LFO
    // message likewise takes the waveform from Down to Triangle.
    EXPECT_EQ(other.Child("Tremolo Depth").GetInt(), 0);
    EXPECT_EQ(other.Child("LFO|Waveform").GetInt(), TremoloTriangle);
}
} // namespace EffectTremoloTestImpl
} // namespace Quorvane
