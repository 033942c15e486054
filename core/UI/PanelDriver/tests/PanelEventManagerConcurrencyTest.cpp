/*
 * Exercises the panel event manager with real threads. A driver thread raises events and runs the
 * immediate handlers itself; the Front Panel thread then takes the same events from a queue for
 * the queued handlers. The handlers write to one locked log, and tests wait on its entries with a
 * time limit rather than guess when the other thread runs. The manager is one object for the whole
 * process, so the fixture takes its driver and handlers out again after each test. Cases that
 * would change the process for good run in a child process and answer by exit code.
 */
#include "UI/PanelDriver/PanelEventManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Engine.h"
#include "PanelDriverTestSupport.h"
#include "RecordingPanelDriver.h"
#include "UI/PanelDriver/Event/PanelEvent.pb.h"
#include "UI/PanelDriver/EventHandlerBase.h"

using namespace Quorvane;
using TavuProtocolMessage::PanelEvent;

namespace
{
// Upper limit for waiting on another thread. The waits end as soon as their condition holds, so
// only a failing test uses it up.
constexpr auto kManagerTestBound = std::chrono::seconds(10);

// What every handler of these tests saw, in the order they saw it.
class ManagerDeliveryLog
{
  public:
    void Add(std::string entry)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mEntries.push_back(std::move(entry));
        mChanged.notify_all();
    }
    // Waits (bounded) until an entry equals the text.
    bool WaitFor(const std::string& entry)
    {
        // The search covers entries logged before this call as well, so an event delivered before
        // the wait begins is not missed. The text must equal a whole entry.
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(
            lock, kManagerTestBound,
            [&] { return std::find(mEntries.begin(), mEntries.end(), entry) != mEntries.end(); });
    }
    std::vector<std::string> Entries()
    {
        // Returns a copy made under the lock, so a test can go through it while handlers go on
        // adding.
        std::lock_guard<std::mutex> lock(mMutex);
        return mEntries;
    }

  private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<std::string> mEntries;
};

// Logs each event as "<name> <kind> <id>"; a switch also logs whether the
// switch table already held its state, and on which thread it ran.
class ManagerLoggingHandler : public EventHandlerBase
{
  public:
    ManagerLoggingHandler(std::string name, ManagerDeliveryLog& log)
        : EventHandlerBase(std::move(name)), mLog(log)
    {
    }

    bool HandleKeyboard(const TavuProtocolMessage::KeyboardEvent& e) override
    {
        return Log("key " + std::to_string(e.note()));
    }
    bool HandleSwitch(const TavuProtocolMessage::SwitchEvent& e) override
    {
        // The immediate list runs on the driver's thread, as the event
        // arrives; the queued one reads the table it has brought up to date.
        PanelEventManager* manager = PanelEventManager::GetInstance();
        // The choice goes by name: a handler on the immediate list must be called "immediate", or
        // its events would be compared with the table that follows the queue.
        const SwitchStateManager& table =
            GetName() == "immediate" ? manager->GetReportedSwitchStates() : manager->GetSwitchStateManager();
        // Compares with the event's own type, so a release counts as stored when the table says
        // released.
        const bool stored = table.GetSwitchState(e.switch_id()) == e.type();
        // Has no lock of its own. Tests read it after joining the driver thread or after finding
        // the later log entry, which puts the read after this write.
        threads.push_back(std::this_thread::get_id());
        // The hook runs before the entry is logged, so while a hook blocks, the log does not show
        // the event yet.
        if (onSwitch)
            onSwitch(e);
        return Log("switch " + std::to_string(e.switch_id()) + (stored ? " stored" : " not stored"));
    }
    bool HandleEncoder(const TavuProtocolMessage::EncoderEvent& e) override
    {
        return Log("encoder " + std::to_string(e.encoder_id()));
    }
    bool HandleAnalogValue(const TavuProtocolMessage::AnalogValueEvent& e) override
    {
        return Log("analog " + std::to_string(e.channel()));
    }
    bool HandleAudioEvent(const TavuProtocolMessage::AudioEvent& e) override
    {
        return Log("audio " + std::to_string(e.type()));
    }

