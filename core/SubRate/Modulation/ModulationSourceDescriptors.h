#pragma once

#include <string>

#include "Parameter/ParameterDescriptor.h"
#include "SubRate/Modulation/ModulationSource.h"

namespace Quorvane
{

class ModulationContext;

// The ids a context offers as sources, their texts, client groups and stored
// numbers. Follows the source descriptor of the fallback context, so a
// change of the outer source set reaches the inner lists.
class ModulationSourceParameterDescriptor : public IntParameterDescriptor,
                                            public ParameterDescriptor::Listener
{
  public:
    enum ValueGroup
    {
        ValueGroupMain = 0,
        ValueGroupMacroModifiers = 1,
        ValueGroupUtility = 2,
        ValueGroupUnipolarCC = 3,
        ValueGroupBipolarCC = 4,
    };
    static constexpr int kNumValueGroups = 5;
    static const char* const ValueGroupName[kNumValueGroups];

    explicit ModulationSourceParameterDescriptor(const char* name);
    ~ModulationSourceParameterDescriptor() override;

    ParameterType GetParameterType() const override { return TypeStringList; }
    int GetMinValue() const override { return 0; }
    int GetMaxValue() const override;
    int GetMaxTextLength() const override { return 32; }
    bool IsValidValue(const ParameterValue& value) const override;
    std::string ConvertValueToText(const ParameterValue& value) const override;
    int GetNumValueGroups() const override { return kNumValueGroups; }
    std::string GetValueGroupName(int index) const override;
    int GetValueGroupForParameterValue(const ParameterValue& value) const override;
    ParameterValue ConvertValueToStorage(const ParameterValue& value) const override;
    ParameterValue ConvertValueFromStorage(const ParameterValue& stored) const override;
    Object* GetModulationSourceObject(int value) const override;

    void ParameterDescriptorChanged(const ParameterDescriptor* descriptor) override;
    void ParameterDescriptorDeleted(const ParameterDescriptor* descriptor) override;

    void Initialize(ModulationContext* context);
    void FallbackContextChanged(ModulationContext* oldContext, ModulationContext* newContext);

    ModulationContext* GetContext() const { return mContext; }
    static int GetValueGroupForId(ModulationSourceId id);

  protected:
    // The source the context finds for a value (a non-integer counts as 0).
    ModulationSource* FindSource(const ParameterValue& value) const;

  private:
    void ListenTo(const ParameterDescriptor* descriptor);

    ModulationContext* mContext = nullptr;
    const ParameterDescriptor* mListenedTo = nullptr;
};

// The source list of one category (envelopes, LFOs, ...); 0 stays valid.
class FilteredModulationSourceParameterDescriptor : public ModulationSourceParameterDescriptor
{
  public:
    FilteredModulationSourceParameterDescriptor();

    void Initialize(const char* name, ModulationContext* context, ModulationSourceCategory category);
    bool IsValidValue(const ParameterValue& value) const override;
    int GetCategory() const { return mCategory; }

  private:
    int mCategory = -1;
    std::string mNameString;
};

// Admits as a route's target a live modulatable parameter in the context or
// in a context nested inside it.
class ModulationTargetParameterDescriptor : public ParameterDescriptor
{
  public:
    ModulationTargetParameterDescriptor(const char* name, ModulationContext* context);

    ParameterType GetParameterType() const override { return TypeObjectSelector; }
    ParameterValue ConvertTextToValue(const std::string& text) const override;
    std::string ConvertValueToText(const ParameterValue& value) const override;
    int GetMaxTextLength() const override { return 256; }
    std::string GetUnitText() const override { return std::string(); }
    Object* GetAssociatedRootObject() const override;
    bool IsAssociatedLeafObject(Object* object) const override;
    bool IsValidValue(const ParameterValue& value) const override;

    ModulationContext* GetContext() const { return mContext; }

  private:
    ModulationContext* mContext;
};

} // namespace Quorvane
