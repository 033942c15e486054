/*
 * Connects a track's channel state with the program it plays and the voice allocator it owns.
 * MIDI, panic and filter changes go through the base class first and then on to the allocator,
 * mostly only while a mixer channel is held. Activation runs from channel to program to voices.
 * Data built off the slice has to pass through TakeOverInSlice before it takes part. At the end
 * the channel is given back first, then the voices end, and the program goes last.
 */
#include "Bank/SoundingInstrumentTrackData.h"

#include "Bank/BankVoiceModelHost.h"
#include "Bank/InstrumentTrack.h"
#include "Bank/Program.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "SubRate/VoiceModels/TimbreVoiceAllocator.h"

namespace Quorvane
{
// The base class is initialised before mProgram, so the effect rack is read from `program` before
// it is moved away.
SoundingInstrumentTrackData::SoundingInstrumentTrackData(InstrumentTrack* track,
                                                         std::shared_ptr<Program> program, bool active)
    : SoundingTrackData(track, program != nullptr ? &program->GetEffectRack() : nullptr, active),
      mInstrumentTrack(track), mProgram(std::move(program))
{
    BankVoiceModelHost::Install();
    mVoiceAllocator = new TimbreVoiceAllocator(this);
}

SoundingInstrumentTrackData::SoundingInstrumentTrackData(InstrumentTrack* track,
                                                         std::shared_ptr<Program> program, OffTheSlice)
    : SoundingTrackData(track, program != nullptr ? &program->GetEffectRack() : nullptr, OffTheSlice{}),
      mInstrumentTrack(track), mProgram(std::move(program))
{
    BankVoiceModelHost::Install();
    // The allocator stays unlisted until TakeOverInSlice calls List.
    mVoiceAllocator = new TimbreVoiceAllocator(this, TimbreVoiceAllocator::Listing::Later);
}

void SoundingInstrumentTrackData::TakeOverInSlice(bool active)
{
    // The constructor used prototype values only, so the track's real channel values are fetched
    // here, before the allocator is listed. The state machine was built active, which is why only
    // the idle case needs a change.
    TakeTrackChannelState();
    if (!active)
        EnterSstStateIdle();
    mVoiceAllocator->List();
}

bool SoundingInstrumentTrackData::EndInSlice()
{
    Deactivate();
    // Off the dying list the slice walks.
    EnterSstStateIdle();
    mVoiceAllocator->EndInSlice();
    if (mProgram != nullptr)
    {
        // Another data object may have the same program sounding by now. Only the one the program
        // is attached to may deactivate it, or the other would fall silent.
        if (mProgram->GetSoundingInstrumentTrackData() == this)
            mProgram->Deactivate();
        Program::ScheduleBackgroundProgramDeletion(mProgram);
    }
    return true;
}

SoundingInstrumentTrackData::~SoundingInstrumentTrackData()
{
    Deactivate();
    // Its voices go before the program's patches do.
    delete mVoiceAllocator;
    // GetChannelVoiceCount tests for null, so a call during the rest of the destruction counts 0
    // voices.
    mVoiceAllocator = nullptr;
    if (mProgram != nullptr)
    {
        if (mProgram->GetSoundingInstrumentTrackData() == this)
            mProgram->Deactivate();
        Program::ScheduleBackgroundProgramDeletion(mProgram);
    }
}

void SoundingInstrumentTrackData::CompleteActivation()
{
    SoundingTrackData::CompleteActivation();
    // The base call may come back without a channel and wait for another try. Neither program nor
    // voices may start until one is held.
    if (!HoldsMixerChannel() || mProgram == nullptr)
        return;
    // A program already sounding through other data is not activated twice. The allocator comes
    // last, so that the notes waiting in it meet an active program.
    if (mProgram->GetSoundingInstrumentTrackData() == nullptr)
        mProgram->Activate(this, GetFadeIn());
    mVoiceAllocator->CompleteActivation();
}

void SoundingInstrumentTrackData::HandleChannelValuesFilterChange()
{
    SoundingTrackData::HandleChannelValuesFilterChange();
    if (HoldsMixerChannel())
        mVoiceAllocator->HandleChannelValuesFilterChange();
}

void SoundingInstrumentTrackData::Panic()
{
    SoundingTrackData::Panic();
    if (HoldsMixerChannel())
        mVoiceAllocator->Panic();
}

void SoundingInstrumentTrackData::DoAllSoundOff()
{
    if (HoldsMixerChannel())
        mVoiceAllocator->QuickReleaseAllVoices();
}

bool SoundingInstrumentTrackData::HasPlayedNotes()
{
    return mVoiceAllocator->HasPlayedNotes();
}

int SoundingInstrumentTrackData::GetChannelVoiceCount() const
{
    // Null while the allocator is under construction in this object's constructor, and again after
    // the destructor has deleted it.
    return mVoiceAllocator != nullptr ? mVoiceAllocator->GetVoiceCount() : 0;
}

void SoundingInstrumentTrackData::QuickReleaseAllVoicesForPatch(ProgramPatchBase* patch)
{
    mVoiceAllocator->QuickReleaseAllVoicesForPatch(patch);
}

void SoundingInstrumentTrackData::ProcessSubRate()
{
    SoundingTrackData::ProcessSubRate();
    // The attachment test keeps a program shared by two data objects from being processed twice in
    // a tick.
    if (HoldsMixerChannel() && mProgram != nullptr && mProgram->GetSoundingInstrumentTrackData() == this)
        mProgram->ProcessProgramSubRate();
}

void SoundingInstrumentTrackData::HandleMidiMessage(const MidiInputDevice* device, const MidiMessage& message)
{
    // The base updates the channel values first, so the allocator acts on values that include this
    // message.
    SoundingTrackData::HandleMidiMessage(device, message);
    // Notes that arrive while the channel is still being obtained wait in
    // the allocator.
    if (GetActivationState() != Inactive)
        mVoiceAllocator->HandleMidiMessage(device, message);
}

const MixerMidiControl* SoundingInstrumentTrackData::GetMixerMidiControl() const
{
    return mProgram != nullptr ? &mProgram->GetMixerMidiControl() : nullptr;
}

float SoundingInstrumentTrackData::GetSoundingTrackDataVolume() const
{
    if (mProgram == nullptr)
        return 1.0f;
    const int volume = mProgram->GetVolume().GetInt();
    // Converts again only when the volume has changed. Without `valid`, a first volume of 0 would
    // match the initial record and return its level of 0.0 without any conversion.
    if (!mVolumeLevel.valid || volume != mVolumeLevel.volume)
        mVolumeLevel = {true, volume,
                        MinusInfinityGainDecibelParameterDescriptor::GetUnmodulatedLevelFloat(volume)};
    return mVolumeLevel.level;
}

const IntParameter* SoundingInstrumentTrackData::GetProgramVolume() const
{
    return mProgram != nullptr ? &mProgram->GetVolume() : nullptr;
}

Cost SoundingInstrumentTrackData::GetTotalAllocatedAndReservedFixedCost()
{
    const Cost own = SoundingTrackData::GetTotalAllocatedAndReservedFixedCost();
    return mProgram != nullptr ? own + mProgram->GetTotalFixedCost(false) : own;
}

int SoundingInstrumentTrackData::GetNumAllocatedAndReservedPatchSlots()
{
    return mProgram != nullptr ? mProgram->GetPatches().GetNumAllocatedAndReservedPatchSlots() : 0;
}

bool SoundingInstrumentTrackData::CanEnterDyingHoldState()
{
    // Without a sounding voice the data may always hold.
    return GetChannelVoiceCount() == 0 || SoundingTrackData::CanEnterDyingHoldState();
}

void SoundingInstrumentTrackData::NotifyLastVoiceFreed()
{
    // HandleMidiMessage tests for the hold only when a message arrives. This call covers a last
    // voice that ends by itself, for example with the sustain pedal still down.
    if (GetSstState() == SstStateDyingSustain)
        StartDyingHold();
}
} // namespace Quorvane
