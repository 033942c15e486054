#pragma once

#include "Object/ObjectGroup.h"
#include "SubRate/Modulation/BuiltInModulation.pb.h"
#include "SubRate/Modulation/Modulation.h"

#include <cstdint>

namespace Quorvane
{
class ModulationContext;

// A modulation route built into a voice component: a fixed target, a source
// of one category, and the routes "Intensity Modulations" that modulate its
// intensity. The component asks it for its contribution.
class BuiltInModulation
    : public StorableServerObject<TavuProtocolMessage::BuiltInModulation, ModulationBase, true>
{
  public:
    // More intensity modulations than this are refused, and dropped on recall.
    static constexpr int kMaxIntensityModulations = 32;

    class SimpleIntensityModulation
        : public StorableServerObject<TavuProtocolMessage::Modulation, ModulationBase, false>
    {
      public:
        SimpleIntensityModulation(const char* name, const ParameterBase& target, ModulationContext* context);
        ~SimpleIntensityModulation() override;
        void Store(TavuProtocolMessage::Modulation& message) const override { StoreCommon(message); }
        void Recall(const TavuProtocolMessage::Modulation& message) override { RecallCommon(message); }
    };

    class SimpleIntensityModulationList
        : public DynamicSizeObjectGroup<SimpleIntensityModulation, kMaxIntensityModulations>
    {
      public:
        SimpleIntensityModulationList(BuiltInModulation& owner, const ParameterBase& target,
                                      ModulationContext* context);
        ~SimpleIntensityModulationList() override;
        Object* ConstructChildObject(int index) override;
        const char* GetChildStorageTypeName() const override { return "Modulation"; }
        void HandleChildAdded(int index, int count) override;
        // The 64-bit sum of the routes' contributions on `target`.
        long long GetModulationsSumNormalizedQ30(const ModulatableIntParameterBase& target,
                                                 const ModulationSourceData* data) const;

      private:
        BuiltInModulation& mOwner;
        const ParameterBase& mTarget;
        ModulationContext* const mContext;
    };

    // registerRoute: the route joins the context's modulation matrix as a
    // route of `target`.
    BuiltInModulation(const char* name, ModulatableIntParameterBase& target, ModulationContext* context,
                      int category, bool registerRoute);
    ~BuiltInModulation() override;

    int GetModulatedIntensityNormalizedQ30(const ModulatableIntParameterBase& target,
                                           const ModulationSourceData* data) const override;
    // No source, or a zero intensity that nothing modulates: 0 for every
    // voice, whatever the data.
    bool GivesNoVoiceAnything() const
    {
        return GetSourceSelector().GetSourceId() == ModulationSourceIds::Off ||
               (GetNormalizedIntensityQ30() == 0 && mIntensityModulations.GetNumChildObjectsUnlocked() == 0);
    }
    // 0 without a source, else 400 x (1 + intensity modulations).
    int GetVoiceSubRateCostEstimate() const override;
    void Store(TavuProtocolMessage::BuiltInModulation& message) const override;
    void Recall(const TavuProtocolMessage::BuiltInModulation& message) override;

    // Its selectors choose among the sources of the context it was built with.
    ModulationContext* GetModulationContext() const override { return mContext; }
    SimpleIntensityModulationList& GetIntensityModulations() { return mIntensityModulations; }
    const SimpleIntensityModulationList& GetIntensityModulations() const { return mIntensityModulations; }
    ModulatableIntParameterBase& GetTarget() const { return mTarget; }
    ModulationContext* GetContext() const { return mContext; }

  private:
    ModulatableIntParameterBase& mTarget;
    ModulationContext* const mContext;
    SimpleIntensityModulationList mIntensityModulations;
};

// A built-in modulation whose intensity a program macro moves toward a
// maximum or toward 0, and which tells its source that it is in use as a
// built-in source.
class BuiltInMacroControlledModulation : public BuiltInModulation, public Object::Listener
{
  public:
    BuiltInMacroControlledModulation(const char* name, ModulatableIntParameterBase& target,
                                     ModulationContext* context, int category, bool registerRoute);
    ~BuiltInMacroControlledModulation() override;

    void ChildAboutToChange(Object* object, int index, Object* oldChild) override;
    void ObjectValueAboutToChange(Object* object) override;
    void ObjectValueChanged(Object* object) override;
    // Q30: > 0 toward the maximum magnitude, < 0 toward 0.
    virtual int32_t GetRelativeAdjustIntensityQ30(const ModulationSourceData* data) const = 0;
    virtual int32_t
    GetRelativeAdjustedModulatedIntensityNormalizedQ30(const ModulatableIntParameterBase& target,
                                                       const ModulationSourceData* data) const;
    virtual int32_t GetMaxRelativeAdjustedModulatedIntensityNormalizedQ30(
        const ModulationIntensityParameterDescriptor* descriptor) const;
    int GetModulatedIntensityNormalizedQ30(const ModulatableIntParameterBase& target,
                                           const ModulationSourceData* data) const override;

  private:
    void ReleaseSource();
    void TakeSource();

    ModulationSource* mUsedSource = nullptr;
    Object* mListenedObject = nullptr;
};
} // namespace Quorvane
