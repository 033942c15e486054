// The product's panel application, organ type checker and MIDI senders on
// the real object server and the in-process client over loopback: reads
// return what the server published, and writes the server de-duplicates.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "API/Server.h"
#include "Engine/DebugSettings.h"
#include "Engine/Engine.h"
#include "Engine/SystemPreferences.h"
#include "Engine/tests/ExternalMidiRecorder.h"
#include "HeapCallCounter.h"
#include "M27350PanelTestSupport.h"
#include "MIDI/MidiDevice.h"
#include "MIDI/MidiMessage.h"
#include "PanelDriverTestSupport.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "UI/PanelDriver/Event/PanelEvent.pb.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "UI/PanelDriver/PanelObjectClient.h"
#include "Util/tests/support/HeldTimer.h"
#include "application/Products/M27350/Panel/M27350ExternalMidiMessageSender.h"
#include "application/Products/M27350/Panel/M27350Panel.h"
#include "application/Products/M27350/Panel/OrganSwitches.h"
#include "application/Products/M27350/Panel/OrganTypeChecker.h"

using namespace Quorvane;
using namespace Quorvane::M27350;
using namespace Quorvane::M27350::PanelTesting;
using Bytes = std::vector<uint8_t>;

namespace
{
// Past the mode table: the panel builds no set for it.
constexpr int kModeWithoutASet = M27350Panel::kNumModes;

// What the product's tree holds of the paths the panel uses.
struct PanelAppTree
{
    PanelAppTree()
    {
        const ParameterDescriptor* onOff = &BoolParameterDescriptor::NonModulatableInstance;
        // The panel starts in a mode that costs no set, so a test decides itself when the first
        // set is built. The descriptor's range includes this index, one past the table.
        root.RegisterParameter(panelMode, "Panel Mode", &modes, ParameterValue(kModeWithoutASet),
                               Object::Enabled);
        // Starts at 0, the opposite of what the panel writes, so that the write can be seen.
        // Ignore Note On starts at 1 for the same reason.
        root.RegisterParameter(enableMidiRouter, "Enable MIDI Router", onOff, ParameterValue(0),
                               Object::Enabled);
        root.RegisterParameter(logo, "JEX Logo LED", onOff, ParameterValue(0), Object::Enabled);
        keyboard.RegisterParameter(ignoreNoteOn, "Ignore Note On", onOff, ParameterValue(1), Object::Enabled);
        organ.RegisterParameter(organType, "Type", &types, ParameterValue(0), Object::Enabled);
        organ.RegisterParameter(organOn, "Section On/Off", onOff, ParameterValue(1), Object::Enabled);
        scenes.RegisterParameter(bank, "Scene Bank", &fourSteps, ParameterValue(0), Object::Enabled);
        scenes.RegisterParameter(scene, "Scene", &fourSteps, ParameterValue(0), Object::Enabled);
        root.AddChildObject(&keyboard);
        root.AddChildObject(&organ);
        root.AddChildObject(&scenes);
    }
    // Detaches the sections before any member goes. They are members of this struct, and the false
    // argument keeps the root from destroying them.
    ~PanelAppTree() { root.RemoveChildObject(0, root.GetNumChildObjects(), false); }

    // Descriptors are declared before the parameters registered with their addresses, so they are
    // destroyed after them.
    IntegerParameterDescriptor modes{"Panel App Test Mode", 0, kModeWithoutASet, false};
    IntegerParameterDescriptor types{"Panel App Test Organ Type", 0, 2, false};
    IntegerParameterDescriptor fourSteps{"Panel App Test Scene", 0, 3, false};
    ServerObject root{"M27350"};
    ServerObject keyboard{"Keyboard"};
    ServerObject organ{"Organ"};
    ServerObject scenes{"Scene Control"};
    IntParameter panelMode;
    BoolParameter enableMidiRouter;
    BoolParameter logo;
    BoolParameter ignoreNoteOn;
    IntParameter organType;
    BoolParameter organOn;
    IntParameter bank;
    IntParameter scene;
};

// The engine's preferences and the tree served by the program's server,
// the in-process client connected, the panel commands recorded.
class M27350PanelApp : public ServedPanelTest
{
  protected:
    void TearDown() override
    {
        // The base takes the served setup down first. The preferences are the engine's and remain,
        // so the values that tests change, the channel and the MIDI output, are put back for the
        // next test.
        ServedPanelTest::TearDown();
        if (preferences == nullptr)
            return;
        preferences->GetGlobalChannel().SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
        preferences->GetDebugSettings().GetEnableExternalMidiOutput().SetValue(
            ParameterValue(1), Object::ChangeTypeInternal, false);
    }
    std::vector<Object*> ServedRoots() override { return {&tree.root}; }

