/*
 * Implements one slot of a performance's track list and the list itself. A slot pairs a type with
 * the track object of that type, and hooks around a type swap stop the old track and set up the
 * new one. Activation is driven from ProcessSubRate: an enabled track that is inactive gets
 * started there, while switching "Enable" off reaches the slot as a listener and starts a release
 * with a delayed deactivation. Recall sets the type before the parameters, since the parameters go
 * to the object the type created. The list numbers default names by position and sums costs and
 * slot counts over its tracks.
 */
#include "Bank/DynamicTrack.h"
#include "Bank/Track.pb.h"

#include "Bank/AuxTrack.h"
#include "Bank/AuxTrack.pb.h"
#include "Bank/InstrumentTrack.h"
#include "Bank/InstrumentTrack.pb.h"
#include "Bank/Performance.h"
#include "Bank/SoundingTrackData.h"
#include "Engine/Engine.h"
#include "Parameter/StringListParameterDescriptor.h"

#include <cstdio>

namespace Quorvane
{
// The header declares this as a nested class, so it derives from the table instead of being an
// alias for it; the inherited constructors let the definition below list its rows directly.
class ParameterDescriptorTrackType::StorageConverter
    : public StringListTable<TavuProtocolMessage::Track::TrackTypeCase, TrackType, 3, TrackTypeOff>
{
  public:
    using StringListTable::StringListTable;
};

// Row n belongs to TrackType value n, because GetDefaultNameValue uses the type as an index into
// the names. With constinit the table exists before any code runs, so the descriptor's constructor
// can read it whatever the order of other static objects.
constinit const ParameterDescriptorTrackType::StorageConverter
    ParameterDescriptorTrackType::sStorageConverter{{
        {"Off", TavuProtocolMessage::Track::TRACK_TYPE_NOT_SET},
        {"Instrument", TavuProtocolMessage::Track::kInstrumentTrack},
        {"Aux", TavuProtocolMessage::Track::kAuxTrack},
    }};

ParameterDescriptorTrackType::ParameterDescriptorTrackType()
    : FixedStringListParameterDescriptor("Track Type", sStorageConverter.GetNames(), 3, &sStorageConverter)
{
}

constinit const SharedInstance<ParameterDescriptorTrackType> sParamDescTrackType{
    []() -> ParameterDescriptorTrackType*
    {
        // Built by the first call; concurrent first calls wait for that one construction, and
        // later calls get the same address.
        static ParameterDescriptorTrackType instance;
        return &instance;
    }};

// --- the type-change action ---------------------------------------------------------

DynamicTrackTypeChangeAction::DynamicTrackTypeChangeAction(Object* typeParameter, Object* holder,
                                                           const ParameterValue& newType)
    : TypeChangeAction(typeParameter, holder, newType)
{
}

// The merged action keeps the selectors remembered by the first change, since those describe the
// state before both. With Aux to Off followed by Off to Instrument, the first change recorded them
// while the track was still an aux track.
DynamicTrackTypeChangeAction::DynamicTrackTypeChangeAction(DynamicTrackTypeChangeAction* first,
                                                           DynamicTrackTypeChangeAction* second)
    : TypeChangeAction(first, second), mReferringValues(first->mReferringValues),
      mRemembered(first->mRemembered)
{
}

bool DynamicTrackTypeChangeAction::Perform()
{
    // The selectors are recorded before the base swaps the type, while they still refer to the old
    // track. The flag keeps that first record if Perform runs again without an Undo in between.
    if (!mRemembered)
    {
        if (auto* track = dynamic_cast<DynamicTrack*>(GetTargetObject()))
            for (MixerSignalSelector* selector : track->GetReferringParameters().GetSelectors())
                if (selector->IsAffectedByReferencedTrackType())
                    mReferringValues.AddParameter(selector);
        mRemembered = true;
    }
    return TypeChangeAction::Perform();
}

bool DynamicTrackTypeChangeAction::Undo()
{
    // The type goes back first, because the selector values restored below refer to the track as
    // it was before the change. If the base cannot undo, the record is kept untouched.
    if (!TypeChangeAction::Undo())
        return false;
    mReferringValues.RestoreParameters();
    // An emptied record and a cleared flag make the next Perform collect the selectors afresh, as
    // other selectors may refer to the track by then.
    mReferringValues = ReferringParameterValueList();
    mRemembered = false;
    return true;
}

UndoableAction* DynamicTrackTypeChangeAction::CreateCoalescedAction(UndoableAction* next)
{
    // Merges only with a type change at the same path, so changes on two different slots stay
    // separate actions.
    auto* change = dynamic_cast<DynamicTrackTypeChangeAction*>(next);
    if (change == nullptr || change->GetPath() != GetPath())
        return nullptr;
    return new DynamicTrackTypeChangeAction(this, change);
}

// --- DynamicTrack ---------------------------------------------------------------------

DynamicTrack::DynamicTrack(const char* name, Performance* performance)
    : StorableServerObject(name), mPerformance(performance)
{
    InitializeType(&sParamDescTrackType, ParameterValue(static_cast<int>(TrackTypeOff)));
}

DynamicTrack::~DynamicTrack()
{
    // Runs before the base classes are destroyed: an active track is still announced to the
    // performance and stopped, and the listener comes off while the track object exists. A slot
    // that listens to nothing passes null, which ListenToEnable ignores.
    DeactivateImpl(false);
    ListenToEnable(mListenedTrack, false);
}

Track* DynamicTrack::CreateObjectOfType(TrackType type)
{
    switch (type)
    {
    case TrackTypeOff:
        return new OffTrack(this);
    case TrackTypeInstrument:
        return new InstrumentTrack(this);
    case TrackTypeAux:
        return new AuxTrack(this);
    }
    // Reached only by a value outside the enum, as each named type returns above.
    return nullptr;
}

void DynamicTrack::AboutToDeleteOldObject(Track* old)
{
    if (IsActive())
    {
        // The performance is told while the old track is still active, before it is stopped.
        if (mPerformance != nullptr)
            mPerformance->NotifyTrackWillDeactivate(old);
        old->Deactivate();
    }
    // The activation state belongs to the slot and outlives the track object. Without this reset
    // the new track would count as active although it was never activated, and ProcessSubRate
    // would not start it.
    SetActivationState(Inactive);
    SetDeactivationRequested(false);
    // A track that cannot be enabled was never listened to, so only the recorded one needs its
    // listener removed.
    if (old == mListenedTrack)
        ListenToEnable(old, false);
}

void DynamicTrack::CompleteNewObjectInitialization(Track* created)
{
    // Such a track never sounds, so it gets neither an output setup nor a listener, and
    // mListenedTrack stays null after the old track was dropped.
    if (!created->CanEnable())
        return;
    created->GetOutput().CompleteChannelOutputInitialization();
    ListenToEnable(created, true);
}

DynamicTrack::ObjectFreer DynamicTrack::GetPreparedObjectFreer() const
{
    // The slice deactivated the old track before the swap; a prepared track
    // never taken was never active.
    return [](Track* track)
    {
        // The function captures nothing, so it does not depend on this slot still existing when it
        // runs.
        track->WillBeDeleted();
        delete track;
    };
}

void DynamicTrack::PrepareNewObject(Track* created)
{
    // Its output follows the performance already (the slice finds nothing
    // left to do), and the room the slice's listening takes is made; no
    // listener of this slot is left on a track that may never be taken.
    if (created->CanEnable())
    {
        created->GetOutput().CompleteChannelOutputInitialization();
        created->GetEnable().AddListener(this);
        created->GetEnable().RemoveListener(this);
    }
}

void DynamicTrack::HandOverRetiredTypeChange(PreparedTypeChange& change)
{
    // Freeing the replaced object goes to the background thread so that the slice does not spend
    // time on it.
    Engine::FreeOnBackgroundThread(change);
}

// Keeps mListenedTrack in step with where the listener sits. Removal clears the record only if it
// names the same track, so letting go of an old track cannot lose the record of a newer one.
void DynamicTrack::ListenToEnable(Track* track, bool listen)
{
    if (track == nullptr)
        return;
    if (listen)
    {
        track->GetEnable().AddListener(this);
        mListenedTrack = track;
    }
    else
    {
        track->GetEnable().RemoveListener(this);
        if (mListenedTrack == track)
            mListenedTrack = nullptr;
    }
}

std::string DynamicTrack::GetDefaultName()
{
    return GetDefaultNameValue().GetString();
}

// Made in the slice when a track's type is swapped in or the list changes:
// built in place, as the name keeps it.
ParameterValue DynamicTrack::GetDefaultNameValue()
{
    const int type = GetType();
    // Types 0 to 2 have a name in the table; the range check keeps any other value from indexing
    // past it.
    const char* typeName =
        type >= 0 && type < 3 ? ParameterDescriptorTrackType::sStorageConverter.GetNames()[type] : "Off";
    char name[ParameterValue::kStorageSize];
    // Without a list as parent there is no position to count, so the name has no number, as in
    // "Aux Track". In both forms snprintf cuts the text to the buffer, closing zero included.
    auto* list = dynamic_cast<TrackList*>(GetParent());
    if (list == nullptr)
    {
        std::snprintf(name, sizeof name, "%s Track", typeName);
        return ParameterValue(name);
    }
    // Counts the tracks of the same type from the front up to and including this one; the test for
    // this track comes after the count so that it counts itself. In the order Instrument, Aux,
    // Instrument, the last slot meets its type at index 0 and 2 and becomes "Instrument Track 2",
    // while the middle one is "Aux Track 1".
    int number = 0;
    for (int i = 0; i < list->GetNumChildObjects(); ++i)
    {
        DynamicTrack* track = list->GetChild(i);
        if (track != nullptr && track->GetType() == type)
            ++number;
        if (track == this)
            break;
    }
    std::snprintf(name, sizeof name, "%s Track %d", typeName, number);
    return ParameterValue(name);
}

// --- storage ----------------------------------------------------------------------------

void DynamicTrack::Store(TavuProtocolMessage::Track& message) const
{
    // The cast is needed because the name parameter is fetched through a non-const object; it is
    // only read here. A value that is not a string is stored as an empty name.
    const ParameterValue name = const_cast<DynamicTrack*>(this)->GetNameParameter().GetValue();
    message.set_name(name.IsString() ? name.GetString() : std::string());
    Track* track = GetTrack();
    // The submessage is created even if the object is not of the expected class, because selecting
    // it is what records the type: calling the mutable accessor of a oneof field sets its case.
    // "Off" selects none.
    switch (GetType())
    {
    case TrackTypeInstrument:
        if (auto* instrument = dynamic_cast<InstrumentTrack*>(track))
            instrument->Store(*message.mutable_instrument_track());
        else
            message.mutable_instrument_track();
        break;
    case TrackTypeAux:
        if (auto* aux = dynamic_cast<AuxTrack*>(track))
            aux->Store(*message.mutable_aux_track());
        else
            message.mutable_aux_track();
        break;
    default:
        break;
    }
}

void DynamicTrack::RecallType(const TavuProtocolMessage::Track& message)
{
    ParameterValue type(ParameterDescriptorTrackType::sStorageConverter.FromStored(
        static_cast<int32_t>(message.track_type_case())));
    // With the type unchanged the existing track object stays, and RecallParams writes into it.
    if (type == GetTypeParameter().GetValue())
        return;
    // Straight to the value: a recall runs under the sub-rate blocker and
    // must not queue the change behind it.
    GetTypeParameter().SetValueInternal(type, ChangeTypeInternal);
}

void DynamicTrack::RecallParams(const TavuProtocolMessage::Track& message)
{
    GetNameParameter().SetValueFromStorage(ParameterValue(message.name()), false);
    // Decided by the slot's present type and not by the message, which is why RecallType has to
    // come first. If the message lacks the part for that type, the defaults are recalled so that
    // no earlier settings remain.
    if (GetType() == TrackTypeInstrument)
        if (auto* instrument = dynamic_cast<InstrumentTrack*>(GetTrack()))
            instrument->Recall(message.has_instrument_track()
                                   ? message.instrument_track()
                                   : TavuProtocolMessage::InstrumentTrack::default_instance());
    if (GetType() == TrackTypeAux)
        if (auto* aux = dynamic_cast<AuxTrack*>(GetTrack()))
            aux->Recall(message.has_aux_track() ? message.aux_track()
                                                : TavuProtocolMessage::AuxTrack::default_instance());
}

void DynamicTrack::Recall(const TavuProtocolMessage::Track& message)
{
    // An inactive slot is simply overwritten; if the recalled track is enabled, ProcessSubRate
    // starts it on a later tick.
    if (!IsActive())
    {
        RecallType(message);
        RecallParams(message);
        return;
    }
    // The track is stopped before its settings change. With the same type it is restarted at once
    // below, and Activate declines if the recalled settings switched it off. After a type change
    // the new track is left for ProcessSubRate to start.
    DeactivateImpl(false);
    const TrackType before = GetType();
    RecallType(message);
    RecallParams(message);
    if (GetType() == before)
        Activate(false);
}

// --- activation ---------------------------------------------------------------------------

void DynamicTrack::Activate(bool fadeIn)
{
    Track* track = GetTrack();
    if (track == nullptr || !track->CanEnable() || !track->IsEnabledOn())
        return;
    // Stored before the activation completes, because CompleteActivation takes no argument and
    // reads the choice from here.
    mFadeIn = fadeIn;
    DoCompleteActivation();
}

void DynamicTrack::CompleteActivation()
{
    if (Track* track = GetTrack())
        track->Activate(mFadeIn);
}

void DynamicTrack::DeactivateImpl(bool quiet)
{
    // A quiet call skips only the notice to the performance; the track itself is stopped either
    // way. The state is reset even when the slot is not active, which also ends an activation that
    // is still pending.
    if (IsActive())
    {
        Track* track = GetTrack();
        if (!quiet && mPerformance != nullptr)
            mPerformance->NotifyTrackWillDeactivate(track);
        if (track != nullptr)
            track->Deactivate();
    }
    SetActivationState(Inactive);
    SetDeactivationRequested(false);
}

void DynamicTrack::Deactivate()
{
    DeactivateImpl(false);
}

void DynamicTrack::ProcessSubRate()
{
    // Pending state changes are settled first, so the checks below see the current state. A track
    // that is inactive but enabled is then started and, once active, processed in the same tick;
    // this is also how a track starts after a type change.
    ProcessActivationState();
    Track* track = GetTrack();
    if (track == nullptr)
        return;
    if (GetActivationState() == Inactive && track->CanEnable() && track->IsEnabledOn())
        Activate(false);
    if (IsActive())
        track->ProcessSubRate();
}

void DynamicTrack::ObjectValueChanged(Object* /*object*/)
{
    Track* track = GetTrack();
    if (track == nullptr || mPerformance == nullptr ||
        mPerformance->GetSstState() == SstStateMachine::SstStateIdle)
        return;
    // Only switching off is handled here. Switching on needs no action, since ProcessSubRate finds
    // the inactive, enabled track by itself.
    if (track->CanEnable() && track->IsEnabledOn())
        return;
    // The release fades the sound while the wait of 18 ticks runs towards deactivation. During
    // Activating the wish is only noted, and during Deactivating the wait already running is not
    // restarted.
    if (IsActive())
        track->QuickRelease();
    if (GetActivationState() == Active)
        StartWaiting(Deactivating, kDeactivationTicks);
    else if (GetActivationState() == Activating)
        SetDeactivationRequested(true);
}

// --- TrackList ------------------------------------------------------------------------------

TrackList::TrackList(Performance* performance, const char* name)
    : PerformanceSignalList(performance, name), mPerformanceOwner(performance)
{
}

TrackList::~TrackList()
{
    // Done here because, once the base destructor runs, virtual calls no longer reach this class's
    // overrides.
    DeleteAllChildObjects();
}

Object* TrackList::ConstructChildObject(int index)
{
    return new DynamicTrack(LiteralNumberStrings::Get(index), mPerformanceOwner);
}

void TrackList::HandleChildAdded(int index, int count)
{
    PerformanceSignalList::HandleChildAdded(index, count);
    RefreshDefaultTrackNames(index);
}

void TrackList::HandleChildRemoved(int index, int count)
{
    PerformanceSignalList::HandleChildRemoved(index, count);
    RefreshDefaultTrackNames(index);
}

void TrackList::HandleChildRearranged(const std::vector<int>& newPositions)
{
    PerformanceSignalList::HandleChildRearranged(newPositions);
    // A new order can change the number of any track, so the refresh starts at the front.
    RefreshDefaultTrackNames(0);
}

void TrackList::RefreshDefaultTrackNames(int from)
{
    // A default number depends on the tracks up to and including its own, so names before `from`
    // stay valid. Removing the second of three instrument tracks refreshes from index 1 and turns
    // "Instrument Track 3" into "Instrument Track 2".
    for (int i = std::max(0, from); i < GetNumChildObjects(); ++i)
        if (DynamicTrack* track = GetChild(i))
            track->NotifyDefaultNameChanged();
}

namespace
{
template <class F> int SumTracks(const TrackList& list, F&& f)
{
    // Empty positions and slots without a track object are skipped, which is why the callbacks may
    // take a reference.
    int n = 0;
    for (int i = 0; i < list.GetNumTracks(); ++i)
        if (DynamicTrack* slot = list.GetTrack(i))
            if (Track* track = slot->GetTrack())
                n += f(*track);
    return n;
}

bool IsRequired(Track& track)
{
    // The same condition under which ProcessSubRate starts a track, so the "Required" counts cover
    // tracks that are meant to sound even if they do not yet.
    return track.CanEnable() && track.IsEnabledOn();
}
} // namespace

Cost TrackList::GetTotalFixedCost(bool projected) const
{
    Cost total;
    for (int i = 0; i < GetNumTracks(); ++i)
        if (DynamicTrack* slot = GetTrack(i))
            if (Track* track = slot->GetTrack())
            {
                // The projected sum asks each track what it would cost, sounding or not. The other
                // sum counts only tracks that have sounding data, with what is allocated or
                // reserved for them.
                if (projected)
                    total += track->GetTotalProjectedFixedCost();
                else if (SoundingTrackData* data = track->GetSoundingTrackData())
                    total += data->GetTotalAllocatedAndReservedFixedCost();
            }
    return total;
}

int TrackList::GetNumAllocatedAndReservedMixerChannels() const
{
    return SumTracks(*this,
                     [](Track& t)
                     {
                         // A track without sounding data holds nothing and adds 0; the two counts
                         // below follow the same rule.
                         SoundingTrackData* d = t.GetSoundingTrackData();
                         return d != nullptr ? d->GetNumAllocatedAndReservedMixerChannels() : 0;
                     });
}

int TrackList::GetNumAllocatedAndReservedPatchSlots() const
{
    return SumTracks(*this,
                     [](Track& t)
                     {
                         SoundingTrackData* d = t.GetSoundingTrackData();
                         return d != nullptr ? d->GetNumAllocatedAndReservedPatchSlots() : 0;
                     });
}

int TrackList::GetNumAllocatedAndReservedEffectSlots() const
{
    return SumTracks(*this,
                     [](Track& t)
                     {
                         SoundingTrackData* d = t.GetSoundingTrackData();
                         return d != nullptr ? d->GetNumAllocatedAndReservedEffectSlots() : 0;
                     });
}

int TrackList::GetNumRequiredMixerChannels() const
{
    // One mixer channel per required track: three tracks that can be enabled, one of them switched
    // off, need 2.
    return SumTracks(*this, [](Track& t) { return IsRequired(t) ? 1 : 0; });
}

int TrackList::GetNumRequiredEffectSlots() const
{
    return SumTracks(*this, [](Track& t) { return IsRequired(t) ? t.GetNumOwnedEffectSlots() : 0; });
}

int TrackList::GetNumRequiredPatchSlots() const
{
    return SumTracks(*this, [](Track& t) { return IsRequired(t) ? t.GetNumOwnedPatchSlots() : 0; });
}

int TrackList::GetNumOwnedEffectSlots() const
{
    // Unlike the required counts, the owned ones ignore "Enable": a switched-off track with 3
    // effect slots adds 3 here and 0 to GetNumRequiredEffectSlots.
    return SumTracks(*this, [](Track& t) { return t.GetNumOwnedEffectSlots(); });
}

int TrackList::GetNumOwnedPatchSlots() const
{
    return SumTracks(*this, [](Track& t) { return t.GetNumOwnedPatchSlots(); });
}
} // namespace Quorvane
