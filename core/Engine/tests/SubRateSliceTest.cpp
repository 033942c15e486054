/*
 * Runs the sub-rate engine one slice at a time on the test's own thread and checks the order of
 * its steps, the split of the cycle budget, the cost it is charged and the way MIDI takes through
 * it. RunSubRateTimeSlice calls into RecordingSteps, which notes the calls, spends the cycles a
 * test has set and keeps the dispatched messages, while CountingTargets receives what goes beside
 * the sounds. Cycles are virtual except in the off-the-processor test, so the expected sums can be
 * worked out by hand. The last tests use the MIDI queue, the conditional lock and the sub-rate
 * block without the fixture.
 */
#include "CostProfile/CpuInfo.h"
#include "CostProfile/SystemCost.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "MIDI/MidiMessage.h"
#include "Util/UniqueLockIfNotSubrate.h"

#include "SubRateTestSupport.h"
#include "TempPlatformRoot.h"
#include "Util/Mutex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

namespace Quorvane
{
namespace
{
using Testing::FakeDevice;
using Testing::ManualSubRateEngine;
using Testing::RecordingSteps;
using Testing::VirtualCycles;

// 720 MHz: 960000 cycles per frame, a tick budget of 816000.
void InitializeCpu()
{
    ::testing::internal::CaptureStdout();
    CpuInfo::GetInstance()->Initialize(720, 430);
    ::testing::internal::GetCapturedStdout();
}

// Answers the engine's questions from public fields a test can change between slices, and counts
// what it is handed. With routerTakesSysEx at 0 the router declines a SysEx message and the engine
// offers it to the other receivers.
class CountingTargets : public MidiDispatchTargets
{
  public:
    int GetGlobalChannel() override { return globalChannel; }
    int GetLocalControl() override { return localControl; }
    int GetConvertPosition() override { return 2; }
    int GetEnableExternalMidiInput() override { return enableExternal; }
    // Halves note-on velocities, so the curve shows.
    int GetVelocityTableValue(int type, int velocity) override { return type == 1 ? velocity / 2 : velocity; }
    void ResetAutoPowerOff() override { ++powerOffResets; }
    void HandleDeviceInquiry() override { ++inquiries; }
    void HandleProgramChangeMessage(const SubRateMidiMessage&) override { ++programChanges; }
    int HandleSysExMessage(const MidiMessageContext&, const SubRateMidiMessage&) override
    {
        ++sysExToRouter;
        return routerTakesSysEx;
    }
    void HandleSystemPreferencesMessage(const SubRateMidiMessage&) override { ++sysExToPreferences; }

    int globalChannel = 0;
    int localControl = 1;
    int enableExternal = 0;
    int routerTakesSysEx = 0;
    int powerOffResets = 0;
    int inquiries = 0;
    int programChanges = 0;
    int sysExToRouter = 0;
    int sysExToPreferences = 0;
};

// The engine is started on the calling thread, so a slice runs only when a test calls
// RunSubRateTimeSlice and nothing happens between two calls. Cost, targets and steps are attached
// before the start, and a test changes their fields to shape the next slice.
class SubRateSlice : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        InitializeCpu();
        // The tick is static and outlives a test, so it is set back here; otherwise a test would
        // begin at the tick the one before it reached.
        AudioTick::sCurrent = 1;
        host = std::make_unique<DspSharedMemHostInterface>();
        ASSERT_TRUE(host->IsMapped());
        engine = std::make_unique<ManualSubRateEngine>();
        engine->SetSystemCost(&cost);
        engine->InitializeSubRate();
        steps = std::make_unique<RecordingSteps>(*engine);
        engine->SetMidiDispatchTargets(&targets);
        engine->StartSubRateOnCallingThread();
    }
    void TearDown() override
    {
        engine->StopSubRate();
        engine->UninitializeSubRate();
        // The steps were built on the engine, so they go before it, and the host with the shared
        // image goes last.
        steps.reset();
        engine.reset();
        host.reset();
    }

    Testing::TempPlatformRoot root;
    VirtualCycles cycles;
    SystemCost cost;
    CountingTargets targets;
    std::unique_ptr<DspSharedMemHostInterface> host;
    std::unique_ptr<ManualSubRateEngine> engine;
    std::unique_ptr<RecordingSteps> steps;
};

