// The setting modes on the real object server and the in-process client:
// switch events go through the panel event manager, values are read back
// from the server, LED commands from the recording driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Engine.h"
#include "Engine/SystemPreferences.h"
#include "M27350PanelTestSupport.h"
#include "PanelDriverTestSupport.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "UI/PanelDriver/Event/PanelEvent.pb.h"
#include "UI/PanelDriver/LEDGroup.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "UI/PanelDriver/PanelObjectClient.h"
#include "Util/SharedThreadTimer.h"
#include "application/Products/M27350/Panel/CombinationController.h"
#include "application/Products/M27350/Panel/M27350Panel.h"
#include "application/Products/M27350/Panel/SettingModeHandlers.h"
#include "application/Products/M27350/Panel/SettingModes.h"
#include "application/Products/M27350/Panel/WriteSceneMode.h"

using namespace Quorvane;
using namespace Quorvane::M27350;
using namespace Quorvane::M27350::PanelTesting;

namespace
{
// The product's settings the modes edit, beside the engine's preferences.
struct SettingModeTree
{
    // Paths come from the object names joined along the child links, so Target is reached as
    // |M27350|Keyboard|Pedals|Control|Target. A renamed object or a missed AddChildObject breaks
    // the path strings used by the tests below.
    SettingModeTree()
    {
        const ParameterDescriptor* onOff = &BoolParameterDescriptor::NonModulatableInstance;
        // The parameter is taken as auto& so that one lambda registers both IntParameter and
        // BoolParameter members. The int given last is the starting value, for instance 1 for the
        // logo lamp.
        const auto add = [](ServerObject& owner, auto& parameter, const char* name,
                            const ParameterDescriptor* descriptor, int value)
        { owner.RegisterParameter(parameter, name, descriptor, ParameterValue(value), Object::Enabled); };
        add(root, panelMode, "Panel Mode", &modes, 0);
        add(root, enableMidiRouter, "Enable MIDI Router", onOff, 0);
        add(root, logo, "JEX Logo LED", onOff, 1);
        add(root, adHocPass, "Ad-Hoc pass", &passCodes, 0);
        add(keyboard, ignoreNoteOn, "Ignore Note On", onOff, 0);
        add(keyboard, lowerChannel, "Lower MIDI Channel", &channels, 1);
        add(keyboard, organTrigger, "Organ Trigger", onOff, 0);
        add(pedalControl, pedalTarget, "Target", &pedalTargets, 0);
        add(reverb, reverbType, "Effect Type", &reverbTypes, 0);
        add(reverb, reverbOn, "Section On/Off", onOff, 1);
        add(reverb, reverbDepth, "Depth", &levels, 0);
        add(reverb, reverbControl, "Control", &levels, 0);
        add(delay, delayType, "Effect Type", &delayTypes, 0);
        add(delay, delayOn, "Section On/Off", onOff, 0);
        add(delay, delayDepth, "Depth", &levels, 0);
        add(delay, delayControl, "Control", &levels, 0);
        pedals.AddChildObject(&pedalControl);
        keyboard.AddChildObject(&pedals);
        root.AddChildObject(&keyboard);
        root.AddChildObject(&reverb);
        root.AddChildObject(&delay);
    }
    // The child objects are members of this struct, not heap objects, so they are unlinked with
    // false as the last argument before their own destructors run. The order is innermost first:
    // pedals, then keyboard, then root.
    ~SettingModeTree()
    {
        pedals.RemoveChildObject(0, pedals.GetNumChildObjects(), false);
        keyboard.RemoveChildObject(0, keyboard.GetNumChildObjects(), false);
        root.RemoveChildObject(0, root.GetNumChildObjects(), false);
    }

    // The parameters are registered with pointers to these descriptors. Members are destroyed in
    // reverse order, so keeping the descriptors above the objects and parameters makes them
    // outlive what points at them.
    IntegerParameterDescriptor modes{"Setting Test Mode", 0, 22, false};
    IntegerParameterDescriptor channels{"Setting Test Channel", 0, 15, false};
    // 2 is out of the meanings: the display shows "Er".
    IntegerParameterDescriptor pedalTargets{"Setting Test Pedal Target", 0, 2, false};
    IntegerParameterDescriptor reverbTypes{"Setting Test Reverb Type", 0, 4, false};
    IntegerParameterDescriptor delayTypes{"Setting Test Delay Type", 0, 3, false};
    // Depth and Control share this range, and it sets the end the knob test expects: a raw knob
    // reading of 1023 arrives as 127.
    IntegerParameterDescriptor levels{"Setting Test Level", 0, 127, false};
    // The range is far wider than two digits, so the error mode can be given a number such as 123
    // that its display cannot show.
    IntegerParameterDescriptor passCodes{"Setting Test Pass Code", 0, 65535, false};
    ServerObject root{"M27350"};
    ServerObject keyboard{"Keyboard"};
    ServerObject pedals{"Pedals"};
    ServerObject pedalControl{"Control"};
    ServerObject reverb{"Reverb"};
    ServerObject delay{"Delay"};
    IntParameter panelMode;
    BoolParameter enableMidiRouter;
    BoolParameter logo;
    IntParameter adHocPass;
    BoolParameter ignoreNoteOn;
    IntParameter lowerChannel;
    BoolParameter organTrigger;
    IntParameter pedalTarget;
    IntParameter reverbType;
    BoolParameter reverbOn;
    IntParameter reverbDepth;
    IntParameter reverbControl;
    IntParameter delayType;
    BoolParameter delayOn;
    IntParameter delayDepth;
    IntParameter delayControl;
};

// Fixture that serves the settings tree and runs a real panel against it. Tests write a value or
// mode on the server, send switch events, then wait for the result to come back, because the
// panel, the client's copy and the server do not change in the same instant.
class M27350SettingMode : public ServedPanelTest
{
  protected:
    void SetUp() override
    {
        ServedPanelTest::SetUp();
        // An ASSERT failing in the base SetUp returns from that function alone, so the failure is
        // checked here before a panel is built on a half-made setup.
        if (HasFatalFailure())
            return;
        panel = std::make_unique<M27350Panel>();
        ASSERT_TRUE(InMode(0));
    }
    void TearDown() override
    {
        // The panel goes first, so no mode is still following the preferences when they are
        // written back, and the base TearDown comes last because these writes still need the
        // server.
        panel.reset();
        // The engine's preferences outlive the test.
        for (const char* path : {"|System Preferences|Master Tune", "|System Preferences|Global Channel",
                                 "|System Preferences|Enable Vortelle Controller"})
            WriteServer(path, 0);
        // These three preferences go back to non-zero values, so they cannot share the loop above,
        // which writes 0.
        WriteServer("|System Preferences|Auto Power Off", 1);
        WriteServer("|System Preferences|Local Control", 1);
        WriteServer("|System Preferences|Velocity Curve Index", 3);
        ServedPanelTest::TearDown();
    }
    std::vector<Object*> ServedRoots() override { return {&tree.root}; }

