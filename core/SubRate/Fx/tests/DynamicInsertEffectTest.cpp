#include "SubRate/Fx/DynamicInsertEffect.h"
#include "CostProfile/SystemCost.h"
#include "Engine/AudioTick.h"
#include "Engine/DspBoot.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/SlotAllocator.h"
#include "Object/SubRateTasks.h"
#include "SubRate/Fx/EffectAlgorithm.h"
#include "SubRate/Fx/EffectStorageUtil.h"

#include "../../../Engine/tests/TempPlatformRoot.h"
#include "HeapCallCounter.h"
#include "Object/tests/support/CountingSubRateTasks.h"
#include "Object/tests/support/HeldSubRateTasks.h"
#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/tests/InsertsOnDspStandIn.h"
#include "Util/BackgroundDeletion.h"
#include "Util/UniqueLockIfNotSubrate.h"
#include "platform/DspLink/DspLinkControl.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Quorvane
{
// Named: the tests compile in batches.
namespace DynamicInsertEffectTesting
{
namespace Control = Platform::DspLinkControl;

// A group that hosts its inserts for a track or for something else.
class FakeGroup : public ServerObject, public InsertEffectHost
{
  public:
    explicit FakeGroup(bool ofTrack) : ServerObject("Group"), mOfTrack(ofTrack) {}
    Performance* GetInsertEffectPerformance() const override { return performance; }
    InsertEffectContainerInfo* GetInsertEffectContainerInfo() override { return nullptr; }
    bool IsInsertEffectGroupOfTrack() const override { return mOfTrack; }
    // Only notes the reason, so a test can tell a refusal that reached the track from one that
    // switched the effect off.
    void DisableTrackForInsufficientResources(const char* reason) override { reasons.push_back(reason); }

    std::vector<std::string> reasons;
    // Handed out as it stands at each call, so a test can give the group a performance after its
    // insert exists.
    Performance* performance = nullptr;

  private:
    bool mOfTrack;
};

// Inserts against the DSP stand-in in virtual time, ticked as the engine
// ticks them: status in, load groups, the inserts' steps, the image out.
class DynamicInsertEffectTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Control::Reset();
        // In virtual time the test hands out the ticks itself, through QueueTicks() and
        // RunTicks(), so tick counts come out the same on each run.
        Control::SetVirtualTime(true);
        AudioTick::sCurrent = 1;
        dsp = std::make_unique<DspSharedMemHostInterface>();
        ASSERT_TRUE(dsp->IsMapped());
        // The DSP gets the records its performances' insert lists reach.
        EffectDspStandInTest::PrepareInserts(*dsp, cost);
        // Queued before the wake-up: this is the tick whose status the first Tick() reads, which
        // is why Tick() skips RunTicks() on its first call.
        Control::QueueTicks(1);
        ::testing::internal::CaptureStdout();
        ASSERT_TRUE(DspIf::WakeupDsp(QUORVANE_DSP_PROGRAM, 0));
        ::testing::internal::GetCapturedStdout();
    }
    void TearDown() override
    {
        // The inserts go while the host interface and the current cost are still in place, since
        // an active insert holds a slot and a reserved cost.
        inserts.clear();
        ::testing::internal::CaptureStdout();
        DspIf::ShutdownDsp(0);
        ::testing::internal::GetCapturedStdout();
        SystemCost::SetCurrent(nullptr);
        dsp.reset();
        Control::Reset();
    }

    // The returned reference stays valid while more inserts are added, as a growing vector moves
    // only the owning pointers. A group passed in is not owned here; in these tests it is a local
    // of the test body and gone before TearDown() runs.
    DynamicInsertEffect& Add(ServerObject* group = nullptr)
    {
        inserts.push_back(std::make_unique<DynamicInsertEffect>("0", group));
        entries.push_back(0);
        return *inserts.back();
    }
    void Tick()
    {
        if (ticks++ > 0)
        {
            ASSERT_TRUE(Control::RunTicks(1));
        }
        dsp->ReceiveAudioRateStatusFromDsp();
        EffectSlotManager::GetInstance()->RebalanceLoadIfChanged();
        // Only as many entries are copied as the list has places; inserts beyond that are still
        // stepped and keep their entry in the vector.
        PerformanceSubBlockAudioRateParams& list = dsp->GetWorkingParams().performances[0].subBlocks[0];
        for (size_t i = 0; i < inserts.size(); ++i)
        {
            inserts[i]->ProcessSubRate(nullptr, &entries[i]);
            if (i < std::size(list.effectSlots))
                list.effectSlots[i] = entries[i];
        }
        ASSERT_TRUE(dsp->SendAudioRateParamsToDsp());
        // The tick number rises only after the image has gone out, and the working parameters then
        // follow it to the new tick. The load group moves on last, so all inserts stepped in one
        // tick see the same group.
        ++AudioTick::sCurrent;
        dsp->GetWorkingParams().SynchronizeToAudioTick();
        EffectSlotManager::GetInstance()->AdvanceLoadGroup();
    }
    static void Set(Object& object, int value)
    {
        object.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
    }
    // The Type parameter holds a registry index, not the algorithm's type number, so tests convert
    // the type here. The plain 0 they also use is the index of the bypass.
    static int IndexOf(EffectAlgorithmType type)
    {
        return EffectAlgorithmManager::GetInstance().GetRegistryIndex(type);
    }

    // As the first member it is built before SetUp() maps the shared memory and destroyed after
    // all the others.
    Testing::TempPlatformRoot root;
    std::unique_ptr<DspSharedMemHostInterface> dsp;
    SystemCost cost;
    std::vector<std::unique_ptr<DynamicInsertEffect>> inserts;
    // Runs parallel to the inserts, one slot entry each. Tick() takes the addresses anew on each
    // call, because adding an insert can move the elements.
    std::vector<int8_t> entries;
    int ticks = 0;
};