    // Set it before sending events, as the delivering thread reads it without a lock.
    std::function<void(const TavuProtocolMessage::SwitchEvent&)> onSwitch;
    std::vector<std::thread::id> threads;

  private:
    bool Log(const std::string& text)
    {
        mLog.Add(GetName() + " " + text);
        return true;
    }
    ManagerDeliveryLog& mLog;
};

// The entries of one handler, in order, and whether each event reached the
// immediate handler before the queued one (the Front Panel thread may take
// an event before the driver's thread hands on the next).
std::vector<std::string> EntriesOf(const std::vector<std::string>& entries, const std::string& name)
{
    std::vector<std::string> own;
    // rfind at position 0 tests for a prefix, and the added space keeps out longer names that
    // begin alike. "queued switch 5 stored" becomes "switch 5 stored".
    for (const std::string& entry : entries)
        if (entry.rfind(name + " ", 0) == 0)
            own.push_back(entry.substr(name.size() + 1));
    return own;
}

// For each queued entry, looks for the same text from the immediate handler further up the log.
// "immediate switch 5 stored" followed by "queued switch 5 stored" passes; the reverse order
// fails. Events with equal texts are not told apart, so the events of a test should differ.
bool ImmediateBeforeQueued(const std::vector<std::string>& entries)
{
    for (std::size_t q = 0; q < entries.size(); ++q)
    {
        if (entries[q].rfind("queued ", 0) != 0)
            continue;
        // 7 is the length of "queued ", which leaves the bare event text.
        const std::string immediate = "immediate " + entries[q].substr(7);
        if (std::find(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(q), immediate) ==
            entries.begin() + static_cast<std::ptrdiff_t>(q))
            return false;
    }
    return true;
}

// Events come from a driver's own thread, as from the polling thread.
void NotifyFromDriverThread(PanelDriverBase& driver, const std::vector<PanelEvent>& events)
{
    std::thread producer(
        [&]
        {
            for (const PanelEvent& event : events)
                driver.NotifyEvent(event);
        });
    // After the join, the immediate handlers have finished with all the events. The queued
    // handlers may not have run yet, so tests must still wait for those.
    producer.join();
}

// The manager is made once per process: each test leaves it running with
// no handlers and no drivers of its own.
class PanelEventManagerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        manager = PanelEventManager::GetInstance();
        ASSERT_NE(manager, nullptr);
        // TearDown leaves the manager running, so in a later test of the same process this call
        // meets a manager that is already started.
        manager->Start();
        // False keeps ownership here: the driver is a member of the fixture and must not be
        // deleted by the manager.
        manager->RegisterDriver(&driver, false);
    }
    void TearDown() override
    {
        // TearDown also runs when the assertion in SetUp has failed, and then there is no manager
        // to tidy up.
        if (manager == nullptr)
            return;
        manager->ReplacePanelEventHandler(nullptr);
        // Tries each handler on both lists, whether or not the test listed it. The Front Panel
        // thread goes on running after the test, so no pointer to a fixture member may stay
        // behind.
        for (auto type : {PanelEventManager::kCallbackQueued, PanelEventManager::kCallbackImmediate})
            for (EventHandlerBase* handler : {&queued, &immediate, &other})
                manager->RemoveEventHandler(handler, type);
        manager->UnregisterDriver(&driver);
    }

    PanelEventManager* manager = nullptr;
    Testing::RecordingPanelDriver driver;
    // Declared before the handlers, which hold a reference to it, so it is destroyed after them.
    ManagerDeliveryLog log;
    ManagerLoggingHandler queued{"queued", log};
    ManagerLoggingHandler immediate{"immediate", log};
    ManagerLoggingHandler other{"other", log};
};
} // namespace