    static void Write(Object& object, int value)
    {
        // Changes the server's own object directly, not through the client. The client hears of it
        // later, which is why tests wait on the panel's or a proxy's view after a write.
        object.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
    }
    PanelAppTree tree;
};

// The recorded form of an LED command: id, state, level, blink rate. A lit LED 4 has level 127, a
// dark one 0.
const std::string kLedFourOn = "led 4 " + std::to_string(TavuProtocolMessage::LED_STATE_ON) + " 127 " +
                               std::to_string(TavuProtocolMessage::LED_BLINK_RATE_NONE);
const std::string kLedFourOff = "led 4 " + std::to_string(TavuProtocolMessage::LED_STATE_OFF) + " 0 " +
                                std::to_string(TavuProtocolMessage::LED_BLINK_RATE_NONE);
} // namespace

TEST_F(M27350PanelApp, StartsInTheParametersModeAndFollowsItsChanges)
{
    M27350Panel panel;
    // A mode without a set: the switch costs the LEDs and the knobs only.
    ASSERT_TRUE(CallsInclude("analog 4"));
    // The knob command "analog 4" ends a mode switch, so once it is recorded the whole list can be
    // compared exactly.
    EXPECT_EQ(driver.Calls(), (std::vector<std::string>{"all off", "analog 3", "analog 4"}));
    EXPECT_EQ(panel.GetCurrentMode(), kModeWithoutASet);
    EXPECT_EQ(manager->GetCurrentModeHandler(), nullptr);
    // The router write is waited for here, while Ignore Note On is read straight after: the panel
    // waits for that one itself before it builds.
    EXPECT_TRUE(WaitFor([&] { return tree.enableMidiRouter.GetInt() == 1; }));
    EXPECT_EQ(tree.ignoreNoteOn.GetInt(), 0) << "written and waited for before the build";
    EXPECT_TRUE(manager->GetSwitchStateManager().IsModifier(29));

    driver.ClearCalls();
    WriteByRpc("|M27350|Panel Mode", 0);
    ASSERT_TRUE(CallsInclude(kLedFourOn)) << "the organ section is on";
    ASSERT_TRUE(CallsInclude("analog 4"));
    EXPECT_EQ(driver.Calls().front(), "all off") << "dark before the new mode lights its own";
    EventHandlerBase* normal = panel.GetModeHandler();
    ASSERT_NE(normal, nullptr);
    EXPECT_EQ(normal->GetName(), "JexCombo_Master");
    EXPECT_EQ(manager->GetCurrentModeHandler(), normal);
    // Shows that the new set is bound to the tree: the section's LED follows a later change.
    Write(tree.organOn, 0);
    ASSERT_TRUE(CallsInclude(kLedFourOff));

    // The same index again: the set stays, nothing is sent.
    driver.ClearCalls();
    WriteByRpc("|M27350|Panel Mode", 0);
    // Gives the test something to wait for after the repeated index. When LED 4 lights, the
    // absence of "all off" tells that the repeated write did not start another switch.
    Write(tree.organOn, 1);
    ASSERT_TRUE(CallsInclude(kLedFourOn));
    EXPECT_EQ(CountCalls("all off"), 0);
    EXPECT_EQ(panel.GetModeHandler(), normal);

    // Two changes while the timer cannot fire: only the last is built.
    {
        // Occupies the shared timer, on which the panel builds its sets, until the end of this
        // block. The calls are cleared once the timer is held, so the counts below cover just the
        // build that follows.
        Testing::HeldTimer gate;
        gate.StartTimer(1);
        ASSERT_TRUE(gate.WaitUntilHeld());
        driver.ClearCalls();
        Write(tree.panelMode, 3);
        // The panel takes the new index at once, before the set is built. Until then the manager
        // has the placeholder, so no event reaches the old set.
        ASSERT_TRUE(WaitFor([&] { return panel.GetCurrentMode() == 3; }));
        EXPECT_EQ(manager->GetCurrentModeHandler(), &panel.GetPlaceholder())
            << "events are ignored meanwhile";
        Write(tree.panelMode, 0);
        ASSERT_TRUE(WaitFor([&] { return panel.GetCurrentMode() == 0; }));
    }
    ASSERT_TRUE(CallsInclude("analog 4"));
    // The last knob command does not yet tell that the manager has the new set, so that is waited
    // for on its own.
    ASSERT_TRUE(WaitFor([&] { return manager->GetCurrentModeHandler() == panel.GetModeHandler(); }));
    EXPECT_EQ(CountCalls("all off"), 1);
    EXPECT_EQ(CountCalls("analog 3"), 1);
    ASSERT_NE(panel.GetModeHandler(), nullptr);
    EXPECT_EQ(panel.GetModeHandler()->GetName(), "JexCombo_Master");

    // Outside the table: no set, but the keyboard's note-ons let through.
    for (int mode : {23, -1})
    {
        Write(tree.ignoreNoteOn, 1);
        // The client's proxy has to show 1 before the handler is made. Otherwise it could still
        // hold the 0 of the step before, and writing 0 again would be no change.
        ASSERT_TRUE(WaitFor(
            [&]
            {
                auto proxy =
                    PanelObjectClient::GetInstalled()->GetObjectInternal(M27350Panel::kIgnoreNoteOnPath);
                return proxy && proxy->GetValue() == ParameterValue(1);
            }));
        EXPECT_EQ(panel.MakeHandler(mode), nullptr) << mode;
        // Read without waiting: MakeHandler returns after the server has taken the write, even
        // when it has no set to return.
        EXPECT_EQ(tree.ignoreNoteOn.GetInt(), 0) << mode;
    }
}

