// A rotary speaker in a real insert slot, ticked by the engine's sub-rate
// thread against the DSP stand-in: the DSP finds the organ's amp and rotary
// blocks in the slot, the first one already in the switches' state.
#include "SubRate/Fx/RotarySpeaker/EffectRotarySpeaker.h"
#include "SubRate/Fx/tests/EffectEngineInsertSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace Quorvane
{
namespace EffectRotarySpeakerEngineConcurrencyTestImpl
{
using RotarySpeakerOnTheEngine = EffectEngineTest::EffectOnTheEngine;

TEST_F(RotarySpeakerOnTheEngine, TheFirstRecordCarriesTheStartingStateAndTheSlotDecodes)
{
    MakeInsert(EffectRotarySpeaker::kType);
    auto* effect = dynamic_cast<EffectRotarySpeaker*>(insert->GetEffect());
    ASSERT_NE(effect, nullptr);
    Parameter("Rotary|Speed Switch")
        .SetValue(ParameterValue(TW3Rotary::SpeedFast), Object::ChangeTypeInternal, false);
    Start();
    // One DSP tick at a time until the slot has processed the effect once;
    // each slice has ended when RunTicks returns.
    int ticks = 0;
    while (!effect->AreComponentsInitialized() && ticks < 200)
    {
        RunTicks(1);
        ++ticks;
    }
    ASSERT_TRUE(effect->AreComponentsInitialized()) << "after " << ticks << " ticks";
    EXPECT_EQ(effect->GetRotaryState().targetState, TW3Rotary::StateFast);

    TavuProtocolMessage::Effect message;
    insert->Store(message);
    const std::string objectFile = root.Path() + "/rotary.effect";
    ASSERT_TRUE(
        StorableObjectBase::WriteToFileStatic(objectFile, message, message.GetTypeName(), 1, nullptr, true));
    const std::string command =
        std::string(QUORVANE_PYTHON) +
        " '" QUORVANE_TEST_DIR "/../RotarySpeaker/tests/read_rotary_slot.py' '" +
        Platform::PhysicalMemoryWindow::FilePath(0x8E300000) + "' " +
        std::to_string(insert->GetEffectSlot()) +
        " '" QUORVANE_TEST_DIR
        "/../RotarySpeaker/tests/golden/RotarySpeaker.txt' 'fast from the first tick' '" +
        objectFile + "' '" + QUORVANE_PROTOC + "' '" QUORVANE_SCHEMA_ROOT "' '" + message.name() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    engine->StopSubRate();
}
} // namespace EffectRotarySpeakerEngineConcurrencyTestImpl
} // namespace Quorvane
