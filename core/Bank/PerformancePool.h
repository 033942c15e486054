#pragma once

#include "Bank/Performance.h"
#include "Engine/DynamicObjectPool.h"
#include "Util/DeletedAtShutdown.h"
#include "Util/Singleton.h"

namespace Quorvane
{
// Every performance that exists, keyed by its sound-database row and loaded
// through the background loader.
class PerformancePool : public DynamicObjectPool<Performance>,
                        public DeletedAtShutdown,
                        public Singleton<PerformancePool, true>
{
  public:
    static constexpr const char* kPoolName = "Performances";

    // An edited performance that the pool keeps is read again from its
    // record, so that the next user gets the stored one.
    bool ReturnToPool(PoolObject* object, bool deleteNow) override;

  private:
    friend class Singleton<PerformancePool, true>;
    PerformancePool() : DynamicObjectPool(kPoolName) {}
};
} // namespace Quorvane
