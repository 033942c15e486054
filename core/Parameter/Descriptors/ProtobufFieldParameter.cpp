#include "Parameter/Descriptors/ProtobufFieldParameter.h"

namespace Quorvane
{

ProtobufFieldParameter::ProtobufFieldParameter(google::protobuf::Message* message,
                                               const google::protobuf::FieldDescriptor* field)
    : ParameterBaseWithValue<ParameterValue>(""), mMessage(message),
      mDescriptor(ProtobufFieldParameterDescriptor::Create(field))
{
    if (mDescriptor)
    {
        InitializeValue(field->name().c_str(), mDescriptor.get(), mDescriptor->ReadFromMessage(message),
                        Enabled);
    }
    else
    {
        // Unsupported kinds keep the dummy descriptor and never touch the message.
        InitializeValue(field != nullptr ? field->name().c_str() : "",
                        &IntParameterDescriptor::sDummyInstance, ParameterValue(), Enabled);
    }
    AddListener(this);
}

ProtobufFieldParameter::~ProtobufFieldParameter()
{
    RemoveListener(this);
    // The owned descriptor goes with the parameter; nothing may reach it after this.
    SetParameterDescriptor(&IntParameterDescriptor::sDummyInstance);
}

void ProtobufFieldParameter::ObjectValueChanged(Object*)
{
    if (mMessage != nullptr && mDescriptor)
    {
        mDescriptor->WriteToMessage(mMessage, GetNativeValue());
    }
}

} // namespace Quorvane
