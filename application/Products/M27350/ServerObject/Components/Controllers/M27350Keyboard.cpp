/*
 * Turns panel events into MIDI: key events become note messages, while analog readings go to the
 * pedal and lever objects, whose calibrated values are published and sent as control changes or
 * pitch bend. It also writes the split settings into the key zones of the current performance's
 * tracks, and stores and recalls controller calibration. Panel events can arrive from the moment
 * the constructor adds the handler until the destructor has removed it, so the controllers are set
 * up before the first and taken apart after the second. Demo song mode silences the pedals and the
 * lever.
 */
#include "M27350Keyboard.h"

#include <algorithm>

#include "API/ObjectServer/QDMServer.h"
#include "Bank/DynamicTrack.h"
#include "Bank/Performance.h"
#include "Bank/PerformanceSelect.h"
#include "Bank/Track.h"
#include "Engine/Engine.h"
#include "MIDI/MidiMessage.h"
#include "Parameter/MidiValueParameterDescriptors.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "UI/PanelDriver/Event/PanelEvent.pb.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "application/Products/M27350/ServerObject/Sections/M27350InstrumentSection.h"

namespace Quorvane::M27350
{
namespace
{
// Each row ties the parameter's own value, its text and its protocol value together; the size in
// the type has to match the number of rows.
constexpr StringListTable<TavuProtocolMessage::M27350::OrganTrigger, Keyboard::OrganTrigger, 2>
    kOrganTriggerList{{
        {Keyboard::OrganTriggerLo, "Lo", TavuProtocolMessage::M27350::ORGAN_TRIGGER_LO},
        {Keyboard::OrganTriggerHi, "Hi", TavuProtocolMessage::M27350::ORGAN_TRIGGER_HI},
    }};

constexpr StringListTable<TavuProtocolMessage::M27350::ControlPedalTarget, Keyboard::ControlPedalTarget, 2>
    kControlPedalTargetList{{
        {Keyboard::ControlPedalTargetAuto, "Auto", TavuProtocolMessage::M27350::CONTROL_PEDAL_TARGET_AUTO},
        {Keyboard::ControlPedalTargetExpression, "Expression",
         TavuProtocolMessage::M27350::CONTROL_PEDAL_TARGET_EXPRESSION},
    }};

class OrganTriggerParameterDescriptor : public StringListParameterDescriptor<kOrganTriggerList>
{
  public:
    OrganTriggerParameterDescriptor() : StringListParameterDescriptor("Organ Trigger Position") {}
};

class ControlPedalTargetParameterDescriptor : public StringListParameterDescriptor<kControlPedalTargetList>
{
  public:
    ControlPedalTargetParameterDescriptor() : StringListParameterDescriptor("M27350 Control Pedal Target") {}
};

PanelEventManager* KeyboardPanel()
{
    return PanelEventManager::GetInstance();
}
} // namespace

// Built on the first call and kept until the program ends, so the address can be given to the
// parameters of more than one keyboard.
const ParameterDescriptor* Keyboard::GetOrganTriggerDescriptor()
{
    static const OrganTriggerParameterDescriptor descriptor;
    return &descriptor;
}

const ParameterDescriptor* Keyboard::GetControlPedalTargetDescriptor()
{
    static const ControlPedalTargetParameterDescriptor descriptor;
    return &descriptor;
}

// --- controllers ------------------------------------------------------------

void Keyboard::Pedal::SubHandleCalibratedValue(int value)
{
    // HandleAnalogValue already drops readings in demo song mode; this check also covers values
    // that come another way, as BendLever::SubSendDefaultValue does for the lever.
    if (mKeyboard.IsInDemoSongMode())
        return;
    mKeyboard.PublishControlChange(GetControllerNumber(), value);
    SendControlChange(GetControllerNumber(), value);
}

void Keyboard::PolarizedPedal::SubHandleCalibratedValue(int value)
{
    if (mKeyboard.IsInDemoSongMode())
        return;
    mKeyboard.PublishControlChange(GetControllerNumber(), value);
    SendControlChange(GetControllerNumber(), value);
}

void Keyboard::DamperPedal::SubHandleCalibratedValue(int value)
{
    if (mKeyboard.IsInDemoSongMode())
        return;
    mKeyboard.PublishControlChange(GetControllerNumber(), value);
    SendControlChange(GetControllerNumber(), value);
}

void Keyboard::RotorSpeedPedal::SubHandleCalibratedValue(int value)
{
    if (mKeyboard.IsInDemoSongMode())
        return;
    // The value is remembered even when nothing is toggled, so the pedal acts on the step from 63
    // or below to 64 or above and not while it is held. Of the values 20, 70, 100, 30 and 90, only
    // 70 and 90 toggle.
    const int previous = mPreviousValue.exchange(value);
    if (previous > 63 || value < 64)
        return;
    // The organ section's switch as it last published it: its bindings
    // change on the sub-rate thread, never read here.
    const int speed = mKeyboard.GetOrganRotarySpeedSwitch();
    if (speed == kNoOrganRotarySpeedSwitch)
        return;
    // Flips the published switch rather than a state kept in the pedal, so a speed changed
    // elsewhere is taken into account.
    const int toggled = speed == 0 ? 127 : 0;
    mKeyboard.PublishControlChange(kRotorSpeedController, toggled);
    SendControlChange(kRotorSpeedController, toggled);
}

// Runs the centre value through the normal handler, so it is published and sent like a movement of
// the lever.
void Keyboard::BendLever::SubSendDefaultValue()
{
    if (!mKeyboard.IsInDemoSongMode())
        SubHandleCalibratedValue(kBendLeverCenter);
}

void Keyboard::BendLever::SubHandleCalibratedValue(int value)
{
    if (mKeyboard.IsInDemoSongMode())
        return;
    mKeyboard.PublishPitchBend(value);
    SendBendLever(value);
}

// --- keyboard ---------------------------------------------------------------

Keyboard::Keyboard(ServerObject* root)
    : StorableServerObject("Keyboard"), MidiInputDevice(nullptr, "Keyboard"), EventHandlerBase(std::string()),
      mRoot(root)
{
    const ParameterDescriptor* boolean = &BoolParameterDescriptor::NonModulatableInstance;
    RegisterParameter(mSplit, "Split", boolean, ParameterValue(0), Enabled);
    RegisterParameter(mSplitPoint, "Split Point",
                      &MidiKeyParameterDescriptor::NonModulatableStandardRangeInstance, ParameterValue(60),
                      Enabled);
    // The part switches are children of mLowerPart, not of the keyboard, so the keyboard listens
    // to each one; their changes arrive in ObjectValueChanged.
    for (int i = 0; i < kNumLowerParts; ++i)
    {
        BoolParameter& part = mLowerPart.GetChild(i);
        part.InitializeValue(InstrumentSection::GetSectionName(i), boolean, ParameterValue(0), Enabled);
        part.AddListener(this);
    }
    AddChildObject(&mLowerPart);
    RegisterParameter(mLowerMidiChannel, "Lower MIDI Channel", &MidiChannelParameterDescriptor::Instance,
                      ParameterValue(1), Enabled);
    RegisterParameter(mOrganTrigger, "Organ Trigger", GetOrganTriggerDescriptor(),
                      ParameterValue(OrganTriggerLo), Enabled);

    mDamper.Initialize("Damper", 512, 32, kDamperController, true, true);
    mDamper.SetMinMaxValues(128, 904);
    mRotorSpeed.Initialize("Rotor Speed", 512, 16, kRotorSpeedController, true, true);
    mRotorSpeed.SetMinMaxValues(16, 1000);
    mControl.Initialize("Control", 512, 16, kControlPedalController, false, false);
    mControl.SetMinMaxValues(16, 1000);
    mControl.RegisterParameter(mControlPedalTarget, "Target", GetControlPedalTargetDescriptor(),
                               ParameterValue(ControlPedalTargetAuto), Enabled);
    mPedals.AddChildObject(&mDamper);
    mPedals.AddChildObject(&mRotorSpeed);
    mPedals.AddChildObject(&mControl);
    AddChildObject(&mPedals);
    mBendLever.Initialize("Bend Lever", 400, 10, 10);
    mBendLever.SetMinMaxValues(0, 1023);
    AddChildObject(&mBendLever);

    RegisterParameter(mIgnoreNoteOn, "Ignore Note On", boolean, ParameterValue(0), Disabled);
    BindPanelMode();

    if (PanelEventManager* panel = KeyboardPanel())
    {
        // Added once: the list keeps one entry for a repeated handler set.
        panel->AddEventHandler(this, PanelEventManager::kCallbackImmediate);
        // Asked for once the handler is in place, so that the answers reach HandleAudioEvent and
        // set each pedal's connected state.
        panel->RequestAudioEventStatus(TavuProtocolMessage::AudioEvent::TYPE_DAMPER_PEDAL_DETECT);
        panel->RequestAudioEventStatus(TavuProtocolMessage::AudioEvent::TYPE_ROTARY_SPEED_PEDAL_DETECT);
        panel->RequestAudioEventStatus(TavuProtocolMessage::AudioEvent::TYPE_ASSIGNABLE_PEDAL_DETECT);
    }
    if (Engine* engine = Engine::GetInstance())
        engine->GetInternalMidi().RegisterInputDevice(this);
}

Keyboard::~Keyboard()
{
    // Input is cut off before anything is taken apart: first the engine's MIDI, then the panel,
    // and only then listeners and children. The lookups do not create, so teardown cannot bring a
    // new engine or panel manager into being.
    if (Engine* engine = Engine::GetInstanceWithoutCreating())
        engine->GetInternalMidi().UnregisterInputDevice(this);
    // Returns once no driver delivers to the keyboard any more.
    if (PanelEventManager* panel = PanelEventManager::GetInstanceWithoutCreating())
        panel->RemoveEventHandler(this, PanelEventManager::kCallbackImmediate);
    for (int i = 0; i < kNumLowerParts; ++i)
        mLowerPart.GetChild(i).RemoveListener(this);
    RemoveChildrenFromTree();
}

// Both loops run from the last child down, so a removal does not shift those still to come.
// mPedals itself goes in the second loop, after its own children.
void Keyboard::RemoveChildrenFromTree()
{
    // Members go with the keyboard: none may stay linked in the tree.
    for (int i = mPedals.GetNumChildObjects() - 1; i >= 0; --i)
        mPedals.RemoveChildObject(i, 1, false);
    for (int i = GetNumChildObjects() - 1; i >= 0; --i)
        RemoveChildObject(i, 1, false);
}

// Caches the object so that readings need no path lookup. The constructor calls this, and
// InitializeExternalMidiMessageSender calls it again to pick up a panel mode that was not in the
// tree the first time.
void Keyboard::BindPanelMode()
{
    Object* mode = nullptr;
    if (ServerObject* root = mRoot)
        mode = root->GetMutableChildObjectByPath("Panel Mode");
    mPanelMode.store(mode, std::memory_order_release);
}

// The acquire load pairs with the release store in BindPanelMode. A missing panel mode, or a value
// that is not an Int32, counts as not being in demo song mode, so the controllers keep working.
bool Keyboard::IsInDemoSongMode() const
{
    const Object* mode = mPanelMode.load(std::memory_order_acquire);
    if (mode == nullptr)
        return false;
    const ParameterValue value = mode->GetValue();
    return value.GetType() == ParameterValue::TypeInt32 && value.GetInt32() == kDemoSongPanelMode;
}

// 0xB0 is a control change on MIDI channel 1. The masks keep the data bytes to seven bits but wrap
// instead of clamping, 128 turning into 0, so pass 0 to 127.
void Keyboard::PublishControlChange(int controller, int value)
{
    const unsigned char bytes[3] = {0xB0, static_cast<unsigned char>(controller & 0x7F),
                                    static_cast<unsigned char>(value & 0x7F)};
    PublishMessage(this, MidiMessage(bytes, 3));
}

// Splits a 14-bit value with the low seven bits first, as MIDI pitch bend requires: 8192 becomes
// the bytes 0 and 64.
void Keyboard::PublishPitchBend(int value)
{
    const unsigned char bytes[3] = {0xE0, static_cast<unsigned char>(value & 0x7F),
                                    static_cast<unsigned char>((value >> 7) & 0x7F)};
    PublishMessage(this, MidiMessage(bytes, 3));
}

// The result is false on every path, even for an event that was acted on.
bool Keyboard::HandlePanelEvent(const TavuProtocolMessage::PanelEvent& event)
{
    switch (event.panel_event_type_case())
    {
    case TavuProtocolMessage::PanelEvent::kKeyboardEvent:
        return HandleKeyboard(event.keyboard_event());
    case TavuProtocolMessage::PanelEvent::kAnalogValueEvent:
        return HandleAnalogValue(event.analog_value_event());
    case TavuProtocolMessage::PanelEvent::kAudioEvent:
        return HandleAudioEvent(event.audio_event());
    default:
        return false;
    }
}

// Keyboard id 0 becomes channel 1. mIgnoreNoteOn holds back note-ons alone, so a key already down
// when it is set still gets its note-off.
bool Keyboard::HandleKeyboard(const TavuProtocolMessage::KeyboardEvent& event)
{
    const int channel = event.keyboard_id() + 1;
    const auto velocity = static_cast<unsigned char>(std::clamp(event.velocity(), 0, 127));
    if (event.type() == TavuProtocolMessage::KeyboardEvent::TYPE_OFF)
        PublishMessage(this, MidiMessage::NoteOff(channel, event.note(), velocity));
    else if (event.type() == TavuProtocolMessage::KeyboardEvent::TYPE_ON && !mIgnoreNoteOn.GetBool())
        PublishMessage(this, MidiMessage::NoteOn(channel, event.note(), velocity));
    return false;
}

// The object for the channel calibrates the raw value, and the result comes back through its
// SubHandleCalibratedValue. In demo song mode the reading is dropped before that, so it does not
// reach the controller objects at all.
bool Keyboard::HandleAnalogValue(const TavuProtocolMessage::AnalogValueEvent& event)
{
    if (IsInDemoSongMode())
        return false;
    switch (event.channel())
    {
    case kDamperChannel:
        mDamper.HandleRawValue(event.value());
        break;
    case kControlPedalChannel:
        mControl.HandleRawValue(event.value());
        break;
    case kRotorSpeedChannel:
        mRotorSpeed.HandleRawValue(event.value());
        break;
    case kBendLeverChannel:
        mBendLever.HandleRawValue(event.value());
        break;
    default:
        break;
    }
    return false;
}

// Not tied to demo song mode, so a pedal plugged in or pulled out during a demo is still noted.
bool Keyboard::HandleAudioEvent(const TavuProtocolMessage::AudioEvent& event)
{
    switch (event.type())
    {
    case TavuProtocolMessage::AudioEvent::TYPE_DAMPER_PEDAL_DETECT:
        mDamper.SetConnected(event.value());
        break;
    case TavuProtocolMessage::AudioEvent::TYPE_ASSIGNABLE_PEDAL_DETECT:
        mControl.SetConnected(event.value());
        break;
    case TavuProtocolMessage::AudioEvent::TYPE_ROTARY_SPEED_PEDAL_DETECT:
        mRotorSpeed.SetConnected(event.value());
        break;
    default:
        break;
    }
    return false;
}

void Keyboard::RefreshKeyZones()
{
    // Without a server or a current performance nothing is written; the split parameters keep
    // their values for a later call.
    QDMServer* server = QDMServer::GetInstance();
    Performance* performance = server != nullptr ? server->GetCurrentPerformance().GetPerformance() : nullptr;
    if (performance != nullptr)
        RefreshKeyZones(*performance);
}

void Keyboard::RefreshKeyZones(Performance& performance)
{
    // Without a split each part gets the full range. With a split at 60, parts marked lower get 0
    // to 59 and the others 60 to 127. A split point of 0 counts as no split, since the lower zone
    // would end at -1.
    const int splitPoint = mSplitPoint.GetInt();
    const bool split = mSplit.GetBool() && splitPoint > 0;
    TrackList& tracks = performance.GetTracks();
    for (int i = 0; i < kNumLowerParts; ++i)
    {
        DynamicTrack* slot = tracks.GetTrack(i);
        Track* track = slot != nullptr ? slot->GetTrack() : nullptr;
        if (track == nullptr)
            return;
        int bottom = 0;
        int top = 127;
        if (split && mLowerPart.GetChild(i).GetBool())
            top = splitPoint - 1;
        else if (split)
            bottom = splitPoint;
        track->GetKeyZone().GetBottomParameter().SetValue(ParameterValue(bottom), ChangeTypeUser, false);
        track->GetKeyZone().GetTopParameter().SetValue(ParameterValue(top), ChangeTypeUser, false);
    }
}

void Keyboard::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    // Either split parameter can move the boundary, so both rewrite the zones. The organ trigger
    // is turned into a channel index here and stored atomically, so it can be read without
    // touching the parameter.
    if (child == &mSplit || child == &mSplitPoint)
        RefreshKeyZones();
    else if (child == &mOrganTrigger)
        mOrganTriggerChannelIndex.store(
            mOrganTrigger.GetInt() == OrganTriggerHi ? kHighOrganTriggerChannelIndex : 0,
            std::memory_order_release);
}