    void WriteServer(const std::string& path, int value) { WriteByRpc(path, value); }
    // Waits until three things agree: the panel's mode number, an existing handler set, and that
    // same set being current in the event manager. With the number alone, the next switch event
    // could still reach the set of the mode before.
    bool InMode(int mode)
    {
        return WaitFor(
            [&]
            {
                EventHandlerBase* set = panel->GetModeHandler();
                return panel->GetCurrentMode() == mode && set != nullptr &&
                       manager->GetCurrentModeHandler() == set;
            });
    }
    // Changes mode the way a remote client would, by writing the mode parameter on the server, and
    // then waits for the panel to follow. Mode 0 is entered the same way, which leaves a setting
    // mode without a switch.
    bool Enter(int mode)
    {
        WriteByRpc(M27350Panel::kPanelModePath, mode);
        return InMode(mode);
    }
    // The cast gives null when the switch has no handler or one that is not a timer. The handler
    // belongs to the mode that is current at the call, so ask again after a mode change instead of
    // keeping the pointer.
    SharedThreadTimer* RepeatTimer(int id)
    {
        return dynamic_cast<SharedThreadTimer*>(panel->GetModeHandler()->GetSwitchEventHandler(id));
    }
    // Sends press and release pairs without waiting for them to be handled. Follow it with Settle
    // or a waiting check before reading a result.
    void Tap(int id, int times = 1)
    {
        for (int i = 0; i < times; ++i)
        {
            Switch(id, true);
            Switch(id, false);
        }
    }
    // Every queued event handled and what it wrote published back.
    void Settle()
    {
        // This covers the server side only: the client's copy may still lag behind, which is why
        // callers that go on to step from the value also wait for ReadProxy.
        EXPECT_TRUE(WaitFor([&] { return manager->GetNumberOfQueuedEvents() == 0; }));
        // A read orders behind the handlers' writes on the server.
        (void)ReadServer(M27350Panel::kPanelModePath);
    }
    // A missing object or a value that is not an integer gives -1000, which lies outside the
    // ranges used here, so a wait for a real value cannot succeed by accident.
    int ReadProxy(const std::string& path)
    {
        HandlerData::ObjectRef proxy = PanelObjectClient::GetInstalled()->GetObjectInternal(path);
        return proxy && proxy->GetValue().GetType() == ParameterValue::TypeInt32
                   ? proxy->GetValue().GetInt32()
                   : -1000;
    }
    // The panel reads the client's copy: a step is over once it is back.
    bool StepsTo(int id, const std::string& path, int value)
    {
        Tap(id);
        return WaitFor([&] { return ReadServer(path) == value && ReadProxy(path) == value; });
    }
    // Steps until the value reaches end, then twice more.
    int StepToEnd(int id, const std::string& path, int end)
    {
        // The limit of 200 leaves room for the longest sweep, the master tune's 100 steps from 50
        // down to -50, and still ends the loop if the end is never reached.
        for (int i = 0; i < 200 && ReadServer(path) != end; ++i)
        {
            const int before = ReadServer(path);
            Tap(id);
            if (!WaitFor(
                    [&]
                    {
                        // Any change counts as a step, not just a change by one, because a channel
                        // step may jump over the other channel, as from 0 to 2.
                        const int now = ReadServer(path);
                        return now != before && ReadProxy(path) == now;
                    }))
                break;
        }
        // The two extra taps are the wrap check: at the end of the range they must leave the value
        // alone. If the loop gave up early, the value returned differs from end and the caller's
        // comparison fails.
        Tap(id, 2);
        Settle();
        EXPECT_TRUE(WaitFor([&] { return ReadProxy(path) == ReadServer(path); }));
        return ReadServer(path);
    }
    // Polls because the write comes from the panel's side at some later time. It also passes at
    // once if the value is already there, so a check that nothing changed needs Settle before it.
    bool Reads(const std::string& path, int value)
    {
        return WaitFor([&] { return ReadServer(path) == value; });
    }
    // The last brightness sent for each LED, and its blink rate.
    std::map<int, std::pair<int, int>> LastLedStates()
    {
        std::map<int, std::pair<int, int>> states;
        // Replays the recorded commands in order, so a later command for an LED replaces the
        // earlier one and "all off" forgets what came before. The state word is read just to get
        // past it. LEDs without a command since then are absent, and operator[] on the returned
        // map gives them brightness 0.
        for (const std::string& call : driver.Calls())
        {
            std::istringstream words(call);
            std::string kind;
            int id = 0, state = 0, brightness = 0, rate = 0;
            if (call == "all off")
                states.clear();
            else if (words >> kind && kind == "led" && words >> id >> state >> brightness >> rate)
                states[id] = {brightness, rate};
        }
        return states;
    }
    // The two characters and the dot shown from first, as segment masks.
    bool Shows(int first, char left, char right, bool dot)
    {
        // The left character uses the seven LEDs from first, the right one the seven from first +
        // 8, and the dot is first + 15. With first = 113 that is 113 to 119, 121 to 127 and 128.
        const unsigned expectedLeft = LEDGroupFor7Seg::SegmentsOf(left);
        const unsigned expectedRight = LEDGroupFor7Seg::SegmentsOf(right);
        return WaitFor(
            [&]
            {
                auto states = LastLedStates();
                unsigned l = 0, r = 0;
                for (int s = 0; s < 7; ++s)
                {
                    // Segment s becomes bit s of the mask when its LED has a brightness above 0,
                    // so a dark or unaddressed LED leaves the bit clear and the mask can be
                    // compared with SegmentsOf.
                    l |= states[first + s].first > 0 ? 1u << s : 0u;
                    r |= states[first + 8 + s].first > 0 ? 1u << s : 0u;
                }
                return l == expectedLeft && r == expectedRight && (states[first + 15].first > 0) == dot;
            });
    }

