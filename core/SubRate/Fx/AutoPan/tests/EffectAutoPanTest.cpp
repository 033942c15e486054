/*
 * Checks the auto-pan effect through a test host: its children and defaults, the depth word over
 * several settings, and what is stored and recalled. The block is read anew after a tick, because
 * a setting reaches its word just when the effect is processed.
 */
#include <gtest/gtest.h>

#include "SubRate/Fx/AutoPan/EffectAutoPan.h"
#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/EffectStorageUtil.h"
#include "SubRate/Fx/tests/EffectTestHost.h"

namespace Quorvane
{
namespace EffectAutoPanTestImpl
{
using EffectTest::EffectHost;
using AutoPanBlock = AutoPanAudioRateParams;

TEST(EffectAutoPanTest, AlgorithmChildrenAndBlock)
{
    EffectHost host(EffectAutoPan::kType);
    const EffectAlgorithmBase* algorithm = host.effect->GetEffectAlgorithm();
    EXPECT_STREQ(algorithm->GetEffectAlgorithmName(), "Auto-Pan");
    EXPECT_EQ(algorithm->GetEffectAlgorithmCost(), Cost(5000, 3500));
    EXPECT_EQ(algorithm->GetEffectAlgorithmSpecificAudioRateParamsSize(), 56u);
    const char* const names[] = {"I/O Meters", "Enable", "Wet/Dry", "Depth", "LFO"};
    // Asserted, not merely expected, because the loop indexes the children up to this count.
    ASSERT_EQ(host.effect->GetNumChildObjects(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(host.effect->GetMutableChildObject(i)->GetName(), names[i]) << i;
    EXPECT_EQ(host.Child("Depth").GetInt(), 100);
    EXPECT_EQ(host.Child("LFO|Waveform").ValueToString(false), "Sine");
    EXPECT_EQ(host.Child("LFO|Phase R").GetInt(), 90);
    EXPECT_EQ(host.Child("LFO|Frequency").GetInt(), 1000);

    for (int depth : {100, 0, 37})
    {
        host.Set("Depth", depth);
        const AutoPanBlock& p = host.TickAs<AutoPanBlock>();
        EXPECT_EQ(p.fixed12, 0x7FFFFFFF) << depth;
        // The word is the Q30 setting turned into Q31; the checks after the loop pin both ends, 0
        // and 0x7FFFFFFF.
        EXPECT_EQ(p.depth, Q30ToQ31(host.Child("Depth").GetValueNormalizedQ30())) << depth;
        EXPECT_EQ(p.lfo.mono.sine, 0x7FFFFFFF);
        EXPECT_EQ(p.lfo.mono.base.individual, 0x7FFFFFFF);
    }
    host.Set("Depth", 0);
    EXPECT_EQ(host.TickAs<AutoPanBlock>().depth, 0);
    host.Set("Depth", 100);
    EXPECT_EQ(host.TickAs<AutoPanBlock>().depth, 0x7FFFFFFF);
    // The route takes away 100 percent at full scale, 16384, from a setting of 5, so the sum is
    // far below zero and has to stop at 0.
    ModulationTest::AddRoute(host.Child("Depth"), EffectHost::kSource, -100);
    host.Set("Depth", 5);
    host.source->value = 16384;
    EXPECT_EQ(host.TickAs<AutoPanBlock>().depth, 0) << "never negative";
}

TEST(EffectAutoPanTest, StoredForm)
{
    EffectHost host(EffectAutoPan::kType);
    host.Set("Depth", 64);
    TavuProtocolMessage::Effect message;
    EffectStorageUtil::StoreEffect(*host.effect, message);
    ASSERT_TRUE(message.has_auto_pan_effect());
    EXPECT_FLOAT_EQ(message.auto_pan_effect().depth_percent().value(), 64.0f);
    EXPECT_TRUE(message.auto_pan_effect().has_effect_own_lfo());
    // The empty effect message selects the type but has no depth field, which recalls as 0 and not
    // as the default of 100.
    TavuProtocolMessage::Effect bare;
    bare.mutable_auto_pan_effect();
    EffectStorageUtil::RecallEffect(*host.effect, bare);
    EXPECT_EQ(host.Child("Depth").GetInt(), 0);
}
} // namespace EffectAutoPanTestImpl
} // namespace Quorvane