TEST_F(PanelEventManagerTest, TheSwitchTableThenTheImmediateListThenTheFrontPanelThread)
{
    // The manager keeps the first switch it delivered in this process.
    const int firstBefore = manager->GetFirstSwitchId();
    manager->AddEventHandler(&immediate, PanelEventManager::kCallbackImmediate);
    manager->ReplacePanelEventHandler(&queued);
    NotifyFromDriverThread(driver, {Testing::SwitchPanelEvent(12), Testing::SwitchPanelEvent(5)});
    // The queue keeps order, so once switch 5 has arrived, switch 12 has been delivered too.
    ASSERT_TRUE(log.WaitFor("queued switch 5 stored"));

    const std::vector<std::string> entries = log.Entries();
    const std::vector<std::string> both{"switch 12 stored", "switch 5 stored"};
    EXPECT_EQ(EntriesOf(entries, "immediate"), both);
    EXPECT_EQ(EntriesOf(entries, "queued"), both);
    EXPECT_TRUE(ImmediateBeforeQueued(entries));
    ASSERT_EQ(queued.threads.size(), 2u);
    // The immediate handler ran on the driver's thread and the queued one elsewhere; the next
    // check shows that both queued deliveries shared one thread.
    EXPECT_NE(immediate.threads[0], queued.threads[0]);
    EXPECT_EQ(queued.threads[0], queued.threads[1]);
    // A negative value means that no switch was delivered before this test, so 12 becomes the
    // first. Otherwise the earlier id must stay, which keeps the test independent of the order of
    // tests.
    EXPECT_EQ(manager->GetFirstSwitchId(), firstBefore < 0 ? 12 : firstBefore);
    // Switch 12 was pressed and never released, so it still counts as pressed after its delivery
    // is over.
    EXPECT_TRUE(manager->GetSwitchStateManager().IsPressed(12));
}

// Shift and a switch pressed and released in one burst, as a quick hand or a
// busy Front Panel thread gives them: the switch's handler still sees shift
// held, as it was when the switch came.
TEST_F(PanelEventManagerTest, AQueuedHandlerSeesEachSwitchAsItStoodWhenItsEventCame)
{
    constexpr int kShift = 29;
    constexpr int kOther = 33;
    // Holds the Front Panel thread inside the first delivery until all four events have been
    // raised, so the other three are certain to be waiting in the queue.
    std::promise<void> allSent;
    std::shared_future<void> sent = allSent.get_future().share();
    std::promise<void> allHandled;
    int handled = 0;
    // Starts at a value other than the expected 1, so a press that never arrives fails the test.
    int shiftWhenOtherPressed = -1;
    queued.onSwitch = [&](const TavuProtocolMessage::SwitchEvent& e)
    {
        if (e.switch_id() == kShift && e.type() == 1)
            sent.wait_for(kManagerTestBound);
        // Shift's release has already been reported by the driver at this point. The queue's table
        // must still give 1, because that release lies behind this event in the queue.
        if (e.switch_id() == kOther && e.type() == 1)
            shiftWhenOtherPressed = manager->GetSwitchStateManager().GetSwitchState(kShift);
        // Counts both presses and both releases; the promise may be set only once, so it is set
        // exactly at the fourth.
        if (++handled == 4)
            allHandled.set_value();
    };
    manager->ReplacePanelEventHandler(&queued);
    NotifyFromDriverThread(driver, {Testing::SwitchPanelEvent(kShift), Testing::SwitchPanelEvent(kOther),
                                    Testing::SwitchPanelEvent(kOther, false),
                                    Testing::SwitchPanelEvent(kShift, false)});
    // The driver's side has seen the release while the Front Panel thread is still held in shift's
    // press: the two tables differ here.
    EXPECT_FALSE(manager->GetReportedSwitchStates().IsPressed(kShift));
    allSent.set_value();
    // Waiting for the promise also makes the value written by the handler visible to this thread.
    ASSERT_EQ(allHandled.get_future().wait_for(kManagerTestBound), std::future_status::ready);
    EXPECT_EQ(shiftWhenOtherPressed, 1);
    EXPECT_FALSE(manager->GetSwitchStateManager().IsPressed(kShift));
}

