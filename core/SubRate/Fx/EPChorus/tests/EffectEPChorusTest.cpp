/*
 * Drives the chorus through a test host and compares block bytes, child values and the stored
 * message with fixed numbers. A test builds its own host, sets parameters by child name and lets a
 * tick write the block before reading it. The cases cover rate words, depth rounding, untouched
 * bytes, storage and golden records.
 */
#include <gtest/gtest.h>

#include "SubRate/Fx/EPChorus/EffectEPChorus.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

#include <cstring>

namespace Quorvane
{
namespace EffectEPChorusTestImpl
{
using EffectTest::EffectHost;
using namespace EffectWordCheck;

int16_t DepthOf(const EffectHost& host)
{
    // Copied out because the block is raw bytes: reading through a cast pointer would depend on
    // alignment and aliasing. The header pins offset 12 with a static_assert.
    int16_t depth;
    std::memcpy(&depth, host.record.block + 12, sizeof depth);
    return depth;
}

TEST(EffectEPChorusTest, AlgorithmChildrenAndSpeed)
{
    EffectHost host(EffectEPChorus::kType);
    ExpectAlgorithmAndChildren(host, "EP Chorus", Cost(10000, 10000), 16,
                               {"I/O Meters", "Enable", "Wet/Dry", "Speed", "Depth"});
    EXPECT_EQ(static_cast<const EffectEPChorus::Algorithm*>(host.effect->GetEffectAlgorithm())->GetRow().law,
              EffectBase::WetDryLaw::ConstantPower);
    EXPECT_EQ(host.Child("Wet/Dry").GetInt(), 50);
    EXPECT_EQ(host.Child("Wet/Dry").GetParameterDescriptor()->GetMinValue(), 0);
    EXPECT_EQ(host.Child("Speed").GetInt(), 1960);
    EXPECT_EQ(host.Child("Depth").GetInt(), 55);
    EXPECT_STREQ(host.Child("Speed").GetParameterDescriptor()->GetName(), "EP Effect LFO Frequency");
    // The word is the speed in hertz times 2^32 / 48000, truncated: 1960 means 1.96 Hz, giving
    // 175377.8 and so 175377.
    ExpectWordsOfCases(host,
                       {{"Speed", 1960, 8, 175377}, {"Speed", 100, 8, 8947}, {"Speed", 10000, 8, 894784}});
}

TEST(EffectEPChorusTest, TheDepthIsAHalfwordOfItsOwn)
{
    EffectHost host(EffectEPChorus::kType);
    const struct
    {
        // 50 percent is 8192 in Q14 and doubles to 16384; 100 percent would double to 32768, one
        // more than a halfword holds.
        int percent;
        int16_t halfword;
    } cases[] = {{100, 0x7FFF}, {50, 16384}, {0, 0}};
    for (const auto& c : cases)
    {
        host.Set("Depth", c.percent);
        host.Tick();
        EXPECT_EQ(DepthOf(host), c.halfword) << c.percent;
    }
    EXPECT_EQ(EffectEPChorus::DepthHalfword(1 << 30), 0x7FFF) << "saturated, never 0x8000";
    EXPECT_EQ(EffectEPChorus::DepthHalfword(1 << 29), 16384);
    // One Q14 step is 0x10000 here, so 0x7FFF is just under half a step, while 0x8000 is exactly
    // half, rounds up to 1 and doubles to 2.
    EXPECT_EQ(EffectEPChorus::DepthHalfword(0x7FFF), 0) << "rounded to Q14 first";
    EXPECT_EQ(EffectEPChorus::DepthHalfword(0x8000), 2);
    EXPECT_EQ(EffectEPChorus::DepthHalfword(-(1 << 30)), INT16_MIN);

    host.Set("Depth", 100);
    // Bytes 14 and 15 must still hold the poison, which a 32-bit write of the depth would have
    // destroyed.
    const std::vector<int> written = BytesWrittenOverPoison(host);
    ExpectWrittenWithin(written, ByteRange(0, 13));
    EXPECT_EQ(host.record.block[14], 0xA5);
    EXPECT_EQ(host.record.block[15], 0xA5);
    EXPECT_EQ(DepthOf(host), 0x7FFF);
}

TEST(EffectEPChorusTest, StoredFormAndAbsentFields)
{
    EffectHost host(EffectEPChorus::kType);
    host.Set("Speed", 2500);
    host.Set("Depth", 80);
    const TavuProtocolMessage::Effect message = ExpectStoreRecallRoundTrip(host, EffectEPChorus::kType);
    ASSERT_TRUE(message.has_ep_chorus_effect());
    EXPECT_EQ(TavuProtocolMessage::Effect::descriptor()->FindFieldByName("ep_chorus_effect")->number(), 26);
    EXPECT_FLOAT_EQ(message.ep_chorus_effect().speed_hz().value(), 2.5f);
    EXPECT_FLOAT_EQ(message.ep_chorus_effect().depth_percent().value(), 80.0f);
    TavuProtocolMessage::Effect bare;
    // Has the common part but no speed or depth: absent fields read as zero, not as the defaults
    // 1960 and 55.
    bare.mutable_ep_chorus_effect()->mutable_common();
    EffectStorageUtil::RecallEffect(*host.effect, bare);
    EXPECT_EQ(host.Child("Speed").GetInt(), 100) << "0 Hz clips to 0.1 Hz";
    EXPECT_EQ(host.Child("Depth").GetInt(), 0);
}

TEST(EffectEPChorusTest, GoldenSlotRecords)
{
    using namespace EffectGolden;
    const std::vector<const char*> all = {"Wet/Dry", "Speed", "Depth"};
    const std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        {"Depth 100, Speed 10 Hz",
         [](EffectHost& h)
         {
             h.Set("Depth", 100);
             h.Set("Speed", 10000);
         }},
        Ends("all at the top, routed down", all, true),
        Ends("all at the bottom, routed up", all, false),
        Disabled(),
    };
    CompareWithGolden("EPChorus", RunScenario(EffectEPChorus::kType, steps));
}
} // namespace EffectEPChorusTestImpl
} // namespace Quorvane
