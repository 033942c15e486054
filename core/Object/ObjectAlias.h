#pragma once

#include "Parameter/ObjectIdParameterDescriptor.h"
#include "Parameter/ParameterBase.h"

namespace Quorvane
{

// A parameter that refers to another object by its identifier and resolves
// to it while that object lives.
class ObjectAlias : public ObjectIdParameter
{
  public:
    explicit ObjectAlias(const char* name = "") : ObjectIdParameter(name)
    {
        InitializeValue(name, &ObjectIdParameterDescriptor::sInstance, ParameterValue(0LL), Enabled);
    }

    boost::intrusive_ptr<Object> ResolveAlias() override
    {
        return boost::intrusive_ptr<Object>(FindObjectByID(ObjectID(GetNativeValue())));
    }
};

} // namespace Quorvane
