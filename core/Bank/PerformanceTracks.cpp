// The performance's tracks: their activation and tick, the dispatch of MIDI
// to them, the note map that sends every note-off where its note-on went,
// and the mixing order of their channels.

#include "Bank/InstrumentTrack.h"
#include "Bank/MixerSignalGraph.h"
#include "Bank/Performance.h"
#include "Bank/SoundingTrackData.h"
#include "Engine/Engine.h"
#include "MIDI/MidiMessage.h"
#include "MIDI/MidiRouterBase.h"
#include "SubRate/Mixer/Mixer.h"

#include <algorithm>

namespace Quorvane
{
// A negative value leaves the channel to the caller; from 0 up it replaces the channel index of
// each note-on that SendNoteOnToTrack passes on.
std::atomic<int> Performance::mForceInTrackMidiChannelIndex{-1};

namespace
{
MidiRouterBase* GetRouter()
{
    // Asks without creating, so a message that arrives with no engine around starts none; the
    // dispatch then goes straight to the tracks.
    Engine* engine = Engine::GetInstanceWithoutCreating();
    return engine != nullptr ? engine->GetMidiRouter() : nullptr;
}

constexpr int kMidiRoutingChannel = 1;
} // namespace

// --- the track list in the sounding performance -------------------------------------

int Performance::GetNumAuxTracks() const
{
    int n = 0;
    for (int i = 0; i < mTracks.GetNumTracks(); ++i)
        if (const DynamicTrack* track = mTracks.GetTrack(i);
            track != nullptr && track->GetType() == TrackTypeAux)
            ++n;
    return n;
}

// Counts instrument tracks only, from 0: with the slots aux, instrument, instrument, n = 1 passes
// the second slot, dropping to 0, and returns the track of the third. A negative n, or one past
// the last instrument track, gives null.
InstrumentTrack* Performance::GetInstrumentTrack(int n) const
{
    for (int i = 0; i < mTracks.GetNumTracks() && n >= 0; ++i)
        if (const DynamicTrack* slot = mTracks.GetTrack(i);
            slot != nullptr && slot->GetType() == TrackTypeInstrument)
            if (n-- == 0)
                return dynamic_cast<InstrumentTrack*>(slot->GetTrack());
    return nullptr;
}

// Called ahead of the slice, by the selector for a newly chosen performance and for a held one
// that is to restart, so that the slice finds the data made.
void Performance::PrepareSoundingTrackData()
{
    for (int i = 0; i < mTracks.GetNumTracks(); ++i)
        if (const DynamicTrack* slot = mTracks.GetTrack(i))
            if (Track* track = slot->GetTrack())
                track->PrepareSoundingTrackData();
}

// Compares pointers and never reads through `track`, so it can be asked about a track that no
// longer exists. The note map's users rely on this before they send to an entry's track.
int Performance::FindTrackPosition(const Track* track) const
{
    for (int i = 0; i < mTracks.GetNumTracks(); ++i)
        if (const DynamicTrack* slot = mTracks.GetTrack(i); slot != nullptr && slot->GetTrack() == track)
            return i;
    return -1;
}

void Performance::ActivateTracks(bool firstActivation)
{
    for (int i = 0; i < mTracks.GetNumTracks(); ++i)
        if (DynamicTrack* slot = mTracks.GetTrack(i))
        {
            // Back to the prototype's values before the slot activates, so that no controller
            // state of an earlier activation is in place when it does.
            if (Track* track = slot->GetTrack())
                track->GetChannelValues().InitializeFromSourceChannelValues(ChannelValuesPrototype::Get());
            slot->Activate(firstActivation);
        }
}

void Performance::DeactivateTracks()
{
    mTracks.RemoveListener(this);
    ClearActiveMixerChannelList();
    // Dropped without sending note-offs. A key released after this finds no entry in
    // SendNoteOffsFromMap, so nothing is sent to a track that has been deactivated.
    mNoteMap.Clear();
    for (int i = 0; i < mTracks.GetNumTracks(); ++i)
        if (DynamicTrack* slot = mTracks.GetTrack(i))
            slot->DeactivateImpl(true);
}

void Performance::ProcessTracksSubRate()
{
    // One walk of the list finds the solo and the tracks; every track reads
    // the solo state, so none runs before the walk ends.
    DynamicTrack* slots[TrackList::kMaxTracks];
    // Bounded by the array above, which the walk fills; the second loop runs over the same slots
    // and skips the empty ones.
    const int count = std::min(mTracks.GetNumTracks(), TrackList::kMaxTracks);
    bool solo = false;
    for (int i = 0; i < count; ++i)
    {
        DynamicTrack* slot = static_cast<DynamicTrack*>(mTracks.GetChildObjectUnlocked(i));
        slots[i] = slot;
        if (slot != nullptr)
            if (const Track* track = slot->GetTrack(); track != nullptr && track->IsSoloOn())
                solo = true;
    }
    mSoloActive = solo;
    for (int i = 0; i < count; ++i)
        if (slots[i] != nullptr)
            slots[i]->ProcessSubRate();
}

void Performance::Panic()
{
    for (int i = 0; i < mTracks.GetNumTracks(); ++i)
        if (DynamicTrack* slot = mTracks.GetTrack(i))
            if (Track* track = slot->GetTrack())
                track->Panic();
}

void Performance::PruneDeadTrackData()
{
    // Asked of the class, not of this performance's tracks: a no spares the walk, while a yes may
    // be due to a track elsewhere and the walk then finds nothing to do here.
    if (!Track::AnyTrackHasDyingData())
        return;
    const int count = mTracks.GetNumTracks();
    for (int i = 0; i < count; ++i)
        if (DynamicTrack* slot = static_cast<DynamicTrack*>(mTracks.GetChildObjectUnlocked(i)))
            if (Track* track = slot->GetTrack())
                track->PruneDeadTrackData();
}

// A single track that refuses is enough to say no; empty slots do not count, and a performance
// without tracks may enter at once. HandleMidiMessage asks again after each message it handles
// during the dying sustain.
bool Performance::CanEnterDyingHoldState()
{
    for (int i = 0; i < mTracks.GetNumTracks(); ++i)
        if (DynamicTrack* slot = mTracks.GetTrack(i))
            if (Track* track = slot->GetTrack(); track != nullptr && !track->DoCanEnterDyingHoldState())
                return false;
    return true;
}

int Performance::GetNumAllocatedAndReservedMixerChannels()
{
    return mTracks.GetNumAllocatedAndReservedMixerChannels();
}

int Performance::GetNumAllocatedAndReservedPatchSlots()
{
    return mTracks.GetNumAllocatedAndReservedPatchSlots();
}

int Performance::GetNumRequiredEffectSlots()
{
    // The performance's owned total with the tracks' share swapped for what they require: 10
    // owned, 6 of them by the tracks, which require 4, gives 10 - 6 + 4 = 8.
    return GetNumOwnedEffectSlots() - mTracks.GetNumOwnedEffectSlots() + mTracks.GetNumRequiredEffectSlots();
}

int Performance::GetNumHeldNotes() const
{
    // Read from the performance's own channel values, which HandleMidiMessage feeds only outside
    // channel routing and without skipTracks. Notes that come in by channel routing are therefore
    // not counted here.
    return mChannelValues.GetChannelValues().GetHeldNotes().GetNumNotes();
}

// Takes each track's current data only: voices still fading in dying data are left out, and a
// track without sounding data adds nothing.
int Performance::GetNumSoundingVoicesForActiveTracks() const
{
    int n = 0;
    for (int i = 0; i < mTracks.GetNumTracks(); ++i)
        if (const DynamicTrack* slot = mTracks.GetTrack(i))
            if (const Track* track = slot->GetTrack())
                if (const SoundingTrackData* data = track->GetSoundingTrackData())
                    n += data->GetChannelVoiceCount();
    return n;
}

void Performance::NotifyTrackWillDeactivate(Track* track)
{
    // The entries hold plain track pointers, so they have to go before the track does. No
    // note-offs are sent from here.
    mNoteMap.EraseTrack(track);
}

// --- MIDI dispatch --------------------------------------------------------------------

void Performance::HandleMidiMessage(const MidiMessageContext& context, const SubRateMidiMessage& raw)
{
    // System messages, with a status of 0xF0 and up, stop here, so the code below can read the
    // high half of the status byte as the kind of a channel message.
    if (raw.size == 0 || raw.bytes == nullptr || raw.bytes[0] >= 0xF0)
        return;
    const MidiMessage message(raw.bytes, static_cast<int>(raw.size));
    if (!ShouldHandleMidiMessage(context, message))
        return;
    // In channel routing a message is meant for the tracks on that channel, so the
    // performance-wide controllers and held notes stay as they are.
    if (!context.skipTracks && context.routingMode != kMidiRoutingChannel)
        mChannelValues.GetMutableChannelValues().HandleMidiMessage(context.device, message);
    SendMidiMessageToTracks(context, message);
    if (!context.skipTracks)
    {
        for (int i = 0; i < mAudioInputs.GetNumChildObjects(); ++i)
            mAudioInputs.GetChannel(i)->HandleMidiMessage(context.device, message);
        for (int i = 0; i < mAudioOutputs.GetNumChildObjects(); ++i)
            mAudioOutputs.GetChannel(i)->HandleMidiMessage(context.device, message);
    }
    // Asked after the tracks have had the message, since it may be the very note-off or pedal
    // release that lets the last of them go.
    if (GetSstState() == SstStateDyingSustain && CanEnterDyingHoldState())
        StartDyingHold();
}

bool Performance::ShouldHandleMidiMessage(const MidiMessageContext& /*context*/,
                                          const MidiMessage& message) const
{
    return GetSstState() == SstStateActive || message.ShouldHandleWhenDying();
}

int Performance::GetPerformanceTranspose(const MidiMessageContext& context) const
{
    // The condition groups as (mode 0 or request 1) before the choice: either one is enough for
    // the performance's transpose, and otherwise it is 0. The track's own transpose is not part of
    // this and is added in SendNoteOnToTrack.
    return context.routingMode == 0 || context.transposeRequest == 1 ? mTotalTranspose : 0;
}

// Channel routing goes by the track's input channel and ignores its keyboard switch; the other
// modes go by the switch and ignore the channel. A track that cannot be enabled takes nothing in
// either case.
bool Performance::TakesMessage(const MidiMessageContext& context, const MidiMessage& message,
                               const Track& track) const
{
    if (!track.CanEnable())
        return false;
    if (context.routingMode == kMidiRoutingChannel)
        return track.GetMidiInputChannel() == message.GetChannelIndex();
    return track.IsKeyboardEnabled();
}

// The router is offered a message first, and its true ends the dispatch. After that note-ons go to
// the tracks that take them and into the note map, note-offs follow the map, and the rest goes to
// the tracks that take it.
void Performance::SendMidiMessageToTracks(const MidiMessageContext& context, const MidiMessage& message)
{
    MidiRouterBase* router = GetRouter();
    const int kind = message.GetStatusByte() & 0xF0;
    // Tested before the 0x90 branch, so a message that counts as a note-off never starts a note.
    // Neither skipTracks nor TakesMessage is asked on this path: a held note must still end after
    // its track's channel or keyboard switch has changed.
    if (message.IsNoteOff())
    {
        if (router != nullptr && router->HandleNoteOffMessage(context, message, this))
            return;
        SendNoteOffsFromMap(context, message);
        return;
    }
    if (kind == 0x90)
    {
        if (router != nullptr && router->HandleNoteOnMessage(context, message, this))
            return;
        if (context.skipTracks)
            return;
        // Worked out once, so every track of this note-on gets the same performance transpose.
        const int transpose = GetPerformanceTranspose(context);
        for (int i = 0; i < mTracks.GetNumTracks(); ++i)
            if (DynamicTrack* slot = mTracks.GetTrack(i))
                if (Track* track = slot->GetTrack();
                    track != nullptr && TakesMessage(context, message, *track))
                    SendNoteOnToTrack(context, message, track, 0, transpose, true);
        return;
    }
    if (router != nullptr)
    {
        // Program changes (0xC0) have no router call here and go on to the tracks like a message
        // the router declined.
        bool taken = false;
        if (kind == 0xE0)
            taken = router->HandlePitchWheelMessage(context, message, this);
        else if (kind == 0xB0)
            taken = router->HandleControllerMessage(context, message, this);
        else if (kind == 0xD0)
            taken = router->HandleChannelPressureMessage(context, message, this);
        else if (kind == 0xA0)
            taken = router->HandlePolyAfterMessage(context, message, this);
        if (taken)
            return;
    }
    if (context.skipTracks)
        return;
    for (int i = 0; i < mTracks.GetNumTracks(); ++i)
        if (DynamicTrack* slot = mTracks.GetTrack(i))
            if (Track* track = slot->GetTrack(); track != nullptr && TakesMessage(context, message, *track))
                track->HandleMidiMessage(context.device, message);
}

// The same tests as SendNoteOnToTrack with its range check, but without sending or recording
// anything. The two have to stay in step, or the answer no longer matches what is sent.
bool Performance::WouldSendNoteOnToTrack(const MidiMessageContext& context, const MidiMessage& message,
                                         const Track* track) const
{
    if (track == nullptr || !track->IsActive())
        return false;
    return track->IsNoteInKeyZone(message.Transposed(GetPerformanceTranspose(context)).GetNoteNumber());
}

bool Performance::SendNoteOnToTrack(const MidiMessageContext& context, const MidiMessage& message,
                                    Track* track, int channelIndex, bool checkRange)
{
    return SendNoteOnToTrack(context, message, track, channelIndex, GetPerformanceTranspose(context),
                             checkRange);
}

bool Performance::SendNoteOnToTrack(const MidiMessageContext& context, const MidiMessage& message,
                                    Track* track, int channelIndex, int transpose, bool checkRange)
{
    if (track == nullptr || !track->IsActive())
        return false;
    // The key zone is tested with the performance's transpose but without the track's. Note 60
    // with a performance transpose of 12 and a track transpose of -12 is looked up as 72, though
    // the track then plays 60.
    if (checkRange && !track->IsNoteInKeyZone(message.Transposed(transpose).GetNoteNumber()))
        return false;
    // A device that never sends note-offs: the oldest note is released to
    // make room, so that every recorded note can still be released.
    if (mNoteMap.IsFull())
        ReleaseOldestNote();
    const int total = transpose + track->GetTrackTranspose();
    const int forced = mForceInTrackMidiChannelIndex.load(std::memory_order_relaxed);
    // Kept within 0 to 15 as a channel index, whichever source it came from: a forced 3 wins over
    // a channelIndex of 0, and a forced 20 becomes 15.
    const int channel = std::clamp(forced >= 0 ? forced : channelIndex, 0, 15);
    const MidiMessage sent = message.Transposed(total).WithChannelIndex(channel);
    track->HandleMidiMessage(context.device, sent);
    NoteOutputDescription description;
    description.device = context.device;
    description.receivedChannel = static_cast<int8_t>(message.GetChannelIndex());
    description.track = track;
    description.channelIndex = static_cast<uint8_t>(channel);
    // The sum as it was at the note-on. The note-off uses this one, so a transpose changed while
    // the key is down cannot send the release to another note.
    description.transpose = total;
    // Filed under the received note, not the sent one: a key 60 that sounded as 72 is released by
    // a note-off for 60, and that is the number looked up.
    mNoteMap.Insert(message.GetNoteNumber(), description);
    mPlayedNotes = true;
    return true;
}

void Performance::SendNoteOffsFromMap(const MidiMessageContext& context, const MidiMessage& message)
{
    // Marks the tracks that have had this note-off, so that one note-off ends one note per track.
    // If a key was struck twice on a track there are two entries: the first is released now and
    // the second stays for its own note-off.
    bool served[TrackList::kMaxTracks] = {};
    const int channel = message.GetChannelIndex();
    mNoteMap.ForEachOfNote(message.GetNoteNumber(),
                           [&](const NoteOutputDescription& entry)
                           {
                               // Both must match, so the same key held on another device or
                               // channel keeps sounding. False leaves the entry in the map, true
                               // says it is done with.
                               if (entry.device != context.device || entry.receivedChannel != channel)
                                   return false;
                               // Looked up before the entry's track is used, as the pointer may
                               // have outlived it.
                               const int position = FindTrackPosition(entry.track);
                               if (position < 0)
                                   return true; // its track is gone
                               if (served[position])
                                   return false;
                               MidiMessage off = message.Transposed(entry.transpose);
                               if (off.GetStatusByte() < 0xF0)
                                   off = off.WithChannelIndex(entry.channelIndex);
                               served[position] = true;
                               entry.track->HandleMidiMessage(context.device, off);
                               return true;
                           });
}

void Performance::AllNoteOff(const MidiInputDevice* device, int channel)
{
    // `channel` counts from 1 here, while the entries hold indices from 0: channel 2 matches
    // receivedChannel 1 and gives status 0x81. The clamp only keeps the status byte within 0x80 to
    // 0x8F.
    const uint8_t status = static_cast<uint8_t>(0x80 | std::clamp(channel - 1, 0, 15));
    for (int note = 0; note < NoteToOutputDescriptionMap::kNumNotes; ++note)
        mNoteMap.ForEachOfNote(
            note,
            [&](const NoteOutputDescription& entry)
            {
                // A null device stands for every device. Unlike a played note-off, this releases
                // all matching entries, also several of one note on the same track.
                if (entry.receivedChannel != channel - 1 || (device != nullptr && entry.device != device))
                    return false;
                const uint8_t bytes[3] = {status, static_cast<uint8_t>(note), 0};
                // Note 60 received on channel 2 and sent with transpose 12 on index 0 starts as
                // 0x81 60 0 and reaches the track as 0x80 72 0.
                const MidiMessage off =
                    MidiMessage(bytes, 3).Transposed(entry.transpose).WithChannelIndex(entry.channelIndex);
                if (FindTrackPosition(entry.track) >= 0)
                    entry.track->HandleMidiMessage(entry.device, off);
                // Also for a track that has left the list: only the message is skipped, and the
                // entry goes.
                return true;
            });
}

void Performance::ReleaseOldestNote()
{
    int note = 0;
    NoteOutputDescription entry;
    // The entry is out of the map before its track is looked up, so there is room for the new note
    // even when the track has gone and no note-off can be sent.
    if (!mNoteMap.TakeOldest(note, entry) || FindTrackPosition(entry.track) < 0)
        return;
    const uint8_t bytes[3] = {static_cast<uint8_t>(0x80 | std::clamp<int>(entry.channelIndex, 0, 15)),
                              static_cast<uint8_t>(note), 0};
    entry.track->HandleMidiMessage(entry.device, MidiMessage(bytes, 3).Transposed(entry.transpose));
}

// Releases what one track holds, whatever device or channel it came from. The track is not looked
// up in the list first, so the caller has to pass one that still exists.
void Performance::AllNoteOff(Track* track)
{
    for (int note = 0; note < NoteToOutputDescriptionMap::kNumNotes; ++note)
        mNoteMap.ForEachOfNote(
            note,
            [&](const NoteOutputDescription& entry)
            {
                if (entry.track != track)
                    return false;
                const uint8_t bytes[3] = {
                    static_cast<uint8_t>(0x80 | std::clamp<int>(entry.channelIndex, 0, 15)),
                    static_cast<uint8_t>(note), 0};
                track->HandleMidiMessage(entry.device, MidiMessage(bytes, 3).Transposed(entry.transpose));
                return true;
            });
}

// --- the mixing order ------------------------------------------------------------------

void Performance::ClearActiveMixerChannelList()
{
    // A negative index means there is no mixer slot and so no list to clear;
    // BuildActiveMixerChannelList makes the same test before it appends.
    if (mSlotIndex < 0)
        return;
    if (Mixer* mixer = Mixer::GetInstanceWithoutCreating())
        mixer->ClearActiveChannelList(mSlotIndex);
}

namespace
{
// A track can hold several mixer channels at once, one for its current data and one for each dying
// data that still has its own. All of them need a place in the mixing order, or the fading ones
// would fall silent.
template <class F> void ForEachHoldingData(Track& track, F&& f)
{
    if (SoundingTrackData* current = track.GetSoundingTrackData();
        current != nullptr && current->HoldsMixerChannel())
        f(*current);
    for (int i = 0; i < track.GetNumDyingTrackData(); ++i)
        if (SoundingTrackData* dying = track.GetDyingTrackData(i); dying->HoldsMixerChannel())
            f(*dying);
}

void AddRoutingEdge(MixerSignalGraph& graph, int vertex, const MixerSignalSelector& selector)
{
    const int code = selector.GetMixerSignalIdentifier();
    // The low byte is the kind of destination and the next byte its number: 0x0300 plus CodeBus
    // means bus 3. For an aux track the number is looked up as a mixer channel.
    const int group = code & 0xFF;
    const int index = (code >> 8) & 0xFF;
    int to = -1;
    if (group == MixerSignalSelector::CodeAuxTrack)
        to = graph.FindChannelVertex(index);
    else if (group == MixerSignalSelector::CodeBus)
        to = graph.FindBusVertex(index);
    // Destinations of other kinds, and those without a vertex in the graph, put no constraint on
    // the order and get no edge.
    if (to >= 0)
        graph.AddEdge(vertex, to, &selector);
}
} // namespace

// Builds a graph of the channels and buses in use, sorts it and hands the order to the mixer. The
// vertices are all added before the first edge, because a track may feed an aux track or bus that
// comes later in the lists. Connections the sorter reports as feedback are published at the end.
void Performance::BuildActiveMixerChannelList()
{
    MixerSignalGraph graph;
    for (int i = 0; i < mTracks.GetNumTracks(); ++i)
        if (DynamicTrack* slot = mTracks.GetTrack(i))
            if (Track* track = slot->GetTrack())
                ForEachHoldingData(
                    *track,
                    [&](SoundingTrackData& data) {
                        graph.AddVertex({MixerSignalGraph::VertexSoundingTrackData, data.GetMixerChannel()});
                    });
    for (int i = 0; i < mBuses.GetNumChildObjectsUnlocked(); ++i)
        if (Bus* bus = mBuses.GetChild(i))
            graph.AddVertex({MixerSignalGraph::VertexBus, bus->GetPhysicalBus()});

    for (int i = 0; i < mTracks.GetNumTracks(); ++i)
    {
        DynamicTrack* slot = mTracks.GetTrack(i);
        Track* track = slot != nullptr ? slot->GetTrack() : nullptr;
        if (track == nullptr)
            continue;
        ForEachHoldingData(
            *track,
            [&](SoundingTrackData& data)
            {
                // The effect rack belongs to the data, while the output and the sends belong to
                // the track. Dying data therefore keeps its own effect inputs but follows the
                // track's present routing.
                const int vertex = graph.FindChannelVertex(data.GetMixerChannel());
                if (TrackEffectRack* rack = data.GetEffectRack())
                {
                    MixerSignalSelector* inputs[16];
                    const int n = rack->GetInsertEffects().CopyInputSelectors(inputs, 16);
                    for (int k = 0; k < n; ++k)
                    {
                        const int code = inputs[k]->GetMixerSignalIdentifier();
                        // The direction is turned round compared with AddRoutingEdge: a bus that
                        // an insert effect listens to feeds this channel, so the bus comes first.
                        // Inputs of other kinds add no edge.
                        if ((code & 0xFF) == MixerSignalSelector::CodeBus)
                            graph.AddEdge(graph.FindBusVertex((code >> 8) & 0xFF), vertex, inputs[k]);
                    }
                }
                AddRoutingEdge(graph, vertex, track->GetOutput().GetBus());
                Track::SendList& sends = track->GetSends();
                for (int k = 0; k < sends.GetNumChildObjectsUnlocked(); ++k)
                    AddRoutingEdge(
                        graph, vertex,
                        static_cast<Track::OutputPath*>(sends.GetChildObjectUnlocked(k))->GetBus());
            });
    }

    const MixerSignalSorter sorter(graph);
    // This only appends, so the slot's list has to be cleared before a rebuild. Channels and buses
    // go into the same list, in the sorted order.
    if (Mixer* mixer = Mixer::GetInstanceWithoutCreating(); mixer != nullptr && mSlotIndex >= 0)
        for (int i = 0; i < sorter.GetNumOrdered(); ++i)
            mixer->AppendActiveChannel(mSlotIndex, graph.GetVertex(sorter.GetOrdered(i)).id);

    // A performance that is no longer active still has its channels mixed, but leaves the feedback
    // report to the active one.
    if (GetSstState() != SstStateActive)
        return;
    // Each feedback edge adds at most one entry, so room for every edge of the graph is enough.
    int64_t ids[MixerSignalGraph::kMaxEdges];
    const Object* taken[MixerSignalGraph::kMaxEdges];
    int count = 0;
    for (int i = 0; i < sorter.GetNumFeedbackEdges(); ++i)
    {
        const Object* object = graph.GetEdge(sorter.GetFeedbackEdge(i)).object;
        // Several edges can stem from one selector: a track with current and dying data adds its
        // output once for each. The selector's id is sent only once.
        if (object == nullptr || std::find(taken, taken + count, object) != taken + count)
            continue;
        taken[count] = object;
        ids[count++] = object->GetObjectID();
    }
    // Sent with a count of 0 as well, which tells the receiver that no feedback is left.
    SendNotifyPerformanceMixerFeedback(ids, count);
}

void Performance::SendNotifyPerformanceMixerFeedback(const int64_t* objectIds, int count) const
{
    if (PerformanceMixerFeedbackPublisher* publisher = PerformanceMixerFeedbackPublisher::GetInstance())
        publisher->PublishPerformanceMixerFeedback(objectIds, count);
}
} // namespace Quorvane
