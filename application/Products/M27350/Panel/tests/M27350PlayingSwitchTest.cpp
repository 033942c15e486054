// The playing mode's key-entry, section, variation, type, octave, on/off,
// cancel-exec, tap and touch-target switches and its knobs, sliders and
// touch bars over a local tree whose integer parameters record every write
// with its change type.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "Engine/DebugSettings.h"
#include "Engine/Engine.h"
#include "Engine/SystemPreferences.h"
#include "Engine/tests/ExternalMidiRecorder.h"
#include "M27350PanelTestSupport.h"
#include "MIDI/MidiDevice.h"
#include "MIDI/MidiMessage.h"
#include "Object/ServerObject.h"
#include "PanelDriverTestSupport.h"
#include "PanelTreeClient.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterValue.h"
#include "RecordingPanelDriver.h"
#include "UI/PanelDriver/LED.h"
#include "UI/PanelDriver/LEDGroup.h"
#include "UI/PanelDriver/LEDKeeperBase.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "UI/PanelDriver/SwitchStateManager.h"
#include "application/Products/M27350/Panel/AnalogValueHandlers.h"
#include "application/Products/M27350/Panel/KeyEntryControllers.h"
#include "application/Products/M27350/Panel/LEDGroupFactory.h"
#include "application/Products/M27350/Panel/M27350LEDGroups.h"
#include "application/Products/M27350/Panel/OctaveOnOffSwitches.h"
#include "application/Products/M27350/Panel/OrganLEDs.h"
#include "application/Products/M27350/Panel/OrganSwitches.h"
#include "application/Products/M27350/Panel/OrganTypeChecker.h"
#include "application/Products/M27350/Panel/PanelEventHandler.h"
#include "application/Products/M27350/Panel/PlayingModeSwitches.h"
#include "application/Products/M27350/Panel/SceneSwitches.h"
#include "application/Products/M27350/Panel/SectionLEDs.h"
#include "application/Products/M27350/Panel/SectionSelectSwitches.h"
#include "application/Products/M27350/Panel/TapTempoSwitches.h"
#include "application/Products/M27350/Panel/VariationSwitches.h"

using namespace Quorvane;
using namespace Quorvane::M27350;

namespace
{
using Writes = std::vector<std::string>;

// "path=value/change type" for every write, in order.
class PlayRecordedInt : public IntParameter
{
  public:
    // The log is held by reference and must outlive the parameter. PlayTree declares its record
    // before the parameters, so it is destroyed after them.
    PlayRecordedInt(std::string path, Writes& log) : mPath(std::move(path)), mLog(log) {}
    void SetValue(const ParameterValue& value, ChangeType type, bool wait) override
    {
        // A write that is not a 32-bit integer is recorded as -9999, so it shows up as a failed
        // comparison.
        const int number = value.GetType() == ParameterValue::TypeInt32 ? value.GetInt32() : -9999;
        // Recorded before the base class runs, with the value as asked for: a variation write of
        // 89 is logged as 89 although its range ends at 9. Writes set off by this one therefore
        // follow it in the record. A user change that waits reads "path=1/0w".
        mLog.push_back(mPath + "=" + std::to_string(number) + "/" + std::to_string(type) + (wait ? "w" : ""));
        IntParameter::SetValue(value, type, wait);
    }

  private:
    std::string mPath;
    Writes& mLog;
};

struct PlayParameterRow
{
    const char* path;
    int minimum;
    int maximum;
    int initial;
};

// The start values are picked to make a single event tell: the organ type and the touch target
// start at their maximum 2, so one step must wrap to 0, and the variations start at 3 with room
// both ways. A slash within a name, as in "Key/Layer", does not divide the path; only "|" does.
const PlayParameterRow kPlayTreeRows[] = {
    {"|M27350|Panel Mode", 0, 22, 0},
    {"|M27350|Keyboard|Split", 0, 1, 1},
    {"|M27350|Keyboard|Ignore Note On", 0, 1, 0},
    {"|M27350|Organ|Section On/Off", 0, 1, 1},
    {"|M27350|Organ|Preset Variation", 0, 9, 3},
    {"|M27350|Electric Piano|Preset Variation", 0, 9, 3},
    {"|M27350|Acoustic Piano|Preset Variation", 0, 9, 3},
    {"|M27350|Key/Layer|Preset Variation", 0, 9, 3},
    {"|M27350|Organ|Type", 0, 2, 2},
    {"|M27350|Organ|Organ Split", 0, 1, 1},
    {"|M27350|Organ|Organ Split Point", 0, 127, 60},
    {"|M27350|Organ|UpperLower", 0, 2, 0},
    {"|M27350|Organ|Percussion", 0, 1, 0},
    {"|M27350|Organ|Vibrato/Chorus", 0, 1, 0},
    {"|M27350|Organ|Rotary Enable", 0, 1, 1},
    {"|M27350|Scene Control|Vortelle Rotary Enable", 0, 1, 0},
    {"|System Preferences|Enable Vortelle Controller", 0, 1, 0},
    {"|M27350|Electric Piano|Section On/Off", 0, 1, 0},
    {"|M27350|Acoustic Piano|Section On/Off", 0, 1, 0},
    {"|M27350|Key/Layer|Section On/Off", 0, 1, 0},
    {"|M27350|Scene Control|Octave", -3, 3, 0},
    {"|M27350|Scene Control|Tempo", 4000, 30000, 12000},
    {"|M27350|Transpose|On/Off", 0, 1, 0},
    {"|M27350|Transpose|Value", -12, 12, 0},
    {"|M27350|Matrix Control|Target", 0, 2, 2},
    {"|M27350|Dynamics|Enable", 0, 1, 0},
    {"|M27350|Effect|Insert Effect On/Off", 0, 1, 0},
    {"|M27350|Delay|Section On/Off", 0, 1, 0},
    {"|M27350|Reverb|Section On/Off", 0, 1, 0},
    {"|Main Output|Valve Drive|Enable", 0, 1, 0},
    {"|Main Output|Master EQ|Enable", 0, 1, 0},
    {"|System Preferences|Using External Clock", 0, 1, 0},
    {"|System Preferences|Global Channel", 0, 15, 2},
    {"|Current Performance|Object|Tracks|0|Object|Enable", 0, 1, 1},
    {"|Current Performance|Object|Tracks|1|Object|Enable", 0, 1, 1},
    {"|Current Performance|Object|Tracks|2|Object|Enable", 0, 1, 1},
    {"|Current Performance|Object|Tracks|3|Object|Enable", 0, 1, 1},
    // The knobs, sliders and touch bars. A position p of 0..1023 writes p to
    // the 0..1023 parameters and 2p - 1023 to the bars, so every written
    // value names its position; 8 and 9 are views the product does not have.
    {"|M27350|Matrix Control|Matrix View Type", 0, 9, 0},
    {"|M27350|Matrix Control|Matrix Bar 1", -1023, 1023, 0},
    {"|M27350|Matrix Control|Matrix Bar 2", -1023, 1023, 0},
    {"|M27350|Matrix Control|Matrix Bar 3", -1023, 1023, 0},
    {"|M27350|Matrix Control|Matrix Bar 4", -1023, 1023, 0},
    {"|M27350|Matrix Control|Matrix Bar 5", -1023, 1023, 0},
    {"|M27350|Matrix Control|Matrix Bar 6", -1023, 1023, 0},
    {"|M27350|Matrix Control|Matrix Bar 7", -1023, 1023, 0},
    {"|M27350|Matrix Control|Matrix Bar 8", -1023, 1023, 0},
    {"|M27350|Matrix Control|Matrix Bar 9", -1023, 1023, 0},
    {"|M27350|Key/Layer|Assignable Type 1", 0, 2, 0},
    {"|M27350|Key/Layer|Assignable Type 2", 0, 2, 0},
    {"|M27350|Dynamics|Amount", 0, 1023, 0},
    {"|M27350|Organ|Section Volume", 0, 1023, 0},
    {"|M27350|Electric Piano|Section Volume", 0, 1023, 0},
    {"|M27350|Acoustic Piano|Section Volume", 0, 1023, 0},
    {"|M27350|Key/Layer|Section Volume", 0, 1023, 0},
    {"|Main Output|Valve Drive|ValveDrive Depth", 0, 1023, 0},
    {"|M27350|Effect|Depth", 0, 1023, 0},
    {"|M27350|Effect|Control", 0, 1023, 0},
    {"|M27350|Delay|Depth", 0, 1023, 0},
    {"|M27350|Delay|Control", 0, 1023, 0},
    {"|M27350|Reverb|Depth", 0, 1023, 0},
    {"|M27350|Reverb|Control", 0, 1023, 0},
    {"|M27350|Scene Control|Scene", 0, 3, 0},
    {"|M27350|Scene Control|Scene Bank", 0, 3, 0},
    {"|M27350|Scene Control|Trigger Revert Scene", 0, 1, 0},
    {"|M27350|Scene Control|Vortelle Rotary Type", 0, 3, 0},
};

// The product's paths as a local tree; rows named in skipped are left out.
class PlayTree
{
  public:
    // Leaving a row out makes its path unresolvable for the handlers, which is how tests check a
    // missing parameter. A node is still created if another row lies under it.
    explicit PlayTree(const std::set<std::string>& skipped = {})
    {
        for (const PlayParameterRow& row : kPlayTreeRows)
        {
            if (skipped.count(row.path) != 0)
                continue;
            std::string path = row.path;
            // The last "|" divides node from name: "|M27350|Organ|Type" is the parameter "Type"
            // under the node "|M27350|Organ".
            const std::size_t last = path.rfind('|');
            ServerObject& parent = Node(path.substr(0, last));
            // The descriptor is handed on as a raw pointer; holding each one in its own unique_ptr
            // keeps its address fixed while the vector grows.
            mDescriptors.push_back(std::make_unique<IntegerParameterDescriptor>(
                Keep("Play Tree " + path), row.minimum, row.maximum, false));
            auto parameter = std::make_unique<PlayRecordedInt>(path, writes);
            parent.RegisterParameter(*parameter, Keep(path.substr(last + 1)), mDescriptors.back().get(),
                                     ParameterValue(row.initial), Object::Enabled);
            mParameters[path] = std::move(parameter);
        }
    }
    ~PlayTree()
    {
        // Every link is undone before the members are destroyed, so no node is left pointing at a
        // child the map has already freed. Parents are created before their children, so walking
        // the list backwards detaches the deepest nodes first. A parent stands in the list once
        // per child, and on later visits it has none left to remove.
        for (auto node = mOrder.rbegin(); node != mOrder.rend(); ++node)
            (*node)->RemoveChildObject(0, (*node)->GetNumChildObjects(), false);
        root.RemoveChildObject(0, root.GetNumChildObjects(), false);
    }
    // A row left out of the tree makes at() throw, here and in Set, so a test that skips paths
    // asks Has first.
    int Value(const std::string& path) { return mParameters.at(path)->GetInt(); }
    bool Has(const std::string& path) const { return mParameters.count(path) != 0; }
    // Prepares a value without leaving a trace: the record is cleared afterwards, together with
    // whatever the change set off and any earlier writes not yet taken. A test that needs those
    // must take them first or write through the client.
    void Set(const std::string& path, int value)
    {
        mParameters.at(path)->SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
        writes.clear();
    }

    // The root and the record come first so that they outlive the nodes and the parameters that
    // refer to them.
    ServerObject root{""};
    Writes writes;

  private:
    // Finds or creates the node for a path, parents first. For "|M27350|Organ" it calls itself
    // with "|M27350" and then with the empty path, which is the root. Every path must begin with
    // "|" for the recursion to end there.
    ServerObject& Node(const std::string& path)
    {
        if (path.empty())
            return root;
        if (auto found = mNodes.find(path); found != mNodes.end())
            return *found->second;
        const std::size_t last = path.rfind('|');
        ServerObject& parent = Node(path.substr(0, last));
        auto node = std::make_unique<ServerObject>(Keep(path.substr(last + 1)));
        parent.AddChildObject(node.get());
        // One entry for each link made, in the order of creation; the destructor undoes them from
        // the back.
        mOrder.push_back(&parent);
        return *(mNodes[path] = std::move(node));
    }

    // The tree's objects keep the names they are given as pointers.
    const char* Keep(std::string name) { return mNames.emplace_back(std::move(name)).c_str(); }

