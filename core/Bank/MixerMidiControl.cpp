#include "Bank/MixerMidiControl.h"
#include "Parameter/ParameterBase.h"

namespace Quorvane
{
namespace
{
const ParameterDescriptor* Bool()
{
    return &BoolParameterDescriptor::NonModulatableInstance;
}

} // namespace

MixerMidiControl::MixerMidiControl(const char* name, bool withCc10, bool defaultOn)
    : StorableServerObject(name), mDefaultOn(defaultOn)
{
    const ParameterValue initial(defaultOn ? 1 : 0);
    RegisterParameter(mEnableCc7, "Enable CC#7", Bool(), initial, Enabled);
    if (withCc10)
        RegisterParameter(mEnableCc10, "Enable CC#10", Bool(), initial, Enabled);
    else
        mEnableCc10.InitializeValue("Enable CC10 (unused)", Bool(), initial, Enabled);
    RegisterParameter(mEnableCc11, "Enable CC#11", Bool(), initial, Enabled);
}

MixerMidiControl::~MixerMidiControl()
{
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void MixerMidiControl::HandleChildValueChanged(Object* child, ChangeType changeType)
{
    mChanges.fetch_add(1, std::memory_order_release);
    StorableServerObject::HandleChildValueChanged(child, changeType);
}

void MixerMidiControl::Store(TavuProtocolMessage::MixerMidiControl& message) const
{
    mEnableCc7.StoreParameter(message.mutable_enable_cc7());
    if (HasCc10())
        mEnableCc10.StoreParameter(message.mutable_enable_cc10());
    mEnableCc11.StoreParameter(message.mutable_enable_cc11());
}

void MixerMidiControl::RecallOrResetParameter(BoolParameter& parameter, bool isDefaultMessage, bool hasField,
                                              const TavuProtocolMessage::BoolParameter& field)
{
    if (isDefaultMessage || !hasField)
        SetWithoutModulations(parameter, ParameterValue(mDefaultOn ? 1 : 0));
    else
        parameter.RecallParameter(field);
}

void MixerMidiControl::Recall(const TavuProtocolMessage::MixerMidiControl& message)
{
    const bool isDefault = &message == &TavuProtocolMessage::MixerMidiControl::default_instance();
    RecallOrResetParameter(mEnableCc7, isDefault, message.has_enable_cc7(), message.enable_cc7());
    if (HasCc10())
        RecallOrResetParameter(mEnableCc10, isDefault, message.has_enable_cc10(), message.enable_cc10());
    RecallOrResetParameter(mEnableCc11, isDefault, message.has_enable_cc11(), message.enable_cc11());
}

void MixerMidiControl::ResetToDefaults()
{
    SetWithoutModulations(mEnableCc7, ParameterValue(mDefaultOn ? 1 : 0));
    if (HasCc10())
        SetWithoutModulations(mEnableCc10, ParameterValue(mDefaultOn ? 1 : 0));
    SetWithoutModulations(mEnableCc11, ParameterValue(mDefaultOn ? 1 : 0));
}
} // namespace Quorvane
