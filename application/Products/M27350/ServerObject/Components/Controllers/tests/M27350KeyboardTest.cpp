/*
 * Drives the keyboard with panel events and checks the MIDI bytes that come out, along with its
 * settings, stored form and key zones. KeyboardTest calls HandlePanelEvent directly on the test's
 * thread and reads the result from a listener on the "Internal MIDI" group; KeyboardSplitTest adds
 * a performance whose tracks receive the split. KeyboardPanelRoadTest takes the longer way, from
 * device records through the real driver and the panel event manager. The engine, the object
 * server and the event manager are process-wide, so what a fixture or test registers there or
 * changes in shared preferences is undone before the next one. The MIDI logs empty themselves when
 * read, so a check covers the messages since the previous read.
 */
#include "application/Products/M27350/ServerObject/Components/Controllers/M27350Keyboard.h"

#include <gtest/gtest.h>

#include "Util/SharedThreadTimer.h"

#include "API/ObjectServer/QDMServer.h"
#include "Bank/DynamicTrack.h"
#include "Bank/Performance.h"
#include "Bank/Track.h"
#include "CostProfile/CpuInfo.h"
#include "CostProfile/SystemCost.h"
#include "Engine/AudioTick.h"
#include "Engine/DebugSettings.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/Engine.h"
#include "Engine/SystemPreferences.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "MIDI/MidiMessage.h"
#include "Object/ObjectDirectory.h"
#include "Object/ServerObject.h"
#include "Object/UndoManager.h"
#include "SubRate/VoiceModels/tests/support/HandTickedPerformance.h"
#include "UI/PanelDriver/Event/PanelEvent.pb.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "UI/PanelDriver/TavuHbxDriver.h"
#include "UI/PanelDriver/tests/PanelDriverTestSupport.h"
#include "UI/PanelDriver/tests/RecordingPanelDriver.h"
#include "kernel/include/hbx_panel_records.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace Quorvane::M27350
{
namespace
{
// The singletons these tests bring up are never deleted, so their timers
// would still run while the process' statics go: timers end with the tests.
class KeyboardTimerShutdown : public ::testing::Environment
{
  public:
    // Runs once, after the last test of the program, not after each test.
    void TearDown() override { SharedThreadTimer::Shutdown(); }
};
// Registered while the statics are initialized, so it is in place before the tests run. The test
// framework takes ownership of the object, and the variable exists only to make the call happen.
[[maybe_unused]] ::testing::Environment* const kKeyboardTimerShutdown =
    ::testing::AddGlobalTestEnvironment(new KeyboardTimerShutdown);

using Bytes = std::vector<uint8_t>;

// The bytes of the messages an engine thread hands over, taken by the test.
class MidiByteLog
{
  public:
    // Copies the raw bytes out, so the log does not depend on how long the message lives. The lock
    // is needed because Add may run on an engine thread while the test calls Take.
    void Add(const MidiMessage& message)
    {
        const uint8_t* data = message.GetRawData();
        std::lock_guard<std::mutex> lock(mutex);
        messages.emplace_back(data, data + message.GetRawDataSize());
    }
    // Returns the messages and empties the log under one lock, so that no message is lost or seen
    // twice between two calls. Calling it also sets the starting point for the next check.
    std::vector<Bytes> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(messages, {});
    }

  private:
    std::mutex mutex;
    std::vector<Bytes> messages;
};

using TavuProtocolMessage::AudioEvent;
using TavuProtocolMessage::KeyboardEvent;
using TavuProtocolMessage::PanelEvent;

// What the "Internal MIDI" group hears from the "Keyboard" input.
class KeyboardMidiCollector : public MidiInputDevice::Listener
{
  public:
    // The group gets a plain pointer to this collector, so the destructor has to take it off
    // again; the group belongs to the engine and lives on after the test.
    KeyboardMidiCollector() { Engine::GetInstance()->GetInternalMidi().AddListener(this); }
    ~KeyboardMidiCollector() override { Engine::GetInstance()->GetInternalMidi().RemoveListener(this); }
    // The group passes on messages of all its inputs. Those without a device or from a device with
    // another name are dropped, so the tests can compare complete lists.
    void HandleMidiMessage(MidiInputDevice* device, const MidiMessage& message) override
    {
        if (device == nullptr || device->GetName() != "Keyboard")
            return;
        log.Add(message);
    }
    std::vector<Bytes> Take() { return log.Take(); }

    MidiByteLog log;
};

// The keyboard id ends up as the MIDI channel: id 15 gives a note-on status of 0x9F.
PanelEvent KeyEvent(KeyboardEvent::Type type, int id, int note, int velocity)
{
    PanelEvent event;
    KeyboardEvent* key = event.mutable_keyboard_event();
    key->set_type(type);
    key->set_keyboard_id(id);
    key->set_note(note);
    key->set_velocity(velocity);
    return event;
}

PanelEvent JackEvent(AudioEvent::Type type, bool plugged)
{
    PanelEvent event;
    event.mutable_audio_event()->set_type(type);
    event.mutable_audio_event()->set_value(plugged);
    return event;
}

// A keyboard below a bare root object, with a panel driver that records what it is asked. Events
// go straight into the keyboard, so no panel thread takes part.
class KeyboardTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The panel is registered before the keyboard is built, because the keyboard makes its
        // requests to the driver during construction and TreeAndRegistrations compares them.
        PanelEventManager::GetInstance()->RegisterDriver(&panel, false);
        keyboard = std::make_unique<Keyboard>(&root);
        root.AddChildObject(keyboard.get());
        // "Panel Mode" joins the root only after the keyboard, which a product's root may do as
        // well. The demo song test depends on the keyboard finding it all the same.
        root.RegisterParameter(panelMode, "Panel Mode", &panelModeDescriptor, ParameterValue(0),
                               Object::Enabled);
        keyboard->InitializeExternalMidiMessageSender();
    }
    // The root holds plain pointers, so both children leave it before they are destroyed. The
    // panel is unregistered last, so a driver is present for as long as the keyboard lives.
    void TearDown() override
    {
        root.RemoveChildObject("Keyboard", false);
        root.RemoveChildObject("Panel Mode", false);
        keyboard.reset();
        PanelEventManager::GetInstance()->UnregisterDriver(&panel);
    }
    // Every event sent this way also checks the return value: false leaves the event to the other
    // handlers, whether or not the keyboard made a message of it.
    void Send(const PanelEvent& event) { EXPECT_FALSE(keyboard->HandlePanelEvent(event)); }
    void SetPanelMode(int mode)
    {
        panelMode.SetValue(ParameterValue(mode), Object::ChangeTypeInternal, false);
    }

    Testing::RecordingPanelDriver panel;
    ServerObject root{"M27350"}; // the keyboard needs only its "Panel Mode"
    // Declared before the parameter that points to it, so it is destroyed after it. The range up
    // to 22 includes the demo song mode, 20.
    IntegerParameterDescriptor panelModeDescriptor{"Test Panel Mode", 0, 22, false};
    IntParameter panelMode;
    std::unique_ptr<Keyboard> keyboard;
    KeyboardMidiCollector midi;
};