    // A deque does not move its elements when it grows at the end, so the c_str() pointers handed
    // out stay valid. In a vector, growth would move short strings together with their characters.
    std::deque<std::string> mNames;
    std::vector<std::unique_ptr<IntegerParameterDescriptor>> mDescriptors;
    std::map<std::string, std::unique_ptr<ServerObject>> mNodes;
    std::vector<ServerObject*> mOrder;
    std::map<std::string, std::unique_ptr<PlayRecordedInt>> mParameters;
};

// Tracks 0 to 3 belong to the section switches 7 to 10 in order: organ, electric piano, acoustic
// piano and key/layer.
constexpr const char* kTrack0 = "|Current Performance|Object|Tracks|0|Object|Enable";
constexpr const char* kTrack1 = "|Current Performance|Object|Tracks|1|Object|Enable";
constexpr const char* kTrack2 = "|Current Performance|Object|Tracks|2|Object|Enable";
constexpr const char* kTrack3 = "|Current Performance|Object|Tracks|3|Object|Enable";

// A panel event: +id presses, -id releases; key events are {1000 + note}.
struct PlayEvent
{
    int code;
};
// Far above the switch ids 4 to 43, so the two kinds of code cannot collide. Code 1072 is a
// note-on for key 72; a note-off has no code and is sent with Key(note, false).
constexpr int kKeyBase = 1000;

// The installed set of the playing mode's switches, the switch states
// cleared, an LED set standing for the organ's display.
class M27350PlayingSwitches : public ::testing::Test
{
  protected:
    // The order matters: the tree and its client must exist before anything resolves a path, and
    // the set is complete, display included, before the manager makes it current. The record is
    // cleared last so that a test starts after all the writes of the build.
    void Build(const std::set<std::string>& skipped = {})
    {
        tree = std::make_unique<PlayTree>(skipped);
        client = std::make_unique<Testing::PanelTreeClient>(tree->root);
        // The organ switches take the type of this tree from the start.
        OrganTypeChecker::GetInstance()->Initialize();
        manager = PanelEventManager::GetInstance();
        manager->RegisterDriver(&driver, false);
        // The manager is shared by all tests in the process, so a switch an earlier one left held
        // would still count as held here.
        for (int id = 4; id <= 43; ++id)
            manager->GetSwitchStateManager().SetSwitchState(Switch(id, false));
        set = std::make_unique<EventHandlerBase>("play");
        AddPlayingModeSwitches(*set);
        // Group 7 is where the organ's variation display sits in the playing mode. The states are
        // added by name because the handlers select them by name; the test keeps a plain pointer
        // to read the state and the value shown.
        display = new LEDSet("Organ_Variation", 7);
        for (const char* state : {"Preset", "Controlled by Switch", "Transpose"})
            display->AddState(state);
        display->SetCurrentState("Preset", false);
        set->AddLEDSet(7, display);
        manager->ReplacePanelEventHandler(set.get());
        tree->writes.clear();
    }
    void TearDown() override
    {
        // Without a Build, or after a test has already torn down by hand and cleared the pointer,
        // there is nothing to undo.
        if (manager == nullptr)
            return;
        // The set is taken out of the manager before it is deleted, so the manager never holds a
        // dead pointer. The client and the tree go last, since handlers may still use them while
        // they are being destroyed.
        manager->ReplacePanelEventHandler(nullptr);
        set.reset();
        manager->UnregisterDriver(&driver);
        // Later tests that do not bind the checker find the TW-3.
        if (tree && tree->Has(OrganTypeChecker::kOrganTypePath))
            tree->Set(OrganTypeChecker::kOrganTypePath, 0);
        client.reset();
        tree.reset();
    }
    static TavuProtocolMessage::SwitchEvent Switch(int id, bool press)
    {
        return Testing::SwitchEventOf(id, press);
    }
    static TavuProtocolMessage::KeyboardEvent Key(int note, bool on = true, int keyboard = 0)
    {
        TavuProtocolMessage::KeyboardEvent event;
        event.set_keyboard_id(keyboard);
        event.set_note(note);
        event.set_type(on ? TavuProtocolMessage::KeyboardEvent::TYPE_ON
                          : TavuProtocolMessage::KeyboardEvent::TYPE_OFF);
        return event;
    }
    // Feeds the codes to the set in order: 1000 and above is a key, a positive code a press and a
    // negative one a release. {29, 7, -7} is shift held while 7 is pressed and let go; shift then
    // stays held until a test releases it.
    void Play(const std::vector<int>& codes)
    {
        for (int code : codes)
        {
            if (code >= kKeyBase)
                set->HandleKeyboard(Key(code - kKeyBase));
            else
                set->HandleSwitch(Switch(code > 0 ? code : -code, code > 0));
        }
    }
    Writes Take()
    {
        Writes taken;
        // Swapping with an empty list also clears the record, so each check covers only what
        // happened since the last one.
        taken.swap(tree->writes);
        return taken;
    }

    std::unique_ptr<PlayTree> tree;
    std::unique_ptr<Testing::PanelTreeClient> client;
    PanelEventManager* manager = nullptr;
    Testing::RecordingPanelDriver driver;
    std::unique_ptr<EventHandlerBase> set;
    LEDSet* display = nullptr;
};

struct PlayCase
{
    const char* name;
    std::vector<int> events;
    Writes expected;
};
} // namespace

// User changes are type 0, internal ones 2; "w" marks a write that waits.
TEST_F(M27350PlayingSwitches, SectionSwitchesSoloLayerAndOpenSettingModes)
{
    // The first write of a section press that takes effect, shift or not: the keyboard split goes
    // off as an internal change, before any track.
    const std::string split = "|M27350|Keyboard|Split=0/2";
    // Tracks going off are written before those going on. With 7 and then 9 held, the second press
    // writes tracks 1 and 3 off and then 0 and 2 on. With 7, 9 and 10 held nothing is written
    // until 7 is let go; the remaining two then give tracks 2 and 3. Shift opens modes 5, 6 and 7
    // for switches 7, 9 and 10, while 8 has no such mode and solos as usual.
    const std::vector<PlayCase> cases = {
        {"solo",
         {7},
         {split, std::string(kTrack1) + "=0/0", std::string(kTrack2) + "=0/0", std::string(kTrack3) + "=0/0",
          std::string(kTrack0) + "=1/0"}},
        {"layer",
         {7, 9},
         {split, std::string(kTrack1) + "=0/0", std::string(kTrack2) + "=0/0", std::string(kTrack3) + "=0/0",
          std::string(kTrack0) + "=1/0", split, std::string(kTrack1) + "=0/0", std::string(kTrack3) + "=0/0",
          std::string(kTrack0) + "=1/0", std::string(kTrack2) + "=1/0"}},
        {"a third changes nothing, back to two follows the two",
         {7, 9, 10, -7},
         {split, std::string(kTrack1) + "=0/0", std::string(kTrack2) + "=0/0", std::string(kTrack3) + "=0/0",
          std::string(kTrack0) + "=1/0", split, std::string(kTrack1) + "=0/0", std::string(kTrack3) + "=0/0",
          std::string(kTrack0) + "=1/0", std::string(kTrack2) + "=1/0", split, std::string(kTrack0) + "=0/0",
          std::string(kTrack1) + "=0/0", std::string(kTrack2) + "=1/0", std::string(kTrack3) + "=1/0"}},
        {"shift opens modes, no track",
         {29, 7, -7, 9, -9, 10, -10},
         {split, "|M27350|Panel Mode=5/2", split, "|M27350|Panel Mode=6/2", split, "|M27350|Panel Mode=7/2"}},
        {"shift and the electric piano solos",
         {29, 8},
         {split, std::string(kTrack0) + "=0/0", std::string(kTrack2) + "=0/0", std::string(kTrack3) + "=0/0",
          std::string(kTrack1) + "=1/0"}},
        {"release in Normal writes nothing", {-8}, {}},
    };
    Build();
    for (const PlayCase& c : cases)
    {
        Play(c.events);
        EXPECT_EQ(Take(), c.expected) << c.name;
        // Whatever a case left held is released, and the writes of those releases are dropped by
        // the second Take, so the next case starts with no section held.
        for (int id : {7, 8, 9, 10, 29})
            set->HandleSwitch(Switch(id, false));
        Take();
    }
    // Releasing to none returned all four to "Normal", the tracks as they were.
    Play({7, 8, -7, -8});
    for (int id : {7, 8, 9, 10})
        EXPECT_EQ(static_cast<HandlerData*>(set->GetSwitchEventHandler(id))->GetCurrentStateName(), "Normal");
    EXPECT_EQ(tree->Value(kTrack0), 1);
    EXPECT_EQ(tree->Value(kTrack1), 1);
}

TEST_F(M27350PlayingSwitches, WithTwoSectionPathsMissingAPressChangesNoTrack)
{
    // The path of the pressed organ switch is missing as well as one of the others'. The split
    // write still comes first, but no track is written, not even the organ's own.
    Build({"|M27350|Organ|Section On/Off", "|M27350|Key/Layer|Section On/Off"});
    Play({7, -7});
    EXPECT_EQ(Take(), (Writes{"|M27350|Keyboard|Split=0/2"}));
}

TEST_F(M27350PlayingSwitches, OctaveSwitchesStepOnReleaseAndToggleTransposeTogether)
{
    // The flag follows the switches: the first release of the two clears it.
    const std::string ignoreOn = "|M27350|Keyboard|Ignore Note On=1/2";
    const std::string ignoreOff = "|M27350|Keyboard|Ignore Note On=0/2";
    // Pressing both writes the flag on the second press. The first release then toggles the
    // transpose and the second only clears the flag again. A key between the two counts from 60:
    // key 72 gives 72 - 60 = 12, while 47 gives -13, below the range of -12 to 12, so the
    // transpose goes on and its value is left alone. In either case the releases no longer toggle.
    const std::vector<PlayCase> cases = {
        {"release steps up", {5, -5}, {"|M27350|Scene Control|Octave=1/0"}},
        {"down steps down", {6, -6}, {"|M27350|Scene Control|Octave=-1/0"}},
        {"both toggle once",
         {5, 6, -5, -6},
         {ignoreOn, ignoreOff, "|M27350|Transpose|On/Off=1/0", ignoreOff}},
        {"a key between: transpose 12, no toggle",
         {5, 6, kKeyBase + 72, -5, -6},
         {ignoreOn, "|M27350|Transpose|On/Off=1/0w", "|M27350|Transpose|Value=12/0", ignoreOff, ignoreOff}},
        {"key 47: on, value kept",
         {5, 6, kKeyBase + 47, -6, -5},
         {ignoreOn, "|M27350|Transpose|On/Off=1/0w", ignoreOff, ignoreOff}},
        {"a key without a gesture does nothing", {kKeyBase + 72}, {}},
    };
    Build();
    for (const PlayCase& c : cases)
    {
        // Each expected value is one step or toggle from these, so every case must start from 0.
        tree->Set("|M27350|Scene Control|Octave", 0);
        tree->Set("|M27350|Transpose|On/Off", 0);
        tree->Set("|M27350|Keyboard|Ignore Note On", 0);
        // The product sets the flag when the gesture's switches are held.
        if (c.events.size() > 2 && c.events[2] >= kKeyBase)
        {
            Play({c.events[0], c.events[1]});
            tree->Set("|M27350|Keyboard|Ignore Note On", 1);
            // Set has just cleared the record, including the flag's write from the two presses, so
            // that write is put back for the comparison.
            tree->writes = {ignoreOn};
            Play(std::vector<int>(c.events.begin() + 2, c.events.end()));
        }
        else
        {
            Play(c.events);
        }
        EXPECT_EQ(Take(), c.expected) << c.name;
        for (int id : {5, 6})
            EXPECT_EQ(static_cast<HandlerData*>(set->GetSwitchEventHandler(id))->GetCurrentStateName(),
                      "Normal")
                << c.name;
    }
    // A key with both held and the switches' states "Transpose With Key".
    Play({5, 6});
    tree->Set("|M27350|Keyboard|Ignore Note On", 1);
    Play({kKeyBase + 60});
    // Both switches take the state the key gave them and keep it while held; it marks that the
    // coming releases must not toggle the transpose.
    for (int id : {5, 6})
        EXPECT_EQ(static_cast<HandlerData*>(set->GetSwitchEventHandler(id))->GetCurrentStateName(),
                  "Transpose With Key");
    EXPECT_EQ(display->GetCurrentStateName(), "Transpose");
    Play({-5, -6});
}

TEST_F(M27350PlayingSwitches, AReleaseWhosePressWasNotSeenDoesNothing)
{
    Build();
    // Marking the states directly makes the switches count as held while their handlers see no
    // press. One of each release-driven kind is tried: 5 steps the octave, 38 toggles the effect
    // and 11 steps the variation.
    manager->GetSwitchStateManager().SetSwitchState(Switch(5, true));
    manager->GetSwitchStateManager().SetSwitchState(Switch(38, true));
    manager->GetSwitchStateManager().SetSwitchState(Switch(11, true));
    Play({-5, -38, -11});
    EXPECT_EQ(Take(), Writes{});
}

TEST_F(M27350PlayingSwitches, KeyEntryIgnoresNoteOffsOtherKeyboardsAndTheSplitGesture)
{
    Build();
    Play({5, 6});
    // With both octave switches held and the flag on, a note-on from keyboard 0 would set the
    // transpose. The note-off and the note from keyboard 1 below must not.
    tree->Set("|M27350|Keyboard|Ignore Note On", 1);
    set->HandleKeyboard(Key(72, false));
    set->HandleKeyboard(Key(72, true, 1));
    EXPECT_EQ(Take(), Writes{});
    Play({-5, -6});
    // Split held with the organ split on, transpose +2, octave -1: key 60 gives 50.
    tree->Set("|M27350|Transpose|On/Off", 1);
    tree->Set("|M27350|Transpose|Value", 2);
    tree->Set("|M27350|Scene Control|Octave", -1);
    // Only the state is marked, so the split switch's own handler does nothing and every write
    // below comes from the keyboard handler.
    manager->GetSwitchStateManager().SetSwitchState(Switch(15, true));
    KeyboardHandler_BuiltIn keyboard;
    // The split point is the note that sounds, not the key touched: 60 - 12 for the octave + 2 for
    // the transpose = 50.
    EXPECT_EQ(keyboard.JudgeIgnoreKey(), IgnoreKeyController::kSplitPointEntry);
    EXPECT_TRUE(keyboard.HandleEvent(Key(60)));
    EXPECT_EQ(Take(),
              (Writes{"|M27350|Keyboard|Ignore Note On=1/2", "|M27350|Organ|Organ Split Point=50/0"}));
    // With the organ split off, the held split switch is no gesture. The key counts as handled all
    // the same, and the flag is cleared so that the note plays.
    tree->Set("|M27350|Organ|Organ Split", 0);
    EXPECT_EQ(keyboard.JudgeIgnoreKey(), IgnoreKeyController::kNoGesture);
    EXPECT_TRUE(keyboard.HandleEvent(Key(60)));
    EXPECT_EQ(Take(), Writes{"|M27350|Keyboard|Ignore Note On=0/2"});
    manager->GetSwitchStateManager().SetSwitchState(Switch(15, false));
}