    // Declared before the panel, so the tree exists before SetUp serves its root and is destroyed
    // after the panel.
    SettingModeTree tree;
    std::unique_ptr<M27350Panel> panel;
};

// One mode's sweep: the value at entry, the switch ids that step it, the values the steps must
// reach, and the switch ids that end the mode.
struct SettingSweepRow
{
    int mode;
    const char* path;
    int entry;
    int up;
    int down;
    // The ends the steps reach, and where one step up from the bottom lands.
    int top;
    int bottom;
    // Usually bottom + 1, but 2 in mode 2: the lower channel is held at 1 there, so the step up
    // from 0 skips it.
    int oneUp;
    // Switch that leaves and restores the entry value, or 0 where the mode has no such switch.
    // Modes 9 and 10 have 0 here, and 29, the cancel switch elsewhere, is their ordinary leave
    // switch.
    int cancel;
    int leave;
    bool restores;
};

// Row 1 reads: start at 12, switch 31 climbs to 50, switch 32 falls to -50, one step up gives -49,
// switch 29 goes back to 12, and switch 33 leaves with the value kept.
const SettingSweepRow kSettingSweepRows[] = {
    {1, "|System Preferences|Master Tune", 12, 31, 32, 50, -50, -49, 29, 33, true},
    {2, "|System Preferences|Global Channel", 5, 11, 12, 15, 0, 2, 29, 34, true},
    {3, "|M27350|Keyboard|Lower MIDI Channel", 4, 31, 32, 15, 0, 1, 29, 35, true},
    {4, "|System Preferences|Auto Power Off", 1, 31, 32, 1, 0, 1, 29, 36, true},
    {5, "|M27350|JEX Logo LED", 1, 11, 12, 1, 0, 1, 29, 7, true},
    {6, "|System Preferences|Velocity Curve Index", 3, 31, 32, 8, 0, 1, 29, 9, true},
    {7, "|M27350|Keyboard|Organ Trigger", 0, 31, 32, 1, 0, 1, 29, 10, true},
    {8, "|M27350|Keyboard|Pedals|Control|Target", 1, 31, 32, 2, 0, 1, 29, 38, true},
    {9, "|M27350|Reverb|Effect Type", 2, 25, 26, 4, 0, 1, 0, 29, false},
    {10, "|M27350|Delay|Effect Type", 1, 25, 26, 3, 0, 1, 0, 29, false},
    {11, "|System Preferences|Local Control", 1, 11, 12, 1, 0, 1, 29, 43, true},
    {12, "|System Preferences|Enable Vortelle Controller", 0, 31, 32, 1, 0, 1, 29, 18, true},
};
} // namespace

// Takes each row through the ways out of its mode: cancel where there is one, the return switch,
// and a mode change written on the server. Between them the value is stepped again, so each exit
// has something to restore or keep.
TEST_F(M27350SettingMode, EveryModeStepsToBothEndsAndLeavesRestoringOrKeeping)
{
    // The lower channel's sweep would stop at the global channel: park it high.
    WriteServer("|System Preferences|Global Channel", 9);
    for (const SettingSweepRow& row : kSettingSweepRows)
    {
        SCOPED_TRACE(row.mode);
        // The mode 2 row ends with the global channel at 0. The lower channel skips that number,
        // so it could not come down to its listed bottom 0 unless the global channel is moved away
        // again.
        if (row.mode == 3)
            WriteServer("|System Preferences|Global Channel", 9);
        // Puts the lower channel right above the bottom, which is what makes the listed step from
        // 0 land on 2.
        if (row.mode == 2)
            WriteServer("|M27350|Keyboard|Lower MIDI Channel", 1);
        // Written before the mode is entered, because the value found at entry is the one that
        // cancel must bring back.
        WriteServer(row.path, row.entry);
        ASSERT_TRUE(Enter(row.mode));
        const SettingModeRow* modeRow = FindSettingModeRow(row.mode);
        ASSERT_NE(modeRow, nullptr);
        EXPECT_EQ(panel->GetModeHandler()->GetName(), modeRow->name);

        // No handler: nothing happens.
        Tap(4);
        Tap(30);
        Settle();
        EXPECT_EQ(ReadServer(row.path), row.entry);
        EXPECT_EQ(panel->GetCurrentMode(), row.mode);

        EXPECT_EQ(StepToEnd(row.up, row.path, row.top), row.top) << "no wrap at the top";
        EXPECT_EQ(StepToEnd(row.down, row.path, row.bottom), row.bottom) << "no wrap at the bottom";
        EXPECT_TRUE(StepsTo(row.up, row.path, row.oneUp));

        if (row.cancel != 0)
        {
            Tap(row.cancel);
            EXPECT_TRUE(InMode(0));
            EXPECT_TRUE(Reads(row.path, row.entry)) << "cancel restores the value at entry";
            ASSERT_TRUE(Enter(row.mode));
            // Cancel has put the entry value back, so the sweep down and the step up are repeated.
            // With or without a cancel switch, the leave check below then starts from oneUp.
            StepToEnd(row.down, row.path, row.bottom);
            EXPECT_TRUE(StepsTo(row.up, row.path, row.oneUp));
        }
        Tap(row.leave);
        EXPECT_TRUE(InMode(0));
        EXPECT_TRUE(Reads(row.path, row.oneUp)) << "return keeps the value";

        // A remote mode change keeps the stepped value too.
        ASSERT_TRUE(Enter(row.mode));
        // Moves off the value that the return switch just kept, so the next check cannot pass on
        // the old one. In mode 1 this goes from -49 to -50.
        EXPECT_TRUE(StepsTo(row.down, row.path, row.bottom));
        const int stepped = row.bottom;
        ASSERT_TRUE(Enter(0));
        Settle();
        EXPECT_EQ(ReadServer(row.path), stepped);
    }
    // The factory covers the table's modes 1 to 12, and these are the numbers on either side. Mode
    // 13 does have a handler set, tested further down, but it does not come from this factory.
    EXPECT_EQ(MakeSettingModeHandler(0), nullptr);
    EXPECT_EQ(MakeSettingModeHandler(13), nullptr);
}