void Keyboard::ObjectValueChanged(Object* object)
{
    for (int i = 0; i < kNumLowerParts; ++i)
    {
        if (object == &mLowerPart.GetChild(i))
        {
            // One pass covers all the parts, so the search can stop at the match.
            RefreshKeyZones();
            return;
        }
    }
}

// Uses the keyboard's parent as root, so it has to run after the keyboard has been added to the
// tree.
void Keyboard::InitializeExternalMidiMessageSender()
{
    Object* root = GetParent();
    mDamper.InitializeExternalMidiMessageSender(root);
    mRotorSpeed.InitializeExternalMidiMessageSender(root);
    mControl.InitializeExternalMidiMessageSender(root);
    mBendLever.InitializeExternalMidiMessageSender(root);
    BindPanelMode();
}

void Keyboard::ResendControllerValues()
{
    mControl.ResendLastValue();
}

// The split, the split point and the lower part switches are not written here. A setting added to
// this list also needs its line in Recall.
void Keyboard::Store(Message& message) const
{
    mLowerMidiChannel.StoreParameter(message.mutable_lower_midi_channel());
    mOrganTrigger.StoreParameter(message.mutable_organ_trigger());
    mControlPedalTarget.StoreParameter(message.mutable_control_pedal_target());
    mDamper.Store(*message.mutable_damper_pedal_calibration());
    mRotorSpeed.Store(*message.mutable_rotor_speed_pedal_calibration());
    mControl.Store(*message.mutable_control_pedal_calibration());
    mBendLever.Store(*message.mutable_bend_lever_calibration());
}

