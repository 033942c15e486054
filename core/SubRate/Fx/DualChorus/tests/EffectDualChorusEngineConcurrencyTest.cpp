// A dual chorus in a real insert slot, ticked by the engine's sub-rate
// thread against the DSP stand-in while its switches change from outside.
#include "SubRate/Fx/DualChorus/EffectDualChorus.h"
#include "SubRate/Fx/tests/EffectEngineInsertSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorvane
{
namespace EffectDualChorusEngineConcurrencyTestImpl
{
using DualChorusOnTheEngine = EffectEngineTest::EffectOnTheEngine;

TEST_F(DualChorusOnTheEngine, TheDspReadsTheGoldenWordsAndTheStoredSlotDecodes)
{
    MakeInsert(EffectDualChorus::kType);
    Start();
    RunTicks(40);
    ExpectTheDspReads("DualChorus", "defaults", "dual_chorus_effect");

    // Locked and in series from outside, then back: the DSP sees the
    // defaults again.
    Parameter("LFO 1/2 Phase Lock").SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    Parameter("Routing").SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    RunTicks(40);
    EXPECT_FALSE(Parameter("LFO 2|Frequency").IsEnabled());
    EXPECT_FALSE(Parameter("Output Mode").IsEnabled());
    Parameter("LFO 1/2 Phase Lock").SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
    Parameter("Routing").SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
    RunTicks(40);
    ExpectTheDspReads("DualChorus", "defaults", "dual_chorus_effect");
    engine->StopSubRate();

    TavuProtocolMessage::Effect message;
    insert->Store(message);
    EXPECT_EQ(TavuProtocolMessage::Effect::descriptor()->FindFieldByName("dual_chorus_effect")->number(), 88);
    ASSERT_TRUE(message.has_dual_chorus_effect());
    EXPECT_TRUE(message.dual_chorus_effect().has_effect_own_lfo1());
    EXPECT_TRUE(message.dual_chorus_effect().has_effect_own_lfo2());
    const std::string text = EffectWordCheck::DecodeStoredEffect(*insert->GetEffect());
    EXPECT_NE(text.find("effect_own_lfo1 {"), std::string::npos) << text;
    EXPECT_NE(text.find("effect_own_lfo2 {"), std::string::npos) << text;
}
} // namespace EffectDualChorusEngineConcurrencyTestImpl
} // namespace Quorvane