TEST_F(M27350PanelApp, ThePlayingModeShowsTheStateOnlyAfterAllOffAndLeavesLed17Dark)
{
    // The logo parameter is on before the panel is built, so LED 17 would have a reason to light
    // when the playing mode comes.
    Write(tree.logo, 1);
    M27350Panel panel;
    ASSERT_TRUE(CallsInclude("analog 4"));
    driver.ClearCalls();
    WriteByRpc("|M27350|Panel Mode", 0);
    ASSERT_TRUE(CallsInclude(kLedFourOn));
    ASSERT_TRUE(CallsInclude("analog 4"));
    // A later change with a known command: once LED 4 goes dark, the commands of the build before
    // it are in the list that is copied below.
    Write(tree.organOn, 0);
    ASSERT_TRUE(CallsInclude(kLedFourOff));
    const std::vector<std::string> calls = driver.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "all off");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "all off"), 1);
    // The blank at the end keeps longer ids that begin with 17 from matching.
    const std::string ledSeventeen = "led 17 ";
    for (const std::string& call : calls)
        if (call.compare(0, ledSeventeen.size(), ledSeventeen) == 0)
            EXPECT_EQ(call, ledSeventeen + std::to_string(TavuProtocolMessage::LED_STATE_OFF) + " 0 " +
                                std::to_string(TavuProtocolMessage::LED_BLINK_RATE_NONE));
}

namespace
{
// The requests that resolve a path or fetch a descriptor, as the server
// receives them.
std::atomic<int> gPanelAppLookupRequests{0};

// Reads and writes of values pass uncounted, so the number tells how often the client had to find
// an object or its descriptor. The server calls this on its own threads, hence the atomic counter.
void CountPanelAppLookup(const std::string& service, const std::string& method)
{
    const bool objectLookup = service.find("ObjectService") != std::string::npos &&
                              (method == "GetDigest" || method == "GetMultipleDigests" || method == "GetID" ||
                               method == "GetChildObject" || method == "GetParameterDescriptor");
    if (objectLookup || service.find("ParameterDescriptorService") != std::string::npos)
        ++gPanelAppLookupRequests;
}

// Installs the observer for its own lifetime. It does not zero the counter: tests do that just
// before the step they measure.
class PanelAppLookupCounter
{
  public:
    PanelAppLookupCounter() { rpcz::set_request_observer(&CountPanelAppLookup); }
    ~PanelAppLookupCounter() { rpcz::set_request_observer(nullptr); }
};

// Sections of the product the playing mode binds, beside the fixture's.
class PanelAppMoreSections
{
  public:
    explicit PanelAppMoreSections(ServerObject& root) : mRoot(root)
    {
        // The values are all registered as integers from 0 to 9, on/off switches included, since
        // the look-ups are what is tested and not the values.
        const std::vector<std::pair<const char*, std::vector<const char*>>> sections = {
            {"Electric Piano", {"Section On/Off", "Preset Variation", "Type"}},
            {"Acoustic Piano", {"Section On/Off", "Preset Variation", "Type"}},
            {"Key/Layer", {"Section On/Off", "Preset Variation", "Type"}},
            {"Effect", {"Insert Effect On/Off", "Effect Type"}},
            {"Delay", {"Section On/Off"}},
            {"Reverb", {"Section On/Off"}},
            {"Dynamics", {"Enable"}},
            {"Transpose", {"On/Off", "Value"}},
            {"Matrix Control", {"Target"}},
        };
        for (const auto& [name, parameters] : sections)
        {
            mSections.push_back(std::make_unique<ServerObject>(name));
            for (const char* parameter : parameters)
            {
                // Held by pointer because the section keeps a reference to the parameter: its
                // address must not move when the vector grows.
                mParameters.push_back(std::make_unique<IntParameter>());
                mSections.back()->RegisterParameter(*mParameters.back(), parameter, &mRange,
                                                    ParameterValue(0), Object::Enabled);
            }
            mRoot.AddChildObject(mSections.back().get());
        }
    }
    ~PanelAppMoreSections()
    {
        // Each section is taken out of the root, then emptied, before the vectors destroy the
        // objects. The index is looked up anew because each removal shifts the ones behind it. The
        // root must still exist, so this object has to go before the tree.
        for (const auto& section : mSections)
        {
            mRoot.RemoveChildObject(mRoot.GetIndexOfChildObject(section.get()), 1, false);
            section->RemoveChildObject(0, section->GetNumChildObjects(), false);
        }
    }

