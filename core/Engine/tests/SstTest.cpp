/*
 * Drives SstStateMachine, the slot allocators and SstManager tick by tick and checks how a
 * replaced performance dies away while its successor takes over. The state machine tests use a
 * bare Owner with fixed answers; the change tests put PooledPerformance objects from a pool
 * through SstManager and read the order of calls back from gLog. Time is two counters set by hand,
 * AudioTick::sCurrent and gDspTick, and a faded object is dead only when the second has caught up
 * with its silent tick. The managers are singletons, so the fixtures install sources and helpers
 * in SetUp and remove them in TearDown.
 */
#include "CostProfile/SystemCost.h"
#include "Engine/AudioTick.h"
#include "Engine/DynamicObjectPool.h"
#include "Engine/SlotAllocator.h"
#include "Engine/SstManager.h"

#include <gtest/gtest.h>

#include <boost/function.hpp>

#include <string>
#include <vector>

namespace Quorvane
{
namespace
{
// Performances, tasks and the preparer all write here, so calls made through different objects
// form one sequence. Tests clear it again midway to look at just the calls that follow.
std::vector<std::string> gLog;

// A sounding object with fixed answers.
class Owner : public SstStateMachine
{
  public:
    explicit Owner(State initial = SstStateIdle) : SstStateMachine(initial) {}
    Cost GetTotalAllocatedAndReservedFixedCost() override { return cost; }
    int GetNumAllocatedAndReservedMixerChannels() override { return mixerChannels; }
    int GetNumAllocatedAndReservedEffectSlots() override { return effectSlots; }
    int GetNumAllocatedAndReservedPatchSlots() override { return patchSlots; }
    bool CanEnterDyingHoldState() override { return canHold; }
    bool HasPlayedNotes() override { return playedNotes; }

    // Tests overwrite these before StartDying, because the answers choose the dying state and set
    // what a steal gives back. The defaults, able to hold but without played notes, lead to the
    // short fade.
    Cost cost{0, 0};
    int mixerChannels = 0;
    int effectSlots = 0;
    int patchSlots = 0;
    bool canHold = true;
    bool playedNotes = false;
};

// Set by the tests and read through DspTick(), a plain function without arguments, which is why it
// lives at file scope.
int32_t gDspTick = 0;
int32_t DspTick()
{
    return gDspTick;
}
// A hold short enough to step through: four ticks stay at full level and the fifth starts the
// fade.
int32_t HoldTicks()
{
    return 4;
}

class Sst : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // With the DSP at 0 and the engine at 100, the DSP is behind any silent tick a test
        // stamps, so a faded object cannot die until the test moves gDspTick forward.
        AudioTick::sCurrent = 100;
        gDspTick = 0;
        SstStateMachine::SetDspTickSource(&DspTick);
        SstStateMachine::SetHoldTicksSource(&HoldTicks);
        gLog.clear();
    }
    void TearDown() override
    {
        SstStateMachine::SetDspTickSource(nullptr);
        SstStateMachine::SetHoldTicksSource(nullptr);
        // The manager outlives the test, so performances or dying objects left in it would carry
        // over into the next one.
        SstManager::GetInstance()->Shutdown();
    }
    // One tick of the owner, as its sub-rate processing runs it.
    static void Tick(SstStateMachine& machine, int ticks = 1)
    {
        for (int i = 0; i < ticks; ++i)
        {
            // The machine runs before the counter moves: in the n-th tick after SetUp sCurrent is
            // 99 + n, so a silence reached in the 23rd tick is stamped 122.
            machine.ProcessSubRate();
            ++AudioTick::sCurrent;
        }
    }
};

