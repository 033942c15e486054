/*
 * Checks that a sub-rate slice makes no heap calls once a first slice has run. Small test doubles
 * for the main output, the MIDI targets and the sync preferences surround one real
 * SystemPreferences, and the engine runs its slices on the test's own thread. Tasks and MIDI
 * messages are queued outside the counted span, then each slice runs between starting and stopping
 * the heap counter. Totals checked afterwards show that the slices did real work, and a last block
 * shows that the counter itself works.
 */
#include "CostProfile/CpuInfo.h"
#include "CostProfile/SystemCost.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/MainOutputBase.h"
#include "Engine/Meters.h"
#include "Engine/SstManager.h"
#include "Engine/SystemPreferences.h"
#include "MIDI/MidiSyncManager.h"
#include "MIDI/PostMidiVelocity.h"

#include "HeapCallCounter.h"
#include "SubRateTestSupport.h"
#include "TempPlatformRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace Quorvane
{
namespace
{
// Counts the sub-rate ticks that reach the main output, which the test compares with the number of
// slices run.
class Output : public MainOutputBase
{
  public:
    void DoActivate(MainOutputAudioRateParams*) override {}
    void DoProcessSubRate(MainOutputAudioRateParams*, const MainOutputAudioRateStatus*) override { ++ticks; }
    int ticks = 0;
};

// The engine's answers, over real system preferences and a real velocity curve.
class PreferenceTargets : public MidiDispatchTargets
{
  public:
    explicit PreferenceTargets(SystemPreferences& preferences) : mPreferences(preferences)
    {
        mCurve.SetEnabled(true);
    }
    int GetGlobalChannel() override { return mPreferences.GetGlobalChannelIndex(); }
    int GetLocalControl() override { return mPreferences.GetLocalControl().GetInt(); }
    int GetConvertPosition() override { return mPreferences.GetConvertPosition().GetInt(); }
    int GetEnableExternalMidiInput() override { return 1; }
    int GetVelocityTableValue(int type, int velocity) override
    {
        return mCurve.GetTableValue(type != 0, velocity);
    }
    void ResetAutoPowerOff() override {}
    void HandleDeviceInquiry() override {}
    void HandleProgramChangeMessage(const SubRateMidiMessage&) override {}
    int HandleSysExMessage(const MidiMessageContext&, const SubRateMidiMessage&) override { return 0; }
    void HandleSystemPreferencesMessage(const SubRateMidiMessage& message) override
    {
        // Counts only messages the preferences report as handled, so one they turn down leaves the
        // total unchanged.
        preferenceMessages += mPreferences.HandleMidiMessage(message) ? 1 : 0;
    }
    int preferenceMessages = 0;

  private:
    SystemPreferences& mPreferences;
    PostMidiVelocity::PostMidiVelocityConverter mCurve;
};

class SyncPreferences : public MidiSyncPreferences
{
  public:
    explicit SyncPreferences(SystemPreferences& preferences) : mPreferences(preferences) {}
    int GetMidiClockSource() override { return MidiSyncManager::Internal; }
    // Points into the preferences, which must therefore outlive this object and whoever keeps the
    // pointer.
    Object* GetMidiClockSourceObject() override { return &mPreferences.GetMidiClockSource(); }
    void UpdateSystemTempo(unsigned short, bool) override {}

  private:
    SystemPreferences& mPreferences;
};

TEST(SubRateAllocation, ARunningSliceNeitherAllocatesNorFrees)
{
    ::testing::internal::CaptureStdout();
    // Anything Initialize prints is captured and dropped, which keeps it out of the test's output.
    CpuInfo::GetInstance()->Initialize(720, 430);
    ::testing::internal::GetCapturedStdout();
    Testing::TempPlatformRoot root;
    AudioTick::sCurrent = 1;
    DspSharedMemHostInterface host;
    ASSERT_TRUE(host.IsMapped());
    SystemCost cost;
    // This points at a local, so it is set back to null at the end, before cost goes out of scope.
    SystemCost::SetCurrent(&cost);
    SystemPreferences preferences;
    SyncPreferences sync(preferences);
    MidiSyncManager::GetInstance()->Initialize(&sync);
    SystemMeters* meters = SystemMeters::GetInstance();
    meters->InitializeMeters();
    PreferenceTargets targets(preferences);
    Output output;
    output.SetSystemPreferences(&preferences);

    // The real steps: transitions, effect load groups, MIDI sync and active
    // sensing, the main output, the meters and the preferences.
    Testing::ManualSubRateEngine engine;
    // The engine is declared after the locals it is given pointers to, so it is destroyed before
    // them.
    engine.SetSystemCost(&cost);
    engine.InitializeSubRate();
    engine.SetMainOutput(&output);
    engine.SetMeters(meters);
    engine.SetMidiDispatchTargets(&targets);
    // Asks without creating, so the check cannot itself make the instance it looks for.
    ASSERT_NE(SstManager::GetInstanceWithoutCreating(), nullptr);
    engine.StartSubRateOnCallingThread();

    int taskRuns = 0;
    ObjectID id = preferences.GetObjectID();
    auto queueWork = [&]
    {
        for (int i = 0; i < 64; ++i)
        {
            // Closures of the sizes the object tree queues.
            ParameterValue value(i);
            // value is captured but not read; it only adds to the closure's size. A task counts
            // only if id is not Null, so the total also needs the preferences to have an object
            // ID.
            engine.GetSubRateTaskQueue().Push([&taskRuns, id, value, type = i]() mutable
                                              { taskRuns += id != ObjectID::Null && type >= 0 ? 1 : 0; });
        }
        const uint8_t noteOn[] = {0x90, 60, 100};
        const uint8_t noteOff[] = {0x90, 60, 0};
        const uint8_t tune[] = {0xF0, 0x7F, 0x7F, 0x04, 0x04, 0x00, 0x41, 0xF7};
        const uint8_t volume[] = {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x7F, 0x7F, 0xF7};
        for (int i = 0; i < 64; ++i)
        {
            // Of 64 messages, 8 are tune, 8 volume and 48 notes: remainders 2, 4 and 6 send
            // note-on; 3, 5 and 7 send it with velocity 0, which MIDI reads as note-off.
            if (i % 8 == 0)
                engine.HandleMidiMessage(nullptr, tune, sizeof tune);
            else if (i % 8 == 1)
                engine.HandleMidiMessage(nullptr, volume, sizeof volume);
            else
                engine.HandleMidiMessage(nullptr, i % 2 == 0 ? noteOn : noteOff, 3);
        }
    };
    // The first slice sets up what lives for the whole run.
    queueWork();
    engine.RunSubRateTimeSlice(false);

    long heapCalls = 0;
    for (int round = 0; round < 100; ++round)
    {
        // Queued before the counter starts, so heap calls made by queueing are not charged to a
        // slice.
        queueWork();
        for (int slice = 0; slice < 10; ++slice)
        {
            Testing::StartCountingHeapCalls();
            // The second slice of each round passes true, so 100 of the 1000 counted slices cover
            // that case.
            engine.RunSubRateTimeSlice(slice == 1);
            heapCalls += Testing::StopCountingHeapCalls();
        }
    }
    EXPECT_EQ(heapCalls, 0);
    // One batch before the loop and 100 inside it: 101 * 64 = 6464 tasks, each expected to run
    // once.
    EXPECT_EQ(taskRuns, 101 * 64);
    EXPECT_EQ(engine.GetEventProcessor().GetNumberOfQueuedMidiMessages(), 0u);
    EXPECT_EQ(targets.preferenceMessages, 101 * 8) << "the master tune messages";
    // The uncounted first slice plus 100 rounds of 10.
    EXPECT_EQ(engine.GetNumberOfSlices(), 1001u);
    EXPECT_EQ(output.ticks, 1001);
    EXPECT_EQ(host.GetWorkingParams().mainOutput.masterGain, 0x7FFFFFFF);

    // The counter sees every form.
    struct alignas(64) Wide
    {
        char bytes[64];
    };
    // Through volatile pointers, so the compiler cannot drop a pair.
    Testing::StartCountingHeapCalls();
    int* volatile plain = new int(1);
    delete plain;
    // Alignment 64 is above what plain new guarantees on common platforms, so this pair uses the
    // aligned operators.
    Wide* volatile wide = new Wide;
    delete wide;
    void* volatile block = std::malloc(8);
    std::free(block);
    void* aligned = nullptr;
    if (posix_memalign(&aligned, 64, 64) == 0)
        std::free(aligned);
    // Four pairs of one allocation and one release make 8. If the counter missed a form, the zero
    // above would prove little.
    EXPECT_EQ(Testing::StopCountingHeapCalls(), 8);
    engine.StopSubRate();
    engine.UninitializeSubRate();
    SystemCost::SetCurrent(nullptr);
}
} // namespace
} // namespace Quorvane
