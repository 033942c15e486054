// A sub-oscillator in a real insert slot, ticked by the engine's sub-rate
// thread against the DSP stand-in, following the notes of its slot's
// channel.
#include "SubRate/Fx/SubOscillator/EffectSubOscillator.h"
#include "SubRate/Fx/tests/EffectEngineInsertSupport.h"
#include "SubRate/Modulation/tests/ModulationTestSupport.h"

#include <gtest/gtest.h>

namespace Quorvane
{
namespace EffectSubOscillatorEngineConcurrencyTestImpl
{
using SubOscillatorOnTheEngine = EffectEngineTest::EffectOnTheEngine;

TEST_F(SubOscillatorOnTheEngine, EachNoteOfTheChannelReachesTheDsp)
{
    MakeInsert(EffectSubOscillator::kType);
    // The channel changes only while the engine waits for the DSP's next tick.
    ModulationTest::ChannelData channel;
    insertSteps->SetModulationData(&channel);
    Start();
    const struct
    {
        int note;
        const char* label;
    } notes[] = {{0, "Note 0"}, {60, "Note 60"}, {69, "Note 69"}, {127, "Note 127"}};
    for (const auto& n : notes)
    {
        channel.GetMutableChannelValues().HandleMidiBytes(0x90, static_cast<uint8_t>(n.note), 100);
        RunTicks(20);
        ExpectTheDspReads("SubOscillator", n.label, "sub_oscillator_effect");
    }
    engine->StopSubRate();
}
} // namespace EffectSubOscillatorEngineConcurrencyTestImpl
} // namespace Quorvane
