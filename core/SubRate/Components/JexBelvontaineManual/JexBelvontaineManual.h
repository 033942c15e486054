/*
 * Keeps the split, manual and octave settings as child parameters and condenses them into a small
 * struct for note-on. The object stays constant during sub-rate work: the running state of the
 * modulatable split switch sits in a JexBelvontaineManualSubRateParams that the caller owns and
 * hands to Initialize, ProcessSubRate and GetSubRateOutputs. The split switch also decides whether
 * Manual Select is enabled.
 */
#pragma once

#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/SharedInstance.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/JexBelvontaineManual/JexBelvontaineManual.pb.h"
#include "SubRate/Modulation/SwitchAndExpressionModulation.h"

#include <cstdint>

namespace Quorvane
{
class ModulationSourceData;

// The values index octaveShift in the outputs, so Lower must stay 0 and Upper 1.
enum JexBelvontaineManualIndex : int
{
    JexBelvontaineManualLower = 0,
    JexBelvontaineManualUpper = 1,
};

struct JexBelvontaineManualSubRateParams
{
    SwitchModulationSubRateParams splitSwitch;
};

// What a note-on needs of the manual settings.
struct JexBelvontaineManualSubRateOutputs
{
    int8_t manualIndex;
    bool splitOn;
    int8_t splitPointKey;
    int8_t octaveShift[2]; // lower, upper: indexed by the manual
};

class ManualIndexParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    ManualIndexParameterDescriptor();
    ~ManualIndexParameterDescriptor() override;

    static const SharedInstance<ManualIndexParameterDescriptor> Instance;
};

// The combo organ's routing of main-channel notes to its two manuals, and
// each manual's octave shift.
class JexBelvontaineManual
    : public StorableServerObject<TavuProtocolMessage::JexBelvontaineManual, ServerObject, false>
{
  public:
    static constexpr int kDefaultSplitPoint = 60;

    explicit JexBelvontaineManual(const char* name);
    ~JexBelvontaineManual() override;

    void HandleChildValueChanged(Object* child, ChangeType changeType) override;
    void Store(TavuProtocolMessage::JexBelvontaineManual& message) const override;
    // An absent field is not the same as a stored 0: without a manual index the result is Upper,
    // with 0 or an unknown index such as 5 it is Lower.
    void Recall(const TavuProtocolMessage::JexBelvontaineManual& message) override;

    // Starts the switch state at 0 even when the split is already on; the next ProcessSubRate
    // brings it to 1.
    void Initialize(const ModulationSourceData* data, JexBelvontaineManualSubRateParams* state) const;
    void ProcessSubRate(const ModulationSourceData* data, JexBelvontaineManualSubRateParams* state) const;
    JexBelvontaineManualSubRateOutputs GetSubRateOutputs(const ModulationSourceData* data,
                                                         JexBelvontaineManualSubRateParams* state) const;

    static const ManualIndexParameterDescriptor& GetManualSelectDescriptor();
    static const IntegerParameterDescriptor& GetOctaveShiftDescriptor();

    IntParameter& GetManualSelect() { return mManualSelect; }
    SwitchParameterWithModulationMode& GetSplitOnOff() { return mSplitOnOff; }
    IntParameter& GetSplitOnOffModulationMode() { return mSplitOnOffModulationMode; }
    IntParameter& GetSplitPoint() { return mSplitPoint; }
    IntParameter& GetLowerOctaveShift() { return mLowerOctaveShift; }
    IntParameter& GetUpperOctaveShift() { return mUpperOctaveShift; }

  private:
    void UpdateParamEnables();

    IntParameter mManualSelect;
    // Constructed before mSplitOnOff and destroyed after it, though Split On/Off comes first in
    // the child list.
    IntParameter mSplitOnOffModulationMode;
    SwitchParameterWithModulationMode mSplitOnOff;
    IntParameter mSplitPoint;
    IntParameter mLowerOctaveShift;
    IntParameter mUpperOctaveShift;
};
} // namespace Quorvane