TEST_F(M27350PlayingSwitches, OnOffAndCancelExecSwitches)
{
    // Switch 4 is never released in its case, which shows that the press alone toggles; 38 writes
    // only once it is let go. With shift, 38, 39 and 40 open modes 8, 10 and 9, not in numerical
    // order, and no on/off parameter is written.
    const std::vector<PlayCase> cases = {
        {"valve drive on the press", {4}, {"|Main Output|Valve Drive|Enable=1/0"}},
        {"master EQ on the press", {41, -41}, {"|Main Output|Master EQ|Enable=1/0"}},
        {"dynamics on the press", {43, -43}, {"|M27350|Dynamics|Enable=1/0"}},
        {"shift + 43", {29, 43, -43}, {"|M27350|Panel Mode=11/2"}},
        {"effect on the release", {38, -38}, {"|M27350|Effect|Insert Effect On/Off=1/0"}},
        {"shift + 38, 39, 40",
         {29, 38, -38, 39, -39, 40, -40},
         {"|M27350|Panel Mode=8/2", "|M27350|Panel Mode=10/2", "|M27350|Panel Mode=9/2"}},
    };
    Build();
    for (const PlayCase& c : cases)
    {
        Play(c.events);
        EXPECT_EQ(Take(), c.expected) << c.name;
        // Switch 4 and shift are the ones a case can leave held; with shift still down, the next
        // case would open a mode where it should toggle.
        Play({-4, -29});
        Take();
    }
    // The knob moved while 38 is held cancels its toggle once.
    auto* effect = dynamic_cast<SwitchHandler_OnOff_CancelExec*>(set->GetSwitchEventHandler(38));
    ASSERT_NE(effect, nullptr);
    tree->Set("|M27350|Effect|Insert Effect On/Off", 0);
    Play({38});
    // Called by hand in place of the knob. The next release uses the cancel up, so the press and
    // release after that toggle again.
    effect->SetCancelExec();
    Play({-38});
    EXPECT_EQ(Take(), Writes{});
    Play({38, -38});
    EXPECT_EQ(Take(), Writes{"|M27350|Effect|Insert Effect On/Off=1/0"});
}

// The repeat timer ticked by hand while the timer's own period is far off.
class HandTickedVariation : public SwitchHandler_Section_Variation
{
  public:
    using SwitchHandler_Section_Variation::SwitchHandler_Section_Variation;
    // Makes the protected timer callback callable, so a test decides when each repeat step
    // happens.
    void Tick() { TimerCallback(); }
};

// The intervals are static and so shared by every variation switch. This guard sets the first
// delay to 600000 ms, ten minutes, so that no timer fires by itself during a test, and on leaving
// the scope puts 500 back. The repeat period stays at 100 in both.
class VariationIntervalsForTest
{
  public:
    VariationIntervalsForTest() { SwitchHandler_VariationBase::SetRepeatIntervals(600000, 100); }
    ~VariationIntervalsForTest() { SwitchHandler_VariationBase::SetRepeatIntervals(500, 100); }
};

TEST_F(M27350PlayingSwitches, VariationSwitchesRepeatShowAndWriteOnRelease)
{
    Build();
    // A tap writes one step on the release, waited, and shows "Preset".
    Play({11, -11});
    // The variation goes from its initial 3 to 4. The step is written as an internal change, not
    // as a user change like the on/off switches.
    EXPECT_EQ(Take(), Writes{"|M27350|Organ|Preset Variation=4/2w"});
    EXPECT_EQ(display->GetCurrentStateName(), "Preset");

    // It must come before the presses that start a timer. Being declared before the two switches,
    // it also outlives them, so neither runs with the normal delay.
    VariationIntervalsForTest intervals;
    // Stand-alone beside the set's own 11 and 12, which stay idle.
    auto ownedDown = std::make_unique<HandTickedVariation>(true, 12, 11);
    auto ownedUp = std::make_unique<HandTickedVariation>(false, 11, 12);
    HandTickedVariation* down = ownedDown.get();
    HandTickedVariation* up = ownedUp.get();
    tree->Set("|M27350|Organ|Preset Variation", 4);
    down->HandleEvent(Switch(12, true));
    std::vector<int> shown;
    // Repeating only moves the display, from 4 down to 0. The parameter gets one write with the
    // final value when the switch is released.
    for (int step = 0; step < 4; ++step)
    {
        down->Tick();
        EXPECT_EQ(display->GetCurrentStateName(), "Controlled by Switch");
        shown.push_back(display->GetValue());
    }
    EXPECT_EQ(shown, (std::vector<int>{3, 2, 1, 0}));
    // The fourth step came 98 ms after the third; the next waits 97.
    EXPECT_EQ(down->GetRepeatPeriod(), 97);
    down->HandleEvent(Switch(12, false));
    EXPECT_EQ(Take(), Writes{"|M27350|Organ|Preset Variation=0/2w"});
    EXPECT_EQ(display->GetCurrentStateName(), "Preset");

    // At the maximum the display stays there; the period stops at 50 ms.
    tree->Set("|M27350|Organ|Preset Variation", 9);
    up->HandleEvent(Switch(11, true));
    // Losing 1 ms per step from 100, the period reaches 50 on the 51st tick and would be 21 on the
    // 80th without its lower limit.
    for (int step = 0; step < 80; ++step)
        up->Tick();
    // Only the number shown stops at 9; the count behind it goes on from 9 to 9 + 80 = 89, and
    // that is the value the release asks for below.
    EXPECT_EQ(display->GetValue(), 9);
    EXPECT_EQ(up->GetRepeatPeriod(), 50);
    // The partner pressed meanwhile holds and writes nothing.
    down->HandleEvent(Switch(12, true));
    EXPECT_EQ(down->GetCurrentStateName(), "Hold");
    down->HandleEvent(Switch(12, false));
    EXPECT_EQ(down->GetCurrentStateName(), "Normal");
    EXPECT_EQ(Take(), Writes{});
    up->HandleEvent(Switch(11, false));
    EXPECT_EQ(Take(), Writes{"|M27350|Organ|Preset Variation=89/2w"});

    // Destroyed while held: the timer stops and nothing is written.
    up->HandleEvent(Switch(11, true));
    // The raw pointer "up" is dangling from here on and must not be used again.
    ownedUp.reset();
    EXPECT_EQ(Take(), Writes{});
    // No release was sent after the handler was deleted, so the held state is cleared by hand.
    manager->GetSwitchStateManager().SetSwitchState(Switch(11, false));
}

TEST_F(M27350PlayingSwitches, TypeSwitchWrapsAndTouchTargetSteps)
{
    Build();
    // The organ type starts at 2, the top of its range 0 to 2, so one press wraps to 0. The step
    // is made on the press: from 1, the press alone writes 2.
    Play({13, -13});
    EXPECT_EQ(Take(), Writes{"|M27350|Organ|Type=0/0"}) << "from the maximum to the minimum";
    tree->Set("|M27350|Organ|Type", 1);
    Play({13});
    EXPECT_EQ(Take(), Writes{"|M27350|Organ|Type=2/0"});
    // The touch target also starts at its maximum 2 and wraps to 0.
    Play({-13, 28, -28});
    EXPECT_EQ(Take(), Writes{"|M27350|Matrix Control|Target=0/0"});
    auto* shift = static_cast<HandlerData*>(set->GetSwitchEventHandler(29));
    // The shift switch is put by hand into the state the upper/lower switch can leave it in;
    // pressing shift again must bring it back to "Normal" without a write.
    shift->SetCurrentState("With UpperLower", false);
    Play({29});
    EXPECT_EQ(shift->GetCurrentStateName(), "Normal");
    Play({-29});
    EXPECT_EQ(Take(), Writes{});
}

// The taps are times in milliseconds, and the count is the number of taps the average covers after
// the last one.
struct TapCase
{
    const char* name;
    std::vector<double> taps;
    Writes expected;
    unsigned count;
};

// The tap tempo switch on a clock the test moves: each tap is a press at
// the given time, released or held.
struct PlayingTapClock
{
    void Tap(double at, bool release)
    {
        // The clock is moved before the event, because the switch reads the time while handling
        // the press.
        now = at;
        tap.HandleEvent(Testing::SwitchEventOf(42, true));
        if (release)
            tap.HandleEvent(Testing::SwitchEventOf(42, false));
    }

    double now = 0;
    // The callback keeps a pointer to this object, so the object must stay where it was made and
    // not be copied or moved. "now" is declared first so that it exists before the switch can read
    // it.
    SwitchHandler_TapTempo tap{[this] { return now; }};
};

TEST_F(M27350PlayingSwitches, TapTempoAveragesAndRestarts)
{
    // The unit is a hundredth of a beat per minute, so a tempo is 6000000 divided by the interval
    // in ms: 500 ms gives 12000, which is 120 bpm.
    const std::string tempo = "|M27350|Scene Control|Tempo=";
    // Averaging uses the time since the first tap: 1020 ms over two intervals is 510, and 6000000
    // / 510 is 11764 after truncation. An interval of 400 after 500 departs too far, so the count
    // restarts at 2 with 15000. A 150 ms interval would give 40000 and 1800 ms would give 3333,
    // limited to 30000 and 4000. Steady taps write once only, since the tempo does not change.
    const std::vector<TapCase> cases = {
        {"two taps", {0, 500}, {tempo + "12000/0"}, 2},
        {"steady", {0, 500, 1000, 1500}, {tempo + "12000/0"}, 4},
        {"faster restarts", {0, 500, 900}, {tempo + "12000/0", tempo + "15000/0"}, 2},
        {"averaged", {0, 500, 1020}, {tempo + "12000/0", tempo + "11764/0"}, 3},
        {"fast", {0, 150}, {tempo + "30000/0"}, 2},
        {"slow", {0, 1800}, {tempo + "4000/0"}, 2},
        {"a pause only takes the time", {0, 2001}, {}, 1},
        {"then the raw interval", {0, 2500, 3000}, {tempo + "12000/0"}, 2},
    };
    Build();
    for (const TapCase& c : cases)
    {
        // A new switch for each case, so no tap of the previous case enters the average.
        PlayingTapClock clock;
        for (double at : c.taps)
            clock.Tap(at, true);
        EXPECT_EQ(Take(), c.expected) << c.name;
        EXPECT_EQ(clock.tap.GetTapCount(), c.count) << c.name;
    }
    // An external clock: taps ignored, the time not taken.
    tree->Set("|System Preferences|Using External Clock", 1);
    {
        PlayingTapClock clock;
        // These taps are presses without a release, which shows that the press does the counting.
        for (double at : {0.0, 500.0})
            clock.Tap(at, false);
        EXPECT_EQ(clock.tap.GetTapCount(), 0u);
    }
    tree->Set("|System Preferences|Using External Clock", 0);
    // A new current performance restarts the average.
    {
        PlayingTapClock clock;
        for (double at : {0.0, 500.0})
            clock.Tap(at, false);
        // The notification is made by hand with the object of the current performance; it must
        // throw away the two taps already counted.
        clock.tap.ChildChanged(client->GetObjectInternal("|Current Performance").get(), 0, nullptr);
        EXPECT_EQ(clock.tap.GetTapCount(), 0u);
    }
    // A single write remains: two taps with the internal clock gave 12000, while those under the
    // external clock and the restart wrote nothing.
    EXPECT_EQ(Take(), Writes{tempo + "12000/0"});
}

// The hold's end called by hand.
class HandFiredDemoEntry : public EnterDemoController
{
  public:
    // Calls the protected callback directly, so no test waits for the two seconds to pass.
    void Fire() { TimerCallback(); }
};

TEST_F(M27350PlayingSwitches, BothBankSwitchesHeldStartTheDemoTimer)
{
    Build();
    HandFiredDemoEntry demo;
    // The states are marked directly, so the bank switches' own handlers, which have a demo timer
    // of their own, stay out of this test.
    manager->GetSwitchStateManager().SetSwitchState(Switch(31, true));
    EXPECT_FALSE(demo.JudgeEnterDemo());
    EXPECT_FALSE(demo.IsTimerRunning());
    manager->GetSwitchStateManager().SetSwitchState(Switch(32, true));
    EXPECT_TRUE(demo.JudgeEnterDemo());
    EXPECT_TRUE(demo.IsTimerRunning());
    EXPECT_EQ(demo.GetTimerInterval(), 2000);
    demo.Fire();
    // The timer fires once and stops. While both switches are still held, asking again starts it
    // anew, and asking after one is let go stops it.
    EXPECT_FALSE(demo.IsTimerRunning());
    EXPECT_EQ(Take(), Writes{"|M27350|Panel Mode=20/2"});
    EXPECT_TRUE(demo.JudgeEnterDemo());
    manager->GetSwitchStateManager().SetSwitchState(Switch(31, false));
    EXPECT_FALSE(demo.JudgeEnterDemo());
    EXPECT_FALSE(demo.IsTimerRunning());
    manager->GetSwitchStateManager().SetSwitchState(Switch(32, false));
}

