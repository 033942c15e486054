// The playing mode's key-entry, section, variation, type, octave, on/off,
// cancel-exec, tap and touch-target switches over a local tree whose
// integer parameters record every write with its change type.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Engine/DebugSettings.h"
#include "Engine/Engine.h"
#include "Engine/SystemPreferences.h"
#include "MIDI/MidiDevice.h"
#include "MIDI/MidiMessage.h"
#include "Object/ServerObject.h"
#include "PanelTreeClient.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterValue.h"
#include "RecordingPanelDriver.h"
#include "UI/PanelDriver/LED.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "UI/PanelDriver/SwitchStateManager.h"
#include "application/Products/M27350/Panel/KeyEntryControllers.h"
#include "application/Products/M27350/Panel/OctaveOnOffSwitches.h"
#include "application/Products/M27350/Panel/PlayingModeSwitches.h"
#include "application/Products/M27350/Panel/SceneSwitches.h"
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
    PlayRecordedInt(std::string path, Writes& log) : mPath(std::move(path)), mLog(log) {}
    void SetValue(const ParameterValue& value, ChangeType type, bool wait) override
    {
        const int number = value.GetType() == ParameterValue::TypeInt32 ? value.GetInt32() : -9999;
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

const PlayParameterRow kPlayTreeRows[] = {
    {"|M27350|Panel Mode", 0, 22, 0},
    {"|M27350|Keyboard|Split", 0, 1, 1},
    {"|M27350|Keyboard|Ignore Note On", 0, 1, 0},
    {"|M27350|Organ|Section On/Off", 0, 1, 1},
    {"|M27350|Organ|Preset Variation", 0, 9, 3},
    {"|M27350|Organ|Type", 0, 2, 2},
    {"|M27350|Organ|Organ Split", 0, 1, 1},
    {"|M27350|Organ|Organ Split Point", 0, 127, 60},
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
    {"|M27350|Scene Control|Scene", 0, 3, 0},
    {"|M27350|Scene Control|Scene Bank", 0, 3, 0},
    {"|M27350|Scene Control|Trigger Revert Scene", 0, 1, 0},
    {"|M27350|Scene Control|Vortelle Rotary Type", 0, 3, 0},
    {"|M27350|Scene Control|Vortelle Rotary Enable", 0, 1, 0},
    {"|System Preferences|Enable Vortelle Controller", 0, 1, 0},
};

// The product's paths as a local tree; rows named in skipped are left out.
class PlayTree
{
  public:
    explicit PlayTree(const std::set<std::string>& skipped = {})
    {
        for (const PlayParameterRow& row : kPlayTreeRows)
        {
            if (skipped.count(row.path) != 0)
                continue;
            std::string path = row.path;
            const std::size_t last = path.rfind('|');
            ServerObject& parent = Node(path.substr(0, last));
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
        for (auto node = mOrder.rbegin(); node != mOrder.rend(); ++node)
            (*node)->RemoveChildObject(0, (*node)->GetNumChildObjects(), false);
        root.RemoveChildObject(0, root.GetNumChildObjects(), false);
    }
    int Value(const std::string& path) { return mParameters.at(path)->GetInt(); }
    void Set(const std::string& path, int value)
    {
        mParameters.at(path)->SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
        writes.clear();
    }

    ServerObject root{""};
    Writes writes;

  private:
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
        mOrder.push_back(&parent);
        return *(mNodes[path] = std::move(node));
    }

    // The tree's objects keep the names they are given as pointers.
    const char* Keep(std::string name) { return mNames.emplace_back(std::move(name)).c_str(); }

    std::deque<std::string> mNames;
    std::vector<std::unique_ptr<IntegerParameterDescriptor>> mDescriptors;
    std::map<std::string, std::unique_ptr<ServerObject>> mNodes;
    std::vector<ServerObject*> mOrder;
    std::map<std::string, std::unique_ptr<PlayRecordedInt>> mParameters;
};

constexpr const char* kTrack0 = "|Current Performance|Object|Tracks|0|Object|Enable";
constexpr const char* kTrack1 = "|Current Performance|Object|Tracks|1|Object|Enable";
constexpr const char* kTrack2 = "|Current Performance|Object|Tracks|2|Object|Enable";
constexpr const char* kTrack3 = "|Current Performance|Object|Tracks|3|Object|Enable";

// A panel event: +id presses, -id releases; key events are {1000 + note}.
struct PlayEvent
{
    int code;
};
constexpr int kKeyBase = 1000;

// The installed set of the playing mode's switches, the switch states
// cleared, an LED set standing for the organ's display.
class M27350PlayingSwitches : public ::testing::Test
{
  protected:
    void Build(const std::set<std::string>& skipped = {})
    {
        tree = std::make_unique<PlayTree>(skipped);
        client = std::make_unique<Testing::PanelTreeClient>(tree->root);
        manager = PanelEventManager::GetInstance();
        manager->RegisterDriver(&driver, false);
        for (int id = 4; id <= 43; ++id)
            manager->GetSwitchStateManager().SetSwitchState(Switch(id, false));
        set = std::make_unique<EventHandlerBase>("play");
        AddPlayingModeSwitches(*set);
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
        if (manager == nullptr)
            return;
        manager->ReplacePanelEventHandler(nullptr);
        set.reset();
        manager->UnregisterDriver(&driver);
        client.reset();
        tree.reset();
    }
    static TavuProtocolMessage::SwitchEvent Switch(int id, bool press)
    {
        TavuProtocolMessage::SwitchEvent event;
        event.set_switch_id(id);
        event.set_type(press ? TavuProtocolMessage::SwitchEvent::TYPE_ON
                             : TavuProtocolMessage::SwitchEvent::TYPE_OFF);
        return event;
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
    const std::string split = "|M27350|Keyboard|Split=0/2";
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
    Build({"|M27350|Organ|Section On/Off", "|M27350|Key/Layer|Section On/Off"});
    Play({7, -7});
    EXPECT_EQ(Take(), (Writes{"|M27350|Keyboard|Split=0/2"}));
}

TEST_F(M27350PlayingSwitches, OctaveSwitchesStepOnReleaseAndToggleTransposeTogether)
{
    // The flag follows the switches: the first release of the two clears it.
    const std::string ignoreOn = "|M27350|Keyboard|Ignore Note On=1/2";
    const std::string ignoreOff = "|M27350|Keyboard|Ignore Note On=0/2";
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
        tree->Set("|M27350|Scene Control|Octave", 0);
        tree->Set("|M27350|Transpose|On/Off", 0);
        tree->Set("|M27350|Keyboard|Ignore Note On", 0);
        // The product sets the flag when the gesture's switches are held.
        if (c.events.size() > 2 && c.events[2] >= kKeyBase)
        {
            Play({c.events[0], c.events[1]});
            tree->Set("|M27350|Keyboard|Ignore Note On", 1);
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
    for (int id : {5, 6})
        EXPECT_EQ(static_cast<HandlerData*>(set->GetSwitchEventHandler(id))->GetCurrentStateName(),
                  "Transpose With Key");
    EXPECT_EQ(display->GetCurrentStateName(), "Transpose");
    Play({-5, -6});
}

TEST_F(M27350PlayingSwitches, AReleaseWhosePressWasNotSeenDoesNothing)
{
    Build();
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
    tree->Set("|M27350|Keyboard|Ignore Note On", 1);
    set->HandleKeyboard(Key(72, false));
    set->HandleKeyboard(Key(72, true, 1));
    EXPECT_EQ(Take(), Writes{});
    Play({-5, -6});
    // Split held with the organ split on, transpose +2, octave -1: key 60 gives 50.
    tree->Set("|M27350|Transpose|On/Off", 1);
    tree->Set("|M27350|Transpose|Value", 2);
    tree->Set("|M27350|Scene Control|Octave", -1);
    manager->GetSwitchStateManager().SetSwitchState(Switch(15, true));
    KeyboardHandler_BuiltIn keyboard;
    EXPECT_EQ(keyboard.JudgeIgnoreKey(), IgnoreKeyController::kSplitPointEntry);
    EXPECT_TRUE(keyboard.HandleEvent(Key(60)));
    EXPECT_EQ(Take(),
              (Writes{"|M27350|Keyboard|Ignore Note On=1/2", "|M27350|Organ|Organ Split Point=50/0"}));
    tree->Set("|M27350|Organ|Organ Split", 0);
    EXPECT_EQ(keyboard.JudgeIgnoreKey(), IgnoreKeyController::kNoGesture);
    EXPECT_TRUE(keyboard.HandleEvent(Key(60)));
    EXPECT_EQ(Take(), Writes{"|M27350|Keyboard|Ignore Note On=0/2"});
    manager->GetSwitchStateManager().SetSwitchState(Switch(15, false));
}

TEST_F(M27350PlayingSwitches, OnOffAndCancelExecSwitches)
{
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
        Play({-4, -29});
        Take();
    }
    // The knob moved while 38 is held cancels its toggle once.
    auto* effect = dynamic_cast<SwitchHandler_OnOff_CancelExec*>(set->GetSwitchEventHandler(38));
    ASSERT_NE(effect, nullptr);
    tree->Set("|M27350|Effect|Insert Effect On/Off", 0);
    Play({38});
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
    void Tick() { TimerCallback(); }
};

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
    EXPECT_EQ(Take(), Writes{"|M27350|Organ|Preset Variation=4/2w"});
    EXPECT_EQ(display->GetCurrentStateName(), "Preset");

    VariationIntervalsForTest intervals;
    // Stand-alone beside the set's own 11 and 12, which stay idle.
    auto ownedDown = std::make_unique<HandTickedVariation>(true, 12, 11);
    auto ownedUp = std::make_unique<HandTickedVariation>(false, 11, 12);
    HandTickedVariation* down = ownedDown.get();
    HandTickedVariation* up = ownedUp.get();
    tree->Set("|M27350|Organ|Preset Variation", 4);
    down->HandleEvent(Switch(12, true));
    std::vector<int> shown;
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
    for (int step = 0; step < 80; ++step)
        up->Tick();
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
    ownedUp.reset();
    EXPECT_EQ(Take(), Writes{});
    manager->GetSwitchStateManager().SetSwitchState(Switch(11, false));
}

TEST_F(M27350PlayingSwitches, TypeSwitchWrapsAndTouchTargetSteps)
{
    Build();
    Play({13, -13});
    EXPECT_EQ(Take(), Writes{"|M27350|Organ|Type=0/0"}) << "from the maximum to the minimum";
    tree->Set("|M27350|Organ|Type", 1);
    Play({13});
    EXPECT_EQ(Take(), Writes{"|M27350|Organ|Type=2/0"});
    Play({-13, 28, -28});
    EXPECT_EQ(Take(), Writes{"|M27350|Matrix Control|Target=0/0"});
    auto* shift = static_cast<HandlerData*>(set->GetSwitchEventHandler(29));
    shift->SetCurrentState("With UpperLower", false);
    Play({29});
    EXPECT_EQ(shift->GetCurrentStateName(), "Normal");
    Play({-29});
    EXPECT_EQ(Take(), Writes{});
}

struct TapCase
{
    const char* name;
    std::vector<double> taps;
    Writes expected;
    unsigned count;
};

TEST_F(M27350PlayingSwitches, TapTempoAveragesAndRestarts)
{
    const std::string tempo = "|M27350|Scene Control|Tempo=";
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
        double now = 0;
        SwitchHandler_TapTempo tap([&] { return now; });
        for (double at : c.taps)
        {
            now = at;
            tap.HandleEvent(Switch(42, true));
            tap.HandleEvent(Switch(42, false));
        }
        EXPECT_EQ(Take(), c.expected) << c.name;
        EXPECT_EQ(tap.GetTapCount(), c.count) << c.name;
    }
    // An external clock: taps ignored, the time not taken.
    tree->Set("|System Preferences|Using External Clock", 1);
    {
        double now = 0;
        SwitchHandler_TapTempo tap([&] { return now; });
        for (double at : {0.0, 500.0})
        {
            now = at;
            tap.HandleEvent(Switch(42, true));
        }
        EXPECT_EQ(tap.GetTapCount(), 0u);
    }
    tree->Set("|System Preferences|Using External Clock", 0);
    // A new current performance restarts the average.
    {
        double now = 0;
        SwitchHandler_TapTempo tap([&] { return now; });
        for (double at : {0.0, 500.0})
        {
            now = at;
            tap.HandleEvent(Switch(42, true));
        }
        tap.ChildChanged(client->GetObjectInternal("|Current Performance").get(), 0, nullptr);
        EXPECT_EQ(tap.GetTapCount(), 0u);
    }
    EXPECT_EQ(Take(), Writes{tempo + "12000/0"});
}

