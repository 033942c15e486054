#include "Bank/MixerMidiControl.h"

namespace Quorvane
{
namespace
{
const ParameterDescriptor* Bool()
{
    return &BoolParameterDescriptor::NonModulatableInstance;
}

void ResetParameter(ParameterBase& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
    parameter.DeleteChildObjects(0, parameter.GetNumChildObjects(), Object::ChangeTypeInternal);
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
        ResetParameter(parameter, mDefaultOn ? 1 : 0);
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
    ResetParameter(mEnableCc7, mDefaultOn ? 1 : 0);
    if (HasCc10())
        ResetParameter(mEnableCc10, mDefaultOn ? 1 : 0);
    ResetParameter(mEnableCc11, mDefaultOn ? 1 : 0);
}
} // namespace Quorvane