// An object that cannot hold sustains; one that can hold does so if it has played notes and
// otherwise goes straight into the fade.
TEST_F(Sst, AReplacedObjectSustainsHoldsOrFades)
{
    struct Case
    {
        const char* name;
        bool canHold;
        bool playedNotes;
        SstStateMachine::State afterStart;
    };
    const Case cases[] = {
        {"held by notes or pedals", false, true, SstStateMachine::SstStateDyingSustain},
        {"played notes: hold", true, true, SstStateMachine::SstStateDyingHold},
        {"no notes: short fade", true, false, SstStateMachine::SstStateDyingFade},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Built anew in each pass. Its destructor takes it off the manager's dying list, and
        // without that the size of 1 expected below would grow from case to case.
        Owner owner(SstStateMachine::SstStateActive);
        EXPECT_EQ(owner.GetLevel(), SstStateMachine::kUnityLevel);
        owner.canHold = c.canHold;
        owner.playedNotes = c.playedNotes;
        owner.StartDying();
        EXPECT_EQ(owner.GetSstState(), c.afterStart);
        EXPECT_EQ(SstManager::GetInstance()->GetDyingObjects().size(), 1u);
        // The machine has left Active, so a repeated call must not put a second entry for it on
        // the list.
        owner.StartDying();
        EXPECT_EQ(SstManager::GetInstance()->GetDyingObjects().size(), 1u) << "only from Active";
    }
    EXPECT_TRUE(SstManager::GetInstance()->GetDyingObjects().empty())
        << "a destroyed machine leaves the list";
}

// A fade over 23 ticks steps down by a 23rd of unity, rounded down. After 22 steps the level is
// still above 0; after the 23rd less than 23 units are left, and that rest is cut to 0 and not
// faded for another tick.
TEST_F(Sst, WithoutNotesTheFadeTakes23Ticks)
{
    Owner owner(SstStateMachine::SstStateActive);
    owner.StartDying();
    EXPECT_EQ(owner.GetStep(), -(SstStateMachine::kUnityLevel / 23));
    Tick(owner, 22);
    EXPECT_GT(owner.GetLevel(), 0);
    // Read before the tick that goes silent, since Tick() moves the counter on afterwards: 100 +
    // 22 = 122.
    const int32_t silentAt = AudioTick::sCurrent;
    Tick(owner);
    EXPECT_EQ(owner.GetLevel(), 0) << "the remainder is below the silence threshold";
    EXPECT_EQ(owner.GetSilenceTick(), silentAt);

    // Dead only once the DSP has reached the silent tick.
    gDspTick = silentAt - 1;
    // The DSP stands at 121, one tick short. The machine keeps fading at level 0 and must not
    // stamp a later silent tick, or the DSP would never catch up with it.
    Tick(owner, 3);
    EXPECT_EQ(owner.GetSstState(), SstStateMachine::SstStateDyingFade);
    EXPECT_EQ(owner.GetSilenceTick(), silentAt) << "stamped once";
    gDspTick = silentAt;
    Tick(owner);
    EXPECT_EQ(owner.GetSstState(), SstStateMachine::SstStateDead);
    EXPECT_TRUE(SstManager::GetInstance()->GetDyingObjects().empty());
}

// The fifth tick does two things: it leaves the hold and already applies the first step of the
// 500-tick fade, so the level is one step below unity when it returns.
TEST_F(Sst, AHoldKeepsFullLevelThenFadesOver500Ticks)
{
    Owner owner(SstStateMachine::SstStateActive);
    owner.playedNotes = true;
    owner.StartDying();
    EXPECT_EQ(owner.GetHoldTicksRemaining(), 4);
    Tick(owner, 4);
    EXPECT_EQ(owner.GetSstState(), SstStateMachine::SstStateDyingHold);
    EXPECT_EQ(owner.GetLevel(), SstStateMachine::kUnityLevel);
    Tick(owner);
    EXPECT_EQ(owner.GetSstState(), SstStateMachine::SstStateDyingFade) << "on the tick after the hold";
    EXPECT_EQ(owner.GetStep(), -(SstStateMachine::kUnityLevel / 500));
    EXPECT_EQ(owner.GetLevel(), SstStateMachine::kUnityLevel + owner.GetStep());

    // A quick release steepens the running fade; a slower fade does not undo it.
    owner.QuickRelease();
    // The quick step is an 18th of the level still left, not of unity. QuickRelease changes the
    // step but not the level, so the expected value can be worked out afterwards from GetLevel().
    const int32_t quick = -(owner.GetLevel() / 18);
    EXPECT_EQ(owner.GetStep(), quick);
    EXPECT_TRUE(owner.IsQuickReleased());
    // A 500-tick fade would need a much smaller step than the 18-tick one already running, and the
    // steeper step wins.
    owner.EnterSstStateDyingFade(500);
    EXPECT_EQ(owner.GetStep(), quick);
}

