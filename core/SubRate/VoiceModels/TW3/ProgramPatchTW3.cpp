/*
 * Builds the tonewheel organ patch from component objects and drives them through initialisation,
 * processing steps, voice trigger, release and steal, and storage. The components exchange data
 * through state structs kept in the patch, joined by raw pointers in ConnectStates, and write
 * their results into one patch block. A voice must pass through
 * DoPreTriggerInitializeSubRateParams before DoTriggerVoice, since the first creates the records
 * that the second uses. The call order inside a step matters, because some components read state
 * that belongs to others.
 */
#include "SubRate/VoiceModels/TW3/ProgramPatchTW3.h"

#include "SubRate/VoiceModels/OrganProgramPatch.h"
#include "SubRate/VoiceModels/TW3/VoiceModelTW3.h"
#include "SubRate/VoiceModels/VoiceInitialState.h"

#include <cstring>
#include <new>

namespace Quorvane
{
VoiceModelTW3::~VoiceModelTW3() = default;

std::size_t VoiceModelTW3::GetProgramPatchSize() const
{
    return sizeof(ProgramPatchTW3);
}

ProgramPatchBase* VoiceModelTW3::CreateProgramPatch(Program* program) const
{
    // Server objects live in the system heap; a throwing constructor gives
    // the memory back through the class's own delete.
    return new ProgramPatchTW3(program);
}

ProgramPatchTW3::ProgramPatchTW3(Program* program)
    : StorableServerObject(program, false),
      mVibratoChorus("Vibrato/Chorus", TW3VibratoChorus::ManualEnableOwnSwitches)
{
    ConstructorCommon();
    // The children are members of the patch and go in by address. The destructor takes them out of
    // the tree again before the members are destroyed.
    AddChildObject(&mManual);
    AddChildObject(&mTonewheels);
    AddChildObject(&mPercussion);
    AddChildObject(&mOsc);
    AddChildObject(&mKeyClick);
    AddChildObject(&mVibratoChorus);
    AddChildObject(&mAmp);
    AddChildObject(&mRotary);
    // Key events may come before the first processing step.
    ConnectStates();
}

ProgramPatchTW3::~ProgramPatchTW3()
{
    // Deactivation has to happen here, while the component members still exist. The qualified call
    // fixes which version runs.
    if (GetActivationState() != Inactive)
        ProgramPatchBase::Deactivate();
    mRotary.DeactivateMeters();
    RemoveChildObject(0, GetNumChildObjects(), false);
}

VoiceModelBase* ProgramPatchTW3::GetVoiceModel() const
{
    return VoiceModelTW3::GetInstance();
}

// The level is that of the patch's one pan output, so the voice makes no difference.
int32_t ProgramPatchTW3::GetCurrentTotalPatchLevelQ15(Voice* /*voice*/) const
{
    return mPanState.levelQ15;
}

// Views the raw patch area as the organ's block. The address is asked for on each call and not
// kept in the patch.
TW3PatchAudioRateParams* ProgramPatchTW3::GetTW3Block() const
{
    return std::launder(reinterpret_cast<TW3PatchAudioRateParams*>(GetPatchAudioRateParams()->patchArea));
}

TW3OscVoiceAudioRateParams* ProgramPatchTW3::VoiceSlice(Voice* voice)
{
    return std::launder(
        reinterpret_cast<TW3OscVoiceAudioRateParams*>(voice->GetAudioRateParams()->modelArea));
}

// The records exist from the placement new in DoPreTriggerInitializeSubRateParams onwards. Before
// that, the memory holds no such object for this voice.
TW3VoiceSubRateRecords* ProgramPatchTW3::VoiceRecords(Voice* voice)
{
    return std::launder(reinterpret_cast<TW3VoiceSubRateRecords*>(voice->GetSubRateBlock().components));
}

// Joins the component states by pointer, so that shared values need no copying. The targets are
// members of this patch, so the links hold as long as the patch stays at its address.
void ProgramPatchTW3::ConnectStates()
{
    mPercussionState.heldKeyCounts = nullptr;
    mOscState.InitializeRouting();
    // Tonewheels and percussion both take their key counts from the manual's state, which makes
    // the manual the place where keys are counted.
    mTonewheelsState.heldKeyCounts = mManualState.heldKeyCounts;
    mPercussionState.heldKeyCounts = mManualState.heldKeyCounts;
    // The oscillator state gets addresses and not values, so it sees percussion's manual index,
    // enable and harmonic as they stand at the moment it reads them.
    mOscState = TW3OscPatchSubRateParams{&mPercussionState.manualIndex, &mPercussionState.enable,
                                         &mPercussionState.harmonic};
    mKeyClickState.percussionManualIndex = &mPercussionState.manualIndex;
    mPanState.channelMode = PanOutputSubRateParams::kStereo;
}

void ProgramPatchTW3::DoInitializePatchSubRate()
{
    // The links have to stand before the components are initialised with these states.
    ConnectStates();
    const ModulationSourceData* data = GetSoundingSource();
    TW3PatchAudioRateParams* block = GetTW3Block();
    mManual.InitializePatchSubRate(data, &mManualState, &block->manual);
    mTonewheels.Initialize(data, &mTonewheelsState, &block->tonewheels);
    mPercussion.InitializePatchSubRate(data, &mPercussionState, &block->percussion);
    mOsc.InitializePatchSubRate(data, &mOscState, &block->osc);
    mKeyClick.InitializePatchSubRate(data, &mKeyClickState, &block->keyClick);
    mVibratoChorus.Initialize(data, &mVibratoChorusState, &block->vibratoChorus);
    mAmp.Initialize(data, &mAmpState, &block->amp);
    mRotary.Initialize(data, &mRotaryState, &block->rotary);
    GetPanOutput().Initialize(GetSoundingMixerChannel(0), &mPanState, &block->panOutput);
    // Cleared along with the pan state, so the first processing step carries over nothing from an
    // earlier initialisation.
    mPanKept = PanOutputKeptWords{};
    block->padding266[0] = 0;
    block->padding266[1] = 0;
}

void ProgramPatchTW3::DoProcessPatchSubRate()
{
    const ModulationSourceData* data = GetSoundingSource();
    TW3PatchAudioRateParams* block = GetTW3Block();
    // The manual goes first, and percussion goes before the oscillator and the key click, whose
    // states point into percussion's. Run earlier, those two would see what percussion left there
    // in the previous step.
    mManual.UpdatePatchSubRateParams(data, &mManualState);
    mTonewheels.ProcessSubRate(data, &mTonewheelsState, &block->tonewheels);
    mPercussion.ProcessPatchSubRate(data, &mPercussionState, &block->percussion);
    mOsc.ProcessPatchSubRate(data, &mOscState, &block->osc);
    mKeyClick.ProcessPatchSubRate(data, &mKeyClickState, &block->keyClick);
    // The enables are worked out first and handed to the call below, so both calls act on the same
    // step's result.
    const TW3VibratoChorus::ManualEnableState enables =
        mVibratoChorus.ProcessManualEnableParams(data, &mVibratoChorusState);
    mVibratoChorus.ProcessSubRate(data, &mVibratoChorusState, &block->vibratoChorus, enables);
    mAmp.ProcessSubRate(data, &mAmpState, &block->amp);

    // The rotary's part lies at a byte offset inside a larger status struct, and memcpy reads it
    // without relying on alignment or aliasing. With no patch status the pointer stays null, and
    // the rotary is called all the same. The copy lives until the function returns, so the pointer
    // to it must not be kept.
    TW3RotaryAudioRateStatus status;
    const TW3RotaryAudioRateStatus* rotaryStatus = nullptr;
    if (const PatchAudioRateStatus* patchStatus = GetPatchAudioRateStatus())
    {
        std::memcpy(&status, reinterpret_cast<const unsigned char*>(patchStatus) + kTW3RotaryStatusOffset,
                    sizeof status);
        rotaryStatus = &status;
    }
    mRotary.ProcessSubRate(data, &mRotaryState, &block->rotary, rotaryStatus);

    GetPanOutput().ProcessSubRate(data, &mPanState, &block->panOutput, true, IsAnyProgramPatchSoloed(),
                                  mPanKept);
}

void ProgramPatchTW3::DoPreTriggerInitializeSubRateParams(Voice* voice)
{
    // The empty braces give the records defined starting values. Oscillator and key click are then
    // pointed at the manual index and key number in the manual's record of the same block, so the
    // records must not be copied elsewhere: the copied pointers would still lead to the old place.
    auto* records = new (voice->GetSubRateBlock().components) TW3VoiceSubRateRecords{};
    records->osc = TW3OscVoiceSubRateParams{&records->manual.manualIndex, &records->manual.keyNumber};
    records->keyClick =
        TW3KeyClickVoiceSubRateParams{&records->manual.manualIndex, &records->manual.keyNumber};
}

void ProgramPatchTW3::DoTriggerVoice(Voice* voice)
{
    TW3VoiceSubRateRecords* records = VoiceRecords(voice);
    TW3PatchAudioRateParams* block = GetTW3Block();
    // The manual's record is set up first because the oscillator's record reaches the manual index
    // and key number through pointers into it.
    mManual.InitializeVoice(voice, &records->manual, &mManualState);
    mOsc.InitializeVoice(voice, &records->osc, VoiceSlice(voice));
    mManual.TriggerVoice(&records->manual, &mManualState, &block->manual);
    // The gate comes after the manual's trigger because percussion works from the manual's key
    // counts. The other way round, it would be worked out without this key.
    mPercussion.UpdateGate(&mPercussionState, &block->percussion);
    mKeyClick.TriggerVoice(voice, &records->keyClick, &block->keyClick);
    // Touched last, once the calls above are done with the voice's slice.
    voice->TouchAudioRateParamsTimeStamp();
}

void ProgramPatchTW3::DoReleaseVoice(Voice* voice)
{
    TW3VoiceSubRateRecords* records = VoiceRecords(voice);
    TW3PatchAudioRateParams* block = GetTW3Block();
    // As on a trigger, the manual goes before the gate, so that the gate is worked out from counts
    // that already reflect the released key.
    mManual.ReleaseVoice(&records->manual, &mManualState, &block->manual);
    mPercussion.UpdateGate(&mPercussionState, &block->percussion);
    mOsc.ReleaseVoice(&records->osc, VoiceSlice(voice));
    mKeyClick.ReleaseVoice(voice, &records->keyClick, &block->keyClick);
    voice->TouchAudioRateParamsTimeStamp();
}

void ProgramPatchTW3::DoStealVoice(Voice* voice)
{
    TW3VoiceSubRateRecords* records = VoiceRecords(voice);
    TW3PatchAudioRateParams* block = GetTW3Block();
    // A stolen voice gives up its key at the manual just as a released one does, since tonewheels
    // and percussion share those counts. The differences from a release are that the oscillator is
    // told to steal and that the key click is not called.
    mManual.ReleaseVoice(&records->manual, &mManualState, &block->manual);
    mPercussion.UpdateGate(&mPercussionState, &block->percussion);
    mOsc.StealVoice(&records->osc, VoiceSlice(voice));
    voice->TouchAudioRateParamsTimeStamp();
}

bool ProgramPatchTW3::IsVoiceReleaseComplete(Voice* voice) const
{
    return OrganProgramPatchSupport::IsVoiceReleaseComplete(voice);
}

void ProgramPatchTW3::DoAppendRequiredVoiceInfo(const MidiMessage& noteMessage,
                                                std::vector<VoiceInitialState*>& states)
{
    OrganProgramPatchSupport::AppendOneVoiceInitialState(this, noteMessage, states);
}

void ProgramPatchTW3::Store(TavuProtocolMessage::TW3Model& message) const
{
    // Mutable access creates the sub-message, so each part is present in the stored patch even
    // when its values are defaults.
    StoreCommon(*message.mutable_common());
    mManual.Store(*message.mutable_manual());
    mTonewheels.Store(*message.mutable_tonewheels());
    mPercussion.Store(*message.mutable_percussion());
    mOsc.Store(*message.mutable_osc());
    mKeyClick.Store(*message.mutable_key_click());
    mVibratoChorus.Store(*message.mutable_vibrato_chorus());
    mAmp.Store(*message.mutable_amp());
    mRotary.Store(*message.mutable_rotary());
}

void ProgramPatchTW3::Recall(const TavuProtocolMessage::TW3Model& message)
{
    // The check is told whether the patch is sounding and runs before anything is changed. Below
    // it, a part absent from the message reads as protobuf's default instance, so its component is
    // recalled from the message's defaults and does not simply keep its old values.
    OrganProgramPatchSupport::CheckRecall("TW-3 Tonewheel Organ", IsSounding());
    RecallCommon(message.common());
    mManual.Recall(message.manual());
    mTonewheels.Recall(message.tonewheels());
    mPercussion.Recall(message.percussion());
    mOsc.Recall(message.osc());
    mKeyClick.Recall(message.key_click());
    mVibratoChorus.Recall(message.vibrato_chorus());
    mAmp.Recall(message.amp());
    mRotary.Recall(message.rotary());
}
} // namespace Quorvane