namespace
{
struct SettingDisplayRow
{
    int mode;
    const char* path;
    int value;
    char left;
    char right;
    // Carries the minus sign of the master tune: -7 and 7 both show "07", and the dot is lit for
    // -7 alone.
    bool dot;
};

// Rows of one mode must stay together and mode 1 must come first, since the test enters a mode
// when the number changes and starts out in mode 1. Channels, curves and effect types are shown
// one higher than stored: channel 15 appears as 16, curve 3 as 04.
const SettingDisplayRow kSettingDisplayRows[] = {
    {1, "|System Preferences|Master Tune", -7, '0', '7', true},
    {1, "|System Preferences|Master Tune", 7, '0', '7', false},
    {1, "|System Preferences|Master Tune", 0, '0', '0', false},
    {2, "|System Preferences|Global Channel", 15, '1', '6', false},
    {4, "|System Preferences|Auto Power Off", 0, '\0', 'd', false},
    {4, "|System Preferences|Auto Power Off", 1, '4', 'h', false},
    {5, "|M27350|JEX Logo LED", 0, 'o', 'F', false},
    {5, "|M27350|JEX Logo LED", 1, 'o', 'n', false},
    {6, "|System Preferences|Velocity Curve Index", 3, '0', '4', false},
    {7, "|M27350|Keyboard|Organ Trigger", 0, 'L', 'o', false},
    {7, "|M27350|Keyboard|Organ Trigger", 1, 'h', 'i', false},
    {8, "|M27350|Keyboard|Pedals|Control|Target", 0, 'A', 'u', false},
    {8, "|M27350|Keyboard|Pedals|Control|Target", 1, 'E', 'X', false},
    {8, "|M27350|Keyboard|Pedals|Control|Target", 2, 'E', 'r', false},
    {10, "|M27350|Delay|Effect Type", 0, '0', '1', false},
    {11, "|System Preferences|Local Control", 0, 'o', 'F', false},
    {12, "|System Preferences|Enable Vortelle Controller", 1, 'o', 'n', false},
};
} // namespace

TEST_F(M27350SettingMode, TheDisplayShowsTheSettingAndTheIndicatorBlinks)
{
    ASSERT_TRUE(Enter(1));
    const auto indicator = LastLedStates()[6];
    EXPECT_EQ(indicator, std::make_pair(127, static_cast<int>(TavuProtocolMessage::LED_BLINK_RATE_2_HZ)));
    int mode = 1;
    for (const SettingDisplayRow& row : kSettingDisplayRows)
    {
        SCOPED_TRACE(std::to_string(row.mode) + " " + std::to_string(row.value));
        // Going through mode 0 and then clearing the record drops the digits of the mode before,
        // so they cannot satisfy the next row's check.
        if (row.mode != mode)
        {
            ASSERT_TRUE(Enter(0));
            driver.ClearCalls();
            ASSERT_TRUE(Enter(row.mode));
            mode = row.mode;
        }
        // Written while the mode is on, so the rows check that the display follows the server's
        // value and not just what was drawn at entry.
        WriteServer(row.path, row.value);
        // Modes with display set 13 draw from LED 145, the others in the table from LED 113.
        EXPECT_TRUE(Shows(FindSettingModeRow(row.mode)->displaySetId == 13 ? 145 : 113, row.left, row.right,
                          row.dot));
    }
}

TEST_F(M27350SettingMode, TheLogoLampFollowsItsSettingWhileTheModeLasts)
{
    WriteServer("|M27350|JEX Logo LED", 1);
    ASSERT_TRUE(Enter(5));
    ASSERT_TRUE(WaitFor([&] { return LastLedStates()[0].first > 0; }));
    // Switch 32 steps the logo setting down just as switch 12 does in the sweep table: both pairs
    // work in this mode.
    EXPECT_TRUE(StepsTo(32, "|M27350|JEX Logo LED", 0));
    EXPECT_TRUE(WaitFor([&] { return LastLedStates()[0].first == 0; }));
}

