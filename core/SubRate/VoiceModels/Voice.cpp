/*
 * Runs a voice from its initial state to its return to the pool, and groups the voices of one note
 * into a cluster that can be ranked for stealing. Init attaches the state, Trigger starts the
 * sound, and a release or steal ends it before Free gives the state back. The sound itself is left
 * to the voice model of the state's patch, so the patch is reachable only while a state is
 * attached. Lookups of track data prefer the cluster's allocator and fall back to the patch.
 * Clusters add up their voices' costs and turn the levels reported by the DSP into one estimate
 * for sorting.
 */
#include "SubRate/VoiceModels/Voice.h"

#include "Engine/AudioTick.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "MIDI/ChannelValues.h"
#include "SubRate/VoiceModels/ProgramPatchBase.h"
#include "SubRate/VoiceModels/TimbreVoiceAllocator.h"
#include "SubRate/VoiceModels/VoiceInitialState.h"
#include "SubRate/VoiceModels/VoiceModelBase.h"
#include "SubRate/VoiceModels/VoiceModelHost.h"
#include "Util/RandomGenerator.h"

#include <algorithm>
#include <cmath>

namespace Quorvane
{
namespace
{
// Shared by the notes of all tracks; seeded at program start.
RandomGenerator gClusterRandom(4357);

MutableAudioRateParams* WorkingParams()
{
    DspSharedMemHostInterface* dsp = DspSharedMemHostInterface::GetInstance();
    return dsp != nullptr ? &dsp->GetWorkingParams() : nullptr;
}

// The voice's track as modulation data: its allocator's, else its patch's.
const ModulationSourceData* SoundingSourceOf(const Voice& voice)
{
    if (const TimbreVoiceAllocator* allocator = voice.GetAllocator())
        return allocator->GetSoundingSource();
    const Program* program = voice.GetProgram();
    return program != nullptr ? VoiceModelHost::Get().GetSoundingSource(*program) : nullptr;
}
} // namespace

// --- Voice ----------------------------------------------------------------------------------

ProgramPatchBase* Voice::GetProgramPatch() const
{
    return mInitialState != nullptr ? mInitialState->patch : nullptr;
}

Program* Voice::GetProgram() const
{
    ProgramPatchBase* patch = GetProgramPatch();
    return patch != nullptr ? patch->GetProgram() : nullptr;
}

TimbreVoiceAllocator* Voice::GetAllocator() const
{
    return mCluster != nullptr ? mCluster->GetOwner() : nullptr;
}

SoundingInstrumentTrackData* Voice::GetSoundingInstrumentTrackData() const
{
    if (TimbreVoiceAllocator* allocator = GetAllocator())
        return allocator->GetSoundingData();
    ProgramPatchBase* patch = GetProgramPatch();
    return patch != nullptr ? patch->GetSoundingInstrumentTrackData() : nullptr;
}

SoundingTrackData* Voice::GetSoundingTrackData() const
{
    const ModulationSourceData* source = SoundingSourceOf(*this);
    return source != nullptr ? source->GetSoundingTrackData() : nullptr;
}

// Without a source the shared prototype values are returned, so the caller gets a valid reference
// in either case.
const ChannelValuesBase& Voice::GetChannelValues() const
{
    if (const ModulationSourceData* source = SoundingSourceOf(*this))
        return source->GetChannelValues();
    return ChannelValuesPrototype::Get();
}

int Voice::GetChannelVoiceCount() const
{
    const ModulationSourceData* source = SoundingSourceOf(*this);
    return source != nullptr ? source->GetChannelVoiceCount() : 0;
}

int Voice::GetPatchVoiceCount() const
{
    const TimbreVoiceAllocator* allocator = GetAllocator();
    return allocator != nullptr ? allocator->GetPatchVoiceCount(GetProgramPatch()) : 0;
}

int Voice::GetChannelIndex() const
{
    if (mInitialState == nullptr)
        return 255;
    const int channel = mInitialState->noteMessage.GetChannelIndex();
    return channel < 0 ? 255 : channel;
}

Performance* Voice::GetPerformance() const
{
    Program* program = GetProgram();
    return program != nullptr ? VoiceModelHost::Get().GetPerformance(*program) : nullptr;
}

VoiceModifiers* Voice::GetVoiceModifiers() const
{
    const ModulationSourceData* source = SoundingSourceOf(*this);
    return source != nullptr ? source->GetVoiceModifiers() : nullptr;
}

Cost Voice::GetVoiceCost() const
{
    return mInitialState != nullptr ? mInitialState->voiceCost : Cost::Zero;
}

int Voice::GetNumTalvorEquivalentVoices() const
{
    return mInitialState != nullptr ? mInitialState->talvorEquivalentVoices : 1;
}

int Voice::GetTriggerMode() const
{
    return mInitialState != nullptr ? mInitialState->triggerMode : 0;
}

int Voice::GetSubRateModulo() const
{
    const ProgramPatchBase* patch = GetProgramPatch();
    const VoiceModelBase* model = patch != nullptr ? patch->GetVoiceModel() : nullptr;
    return model != nullptr ? model->GetNumModuloLists() : 0;
}

VoiceAudioRateParams* Voice::GetAudioRateParams() const
{
    MutableAudioRateParams* params = WorkingParams();
    return params != nullptr && mVoiceNumber >= 0 ? &params->voices[mVoiceNumber] : nullptr;
}

// The status counts only if its serial equals the one in the working parameters. On a mismatch the
// result is null, as it is without a DSP, and the level estimates then assume full level.
const VoiceAudioRateStatus* Voice::GetAudioRateStatus() const
{
    DspSharedMemHostInterface* dsp = DspSharedMemHostInterface::GetInstance();
    if (dsp == nullptr || mVoiceNumber < 0 || dsp->GetCurrentStatus() == nullptr)
        return nullptr;
    const VoiceAudioRateStatus& status = dsp->GetCurrentStatus()->voices[mVoiceNumber];
    return status.serial == dsp->GetWorkingParams().voices[mVoiceNumber].serial ? &status : nullptr;
}

// The state and its patch must not be null. The state is attached first because the note and
// velocity are worked out from it, and the key-track pitch comes after them because the patch
// calculates it from this voice.
void Voice::Init(VoiceInitialState* state, bool legato)
{
    mInitialState = state;
    OnInitialStateUpdated();
    mSubRate.common.polyLegato = legato ? 1 : 0;
    mDelayCountDown = state->delayTicks;
    mSubRate.common.keyTrackPitch = state->patch->CalculateInitialKeyTrackPitchPlusPortamento(this);
    mState = Allocated;
}

void Voice::OnInitialStateUpdated()
{
    const MidiMessage& message = mInitialState->noteMessage;
    // The offset can push the note out of range at either end: -5 folds to 7, and 130 folds to
    // 118.
    int note = message.GetNoteNumber() + mInitialState->noteOffset;
    // Notes beyond the keyboard fold back by octaves into its ends.
    if (note < 0)
        note = ((note % 12) + 12) % 12;
    else if (note > 127)
        note = 116 + (note - 128) % 12;
    mSubRate.common.noteNumber = static_cast<uint8_t>(note);
    // A note-on with velocity 0 counts as 64, a note-off keeps its own velocity, and other
    // messages give 0. The scale is a percentage, so 100 at 150 becomes 150 and is then limited to
    // 127.
    int velocity = 0;
    const int status = message.GetStatusByte() & 0xF0;
    if (status == 0x90)
        velocity = message.GetVelocity(false) == 0 ? 64 : message.GetVelocity(false);
    else if (status == 0x80)
        velocity = message.GetVelocity(false);
    velocity = velocity * mInitialState->velocityScale / 100;
    mSubRate.common.velocity = static_cast<uint8_t>(velocity <= 0 ? 0 : velocity > 126 ? 127 : velocity);
    mSubRate.common.releaseVelocity = 0;
}

// The pending flag is read before the state changes. A release that came early is carried out only
// after the model has started the voice, and it then replaces Sounding with Released.
void Voice::Trigger()
{
    const bool releasePending = mState == ReleasePending;
    GetProgramPatch()->GetVoiceModel()->TriggerVoice(this);
    mState = Sounding;
    if (releasePending)
        Release(mPendingReleaseVelocity);
}

// Reuses the attached state with a new message, so note and velocity change while the voice's
// state and cost stay as they were.
void Voice::TriggerLegato(const MidiMessage& message)
{
    mInitialState->noteMessage = message;
    OnInitialStateUpdated();
    ProgramPatchBase* patch = GetProgramPatch();
    patch->GetVoiceModel()->TriggerLegatoVoice(this);
    mSubRate.common.keyTrackPitch = patch->CalculateInitialKeyTrackPitchPlusPortamento(this);
}

// For a key that goes up before its voice has started: Trigger later passes the stored velocity to
// Release.
void Voice::ScheduleReleaseAfterTrigger(int velocity)
{
    mPendingReleaseVelocity = static_cast<uint8_t>(std::clamp(velocity, 0, 127));
    mState = ReleasePending;
}

// The velocity is stored before the model is called, so ReleaseVoice can already read it. A
// velocity of 100 is stored as 64.
void Voice::Release(int velocity)
{
    // Release velocities above 64 are kept as 64.
    mSubRate.common.releaseVelocity = static_cast<uint8_t>(std::clamp(velocity, 0, 64));
    GetProgramPatch()->GetVoiceModel()->ReleaseVoice(this);
    TouchAudioRateParamsTimeStamp();
    mState = Released;
}

void Voice::QuickRelease()
{
    GetProgramPatch()->GetVoiceModel()->QuickReleaseVoice(this);
    TouchAudioRateParamsTimeStamp();
    mState = QuickReleased;
}

void Voice::NotifyKeyReleased(int velocity, KeyReleaseMode mode)
{
    if (!IsStarted())
        return;
    GetProgramPatch()->DoNotifyKeyReleased(this, velocity, mode);
    TouchAudioRateParamsTimeStamp();
}

void Voice::Steal()
{
    if (VoiceAudioRateParams* block = GetAudioRateParams())
        block->flag = 1;
    GetProgramPatch()->GetVoiceModel()->StealVoice(this);
    TouchAudioRateParamsTimeStamp();
    mState = Stolen;
}

// The model is told only about voices that have started, and before the state goes back to the
// pool, since the patch is found through that state. The cluster link is left alone here.
void Voice::Free()
{
    if (IsStarted())
        GetProgramPatch()->GetVoiceModel()->FreeVoice(this);
    VoiceInitialStatePool::mInstance.Free(mInitialState);
    mInitialState = nullptr;
    mState = Idle;
}

void Voice::ApplyRestrikeLevelScaling(int velocity)
{
    GetProgramPatch()->GetVoiceModel()->ApplyRestrikeLevelScaling(this, velocity);
}

// Returns true once the delay has run out. A delay of 3 with steps of 2 goes to 1, then to -1, so
// the second call returns true.
bool Voice::DelayCountDown(int ticks)
{
    mDelayCountDown -= ticks;
    return mDelayCountDown <= 0;
}

bool Voice::ShouldHold() const
{
    const int note = GetNoteNumber();
    if (const Program* program = GetProgram();
        program != nullptr && VoiceModelHost::Get().HoldsNote(*program, note))
        return true;
    const ProgramPatchBase* patch = GetProgramPatch();
    return patch != nullptr && patch->ShouldHold(note);
}

bool Voice::IsSympatheticResonanceVoice() const
{
    const ProgramPatchBase* patch = GetProgramPatch();
    return patch != nullptr && patch->IsSympatheticResonanceVoice(const_cast<Voice*>(this));
}

void Voice::TouchAudioRateParamsTimeStamp()
{
    if (MutableAudioRateParams* params = WorkingParams(); params != nullptr && mVoiceNumber >= 0)
        params->TouchAudioRateParamsTimeStamp(params->voices[mVoiceNumber]);
}

// Multiplies two Q15 levels: 16384 and 16384 give 8192. A voice without a valid status counts as
// 32767, so it does not look quiet merely because nothing has been reported.
uint16_t Voice::GetVoiceLevelEstimateQ15() const
{
    const VoiceAudioRateStatus* status = GetAudioRateStatus();
    if (status == nullptr)
        return 32767;
    const int32_t patchLevel = GetProgramPatch()->GetCurrentTotalPatchLevelQ15(const_cast<Voice*>(this));
    return static_cast<uint16_t>((int64_t{status->GetVoiceLevelEstimateQ15()} * patchLevel) >> 15);
}

// --- VoiceCluster ---------------------------------------------------------------------------

VoiceCluster::VoiceCluster()
{
    const uint8_t freeMessage[2] = {0xF0, 0xF7};
    mNoteMessage = MidiMessage(freeMessage, 2);
}

void VoiceCluster::PrepareCluster(TimbreVoiceAllocator* owner, const MidiMessage& noteMessage,
                                  bool sympathetic, bool drum)
{
    mOwner = owner;
    mNoteMessage = noteMessage;
    mSympathetic = sympathetic;
    mDrum = drum;
    mCost = Cost::Zero;
    mStartTick = AudioTick::sCurrent.load(std::memory_order_relaxed);
    // Dropping 14 of the 30 fraction bits leaves a signed Q16 value.
    mRandomValue = gClusterRandom.GetDataSignedQ30() >> 14;
}

void VoiceCluster::AddVoice(Voice* voice)
{
    voice->mCluster = this;
    mVoices.PushTail(&voice->GetClusterListLink());
    mCost = mCost + voice->GetVoiceCost();
}

// The list check keeps a voice of another cluster from being subtracted here. Call this before the
// voice's Free: the cost is read from its initial state, and without one it is Zero, which would
// leave the cluster's total too high.
void VoiceCluster::RemoveVoice(Voice* voice)
{
    if (voice->GetClusterListLink().list != &mVoices)
        return;
    mVoices.Remove(&voice->GetClusterListLink());
    voice->mCluster = nullptr;
    mCost = mCost - voice->GetVoiceCost();
}

// Orders the lowest estimate first, so the estimates must be prepared before sorting.
bool VoiceCluster::CompareLevelEstimates(const VoiceCluster* a, const VoiceCluster* b)
{
    if (a->mLevelEstimate != b->mLevelEstimate)
        return a->mLevelEstimate < b->mLevelEstimate;
    const int32_t age = AudioTick::Difference(a->mStartTick, b->mStartTick);
    if (age != 0)
        return age < 0;
    // Equal in both: the lower cluster number, so the order is total.
    return a->mClusterNumber < b->mClusterNumber;
}

// Adds up the squared Q15 levels, so the result is a power and not an amplitude: one voice at
// 16384 gives 8192, two give 16384. Sympathetic clusters get 0 and so sort to the front.
void VoiceCluster::PrepareLevelEstimateForSort()
{
    if (mSympathetic)
    {
        mLevelEstimate = 0;
        return;
    }
    uint32_t sum = 0;
    uint32_t estimate = 0;
    bool done = false;
    for (ListLink<Voice>* link = mVoices.First(); link != nullptr && !done; link = link->next)
    {
        const Voice* voice = link->owner;
        // A voice that has not started yet has no level to measure, so the whole cluster counts as
        // loud.
        if (!voice->IsStarted())
        {
            estimate = 32767;
            done = true;
            break;
        }
        uint32_t x = 32767;
        if (const VoiceAudioRateStatus* status = voice->GetAudioRateStatus())
        {
            const int32_t patchLevel =
                voice->GetProgramPatch()->GetCurrentTotalPatchLevelQ15(const_cast<Voice*>(voice));
            x = static_cast<uint16_t>((int64_t{status->GetVoiceLevelEstimateQ15()} * patchLevel) >> 15);
        }
        sum += x * x;
        // 2^30 is full scale squared; from there on further voices cannot raise the estimate.
        if (sum >= (1u << 30))
        {
            estimate = 32768;
            done = true;
        }
    }
    if (!done)
        estimate = sum >> 15;

    // Notes no longer held by their key are worth less: released ones keep 0.7 of the estimate,
    // those held by a pedal 0.8. An estimate of 10000 becomes 6999 or 7999.
    const int holding = mOwner != nullptr ? mOwner->GetHoldingState(this) : -1;
    if (holding == TimbreVoiceAllocator::Released)
        estimate = (estimate * 22937) >> 15;
    else if (holding == TimbreVoiceAllocator::SostenutoHeld || holding == TimbreVoiceAllocator::DamperHeld ||
             holding == TimbreVoiceAllocator::ReleasedHeld)
        estimate = (estimate * 26214) >> 15;

    const float trackLevel = mOwner != nullptr ? mOwner->GetTrackLevelFactor() : 1.0f;
    const float scaled = trackLevel * 32768.0f;
    // The limits are applied before the cast, because converting a float outside the integer's
    // range is undefined. The largest factor is just under 2.0 in Q15.
    const uint32_t factor = scaled >= 65535.0f ? 65535u : scaled <= 0.0f ? 0u : static_cast<uint32_t>(scaled);
    estimate = (std::min<uint32_t>(estimate, 32768) * factor) >> 15;
    mLevelEstimate = static_cast<uint16_t>(std::min<uint32_t>(estimate, 65535));
}

void VoiceCluster::PrepareLevelEstimateForStealingSort(int mode, const TimbreVoiceAllocator* requester,
                                                       int note)
{
    PrepareLevelEstimateForSort();
    if (mSympathetic)
        return;
    uint32_t estimate = mLevelEstimate;
    if (mOwner != nullptr)
    {
        // Crowded note ranges lose voices first.
        const int density = mOwner->GetNoteDensity(GetNoteNumber() >> 3);
        // Each note counted in the same group of eight keys takes off one eighth, up to three
        // quarters from 6 on. With a density of 2, an estimate of 16000 drops by 4000 to 12000.
        const uint32_t factorQ15 = density > 6 ? 24576u : static_cast<uint32_t>(density) * 4096u;
        estimate -= (estimate * factorQ15) >> 15;
    }
    // Mode 0 leaves the estimate as it is. Mode 1 weighs it by 49152, or 1.5, and mode 2 would
    // reach 65536 and is held at 65535.
    if (mode != 0)
    {
        // (mode + 2) / 2 as unsigned Q15, saturating.
        const uint32_t weight = std::min<uint32_t>(static_cast<uint32_t>((mode + 2) * 16384), 65535u);
        estimate = ((estimate * weight) >> 15) & 0xFFFF;
    }
    // A cluster of the requesting allocator on the same note keeps three quarters, so a repeated
    // note tends to replace its own earlier cluster: 12000 becomes 9000.
    if (requester != nullptr && mOwner == requester && GetNoteNumber() == note)
        estimate = (3 * estimate) >> 2;
    mLevelEstimate = static_cast<uint16_t>(estimate);
}
} // namespace Quorvane
