/*
 * Runs an electric piano patch: its parts are children of the patch, and each is handed its own
 * slice of the sub-rate state and of the block the DSP reads. The model type steers the rest,
 * since changing it may replace the preamp, quick-releases the voices and swaps the reference to
 * the pooled wave-motion data. A note gets a voice only once that data is loaded; the voice is
 * then wired, triggered and processed in list passes until IsVoiceReleaseComplete reports it done.
 * The patch stages are processed apart from the voices, from preamp to pan output. Store and
 * Recall carry the settings to and from a message.
 */
#include "SubRate/VoiceModels/RQ1/ProgramPatchRQ1.h"
#include "SubRate/VoiceModels/RQ1/RQ1Model.pb.h"

#include "Bank/PCM/WaveMotionData.h"
#include "Bank/Program.h"
#include "Bank/SoundingInstrumentTrackData.h"
#include "Engine/AudioTick.h"
#include "Engine/DelayedActivationBase.h"
#include "Object/ObjectDirectory.h"
#include "SubRate/VoiceModels/VoiceInitialState.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Quorvane
{
namespace
{
// The electric piano has no amplitude envelope: the amp reads a constant 1.0.
const ModulationValue<short> kConstantEnvelope{16384, 0};

// Pairs each parameter value with a message enumerator by an explicit entry, so the two numberings
// need not agree. Values 0 to 3 are the tine types and 4 and 5 the reed types; IsTineModel and
// IsReedModel compare against these numbers, so reordering the entries means changing those tests
// too.
class ModelTypeStorageConverter
    : public TableMappingStorageConverter<TavuProtocolMessage::RQ1Model::ModelType, int,
                                          VoiceModelRQ1::kNumModelTypes, 0>
{
  public:
    ModelTypeStorageConverter()
    {
        using M = TavuProtocolMessage::RQ1Model;
        SetEntry(0, M::TINE_MK_I);
        SetEntry(1, M::TINE_MK_II);
        SetEntry(2, M::TINE_MK_V);
        SetEntry(3, M::TINE_DYNO);
        SetEntry(4, M::REED_200);
        SetEntry(5, M::REED_200A);
    }
};
// Defined ahead of the descriptor, so it is already built when the descriptor's constructor passes
// its address on. Objects in one file are initialised in the order of their definitions.
const ModelTypeStorageConverter kModelTypeStorageConverter;

const RQ1ModelTypeParameterDescriptor kModelTypeDescriptor;

// The signed 32-bit distance: a tick is reached once it is not ahead.
bool DspTickReached(int32_t tick)
{
    return AudioTick::IsReached(DelayedActivationBase::GetDspTick(), tick);
}

bool IsPlayerFinished(const WaveMotionOscSubRateParams::HarmonicOsc::FrameListPlayer& player)
{
    // A player without a frame list counts as finished. For the others a position at the end is
    // not enough: the DSP must also have reached endTick.
    return player.frameList == nullptr || (player.position >= player.end && DspTickReached(player.endTick));
}

void StepFrom(VoiceAmpSubRateParams& amp)
{
    // The step is the speed scaled by the distance from level to floor, worked out in 64 bits
    // because the product can exceed 32. With level 1 << 30 and floor 0 the step equals
    // restrikeSpeed; with level 1 << 29 it is half of that.
    const int64_t step =
        (int64_t{amp.restrikeSpeed} * (int64_t{amp.restrikeLevelQ30} - amp.restrikeFloorQ30)) >> 30;
    // At least 1, so that a short distance or a low speed cannot round down to a step that moves
    // nothing.
    amp.restrikeStepQ30 = static_cast<int32_t>(std::max<int64_t>(1, step));
}
} // namespace

// --- the descriptor --------------------------------------------------------------------

RQ1ModelTypeParameterDescriptor::RQ1ModelTypeParameterDescriptor()
    : IntParameterDescriptor("RQ-1 Model Type", nullptr, &kModelTypeStorageConverter)
{
}

std::string RQ1ModelTypeParameterDescriptor::ConvertValueToText(const ParameterValue& value) const
{
    // The value indexes the model table, so a wrong type or a number outside the table gives empty
    // text before GetModelInfo is called.
    if (value.GetType() != ParameterValue::TypeInt32 || value.GetInt32() < 0 ||
        value.GetInt32() >= VoiceModelRQ1::kNumModelTypes)
        return std::string();
    return VoiceModelRQ1::GetModelInfo(value.GetInt32()).displayName;
}

const ParameterDescriptor& ProgramPatchRQ1::GetModelTypeDescriptor()
{
    return kModelTypeDescriptor;
}

// --- the undoable model-type change ----------------------------------------------------

ProgramPatchRQ1::ModelTypeChangeAction::ModelTypeChangeAction(Object* selector, const ParameterValue& value)
    : ValueChangeAction(selector, value)
{
}

ProgramPatchRQ1* ProgramPatchRQ1::ModelTypeChangeAction::FindPatch() const
{
    // The selector is looked up by its path on each call instead of being remembered, so an action
    // whose patch is gone gets null. The patch is the selector's parent.
    const auto selector = ObjectDirectory::Resolve(GetPath());
    return selector != nullptr ? dynamic_cast<ProgramPatchRQ1*>(selector->GetParent()) : nullptr;
}

bool ProgramPatchRQ1::ModelTypeChangeAction::Perform()
{
    ProgramPatchRQ1* patch = FindPatch();
    if (patch == nullptr)
        return false;
    // Saved before the change is performed, because HandleModelTypeChanged may throw this preamp
    // away. A repeated Perform keeps the copy from the first one.
    if (mSavedPreamp.empty() && patch->GetPreamp() != nullptr)
        patch->GetPreamp()->WriteToBuffer(&mSavedPreamp);
    return ValueChangeAction::Perform();
}

bool ProgramPatchRQ1::ModelTypeChangeAction::Undo()
{
    // The type change is asynchronous. Only after waiting is a preamp of the old class back in
    // place to read the saved settings; if the wait fails, the preamp is left alone.
    if (!UndoAndWaitForAsynchronousChange())
        return false;
    if (!mSavedPreamp.empty())
        if (ProgramPatchRQ1* patch = FindPatch(); patch != nullptr && patch->GetPreamp() != nullptr)
            patch->GetPreamp()->ReadFromBuffer(mSavedPreamp);
    return true;
}

UndoableAction* ProgramPatchRQ1::ModelTypeSelector::CreateValueChangeAction(const ParameterValue& value)
{
    return new ModelTypeChangeAction(this, value);
}

// --- construction ----------------------------------------------------------------------

ProgramPatchRQ1::ProgramPatchRQ1(Program* program)
    : StorableServerObject(program, false), mPitch(this, kPitchCeilingQ16, false, "Pitch"),
      mOscillator(1, "Oscillator"),
      mVoiceAmp(&GetVoiceComponents(), "Voice Amp", kDefaultVoiceAmpLevel, false),
      mInsertEffect(this, "Panel Insert Effect"), mAmpCabinet(this, "Amp/Cabinet")
{
    ConstructorCommon();
    RegisterParameter(mModelType, "Model Type", &kModelTypeDescriptor, ParameterValue(0), Enabled);
    VoiceComponents& voice = GetVoiceComponents();
    voice.AddChildObject(&mPitch);
    voice.AddChildObject(&mOscillator);
    voice.AddChildObject(&mVoiceAmp);
    // Creates the first preamp, matching the default type 0 registered above. Doing it here puts
    // the preamp ahead of the insert effect and cabinet in the child list.
    SetPreampForModelType(0);
    AddChildObject(&mInsertEffect);
    AddChildObject(&mAmpCabinet);
    // The pan output closes the chain: it moves behind the patch's stages.
    const int output = GetIndexOfChildObject(&GetPanOutput());
    if (output >= 0)
        RemoveChildObject(output, 1, false);
    AddChildObject(&GetPanOutput());
    UpdateModelType();
}

ProgramPatchRQ1::~ProgramPatchRQ1()
{
    // Done here because this class's overrides and members still exist; in the base destructor
    // they would be gone. The release that follows does nothing if deactivation has already
    // dropped the data.
    if (GetActivationState() != Inactive)
        ProgramPatchBase::Deactivate();
    ReleaseWaveMotionData();
    // The members leave the child lists before they go.
    VoiceComponents& voice = GetVoiceComponents();
    for (Object* part : {static_cast<Object*>(&mPitch), static_cast<Object*>(&mOscillator),
                         static_cast<Object*>(&mVoiceAmp)})
        if (const int index = voice.GetIndexOfChildObject(part); index >= 0)
            voice.RemoveChildObject(index, 1, false);
    for (Object* part : {static_cast<Object*>(&mModelType), static_cast<Object*>(mPreamp.get()),
                         static_cast<Object*>(&mInsertEffect), static_cast<Object*>(&mAmpCabinet)})
        if (const int index = part != nullptr ? GetIndexOfChildObject(part) : -1; index >= 0)
            RemoveChildObject(index, 1, false);
}

void ProgramPatchRQ1::SetPreampForModelType(RQ1ModelType type)
{
    const uint8_t modelClass = VoiceModelRQ1::GetModelInfo(type).modelClass;
    // Within one class the preamp object stays, and its settings with it. Only a change between
    // tine and reed builds a new one.
    if (mPreamp != nullptr && modelClass == mPreampClass)
        return;
    mPreampClass = modelClass;
    std::unique_ptr<RQ1PreampBase> created;
    if (modelClass == VoiceModelRQ1::ModelClassReed)
        created = std::make_unique<RQ1ReedPreamp>();
    else
        created = std::make_unique<RQ1TinePreamp>();
    created->SetName("Preamp");
    const int index = mPreamp != nullptr ? GetIndexOfChildObject(mPreamp.get()) : -1;
    // Replacing at the old index keeps the preamp's place in the chain. Appending it on a later
    // change would put it behind the pan output.
    if (index >= 0)
        ReplaceChildObject(index, created.get(), false);
    else
        AddChildObject(created.get());
    // The old preamp has left both the child list and mPreamp before it is handed over. release()
    // gives up ownership, so the unique_ptr does not delete it a second time.
    std::unique_ptr<RQ1PreampBase> old = std::exchange(mPreamp, std::move(created));
    RetirableObject::Delete(old.release());
}

void ProgramPatchRQ1::UpdateModelType()
{
    const RQ1ModelType type = GetModelType();
    const State state = GetActivationState();
    // While deactivating, the patch still counts as in use and gets the new type's data. In the
    // remaining states no reference is taken: the pool only gets a hint, and ActivatePcm takes the
    // data later.
    if (state == Active || state == Deactivating)
    {
        ReleaseWaveMotionData();
        TakeWaveMotionData(type, GetProgram() != nullptr ? GetProgram()->GetLoadStatusListener() : nullptr);
    }
    else if (WaveMotionDataPool* pool = WaveMotionDataPool::GetInstance())
        pool->Suggest(type);
}

void ProgramPatchRQ1::HandleModelTypeChanged()
{
    // The order matters: the voices are told to quick-release before UpdateModelType drops the
    // reference to the data they were triggered with.
    SetPreampForModelType(GetModelType());
    QuickReleaseAllVoicesForPatch();
    UpdateModelType();
}

void ProgramPatchRQ1::HandleChildValueChanged(Object* child, ChangeType changeType)
{
    // The patch follows the new type before the base class handles the change, so whatever the
    // base notifies finds the matching preamp.
    if (child == &mModelType)
        HandleModelTypeChanged();
    StorableServerObject::HandleChildValueChanged(child, changeType);
}

// --- wave-motion data ------------------------------------------------------------------

void ProgramPatchRQ1::TakeWaveMotionData(RQ1ModelType type, PoolObject::LoadStatusListener* listener)
{
    // Overwrites the pointer without releasing it, so callers release first, as both do. Without a
    // pool the pointer stays null. The object may still be loading, which is why
    // DoAppendRequiredVoiceInfo checks its status.
    if (WaveMotionDataPool* pool = WaveMotionDataPool::GetInstance())
        mWaveMotionData =
            static_cast<WaveMotionData*>(pool->GetPoolObject(type, PoolLoader::LoadPriority2, listener));
}

void ProgramPatchRQ1::ReleaseWaveMotionData()
{
    // The member is cleared before the reference is dropped, so the patch never points at data it
    // no longer holds. A second call finds null and does nothing.
    WaveMotionData* data = mWaveMotionData;
    mWaveMotionData = nullptr;
    if (data != nullptr)
        data->ReleaseReference(false);
}

void ProgramPatchRQ1::ActivatePcm(PoolObject::LoadStatusListener* listener, bool /*wait*/)
{
    // Releasing first means that activating twice does not leave an extra reference behind.
    ReleaseWaveMotionData();
    TakeWaveMotionData(GetModelType(), listener);
}

void ProgramPatchRQ1::DeactivatePcm()
{
    ReleaseWaveMotionData();
}

void ProgramPatchRQ1::DoAppendRequiredVoiceInfo(const MidiMessage& noteMessage,
                                                std::vector<VoiceInitialState*>& states)
{
    // Until the model's data is loaded the note does not sound.
    if (mWaveMotionData == nullptr || mWaveMotionData->GetStatus() != PoolObject::StatusLoaded)
        return;
    // Adds at most one state per note. If the pool has none to give, the list stays as it was.
    if (VoiceInitialState* state = VoiceInitialStatePool::mInstance.Acquire(this, noteMessage))
        states.push_back(state);
}

// --- costs and levels ------------------------------------------------------------------

int32_t ProgramPatchRQ1::CalculateInitialKeyTrackPitchPlusPortamento(Voice* voice)
{
    return mPitch.CalculateInitialKeyTrackPitchPlusPortamento(voice);
}

int32_t ProgramPatchRQ1::GetCurrentTotalPatchLevelQ15(Voice* /*voice*/) const
{
    // The level belongs to the patch's pan output and is the same for each voice, so the voice is
    // not consulted.
    return mSubRate.panOutput.levelQ15;
}

Cost ProgramPatchRQ1::GetVoiceCostEstimate() const
{
    return ProgramPatchWithVoiceComponentsBase::GetVoiceCostEstimate() + mPitch.GetVoiceCostEstimate() +
           mVoiceAmp.GetVoiceCostEstimate();
}

Cost ProgramPatchRQ1::GetTotalFixedCost(bool projected) const
{
    return ProgramPatchWithVoiceComponentsBase::GetTotalFixedCost(projected) +
           mInsertEffect.GetTotalFixedCost(projected);
}

void ProgramPatchRQ1::HandleAdoptionByTrack(Track* track)
{
    mInsertEffect.HandleAdoptionByTrack(track);
    mAmpCabinet.HandleAdoptionByTrack(track);
}

// --- the patch's chain -----------------------------------------------------------------

RQ1PatchAudioRateParams* ProgramPatchRQ1::GetRQ1PatchBlock() const
{
    // The cast relies on the two structs having the same size and on fixed member offsets, which
    // the static_asserts in the header enforce. A member added there has to keep them true.
    return reinterpret_cast<RQ1PatchAudioRateParams*>(GetPatchAudioRateParams());
}

const RQ1PatchAudioRateStatus* ProgramPatchRQ1::GetRQ1PatchStatus() const
{
    return reinterpret_cast<const RQ1PatchAudioRateStatus*>(GetPatchAudioRateStatus());
}

void ProgramPatchRQ1::DoInitializePatchSubRate()
{
    RQ1PatchAudioRateParams* block = GetRQ1PatchBlock();
    const SoundingInstrumentTrackData* data = GetSoundingInstrumentTrackData();
    mCabinetType = 0;
    // The cabinet receives the address of mCabinetType, not its value. Later changes need only
    // write the byte, and the member must stay where it is for as long as the routing is used.
    mSubRate.ampCabinet.InitializeRouting(&mCabinetType);
    mSubRate.panOutput.channelMode = PanOutputSubRateParams::kStereo;
    if (mPreamp != nullptr)
        mPreamp->Initialize(data, &mSubRate.preamp);
    mInsertEffect.Initialize(data, &block->insertEffect);
    mAmpCabinet.Initialize(data, &mSubRate.ampCabinet, &block->ampCabinet);
    GetPanOutput().Initialize(data != nullptr ? data->GetMixerChannel() : 0, &mSubRate.panOutput,
                              &block->panOutput);
    SetPreampForModelType(GetModelType());
}

void ProgramPatchRQ1::DoProcessPatchSubRate()
{
    RQ1PatchAudioRateParams* block = GetRQ1PatchBlock();
    const SoundingInstrumentTrackData* data = GetSoundingInstrumentTrackData();
    const VoiceModelRQ1::EPModelInfo& info = VoiceModelRQ1::GetModelInfo(GetModelType());
    // Written before the cabinet is processed below, which is routed to this byte; set any later,
    // a type change would reach it one pass late.
    mCabinetType = info.cabinetType;
    block->modelClass = info.modelClass;
    if (mPreamp != nullptr)
        mPreamp->ProcessSubRate(data, &mSubRate.preamp, &block->preamp);
    // The status can be null. The stages then receive null, not an address calculated from a null
    // pointer.
    const RQ1PatchAudioRateStatus* status = GetRQ1PatchStatus();
    mInsertEffect.ProcessSubRate(data, &block->insertEffect,
                                 status != nullptr ? &status->insertEffect : nullptr);
    mAmpCabinet.ProcessSubRate(data, &mSubRate.ampCabinet, &block->ampCabinet,
                               status != nullptr ? &status->ampCabinet : nullptr);
    const Program* program = GetProgram();
    GetPanOutput().ProcessSubRate(data, &mSubRate.panOutput, &block->panOutput, true,
                                  program != nullptr && program->IsAnyPatchSoloed());
}

void ProgramPatchRQ1::DoDeactivatePatch()
{
    mInsertEffect.Deactivate();
    mAmpCabinet.Deactivate();
}

// --- voices ----------------------------------------------------------------------------

RQ1VoiceSubRateParams* ProgramPatchRQ1::VoiceState(Voice* voice)
{
    // This is the voice's raw component area seen as this model's struct. Nothing is constructed
    // here, so fields keep whatever was left in them until the pre-trigger and trigger steps write
    // them.
    return reinterpret_cast<RQ1VoiceSubRateParams*>(voice->GetSubRateBlock().components);
}

RQ1VoiceAudioRateParams* ProgramPatchRQ1::VoiceBlock(Voice* voice)
{
    // Gives null for a voice without an audio-rate block, so each caller checks before writing.
    VoiceAudioRateParams* block = voice->GetAudioRateParams();
    return block != nullptr ? reinterpret_cast<RQ1VoiceAudioRateParams*>(block->modelArea) : nullptr;
}

void ProgramPatchRQ1::DoPreTriggerInitializeSubRateParams(Voice* voice)
{
    RQ1VoiceSubRateParams* state = VoiceState(voice);
    state->pitch.pitch = 0;
    state->pitch.fastPitch = 0;
    // The oscillator reads its pitch through this pointer into the same voice's state. The pitch
    // pass therefore has to run before the oscillator pass.
    state->osc.pitchSource = &state->pitch.pitch;
    // A file-level constant, so the pointer stays valid for the life of the voice.
    state->amp.envelopeOutput = &kConstantEnvelope;
}

void ProgramPatchRQ1::DoTriggerVoice(Voice* voice)
{
    RQ1VoiceSubRateParams* state = VoiceState(voice);
    RQ1VoiceAudioRateParams* block = VoiceBlock(voice);
    mPitch.TriggerVoice(voice, &state->pitch);
    // Pitch works on the sub-rate state alone and is triggered even without a block. The
    // oscillator and amp need one, and they must come after the clearing below, which would
    // otherwise wipe what they write.
    if (block == nullptr)
        return;
    // The voice block may hold another model's last words: the DSP sees
    // none of them, not even in the bytes no component writes.
    std::memset(block, 0, sizeof(*block));
    mOscillator.TriggerVoice(voice, &state->osc, &block->osc, mWaveMotionData);
    mVoiceAmp.TriggerVoice(voice, &state->amp, &block->amp);
}

void ProgramPatchRQ1::DoTriggerLegatoVoice(Voice* voice)
{
    // Only the pitch starts anew; the oscillator and amp carry on with the sounding note.
    mPitch.TriggerLegatoVoice(voice, &VoiceState(voice)->pitch);
}

void ProgramPatchRQ1::DoProcessVoiceListSubRate(Voice* first, int count)
{
    if (count < 1)
        return;
    VoicePitchListWords pitchWords;
    // The list words are prepared once from the first voice and then reused for the whole list.
    mPitch.PrepareSubRate(first, &pitchWords);
    Voice* voice = first;
    // Stops at the count or at the end of the list, whichever comes first.
    for (int i = 0; i < count && voice != nullptr; ++i, voice = voice->GetNextVoiceInModuloList())
        mPitch.ProcessSubRate(voice, pitchWords, &VoiceState(voice)->pitch);
    // A separate pass, run once the pitches are up to date, since each oscillator reads the pitch
    // just written through pitchSource.
    voice = first;
    for (int i = 0; i < count && voice != nullptr; ++i, voice = voice->GetNextVoiceInModuloList())
        if (RQ1VoiceAudioRateParams* block = VoiceBlock(voice))
            mOscillator.ProcessSubRate(voice, &VoiceState(voice)->osc, &block->osc);
    VoiceAmpListWords ampWords;
    mVoiceAmp.PrepareSubRate(first, &ampWords);
    voice = first;
    for (int i = 0; i < count && voice != nullptr; ++i, voice = voice->GetNextVoiceInModuloList())
        if (RQ1VoiceAudioRateParams* block = VoiceBlock(voice))
            mVoiceAmp.ProcessSubRate(voice, ampWords, &VoiceState(voice)->amp, &block->amp);
}

void ProgramPatchRQ1::DoReleaseVoice(Voice* voice)
{
    // Only the oscillator is told of the release. The amp reads a constant envelope, so it has no
    // release stage to start.
    if (RQ1VoiceAudioRateParams* block = VoiceBlock(voice))
        mOscillator.Release(voice, &VoiceState(voice)->osc, &block->osc);
}

void ProgramPatchRQ1::DoQuickReleaseVoice(Voice* voice)
{
    VoiceAmpSubRateParams& amp = VoiceState(voice)->amp;
    // A floor above 0 would stop the fade while still audible, so it is pulled down to 0; a
    // negative floor is kept. The step is then recomputed for the longer distance: with level 1 <<
    // 30, moving the floor from 1 << 29 to 0 doubles it.
    amp.restrikeFloorQ30 = std::min(amp.restrikeFloorQ30, 0);
    StepFrom(amp);
}

void ProgramPatchRQ1::DoStealVoice(Voice* voice)
{
    VoiceAmpSubRateParams& amp = VoiceState(voice)->amp;
    // Unlike a quick release there is no fade: level, floor and step all go to 0. With silentTick
    // set to the current tick, IsVoiceReleaseComplete becomes true as soon as the DSP reaches that
    // tick.
    amp.restrikeFloorQ30 = 0;
    amp.restrikeLevelQ30 = 0;
    amp.restrikeStepQ30 = 0;
    amp.silentTick = AudioTick::sCurrent.load(std::memory_order_relaxed);
    if (RQ1VoiceAudioRateParams* block = VoiceBlock(voice))
    {
        // Written straight into the block, so the cut does not wait for the next amp pass. The
        // reserved field is the stop byte at voice byte 129.
        block->amp.levelQ15 = 0;
        block->amp.reserved = 1;
    }
}

void ProgramPatchRQ1::DoFreeVoice(Voice* voice)
{
    WaveMotionOsc::Free(&VoiceState(voice)->osc);
}

void ProgramPatchRQ1::DoApplyRestrikeLevelScaling(Voice* voice, int velocity)
{
    VoiceAmp::ApplyRestrikeLevelScaling(&VoiceState(voice)->amp, velocity);
}

bool ProgramPatchRQ1::IsVoiceReleaseComplete(Voice* voice) const
{
    const RQ1VoiceSubRateParams* state = VoiceState(voice);
    // There are two ways to be done. Here both players have run out and the DSP has set its status
    // byte; if the status is absent or still 0, the amp test below decides.
    if (IsPlayerFinished(state->osc.harmonic.playerA) && IsPlayerFinished(state->osc.harmonic.playerB))
    {
        const VoiceAudioRateStatus* status = voice->GetAudioRateStatus();
        if (status != nullptr && status->modelStatus[0] != 0)
            return true;
    }
    // A level of 0 is not enough by itself: the DSP must also have reached silentTick, or the
    // voice could be freed while its last sound is still being played.
    return state->amp.restrikeLevelQ30 == 0 && DspTickReached(state->amp.silentTick);
}

// --- storage ---------------------------------------------------------------------------

void ProgramPatchRQ1::Store(TavuProtocolMessage::RQ1Model& message) const
{
    StoreCommon(*message.mutable_common());
    const ParameterValue type = mModelType.GetValueForStorage();
    // A type value that is not a 32-bit integer is stored as 0.
    message.set_model_type(static_cast<TavuProtocolMessage::RQ1Model::ModelType>(
        type.GetType() == ParameterValue::TypeInt32 ? type.GetInt32() : 0));
    mPitch.Store(*message.mutable_pitch());
    mOscillator.Store(*message.mutable_osc());
    mVoiceAmp.Store(*message.mutable_voice_amp());
    // Without a preamp the sub-message is left unset.
    if (mPreamp != nullptr)
        mPreamp->Store(*message.mutable_preamp());
    mInsertEffect.Store(*message.mutable_insert_effect());
    mAmpCabinet.Store(*message.mutable_amp_cabinet());
}

// Reads back the parts that Store writes. A part added to one needs its line in the other, or its
// settings are lost on reload.
void ProgramPatchRQ1::Recall(const TavuProtocolMessage::RQ1Model& message)
{
    // Absent sub-messages read as their defaults.
    RecallCommon(message.common());
    // Waits for the change, so the preamp read below is the new type's.
    mModelType.SetValueFromStorage(ParameterValue(static_cast<int32_t>(message.model_type())), true);
    mPitch.Recall(message.pitch());
    mOscillator.Recall(message.osc());
    mVoiceAmp.Recall(message.voice_amp());
    if (mPreamp != nullptr)
        mPreamp->Recall(message.preamp());
    mInsertEffect.Recall(message.insert_effect());
    mAmpCabinet.Recall(message.amp_cabinet());
}
} // namespace Quorvane