// The hold's end called by hand.
class HandFiredDemoEntry : public EnterDemoController
{
  public:
    void Fire() { TimerCallback(); }
};

TEST_F(M27350PlayingSwitches, BothBankSwitchesHeldStartTheDemoTimer)
{
    Build();
    HandFiredDemoEntry demo;
    manager->GetSwitchStateManager().SetSwitchState(Switch(31, true));
    EXPECT_FALSE(demo.JudgeEnterDemo());
    EXPECT_FALSE(demo.IsTimerRunning());
    manager->GetSwitchStateManager().SetSwitchState(Switch(32, true));
    EXPECT_TRUE(demo.JudgeEnterDemo());
    EXPECT_TRUE(demo.IsTimerRunning());
    EXPECT_EQ(demo.GetTimerInterval(), 2000);
    demo.Fire();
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
class PlayMidiCapture : public MidiOutputDevice
{
  public:
    PlayMidiCapture() : MidiOutputDevice(nullptr, "Playing Switch Capture")
    {
        Engine::GetInstance()->GetExternalMidi().RegisterOutputDevice(this);
    }
    ~PlayMidiCapture() override { Engine::GetInstance()->GetExternalMidi().UnregisterOutputDevice(this); }
    void SendMessage(const MidiMessage& message) override
    {
        const uint8_t* data = message.GetRawData();
        std::lock_guard<std::mutex> lock(mutex);
        messages.emplace_back(data, data + message.GetRawDataSize());
    }
    std::vector<std::vector<uint8_t>> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(messages, {});
    }

    std::mutex mutex;
    std::vector<std::vector<uint8_t>> messages;
};
} // namespace

