#include "Bank/PerformancePool.h"

namespace Quorvane
{
bool PerformancePool::ReturnToPool(PoolObject* object, bool deleteNow)
{
    // Asked before the base decides: a deleted object is gone afterwards.
    auto* performance = dynamic_cast<Performance*>(object);
    if (DynamicObjectPoolBase::ReturnToPool(object, deleteNow))
        return true;
    if (performance != nullptr)
        performance->StartBackgroundRevertToSaved();
    return false;
}
} // namespace Quorvane