TEST_F(KeyboardTest, TreeAndRegistrations)
{
    for (const char* path :
         {"Split", "Split Point", "Lower Part|Organ", "Lower Part|Electric Piano",
          "Lower Part|Acoustic Piano", "Lower Part|Key/Layer", "Lower MIDI Channel", "Organ Trigger",
          "Pedals|Damper|Enable Calibration", "Pedals|Rotor Speed|Polarity", "Pedals|Control|Target",
          "Pedals|Control|Connected", "Bend Lever|Center Min", "Ignore Note On"})
        EXPECT_NE(keyboard->GetMutableChildObjectByPath(path), nullptr) << path;
    // Disabled for clients; the tests switch it with an internal change instead.
    EXPECT_FALSE(keyboard->GetIgnoreNoteOn().IsEnabled());
    EXPECT_EQ(keyboard->GetSplitPoint().GetInt(), 60);
    EXPECT_EQ(keyboard->GetLowerMidiChannelIndex(), 1);
    EXPECT_EQ(keyboard->GetDamperPedal().GetMin(), 128);
    EXPECT_EQ(keyboard->GetDamperPedal().GetMax(), 904);
    EXPECT_EQ(keyboard->GetBendLever().GetCenterMax().GetInt(), 521);

    bool registered = false;
    // Compares addresses, so another input that happens to have the same name would not count.
    Engine::GetInstance()->GetInternalMidi().ForEachInput(
        [&](MidiInputDevice* device) { registered = registered || device == keyboard.get(); });
    EXPECT_TRUE(registered);
    // The complete list is compared, so an extra, missing or reordered request to the panel fails
    // here.
    EXPECT_EQ(panel.Calls(), (std::vector<std::string>{"audio 2", "audio 4", "audio 3"}));
}