TEST_F(M27350PlayingSwitches, TouchTargetSendsTheNewTargetOnTheGlobalChannel)
{
    Engine::GetInstance()->GetSystemPreferences()->GetDebugSettings().GetEnableExternalMidiOutput().SetValue(
        ParameterValue(1), Object::ChangeTypeInternal, false);
    PlayMidiCapture capture;
    Build();
    Play({28, -28});
    EXPECT_EQ(Take(), Writes{"|M27350|Matrix Control|Target=0/0"});
    EXPECT_EQ(capture.Take(), (std::vector<std::vector<uint8_t>>{{0xB2, 0x6F, 0x00}}));
}

TEST_F(M27350PlayingSwitches, KeysWithoutAGestureCostNoLookup)
{
    Build();
    const int before = client->lookups.load();
    for (int key = 0; key < 1000; ++key)
        set->HandleKeyboard(Key(36 + key % 61, key % 2 == 0));
    EXPECT_EQ(client->lookups.load(), before);
    EXPECT_EQ(Take(), Writes{});
}

TEST_F(M27350PlayingSwitches, DeletingTheSetWhileAVariationSwitchIsHeldWritesNothing)
{
    Build();
    Play({12});
    manager->ReplacePanelEventHandler(nullptr);
    set.reset();
    EXPECT_EQ(Take(), Writes{});
    manager->GetSwitchStateManager().SetSwitchState(Switch(12, false));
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
        AddMainParameter(kNormalState, "|M27350|Scene Control|Vortelle Rotary Enable");
        AddState("NoAssign");
        SetCurrentState(kNormalState, false);
    }
    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override
    {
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
        tree->Set(kSceneBank, c.bank);
        tree->Set(kScene, c.scene);
        Play(c.events);
        EXPECT_EQ(Take(), c.expected) << c.name;
        EXPECT_EQ(capture.Take(), c.midi) << c.name;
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
    Play({34, -34});
    EXPECT_EQ(Take(), Writes{});
    EXPECT_EQ(capture.Take(), (Midi{{0xC2, 9}}));
}

