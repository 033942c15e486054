#pragma once

#include "CostProfile/Cost.h"
#include "Object/ObjectGroup.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/EQ/ThreeBandEQ.h"
#include "SubRate/Fx/DynamicInsertEffect.h"
#include "Util/Mutex.h"

#include <cstdint>
#include <cstring>
#include <vector>

// Declared only: the generated header of a message that holds others
// pulls in all of theirs.
namespace TavuProtocolMessage
{
class TrackEffectRack;
} // namespace TavuProtocolMessage

namespace Quorvane
{
class MixerSignalSelector;
class ModulationSourceData;
class Performance;
class Track;

// The mixer signal selectors of a container's effects (an effect's input,
// for example), which follow the container into a performance.
class InsertEffectContainerInfo
{
  public:
    explicit InsertEffectContainerInfo(int mixerSignalLocation) : mMixerSignalLocation(mixerSignalLocation) {}

    int GetMixerSignalLocation() const { return mMixerSignalLocation; }
    void AdoptIntoPerformance(Performance* performance);
    Performance* GetAdoptedPerformance() const { return mPerformance; }
    // The selectors the effects take input from (side chains); each once,
    // rebound to the performance the container is adopted into. True when
    // the selector was not listed yet.
    bool AddInputSelector(MixerSignalSelector* selector);
    void RemoveInputSelector(MixerSignalSelector* selector);
    // Copies at most max of them under the mutex; the number copied.
    int CopyInputSelectors(MixerSignalSelector** out, int max);

  private:
    int mMixerSignalLocation;
    RecursiveMutex mMutex;
    std::vector<MixerSignalSelector*> mSelectors;
    Performance* mPerformance = nullptr;
};

// The insert effects of a rack: at most 4, named by position, each knowing
// its position as its rack element index.
class InsertEffectGroup : public DynamicSizeObjectGroup<DynamicInsertEffect, 4>,
                          public InsertEffectContainerInfo,
                          public InsertEffectHost
{
  public:
    static constexpr int kMaxInserts = 4;
    static constexpr int kMaxEffectsPerPerformance = 18;
    // How many effect slots a performance's racks own; installed with the
    // performance. Without it the per-performance limit is not applied.
    using OwnedEffectSlotCounter = int (*)(const Performance& performance);
    static void SetOwnedEffectSlotCounter(OwnedEffectSlotCounter counter);

    InsertEffectGroup(const char* name, Track* track, int mixerSignalLocation = 1);
    ~InsertEffectGroup() override;

    int GetNumCreatableChildObjects(int requested) const override;
    Object* ConstructChildObject(int index) override;
    int DoCreateChildObjects(int index, int count) override;
    bool DeleteChildObjects(int index, int count, ChangeType changeType) override;
    void HandleChildAdded(int index, int count) override;
    void HandleChildRemoved(int index, int count) override;
    bool IsSounding() const override;

    void DeleteEffectsAtEnd(int count);
    void RenumberEffectRackElementIndex(int from);
    void SetPerformance(Performance* performance);
    void HandleAdoptionByTrack(Track* track, Performance* performance);

    void Activate(int slotIndex);
    void Deactivate();
    // One DSP effect-slot number per position of `list` (kMaxInserts of
    // them); 255 past the last effect.
    void ProcessSubRate(const ModulationSourceData* data, int8_t* list);
    // The step of a group whose inserts are settled and none of whose load
    // groups runs (one without inserts, say): it names the kept slots. False
    // when the step must run.
    bool NameKeptSlots(int8_t* list) const
    {
        if (!mKept.valid || mKept.busyLoadGroups != 0 || mKept.stamp != DynamicInsertEffect::GetLayoutStamp())
            return false;
        std::memcpy(list, mKept.list, kMaxInserts);
        return true;
    }
    Cost GetTotalFixedCost(bool projected) const;
    int GetNumAllocatedAndReservedEffectSlots() const;

    int GetSlotIndex() const { return mSlotIndex; }
    Performance* GetPerformance() const { return mPerformance; }

    // What its inserts' effects are given; a group with a track switches
    // the track off when an effect's cost cannot be had.
    Performance* GetInsertEffectPerformance() const override { return mPerformance; }
    InsertEffectContainerInfo* GetInsertEffectContainerInfo() override { return this; }
    bool IsInsertEffectGroupOfTrack() const override { return mTrack != nullptr; }
    void DisableTrackForInsufficientResources(const char* reason) override;

  private:
    // Walks the inserts; keeps their slots while all of them are settled.
    void ProcessInserts(const ModulationSourceData* data, int8_t* list, const EffectSlotManager& slots,
                        uint32_t stamp);
    // With the kept slots: runs the inserts whose load group's tick it is.
    void ProcessBusyInserts(const ModulationSourceData* data, int8_t* list, const EffectSlotManager& slots,
                            uint32_t stamp);

    Track* mTrack;
    Performance* mPerformance = nullptr;
    int mSlotIndex = -1;
    // The list of the last walk while its inserts were settled, with the
    // load groups in which one of them runs and the inserts' layout stamp.
    struct KeptSlots
    {
        bool valid = false;
        uint32_t stamp = 0;
        uint32_t busyLoadGroups = 0;
        int8_t list[kMaxInserts] = {};
        uint8_t loadGroups[kMaxInserts] = {};
    };
    KeptSlots mKept;
};

// The racks' kind of three-band EQ: it answers the EQ's questions about
// tracks.
class EffectRackThreeBandEQ : public ThreeBandEQ
{
  public:
    EffectRackThreeBandEQ(const char* name, bool ownedByTrack, Track* track, bool modulatable,
                          bool registerMidFrequency, float lowShelfHz, float midFrequencyHz,
                          float highShelfHz, float gainRangeDb, SystemCost* systemCost = nullptr);
};

// The chain of insert effects and the three-band EQ a mixer channel applies.
// While attached to a sounding data that holds a mixer channel it writes the
// effects' slot numbers and the EQ into that channel's block every tick.
class TrackEffectRack : public StorableServerObject<TavuProtocolMessage::TrackEffectRack, ServerObject, true>
{
  public:
    static constexpr Cost kProjectedEqCost{5000, 9000};

    // What the rack needs of the sounding data it writes for.
    class SoundingData
    {
      public:
        virtual const ModulationSourceData* GetModulationSourceData() const = 0;
        // -1 while it holds none.
        virtual int GetMixerChannel() const = 0;
        virtual int GetSoundContinuationSlot() const = 0;

      protected:
        ~SoundingData() = default;
    };

    TrackEffectRack(const char* name, Track* track, Performance* performance = nullptr);
    ~TrackEffectRack() override;

    void Activate(SoundingData* soundingData);
    void Deactivate();
    void ProcessSubRate();
    Cost GetTotalFixedCost(bool projected) const;
    // A program's rack follows the track that adopts the program.
    void HandleAdoptionByTrack(Track* track) { mTrack = track; }

    void Store(TavuProtocolMessage::TrackEffectRack& message) const override;
    void Recall(const TavuProtocolMessage::TrackEffectRack& message) override;

    InsertEffectGroup& GetInsertEffects() { return mInsertEffects; }
    EffectRackThreeBandEQ& GetEQ() { return mEQ; }
    SoundingData* GetSoundingData() const { return mSoundingData; }

  private:
    Track* mTrack;
    SoundingData* mSoundingData = nullptr;
    EffectRackThreeBandEQ mEQ;
    InsertEffectGroup mInsertEffects;
};
} // namespace Quorvane