TEST_F(DynamicInsertEffectTest, ChildrenAndNames)
{
    DynamicInsertEffect& insert = Add();
    ASSERT_EQ(insert.GetNumChildObjects(), 3);
    EXPECT_STREQ(insert.GetMutableChildObject(0)->GetName(), "Name");
    EXPECT_STREQ(insert.GetMutableChildObject(1)->GetName(), "Type");
    EXPECT_STREQ(insert.GetMutableChildObject(2)->GetName(), "Object");
    EXPECT_EQ(insert.GetEffect()->GetEffectAlgorithm()->GetRegistryIndex(), 0);
    EXPECT_EQ(insert.GetNameParameter().GetValue().GetString(), "Effect 1");
    // The default name counts from one, so rack index 2 gives "Effect 3".
    insert.SetEffectRackElementIndex(2);
    EXPECT_EQ(insert.GetNameParameter().GetValue().GetString(), "Effect 3");

    // A name of the user's survives renumbering; a type change keeps it too.
    insert.GetNameParameter().SetValue(ParameterValue(std::string("Lead Delay")), Object::ChangeTypeInternal,
                                       false);
    insert.SetEffectRackElementIndex(0);
    Set(insert.GetTypeParameter(), IndexOf(7));
    EXPECT_EQ(insert.GetNameParameter().GetValue().GetString(), "Lead Delay");
    EXPECT_STREQ(insert.GetEffect()->GetEffectAlgorithm()->GetEffectAlgorithmName(), "Auto Reverse");
    // Without a group the insert itself is the one to handle a refused cost; for an insert of a
    // track this owner is null.
    EXPECT_EQ(insert.GetEffect()->GetSlotConfiguration().slot, &insert);
    EXPECT_EQ(insert.GetEffect()->GetSlotConfiguration().costFailureOwner, &insert);
}

