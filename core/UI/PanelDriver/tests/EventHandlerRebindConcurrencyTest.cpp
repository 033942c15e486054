// A handler set bound again on one thread, as the "Client" thread does when
// the performance is replaced, while its events run on another, as on the
// "Front Panel" thread.
#include "UI/PanelDriver/EventHandlerBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "Object/ServerObject.h"
#include "PanelDriverTestSupport.h"
#include "Parameter/ParameterDescriptor.h"
#include "UI/PanelDriver/PanelObjectClient.h"

using namespace Quorvane;
using TavuProtocolMessage::SwitchEvent;

namespace
{
// Counts the steps written to it; any value is taken.
class RebindCounter : public ServerObject
{
  public:
    // The value doubles as the count: Steps() equals the number of presses only while each edit
    // writes the old value plus one, as the first test's expected 1 shows.
    explicit RebindCounter(const char* name) : ServerObject(name) {}
    const ParameterDescriptor* GetParameterDescriptor() const override { return &mRange; }
    bool HasValue() const override { return true; }
    ParameterValue GetValue() const override { return ParameterValue(mValue.load()); }
    void SetValue(const ParameterValue& value, ChangeType /*changeType*/, bool /*wait*/) override
    {
        // Stores the value rather than adding to it, so a write worked out from a stale value
        // would leave Steps() short.
        mValue.store(value.GetInt32());
    }
    int Steps() const { return mValue.load(); }

  private:
    // The top of the range, 1 << 30, lies far above the few thousand presses made here, so the
    // count does not run into it.
    IntegerParameterDescriptor mRange{"Rebind Counter Range", 0, 1 << 30, false};
    std::atomic<int> mValue{0};
};

// One performance's objects: "|Knob" and "|Other".
struct RebindTree
{
    RebindTree()
    {
        root.AddChildObject(&knob);
        root.AddChildObject(&other);
    }
    // The children are members of this struct and are destroyed before root, so they are taken out
    // first; otherwise root would be left with pointers to dead objects.
    ~RebindTree() { root.RemoveChildObject(0, root.GetNumChildObjects(), false); }

    ServerObject root{"root"};
    RebindCounter knob{"Knob"};
    RebindCounter other{"Other"};
};

// Resolves in the tree of the current performance; while gated, a lookup
// waits until opened, as a request to a slow server does.
class RebindClient : public PanelObjectClient
{
  public:
    // The client is the installed one for exactly its own lifetime; the destructor puts nullptr
    // back so that a later test does not look up through a dead object.
    explicit RebindClient(RebindTree& tree) : mTree(&tree) { PanelObjectClient::Install(this); }
    ~RebindClient() override { PanelObjectClient::Install(nullptr); }

    boost::intrusive_ptr<Object> GetObjectInternal(const std::string& path) override
    {
        {
            std::unique_lock<std::mutex> lock(mMutex);
            if (mGated)
            {
                mWaiting = true;
                mChanged.notify_all();
                // Waiting gives up mMutex, which lets WaitUntilALookupWaits() see mWaiting and
                // Open() clear mGated while the lookup is held here.
                mChanged.wait(lock, [this] { return !mGated; });
            }
        }
        // The tree is read after the gate, so a lookup that was held resolves in the tree current
        // when it is let go, not the one current when it arrived.
        Object& root = mTree.load()->root;
        Object* object = root.GetMutableChildObjectByPath(path.c_str());
        // A path that leads to the root itself counts as not found.
        return object != &root ? object : nullptr;
    }

    void Replace(RebindTree& tree) { mTree.store(&tree); }
    void Gate()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mGated = true;
        // Cleared so that a lookup held behind an earlier gate is not taken for a new one.
        mWaiting = false;
    }
    bool WaitUntilALookupWaits()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, std::chrono::seconds(30), [this] { return mWaiting; });
    }
    void Open()
    {
        {
            // The flag changes under the mutex, so a lookup that has just tested it cannot fall
            // asleep after the notification and miss it.
            std::lock_guard<std::mutex> lock(mMutex);
            mGated = false;
        }
        mChanged.notify_all();
    }

  private:
    std::atomic<RebindTree*> mTree;
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mGated = false;
    bool mWaiting = false;
};

