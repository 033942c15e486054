#pragma once

#include "Parameter/ParameterDescriptor.h"

namespace Quorvane
{

// Describes parameters that hold an object identifier as a 64-bit integer,
// shown as upper-case hexadecimal digits.
class ObjectIdParameterDescriptor : public ParameterDescriptor
{
  public:
    explicit ObjectIdParameterDescriptor(const char* name) : ParameterDescriptor(name) {}

    ParameterType GetParameterType() const override { return TypeObjectAlias; }
    int GetMaxTextLength() const override { return 16; }
    std::string GetUnitText() const override { return std::string(); }
    std::string ConvertValueToText(const ParameterValue& value) const override;
    ParameterValue ConvertTextToValue(const std::string& text) const override;

    static const SharedInstance<ObjectIdParameterDescriptor> sInstance;
};

} // namespace Quorvane
