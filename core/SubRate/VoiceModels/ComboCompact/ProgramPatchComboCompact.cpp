/*
 * Loads the sample data of an organ voice model and runs the program patch that plays it. The
 * model owns the data and publishes plain pointers to it in a shared record for the components.
 * The patch steps its components in a fixed order, each writing its part of the patch block, while
 * voice events go to the key component, which keeps the shared key state. The tone mixer and the
 * bass read that key state, and the tone generator the vibrato depth, through pointers set by
 * ConnectStates, which must therefore run before any of them is processed.
 */
#include "SubRate/VoiceModels/ComboCompact/ProgramPatchComboCompact.h"

#include "Bank/PCM/ComboOrganKeyContactData.h"
#include "Bank/PCM/ComboOrganWaveData.h"
#include "Bank/PCM/SampleBankBase.h"
#include "SubRate/Components/ComboOrganToneGenerator/ComboOrganModelData.h"
#include "SubRate/VoiceModels/ComboCompact/VoiceModelComboCompact.h"
#include "SubRate/VoiceModels/OrganProgramPatch.h"
#include "SubRate/VoiceModels/VoiceInitialState.h"

#include <filesystem>
#include <new>

namespace Quorvane
{
namespace ProgramPatchComboCompactImpl
{
// Where the voice framework has no block for a voice, its key still has one.
ComboCompactKeyAudioRateParams gSpareKeyBlock;

} // namespace ProgramPatchComboCompactImpl

VoiceModelComboCompact::VoiceModelComboCompact() : VoiceModelBase(12) {}

VoiceModelComboCompact::~VoiceModelComboCompact()
{
    VoiceModelComboCompact* self = this;
    // Clears the singleton only if it still points to this object, so another registered instance
    // stays. The call overwrites its first argument on a mismatch, hence the local copy of this.
    _singletonInstance.compare_exchange_strong(self, nullptr);
    // The published pointers go first; in the other order they would point to freed data for a
    // moment.
    ComboOrganModelData::Get(ComboOrganModel::ComboCompact) = ComboOrganModelData{};
    mKeyContactData.reset();
    mVibratoWave.reset();
    mWaveData.reset();
}

std::size_t VoiceModelComboCompact::GetProgramPatchSize() const
{
    return sizeof(ProgramPatchComboCompact);
}

ProgramPatchBase* VoiceModelComboCompact::CreateProgramPatch(Program* program) const
{
    // Server objects live in the system heap; a throwing constructor gives
    // the memory back through the class's own delete.
    return new ProgramPatchComboCompact(program);
}

// Ownership stays with the model. A part that failed to load is published as null, so readers have
// to expect null for each pointer.
void VoiceModelComboCompact::PublishModelData() const
{
    ComboOrganModelData& data = ComboOrganModelData::Get(ComboOrganModel::ComboCompact);
    data.waveData = mWaveData.get();
    data.vibratoWave = mVibratoWave.get();
    data.keyContacts = mKeyContactData.get();
}

bool VoiceModelComboCompact::LoadVoiceModelData()
{
    const std::filesystem::path folder =
        std::filesystem::path(SampleBankBase::GetDataRoot()) / "ComboOrgan" / "ComboCompact";
    // The components must not see data that is about to go.
    ComboOrganModelData::Get(ComboOrganModel::ComboCompact) = ComboOrganModelData{};

    mWaveData = std::make_unique<WaveData>();
    // A failed load leaves null instead of a partly filled object, so PublishModelData cannot hand
    // out incomplete data.
    if (!mWaveData->Load((folder / "ToneGenerator").string()))
        mWaveData.reset();

    mVibratoWave = std::make_unique<ComboOrganSample<short>>(1);
    if (!mVibratoWave->Load((folder / "Vibrato" / "Vibrato1.wav").string()))
        mVibratoWave.reset();

    mKeyContactData = std::make_unique<ComboOrganKeyContactData>();
    if (!mKeyContactData->Load((folder / "KeyContacts").string()))
        mKeyContactData.reset();

    PublishModelData();
    // Only the tone generator's waves decide the result. Without the vibrato wave or the key
    // contacts the load still counts as successful.
    return mWaveData != nullptr;
}

ProgramPatchComboCompact::ProgramPatchComboCompact(Program* program)
    : StorableServerObject(program, false), mVibrato("Vibrato"), mToneGenerator("Tone Generator"),
      mKey("Key"), mToneMixer("Tone Mixer"), mBass("Bass"), mBackgroundNoise("Background Noise"),
      mPreamp("Preamp")
{
    ConstructorCommon();
    // The key works per voice, so it belongs under the voice components and not in the patch's own
    // child list.
    GetVoiceComponents().AddChildObject(&mKey);
    // The base's pan output goes behind the organ's components.
    const int output = GetIndexOfChildObject(&GetPanOutput());
    if (output >= 0)
        RemoveChildObject(output, 1, false);
    AddChildObject(&mVibrato);
    AddChildObject(&mToneGenerator);
    AddChildObject(&mToneMixer);
    AddChildObject(&mBass);
    AddChildObject(&mBackgroundNoise);
    AddChildObject(&mPreamp);
    AddChildObject(&GetPanOutput());
    // Key events may come before the first processing step.
    ConnectStates();
}

ProgramPatchComboCompact::~ProgramPatchComboCompact()
{
    // Deactivation has to come while the components are still registered and alive.
    if (GetActivationState() != Inactive)
        ProgramPatchBase::Deactivate();
    VoiceComponents& voice = GetVoiceComponents();
    const int key = voice.GetIndexOfChildObject(&mKey);
    if (key >= 0)
        voice.RemoveChildObject(key, 1, false);
    // These are members of this object or its base, not heap objects of the list, so they are
    // taken out before their own destructors run. The order is the reverse of the constructor's,
    // and a child that is not in the list is skipped.
    for (Object* child : {static_cast<Object*>(&GetPanOutput()), static_cast<Object*>(&mPreamp),
                          static_cast<Object*>(&mBackgroundNoise), static_cast<Object*>(&mBass),
                          static_cast<Object*>(&mToneMixer), static_cast<Object*>(&mToneGenerator),
                          static_cast<Object*>(&mVibrato)})
    {
        const int index = GetIndexOfChildObject(child);
        if (index >= 0)
            RemoveChildObject(index, 1, false);
    }
}

VoiceModelBase* ProgramPatchComboCompact::GetVoiceModel() const
{
    return VoiceModelComboCompact::GetInstance();
}

int32_t ProgramPatchComboCompact::GetCurrentTotalPatchLevelQ15(Voice* /*voice*/) const
{
    // The pan state holds one level for the whole patch, so the answer is the same for each voice.
    return mPanState.levelQ15;
}

ComboCompactPatchAudioRateParams* ProgramPatchComboCompact::GetOrganBlock() const
{
    // The block is a raw byte area seen as the organ's struct; the size checks in the header make
    // sure that the struct fits.
    return std::launder(
        reinterpret_cast<ComboCompactPatchAudioRateParams*>(GetPatchAudioRateParams()->patchArea));
}

ComboCompactKeyAudioRateParams* ProgramPatchComboCompact::VoiceKeyBlock(Voice* voice)
{
    // Never returns null. Voices without a block all share the one spare, so nothing written there
    // may be relied on later.
    VoiceAudioRateParams* block = voice->GetAudioRateParams();
    return block != nullptr
               ? std::launder(reinterpret_cast<ComboCompactKeyAudioRateParams*>(block->modelArea))
               : &ProgramPatchComboCompactImpl::gSpareKeyBlock;
}

ComboCompactVoiceSubRateRecords* ProgramPatchComboCompact::VoiceRecords(Voice* voice)
{
    return std::launder(
        reinterpret_cast<ComboCompactVoiceSubRateRecords*>(voice->GetSubRateBlock().components));
}

// Links the component states by address, so a new vibrato depth or key count is seen without
// copying. The pointers lead into this same object, which therefore must not be moved or copied.
// The bass gets the address of a single counter, while the mixer gets the start of the whole
// array.
void ProgramPatchComboCompact::ConnectStates()
{
    mPanState.channelMode = 0;
    mToneGeneratorState.vibratoDepth = &mVibratoState.depth;
    mToneMixerState.heldKeys = mKeyState.heldKeys;
    mBassState.heldBassKeys = &mKeyState.heldKeys[ComboCompactKeyPatchSubRateParams::kBassCounter];
}

void ProgramPatchComboCompact::DoInitializePatchSubRate()
{
    ConnectStates();
    const ModulationSourceData* data = GetSoundingSource();
    ComboCompactPatchAudioRateParams* block = GetOrganBlock();
    mVibrato.Initialize(data, &mVibratoState, &block->vibrato);
    mToneGenerator.Initialize(data, &mToneGeneratorState, &block->toneGenerator);
    mKey.InitializePatch(&mKeyState);
    mToneMixer.Initialize(data, &mToneMixerState, &block->toneMixer);
    // Starting values for the bass part, written directly: volume 0 keeps it silent until the
    // first processing step fills the block.
    block->bass.compression = 0;
    block->bass.filterSelect = 1;
    block->bass.volume = 0;
    mPreamp.Initialize(data, &mPreampState, &block->preamp);
    GetPanOutput().Initialize(GetSoundingMixerChannel(0), &mPanState, &block->panOutput);
}

void ProgramPatchComboCompact::DoProcessPatchSubRate()
{
    const ModulationSourceData* data = GetSoundingSource();
    ComboCompactPatchAudioRateParams* block = GetOrganBlock();
    // Vibrato comes first because the tone generator reads its depth through the pointer; swapped,
    // the generator would work with the depth of the step before. The key has no step here, as its
    // state changes with voice events.
    mVibrato.ProcessSubRate(data, &mVibratoState, &block->vibrato);
    mToneGenerator.ProcessSubRate(data, &mToneGeneratorState, &block->toneGenerator);
    mToneMixer.ProcessSubRate(data, &mToneMixerState, &block->toneMixer);
    mBass.ProcessSubRate(data, &mBassState, &block->bass);
    mBackgroundNoise.ProcessSubRate(data, &mBackgroundNoiseState, &block->backgroundNoise);
    mPreamp.ProcessSubRate(data, &mPreampState, &block->preamp);
    GetPanOutput().ProcessSubRate(data, &mPanState, &block->panOutput, true, IsAnyProgramPatchSoloed());
}

// Runs the mixer alone, outside the regular step, so that its block matches the held keys at once
// and not only at the next step.
void ProgramPatchComboCompact::RewriteToneMixer()
{
    mToneMixer.ProcessSubRate(GetSoundingSource(), &mToneMixerState, &GetOrganBlock()->toneMixer);
}

void ProgramPatchComboCompact::DoTriggerVoice(Voice* voice)
{
    // The key must count the new voice before the mixer is rewritten, or the mixer would still see
    // the old counts. The time stamp is touched last, when the voice's block is complete.
    mKey.TriggerVoice(voice, &VoiceRecords(voice)->key, VoiceKeyBlock(voice), &mKeyState);
    RewriteToneMixer();
    voice->TouchAudioRateParamsTimeStamp();
}

void ProgramPatchComboCompact::DoReleaseVoice(Voice* voice)
{
    // The mixer is not rewritten on release; its block stays as it is until the next patch step,
    // trigger or free.
    mKey.ReleaseVoice(voice, &VoiceRecords(voice)->key, VoiceKeyBlock(voice), &mKeyState);
    voice->TouchAudioRateParamsTimeStamp();
}

void ProgramPatchComboCompact::DoQuickReleaseVoice(Voice* voice)
{
    mKey.QuickReleaseVoice(&VoiceRecords(voice)->key, VoiceKeyBlock(voice), &mKeyState);
    voice->TouchAudioRateParamsTimeStamp();
}

void ProgramPatchComboCompact::DoStealVoice(Voice* voice)
{
    mKey.StealVoice(&VoiceRecords(voice)->key, VoiceKeyBlock(voice), &mKeyState);
    voice->TouchAudioRateParamsTimeStamp();
}

void ProgramPatchComboCompact::DoFreeVoice(Voice* voice)
{
    mKey.FreeVoice(voice, &VoiceRecords(voice)->key, VoiceKeyBlock(voice), &mKeyState);
    RewriteToneMixer();
}

bool ProgramPatchComboCompact::IsVoiceReleaseComplete(Voice* voice) const
{
    return OrganProgramPatchSupport::IsVoiceReleaseComplete(voice);
}

void ProgramPatchComboCompact::DoAppendRequiredVoiceInfo(const MidiMessage& noteMessage,
                                                         std::vector<VoiceInitialState*>& states)
{
    OrganProgramPatchSupport::AppendOneVoiceInitialState(this, noteMessage, states);
}

void ProgramPatchComboCompact::Store(TavuProtocolMessage::ComboCompactModel& message) const
{
    // Store and Recall must cover the same components, each with its own message field. A
    // component added to one of them only would lose its settings on a save and reload.
    StoreCommon(*message.mutable_common());
    mVibrato.Store(*message.mutable_vibrato());
    mToneGenerator.Store(*message.mutable_tone_generator());
    mKey.Store(*message.mutable_key());
    mToneMixer.Store(*message.mutable_tone_mixer());
    mBass.Store(*message.mutable_bass());
    mBackgroundNoise.Store(*message.mutable_background_noise());
    mPreamp.Store(*message.mutable_preamp());
}

void ProgramPatchComboCompact::Recall(const TavuProtocolMessage::ComboCompactModel& message)
{
    // Comes before anything is changed, and is told whether the patch is sounding, because recall
    // replaces data that a running sub-rate step may be reading.
    OrganProgramPatchSupport::CheckRecall("ZR-1 Combo Organ", IsSounding());
    RecallCommon(message.common());
    mVibrato.Recall(message.vibrato());
    mToneGenerator.Recall(message.tone_generator());
    mKey.Recall(message.key());
    mToneMixer.Recall(message.tone_mixer());
    mBass.Recall(message.bass());
    mBackgroundNoise.Recall(message.background_noise());
    mPreamp.Recall(message.preamp());
}
} // namespace Quorvane
