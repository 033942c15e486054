#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "Parameter/ObjectIndex.h"

namespace Quorvane
{

// An object index that can also select nothing: -1, shown as "None".
class NullableObjectIndex : public ObjectIndex
{
  public:
    // Starts at "None".
    NullableObjectIndex(const char* name, Object* groupObject);

    int GetMinValue() const override { return -1; }
    std::string ConvertValueToText(const ParameterValue& value) const override;
};

// An object index that offers "None" only while its group is empty or
// absent: the first child added selects child 0, removing the last returns
// to "None".
class DynamicallyNullableObjectIndex : public NullableObjectIndex
{
  public:
    DynamicallyNullableObjectIndex(const char* name, Object* groupObject);

    int GetMinValue() const override { return mNullable.load(std::memory_order_acquire) != 0 ? -1 : 0; }

    // Looks at the group again; the owner calls it once after construction.
    void GroupObjectChanged() override;
    void ChildAdded(Object* object, int index, int count) override;
    void ChildRemoved(Object* object, int index, int count) override;

    bool IsNullable() const { return mNullable.load(std::memory_order_acquire) != 0; }

  private:
    bool IsGroupEmpty() const;

    // 1 while the group is empty or absent.
    std::atomic<uint8_t> mNullable{1};
};

} // namespace Quorvane