namespace
{
// What leaves the "External MIDI" group.
class PlayMidiCapture : public Testing::ExternalMidiRecorder
{
  public:
    PlayMidiCapture() : ExternalMidiRecorder("Playing Switch Capture") {}
};
} // namespace

TEST_F(M27350PlayingSwitches, TouchTargetSendsTheNewTargetOnTheGlobalChannel)
{
    // The output is enabled before the press whose message the recorder has to catch.
    Engine::GetInstance()->GetSystemPreferences()->GetDebugSettings().GetEnableExternalMidiOutput().SetValue(
        ParameterValue(1), Object::ChangeTypeInternal, false);
    PlayMidiCapture capture;
    Build();
    Play({28, -28});
    EXPECT_EQ(Take(), Writes{"|M27350|Matrix Control|Target=0/0"});
    // 0xB2 is a control change on channel index 2, the tree's "Global Channel". The controller is
    // 0x6F, 111, and the value is the new target, 0.
    EXPECT_EQ(capture.Take(), (std::vector<std::vector<uint8_t>>{{0xB2, 0x6F, 0x00}}));
}

namespace
{
constexpr const char* kOrganTypePath = "|M27350|Organ|Type";
constexpr const char* kUpperLowerPath = "|M27350|Organ|UpperLower";
constexpr const char* kOrganSplitPath = "|M27350|Organ|Organ Split";
constexpr const char* kVortellePreferencePath = "|System Preferences|Enable Vortelle Controller";
constexpr const char* kOrganRotaryPath = "|M27350|Organ|Rotary Enable";
constexpr const char* kSceneRotaryPath = "|M27350|Scene Control|Vortelle Rotary Enable";
const std::string kIgnoreOn = "|M27350|Keyboard|Ignore Note On=1/2";
const std::string kIgnoreOff = "|M27350|Keyboard|Ignore Note On=0/2";

using OrganMidiBytes = std::vector<std::vector<uint8_t>>;

// The organ switches with external MIDI output on; the global channel is 2.
// A user change of this tree is recorded but not applied: tests set the
// values a step starts from.
class M27350OrganSwitches : public M27350PlayingSwitches
{
  protected:
    // External output must be on before any organ switch is used, since several tests compare the
    // messages sent as well as the writes.
    void SetUp() override
    {
        Engine::GetInstance()
            ->GetSystemPreferences()
            ->GetDebugSettings()
            .GetEnableExternalMidiOutput()
            .SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    }
    void TearDown() override
    {
        // Some tests end with switches still held. Marking them as released runs no handler, so
        // the tear-down causes no further toggles.
        if (manager != nullptr)
            for (int id = 4; id <= 43; ++id)
                manager->GetSwitchStateManager().SetSwitchState(Switch(id, false));
        M27350PlayingSwitches::TearDown();
    }
    std::string State(int id)
    {
        return static_cast<HandlerData*>(set->GetSwitchEventHandler(id))->GetCurrentStateName();
    }
    // Calls the handler itself and not the set, so the test sees that handler's own return value.
    bool Result(int id, bool press) { return set->GetSwitchEventHandler(id)->HandleEvent(Switch(id, press)); }
    // An internal change that stays in the record, with what it set off.
    void Write(const std::string& path, int value)
    {
        // Unlike PlayTree::Set, this does not clear the record, so the write appears there
        // followed by those it causes.
        client->GetObjectInternal(path)->SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
    }
    // A control change on channel index 2 with controller 0x70, 112; the value is the manual.
    static std::vector<uint8_t> UpperLowerCc(int value) { return {0xB2, 0x70, static_cast<uint8_t>(value)}; }

    PlayMidiCapture midi;
};
} // namespace

TEST_F(M27350OrganSwitches, EachOrganTypeSelectsTheSwitchesStates)
{
    // The five names are the expected states of switches 14 to 18, in that order.
    struct Case
    {
        int type;
        const char* upperLower;
        const char* split;
        const char* percussion;
        const char* vibratoChorus;
        const char* rotary;
    };
    // Type 0 comes back at the end to show that the states are restored after the COMPACT organ
    // has taken some of them away.
    const Case cases[] = {
        {0, "Normal", "Organ Split", "Percussion", "Upper", "TW3Rotary"},
        {1, "Normal", "Organ Split", "NoAssign", "Normal", "Jex"},
        {2, "NoAssign", "Organ Compact", "MTB", "Normal", "Compact"},
        {0, "Normal", "Organ Split", "Percussion", "Upper", "TW3Rotary"},
    };
    Build();
    for (const Case& c : cases)
    {
        // No switch is touched: the change of the type parameter alone must move all five handlers
        // to their new states.
        tree->Set(kOrganTypePath, c.type);
        EXPECT_EQ(State(14), c.upperLower) << "type " << c.type;
        EXPECT_EQ(State(15), c.split) << "type " << c.type;
        EXPECT_EQ(State(16), c.percussion) << "type " << c.type;
        EXPECT_EQ(State(17), c.vibratoChorus) << "type " << c.type;
        EXPECT_EQ(State(18), c.rotary) << "type " << c.type;
    }
    // With the external rotary controller the rotary edits the scene's.
    tree->Set(kVortellePreferencePath, 1);
    EXPECT_EQ(State(18), "RotarySpeaker");
    tree->Set(kOrganTypePath, 2);
    EXPECT_EQ(State(18), "RotarySpeaker");
    tree->Set(kVortellePreferencePath, 0);
    EXPECT_EQ(State(18), "Compact");
}

TEST_F(M27350OrganSwitches, PercussionAndVibratoChorusToggleOnThePressWhereTheOrganHasThem)
{
    // The tree starts with the COMPACT organ: upper/lower does nothing from the build on.
    Build();
    EXPECT_EQ(State(14), "NoAssign");
    Play({14, -14});
    EXPECT_EQ(Take(), Writes{});
    EXPECT_EQ(midi.Take(), OrganMidiBytes{});
    // Both toggles start from 0. On this organ 16 is in state "MTB" and 17 in "Normal", and both
    // still edit the same parameters as on the other types.
    Play({16, -16, 17, -17});
    EXPECT_EQ(Take(), (Writes{"|M27350|Organ|Percussion=1/0", "|M27350|Organ|Vibrato/Chorus=1/0"}));

    // The JEX has no percussion: the press is not handled and its LED is dark.
    tree->Set(kOrganTypePath, 1);
    // Both halves are refused, and the result is read from the handler directly so that the set's
    // own handling does not hide it.
    EXPECT_FALSE(Result(16, true));
    EXPECT_FALSE(Result(16, false));
    EXPECT_EQ(Take(), Writes{});
    OrganPercussionMTBLED percussionLed;
    EXPECT_EQ(percussionLed.GetNewBrightness(), 0);
    tree->Set("|M27350|Organ|Vibrato/Chorus", 1);
    EXPECT_TRUE(Result(17, true));
    EXPECT_EQ(Take(), Writes{"|M27350|Organ|Vibrato/Chorus=0/0"});
    // Result passed the press straight to the handler; the release goes through the set and ends
    // it before the next type is tried.
    Play({-17});

    tree->Set(kOrganTypePath, 0);
    tree->Set("|M27350|Organ|Percussion", 1);
    EXPECT_TRUE(Result(16, true));
    EXPECT_EQ(Take(), Writes{"|M27350|Organ|Percussion=0/0"});
    Play({-16});
}

TEST_F(M27350OrganSwitches, VibratoChorusFollowsTheManualWithoutAPress)
{
    Build();
    tree->Set(kOrganTypePath, 0);
    // The manual parameter has three values: 0 is upper, 1 lower and 2 "show lower", which counts
    // as lower here. Each step differs from the one before, so each must bring a change of state.
    const std::pair<int, const char*> steps[] = {{1, "Lower"}, {0, "Upper"}, {2, "Lower"}, {0, "Upper"}};
    for (const auto& [manual, state] : steps)
    {
        tree->Set(kUpperLowerPath, manual);
        EXPECT_EQ(State(17), state) << "manual " << manual;
    }
    // On the JEX the manual makes no difference: with lower selected the state is still "Normal".
    tree->Set(kOrganTypePath, 1);
    tree->Set(kUpperLowerPath, 1);
    EXPECT_EQ(State(17), "Normal");
}

TEST_F(M27350OrganSwitches, UpperLowerSelectsTheManualAndSendsIt)
{
    const std::string upper = "|M27350|Organ|UpperLower=0/2";
    const std::string lower = "|M27350|Organ|UpperLower=1/2";
    const std::string showLower = "|M27350|Organ|UpperLower=2/2";
    struct Case
    {
        const char* name;
        int split;
        std::vector<int> events;
        Writes expected;
        OrganMidiBytes sent;
        const char* shiftState;
    };
    // The value 2 is never sent as such: "show lower" goes out as 1, like lower. With shift and
    // the split on, the manual stays at 0 but is still written and sent. With shift let go first,
    // a press at "show lower" goes to lower, 1, and not back to the manual it began from.
    const std::vector<Case> cases = {
        {"toggles", 1, {14, -14, 14, -14}, {lower, upper}, {UpperLowerCc(1), UpperLowerCc(0)}, "Normal"},
        {"shift, split off: show lower", 0, {29, 14, -14}, {showLower}, {UpperLowerCc(1)}, "With UpperLower"},
        {"shift, split off: and back",
         0,
         {29, 14, -14, 14, -14},
         {showLower, upper},
         {UpperLowerCc(1), UpperLowerCc(0)},
         "With UpperLower"},
        {"shift, split on: rewritten, still sent", 1, {29, 14, -14}, {upper}, {UpperLowerCc(0)}, "Normal"},
        {"from show lower without shift",
         0,
         {29, 14, -14, -29, 14},
         {showLower, lower},
         {UpperLowerCc(1), UpperLowerCc(1)},
         "Normal"},
    };
    Build();
    tree->Set(kOrganTypePath, 0);
    for (const Case& c : cases)
    {
        tree->Set(kUpperLowerPath, 0);
        tree->Set(kOrganSplitPath, c.split);
        // Setting the start values may itself send messages; they are dropped so that only those
        // of the case's events are compared.
        midi.Take();
        Play(c.events);
        EXPECT_EQ(Take(), c.expected) << c.name;
        EXPECT_EQ(midi.Take(), c.sent) << c.name;
        EXPECT_EQ(State(29), c.shiftState) << c.name;
        // Releasing shift must also take it out of "With UpperLower", or the next case would begin
        // in the wrong state.
        Play({-14, -29});
        EXPECT_EQ(State(29), "Normal") << c.name;
        Take();
    }
    // Shown after "Show Lower" is the manual saved when it began.
    tree->Set(kOrganSplitPath, 0);
    // The earlier cases start from upper, where returning to the saved manual and going to 0 look
    // the same. Starting from lower tells them apart: the second press must write 1.
    tree->Set(kUpperLowerPath, 1);
    Play({29, 14, -14, 14, -14, -29});
    EXPECT_EQ(Take(), (Writes{showLower, lower}));
}

TEST_F(M27350OrganSwitches, SplitTogglesOnASeenReleaseAndTakesTheSplitPointWhileHeld)
{
    const std::string splitOff = "|M27350|Organ|Organ Split=0/0";
    const std::string splitOn = "|M27350|Organ|Organ Split=1/0";
    Build();
    tree->Set(kOrganTypePath, 0);
    // The press sets the ignore flag because the split is on, so that a key can name the split
    // point silently. With the split off, as in the second round, the press writes the flag as 0.
    Play({15, -15});
    EXPECT_EQ(Take(), (Writes{kIgnoreOn, splitOff, kIgnoreOff}));
    tree->Set(kOrganSplitPath, 0);
    Play({15, -15});
    EXPECT_EQ(Take(), (Writes{kIgnoreOff, splitOn, kIgnoreOff}));

    // Held when the handler was made: its release toggles nothing.
    manager->GetSwitchStateManager().SetSwitchState(Switch(15, true));
    // A handler made while the switch is already down sees the release as its first event. It
    // clears the flag but must not take this for a full press and release.
    auto fresh = std::make_unique<SwitchHandler_Organ_Split>();
    fresh->HandleEvent(Switch(15, false));
    fresh.reset();
    EXPECT_EQ(Take(), Writes{kIgnoreOff});

    // Split on, transpose on at +2, octave -1: key 60 sets the split point 50
    // and keeps it silent; the release then toggles nothing.
    tree->Set(kOrganSplitPath, 1);
    tree->Set("|M27350|Transpose|On/Off", 1);
    tree->Set("|M27350|Transpose|Value", 2);
    tree->Set("|M27350|Scene Control|Octave", -1);
    Play({15});
    // The flag is already on before the key arrives; set any later, the key's note would sound.
    EXPECT_EQ(tree->Value("|M27350|Keyboard|Ignore Note On"), 1);
    Play({kKeyBase + 60});
    // The key moves the switch into this state, which is what keeps the coming release from
    // toggling the split. The release then returns it to "Organ Split".
    EXPECT_EQ(State(15), "With Keyboard Organ Split");
    EXPECT_EQ(tree->Value("|M27350|Keyboard|Ignore Note On"), 1);
    Play({-15});
    EXPECT_EQ(State(15), "Organ Split");
    EXPECT_EQ(Take(), (Writes{kIgnoreOn, "|M27350|Organ|Organ Split Point=50/0", kIgnoreOff}));
    EXPECT_EQ(tree->Value(kOrganSplitPath), 1);

    // Split off: the key plays and no split point is set.
    tree->Set(kOrganSplitPath, 0);
    // Here the key does not change the switch's state, so the release counts as an ordinary one
    // and toggles the split on.
    Play({15, kKeyBase + 60});
    EXPECT_EQ(tree->Value("|M27350|Keyboard|Ignore Note On"), 0);
    Play({-15});
    EXPECT_EQ(Take(), (Writes{kIgnoreOff, splitOn, kIgnoreOff}));

    // The COMPACT has no organ split to toggle.
    tree->Set(kOrganSplitPath, 1);
    // The flag still follows the split parameter on this organ, so its two writes remain; only the
    // toggle is missing.
    tree->Set(kOrganTypePath, 2);
    Play({15, -15});
    EXPECT_EQ(Take(), (Writes{kIgnoreOn, kIgnoreOff}));
}