TEST_F(SubRateSlice, StepsRunInOrderAndTheFirstCatchUpSliceSkipsTheEventWork)
{
    const std::vector<std::string> full = {
        "sync",       "pending-count", "free-stolen",  "pending-triggers", "delayed-triggers", "midi",
        "rebalance",  "performances",  "main-output",  "stagger",          "voices",           "modulo",
        "load-group", "stolen-count",  "stolen-meter", "perf-display",     "active-sensing"};
    // The five steps left out of the full list are free-stolen, pending-triggers,
    // delayed-triggers, midi and stagger. The remaining twelve keep their order, so sound is still
    // computed in a slice that skips the event work.
    const std::vector<std::string> withoutEvents = {
        "sync",   "pending-count", "rebalance",    "performances", "main-output",  "voices",
        "modulo", "load-group",    "stolen-count", "stolen-meter", "perf-display", "active-sensing"};
    struct Case
    {
        bool catchingUp;
        bool expectEvents;
    };
    // A normal slice, the first catch-up slice, a later catch-up slice, normal again.
    const Case cases[] = {{false, true}, {true, false}, {true, true}, {false, true}};
    int taskRuns = 0;
    int32_t tick = AudioTick::sCurrent;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "catching up " << c.catchingUp);
        // What a slice without event work left is not part of this case.
        engine->GetSubRateTaskQueue().ExecuteAll(1000000);
        ASSERT_TRUE(engine->GetSubRateTaskQueue().Push([&] { ++taskRuns; }));
        // The slice that skips the event work leaves its note-on queued. The next case uses that
        // one, so there is one message to dispatch in each slice that reaches the MIDI step.
        if (engine->GetEventProcessor().GetNumberOfQueuedMidiMessages() == 0)
        {
            const uint8_t noteOn[] = {0x90, 60, 100};
            engine->HandleMidiMessage(FakeDevice(0), noteOn, sizeof noteOn);
        }
        // Read after ExecuteAll, which may itself have run the task left by the skipping slice.
        // Only runs inside the slice count in the difference below.
        const int before = taskRuns;
        steps->calls.clear();
        steps->recording = true;
        engine->RunSubRateTimeSlice(c.catchingUp);
        steps->recording = false;
        // A later catch-up slice has no MIDI budget of its own, but the unused
        // task and trigger budgets carry into it.
        EXPECT_EQ(steps->calls, c.expectEvents ? full : withoutEvents);
        EXPECT_EQ(taskRuns - before, c.expectEvents ? 1 : 0);
        // The expected tick is raised once here and used again in the next check. It rises for the
        // skipping slice too, so four cases move it by 4.
        EXPECT_EQ(AudioTick::sCurrent, ++tick);
        EXPECT_EQ(host->GetWorkingParams().tick, tick) << "the image follows the tick";
        EXPECT_EQ(steps->stolenReported, 3);
    }
}

TEST_F(SubRateSlice, BudgetsFollowTheRecentLoad)
{
    SubrateEventProcessor& processor = engine->GetEventProcessor();
    // This is 85 percent of the 960000 cycles in a frame: 0.85 * 960000 = 816000.
    EXPECT_EQ(processor.GetTickBudget(), 816000u);

    using Budgets = SubrateEventProcessor::Budgets;
    auto same = [](const Budgets& a, const Budgets& b)
    {
        return a.taskQueue == b.taskQueue && a.voiceTrigger == b.voiceTrigger && a.midi == b.midi &&
               a.staggerStart == b.staggerStart;
    };
    // Idle: the whole budget, split 10/30/20/40.
    ASSERT_TRUE(processor.PrepForTick(0, false));
    EXPECT_TRUE(same(processor.GetBudgets(), Budgets{81600, 244800, 163200, 326400}));

    // Loaded: what is left after the averages.
    for (int i = 0; i < 200; ++i)
        cost.ProcessSubRate(600000, 400000, 200000);
    // The repeated samples hold 400000 and 200000 cycles, so the averages settle near 600000
    // together and about 216000 of the 816000 remain. The same 10/30/20/40 split then gives about
    // 21600, 64800, 43200 and 86400.
    const int32_t remaining =
        816000 - static_cast<int32_t>(cost.GetAverageArmNonVoiceCycles() + cost.GetAverageArmVoiceCycles());
    ASSERT_GT(remaining, 0);
    ASSERT_TRUE(processor.PrepForTick(0, false));
    EXPECT_EQ(processor.GetRemainingCycles(), remaining);
    EXPECT_TRUE(
        same(processor.GetBudgets(),
             Budgets{static_cast<uint32_t>(0.1 * remaining), static_cast<uint32_t>(0.3 * remaining),
                     static_cast<uint32_t>(0.2 * remaining), static_cast<uint32_t>(0.4 * remaining)}));

    // Over budget: the fixed minimum for everything but the task queue.
    for (int i = 0; i < 200; ++i)
        cost.ProcessSubRate(1200000, 600000, 600000);
    ASSERT_TRUE(processor.PrepForTick(0, false));
    // The averages now add up to about 1200000, which puts the remainder near 816000 - 1200000 =
    // -384000. The shares are not computed from a negative number; the fixed values apply instead.
    EXPECT_LT(processor.GetRemainingCycles(), 0);
    EXPECT_TRUE(same(processor.GetBudgets(), Budgets{0, 10000, 10000, 10000}));

    // Catching up: nothing on the first slice, fixed minimal budgets later.
    EXPECT_FALSE(processor.PrepForTick(0, true));
    EXPECT_EQ(processor.GetCatchUpCount(), 1);
    ASSERT_TRUE(processor.PrepForTick(0, true));
    EXPECT_TRUE(same(processor.GetBudgets(), Budgets{0, 10000, 0, 10000}));
    ASSERT_TRUE(processor.PrepForTick(0, false));
    EXPECT_EQ(processor.GetCatchUpCount(), 0);
}