  private:
    ServerObject& mRoot;
    IntegerParameterDescriptor mRange{"Panel App Test Section Value", 0, 9, false};
    std::vector<std::unique_ptr<ServerObject>> mSections;
    std::vector<std::unique_ptr<IntParameter>> mParameters;
};

// Passes the panel's look-ups on to the program's own road and counts the
// answers.
class PanelAppRoadCounter : public PanelObjectClient
{
  public:
    // The installed client is read before this one takes its place. In the other order mRoad would
    // be this object, and a look-up would call itself without end.
    PanelAppRoadCounter() : mRoad(PanelObjectClient::GetInstalled()) { PanelObjectClient::Install(this); }
    ~PanelAppRoadCounter() override { PanelObjectClient::Install(nullptr); }
    boost::intrusive_ptr<Object> GetObjectInternal(const std::string& path) override
    {
        boost::intrusive_ptr<Object> found = mRoad->GetObjectInternal(path);
        // The condition picks one of the two counters, and the increment applies to that one.
        ++(found ? resolved : unresolved);
        return found;
    }

    std::atomic<int> resolved{0};
    std::atomic<int> unresolved{0};

  private:
    PanelObjectClient* mRoad;
};
} // namespace

// Only a path the tree lacks is asked again, once per look-up.
TEST_F(M27350PanelApp, ASecondBuildOfThePlayingModeAsksTheServerForNothingItResolvedBefore)
{
    // Locals go in reverse order: the panel first, then the two counters, then these sections, so
    // the panel never outlives what it looks things up in.
    PanelAppMoreSections sections(tree.root);
    PanelAppRoadCounter road;
    PanelAppLookupCounter counter;
    M27350Panel panel;
    ASSERT_TRUE(CallsInclude("analog 4"));
    const auto buildPlayingMode = [&]
    {
        // The counters are cleared before the write, since the write sets the build off. The
        // lambda returns when the manager has the finished set, so later reads of the counters
        // cover a complete build.
        driver.ClearCalls();
        gPanelAppLookupRequests = 0;
        road.resolved = 0;
        road.unresolved = 0;
        Write(tree.panelMode, 0);
        EXPECT_TRUE(WaitFor([&] { return panel.GetCurrentMode() == 0; }));
        EXPECT_TRUE(CallsInclude("analog 4"));
        EXPECT_TRUE(WaitFor(
            [&]
            {
                EventHandlerBase* set = panel.GetModeHandler();
                return set != nullptr && manager->GetCurrentModeHandler() == set;
            }));
    };
    buildPlayingMode();
    // Kept aside because the next build clears the counter.
    const int firstRequests = gPanelAppLookupRequests.load();
    EXPECT_GE(road.resolved.load(), 30);
    // A path that the tree lacks costs one request, so the requests beyond those went to paths
    // that resolved. With 5 unresolved, for instance, at least 24 requests are needed.
    EXPECT_GE(firstRequests, road.unresolved.load() + 19) << "the first build asks for what resolves too";

    // A mode without a set: once it is built, the playing mode's set is gone
    // and with it every proxy only it held.
    driver.ClearCalls();
    // The detour through the empty mode destroys the first set. A second build straight after the
    // first could find proxies that the old set still held.
    Write(tree.panelMode, kModeWithoutASet);
    ASSERT_TRUE(CallsInclude("analog 4"));
    ASSERT_EQ(panel.GetModeHandler(), nullptr);
    buildPlayingMode();
    EXPECT_GE(road.resolved.load(), 30);
    // Equality means one request for each missing path and none for the paths that resolved,
    // although the set that first asked for them is gone.
    EXPECT_EQ(gPanelAppLookupRequests.load(), road.unresolved.load());
}