TEST_F(KeyboardTest, KeysBecomeNotesOnTheKeyboardsChannel)
{
    struct Case
    {
        KeyboardEvent::Type type;
        int id;
        int note;
        int velocity;
        Bytes expected;
    };
    // The last case shows two ways of handling numbers that are too large. Note 200 keeps its low
    // seven bits, 200 - 128 = 72 or 0x48, while velocity 300 is limited to 127; its low bits would
    // have given 44.
    const Case cases[] = {
        {KeyboardEvent::TYPE_ON, 0, 60, 100, {0x90, 0x3C, 0x64}},
        {KeyboardEvent::TYPE_ON, 15, 60, 100, {0x9F, 0x3C, 0x64}},
        {KeyboardEvent::TYPE_OFF, 0, 60, 64, {0x80, 0x3C, 0x40}},
        {KeyboardEvent::TYPE_ON, 0, 200, 300, {0x90, 0x48, 0x7F}},
    };
    for (const Case& c : cases)
    {
        Send(KeyEvent(c.type, c.id, c.note, c.velocity));
        EXPECT_EQ(midi.Take(), (std::vector<Bytes>{c.expected})) << c.id << " " << c.note;
    }

    // Only key-ons are held back. If key-offs were dropped too, a note that was already sounding
    // when the switch came on would never end.
    keyboard->GetIgnoreNoteOn().SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    Send(KeyEvent(KeyboardEvent::TYPE_ON, 0, 60, 100));
    Send(KeyEvent(KeyboardEvent::TYPE_OFF, 0, 60, 0));
    EXPECT_EQ(midi.Take(), (std::vector<Bytes>{{0x80, 0x3C, 0x00}})) << "key-offs still pass";
}

TEST_F(KeyboardTest, DamperFollowsTheHalfDamperCurveAndResetsOnUnplug)
{
    // Until its jack reports a plug, the pedal input is ignored, so an open input cannot move the
    // damper.
    Send(Testing::AnalogPanelEvent(Keyboard::kDamperChannel, 500));
    EXPECT_TRUE(midi.Take().empty()) << "no pedal plugged in";
    Send(JackEvent(AudioEvent::TYPE_DAMPER_PEDAL_DETECT, true));
    Send(Testing::AnalogPanelEvent(Keyboard::kDamperChannel, 128));
    // Shows how steep the curve is at its start. On a straight line from 128 to 904, a reading of
    // 139 would give 11 / 776 * 127, about 2; the half damper curve gives 30.
    Send(Testing::AnalogPanelEvent(Keyboard::kDamperChannel, 139));
    Send(Testing::AnalogPanelEvent(Keyboard::kDamperChannel, 904));
    EXPECT_EQ(midi.Take(), (std::vector<Bytes>{{0xB0, 64, 0}, {0xB0, 64, 30}, {0xB0, 64, 127}}));
    Send(JackEvent(AudioEvent::TYPE_DAMPER_PEDAL_DETECT, false));
    // A repeated unplug has to stay silent: the two events together give one release message.
    Send(JackEvent(AudioEvent::TYPE_DAMPER_PEDAL_DETECT, false));
    EXPECT_EQ(midi.Take(), (std::vector<Bytes>{{0xB0, 64, 0}}));
}

TEST_F(KeyboardTest, ControlPedalAndBendLever)
{
    Send(JackEvent(AudioEvent::TYPE_ASSIGNABLE_PEDAL_DETECT, true));
    Send(Testing::AnalogPanelEvent(Keyboard::kControlPedalChannel, 16));
    Send(Testing::AnalogPanelEvent(Keyboard::kControlPedalChannel, 1000));
    // Just halfway: (508 - 16) / (1000 - 16) * 127 is 63.5, which is rounded up to 64.
    Send(Testing::AnalogPanelEvent(Keyboard::kControlPedalChannel, 508));
    EXPECT_EQ(midi.Take(), (std::vector<Bytes>{{0xB0, 11, 0}, {0xB0, 11, 127}, {0xB0, 11, 64}}));
    // Sends the last value of the connected pedal again. The damper and rotor pedals are not
    // plugged in and add nothing, and after the unplug below the control pedal is left out as
    // well.
    keyboard->ResendControllerValues();
    EXPECT_EQ(midi.Take(), (std::vector<Bytes>{{0xB0, 11, 64}}));
    Send(JackEvent(AudioEvent::TYPE_ASSIGNABLE_PEDAL_DETECT, false));
    EXPECT_EQ(midi.Take(), (std::vector<Bytes>{{0xB0, 11, 127}})) << "full expression when unplugged";
    keyboard->ResendControllerValues();
    EXPECT_TRUE(midi.Take().empty());

    // 511 lies inside the center zone of 501 to 521, so it gives exactly 8192. Split into
    // seven-bit halves, low half first, that is 0x00 0x40. The upper end gives 16383, and the
    // negative reading is held at 0.
    Send(Testing::AnalogPanelEvent(Keyboard::kBendLeverChannel, 511));
    Send(Testing::AnalogPanelEvent(Keyboard::kBendLeverChannel, 1023));
    Send(Testing::AnalogPanelEvent(Keyboard::kBendLeverChannel, -7));
    EXPECT_EQ(midi.Take(), (std::vector<Bytes>{{0xE0, 0x00, 0x40}, {0xE0, 0x7F, 0x7F}, {0xE0, 0x00, 0x00}}));

    // Input the keyboard has no use for: an unassigned analog channel, a jack of another kind, a
    // type number outside the known ones and an event without content. Send still expects false
    // for each.
    Send(Testing::AnalogPanelEvent(5, 700));
    Send(JackEvent(AudioEvent::TYPE_HEAD_PHONE_INSERT, true));
    PanelEvent unknown;
    unknown.mutable_audio_event()->set_type(static_cast<AudioEvent::Type>(42));
    Send(unknown);
    Send(PanelEvent());
    EXPECT_TRUE(midi.Take().empty()) << "other channels and jacks are ignored";
}