// Each section's deadline is its own budget plus what the sections before it left over. The
// numbers are chosen so that tasks and triggers stay far below their budgets while MIDI runs over
// its own.
TEST_F(SubRateSlice, UnusedBudgetCarriesFromSectionToSectionAndMidiWaitsForTheNextSlice)
{
    // Idle budgets: tasks 81600, triggers 244800, MIDI 163200, stagger 326400.
    ASSERT_TRUE(engine->GetSubRateTaskQueue().Push([] { VirtualCycles::Spend(1600); }));
    steps->triggerCycles = 4800;
    steps->midiCycles = 102400;
    const uint8_t controlChange[] = {0xB0, 7, 100};
    for (int i = 0; i < 8; ++i)
        engine->HandleMidiMessage(FakeDevice(0), controlChange, sizeof controlChange);

    engine->RunSubRateTimeSlice(false);
    // The tasks left 80000 unused, so triggers got 324800 ...
    EXPECT_EQ(steps->triggerDeadlineLeft, 244800 + 80000);
    // ... they used 4800, so MIDI got 163200 + 320000 = 483200: five messages
    // (the fifth one started below the budget), three stay queued.
    EXPECT_EQ(steps->dispatched.size(), 5u);
    EXPECT_EQ(engine->GetEventProcessor().GetNumberOfQueuedMidiMessages(), 3u);
    EXPECT_EQ(engine->GetEventProcessor().GetCarry(), 483200 - 512000)
        << "an overrun is not given to stagger start";
    // The carry is -28800 here. Stagger start gets its plain 326400 and not 297600, so one long
    // message cannot eat into the budget of the section after it.
    EXPECT_EQ(steps->staggerDeadlineLeft, 326400);
    const TimeSliceEval::TimeSliceEval& sections = engine->GetEventProcessor().GetSectionStatistics();
    EXPECT_EQ(sections.GetLast(0), 1600u);
    EXPECT_EQ(sections.GetLast(1), 4800u);
    EXPECT_EQ(sections.GetLast(2), 5u * 102400u);
    // Sections 0 to 3 are tasks, triggers, MIDI and stagger start, so 4 means that all of them
    // have been closed.
    EXPECT_EQ(sections.GetCurrentSection(), 4);

    engine->RunSubRateTimeSlice(false);
    EXPECT_EQ(steps->dispatched.size(), 8u) << "nothing is dropped for lack of budget";
    // The first sample, 512000, was taken as it is, and the second weighs one part in 64: (512000
    // * 63 + 307200) / 64 = 508800.
    EXPECT_EQ(sections.GetAverage(2), (5u * 102400u * 63u + 3u * 102400u) / 64u);
}

// Gives each step its own number of cycles and checks which average or section they turn up in.
// The later rows let one or two steps work at a time, so cycles charged to the wrong place would
// show in a row where the right answer is zero or just the tail.
TEST_F(SubRateSlice, EachPhaseIsChargedWhatItSpentAndAPhaseWithNothingToDoNothing)
{
    const TimeSliceEval::TimeSliceEval& sections = engine->GetEventProcessor().GetSectionStatistics();
    struct Case
    {
        uint32_t free, trigger, delayed, performances, stagger, voices;
    };
    // The first slice's samples are taken as they are; its tail is charged
    // to the second. Then each of the voice steps works alone, then none.
    const Case cases[] = {{128, 640, 192, 6400, 256, 1280},
                          {0, 640, 0, 6400, 0, 0},
                          {0, 0, 192, 0, 0, 0},
                          {0, 0, 0, 0, 256, 0},
                          {0, 0, 0, 0, 0, 1280},
                          {0, 0, 0, 0, 0, 0}};
    // Cycles spent in the tail of a slice come too late for that slice's own sample. They are
    // added to the next one, so the first row expects none and each later row expects 320.
    uint32_t tail = 0;
    for (const Case& c : cases)
    {
        steps->freeCycles = c.free;
        steps->triggerCycles = c.trigger;
        steps->delayedCycles = c.delayed;
        steps->performanceCycles = c.performances;
        steps->staggerCycles = c.stagger;
        steps->voiceCycles = c.voices;
        steps->tailCycles = 320;
        // The slice updates these averages, so the old values must be read before it runs.
        const uint32_t nonVoiceBefore = cost.GetAverageArmNonVoiceCycles();
        const uint32_t voiceBefore = cost.GetAverageArmVoiceCycles();
        const uint32_t totalBefore = cost.GetAverageArmTotalCycles();
        // The average moves by one sixteenth of the difference, and a zero average takes the
        // sample whole. In the second row the old non-voice value is 6400 and the sample 6400 +
        // 320 = 6720, which gives (6400 * 15 + 6720) / 16 = 6420.
        const auto smoothed = [](uint32_t old, uint32_t sample)
        { return old == 0 ? sample : (old * 15 + sample) / 16; };

        engine->RunSubRateTimeSlice(false);
        const uint32_t total = c.free + c.trigger + c.delayed + c.performances + c.stagger + c.voices;
        // Only the performances and the tail count as non-voice cost. Freeing, triggers and
        // stagger start are in the total alone: the first row adds up to 8896, of which 6400 are
        // non-voice and 1280 voice.
        EXPECT_EQ(cost.GetAverageArmNonVoiceCycles(), smoothed(nonVoiceBefore, c.performances + tail));
        EXPECT_EQ(cost.GetAverageArmVoiceCycles(), smoothed(voiceBefore, c.voices));
        EXPECT_EQ(cost.GetAverageArmTotalCycles(), smoothed(totalBefore, total + tail));
        EXPECT_EQ(sections.GetLast(0), 0u) << "no task";
        // The first row expects 640 + 192 = 832 in this section; the 128 cycles spent on freeing
        // are left out of it.
        EXPECT_EQ(sections.GetLast(1), c.trigger + c.delayed) << "freeing stolen voices is not measured";
        EXPECT_EQ(sections.GetLast(2), 0u) << "no MIDI";
        EXPECT_EQ(sections.GetLast(3), c.stagger);
        EXPECT_EQ(engine->GetTailCycles(), 320u);
        tail = 320;
    }
}

