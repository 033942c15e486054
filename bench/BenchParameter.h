/*
 * Keeps one integer value behind the server object's parameter interface, with a fixed descriptor
 * beside it.
 */
#pragma once

// An integer parameter served to the object service benchmarks' clients.

#include "Object/ServerObject.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterValue.h"

namespace Quorvane::Bench
{
class BenchParameter : public ServerObject
{
  public:
    explicit BenchParameter(const char* name, int value = 0) : ServerObject(name), mValue(value) {}
    const ParameterDescriptor* GetParameterDescriptor() const override { return &mDescriptor; }
    ParameterValue GetValue() const override { return mValue; }
    // Stores the value as given; no range check happens here.
    void SetParameterValueInternal(const ParameterValue& value) override { mValue = value; }

  private:
    // 1 << 30 is 1073741824, which still fits a 32-bit int.
    IntegerParameterDescriptor mDescriptor{"Bench", 0, 1 << 30, false};
    ParameterValue mValue;
};
} // namespace Quorvane::Bench