TEST_F(M27350OrganSwitches, RotaryTogglesOnTheReleaseTheRotaryItsStateNames)
{
    const std::string organOff = std::string(kOrganRotaryPath) + "=0/0";
    const std::string organOn = std::string(kOrganRotaryPath) + "=1/0";
    Build();
    tree->Set(kOrganTypePath, 0);
    // The press is passed on as not handled and writes nothing. The work waits for the release,
    // which gives a scene switch pressed in between the chance to claim the gesture.
    EXPECT_FALSE(Result(18, true));
    EXPECT_EQ(Take(), Writes{});
    Play({-18});
    EXPECT_EQ(Take(), Writes{organOff});
    tree->Set(kOrganRotaryPath, 0);
    Play({18, -18});
    EXPECT_EQ(Take(), Writes{organOn});

    // Swallowed by a scene switch: the release only restores the state.
    Play({18});
    // "NoAssign" makes the next release a silent one. That release also puts back the state
    // belonging to the organ type, so the claim lasts for one gesture.
    set->SetCurrentSwitchState(18, "NoAssign");
    Play({-18});
    EXPECT_EQ(Take(), Writes{});
    EXPECT_EQ(State(18), "TW3Rotary");

    // The external controller on with the TW-3: every rule run turns the
    // organ's rotary off; the releases toggle the scene's.
    Write(kVortellePreferencePath, 1);
    EXPECT_EQ(Take(), (Writes{std::string(kVortellePreferencePath) + "=1/2", organOff}));
    EXPECT_EQ(State(18), "RotarySpeaker");
    OrganTypeChecker::GetInstance()->RunUpdate(true);
    EXPECT_EQ(Take(), Writes{organOff});
    Play({18, -18});
    // Set also clears the write of the toggle just before, so the check below sees only the one
    // from 1 to 0.
    tree->Set(kSceneRotaryPath, 1);
    Play({18, -18});
    EXPECT_EQ(Take(), Writes{std::string(kSceneRotaryPath) + "=0/0"});
    // Not on the other organs.
    Write(kOrganTypePath, 1);
    EXPECT_EQ(Take(), Writes{std::string(kOrganTypePath) + "=1/2"});
}

TEST_F(M27350OrganSwitches, UnresolvedRotaryPathsWriteNothing)
{
    // Each case names the path left out, the preference to set and what a press and release of 18
    // must then leave behind.
    struct Case
    {
        const char* missing;
        int preference;
        const char* state;
        Writes expected;
    };
    // Without the preference path no rotary can be chosen, so the state is "NoAssign". In the
    // other cases the state is chosen as usual, and a write appears only if the parameter of that
    // state exists: with the external controller on, a missing organ rotary does no harm to the
    // scene's.
    const Case cases[] = {
        {kVortellePreferencePath, 0, "NoAssign", {}},
        {kOrganRotaryPath, 1, "RotarySpeaker", {std::string(kSceneRotaryPath) + "=1/0"}},
        {kOrganRotaryPath, 0, "TW3Rotary", {}},
        {kSceneRotaryPath, 1, "RotarySpeaker", {}},
    };
    for (const Case& c : cases)
    {
        Build({c.missing});
        tree->Set(kOrganTypePath, 0);
        // Set would throw for the case that leaves this very path out.
        if (tree->Has(kVortellePreferencePath))
            tree->Set(kVortellePreferencePath, c.preference);
        Play({18, -18});
        EXPECT_EQ(State(18), c.state) << c.missing;
        EXPECT_EQ(Take(), c.expected) << c.missing;
        // Called by hand so that the next Build starts from a clean manager and a new tree.
        TearDown();
    }
    // The framework calls TearDown once more after the test; with the pointer cleared, both
    // versions of it skip their work.
    manager = nullptr;
}

TEST_F(M27350PlayingSwitches, KeysWithoutAGestureCostNoLookup)
{
    Build();
    // The client counts path lookups, so an unchanged count shows that a key outside any gesture
    // is settled without searching the tree.
    const int before = client->lookups.load();
    // Keys 36 to 96 in turn, with note-ons and note-offs alternating.
    for (int key = 0; key < 1000; ++key)
        set->HandleKeyboard(Key(36 + key % 61, key % 2 == 0));
    EXPECT_EQ(client->lookups.load(), before);
    EXPECT_EQ(Take(), Writes{});
}

TEST_F(M27350PlayingSwitches, DeletingTheSetWhileAVariationSwitchIsHeldWritesNothing)
{
    Build();
    Play({12});
    // The set is uninstalled first, as in TearDown. The held switch's timer is running at this
    // point, and deleting the handler must end it without writing the pending step.
    manager->ReplacePanelEventHandler(nullptr);
    set.reset();
    EXPECT_EQ(Take(), Writes{});
    manager->GetSwitchStateManager().SetSwitchState(Switch(12, false));
}

namespace
{
using MidiBytes = std::vector<std::vector<uint8_t>>;

constexpr const char* kViewTypePath = "|M27350|Matrix Control|Matrix View Type";

// The bars are numbered from 1 to 9, as in the parameter names.
std::string BarPath(int bar)
{
    return "|M27350|Matrix Control|Matrix Bar " + std::to_string(bar);
}

// The bar's write for position p (see the tree's rows), as a user change.
std::string BarWrite(int bar, int position)
{
    // Position 0 gives -1023, 300 gives -423 and 1023 gives 1023. The exact centre, 0, is no
    // position's result because 2p - 1023 is odd, so tests write that case out separately.
    return BarPath(bar) + "=" + std::to_string(std::min(2 * position - 1023, 1023)) + "/0";
}

std::vector<uint8_t> TouchCC(int bar, int value)
{
    // Bars 1 to 9 use controllers 102 to 110 on channel index 2.
    return {0xB2, static_cast<uint8_t>(101 + bar), static_cast<uint8_t>(value)};
}
} // namespace

