#pragma once

#include "Object/ObjectGroup.h"
#include "Object/UndoActions.h"
#include "SubRate/Components/Modulator/DynamicModulator.h"
#include "SubRate/Components/Modulator/Modulator.pb.h"
#include "Util/UniqueLockIfNotSubrate.h"

#include <google/protobuf/repeated_ptr_field.h>

#include <memory>
#include <vector>

namespace Quorvane
{
class ModulationSource;

// The part of a modulator list that does not depend on the slot kind: at
// most a fixed number of slots, each with a search key 1..maximum that
// stays with it for its life, so a source id stays bound to one slot while
// others are deleted or moved.
class DynamicModulatorListBase : public DynamicSizeObjectGroupBase
{
  public:
    using StoredField = google::protobuf::RepeatedPtrField<TavuProtocolMessage::Modulator>;

    // A user's deletion: keeps the keys and the selectors of the slots, so
    // undo gives the re-created slots their old source ids and users back.
    class ChildModulatorDeleteAction : public ChildDeleteAction
    {
      public:
        ChildModulatorDeleteAction(Object* parent, int index, int count);
        bool Perform() override;
        bool Undo() override;

      private:
        int mFirstIndex;
        int mCount;
        std::vector<int> mKeys;
        std::vector<std::unique_ptr<ModulationSourceSelectorRecord>> mRecords;
        bool mRecorded = false;
    };

    DynamicModulatorListBase(const char* name, int maximum, const char* namePrefix);

    int GetNumCreatableChildObjects(int requested) const override;
    int GetMaxNumObjects() const override { return 0; }
    Object* ConstructChildObject(int index) override { return ConstructModulator(index); }
    virtual DynamicModulator* ConstructModulator(int index) = 0;
    const char* GetChildStorageTypeName() const override { return "Modulator"; }
    void HandleChildAdded(int index, int count) override;
    void HandleChildRemoved(int index, int count) override;
    void HandleChildRearranged(const std::vector<int>& newPositions) override;
    UndoableAction* CreateChildDeleteAction(int index, int count) override;

    void Store(StoredField* field) const;
    void Recall(const StoredField& field);

    // The slot holding key `key` (1..maximum), or null.
    DynamicModulator* FindModulatorForKey(int key) const;
    ModulationSource* GetModulationSourceForKey(int key) const;
    DynamicModulator* GetModulator(int index) const;
    // Slots whose "Type" is `type`.
    int CountModulatorsOfType(int type) const;
    // A slot's name or type changed: the context's source lists follow.
    void HandleModulatorChanged();
    void DeleteAllModulators() { DeleteAllChildObjects(); }

    int GetMaxNumModulators() const { return mMaximum; }
    const char* GetNamePrefix() const { return mNamePrefix; }
    int GetSubRateModulo() const { return mSubRateModulo; }
    void SetSubRateModulo(int modulo) { mSubRateModulo = modulo < 1 ? 1 : modulo; }

  protected:
    int FreeKey() const;
    void RefreshSourceDescriptors();

  private:
    const int mMaximum;
    const char* const mNamePrefix;
    int mSubRateModulo = 1;
};

template <class Slot> class DynamicModulatorList : public DynamicModulatorListBase
{
  public:
    using DynamicModulatorListBase::DynamicModulatorListBase;
    // Slots in list order, read where the list is processed (the sub-rate
    // thread is the only one that changes the list).
    template <class F> void ForEachSlot(F&& f) const
    {
        // Most lists are empty: their count alone answers, without the lock.
        if (GetNumChildObjectsUnlocked() == 0)
            return;
        UniqueLockIfNotSubrate<RecursiveMutex> lock(sChildListMutex);
        const int n = GetNumChildObjectsUnlocked();
        for (int i = 0; i < n; ++i)
            f(*static_cast<Slot*>(GetChildObjectUnlocked(i)));
    }
};

// A performance's, program's, track's or patch's common slots.
class CommonModulatorList : public DynamicModulatorList<DynamicCommonModulator>
{
  public:
    CommonModulatorList(const char* name, int maximum, const char* namePrefix);
    ~CommonModulatorList() override;

    DynamicModulator* ConstructModulator(int index) override;

    // False when a slot could not get its fixed cost; later slots stay
    // inactive then.
    bool Activate(const ModulationSourceData* data);
    void Deactivate();
    // One sub-rate tick of every slot, while active. Most lists are empty:
    // the check stays with the caller, without a call.
    void ProcessSubRate()
    {
        if (mActivationData != nullptr && GetNumChildObjectsUnlocked() != 0)
            ProcessSlotsSubRate();
    }
    // Every slot's release, once per released voice of a patch.
    void Release();
    // Projected: what the enabled slots would need now; otherwise what the
    // slots hold at present.
    Cost GetTotalFixedCost(bool projected) const;

    bool IsActive() const { return mActivationData != nullptr; }
    const ModulationSourceData* GetActivationData() const { return mActivationData; }

  private:
    void ProcessSlotsSubRate();

    const ModulationSourceData* mActivationData = nullptr;
};

// A patch's voice slots: records per voice, processed by the voice
// framework.
class VoiceModulatorList : public DynamicModulatorList<DynamicVoiceModulator>
{
  public:
    VoiceModulatorList(const char* name, int maximum, const char* namePrefix);
    ~VoiceModulatorList() override;

    DynamicModulator* ConstructModulator(int index) override;

    // The sum of the enabled slots' sub-rate costs, used or not.
    int32_t GetTotalSubRateCost() const;

    // Each slot in list order, for one voice.
    void InitializeSubRateParams(const ModulationSourceData* voice) const;
    void ProcessNoteOn(const ModulationSourceData* voice) const;
    void Release(const ModulationSourceData* voice) const;
    // One processing step of a list of voices, slot by slot.
    template <class Link> void ProcessVoiceListSubRate(const Link* first, int count) const
    {
        ForEachSlot([&](DynamicVoiceModulator& slot) { slot.ProcessVoiceListSubRateForPatch(first, count); });
    }
};
} // namespace Quorvane
