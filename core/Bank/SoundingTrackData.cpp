/*
 * Manages the mixer channel and fixed cost of a sounding track, together with its own copy of the
 * channel values. Activate reserves both resources, CompleteActivation turns the reservations into
 * allocations or waits for another try, and Deactivate gives back whatever is held at that point.
 * ProcessSubRate moves a waiting activation along. MIDI messages update the channel values, which
 * in turn decide when a dying track may pass from sustain to hold.
 */
#include "Bank/SoundingTrackData.h"

#include "Bank/Performance.h"
#include "Bank/Track.h"
#include "Engine/SstManager.h"
#include "MIDI/MidiMessage.h"
#include "SubRate/Components/Modulator/DynamicModulator.h"
#include "SubRate/Mixer/Mixer.h"

namespace Quorvane
{
namespace
{
// What a common modulator slot asks of the track it sounds in.
constexpr DynamicCommonModulator::TrackQueries kModulatorTrackQueries{
    [](const SoundingTrackData& data) { return data.GetTrack(); },
    [](const Track& track) { return track.CanEnable() && track.IsEnabledOn(); },
    [](Track& track, const char* reason) { track.DisableTrackForInsufficientResources(reason); }};
} // namespace

SoundingTrackData::SoundingTrackData(Track* track, TrackEffectRack* effectRack, bool active)
    : SstStateMachine(active ? SstStateActive : SstStateIdle), mTrack(track), mEffectRack(effectRack),
      mCost("SoundingTrackData")
{
    DynamicCommonModulator::InstallTrackQueries(&kModulatorTrackQueries);
    TakeTrackChannelState();
}

SoundingTrackData::SoundingTrackData(Track* track, TrackEffectRack* effectRack, OffTheSlice)
    : SstStateMachine(SstStateActive), mTrack(track), mEffectRack(effectRack), mCost("SoundingTrackData")
{
    DynamicCommonModulator::InstallTrackQueries(&kModulatorTrackQueries);
    // Built from the prototype and an empty filter, so the track's channel values are not read off
    // the slice. TakeTrackChannelState replaces them later.
    GetMutableChannelValues().InitializeFromSourceChannelValuesWithFilter(
        ChannelValuesBase::Filter{}, ChannelValuesPrototype::Get(), ChannelValuesPrototype::Get());
}

void SoundingTrackData::TakeTrackChannelState()
{
    const ChannelValuesBase::Filter filter =
        mTrack != nullptr ? mTrack->GetChannelValuesFilter() : ChannelValuesBase::Filter{};
    const ChannelValuesBase& channel =
        mTrack != nullptr ? mTrack->GetChannelValues() : ChannelValuesPrototype::Get();
    GetMutableChannelValues().InitializeFromSourceChannelValuesWithFilter(
        filter, ChannelValuesPrototype::Get(), channel);
}

SoundingTrackData::~SoundingTrackData()
{
    // A derived destructor may have called this already. The channel is -1 and the reservation
    // flag false after the first call, so the mixer gets nothing back twice.
    SoundingTrackData::Deactivate();
}

Performance* SoundingTrackData::GetPerformance() const
{
    return mTrack != nullptr ? mTrack->GetPerformance() : nullptr;
}

int SoundingTrackData::GetSstPerformanceIndex() const
{
    const Performance* performance = GetPerformance();
    const int slot = performance != nullptr ? performance->GetSstPerformanceIndex() : 0;
    // A negative index counts as slot 0, the same as having no performance.
    return slot >= 0 ? slot : 0;
}

Cost SoundingTrackData::GetTrackFixedCost() const
{
    return Track::kTrackFixedCost;
}

Cost SoundingTrackData::GetTotalAllocatedAndReservedFixedCost()
{
    return mCost.GetCost();
}

int SoundingTrackData::GetNumAllocatedAndReservedMixerChannels()
{
    // A reserved channel counts like a held one. CompleteActivation swaps one for the other, so
    // the sum stays 1.
    return HoldsMixerChannel() || mReservingChannel ? 1 : 0;
}

int SoundingTrackData::GetNumAllocatedAndReservedEffectSlots()
{
    return mEffectRack != nullptr ? mEffectRack->GetInsertEffects().GetNumAllocatedAndReservedEffectSlots()
                                  : 0;
}

bool SoundingTrackData::CanEnterDyingHoldState()
{
    const ChannelValuesBase& values = GetChannelValues();
    // Needs no held notes, the sustain pedal (controller 64) at 79 or less and the sostenuto pedal
    // (66) at 63 or less. A sustain value of 80 still keeps the track from holding.
    return values.GetHeldNotes().IsEmpty() && values.GetControllerValue(64) <= 79 &&
           values.GetControllerValue(66) <= 63;
}

void SoundingTrackData::Activate(bool fadeIn)
{
    bool mustWait = false;
    // On failure the track is disabled and no channel has been reserved yet, so there is no
    // channel claim to undo.
    if (!mCost.ReserveFixedCost(GetTrackFixedCost(), &mustWait))
    {
        if (mTrack != nullptr)
            mTrack->DisableTrackForInsufficientResources("Insufficient Fixed Cost For Track");
        return;
    }
    Mixer* mixer = Mixer::GetInstance();
    auto& channels = mixer->GetChannelAllocator();
    const int free = Mixer::kNumChannels - channels.GetNumAllocated();
    // Earlier reservations have first claim on the free channels and on those about to be
    // released. With 2 free, none pending and 1 reserved, one is left for this track; with 2
    // reserved, a dying object has to give up its channel.
    if (channels.GetReserved() >= free + channels.GetPendingRelease())
        if (SstManager* manager = SstManager::GetInstance())
            manager->StealDyingObjectsForMixerChannel(1);
    channels.Reserve();
    mReservingChannel = true;
    mFadeIn = fadeIn;
    // Counts again, now with this reservation included, because the steal may have changed the
    // allocation. With 2 free, 2 reservations can complete at once, while a third has to wait.
    // Channels pending release do not count here, as they are not back yet.
    const bool noChannelYet = channels.GetReserved() > Mixer::kNumChannels - channels.GetNumAllocated();
    HandleActivationCompletion(noChannelYet || mustWait);
}

void SoundingTrackData::CompleteActivation()
{
    Mixer* mixer = Mixer::GetInstance();
    const int channel = mixer->AllocateChannel(GetSstPerformanceIndex());
    if (channel == Mixer::kNoChannel)
    {
        // The stolen channel is not back yet: try again in two ticks.
        StartWaiting(Activating);
        // The reservations stay in place, so the next try keeps its claim.
        return;
    }
    mCost.AllocateFixedCost();
    // Cleared once the channel is in hand, so that Deactivate frees the channel and does not
    // cancel a reservation as well.
    mReservingChannel = false;
    mMixerChannel = channel;
    if (Performance* performance = GetPerformance())
        performance->SetActiveMixerChannelListChanged();
}

void SoundingTrackData::Deactivate()
{
    // Does not create a mixer just to give something back to it. Without one, the members below
    // are still reset.
    Mixer* mixer = Mixer::GetInstanceWithoutCreating();
    if (mMixerChannel >= 0)
    {
        if (mixer != nullptr)
            mixer->FreeChannel(mMixerChannel);
        mMixerChannel = -1;
        if (Performance* performance = GetPerformance())
            performance->SetActiveMixerChannelListChanged();
    }
    if (mReservingChannel && mixer != nullptr)
    {
        auto& channels = mixer->GetChannelAllocator();
        // The test keeps the pending count from dropping below zero: 1 becomes 0, and 0 stays.
        if (channels.GetPendingRelease() > 0)
            channels.AddPendingRelease(-1);
        channels.CancelReservation();
    }
    mReservingChannel = false;
    mCost.FreeFixedCost();
    SetActivationState(Inactive);
    SetDeactivationRequested(false);
}

void SoundingTrackData::ProcessSubRate()
{
    const SstStateMachine::State state = GetSstState();
    // A track that starts dying while it waits for a channel gives up its claim. This has to come
    // before ProcessActivationState, which could otherwise complete the activation. The range test
    // relies on the dying states lying together in the enum, from sustain to fade.
    if (state >= SstStateDyingSustain && state <= SstStateDyingFade && GetActivationState() == Activating)
        Deactivate();
    ProcessActivationState();
    GetMutableChannelValues().DoProcessSubRate();
    SstStateMachine::ProcessSubRate();
}

void SoundingTrackData::HandleMidiMessage(const MidiInputDevice* device, const MidiMessage& message)
{
    GetMutableChannelValues().HandleMidiMessage(device, message);
    // Tested after the values are updated, so the message that lifts the last note or pedal can
    // start the hold itself: with no notes held, controller 64 falling from 127 to 0 is enough.
    if (HoldsMixerChannel() && GetSstState() == SstStateDyingSustain && CanEnterDyingHoldState())
        StartDyingHold();
}

void SoundingTrackData::HandleChannelValuesFilterChange()
{
    if (mTrack != nullptr)
        GetMutableChannelValues().UpdateFilter(mTrack->GetChannelValuesFilter(),
                                               ChannelValuesPrototype::Get(), mTrack->GetChannelValues());
}

void SoundingTrackData::Panic()
{
    // Starts from the prototype and not from the track as TakeTrackChannelState does, so held
    // notes and pedal values in the track are not copied back in.
    GetMutableChannelValues().InitializeFromSourceChannelValues(ChannelValuesPrototype::Get());
}
} // namespace Quorvane
