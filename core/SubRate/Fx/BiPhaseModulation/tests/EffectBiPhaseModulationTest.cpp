/*
 * Checks the effect through a host that is created by algorithm type, sets parameters by name and
 * ticks the effect to fill the block. The cases cover child order and defaults, block words at the
 * parameters' ends, the stored message, and a comparison of scenario records with golden data.
 */
#include <gtest/gtest.h>

#include "SubRate/Fx/BiPhaseModulation/EffectBiPhaseModulation.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectBiPhaseModulationTestImpl
{
using EffectTest::EffectHost;
using namespace EffectWordCheck;

TEST(EffectBiPhaseModulationTest, AlgorithmChildrenAndDefaults)
{
    EffectHost host(EffectBiPhaseModulation::kType);
    ExpectAlgorithmAndChildren(host, "Bi-Phase Modulation", Cost(17000, 10000), 108,
                               {"I/O Meters", "Enable", "Wet/Dry", "Delay L", "Delay R", "LFO 1 Depth",
                                "LFO 2 Depth", "Invert LFO 1/2 Phase", "LFO 1", "LFO 2", "Feedback",
                                "High Damping"});
    EXPECT_EQ(host.Child("Wet/Dry").GetInt(), -30);
    EXPECT_EQ(host.Child("LFO 2|Frequency").GetInt(), 8000);
    EXPECT_EQ(host.Child("LFO 2|Waveform").ValueToString(false), "Sine");
    const auto& p = host.TickAs<BiPhaseModulationAudioRateParams>();
    // The default 10 is 1 ms, or 48 samples at 48 kHz; with the fixed extra sample that is 49 x
    // 65536.
    EXPECT_EQ(p.delayLeft, 3211264);
    EXPECT_EQ(p.delayRight, 3211264);
    EXPECT_EQ(p.inPhase, 0);
    EXPECT_EQ(p.invertedPhase, 0x7FFFFFFF);
    EXPECT_EQ(p.fixed8, 0x7FFFFFFF);
    EXPECT_EQ(p.lfo2.sine, 0x7FFFFFFF);
}

TEST(EffectBiPhaseModulationTest, WordsAtTheirEnds)
{
    EffectHost host(EffectBiPhaseModulation::kType);
    // Each case is name, value, byte offset and expected word. Delay 500 is 0.05 s, so 1 + 2400 =
    // 2401 samples, times 65536. Feedback is symmetric: -100 gives -0x7FFFFFFF, not the lowest
    // int32.
    ExpectWordsOfCases(host, {
                                 {"Delay L", 0, 20, 65536},
                                 {"Delay R", 500, 24, 157351936},
                                 {"Feedback", -100, 40, -0x7FFFFFFF},
                                 {"Feedback", 100, 40, 0x7FFFFFFF},
                                 {"High Damping", 100, 36, 0x7FFFFFFF},
                                 {"LFO 1 Depth", 0, 28, 0},
                                 {"Invert LFO 1/2 Phase", 0, 12, 0x7FFFFFFF},
                                 {"Invert LFO 1/2 Phase", 0, 16, 0},
                             });
    // The constant holds on every tick, whatever the block held before.
    std::memset(host.record.block, 0x5A, sizeof host.record.block);
    // No parameter row writes the word at byte 8, so once the block is filled with 0x5A the
    // expected value has to come from Initialize, which runs on each tick.
    for (int tick = 0; tick < 3; ++tick)
    {
        host.Tick();
        EXPECT_EQ(host.Word(8), 0x7FFFFFFF);
    }
    ExpectWrittenWithin(BytesWrittenOverPoison(host), ByteRange(0, 107));
}

TEST(EffectBiPhaseModulationTest, StoredForm)
{
    EffectHost host(EffectBiPhaseModulation::kType);
    host.Set("Delay L", 123);
    host.Set("LFO 2|Frequency", 3000);
    const TavuProtocolMessage::Effect message =
        ExpectStoreRecallRoundTrip(host, EffectBiPhaseModulation::kType);
    const auto& stored = message.bi_phase_modulation_effect();
    // 123 steps of 0.1 ms are stored as seconds.
    EXPECT_FLOAT_EQ(stored.delay_time_left_sec().value(), 0.0123f);
    EXPECT_TRUE(stored.phase_invert().value());
    EXPECT_TRUE(stored.has_effect_own_lfo_2());
    TavuProtocolMessage::BiPhaseModulationEffect bare;
    host.effect->RecallEffectMessage(bare);
    // Fields missing from the message recall as 0, not as the constructor's defaults, which are 10
    // for this delay and -60 for the feedback.
    EXPECT_EQ(host.Child("Delay L").GetInt(), 0);
    EXPECT_EQ(host.Child("Feedback").GetInt(), 0);
    host.Set("Enable", 1);
    host.Tick();
    // Byte 12 is inPhase: the missing switch reads as false, though the constructor's default is
    // inverted.
    EXPECT_EQ(host.Word(12), 0x7FFFFFFF) << "absent: not inverted";
}

TEST(EffectBiPhaseModulationTest, GoldenSlotRecords)
{
    using namespace EffectGolden;
    // The phase switch and the LFO parameters are not in this list; separate steps set them.
    const std::vector<const char*> all = {"Wet/Dry",     "Delay L",  "Delay R",     "LFO 1 Depth",
                                          "LFO 2 Depth", "Feedback", "High Damping"};
    const std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        {"in phase", [](EffectHost& h) { h.Set("Invert LFO 1/2 Phase", 0); }},
        {"LFO 2 Triangle at 0.5 Hz",
         [](EffectHost& h)
         {
             h.Set("LFO 2|Waveform", 0);
             h.Set("LFO 2|Frequency", 500);
         }},
        Ends("all at the top, routed down", all, true),
        Ends("all at the bottom, routed up", all, false),
    };
    CompareWithGolden("BiPhaseModulation",
                      RunScenario(EffectBiPhaseModulation::kType, With(steps, LfoSteps(false, "LFO 1"))));
}

} // namespace EffectBiPhaseModulationTestImpl
} // namespace Quorvane
