#pragma once

#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/ScaledValueParameterDescriptor.h"

namespace Quorvane
{

// How modulation flips an on/off switch; stored with the same numbers.
enum class SwitchModulationMode : int
{
    Momentary = 0,
    Toggle = 1,
    DirectControl = 2,
};

class SwitchModulationModeParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    SwitchModulationModeParameterDescriptor();

    static SharedInstance<SwitchModulationModeParameterDescriptor> const Instance;
};

// How the routes act on an expression value. Stored as add 0, overwrite 1,
// multiply 2: the stored order differs from this one.
enum class ExpressionModulationMode : int
{
    Add = 0,
    Multiply = 1,
    Overwrite = 2,
};

class ExpressionModulationModeParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    ExpressionModulationModeParameterDescriptor();

    static SharedInstance<ExpressionModulationModeParameterDescriptor> const Instance;
};

class ExpressionParameterDescriptor : public ScaledValueParameterDescriptor<1>
{
  public:
    ExpressionParameterDescriptor();

    static SharedInstance<ExpressionParameterDescriptor> const Instance;
};

// The caller's per-slot or per-voice state of a switch; zeros to start.
struct SwitchModulationSubRateParams
{
    int lastValue = 0;
    bool lastValid = false;
    int lastSum = 0;
    int output = 0;

    int Process(int mode, int value, bool valid, int steps);
    // Process without valid routes, inline for the unrouted switch.
    int ProcessUnrouted(int mode, int value)
    {
        int result = value;
        if (mode == static_cast<int>(SwitchModulationMode::Toggle))
            result = value & 1;
        else if (mode == static_cast<int>(SwitchModulationMode::DirectControl))
            result = value < 0 ? 0 : (value > 1 ? 1 : value);
        lastValue = value;
        lastValid = false;
        lastSum = 0;
        output = result;
        return result;
    }
};

// An on/off switch whose companion mode parameter decides how its routes
// flip it.
class SwitchParameterWithModulationMode : public IntParameter
{
  public:
    explicit SwitchParameterWithModulationMode(IntParameter* modeParameter = nullptr);

    void SetModeParameter(IntParameter* modeParameter) { mModeParameter = modeParameter; }
    IntParameter* GetModeParameter() const { return mModeParameter; }

    void StoreCommon(TavuProtocolMessage::IntParameter* message) const;
    void StoreCommon(TavuProtocolMessage::BoolParameter* message) const;
    void RecallCommon(const TavuProtocolMessage::IntParameter& message);
    void RecallCommon(const TavuProtocolMessage::BoolParameter& message);

    // The route sum as whole switch steps (-1, 0 or 1 for an on/off switch).
    int GetModulationsSumQuantized(const ModulationSourceData* data) const;
    int GetSwitchValueWithModulations(const ModulationSourceData* data,
                                      SwitchModulationSubRateParams& state) const
    {
        if (GetNumChildObjectsUnlocked() == 0)
            return state.ProcessUnrouted(mModeParameter == nullptr ? 0 : mModeParameter->GetInt(), GetInt());
        return GetRoutedSwitchValue(data, state);
    }

  private:
    int GetRoutedSwitchValue(const ModulationSourceData* data, SwitchModulationSubRateParams& state) const;
    int GetStoredMode() const;
    void RecallMode(int stored);

    IntParameter* mModeParameter;
};

struct ExpressionModulationSubRateParams : OverwriteModulationSubRateParams
{
};

class ExpressionParameter : public IntParameter
{
  public:
    using IntParameter::IntParameter;

    // The routes scale the value between 0 and its set value.
    int GetValueTimesModulationsSumNormalizedQ30(const ModulationSourceData* data) const;
    int GetExpressionValueWithModulationsNormalizedQ30(const IntParameter& modeParameter,
                                                       const ModulationSourceData* data,
                                                       ExpressionModulationSubRateParams& state) const;
};

} // namespace Quorvane
