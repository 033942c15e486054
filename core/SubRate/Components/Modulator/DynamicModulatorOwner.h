#pragma once

#include "SubRate/Modulation/ModulationContext.h"

namespace Quorvane
{
// A modulation context that owns a "Modulators" list whose slots take the
// source ids first..last: the slot with search key k is source first + k - 1.
template <class List> class DynamicModulatorOwner : public ModulationContext
{
  public:
    DynamicModulatorOwner(ModulationContext* fallback, const ContextDescription& description,
                          int firstSourceId, int lastSourceId, const char* namePrefix)
        : ModulationContext(fallback, description),
          mModulators("Modulators", lastSourceId - firstSourceId + 1, namePrefix),
          mFirstSourceId(firstSourceId)
    {
    }
    ~DynamicModulatorOwner() override { mModulators.DeleteAllModulators(); }

    int GetMaxModulationSourceId() const override
    {
        return mFirstSourceId + mModulators.GetMaxNumModulators() - 1;
    }
    ModulationSource* GetModulationSourceInContext(ModulationSourceId id) const override
    {
        if (id < mFirstSourceId || id >= mFirstSourceId + mModulators.GetMaxNumModulators())
            return nullptr;
        return mModulators.GetModulationSourceForKey(id - mFirstSourceId + 1);
    }

    List& GetMutableModulators() { return mModulators; }
    const List& GetModulators() const { return mModulators; }
    int GetFirstModulationSourceId() const { return mFirstSourceId; }

  private:
    List mModulators;
    const int mFirstSourceId;
};
} // namespace Quorvane