// A proxy held by the panel follows the server's tree: a path whose object
// was taken out and replaced is asked again.
TEST_F(M27350PanelApp, HeldLookUpsFollowTheServersTree)
{
    PanelObjectClient* road = PanelObjectClient::GetInstalled();
    PanelAppLookupCounter counter;
    const std::string type = "|M27350|Organ|Type";
    // Type 1 marks the original section, so that its replacement, with type 2, can be told from it
    // by value.
    Write(tree.organType, 1);
    gPanelAppLookupRequests = 0;
    // The pointer stays in scope to the end of the test, so the old proxy is still held when the
    // tree changes under it.
    const boost::intrusive_ptr<Object> first = road->GetObjectInternal(type);
    ASSERT_NE(first, nullptr);
    EXPECT_GE(gPanelAppLookupRequests.load(), 1);
    gPanelAppLookupRequests = 0;
    ASSERT_EQ(road->GetObjectInternal(type), first);
    EXPECT_EQ(gPanelAppLookupRequests.load(), 0) << "found in the client's registry while held";

    // Outside a mode's build nothing is kept: released, it is asked again.
    BoolParameter unbound;
    tree.root.RegisterParameter(unbound, "Unbound Test Value",
                                &BoolParameterDescriptor::NonModulatableInstance, ParameterValue(0),
                                Object::Enabled);
    // The proxy returned is a temporary and is released at the end of the statement, before the
    // counter is cleared for the second look-up.
    ASSERT_NE(road->GetObjectInternal("|M27350|Unbound Test Value"), nullptr);
    gPanelAppLookupRequests = 0;
    ASSERT_NE(road->GetObjectInternal("|M27350|Unbound Test Value"), nullptr);
    EXPECT_GE(gPanelAppLookupRequests.load(), 1);
    // The parameter is a local of this test, so it is taken out of the tree before it goes out of
    // scope.
    tree.root.RemoveChildObject("Unbound Test Value", false);

    // The section taken out (not destroyed) and another put in its place.
    const int index = tree.root.GetIndexOfChildObject(&tree.organ);
    tree.root.RemoveChildObject(index, 1, false);
    ServerObject replacement{"Organ"};
    IntParameter replacementType;
    replacement.RegisterParameter(replacementType, "Type", &tree.types, ParameterValue(2), Object::Enabled);
    tree.root.AddChildObject(&replacement);
    // The client learns of the exchange from the server with a delay, so the look-up is repeated
    // until it gives the replacement's value.
    EXPECT_TRUE(WaitFor(
        [&]
        {
            boost::intrusive_ptr<Object> found = road->GetObjectInternal(type);
            return found && found->GetValue() == ParameterValue(2);
        }));

    // And the first one put back.
    tree.root.RemoveChildObject(tree.root.GetIndexOfChildObject(&replacement), 1, false);
    // The replacement and its parameter are both locals: the parameter is detached here so that
    // neither refers to the other while they are destroyed.
    replacement.RemoveChildObject(0, replacement.GetNumChildObjects(), false);
    // Also restores the tree that the fixture's destructor expects to take apart.
    tree.root.AddChildObject(&tree.organ);
    EXPECT_TRUE(WaitFor(
        [&]
        {
            boost::intrusive_ptr<Object> found = road->GetObjectInternal(type);
            return found && found->GetValue() == ParameterValue(1);
        }));
}

TEST_F(M27350PanelApp, WithoutTheModeParameterThePlayingModeIsBuiltAndWritesAreSkipped)
{
    // Taken out before the panel exists, so it meets the missing paths when it starts. The false
    // argument leaves the parameters alive, as they are members of the tree.
    for (const char* name : {"Panel Mode", "Enable MIDI Router"})
        tree.root.RemoveChildObject(name, false);
    tree.keyboard.RemoveChildObject("Ignore Note On", false);
    M27350Panel panel;
    ASSERT_TRUE(CallsInclude("analog 4"));
    ASSERT_NE(panel.GetModeHandler(), nullptr);
    EXPECT_EQ(panel.GetModeHandler()->GetName(), "JexCombo_Master");
    EXPECT_EQ(manager->GetCurrentModeHandler(), panel.GetModeHandler());
    // The caller owns the handler that MakeHandler returns, hence the unique_ptr. Without the
    // Ignore Note On path the call must not wait for an answer that cannot come.
    const std::unique_ptr<EventHandlerBase> another(panel.MakeHandler(0));
    EXPECT_NE(another, nullptr) << "no write to wait for";
}

