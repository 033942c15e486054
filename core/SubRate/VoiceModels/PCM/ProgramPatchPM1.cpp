/*
 * Plays a PCM patch whose voices carry one or two velocity layers. At note-on the matching layers
 * are written as a small record into a VoiceInitialState, and the later voice steps read it back
 * to learn whether layer 2 takes part. A voice has two areas: sub-rate state reached through
 * SubRateParams, and the DSP block reached through VoiceBlock. The pre-trigger step must run
 * before the trigger, because it clears the state and links its internal pointers. From then on
 * the sub-rate process carries a run of voices through envelope, amp, pitch, filter, driver,
 * oscillator and pan until release, steal or completion ends them.
 */
#include "SubRate/VoiceModels/PCM/ProgramPatchPM1.h"

#include "Bank/PCM/MultiSampleSet.h"
#include "Engine/AudioRateParams.h"
#include "Engine/AudioTick.h"
#include "Engine/DelayedActivationBase.h"
#include "Storage/MessageOrDefault.h"
#include "SubRate/Modulation/SharedModulationSources.h"
#include "SubRate/VoiceModels/PCM/VoiceModelPM1.h"
#include "SubRate/VoiceModels/TimbreVoiceAllocator.h"
#include "SubRate/VoiceModels/VoiceModelHost.h"

#include <algorithm>

namespace Quorvane
{
namespace
{
// The largest int16_t, just under 1.0 in Q15 (32767 / 32768). Both layers start from it, so
// neither is favoured.
constexpr int16_t kPM1LayerLevelQ15 = 32767;
// Handed to the pan output in place of a mixer channel when the voice has no sounding instrument
// track.
constexpr uint8_t kPM1NoMixerChannel = 0xFF;

// Where a voice without a block of the image writes: the DSP never sees it.
PM1VoiceAudioRateParams gPM1SpareVoiceBlock{};

// The two PCM status words of the DSP's record of the voice.
struct PM1LayerStatus
{
    PcmOscAudioRateStatus words[2]{};
    // Stays false for a voice without a status record, so that Layer gives null rather than a zero
    // play position that would look real.
    bool present = false;