namespace
{
// What leaves the engine's "External MIDI" group.
class KeyboardExternalMidiOutput : public MidiOutputDevice
{
  public:
    KeyboardExternalMidiOutput() : MidiOutputDevice(nullptr, "Keyboard Test Output")
    {
        // As with the collector, the engine's group outlives this object, so the destructor
        // unregisters it.
        Engine::GetInstance()->GetExternalMidi().RegisterOutputDevice(this);
    }
    ~KeyboardExternalMidiOutput() override
    {
        Engine::GetInstance()->GetExternalMidi().UnregisterOutputDevice(this);
    }
    void SendMessage(const MidiMessage& message) override { log.Add(message); }
    std::vector<Bytes> Take() { return log.Take(); }

    MidiByteLog log;
};
} // namespace

// The external copy uses the global channel, here 2 and so status 0xE2, while the keyboard's own
// message stays on channel 0. The external switch must stop the copy alone.
TEST_F(KeyboardTest, BendLeverIsCopiedToTheExternalOutputsOnTheGlobalChannel)
{
    Engine* engine = Engine::GetInstance();
    QDMServer* server = QDMServer::GetInstance();
    SystemPreferences* preferences = engine->GetSystemPreferences();
    server->AddChildObject(preferences);
    preferences->GetGlobalChannel().SetValue(ParameterValue(2), Object::ChangeTypeInternal, false);
    // Called a second time because the call in SetUp came before the preferences were below the
    // server.
    keyboard->InitializeExternalMidiMessageSender();
    KeyboardExternalMidiOutput output;

    Send(Testing::AnalogPanelEvent(Keyboard::kBendLeverChannel, 1023));
    Send(Testing::AnalogPanelEvent(Keyboard::kBendLeverChannel, 511));
    EXPECT_EQ(output.Take(), (std::vector<Bytes>{{0xE2, 0x7F, 0x7F}, {0xE2, 0x00, 0x40}}));

    preferences->GetDebugSettings().GetEnableExternalMidiOutput().SetValue(ParameterValue(0),
                                                                           Object::ChangeTypeInternal, false);
    Send(Testing::AnalogPanelEvent(Keyboard::kBendLeverChannel, 1023));
    EXPECT_TRUE(output.Take().empty()) << "no copy while the output is off";
    // Two movements with the output on and one with it off, since this log has not been read
    // before.
    EXPECT_EQ(midi.Take().size(), 3u) << "the instrument itself still bends";

    // The preferences belong to the engine and are shared by later tests, so the switch, the
    // channel and the place in the tree are all put back.
    preferences->GetDebugSettings().GetEnableExternalMidiOutput().SetValue(ParameterValue(1),
                                                                           Object::ChangeTypeInternal, false);
    preferences->GetGlobalChannel().SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
    server->RemoveChildObject(server->GetIndexOfChildObject(preferences), 1, false);
}

TEST_F(KeyboardTest, RotorPedalTogglesOnPressesOnlyWithAnOrganSection)
{
    Send(JackEvent(AudioEvent::TYPE_ROTARY_SPEED_PEDAL_DETECT, true));
    // A first reading at the low end marks the pedal as released, so the following 1000 is a real
    // press. It is silent only because no organ state has been published yet.
    Send(Testing::AnalogPanelEvent(Keyboard::kRotorSpeedChannel, 16));
    Send(Testing::AnalogPanelEvent(Keyboard::kRotorSpeedChannel, 1000));
    EXPECT_TRUE(midi.Take().empty()) << "no organ section";

    // Stands for an organ section at slow speed. A press sends the opposite of the published
    // state: 127 while it is 0, and 0 while it is 1. The pedal does not change the published state
    // itself, so the test publishes the new one by hand.
    keyboard->PublishOrganRotarySpeedSwitch(0);
    Send(Testing::AnalogPanelEvent(Keyboard::kRotorSpeedChannel, 16));
    Send(Testing::AnalogPanelEvent(Keyboard::kRotorSpeedChannel, 1000));
    EXPECT_EQ(midi.Take(), (std::vector<Bytes>{{0xB0, 82, 127}}));
    keyboard->PublishOrganRotarySpeedSwitch(1);
    // 990 still counts as pressed and gives no message. Only after the release at 16 does the next
    // 1000 toggle again.
    Send(Testing::AnalogPanelEvent(Keyboard::kRotorSpeedChannel, 990));
    Send(Testing::AnalogPanelEvent(Keyboard::kRotorSpeedChannel, 16));
    Send(Testing::AnalogPanelEvent(Keyboard::kRotorSpeedChannel, 1000));
    EXPECT_EQ(midi.Take(), (std::vector<Bytes>{{0xB0, 82, 0}})) << "only the press edge";

    Send(JackEvent(AudioEvent::TYPE_ROTARY_SPEED_PEDAL_DETECT, false));
    EXPECT_TRUE(midi.Take().empty()) << "the rotor pedal has no default";
}