// Follows one pair of step switches through press, repeat, both held, one released and both
// released. The master tune resets when both are down, while the velocity curve just stops moving.
TEST_F(M27350SettingMode, AHeldStepSwitchRepeatsAndBothOfAPairTogetherResetOrBlock)
{
    const std::string tune = "|System Preferences|Master Tune";
    WriteServer(tune, 5);
    ASSERT_TRUE(Enter(1));
    Switch(31, true);
    ASSERT_TRUE(Reads(tune, 6)) << "a step at the press";
    SharedThreadTimer* timer = RepeatTimer(31);
    ASSERT_NE(timer, nullptr);
    // Waits for at least 7 because further repeats may land between two reads. By then the timer
    // has fired, so its interval must have changed from the first delay to the shorter repeat
    // time.
    EXPECT_TRUE(WaitFor([&] { return ReadServer(tune) >= 7; })) << "and more while held";
    EXPECT_EQ(timer->GetTimerInterval(), SwitchHandler_Repeat::kRepeatMs);
    Switch(32, true);
    EXPECT_TRUE(Reads(tune, 0)) << "both together reset the master tune";
    EXPECT_TRUE(WaitFor([&] { return !timer->IsTimerRunning(); })) << "the held switch stops stepping";
    Switch(31, false);
    Settle();
    // Switch 32 is still down, so this press of 31 must do nothing and the tune stays at the 0 the
    // reset gave it.
    Tap(31);
    Settle();
    EXPECT_TRUE(WaitFor([&] { return ReadProxy(tune) == ReadServer(tune); }));
    EXPECT_EQ(ReadServer(tune), 0) << "latched until both are up";
    // The switch table runs ahead of the queued events: let the release land first.
    Switch(32, false);
    Settle();
    // With both switches up the latch is gone, so a single press steps from 0 to 1 again and the
    // timer starts over with the first delay.
    Switch(31, true);
    EXPECT_TRUE(Reads(tune, 1));
    // Unless the machine took longer than the first delay to get here.
    EXPECT_TRUE(timer->GetTimerInterval() == SwitchHandler_Repeat::kFirstDelayMs || ReadServer(tune) > 1);
    Switch(31, false);
    EXPECT_TRUE(WaitFor([&] { return !timer->IsTimerRunning(); }));

    // In the velocity-curve mode the pair only blocks.
    const std::string curve = "|System Preferences|Velocity Curve Index";
    WriteServer(curve, 3);
    ASSERT_TRUE(Enter(6));
    Switch(11, true);
    ASSERT_TRUE(Reads(curve, 4));
    Switch(12, true);
    // Mode 6 has its own handler set, so the timer is looked up again and the pointer from mode 1
    // is not reused.
    EXPECT_TRUE(WaitFor([&] { return !RepeatTimer(11)->IsTimerRunning(); }));
    Settle();
    EXPECT_TRUE(WaitFor([&] { return ReadProxy(curve) == ReadServer(curve); }));
    // Repeats may have moved the curve past 4 before the second press stopped them, so the value
    // is read and the last step is judged against it: from 4 it must go to 3.
    const int held = ReadServer(curve);
    EXPECT_GE(held, 4);
    Switch(11, false);
    Switch(12, false);
    Settle();
    EXPECT_TRUE(StepsTo(12, curve, held - 1));
}

TEST_F(M27350SettingMode, ChannelStepsSkipTheOtherChannel)
{
    // Start values for both channels, then the values expected after one step up in the given
    // mode.
    struct Row
    {
        int mode;
        int global;
        int lower;
        int global2;
        int lower2;
    };
    const std::string global = "|System Preferences|Global Channel";
    const std::string lower = "|M27350|Keyboard|Lower MIDI Channel";
    // Global 0 with lower 1 goes to 2, over the taken 1. Global 14 with lower 15 stays at 14, as
    // the only number above is taken. Lower 0 with global 1 goes to 2.
    for (const Row& row : {Row{2, 0, 1, 2, 1}, Row{2, 14, 15, 14, 15}, Row{3, 1, 0, 1, 2}})
    {
        SCOPED_TRACE(std::to_string(row.mode) + " " + std::to_string(row.global));
        WriteServer(global, row.global);
        WriteServer(lower, row.lower);
        ASSERT_TRUE(Enter(row.mode));
        Tap(31);
        // Needed for the row where nothing may move: global is already 14, so Reads would succeed
        // before the tap was even handled.
        Settle();
        EXPECT_TRUE(Reads(global, row.global2));
        EXPECT_TRUE(Reads(lower, row.lower2));
        EXPECT_TRUE(WaitFor([&] { return ReadProxy(global) == row.global2; }));
        ASSERT_TRUE(Enter(0));
    }
}

TEST_F(M27350SettingMode, TheDelayTypeModeSolosTheDelayAndItsKnobEditsDepthOrControl)
{
    // Starts with the delay off and the reverb on, the opposite of what the mode sets, so both the
    // solo at entry and the restore on leaving show up as changes.
    WriteServer("|M27350|Delay|Section On/Off", 0);
    WriteServer("|M27350|Reverb|Section On/Off", 1);
    ASSERT_TRUE(Enter(10));
    EXPECT_TRUE(Reads("|M27350|Delay|Section On/Off", 1));
    EXPECT_TRUE(Reads("|M27350|Reverb|Section On/Off", 0));
    EXPECT_TRUE(WaitFor(
        [&]
        {
            auto states = LastLedStates();
            return states[18].second == TavuProtocolMessage::LED_BLINK_RATE_2_HZ && states[31].first == 127 &&
                   states[31].second == TavuProtocolMessage::LED_BLINK_RATE_NONE;
        }));
    EXPECT_TRUE(StepsTo(25, "|M27350|Delay|Effect Type", 1));
    Knob(10, 1023);
    EXPECT_TRUE(Reads("|M27350|Delay|Depth", 127));
    // While switch 39 is held the knob edits Control instead of Depth. After its release the knob
    // goes to 0, and Control keeping 127 shows that the knob is back on Depth.
    Switch(39, true);
    Knob(10, 1023);
    EXPECT_TRUE(Reads("|M27350|Delay|Control", 127));
    Switch(39, false);
    Knob(10, 0);
    EXPECT_TRUE(Reads("|M27350|Delay|Depth", 0));
    EXPECT_EQ(ReadServer("|M27350|Delay|Control"), 127);
    // Leaving puts both section switches back as they were at entry but keeps the stepped type, so
    // the solo is temporary and the choice is not.
    Tap(29);
    EXPECT_TRUE(InMode(0));
    EXPECT_TRUE(Reads("|M27350|Delay|Section On/Off", 0));
    EXPECT_TRUE(Reads("|M27350|Reverb|Section On/Off", 1));
    EXPECT_EQ(ReadServer("|M27350|Delay|Effect Type"), 1) << "the type stays";
}

