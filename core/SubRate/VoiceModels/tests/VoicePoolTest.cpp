/*
 * Drives the voice pool by hand through queueing, starting, processing, stealing and freeing, and
 * checks both its counts and the bytes it writes for the DSP. Queue gives each note a voice and a
 * cluster of its own, StaggerStartVoices then starts them within the limits of a tick, and Tick
 * moves time on. Each queued voice costs 10 and 20, so cost totals also show how many voices wait.
 * The pool is one object for the whole process, so setup demands that it is empty and teardown
 * must empty it again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Bank/Program.h"
#include "CostProfile/CpuInfo.h"
#include "CostProfile/SystemCost.h"
#include "Engine/AudioTick.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "SubRate/VoiceModels/Voice.h"
#include "SubRate/VoiceModels/VoiceInitialState.h"
#include "SubRate/VoiceModels/VoicePool.h"
#include "Util/CpuCycleCount.h"
#include "platform/PhysicalMemory/PhysicalMemory.h"
#include "support/OwnTestPatchesFixture.h"
#include "support/TestVoiceModel.h"

namespace Quorvane
{
namespace
{
using Testing::TestProgramPatch;
using Testing::TestVoiceModel;
using Testing::TestVoiceModelOptions;

// Copies the bytes out, so the offset needs no alignment for T. T must be trivially copyable.
template <class T> T PoolTestAt(const void* base, std::size_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const unsigned char*>(base) + offset, sizeof(T));
    return value;
}

// Stands still until a test changes it, so a deadline can be met or missed by an exact count.
uint32_t gPoolTestCounter = 0;
uint32_t PoolTestCounter()
{
    return gPoolTestCounter;
}

class VoicePoolTest : public Testing::OwnTestPatchesFixture
{
  protected:
    void SetUp() override
    {
        // A fatal failure inside the helper ends only the helper, so it has to be checked here to
        // stop the setup as well. Ticks start at 1000.
        ASSERT_NO_FATAL_FAILURE(StartImageAndCost(1000, true));
        ASSERT_EQ(pool.GetNumFreeVoices(), VoicePool::kNumVoices) << "an earlier test left voices";
        // Reading the count also clears it; the result is dropped so that steals of an earlier
        // test do not show up in this one.
        pool.TakeNumStolenVoicesInThisTick();
    }
    void TearDown() override
    {
        // Covers every voice and cluster, whatever state the test left them in, so Free also meets
        // ones that are free already.
        for (int i = 0; i < VoicePool::kNumVoices; ++i)
            pool.Free(&pool.GetVoice(i));
        for (int i = 0; i < VoicePool::kNumClusters; ++i)
            pool.Free(&pool.GetCluster(i));
        // Deadlines and counter source outlive the test, so leaving them set would hold back voice
        // starts in later tests.
        pool.SetDeadlinesForTests(0, 0);
        CpuCycleCount::SetCounterSourceForTests(nullptr);
        // Comes last, when no voice refers to the fixture's patches any more.
        OwnTestPatchesFixture::TearDown();
    }

    // A voice of the patch for the note, in a cluster of its own, queued.
    Voice* Queue(TestProgramPatch& patch, const MidiMessage& message, int marker = 0)
    {
        Voice* voice = pool.AcquireFreeVoice();
        VoiceInitialState* state = VoiceInitialStatePool::mInstance.Acquire(&patch, message);
        // A marker of n ties the voice to the n voices queued behind it, which must start in the
        // same tick; 0 means it starts alone.
        state->unisonGroupMarker = marker;
        state->voiceCost = Cost{10, 20};
        voice->Init(state, false);
        VoiceCluster* cluster = pool.AcquireFreeCluster();
        cluster->PrepareCluster(nullptr, message, false, false);
        cluster->AddVoice(voice);
        // Queued last, once the voice has its initial state and its cluster.
        pool.AddToStaggerStartQueue(voice);
        return voice;
    }
    void Tick()
    {
        // The tick counter and the tick in the working parameters must move together, as voices
        // are stamped and steals are timed by ticks.
        ++AudioTick::sCurrent;
        host->GetWorkingParams().tick = AudioTick::sCurrent;
    }
    VoicePool& pool = VoicePool::mInstance;
};

TEST_F(VoicePoolTest, AChordStartsTwoVoicesATickAndStampsEachBlock)
{
    TestProgramPatch& patch = MakePatch({});
    const uint64_t serialBefore = PoolTestAt<uint64_t>(Image(), 85456);
    // Steps with nothing to do say so, and the slice reads no cycle count
    // after them.
    EXPECT_FALSE(pool.StaggerStartVoices());
    EXPECT_FALSE(pool.FreeStolenVoices());
    EXPECT_FALSE(pool.ProcessVoices()) << "every voice is free";
    std::vector<Voice*> voices;
    for (int i = 0; i < 6; ++i)
        voices.push_back(Queue(patch, MidiMessage::NoteOn(1, 60 + i, 100)));
    // Six voices at 10 and 20 each. The cost waits with the queue and moves to the system cost as
    // the voices start.
    EXPECT_EQ(pool.GetStaggerQueueCost(), (Cost{60, 120}));
    for (int tick = 1; tick <= 3; ++tick)
    {
        // Offset 104 holds the number of sounding voices and 85456 a running serial. Both grow by
        // two in each pass, but the serial does not start from 0, so it is compared with the value
        // read before.
        EXPECT_TRUE(pool.StaggerStartVoices());
        EXPECT_EQ(PoolTestAt<int32_t>(Image(), 104), 2 * tick) << "voice count after tick " << tick;
        EXPECT_EQ(PoolTestAt<uint64_t>(Image(), 85456), serialBefore + 2 * tick) << "one serial per voice";
        Tick();
    }
    EXPECT_EQ(patch.triggered, 6);
    EXPECT_EQ(pool.GetStartedVoiceCount(), 6);
    EXPECT_EQ(pool.GetStaggerQueueCost(), Cost::Zero);
    EXPECT_EQ(cost.GetAddedCost(), (Cost{60, 120}));

    const Voice* last = voices.back();
    // Voice blocks start at byte 112 and are 312 bytes long, so voice 2 has its block at 112 + 624
    // = 736.
    const std::size_t block = 112 + 312 * static_cast<std::size_t>(last->GetVoiceNumber());
    EXPECT_EQ(PoolTestAt<uint64_t>(Image(), block + 8), serialBefore + 6);
    // Tick runs after the starts, so the three passes fall in ticks 1000, 1001 and 1002.
    EXPECT_EQ(PoolTestAt<int32_t>(Image(), block + 16), 1002) << "started in the third tick";
    EXPECT_EQ(Image()[block + 20], 0) << "performance slot";
    EXPECT_EQ(Image()[block + 21], 0xFF) << "no mixer channel without a track";
    EXPECT_EQ(PoolTestAt<int16_t>(Image(), block + 22), -1) << "the patch holds no slot";
    EXPECT_EQ(Image()[block + 24], 0) << "not stolen";

    // Stealing flags the block; the voice is freed once the DSP reached the steal tick.
    Platform::PhysicalMemoryWindow dspSide;
    ASSERT_TRUE(dspSide.Map(DspSharedMemHostInterface::kStatusAreaBase, sizeof(DspStatusMem),
                            Platform::PhysicalMemoryWindow::Access::ReadWrite,
                            Platform::PhysicalMemoryWindow::Content::Keep));
    auto* status = static_cast<DspStatusMem*>(dspSide.GetAddress());
    // The current tick is 1003, so the DSP appears to be at 1001. Both blocks get the same value,
    // so it does not matter which one the host picks.
    status->blocks[0].dspTick = AudioTick::sCurrent - 2;
    status->blocks[1].dspTick = AudioTick::sCurrent - 2;
    host->ReceiveAudioRateStatusFromDsp();
    ASSERT_NE(host->GetCurrentStatus(), nullptr);
    VoiceCluster* cluster = last->GetCluster();
    // Stealing marks the voice but does not free it: the DSP may still be reading the block until
    // it reports this tick.
    pool.Steal(cluster);
    EXPECT_EQ(Image()[block + 24], 1);
    EXPECT_TRUE(pool.IsStolen(cluster));
    EXPECT_EQ(pool.TakeNumStolenVoicesInThisTick(), 1);
    EXPECT_EQ(pool.TakeNumStolenVoicesInThisTick(), 0);
    // Returns true although nothing is freed, because a stolen voice is still waiting; false comes
    // only once none is left.
    EXPECT_TRUE(pool.FreeStolenVoices());
    EXPECT_TRUE(pool.IsStolen(cluster)) << "the DSP has not reached the steal tick";
    // No second receive call is needed: the current status points into this memory, so the new
    // tick is seen at once.
    status->blocks[0].dspTick = AudioTick::sCurrent;
    status->blocks[1].dspTick = AudioTick::sCurrent;
    EXPECT_TRUE(pool.FreeStolenVoices());
    EXPECT_TRUE(pool.IsFree(cluster));
    EXPECT_FALSE(pool.FreeStolenVoices());
    // The stolen voice left the count when it was freed, 6 - 1 = 5.
    EXPECT_EQ(PoolTestAt<int32_t>(Image(), 104), 5);
}

TEST_F(VoicePoolTest, StartGroupsDeadlinesAndBlocksHoldTheQueue)
{
    TestProgramPatch& patch = MakePatch({});
    Queue(patch, MidiMessage::NoteOn(1, 60, 100));
    Queue(patch, MidiMessage::NoteOn(1, 61, 100), 1);
    Queue(patch, MidiMessage::NoteOn(1, 62, 100));
    // The first voice takes one of the two places. The next is marked 1 and needs two places
    // together, so it stays queued and the pass ends with one start.
    pool.StaggerStartVoices();
    EXPECT_EQ(patch.triggered, 1) << "a group of two waits for a tick with room for both";
    pool.StaggerStartVoices();
    EXPECT_EQ(patch.triggered, 3);

    // A group larger than a tick allows never holds the queue.
    Queue(patch, MidiMessage::NoteOn(1, 63, 100));
    // Marked 2, this voice claims a group of three, which could never fit into a tick of two. It
    // starts in the same pass as the voice before it, as waiting would block the queue for good.
    Queue(patch, MidiMessage::NoteOn(1, 64, 100), 2);
    pool.StaggerStartVoices();
    EXPECT_EQ(patch.triggered, 5);

    // The voice-start deadline of the slice stops the starts.
    CpuCycleCount::SetCounterSourceForTests(&PoolTestCounter);
    gPoolTestCounter = 1000;
    // The counter moves in units of 64 cycles: 1000 counts make 64000, just past the limit of
    // 63999, while 999 counts make 63936 and leave time to start.
    pool.SetDeadlinesForTests(1, 64 * 1000 - 1);
    Queue(patch, MidiMessage::NoteOn(1, 65, 100));
    pool.StaggerStartVoices();
    EXPECT_EQ(patch.triggered, 5);
    // A missed deadline leaves the voice in the queue for a later pass; it is not dropped.
    EXPECT_EQ(pool.GetStaggerWaitingCount(), 1);
    gPoolTestCounter = 999;
    pool.StaggerStartVoices();
    EXPECT_EQ(patch.triggered, 6);
}

TEST_F(VoicePoolTest, AHardLimitStealHoldsTheQueueUntilItsWaitRunsOut)
{
    TestProgramPatch& patch = MakePatch({});
    Queue(patch, MidiMessage::NoteOn(1, 60, 100));
    cost.SetDspReactiveStealingThreshold(200);
    cost.SetArmReactiveStealingThreshold(200);
    // One unit above the hard limit is enough to set the wait.
    cost.AssessCurrentSystemCost({cost.GetHardLimit().audioRateCost + 1, 0}, 0, 0);
    ASSERT_EQ(cost.GetHardLimitWait(), 3);
    for (int wait = 3; wait > 0; --wait)
    {
        // The start is tried before the wait is counted down, so it is refused at 3, 2 and 1. Each
        // assessment at zero cost takes one off.
        pool.StaggerStartVoices();
        EXPECT_EQ(patch.triggered, 0) << "hard-limit wait " << wait;
        cost.AssessCurrentSystemCost(Cost::Zero, 0, 0);
    }
    ASSERT_EQ(cost.GetHardLimitWait(), 0);
    pool.StaggerStartVoices();
    EXPECT_EQ(patch.triggered, 1);
}

TEST_F(VoicePoolTest, TheHundredAndTwentyNinthVoiceFreesTheOldest)
{
    TestProgramPatch& patch = MakePatch({});
    std::vector<Voice*> voices;
    // None of these is started, so the whole pool is allocated and waiting in the queue.
    for (int i = 0; i < VoicePool::kNumVoices; ++i)
        voices.push_back(Queue(patch, MidiMessage::NoteOn(1, i, 100)));
    EXPECT_EQ(pool.GetNumFreeVoices(), 0);
    Voice* oldest = voices.front();
    // With no voice free, the pool takes back the oldest one and hands out the same object again,
    // without waiting for the DSP as a normal steal does.
    Voice* next = pool.AcquireFreeVoice();
    EXPECT_EQ(next, oldest) << "the oldest allocated voice is freed at once";
    EXPECT_EQ(oldest->GetState(), Voice::Idle);
    EXPECT_TRUE(pool.IsActive(next));
    EXPECT_EQ(pool.GetStaggerWaitingCount(), VoicePool::kNumVoices - 1);
    // The victim was still queued, so it must leave the queue as well: 127 voices remain, costing
    // 1270 and 2540.
    EXPECT_EQ(pool.GetStaggerQueueCost(), (Cost{10 * 127, 20 * 127})) << "its cost left the queue";
    pool.Free(next);
}

TEST_F(VoicePoolTest, NotesFoldVelocitiesScaleAndReleaseVelocitiesStopAt64)
{
    TestProgramPatch& patch = MakePatch({});
    struct Case
    {
        int note, offset, velocity, scale, expectedNote, expectedVelocity;
    };
    // A note outside 0 to 127 moves by an octave: 125 + 5 = 130 becomes 118, and 2 - 5 = -3
    // becomes 9. The scale is a percentage that rounds down and stops at 127: 1 at 50 % gives 0,
    // and 127 at 200 % stays 127.
    const Case cases[] = {
        {125, 5, 100, 100, 118, 100}, {2, -5, 100, 100, 9, 100},  {60, 0, 100, 50, 60, 50},
        {60, 0, 1, 50, 60, 0},        {60, 0, 127, 200, 60, 127}, {60, 12, 100, 100, 72, 100},
    };
    for (const Case& c : cases)
    {
        Voice* voice = pool.AcquireFreeVoice();
        VoiceInitialState* state =
            VoiceInitialStatePool::mInstance.Acquire(&patch, MidiMessage::NoteOn(1, c.note, c.velocity));
        state->noteOffset = c.offset;
        state->velocityScale = c.scale;
        voice->Init(state, true);
        EXPECT_EQ(voice->GetNoteNumber(), c.expectedNote) << c.note << " + " << c.offset;
        EXPECT_EQ(voice->GetVelocity(), c.expectedVelocity) << c.velocity << " at " << c.scale << " %";
        EXPECT_EQ(voice->GetMutableVoiceSubRateParams()->polyLegato, 1);
        // Semitones from note 69 with 16 fraction bits, taken from the folded note: note 72 gives
        // 3 * 65536 = 196608, and note 60 a negative pitch.
        EXPECT_EQ(voice->GetKeyTrackPitch(), (c.expectedNote - 69) * 65536);
        pool.Free(voice);
    }
    Voice* voice = Queue(patch, MidiMessage::NoteOn(1, 60, 100));
    pool.StaggerStartVoices();
    voice->Release(100);
    EXPECT_EQ(voice->GetReleaseVelocity(), 64);
    EXPECT_EQ(voice->GetState(), Voice::Released);
    EXPECT_EQ(patch.released, 1);
    EXPECT_EQ(voice->GetVoiceLevelEstimateQ15(), 32767) << "the DSP has not reported the voice";
    // Each voice carries the records of its patch's voice modulators.
    EXPECT_EQ(voice->GetVoiceModulatorSubRateParams(), &voice->GetSubRateBlock().voiceModulators);
    EXPECT_NE(pool.GetVoice(0).GetVoiceModulatorSubRateParams(),
              pool.GetVoice(1).GetVoiceModulatorSubRateParams());
}

TEST_F(VoicePoolTest, ModuloListsKeepAPatchsVoicesTogether)
{
    TestVoiceModelOptions options;
    options.moduloLists = 3;
    TestProgramPatch& spread = MakePatch(options);
    auto* spreadModel = static_cast<TestVoiceModel*>(spread.GetVoiceModel());
    // Voices started in consecutive ticks land in lists 0, 1 and 2.
    for (int list = 0; list < 3; ++list)
    {
        // The index advances after each start, so each voice joins the list that is current in its
        // own tick.
        Queue(spread, MidiMessage::NoteOn(1, 40 + list, 100));
        pool.StaggerStartVoices();
        EXPECT_EQ(spreadModel->GetVoiceList(list).GetCount(), 1) << list;
        registry.IncrementSubRateModuloIndex();
    }
    // The registry's tick processes the current list only, and a tick whose
    // list is empty processes nothing.
    pool.Free(spreadModel->GetVoiceList(0).Head());
    const int firstIndex = spreadModel->GetCurrentModuloIndex();
    for (int tick = 0; tick < 6; ++tick)
    {
        const int index = spreadModel->GetCurrentModuloIndex();
        EXPECT_EQ(index, (firstIndex + tick) % 3) << tick;
        const int before = spread.processedVoices;
        EXPECT_EQ(registry.ProcessSubRate(), index != 0) << tick;
        EXPECT_EQ(spread.processedVoices - before, index == 0 ? 0 : 1) << tick;
        registry.IncrementSubRateModuloIndex();
    }
    // Ticks in which nobody looked at the model: a voice started then lands
    // in the list of its tick.
    for (int tick = 0; tick < 4; ++tick)
        registry.IncrementSubRateModuloIndex();
    // The three starts brought the index back to 0, so ten more steps give 10 % 3 = 1. List 1
    // already holds a voice and must grow to two.
    const int late = (firstIndex + 6 + 4) % 3;
    const int inLate = spreadModel->GetVoiceList(late).GetCount();
    Queue(spread, MidiMessage::NoteOn(1, 45, 100));
    pool.StaggerStartVoices();
    EXPECT_EQ(spreadModel->GetVoiceList(late).GetCount(), inLate + 1);

    // Two voices of A, one of B, then a new one of A: A(new) A A B.
    options.moduloLists = 1;
    // The registry refuses a second model of a known type, so this model needs one of its own.
    options.type = 0x7E59;
    TestProgramPatch& a = MakePatch(options);
    auto* model = static_cast<TestVoiceModel*>(a.GetVoiceModel());
    // Both patches use one model with one list, so their voices share that list.
    TestProgramPatch& b = AddPatchOf(*model);
    Voice* first = Queue(a, MidiMessage::NoteOn(1, 50, 100));
    Voice* second = Queue(a, MidiMessage::NoteOn(1, 51, 100));
    pool.StaggerStartVoices();
    Voice* other = Queue(b, MidiMessage::NoteOn(1, 52, 100));
    pool.StaggerStartVoices();
    Voice* newest = Queue(a, MidiMessage::NoteOn(1, 53, 100));
    pool.StaggerStartVoices();
    const LinkedList<Voice>& list = model->GetVoiceList(0);
    ASSERT_EQ(list.GetCount(), 4);
    std::vector<Voice*> order;
    for (Voice* voice = list.Head(); voice != nullptr; voice = voice->GetNextVoiceInModuloList())
        order.push_back(voice);
    // A new voice goes in front of its patch's run, and the first voice of another patch goes to
    // the end. The list grows as first; second, first; then other behind them; then newest at the
    // front.
    EXPECT_EQ(order, (std::vector<Voice*>{newest, second, first, other}));

    // One call per run of a patch; a voice whose release completed is freed.
    newest->QuickRelease();
    model->ProcessVoiceListSubRate();
    EXPECT_TRUE(pool.IsFree(newest));
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(a.processedVoices, 2);
    EXPECT_EQ(b.processedVoices, 1);
}

TEST_F(VoicePoolTest, UsageLogShowsEachVoice)
{
    TestProgramPatch& patch = MakePatch({});
    Voice* sounding = Queue(patch, MidiMessage::NoteOn(1, 60, 100));
    Voice* stolen = Queue(patch, MidiMessage::NoteOn(1, 61, 100));
    pool.StaggerStartVoices();
    // A stolen voice still occupies its place, so it is logged with a letter of its own and not as
    // free.
    pool.Steal(stolen);
    const std::string log = pool.LogVoiceUsage();
    // A full line has four characters of number, ten letters and a line end, 15 in all. The last
    // has 4 + 8 + 1 = 13, which makes 193.
    ASSERT_EQ(log.size(), 12u * 15u + 13u) << "twelve lines of ten voices and one of eight";
    EXPECT_EQ(log.substr(0, 4), "  0 ");
    EXPECT_EQ(log.substr(15, 4), " 10 ");
    EXPECT_EQ(log.substr(180, 4), "120 ");
    const auto letter = [&log](const Voice* voice)
    {
        const int n = voice->GetVoiceNumber();
        // Voice 23 is in the third line at 2 * 15 + 4 + 3 = 37.
        return log[static_cast<std::size_t>((n / 10) * 15 + 4 + n % 10)];
    };
    EXPECT_EQ(letter(sounding), 'a');
    EXPECT_EQ(letter(stolen), 's');
    // Every voice but the two queued ones is free, which gives 126.
    EXPECT_EQ(std::count(log.begin(), log.end(), 'f'), VoicePool::kNumVoices - 2);
}
} // namespace
} // namespace Quorvane