TEST_F(M27350PanelApp, ModeFlipsDuringASwitchStreamNeverReachAGoneSet)
{
    M27350Panel panel;
    ASSERT_TRUE(CallsInclude("analog 4"));
    // A burst of presses overlaps every flip; the panel service republishes
    // each, so the stream is bounded to keep the client's channel free.
    constexpr int kPressesPerFlip = 32;
    std::atomic<bool> streaming{true};
    std::atomic<int> flips{0};
    std::thread presses(
        [&]
        {
            for (int i = 0; streaming.load();)
            {
                // The limit grows with each flip: up to 32 events during flip 0, up to 64 by flip
                // 1, 384 in all after twelve flips. At the limit the loop yields and leaves i
                // alone, so press and release keep alternating.
                if (i >= (flips.load() + 1) * kPressesPerFlip)
                {
                    std::this_thread::yield();
                    continue;
                }
                Switch(7, i % 2 == 0);
                ++i;
            }
        });
    for (int flip = 0; flip < 12; ++flip)
    {
        const int mode = flip % 2 == 0 ? 0 : 1;
        // Raised before the write, so that the next burst may start while the mode changes and not
        // after it.
        flips = flip;
        Write(tree.panelMode, mode);
        ASSERT_TRUE(WaitFor([&] { return panel.GetCurrentMode() == mode; }));
        // The playing mode is waited for until its set is in place. Mode 1 is waited for just
        // until the panel has its index, so the next flip can overtake its build.
        if (mode == 0)
            ASSERT_TRUE(WaitFor(
                [&]
                {
                    EventHandlerBase* set = panel.GetModeHandler();
                    return set != nullptr && manager->GetCurrentModeHandler() == set;
                }));
    }
    streaming = false;
    // The stream has to end before the queue is checked, as new events would keep refilling it.
    presses.join();
    EXPECT_TRUE(WaitFor([&] { return manager->GetNumberOfQueuedEvents() == 0; }));
}

namespace
{
class OrganTypeRecorder : public OrganTypeChecker::Listener
{
  public:
    // Registered in the constructor's body, when the mutex and the list already exist, and removed
    // in the destructor's body, while they still do. A call from another thread thus finds them
    // whole.
    OrganTypeRecorder() { OrganTypeChecker::GetInstance()->AddListener(this); }
    ~OrganTypeRecorder() override { OrganTypeChecker::GetInstance()->RemoveListener(this); }
    void OrganTypeChanged(OrganStatusEnum::OrganType type) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        types.push_back(type);
    }
    std::vector<int> Seen()
    {
        // Copies the list under the lock, because types can arrive on the client's thread while
        // the test compares.
        std::lock_guard<std::mutex> lock(mutex);
        return types;
    }

    std::mutex mutex;
    std::vector<int> types;
};
} // namespace

TEST_F(M27350PanelApp, OrganTypeCheckerTellsChangesOnce)
{
    OrganTypeChecker* checker = OrganTypeChecker::GetInstance();
    ASSERT_EQ(checker, OrganTypeChecker::GetInstance());
    Write(tree.organType, 2);
    // Has to listen before Initialize, which tells the type it finds before it returns: the check
    // after it does not wait.
    OrganTypeRecorder early;
    checker->Initialize();
    EXPECT_EQ(early.Seen(), (std::vector<int>{2})) << "told once, though the type did not change";
    EXPECT_EQ(checker->GetCurrentOrganType(), OrganStatusEnum::COMPACT);

    Write(tree.organType, 1);
    Write(tree.organType, 1);
    Write(tree.organType, 2);
    Write(tree.organType, 1);
    // Four entries are expected from five writes: 2 from the start, then 1, 2, 1, with the
    // repeated 1 left out. Waiting for the fourth lets the whole order be compared.
    ASSERT_TRUE(WaitFor([&] { return early.Seen().size() >= 4; }));
    EXPECT_EQ(early.Seen(), (std::vector<int>{2, 1, 2, 1}));

    OrganTypeRecorder late;
    EXPECT_EQ(checker->GetCurrentOrganType(), OrganStatusEnum::JEX);
    // A listener is not told the current type when it is added; it has to ask the checker for it.
    EXPECT_TRUE(late.Seen().empty());
    Write(tree.organType, 0);
    ASSERT_TRUE(WaitFor([&] { return late.Seen().size() == 1; }));
    EXPECT_EQ(late.Seen(), (std::vector<int>{0}));
}