// A press steps "Normal"'s knob, or in "Shift" the other object.
class RebindSwitch : public EventHandlerBase::SwitchHandlerBase
{
  public:
    static constexpr int kId = 5;

    RebindSwitch() : SwitchHandlerBase(kId)
    {
        AddMainParameter(kNormalState, "|Knob");
        AddMainParameter("Shift", "|Other");
        SetCurrentState(kNormalState, false);
    }
    bool HandleEventSub(const SwitchEvent& event) override { return DefaultEdit(event); }
};

class EventHandlerRebind : public ::testing::Test
{
  protected:
    EventHandlerRebind() { handlers.AddHandler(RebindSwitch::kId, new RebindSwitch); }

    // The order of these members matters: handlers is destroyed first, then the client it looks up
    // through, then the trees whose objects it is bound to.
    RebindTree first;
    RebindTree second;
    RebindClient client{first};
    EventHandlerBase handlers{"rebind"};
};
} // namespace

TEST_F(EventHandlerRebind, AnEventDuringASlowRebindingUsesTheOldBindingWithoutWaiting)
{
    // The gate closes before the thread starts, so that the first lookup of the rebinding is
    // certain to be held.
    client.Gate();
    client.Replace(second);
    std::thread rebinding([&] { handlers.ResetPanelParamConnection(); });
    ASSERT_TRUE(client.WaitUntilALookupWaits());

    // The press runs on its own thread, so one that blocks shows up as a timeout instead of
    // hanging the test.
    auto event = std::async(std::launch::async,
                            [&] { return handlers.HandleSwitch(Testing::SwitchEventOf(RebindSwitch::kId)); });
    const bool handled = event.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // Opened before the result is asserted: the rebinding, and a press that did block, can then
    // finish and the threads can be joined.
    client.Open();
    rebinding.join();
    ASSERT_TRUE(handled) << "the event waited for the server";
    EXPECT_TRUE(event.get());
    EXPECT_EQ(first.knob.Steps(), 1) << "the binding in place until the new one is resolved";
    EXPECT_EQ(second.knob.Steps(), 0);

    EXPECT_TRUE(handlers.HandleSwitch(Testing::SwitchEventOf(RebindSwitch::kId)));
    EXPECT_EQ(first.knob.Steps(), 1);
    EXPECT_EQ(second.knob.Steps(), 1) << "the new performance's knob";
}

TEST_F(EventHandlerRebind, EveryPressEditsOneObjectWhileTheSetIsBoundAgainAndAgain)
{
    std::atomic<bool> running{true};
    std::atomic<int> rounds{0};
    std::thread rebinding(
        [&]
        {
            for (int round = 0; running.load(); ++round)
            {
                // The first tree is bound at the start, so round 0 moves to the second, round 1
                // back to the first, and so on.
                client.Replace(round % 2 == 0 ? second : first);
                handlers.ResetPanelParamConnection();
                // Written after the rebinding returns, so rounds counts completed rebindings only.
                rounds.store(round + 1);
            }
        });
    int normalPresses = 0;
    int shiftPresses = 0;
    // Presses go on until the set has been bound again many times.
    for (int press = 0; press < 2000 || rounds.load() < 500; ++press)
    {
        // Presses 9, 19, 29 and so on run in "Shift": 2000 presses make 200 shifted and 1800
        // normal ones.
        const bool shifted = press % 10 == 9;
        if (shifted)
            handlers.SetCurrentSwitchState(RebindSwitch::kId, "Shift");
        handlers.HandleSwitch(Testing::SwitchEventOf(RebindSwitch::kId));
        (shifted ? shiftPresses : normalPresses) += 1;
        if (shifted)
            handlers.SetCurrentSwitchState(RebindSwitch::kId, RebindSwitch::kNormalState);
    }
    running = false;
    rebinding.join();
    // Which tree a press lands in depends on timing, so only the sum over both trees is fixed. A
    // press that was lost, made twice or sent to the other state's object would change one of the
    // two sums.
    EXPECT_EQ(first.knob.Steps() + second.knob.Steps(), normalPresses);
    EXPECT_EQ(first.other.Steps() + second.other.Steps(), shiftPresses);
}