TEST_F(KeyboardTest, DemoSongModeSendsNothingAndKeepsTheRotorState)
{
    // A published organ state and a plugged pedal are both needed; without them the silence in
    // demo mode would prove nothing. The one message expected before the mode change shows that
    // the way is open.
    keyboard->PublishOrganRotarySpeedSwitch(0);
    Send(JackEvent(AudioEvent::TYPE_ROTARY_SPEED_PEDAL_DETECT, true));
    Send(JackEvent(AudioEvent::TYPE_DAMPER_PEDAL_DETECT, true));
    Send(Testing::AnalogPanelEvent(Keyboard::kRotorSpeedChannel, 16));
    Send(Testing::AnalogPanelEvent(Keyboard::kRotorSpeedChannel, 1000));
    ASSERT_EQ(midi.Take().size(), 1u);

    SetPanelMode(Keyboard::kDemoSongPanelMode);
    ASSERT_TRUE(keyboard->IsInDemoSongMode());
    Send(Testing::AnalogPanelEvent(Keyboard::kDamperChannel, 904));
    Send(Testing::AnalogPanelEvent(Keyboard::kBendLeverChannel, 1023));
    // Goes to the pedal itself, past the keyboard's event handling, so the controllers have to
    // respect the demo mode on their own. SendDefaultValue below does the same for the lever.
    keyboard->GetRotorSpeedPedal().HandleRawValue(16);
    keyboard->GetBendLever().SendDefaultValue();
    EXPECT_TRUE(midi.Take().empty());

    SetPanelMode(0);
    // The pedal still remembers the press from before the demo mode, so 1000 is no change from
    // released to pressed.
    keyboard->GetRotorSpeedPedal().HandleRawValue(1000);
    EXPECT_TRUE(midi.Take().empty()) << "the release in demo mode was not taken: no new press";
    // A first reading at the far end marks a reversed pedal: released.
    Send(Testing::AnalogPanelEvent(Keyboard::kDamperChannel, 904));
    // In the damper test the same 904 gives 127, because a reading of 128 came before it.
    EXPECT_EQ(midi.Take(), (std::vector<Bytes>{{0xB0, 64, 0}}));
}

TEST_F(KeyboardTest, OrganTriggerGivesTheTriggerChannel)
{
    // Hi comes first: the channel index starts at 0, so testing Lo alone would pass even if the
    // setting had no effect.
    keyboard->GetOrganTrigger().SetValue(ParameterValue(Keyboard::OrganTriggerHi), Object::ChangeTypeInternal,
                                         false);
    EXPECT_EQ(keyboard->GetOrganTriggerChannelIndex(), 15);
    keyboard->GetOrganTrigger().SetValue(ParameterValue(Keyboard::OrganTriggerLo), Object::ChangeTypeInternal,
                                         false);
    EXPECT_EQ(keyboard->GetOrganTriggerChannelIndex(), 0);
}

// Turns a stored message into text by running protoc on the schema, so field names and nesting are
// checked against the .proto file and not against the generated class that wrote them. The process
// id in the file name keeps test programs that run at the same time apart.
std::string KeyboardDecode(const Keyboard::Message& message)
{
    const std::string path = ::testing::TempDir() + "/keyboard_" + std::to_string(::getpid()) + ".bin";
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before the command reads them.
    std::ofstream(path, std::ios::binary) << message.SerializeAsString();
    const std::string text = path + ".txt";
    // The schema roots are joined to their neighbours at compile time, so that macro has to be a
    // string literal.
    const std::string command = std::string(QUORVANE_PROTOC) +
                                " " QUORVANE_SCHEMA_ROOTS " --decode=TavuProtocolMessage.M27350.Keyboard"
                                " ServerObject/Components/Controllers/M27350Keyboard.proto < " +
                                path + " > " + text;
    const int status = std::system(command.c_str());
    std::ifstream in(text);
    std::string decoded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    std::remove(text.c_str());
    // A failed run returns the command as text, in which no expected field is found, so the
    // caller's checks fail and print it.
    return status == 0 ? decoded : "protoc failed: " + command;
}

