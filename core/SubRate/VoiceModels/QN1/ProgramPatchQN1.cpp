/*
 * Implements the QN1 synthesizer patch: it wires the voice components together, starts, releases
 * and cuts voices, and computes their parameters for the audio side. Each voice keeps its state in
 * its own component area and writes results to an audio-rate block. A voice must pass the
 * pre-trigger step before it is triggered, because that step sets the pointers through which the
 * amp reads the envelope and the oscillators read the pitch. The per-tick pass then runs the
 * components stage by stage over batches of voices. The external input is handled once per patch
 * instead.
 */
#include "SubRate/VoiceModels/QN1/ProgramPatchQN1.h"

#include "Bank/InstrumentTrack.h"
#include "Bank/Program.h"
#include "Bank/SoundingInstrumentTrackData.h"
#include "Engine/AudioRateParams.h"
#include "Engine/AudioTick.h"
#include "Engine/DelayedActivationBase.h"
#include "SubRate/Modulation/SharedModulationSources.h"
#include "SubRate/VoiceModels/QN1/VoiceModelQN1.h"
#include "SubRate/VoiceModels/TimbreVoiceAllocator.h"
#include "SubRate/VoiceModels/VoiceInitialState.h"
#include "SubRate/VoiceModels/VoiceModelPatchCommon.pb.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Quorvane
{
// One instance serves all patches, since it holds no voice state and finds the voice through the
// data passed to each query.
const ModulationSourceQN1AmpEG ProgramPatchQN1::m_dmodSrcAmpEG;

int ModulationSourceQN1AmpEG::GetValueQ14(const ModulationSourceData* data) const
{
    Voice* voice = data != nullptr ? data->GetVoice() : nullptr;
    // The missing-voice and missing-patch cases both end in a value of 0. The model is compared
    // without creating it, so a mere query does not bring the model into being.
    const ProgramPatchBase* patch = voice != nullptr ? voice->GetProgramPatch() : nullptr;
    // Another model's voice keeps no amp envelope where this one reads.
    if (patch == nullptr || patch->GetVoiceModel() != VoiceModelQN1::GetInstanceWithoutCreating())
        return 0;
    return ProgramPatchQN1::VoiceState(voice)->ampEG.outputValue;
}

// The external input belongs to the patch itself, while the amp, its envelope, the pitch and the
// filter matrix are given the voice components, whose context also offers the per-voice
// modulators.
ProgramPatchQN1::ProgramPatchQN1(Program* program)
    : StorableServerObject(program, true), mExternalInput(this, "External Input"), mOscillator("Oscillator"),
      mAmp(&GetVoiceComponents(), "Amp", 100.0f, true),
      mAmpEG(&GetVoiceComponents(), "Amp EG", VoiceModelQN1::kNumSubRateLists),
      mPitch(&GetVoiceComponents(), VoiceModelQN1::kNumSubRateLists, kMaxPitch, "Pitch"),
      mFilterMatrix("Filter Matrix", &GetVoiceComponents()), mDriver("Driver")
{
    // Comes before the voice children are added, so the modulators are already set to the model's
    // number of lists.
    ConstructorCommon();
    AddChildObject(&mExternalInput);
    VoiceComponents& voice = GetVoiceComponents();
    voice.AddChildObject(&mPitch);
    voice.AddChildObject(&mOscillator);
    voice.AddChildObject(&mFilterMatrix);
    voice.AddChildObject(&mDriver);
    voice.AddChildObject(&mAmp);
    voice.AddChildObject(&mAmpEG);
    voice.AddChildObject(&GetPanOutput());
    mFilterMatrix.GetFilter(0).Initialize();
    mFilterMatrix.GetFilter(1).Initialize();
    // A changed filter type quick-releases the sounding voices instead of switching under them.
    mFilterMatrix.AddTypeChangedListener(GetQuickReleaseListener());
}

// Takes the voice children out in the reverse of the order in which they were added. The members
// here are destroyed before the base's voice components, whose child list would otherwise still
// point to them.
ProgramPatchQN1::~ProgramPatchQN1()
{
    mFilterMatrix.RemoveTypeChangedListener(GetQuickReleaseListener());
    VoiceComponents& voice = GetVoiceComponents();
    for (Object* child :
         {static_cast<Object*>(&GetPanOutput()), static_cast<Object*>(&mAmpEG), static_cast<Object*>(&mAmp),
          static_cast<Object*>(&mDriver), static_cast<Object*>(&mFilterMatrix),
          static_cast<Object*>(&mOscillator), static_cast<Object*>(&mPitch)})
    {
        const int index = voice.GetIndexOfChildObject(child);
        if (index >= 0)
            voice.RemoveChildObject(index, 1, false);
    }
    const int index = GetIndexOfChildObject(&mExternalInput);
    if (index >= 0)
        RemoveChildObject(index, 1, false);
}

VoiceModelBase* ProgramPatchQN1::GetVoiceModel() const
{
    return VoiceModelQN1::GetInstance();
}

// Views the voice's raw component area as this model's record. Valid only for a voice that this
// model runs, since other models lay out the same bytes differently; the size and alignment are
// asserted beside the struct.
QN1VoiceSubRateParams* ProgramPatchQN1::VoiceState(Voice* voice)
{
    return std::launder(reinterpret_cast<QN1VoiceSubRateParams*>(voice->GetSubRateBlock().components));
}

// Returns null for a voice that has no audio-rate block at the moment. Code that writes goes
// through QN1BlockOf, which never returns null.
QN1VoiceAudioRateParams* ProgramPatchQN1::VoiceBlock(Voice* voice)
{
    VoiceAudioRateParams* block = voice->GetAudioRateParams();
    return block != nullptr ? std::launder(reinterpret_cast<QN1VoiceAudioRateParams*>(block->modelArea))
                            : nullptr;
}

namespace
{
// A voice without a block in the working image writes into this one.
QN1VoiceAudioRateParams& QN1SpareVoiceBlock()
{
    // Shared by all voices without a block, so its contents mean nothing and must not be read back
    // as a voice's state.
    static QN1VoiceAudioRateParams spare{};
    return spare;
}

QN1VoiceAudioRateParams* QN1BlockOf(Voice* voice)
{
    QN1VoiceAudioRateParams* block = ProgramPatchQN1::VoiceBlock(voice);
    return block != nullptr ? block : &QN1SpareVoiceBlock();
}
} // namespace

// One row of the table that DoProcessVoiceListSubRate fills. The pointers are borrowed for that
// call and are not kept.
struct QN1ListVoice
{
    Voice* voice;
    QN1VoiceSubRateParams* state;
    QN1VoiceAudioRateParams* block;
};

int32_t ProgramPatchQN1::CalculateInitialKeyTrackPitchPlusPortamento(Voice* voice)
{
    return mPitch.CalculateInitialKeyTrackPitchPlusPortamento(voice);
}

int32_t ProgramPatchQN1::GetCurrentTotalPatchLevelQ15(Voice* voice) const
{
    // The unsigned cast keeps full level positive: the bits 0x8000 read as 32768, which is 1.0 in
    // Q15, and not as -32768.
    return static_cast<uint16_t>(VoiceState(voice)->pan.levelQ15);
}

void ProgramPatchQN1::ActivateMeters()
{
    mExternalInput.GetLevel().Activate();
}

void ProgramPatchQN1::DeactivateMeters()
{
    mExternalInput.GetLevel().Deactivate();
}

void ProgramPatchQN1::ResetPortamento()
{
    // Note 60: the next glide starts from the new note.
    mPitch.ResetLastPitch();
}

Cost ProgramPatchQN1::GetVoiceCostEstimate() const
{
    Cost cost = ProgramPatchWithVoiceComponentsBase::GetVoiceCostEstimate();
    // The drive stage adds its 1800 only while it is enabled; the other components report their
    // own estimates.
    if (const_cast<Driver&>(mDriver).GetEnable().GetInt() == 1)
        cost = cost + Cost{1800, 0};
    return cost + mFilterMatrix.GetVoiceCostEstimate() + mPitch.GetVoiceCostEstimate() +
           mAmp.GetVoiceCostEstimate();
}

// A voice is done when its envelope has finished, or when its restrike level is 0 and the DSP has
// reached the tick at which it fell silent. The second path lets a cut voice end without waiting
// for its envelope.
bool ProgramPatchQN1::IsVoiceReleaseComplete(Voice* voice) const
{
    QN1VoiceSubRateParams* state = VoiceState(voice);
    if (mAmpEG.IsReleaseComplete(EGBase::StateOf(state->ampEG)))
        return true;
    if (state->amp.restrikeLevelQ30 != 0)
        return false;
    // Subtracting as unsigned and testing the sign survives a wrap of the tick counter. DSP tick 5
    // against silent tick 0xFFFFFFFE gives 7, so the voice is done; 10 against 12 gives -2, so it
    // is not.
    return static_cast<int32_t>(static_cast<uint32_t>(DelayedActivationBase::GetDspTick()) -
                                static_cast<uint32_t>(state->amp.silentTick)) >= 0;
}

void ProgramPatchQN1::HandleAdoptionByTrack(Track* track)
{
    // Orphaned too: the input's source must not keep the performance the
    // program leaves, which may go first.
    mExternalInput.HandleAdoptionByTrack(dynamic_cast<InstrumentTrack*>(track));
}

ModulationSource* ProgramPatchQN1::GetVoiceModelSpecificVoiceModulator(int index) const
{
    // Index 0 is source id 403. Other indexes get the Off source, so callers receive an object and
    // not null.
    if (index == 0)
        return const_cast<ModulationSourceQN1AmpEG*>(&m_dmodSrcAmpEG);
    return ModulationSourceOff::GetInstance();
}

// --- patch process -------------------------------------------------------------------------

namespace
{
// The patch's audio-rate parameters must exist before this is called.
ExternalInputAudioRateParams* QN1ExternalInputSlice(const ProgramPatchBase& patch)
{
    return std::launder(
        reinterpret_cast<ExternalInputAudioRateParams*>(patch.GetPatchAudioRateParams()->patchArea));
}
} // namespace

void ProgramPatchQN1::DoInitializePatchSubRate()
{
    mExternalInput.Initialize(GetSoundingInstrumentTrackData(), QN1ExternalInputSlice(*this));
}

void ProgramPatchQN1::DoProcessPatchSubRate()
{
    const PatchAudioRateStatus* status = GetPatchAudioRateStatus();
    ExternalInputAudioRateStatus input{};
    // The input's report sits inside a larger status record, so it is copied out by bytes into a
    // properly typed object. Without a status record the input is told so by a null pointer, not
    // by a zeroed report.
    if (status != nullptr)
        std::memcpy(&input, reinterpret_cast<const uint8_t*>(status) + kExternalInputStatusOffset,
                    sizeof input);
    mExternalInput.ProcessSubRate(QN1ExternalInputSlice(*this), status != nullptr ? &input : nullptr);
}

// --- voices --------------------------------------------------------------------------------

void ProgramPatchQN1::DoPreTriggerInitializeSubRateParams(Voice* voice)
{
    // Clears what could be read before the components have run, so leftovers of the voice's
    // previous note do not leak into the new one.
    QN1VoiceSubRateParams* state = VoiceState(voice);
    std::memset(&state->ampEG, 0, sizeof state->ampEG);
    state->pitch.pitch.pitch = 0;
    state->pitch.pitch.fastPitch = 0;
    state->osc.osc1Pitch = state->osc.osc1FastPitch = 0;
    state->osc.osc2Pitch = state->osc.osc2FastPitch = 0;
    state->filter.outputStereo = 0;
    state->filter.inputStereo = 0;
    state->pan.channelMode = 0;
    // The envelope record begins with its output value and discontinuity, which the amp reads as
    // one pair. This pointer and the two pitch inputs refer to the voice's own record, so a copy
    // of the record would still point into the original.
    state->amp.envelopeOutput = std::launder(reinterpret_cast<const ModulationValue<short>*>(&state->ampEG));
    state->osc.osc1PitchInput = &state->pitch.pitch;
    state->osc.osc2PitchInput = &state->pitch.pitch;
}

void ProgramPatchQN1::DoTriggerVoice(Voice* voice)
{
    QN1VoiceSubRateParams* state = VoiceState(voice);
    QN1VoiceAudioRateParams* block = QN1BlockOf(voice);
    // The order follows the data: the envelope before the amp that reads it, the pitch before the
    // oscillators. Stereo is settled along the way, from the oscillator to the filter input and
    // from the filter output to the pan, so neither copy can move ahead of the trigger it follows.
    mAmpEG.ProcessNoteOn(voice, state->ampEG);
    mAmp.TriggerVoice(voice, &state->amp, &block->amp);
    mPitch.TriggerVoice(voice, &state->pitch);
    mOscillator.TriggerVoice(voice, &state->osc, &block->osc);
    state->filter.inputStereo = state->osc.stereo ? 1 : 0;
    mFilterMatrix.TriggerVoice(voice, &state->filter, &block->filter);
    state->pan.channelMode = state->filter.outputStereo;
    const SoundingInstrumentTrackData* track = GetSoundingInstrumentTrackData();
    // Without a sounding track the pan output gets channel -1.
    GetPanOutput().Initialize(track != nullptr ? track->GetMixerChannel() : -1, &state->pan, &block->pan);
}

void ProgramPatchQN1::DoTriggerLegatoVoice(Voice* voice)
{
    // Only the pitch is triggered again; the envelope, amp, oscillator and filter carry on from
    // the previous note.
    mPitch.TriggerLegatoVoice(voice, &VoiceState(voice)->pitch);
}

void ProgramPatchQN1::DoReleaseVoice(Voice* voice)
{
    QN1VoiceSubRateParams* state = VoiceState(voice);
    mAmpEG.Release(voice, state->ampEG);
    const EGSubRateParams& eg = EGBase::StateOf(state->ampEG);
    // Tested after the release call, which can change the stage. An envelope in its release stage
    // with zeroTime set has its voice cut here and not faded.
    if (eg.stage == EGSubRateParams::Release && eg.zeroTime != 0)
        CutVoiceImmediately(voice);
}

// Clears the whole restrike ramp, so later passes have nothing left to fade. A restrike level of 0
// also sends IsVoiceReleaseComplete to its tick test, and the current tick stored here keeps the
// voice until the DSP has caught up with the cut.
void ProgramPatchQN1::CutVoiceImmediately(Voice* voice)
{
    VoiceAmpSubRateParams& amp = VoiceState(voice)->amp;
    amp.restrikeFloorQ30 = 0;
    amp.restrikeLevelQ30 = 0;
    amp.restrikeStepQ30 = 0;
    amp.silentTick = AudioTick::sCurrent.load(std::memory_order_relaxed);
    QN1VoiceAudioRateParams* block = QN1BlockOf(voice);
    block->amp.levelQ15 = 0;
    block->amp.fastTransition = 1;
}

void ProgramPatchQN1::DoStealVoice(Voice* voice)
{
    CutVoiceImmediately(voice);
}

void ProgramPatchQN1::DoQuickReleaseVoice(Voice* voice)
{
    // The gain falls linearly to the floor within 18 ticks.
    VoiceAmpSubRateParams& amp = VoiceState(voice)->amp;
    // A positive floor would leave the voice audible, so it is lowered to 0; a negative one stays.
    amp.restrikeFloorQ30 = std::min(amp.restrikeFloorQ30, 0);
    // The speed is a Q30 fraction of the distance to the floor. From level 2^30 to floor 0 with
    // speed 2^26, the step is 2^26, a sixteenth of the way per tick. Level 8 at that speed would
    // round to 0 and never fall, hence the minimum of 1.
    const int64_t step = (int64_t{amp.restrikeLevelQ30 - amp.restrikeFloorQ30} * amp.restrikeSpeed) >> 30;
    amp.restrikeStepQ30 = static_cast<int32_t>(std::max<int64_t>(1, step));
}

void ProgramPatchQN1::DoProcessVoiceListSubRate(Voice* first, int count)
{
    if (first == nullptr || count <= 0)
        return;
    const SoundingInstrumentTrackData* track = GetSoundingInstrumentTrackData();
    const TimbreVoiceAllocator* allocator = track != nullptr ? track->GetVoiceAllocator() : nullptr;
    // Passed on to the pitch stage only; it stays null when there is no track or allocator.
    const Voice* newest = allocator != nullptr ? allocator->GetNewestVoiceForPatch(this) : nullptr;
    const Program* program = GetProgram();
    const bool solo = program != nullptr && program->IsAnyPatchSoloed();

    // Stage by stage over the whole list, so each component's parameters
    // stay hot across the voices; each voice's state and block looked up once.
    QN1ListVoice entries[kNumVoices];
    Voice* next = first;
    // Takes the list in batches of at most kNumVoices, so a longer list cannot overrun the table.
    // The walk ends at count or at the end of the list, whichever comes first, and each batch
    // holds at least one voice.
    for (int done = 0; done < count && next != nullptr;)
    {
        int n = 0;
        for (; n < kNumVoices && done < count && next != nullptr;
             ++n, ++done, next = next->GetNextVoiceInModuloList())
            entries[n] = {next, VoiceState(next), QN1BlockOf(next)};
        ProcessVoiceEntries(entries, n, newest, solo);
    }
}

// Needs at least one entry, since the shared values are prepared from the first. Each stage
// prepares its words once and then applies them to every voice. The envelope runs before the amp
// and the pitch before the oscillator, because the later stage reads what the earlier one has just
// written.
void ProgramPatchQN1::ProcessVoiceEntries(const QN1ListVoice* entries, int count, const Voice* newest,
                                          bool solo)
{
    const auto each = [entries, count](auto&& step)
    {
        for (int i = 0; i < count; ++i)
            step(entries[i].voice, entries[i].state, entries[i].block);
    };
    // The envelope's shared words hold for the voices of the first one's track.
    const TimbreVoiceAllocator* track = entries[0].voice->GetAllocator();
    EGListWords egWords;
    mAmpEG.PrepareSubRate(&egWords);
    each(
        [this, track, &egWords](Voice* v, QN1VoiceSubRateParams* s, QN1VoiceAudioRateParams*)
        {
            // A voice from another track must not use the shared words, so it takes the overload
            // that works without them.
            if (v->GetAllocator() == track)
                mAmpEG.ProcessSubRate(v, egWords, s->ampEG);
            else
                mAmpEG.ProcessSubRate(v, s->ampEG);
        });
    VoiceAmpListWords ampWords;
    mAmp.PrepareSubRate(entries[0].voice, &ampWords);
    each([this, &ampWords](Voice* v, QN1VoiceSubRateParams* s, QN1VoiceAudioRateParams* b)
         { mAmp.ProcessSubRate(v, ampWords, &s->amp, &b->amp); });
    VoicePitchListWords pitchWords;
    mPitch.PrepareSubRate(entries[0].voice, &pitchWords);
    each([this, newest, &pitchWords](Voice* v, QN1VoiceSubRateParams* s, QN1VoiceAudioRateParams*)
         { mPitch.ProcessSubRate(v, pitchWords, &s->pitch, newest); });
    each([this](Voice* v, QN1VoiceSubRateParams* s, QN1VoiceAudioRateParams* b)
         { mFilterMatrix.ProcessSubRate(v, &s->filter, &b->filter); });
    DriverListWords driverWords;
    mDriver.PrepareSubRate(entries[0].voice, &driverWords);
    each([this, &driverWords](Voice* v, QN1VoiceSubRateParams* s, QN1VoiceAudioRateParams* b)
         { mDriver.ProcessSubRate(v, driverWords, &s->driver, &b->driver); });
    QN1OscPatchWords oscWords;
    mOscillator.PrepareSubRate(entries[0].voice, &oscWords);
    each([this, &oscWords](Voice* v, QN1VoiceSubRateParams* s, QN1VoiceAudioRateParams* b)
         { mOscillator.ProcessSubRate(v, oscWords, &s->osc, &b->osc); });
    PanOutputListWords panWords;
    // The solo state is read once for the whole list, so all its voices are treated alike within a
    // tick.
    GetPanOutput().PrepareSubRate(entries[0].voice, true, solo, &panWords);
    each([this, solo, &panWords](Voice* v, QN1VoiceSubRateParams* s, QN1VoiceAudioRateParams* b)
         { GetPanOutput().ProcessSubRate(v, panWords, &s->pan, &b->pan, true, solo); });
}

void ProgramPatchQN1::DoAppendRequiredVoiceInfo(const MidiMessage& noteMessage,
                                                std::vector<VoiceInitialState*>& states)
{
    // One note asks for one initial state; when the pool has none to give, the list stays as it
    // was.
    if (VoiceInitialState* state = VoiceInitialStatePool::mInstance.Acquire(this, noteMessage))
        states.push_back(state);
}

// --- storage -------------------------------------------------------------------------------

void ProgramPatchQN1::Store(TavuProtocolMessage::QN1Model& message) const
{
    // Has to cover the same sections as Recall: a component added to just one of them would lose
    // its settings between saving and loading.
    StoreCommon(*message.mutable_common());
    mExternalInput.Store(*message.mutable_external_input());
    mPitch.Store(*message.mutable_pitch());
    mOscillator.Store(*message.mutable_osc());
    mFilterMatrix.Store(*message.mutable_filter());
    mDriver.Store(*message.mutable_driver());
    mAmp.Store(*message.mutable_amp());
    mAmpEG.Store(*message.mutable_amp_eg());
}

void ProgramPatchQN1::Recall(const TavuProtocolMessage::QN1Model& message)
{
    // An absent field reads as its type's default message.
    RecallCommon(message.common());
    mExternalInput.Recall(message.external_input());
    mPitch.Recall(message.pitch());
    mOscillator.Recall(message.osc());
    mFilterMatrix.Recall(message.filter());
    mDriver.Recall(message.driver());
    mAmp.Recall(message.amp());
    mAmpEG.Recall(message.amp_eg());
}
} // namespace Quorvane
