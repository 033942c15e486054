/*
 * Checks the Ensemble and Dumarel Ensemble effects through a host that sets parameters by name,
 * ticks the effect and exposes the block it wrote. Exact words are checked first, then storing and
 * recalling, including unusable floats, and last whole scenarios against golden records. The word
 * cases address the block by byte offset, so they also pin the layout that the audio side reads.
 */
#include <gtest/gtest.h>

#include "SubRate/Fx/DumarelEnsemble/EffectDumarelEnsemble.h"
#include "SubRate/Fx/Ensemble/EffectEnsemble.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectEnsembleTestImpl
{
using EffectTest::EffectHost;
using namespace EffectWordCheck;

TEST(EffectEnsembleTest, AlgorithmDefaultsAndWords)
{
    EffectHost host(EffectEnsemble::kType);
    // 48 is the block size and matches sizeof(EnsembleAudioRateParams). The first three children
    // are not in the effect's own table; the last three follow its row order.
    ExpectAlgorithmAndChildren(host, "Ensemble", Cost(23000, 10000), 48,
                               {"I/O Meters", "Enable", "Wet/Dry", "Depth", "LFO Frequency", "LFO Shimmer"});
    const auto& p = host.TickAs<EnsembleAudioRateParams>();
    // 0.25 Hz at 48 kHz is 0.25 / 48000 of a cycle per sample; times 2^32 that is 22369.6, cut to
    // 22369.
    EXPECT_EQ(p.slowRate, 22369);
    EXPECT_EQ(p.fastRate, 521957);
    EXPECT_EQ(p.fixed8, 0x3FFFFFFF);
    EXPECT_EQ(p.fixed20, static_cast<int32_t>(0xC0000000u));
    EXPECT_EQ(p.fixed36, 960);
    EXPECT_EQ(p.fixed40, 0x59970000);
    // Each case is a parameter, its value, a byte offset and the word expected there: 12 is
    // slowRate, 16 fastRate, 32 shimmer and 44 depth. The frequency is checked at both offsets
    // because one parameter feeds both words.
    ExpectWordsOfCases(host, {
                                 {"LFO Frequency", 500, 12, 44739},
                                 {"LFO Frequency", 500, 16, 1043915},
                                 {"LFO Frequency", 5, 12, 447},
                                 {"LFO Frequency", 5, 16, 10439},
                                 {"LFO Shimmer", 0, 32, 0},
                                 {"LFO Shimmer", 1, 32, 10737091},
                                 {"LFO Shimmer", 50, 32, 42304136},
                                 {"LFO Shimmer", 100, 32, 74515408},
                                 {"Depth", 50, 44, 257},
                                 {"Depth", 100, 44, 1200},
                                 {"Depth", 0, 44, 0},
                             });
    // Routed past the top: limited, never wrapped.
    host.Set("LFO Shimmer", 90);
    // 90 plus a full route of 100 would pass the top of 100, so the word has to equal that of
    // shimmer 100 in the cases above.
    ModulationTest::AddRoute(host.Child("LFO Shimmer"), EffectHost::kSource, 100);
    host.source->value = 16384;
    host.Tick();
    EXPECT_EQ(host.Word(32), 74515408);
}

TEST(EffectEnsembleTest, DumarelDepthAndFixedWords)
{
    EffectHost host(EffectDumarelEnsemble::kType);
    ExpectAlgorithmAndChildren(host, "Dumarel Ensemble", Cost(19000, 6000), 40,
                               {"I/O Meters", "Enable", "Wet/Dry", "Depth"});
    EXPECT_EQ(
        static_cast<const EffectDumarelEnsemble::Algorithm*>(host.effect->GetEffectAlgorithm())->GetRow().law,
        EffectBase::WetDryLaw::Linear);
    const auto& p = host.TickAs<DumarelEnsembleAudioRateParams>();
    EXPECT_EQ(p.depth, 153);
    EXPECT_EQ(p.fixed16, 465288);
    EXPECT_EQ(p.fixed20, 24159);
    EXPECT_EQ(p.fixed36, static_cast<int32_t>(0xAAAAAAAAu));
    // The depth word is at offset 12 here, not 44. The values fit 307 x percent / 100 with the
    // fraction dropped: 1 gives 3, and the default of 50 gives 153.
    ExpectWordsOfCases(host, {{"Depth", 0, 12, 0}, {"Depth", 1, 12, 3}, {"Depth", 100, 12, 307}});
    ModulationTest::AddRoute(host.Child("Depth"), EffectHost::kSource, 100);
    host.source->value = 16384;
    host.Tick();
    // p refers to the host's live block, so it now shows the word of the latest tick and not the
    // 153 read earlier.
    EXPECT_EQ(p.depth, 307);
}

TEST(EffectEnsembleTest, StoredForms)
{
    EffectHost host(EffectEnsemble::kType);
    host.Set("LFO Frequency", 123);
    const TavuProtocolMessage::Effect message = ExpectStoreRecallRoundTrip(host, EffectEnsemble::kType);
    // The parameter holds thousandths, the message holds hertz: 123 is stored as 0.123.
    EXPECT_FLOAT_EQ(message.ensemble_effect().lfo_speed_hz().value(), 0.123f);
    TavuProtocolMessage::EnsembleEffect bare;
    host.effect->RecallEffectMessage(bare);
    EXPECT_EQ(host.Child("LFO Frequency").GetInt(), 5) << "0 clips to 0.005 Hz";
    TavuProtocolMessage::EnsembleEffect odd;
    odd.mutable_shimmer_percent()->set_value(std::nanf(""));
    odd.mutable_depth_percent()->set_value(-1e30f);
    host.effect->RecallEffectMessage(odd);
    // NaN has no nearest valid value, so just the range is required of the result.
    EXPECT_GE(host.Child("LFO Shimmer").GetInt(), 0);
    EXPECT_LE(host.Child("LFO Shimmer").GetInt(), 100);
    // -1e30 doesn't fit in an int, so the result depends on limiting the float before it is
    // converted.
    EXPECT_EQ(host.Child("Depth").GetInt(), 0);

    EffectHost dumarel(EffectDumarelEnsemble::kType);
    dumarel.Set("Depth", 77);
    EXPECT_FLOAT_EQ(ExpectStoreRecallRoundTrip(dumarel, EffectDumarelEnsemble::kType)
                        .dumarel_ensemble_effect()
                        .depth_percent()
                        .value(),
                    77.0f);
}

TEST(EffectEnsembleTest, GoldenSlotRecords)
{
    using namespace EffectGolden;
    const std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        {"0.5 Hz, shimmer 1 %",
         [](EffectHost& h)
         {
             // The top of the frequency range together with the smallest nonzero shimmer, where
             // the offset in the shimmer formula makes up most of the word.
             h.Set("LFO Frequency", 500);
             h.Set("LFO Shimmer", 1);
         }},
        Ends("all at the top, routed down", {"Wet/Dry", "Depth", "LFO Frequency", "LFO Shimmer"}, true),
        Ends("all at the bottom, routed up", {"Wet/Dry", "Depth", "LFO Frequency", "LFO Shimmer"}, false),
        EffectGolden::Disabled(),
    };
    CompareWithGolden("Ensemble", RunScenario(EffectEnsemble::kType, steps));
    const std::vector<Step> dumarel = {
        {"defaults", [](EffectHost&) {}},
        {"Depth 1 %", [](EffectHost& h) { h.Set("Depth", 1); }},
        Ends("all at the top, routed down", {"Wet/Dry", "Depth"}, true),
        Ends("all at the bottom, routed up", {"Wet/Dry", "Depth"}, false),
        EffectGolden::Disabled(),
    };
    CompareWithGolden("DumarelEnsemble", RunScenario(EffectDumarelEnsemble::kType, dumarel));
}
} // namespace EffectEnsembleTestImpl
} // namespace Quorvane
