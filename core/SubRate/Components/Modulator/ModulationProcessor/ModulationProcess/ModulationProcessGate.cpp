/*
 * Implements a comparing step of the modulation chain: a control value, set against a threshold,
 * picks which of two sides supplies the output. Initialize samples the control into the voice's
 * record, and CalculateQ14 works from either that sample or a fresh reading, so with the note-on
 * switch set Initialize has to run for a voice before its first CalculateQ14. The gate object
 * holds only settings; what belongs to one voice stays in the record. Store and Recall carry the
 * settings to and from the protocol message through the ModulationProcessStorage helpers.
 */
#include "SubRate/Components/Modulator/ModulationProcessor/ModulationProcess/ModulationProcessGate.h"

#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "SubRate/Components/Modulator/ModulationProcessor/ModulationProcess/ModulationProcesses.h"
#include "SubRate/Modulation/ModulationContext.h"
#include "SubRate/Modulation/ModulationMatrix.h"

namespace Quorvane
{
namespace
{
const ParameterDescriptor* GatePercentDescriptor()
{
    return &PercentHundredthsParameterDescriptor::SignedNonModulatableInstance;
}

// A gate may be built without an owner. The null context is then handed to the selectors, and the
// constructor skips the matrix.
ModulationContext* GateContextOf(ServerObject* owner)
{
    return owner != nullptr ? owner->GetModulationContext() : nullptr;
}

// Takes the stored form of a mode, which the callers cast to a message enumerator, and falls back
// to 0 when that form is not an integer.
int StoredEnumeratorOf(const Object& parameter)
{
    const ParameterValue stored = parameter.GetValueForStorage();
    return stored.GetType() == ParameterValue::TypeInt32 ? stored.GetInt32() : 0;
}
} // namespace

// --- descriptors -----------------------------------------------------------------------

constinit const GateControlSourceModeParameterDescriptor::StorageConverter
    GateControlSourceModeParameterDescriptor::sStorageConverter{{
        {"Control Source", TavuProtocolMessage::ModulationProcessGate::CONTROL_SOURCE},
        {"Process Input", TavuProtocolMessage::ModulationProcessGate::PROCESS_INPUT},
    }};
// The constructor reads its names from the table, so the table is constinit: it is complete before
// any dynamic initialization starts.
const GateControlSourceModeParameterDescriptor GateControlSourceModeParameterDescriptor::Instance;

GateControlSourceModeParameterDescriptor::GateControlSourceModeParameterDescriptor()
    : FixedStringListParameterDescriptor("Modulation Process Gate Control Source Mode",
                                         sStorageConverter.GetNames(), 2, &sStorageConverter)
{
}

// A value of another type shows as the first name instead of reaching the base conversion.
std::string GateControlSourceModeParameterDescriptor::ConvertValueToText(const ParameterValue& value) const
{
    if (value.GetType() != ParameterValue::TypeInt32)
        return sStorageConverter.GetNames()[0];
    return FixedStringListParameterDescriptor::ConvertValueToText(value);
}

constinit const GateOutputModeParameterDescriptor::StorageConverter
    GateOutputModeParameterDescriptor::sStorageConverter{{
        {"Fixed Value", TavuProtocolMessage::ModulationProcessGate::Threshold::FIXED_VALUE},
        {"Source Value", TavuProtocolMessage::ModulationProcessGate::Threshold::SOURCE_VALUE},
        {"Process Input Value", TavuProtocolMessage::ModulationProcessGate::Threshold::PROCESS_INPUT_VALUE},
    }};
const GateOutputModeParameterDescriptor GateOutputModeParameterDescriptor::Instance;

// The count has to agree with the rows of the table above and with the values of OutputMode.
GateOutputModeParameterDescriptor::GateOutputModeParameterDescriptor()
    : FixedStringListParameterDescriptor("Modulation Process Gate Output Mode", sStorageConverter.GetNames(),
                                         3, &sStorageConverter)
{
}

std::string GateOutputModeParameterDescriptor::ConvertValueToText(const ParameterValue& value) const
{
    if (value.GetType() != ParameterValue::TypeInt32)
        return sStorageConverter.GetNames()[0];
    return FixedStringListParameterDescriptor::ConvertValueToText(value);
}

// --- the gate --------------------------------------------------------------------------

ModulationProcessGate::GateThreshold::GateThreshold(const char* sourceName, ModulationContext* context)
    : source(sourceName, context, -1)
{
}

// Both sides start as a fixed value of 0, so a new gate outputs 0 whatever its control does, until
// a side is changed.
ModulationProcessGate::ModulationProcessGate(ServerObject* owner, const char* name)
    : StorableServerObject(name), mControlSource("Control Source", GateContextOf(owner), -1),
      mBelow("Below Threshold Source", GateContextOf(owner)),
      mAbove("Above Threshold Source", GateContextOf(owner))
{
    AddChildObject(&mControlSource);
    RegisterParameter(mControlAtNoteOnOnly, "Control at Note-On Only",
                      &BoolParameterDescriptor::NonModulatableInstance, ParameterValue(0), Enabled);
    RegisterParameter(mControlSourceMode, "Control Source Mode",
                      &GateControlSourceModeParameterDescriptor::Instance, ParameterValue(ControlSource),
                      Enabled);
    RegisterParameter(mThreshold, "Threshold", GatePercentDescriptor(), ParameterValue(0), Enabled);
    RegisterParameter(mBelow.mode, "Below Threshold Mode", &GateOutputModeParameterDescriptor::Instance,
                      ParameterValue(FixedValue), Enabled);
    AddChildObject(&mBelow.source);
    RegisterParameter(mBelow.fixedValue, "Below Threshold Fixed Value", GatePercentDescriptor(),
                      ParameterValue(0), Enabled);
    RegisterParameter(mAbove.mode, "Above Threshold Mode", &GateOutputModeParameterDescriptor::Instance,
                      ParameterValue(FixedValue), Enabled);
    AddChildObject(&mAbove.source);
    RegisterParameter(mAbove.fixedValue, "Above Threshold Fixed Value", GatePercentDescriptor(),
                      ParameterValue(0), Enabled);
    // Without a context there is no matrix to register with, and the selectors stay unregistered.
    if (ModulationContext* context = GateContextOf(owner))
    {
        ModulationMatrix& matrix = context->GetModulationMatrix();
        matrix.RegisterSourceSelector(&mControlSource, context);
        matrix.RegisterSourceSelector(&mBelow.source, context);
        matrix.RegisterSourceSelector(&mAbove.source, context);
    }
}

ModulationProcessGate::~ModulationProcessGate()
{
    // The body runs before the members are destroyed, so the child list is emptied while the
    // selectors in it still exist.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

// In Process Input mode the selector is not consulted, so its setting has no effect. Otherwise the
// source is read with the caller's data; the selector must have a current source, as the pointer
// is used directly.
int ModulationProcessGate::GetControlSourceValueQ14(int inputQ14, const ModulationSourceData* data) const
{
    if (mControlSourceMode.GetInt() == ProcessInput)
        return inputQ14;
    return mControlSource.GetCurrentSource()->GetValueQ14(data);
}

// Samples the control whether or not the note-on switch is set. If the switch is turned on in
// mid-note, CalculateQ14 then finds the value from the start of the note in the record.
void ModulationProcessGate::Initialize(int inputQ14, const ModulationSourceData* data,
                                       ModulationProcessBaseSubRateParams& record) const
{
    record.SetInt32(GetControlSourceValueQ14(inputQ14, data));
}

// Source and input values are already Q14 and pass unchanged. Only the fixed value is converted,
// from hundredths of a percent: -5000 gives -8192.
int ModulationProcessGate::OutputOf(const GateThreshold& side, int inputQ14,
                                    const ModulationSourceData* data) const
{
    switch (side.mode.GetInt())
    {
    case SourceValue:
        return side.source.GetCurrentSource()->GetValueQ14(data);
    case ProcessInputValue:
        return inputQ14;
    // Fixed Value lands here, and so does a mode number that has no case of its own.
    default:
        return ModulationProcessMath::PercentHundredthsToQ14(side.fixedValue.GetInt());
    }
}

// A threshold of 5000 becomes 8192, so a control of 8191 takes the side below and 8192 the side
// above. The previous choice is not remembered, so a control moving around the threshold can
// change sides from one call to the next.
int ModulationProcessGate::CalculateQ14(int inputQ14, const ModulationSourceData* data,
                                        ModulationProcessBaseSubRateParams& record) const
{
    // The switch freezes only the control. The threshold and the output of the chosen side are
    // still read on each call.
    const int control =
        mControlAtNoteOnOnly.GetInt() != 0 ? record.GetInt32() : GetControlSourceValueQ14(inputQ14, data);
    const int threshold = ModulationProcessMath::PercentHundredthsToQ14(mThreshold.GetInt());
    return OutputOf(control < threshold ? mBelow : mAbove, inputQ14, data);
}

// The source and the fixed value are written even when the mode uses neither, so a side switched
// to another mode later still finds its earlier settings after a recall.
void ModulationProcessGate::StoreSide(const GateThreshold& side,
                                      TavuProtocolMessage::ModulationProcessGate::Threshold* message)
{
    message->set_mode(static_cast<TavuProtocolMessage::ModulationProcessGate::Threshold::Mode>(
        StoredEnumeratorOf(side.mode)));
    ModulationProcessStorage::StoreSource(side.source, message->mutable_source());
    message->set_value_signed_percent(ModulationProcessStorage::StoredFloat(side.fixedValue));
}

void ModulationProcessGate::RecallSide(GateThreshold& side,
                                       const TavuProtocolMessage::ModulationProcessGate::Threshold& message)
{
    side.mode.SetValueFromStorage(ParameterValue(static_cast<int32_t>(message.mode())), false);
    ModulationProcessStorage::RecallSource(side.source, message.source());
    ModulationProcessStorage::RecallFloat(side.fixedValue, message.value_signed_percent());
}

void ModulationProcessGate::Store(TavuProtocolMessage::ModulationProcessGate& message) const
{
    ModulationProcessStorage::StoreSource(mControlSource, message.mutable_control_source());
    message.set_control_at_note_on_only(mControlAtNoteOnOnly.GetInt() != 0);
    message.set_control_threshold_signed_percent(ModulationProcessStorage::StoredFloat(mThreshold));
    StoreSide(mBelow, message.mutable_below_threshold());
    StoreSide(mAbove, message.mutable_above_threshold());
    message.set_control_source_mode(
        static_cast<TavuProtocolMessage::ModulationProcessGate::ControlSourceMode>(
            StoredEnumeratorOf(mControlSourceMode)));
}

// A sub-message that is not present reads as protobuf's default instance, so its settings are
// still assigned rather than left as they were.
void ModulationProcessGate::Recall(const TavuProtocolMessage::ModulationProcessGate& message)
{
    ModulationProcessStorage::RecallSource(mControlSource, message.control_source());
    // The message holds a bool; it is set as 1 or 0 to suit the comparisons with 0 in Store and
    // CalculateQ14.
    mControlAtNoteOnOnly.SetValue(ParameterValue(message.control_at_note_on_only() ? 1 : 0),
                                  ChangeTypeInternal, false);
    ModulationProcessStorage::RecallFloat(mThreshold, message.control_threshold_signed_percent());
    mControlSourceMode.SetValueFromStorage(
        ParameterValue(static_cast<int32_t>(message.control_source_mode())), false);
    RecallSide(mBelow, message.below_threshold());
    RecallSide(mAbove, message.above_threshold());
}
} // namespace Quorvane
