#pragma once

#include <array>

#include "SubRate/Modulation/ModulationMatrix.h"
#include "SubRate/Modulation/ModulationSourceDescriptors.h"
#include "Util/SystemHeapObject.h"

namespace Quorvane
{

class Object;

// Turns source ids into sources: the shared ids directly, any other by
// asking this context and then its fallbacks outward (patch voice, patch,
// program, performance). Owners derive from it.
class ModulationContext : public SystemHeapObject
{
  public:
    struct ContextDescription
    {
        const char* sourceDescriptorName;
        const char* targetDescriptorName;
    };

    ModulationContext(ModulationContext* fallback, const ContextDescription& description);
    virtual ~ModulationContext();
    ModulationContext(const ModulationContext&) = delete;
    ModulationContext& operator=(const ModulationContext&) = delete;

    virtual Object* GetContextOwnerObject() const = 0;
    virtual int GetMaxModulationSourceId() const { return 434; }
    virtual ModulationSource* GetModulationSourceInContext(ModulationSourceId /*id*/) const
    {
        return nullptr;
    }

    ModulationSource* GetModulationSource(ModulationSourceId id) const;
    Object* GetModulationSourceObject(ModulationSourceId id) const;
    // The first context of the chain that owns the id; null for shared ids.
    const ModulationContext* GetModulationSourceOwnerContext(ModulationSourceId id) const;
    void SetFallbackContext(ModulationContext* fallback);
    // Any thread: room on the fallback for this context's listeners, so
    // that falling back on it later, in a slice, adds them without the heap.
    void ReserveRoomToFallBackOn(const ModulationContext& fallback) const;
    void RefreshModulationSourceDescriptors();
    void UninitializeModulationContext();

    ModulationContext* GetFallbackContext() const { return mFallback; }
    ModulationMatrix& GetModulationMatrix() { return mMatrix; }
    const ModulationSourceParameterDescriptor& GetSourceDescriptor() const { return mSourceDescriptor; }
    const ModulationTargetParameterDescriptor& GetTargetDescriptor() const { return mTargetDescriptor; }
    // Null for a category outside 0..4.
    const FilteredModulationSourceParameterDescriptor* GetFilteredSourceDescriptor(int category) const;
    // Whether walking outward from this context reaches `context`.
    bool IsNestedIn(const ModulationContext* context) const;

  private:
    ModulationContext* mFallback;
    ModulationMatrix mMatrix;
    ModulationSourceParameterDescriptor mSourceDescriptor;
    ModulationTargetParameterDescriptor mTargetDescriptor;
    std::array<FilteredModulationSourceParameterDescriptor, kNumModulationSourceCategories> mFiltered;
};

} // namespace Quorvane
