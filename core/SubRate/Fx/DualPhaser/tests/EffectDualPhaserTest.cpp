/*
 * Checks the dual phaser by driving it through a host: a test sets parameters by name, ticks once,
 * then reads the block the effect has written. The block reference taken from the first tick is
 * read again after later ticks, so expectations describe the latest tick. Enable states, by
 * contrast, are checked straight after a setting changes. The remaining tests cover the stored
 * message form and a comparison with golden records.
 */
#include <gtest/gtest.h>

#include "SubRate/Fx/DualEffectRouting.h"
#include "SubRate/Fx/DualPhaser/EffectDualPhaser.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectDualPhaserTestImpl
{
using EffectTest::EffectHost;
using namespace EffectWordCheck;

// Pins the child list in order, the cost and the 120-byte block size, then the words that the
// defaults produce.
TEST(EffectDualPhaserTest, AlgorithmChildrenAndDefaults)
{
    EffectHost host(EffectDualPhaser::kType);
    ExpectAlgorithmAndChildren(host, "Dual Phaser", Cost(20000, 10000), 120,
                               {"I/O Meters", "Enable", "Wet/Dry", "Routing", "Phaser 1 Manual",
                                "Phaser 1 Depth", "Phaser 1 Resonance", "Phaser 2 Manual", "Phaser 2 Depth",
                                "Phaser 2 Resonance", "LFO 1/2 Phase Lock", "Phase Offset", "LFO 1", "LFO 2",
                                "Output Mode", "Phaser 1 Output Level", "Phaser 2 Output Level"});
    const DualPhaserAudioRateParams& p = host.TickAs<DualPhaserAudioRateParams>();
    // The default is parallel and mono, so each phaser feeds both outputs at one half, which is
    // 0x40000000 in Q31.
    for (int32_t gain : {p.oneToFirst, p.oneToSecond, p.twoToFirst, p.twoToSecond})
        EXPECT_EQ(gain, 0x40000000);
    EXPECT_EQ(p.parallel, 0x7FFFFFFF);
    EXPECT_EQ(p.serial, 0);
    EXPECT_EQ(p.locked, 0);
    EXPECT_EQ(p.freeRunning, 0x7FFFFFFF);
    EXPECT_EQ(p.outputMode, 0);
    EXPECT_EQ(p.fixed28, static_cast<int32_t>(0x92000000u));
    EXPECT_EQ(p.fixed32, static_cast<int32_t>(0x92000000u));
    EXPECT_EQ(p.phaseOffset, 0);
    // The LFO's own rate word must arrive in the block unchanged.
    EXPECT_EQ(p.lfo1.rate, static_cast<EffectDualPhaser&>(*host.effect).GetLfo1().GetRateWord());
    EXPECT_EQ(p.lfo2.individual, 0x7FFFFFFF);
    EXPECT_EQ(p.manual1, FloatToQ31(0.1f));
    // The block holds one minus the depth, so 0.6 here means a default depth of 40 %.
    EXPECT_EQ(p.invertedDepth2, FloatToQ31(0.6f));
    EXPECT_TRUE(host.Child("Output Mode").IsEnabled());
    // The offset has a meaning only while LFO 2 follows LFO 1, so it starts disabled and LFO 2
    // keeps its own frequency control.
    EXPECT_FALSE(host.Child("Phase Offset").IsEnabled());
    EXPECT_TRUE(host.Child("LFO 2|Frequency").IsEnabled());
}

// The steps build on each other: the level lowered in stereo stays lowered through the change to
// series and back.
TEST(EffectDualPhaserTest, RoutingOutputModeAndLevels)
{
    EffectHost host(EffectDualPhaser::kType);
    const auto& p = host.TickAs<DualPhaserAudioRateParams>();
    // In stereo the crossed gains drop to 0 and each phaser goes to its own output at full scale
    // instead of one half.
    host.Set("Output Mode", 1);
    host.Tick();
    EXPECT_EQ(p.oneToFirst, 0x7FFFFFFF);
    EXPECT_EQ(p.oneToSecond, 0);
    EXPECT_EQ(p.twoToFirst, 0);
    EXPECT_EQ(p.twoToSecond, 0x7FFFFFFF);
    EXPECT_EQ(p.outputMode, 1);
    // -850 is treated as silence: the gain becomes exactly 0, not merely a small number.
    host.Set("Phaser 2 Output Level", -850);
    host.Tick();
    EXPECT_EQ(p.twoToSecond, 0);
    // In series, phaser 2 ends the chain and alone feeds both outputs. Its level is still -850,
    // yet both gains are full scale, which proves that the level settings are ignored here.
    host.Set("Routing", 1);
    host.Tick();
    EXPECT_EQ(p.oneToFirst, 0);
    EXPECT_EQ(p.oneToSecond, 0);
    EXPECT_EQ(p.twoToFirst, 0x7FFFFFFF);
    EXPECT_EQ(p.twoToSecond, 0x7FFFFFFF);
    EXPECT_EQ(p.outputMode, 1) << "still reported in series";
    EXPECT_EQ(p.parallel, 0);
    EXPECT_EQ(p.serial, 0x7FFFFFFF);
    for (const char* name : {"Output Mode", "Phaser 1 Output Level", "Phaser 2 Output Level"})
        EXPECT_FALSE(host.Child(name).IsEnabled()) << name;
    // Checked without a tick, because the enable state must follow the routing change itself.
    host.Set("Routing", 0);
    EXPECT_TRUE(host.Child("Output Mode").IsEnabled());
    // Back in parallel mono the retained -850 counts again, so phaser 2 contributes 0 while phaser
    // 1 returns to one half.
    host.Set("Output Mode", 0);
    host.Tick();
    EXPECT_EQ(p.twoToFirst, 0);
    EXPECT_EQ(p.oneToFirst, 0x40000000);
}

// Locking swaps which controls are usable: the offset becomes active and LFO 2's frequency
// inactive. Unlocking reverses both.
TEST(EffectDualPhaserTest, PhaseLockAndTheWrappedOffset)
{
    EffectHost host(EffectDualPhaser::kType);
    host.Set("LFO 1/2 Phase Lock", 1);
    EXPECT_TRUE(host.Child("Phase Offset").IsEnabled());
    EXPECT_FALSE(host.Child("LFO 2|Frequency").IsEnabled());
    host.Tick();
    // Bytes 44 and 48 are the locked and freeRunning selectors.
    EXPECT_EQ(host.Word(44), 0x7FFFFFFF);
    EXPECT_EQ(host.Word(48), 0);
    // Each case gives the parameter, its value, the byte offset and the expected word. A half turn
    // is 2^31, so 90 degrees negated is -2^30, or 0xC0000000. Both 180 and -180 meet at
    // 0x80000000, since +2^31 does not fit in an int32_t and wraps to the same phase.
    ExpectWordsOfCases(host, {{"Phase Offset", 180, 8, static_cast<int32_t>(0x80000000u)},
                              {"Phase Offset", -180, 8, static_cast<int32_t>(0x80000000u)},
                              {"Phase Offset", 90, 8, static_cast<int32_t>(0xC0000000u)},
                              {"Phase Offset", -90, 8, 0x40000000},
                              {"Phase Offset", 0, 8, 0}});
    host.Set("LFO 1/2 Phase Lock", 0);
    EXPECT_FALSE(host.Child("Phase Offset").IsEnabled());
    EXPECT_TRUE(host.Child("LFO 2|Frequency").IsEnabled());
    // Calls the helper at the two ends directly: opposite inputs must give the same wrapped word.
    EXPECT_EQ(DualEffectRouting::NegatedPhaseOffsetWord(1 << 30), INT32_MIN);
    EXPECT_EQ(DualEffectRouting::NegatedPhaseOffsetWord(-(1 << 30)), INT32_MIN);
}

// Covers the limits of the modulated words first, then the message form, including a damaged
// message.
TEST(EffectDualPhaserTest, EndsAndStoredForm)
{
    EffectHost host(EffectDualPhaser::kType);
    const auto& p = host.TickAs<DualPhaserAudioRateParams>();
    for (const char* name : {"Phaser 1 Manual", "Phaser 1 Depth", "Phaser 1 Resonance"})
    {
        host.Set(name, 95);
        ModulationTest::AddRoute(host.Child(name), EffectHost::kSource, 100);
    }
    // 16384 is 1.0 in Q14, so a route of 100 pushes the settings of 95 past their top. The words
    // must stop at full scale, or at 0 for the inverted depth, rather than wrap.
    host.source->value = 16384;
    host.Tick();
    EXPECT_EQ(p.manual1, 0x7FFFFFFF);
    EXPECT_EQ(p.resonance1, 0x7FFFFFFF);
    EXPECT_EQ(p.invertedDepth1, 0);
    // The opposite end: a depth of 0 pushed further down must stay at no depth.
    host.Set("Phaser 1 Depth", 0);
    host.source->value = -16384;
    host.Tick();
    EXPECT_EQ(p.invertedDepth1, 0x7FFFFFFF);

    host.Set("Routing", 1);
    host.Set("LFO 1/2 Phase Lock", 1);
    const TavuProtocolMessage::Effect message = ExpectStoreRecallRoundTrip(host, EffectDualPhaser::kType);
    const auto& stored = message.dual_phaser_effect();
    EXPECT_EQ(stored.mode().value(), 1);
    EXPECT_EQ(stored.lfo12_phase_lock().value(), 1);
    EXPECT_FLOAT_EQ(stored.process1().manual_percent().value(), 95.0f);
    EXPECT_TRUE(stored.has_effect_own_lfo2());

    // Numbers outside the lists recall index 0; absent fields recall 0.
    TavuProtocolMessage::DualPhaserEffect odd = stored;
    odd.mutable_mode()->set_value(5);
    odd.mutable_output_mode()->set_value(-3);
    odd.clear_process2();
    ASSERT_TRUE(host.effect->RecallEffectMessage(odd));
    EXPECT_EQ(host.Child("Routing").GetInt(), 0);
    EXPECT_EQ(host.Child("Output Mode").GetInt(), 0);
    EXPECT_EQ(host.Child("Phaser 2 Manual").GetInt(), 0);
    EXPECT_EQ(host.Child("Phaser 2 Output Level").GetInt(), 0);
    // Series routing had disabled this control. Recalling the invalid routing as index 0 must
    // therefore also refresh the enable state.
    EXPECT_TRUE(host.Child("Output Mode").IsEnabled());
}

// Runs scripted steps for both phasers and LFO 1 and compares the resulting records with the
// stored set, so an intended change to a word also needs new golden data.
TEST(EffectDualPhaserTest, GoldenSlotRecords)
{
    using namespace EffectGolden;
    CompareWithGolden("DualPhaser",
                      RunScenario(EffectDualPhaser::kType,
                                  With(DualUnitSteps("Phaser", "Resonance"), LfoSteps(false, "LFO 1"))));
}

} // namespace EffectDualPhaserTestImpl
} // namespace Quorvane
