#include "Parameter/ObjectIndex.h"

#include <Poco/NumberParser.h>

#include <algorithm>

#include "Parameter/ModulationIntensityParameterDescriptor.h"

namespace Quorvane
{

ObjectIndex::ObjectIndex(const char* name, Object* indexedObject)
    : IntParameter(name), IntParameterDescriptor("Object Index"), mIndexedObject(indexedObject)
{
    InitializeValue(name, static_cast<const IntParameterDescriptor*>(this), ParameterValue(0), Enabled);
    if (indexedObject != nullptr)
        indexedObject->AddListener(this);
}

ObjectIndex::~ObjectIndex()
{
    if (Object* indexed = GetIndexedObject())
        indexed->RemoveListener(this);
    // The descriptor half dies before the object half: listeners hear of the
    // deletion while the index can still describe itself.
    NotifyObjectDeleted();
}

void ObjectIndex::EnableModulation()
{
    mModulationIntensityDescriptor = std::make_unique<ModulationIntensityParameterDescriptor>(this);
    SetParameterValueInternalHelper(GetInt());
}

int ObjectIndex::GetMaxValue() const
{
    const Object* indexed = GetIndexedObject();
    if (indexed == nullptr)
        return GetMinValue();
    return std::max(GetMinValue(), indexed->GetNumChildObjects() - 1);
}

ParameterValue ObjectIndex::ConvertTextToValue(const std::string& text) const
{
    int parsed = 0;
    if (!Poco::NumberParser::tryParse(text, parsed, ','))
        parsed = GetMinValue();
    return ParameterValue(static_cast<int32_t>(ClipInt(parsed)));
}

std::string ObjectIndex::ConvertValueToText(const ParameterValue& value) const
{
    return IntParameterDescriptor::ConvertValueToText(value);
}

void ObjectIndex::ObjectDeleted(Object* object)
{
    Object* expected = object;
    if (mIndexedObject.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel))
        RangeChanged();
}

void ObjectIndex::ChildAdded(Object* object, int index, int count)
{
    if (object != GetIndexedObject())
        return;
    RangeChanged();
    // Over a list that was empty the index selected no child to follow; it
    // stays on the first one rather than jumping past the new children.
    const Object* indexed = GetIndexedObject();
    if (indexed != nullptr && indexed->GetNumChildObjects() <= count)
        return;
    const int current = GetInt();
    if (current >= index)
        SetIndexInternal(current + count);
}

void ObjectIndex::ChildRemoved(Object* object, int index, int count)
{
    if (object != GetIndexedObject())
        return;
    RangeChanged();
    const int current = GetInt();
    if (current >= index + count)
        SetIndexInternal(current - count);
    else if (current >= index)
        SetIndexInternal(current); // the follower now holds the position; clipped at the end
}

void ObjectIndex::ChildRearranged(Object* object, const std::vector<int>& newPositions)
{
    if (object != GetIndexedObject())
        return;
    RangeChanged();
    const int current = GetInt();
    if (current >= 0 && current < static_cast<int>(newPositions.size()))
        SetIndexInternal(newPositions[static_cast<std::size_t>(current)]);
}

void ObjectIndex::RangeChanged()
{
    NotifyDescriptorChanged();
    if (mModulationIntensityDescriptor != nullptr)
    {
        mModulationIntensityDescriptor->Refresh();
        // The normalised form depends on the limits even when the value stays.
        SetParameterValueInternalHelper(GetInt());
    }
}

void ObjectIndex::SetIndexInternal(int value)
{
    SetValue(ParameterValue(static_cast<int32_t>(value)), ChangeTypeInternal, false);
}

} // namespace Quorvane
