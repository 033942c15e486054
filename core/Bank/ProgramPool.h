/*
 * Gives the generic object pool a single shared instance for programs; the private constructor
 * leaves its making to the singleton base, which is a friend for that reason.
 */
#pragma once

#include "Bank/Program.h"
#include "Engine/DynamicObjectPool.h"
#include "Util/DeletedAtShutdown.h"
#include "Util/Singleton.h"

namespace Quorvane
{

// Every pooled program, keyed by its sound-database row.
class ProgramPool : public DynamicObjectPool<Program>,
                    public DeletedAtShutdown,
                    public Singleton<ProgramPool, true>
{
  public:
    static constexpr const char* kPoolName = "Programs";

  private:
    friend class Singleton<ProgramPool, true>;
    ProgramPool() : DynamicObjectPool(kPoolName) {}
};

} // namespace Quorvane
