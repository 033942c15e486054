/*
 * Lets IntParameter finish a value store or child addition, then advances the shared stamp.
 */
#include "Parameter/StampedIntParameter.h"

namespace Quorvane
{
void StampedIntParameter::SetParameterValueInternal(const ParameterValue& value)
{
    IntParameter::SetParameterValueInternal(value);
    // Released after the store, so acquiring the new stamp shows the value.
    mStamp.fetch_add(1, std::memory_order_release);
}

void StampedIntParameter::HandleChildAdded(int index, int count)
{
    IntParameter::HandleChildAdded(index, count);
    mStamp.fetch_add(1, std::memory_order_release);
}
} // namespace Quorvane
