#pragma once

#include "Parameter/ParameterBase.h"

namespace Quorvane
{
// For a stored form that leaves the field out: the value, and none of the
// modulation routes the parameter had before.
inline void SetWithoutModulations(ParameterBase& parameter, const ParameterValue& value)
{
    parameter.SetValue(value, Object::ChangeTypeInternal, false);
    if (const int routes = parameter.GetNumChildObjects(); routes > 0)
        parameter.DeleteChildObjects(0, routes, Object::ChangeTypeInternal);
}
} // namespace Quorvane
