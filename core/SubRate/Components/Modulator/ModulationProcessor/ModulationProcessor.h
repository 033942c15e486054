#pragma once

#include "Object/DynamicTypedObject.h"
#include "Object/ObjectGroup.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/Modulator/ModulationProcessor/ModulationProcess/ModulationProcess.pb.h"
#include "SubRate/Components/Modulator/ModulationProcessor/ModulationProcess/ModulationProcessBase.h"
#include "SubRate/Components/Modulator/ModulationProcessor/ModulationProcessor.pb.h"
#include "SubRate/Components/Modulator/ModulatorBase.h"
#include "SubRate/Modulation/ModulationSourceSelector.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Quorvane
{
class ModulationProcessor;

enum ModulationProcessType : int
{
    ModulationProcessTypeOff = 0,
    ModulationProcessTypeGate = 1,
    ModulationProcessTypeOffset = 2,
    ModulationProcessTypeScale = 3,
    ModulationProcessTypeShape = 4,
    ModulationProcessTypeSmooth = 5,
    ModulationProcessTypeSum = 6,
    ModulationProcessTypeQuantize = 7,
};
constexpr int kNumModulationProcessTypes = 8;

// A process slot's type, asynchronous: a sounding slot changes its process
// on the sub-rate thread, never while a pass runs.
class ModulationProcessTypeParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    // Type value <-> the field number of the oneof member that is set.
    using StorageConverter =
        StringListTable<TavuProtocolMessage::ModulationProcess::ModulationProcessTypeCase, int,
                        kNumModulationProcessTypes>;

    ModulationProcessTypeParameterDescriptor();
    std::string ConvertValueToText(const ParameterValue& value) const override;
    bool IsAsynchronous() const override { return true; }

    static const StorageConverter sStorageConverter;
    static const ModulationProcessTypeParameterDescriptor Instance;
};

using ModulationProcessHolder =
    DynamicTypedObject<ModulationProcessBase, ModulationProcessType, TypeChangeAction>;

// One process slot of a processor: "Bypass", "Type" and the process as
// "Object".
class DynamicModulationProcess
    : public StorableServerObject<TavuProtocolMessage::ModulationProcess, ModulationProcessHolder, true>
{
  public:
    DynamicModulationProcess(const char* name, const ModulationProcessor* processor);
    ~DynamicModulationProcess() override;

    ModulationProcessBase* CreateObjectOfType(ModulationProcessType type) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;
    ModulationContext* GetModulationContext() const override;
    void Store(TavuProtocolMessage::ModulationProcess& message) const override;
    void Recall(const TavuProtocolMessage::ModulationProcess& message) override;

    int GetSubRateModulo() const;
    bool IsBypassed() const { return mBypass.GetInt() != 0; }
    BoolParameter& GetBypass() { return mBypass; }
    ModulationProcessBase* GetProcess() const { return GetObject(); }
    // Taken afresh at construction and at every type change, from one count
    // for all slots, so a record stamped for another slot or type never
    // matches.
    uint32_t GetGeneration() const { return mGeneration.load(std::memory_order_relaxed); }

  private:
    void TakeNewGeneration();

    const ModulationProcessor* const mProcessor;
    BoolParameter mBypass;
    std::atomic<uint32_t> mGeneration{0};
};

// "Processors": up to five slots, each named by its index.
class ModulationProcessGroup : public DynamicSizeObjectGroup<DynamicModulationProcess, 5>
{
  public:
    ModulationProcessGroup(const char* name, const ModulationProcessor* processor);
    ~ModulationProcessGroup() override;

    Object* ConstructChildObject(int index) override;

  private:
    const ModulationProcessor* const mProcessor;
};

constexpr int kMaxModulationProcesses = 5;

// The processor's part of a modulator record.
struct ModulationProcessorSubRateParams
{
    int16_t outputValue;
    int16_t outputDiscontinuity; // always 0
    uint32_t reserved;
    ModulationProcessBaseSubRateParams processes[kMaxModulationProcesses];
};
static_assert(offsetof(ModulationProcessorSubRateParams, processes) == 8);
static_assert(sizeof(ModulationProcessorSubRateParams) == 48);

// Type 8 of a slot: a source passed through up to five processes in order.
class ModulationProcessor
    : public StorableServerObject<TavuProtocolMessage::ModulationProcessor, ModulatorBase, true>
{
  public:
    ModulationProcessor(ServerObject* owner, int subRateModulo);
    ~ModulationProcessor() override;

    const char* GetModulatorTypeName() const override { return "Modulation Processor"; }
    const char* GetAbbreviatedModulatorTypeName() const override { return "Mod Processor"; }
    void InitializeSubRateParams(ModulatorBaseSubRateParams& record) const override;
    void ProcessSubRate(const ModulationSourceData* data, ModulatorBaseSubRateParams& record) const override;
    bool IsValid(const ModulationSourceData* data) const override;
    void InitializeCommon(const ModulationSourceData* data,
                          ModulatorBaseSubRateParams& record) const override;
    void ProcessNoteOn(const ModulationSourceData* data, ModulatorBaseSubRateParams& record) const override;
    int32_t GetSubRateCost() const override { return 5000; }
    void Store(TavuProtocolMessage::ModulationProcessor& message) const override;
    void Recall(const TavuProtocolMessage::ModulationProcessor& message) override;

    ModulationContext* GetModulationContext() const override;

    ModulationSourceSelector& GetSource() { return mSource; }
    ModulationProcessGroup& GetProcesses() { return mProcesses; }
    DynamicModulationProcess* GetProcessSlot(int index) const { return mProcesses.GetChild(index); }

  private:
    // Slot i of the live list, or null once the list is shorter; the list
    // guard is held only for the look-up.
    DynamicModulationProcess* FetchSlot(int index) const;

    ServerObject* const mOwner;
    ModulationSourceSelector mSource;
    ModulationProcessGroup mProcesses;
};
} // namespace Quorvane
