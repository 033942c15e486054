#pragma once

#include "Bank/PerformanceSignalList.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace TavuProtocolMessage
{
class MixerSignalIdentifier;
}

namespace Quorvane
{
class Bus;
class MixerSignalSelector;
class Performance;

// The selectors whose current value selects one bus or aux track.
class MixerSignalSelectorReferringParameterList
{
  public:
    ~MixerSignalSelectorReferringParameterList();
    void Add(MixerSignalSelector* selector);
    void Remove(MixerSignalSelector* selector);
    const std::vector<MixerSignalSelector*>& GetSelectors() const { return mSelectors; }

  private:
    std::vector<MixerSignalSelector*> mSelectors;
};

// Where a selector sits: 0 a voice's external input, 1 a track output path
// or a track rack's effect, 3 an audio output channel's rack.
using MixerSignalLocation = int;

// An integer parameter choosing one mixer signal: off, an input, a bus, an
// output or an aux track, presented as one flat list. It is its own
// descriptor, stores its choice so that it survives re-ordering, and keeps
// pointing at the same signal while tracks and buses come and go.
class MixerSignalSelector : public IntParameter, public IntParameterDescriptor, public Object::Listener
{
  public:
    struct SourceSignalIdentifier
    {
        int group = 0;
        int signal = 0;
        int channel = 0;
        bool operator==(const SourceSignalIdentifier&) const = default;
    };

    class SourceGroup
    {
      public:
        virtual ~SourceGroup() = default;
        // byte 0 | byte 1 << 8 | byte 2 << 16
        virtual int GetMixerSignalIdentifier(const SourceSignalIdentifier& id) const = 0;
        virtual std::string GetSignalName(const SourceSignalIdentifier& id) const = 0;
        virtual void Store(TavuProtocolMessage::MixerSignalIdentifier& message,
                           const SourceSignalIdentifier& id) const = 0;
        virtual bool Recall(const TavuProtocolMessage::MixerSignalIdentifier& message,
                            SourceSignalIdentifier& id) const = 0;

        int mChannelsPerSignal = 1;
        // Whoever changes it afterwards tells NoteLayoutChanged.
        int mNumSignals = 0;
        // The code is the found signal's alone, not the state of a bus or a
        // track: a selector keeps it while its value and the layout stay.
        bool mCodeOfSignalAlone = false;
    };

    // A group's signal count changed: the signals the selectors found for
    // their values are looked up again.
    static void NoteLayoutChanged();

    // The codes written to the DSP.
    enum SignalCode : int
    {
        CodeOff = 0,
        CodeInput = 1,
        CodeAuxTrack = 2,
        CodeBus = 3,
        CodeOutput = 4
    };

    MixerSignalSelector(const char* descriptorName, const char* parameterName, Performance* performance,
                        MixerSignalLocation location, const char* offText);
    ~MixerSignalSelector() override;

    int GetNumSignals() const;
    SourceSignalIdentifier FindSignal(int flatIndex) const;
    int GetFlatSignalIndex(const SourceSignalIdentifier& id) const;
    std::string GetSignalName(int flatIndex) const;
    // The three-byte code of the current value; read on the sub-rate thread
    // every tick, so a kept code is read inline.
    int GetMixerSignalIdentifier() const
    {
        const int value = GetInt();
        const uint64_t kept = mKeptCode.load(std::memory_order_relaxed);
        if (value >= 0 && value <= 0xFFFF && (kept & ~kPayloadMask) == Key(value))
            return static_cast<int>(kept & kPayloadMask);
        return FindMixerSignalIdentifier(value);
    }
    // For a reader that keeps the code: the kept word when it holds the
    // code of `value`, else 0. While the value, the layout generation read
    // before it and that word all stay, so does the code.
    uint64_t GetKeptCodeWordOf(int value) const
    {
        const uint64_t kept = mKeptCode.load(std::memory_order_relaxed);
        return value >= 0 && value <= 0xFFFF && (kept & ~kPayloadMask) == Key(value) ? kept : 0;
    }
    uint64_t GetKeptCodeWord() const { return mKeptCode.load(std::memory_order_relaxed); }
    static uint32_t GetLayoutGeneration() { return sLayoutGeneration.load(std::memory_order_acquire); }
    void Store(TavuProtocolMessage::MixerSignalIdentifier& message) const;
    void Recall(const TavuProtocolMessage::MixerSignalIdentifier& message);
    void SetPerformance(Performance* performance);
    Performance* GetPerformance() const { return mPerformance; }
    MixerSignalLocation GetLocation() const { return mLocation; }
    bool ShouldTouchActiveMixerChannelListDirtyFlag() const { return mLocation == 1; }
    void UpdateReferringList();
    int GetSignalBusIndex(const SourceSignalIdentifier& id) const;
    bool HasPendingIdentifier() const { return mPending != nullptr; }
    MixerSignalSelectorReferringParameterList* GetReferringList() const { return mReferringList; }
    // A bus or track going away forgets its selectors first.
    void ForgetReferringList() { mReferringList = nullptr; }