TEST_F(M27350SettingMode, TheErrorModeShowsTheNumberAndLeavesWithShift)
{
    WriteServer("|M27350|Ad-Hoc pass", 7);
    ASSERT_TRUE(Enter(16));
    EXPECT_EQ(panel->GetModeHandler()->GetName(), "M27350 Error Message");
    EXPECT_TRUE(Shows(145, '0', '7', false));
    EXPECT_TRUE(WaitFor(
        [&]
        {
            auto states = LastLedStates();
            unsigned letter = 0;
            // The letter has a digit of its own, on LEDs 137 to 143, in front of the two number
            // digits that start at 145.
            for (int s = 0; s < 7; ++s)
                letter |= states[137 + s].first > 0 ? 1u << s : 0u;
            return letter == LEDGroupFor7Seg::SegmentsOf('E');
        }));
    WriteServer("|M27350|Ad-Hoc pass", 42);
    EXPECT_TRUE(Shows(145, '4', '2', false)) << "redrawn at once";
    WriteServer("|M27350|Ad-Hoc pass", 123);
    EXPECT_TRUE(Shows(145, '-', '-', false)) << "not cut to 23";
    Tap(4);
    Tap(31);
    Settle();
    EXPECT_EQ(panel->GetCurrentMode(), 16);
    Tap(29);
    EXPECT_TRUE(InMode(0));
}

TEST_F(M27350SettingMode, AnUnresolvedSettingLeavesTheModeInertButLeavable)
{
    // Takes away the parameter the mode edits before the mode is entered. The false matters
    // because the parameter is a member of the tree and is still destroyed with it.
    tree.keyboard.RemoveChildObject("Organ Trigger", false);
    driver.ClearCalls();
    ASSERT_TRUE(Enter(7));
    Tap(31);
    Tap(12);
    Settle();
    EXPECT_EQ(panel->GetCurrentMode(), 7);
    auto states = LastLedStates();
    // Covers the whole display block, both digits and the dot at 128. The record was cleared
    // before entry, so a lit LED here would have been drawn by this mode.
    for (int id = 113; id <= 128; ++id)
        EXPECT_EQ(states[id].first, 0) << "the display stays dark: " << id;
    Tap(29);
    EXPECT_TRUE(InMode(0));

    ASSERT_TRUE(Enter(7));
    Tap(10);
    EXPECT_TRUE(InMode(0)) << "and the return switch leaves too";
}

namespace
{
// The scene section's paths the write-scene mode uses, on a tree of plain
// parameters; the trigger stays as written.
struct WriteSceneTree
{
    explicit WriteSceneTree(ServerObject& root) : owner(root)
    {
        const auto add =
            [](ServerObject& parent, auto& parameter, const char* name, const ParameterDescriptor* descriptor)
        { parent.RegisterParameter(parameter, name, descriptor, ParameterValue(0), Object::Enabled); };
        add(sceneControl, sceneBank, "Scene Bank", &slots);
        add(sceneControl, scene, "Scene", &slots);
        add(writePosition, writeBank, "Bank", &slots);
        add(writePosition, writeNumber, "Number", &slots);
        sceneControl.AddChildObject(&writePosition);
        add(sceneControl, triggerWriting, "Trigger Writing",
            &BoolParameterDescriptor::NonModulatableInstance);
        owner.AddChildObject(&sceneControl);
    }
    // Unlinks its own branch from the borrowed root by index and leaves the other children in
    // place. In the fixture this runs before the root is destroyed, because the root belongs to a
    // base class member.
    ~WriteSceneTree()
    {
        writePosition.RemoveChildObject(0, writePosition.GetNumChildObjects(), false);
        sceneControl.RemoveChildObject(0, sceneControl.GetNumChildObjects(), false);
        owner.RemoveChildObject(owner.GetIndexOfChildObject(&sceneControl), 1, false);
    }

    ServerObject& owner;
    // Four slots, 0 to 3, serve banks and scenes alike, matching the four bank LEDs and four scene
    // LEDs checked below.
    IntegerParameterDescriptor slots{"Write Scene Test Slot", 0, 3, false};
    ServerObject sceneControl{"Scene Control"};
    ServerObject writePosition{"Write Position"};
    IntParameter sceneBank;
    IntParameter scene;
    IntParameter writeBank;
    IntParameter writeNumber;
    BoolParameter triggerWriting;
};

// Holds the server on the trigger for a while and notes what the panel had
// sent by the time it let go.
class SlowWriteTrigger : public Object::Listener
{
  public:
    explicit SlowWriteTrigger(std::function<bool()> probe) : mProbe(std::move(probe)) {}
    void ObjectValueChanged(Object* object) override
    {
        // Reacts to the trigger being set to 1, so writing it back to 0 is neither delayed nor
        // counted.
        if (object->GetValue() != ParameterValue(1))
            return;
        // The pause gives a panel that does not wait for the server enough time to send its LED
        // command. The probe then runs before the callback returns, so it would find such an early
        // command.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sentWhileHeld = mProbe();
        ++writes;
    }
    // Atomic because the callback may run on a server thread while the test reads the results from
    // its own.
    std::atomic<bool> sentWhileHeld{false};
    std::atomic<int> writes{0};