TEST_F(Sst, ReactivationFadesBackInAndStealingEndsAtOnce)
{
    Owner owner(SstStateMachine::SstStateActive);
    owner.QuickRelease();
    // Six of the 18 quick ticks leave about two thirds of unity, so the way back up covers the
    // missing third in 75 ticks.
    Tick(owner, 6);
    const int32_t level = owner.GetLevel();
    owner.EnterSstStateActive();
    EXPECT_EQ(owner.GetStep(), (SstStateMachine::kUnityLevel - level) / 75);
    EXPECT_FALSE(owner.IsQuickReleased());
    Tick(owner, 74);
    EXPECT_LT(owner.GetLevel(), SstStateMachine::kUnityLevel);
    // The step is rounded down, so 75 steps may end a few units short of unity. The 76th closes
    // that gap, and the cap stops it from going past.
    Tick(owner, 2);
    EXPECT_EQ(owner.GetLevel(), SstStateMachine::kUnityLevel) << "capped at unity";

    // Stealing skips the fade: one tick later the level is 0, though it was at unity.
    owner.Steal();
    EXPECT_TRUE(owner.IsStolen());
    Tick(owner);
    EXPECT_EQ(owner.GetLevel(), 0);

    // An idle machine has nothing to end, so both calls leave its state and flags alone.
    // Activation from Idle also skips the 75-tick fade-in, which is just for objects coming back
    // while they die.
    Owner idle;
    idle.Steal();
    idle.QuickRelease();
    EXPECT_EQ(idle.GetSstState(), SstStateMachine::SstStateIdle);
    EXPECT_FALSE(idle.IsStolen());
    idle.EnterSstStateActive();
    EXPECT_EQ(idle.GetLevel(), SstStateMachine::kUnityLevel) << "from Idle at full level";
}

TEST_F(Sst, StealingTakesTheEarliestDyingFirstUntilTheRequestIsMet)
{
    SystemCost cost;
    // The manager books stolen costs on the current SystemCost. It points at a local here, so it
    // is reset to nullptr before the test returns.
    SystemCost::SetCurrent(&cost);
    PatchSlotManager* patches = PatchSlotManager::GetInstance();
    EffectSlotManager* effects = EffectSlotManager::GetInstance();
    // The slot managers are shared by the whole process, so the test compares with the counts it
    // found and not with 0.
    const int32_t patchesBefore = patches->GetPendingRelease();
    const int32_t effectsBefore = effects->GetPendingRelease();

    // The three end up in different dying states: a sustains, b fades because it has no played
    // notes, and c holds.
    Owner a(SstStateMachine::SstStateActive), b(SstStateMachine::SstStateActive),
        c(SstStateMachine::SstStateActive);
    a.cost = {100, 10};
    a.patchSlots = 1;
    b.cost = {50, 5};
    b.effectSlots = 2;
    c.playedNotes = true;
    c.patchSlots = 3;
    a.canHold = false; // sustains
    for (Owner* owner : {&a, &b, &c})
        owner->StartDying();
    SstManager* manager = SstManager::GetInstance();

    EXPECT_EQ(manager->StealDyingObjects(Cost::Zero, 0, 0, 0), Cost::Zero) << "nothing asked, nothing taken";
    EXPECT_EQ(manager->GetDyingObjects().size(), 3u);

    // Fade and hold go first when the voices need room.
    EXPECT_EQ(manager->StealDyingHoldingObjects(), (Cost{50, 5}));
    EXPECT_TRUE(b.IsStolen());
    EXPECT_TRUE(c.IsStolen());
    EXPECT_EQ(manager->GetDyingObjects().size(), 1u);
    // c has no cost, so the {50, 5} above is b's alone. The slots of both still count as pending
    // releases: 2 effect slots from b and 3 patch slots from c.
    EXPECT_EQ(effects->GetPendingRelease(), effectsBefore + 2);
    EXPECT_EQ(patches->GetPendingRelease(), patchesBefore + 3);

    // Only the sustaining a is left. One patch slot is asked for and a has exactly one, which
    // brings the pending patch slots to 3 + 1 = 4.
    EXPECT_EQ(manager->StealDyingObjectsForPatchSlot(1), (Cost{100, 10}));
    EXPECT_TRUE(manager->GetDyingObjects().empty());
    EXPECT_EQ(patches->GetPendingRelease(), patchesBefore + 4);
    EXPECT_EQ(manager->StealDyingObjects(Cost{1, 1}, 1, 1, 1), Cost::Zero) << "empty list";
    // The sum over both steals: 50 for b and 100 for a.
    EXPECT_EQ(cost.GetStolenCost().audioRateCost, 150);
    SystemCost::SetCurrent(nullptr);
}