namespace
{
using HandlerKind = EventHandlerBase::HandlerKind;
// State name to its paths in entry order; a leading "*" marks the main
// parameter where the wiring names one.
using WiringStates = std::vector<std::pair<std::string, std::vector<std::string>>>;

// What a handler must be: its kind and id, its exact class, and for each state the paths in the
// order they were added. The kind is needed because ids repeat between kinds; 13 is both a switch
// and a touch bar.
struct WiringRow
{
    HandlerKind kind;
    int id;
    std::type_index type;
    WiringStates states;
};

const std::string kWiredPanelMode = "|M27350|Panel Mode";
// The order is part of what is checked: the four sections from left to right, then the panel mode.
const std::vector<std::string> kWiredSectionCommon = {
    "|M27350|Organ|Section On/Off", "|M27350|Electric Piano|Section On/Off",
    "|M27350|Acoustic Piano|Section On/Off", "|M27350|Key/Layer|Section On/Off", kWiredPanelMode};

WiringRow SwitchRow(int id, std::type_index type, WiringStates states = {})
{
    return {HandlerKind::kSwitch, id, type, std::move(states)};
}

WiringRow AnalogRow(int id, std::type_index type, WiringStates states)
{
    return {HandlerKind::kAnalogValue, id, type, std::move(states)};
}

WiringRow SectionSelectRow(int id, std::type_index type)
{
    // All section switches share the same paths, kept under "Common"; their two states exist but
    // hold none of their own.
    return SwitchRow(id, type, {{"Common", kWiredSectionCommon}, {"Normal", {}}, {"Combi", {}}});
}

WiringRow MainOnlyRow(int id, std::type_index type, const std::string& path)
{
    // The star is added here, so callers give the plain path of the one parameter the switch
    // edits.
    return SwitchRow(id, type, {{"Normal", {"*" + path}}});
}

WiringRow OctaveRow(int id, std::type_index type)
{
    // "Transpose With Key" has no path: in that state a release has nothing to toggle.
    return SwitchRow(id, type,
                     {{"Normal", {"*|M27350|Scene Control|Octave"}},
                      {"Transpose", {"*|M27350|Transpose|On/Off"}},
                      {"Transpose With Key", {}}});
}

WiringRow KnobRow(int id, const std::string& path, const std::string& control = "")
{
    WiringStates states = {{"Normal", {path}}};
    // Only the effect knobs have a second state, used while their on/off switch is held; a knob
    // without a control path, such as the valve drive's, gets "Normal" alone.
    if (!control.empty())
        states.push_back({"Control", {control}});
    return AnalogRow(id, typeid(AnalogValueHandler_Effects_Knob), states);
}

WiringRow CancelExecRow(int id, const std::string& path)
{
    // No star on the on/off path: this class does not name a main parameter. The panel mode is
    // there for the setting modes opened with shift.
    return SwitchRow(id, typeid(SwitchHandler_OnOff_CancelExec),
                     {{"Normal", {path}}, {"Common", {kWiredPanelMode}}});
}

// The playing mode's handlers in the order the set registers them.
std::vector<WiringRow> PlayingModeWiring()
{
    std::vector<WiringRow> rows;
    // The list is still empty here, so its size counts the sections: the sliders get ids 5, 6, 7
    // and 8. These rows must stay first, or the ids would shift.
    for (const char* section : {"Organ", "Electric Piano", "Acoustic Piano", "Key/Layer"})
        rows.push_back(AnalogRow(static_cast<int>(rows.size()) + 5, typeid(AnalogValueHandler_SectionLevel),
                                 {{"Normal", {std::string("|M27350|") + section + "|Section Volume"}}}));
    rows.push_back(SectionSelectRow(7, typeid(SwitchHandler_PartSelect_Organ)));
    rows.push_back(SectionSelectRow(8, typeid(SwitchHandler_PartSelect_E_Piano)));
    rows.push_back(SectionSelectRow(9, typeid(SwitchHandler_PartSelect_Piano)));
    rows.push_back(SectionSelectRow(10, typeid(SwitchHandler_PartSelect_KeyLayer)));
    const std::pair<int, const char*> types[] = {
        {13, "Organ"}, {21, "Electric Piano"}, {24, "Acoustic Piano"}, {27, "Key/Layer"}};
    for (const auto& [id, section] : types)
        rows.push_back(
            MainOnlyRow(id, typeid(SwitchHandler_Section_Type), std::string("|M27350|") + section + "|Type"));
    // Two switches for each section edit the same parameter, the lower id stepping up and the
    // higher one down.
    const std::pair<int, const char*> variations[] = {
        {11, "Organ"},          {12, "Organ"},          {19, "Electric Piano"}, {20, "Electric Piano"},
        {22, "Acoustic Piano"}, {23, "Acoustic Piano"}, {25, "Key/Layer"},      {26, "Key/Layer"}};
    for (const auto& [id, section] : variations)
        rows.push_back(MainOnlyRow(id, typeid(SwitchHandler_Section_Variation),
                                   std::string("|M27350|") + section + "|Preset Variation"));
    const std::string percussion = "|M27350|Organ|Percussion";
    rows.push_back(SwitchRow(16, typeid(SwitchHandler_Organ_Percussion),
                             {{"Percussion", {percussion}}, {"MTB", {percussion}}, {"NoAssign", {}}}));
    const std::string organRotary = "*|M27350|Organ|Rotary Enable";
    // Three organ types share the organ's own rotary parameter; only "RotarySpeaker" edits the
    // scene's. The preference is listed under "Common" because it decides between them in every
    // state.
    rows.push_back(
        SwitchRow(18, typeid(SwitchHandler_Organ_Rotary),
                  {{"RotarySpeaker", {"*|M27350|Scene Control|Vortelle Rotary Enable"}},
                   {"TW3Rotary", {organRotary}},
                   {"Jex", {organRotary}},
                   {"Compact", {organRotary}},
                   {"NoAssign", {}},
                   {"Common", {"|System Preferences|Enable Vortelle Controller", kWiredPanelMode}}}));
    rows.push_back(SwitchRow(15, typeid(SwitchHandler_Organ_Split),
                             {{"Organ Split", {"*|M27350|Organ|Organ Split"}},
                              {"Organ Compact", {}},
                              {"With Keyboard Organ Split", {}}}));
    rows.push_back(SwitchRow(
        14, typeid(SwitchHandler_Organ_UpperLower),
        {{"Normal", {"*|M27350|Organ|UpperLower", "|M27350|Organ|Organ Split"}}, {"NoAssign", {}}}));
    const std::string vibratoChorus = "|M27350|Organ|Vibrato/Chorus";
    rows.push_back(
        SwitchRow(17, typeid(SwitchHandler_Organ_VibCho),
                  {{"Upper", {vibratoChorus}}, {"Lower", {vibratoChorus}}, {"Normal", {vibratoChorus}}}));
    rows.push_back(
        MainOnlyRow(28, typeid(SwitchHandler_TouchController_ControlMode), "|M27350|Matrix Control|Target"));
    rows.push_back(SwitchRow(29, typeid(SwitchHandler_TouchController_TransposeShift),
                             {{"Normal", {}}, {"With UpperLower", {}}}));
    // The analog ids 13 to 21 are bars 1 to 9, so the bar is the id less 12.
    for (int id = 13; id <= 21; ++id)
        rows.push_back(
            AnalogRow(id, typeid(AnalogValueHandler_TouchSense),
                      {{"Normal", {"*|M27350|Matrix Control|Matrix Bar " + std::to_string(id - 12)}}}));
    // All four scene switches bind the same paths; which scene one selects comes from its id.
    for (int id = 33; id <= 36; ++id)
        rows.push_back(SwitchRow(id, typeid(SwitchHandler_Scene),
                                 {{"Normal",
                                   {"*|M27350|Scene Control|Scene",
                                    "|M27350|Scene Control|Trigger Revert Scene", kWiredPanelMode}}}));
    const WiringStates bank = {{"Normal", {"*|M27350|Scene Control|Scene Bank", kWiredPanelMode}}};
    // The class on 32 raises the bank and the one on 31 lowers it, whatever their names suggest;
    // the bank tests below show the direction.
    rows.push_back(SwitchRow(32, typeid(SwitchHandler_Scene_BankDec), bank));
    rows.push_back(SwitchRow(31, typeid(SwitchHandler_Scene_BankInc), bank));
    rows.push_back(SwitchRow(30, typeid(SwitchHandler_Scene_Write), {{"Normal", {kWiredPanelMode}}}));
    rows.push_back(KnobRow(3, "|Main Output|Valve Drive|ValveDrive Depth"));
    rows.push_back(
        AnalogRow(4, typeid(AnalogValueHandler_CenterZero), {{"Normal", {"*|M27350|Dynamics|Amount"}}}));
    rows.push_back(
        SwitchRow(4, typeid(SwitchHandler_OnOff), {{"Normal", {"|Main Output|Valve Drive|Enable"}}}));
    rows.push_back(SwitchRow(43, typeid(SwitchHandler_OnOff),
                             {{"Normal", {"|M27350|Dynamics|Enable", kWiredPanelMode}}}));
    rows.push_back(OctaveRow(5, typeid(SwitchHandler_Master_OctaveUp)));
    rows.push_back(OctaveRow(6, typeid(SwitchHandler_Master_OctaveDown)));
    // Here the knob ids 9, 10 and 11 pair with the on/off switches 38, 39 and 40 registered
    // further down.
    for (const auto& [id, section] :
         {std::pair<int, std::string>{9, "Effect"}, {10, "Delay"}, {11, "Reverb"}})
        rows.push_back(KnobRow(id, "|M27350|" + section + "|Depth", "|M27350|" + section + "|Control"));
    rows.push_back(MainOnlyRow(37, typeid(SwitchHandler_Section_Type), "|M27350|Effect|Effect Type"));
    rows.push_back(CancelExecRow(38, "|M27350|Effect|Insert Effect On/Off"));
    rows.push_back(CancelExecRow(39, "|M27350|Delay|Section On/Off"));
    rows.push_back(CancelExecRow(40, "|M27350|Reverb|Section On/Off"));
    rows.push_back(
        SwitchRow(41, typeid(SwitchHandler_OnOff), {{"Normal", {"|Main Output|Master EQ|Enable"}}}));
    rows.push_back(SwitchRow(
        42, typeid(SwitchHandler_TapTempo),
        {{"Normal", {"*|M27350|Scene Control|Tempo", "|System Preferences|Using External Clock"}}}));
    // The keyboard handler comes last and has no states to compare, so only its class, id and
    // place are checked.
    rows.push_back({HandlerKind::kKeyboard, 0, typeid(KeyboardHandler_BuiltIn), {}});
    return rows;
}

// A single LED: its class, the kind of a plain LED (-1 for the others) and
// the path it was registered with (empty: none).
struct WiredLed
{
    int id;
    std::type_index type;
    int kind;
    std::string path;
};

// Listed in the order of registration, not by id, because the test compares the order too. An
// empty path on a plain LED means that it must be bound to nothing; on the other classes it means
// only that no path is checked.
const WiredLed kWiredLeds[] = {
    {0, typeid(LED), 3, "|M27350|JEX Logo LED"},
    {1, typeid(TubeLevelLED), -1, ""},
    {234, typeid(TubeLevelLED), -1, ""},
    {235, typeid(TubeLevelLED), -1, ""},
    {14, typeid(LED), 0, "|Main Output|Valve Drive|Enable"},
    {233, typeid(LED), 0, "|M27350|Dynamics|Enable"},
    {16, typeid(OctaveDownLED), -1, ""},
    {15, typeid(OctaveUpLED), -1, ""},
    {4, typeid(LED), 0, "|M27350|Organ|Section On/Off"},
    {3, typeid(LED), 0, "|M27350|Electric Piano|Section On/Off"},
    {2, typeid(LED), 0, "|M27350|Acoustic Piano|Section On/Off"},
    {5, typeid(LED), 0, "|M27350|Key/Layer|Section On/Off"},
    {28, typeid(UpperLowerLED), -1, ""},
    {27, typeid(SplitLED), -1, ""},
    {26, typeid(OrganPercussionMTBLED), -1, ""},
    {29, typeid(OrganRotaryLED), -1, ""},
    {25, typeid(OrganVibratoChorusLED), -1, ""},
    {32, typeid(LED), 0, "|M27350|Effect|Insert Effect On/Off"},
    {31, typeid(LED), 0, "|M27350|Delay|Section On/Off"},
    {33, typeid(LED), 0, "|M27350|Reverb|Section On/Off"},
    {30, typeid(LED), 0, "|Main Output|Master EQ|Enable"},
    {52, typeid(TapTempoLED), -1, "|System Preferences|Current System Tempo"},
    {17, typeid(LED), 0, ""},
};

// The index is the group's id, so the position of each name matters.
const char* const kWiredGroupNames[] = {"Organ_type",
                                        "epiano_type",
                                        "piano_type",
                                        "keylayer_type",
                                        "touchcontroller_type",
                                        "effects_type",
                                        "Organ_volume",
                                        "Organ_Variation",
                                        "epiano_volume",
                                        "epiano_7seg",
                                        "Piano_volume",
                                        "Piano_7seg",
                                        "keylayer_volume",
                                        "keylayer_7seg",
                                        "touchSensors_matrix_0",
                                        "touchSensors_matrix_1",
                                        "touchSensors_matrix_2",
                                        "touchSensors_matrix_3",
                                        "touchSensors_matrix_4",
                                        "touchSensors_matrix_5",
                                        "touchSensors_matrix_6",
                                        "touchSensors_matrix_7",
                                        "touchSensors_matrix_8",
                                        "scene_selector_scene",
                                        "scene_selector_bank"};

// Each kind has its own id space and its own getter. No encoder is expected in this mode, so that
// kind gives null and would fail the test's check.
HandlerData* WiredHandler(EventHandlerBase& set, HandlerKind kind, int id)
{
    switch (kind)
    {
    case HandlerKind::kKeyboard:
        return set.GetKeyboardEventHandler(id);
    case HandlerKind::kSwitch:
        return set.GetSwitchEventHandler(id);
    case HandlerKind::kAnalogValue:
        return set.GetAnalogValueEventHandler(id);
    case HandlerKind::kEncoder:
        break;
    }
    return nullptr;
}

// The state's paths as the wiring writes them, "*" before the main one.
std::vector<std::string> WiredPaths(HandlerData& data, const std::string& state)
{
    std::vector<std::string> paths = data.GetStatePaths(state);
    // "Common" is a shared list and not a state that can be looked up, so it gets no star. The
    // index is checked on both sides because a state without a main parameter has none to mark.
    HandlerData::State* found = state == "Common" ? nullptr : data.GetState(state, false);
    if (found != nullptr && found->mainParameterIndex >= 0 &&
        found->mainParameterIndex < static_cast<int>(paths.size()))
        paths[static_cast<std::size_t>(found->mainParameterIndex)].insert(0, "*");
    return paths;
}

// The playing mode's own set in place of the fixture's.
class M27350PlayingModeWiring : public M27350PlayingSwitches
{
  protected:
    void BuildPlayingMode()
    {
        Build();
        // The fixture's set is uninstalled before the assignment below deletes it. The display
        // pointer went with that set, so it is cleared as well.
        manager->ReplacePanelEventHandler(nullptr);
        display = nullptr;
        set = std::make_unique<PanelEventHandler>();
        manager->ReplacePanelEventHandler(set.get());
        tree->writes.clear();
    }
};
} // namespace

TEST_F(M27350PlayingModeWiring, EveryIdIsServedByItsClassBindingItsPathsInTheOrderOfTheWiring)
{
    BuildPlayingMode();
    EXPECT_EQ(set->GetName(), "JexCombo_Master");
    const std::vector<WiringRow> rows = PlayingModeWiring();
    std::vector<EventHandlerBase::HandlerEntry> order;
    std::set<int> switches;
    for (const WiringRow& row : rows)
    {
        const std::string name =
            "handler " + std::to_string(static_cast<int>(row.kind)) + "/" + std::to_string(row.id);
        order.push_back({row.kind, row.id});
        if (row.kind == HandlerKind::kSwitch)
            switches.insert(row.id);
        // The pointer is asserted before use, since typeid on a null pointer's target would throw.
        HandlerData* handler = WiredHandler(*set, row.kind, row.id);
        ASSERT_NE(handler, nullptr) << name;
        // typeid on the object gives its most derived class, so a handler of a subclass or a base
        // class would not pass.
        EXPECT_EQ(std::type_index(typeid(*handler)), row.type) << name << " is " << typeid(*handler).name();
        EXPECT_EQ(handler->GetId(), row.id) << name;
        for (const auto& [state, paths] : row.states)
        {
            if (state != "Common")
                EXPECT_NE(handler->GetState(state, false), nullptr) << name << " state " << state;
            EXPECT_EQ(WiredPaths(*handler, state), paths) << name << " state " << state;
        }
    }
    // Comparing the whole list also catches handlers that are registered but missing from the
    // table.
    EXPECT_EQ(set->GetHandlerOrder(), order);
    // A set drops duplicates, so 40 entries between 4 and 43 mean that every id in that range has
    // a switch of its own.
    EXPECT_EQ(switches.size(), 40u);
    EXPECT_EQ(*switches.begin(), 4);
    EXPECT_EQ(*switches.rbegin(), 43);

    // The ids no handler of this mode serves.
    for (int id : {-1, 0, 3, 44, 100})
    {
        EXPECT_EQ(set->GetSwitchEventHandler(id), nullptr) << "switch " << id;
        // An unserved id must be turned down and not only lack a handler, so the return value is
        // checked too.
        EXPECT_FALSE(set->HandleSwitch(Switch(id, true))) << "switch " << id;
    }
    for (int id : {0, 1, 2, 12, 22, 23, 100})
        EXPECT_EQ(set->GetAnalogValueEventHandler(id), nullptr) << "analog " << id;
    for (int id : {1, 2, 7})
    {
        EXPECT_EQ(set->GetKeyboardEventHandler(id), nullptr) << "keyboard " << id;
        EXPECT_FALSE(set->HandleKeyboard(Key(60, true, id))) << "keyboard " << id;
    }
    EXPECT_EQ(Take(), Writes{});

    // The single LEDs, in their order, then the groups' units.
    std::vector<int> ledOrder;
    for (const WiredLed& led : kWiredLeds)
    {
        ledOrder.push_back(led.id);
        LEDUnit* unit = set->GetLED(led.id);
        ASSERT_NE(unit, nullptr) << "LED " << led.id;
        EXPECT_EQ(std::type_index(typeid(*unit)), led.type)
            << "LED " << led.id << " is " << typeid(*unit).name();
        if (led.kind >= 0)
            EXPECT_EQ(dynamic_cast<LED&>(*unit).GetKind(), led.kind) << "LED " << led.id;
        // The LED base and the handler data are separate types here; the cast throws if an LED's
        // class does not have both.
        auto& binding = dynamic_cast<HandlerData&>(*unit);
        if (!led.path.empty())
        {
            EXPECT_EQ(binding.GetCurrentStateName(), "Normal") << "LED " << led.id;
            const std::vector<std::string> paths = WiredPaths(binding, "Normal");
            ASSERT_FALSE(paths.empty()) << "LED " << led.id;
            EXPECT_EQ(paths.front(), "*" + led.path) << "LED " << led.id;
            // A plain LED shows one parameter and may bind nothing else. The special classes may
            // bind more, so for them only the first path is compared.
            if (led.type == typeid(LED))
                EXPECT_EQ(paths.size(), 1u) << "LED " << led.id;
        }
        else if (led.type == typeid(LED))
        {
            EXPECT_EQ(binding.GetStatePaths("Normal"), std::vector<std::string>{}) << "LED " << led.id;
        }
    }
    const std::vector<int>& registered = set->GetLEDOrder();
    // The units of the groups follow the single LEDs, so the list may be longer. The size is
    // asserted because the range built below would otherwise run past the end.
    ASSERT_GE(registered.size(), ledOrder.size());
    EXPECT_EQ(std::vector<int>(registered.begin(), registered.begin() + static_cast<long>(ledOrder.size())),
              ledOrder);

    // Groups 0 to 24, each what the factory makes for its id.
    std::vector<int> groupOrder;
    // The comparison groups are made on a keeper of their own, apart from the set under test.
    LEDKeeperBase other;
    for (int id = 0; id < LEDGroupFactory::kNumGroups; ++id)
    {
        groupOrder.push_back(id);
        LEDSet* group = set->GetLEDGroup(id);
        ASSERT_NE(group, nullptr) << "group " << id;
        EXPECT_EQ(group->GetName(), kWiredGroupNames[id]) << "group " << id;
        // The factory returns a raw pointer, which the test owns and frees at the end of each
        // round.
        std::unique_ptr<LEDGroup> made(LEDGroupFactory::GetInstance()->createLEDGroup(id, &other));
        ASSERT_NE(made, nullptr) << "group " << id;
        // Taken as references so that typeid sees the objects themselves and compares their real
        // classes.
        const LEDSet& wired = *group;
        const LEDGroup& fresh = *made;
        EXPECT_EQ(std::type_index(typeid(wired)), std::type_index(typeid(fresh))) << "group " << id;
    }
    EXPECT_EQ(set->GetLEDSetOrder(), groupOrder);
    EXPECT_EQ(set->GetLEDGroup(LEDGroupFactory::kNumGroups), nullptr);
}

