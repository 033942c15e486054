/*
 * Plays an aux track with two sends through the transition manager and compares what arrives on
 * the DSP's side with a stored text. The test builds a performance, makes it current and ticks
 * until the track holds a mixer channel and its cost is booked. It then checks single bytes of
 * that channel's block. A script of parameter changes and MIDI controllers follows, adding one
 * dump line after each change, and the whole text is matched against the golden file at the end.
 */
#include "Bank/AuxTrack.h"
#include "Bank/DynamicTrack.h"
#include "Bank/Performance.h"
#include "Bank/SoundingTrackData.h"
#include "CostProfile/CpuInfo.h"
#include "CostProfile/SystemCost.h"
#include "Engine/AudioRateParams.h"
#include "Engine/AudioTick.h"
#include "Engine/DspBoot.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/Engine.h"
#include "Engine/SstManager.h"
#include "Engine/tests/RingBlockBytes.h"
#include "Engine/tests/SstSliceDspFixture.h"
#include "SubRate/VoiceModels/tests/support/HandTickedPerformance.h"
#include "Util/tests/support/GoldenFile.h"
#include "platform/DspLink/DspLinkControl.h"
#include "platform/PhysicalMemory/PhysicalMemory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace Quorvane
{
namespace
{
namespace Control = Platform::DspLinkControl;

// An aux track sounding through the transition manager's slice against the
// DSP stand-in in virtual time; its channel block is read back from the
// DSP's side of the ring.
class AuxTrackWithDsp : public Testing::SstSliceWithDsp
{
  protected:
    // The newest ring block's mixer channel c, as hex, read by the outside.
    static std::string RingChannel(int c) { return Testing::NewestRingBytes(70144 + 156 * c, 156); }
    static int Byte(const std::string& hex, int offset) { return Testing::HexByte(hex, offset); }
    static int32_t Word(const std::string& hex, int offset) { return Testing::HexWord(hex, offset); }
    static void Set(Object& parameter, int value) { Testing::SetTestValue(parameter, value); }
};

TEST_F(AuxTrackWithDsp, AnAuxTrackWritesItsChannelAndMatchesTheReviewedSlice)
{
    SstManager* manager = SstManager::GetInstance();
    // A budget to take the track's cost from.
    SystemCost& cost = Testing::ConfigureEngineTestCost();
    Performance performance("Aux");
    performance.SetStatus(PoolObject::StatusLoaded);
    performance.GetBuses().CreateChildObjectsAt(-1, 2, Object::ChangeTypeInternal);
    performance.GetTracks().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
    DynamicTrack* slot = performance.GetTracks().GetChild(0);
    slot->SetType(TrackTypeAux);
    auto* aux = dynamic_cast<AuxTrack*>(slot->GetTrack());
    ASSERT_NE(aux, nullptr);
    // Both sends exist before the performance sounds, so the track starts with them.
    aux->GetSends().CreateChildObjectsAt(-1, 2, Object::ChangeTypeInternal);
    Track::OutputPath* send0 = aux->GetSends().GetChild(0);
    Track::OutputPath* send1 = aux->GetSends().GetChild(1);
    // The bus parameter holds one flat number, worked out from a triple. The two sends differ only
    // in the middle value, which selects the bus.
    send0->GetBus().SetValue(ParameterValue(send0->GetBus().GetFlatSignalIndex({2, 0, 0})),
                             Object::ChangeTypeInternal, false);
    send1->GetBus().SetValue(ParameterValue(send1->GetBus().GetFlatSignalIndex({2, 1, 0})),
                             Object::ChangeTypeInternal, false);

    // Taken after the budget is set but before the performance starts, so the difference below is
    // what this performance adds.
    const Cost before = cost.GetReservedFixedCost() + cost.GetAllocatedFixedCost();
    manager->ChangeCurrentPerformance(&performance);
    Tick();
    SoundingTrackData* data = aux->GetSoundingTrackData();
    ASSERT_NE(data, nullptr);
    // At once, or two ticks on when the channel or the cost has to wait.
    for (int i = 0; i < 4 && !data->HoldsMixerChannel(); ++i)
        Tick();
    ASSERT_TRUE(data->HoldsMixerChannel());
    EXPECT_EQ(data->GetCostTracker().GetCost(), (Cost{4000, 15000}));
    // The two totals are added, so the result is the same whether a cost is still reserved or
    // already allocated.
    EXPECT_EQ(cost.GetReservedFixedCost() + cost.GetAllocatedFixedCost(),
              before + Performance::kOverheadCost + Cost(4000, 15000));
    const int c = data->GetMixerChannel();
    // One more tick, so that the newest ring block was written with the channel held.
    Tick();
    std::string hex = RingChannel(c);
    // 156 bytes give 312 hex digits. A shorter string would make the offsets below meaningless.
    ASSERT_EQ(hex.size(), 312u) << hex;
    EXPECT_EQ(Byte(hex, 8), 1) << "active";
    EXPECT_EQ(Byte(hex, 92), 4) << "main output";
    EXPECT_EQ(Byte(hex, 104), 3) << "send 0 to a bus";
    EXPECT_EQ(Byte(hex, 116), 3) << "send 1 to a bus";
    EXPECT_EQ(Byte(hex, 117), 1) << "the second bus's physical bus";
    // Sends lie 12 bytes apart, from 104 and 116 on, so 128 to 151 is the room of two more.
    for (int b = 128; b < 152; ++b)
        EXPECT_EQ(Byte(hex, b), 0) << "unused sends are zero";
    EXPECT_EQ(Word(hex, 152), 0x7FFFFFFF);

    // A scripted scenario; each step's channel block from the ring.
    std::ostringstream dump;
    // Ticks twice after a change before it dumps the newest block. The label becomes part of the
    // golden text, so renaming or reordering steps changes the comparison.
    auto step = [&](const char* what)
    {
        Tick();
        Tick();
        dump << what << ": " << RingChannel(c) << "\n";
    };
    // Messages enter at the performance and have to find their way to the track from there.
    auto midi = [&](uint8_t status, uint8_t data1, uint8_t data2)
    {
        uint8_t bytes[3] = {status, data1, data2};
        MidiMessageContext context;
        performance.HandleMidiMessage(context, SubRateMidiMessage{bytes, 3});
    };
    step("start");
    // Settings add up from step to step: the line for "pan 50" still has the volume at -6.0 dB.
    Set(aux->GetOutput().GetVolume(), -60);
    step("volume -6.0 dB");
    Set(aux->GetOutput().GetPan(), 50);
    step("pan 50");
    // The controllers are enabled before the first message is sent. This has no dump of its own,
    // so its effect is part of the "CC 7 = 100" line.
    Set(aux->GetMixerMidiControl().GetEnableCc7(), 1);
    Set(aux->GetMixerMidiControl().GetEnableCc10(), 1);
    Set(aux->GetMixerMidiControl().GetEnableCc11(), 1);
    midi(0xB0, 7, 100);
    step("CC 7 = 100");
    midi(0xB0, 10, 20);
    step("CC 10 = 20");
    midi(0xB0, 11, 64);
    step("CC 11 = 64");
    Set(send0->GetVolume(), -120);
    Set(send1->GetVolume(), 0);
    Set(send1->GetPan(), -100);
    step("send 0 at -12.0 dB, send 1 at 0.0 dB hard left");
    // Mute comes last, on top of the volume, pan, controller and send settings made so far.
    Set(aux->GetMute(), 1);
    step("mute");

    const std::string golden = std::string(QUORVANE_TEST_DIR) + "/aux_track_slice.golden";
    // False means that the file was written anew. The test then counts as skipped, since nothing
    // was compared.
    if (!Testing::MatchesReviewedFile(golden, dump.str(), "the slice"))
        GTEST_SKIP() << "regenerated " << golden;
    // The performance is a local object, so the manager shuts down while it still exists.
    manager->Shutdown();
}
} // namespace
} // namespace Quorvane