TEST_F(DynamicInsertEffectTest, ActivationTakesTheLowestSlotAndWritesTheFirstTick)
{
    DynamicInsertEffect& first = Add();
    DynamicInsertEffect& second = Add();
    Set(second.GetTypeParameter(), IndexOf(7));
    // The argument is the rack position, which reaches the record as given. The slot is chosen
    // apart from it: positions 3 and 4 land in slots 0 and 1.
    first.Activate(3);
    second.Activate(4);
    EXPECT_EQ(first.GetEffectSlot(), 0);
    EXPECT_EQ(second.GetEffectSlot(), 1);
    // Taken while the slot is held, since an insert without a slot returns null here. The
    // reference is to the slot's own record and is still read after Deactivate().
    const EffectSlotAudioRateParams& record = *second.GetEffectSlotAudioRateParams();
    EXPECT_EQ(record.activationCounter, 1u);
    EXPECT_EQ(record.rackPosition, 4);
    // The slot's cost and the effect's reservation, which waits two ticks (no stealing).
    EXPECT_EQ(second.GetTotalFixedCost(false), Cost(2500 + 16000, 2000 + 6000));
    EXPECT_FALSE(second.GetEnablement().IsEnabled());
    EXPECT_EQ(second.GetTotalFixedCost(true), Cost(2500 + 16000, 2000 + 6000));
    EXPECT_EQ(first.GetTotalFixedCost(true), Cost(2500, 2000)) << "the bypass costs nothing";

    // The first tick writes at once, whatever the load group.
    Tick();
    EXPECT_EQ(entries[0], 0);
    EXPECT_EQ(entries[1], 1);
    EXPECT_EQ(record.algorithmIndex, IndexOf(7));
    EXPECT_EQ(record.configured, 1);
    // The wait for the reservation is not over yet, so the first record goes out configured but
    // off.
    EXPECT_EQ(record.enabled, 0);

    // Then one write in 12.
    int writes = 0;
    // A write shows as a changed time stamp, so 36 ticks at one write in 12 must give 3.
    int32_t stamp = record.timeStamp;
    for (int i = 0; i < 36; ++i)
    {
        Tick();
        if (record.timeStamp != stamp)
            ++writes;
        stamp = record.timeStamp;
    }
    EXPECT_EQ(writes, 3);
    EXPECT_EQ(record.enabled, 1);
    EXPECT_TRUE(second.GetEnablement().IsEnabled());

    second.Deactivate();
    // The record's position turns 255 at once, but the slot entry changes only when the insert is
    // stepped again, hence the Tick() before it is read. An int8_t holds 255 as -1, so the
    // expected value is cast the same way.
    EXPECT_EQ(record.rackPosition, 255);
    EXPECT_EQ(second.GetEffectSlot(), -1);
    EXPECT_EQ(second.GetTotalFixedCost(false), Cost::Zero);
    Tick();
    EXPECT_EQ(entries[1], static_cast<int8_t>(255));
}

TEST_F(DynamicInsertEffectTest, ATypeChangeDisablesFirstAndReservesTheNewCostAfterTheEcho)
{
    DynamicInsertEffect& insert = Add();
    Set(insert.GetTypeParameter(), IndexOf(7));
    insert.Activate(0);
    // The loop ends as soon as the effect is enabled; 30 is only a limit for a run that never gets
    // there, which the assertion after it reports.
    for (int i = 0; i < 30 && !insert.GetEnablement().IsEnabled(); ++i)
        Tick();
    ASSERT_TRUE(insert.GetEnablement().IsEnabled());
    const EffectSlotAudioRateParams& record = *insert.GetEffectSlotAudioRateParams();

    // To the auto-pan delay: every record written goes off, and the old cost
    // stays, until the DSP echoes one.
    Set(insert.GetTypeParameter(), IndexOf(6));
    EXPECT_EQ(insert.GetEnablement().GetActivationState(), DelayedActivationBase::Deactivating);
    bool sawNewCost = false;
    int offWrites = 0;
    for (int i = 0; i < 60; ++i)
    {
        // Stamp and state are read before the tick, because the tick itself may finish the
        // disabling. An off write is thus a record written in a tick that began in Deactivating.
        const int32_t stamp = record.timeStamp;
        const bool disabling =
            insert.GetEnablement().GetActivationState() == DelayedActivationBase::Deactivating;
        Tick();
        const Cost held = insert.GetTotalFixedCost(false);
        if (disabling && record.timeStamp != stamp)
        {
            EXPECT_EQ(record.enabled, 0);
            // The record already names the new algorithm while the old cost is still held: the
            // effect object changes at once, its reservation only later.
            EXPECT_EQ(record.algorithmIndex, IndexOf(6));
            ++offWrites;
        }
        if (insert.GetEnablement().GetActivationState() == DelayedActivationBase::Deactivating)
        {
            EXPECT_EQ(held, Cost(2500 + 16000, 2000 + 6000));
        }
        // The old total is 18500 and 8000, the new one 20500 and 8000, so only the first figure
        // tells the two reservations apart.
        sawNewCost = sawNewCost || held == Cost(2500 + 18000, 2000 + 6000);
    }
    EXPECT_GE(offWrites, 1);
    EXPECT_TRUE(sawNewCost);
    EXPECT_TRUE(insert.GetEnablement().IsEnabled());
    EXPECT_EQ(record.enabled, 1);
    EXPECT_EQ(record.algorithmIndex, IndexOf(6));

    // "Off" gives the effect's cost back and keeps the slot and its cost.
    Set(insert.GetTypeParameter(), 0);
    for (int i = 0; i < 30; ++i)
        Tick();
    EXPECT_EQ(insert.GetTotalFixedCost(false), Cost(2500, 2000));
    EXPECT_EQ(insert.GetEffectSlot(), 0);
}

