/*
 * Adds a "None" choice, held as -1, to an index into a group's children. NullableObjectIndex
 * admits -1 at all times, while the dynamic form ties it to an atomic flag that its GetMinValue
 * reads. GroupObjectChanged recomputes that flag, and the child handlers update it when the group
 * gains its first child or loses its last. A handler that changes the flag stores it before
 * RangeChanged and sets the index last, so both steps already see the new minimum.
 */
#include "SubRate/Components/Modulator/NullableObjectIndex.h"

namespace Quorvane
{

NullableObjectIndex::NullableObjectIndex(const char* name, Object* groupObject)
    : ObjectIndex(name, groupObject)
{
    SetIndexInternal(-1);
}

std::string NullableObjectIndex::ConvertValueToText(const ParameterValue& value) const
{
    if (value.GetType() == ParameterValue::TypeInt32 && value.GetInt32() == -1)
        return "None";
    return ObjectIndex::ConvertValueToText(value);
}

DynamicallyNullableObjectIndex::DynamicallyNullableObjectIndex(const char* name, Object* groupObject)
    : NullableObjectIndex(name, groupObject)
{
}

bool DynamicallyNullableObjectIndex::IsGroupEmpty() const
{
    const Object* group = GetIndexedObject();
    return group == nullptr || group->GetNumChildObjects() == 0;
}

void DynamicallyNullableObjectIndex::GroupObjectChanged()
{
    mNullable.store(IsGroupEmpty() ? 1 : 0, std::memory_order_release);
    RangeChanged();
    // Clipped to the new range.
    SetIndexInternal(GetInt());
}

void DynamicallyNullableObjectIndex::ChildAdded(Object* object, int index, int count)
{
    NullableObjectIndex::ChildAdded(object, index, count);
    if (object != GetIndexedObject() || count <= 0)
        return;
    // The exchange returns the old flag, so only the first child moves the selection; later ones
    // find 0 and leave it alone.
    if (mNullable.exchange(0, std::memory_order_acq_rel) != 0)
    {
        RangeChanged();
        SetIndexInternal(0);
    }
}

void DynamicallyNullableObjectIndex::ChildRemoved(Object* object, int index, int count)
{
    NullableObjectIndex::ChildRemoved(object, index, count);
    if (object != GetIndexedObject() || !IsGroupEmpty())
        return;
    mNullable.store(1, std::memory_order_release);
    RangeChanged();
    SetIndexInternal(-1);
}

} // namespace Quorvane
