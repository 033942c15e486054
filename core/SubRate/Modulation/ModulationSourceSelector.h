#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "Parameter/ParameterBase.h"
#include "SubRate/Modulation/ModulationSource.h"

namespace Quorvane
{

class ModulationContext;

// An integer parameter whose value is a source id. It looks its source up
// again whenever its value changes; the sub-rate thread only reads the
// pointer.
class ModulationSourceSelector : public IntParameter, public Object::Listener
{
  public:
    // Category -1 offers every source, 0..4 one category.
    ModulationSourceSelector(const char* name, ModulationContext* context, int category);
    ~ModulationSourceSelector() override;

    void Initialize(const char* name, ModulationContext* context, int category);
    void UpdateSource();
    void ObjectValueChanged(Object* object) override;

    ModulationSourceId GetSourceId() const { return GetInt(); }
    // Never null after construction.
    ModulationSource* GetCurrentSource() const { return mCurrentSource.load(std::memory_order_acquire); }

  private:
    std::atomic<ModulationSource*> mCurrentSource;
};

// Puts selectors back to a source by path, for the undo of a modulator's
// deletion or type change.
class ModulationSourceSelectorRecord
{
  public:
    ModulationSourceId value = 0;
    std::vector<std::string> paths;

    // True when every path was found; the paths found are restored anyway.
    bool Restore() const;
};

} // namespace Quorvane
