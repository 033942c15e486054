/*
 * Runs the destruction of database views on one thread against library notices on another. The
 * fixture makes a library in a temporary folder the engine's, and the views under test listen to
 * it. One test holds a notice inside a view's listener and checks that deleting the view blocks
 * until the notice is released; the other keeps notices flowing while views with caches are
 * created and deleted.
 */
#include "Database/SoundDatabaseView.h"
#include "Database/SoundLibrary.h"
#include "DatabaseTestSupport.h"
#include "Util/tests/support/HeldGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace Quorvane;

namespace
{

// Holds the library's notice inside the view until released.
class HeldViewNotice : public SoundDatabaseViewBase::Listener, public Testing::HeldGate
{
  public:
    void SoundDatabaseViewUpdated(SoundDatabaseViewBase*) override { Hold(); }
};

class ViewListenerFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        library = std::make_unique<SoundLibrary>(Poco::Path(folder.Path() + "/Internal/"), nullptr);
        SoundLibraryBase::SetEngineSoundLibrary(library.get());
    }
    // Unregisters the library before the member that owns it is destroyed, so that no stale
    // pointer stays registered.
    void TearDown() override { SoundLibraryBase::SetEngineSoundLibrary(nullptr); }
    SoundDatabaseView* MakeView()
    {
        return new SoundDatabaseView(*library->GetSoundDatabase(), nullptr, {0, 1},
                                     SoundDatabaseViewBase::SortCondition(),
                                     SoundDatabaseViewBase::SearchCondition());
    }

    // Declared before the library and so destroyed after it: the folder outlives the database in
    // it.
    QuorvaneTest::TempFolder folder;
    std::unique_ptr<SoundLibrary> library;
};

} // namespace

TEST_F(ViewListenerFixture, DeletingAViewWaitsForTheLibraryNoticeItIsIn)
{
    SoundDatabaseView* view = MakeView();
    HeldViewNotice held;
    view->AddListener(&held);
    std::thread notifier([this] { library->NotifySoundChanged(7); });
    ASSERT_TRUE(held.WaitEntered());

    std::atomic<bool> deleted{false};
    std::thread deleter(
        [&]
        {
            delete view;
            deleted = true;
        });
    // The destructor has left the library's list once the library no
    // longer knows the view; it must not get further while the notice runs.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (library->HasListener(view) && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    EXPECT_FALSE(library->HasListener(view));
    // A destructor that did not wait would have time to finish here and set the flag.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(deleted.load());

    // Both joins depend on this: the notifier is inside the listener and the deleter waits for the
    // notifier.
    held.Release();
    notifier.join();
    deleter.join();
    EXPECT_TRUE(deleted.load());
}

TEST_F(ViewListenerFixture, ViewsComeAndGoWhileTheLibraryNotifies)
{
    std::atomic<bool> stop{false};
    std::thread notifier(
        [&]
        {
            for (std::int64_t row = 1; !stop.load(); ++row)
                library->NotifySoundChanged(row);
        });
    for (int round = 0; round < 40; ++round)
    {
        SoundDatabaseView* view = MakeView();
        // A cache listens to the library on its own.
        view->GetCache(4, 2);
        std::this_thread::yield();
        delete view;
    }
    // Must precede the join, as the notifier loops until it sees the flag.
    stop = true;
    notifier.join();
    SUCCEED();
}