  private:
    std::function<bool()> mProbe;
};

class M27350WriteSceneMode : public M27350SettingMode
{
  protected:
    // Sets the bank and scene in use, which the mode takes as its starting write position and
    // returns to on cancel.
    void InUse(int bank, int scene)
    {
        WriteServer("|M27350|Scene Control|Scene Bank", bank);
        WriteServer("|M27350|Scene Control|Scene", scene);
    }
    bool WritePositionIs(int bank, int number)
    {
        return Reads("|M27350|Scene Control|Write Position|Bank", bank) &&
               Reads("|M27350|Scene Control|Write Position|Number", number);
    }
    // Bank LEDs: the lit one; scene LEDs: the blinking ones (-1: none, 4: all).
    bool LedsShow(int litBank, int blinkingScene, int litScene = -1)
    {
        return WaitFor(
            [&]
            {
                auto states = LastLedStates();
                for (int n = 0; n < 4; ++n)
                {
                    const std::pair<int, int> off{0, TavuProtocolMessage::LED_BLINK_RATE_NONE};
                    const std::pair<int, int> lit{127, TavuProtocolMessage::LED_BLINK_RATE_NONE};
                    const std::pair<int, int> blinking{127, TavuProtocolMessage::LED_BLINK_RATE_2_HZ};
                    // An LED that was never addressed counts as off with the no-blink rate. Going
                    // through count avoids relying on the map's zero default for the rate.
                    const auto state = [&](int id) { return states.count(id) ? states[id] : off; };
                    if (state(10 + n) != (n == litBank ? lit : off))
                        return false;
                    // The value 4 makes the whole row blink, the state before a scene is chosen. A
                    // scene given as litScene must be steady even then.
                    const bool blinks = blinkingScene == 4 || n == blinkingScene;
                    if (state(6 + n) != (n == litScene ? lit : blinks ? blinking : off))
                        return false;
                }
                return true;
            });
    }
    int Trigger() { return ReadServer("|M27350|Scene Control|Trigger Writing"); }

    // Built before SetUp runs, so the scene branch is already under the root when the root is
    // served.
    WriteSceneTree scenes{tree.root};
};

// The exact text the driver records when LED 8 is lit steadily. Scene LEDs start at 6, so this is
// scene 2, the one chosen when the test writes.
const std::string kSceneLedEightLit = "led 8 " + std::to_string(TavuProtocolMessage::LED_STATE_ON) + " 127 " +
                                      std::to_string(TavuProtocolMessage::LED_BLINK_RATE_NONE);
} // namespace

// Chooses a position step by step, then checks the order of the final write: the trigger reaches
// the server, the scene LED lights, and the mode ends with everything off.
TEST_F(M27350WriteSceneMode, ChoosesBankAndSceneAndWritesOnceTheServerHasTheTrigger)
{
    SlowWriteTrigger slow(
        [&]
        {
            const auto calls = driver.Calls();
            return std::find(calls.begin(), calls.end(), kSceneLedEightLit) != calls.end();
        });
    scenes.triggerWriting.AddListener(&slow);
    InUse(2, 3);
    ASSERT_TRUE(Enter(13));
    EXPECT_EQ(panel->GetModeHandler()->GetName(), "M27350 Write Mode");
    EXPECT_TRUE(WritePositionIs(2, 3));
    EXPECT_TRUE(LedsShow(2, 4));

    Tap(30);
    Tap(4);
    Settle();
    EXPECT_EQ(panel->GetCurrentMode(), 13) << "nothing chosen yet";
    EXPECT_EQ(Trigger(), 0);

    // Switches 32 and 31 move the bank up and down, and 33 to 36 choose scenes 0 to 3. Bank 2 goes
    // to 3, and the second tap has nowhere to go.
    Tap(32);
    EXPECT_TRUE(Reads("|M27350|Scene Control|Write Position|Bank", 3));
    Tap(32);
    Settle();
    EXPECT_TRUE(WritePositionIs(3, 3)) << "no wrap past bank D";
    EXPECT_TRUE(LedsShow(3, 4));

    Tap(34);
    EXPECT_TRUE(LedsShow(3, 1));
    // Two quick writes of one object may run on two of the server's
    // request threads: the first must have landed before the second.
    EXPECT_TRUE(WritePositionIs(3, 1));
    Tap(35);
    // A late release of the scene switch chosen earlier must not take the choice back from scene
    // 2.
    Switch(34, false);
    EXPECT_TRUE(WritePositionIs(3, 2));
    EXPECT_TRUE(LedsShow(3, 2)) << "the last choice blinks alone";
    Tap(31);
    EXPECT_TRUE(WritePositionIs(2, 2)) << "the choice stays across a bank change";
    EXPECT_TRUE(LedsShow(2, 2));

    // Clears the record so that the search below finds just the commands sent by the write itself.
    driver.ClearCalls();
    Tap(30);
    EXPECT_TRUE(InMode(0));
    EXPECT_EQ(Trigger(), 1);
    EXPECT_TRUE(WritePositionIs(2, 2));
    EXPECT_EQ(slow.writes.load(), 1);
    EXPECT_FALSE(slow.sentWhileHeld.load()) << "the scene LED waited for the server";
    const auto calls = driver.Calls();
    const auto lit = std::find(calls.begin(), calls.end(), kSceneLedEightLit);
    ASSERT_NE(lit, calls.end());
    // The search starts at the lit command, so an "all off" sent before it does not count.
    EXPECT_NE(std::find(lit, calls.end(), "all off"), calls.end()) << "lit before the mode ended";
    // The listener is a local object, so it has to be taken off before it goes out of scope.
    scenes.triggerWriting.RemoveListener(&slow);
}