// A reservation is used up by AllocateSlot(true) only when a slot is really handed out, and a
// pending release is used up only when an occupied slot becomes free. The numbers below follow
// both counters through the cases where nothing may change.
TEST(SlotAllocator, LowestFreeFirstWithReservationsAndPendingReleases)
{
    SlotAllocator<36, -1> slots;
    for (int i = 0; i < 36; ++i)
        ASSERT_EQ(slots.AllocateSlot(false), i);
    // All 36 slots are taken, so the reserved allocation fails with -1 and the reservation stays
    // for a later try.
    slots.Reserve();
    EXPECT_EQ(slots.AllocateSlot(true), -1);
    EXPECT_EQ(slots.GetReserved(), 1) << "a full allocator changes nothing";
    slots.FreeSlot(33);
    slots.FreeSlot(5);
    EXPECT_EQ(slots.FindAvailableSlot(), 5);
    EXPECT_EQ(slots.AllocateSlot(true), 5);
    EXPECT_EQ(slots.GetReserved(), 0);
    // The frees of 33 and 5 came before anything was pending and must not have pushed the counter
    // below 0, or it would not read 2 below.
    slots.AddPendingRelease(2);
    slots.FreeSlot(33);
    EXPECT_EQ(slots.GetPendingRelease(), 2) << "a free slot was freed again";
    // 36 and -1 lie outside 0 to 35 and are ignored. Only 32 was occupied, so the pending count
    // drops from 2 to 1, and 32 and 33 are the two free slots.
    slots.FreeSlot(36);
    slots.FreeSlot(-1);
    slots.FreeSlot(32);
    EXPECT_EQ(slots.GetPendingRelease(), 1);
    EXPECT_EQ(slots.GetNumFree(), 2);

    SlotAllocator<4, -1> small;
    for (int i = 0; i < 4; ++i)
        small.AllocateSlot(false);
    EXPECT_EQ(small.AllocateSlot(false), -1);
}

TEST(EffectSlotManager, LoadGroupsFollowTheAllocation)
{
    EffectSlotManager* effects = EffectSlotManager::GetInstance();
    std::vector<int> taken;
    for (int i = 0; i < 14; ++i)
        taken.push_back(effects->AllocateSlot(false));
    // Leaves a gap, to show that groups are dealt out by a slot's place among the allocated ones
    // and not by its number: slot 3 is third and gets group 2. The 13 slots left are one more than
    // the 12 groups, so the last starts again at 0.
    effects->FreeSlot(taken[2]);
    EXPECT_TRUE(effects->IsAllocationChanged());
    effects->RebalanceLoadIfChanged();
    EXPECT_FALSE(effects->IsAllocationChanged());
    // Allocated slots 0, 1, 3, ..., 13 get 0, 1, 2, ..., 11, 0.
    EXPECT_EQ(effects->GetLoadGroup(taken[0]), 0);
    EXPECT_EQ(effects->GetLoadGroup(taken[3]), 2);
    EXPECT_EQ(effects->GetLoadGroup(taken[12]), 11);
    EXPECT_EQ(effects->GetLoadGroup(taken[13]), 0);
    const uint8_t start = effects->GetCurrentLoadGroup();
    for (int i = 0; i < 12; ++i)
        effects->AdvanceLoadGroup();
    EXPECT_EQ(effects->GetCurrentLoadGroup(), start) << "a cycle of 12 ticks";
    // Hands the slots back to the shared manager. taken[2] is still in the list, so this relies on
    // a second free of a slot being ignored.
    for (int slot : taken)
        effects->FreeSlot(slot);
}