TEST_F(DynamicInsertEffectTest, WithoutAFreeSlotTheRequestWaitsAndCanBeTakenBack)
{
    // Each insert takes the lowest free slot in turn, so insert i gets slot i and 36 of them leave
    // none free.
    for (int i = 0; i < 36; ++i)
        Add().Activate(0);
    EffectSlotManager* slots = EffectSlotManager::GetInstance();
    EXPECT_EQ(slots->GetNumFree(), 0);
    DynamicInsertEffect& late = Add();
    late.Activate(0);
    EXPECT_TRUE(late.IsWaitingForSlot());
    EXPECT_EQ(late.GetActivationState(), DelayedActivationBase::Activating);
    // A waiting request counts as a reservation. It has to be given back on Deactivate() and also
    // when the wait ends, with a slot or without one.
    EXPECT_EQ(slots->GetReserved(), 1);
    late.Deactivate();
    EXPECT_EQ(slots->GetReserved(), 0);
    EXPECT_FALSE(late.IsWaitingForSlot());

    // Waiting again; a slot frees up before the wait ends.
    late.Activate(0);
    // Insert 5 holds slot 5, the only one free when the wait ends, so the late insert must get
    // number 5.
    inserts[5]->Deactivate();
    Tick();
    Tick();
    Tick();
    EXPECT_EQ(late.GetActivationState(), DelayedActivationBase::Active);
    EXPECT_EQ(late.GetEffectSlot(), 5);
    EXPECT_EQ(slots->GetReserved(), 0);

    // Completing with nothing free leaves the insert without a slot: no record, 255 in its entry.
    DynamicInsertEffect& none = Add();
    // Slot 5 is taken again, so this wait ends with nothing. The insert becomes Active all the
    // same: being Active does not prove that there is a slot, and callers must expect -1 and a
    // null record.
    none.Activate(0);
    Tick();
    Tick();
    Tick();
    EXPECT_EQ(none.GetActivationState(), DelayedActivationBase::Active);
    EXPECT_EQ(none.GetEffectSlot(), -1);
    EXPECT_EQ(none.GetEffectSlotAudioRateParams(), nullptr);
    EXPECT_EQ(entries.back(), static_cast<int8_t>(255));
    EXPECT_EQ(slots->GetReserved(), 0);
}

TEST_F(DynamicInsertEffectTest, ARefusedCostSwitchesTheEffectOrTheTrackOff)
{
    // The effect goes off one task later: with no sub-rate thread working the
    // task runs at once, but an engine an earlier test of this process made
    // would keep it in its queue.
    struct NoTaskQueue
    {
        // Member initializers run before the constructor body, so the instance is saved before it
        // is replaced. The destructor puts it back even when a failed assertion leaves the test
        // early.
        SubRateTasks* const installed = SubRateTasks::GetInstance();
        NoTaskQueue() { SubRateTasks::SetInstance(nullptr); }
        ~NoTaskQueue() { SubRateTasks::SetInstance(installed); }
    } noTaskQueue;
    cost.SetFixedCostStealingEnabled(true); // threshold 0: nothing fits
    DynamicInsertEffect& insert = Add();
    Set(insert.GetTypeParameter(), IndexOf(7));
    insert.Activate(0);
    // With no group the refusal stops at the effect: its enable goes off, and it remembers that
    // cost was the cause.
    EXPECT_FALSE(insert.GetEffect()->IsEffectEnabled());
    EXPECT_TRUE(insert.GetEffect()->IsDisabledForCost());

    FakeGroup track(true);
    DynamicInsertEffect& onTrack = Add(&track);
    Set(onTrack.GetTypeParameter(), IndexOf(7));
    // An insert of a track has no failure owner of its own; the refusal goes to the group, which
    // here records one reason.
    EXPECT_EQ(onTrack.GetEffect()->GetSlotConfiguration().costFailureOwner, nullptr);
    onTrack.Activate(0);
    ASSERT_EQ(track.reasons.size(), 1u);
    EXPECT_EQ(track.reasons[0], "Insufficient Fixed Cost For Insert Effect");
    EXPECT_TRUE(onTrack.GetEffect()->IsEffectEnabled()) << "the track goes off, not the effect";
    // The track is a local of this body and is destroyed before TearDown() runs, so the insert
    // that points to it has to go first.
    inserts.clear();
}