// Presses the same scene switch twice to write, then shows that cancel puts the position back
// without writing. The container is shared between handler sets, so its LED list must shrink as
// sets go.
TEST_F(M27350WriteSceneMode, TheChosenSceneWritesWhenPressedAgainAndShiftCancels)
{
    WriteScenePositionContainer* container = WriteScenePositionContainer::GetInstance();
    InUse(1, 0);
    ASSERT_TRUE(Enter(13));
    EXPECT_EQ(container->GetNumListedLEDs(), 8u);
    Tap(33);
    EXPECT_TRUE(LedsShow(1, 0));
    Settle();
    EXPECT_EQ(Trigger(), 0) << "the first press of the scene in use only chooses it";
    EXPECT_EQ(panel->GetCurrentMode(), 13);
    Tap(33);
    EXPECT_TRUE(InMode(0));
    EXPECT_EQ(Trigger(), 1);
    EXPECT_TRUE(WritePositionIs(1, 0));
    // The old set may be destroyed slightly after the mode number changes, hence a wait instead of
    // a single read.
    EXPECT_TRUE(WaitFor([&] { return container->GetNumListedLEDs() == 0; }))
        << "the gone mode's LEDs are no longer listed";

    // The trigger is a plain parameter here and keeps the 1 from the write. Without this reset the
    // final check that nothing was written would fail.
    WriteServer("|M27350|Scene Control|Trigger Writing", 0);
    ASSERT_TRUE(Enter(13));
    // The first tap takes the bank from 1 to 0 and the second must stay there, so the position
    // differs from the one in use in both bank and scene before the cancel.
    Tap(31);
    Tap(31);
    Tap(36);
    EXPECT_TRUE(WritePositionIs(0, 3));
    Tap(29);
    EXPECT_TRUE(InMode(0));
    EXPECT_TRUE(WritePositionIs(1, 0)) << "back to the scene in use";
    EXPECT_EQ(Trigger(), 0) << "nothing written";

    // Two sets alive at once, as while one replaces another: the going one
    // takes only its own LEDs off.
    auto first = std::make_unique<WriteScenePanelEventHandler>();
    auto second = std::make_unique<WriteScenePanelEventHandler>();
    first.reset();
    EXPECT_EQ(container->GetNumListedLEDs(), 8u);
    // Drives the LEDs that are still listed after the first set is gone. The same kind of call is
    // made again below with an empty list.
    container->SetBank(3);
    second.reset();
    EXPECT_EQ(container->GetNumListedLEDs(), 0u);
    container->SetScene(1);
    container->SetBank(0);
}

TEST_F(M27350WriteSceneMode, AMissingSceneReadsAsZeroAndAMissingTriggerOnlySkipsTheWrite)
{
    // The scene is removed as well as the trigger, so entry has to fall back to scene 0 while the
    // bank is still read as 3.
    scenes.sceneControl.RemoveChildObject("Scene", false);
    scenes.sceneControl.RemoveChildObject("Trigger Writing", false);
    WriteServer("|M27350|Scene Control|Scene Bank", 3);
    ASSERT_TRUE(Enter(13));
    EXPECT_TRUE(WritePositionIs(3, 0));
    EXPECT_TRUE(LedsShow(3, 4));
    Tap(36);
    Tap(30);
    EXPECT_TRUE(InMode(0)) << "a missing trigger skips the write, not the leave";
}

namespace
{
// Counts the two callbacks, so the test can tell a call that merely judges the switches from one
// that acts on the result.
class CountingCombination : public CombinationController
{
  public:
    CountingCombination(int first, int second) : CombinationController(first, second) {}
    int on = 0;
    int off = 0;

  protected:
    void ProcessCombinationOn() override { ++on; }
    void ProcessCombinationOff() override { ++off; }
};

// Sets the switch table directly without queueing an event, so the combination can be judged
// straight after the call, with no panel and no waiting.
void SetSettingSwitch(int id, bool pressed)
{
    PanelEventManager::GetInstance()->GetSwitchStateManager().SetSwitchState(
        Testing::SwitchEventOf(id, pressed));
}
} // namespace

TEST(M27350CombinationController, LatchesFromTheSecondPressToTheSecondRelease)
{
    // Ids no panel reports: they read released until set here.
    CountingCombination pair(90, 91);
    EXPECT_FALSE(pair.ProcessCombination());
    struct Step
    {
        int id;
        bool pressed;
        bool latched;
    };
    // One switch alone does not latch, the second does, releasing one of them keeps it, and
    // releasing both ends it. After that a lone press of 91 must not bring it back.
    for (const Step& step : {Step{90, true, false}, Step{91, true, true}, Step{90, false, true},
                             Step{91, false, false}, Step{91, true, false}, Step{91, false, false}})
    {
        SetSettingSwitch(step.id, step.pressed);
        EXPECT_EQ(pair.JudgeCombinationState(), step.latched) << step.id << " " << step.pressed;
    }
    SetSettingSwitch(90, true);
    SetSettingSwitch(91, true);
    EXPECT_TRUE(pair.ProcessCombination());
    // The loop above only judged the state, which counts nothing. The on comes from the call just
    // made, and the off from the first call, made with both switches up.
    EXPECT_EQ(pair.on, 1);
    EXPECT_EQ(pair.off, 1);
    // Also leaves both ids released in the shared switch table for whatever test runs next.
    SetSettingSwitch(90, false);
    SetSettingSwitch(91, false);
    EXPECT_FALSE(pair.ProcessCombination());
    EXPECT_EQ(pair.off, 2);
}