TEST_F(PanelEventManagerTest, AnEventWithoutAlternativeReachesNobody)
{
    manager->AddEventHandler(&immediate, PanelEventManager::kCallbackImmediate);
    manager->ReplacePanelEventHandler(&queued);
    PanelEvent audio;
    audio.mutable_audio_event()->set_type(TavuProtocolMessage::AudioEvent::TYPE_DAMPER_PEDAL_DETECT);
    // The empty event goes first. Because order is kept, the arrival of switch 3 shows that the
    // empty one was passed over and is not just late.
    NotifyFromDriverThread(driver, {PanelEvent(), audio, Testing::SwitchPanelEvent(3)});
    ASSERT_TRUE(log.WaitFor("queued switch 3 stored"));
    const std::vector<std::string> entries = log.Entries();
    const std::vector<std::string> both{"audio 2", "switch 3 stored"};
    EXPECT_EQ(EntriesOf(entries, "immediate"), both);
    EXPECT_EQ(EntriesOf(entries, "queued"), both);
    EXPECT_TRUE(ImmediateBeforeQueued(entries));
}

// The engine made here would stay for the rest of the process, and a driver
// made later would take its "High Priority" thread, polling besides the
// test's own; so the cases run in a child process, which reports the first
// that failed.
TEST_F(PanelEventManagerTest, UserEventsRestartTheAutoPowerOffTicker)
{
    auto runCases = [this]
    {
        AutoPowerOff::Ticker& ticker = Engine::GetInstance()->GetAutoPowerOffTicker();
        manager->ReplacePanelEventHandler(&queued);
        struct Case
        {
            PanelEvent event;
            std::string logged;
            bool resets;
        };
        std::vector<Case> cases(5);
        cases[0].event.mutable_audio_event()->set_type(
            TavuProtocolMessage::AudioEvent::TYPE_HEAD_PHONE_INSERT);
        // The braces build a complete new Case, with a copy of the event, before the assignment,
        // so reading from the same element is fine. This audio event is the one case that must
        // leave the idle time alone.
        cases[0] = {cases[0].event, "queued audio 0", false};
        cases[1].event.mutable_keyboard_event()->set_note(60);
        cases[1] = {cases[1].event, "queued key 60", true};
        // A release counts as use of the panel as well, not only a press.
        cases[2] = {Testing::SwitchPanelEvent(8, false), "queued switch 8 stored", true};
        cases[3].event.mutable_encoder_event()->set_encoder_id(2);
        cases[3] = {cases[3].event, "queued encoder 2", true};
        cases[4].event.mutable_analog_value_event()->set_channel(1);
        cases[4] = {cases[4].event, "queued analog 1", true};
        auto fail = [](const Case& c, const char* what)
        {
            std::fprintf(stderr, "%s: %s\n", c.logged.c_str(), what);
            // Ends the child at once, without destructors or TearDown; the exit code of 1 makes
            // the parent's check fail.
            std::_Exit(1);
        };
        for (const Case& c : cases)
        {
            // Called by hand to make the idle time greater than 0. Without that, finding 0 after
            // the event would not prove a reset.
            ticker.TimerCallback();
            if (ticker.GetIdleSeconds() <= 0)
                fail(c, "the ticker counted no idle time");
            NotifyFromDriverThread(driver, {c.event});
            if (!log.WaitFor(c.logged))
                fail(c, "not delivered");
            // The reset follows the delivery on the same thread: wait for the queue to drain.
            for (int i = 0; i < 1000 && manager->GetNumberOfQueuedEvents() > 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Checks both directions: a missing reset fails, and so does a reset caused by the
            // audio event.
            if ((ticker.GetIdleSeconds() == 0) != c.resets)
                fail(c, c.resets ? "the idle time was not reset" : "the idle time was reset");
        }
        std::_Exit(0);
    };
    // In this style the child starts the test program anew instead of going on from a bare fork,
    // which matters because the Front Panel thread is already running here. The child therefore
    // has its own fixture and manager.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runCases(), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(Engine::GetInstanceWithoutCreating(), nullptr) << "this process makes no engine";
}

TEST_F(PanelEventManagerTest, StoppingLeavesQueuedEventsUndelivered)
{
    manager->AddEventHandler(&immediate, PanelEventManager::kCallbackImmediate);
    manager->Stop();
    // Listed while the thread is stopped, so the two events below have a queued handler but nobody
    // to deliver them.
    manager->ReplacePanelEventHandler(&queued);
    NotifyFromDriverThread(driver, {Testing::SwitchPanelEvent(20), Testing::SwitchPanelEvent(21)});
    // Stopping halts only the Front Panel thread. The driver's thread still fills the queue and
    // calls the immediate handler, which gives the two log entries below.
    EXPECT_EQ(manager->GetNumberOfQueuedEvents(), 2u);
    EXPECT_EQ(log.Entries(),
              (std::vector<std::string>{"immediate switch 20 stored", "immediate switch 21 stored"}));

    // Started again, the thread drains the queue into whoever is listed then.
    manager->ReplacePanelEventHandler(nullptr);
    manager->Start();
    // Waits at most 2000 times 5 ms, about 10 seconds, for the queue to empty.
    for (int i = 0; i < 2000 && manager->GetNumberOfQueuedEvents() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(manager->GetNumberOfQueuedEvents(), 0u);
    // Still the two immediate entries: the handler that was listed when the events came, and has
    // left since, gets neither of them.
    EXPECT_EQ(log.Entries().size(), 2u);
}

TEST_F(PanelEventManagerTest, ModeHandlerReplacementAndLookup)
{
    EXPECT_EQ(manager->GetEventHandler("", PanelEventManager::kCallbackQueued), nullptr);
    EXPECT_EQ(manager->GetEventHandler("", PanelEventManager::kCallbackImmediate), nullptr);

    manager->AddEventHandler(&other, PanelEventManager::kCallbackQueued);
    manager->ReplacePanelEventHandler(&queued);
    // No handler here is named "any", yet the mode handler is returned, although the other one was
    // added to the list before it.
    EXPECT_EQ(manager->GetEventHandler("any", PanelEventManager::kCallbackQueued), &queued);
    manager->ReplacePanelEventHandler(&queued);
    // Setting the same mode handler again adds no second entry: the list holds it and the other
    // handler.
    EXPECT_EQ(manager->GetHandlerList(PanelEventManager::kCallbackQueued).GetNumEntries(), 2u);
    EXPECT_EQ(manager->GetCurrentModeHandler(), &queued);

    manager->ReplacePanelEventHandler(nullptr);
    EXPECT_EQ(manager->GetCurrentModeHandler(), nullptr);
    // Only the mode handler was taken off; one added with AddEventHandler stays and is now the one
    // found.
    EXPECT_EQ(manager->GetEventHandler("", PanelEventManager::kCallbackQueued), &other);
    EXPECT_FALSE(manager->GetHandlerList(PanelEventManager::kCallbackQueued).Contains(&queued));
}

TEST_F(PanelEventManagerTest, HandlersLeavingOrReplacingTheModeInsideANotification)
{
    // The mode handler hands over to another mode and the immediate handler
    // leaves, both from inside their calls: each sees an event once.
    queued.onSwitch = [this](const TavuProtocolMessage::SwitchEvent&)
    { manager->ReplacePanelEventHandler(&other); };
    // Both removals come from inside a delivery. They must not wait for that delivery to end, or
    // the thread would wait for itself.
    immediate.onSwitch = [this](const TavuProtocolMessage::SwitchEvent&)
    { manager->RemoveEventHandler(&immediate, PanelEventManager::kCallbackImmediate); };
    manager->AddEventHandler(&immediate, PanelEventManager::kCallbackImmediate);
    manager->ReplacePanelEventHandler(&queued);
    // Event 1 goes to the immediate and the mode handler, and not also to the replacement set
    // during it. Event 2 finds the immediate list empty and goes to the new mode handler.
    NotifyFromDriverThread(driver, {Testing::SwitchPanelEvent(1), Testing::SwitchPanelEvent(2)});
    ASSERT_TRUE(log.WaitFor("other switch 2 stored"));
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"immediate switch 1 stored", "queued switch 1 stored",
                                                       "other switch 2 stored"}));
}

