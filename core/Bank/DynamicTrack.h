#pragma once

#include "Bank/MixerSignalSelector.h"
#include "Bank/PerformanceSignalList.h"
#include "Bank/Track.h"
#include "Engine/DelayedActivationBase.h"
#include "Object/DynamicTypedObject.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/SharedInstance.h"
#include "Storage/StorableServerObject.h"
#include "Util/SystemHeapObject.h"

#include <string>

// Declared only: the generated header of a message that holds others
// pulls in all of theirs.
namespace TavuProtocolMessage
{
class Track;
} // namespace TavuProtocolMessage

namespace Quorvane
{
class Performance;

enum TrackType : int
{
    TrackTypeOff = 0,
    TrackTypeInstrument = 1,
    TrackTypeAux = 2,
};

// "Track Type": "Off", "Instrument", "Aux", stored as the type choice's
// field numbers 0, 10, 13 (any other stored value reads as Off).
class ParameterDescriptorTrackType : public FixedStringListParameterDescriptor
{
  public:
    // Defined with the track, which has the message's type choice.
    class StorageConverter;

    ParameterDescriptorTrackType();
    bool IsAsynchronous() const override { return true; }

    static const StorageConverter sStorageConverter;
};

extern const SharedInstance<ParameterDescriptorTrackType> sParamDescTrackType;

// A user change of a track's type. Undo also puts back the selectors that
// pointed at the track before (sends to an aux track that became something
// else).
class DynamicTrackTypeChangeAction : public TypeChangeAction
{
  public:
    DynamicTrackTypeChangeAction(Object* typeParameter, Object* holder, const ParameterValue& newType);
    DynamicTrackTypeChangeAction(DynamicTrackTypeChangeAction* first, DynamicTrackTypeChangeAction* second);

    bool Perform() override;
    bool Undo() override;
    UndoableAction* CreateCoalescedAction(UndoableAction* next) override;

  private:
    ReferringParameterValueList mReferringValues;
    bool mRemembered = false;
};

// One track slot of a performance: a name, a type and the track object of
// that type. It owns the track's activation: the track sounds as soon as it
// may, and switching "Enable" off fades it and lets it go 18 ticks later.
class DynamicTrack
    : public StorableServerObject<TavuProtocolMessage::Track,
                                  NamedDynamicTypedObject<Track, TrackType, DynamicTrackTypeChangeAction>,
                                  true>,
      public DelayedActivationBase,
      public Object::Listener
{
  public:
    using SystemHeapObject::operator new;
    using SystemHeapObject::operator delete;

    static constexpr int32_t kDeactivationTicks = 18;

    DynamicTrack(const char* name, Performance* performance);
    ~DynamicTrack() override;

    Track* CreateObjectOfType(TrackType type) override;
    void AboutToDeleteOldObject(Track* old) override;
    void CompleteNewObjectInitialization(Track* created) override;
    ObjectFreer GetPreparedObjectFreer() const override;
    void PrepareNewObject(Track* created) override;
    void HandOverRetiredTypeChange(PreparedTypeChange& change) override;
    std::string GetDefaultName() override;
    ParameterValue GetDefaultNameValue() override;

    void Store(TavuProtocolMessage::Track& message) const override;
    void Recall(const TavuProtocolMessage::Track& message) override;
    void RecallType(const TavuProtocolMessage::Track& message);
    void RecallParams(const TavuProtocolMessage::Track& message);

    void Activate(bool fadeIn);
    void DeactivateImpl(bool quiet);
    void CompleteActivation() override;
    void Deactivate() override;
    void ProcessSubRate();
    void ObjectValueChanged(Object* object) override;

    Track* GetTrack() const { return GetObject(); }
    Performance* GetPerformance() const { return mPerformance; }
    void SetPerformance(Performance* performance) { mPerformance = performance; }
    bool IsActive() const { return GetActivationState() == Active || GetActivationState() == Deactivating; }
    MixerSignalSelectorReferringParameterList& GetReferringParameters() { return mReferringParameters; }

  private:
    void ListenToEnable(Track* track, bool listen);

    Performance* mPerformance;
    MixerSignalSelectorReferringParameterList mReferringParameters;
    Track* mListenedTrack = nullptr;
    bool mFadeIn = false;
};

// The performance's tracks ("0" to "7"): default names follow the order,
// and costs and slot counts add up over them.
class TrackList : public PerformanceSignalList<DynamicTrack, 8>
{
  public:
    static constexpr int kMaxTracks = 8;

    explicit TrackList(Performance* performance, const char* name = "Tracks");
    ~TrackList() override;

    Object* ConstructChildObject(int index) override;
    // A new track is built by the thread that asks; the slice adds it.
    bool PreparesChildObjects() const override { return true; }
    void HandleChildAdded(int index, int count) override;
    void HandleChildRemoved(int index, int count) override;
    void HandleChildRearranged(const std::vector<int>& newPositions) override;
    void RefreshDefaultTrackNames(int from);

    Cost GetTotalFixedCost(bool projected) const;
    int GetNumAllocatedAndReservedMixerChannels() const;
    int GetNumAllocatedAndReservedPatchSlots() const;
    int GetNumAllocatedAndReservedEffectSlots() const;
    int GetNumRequiredMixerChannels() const;
    int GetNumRequiredEffectSlots() const;
    int GetNumRequiredPatchSlots() const;
    int GetNumOwnedEffectSlots() const;
    int GetNumOwnedPatchSlots() const;

    // Sub-rate reads: the list changes only under the sub-rate blocker.
    int GetNumTracks() const { return GetNumChildObjectsUnlocked(); }
    DynamicTrack* GetTrack(int index) const
    {
        return index >= 0 && index < GetNumTracks()
                   ? static_cast<DynamicTrack*>(GetChildObjectUnlocked(index))
                   : nullptr;
    }

  private:
    Performance* mPerformanceOwner;
};
} // namespace Quorvane