// Under this load the budget for tasks is 0, yet the queue still gets a floor of 10000 cycles, so
// tasks move on even when the instrument is overloaded.
TEST_F(SubRateSlice, OverloadedSlicesStillGiveTasksTheFloor)
{
    for (int i = 0; i < 200; ++i)
        cost.ProcessSubRate(1200000, 600000, 600000);
    int runs = 0;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(engine->GetSubRateTaskQueue().Push(
            [&]
            {
                ++runs;
                VirtualCycles::Spend(6400);
            }));
    engine->RunSubRateTimeSlice(false);
    // The first task leaves 10000 - 6400 = 3600, enough for the second to start but not for the
    // third once 12800 are spent. The three others stay queued, and the overrun is not taken from
    // the triggers' 10000.
    EXPECT_EQ(runs, 2) << "10000 cycles: the second task starts with 3600 left";
    EXPECT_EQ(steps->triggerDeadlineLeft, 10000);
}

// On a busy host other processes take the engine thread's place in the middle
// of its slices. What they run is not the instrument's load: counted as such
// it would refuse and steal voices of an instrument that is idle. The Engine
// thread reads the counter opened; other threads read the thread clock.
class SubRateSliceOffTheProcessor : public SubRateSlice, public ::testing::WithParamInterface<bool>
{
};

TEST_P(SubRateSliceOffTheProcessor, TimeTheEngineThreadSpendsOffTheProcessorIsNoLoad)
{
    // Reports no waiting voices and no cost for them, so a steal counted here can only come from
    // the measured load. StealVoices only counts; no voice is touched.
    struct CountingStealer : SystemCost::Stealer
    {
        void StealDyingObjects(const Cost&) override {}
        void StealVoices(const Cost&, bool) override { ++steals; }
        int GetStaggerWaitingCount() const override { return 0; }
        int GetStaggerBatchSize() const override { return 2; }
        Cost GetCostOfNextStaggerVoices(int) const override { return Cost::Zero; }
        int steals = 0;
    } stealer;
    std::optional<CpuCycleCount::ThreadCounter> counter;
    // The true case opens the counter for this thread and is skipped where that is not possible.
    // The false case leaves the optional empty and runs without an opened counter.
    if (GetParam())
    {
        counter.emplace();
        if (!counter->IsOpen())
            GTEST_SKIP() << "no perf page for this thread here";
    }
    cost.SetCpuInfo(CpuInfo::GetInstance());
    cost.InitializeCpuUsageThreshold();
    cost.SetStealer(&stealer);
    // Takes the test's counter source away. With virtual cycles the sleep below would cost nothing
    // and the test would pass whatever the engine measured.
    CpuCycleCount::SetCounterSourceForTests(nullptr);
    // 1.5 ms away per slice: more than a frame, less than the two beyond
    // which a slice counts as one frame.
    for (int i = 0; i < 32; ++i)
    {
        // At 720 MHz 1.5 ms are 1080000 cycles, above the 816000 of the tick budget. If the sleep
        // were counted as load, 32 such slices would push the average well past the limit checked
        // at the end.
        ASSERT_TRUE(engine->GetSubRateTaskQueue().Push(
            [] { std::this_thread::sleep_for(std::chrono::microseconds(1500)); }));
        engine->RunSubRateTimeSlice(false);
    }
    // The stealer is local to this test while the cost object lives on through TearDown, so the
    // pointer is cleared before the stealer goes out of scope.
    cost.SetStealer(nullptr);
    EXPECT_EQ(stealer.steals, 0);
    EXPECT_LT(cost.GetCurrentAverageSystemCost().subRateCost, cost.GetVoiceStealingThreshold().subRateCost);
    EXPECT_LT(cost.GetAverageArmTotalCycles(), 960000u / 4);
}