void Keyboard::Recall(const Message& message)
{
    mLowerMidiChannel.RecallParameter(message.lower_midi_channel());
    mOrganTrigger.RecallParameter(message.organ_trigger());
    mControlPedalTarget.RecallParameter(message.control_pedal_target());
    // Compares addresses, not contents: recalling the default message sets the three parameters
    // above but leaves the calibrations alone. In any other message, a calibration that is absent
    // leaves the present one in place.
    if (&message != &Message::default_instance())
    {
        if (message.has_damper_pedal_calibration())
            mDamper.Recall(message.damper_pedal_calibration());
        if (message.has_rotor_speed_pedal_calibration())
            mRotorSpeed.Recall(message.rotor_speed_pedal_calibration());
        if (message.has_control_pedal_calibration())
            mControl.Recall(message.control_pedal_calibration());
        if (message.has_bend_lever_calibration())
            mBendLever.Recall(message.bend_lever_calibration());
    }
    // The outputs follow the recalled calibration from the pedals' readings.
    if (PanelEventManager* panel = KeyboardPanel())
    {
        // The readings come back as analog events through HandleAnalogValue and are calibrated
        // there, which is why this follows the recall of the calibrations.
        panel->RequestAnalogValue(kDamperChannel);
        panel->RequestAnalogValue(kRotorSpeedChannel);
    }
}
} // namespace Quorvane::M27350