// ---- performance changes ----

class PooledPerformance : public SstPerformance
{
  public:
    // The pool creates the objects itself, so a test gives them their short names afterwards
    // through Rename().
    explicit PooledPerformance(const char* name) : mName(name) {}
    Status DoBackgroundLoad(bool*) override { return StatusLoaded; }
    void SetDatabaseRowId(int64_t) {}
    void Rename(const std::string& name) { mName = name; }

    Cost GetTotalAllocatedAndReservedFixedCost() override { return Cost::Zero; }
    int GetNumAllocatedAndReservedMixerChannels() override { return 0; }
    int GetNumAllocatedAndReservedEffectSlots() override { return 0; }
    int GetNumAllocatedAndReservedPatchSlots() override { return 0; }
    bool CanEnterDyingHoldState() override { return canHold; }
    bool HasPlayedNotes() override { return false; }

    void Activate(int slot, bool) override
    {
        gLog.push_back("activate " + mName + " " + std::to_string(slot));
        mSlot = slot;
        EnterSstStateActive();
    }
    void Deactivate() override
    {
        gLog.push_back("deactivate " + mName);
        // Called both for a performance that has died and for one that is still active. A dead one
        // stays Dead; the other goes to Idle, from where a new activation starts at full level.
        if (GetSstState() != SstStateDead)
            EnterSstStateIdle();
    }
    void Reactivate() override
    {
        gLog.push_back("reactivate " + mName);
        EnterSstStateActive();
    }
    void StartBackgroundRevertToSaved() override {}
    void PruneDeadTrackData() override {}
    void ProcessSubRate() override { SstStateMachine::ProcessSubRate(); }
    void Panic() override {}
    // As the real one: only an active performance takes a note.
    void HandleMidiMessage(const MidiMessageContext&, const SubRateMidiMessage& message) override
    {
        // The size is checked before bytes[1] is read. Status and first data byte are logged in
        // decimal, so 0x90, 60, 100 becomes "144 60".
        if (GetSstState() == SstStateActive && message.size == 3)
            gLog.push_back("midi " + mName + " " + std::to_string(message.bytes[0]) + " " +
                           std::to_string(message.bytes[1]));
    }
    // Decides whether the manager takes a replaced performance out of the pool.
    bool HasBeenEdited() const override { return edited; }
    int GetSstPerformanceIndex() const override { return mSlot; }
    bool IsActiveMixerChannelListChanged() const override { return false; }
    void ClearActiveMixerChannelListChanged() override {}
    void ClearActiveMixerChannelList() override {}
    void BuildActiveMixerChannelList() override {}

    bool canHold = true;
    bool edited = false;

  private:
    std::string mName;
    int mSlot = 0;
};

class Transfers : public SstControllerTransfer
{
  public:
    void TransferControllerValues(SstPerformance*, SstPerformance*) override { ++count; }
    int count = 0;
};