TEST_F(KeyboardTest, StoresSettingsAndCalibrations)
{
    keyboard->GetLowerMidiChannel().SetValue(ParameterValue(4), Object::ChangeTypeInternal, false);
    keyboard->GetOrganTrigger().SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    keyboard->GetControlPedalTarget().SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    Keyboard::Message message;
    keyboard->Store(message);
    const std::string text = KeyboardDecode(message);
    // The strings include the line breaks and, for the calibrations, the closing brace, so an
    // extra or missing field inside such a block fails too. The pedal and lever numbers are the
    // defaults, as the test changes only three settings.
    for (const char* expected :
         {"lower_midi_channel {\n  value: 4\n", "organ_trigger {\n  value: 1\n",
          "damper_pedal_calibration {\n  min_value: 128\n  max_value: 904\n}",
          "rotor_speed_pedal_calibration {\n  min_value: 16\n  max_value: 1000\n}",
          "control_pedal_calibration {\n  min_value: 16\n  max_value: 1000\n}",
          "bend_lever_calibration {\n  max_value: 1023\n  center_min_value: 501\n  center_max_value: 521\n}",
          "control_pedal_target {\n  value: 1\n"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\nin\n" << text;
    EXPECT_EQ(text.find("velocity_curve"), std::string::npos);
}

TEST_F(KeyboardTest, RecallTakesValidCalibrationsAndAsksForThePedals)
{
    Keyboard::Message message;
    message.mutable_lower_midi_channel()->set_value(5);
    message.mutable_organ_trigger()->set_value(1);
    // A damper range turned the wrong way round, which has to be refused as a whole: neither 600
    // nor 500 may be taken over. The control pedal's calibration is left out on purpose to cover
    // the absent case.
    message.mutable_damper_pedal_calibration()->set_min_value(600);
    message.mutable_damper_pedal_calibration()->set_max_value(500);
    message.mutable_rotor_speed_pedal_calibration()->set_min_value(40);
    message.mutable_rotor_speed_pedal_calibration()->set_max_value(960);
    message.mutable_bend_lever_calibration()->set_min_value(20);
    message.mutable_bend_lever_calibration()->set_max_value(1000);
    message.mutable_bend_lever_calibration()->set_center_min_value(480);
    message.mutable_bend_lever_calibration()->set_center_max_value(530);
    // Drops the requests made during construction, so the list below holds only what Recall
    // causes.
    panel.ClearCalls();
    keyboard->Recall(message);

    EXPECT_EQ(keyboard->GetLowerMidiChannelIndex(), 5);
    EXPECT_EQ(keyboard->GetOrganTriggerChannelIndex(), 15);
    EXPECT_EQ(keyboard->GetDamperPedal().GetMin(), 128) << "min at or above max is ignored";
    EXPECT_EQ(keyboard->GetDamperPedal().GetMax(), 904);
    EXPECT_EQ(keyboard->GetRotorSpeedPedal().GetMin(), 40);
    EXPECT_EQ(keyboard->GetControlPedal().GetMin(), 16) << "absent: unchanged";
    EXPECT_EQ(keyboard->GetBendLever().GetMin(), 20);
    EXPECT_EQ(keyboard->GetBendLever().GetCenterMin().GetInt(), 480);
    // Channels 0 and 2, the damper and the rotor pedal. The damper is asked for although its
    // calibration was refused.
    EXPECT_EQ(panel.Calls(), (std::vector<std::string>{"analog 0", "analog 2"}));

    keyboard->Recall(Keyboard::Message::default_instance());
    EXPECT_EQ(keyboard->GetRotorSpeedPedal().GetMin(), 40) << "the default message leaves calibrations";
}

// The split on the tracks of a performance of its own.
class KeyboardSplitTest : public KeyboardTest
{
  protected:
    // The host, the cost and the object directory are in place before the base class builds the
    // keyboard, and TearDown goes the opposite way.
    void SetUp() override
    {
        Testing::ConfigureTestCost(cost);
        ASSERT_NO_FATAL_FAILURE(Testing::StartLastingTestHost(host));
        performance = std::make_unique<Performance>();
        previousCost = SystemCost::GetCurrent();
        SystemCost::SetCurrent(&cost);
        // Undo finds the tracks by path; the root server object, which the
        // keyboard's own refresh brings up, would take the directory over.
        QDMServer::GetInstance();
        ObjectDirectory::SetEngineDirectory(&directory);
        treeRoot.AddChildObject(performance.get());
        KeyboardTest::SetUp();
    }
    // The cost and the directory are members of this fixture but are known to process-wide
    // holders, so those get the previous cost and null before the members go. The performance
    // leaves the tree before it is destroyed.
    void TearDown() override
    {
        KeyboardTest::TearDown();
        treeRoot.RemoveChildObject(0, 1, false);
        ObjectDirectory::SetEngineDirectory(nullptr);
        performance.reset();
        SystemCost::SetCurrent(previousCost);
    }
    void AddInstrumentTracks(int count)
    {
        TrackList& tracks = performance->GetTracks();
        // A failed assertion ends only this helper, not the test that called it.
        ASSERT_EQ(tracks.CreateChildObjectsAt(-1, count, Object::ChangeTypeInternal), count);
        for (int i = 0; i < count; ++i)
            tracks.GetTrack(i)->SetType(TrackTypeInstrument);
    }
    // Both ends belong to the zone, so a split at 60 gives 0 to 59 and 60 to 127, with no key
    // missing or doubled.
    std::pair<int, int> Zone(int track)
    {
        Track* t = performance->GetTracks().GetTrack(track)->GetTrack();
        return {t->GetKeyZone().GetBottom(), t->GetKeyZone().GetTop()};
    }
    void SetInternal(ParameterBase& parameter, int value)
    {
        parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
    }

    // The DSP stand-in's memory is a file of this test's own.
    Testing::TempPlatformRoot platformRoot;
    SystemCost cost;
    SystemCost* previousCost = nullptr;
    DspSharedMemHostInterface* host = nullptr;
    ServerObject treeRoot{""};
    // Points to treeRoot, which is therefore declared first.
    RootObjectDirectory directory{&treeRoot};
    std::unique_ptr<Performance> performance;
};

TEST_F(KeyboardSplitTest, SplitGivesTheLowerPartsTheKeysBelowThePoint)
{
    AddInstrumentTracks(4);
    UndoManager& undo = performance->GetPerformanceUndoManager();
    // Opens a transaction, so that the zone changes of the next refresh land in it and one Undo
    // takes them all back.
    undo.BeginNewTransaction("");
    SetInternal(keyboard->GetSplit(), 1);
    SetInternal(keyboard->GetLowerPart(0), 1);
    // This performance is not the current one, so it has to be passed explicitly; the form without
    // an argument would not reach it.
    keyboard->RefreshKeyZones(*performance);
    EXPECT_EQ(Zone(0), std::make_pair(0, 59));
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(Zone(i), std::make_pair(60, 127)) << "track " << i;
    EXPECT_GT(undo.GetNumActionsInCurrentTransaction(), 0) << "the user's change is undoable";
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(Zone(0), std::make_pair(0, 127));
    ASSERT_TRUE(undo.Redo());
    EXPECT_EQ(Zone(0), std::make_pair(0, 59));

    // With the point at 0 the lower zone would run from 0 to -1 and hold no key, so the track of
    // the lower part would fall silent. All tracks get the full range instead.
    SetInternal(keyboard->GetSplitPoint(), 0);
    keyboard->RefreshKeyZones(*performance);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Zone(i), std::make_pair(0, 127)) << "split point 0 is no split, track " << i;

    // Part 3 joins part 0 on the lower side, and the zone ends one key below the new point, at 35.
    SetInternal(keyboard->GetSplitPoint(), 36);
    SetInternal(keyboard->GetLowerPart(3), 1);
    keyboard->RefreshKeyZones(*performance);
    EXPECT_EQ(Zone(3), std::make_pair(0, 35));
    SetInternal(keyboard->GetSplit(), 0);
    keyboard->RefreshKeyZones(*performance);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Zone(i), std::make_pair(0, 127)) << "split off, track " << i;
}