TEST_F(DynamicInsertEffectTest, StoredFormNamesTheEffectAndRecallReplacesIt)
{
    DynamicInsertEffect& insert = Add();
    insert.SetEffectRackElementIndex(1);
    Set(insert.GetTypeParameter(), IndexOf(7));
    // This child counts in tenths of a millisecond: 12000 is stored as 1.2 seconds.
    Set(*insert.GetEffect()->GetMutableChildObject(10), 12000);
    TavuProtocolMessage::Effect message;
    insert.Store(message);
    EXPECT_EQ(message.name(), "Effect 2");
    ASSERT_TRUE(message.has_auto_reverse_effect());
    EXPECT_FLOAT_EQ(message.auto_reverse_effect().reverse_time_sec().value(), 1.2f);

    DynamicInsertEffect& other = Add();
    // The effect field present in the message picks the algorithm, so an insert that starts as the
    // bypass changes its type here and then takes over the parameter values.
    other.Recall(message);
    EXPECT_EQ(other.GetNameParameter().GetValue().GetString(), "Effect 2");
    EXPECT_TRUE(other.IsNameEdited()) << "a recalled name is kept on renumbering";
    EXPECT_EQ(other.GetTypeParameter().GetInt(), IndexOf(7));
    EXPECT_EQ(other.GetEffect()->GetMutableChildObject(10)->GetValue(), ParameterValue(12000));

    // No case: the bypass.
    other.Recall(TavuProtocolMessage::Effect());
    EXPECT_EQ(other.GetTypeParameter().GetInt(), 0);
}

TEST_F(DynamicInsertEffectTest, EachEffectIsGivenTheGroupsPerformanceOfItsMaking)
{
    FakeGroup group(false);
    DynamicInsertEffect& insert = Add(&group);
    // The slot configuration is made along with the effect, so it still has no performance. The
    // type change below builds a new effect, which gets the one the group has by then.
    EXPECT_EQ(insert.GetEffect()->GetSlotConfiguration().performance, nullptr);
    int stand = 0; // never read: it only stands for a performance
    group.performance = reinterpret_cast<Performance*>(&stand);
    Set(insert.GetTypeParameter(), IndexOf(7));
    EXPECT_EQ(insert.GetEffect()->GetSlotConfiguration().performance, group.performance);
    EXPECT_EQ(insert.GetEffect()->GetSlotConfiguration().costFailureOwner, &insert);
    inserts.clear();
}

TEST_F(DynamicInsertEffectTest, AnEnableChangeFromAnotherThreadRunsOnTheSubRateThread)
{
    DynamicInsertEffect& insert = Add();
    Set(insert.GetTypeParameter(), IndexOf(7));
    insert.Activate(0);
    for (int i = 0; i < 30 && !insert.GetEnablement().IsEnabled(); ++i)
        Tick();
    ASSERT_TRUE(insert.GetEnablement().IsEnabled());

    Testing::HeldSubRateTasks tasks;
    SubRateTasks::SetInstance(&tasks);
    // With the holding queue installed the change leaves one task behind, and the enablement moves
    // to Deactivating only when RunAll() works it off.
    Set(insert.GetEffect()->GetEnableParameter(), 0);
    EXPECT_TRUE(insert.GetEnablement().IsEnabled()) << "handed over, not done here";
    ASSERT_EQ(tasks.tasks.size(), 1u);
    tasks.RunAll();
    SubRateTasks::SetInstance(nullptr);
    EXPECT_EQ(insert.GetEnablement().GetActivationState(), DelayedActivationBase::Deactivating);
}

using Testing::CountingSubRateTasks;

// Reports sound at all times; in the swap test below, each type change of an insert in it takes
// one sub-rate task run.
class SoundingGroup : public FakeGroup
{
  public:
    SoundingGroup() : FakeGroup(false) {}
    bool IsSounding() const override { return true; }
};