class SstChange : public Sst
{
  protected:
    void SetUp() override
    {
        Sst::SetUp();
        manager->SetControllerTransfer(&transfers);
    }
    void TearDown() override
    {
        // transfers belongs to the fixture and is about to be destroyed, while the manager lives
        // on.
        manager->SetControllerTransfer(nullptr);
        Sst::TearDown();
        // A performance without references stays cached as a suggestion. The cache is emptied
        // here, while the pool, a member destroyed after TearDown, still exists.
        DynamicObjectPoolManager::GetInstance()->DeleteAllSuggestions();
    }
    // The caller gets a reference of its own and has to release it; the manager's slots hold
    // theirs separately. The status is set by hand so that the performance counts as loaded at
    // once.
    PooledPerformance* Get(int64_t id, const char* name)
    {
        PooledPerformance* performance = pool.Get(id, PoolLoader::LoadPriorityNone, nullptr);
        performance->Rename(name);
        performance->SetStatus(PoolObject::StatusLoaded);
        return performance;
    }
    // Manager ticks, with the DSP keeping up.
    void Run(int ticks)
    {
        for (int i = 0; i < ticks; ++i)
        {
            // Set before the manager runs, so the DSP has reached any silent tick stamped up to
            // now and a faded performance dies without extra waiting.
            gDspTick = AudioTick::sCurrent;
            manager->ProcessSubRate();
            ++AudioTick::sCurrent;
        }
    }

    SstManager* manager = SstManager::GetInstance();
    Transfers transfers;
    DynamicObjectPool<PooledPerformance> pool{"Performances"};
};

// The newcomer takes the free slot and sounds at once, while the old one fades in its own slot.
// Death clears that slot and drops its reference, after which the pool keeps the object only as a
// suggestion.
TEST_F(SstChange, ANewPerformanceSoundsBesideTheOldOneUntilItDied)
{
    PooledPerformance* a = Get(1, "A");
    manager->ChangeCurrentPerformance(a);
    a->ReleaseReference(false);
    EXPECT_EQ(manager->GetSlotPerformance(0), a);
    EXPECT_EQ(a->GetReferenceCount(), 1) << "the slot holds it";

    PooledPerformance* b = Get(2, "B");
    manager->ChangeCurrentPerformance(b);
    b->ReleaseReference(false);
    EXPECT_EQ(manager->GetSlotPerformance(1), b);
    EXPECT_EQ(manager->GetCurrentSlot(), 1);
    EXPECT_EQ(a->GetSstState(), SstStateMachine::SstStateDyingFade);
    EXPECT_EQ(transfers.count, 1);
    // The fade takes 23 ticks, so 30 leave room for the death and the clearing of the slot.
    Run(30);
    EXPECT_EQ(manager->GetSlotPerformance(0), nullptr) << "dead, so its slot was cleared";
    EXPECT_EQ(a->GetReferenceCount(), 0);
    EXPECT_EQ(DynamicObjectPoolManager::GetInstance()->GetNewestSuggestion(), a) << "cached for later";
    EXPECT_EQ(gLog, (std::vector<std::string>{"activate A 0", "activate B 1", "deactivate A"}));
}

// There are two slots, so a third performance has to wait for one. The manager gives up the slot
// whose performance can be silenced soonest without cutting a held note, and keeps just one
// waiting performance, the latest chosen.
TEST_F(SstChange, AThirdPerformanceWaitsAndAFourthReplacesItInTheSameSlot)
{
    PooledPerformance* a = Get(1, "A");
    PooledPerformance* b = Get(2, "B");
    PooledPerformance* c = Get(3, "C");
    PooledPerformance* d = Get(4, "D");
    a->canHold = false; // a note is held on A
    manager->ChangeCurrentPerformance(a);
    manager->ChangeCurrentPerformance(b);
    manager->ChangeCurrentPerformance(c);
    // Both occupied: the other slot's A cannot hold, the current B can.
    EXPECT_EQ(manager->GetPendingPerformance(), c);
    EXPECT_EQ(manager->GetPendingSlot(), 1);
    EXPECT_TRUE(b->IsQuickReleased());
    // C has not been activated yet, so it is simply dropped from the wait. B's quick release goes
    // on, and D inherits slot 1.
    manager->ChangeCurrentPerformance(d);
    EXPECT_EQ(manager->GetPendingPerformance(), d);
    EXPECT_EQ(manager->GetPendingSlot(), 1);
    Run(30);
    EXPECT_EQ(manager->GetSlotPerformance(1), d);
    EXPECT_EQ(manager->GetPendingPerformance(), nullptr);
    EXPECT_EQ(manager->GetSlotPerformance(0), a) << "still held";
    // Releases the references from Get(), including the one on C, which never reached a slot.
    for (PooledPerformance* p : {a, b, c, d})
        p->ReleaseReference(false);
}

