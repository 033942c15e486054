/*
 * Pins down the small phaser from three sides: the words and bytes it writes, its stored form, and
 * recorded slot output. Each test builds its own EffectHost, so no setting or route carries over
 * from one to the next. Speed counts thousandths of a hertz here.
 */
#include <gtest/gtest.h>

#include "SubRate/Fx/SmallPhase/EffectSmallPhase.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectSmallPhaseTestImpl
{
using EffectTest::EffectHost;
using namespace EffectWordCheck;

TEST(EffectSmallPhaseTest, AlgorithmChildrenRateAndLaw)
{
    EffectHost host(EffectSmallPhase::kType);
    ExpectAlgorithmAndChildren(host, "Small Phase", Cost(6500, 8000), 16,
                               {"I/O Meters", "Enable", "Wet/Dry", "Speed", "Color"});
    EXPECT_EQ(
        static_cast<const EffectSmallPhase::Algorithm*>(host.effect->GetEffectAlgorithm())->GetRow().law,
        EffectBase::WetDryLaw::Linear);
    EXPECT_EQ(host.Child("Speed").GetInt(), 560);
    EXPECT_EQ(host.Child("Wet/Dry").GetInt(), 100);
    // The rate word is a 32-bit phase step per sample at 48000 Hz, truncated: 0.56 Hz gives 0.56 x
    // 2^32 / 48000 = 50107.9, so 50107.
    ExpectWordsOfCases(host,
                       {{"Speed", 560, 8, 50107}, {"Speed", 10000, 8, 894784}, {"Speed", 100, 8, 8947}});
    host.Tick();
    EXPECT_EQ(host.Word(0), 0x7FFFFFFF);
    EXPECT_EQ(host.Word(4), 0);
}

TEST(EffectSmallPhaseTest, AModulatedColourRoundsAndOnlyItsByteIsWritten)
{
    EffectHost host(EffectSmallPhase::kType);
    EXPECT_EQ(host.Tick()[12], 0);
    // Modulation is limited to the switch's range first, so a route down
    // from off stays off.
    ModulationTest::AddRoute(host.Parameter("Color"), EffectHost::kSource, 1);
    // Full scale of the source is 16384, and the route's amount is 1, the switch's whole range. So
    // 8192 adds exactly one half and rounds up to on, while 8191 falls just short and stays off.
    const struct
    {
        int source;
        uint8_t flag;
    } cases[] = {{8192, 1}, {8191, 0}, {16384, 1}, {0, 0}, {-8191, 0}, {-16384, 0}};
    for (const auto& c : cases)
    {
        host.source->value = c.source;
        EXPECT_EQ(host.Tick()[12], c.flag) << c.source;
    }
    host.source->value = 16384;
    const std::vector<int> written = BytesWrittenOverPoison(host);
    // Bytes 13 to 15 share the colour's word and must keep the poison, so a store of the whole
    // word would fail here.
    ExpectWrittenWithin(written, ByteRange(0, 12));
    EXPECT_EQ(host.record.block[12], 1);
}

TEST(EffectSmallPhaseTest, StoredFormAndAbsentFields)
{
    EffectHost host(EffectSmallPhase::kType);
    host.Set("Speed", 2500);
    host.Set("Color", 1);
    const TavuProtocolMessage::Effect message = ExpectStoreRecallRoundTrip(host, EffectSmallPhase::kType);
    ASSERT_TRUE(message.has_small_phase_effect());
    EXPECT_FLOAT_EQ(message.small_phase_effect().speed_hz().value(), 2.5f);
    EXPECT_TRUE(message.small_phase_effect().color().value());
    // An empty submessage: its absent fields read as 0 and replace the settings made above, so
    // Speed ends at its lower limit and not at its default of 560.
    TavuProtocolMessage::Effect bare;
    bare.mutable_small_phase_effect();
    EffectStorageUtil::RecallEffect(*host.effect, bare);
    EXPECT_EQ(host.Child("Speed").GetInt(), 100) << "0 Hz clips to 0.1 Hz";
    EXPECT_EQ(host.Parameter("Color").GetInt(), 0);
}

TEST(EffectSmallPhaseTest, GoldenSlotRecords)
{
    using namespace EffectGolden;
    // Color is not in this list; the steps below set and route it themselves.
    const std::vector<const char*> all = {"Wet/Dry", "Speed"};
    const std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        {"Color on, Speed 10 Hz",
         [](EffectHost& h)
         {
             h.Set("Color", 1);
             h.Set("Speed", 10000);
         }},
        {"Color off, routed up from a source at one half",
         [](EffectHost& h)
         {
             h.Set("Color", 0);
             ModulationTest::AddRoute(h.Parameter("Color"), EffectHost::kSource, 1);
             // One half is the smallest source value that turns the switch on, so this step
             // records the rounding edge.
             h.source->value = 8192;
         }},
        Ends("all at the top, routed down", all, true),
        Ends("all at the bottom, routed up", all, false),
        EffectGolden::Disabled(),
    };
    CompareWithGolden("SmallPhase", RunScenario(EffectSmallPhase::kType, steps));
}

} // namespace EffectSmallPhaseTestImpl
} // namespace Quorvane
