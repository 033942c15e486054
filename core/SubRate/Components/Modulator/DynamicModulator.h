#pragma once

#include "CostProfile/Cost.h"
#include "CostProfile/FixedCostAllocationTracker.h"
#include "Engine/DelayedActivationBase.h"
#include "Object/DynamicTypedObject.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/Modulator/Modulator.pb.h"
#include "SubRate/Components/Modulator/ModulatorBase.h"
#include "SubRate/Modulation/ModulationSource.h"
#include "SubRate/Modulation/ModulationSourceSelector.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace Quorvane
{
class CommonModulatorList;
class DynamicModulatorListBase;
class ModulationContext;
class SoundingTrackData;
class Track;

enum ModulatorType : int
{
    ModulatorTypeOff = 0,
    ModulatorTypeLFO = 1,
    ModulatorTypeEG = 2,
    ModulatorTypeADSR = 3,
    ModulatorTypeKeyTrack = 4,
    ModulatorTypeNoteTable = 5,
    ModulatorTypeStepSequencer = 6,
    ModulatorTypeNumberGenerator = 7,
    ModulatorTypeModulationProcessor = 8,
};
constexpr int kNumModulatorTypes = 9;

// The slot type's list, asynchronous: a sounding slot changes type on the
// sub-rate thread, never in the middle of a tick.
class ParameterDescriptorModulatorType : public FixedStringListParameterDescriptor
{
  public:
    // Type value i <-> the field number of the oneof member that is set.
    using StorageConverter =
        StringListTable<TavuProtocolMessage::Modulator::ModulatorTypeCase, int, kNumModulatorTypes>;

    explicit ParameterDescriptorModulatorType(const char* name);
    bool IsAsynchronous() const override { return true; }

    static const StorageConverter sStorageConverter;
};

struct ParameterDescriptorCommonModulatorType
{
    static const ParameterDescriptorModulatorType Instance;
};
struct ParameterDescriptorVoiceModulatorType
{
    static const ParameterDescriptorModulatorType Instance;
};

// Every user change of a slot's type: keeps the selectors that used the
// slot, so that undo gives them back along with the old modulator.
class DynamicModulatorTypeChangeAction : public TypeChangeAction
{
  public:
    DynamicModulatorTypeChangeAction(Object* typeParameter, Object* holder, const ParameterValue& newType);
    DynamicModulatorTypeChangeAction(DynamicModulatorTypeChangeAction* first,
                                     DynamicModulatorTypeChangeAction* second);

    bool Perform() override;
    bool Undo() override;
    UndoableAction* CreateCoalescedAction(UndoableAction* next) override;

  private:
    std::unique_ptr<ModulationSourceSelectorRecord> mRecord;
    bool mRecorded = false;
};

using DynamicModulatorHolder = NamedDynamicTypedObject<ModulatorBase, int, DynamicModulatorTypeChangeAction>;

// One entry of a modulator list: "Enable", "Name", "Type" and the modulator
// as "Object". It is the modulation source that routes select; it runs its
// modulator only while enabled and selected by someone, else reads 0.
class DynamicModulator
    : public StorableServerObject<TavuProtocolMessage::Modulator, DynamicModulatorHolder, true>,
      public ModulationSource
{
  public:
    explicit DynamicModulator(const char* name);
    ~DynamicModulator() override;

    // The object's name; the source part keeps none (it reports "Name").
    const char* GetName() const override { return ServerObject::GetName(); }

    // --- the typed holder ---------------------------------------------------
    std::string GetDefaultName() override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;
    int GetSearchKey() const override { return mSearchKey; }
    void SetSearchKey(int key) { mSearchKey = key; }

    // --- as a modulation source (sub-rate thread) --------------------------
    int GetValueQ14(const ModulationSourceData* data) const override;
    ModulationValue<short> GetModulationValueQ14(const ModulationSourceData* data) const override;
    bool HasValidValue(const ModulationSourceData* data) const override;
    std::string GetModulatorName() const override;
    ModulationSourceCategory GetModulationSourceCategory() const override;
    Object* GetObject() const override { return const_cast<DynamicModulator*>(this); }
    void IncrementModulatorReferenceCount(ModulationSourceSelector* selector) override;
    void DecrementModulatorReferenceCount(ModulationSourceSelector* selector) override;
    void IncrementUsedAsBuiltInModulation() override;
    void DecrementUsedAsBuiltInModulation() override;

    // --- processing (sub-rate thread) --------------------------------------
    void InitializeSubRateParams(const ModulationSourceData* data);
    void ProcessNoteOn(const ModulationSourceData* data);
    virtual void ProcessSubRate(const ModulationSourceData* data);
    void Release(const ModulationSourceData* data);
    virtual ModulatorBaseSubRateParams&
    GetSubRateParamsForModulator(const ModulationSourceData* data) const = 0;
    int GetSubRateModulo() const;

    // --- storage and undo ---------------------------------------------------
    void Store(TavuProtocolMessage::Modulator& message) const override;
    void Recall(const TavuProtocolMessage::Modulator& message) override;
    // Null when no selector uses the slot.
    std::unique_ptr<ModulationSourceSelectorRecord> CreateSourceSelectorRecord() const;

    bool IsEnabled() const { return mEnable.GetInt() != 0; }
    bool IsUsed() const { return mNumSelectors.load(std::memory_order_relaxed) > 0; }
    int GetNumReferencingSelectors() const { return mNumSelectors.load(std::memory_order_relaxed); }
    BoolParameter& GetEnable() { return mEnable; }
    ModulatorBase* GetModulator() const { return DynamicModulatorHolder::GetObject(); }
    DynamicModulatorListBase* GetList() const;
    // Bumped whenever the records of this slot must be prepared again.
    uint32_t GetGeneration() const { return mGeneration.load(std::memory_order_relaxed); }

  protected:
    ModulatorBase* CreateModulatorForSlot(int type, bool perVoice);
    virtual void MarkPrepared(const ModulationSourceData* /*data*/) {}
    void BumpGeneration() { mGeneration.fetch_add(1, std::memory_order_relaxed); }

  private:
    void RevalidateSelectors();
    void NotifyList();

    BoolParameter mEnable;
    int mSearchKey = 0;
    std::vector<ModulationSourceSelector*> mSelectors; // under the child-list mutex
    std::atomic<int> mNumSelectors{0};
    std::atomic<uint32_t> mGeneration{1};
};

// A slot with one record, activated against the fixed-cost budget while its
// list is active.
class DynamicCommonModulator : public DynamicModulator, public DelayedActivationBase
{
  public:
    static constexpr const char* kInsufficientCostReason = "Insufficient Fixed Cost For Common Modulator";

    // What a slot asks of its list's track; the sound model, which knows
    // tracks, installs the answers. Without them no track is ever found.
    struct TrackQueries
    {
        Track* (*trackOf)(const SoundingTrackData& data);
        bool (*canStart)(const Track& track); // CanEnable() and "Enable" on
        void (*disableForResources)(Track& track, const char* reason);
    };
    static void InstallTrackQueries(const TrackQueries* queries);

    DynamicCommonModulator(const char* name, ModulationContext* context, const CommonModulatorList* list);
    ~DynamicCommonModulator() override;

    ModulatorBase* CreateObjectOfType(int type) override { return CreateModulatorForSlot(type, false); }
    void AboutToDeleteOldObject(ModulatorBase* old) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;
    void ProcessSubRate(const ModulationSourceData* data) override;
    ModulatorBaseSubRateParams&
    GetSubRateParamsForModulator(const ModulationSourceData* /*data*/) const override
    {
        return mRecord;
    }

    // One attempt; false when the budget refused the cost.
    bool Activate();
    void Deactivate() override;
    // {0, the modulator's sub-rate cost}.
    Cost GetFixedCost() const;
    // What the tracker holds now, reserved or allocated.
    Cost GetHeldFixedCost() const;
    const FixedCostAllocationTracker& GetCostTracker() const { return mFixedCost; }

  private:
    void CompleteActivation() override;
    const ModulationSourceData* GetActivationData() const;
    bool MayAttempt(const ModulationSourceData* data) const;

    const CommonModulatorList* const mList;
    FixedCostAllocationTracker mFixedCost;
    mutable ModulatorBaseSubRateParams mRecord{};
};

// A slot with one record per voice, in the voices' own arrays.
class DynamicVoiceModulator : public DynamicModulator
{
  public:
    DynamicVoiceModulator(const char* name, ModulationContext* context);
    ~DynamicVoiceModulator() override;

    ModulatorBase* CreateObjectOfType(int type) override { return CreateModulatorForSlot(type, true); }
    ModulatorBaseSubRateParams& GetSubRateParamsForModulator(const ModulationSourceData* data) const override;

    // One processing step of the first count voices of a linked list (a
    // link has `next` and its voice as `owner`); all voices of this slot before the next
    // slot starts.
    template <class Link> void ProcessVoiceListSubRateForPatch(const Link* first, int count)
    {
        const Link* link = first;
        for (int i = 0; i < count && link != nullptr; ++i, link = link->next)
            ProcessVoiceSubRate(link->owner);
    }
    void ProcessVoiceSubRate(const ModulationSourceData* voice);

  protected:
    void MarkPrepared(const ModulationSourceData* data) override;

  private:
    mutable ModulatorBaseSubRateParams mScratch{};
};
} // namespace Quorvane