// Each variation pair: up then down, the one step each way written on
// the release.
TEST_F(M27350PlayingModeWiring, EachVariationPairStepsItsOwnSectionUpAndDown)
{
    BuildPlayingMode();
    const std::pair<int, const char*> pairs[] = {
        {11, "Organ"}, {19, "Electric Piano"}, {22, "Acoustic Piano"}, {25, "Key/Layer"}};
    for (const auto& [up, section] : pairs)
    {
        const std::string path = std::string("|M27350|") + section + "|Preset Variation";
        tree->Set(path, 3);
        // The switch for down is the next id after the one for up. The first write is applied, so
        // the second tap starts from 4 and must lead back to 3.
        Play({up, -up, up + 1, -(up + 1)});
        EXPECT_EQ(Take(), (Writes{path + "=4/2w", path + "=3/2w"})) << section;
    }
}

namespace
{
// The playing mode's switches and analog handlers, with what leaves on
// "External MIDI".
class M27350PlayingAnalog : public M27350PlayingSwitches
{
  protected:
    // The analog handlers are added to a set that is already installed. The record is then cleared
    // again, so that nothing from adding them is taken for a move.
    void BuildAnalog(const std::set<std::string>& skipped = {})
    {
        Engine::GetInstance()
            ->GetSystemPreferences()
            ->GetDebugSettings()
            .GetEnableExternalMidiOutput()
            .SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
        capture = std::make_unique<PlayMidiCapture>();
        Build(skipped);
        AddPlayingModeAnalogHandlers(*set);
        tree->writes.clear();
    }
    void TearDown() override
    {
        // The handlers are deleted first, while the recorder still exists, so it outlives
        // everything that could send to it.
        M27350PlayingSwitches::TearDown();
        capture.reset();
    }
    // Returns whether a handler took the move, so a test can tell an unserved id or a refused
    // touch from one that only wrote nothing.
    bool Move(int id, int raw) { return set->HandleAnalogValue(Testing::AnalogEventOf(id, raw)); }

    std::unique_ptr<PlayMidiCapture> capture;
};

// One touch sequence in one view. Every raw value causes a write, so "positions" is as long as
// "raws", while "sent" is shorter when a value repeats the last one.
struct TouchCase
{
    const char* name;
    int view;
    int bar;
    int assignable1;
    int assignable2;
    std::vector<int> raws;
    // The positions written, in order, and the touch values sent.
    std::vector<int> positions;
    std::vector<int> sent;
};

// Each case on a bar built for it, whose last sent value starts at 0.
const TouchCase kTouchCases[] = {
    {"drawbar, pulled out fully: the maximum, sent once", 0, 1, 0, 0, {0, 0}, {1023, 1023}, {127}},
    {"drawbar views invert", 1, 5, 0, 0, {300}, {723}, {90}},
    {"drawbar pushed in: 0 is the initial last value", 3, 9, 0, 0, {1023}, {0}, {}},
    {"compact MTB on: bars 1 to 8 switch", 4, 3, 0, 0, {100, 600, 511}, {1023, 0, 1023}, {127, 0, 127}},
    {"compact MTB on: bar 9 continuous, not inverted", 4, 9, 0, 0, {300}, {300}, {37}},
    {"compact MTB off: bar 9 switches too", 5, 9, 0, 0, {512, 100}, {0, 1023}, {127}},
    {"key/layer: centre dead zone, an exact centre", 6, 1, 0, 0, {100, 512}, {108, -1}, {13, 64}},
    {"key/layer: bar 8 follows a switch type 1", 6, 8, 1, 0, {1000, 200}, {1023, 0}, {127, 0}},
    {"key/layer: bar 9 follows a switch type 2", 6, 9, 0, 2, {700, 300}, {1023, 0}, {127, 0}},
    {"key/layer: bar 9 continuous with type 0", 6, 9, 2, 0, {300}, {326}, {40}},
    {"EQ: dead zone and centre", 7, 6, 0, 0, {600, 554}, {562, -1}, {70, 64}},
    {"view 8 unshaped", 8, 2, 0, 0, {300}, {300}, {37}},
    {"view 9 unshaped", 9, 7, 0, 0, {1000}, {1000}, {124}},
    {"raw below 0 clamped, then inverted", 0, 4, 0, 0, {-50}, {1023}, {127}},
    {"raw above 1023 clamped, then stretched", 7, 5, 0, 0, {2000}, {1023}, {127}},
};
} // namespace

TEST_F(M27350PlayingAnalog, TouchBarsShapeByViewAndEchoOnlyChanges)
{
    BuildAnalog();
    // Sent values are position x 127 / 1023, rounded: 300 gives 37.2, so 37. In view 1 the raw 300
    // is inverted to 1023 - 300 = 723, which gives 89.8, so 90. The switch views decide at 512:
    // inverted, 511 gives 1023 and 512 gives 0. A first value of 0 is not sent, because the last
    // sent value starts at 0.
    for (const TouchCase& c : kTouchCases)
    {
        tree->Set(kViewTypePath, c.view);
        tree->Set("|M27350|Key/Layer|Assignable Type 1", c.assignable1);
        tree->Set("|M27350|Key/Layer|Assignable Type 2", c.assignable2);
        // A new bar for each case resets its last sent value; it is used directly and not through
        // the set.
        AnalogValueHandler_TouchSense bar(12 + c.bar);
        Writes expected;
        MidiBytes sent;
        for (int raw : c.raws)
            EXPECT_TRUE(bar.HandleEvent(Testing::AnalogEventOf(12 + c.bar, raw))) << c.name;
        // -1: the exact centre of the bar's range, not 512/1023.
        for (int position : c.positions)
            expected.push_back(position < 0 ? BarPath(c.bar) + "=0/0" : BarWrite(c.bar, position));
        for (int value : c.sent)
            sent.push_back(TouchCC(c.bar, value));
        EXPECT_EQ(Take(), expected) << c.name;
        EXPECT_EQ(capture->Take(), sent) << c.name;
    }
}

TEST_F(M27350PlayingAnalog, TouchAmountKnobHasACentreDetent)
{
    struct DeadZoneCase
    {
        int raw;
        int converted;
    };
    // The dead zone is 84 wide around 512, so 470 to 554 all give 512. Below it the rest is
    // stretched by 512 / 470: 100 gives 108. Above it the stretch is 512 / 469: 600 is 46 past the
    // zone, giving 512 + 50 = 562, and 1023 reaches 1024.
    const DeadZoneCase cases[] = {{0, 0},      {100, 108},   {235, 256},   {469, 510}, {470, 512},
                                  {512, 512},  {554, 512},   {555, 513},   {600, 562}, {788, 767},
                                  {1000, 998}, {1022, 1022}, {1023, 1024}, {-10, 0},   {5000, 1024}};
    BuildAnalog();
    for (const DeadZoneCase& c : cases)
    {
        // The conversion itself is called only with values inside the panel's range. The handler
        // limits the raw value first, so -10 and 5000 are tried through Move alone.
        if (c.raw >= 0 && c.raw <= 1023)
        {
            EXPECT_EQ(AnalogValueHandler_CenterZero::ConvertEventValueForCenterDeadZone(c.raw, 84),
                      c.converted);
            // Both classes have a conversion of this name, and they must agree on every value.
            EXPECT_EQ(AnalogValueHandler_TouchSense::ConvertEventValueForCenterDeadZone(c.raw, 84),
                      c.converted);
        }
        EXPECT_TRUE(Move(4, c.raw));
        // 1024 / 1023 is past the end: the maximum.
        EXPECT_EQ(Take(),
                  Writes{"|M27350|Dynamics|Amount=" + std::to_string(std::min(c.converted, 1023)) + "/0"})
            << c.raw;
    }
    // Unlike a touch bar, the knob edits its parameter without echoing anything on MIDI.
    EXPECT_EQ(capture->Take(), MidiBytes{});
}

TEST_F(M27350PlayingAnalog, ARemoteBarChangeBecomesTheLastSentValue)
{
    BuildAnalog();
    // Counted after the build, so the check at the end shows that touches reuse the parameters
    // already resolved.
    const int built = client->lookups.load();
    EXPECT_TRUE(Move(13, 0));
    // The second pull writes the same position again but sends nothing, as 127 has just been sent.
    EXPECT_TRUE(Move(13, 0));
    EXPECT_EQ(capture->Take(), MidiBytes{TouchCC(1, 127)});
    // A scene recall pushes the drawbar in: the next full pull is echoed.
    tree->Set(BarPath(1), -1023);
    // The bar follows its parameter: at -1023 the touch value is 0. If it still remembered 127,
    // the next full pull would be dropped and the receiver would keep the old position.
    EXPECT_EQ(static_cast<AnalogValueHandler_TouchSense*>(set->GetAnalogValueEventHandler(13))
                  ->GetLastSentTouchValue(),
              0);
    EXPECT_TRUE(Move(13, 0));
    EXPECT_EQ(capture->Take(), MidiBytes{TouchCC(1, 127)});
    // A client pulls bar 2 out: touching it there sends nothing again.
    tree->Set(BarPath(2), 1023);
    // Raw 0 is a drawbar pulled out fully, 127, which is what the client's change has already left
    // as the last value.
    EXPECT_TRUE(Move(14, 0));
    EXPECT_EQ(Take(), Writes{BarWrite(2, 1023)});
    EXPECT_EQ(capture->Take(), MidiBytes{});
    EXPECT_EQ(client->lookups.load(), built) << "a touch looked a path up";
}

TEST_F(M27350PlayingAnalog, EffectKnobEditsTheControlWhileItsSwitchIsHeld)
{
    BuildAnalog();
    // The move while 38 is held edits the control and cancels the toggle, so the release writes
    // nothing. After it, the knob edits the depth again, and the next press and release toggle as
    // usual.
    Play({38});
    EXPECT_TRUE(Move(9, 1023));
    Play({-38});
    EXPECT_TRUE(Move(9, 0));
    Play({38, -38});
    EXPECT_EQ(Take(), (Writes{"|M27350|Effect|Control=1023/0", "|M27350|Effect|Depth=0/0",
                              "|M27350|Effect|Insert Effect On/Off=1/0"}));
    // The other knobs and the sliders: the default edit, clamped.
    const int built = client->lookups.load();
    const std::vector<std::pair<int, std::string>> knobs = {{3, "|Main Output|Valve Drive|ValveDrive Depth"},
                                                            {10, "|M27350|Delay|Depth"},
                                                            {11, "|M27350|Reverb|Depth"},
                                                            {5, "|M27350|Organ|Section Volume"},
                                                            {6, "|M27350|Electric Piano|Section Volume"},
                                                            {7, "|M27350|Acoustic Piano|Section Volume"},
                                                            {8, "|M27350|Key/Layer|Section Volume"}};
    for (const auto& [id, path] : knobs)
    {
        EXPECT_TRUE(Move(id, 300));
        // 1500 is beyond the parameter's range and must be written as the maximum, 1023.
        EXPECT_TRUE(Move(id, 1500));
        EXPECT_EQ(Take(), (Writes{path + "=300/0", path + "=1023/0"})) << id;
    }
    // The pedals, the bend lever and ids above the bars find no handler.
    for (int id : {0, 1, 2, 12, 22})
    {
        EXPECT_EQ(set->GetAnalogValueEventHandler(id), nullptr) << id;
        EXPECT_FALSE(Move(id, 300)) << id;
    }
    EXPECT_EQ(Take(), Writes{});
    EXPECT_EQ(capture->Take(), MidiBytes{});
    // A move works on what the build resolved.
    EXPECT_EQ(client->lookups.load(), built);
}

TEST_F(M27350PlayingAnalog, WithoutAViewTypeABarIgnoresTheTouch)
{
    BuildAnalog({kViewTypePath});
    // Without the view type the bar cannot know how to shape the value, so the touch is refused:
    // nothing is written or sent.
    EXPECT_FALSE(Move(13, 0));
    EXPECT_EQ(Take(), Writes{});
    EXPECT_EQ(capture->Take(), MidiBytes{});
}

TEST_F(M27350PlayingAnalog, WithoutItsBarATouchIsStillEchoed)
{
    BuildAnalog({"|M27350|Matrix Control|Matrix Bar 3", "|M27350|Key/Layer|Assignable Type 2"});
    // View 0 inverts the raw 0 to 1023. The write has nowhere to go, but the touch counts as
    // handled and 127 is still sent.
    EXPECT_TRUE(Move(15, 0));
    // Key/Layer without the assignable type: bar 9 unshaped.
    tree->Set(kViewTypePath, 6);
    EXPECT_TRUE(Move(21, 300));
    EXPECT_EQ(Take(), Writes{BarWrite(9, 300)});
    // The switch views need the bar.
    tree->Set(kViewTypePath, 5);
    // In the views where a bar acts as a switch, the missing parameter makes the touch fail as a
    // whole, so this one adds no third message below.
    EXPECT_FALSE(Move(15, 0));
    EXPECT_EQ(capture->Take(), (MidiBytes{TouchCC(3, 127), TouchCC(9, 37)}));
}