TEST_F(PanelEventManagerTest, RemovalFromAnotherThreadWaitsForTheRunningDelivery)
{
    std::mutex gate;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    // Atomic because the remover thread writes it while the Front Panel thread may be reading it.
    std::atomic<bool> removed{false};
    bool removedWhileRunning = false;
    queued.onSwitch = [&](const TavuProtocolMessage::SwitchEvent&)
    {
        std::unique_lock<std::mutex> lock(gate);
        entered = true;
        changed.notify_all();
        // Keeps the delivery open until the test has started the remover. Waiting gives up the
        // gate, so the test can take it to set the flag.
        changed.wait(lock, [&] { return released; });
        // Give a remover that does not wait the chance to return first.
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        removedWhileRunning = removed.load();
    };
    manager->ReplacePanelEventHandler(&queued);
    NotifyFromDriverThread(driver, {Testing::SwitchPanelEvent(9)});
    {
        std::unique_lock<std::mutex> lock(gate);
        // The remover must not start before the handler is running, or it would find no delivery
        // to wait for.
        ASSERT_TRUE(changed.wait_for(lock, kManagerTestBound, [&] { return entered; }));
    }
    std::thread remover(
        [&]
        {
            // Must return only after the running delivery has ended, since a caller may destroy
            // the handler straight afterwards.
            manager->ReplacePanelEventHandler(nullptr);
            removed = true;
        });
    {
        std::lock_guard<std::mutex> lock(gate);
        // Set under the gate, so the handler cannot miss the change between testing the flag and
        // going to sleep.
        released = true;
    }
    changed.notify_all();
    // The replacement has returned by now, so the handler has finished and its result can be read
    // without a lock.
    remover.join();
    EXPECT_FALSE(removedWhileRunning);
    EXPECT_TRUE(log.WaitFor("queued switch 9 stored"));
}