INSTANTIATE_TEST_SUITE_P(CounterOpened, SubRateSliceOffTheProcessor, ::testing::Bool());

// After the stop a slice must do nothing at all: no step is called, and neither the tick, the tick
// in the shared image nor the slice count moves. A second stop returns false, and TearDown relies
// on being able to stop once more.
TEST_F(SubRateSlice, AStoppedSubRateLeavesTheImageAlone)
{
    ASSERT_TRUE(engine->StopSubRate());
    EXPECT_FALSE(engine->StopSubRate());
    const int32_t tick = AudioTick::sCurrent;
    const int32_t imageTick = host->GetWorkingParams().tick;
    steps->recording = true;
    engine->RunSubRateTimeSlice(false);
    EXPECT_TRUE(steps->calls.empty());
    EXPECT_EQ(AudioTick::sCurrent, tick);
    EXPECT_EQ(host->GetWorkingParams().tick, imageTick);
    EXPECT_EQ(engine->GetNumberOfSlices(), 0u);
}

// An exception from a task or from a step stays inside the slice. The task behind the throwing one
// still runs, the tick still advances with each slice, and the failure is written to standard
// output, which is why the output is captured and searched.
TEST_F(SubRateSlice, AFailingComponentOrTaskDoesNotEndTheSlice)
{
    steps->throwInPerformances = true;
    bool after = false;
    ASSERT_TRUE(engine->GetSubRateTaskQueue().Push([] { throw std::runtime_error("task failed"); }));
    ASSERT_TRUE(engine->GetSubRateTaskQueue().Push([&] { after = true; }));
    const int32_t tick = AudioTick::sCurrent;
    ::testing::internal::CaptureStdout();
    engine->RunSubRateTimeSlice(false);
    engine->RunSubRateTimeSlice(false);
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(after);
    EXPECT_EQ(AudioTick::sCurrent, tick + 2);
    EXPECT_EQ(engine->GetNumberOfSlices(), 2u);
    EXPECT_EQ(engine->GetNumberOfFailures(), 2u);
    EXPECT_NE(log.find("performances threw: performance failed"), std::string::npos) << log;
    EXPECT_EQ(steps->Slices().size(), 2u) << "the steps after the failing one ran";
}

