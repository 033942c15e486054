#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"

namespace Quorvane
{

class ModulationIntensityParameterDescriptor;

// An integer parameter that selects one child of another object by
// position and keeps selecting the same child while children are added,
// removed or rearranged. Its range follows the child count, so the index is
// its own descriptor.
class ObjectIndex : public IntParameter, public IntParameterDescriptor, public Object::Listener
{
  public:
    ObjectIndex(const char* name, Object* indexedObject);
    ~ObjectIndex() override;

    using IntParameter::GetName;
    using IntParameter::Notify;

    // Makes the index a modulation target (replacing an earlier intensity).
    void EnableModulation();

    Object* GetIndexedObject() const { return mIndexedObject.load(std::memory_order_acquire); }

    // --- descriptor ---------------------------------------------------------
    int GetMinValue() const override { return 0; }
    int GetMaxValue() const override;
    bool CanModulate() const override { return mModulationIntensityDescriptor != nullptr; }
    ModulationIntensityParameterDescriptor* GetModulationIntensityDescriptor() const override
    {
        return mModulationIntensityDescriptor.get();
    }
    ParameterValue ConvertTextToValue(const std::string& text) const override;
    // Serves the parameter and the descriptor alike.
    std::string ConvertValueToText(const ParameterValue& value) const override;

    // --- following the indexed object ---------------------------------------
    void ObjectDeleted(Object* object) override;
    void ChildAdded(Object* object, int index, int count) override;
    void ChildRemoved(Object* object, int index, int count) override;
    void ChildRearranged(Object* object, const std::vector<int>& newPositions) override;
    // For variants whose range depends on whether the object has children;
    // the owner calls it when it wants the index to look at them again.
    virtual void GroupObjectChanged() {}

  protected:
    // Tells the descriptor's listeners that the range moved and refreshes
    // the modulation limits (and the value's normalised form with them).
    void RangeChanged();
    void SetIndexInternal(int value);

  private:
    std::atomic<Object*> mIndexedObject;
    std::unique_ptr<ModulationIntensityParameterDescriptor> mModulationIntensityDescriptor;
};

} // namespace Quorvane