TEST_F(M27350PanelApp, OrganSwitchesPressedAndDeletedWhileTheOrganTypeFlips)
{
    OrganTypeChecker* checker = OrganTypeChecker::GetInstance();
    Write(tree.organType, 0);
    checker->Initialize();
    std::atomic<bool> flipping{true};
    std::thread flipper(
        [&]
        {
            // Each flip reaches the switches' rules on the client's thread.
            for (int flip = 0; flipping.load(); ++flip)
            {
                // Cycles through the types 0, 1, 2, so the switches' rules are run for each organ
                // in turn.
                Write(tree.organType, flip % 3);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    for (int round = 0; round < 20; ++round)
    {
        // The vector belongs to the round, so the five switches are destroyed at its end while the
        // flipper keeps writing.
        std::vector<std::unique_ptr<EventHandlerBase::SwitchHandlerBase>> switches;
        switches.push_back(std::make_unique<SwitchHandler_Organ_UpperLower>());
        switches.push_back(std::make_unique<SwitchHandler_Organ_Split>());
        switches.push_back(std::make_unique<SwitchHandler_Organ_Percussion>());
        switches.push_back(std::make_unique<SwitchHandler_Organ_VibCho>());
        switches.push_back(std::make_unique<SwitchHandler_Organ_Rotary>());
        // Ten presses with their releases on five switches make 100 events a round, 2000 over the
        // twenty rounds, handled on the test's thread against rules on the client's.
        for (int press = 0; press < 10; ++press)
            for (const auto& handler : switches)
            {
                handler->HandleEvent(Testing::SwitchEventOf(handler->GetId(), true));
                handler->HandleEvent(Testing::SwitchEventOf(handler->GetId(), false));
            }
        // Deleted while a rule may be running on the client's thread.
    }
    flipping = false;
    // Joined before the last write, so that no later flip can replace type 2.
    flipper.join();
    // The rounds' switches have all left the checker, which goes on telling.
    Write(tree.organType, 2);
    EXPECT_TRUE(WaitFor([&] { return checker->GetCurrentOrganType() == OrganStatusEnum::COMPACT; }));
}

namespace
{
// What leaves the "External MIDI" group.
class ExternalMidiCapture : public Testing::ExternalMidiRecorder
{
  public:
    ExternalMidiCapture() : ExternalMidiRecorder("Panel App Capture") {}
};
} // namespace

TEST_F(M27350PanelApp, SendersBuildTheirMessagesOnTheGlobalChannel)
{
    ExternalMidiCapture capture;
    // Left without its Initialize call on purpose: it has no tree to read the global channel from
    // and stays on channel 0.
    ExternalMidiMessageSenderForServer unbound;
    ExternalMidiMessageSenderForServer server;
    server.InitializeExternalMidiMessageSender(&tree.root);
    Write(tree.bank, 2);
    ExternalMidiMessageSenderForClient client;
    // The client's sender reads the bank through its proxy, so the rows wait until it shows 2. The
    // scene row depends on it.
    ASSERT_TRUE(WaitFor([&] { return client.GetBankNumber() == 2; }));

    struct Row
    {
        const char* what;
        std::function<void()> send;
        std::vector<Bytes> expected;
    };
    // Worked values: 200 & 127 = 72 or 0x48, and 300 & 127 = 44 or 0x2C. A bend goes out low seven
    // bits first, so 8192 = 64 * 128 gives 0x00, 0x40. A program number is bank * 4 + scene: bank
    // 2 with scene 7 cut to 3 gives 11 or 0x0B.
    const std::vector<Row> rows = {
        {"numbers above 127 are masked", [&] { unbound.SendControlChange(200, 300); }, {{0xB0, 0x48, 0x2C}}},
        {"an unbound channel is 0", [&] { unbound.SendBendLever(8192); }, {{0xE0, 0x00, 0x40}}},
        {"only 14 bits bend", [&] { server.SendBendLever(0x7FFF); }, {{0xE0, 0x7F, 0x7F}}},
        {"the scene is limited to 3", [&] { client.SendSceneChange(7); }, {{0xC0, 0x0B}}},
        {"the bank is limited to 0", [&] { client.SendBankChange(-2); }, {{0xC0, 0x00}}},
        {"touch bars 1 to 9 only",
         [&]
         {
             // The controller number is 0x65 plus the bar: bar 9 gives 0x6E and bar 1 gives 0x66.
             // Bars 0 and 10 send nothing, so two messages remain of four calls.
             client.SendTouchControl(0, 64);
             client.SendTouchControl(10, 64);
             client.SendTouchControl(9, 64);
             client.SendTouchControl(1, 5);
         },
         {{0xB0, 0x6E, 0x40}, {0xB0, 0x66, 0x05}}},
        {"touch targets 0, 1, 2",
         [&]
         {
             // The value sent is the target plus one, with 2 wrapping round to 0. Target 5 is
             // outside the three and sends nothing.
             for (int target : {0, 1, 2, 5})
                 client.SendTouchSwitch(target);
         },
         {{0xB0, 0x6F, 0x01}, {0xB0, 0x6F, 0x02}, {0xB0, 0x6F, 0x00}}},
        {"upper and lower",
         [&]
         {
             // The value counts the other way from the flag: true, the upper manual, sends 0 and
             // false sends 1.
             client.SendUpperLower(true);
             client.SendUpperLower(false);
         },
         {{0xB0, 0x70, 0x00}, {0xB0, 0x70, 0x01}}},
    };
    for (const Row& row : rows)
    {
        row.send();
        // Take also empties the capture, so each row is compared with its own messages alone.
        EXPECT_EQ(capture.Take(), row.expected) << row.what;
    }

    Write(preferences->GetGlobalChannel(), 2);
    // The client's sender gets the channel through a proxy and needs the wait. The channel is the
    // low four bits of the first byte, so 0xE0 becomes 0xE2 and 0xB0 becomes 0xB2, while the
    // unbound sender stays on 0.
    ASSERT_TRUE(WaitFor([&] { return client.GetGlobalIndex() == 2; }));
    server.SendBendLever(8192);
    client.SendUpperLower(true);
    unbound.SendBendLever(8192);
    EXPECT_EQ(capture.Take(),
              (std::vector<Bytes>{{0xE2, 0x00, 0x40}, {0xB2, 0x70, 0x00}, {0xE0, 0x00, 0x40}}));

    // Both bound senders obey this switch, whatever kind of message they are asked for. TearDown
    // turns the output on again.
    Write(preferences->GetDebugSettings().GetEnableExternalMidiOutput(), 0);
    server.SendBendLever(8192);
    server.SendControlChange(1, 2);
    client.SendBankSceneChange(1, 1);
    client.SendSceneChange(1);
    client.SendBankChange(1);
    client.SendTouchControl(1, 1);
    client.SendTouchSwitch(0);
    client.SendUpperLower(false);
    EXPECT_TRUE(capture.Take().empty()) << "nothing while the output is off";
}

namespace
{
// Counts bytes only, so that the output itself takes no heap.
class CountingMidiOutput : public MidiOutputDevice
{
  public:
    CountingMidiOutput() : MidiOutputDevice(nullptr, "Panel App Counter")
    {
        Engine::GetInstance()->GetExternalMidi().RegisterOutputDevice(this);
    }
    ~CountingMidiOutput() override { Engine::GetInstance()->GetExternalMidi().UnregisterOutputDevice(this); }
    void SendMessage(const MidiMessage& message) override
    {
        // Counts three-byte bends on channel 2 and nothing else, so the total also proves that the
        // sender used the global channel.
        if (message.GetRawDataSize() == 3 && message.GetRawData()[0] == 0xE2)
            ++bends;
    }
    std::atomic<int> bends{0};
};
} // namespace

TEST_F(M27350PanelApp, TheServerSenderBendsWithoutTheHeap)
{
    CountingMidiOutput output;
    ExternalMidiMessageSenderForServer sender;
    sender.InitializeExternalMidiMessageSender(&tree.root);
    Write(preferences->GetGlobalChannel(), 2);
    // One send before the counting starts, so that whatever a first message may set up is not
    // charged to the loop.
    sender.SendBendLever(0);
    Testing::StartCountingHeapCalls();
    for (int i = 0; i < 1000; ++i)
        sender.SendBendLever((i * 17) & 0x3FFF);
    EXPECT_EQ(Testing::StopCountingHeapCalls(), 0);
    // The bend sent before the counting plus the 1000 of the loop: none was lost, so the zero heap
    // calls belong to messages that really reached the output.
    EXPECT_EQ(output.bends, 1001);
}
