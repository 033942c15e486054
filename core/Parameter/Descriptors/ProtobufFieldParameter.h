#pragma once

#include <memory>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include "Parameter/Descriptors/ProtobufFieldParameterDescriptor.h"
#include "Parameter/ParameterBase.h"

namespace Quorvane
{

// A parameter mirroring one field of a message it does not own: every change
// of the parameter is written back into the field. Changes made to the
// message directly are not seen.
class ProtobufFieldParameter : public ParameterBaseWithValue<ParameterValue>, public Object::Listener
{
  public:
    ProtobufFieldParameter(google::protobuf::Message* message,
                           const google::protobuf::FieldDescriptor* field);
    ~ProtobufFieldParameter() override;

    void SetParameterValueInternal(const ParameterValue& value) override { StoreNativeValue(value); }

    void ObjectValueChanged(Object* object) override;

    const ProtobufFieldParameterDescriptor* GetFieldDescriptor() const { return mDescriptor.get(); }

  private:
    google::protobuf::Message* mMessage;
    std::unique_ptr<ProtobufFieldParameterDescriptor> mDescriptor;
};

} // namespace Quorvane