TEST_F(SstChange, NotesPlayedWhileTheChosenPerformanceWaitsReachItInOrder)
{
    PooledPerformance* a = Get(1, "A");
    PooledPerformance* b = Get(2, "B");
    PooledPerformance* c = Get(3, "C");
    // Keeps A sustaining in slot 0, so C has to wait for B's slot and there is a time in which no
    // performance takes notes.
    a->canHold = false;
    manager->ChangeCurrentPerformance(a);
    manager->ChangeCurrentPerformance(b);
    manager->ChangeCurrentPerformance(c);
    ASSERT_EQ(manager->GetPendingPerformance(), c);
    gLog.clear();
    const MidiMessageContext context;
    const std::vector<std::vector<uint8_t>> played = {
        {0x90, 60, 100}, {0xB0, 64, 127}, {0x80, 60, 0}, {0xF8}};
    // Each vector is gone after its pass, long before C becomes active, so the manager has to keep
    // the bytes themselves and not the pointer.
    for (std::vector<uint8_t> bytes : played)
        manager->HandleMidiMessage(context,
                                   SubRateMidiMessage{bytes.data(), static_cast<uint32_t>(bytes.size())});
    EXPECT_TRUE(gLog.empty()) << "no performance is active meanwhile";
    // B's quick release needs about 18 ticks. C is then activated first and given the kept
    // messages afterwards, because a performance that is not active would drop them.
    Run(30);
    ASSERT_EQ(manager->GetSlotPerformance(1), c);
    EXPECT_EQ(gLog, (std::vector<std::string>{"deactivate B", "activate C 1", "midi C 144 60",
                                              "midi C 176 64", "midi C 128 60"}))
        << "the clock byte is not kept";
    EXPECT_EQ(manager->GetNumHeldMessages(), 0);

    // Once it sounds, nothing is kept or played twice.
    gLog.clear();
    std::vector<uint8_t> note = {0x90, 62, 100};
    manager->HandleMidiMessage(context, SubRateMidiMessage{note.data(), 3});
    Run(2);
    EXPECT_EQ(gLog, (std::vector<std::string>{"midi C 144 62"}));
    for (PooledPerformance* p : {a, b, c})
        p->ReleaseReference(false);
}

TEST_F(SstChange, MoreNotesThanKeptWhileWaitingKeepTheFirst)
{
    PooledPerformance* a = Get(1, "A");
    PooledPerformance* b = Get(2, "B");
    PooledPerformance* c = Get(3, "C");
    a->canHold = false;
    manager->ChangeCurrentPerformance(a);
    manager->ChangeCurrentPerformance(b);
    manager->ChangeCurrentPerformance(c);
    const MidiMessageContext context;
    // Sends ten messages too many. With a limit of N, notes 0 to N - 1 are kept and the ten after
    // them are dropped, so the beginning of what was played survives.
    for (int i = 0; i < SstManager::kMaxHeldMessages + 10; ++i)
    {
        std::vector<uint8_t> bytes = {0x90, static_cast<uint8_t>(i % 128), 100};
        manager->HandleMidiMessage(context, SubRateMidiMessage{bytes.data(), 3});
    }
    EXPECT_EQ(manager->GetNumHeldMessages(), SstManager::kMaxHeldMessages);
    gLog.clear();
    Run(30);
    // The two entries before the notes are "deactivate B" and "activate C 1", which is why the
    // first note is at index 2.
    ASSERT_EQ(gLog.size(), 2u + SstManager::kMaxHeldMessages);
    EXPECT_EQ(gLog[2], "midi C 144 0");
    // Written without the modulo used above, so this holds for a limit of up to 128 messages.
    EXPECT_EQ(gLog.back(), "midi C 144 " + std::to_string(SstManager::kMaxHeldMessages - 1));
    for (PooledPerformance* p : {a, b, c})
        p->ReleaseReference(false);
}

