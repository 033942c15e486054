/*
 * Implements the combo organ's voice model and the patch that plays it. Loading builds the
 * recorded data and then puts plain pointers to it into a shared entry that the components read.
 * The patch keeps its components apart from their running state and hands that state in at each
 * step, with results going to the patch block. A note goes through the key component first,
 * because the bass takes its manual and note from the key's record and the drawbars take their
 * load from the key's counter. The pre-trigger call builds a voice's records, so it has to come
 * before the other voice calls.
 */
#include "SubRate/VoiceModels/JexBelvontaine/ProgramPatchJexBelvontaine.h"

#include "Bank/PCM/SampleBankBase.h"
#include "SubRate/Components/ComboOrganToneGenerator/ComboOrganModelData.h"
#include "SubRate/VoiceModels/JexBelvontaine/VoiceModelJexBelvontaine.h"
#include "SubRate/VoiceModels/OrganProgramPatch.h"
#include "SubRate/VoiceModels/VoiceInitialState.h"

#include <cstring>
#include <filesystem>
#include <new>

namespace Quorvane
{
// --- the model ----------------------------------------------------------------------------

struct VoiceModelJexBelvontaine::WaveDataHolder
{
    // The header only forward-declares the holder, so code that destroys the owning pointer, such
    // as the model's destructor, has to stay where this definition is visible.
    JexBelvontaineWaveData cards;
};

VoiceModelJexBelvontaine::VoiceModelJexBelvontaine() : VoiceModelBase(12) {}

// The body runs before the members are destroyed, so the shared entry is emptied while the data it
// points to still exists.
VoiceModelJexBelvontaine::~VoiceModelJexBelvontaine()
{
    // No patch of the model outlives it: its components read this data.
    ComboOrganModelData::Get(ComboOrganModel::JexBelvontaine) = ComboOrganModelData{};
}

std::size_t VoiceModelJexBelvontaine::GetProgramPatchSize() const
{
    return sizeof(ProgramPatchJexBelvontaine);
}

ProgramPatchBase* VoiceModelJexBelvontaine::CreateProgramPatch(Program* program) const
{
    return new ProgramPatchJexBelvontaine(program);
}

const ComboOrganWaveDataBase* VoiceModelJexBelvontaine::GetWaveData() const
{
    // Null after a failed load, because the whole holder is dropped then; callers cannot meet a
    // half-loaded set of cards.
    return mWaveData != nullptr ? &mWaveData->cards : nullptr;
}

// The entry receives plain pointers and no ownership. They hold until the next load or the model's
// destruction, both of which empty the entry first. A part that did not load is published as null.
void VoiceModelJexBelvontaine::PublishModelData() const
{
    ComboOrganModelData& data = ComboOrganModelData::Get(ComboOrganModel::JexBelvontaine);
    data.waveData = GetWaveData();
    data.vibratoWave = mVibratoWave.get();
    data.keyContacts = mKeyContactData.get();
}

bool VoiceModelJexBelvontaine::LoadVoiceModelData()
{
    const std::filesystem::path folder =
        std::filesystem::path(SampleBankBase::GetDataRoot()) / "ComboOrgan" / "JexBelvontaine";
    // The components must never see data that is being replaced.
    ComboOrganModelData::Get(ComboOrganModel::JexBelvontaine) = ComboOrganModelData{};

    // Resetting before allocating frees the old cards first, so two sets are not in memory
    // together during a reload. The other two parts follow the same pattern.
    mWaveData.reset();
    mWaveData = std::make_unique<WaveDataHolder>();
    if (!mWaveData->cards.Load((folder / "ToneGenerator").string()))
        mWaveData.reset();

    mVibratoWave.reset();
    mVibratoWave = std::make_unique<ComboOrganSample<short>>(1);
    if (!mVibratoWave->Load((folder / "Vibrato" / "Vibrato1.wav").string()))
        mVibratoWave.reset();

    mKeyContactData.reset();
    mKeyContactData = std::make_unique<ComboOrganKeyContactData>();
    if (!mKeyContactData->Load((folder / "KeyContacts").string()))
        mKeyContactData.reset();

    // Publishing waits until all three parts are settled, so the components see either an empty
    // entry or the final result.
    PublishModelData();
    return mWaveData != nullptr;
}

// --- the patch ----------------------------------------------------------------------------

ProgramPatchJexBelvontaine::ProgramPatchJexBelvontaine(Program* program)
    : StorableServerObject(program, false), mManual("Manual"), mVibrato("Vibrato"),
      mToneGenerator("Tone Generator"), mKey("Key"), mDrawbars("Drawbars"), mBass("Bass"),
      mBackgroundNoise("Background Noise"), mExpression("Expression")
{
    ConstructorCommon();
    // The key sits under the voice components and the other seven directly under the patch, which
    // is why the destructor has to clear two child lists.
    GetVoiceComponents().AddChildObject(&mKey);
    AddChildObject(&mManual);
    AddChildObject(&mVibrato);
    AddChildObject(&mToneGenerator);
    AddChildObject(&mDrawbars);
    AddChildObject(&mBass);
    AddChildObject(&mBackgroundNoise);
    AddChildObject(&mExpression);
    // Key events may come before the first processing step.
    ConnectStates();
}

// The children are members, and members are destroyed before the base classes. They leave the
// child lists here, or the bases would be torn down with pointers to dead objects.
ProgramPatchJexBelvontaine::~ProgramPatchJexBelvontaine()
{
    // The qualified call bypasses virtual dispatch. It comes first, so the patch is deactivated
    // while its components are still attached and alive.
    if (GetActivationState() != Inactive)
        ProgramPatchBase::Deactivate();
    VoiceComponents& voice = GetVoiceComponents();
    // Counting down keeps the index valid: a removal shifts only the entries after it, and those
    // were already visited.
    for (int i = voice.GetNumChildObjects() - 1; i >= 0; --i)
    {
        if (voice.GetMutableChildObject(i) == &mKey)
            voice.RemoveChildObject(i, 1, false);
    }
    RemoveChildObject(0, GetNumChildObjects(), false);
}

VoiceModelBase* ProgramPatchJexBelvontaine::GetVoiceModel() const
{
    return VoiceModelJexBelvontaine::GetInstance();
}

int32_t ProgramPatchJexBelvontaine::GetCurrentTotalPatchLevelQ15(Voice* /*voice*/) const
{
    // The voice is ignored, since the level belongs to the patch as a whole. The cast reads the
    // low 16 bits as unsigned, so the bit pattern 0x8000 gives 32768 and not a negative level.
    return static_cast<uint16_t>(mPanState.levelQ15);
}

JexBelvontainePatchAudioRateParams* ProgramPatchJexBelvontaine::GetJexBelvontaineBlock() const
{
    // The patch area is raw storage viewed as the organ's struct. Callers fetch the pointer again
    // on each call instead of keeping it, because the current block can change.
    return std::launder(
        reinterpret_cast<JexBelvontainePatchAudioRateParams*>(GetPatchAudioRateParams()->patchArea));
}

JexBelvontaineKeyAudioRateParams* ProgramPatchJexBelvontaine::VoiceSlice(Voice* voice)
{
    return std::launder(
        reinterpret_cast<JexBelvontaineKeyAudioRateParams*>(voice->GetAudioRateParams()->modelArea));
}

JexBelvontaineVoiceSubRateRecords* ProgramPatchJexBelvontaine::VoiceRecords(Voice* voice)
{
    // Valid once DoPreTriggerInitializeSubRateParams has constructed the records in this storage.
    return std::launder(
        reinterpret_cast<JexBelvontaineVoiceSubRateRecords*>(voice->GetSubRateBlock().components));
}

// Links states that depend on each other: the tone generator reads the vibrato's depth, and the
// drawbars read how many tones load each busbar. Both are pointers, so a change is seen without
// copying.
void ProgramPatchJexBelvontaine::ConnectStates()
{
    mToneGeneratorState.vibratoDepth = &mVibratoState.depth;
    mDrawbarsState.busbarToneCounter = &mKeyState.busbarToneCounter;
}

void ProgramPatchJexBelvontaine::DoInitializePatchSubRate()
{
    // The organ's output is one mono pair.
    mPanState.channelMode = 0;
    ConnectStates();
    const ModulationSourceData* data = GetSoundingSource();
    JexBelvontainePatchAudioRateParams* block = GetJexBelvontaineBlock();
    mManual.Initialize(data, &mManualState);
    mVibrato.Initialize(data, &mVibratoState, &block->vibrato);
    mToneGenerator.Initialize(data, &mToneGeneratorState, &block->toneGenerator);
    // The key takes neither the modulation source nor the block, as it has no part in the patch
    // block. Its state is set up before the drawbars, whose state points into it.
    mKey.InitializePatch(&mKeyState);
    mDrawbars.Initialize(data, &mDrawbarsState, &block->drawbars);
    mBass.Initialize(data, &mBassState, &block->bass);
    mExpression.Initialize(data, &mExpressionState, &block->expression);
    GetPanOutput().Initialize(GetSoundingMixerChannel(0), &mPanState, &block->panOutput);
}

void ProgramPatchJexBelvontaine::DoProcessPatchSubRate()
{
    const ModulationSourceData* data = GetSoundingSource();
    JexBelvontainePatchAudioRateParams* block = GetJexBelvontaineBlock();
    mManual.ProcessSubRate(data, &mManualState);
    // The vibrato runs before the tone generator, which reads its depth through a pointer;
    // swapped, the tone generator would work with the depth of the previous step.
    mVibrato.ProcessSubRate(data, &mVibratoState, &block->vibrato);
    mToneGenerator.ProcessSubRate(data, &mToneGeneratorState, &block->toneGenerator);
    mDrawbars.ProcessSubRate(data, &mDrawbarsState, &block->drawbars);
    mBass.ProcessSubRate(data, &mBassState, &block->bass);
    mBackgroundNoise.ProcessSubRate(data, &mBackgroundNoiseState, &block->backgroundNoise);
    mExpression.ProcessSubRate(data, &mExpressionState, &block->expression);
    GetPanOutput().ProcessSubRate(data, &mPanState, &block->panOutput, true, IsAnyProgramPatchSoloed());
}

void ProgramPatchJexBelvontaine::DoPreTriggerInitializeSubRateParams(Voice* voice)
{
    // Placement new starts the records' lifetime in the voice's storage and clears whatever an
    // earlier voice left there.
    JexBelvontaineVoiceSubRateRecords* records =
        new (voice->GetSubRateBlock().components) JexBelvontaineVoiceSubRateRecords{};
    // Gives the bass record defined contents until DoTriggerVoice replaces them with the key's
    // real manual and note.
    records->bass = JexBelvontaineBassVoiceSubRateParams{JexBelvontaineManualUpper, 60, 0};
}

void ProgramPatchJexBelvontaine::DoTriggerVoice(Voice* voice)
{
    JexBelvontaineVoiceSubRateRecords* records = VoiceRecords(voice);
    const ModulationSourceData* data = GetSoundingSource();
    JexBelvontainePatchAudioRateParams* block = GetJexBelvontaineBlock();
    const JexBelvontaineManualSubRateOutputs outputs = mManual.GetSubRateOutputs(data, &mManualState);
    // Has to come first: it fills in the manual and note read below for the bass, and it adds the
    // key's tones to the counter that the drawbars read next.
    mKey.TriggerVoice(voice, &records->key, VoiceSlice(voice), &mKeyState, outputs);
    // An extra drawbar pass, so the new load reaches the levels now instead of up to 12 ticks
    // later. With a drawbar at 4, going from one key to eight lowers its level from 14456 to 7927.
    mDrawbars.ProcessSubRate(data, &mDrawbarsState, &block->drawbars);
    records->bass = JexBelvontaineBassVoiceSubRateParams{records->key.manualIndex, records->key.note, 0};
    mBass.TriggerVoice(&records->bass, &block->bass);
    voice->TouchAudioRateParamsTimeStamp();
}

void ProgramPatchJexBelvontaine::DoReleaseVoice(Voice* voice)
{
    JexBelvontaineVoiceSubRateRecords* records = VoiceRecords(voice);
    // The key's patch state is not passed, so the tone counts stay as they are: a released voice
    // goes on loading the drawbars until it is freed.
    mKey.ReleaseVoice(voice, &records->key, VoiceSlice(voice));
    mBass.ReleaseVoice(&records->bass, &GetJexBelvontaineBlock()->bass);
    voice->TouchAudioRateParamsTimeStamp();
}

void ProgramPatchJexBelvontaine::DoQuickReleaseVoice(Voice* voice)
{
    JexBelvontaineVoiceSubRateRecords* records = VoiceRecords(voice);
    // Unlike an ordinary release, this one gets the key's patch state. The drawbars are not run
    // here, so a changed count reaches the levels at the next step, trigger or free.
    mKey.QuickReleaseVoice(&records->key, VoiceSlice(voice), &mKeyState);
    mBass.ReleaseVoice(&records->bass, &GetJexBelvontaineBlock()->bass);
    voice->TouchAudioRateParamsTimeStamp();
}

void ProgramPatchJexBelvontaine::DoStealVoice(Voice* voice)
{
    JexBelvontaineVoiceSubRateRecords* records = VoiceRecords(voice);
    mKey.StealVoice(&records->key, VoiceSlice(voice), &mKeyState);
    mBass.ReleaseVoice(&records->bass, &GetJexBelvontaineBlock()->bass);
    voice->TouchAudioRateParamsTimeStamp();
}

void ProgramPatchJexBelvontaine::DoFreeVoice(Voice* voice)
{
    JexBelvontaineVoiceSubRateRecords* records = VoiceRecords(voice);
    mKey.FreeVoice(voice, &records->key, VoiceSlice(voice), &mKeyState);
    // With the voice's tones out of the counter, the levels are worked out again at once. The bass
    // needs no call, as the note left it on release.
    mDrawbars.ProcessSubRate(GetSoundingSource(), &mDrawbarsState, &GetJexBelvontaineBlock()->drawbars);
}

bool ProgramPatchJexBelvontaine::IsVoiceReleaseComplete(Voice* voice) const
{
    return OrganProgramPatchSupport::IsVoiceReleaseComplete(voice);
}

void ProgramPatchJexBelvontaine::DoAppendRequiredVoiceInfo(const MidiMessage& noteMessage,
                                                           std::vector<VoiceInitialState*>& states)
{
    OrganProgramPatchSupport::AppendOneVoiceInitialState(this, noteMessage, states);
}

void ProgramPatchJexBelvontaine::Store(TavuProtocolMessage::JexBelvontaineModel& message) const
{
    // Each mutable accessor creates its sub-message, so a stored patch contains all of them even
    // where a component holds nothing but defaults.
    StoreCommon(*message.mutable_common());
    mManual.Store(*message.mutable_manual());
    mVibrato.Store(*message.mutable_vibrato());
    mToneGenerator.Store(*message.mutable_tone_generator());
    mDrawbars.Store(*message.mutable_drawbars());
    mKey.Store(*message.mutable_key());
    mBass.Store(*message.mutable_bass());
    mBackgroundNoise.Store(*message.mutable_background_noise());
    mExpression.Store(*message.mutable_expression());
}

void ProgramPatchJexBelvontaine::Recall(const TavuProtocolMessage::JexBelvontaineModel& message)
{
    // The check comes before any component is changed, and it is told whether the patch is
    // sounding.
    OrganProgramPatchSupport::CheckRecall("Jex Belvontaine Organ", IsSounding());
    // Absent sub-messages read as their default instances, so each component
    // applies its own defaults.
    RecallCommon(message.common());
    mManual.Recall(message.manual());
    mVibrato.Recall(message.vibrato());
    mToneGenerator.Recall(message.tone_generator());
    mDrawbars.Recall(message.drawbars());
    mKey.Recall(message.key());
    mBass.Recall(message.bass());
    mBackgroundNoise.Recall(message.background_noise());
    mExpression.Recall(message.expression());
}
} // namespace Quorvane