// There are four lower parts but only two tracks here, so the refresh has to stop at the first
// missing track after setting those before it. No lower part is chosen, so both tracks get the
// upper zone.
TEST_F(KeyboardSplitTest, MissingTrackEndsTheRefresh)
{
    AddInstrumentTracks(2);
    SetInternal(keyboard->GetSplit(), 1);
    keyboard->RefreshKeyZones(*performance);
    EXPECT_EQ(Zone(0), std::make_pair(60, 127));
    EXPECT_EQ(Zone(1), std::make_pair(60, 127));
    // No current performance: nothing to refresh.
    keyboard->RefreshKeyZones();
}

// Records at the panel device, read by the real driver, handed by the
// manager to its immediate list, published by the keyboard.
class KeyboardPanelRoadTest : public ::testing::Test
{
  protected:
    // The driver opens its side first and the device peer then accepts it. The keyboard comes last
    // and puts itself on the manager's immediate list; no test code forwards events to it.
    void SetUp() override
    {
        ASSERT_TRUE(driver.Open());
        ASSERT_TRUE(device.Accept());
        PanelEventManager::GetInstance()->RegisterDriver(&driver, false);
        keyboard = std::make_unique<Keyboard>(&root);
    }
    void TearDown() override
    {
        keyboard.reset();
        PanelEventManager::GetInstance()->UnregisterDriver(&driver);
    }
    // The test runs the driver's job itself, so the records have been read and handled by the time
    // Feed returns and the MIDI log can be checked at once.
    void Feed(const Bytes& records)
    {
        device.Send(records);
        driver.RunJob();
    }
    // Whether the key went down is told by the event kind; the low four bits of the status select
    // the keybed, so 0x9F comes out on channel 15.
    static Bytes KeyRecord(bool on, int status, int key, int interval)
    {
        return Testing::EventRecord(on ? HBX_EVT_KEY_ON : HBX_EVT_KEY_OFF, 0, static_cast<uint8_t>(status),
                                    static_cast<uint8_t>(key), static_cast<uint8_t>(interval));
    }
    // The value travels as two bytes, high byte first: 904 is 0x0388 and is sent as 0x03 and 0x88.
    static Bytes AnalogRecord(int channel, int value)
    {
        return Testing::EventRecord(HBX_EVT_ANALOG_VALUE, 0, static_cast<uint8_t>(channel),
                                    static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value));
    }
    // Type and state share one byte, the type in the upper four bits and the plug in the lowest:
    // type 3 plugged in gives 0x31. A type above 15 would not fit.
    static Bytes JackRecord(AudioEvent::Type type, bool plugged)
    {
        return Testing::EventRecord(HBX_EVT_AUDIO_EVENT, 0, 0, 0,
                                    static_cast<uint8_t>((type << 4) | (plugged ? 1 : 0)));
    }

    Testing::PanelDevicePeer device;
    SystemPreferences preferences;
    // Keeps the address of the preferences, which are declared before it and so outlive it.
    TavuHbxDriver driver{nullptr, &preferences, nullptr};
    ServerObject root{"M27350"};
    std::unique_ptr<Keyboard> keyboard;
    KeyboardMidiCollector midi;
};