    explicit PM1LayerStatus(const Voice* voice)
    {
        const VoiceAudioRateStatus* status = voice->GetAudioRateStatus();
        if (status == nullptr)
            return;
        present = true;
        // One 32-bit word per layer, layer 1 first. Copying with memcpy asks no alignment of
        // modelStatus.
        std::memcpy(&words[0].playPosition, status->modelStatus, sizeof(uint32_t));
        std::memcpy(&words[1].playPosition, status->modelStatus + sizeof(uint32_t), sizeof(uint32_t));
    }
    // The pointer leads into this object, so it is good only while the PM1LayerStatus lives. The
    // index must be 0 or 1; it is not checked.
    const PcmOscAudioRateStatus* Layer(int index) const { return present ? &words[index] : nullptr; }
};

// Channel select 0 counts as both channels, but only while the parameter is enabled. A disabled
// parameter gives false whatever value it holds.
bool PM1PlaysBothChannels(MultiSampleSetVelocityZone* layer)
{
    const IntParameter& channels = layer->GetChannelSelectParameter();
    return channels.IsEnabled() && channels.GetInt() == 0;
}
} // namespace

// One object serves all patches. That works because it holds no voice state: the voice is found
// through the data passed to GetValueQ14.
ModulationSourcePM1AmpEG ProgramPatchPM1::m_dmodSrcAmpEG;

// Goes from the data to the voice, on to its patch, and reads the envelope output kept in the
// sub-rate state. A missing link on the way gives 0. The tick advances the envelope before the
// other stages, so a pitch or filter modulated by this source sees the current tick's value.
int ModulationSourcePM1AmpEG::GetValueQ14(const ModulationSourceData* data) const
{
    Voice* voice = data != nullptr ? data->GetVoice() : nullptr;
    const ProgramPatchBase* patch = voice != nullptr ? voice->GetProgramPatch() : nullptr;
    // Only a PCM synthesizer voice keeps its amp envelope where this reads.
    if (patch == nullptr || patch->GetVoiceModel() != VoiceModelPM1::GetInstanceWithoutCreating())
        return 0;
    return ProgramPatchPM1::SubRateParams(voice)->ampEG.outputValue;
}

// Pitch, filter, amp and envelope take the voice components as their modulation context. Those
// belong to the base class, so they already exist when these members are built.
ProgramPatchPM1::ProgramPatchPM1(Program* program)
    : StorableServerObject(program, true), mOscillator("Oscillator"),
      mPitch(&GetVoiceComponents(), kNumModuloLists, kMaxPitch, "Pitch"),
      mFilter(&GetVoiceComponents(), "Filter"), mDriver("Driver"),
      mAmp(&GetVoiceComponents(), "Amp", 100.0f, true),
      mAmpEG(&GetVoiceComponents(), "Amp EG", kNumModuloLists)
{
    ConstructorCommon();
    VoiceComponents& voice = GetVoiceComponents();
    for (Object* child :
         {static_cast<Object*>(&mOscillator), static_cast<Object*>(&mPitch), static_cast<Object*>(&mFilter),
          static_cast<Object*>(&mDriver), static_cast<Object*>(&mAmp), static_cast<Object*>(&mAmpEG)})
        voice.AddChildObject(child);
    // The pan output is a voice's: it moves into "Voice", last.
    const int output = GetIndexOfChildObject(&GetPanOutput());
    // Detached here before it is attached below, so that the pan output does not stand under two
    // parents. A negative index means it is no child of the patch and there is nothing to remove.
    if (output >= 0)
        RemoveChildObject(output, 1, false);
    voice.AddChildObject(&GetPanOutput());
}

// The voice components live in the base class and outlast the members of this one. Taking the
// children out here, in the reverse of the order they were added, keeps the base from holding
// pointers to destroyed members. The pan output is left alone, since it comes from the base as
// well.
ProgramPatchPM1::~ProgramPatchPM1()
{
    VoiceComponents& voice = GetVoiceComponents();
    for (Object* child :
         {static_cast<Object*>(&mAmpEG), static_cast<Object*>(&mAmp), static_cast<Object*>(&mDriver),
          static_cast<Object*>(&mFilter), static_cast<Object*>(&mPitch), static_cast<Object*>(&mOscillator)})
    {
        // Looked up afresh for each child, because a removal can shift the indices of those that
        // remain.
        const int index = voice.GetIndexOfChildObject(child);
        if (index >= 0)
            voice.RemoveChildObject(index, 1, false);
    }
}

VoiceModelBase* ProgramPatchPM1::GetVoiceModel() const
{
    return VoiceModelPM1::GetInstance();
}

// Does not return null: a voice without audio-rate params gets the spare block, so callers write
// without a check. The spare block is shared, so its contents belong to no particular voice.
PM1VoiceAudioRateParams* ProgramPatchPM1::VoiceBlock(const Voice* voice)
{
    VoiceAudioRateParams* block = voice->GetAudioRateParams();
    return block != nullptr ? reinterpret_cast<PM1VoiceAudioRateParams*>(block->modelArea)
                            : &gPM1SpareVoiceBlock;
}

int32_t ProgramPatchPM1::CalculateInitialKeyTrackPitchPlusPortamento(Voice* voice)
{
    return mPitch.CalculateInitialKeyTrackPitchPlusPortamento(voice);
}

int32_t ProgramPatchPM1::GetCurrentTotalPatchLevelQ15(Voice* voice) const
{
    return SubRateParams(voice)->pan.levelQ15;
}

void ProgramPatchPM1::ActivatePcm(PoolObject::LoadStatusListener* listener, bool wait)
{
    mOscillator.ActivatePcm(listener, wait);
}

void ProgramPatchPM1::DeactivatePcm()
{
    mOscillator.DeactivatePcm();
}

void ProgramPatchPM1::ResetPortamento()
{
    mPitch.ResetLastPitch();
}

// The driver is charged only while switched on: it adds 1000 to the first cost figure and nothing
// to the second. The cast merely reaches the non-const GetEnable; nothing is written.
Cost ProgramPatchPM1::GetVoiceCostEstimate() const
{
    Cost cost = ProgramPatchWithVoiceComponentsBase::GetVoiceCostEstimate();
    if (const_cast<Driver&>(mDriver).GetEnable().GetInt() != 0)
        cost += Cost{1000, 0};
    return cost + mPitch.GetVoiceCostEstimate() + mAmp.GetVoiceCostEstimate();
}

// Index 0 is the one source this model adds, in step with the count of 1 in the header. Other
// indices give the "off" source, so callers get an object and not null.
ModulationSource* ProgramPatchPM1::GetVoiceModelSpecificVoiceModulator(int index) const
{
    if (index == 0)
        return &m_dmodSrcAmpEG;
    return ModulationSourceOff::GetInstance();
}

// --- voices ------------------------------------------------------------------------------

void ProgramPatchPM1::DoAppendRequiredVoiceInfo(const MidiMessage& noteMessage,
                                                std::vector<VoiceInitialState*>& states)
{
    // A note-on of velocity 0 chooses as 64; a note-off by its own velocity.
    const int velocity = noteMessage.GetVelocity(true);
    const MultiSampleSet& set = mOscillator.GetMultiSampleSet();
    // The mono state still waiting for a partner, or null when the next layer has to open a voice
    // of its own.
    VoiceInitialState* joinable = nullptr;
    int taken = 0;
    // Takes the first two matching zones in index order, so a note opens at most two voices. The
    // index must stay below kNoLayer (255) because it is stored in one byte where 255 means no
    // layer.
    for (int j = 0; j < set.GetNumVelocityZones() && j < PM1VoiceInitialState::kNoLayer && taken < 2; ++j)
    {
        MultiSampleSetVelocityZone* layer = set.GetVelocityZone(j);
        if (layer == nullptr || !layer->IsPlayableForVelocity(velocity))
            continue;
        ++taken;
        // Two mono layers share a voice: if zones 0 and 1 match, one state ends with layer1 = 0,
        // layer2 = 1 and counts as two voices. A mono zone followed by one playing both channels
        // gives two states, counted as 1 and 2.
        if (joinable != nullptr && !PM1PlaysBothChannels(layer))
        {
            PM1VoiceInitialState record = PM1VoiceInitialState::Read(joinable);
            ++record.layerCount;
            record.layer2 = static_cast<uint8_t>(j);
            record.Write(joinable);
            joinable->talvorEquivalentVoices = 2;
            joinable = nullptr;
            continue;
        }
        VoiceInitialState* state = VoiceInitialStatePool::mInstance.Acquire(this, noteMessage);
        // Without a state the search stops. Those already appended stay in the list, so the note
        // can sound with fewer layers.
        if (state == nullptr)
            return;
        PM1VoiceInitialState record;
        record.layerCount = 1;
        record.layer1 = static_cast<uint8_t>(j);
        record.layer2 = PM1VoiceInitialState::kNoLayer;
        record.Write(state);
        // A stereo layer playing both channels costs the DSP two voices and
        // takes no partner.
        const bool both = PM1PlaysBothChannels(layer);
        state->talvorEquivalentVoices = both ? 2 : 1;
        joinable = both ? nullptr : state;
        states.push_back(state);
    }
}

// Points both layers at the voice's one portamento pitch and the amp at the copied envelope
// output. Clearing must come first or it would wipe these pointers. They lead into the same state,
// so a copy of it elsewhere would still point at the old place.
void ProgramPatchPM1::InitializeRouting(PM1VoiceSubRateParams* state)
{
    *state = PM1VoiceSubRateParams{};
    state->layer1.pitch = &state->portamento.pitch;
    state->layer2.pitch = &state->portamento.pitch;
    state->amp.envelopeOutput = &state->ampEnvelopeOutput;
}

// Sets zone and velocity before DoTriggerVoice hands the layer states to the oscillator. The
// clearing happens here, so the trigger must not clear the state again or these inputs are lost.
void ProgramPatchPM1::DoPreTriggerInitializeSubRateParams(Voice* voice)
{
    PM1VoiceSubRateParams* state = SubRateParams(voice);
    InitializeRouting(state);
    // A null initial state reads as the default record: zone 0 on layer 1 and no second layer.
    const PM1VoiceInitialState record = PM1VoiceInitialState::Read(voice->GetInitialState());
    const auto velocity = static_cast<uint8_t>(voice->GetVelocity());
    state->layer1.velocityZone = record.layer1;
    state->layer1.velocity = velocity;
    if (record.layer2 != PM1VoiceInitialState::kNoLayer)
    {
        state->layer2.velocityZone = record.layer2;
        state->layer2.velocity = velocity;
    }
}

void ProgramPatchPM1::DoTriggerVoice(Voice* voice)
{
    PM1VoiceSubRateParams* state = SubRateParams(voice);
    PM1VoiceAudioRateParams* block = VoiceBlock(voice);
    const PM1VoiceInitialState record = PM1VoiceInitialState::Read(voice->GetInitialState());
    *block = PM1VoiceAudioRateParams{};

    // The envelope starts first, since the amp reads ampEnvelopeOutput through its pointer. That
    // copy has to be renewed whenever the envelope has moved, here and in the tick.
    mAmpEG.ProcessNoteOn(voice, state->ampEG);
    state->ampEnvelopeOutput = {state->ampEG.outputValue, state->ampEG.outputDiscontinuity};
    mAmp.TriggerVoice(voice, &state->amp, &block->amp);
    // Portamento must be triggered before the layers: its starting pitch is passed to both of
    // them.
    mPitch.TriggerVoice(voice, &state->portamento);
    const int32_t pitch = state->portamento.pitch.pitch;
    mOscillator.Initialize(voice, &state->layer1, &block->layer1, pitch, kPM1LayerLevelQ15);
    // kNoLayer is not a zone index and must not reach Initialize, so an unused second layer is
    // cancelled instead.
    if (record.layer2 == PM1VoiceInitialState::kNoLayer)
        PcmOsc::CancelInitialize(&state->layer2, &block->layer2);
    else
        mOscillator.Initialize(voice, &state->layer2, &block->layer2, pitch, kPM1LayerLevelQ15);
    mFilter.TriggerVoice(voice, &state->filter, &block->filter);

    // Read after layer 1 is initialised, because the pre-trigger step left the field at zero.
    // Layer 1 can speak for the voice: a layer playing both channels gets no partner, so paired
    // layers are both mono.
    state->pan.channelMode = state->layer1.stereo;
    const SoundingInstrumentTrackData* track = voice->GetSoundingInstrumentTrackData();
    GetPanOutput().Initialize(track != nullptr ? VoiceModelHost::Get().GetMixerChannel(*track)
                                               : kPM1NoMixerChannel,
                              &state->pan, &block->pan);
}

// Only the pitch is retriggered. Envelope, filter and layers run on from where they are, which is
// what makes the note legato.
void ProgramPatchPM1::DoTriggerLegatoVoice(Voice* voice)
{
    mPitch.TriggerLegatoVoice(voice, &SubRateParams(voice)->portamento);
}

// Handles at most count voices, following the modulo list from first and stopping early where the
// list ends. An empty run returns before any shared preparation is done.
void ProgramPatchPM1::DoProcessVoiceListSubRate(Voice* first, int count)
{
    if (count < 1 || first == nullptr)
        return;
    // Each stage over the whole run, so every voice reads this tick's
    // envelope and pitch.
    const auto forEach = [first, count](auto&& step)
    {
        Voice* voice = first;
        for (int i = 0; i < count && voice != nullptr; ++i, voice = voice->GetNextVoiceInModuloList())
            step(voice, SubRateParams(voice), VoiceBlock(voice));
    };
    forEach(
        [this](Voice* voice, PM1VoiceSubRateParams* state, PM1VoiceAudioRateParams*)
        {
            mAmpEG.ProcessSubRate(voice, state->ampEG);
            state->ampEnvelopeOutput = {state->ampEG.outputValue, state->ampEG.outputDiscontinuity};
        });
    forEach([this](Voice* voice, PM1VoiceSubRateParams* state, PM1VoiceAudioRateParams* block)
            { mAmp.ProcessSubRate(voice, &state->amp, &block->amp); });
    Program* program = GetProgram();
    const TimbreVoiceAllocator* allocator =
        program != nullptr ? VoiceModelHost::Get().GetVoiceAllocator(*program) : nullptr;
    const Voice* newest = allocator != nullptr ? allocator->GetNewestVoiceForPatch(this) : nullptr;
    VoicePitchListWords pitchWords;
    // Prepared once for the run; the pitch step of each voice then reads the same words.
    mPitch.PrepareSubRate(first, &pitchWords);
    forEach([this, newest, &pitchWords](Voice* voice, PM1VoiceSubRateParams* state, PM1VoiceAudioRateParams*)
            { mPitch.ProcessSubRate(voice, pitchWords, &state->portamento, newest); });
    forEach([this](Voice* voice, PM1VoiceSubRateParams* state, PM1VoiceAudioRateParams* block)
            { mFilter.ProcessSubRate(voice, &state->filter, &block->filter); });
    forEach([this](Voice* voice, PM1VoiceSubRateParams* state, PM1VoiceAudioRateParams* block)
            { mDriver.ProcessSubRate(voice, &state->driver, &block->driver); });
    forEach(
        [this](Voice* voice, PM1VoiceSubRateParams* state, PM1VoiceAudioRateParams* block)
        {
            // The oscillator comes after the pitch stage because its layers read the pitch through
            // the pointers set before the trigger. The second layer runs on the same condition
            // under which it was initialised.
            const PM1LayerStatus status(voice);
            mOscillator.ProcessSubRate(voice, &state->layer1, &block->layer1, status.Layer(0));
            if (PM1VoiceInitialState::Read(voice->GetInitialState()).layer2 != PM1VoiceInitialState::kNoLayer)
                mOscillator.ProcessSubRate(voice, &state->layer2, &block->layer2, status.Layer(1));
        });
    // Asked once, so all voices of the run are panned under the same solo state.
    const bool solo = IsAnyProgramPatchSoloed();
    forEach([this, solo](Voice* voice, PM1VoiceSubRateParams* state, PM1VoiceAudioRateParams* block)
            { GetPanOutput().ProcessSubRate(voice, &state->pan, &block->pan, true, solo); });
}

// With level, floor and step at zero there is no fade left to run. The tick stored here lets
// IsVoiceReleaseComplete tell when the DSP has caught up with the cut.
void ProgramPatchPM1::CutVoice(PM1VoiceSubRateParams* state, PM1VoiceAudioRateParams* block)
{
    state->amp.restrikeFloorQ30 = 0;
    state->amp.restrikeLevelQ30 = 0;
    state->amp.restrikeStepQ30 = 0;
    state->amp.silentTick = AudioTick::sCurrent.load(std::memory_order_relaxed);
    block->amp.levelQ15 = 0;
    // The amp slice's last byte: the DSP cuts the voice.
    block->amp.reserved = 1;
}

void ProgramPatchPM1::DoReleaseVoice(Voice* voice)
{
    PM1VoiceSubRateParams* state = SubRateParams(voice);
    // Must precede the test below, which looks at the stage this call leaves behind. An envelope
    // in release with a nonzero zeroTime is not waited for: the voice is cut at once.
    mAmpEG.Release(voice, state->ampEG);
    const EGSubRateParams& envelope = EGBase::StateOf(state->ampEG);
    if (envelope.stage == EGSubRateParams::Release && envelope.zeroTime != 0)
        CutVoice(state, VoiceBlock(voice));
}

void ProgramPatchPM1::DoQuickReleaseVoice(Voice* voice)
{
    VoiceAmpSubRateParams& amp = SubRateParams(voice)->amp;
    // A floor above zero would stop the fade while the voice is still audible, so it is pulled
    // down to 0. A negative floor is kept.
    amp.restrikeFloorQ30 = std::min(amp.restrikeFloorQ30, 0);
    // The distance to the floor scaled by the speed in Q30, multiplied in 64 bits as the product
    // outgrows 32. With level 2^30, floor 0 and speed 2^26 the step is 2^26, a sixteenth of the
    // way. The minimum of 1 below keeps a tiny product from stalling the fade.
    const int64_t step = (int64_t{amp.restrikeLevelQ30 - amp.restrikeFloorQ30} * amp.restrikeSpeed) >> 30;
    amp.restrikeStepQ30 = static_cast<int32_t>(std::max<int64_t>(1, step));
}

void ProgramPatchPM1::DoStealVoice(Voice* voice)
{
    CutVoice(SubRateParams(voice), VoiceBlock(voice));
}

// The initial state must still be attached to the voice: with a null one the record reads as
// having no second layer, and layer 2 would not be freed.
void ProgramPatchPM1::DoFreeVoice(Voice* voice)
{
    PM1VoiceSubRateParams* state = SubRateParams(voice);
    PcmOsc::Free(&state->layer1);
    if (PM1VoiceInitialState::Read(voice->GetInitialState()).layer2 != PM1VoiceInitialState::kNoLayer)
        PcmOsc::Free(&state->layer2);
}

// A voice is finished in one of three ways: its one-shot samples have run out, its envelope has
// completed the release, or its amp is at zero and the DSP has reached the tick of silence.
bool ProgramPatchPM1::IsVoiceReleaseComplete(Voice* voice) const
{
    PM1VoiceSubRateParams* state = SubRateParams(voice);
    const PM1VoiceAudioRateParams* block = VoiceBlock(voice);
    const PM1LayerStatus status(voice);
    const bool secondLayer =
        PM1VoiceInitialState::Read(voice->GetInitialState()).layer2 != PM1VoiceInitialState::kNoLayer;
    // With two layers both must have ended; a short sample does not cut off a longer partner.
    if (PcmOsc::IsOneShotVoiceComplete(&block->layer1, status.Layer(0)) &&
        (!secondLayer || PcmOsc::IsOneShotVoiceComplete(&block->layer2, status.Layer(1))))
        return true;
    if (mAmpEG.IsReleaseComplete(EGBase::StateOf(state->ampEG)))
        return true;
    // Unsigned subtraction read as signed survives the counter's wrap. With silentTick 0xFFFFFFFE,
    // DSP tick 1 gives 3, so the moment has passed; DSP tick 0xFFFFFFFC gives -2, so it has not.
    const auto sinceSilent = static_cast<int32_t>(static_cast<uint32_t>(DelayedActivationBase::GetDspTick()) -
                                                  static_cast<uint32_t>(state->amp.silentTick));
    return state->amp.restrikeLevelQ30 == 0 && sinceSilent >= 0;
}

// --- storage -----------------------------------------------------------------------------

void ProgramPatchPM1::Store(TavuProtocolMessage::PM1Model& message) const
{
    StoreCommon(*message.mutable_common());
    mAmpEG.Store(*message.mutable_amp_eg());
    mPitch.Store(*message.mutable_pitch());
    mOscillator.Store(*message.mutable_osc());
    mFilter.Store(*message.mutable_filter());
    mDriver.Store(*message.mutable_driver());
    mAmp.Store(*message.mutable_amp());
}

void ProgramPatchPM1::Recall(const TavuProtocolMessage::PM1Model& message)
{
    // A section absent from the message is recalled from a default one, so the component does not
    // keep values of the sound before. Recall mirrors Store: a component added to one belongs in
    // both.
    RecallCommon(MessageOrDefault(message.has_common(), message.common()));
    mAmpEG.Recall(MessageOrDefault(message.has_amp_eg(), message.amp_eg()));
    mPitch.Recall(MessageOrDefault(message.has_pitch(), message.pitch()));
    mOscillator.Recall(MessageOrDefault(message.has_osc(), message.osc()));
    mFilter.Recall(MessageOrDefault(message.has_filter(), message.filter()));
    mDriver.Recall(MessageOrDefault(message.has_driver(), message.driver()));
    mAmp.Recall(MessageOrDefault(message.has_amp(), message.amp()));
}
} // namespace Quorvane