TEST_F(PanelEventManagerTest, EveryCommandReachesEveryDriverInOrder)
{
    Testing::RecordingPanelDriver second;
    manager->RegisterDriver(&second, false);
    // The second registration must not double anything: the recorded calls below would otherwise
    // appear twice for this driver.
    manager->RegisterDriver(&second, false);
    manager->SetLedState(5, TavuProtocolMessage::LED_STATE_BLINK, 127,
                         TavuProtocolMessage::LED_BLINK_RATE_NONE);
    manager->AllLedOff();
    manager->SetLedBarValue(2, TavuProtocolMessage::LED_BAR_NORMAL, 64);
    manager->SetLedBarBehavior(TavuProtocolMessage::LED_BAR_NORMAL);
    manager->SetVolumeLedValue(1, 9);
    manager->SetCharacterDisplayText(0, "ab", 100);
    manager->RequestSwitchStatus(30);
    manager->RequestAnalogValue(3);
    manager->RequestAudioEventStatus(TavuProtocolMessage::AudioEvent::TYPE_DAMPER_PEDAL_DETECT);
    manager->CycleLed(4, TavuProtocolMessage::CycleLedPattern(0), 4096);
    manager->DrawLcdDisplayString(1, TavuProtocolMessage::DrawLcdForm(0),
                                  TavuProtocolMessage::LCD_COLOR_POSITIVE,
                                  TavuProtocolMessage::DrawLcdFont(0), 1, 2, 3, 4, "hi");
    manager->DrawLcdBoxFill(1, TavuProtocolMessage::LCD_ROUND_ON, TavuProtocolMessage::DrawLcdRound(0),
                            TavuProtocolMessage::DrawLcdRound(0), TavuProtocolMessage::DrawLcdRound(0),
                            TavuProtocolMessage::LCD_COLOR_POSITIVE, 5, 6, 7, 8);
    manager->DrawLcdSetContrast(1, 30);
    // One text for each call above, in the same order. LED_BLINK_RATE_NONE shows as -1, and the
    // recorder puts display texts before the ids.
    const std::vector<std::string> expected{"led 5 2 127 -1",
                                            "all off",
                                            "bar 2 1 64",
                                            "behaviour 1",
                                            "volume 1 9",
                                            "text ab 0 100",
                                            "switch 30",
                                            "analog 3",
                                            "audio 2",
                                            "cycle 4 0 4096",
                                            "string hi 1 0 1 0 1 2 3 4",
                                            "box 1 1 0 0 0 1 5 6 7 8",
                                            "contrast 1 30"};
    EXPECT_EQ(driver.Calls(), expected);
    EXPECT_EQ(second.Calls(), expected);

    // Registered twice, the second driver still reaches the manager once per event.
    manager->AddEventHandler(&immediate, PanelEventManager::kCallbackImmediate);
    NotifyFromDriverThread(second, {Testing::SwitchPanelEvent(6)});
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"immediate switch 6 stored"}));
    // One call undoes both registrations: the command after it no longer reaches this driver, so
    // its count of calls stays as it was.
    manager->UnregisterDriver(&second);
    manager->AllLedOff();
    EXPECT_EQ(second.Calls().size(), expected.size());
}

