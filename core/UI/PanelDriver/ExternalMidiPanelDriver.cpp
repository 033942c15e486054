/*
 * Turns control changes and notes arriving from a MIDI input into panel events. HandleMidiMessage
 * looks the controller number up in mControllers and hands the message to the assignment found
 * there, which turns the 7-bit value into a switch, analog or encoder notification; notes go
 * straight to NotifyKeyboardEvent. Assignments enter themselves in that map on construction, move
 * when their CC number changes and leave it on Detach. The map is used under the element mutex,
 * which is recursive because these paths nest. Store and Recall carry the input device and the
 * assignment list to and from the protocol message.
 */
#include "UI/PanelDriver/ExternalMidiPanelDriver.h"

#include "MIDI/MidiDeviceManager.h"
#include "MIDI/MidiMessage.h"
#include "UI/PanelDriver/PanelModel.h"
#include "Util/PanelInjectionGate.h"

#include <algorithm>

namespace Quorvane
{
namespace
{
using AssignmentMessage = TavuProtocolMessage::MidiToPanelAssignment_Assignment;

// One function-local static serves all assignments. The range 0 to 127 matches the 7-bit data byte
// that HandleMidiMessage uses as its lookup key.
const ParameterDescriptor* CCNumberDescriptor()
{
    static const IntegerParameterDescriptor descriptor("CC Number", 0, 127, false);
    return &descriptor;
}

const ParameterDescriptor* ItemIdDescriptor()
{
    static const IntegerParameterDescriptor descriptor("Item ID", 0, 255, false);
    return &descriptor;
}

// Value 0 steps down and 1 steps up; the labels say so.
const ParameterDescriptor* EncoderDirectionDescriptor()
{
    static const char* const kNames[] = {"-", "+"};
    static const FixedStringListParameterDescriptor descriptor("Encoder Direction", kNames, 2);
    return &descriptor;
}

// The position of each label is the numeric value of the matching AssignmentType, so index 2 must
// stay the text for kRelativeCCToEncoder. Adding a type means extending this list, its count, the
// enum and kNumAssignmentTypes together.
const ParameterDescriptor* AssignmentTypeDescriptor()
{
    static const char* const kNames[] = {"CC to Switch", "CC to Analog Value", "Relative CC to Encoder",
                                         "CC to Encoder (unidirectional)"};
    static const FixedStringListParameterDescriptor descriptor("MIDI to Panel Assignment Type", kNames, 4);
    return &descriptor;
}

// Runs in the constructor's initializer list, before mInput exists. The result is null when no
// type was given and there is no device manager.
MidiDeviceType* PanelInputDeviceType(MidiDeviceType* type)
{
    if (type != nullptr)
        return type;
    MidiDeviceManager* manager = MidiDeviceManager::GetInstance();
    return manager != nullptr ? manager->GetDefaultDeviceType() : nullptr;
}

// The result is in 0 to 127 because the top bit is masked off. A message shorter than three bytes
// has no value byte and reads as 0, which the switch takes as off and the encoders ignore.
int ControllerValueOf(const MidiMessage& message)
{
    return message.GetRawDataSize() >= 3 ? (message.GetRawData()[2] & 0x7F) : 0;
}
} // namespace

// --- assignments ----------------------------------------------------------------

ExternalMidiPanelDriver::Assignment::Assignment(ExternalMidiPanelDriver* driver)
    : StorableServerObject(""), mDriver(driver)
{
    RegisterParameter(mCCNumber, "CC Number", CCNumberDescriptor(), ParameterValue(0), Enabled);
    RegisterParameter(mPanelItemID, "Panel Item ID", ItemIdDescriptor(), ParameterValue(0), Enabled);
    // Key 0 equals the default just given to mCCNumber. The two must agree, because later
    // unregistering looks the pair up by the parameter's current value.
    if (mDriver != nullptr)
        mDriver->RegisterAssignment(0, this);
}

// By now a concrete destructor has normally detached already, and mDetached turns this second call
// into a no-op.
ExternalMidiPanelDriver::Assignment::~Assignment()
{
    Detach();
}

void ExternalMidiPanelDriver::Assignment::Detach()
{
    if (mDetached || mDriver == nullptr)
        return;
    // Set before unregistering, so that a later change of the CC number cannot put the dying
    // object back into the map.
    mDetached = true;
    mDriver->UnregisterAssignment(mCCNumber.GetInt(), this);
}

// Runs before the new value is stored, so mCCNumber still holds the key the assignment is filed
// under. Going from 7 to 74 removes the pair (7, this) and adds (74, this). Run after the change,
// it would search under 74 and leave a stale entry at 7.
void ExternalMidiPanelDriver::Assignment::HandleChildValueAboutToChange(Object* child,
                                                                        ParameterValue& newValue)
{
    if (child != &mCCNumber || mDriver == nullptr || mDetached)
        return;
    // A value of another type than Int32 files the assignment under controller 0.
    const int next = newValue.GetType() == ParameterValue::TypeInt32 ? newValue.GetInt32() : 0;
    // Held over both steps so that no message is dispatched between them, when the assignment is
    // in the map under neither number. Both calls lock the same mutex again, which works because
    // it is recursive.
    std::lock_guard<std::recursive_mutex> lock(mDriver->GetElementMutex());
    mDriver->UnregisterAssignment(mCCNumber.GetInt(), this);
    mDriver->RegisterAssignment(next, this);
}

void ExternalMidiPanelDriver::Assignment::Store(AssignmentMessage& message) const
{
    mCCNumber.StoreParameter(message.mutable_cc_number());
    mPanelItemID.StoreParameter(message.mutable_panel_item_id());
    StoreAdditionalParameters(message);
}

void ExternalMidiPanelDriver::Assignment::Recall(const AssignmentMessage& message)
{
    mCCNumber.RecallParameter(message.cc_number());
    mPanelItemID.RecallParameter(message.panel_item_id());
    RecallAdditionalParameters(message);
}

ExternalMidiPanelDriver::CCToSwitchAssignment::CCToSwitchAssignment(ExternalMidiPanelDriver* driver)
    : Assignment(driver), Switch(driver)
{
    if (driver != nullptr)
        driver->AddSwitch(this);
}

ExternalMidiPanelDriver::CCToSwitchAssignment::~CCToSwitchAssignment()
{
    Detach();
}

// The switch is on for values 1 to 127 and off for 0, so there is no threshold in the middle of
// the range.
void ExternalMidiPanelDriver::CCToSwitchAssignment::HandleMidiMessage(const MidiMessage& message)
{
    NotifySwitchOnOff(ControllerValueOf(message) != 0);
}

ExternalMidiPanelDriver::CCToAnalogValueAssignment::CCToAnalogValueAssignment(ExternalMidiPanelDriver* driver)
    : Assignment(driver), AnalogValue(driver)
{
    if (driver != nullptr)
        driver->AddAnalogValue(this);
}

ExternalMidiPanelDriver::CCToAnalogValueAssignment::~CCToAnalogValueAssignment()
{
    Detach();
}

// Scales 0 to 127 linearly onto the channel's range, rounding down for a rising range from 0. With
// the fallback 0 to 1023, value 127 gives 1023 and value 64 gives 64 * 1023 / 127 = 515.
void ExternalMidiPanelDriver::CCToAnalogValueAssignment::HandleMidiMessage(const MidiMessage& message)
{
    const int channel = GetAnalogValueChannel();
    const PanelModel* model = PanelModel::GetInstance();
    const int64_t min = model != nullptr ? model->GetMinAnalogValue(channel) : 0;
    const int64_t max = model != nullptr ? model->GetMaxAnalogValue(channel) : 1023;
    // Multiplying before dividing keeps the precision, and the 64-bit limits keep the product from
    // overflowing an int. The value is stored first, then announced.
    SetStoredAnalogValue(static_cast<int>(min + (ControllerValueOf(message) * (max - min)) / 127));
    NotifyAnalogValue();
}

// Only the direction is taken from the value: 1 to 64 is one step up, 65 to 127 one step down, and
// 0 does nothing. A value of 3 therefore still moves the encoder by a single step.
void ExternalMidiPanelDriver::RelativeCCToEncoderAssignment::HandleMidiMessage(const MidiMessage& message)
{
    const int value = ControllerValueOf(message);
    if (value != 0)
        mDriver->NotifyEncoderValue(GetEncoderID(), value <= 64 ? 1 : -1);
}

ExternalMidiPanelDriver::CCToEncoderUnidirectionalAssignment::CCToEncoderUnidirectionalAssignment(
    ExternalMidiPanelDriver* driver)
    : Assignment(driver)
{
    RegisterParameter(mDirection, "Direction", EncoderDirectionDescriptor(), ParameterValue(0), Enabled);
}

void ExternalMidiPanelDriver::CCToEncoderUnidirectionalAssignment::HandleMidiMessage(
    const MidiMessage& message)
{
    // Zero is skipped, so a button that sends 127 on press and 0 on release makes one step, not
    // two.
    if (ControllerValueOf(message) != 0)
        mDriver->NotifyEncoderValue(GetEncoderID(), mDirection.GetInt() == 0 ? -1 : 1);
}

void ExternalMidiPanelDriver::CCToEncoderUnidirectionalAssignment::StoreAdditionalParameters(
    AssignmentMessage& message) const
{
    mDirection.StoreParameter(message.add_additional_int_parameter());
}

void ExternalMidiPanelDriver::CCToEncoderUnidirectionalAssignment::RecallAdditionalParameters(
    const AssignmentMessage& message)
{
    // A message without the extra parameter leaves the direction as it is. The index 0 matches the
    // single entry that StoreAdditionalParameters adds.
    if (message.additional_int_parameter_size() > 0)
        mDirection.RecallParameter(message.additional_int_parameter(0));
}

ExternalMidiPanelDriver::DynamicAssignment::DynamicAssignment(const char* name,
                                                              ExternalMidiPanelDriver* driver)
    : StorableServerObject(name), mDriver(driver)
{
    InitializeType(AssignmentTypeDescriptor(), ParameterValue(static_cast<int>(kCCToSwitch)));
}

ExternalMidiPanelDriver::Assignment*
ExternalMidiPanelDriver::DynamicAssignment::CreateObjectOfType(AssignmentType type)
{
    switch (type)
    {
    case kCCToSwitch:
        return new CCToSwitchAssignment(mDriver);
    case kCCToAnalogValue:
        return new CCToAnalogValueAssignment(mDriver);
    case kRelativeCCToEncoder:
        return new RelativeCCToEncoderAssignment(mDriver);
    case kCCToEncoderUnidirectional:
        return new CCToEncoderUnidirectionalAssignment(mDriver);
    }
    // Reached only by a value outside the enumerators; Store and Recall cope with a slot that
    // holds no object.
    return nullptr;
}

void ExternalMidiPanelDriver::DynamicAssignment::Store(AssignmentMessage& message) const
{
    const int type = static_cast<int>(GetType());
    if (type >= 0 && type < kNumAssignmentTypes)
        message.set_type(static_cast<TavuProtocolMessage::MidiToPanelAssignment_AssignmentType>(type));
    if (Assignment* held = GetObject())
        held->Store(message);
}

// The type is set first so that the values are recalled into an object of the stored kind,
// including its additional parameters. A type number outside 0 to 3 keeps the current kind, and
// the CC number and item ID are still recalled into it.
void ExternalMidiPanelDriver::DynamicAssignment::Recall(const AssignmentMessage& message)
{
    const int type = static_cast<int>(message.type());
    if (type >= 0 && type < kNumAssignmentTypes)
        SetType(static_cast<AssignmentType>(type));
    if (Assignment* held = GetObject())
        held->Recall(message);
}

ExternalMidiPanelDriver::AssignmentList::AssignmentList(ExternalMidiPanelDriver* driver)
    : DynamicSizeObjectGroup("Assignments"), mDriver(driver)
{
}

ExternalMidiPanelDriver::AssignmentList::~AssignmentList()
{
    DeleteAllChildObjects();
}

Object* ExternalMidiPanelDriver::AssignmentList::ConstructChildObject(int index)
{
    return new DynamicAssignment(LiteralNumberStrings::Get(index), mDriver);
}

// --- the driver -----------------------------------------------------------------

ExternalMidiPanelDriver::ExternalMidiPanelDriver(MidiDeviceType* type)
    : StorableServerObject("MIDI -> Panel"), mInput("MIDI Input Device", PanelInputDeviceType(type)),
      mAssignments(this)
{
    RegisterParameter(mInput);
    AddChildObject(&mAssignments);
    // Comes last, once the selector and the list are set up, as messages may arrive from here on.
    mInput.AddListener(this);
}

// Listening stops first, then the assignments are deleted while mControllers still exists, since
// each one unregisters from it as it goes. Left to member destruction, the map would be gone
// before the list.
ExternalMidiPanelDriver::~ExternalMidiPanelDriver()
{
    mInput.RemoveListener(this);
    {
        std::lock_guard<std::recursive_mutex> lock(GetElementMutex());
        mAssignments.DeleteChildObjects(0, mAssignments.GetNumChildObjects(), ChangeTypeInternal);
        mControllers.clear();
    }
}

// Takes no lock, so the caller must hold the element mutex. It compares pointers because several
// assignments may share a number, and erasing by number alone would drop them all.
ExternalMidiPanelDriver::ControllerMap::iterator ExternalMidiPanelDriver::FindPair(int ccNumber,
                                                                                   Assignment* assignment)
{
    auto [first, last] = mControllers.equal_range(ccNumber);
    for (auto it = first; it != last; ++it)
        if (it->second == assignment)
            return it;
    return mControllers.end();
}

void ExternalMidiPanelDriver::RegisterAssignment(int ccNumber, Assignment* assignment)
{
    std::lock_guard<std::recursive_mutex> lock(GetElementMutex());
    // Registering the same pair twice keeps one entry, so one unregister is enough to remove it.
    if (FindPair(ccNumber, assignment) == mControllers.end())
        mControllers.emplace(ccNumber, assignment);
}

void ExternalMidiPanelDriver::UnregisterAssignment(int ccNumber, Assignment* assignment)
{
    std::lock_guard<std::recursive_mutex> lock(GetElementMutex());
    const auto it = FindPair(ccNumber, assignment);
    if (it != mControllers.end())
        mControllers.erase(it);
}

void ExternalMidiPanelDriver::HandleMidiMessage(MidiInputDevice*, const MidiMessage& message)
{
    // SysEx, real-time and cut-off messages carry nothing for the panel.
    if (message.GetRawDataSize() < 3 || !PanelInjectionGate::IsOpen())
        return;
    const uint8_t* bytes = message.GetRawData();
    // The low four bits are the MIDI channel, and dropping them makes the driver respond on all
    // sixteen: 0xB0 and 0xB3 both count as a control change.
    const int status = bytes[0] & 0xF0;
    const int d1 = bytes[1] & 0x7F;
    const int d2 = bytes[2] & 0x7F;
    // Held through the dispatch, so an assignment that another thread is destroying waits in
    // Detach until its handler has returned.
    std::lock_guard<std::recursive_mutex> lock(GetElementMutex());
    if (status == 0xB0)
    {
        // The earliest assignment of the controller takes it alone.
        const auto it = mControllers.find(d1);
        if (it != mControllers.end())
            it->second->HandleMidiMessage(message);
    }
    else if (status == 0x90)
    {
        // In MIDI a note-on with velocity 0 means note-off. It carries no release velocity, so the
        // neutral 64 is passed: 0x90 60 0 becomes key 60, velocity 64, released.
        NotifyKeyboardEvent(d1, d2 != 0 ? d2 : 64, d2 != 0);
    }
    else if (status == 0x80)
    {
        NotifyKeyboardEvent(d1, d2, false);
    }
}

void ExternalMidiPanelDriver::Store(TavuProtocolMessage::MidiToPanelAssignment& message) const
{
    TavuProtocolMessage::StringParameter* device = message.mutable_input_device();
    static_cast<const ParameterBase&>(mInput).StoreParameter(device);
    // An absent device is kept by name, so that it is selected again once plugged in.
    if (mInput.GetInt() < 0)
        device->set_value(mInput.GetSelectedName());
    mAssignments.Store(message.mutable_assignment());
}

void ExternalMidiPanelDriver::Recall(const TavuProtocolMessage::MidiToPanelAssignment& message)
{
    // Works on a copy, because the message is const and an overlong name has to be cut before the
    // selector sees it.
    TavuProtocolMessage::StringParameter device = message.input_device();
    if (device.value().size() > kMaxDeviceNameLength)
        device.mutable_value()->resize(kMaxDeviceNameLength);
    mInput.RecallParameter(device);
    mInput.RememberSelectedName(device.value());
    mAssignments.Recall(message.assignment());
}
} // namespace Quorvane
