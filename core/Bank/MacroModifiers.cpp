#include "Bank/MacroModifiers.h"

#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/ParameterBase.h"
#include "SubRate/Components/Modulator/EG/EGBase.h"
#include "SubRate/Modulation/VoiceModifiers.h"

namespace Quorvane
{

// --- type descriptor ---------------------------------------------------------------

constinit const ParameterDescriptorAssignableMacroType::StorageConverter
    ParameterDescriptorAssignableMacroType::sStorageConverter{{
        {Continuous, "Continuous", TavuProtocolMessage::MacroModifiers_Assignable::CONTINUOUS},
        {SwitchZeroPlus, "Switch (0/+)", TavuProtocolMessage::MacroModifiers_Assignable::SWITCH_ZERO_PLUS},
        {SwitchMinusPlus, "Switch (-/+)", TavuProtocolMessage::MacroModifiers_Assignable::SWITCH_MINUS_PLUS},
    }};

ParameterDescriptorAssignableMacroType::ParameterDescriptorAssignableMacroType()
    : FixedStringListParameterDescriptor("Assignable Macro Type", sStorageConverter.GetNames(), NumTypes,
                                         &sStorageConverter, false)
{
}

namespace
{

const ParameterDescriptorAssignableMacroType& TypeDescriptor()
{
    static const ParameterDescriptorAssignableMacroType instance;
    return instance;
}

const ParameterDescriptor* Percent()
{
    return &PercentTenthsParameterDescriptor::SignedInstance;
}

// Built at start-up, before any program exists.
[[maybe_unused]] const bool kMacroDescriptorsBuilt = (TypeDescriptor(), true);

// What a built-in envelope reads of its program's macros.
constexpr EGBase::MacroQueries kEnvelopeMacroQueries{
    [](const VoiceModifiers& modifiers) { return modifiers.macroModifiers != nullptr; },
    [](const VoiceModifiers& modifiers, EGBase::Macro macro) -> int32_t
    {
        static_assert(static_cast<int>(EGBase::MacroAttack) == MacroModifiers::Attack &&
                      static_cast<int>(EGBase::MacroDecay) == MacroModifiers::Decay &&
                      static_cast<int>(EGBase::MacroSustain) == MacroModifiers::Sustain &&
                      static_cast<int>(EGBase::MacroRelease) == MacroModifiers::Release &&
                      static_cast<int>(EGBase::MacroFilterCutoff) == MacroModifiers::FilterCutoff &&
                      static_cast<int>(EGBase::MacroFilterResonance) == MacroModifiers::FilterResonance &&
                      static_cast<int>(EGBase::MacroFilterEGIntensity) == MacroModifiers::FilterEGIntensity &&
                      static_cast<int>(EGBase::MacroPitchLfoIntensity) == MacroModifiers::PitchLfoIntensity &&
                      static_cast<int>(EGBase::MacroPitchLfoFrequency) == MacroModifiers::PitchLfoFrequency);
        return modifiers.macroModifiers->GetMacro(static_cast<MacroModifiers::Macro>(macro))
            .GetCurrentValue();
    }};

constexpr int kFullPercentTenths = 1000;
constexpr int kSwitchThreshold = 500;

} // namespace

const ParameterDescriptorAssignableMacroType* MacroModifiers::GetAssignableMacroTypeParameterDescriptor()
{
    return &TypeDescriptor();
}

// --- sources -----------------------------------------------------------------------

void MacroModifiers::MacroModulationSource::SetCurrentValueFromNormalizedQ30(int32_t v)
{
    const int32_t q14 = v >= 0 ? (v + 32768) >> 16 : (v + 32767) >> 16;
    mCurrentValue.store(static_cast<int16_t>(q14), std::memory_order_relaxed);
}

void MacroModifiers::MacroValueParameter::MarkChanged()
{
    if (mChanged != nullptr)
        mChanged->store(true, std::memory_order_release);
}

void MacroModifiers::MacroValueParameter::SetParameterValueInternal(const ParameterValue& value)
{
    IntParameter::SetParameterValueInternal(value);
    MarkChanged();
}

void MacroModifiers::MacroValueParameter::HandleChildAdded(int index, int count)
{
    IntParameter::HandleChildAdded(index, count);
    MarkChanged();
}

MacroModifiers::MacroParameterModulationSource::MacroParameterModulationSource(const char* name)
    : MacroValueParameter(name), MacroModulationSource(name)
{
}

void MacroModifiers::MacroParameterModulationSource::CalculateCurrentValue(const ModulationSourceData* data)
{
    SetCurrentValueFromNormalizedQ30(GetValueWithModulationsNormalizedQ30(data));
}

std::string MacroModifiers::MacroParameterModulationSource::GetModulatorName() const
{
    return std::string("Macro ") + IntParameter::GetName();
}

MacroModifiers::AssignableMacroParameterModulation::AssignableMacroParameterModulation(const char* name)
    : StorableServerObject(name), MacroModulationSource("Assignable")
{
    RegisterParameter(mValue, "Value", Percent(), ParameterValue(0), Enabled);
    RegisterParameter(mName, "Name", &NameStringParameterDescriptor::Instance, ParameterValue(std::string()),
                      Enabled);
    RegisterParameter(
        mType, "Type", &TypeDescriptor(),
        ParameterValue(static_cast<int32_t>(ParameterDescriptorAssignableMacroType::Continuous)), Enabled);
}

MacroModifiers::AssignableMacroParameterModulation::~AssignableMacroParameterModulation()
{
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void MacroModifiers::AssignableMacroParameterModulation::Initialize(int index, std::atomic<bool>* changed)
{
    mIndex = index;
    mValue.SetChangeFlag(changed);
    ResetToDefaults();
}

void MacroModifiers::AssignableMacroParameterModulation::ResetToDefaults()
{
    SetWithoutModulations(mValue, ParameterValue(0));
    mName.SetValue(ParameterValue("Assignable " + std::to_string(mIndex + 1)), ChangeTypeInternal, false);
    SetWithoutModulations(
        mType, ParameterValue(static_cast<int32_t>(ParameterDescriptorAssignableMacroType::Continuous)));
}

void MacroModifiers::AssignableMacroParameterModulation::Store(
    TavuProtocolMessage::MacroModifiers_Assignable& message) const
{
    message.set_name(mName.GetNativeValue());
    mValue.StoreParameter(message.mutable_value_signed_percent());
    mType.StoreParameter(message.mutable_type());
}

void MacroModifiers::AssignableMacroParameterModulation::Recall(
    const TavuProtocolMessage::MacroModifiers_Assignable& message)
{
    mName.SetValue(ParameterValue(message.name()), ChangeTypeInternal, false);
    mType.RecallParameter(message.type());
    mValue.RecallParameter(message.value_signed_percent());
}

void MacroModifiers::AssignableMacroParameterModulation::CalculateCurrentValue(
    const ModulationSourceData* data)
{
    SetCurrentValueFromNormalizedQ30(mValue.GetValueWithModulationsNormalizedQ30(data));
}

std::string MacroModifiers::AssignableMacroParameterModulation::GetModulatorName() const
{
    return "Macro " + mName.GetNativeValue();
}

void MacroModifiers::AssignableMacroParameterModulation::ApplySwitchType()
{
    const int value = mValue.GetInt();
    int snapped = value;
    switch (mType.GetInt())
    {
    case ParameterDescriptorAssignableMacroType::SwitchZeroPlus:
        snapped = value >= kSwitchThreshold ? kFullPercentTenths : 0;
        break;
    case ParameterDescriptorAssignableMacroType::SwitchMinusPlus:
        snapped = value >= kSwitchThreshold ? kFullPercentTenths : -kFullPercentTenths;
        break;
    default:
        return;
    }
    if (snapped != value)
        mValue.SetValue(ParameterValue(snapped), ChangeTypeInternal, false);
}

void MacroModifiers::AssignableMacroParameterModulation::HandleChildValueChanged(Object* child,
                                                                                 ChangeType changeType)
{
    if (child == &mValue || child == &mType)
        ApplySwitchType();
    StorableServerObject::HandleChildValueChanged(child, changeType);
}

// --- macro modifiers ------------------------------------------------------------------

MacroModifiers::MacroModifiers()
    : StorableServerObject("Macro Modifiers"),
      mMacros{{MacroParameterModulationSource("Attack"), MacroParameterModulationSource("Decay"),
               MacroParameterModulationSource("Sustain"), MacroParameterModulationSource("Release"),
               MacroParameterModulationSource("Filter Cutoff"),
               MacroParameterModulationSource("Filter Resonance"),
               MacroParameterModulationSource("Filter EG Intensity"),
               MacroParameterModulationSource("Pitch LFO Intensity"),
               MacroParameterModulationSource("Pitch LFO Frequency")}},
      mAssignable("Assignable")
{
    EGBase::InstallMacroQueries(&kEnvelopeMacroQueries);
    for (MacroParameterModulationSource& macro : mMacros)
    {
        macro.SetChangeFlag(&mChanged);
        RegisterParameter(macro, macro.MacroModulationSource::GetName().c_str(), Percent(), ParameterValue(0),
                          Enabled);
    }
    AddChildObject(&mAssignable);
    for (int i = 0; i < kNumAssignableMacros; ++i)
        mAssignable.GetChild(i).Initialize(i, &mChanged);
}

MacroModifiers::~MacroModifiers()
{
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void MacroModifiers::Store(TavuProtocolMessage::MacroModifiers& message) const
{
    mMacros[Attack].StoreParameter(message.mutable_eg_attack_time_signed_percent());
    mMacros[Decay].StoreParameter(message.mutable_eg_decay_time_signed_percent());
    mMacros[Sustain].StoreParameter(message.mutable_eg_sustain_level_signed_percent());
    mMacros[Release].StoreParameter(message.mutable_eg_release_time_signed_percent());
    mMacros[FilterCutoff].StoreParameter(message.mutable_filter_frequency_signed_percent());
    mMacros[FilterResonance].StoreParameter(message.mutable_filter_resonance_signed_percent());
    mMacros[FilterEGIntensity].StoreParameter(message.mutable_filter_eg_intensity_signed_percent());
    mMacros[PitchLfoIntensity].StoreParameter(message.mutable_pitch_lfo_intensity_signed_percent());
    mMacros[PitchLfoFrequency].StoreParameter(message.mutable_pitch_lfo_frequency_signed_percent());
    mAssignable.Store(message.mutable_assignable());
}

void MacroModifiers::Recall(const TavuProtocolMessage::MacroModifiers& message)
{
    mMacros[Attack].RecallParameter(message.eg_attack_time_signed_percent());
    mMacros[Decay].RecallParameter(message.eg_decay_time_signed_percent());
    mMacros[Sustain].RecallParameter(message.eg_sustain_level_signed_percent());
    mMacros[Release].RecallParameter(message.eg_release_time_signed_percent());
    mMacros[FilterCutoff].RecallParameter(message.filter_frequency_signed_percent());
    mMacros[FilterResonance].RecallParameter(message.filter_resonance_signed_percent());
    mMacros[FilterEGIntensity].RecallParameter(message.filter_eg_intensity_signed_percent());
    mMacros[PitchLfoIntensity].RecallParameter(message.pitch_lfo_intensity_signed_percent());
    mMacros[PitchLfoFrequency].RecallParameter(message.pitch_lfo_frequency_signed_percent());
    // The first eight entries; the macros without one take their defaults.
    mAssignable.Recall(message.assignable());
}

bool MacroModifiers::AnyMacroRouted() const
{
    for (const MacroParameterModulationSource& macro : mMacros)
        if (macro.GetNumChildObjectsUnlocked() != 0)
            return true;
    for (int i = 0; i < kNumAssignableMacros; ++i)
        if (mAssignable.GetChild(i).GetValueParameter().GetNumChildObjectsUnlocked() != 0)
            return true;
    return false;
}

void MacroModifiers::RecalculateCurrentValues(const ModulationSourceData* data)
{
    // An unrouted macro's value is its parameter's alone: it stands until
    // the parameter changes. A routed one follows its sources every tick.
    if (!mChanged.exchange(false, std::memory_order_acquire) && !mRouted)
        return;
    mRouted = AnyMacroRouted();
    ++mCalculations;
    for (MacroParameterModulationSource& macro : mMacros)
        macro.CalculateCurrentValue(data);
    for (int i = 0; i < kNumAssignableMacros; ++i)
        mAssignable.GetChild(i).CalculateCurrentValue(data);
}

MacroModifiers::MacroModulationSource* MacroModifiers::GetModulationSource(ModulationSourceId id)
{
    const int macro = id - ModulationSourceIds::FirstProgramMacro;
    if (macro >= 0 && macro < kNumMacros)
        return &mMacros[macro];
    const int assignable = macro - kNumMacros;
    if (assignable >= 0 && assignable < kNumAssignableMacros)
        return &mAssignable.GetChild(assignable);
    return nullptr;
}

} // namespace Quorvane