    virtual bool IsAffectedByReferencedTrackType() const = 0;
    // Told first whenever the bound performance changes.
    virtual void DoSetPerformance(Performance* /*old*/, Performance* /*performance*/) {}
    // The performance's tracks: added, deleted, re-ordered or of another type.
    virtual void HandleTracksAdded(int /*first*/, int /*count*/) {}
    virtual void HandleTracksDeleted(int /*first*/, int /*count*/) {}
    virtual void HandleTracksRearranged(const std::vector<int32_t>& /*newOrder*/) {}
    virtual void HandleTrackTypeChanged(int /*trackIndex*/) {}
    virtual int GetSignalTrackIndex(const SourceSignalIdentifier& /*id*/) const { return -1; }
    // Null when the selector offers no buses.
    virtual SourceGroup* GetBusSourceGroup() const;
    virtual int GetBusSignalTime() const = 0;

    // The descriptor.
    int GetMinValue() const override { return 0; }
    int GetMaxValue() const override { return std::max(0, GetNumSignals() - 1); }
    ParameterType GetParameterType() const override { return TypeStringList; }
    ParameterValue ConvertTextToValue(const std::string& text) const override;
    std::string ConvertValueToText(const ParameterValue& value) const override;
    void ClipValue(ParameterValue& value) const override;
    bool IsValidValue(const ParameterValue& value) const override;

    void ObjectValueChanged(Object* object) override;

  protected:
    class BusSourceGroup;
    class OutputSourceGroup;

    // Appended by the subclasses; then ConstructorCommon.
    void AddGroup(SourceGroup* group)
    {
        mGroups.push_back(group);
        NoteLayoutChanged();
    }
    void ConstructorCommon();
    int GetBusGroupIndex() const { return mBusGroupIndex; }
    void SetBusGroupIndex(int index) { mBusGroupIndex = index; }
    void SetFlatValue(int value);
    void InsertValues(int at, int count);
    void DeleteValues(int at, int count);

    std::vector<SourceGroup*> mGroups;
    std::vector<std::unique_ptr<SourceGroup>> mOwnedGroups;

  private:
    // FindSignal of the value, kept while the value and every group's
    // signal count stay: read on the sub-rate thread every tick.
    SourceSignalIdentifier FindSignalOfValue(int flatIndex) const;
    int FindMixerSignalIdentifier(int value) const;

    static constexpr uint64_t kFound = uint64_t{1} << 63;
    static constexpr uint32_t kLayoutMask = (1u << 23) - 1;
    static constexpr uint64_t kPayloadMask = 0xFFFFFF;
    static inline constinit std::atomic<uint32_t> sLayoutGeneration{0};
    // {found, layout, flat index} of a kept word.
    static uint64_t Key(int flatIndex)
    {
        const uint32_t layout = sLayoutGeneration.load(std::memory_order_acquire) & kLayoutMask;
        return kFound | (uint64_t{layout} << 40) | (static_cast<uint64_t>(flatIndex & 0xFFFF) << 24);
    }

    // Packed {found, layout, flat index, group, signal, channel}, one word
    // so that any thread may read and renew it.
    mutable std::atomic<uint64_t> mFoundSignal{0};
    // Packed {found, layout, flat index, code}, for a group whose code is
    // its signal's alone.
    mutable std::atomic<uint64_t> mKeptCode{0};

