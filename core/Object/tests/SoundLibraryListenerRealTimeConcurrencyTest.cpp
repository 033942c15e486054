/*
 * Checks that an object listening to the engine's sound library cannot finish being deleted while
 * a library notice still runs in it. Two tests park the notifying thread in a HeldCall, one
 * through a descriptor listener and one inside ReadRecord. ExpectDeletionWaitsFor then deletes the
 * object on another thread and watches the flags both threads share. The order matters: arm the
 * gate, start the notifier, wait until it has entered, delete, release, join. The remaining test
 * uses no gate and races deletions under a lock against a steady stream of notices.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Database/SoundDatabase.h"
#include "Object/DatabaseObject.h"
#include "Object/SoundList.h"
#include "Object/TavuUuid.h"
#include "Parameter/ParameterDescriptor.h"
#include "Util/tests/support/HeldGate.h"

namespace Quorvane
{
namespace
{

// Holds whichever thread enters it until released, and remembers whether
// the object under test was already deleted when that thread went on.
class HeldCall : public Testing::HeldGate
{
  public:
    void Enter()
    {
        Hold();
        // Read after Hold() returns, so it tells whether the deletion ended while this thread was
        // parked.
        mResumedAfterDeletion = mDeleted.load();
    }
    void MarkDeleted() { mDeleted = true; }
    bool IsDeleted() const { return mDeleted.load(); }
    bool ResumedAfterDeletion() const { return mResumedAfterDeletion.load(); }

  private:
    std::atomic<bool> mResumedAfterDeletion{false};
    std::atomic<bool> mDeleted{false};
};

// Answers one row for every UUID and reads its record, held while armed.
class HoldingLibrary : public SoundLibraryBase
{
  public:
    HoldingLibrary() : SoundLibraryBase(Poco::Path("/nonexistent/")) {}
    SoundDatabase* GetSoundDatabase() const override { return &mDatabase; }
    void Synchronize() override {}
    long long GetRowIdWithUuid(const Poco::UUID&) const override { return kRow; }
    bool ReadRecord(long long rowId, Record& record) const override
    {
        // The exchange disarms in the same step, so one Arm() parks one read, even if two threads
        // arrive together.
        if (mArmed.exchange(false))
            held.Enter();
        record.set_id(rowId);
        record.mutable_info()->set_name("Pad");
        return true;
    }
    void Arm() { mArmed = true; }

    static constexpr long long kRow = 5;
    mutable HeldCall held;

  private:
    mutable SoundDatabase mDatabase{"SoundDatabase"};
    mutable std::atomic<bool> mArmed{false};
};

// Parks the thread that delivers a descriptor change, once per Arm(). It borrows the gate, so the
// HeldCall must outlive it.
class HeldDescriptorNotice : public ParameterDescriptor::Listener
{
  public:
    explicit HeldDescriptorNotice(HeldCall& held) : mHeld(held) {}
    void ParameterDescriptorChanged(const ParameterDescriptor*) override
    {
        if (mArmed.exchange(false))
            mHeld.Enter();
    }
    void Arm() { mArmed = true; }

  private:
    HeldCall& mHeld;
    std::atomic<bool> mArmed{false};
};

class LibraryListenerFixture : public ::testing::Test
{
  protected:
    LibraryListenerFixture() { SoundLibraryBase::SetEngineSoundLibrary(&library); }
    // Runs before the library member is destroyed, so the engine is not left pointing at a dead
    // library.
    ~LibraryListenerFixture() override { SoundLibraryBase::SetEngineSoundLibrary(nullptr); }

    // Deletes on another thread; the deletion must not end while held.
    template <class T>
    void ExpectDeletionWaitsFor(T* object, SoundLibraryBase::Listener* listener, HeldCall& held)
    {
        std::thread deleter(
            [&held, object]
            {
                delete object;
                // Set once the destructor has returned, so the flag means a finished deletion, not
                // one under way.
                held.MarkDeleted();
            });
        // Leaving the library is the visible sign that deletion has begun. The limit turns a
        // listener that stays registered into a failure instead of an endless loop.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (library.HasListener(listener) && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        EXPECT_FALSE(library.HasListener(listener));
        // Gives a deletion that does not wait the time to finish; without the pause the next check
        // could pass merely because the deleter was slow.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(held.IsDeleted()) << "deleted while a library notice ran in it";
        // Must come before the join: the deleter waits for the parked notice, so joining first
        // would deadlock.
        held.Release();
        deleter.join();
        EXPECT_TRUE(held.IsDeleted());
    }

    HoldingLibrary library;
};

// The caller owns the list. Item i holds row i + 1, so three items hold rows 1, 2 and 3.
SoundList* MakeList(int items)
{
    auto* list = new SoundList("list");
    list->GetItems().CreateChildObjectsAt(-1, items, Object::ChangeTypeInternal);
    for (int i = 0; i < items; ++i)
        list->GetItem(i)->SetValue(ParameterValue(static_cast<long long>(i + 1)), Object::ChangeTypeInternal,
                                   false);
    return list;
}

SoundLibraryBase::RowSet Rows(long long first, long long end)
{
    SoundLibraryBase::RowSet rows;
    rows.AddRange({first, end});
    return rows;
}

TEST_F(LibraryListenerFixture, DeletingASoundListWaitsForTheLibraryNoticeInIt)
{
    SoundList* list = MakeList(3);
    HeldCall held;
    HeldDescriptorNotice notice(held);
    list->GetItems().GetSelectorDescriptor().AddDescriptorListener(&notice);
    // Armed after the list is filled and the listener added, so that setup cannot use up the
    // single hold.
    notice.Arm();
    std::thread notifier([this] { library.NotifySoundRemoved(Rows(2, 3)); });
    ASSERT_TRUE(held.WaitEntered());

    // The list's items are the library's listener, not the list itself, and their address is taken
    // before the deletion starts.
    ExpectDeletionWaitsFor(list, &list->GetItems(), held);
    notifier.join();
    EXPECT_FALSE(held.ResumedAfterDeletion());
}

// A list may be deleted while its deleter holds the child-list lock, which
// the list's notice takes: the deletion must neither wait for that notice
// for good nor leave it to run into the deleted list.
TEST_F(LibraryListenerFixture, SoundListsDeletedUnderTheChildListLockWhileTheLibraryNotifies)
{
    std::atomic<bool> stop{false};
    std::thread notifier(
        [&]
        {
            // Starts the range at rows 2, 3, 4, 1 and so on, the rows that MakeList(4) hands out.
            for (long long row = 1; !stop.load(); ++row)
                library.NotifySoundRemoved(Rows(row % 4 + 1, row % 4 + 2));
        });
    for (int round = 0; round < 200; ++round)
    {
        SoundList* list = MakeList(4);
        std::this_thread::yield();
        MutexLock<RecursiveMutex> lock(ServerObject::sChildListMutex);
        delete list;
    }
    stop = true;
    notifier.join();
    // Nothing is compared here: a deadlock would show as a test that does not end.
    SUCCEED();
}

TEST_F(LibraryListenerFixture, DeletingASoundWaitsForTheLibraryNoticeInIt)
{
    auto* copy = new DatabaseObject("copy");
    std::string uuid;
    UuidUtil::CopyToBytes(TavuUuid(1, 0, 2, 3), uuid);
    copy->RecallCopiedFromUuid(uuid);
    ASSERT_NE(copy->GetObjectInfo(), nullptr);
    ASSERT_TRUE(copy->IsListening());

    // Armed after the recall and the checks above, as a read on this thread would otherwise park
    // the test itself.
    library.Arm();
    std::thread notifier([this] { library.NotifySoundChanged(HoldingLibrary::kRow); });
    ASSERT_TRUE(library.held.WaitEntered());

    ExpectDeletionWaitsFor(copy, copy, library.held);
    notifier.join();
    EXPECT_FALSE(library.held.ResumedAfterDeletion());
}

} // namespace
} // namespace Quorvane