// A notification held running on a thread of its own, as a client's
// subscription is told of a change while the slice works.
class NotificationHeldElsewhere
{
  public:
    // Returns only once the notification is inside its callback, where it stays until the
    // destructor. If the thread gets there first, mRunning is already true and the wait ends at
    // once.
    NotificationHeldElsewhere()
    {
        mObject.AddListener(&mListener);
        mThread = std::thread(
            [this]
            {
                mObject.Notify(
                    [this](Object::Listener*)
                    {
                        std::unique_lock<std::mutex> lock(mMutex);
                        mRunning = true;
                        mChanged.notify_all();
                        // Waiting gives up the mutex, so the constructor can take it and see
                        // mRunning while the notification itself stays in progress.
                        mChanged.wait(lock, [this] { return mReleased; });
                    });
            });
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait(lock, [this] { return mRunning; });
    }
    // The order is release, wake, join, remove: the listener may go only after the thread has left
    // Notify(). Setting the flag under the mutex keeps the wake-up from falling between the
    // waiter's check and its sleep.
    ~NotificationHeldElsewhere()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mReleased = true;
        }
        mChanged.notify_all();
        mThread.join();
        mObject.RemoveListener(&mListener);
    }

  private:
    ServerObject mObject{"told"};
    Object::Listener mListener;
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mRunning = false;
    bool mReleased = false;
    std::thread mThread;
};

// With a notification running elsewhere or not.
class DynamicInsertEffectSwapTest : public DynamicInsertEffectTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(DynamicInsertEffectSwapTest, ASoundingInsertsTypeChangeSwapsAPreparedEffectInTheSlice)
{
    SoundingGroup group;
    DynamicInsertEffect& insert = Add(&group);
    group.AddChildObject(&insert);
    Set(insert.GetTypeParameter(), IndexOf(7));
    insert.Activate(0);
    for (int i = 0; i < 30 && !insert.GetEnablement().IsEnabled(); ++i)
        Tick();
    ASSERT_TRUE(insert.GetEnablement().IsEnabled());
    // Clears whatever the earlier steps scheduled, so that each swap below can be counted as
    // exactly one deletion.
    BackgroundDeletion::DeleteScheduled();

    CountingSubRateTasks tasks;
    SubRateTasks::SetInstance(&tasks);
    // The slice lets go of the old effect's listening while another thread
    // notifies: that too makes no heap call.
    std::optional<NotificationHeldElsewhere> held;
    if (GetParam())
        held.emplace();
    // Both ways, and back to one already seen: each new effect is built here.
    const int types[] = {IndexOf(6), IndexOf(7), 0, IndexOf(6)};
    for (const int type : types)
    {
        SCOPED_TRACE(type);
        const EffectBase* before = insert.GetEffect();
        insert.GetTypeParameter().SetValue(ParameterValue(type), Object::ChangeTypeUndoRedo, true);
        EXPECT_EQ(insert.GetType(), type);
        ASSERT_NE(insert.GetEffect(), nullptr);
        // Comparing addresses is sound here because the old effect is only scheduled for deletion
        // and still occupies its memory; DeleteScheduled() frees it further down.
        EXPECT_NE(insert.GetEffect(), before);
        EXPECT_EQ(insert.GetMutableChildObject("Object"), insert.GetEffect());
        // The old effect, with its meter, goes on the background thread.
        EXPECT_EQ(BackgroundDeletion::DeleteScheduled(), 1u);
        for (int i = 0; i < 30; ++i)
            Tick();
    }
    held.reset();
    SubRateTasks::SetInstance(nullptr);
    // One run for each change: starting from type 7, the list goes to 6, 7, the bypass and 6, so
    // no entry repeats the type before it.
    EXPECT_EQ(tasks.runs, 4);
    EXPECT_EQ(tasks.heapCalls, 0);
    EXPECT_EQ(insert.GetEnablement().GetActivationState(), DelayedActivationBase::Active);
    EXPECT_EQ(insert.GetEffectSlotAudioRateParams()->algorithmIndex, IndexOf(6));
    // The fixture owns the insert, which Add() named "0"; the group lets go of it by that name
    // before it is destroyed at the end of this body.
    group.RemoveChildObject("0", false);
}

INSTANTIATE_TEST_SUITE_P(NotificationElsewhere, DynamicInsertEffectSwapTest, ::testing::Bool());

} // namespace DynamicInsertEffectTesting
} // namespace Quorvane