  private:
    class TrackListListener : public PerformanceSignalListListener
    {
      public:
        explicit TrackListListener(MixerSignalSelector& owner) : mOwner(owner) {}
        void SignalsAdded(int index, int count) override;
        void SignalsAboutToBeRemoved(int index, int count) override;
        void SignalsRemoved(int index, int count) override { mOwner.HandleTracksDeleted(index, count); }
        void SignalsRearranged(const std::vector<int32_t>& newOrder) override
        {
            mOwner.HandleTracksRearranged(newOrder);
        }

      private:
        MixerSignalSelector& mOwner;
    };

    class BusListListener : public PerformanceSignalListListener
    {
      public:
        explicit BusListListener(MixerSignalSelector& owner) : mOwner(owner) {}
        void SignalsAdded(int index, int count) override { mOwner.HandleBusesAdded(index, count); }
        void SignalsAboutToBeRemoved(int index, int count) override
        {
            mOwner.WatchBusNames(index, count, false);
        }
        void SignalsRemoved(int index, int count) override { mOwner.HandleBusesRemoved(index, count); }
        void SignalsRearranged(const std::vector<int32_t>& newOrder) override
        {
            mOwner.HandleBusesRearranged(newOrder);
        }

      private:
        MixerSignalSelector& mOwner;
    };

    // Hears the tracks' "Type" parameters.
    class TrackTypeListener : public Object::Listener
    {
      public:
        explicit TrackTypeListener(MixerSignalSelector& owner) : mOwner(owner) {}
        void ObjectValueChanged(Object* object) override;

      private:
        MixerSignalSelector& mOwner;
    };

    void HandleBusesAdded(int first, int count);
    void HandleBusesRemoved(int first, int count);
    // Keeps the selection on its signal when buses from first on come or go.
    void FollowBusesMoved(int first, int count, bool added);
    void HandleBusesRearranged(const std::vector<int32_t>& newOrder);
    void WatchBusNames(int first, int count, bool watch);
    void WatchTracks(int first, int count, bool watch);
    void UpdateBusCount();
    int BusGroupBase() const;
    void AddPerformanceListeners();
    void RemovePerformanceListeners();
    MixerSignalSelectorReferringParameterList* GetNewReferencedObject() const;

    Performance* mPerformance = nullptr;
    MixerSignalLocation mLocation;
    int mBusGroupIndex = -1;
    MixerSignalSelectorReferringParameterList* mReferringList = nullptr;
    std::unique_ptr<TavuProtocolMessage::MixerSignalIdentifier> mPending;
    TrackListListener mTrackListListener{*this};
    BusListListener mBusListListener{*this};
    TrackTypeListener mTrackTypeListener{*this};
    // The bus and track names whose texts the selector offers, and the
    // tracks' types.
    std::vector<Object*> mWatchedNames;
    std::vector<Object*> mWatchedTypes;
    bool mConstructed = false;
};

// The source of a voice's external input or an effect's side chain:
// off, inputs, buses, outputs.
class InputSignalSelector : public MixerSignalSelector
{
  public:
    class InputSourceGroup;

    InputSignalSelector(const char* parameterName, Performance* performance, MixerSignalLocation location,
                        const char* offText);
    bool IsAffectedByReferencedTrackType() const override { return false; }
    int GetBusSignalTime() const override;
};

// A track output's destination: off ("None"), outputs, buses, aux tracks.
class OutputBusSelector : public MixerSignalSelector
{
  public:
    class AuxTrackSourceGroup;

    OutputBusSelector(const char* parameterName, Performance* performance, ServerObject* track);
    bool IsAffectedByReferencedTrackType() const override { return true; }
    int GetBusSignalTime() const override { return 0; }
    int GetSignalTrackIndex(const SourceSignalIdentifier& id) const override;
    void SetValueToMainOut();
    void SetValueToAux(int auxPosition);

    void HandleTracksAdded(int first, int count) override;
    void HandleTracksDeleted(int first, int count) override;
    void HandleTracksRearranged(const std::vector<int32_t>& newOrder) override;
    void HandleTrackTypeChanged(int trackIndex) override;

  private:
    AuxTrackSourceGroup& GetAuxGroup() const { return *mAuxGroup; }
    // The aux signals [first, second) of the tracks [first, first + count).
    std::pair<int, int> AuxSignalsOfTracks(int first, int count) const;

    ServerObject* mTrack;
    AuxTrackSourceGroup* mAuxGroup = nullptr;
};
} // namespace Quorvane
