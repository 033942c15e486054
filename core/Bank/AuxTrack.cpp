/*
 * Implements mixer tracks that carry audio without an instrument, with their own modulators,
 * effect rack and sounding data. Sounding data can be built ahead of time by
 * PrepareSoundingTrackData, parked in an atomic pointer, and taken by CreateSoundingTrackData,
 * which builds them on the spot if none are waiting. DoActivate binds modulators and rack to the
 * current sounding data, DoProcessSubRate runs the modulators and then the rack, and DoDeactivate
 * undoes the binding in reverse. AuxTrack adds storage on top.
 */
#include "Bank/AuxTrack.h"
#include "Bank/AuxTrack.pb.h"

#include "Bank/DynamicTrack.h"
#include "Bank/Performance.h"
#include "Bank/TrackEffectRack.pb.h"

namespace Quorvane
{
namespace
{
const ModulationContext::ContextDescription kTrackContextDescription{"Modulation Source Track",
                                                                     "Modulation Target Track"};

// Lets the constructor pass a parent context from its initializer list even when the owner is
// null; the track then has no parent context.
ModulationContext* PerformanceContextOf(DynamicTrack* owner)
{
    return owner != nullptr ? owner->GetPerformance() : nullptr;
}
} // namespace

void SingleSoundingTrack::DoProcessMixerParameterSubRate()
{
    ProcessMixerParameterSubRateCommon(GetSoundingTrackData());
}

AudioTrackBase::AudioTrackBase(DynamicTrack* owner, bool withSolo)
    : SingleSoundingTrack("Object", owner),
      DynamicModulatorOwner(PerformanceContextOf(owner), kTrackContextDescription, kFirstModulatorSourceId,
                            kLastModulatorSourceId, "Track"),
      mEffectRack("Effect Rack", this, owner != nullptr ? owner->GetPerformance() : nullptr),
      mMixerMidiControl("Mixer MIDI Control", true, false)
{
    AddChildObject(&mEffectRack);
    AddChildObject(&GetMutableModulators());
    AddChildObject(&GetModulationMatrix());
    AddChildObject(&mMixerMidiControl);
    AddMixerParameters(withSolo);
}

AudioTrackBase::~AudioTrackBase()
{
    // Never taken: they never sounded.
    delete mPreparedTrackData.exchange(nullptr);
    // The sounding data drive the rack: they go first.
    mEffectRack.Deactivate();
    // Rack and modulators were activated with the sounding data, so both are shut down before
    // DeleteAllTrackData frees them. The modulation context goes last, after everything that used
    // it.
    GetMutableModulators().Deactivate();
    DeleteAllTrackData();
    UninitializeModulationContext();
}

Cost AudioTrackBase::GetTotalProjectedFixedCost()
{
    // A track that cannot be enabled, or is switched off, is projected to cost nothing, whatever
    // its rack and modulators hold.
    if (!CanEnable() || !IsEnabledOn())
        return Cost::Zero;
    return GetTrackFixedCost() + GetModulators().GetTotalFixedCost(true) +
           mEffectRack.GetTotalFixedCost(true);
}

int AudioTrackBase::GetNumOwnedEffectSlots() const
{
    // The cast is needed because GetInsertEffects is not const; the call only counts.
    return const_cast<TrackEffectRack&>(mEffectRack).GetInsertEffects().GetNumChildObjects();
}

SoundingTrackData* AudioTrackBase::CreateSoundingTrackData(bool active)
{
    // The exchange empties the pointer in the same step that reads it, so prepared data are handed
    // out once. Data built earlier may no longer fit the track's state, which is why they are
    // brought up to date before they are returned.
    if (SoundingAudioTrackData* prepared = mPreparedTrackData.exchange(nullptr))
    {
        prepared->TakeOverInSlice(active);
        return prepared;
    }
    return new SoundingAudioTrackData(this, active);
}

void AudioTrackBase::PrepareSoundingTrackData()
{
    // An early way out that saves building data when some are already waiting; the exchange below
    // is what decides.
    if (mPreparedTrackData.load() != nullptr)
        return;
    auto* made = new SoundingAudioTrackData(this, SoundingTrackData::OffTheSlice{});
    SoundingAudioTrackData* none = nullptr;
    // If another thread stored its data in the meantime, the exchange fails and this thread
    // deletes its own. At most one prepared object is ever parked, and none leaks.
    if (!mPreparedTrackData.compare_exchange_strong(none, made))
        delete made;
}

void AudioTrackBase::DoActivate()
{
    GetMutableModulators().Activate(GetSoundingTrackData());
    mEffectRack.Activate(GetSoundingTrackData());
}

void AudioTrackBase::DoDeactivate()
{
    mEffectRack.Deactivate();
    GetMutableModulators().Deactivate();
}

void AudioTrackBase::DoProcessSubRate()
{
    // The modulators run before the rack so that effects are processed with this tick's
    // modulation. They advance even when the rack is skipped for want of a mixer channel.
    GetMutableModulators().ProcessSubRate();
    const SoundingTrackData* current = GetSoundingTrackData();
    if (current != nullptr && current->HoldsMixerChannel())
        mEffectRack.ProcessSubRate();
}

AuxTrack::AuxTrack(DynamicTrack* owner) : StorableServerObject(owner, false) {}

void AuxTrack::Store(TavuProtocolMessage::AuxTrack& message) const
{
    StoreCommon(*message.mutable_common());
    GetModulators().Store(message.mutable_modulator());
    mEffectRack.Store(*message.mutable_effect_rack());
    mMixerMidiControl.Store(*message.mutable_mixer_midi_control());
}

// Each absent part is recalled from its default instance, so settings from before the recall do
// not survive in it.
void AuxTrack::Recall(const TavuProtocolMessage::AuxTrack& message)
{
    GetMutableModulators().Recall(message.modulator());
    RecallCommon(message.has_common() ? message.common()
                                      : TavuProtocolMessage::TrackCommon::default_instance());
    mEffectRack.Recall(message.has_effect_rack() ? message.effect_rack()
                                                 : TavuProtocolMessage::TrackEffectRack::default_instance());
    mMixerMidiControl.Recall(message.has_mixer_midi_control()
                                 ? message.mixer_midi_control()
                                 : TavuProtocolMessage::MixerMidiControl::default_instance());
}

SoundingAudioTrackData::SoundingAudioTrackData(AudioTrackBase* track, bool active)
    : SoundingTrackData(track, &track->GetEffectRack(), active), mAudioTrack(track),
      mModulators(&track->GetModulators())
{
}

SoundingAudioTrackData::SoundingAudioTrackData(AudioTrackBase* track, OffTheSlice)
    : SoundingTrackData(track, &track->GetEffectRack(), OffTheSlice{}), mAudioTrack(track),
      mModulators(&track->GetModulators())
{
}

// Completes what the off-slice constructor left open: the channel state is taken from the track
// now, not from when the data were built. Data that are not to be active go straight to idle.
void SoundingAudioTrackData::TakeOverInSlice(bool active)
{
    TakeTrackChannelState();
    if (!active)
        EnterSstStateIdle();
}

Cost SoundingAudioTrackData::GetTotalAllocatedAndReservedFixedCost()
{
    // The counterpart of GetTotalProjectedFixedCost for data that already exist: modulators and
    // rack are asked with false instead of true.
    return SoundingTrackData::GetTotalAllocatedAndReservedFixedCost() +
           mModulators->GetTotalFixedCost(false) + mAudioTrack->GetEffectRack().GetTotalFixedCost(false);
}
} // namespace Quorvane
