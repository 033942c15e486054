#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "Bank/MacroModifiers.pb.h"
#include "Object/ObjectGroup.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Modulation/ModulationSource.h"

namespace Quorvane
{

// "Continuous", "Switch (0/+)" or "Switch (-/+)".
class ParameterDescriptorAssignableMacroType : public FixedStringListParameterDescriptor
{
  public:
    enum Type
    {
        Continuous = 0,
        SwitchZeroPlus = 1,
        SwitchMinusPlus = 2,
        NumTypes
    };

    using StorageConverter =
        StringListTable<TavuProtocolMessage::MacroModifiers_Assignable_Type, Type, NumTypes, Continuous>;

    ParameterDescriptorAssignableMacroType();

    static const StorageConverter sStorageConverter;
};

// A program's nine fixed macros and eight assignable macros: parameters in
// signed percent that are modulation sources at once, their current values
// recomputed on a tick after a value or a route changed, and on every tick
// while a macro has routes.
class MacroModifiers : public StorableServerObject<TavuProtocolMessage::MacroModifiers, ServerObject, false>
{
  public:
    static constexpr int kNumMacros = 9;
    static constexpr int kNumAssignableMacros = 8;

    enum Macro
    {
        Attack = 0,
        Decay,
        Sustain,
        Release,
        FilterCutoff,
        FilterResonance,
        FilterEGIntensity,
        PitchLfoIntensity,
        PitchLfoFrequency,
    };

    // A source whose value is the macro's current value (Q14, 16384 = 100 %).
    class MacroModulationSource : public ModulationSource
    {
      public:
        explicit MacroModulationSource(std::string name) : ModulationSource(std::move(name)) {}

        int GetValueQ14(const ModulationSourceData*) const override { return GetCurrentValue(); }
        bool HasValidValue(const ModulationSourceData*) const override { return true; }

        int16_t GetCurrentValue() const { return mCurrentValue.load(std::memory_order_relaxed); }

      protected:
        // Q30 with modulations to Q14, halves away from zero.
        void SetCurrentValueFromNormalizedQ30(int32_t normalized);

      private:
        std::atomic<int16_t> mCurrentValue{0};
    };

    // A macro's value: a new value or a new route marks the macros for the
    // next tick. A route's removal needs no mark: while routed, they are
    // worked out every tick.
    class MacroValueParameter : public IntParameter
    {
      public:
        using IntParameter::IntParameter;

        void SetChangeFlag(std::atomic<bool>* changed) { mChanged = changed; }
        void SetParameterValueInternal(const ParameterValue& value) override;
        void HandleChildAdded(int index, int count) override;

      private:
        void MarkChanged();

        std::atomic<bool>* mChanged = nullptr;
    };

    class MacroParameterModulationSource : public MacroValueParameter, public MacroModulationSource
    {
      public:
        explicit MacroParameterModulationSource(const char* name);

        using IntParameter::GetName;

        void CalculateCurrentValue(const ModulationSourceData* data);
        // "Macro " and the parameter's name.
        std::string GetModulatorName() const override;
    };

    class AssignableMacroParameterModulation
        : public StorableServerObject<TavuProtocolMessage::MacroModifiers_Assignable, ServerObject, false>,
          public MacroModulationSource
    {
      public:
        explicit AssignableMacroParameterModulation(const char* name);
        ~AssignableMacroParameterModulation() override;

        using ServerObject::GetName;

        void Store(TavuProtocolMessage::MacroModifiers_Assignable& message) const override;
        // Name, then type, then value, so that the value snaps to the type.
        void Recall(const TavuProtocolMessage::MacroModifiers_Assignable& message) override;
        void CalculateCurrentValue(const ModulationSourceData* data);
        // "Macro " and the macro's name.
        std::string GetModulatorName() const override;
        void HandleChildValueChanged(Object* child, ChangeType changeType) override;

        void Initialize(int index, std::atomic<bool>* changed);
        // Value 0 and type "Continuous" without routes, name "Assignable n".
        void ResetToDefaults();

        int GetIndex() const { return mIndex; }
        IntParameter& GetValueParameter() { return mValue; }
        const IntParameter& GetValueParameter() const { return mValue; }
        StringParameter& GetNameParameter() { return mName; }
        IntParameter& GetTypeParameter() { return mType; }

      private:
        void ApplySwitchType();

        int mIndex = 0;
        MacroValueParameter mValue;
        StringParameter mName;
        IntParameter mType;
    };

    using AssignableGroup =
        FixedSizeObjectGroupWithStorage<AssignableMacroParameterModulation, kNumAssignableMacros>;

    MacroModifiers();
    ~MacroModifiers() override;

    void Store(TavuProtocolMessage::MacroModifiers& message) const override;
    void Recall(const TavuProtocolMessage::MacroModifiers& message) override;

    // Sub-rate thread, once per tick, with the program's sounding data.
    // Inline: most ticks find nothing changed and nothing routed.
    void CalculateCurrentValues(const ModulationSourceData* data)
    {
        if (mRouted || mChanged.load(std::memory_order_relaxed))
            RecalculateCurrentValues(data);
    }
    // How often CalculateCurrentValues worked the values out.
    int GetCalculationCount() const { return mCalculations; }
    // The macro of an internal source id 256..272, else null.
    MacroModulationSource* GetModulationSource(ModulationSourceId id);

    MacroParameterModulationSource& GetMacro(Macro macro) { return mMacros[macro]; }
    const MacroParameterModulationSource& GetMacro(Macro macro) const { return mMacros[macro]; }
    AssignableMacroParameterModulation& GetAssignableMacro(int index) { return mAssignable.GetChild(index); }
    AssignableGroup& GetAssignableMacros() { return mAssignable; }

    static const ParameterDescriptorAssignableMacroType* GetAssignableMacroTypeParameterDescriptor();

  private:
    bool AnyMacroRouted() const;

    std::array<MacroParameterModulationSource, kNumMacros> mMacros;
    AssignableGroup mAssignable;
    // Set by a change on any thread, taken by the slice.
    void RecalculateCurrentValues(const ModulationSourceData* data);

    std::atomic<bool> mChanged{true};
    bool mRouted = false;
    int mCalculations = 0;
};

} // namespace Quorvane