TEST_F(KeyboardPanelRoadTest, DeviceRecordsBecomeTheKeyboardsMessages)
{
    // The key index of middle C as the driver's keybed table gives it; the
    // velocity is what its interval tables make of the interval.
    int key = -1;
    // Searches for the key index instead of fixing it, so the test holds for whatever keybed table
    // the driver uses. Without a match key stays -1 and the assertion below stops the test.
    for (int k = 0; k < 128 && key < 0; ++k)
        if (TavuHbxDriver::GetKeyboardType().KeyIndexToNote(k) == 60)
            key = k;
    ASSERT_GE(key, 0);
    const int interval = 20;
    // Taken from the driver's own conversion, so the test checks the path and not the shape of the
    // velocity curve. Zero is ruled out below because MIDI treats a note-on with velocity 0 as a
    // note-off.
    const auto velocity = static_cast<uint8_t>(driver.ConvertIntervalToVelocity(60, interval, true));
    ASSERT_GT(velocity, 0);
    ASSERT_LE(velocity, 127);
    EXPECT_NE(
        PanelEventManager::GetInstance()->GetEventHandler(nullptr, PanelEventManager::kCallbackImmediate),
        nullptr);

    struct Case
    {
        const char* what;
        Bytes records;
        std::vector<Bytes> expected;
    };
    // Puts several records into one transfer, so a single run of the driver has to handle them all
    // in order.
    auto join = [](std::initializer_list<Bytes> parts)
    {
        Bytes all;
        for (const Bytes& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    // The cases build on each other: the damper is silent before its jack record, plays once
    // plugged in and sends its release when unplugged. Moving them changes what is expected.
    const Case cases[] = {
        {"key on, keybed 0", KeyRecord(true, 0x90, key, interval), {{0x90, 0x3C, velocity}}},
        {"key on, keybed 15", KeyRecord(true, 0x9F, key, interval), {{0x9F, 0x3C, velocity}}},
        {"damper before its jack", AnalogRecord(Keyboard::kDamperChannel, 904), {}},
        {"damper plugged and pressed",
         join({JackRecord(AudioEvent::TYPE_DAMPER_PEDAL_DETECT, true),
               AnalogRecord(Keyboard::kDamperChannel, 128), AnalogRecord(Keyboard::kDamperChannel, 904)}),
         {{0xB0, 64, 0}, {0xB0, 64, 127}}},
        {"damper unplugged", JackRecord(AudioEvent::TYPE_DAMPER_PEDAL_DETECT, false), {{0xB0, 64, 0}}},
        {"bend lever",
         join({AnalogRecord(Keyboard::kBendLeverChannel, 1023),
               AnalogRecord(Keyboard::kBendLeverChannel, 511)}),
         {{0xE0, 0x7F, 0x7F}, {0xE0, 0x00, 0x40}}},
        {"other analog channel", AnalogRecord(5, 700), {}},
    };
    for (const Case& c : cases)
    {
        Feed(c.records);
        EXPECT_EQ(midi.Take(), c.expected) << c.what;
    }

    // Once gone, the keyboard is off the list: the driver's events reach nobody.
    keyboard.reset();
    EXPECT_EQ(
        PanelEventManager::GetInstance()->GetEventHandler(nullptr, PanelEventManager::kCallbackImmediate),
        nullptr);
    // The same record gave a note in the first case, so silence here comes from the missing
    // keyboard and not from the input.
    Feed(KeyRecord(true, 0x90, key, interval));
    EXPECT_TRUE(midi.Take().empty());
}
} // namespace
} // namespace Quorvane::M27350