namespace
{
using Midi = std::vector<std::vector<uint8_t>>;

constexpr const char* kScene = "|M27350|Scene Control|Scene";
constexpr const char* kSceneBank = "|M27350|Scene Control|Scene Bank";
constexpr const char* kVortelleController = "|System Preferences|Enable Vortelle Controller";

struct SceneCase
{
    const char* name;
    int bank;
    int scene;
    std::vector<int> events;
    Writes expected;
    Midi midi;
};

// Stands for the Rotary switch: a release toggles its parameter, except in
// "NoAssign", where it only returns to "Normal".
class SceneTestRotary : public EventHandlerBase::SwitchHandlerBase
{
  public:
    SceneTestRotary() : SwitchHandlerBase(18)
    {
        // The states must exist before the scene switch can select one by name: "Normal" for an
        // ordinary toggle and "NoAssign" for the release to be swallowed.
        AddMainParameter(kNormalState, "|M27350|Scene Control|Vortelle Rotary Enable");
        AddState("NoAssign");
        SetCurrentState(kNormalState, false);
    }
    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override
    {
        // The press is left unhandled and changes nothing, so a scene switch pressed while this
        // one is held can still change what its release does.
        if (event.type() == TavuProtocolMessage::SwitchEvent::TYPE_ON)
            return false;
        if (GetCurrentStateName() == "NoAssign")
            SetCurrentState(kNormalState, false);
        else
            DefaultEdit(event, GetMainParameter(), true);
        return false;
    }
};

// The bank-up switch with its hold's end called by hand.
class HandFiredBankUp : public SwitchHandler_Scene_BankDec
{
  public:
    // Makes the protected callback callable, so the two-second hold can be ended at once.
    void Fire() { TimerCallback(); }
};

void EnableExternalMidiOutput()
{
    Engine::GetInstance()->GetSystemPreferences()->GetDebugSettings().GetEnableExternalMidiOutput().SetValue(
        ParameterValue(1), Object::ChangeTypeInternal, false);
}
} // namespace

// Program changes on the global channel 2: scene + 4 x bank.
TEST_F(M27350PlayingSwitches, SceneSwitchesRecallRevertAndOpenSettingModes)
{
    const std::string mode = "|M27350|Panel Mode=";
    // Switches 33 to 36 select scenes 0 to 3. At bank 1 with scene 2 selected, 35 names the
    // current scene and so triggers the revert; the program is 2 + 4 x 1 = 6. At bank 3, switch 36
    // gives 3 + 12 = 15. 0xC2 is a program change on channel index 2. Opening a setting mode sends
    // none.
    const std::vector<SceneCase> cases = {
        {"the selected scene reverts",
         1,
         2,
         {35, -35},
         {"|M27350|Scene Control|Trigger Revert Scene=1/2"},
         {{0xC2, 6}}},
        {"another scene is recalled", 1, 2, {33, -33}, {std::string(kScene) + "=0/2"}, {{0xC2, 4}}},
        {"scene 3 of bank 3", 3, 0, {36}, {std::string(kScene) + "=3/2"}, {{0xC2, 15}}},
        {"a release alone does nothing", 0, 0, {-34}, {}, {}},
        {"shift opens modes 1 to 4, no MIDI",
         0,
         0,
         {29, 33, -33, 34, -34, 35, -35, 36, -36},
         {mode + "1/2", mode + "2/2", mode + "3/2", mode + "4/2"},
         {}},
        {"the write switch opens mode 13", 0, 0, {30, -30}, {mode + "13/2"}, {}},
        {"also with shift", 0, 0, {29, 30, -30}, {mode + "13/2"}, {}},
    };
    EnableExternalMidiOutput();
    PlayMidiCapture capture;
    Build();
    for (int id = 33; id <= 36; ++id)
        EXPECT_NE(dynamic_cast<SwitchHandler_Scene*>(set->GetSwitchEventHandler(id)), nullptr) << id;
    EXPECT_NE(dynamic_cast<SwitchHandler_Scene_BankInc*>(set->GetSwitchEventHandler(31)), nullptr);
    EXPECT_NE(dynamic_cast<SwitchHandler_Scene_BankDec*>(set->GetSwitchEventHandler(32)), nullptr);
    EXPECT_NE(dynamic_cast<SwitchHandler_Scene_Write*>(set->GetSwitchEventHandler(30)), nullptr);
    for (const SceneCase& c : cases)
    {
        // Set so that each case has its own current scene: whether a press recalls or reverts
        // depends on it.
        tree->Set(kSceneBank, c.bank);
        tree->Set(kScene, c.scene);
        Play(c.events);
        EXPECT_EQ(Take(), c.expected) << c.name;
        EXPECT_EQ(capture.Take(), c.midi) << c.name;
        // Shift and every scene switch are released, and what that may write or send is dropped
        // before the next case.
        Play({-29, -33, -34, -35, -36, -30});
        Take();
        capture.Take();
    }
    EXPECT_EQ(tree->Value(kScene), 0) << "the revert left the scene as it was";
}

TEST_F(M27350PlayingSwitches, WithoutTheSceneParameterAScenePressStillSendsTheProgram)
{
    EnableExternalMidiOutput();
    PlayMidiCapture capture;
    Build({kScene});
    tree->Set(kSceneBank, 2);
    // The scene number comes from the switch, not from the missing parameter: 34 is scene 1, so
    // the program is 1 + 4 x 2 = 9.
    Play({34, -34});
    EXPECT_EQ(Take(), Writes{});
    EXPECT_EQ(capture.Take(), (Midi{{0xC2, 9}}));
}

TEST_F(M27350PlayingSwitches, SceneWithRotaryHeldPicksTheRotaryType)
{
    EnableExternalMidiOutput();
    PlayMidiCapture capture;
    Build();
    // A set of its own lets the test put its rotary at 18 beside two real scene switches.
    EventHandlerBase scenes("scenes");
    auto* rotary = new SceneTestRotary;
    // The cast picks the base type for switch events, so that the pointer goes to the matching
    // overload of AddHandler.
    scenes.AddHandler(
        18, static_cast<EventHandlerBase::AbstractHandler<TavuProtocolMessage::SwitchEvent>*>(rotary));
    for (int id : {33, 34})
        scenes.AddHandler(id,
                          static_cast<EventHandlerBase::AbstractHandler<TavuProtocolMessage::SwitchEvent>*>(
                              new SwitchHandler_Scene(id)));
    // Made current so that the scene switch finds this rotary, and not the playing set's, when it
    // looks for the handler of 18.
    manager->ReplacePanelEventHandler(&scenes);

    tree->Set(kVortelleController, 1);
    scenes.HandleSwitch(Switch(18, true));
    // With the rotary held, 34 chooses rotary type 34 - 33 = 1 in place of recalling scene 1, and
    // it silences the rotary's coming release through "NoAssign".
    scenes.HandleSwitch(Switch(34, true));
    EXPECT_EQ(Take(), Writes{"|M27350|Scene Control|Vortelle Rotary Type=1/0"});
    EXPECT_EQ(rotary->GetCurrentStateName(), "NoAssign");
    scenes.HandleSwitch(Switch(34, false));
    scenes.HandleSwitch(Switch(18, false));
    EXPECT_EQ(Take(), Writes{}) << "the rotary release toggles nothing";
    EXPECT_EQ(rotary->GetCurrentStateName(), "Normal");

    // Preference off: the scene press does nothing at all.
    tree->Set(kVortelleController, 0);
    scenes.HandleSwitch(Switch(18, true));
    scenes.HandleSwitch(Switch(33, true));
    scenes.HandleSwitch(Switch(33, false));
    EXPECT_EQ(Take(), Writes{});
    // The rotary was not claimed this time, so its release below toggles as usual.
    EXPECT_EQ(rotary->GetCurrentStateName(), "Normal");
    scenes.HandleSwitch(Switch(18, false));
    EXPECT_EQ(Take(), Writes{"|M27350|Scene Control|Vortelle Rotary Enable=1/0"});
    // No program change was sent in either half: with the rotary held, a scene press never counts
    // as a recall.
    EXPECT_EQ(capture.Take(), Midi{});
    // The local set is about to go out of scope, so the manager must be given the fixture's set
    // back before that.
    manager->ReplacePanelEventHandler(set.get());
}

TEST_F(M27350PlayingSwitches, SceneWithRotaryHeldAndNoTypeParameterWritesNothing)
{
    Build({"|M27350|Scene Control|Vortelle Rotary Type"});
    EventHandlerBase scenes("scenes");
    auto* rotary = new SceneTestRotary;
    scenes.AddHandler(
        18, static_cast<EventHandlerBase::AbstractHandler<TavuProtocolMessage::SwitchEvent>*>(rotary));
    scenes.AddHandler(34, static_cast<EventHandlerBase::AbstractHandler<TavuProtocolMessage::SwitchEvent>*>(
                              new SwitchHandler_Scene(34)));
    manager->ReplacePanelEventHandler(&scenes);
    tree->Set(kVortelleController, 1);
    scenes.HandleSwitch(Switch(18, true));
    scenes.HandleSwitch(Switch(34, true));
    EXPECT_EQ(Take(), Writes{});
    // The rotary is claimed only when a type could be written, so here it stays in "Normal".
    EXPECT_EQ(rotary->GetCurrentStateName(), "Normal");
    scenes.HandleSwitch(Switch(34, false));
    // The rotary's release would toggle its parameter, so only the switch state is cleared and the
    // handler is not called.
    manager->GetSwitchStateManager().SetSwitchState(Switch(18, false));
    manager->ReplacePanelEventHandler(set.get());
}

// 31 steps down and 32 up, on the release; the program names the neighbour
// bank, limited to 0 to 3.
TEST_F(M27350PlayingSwitches, BankSwitchesStepOnTheReleaseAndSendTheBank)
{
    const std::string bank = std::string(kSceneBank) + "=";
    // The program is scene + 4 x the new bank: from bank 1 with scene 2, switch 32 goes to bank 2
    // and sends 2 + 8 = 10. At either end the bank stays, but it is still written and sent. With
    // both held, the first release takes the step, 2 to 1, and the second one does nothing.
    const std::vector<SceneCase> cases = {
        {"31 at bank 1", 1, 0, {31, -31}, {bank + "0/0"}, {{0xC2, 0}}},
        {"31 at bank 0 stays and still sends bank 0", 0, 0, {31, -31}, {bank + "0/0"}, {{0xC2, 0}}},
        {"32 at bank 1 with scene 2", 1, 2, {32, -32}, {bank + "2/0"}, {{0xC2, 10}}},
        {"32 at bank 3 stays", 3, 1, {32, -32}, {bank + "3/0"}, {{0xC2, 13}}},
        {"a release without its press", 2, 0, {-31, -32}, {}, {}},
        {"shift opens the scene-file modes",
         2,
         0,
         {29, 31, -31, 32, -32},
         {"|M27350|Panel Mode=18/2", "|M27350|Panel Mode=19/2"},
         {}},
        {"both held, 31 released first steps once", 2, 0, {31, 32, -31, -32}, {bank + "1/0"}, {{0xC2, 4}}},
    };
    EnableExternalMidiOutput();
    PlayMidiCapture capture;
    Build();
    for (const SceneCase& c : cases)
    {
        tree->Set(kSceneBank, c.bank);
        tree->Set(kScene, c.scene);
        Play(c.events);
        EXPECT_EQ(Take(), c.expected) << c.name;
        EXPECT_EQ(capture.Take(), c.midi) << c.name;
        // Shift is released along with the bank switches, since one case leaves it held and the
        // next would open a mode.
        Play({-29, -31, -32});
        Take();
        capture.Take();
    }
}

TEST_F(M27350PlayingSwitches, BothBankSwitchesHeldTwoSecondsOpenTheDemoMode)
{
    Build();
    // A separate handler for 32, so its timer can be ended by hand. Events for 32 go to it
    // directly while 31 uses the set's own switch; both share the manager's switch states.
    HandFiredBankUp up;
    // 31 has to be held first, because the press of 32 is what finds both down and starts the
    // timer.
    set->HandleSwitch(Switch(31, true));
    up.HandleEvent(Switch(32, true));
    EXPECT_TRUE(up.IsTimerRunning());
    EXPECT_EQ(up.GetTimerInterval(), 2000);
    up.Fire();
    EXPECT_EQ(Take(), Writes{"|M27350|Panel Mode=20/2"});

    // Released before the hold ends: the release stops the timer.
    up.HandleEvent(Switch(32, false));
    EXPECT_FALSE(up.IsTimerRunning());
    up.HandleEvent(Switch(32, true));
    EXPECT_TRUE(up.IsTimerRunning());
    // The other switch let go first: its release cannot stop this timer,
    // and its end then opens nothing.
    set->HandleSwitch(Switch(31, false));
    EXPECT_EQ(Take(), Writes{std::string(kSceneBank) + "=0/0"}) << "31's press came first: one step";
    // The end of the hold checks the switches again: with 31 up, no mode is opened.
    up.Fire();
    EXPECT_EQ(Take(), Writes{});
    up.HandleEvent(Switch(32, false));
    EXPECT_EQ(Take(), Writes{}) << "32's press went to the demo entry";
}
