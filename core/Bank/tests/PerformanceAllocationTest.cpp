/*
 * Runs a busy performance tick by tick through the manager and checks that, once warmed up,
 * neither the ticks nor the MIDI messages between them allocate or free memory. Everything that
 * may allocate, such as buses, an insert effect, a tempo route and the change of performance, is
 * set up before counting starts.
 */
#include "Bank/Performance.h"
#include "Engine/AudioRateParams.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/SstManager.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "HeapCallCounter.h"
#include "SubRate/Modulation/Modulation.h"
#include "SubRate/Modulation/ModulationSource.h"

#include <gtest/gtest.h>

#include <memory>

namespace Quorvane
{
namespace
{
TEST(PerformanceSubRate, AThousandTicksAndTheirNotesTouchNoHeap)
{
    Testing::TempPlatformRoot root;
    auto host = std::make_unique<DspSharedMemHostInterface>();
    ASSERT_TRUE(host->IsMapped());
    MutableAudioRateParams& params = host->GetWorkingParams();
    params.Initialize();

    Performance performance("Busy");
    ASSERT_EQ(performance.GetBuses().CreateChildObjectsAt(-1, 2, Object::ChangeTypeInternal), 2);
    AudioOutputChannel* output = performance.GetAudioOutputs().GetChannel(0);
    ASSERT_NE(output, nullptr);
    output->GetPostFaderEffects().GetInsertEffects().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
    // A modulated tempo and a tempo-synchronised common LFO.
    IntParameter& tempo = performance.GetTempo();
    ASSERT_EQ(tempo.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
    auto* route = dynamic_cast<Modulation*>(tempo.GetMutableChildObject(0));
    ASSERT_NE(route, nullptr);
    route->GetSourceSelector().SetValue(ParameterValue(ModulationSourceIds::FirstUnipolarCC),
                                        Object::ChangeTypeInternal, false);
    route->GetIntensityParameter().SetValue(ParameterValue(500), Object::ChangeTypeInternal, false);
    performance.GetCommonFxLfos().GetChild(0).GetTempoSync().SetValue(ParameterValue(2),
                                                                      Object::ChangeTypeInternal, false);

    SstManager* manager = SstManager::GetInstance();
    manager->ChangeCurrentPerformance(&performance);
    ASSERT_TRUE(performance.IsSounding());

    // The message is built once over this array. The lambda rewrites the bytes before each call,
    // so sending builds no new message.
    uint8_t bytes[3] = {0x90, 60, 100};
    const SubRateMidiMessage message{bytes, 3};
    const MidiMessageContext context{};
    int tick = 0;
    auto tickOnce = [&]
    {
        // The tick count is advanced by hand ahead of each ProcessSubRate.
        ++params.tick;
        // 64 note-on/off pairs over the run, and a wheel that moves the tempo.
        if (tick % 8 == 0 && tick < 1024)
        {
            bytes[0] = (tick / 8) % 2 == 0 ? 0x90 : 0x80;
            // Dividing by 16 gives a note-on and the note-off 8 ticks later the same key: ticks 32
            // and 40 both yield 38.
            bytes[1] = static_cast<uint8_t>(36 + (tick / 16) % 64);
            bytes[2] = 100;
            manager->HandleMidiMessage(context, message);
            bytes[0] = 0xB0;
            bytes[1] = 1;
            // The controller value steps by 8 from 0 to 120 and starts over, so the tempo keeps
            // moving while counting.
            bytes[2] = static_cast<uint8_t>(tick % 128);
            manager->HandleMidiMessage(context, message);
        }
        manager->ProcessSubRate();
        ++tick;
    };
    // The first tick meets singletons (the MIDI clock) that start-up creates.
    tickOnce();
    Testing::StartCountingHeapCalls();
    for (int i = 0; i < 1000; ++i)
        tickOnce();
    EXPECT_EQ(Testing::StopCountingHeapCalls(), 0);
    // The level is the largest signed 32-bit value.
    EXPECT_EQ(params.performances[0].level, 0x7FFFFFFF);
    // The performance is a local, so the manager has to let go of it before it is destroyed.
    manager->Shutdown();
    EXPECT_FALSE(performance.IsSounding());
}
} // namespace
} // namespace Quorvane