// Sends one message per row from the entry to the sounds and compares both the bytes that arrive
// and the context that goes with them. The context keeps the received velocity, so 100 can still
// be read there after the curve has turned it into 50.
TEST_F(SubRateSlice, MidiEntryAndDispatch)
{
    const MidiInputDevice* internal = FakeDevice(0);
    const MidiInputDevice* external = FakeDevice(1);
    const MidiInputDevice* virtualPort = FakeDevice(2);
    steps->externalDevice = external;
    steps->virtualPort = virtualPort;
    targets.globalChannel = 3;

    struct Case
    {
        const char* name;
        const MidiInputDevice* device;
        std::vector<uint8_t> in;
        int enableExternal;
        int localControl;
        bool reachesSounds;
        std::vector<uint8_t> out;
        int origin;
        bool localOff;
        int receivedVelocity;
    };
    // The origin is 0 for the internal device. For the other two it is 2 when the message's
    // channel equals the global channel, here the low four bits 3 of 0x93 or 0xB3, and 1
    // otherwise, as for 0xF8. Local off is reported for the internal device only: the row for
    // another channel also has local control at 0 but expects false.
    const Case cases[] = {
        {"note-on through the curve", internal, {0x91, 60, 100}, 0, 1, true, {0x91, 60, 50}, 0, false, 100},
        {"note-on velocity 0 is a note-off",
         internal,
         {0x92, 61, 0},
         0,
         1,
         true,
         {0x82, 61, 64},
         0,
         false,
         64},
        {"note-off keeps its velocity", internal, {0x83, 62, 30}, 0, 1, true, {0x83, 62, 30}, 0, false, 30},
        {"local off", internal, {0xB0, 7, 1}, 0, 0, true, {0xB0, 7, 1}, 0, true, 0},
        {"external dropped", external, {0x93, 60, 100}, 0, 1, false, {}, 0, false, 0},
        {"external on the global channel",
         external,
         {0x93, 60, 100},
         1,
         1,
         true,
         {0x93, 60, 50},
         2,
         false,
         100},
        {"external on another channel", external, {0x94, 60, 100}, 1, 0, true, {0x94, 60, 50}, 1, false, 100},
        {"virtual port always", virtualPort, {0xB3, 1, 2}, 0, 1, true, {0xB3, 1, 2}, 2, false, 0},
        {"system messages have no channel", virtualPort, {0xF8}, 0, 1, true, {0xF8}, 1, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        targets.enableExternal = c.enableExternal;
        targets.localControl = c.localControl;
        steps->dispatched.clear();
        engine->HandleMidiMessage(c.device, c.in.data(), static_cast<uint32_t>(c.in.size()));
        engine->RunSubRateTimeSlice(false);
        ASSERT_EQ(steps->dispatched.size(), c.reachesSounds ? 1u : 0u);
        // For a dropped message the last message and context would still be those of an earlier
        // row.
        if (!c.reachesSounds)
            continue;
        EXPECT_EQ(steps->lastMessage, c.out);
        EXPECT_EQ(steps->lastContext.device, c.device);
        EXPECT_EQ(steps->lastContext.origin, c.origin);
        EXPECT_EQ(steps->lastContext.localOff, c.localOff);
        EXPECT_EQ(steps->lastContext.receivedVelocity, c.receivedVelocity);
        EXPECT_EQ(steps->lastContext.convertPosition, 2);
    }
}

// A program change reaches the router only when it comes from the external device on the global
// channel: of the three sent, 0xC4 has the wrong channel and the last one the wrong device. SysEx
// goes to the router first, and a nonzero answer keeps it from the preferences and the main
// output.
TEST_F(SubRateSlice, MidiReceiversBesideTheSounds)
{
    const MidiInputDevice* external = FakeDevice(1);
    steps->externalDevice = external;
    targets.globalChannel = 3;
    targets.enableExternal = 1;
    auto send = [&](const MidiInputDevice* device, std::vector<uint8_t> bytes)
    {
        engine->HandleMidiMessage(device, bytes.data(), static_cast<uint32_t>(bytes.size()));
        engine->RunSubRateTimeSlice(false);
    };
    send(external, {0xC3, 5});
    send(external, {0xC4, 5});
    send(FakeDevice(0), {0xC3, 5});
    EXPECT_EQ(targets.programChanges, 1) << "only program changes on the global channel reach the router";

    // There is an 0xF7 in the middle as well as at the end, so the message arrives whole only if
    // its length is taken from the given size and not from the first 0xF7.
    const std::vector<uint8_t> sysEx = {0xF0, 0x7F, 0x03, 0x04, 0x01, 0x00, 0x40, 0xF7, 0x00, 0xF7};
    send(FakeDevice(0), sysEx);
    EXPECT_EQ(targets.sysExToRouter, 1);
    EXPECT_EQ(targets.sysExToPreferences, 1);
    ASSERT_EQ(steps->mainOutputMessages.size(), 1u);
    EXPECT_EQ(steps->mainOutputMessages[0], sysEx) << "a 10-byte message arrives whole";
    targets.routerTakesSysEx = 1;
    send(FakeDevice(0), sysEx);
    EXPECT_EQ(targets.sysExToRouter, 2);
    EXPECT_EQ(targets.sysExToPreferences, 1) << "the router took it";
    EXPECT_EQ(steps->mainOutputMessages.size(), 1u);
}

TEST_F(SubRateSlice, MidiEntryCountsActivityAnswersInquiriesAndObeysTheIgnoreFlag)
{
    targets.globalChannel = 5;
    struct Case
    {
        std::vector<uint8_t> bytes;
        int powerOffResets;
        int inquiries;
    };
    // An inquiry is answered when the message is six bytes long and its third byte is the global
    // channel, 5 here, or 0x7F. The row with 4 and the row with seven bytes fail one of these
    // each, but still count as activity. Program change and pitch bend do not reset the power-off
    // timer.
    const Case cases[] = {
        {{0x90, 60, 1}, 1, 0},
        {{0x8F, 60, 1}, 1, 0},
        {{0xBA, 64, 127}, 1, 0},
        {{0xC0, 1}, 0, 0},
        {{0xE0, 0, 64}, 0, 0},
        {{0xF0, 0x7E, 0x05, 0x06, 0x01, 0xF7}, 1, 1},
        {{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0x00}, 1, 1}, // the last byte is not examined
        {{0xF0, 0x7E, 0x04, 0x06, 0x01, 0xF7}, 1, 0},
        {{0xF0, 0x7E, 0x05, 0x06, 0x01, 0xF7, 0x00}, 1, 0},
    };
    // No slice runs in this test, so nothing leaves the queue and each row must raise the count by
    // one.
    std::size_t queued = 0;
    for (const Case& c : cases)
    {
        targets.powerOffResets = 0;
        targets.inquiries = 0;
        engine->HandleMidiMessage(FakeDevice(0), c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        EXPECT_EQ(targets.powerOffResets, c.powerOffResets) << int(c.bytes[0]);
        // The remainder keeps the index inside short messages: with two bytes, 2 % 2 selects byte
        // 0.
        EXPECT_EQ(targets.inquiries, c.inquiries) << int(c.bytes[2 % c.bytes.size()]);
        EXPECT_EQ(engine->GetEventProcessor().GetNumberOfQueuedMidiMessages(), ++queued)
            << "inquiries stay queued";
    }
    // With the flag set the message is refused at the entry, so the count stays where the rows
    // left it.
    engine->SetIgnoreMidi(true);
    const uint8_t noteOn[] = {0x90, 60, 1};
    engine->HandleMidiMessage(FakeDevice(0), noteOn, 3);
    EXPECT_EQ(engine->GetEventProcessor().GetNumberOfQueuedMidiMessages(), queued);
}

TEST_F(SubRateSlice, TheEngineListensToMidiDevices)
{
    // Calls go through the listener interface, the way a device would deliver them. They must end
    // in the same queue and get the same treatment as a direct call: 0x95 with velocity 0 comes
    // out as the note-off 0x85 with velocity 64.
    MidiInputDevice::Listener& listener = *engine;
    const uint8_t noteOn[] = {0x95, 64, 0};
    const uint8_t sysEx[] = {0xF0, 0x43, 1, 2, 3, 4, 5, 6, 7, 0xF7};
    listener.HandleMidiMessage(nullptr, MidiMessage(noteOn, 3));
    listener.HandleMidiMessage(nullptr, MidiMessage(sysEx, 10));
    listener.HandleMidiMessage(nullptr, MidiMessage());
    EXPECT_EQ(engine->GetEventProcessor().GetNumberOfQueuedMidiMessages(), 2u)
        << "an empty message is not queued";
    engine->RunSubRateTimeSlice(false);
    ASSERT_EQ(steps->dispatched.size(), 2u);
    EXPECT_EQ(steps->dispatched[0], (std::vector<uint8_t>{0x85, 64, 64}));
    EXPECT_EQ(steps->dispatched[1], std::vector<uint8_t>(sysEx, sysEx + 10));
}

// Four bytes fit into the record itself and leave the arena untouched, while ten bytes are placed
// in the arena. Front only looks at the oldest entry; Pop removes it and gives its arena bytes
// back, so the bytes are compared before the Pop.
TEST(SubRateMidiQueue, ShortMessagesStayInPlaceLongOnesUseTheArena)
{
    SubRateMidiQueue queue;
    const uint8_t four[] = {0xF0, 0x01, 0x02, 0xF7};
    const uint8_t ten[] = {0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 0xF7};
    ASSERT_TRUE(queue.Push(FakeDevice(1), four, 4));
    EXPECT_EQ(queue.GetArenaBytesInUse(), 0u);
    ASSERT_TRUE(queue.Push(FakeDevice(2), ten, 10));
    EXPECT_EQ(queue.GetArenaBytesInUse(), 10u);
    EXPECT_EQ(queue.Size(), 2u);

    SubRateMidiQueue::Entry entry{};
    ASSERT_TRUE(queue.Front(entry));
    EXPECT_EQ(entry.device, FakeDevice(1));
    EXPECT_EQ(std::vector<uint8_t>(entry.bytes, entry.bytes + entry.size),
              std::vector<uint8_t>(four, four + 4));
    queue.Pop();
    ASSERT_TRUE(queue.Front(entry));
    EXPECT_EQ(entry.device, FakeDevice(2));
    EXPECT_EQ(std::vector<uint8_t>(entry.bytes, entry.bytes + entry.size),
              std::vector<uint8_t>(ten, ten + 10));
    queue.Pop();
    EXPECT_EQ(queue.GetArenaBytesInUse(), 0u) << "freed once dispatched";
    EXPECT_FALSE(queue.Front(entry));
    queue.Pop(); // nothing to pop: no effect
    EXPECT_EQ(queue.Size(), 0u);
}

// Fills the ring and the arena separately to their limits. Three-byte messages exhaust the records
// without using the arena, and messages of the longest size exhaust the arena after four records.
// In both cases Push returns false and the messages already queued stay as they were.
TEST(SubRateMidiQueue, BoundedRingAndArenaDropWhatDoesNotFitAndKeepOrder)
{
    SubRateMidiQueue queue;
    const uint8_t note[] = {0x90, 60, 100};
    std::vector<uint8_t> huge(1024 * 1024, 0x11);
    huge.front() = 0xF0;
    huge.back() = 0xF7;
    // A 1 MiB message, an empty one: refused, counted.
    EXPECT_FALSE(queue.Push(nullptr, huge.data(), static_cast<uint32_t>(huge.size())));
    EXPECT_FALSE(queue.Push(nullptr, note, 0));
    EXPECT_EQ(queue.GetNumberOfDropped(), 2u);

    // The ring holds its records, then refuses; a pop makes room again.
    for (uint32_t i = 0; i < SubRateMidiQueue::kRecords; ++i)
        ASSERT_TRUE(queue.Push(nullptr, note, 3)) << i;
    EXPECT_FALSE(queue.Push(nullptr, note, 3));
    queue.Pop();
    EXPECT_TRUE(queue.Push(nullptr, note, 3));
    while (queue.Size() > 0)
        queue.Pop();

    // The arena holds four messages of the longest size; a fifth waits for a pop.
    std::vector<uint8_t> longest(SubRateMidiQueue::kMaxMessageBytes);
    for (int round = 0; round < 3; ++round)
    {
        for (int i = 0; i < 4; ++i)
        {
            // A running number from 0 to 11 marks each message, so one left from an earlier round
            // or delivered out of turn would be noticed.
            longest[1] = static_cast<uint8_t>(round * 4 + i);
            ASSERT_TRUE(queue.Push(nullptr, longest.data(), static_cast<uint32_t>(longest.size())));
        }
        EXPECT_FALSE(queue.Push(nullptr, longest.data(), static_cast<uint32_t>(longest.size())));
        for (int i = 0; i < 4; ++i)
        {
            SubRateMidiQueue::Entry entry{};
            ASSERT_TRUE(queue.Front(entry));
            EXPECT_EQ(entry.bytes[1], round * 4 + i) << "in order";
            queue.Pop();
        }
    }
    // Sizes that do not divide the arena wrap it without losing a byte.
    std::vector<uint8_t> odd(1000);
    // Messages come in groups of three, so at most 3000 bytes are held while two million pass
    // through and the write position goes round the arena many times.
    for (int i = 0; i < 2000; ++i)
    {
        for (size_t b = 0; b < odd.size(); ++b)
            odd[b] = static_cast<uint8_t>(i + b);
        ASSERT_TRUE(queue.Push(nullptr, odd.data(), static_cast<uint32_t>(odd.size())));
        if (i % 3 == 2)
        {
            for (int k = 0; k < 3; ++k)
            {
                SubRateMidiQueue::Entry entry{};
                ASSERT_TRUE(queue.Front(entry));
                // Numbers the message expected at the front: when i is 5, the three pops must give
                // 3, 4 and 5. Byte b was written as n + b modulo 256, and comparing every 97th
                // byte looks at 11 places spread over the 1000.
                const int n = i - 2 + k;
                ASSERT_EQ(entry.size, 1000u);
                for (size_t b = 0; b < entry.size; b += 97)
                    ASSERT_EQ(entry.bytes[b], static_cast<uint8_t>(n + b));
                queue.Pop();
            }
        }
    }
}

// The mutex is taken only when the caller is the sub-rate thread; for any other thread the guard
// is created without owning it. Code that uses this guard therefore has to ask OwnsLock if it
// needs to know whether the mutex is held.
TEST(UniqueLockIfNotSubrate, LocksOnTheSubRateThreadOnly)
{
    RecursiveMutex mutex;
    {
        UniqueLockIfNotSubrate<RecursiveMutex> lock(mutex);
        EXPECT_FALSE(lock.OwnsLock()) << "no sub-rate thread at all";
    }
    Testing::TempPlatformRoot root;
    ManualSubRateEngine engine;
    // Makes the test's own thread the sub-rate thread, so the same guard that owned nothing above
    // now locks.
    engine.StartSubRateOnCallingThread();
    {
        UniqueLockIfNotSubrate<RecursiveMutex> lock(mutex);
        EXPECT_TRUE(lock.OwnsLock());
        bool otherThreadLocked = false;
        std::thread other(
            [&]
            {
                UniqueLockIfNotSubrate<RecursiveMutex> otherLock(mutex);
                otherThreadLocked = otherLock.OwnsLock();
            });
        other.join(); // would hang if the other thread waited for the mutex
        EXPECT_FALSE(otherThreadLocked);
    }
    EXPECT_TRUE(mutex.try_lock()) << "released";
    mutex.unlock();
    engine.StopSubRate();
    EXPECT_FALSE(UniqueLockIfNotSubrateSupport::IsSubrateThread());
}

TEST(SubRateBlock, TasksRunInlineWhileBlockedAndBlocksNest)
{
    Testing::TempPlatformRoot root;
    ManualSubRateEngine engine;
    TaskQueue& queue = engine.GetSubRateTaskQueue();
    EXPECT_FALSE(engine.IsTaskThreadWorking(queue)) << "stopped";
    // Starts the sub-rate on a thread that ends at once, so the engine counts as running but the
    // test's thread is not its task thread. Nothing will take tasks from the queue from then on.
    std::thread([&] { engine.StartSubRateOnCallingThread(); }).join();
    EXPECT_TRUE(engine.IsTaskThreadWorking(queue));
    EXPECT_FALSE(engine.IsCurrentlyInTaskThread(queue));
    {
        ScopedSubRateBlock outer(true);
        ScopedSubRateBlock inner(true);
        EXPECT_EQ(engine.GetBlockCount(), 2);
        EXPECT_FALSE(engine.IsTaskThreadWorking(queue));
        bool ran = false;
        // With no thread left to serve the queue, waiting for a queued task would never end. The
        // call returns because a blocked sub-rate makes the task run in the caller.
        EXPECT_TRUE(SubRateTasks::PushTaskAndWait([&] { ran = true; }));
        EXPECT_TRUE(ran) << "ran in the caller";
    }
    {
        // A block built with false does not count, so its destructor must not lower the count
        // either.
        ScopedSubRateBlock notSounding(false);
        EXPECT_EQ(engine.GetBlockCount(), 0);
    }
    ::testing::internal::CaptureStdout();
    // An end without a begin must leave the count at 0. At -1 the next block would bring it only
    // to 0 and have no effect.
    engine.EndBlockSubRate();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(engine.GetBlockCount(), 0) << "an unmatched end is refused";
    EXPECT_TRUE(engine.IsTaskThreadWorking(queue));
    engine.StopSubRate();
}
} // namespace
} // namespace Quorvane