// What happens on reselection depends on how far the performance has gone: one that is fading has
// to die first and is activated anew in its own slot, while one that still sustains is taken back
// without a break.
TEST_F(SstChange, ReselectingAFadingPerformanceBringsItBackInItsOwnSlot)
{
    PooledPerformance* a = Get(1, "A");
    PooledPerformance* b = Get(2, "B");
    manager->ChangeCurrentPerformance(a);
    manager->ChangeCurrentPerformance(b);
    Run(5);
    ASSERT_EQ(a->GetSstState(), SstStateMachine::SstStateDyingFade);
    manager->ChangeCurrentPerformance(a);
    EXPECT_TRUE(a->IsQuickReleased()) << "finishes its fade quickly";
    EXPECT_EQ(manager->GetPendingPerformance(), a);
    EXPECT_EQ(manager->GetPendingSlot(), 0);
    Run(30);
    EXPECT_EQ(manager->GetSlotPerformance(0), a);
    EXPECT_EQ(a->GetSstState(), SstStateMachine::SstStateActive);
    // Coming from level 0, the step is a full 75th of unity. It can still be read here because the
    // 30 ticks cover the quick fade and only the start of the 75-tick rise.
    EXPECT_EQ(a->GetStep(), SstStateMachine::kUnityLevel / 75) << "fades in from silence";
    EXPECT_EQ(manager->GetCurrentSlot(), 0);

    // Back while it still sustains: simply current again.
    a->edited = true;
    a->canHold = false;
    PooledPerformance* c = Get(3, "C");
    manager->ChangeCurrentPerformance(c);
    // B has left slot 1 during the run, so C goes in at once and does not have to wait.
    EXPECT_EQ(manager->GetSlotPerformance(1), c);
    // A still sounds from slot 0, which keeps a reference, although the pool no longer hands it
    // out.
    EXPECT_FALSE(pool.IsObjectInPool(a)) << "the edited copy leaves the pool";
    EXPECT_EQ(a->GetSstState(), SstStateMachine::SstStateDyingSustain);
    gLog.clear();
    // One log entry is the point here: no deactivation and no new activation, just the return to
    // slot 0 as the current one.
    manager->ChangeCurrentPerformance(a);
    EXPECT_EQ(gLog, std::vector<std::string>{"reactivate A"});
    EXPECT_EQ(manager->GetCurrentSlot(), 0);
    a->ReleaseReference(false);
    b->ReleaseReference(false);
    c->ReleaseReference(false);
}

TEST_F(SstChange, RunningATaskWhileNothingSounds)
{
    PooledPerformance* a = Get(1, "A");
    manager->ChangeCurrentPerformance(a);
    gLog.clear();
    // The performance is out of the way before the task runs and back in the same slot before the
    // completion callback is called.
    manager->DeactivatePerformanceRunTaskAndReactivate([] { gLog.push_back("task"); },
                                                       [] { gLog.push_back("done"); }, true);
    EXPECT_EQ(gLog, (std::vector<std::string>{"deactivate A", "task", "activate A 0", "done"}));
    // Calling an empty boost::function throws, and the manager lets the exception through to its
    // caller.
    EXPECT_THROW(manager->DeactivatePerformanceRunTaskAndReactivate(
                     {}, [] {}, false),
                 boost::bad_function_call);
    a->ReleaseReference(false);
}

// Whoever queues a restart asks the installed preparer first; none installed,
// nothing is prepared.
TEST_F(SstChange, ARestartIsPreparedByThePreparerInstalled)
{
    struct Preparer : SstReactivationPreparer
    {
        void PrepareReactivation() override { gLog.push_back("prepare"); }
    } preparer;
    gLog.clear();
    SstManager::PrepareReactivation();
    SstManager::SetReactivationPreparer(&preparer);
    SstManager::PrepareReactivation();
    // The preparer is a local and the pointer to it is static, so it is taken out before the test
    // ends. Of the three calls only the middle one finds a preparer.
    SstManager::SetReactivationPreparer(nullptr);
    SstManager::PrepareReactivation();
    EXPECT_EQ(gLog, std::vector<std::string>{"prepare"});
}
} // namespace
} // namespace Quorvane
