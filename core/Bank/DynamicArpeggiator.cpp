/*
 * Holds an arpeggiator slot that exists only for the Standard type, and forwards activation,
 * ticks, panic and MIDI to it. Initialize sets up the type parameter, starting at Off. The
 * activated flag lives here and not only in the slot, so that a slot made later starts in the
 * right state. Without a slot the forwarding calls do nothing.
 */
#include "Bank/DynamicArpeggiator.h"

namespace Quorvane
{
// Each row ties a type to its display name and to the message's oneof case, which Recall uses to
// find the type again.
constinit const ParameterDescriptorArpeggiatorType::StorageConverter
    ParameterDescriptorArpeggiatorType::sStorageConverter{{
        {ArpeggiatorTypeOff, "Off", TavuProtocolMessage::DynamicArpeggiator::ARPEGGIATOR_TYPE_NOT_SET},
        {ArpeggiatorTypeStandard, "Standard", TavuProtocolMessage::DynamicArpeggiator::kArpeggiatorStandard},
    }};

// The 2 is the number of rows in the table above, so a new type has to change both.
ParameterDescriptorArpeggiatorType::ParameterDescriptorArpeggiatorType()
    : FixedStringListParameterDescriptor("Arpeggiator Type", sStorageConverter.GetNames(), 2,
                                         &sStorageConverter)
{
}

constinit const SharedInstance<ParameterDescriptorArpeggiatorType> sParamDescArpeggiatorType{
    []() -> ParameterDescriptorArpeggiatorType*
    {
        static ParameterDescriptorArpeggiatorType instance;
        return &instance;
    }};

DynamicArpeggiator::DynamicArpeggiator(InstrumentTrack* track, const char* name)
    : StorableServerObject(name), mTrack(track)
{
}

void DynamicArpeggiator::Initialize()
{
    InitializeType(&sParamDescArpeggiatorType, ParameterValue(static_cast<int>(ArpeggiatorTypeOff)));
}

ArpeggiatorSlot* DynamicArpeggiator::CreateObjectOfType(DynamicArpeggiatorType type)
{
    // Off has no object, which is why the methods below test GetSlot for null.
    return type == ArpeggiatorTypeStandard ? new ArpeggiatorSlot(mTrack, mActivated) : nullptr;
}

void DynamicArpeggiator::AboutToDeleteOldObject(ArpeggiatorSlot* old)
{
    // Its sounding notes end before it goes.
    old->Deactivate();
}

void DynamicArpeggiator::Activate()
{
    // Set even without a slot: CreateObjectOfType passes the flag to the next one.
    mActivated = true;
    if (ArpeggiatorSlot* slot = GetSlot())
        slot->Activate();
}

void DynamicArpeggiator::Deactivate()
{
    mActivated = false;
    if (ArpeggiatorSlot* slot = GetSlot())
        slot->Deactivate();
}

void DynamicArpeggiator::ProcessSubRate()
{
    if (ArpeggiatorSlot* slot = GetSlot())
        slot->ProcessSubRate();
}

void DynamicArpeggiator::Panic()
{
    if (ArpeggiatorSlot* slot = GetSlot())
        slot->Panic();
}

void DynamicArpeggiator::HandleChannelValuesFilterChange()
{
    if (ArpeggiatorSlot* slot = GetSlot())
        slot->HandleChannelValuesFilterChange();
}

bool DynamicArpeggiator::HandleMidiMessage(const MidiInputDevice* device, const MidiMessage& message)
{
    ArpeggiatorSlot* slot = GetSlot();
    // Without a slot the answer is true, so true does not mean that an arpeggiator took the
    // message.
    return slot == nullptr || slot->HandleMidiMessage(device, message);
}

bool DynamicArpeggiator::IsRunning() const
{
    const ArpeggiatorSlot* slot = GetSlot();
    return slot != nullptr && slot->GetEngine().IsRunning();
}

bool DynamicArpeggiator::AreAllKeysAndPedalsReleased() const
{
    const ArpeggiatorSlot* slot = GetSlot();
    // False without a slot as well, so false alone does not prove that a key is held.
    return slot != nullptr && slot->AreAllKeysAndPedalsReleased();
}

void DynamicArpeggiator::Store(TavuProtocolMessage::DynamicArpeggiator& message) const
{
    // For Off nothing is written. In a fresh message the oneof then stays unset, which the table
    // maps back to Off.
    if (GetType() == ArpeggiatorTypeStandard && GetSlot() != nullptr)
        GetSlot()->Store(*message.mutable_arpeggiator_standard());
}

void DynamicArpeggiator::Recall(const TavuProtocolMessage::DynamicArpeggiator& message)
{
    // The type comes first, because setting it decides whether there is a slot to recall into.
    const int type = ParameterDescriptorArpeggiatorType::sStorageConverter.FromStored(
        static_cast<std::int32_t>(message.arpeggiator_type_case()));
    ParameterValue value(type);
    // Straight to the value: a recall runs under the sub-rate blocker and
    // must not queue the change behind it.
    if (value != GetTypeParameter().GetValue())
        GetTypeParameter().SetValueInternal(value, ChangeTypeInternal);
    if (GetType() != ArpeggiatorTypeStandard || GetSlot() == nullptr)
        return;
    // If the message holds no Standard settings, the slot recalls the default ones and does not
    // keep its old state.
    GetSlot()->Recall(message.arpeggiator_type_case() ==
                              TavuProtocolMessage::DynamicArpeggiator::kArpeggiatorStandard
                          ? message.arpeggiator_standard()
                          : TavuProtocolMessage::Arpeggiator::default_instance());
}
} // namespace Quorvane