TEST_F(M27350PlayingSwitches, SceneWithRotaryHeldPicksTheRotaryType)
{
    EnableExternalMidiOutput();
    PlayMidiCapture capture;
    Build();
    EventHandlerBase scenes("scenes");
    auto* rotary = new SceneTestRotary;
    scenes.AddHandler(
        18, static_cast<EventHandlerBase::AbstractHandler<TavuProtocolMessage::SwitchEvent>*>(rotary));
    for (int id : {33, 34})
        scenes.AddHandler(id,
                          static_cast<EventHandlerBase::AbstractHandler<TavuProtocolMessage::SwitchEvent>*>(
                              new SwitchHandler_Scene(id)));
    manager->ReplacePanelEventHandler(&scenes);

    tree->Set(kVortelleController, 1);
    scenes.HandleSwitch(Switch(18, true));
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
    EXPECT_EQ(rotary->GetCurrentStateName(), "Normal");
    scenes.HandleSwitch(Switch(18, false));
    EXPECT_EQ(Take(), Writes{"|M27350|Scene Control|Vortelle Rotary Enable=1/0"});
    EXPECT_EQ(capture.Take(), Midi{});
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
    EXPECT_EQ(rotary->GetCurrentStateName(), "Normal");
    scenes.HandleSwitch(Switch(34, false));
    manager->GetSwitchStateManager().SetSwitchState(Switch(18, false));
    manager->ReplacePanelEventHandler(set.get());
}

// 31 steps down and 32 up, on the release; the program names the neighbour
// bank, limited to 0 to 3.
TEST_F(M27350PlayingSwitches, BankSwitchesStepOnTheReleaseAndSendTheBank)
{
    const std::string bank = std::string(kSceneBank) + "=";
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
        Play({-29, -31, -32});
        Take();
        capture.Take();
    }
}

TEST_F(M27350PlayingSwitches, BothBankSwitchesHeldTwoSecondsOpenTheDemoMode)
{
    Build();
    HandFiredBankUp up;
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
    up.Fire();
    EXPECT_EQ(Take(), Writes{});
    up.HandleEvent(Switch(32, false));
    EXPECT_EQ(Take(), Writes{}) << "32's press went to the demo entry";
}
