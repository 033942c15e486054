// An arpeggiating instrument track of a sounding performance, end to end:
// the keys enter the engine's MIDI input, the arpeggiator's notes start
// voices, and the DSP stand-in's ring shows them.

#include "Bank/DynamicTrack.h"
#include "Bank/InstrumentTrack.h"
#include "Bank/Performance.h"
#include "Bank/SoundingInstrumentTrackData.h"
#include "CostProfile/CpuInfo.h"
#include "CostProfile/SystemCost.h"
#include "Engine/AudioTick.h"
#include "Engine/DspBoot.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/Engine.h"
#include "Engine/SstManager.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "MIDI/MidiSyncManager.h"
#include "SubRate/VoiceModels/TimbreVoiceAllocator.h"
#include "SubRate/VoiceModels/VoicePool.h"
#include "SubRate/VoiceModels/tests/support/TestVoiceModel.h"
#include "SubRate/VoiceModels/tests/support/VoicesWithDspFixture.h"
#include "Util/CpuCycleCount.h"
#include "platform/DspLink/DspLinkControl.h"

#include "HeapCallCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace Quorvane
{
namespace
{
class ArpeggiatorWithDsp : public Testing::VoicesWithDspFixture
{
  protected:
    // Set in the constructor, so both flags already hold when googletest calls SetUp.
    ArpeggiatorWithDsp() : VoicesWithDspFixture("Arpeggio") { runTasks = runMidiSync = true; }
    InstrumentTrack* AddSoundingTrack() { return AddSoundingInstrumentTrack(models->first); }
};

TEST_F(ArpeggiatorWithDsp, HeldKeysStartAVoiceEverySixteenthAt120Bpm)
{
    InstrumentTrack* track = AddSoundingTrack();
    ASSERT_NE(track, nullptr);
    DynamicArpeggiator& arpeggiator = track->GetArpeggiator();
    EXPECT_EQ(arpeggiator.GetType(), ArpeggiatorTypeOff) << "a new track's arpeggiator";
    // Without a slot the answer is false although no key is down, so false alone does not prove a
    // held key.
    EXPECT_FALSE(arpeggiator.AreAllKeysAndPedalsReleased());
    arpeggiator.GetTypeParameter().SetValue(ParameterValue(static_cast<int>(ArpeggiatorTypeStandard)),
                                            Object::ChangeTypeInternal, false);
    Tick();
    ArpeggiatorSlot* slot = arpeggiator.GetSlot();
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(slot->IsActivated()) << "the track sounds, so the new slot starts activated";
    slot->GetEnable().SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    Tick();
    EXPECT_TRUE(arpeggiator.IsRunning());

    const int perfSlot = performance->GetSstPerformanceIndex();
    ASSERT_GE(perfSlot, 0);
    // The step is a fraction of a MIDI clock scaled by 2^32. At 120 BPM there are 48 clocks a
    // second, and a tick of 1.333 ms takes 0.064 of one.
    const double clocksPerTick =
        static_cast<double>(MidiSyncManager::GetInstance()->GetPerfMidiSyncData(perfSlot).step) /
        4294967296.0;
    EXPECT_NEAR(clocksPerTick, 0.064, 1e-6);

    auto* data = static_cast<SoundingInstrumentTrackData*>(track->GetSoundingTrackData());
    // The voice serial is read before the keys go down, so the loop sees just the voices that the
    // arpeggio starts.
    const uint64_t firstSerial = Ring<uint64_t>(85456);
    for (int note : {60, 64, 67})
        Keyboard(0x90, note, 100);
    std::vector<int> starts;
    uint64_t serial = firstSerial;
    long heapCalls = 0;
    // 1200 ticks hold 12.8 sixteenths, enough for the twelve starts asserted below.
    for (int i = 0; i < 1200; ++i)
    {
        // Past the first steps, the arpeggio allocates nothing.
        if (i >= 200)
            Testing::StartCountingHeapCalls();
        Tick();
        // Counting stops before the ring is read and starts grows, so the test's own allocations
        // stay out of the sum.
        if (i >= 200)
            heapCalls += Testing::StopCountingHeapCalls();
        const uint64_t now = Ring<uint64_t>(85456);
        if (now != serial)
        {
            EXPECT_EQ(now, serial + 1) << "one voice a step";
            starts.push_back(i);
            serial = now;
        }
    }
    EXPECT_EQ(heapCalls, 0);
    // 120 counts a sixteenth at 1.28 counts a tick: 93.75 ticks (125 ms).
    ASSERT_GE(starts.size(), 12u);
    // The interval from the first start to the second is left out here and in the average.
    for (std::size_t k = 2; k < starts.size(); ++k)
    {
        const int interval = starts[k] - starts[k - 1];
        // Steps fall on whole ticks: 375 ticks hold four sixteenths, as three intervals of 94 and
        // one of 93.
        EXPECT_TRUE(interval == 93 || interval == 94) << "step " << k << ": " << interval;
    }
    const double average =
        static_cast<double>(starts.back() - starts[1]) / static_cast<double>(starts.size() - 2);
    // Rounding moves the whole span by less than one tick, which over at least ten intervals is
    // under 0.1.
    EXPECT_NEAR(average, 93.75, 0.2);
    // Two voices allow one step to overlap the next, but not three keys sounding together.
    EXPECT_LE(data->GetVoiceAllocator()->GetVoiceCount(), 2) << "the arpeggio, not the chord";
    EXPECT_FALSE(arpeggiator.AreAllKeysAndPedalsReleased());

    for (int note : {60, 64, 67})
        Keyboard(0x80, note, 64);
    // 200 ticks pass more than two sixteenths before the baseline is read. The 300 after it span
    // 3.2, so an arpeggio still running would raise the serial.
    for (int i = 0; i < 200; ++i)
        Tick();
    EXPECT_TRUE(arpeggiator.AreAllKeysAndPedalsReleased());
    const uint64_t after = Ring<uint64_t>(85456);
    for (int i = 0; i < 300; ++i)
        Tick();
    EXPECT_EQ(Ring<uint64_t>(85456), after) << "no key, no step sounds";
}
} // namespace
} // namespace Quorvane