// The deletion is for good, so it happens in a child process of its own,
// which reports through its exit code.
TEST_F(PanelEventManagerTest, DeletionDetachesFromDriversAndDeletesTheOwnedOnes)
{
    auto deleteTheManager = [this]
    {
        bool ownedDeleted = false;
        auto* owned = new Testing::RecordingPanelDriver;
        // Tells the test that the driver was destroyed, since its pointer may not be used after
        // that.
        owned->onDestroyed = [&ownedDeleted] { ownedDeleted = true; };
        manager->RegisterDriver(owned, true);
        // The owned driver is registered twice but must be deleted once.
        manager->RegisterDriver(owned, true);
        manager->ReplacePanelEventHandler(&queued);
        // With the thread stopped, the next event stays in the queue and the manager is deleted
        // with it undelivered.
        manager->Stop();
        NotifyFromDriverThread(driver, {Testing::SwitchPanelEvent(11)});

        delete manager;
        manager = nullptr;
        // Asking for the instance after the deletion must give null and not make a new manager.
        bool ok = ownedDeleted && PanelEventManager::GetInstance() == nullptr;
        // The driver that outlives it reaches nobody.
        NotifyFromDriverThread(driver, {Testing::SwitchPanelEvent(11)});
        // An empty log covers both events: the one left in the queue and the one raised after the
        // deletion.
        ok = ok && log.Entries().empty();
        // Leaves before TearDown and the destructors of the fixture can run in the child.
        std::_Exit(ok ? 0 : 1);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(deleteTheManager(), ::testing::ExitedWithCode(0), "");
    // The deletion took place in the child, so the parent's manager is still there for later
    // tests.
    EXPECT_EQ(PanelEventManager::GetInstance(), manager) << "this process keeps its manager";
}
