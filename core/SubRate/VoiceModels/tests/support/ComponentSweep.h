#pragma once

// The sweep every voice component's tests share: each value parameter at
// its minimum, its default and its maximum while a note plays through.

#include "Object/Object.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "SubRate/Modulation/ModulationSourceSelector.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <vector>

namespace Quorvane::Testing
{
// Every value parameter under `object`, routes' intensities included; the
// source selectors pick sources, they hold no value of the component.
inline void CollectSweepParameters(Object& object, std::vector<ModulatableIntParameterBase*>& out)
{
    for (int i = 0; i < object.GetNumChildObjects(); ++i)
    {
        Object* child = object.GetMutableChildObject(i);
        if (child == nullptr || dynamic_cast<ModulationSourceSelector*>(child) != nullptr)
            continue;
        if (auto* parameter = dynamic_cast<ModulatableIntParameterBase*>(child))
            out.push_back(parameter);
        CollectSweepParameters(*child, out);
    }
}

// play(name, value) runs a note and checks its slices; the parameters go
// back to their values afterwards. Gives the number of parameters swept.
inline std::size_t SweepEveryParameter(std::initializer_list<Object*> components,
                                       const std::function<void(const char*, int)>& play)
{
    std::vector<ModulatableIntParameterBase*> parameters;
    for (Object* component : components)
        CollectSweepParameters(*component, parameters);
    for (ModulatableIntParameterBase* parameter : parameters)
    {
        const ParameterDescriptor* descriptor = parameter->GetParameterDescriptor();
        EXPECT_NE(descriptor, nullptr) << parameter->GetName();
        if (descriptor == nullptr)
            continue;
        const int initial = parameter->GetInt();
        for (int value : {descriptor->GetMinValue(), initial, descriptor->GetMaxValue()})
        {
            parameter->SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
            play(parameter->GetName(), value);
        }
        parameter->SetValue(ParameterValue(initial), Object::ChangeTypeInternal, false);
    }
    return parameters.size();
}
} // namespace Quorvane::Testing
