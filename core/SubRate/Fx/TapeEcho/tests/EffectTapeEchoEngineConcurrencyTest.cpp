// A tape echo in a real insert slot, ticked by the engine's sub-rate thread
// against the DSP stand-in while its tempo is changed from outside.
#include "SubRate/Fx/TapeEcho/EffectTapeEcho.h"
#include "SubRate/Fx/tests/EffectEngineInsertSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace Quorvane
{
namespace EffectTapeEchoEngineConcurrencyTestImpl
{
struct TimeOverChanges : Object::Listener
{
    void ObjectValueChanged(Object*) override { count.fetch_add(1); }
    std::atomic<int> count{0};
};

using TapeEchoOnTheEngine = EffectEngineTest::EffectOnTheEngine;

TEST_F(TapeEchoOnTheEngine, TheIndicatorFollowsTheTempoAcrossTheLimitOnceEachWay)
{
    MakeInsert(EffectTapeEcho::kType);
    ParameterBase& bpm = Parameter("Tap1 BPM");
    ParameterBase& timeOver = Parameter("Tap1 Time Over");
    Parameter("Tap1 Sync").SetValue(ParameterValue(2), Object::ChangeTypeInternal, false);
    bpm.SetValue(ParameterValue(12000), Object::ChangeTypeInternal, false);
    TimeOverChanges changes;
    timeOver.AddListener(&changes);
    Start();

    RunTicks(400);
    EXPECT_EQ(changes.count.load(), 0);
    // 3 s at 40.00 BPM is beyond the line.
    bpm.SetValue(ParameterValue(4000), Object::ChangeTypeInternal, false);
    RunTicks(300);
    EXPECT_EQ(timeOver.GetValue().GetInt32(), 1);
    ExpectTheDspReads("TapeEcho", "BPM 40.00", "tape_echo_effect");
    bpm.SetValue(ParameterValue(12000), Object::ChangeTypeInternal, false);
    RunTicks(300);
    EXPECT_EQ(timeOver.GetValue().GetInt32(), 0);
    EXPECT_EQ(changes.count.load(), 2);
    engine->StopSubRate();
    timeOver.RemoveListener(&changes);

    // The stored slot holds the echo in its own field with its main tap.
    TavuProtocolMessage::Effect message;
    insert->Store(message);
    EXPECT_EQ(TavuProtocolMessage::Effect::descriptor()->FindFieldByName("tape_echo_effect")->number(), 65);
    ASSERT_TRUE(message.tape_echo_effect().has_tap_1_delay());
    EXPECT_FLOAT_EQ(message.tape_echo_effect().tap_1_delay().bpm().value(), 120.0f);
    EXPECT_NE(EffectWordCheck::DecodeStoredEffect(*insert->GetEffect()).find("tap_1_delay {"),
              std::string::npos);
}
} // namespace EffectTapeEchoEngineConcurrencyTestImpl
} // namespace Quorvane
