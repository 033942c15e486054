/*
 * Declares the gate process and the two descriptors that give its mode parameters their names and
 * stored values. Each mode appears in three places that must stay in step: the enum the code
 * tests, a row of a name table, and an enumerator of the protocol message. The per-voice methods
 * are const and leave what they remember in the record passed to them, so one gate object can
 * serve many voices.
 */
#pragma once

#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/Modulator/ModulationProcessor/ModulationProcess/ModulationProcessBase.h"
#include "SubRate/Components/Modulator/ModulationProcessor/ModulationProcess/ModulationProcessGate.pb.h"
#include "SubRate/Modulation/ModulationSourceSelector.h"

namespace Quorvane
{
// "Control Source" / "Process Input".
class GateControlSourceModeParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    using StorageConverter =
        StringListTable<TavuProtocolMessage::ModulationProcessGate::ControlSourceMode, int, 2>;

    GateControlSourceModeParameterDescriptor();
    std::string ConvertValueToText(const ParameterValue& value) const override;

    // The rows follow the order of ModulationProcessGate::ControlSourceMode.
    static const StorageConverter sStorageConverter;
    static const GateControlSourceModeParameterDescriptor Instance;
};

// "Fixed Value" / "Source Value" / "Process Input Value".
class GateOutputModeParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    using StorageConverter =
        StringListTable<TavuProtocolMessage::ModulationProcessGate::Threshold::Mode, int, 3>;

    GateOutputModeParameterDescriptor();
    std::string ConvertValueToText(const ParameterValue& value) const override;

    // The rows follow the order of ModulationProcessGate::OutputMode; the first is also the text
    // for a value that is not an Int32.
    static const StorageConverter sStorageConverter;
    static const GateOutputModeParameterDescriptor Instance;
};

// Chooses one of two outputs by comparing a control value with a threshold;
// the control equal to the threshold takes the side above.
class ModulationProcessGate
    : public StorableServerObject<TavuProtocolMessage::ModulationProcessGate, ModulationProcessBase, false>
{
  public:
    enum ControlSourceMode
    {
        ControlSource = 0,
        ProcessInput = 1,
    };
    enum OutputMode
    {
        FixedValue = 0,
        SourceValue = 1,
        ProcessInputValue = 2,
    };

    // One side of the threshold.
    struct GateThreshold
    {
        // Sets up the selector only. The mode and the fixed value get their names, descriptors and
        // defaults when the gate's constructor registers them.
        GateThreshold(const char* sourceName, ModulationContext* context);

        IntParameter mode;
        ModulationSourceSelector source;
        // In hundredths of a percent; read only when the mode selects neither the source nor the
        // input.
        IntParameter fixedValue;
    };

    ModulationProcessGate(ServerObject* owner, const char* name);
    ~ModulationProcessGate() override;

    void Initialize(int inputQ14, const ModulationSourceData* data,
                    ModulationProcessBaseSubRateParams& record) const override;
    int CalculateQ14(int inputQ14, const ModulationSourceData* data,
                     ModulationProcessBaseSubRateParams& record) const override;
    // Used by both Initialize and CalculateQ14, so a sampled control and a live one are chosen by
    // the same rule.
    int GetControlSourceValueQ14(int inputQ14, const ModulationSourceData* data) const;
    void Store(TavuProtocolMessage::ModulationProcessGate& message) const override;
    void Recall(const TavuProtocolMessage::ModulationProcessGate& message) override;

    // These accessors return the members themselves, so the references last only as long as the
    // gate.
    ModulationSourceSelector& GetControlSource() { return mControlSource; }
    BoolParameter& GetControlAtNoteOnOnly() { return mControlAtNoteOnOnly; }
    IntParameter& GetControlSourceMode() { return mControlSourceMode; }
    IntParameter& GetThreshold() { return mThreshold; }
    GateThreshold& GetBelow() { return mBelow; }
    GateThreshold& GetAbove() { return mAbove; }

  private:
    int OutputOf(const GateThreshold& side, int inputQ14, const ModulationSourceData* data) const;
    static void StoreSide(const GateThreshold& side,
                          TavuProtocolMessage::ModulationProcessGate::Threshold* message);
    static void RecallSide(GateThreshold& side,
                           const TavuProtocolMessage::ModulationProcessGate::Threshold& message);

    ModulationSourceSelector mControlSource;
    // When set, the comparison uses the value that Initialize left in the record.
    BoolParameter mControlAtNoteOnOnly;
    IntParameter mControlSourceMode;
    // In hundredths of a percent, converted to Q14 for each comparison: 2500 compares as 4096.
    IntParameter mThreshold;
    GateThreshold mBelow;
    GateThreshold mAbove;
};
} // namespace Quorvane
