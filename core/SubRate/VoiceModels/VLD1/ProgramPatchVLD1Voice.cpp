/*
 * Runs the life of a piano voice at sub rate: trigger, per-tick processing, key release, stealing
 * and freeing. Each voice has a sub-rate state and an audio-rate block; methods compute in the
 * first and publish levels, pan and playing flags in the second. Pre-trigger initialisation must
 * come before the trigger, because it clears the state and links the oscillators to the shared
 * pitch. A voice is either a normal note, with up to four oscillators, or a resonance voice that
 * sounds only the piano oscillator. The playing flags connect the stages: starting an oscillator
 * sets its flag, processing clears it, and the release check reads it.
 */
#include "SubRate/VoiceModels/VLD1/ProgramPatchVLD1.h"

#include "Bank/InstrumentTrack.h"
#include "Bank/MacroModifiers.h"
#include "Bank/SoundingInstrumentTrackData.h"
#include "Engine/AudioRateParams.h"
#include "Engine/AudioTick.h"
#include "Engine/DelayedActivationBase.h"
#include "Engine/Engine.h"
#include "Engine/SystemPreferences.h"
#include "MIDI/ChannelValues.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/ParamUtil.h"
#include "SubRate/Modulation/VoiceModifiers.h"
#include "SubRate/VoiceModels/VLD1/VLD1VoiceParams.h"
#include "SubRate/VoiceModels/VldVoiceInitialState.h"
#include "SubRate/VoiceModels/Voice.h"
#include "Util/FixedPoint.h"
#include "Util/PanUtil.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Quorvane
{
namespace
{
// Pitches are Q16 semitones relative to note 69, so 65536 is one semitone and note 69 itself is 0.
constexpr int32_t kVoiceLowestPitchQ16 = -8388608; // -128 semitones
constexpr int32_t kVoiceHighestPitchQ16 = 4521984; // +69 semitones
constexpr int16_t kVoicePianoOscLevelQ15 = 32767;
constexpr int kVoiceDamperDown = 80;

// The voice amp's envelope input: the piano's envelope reaches the DSP
// through the level words, so the amp sees a constant 1.0.
const ModulationValue<short> kVoiceConstantEnvelope{16384, 0};

// Where voices without a block of the image write.
VLD1VoiceAudioRateParams gVoiceSpareBlock{};

// Takes 64 bits so that callers can add key, tune and table pitch without overflow before the
// limits apply.
int32_t VoiceClampPitch(int64_t pitch)
{
    return static_cast<int32_t>(std::clamp<int64_t>(pitch, kVoiceLowestPitchQ16, kVoiceHighestPitchQ16));
}

// A note table's output (Q14) as a pitch: 100.00 % is one semitone.
int64_t VoiceTablePitchQ16(const ModulatorBaseSubRateParams& table)
{
    // Q14 to Q16 is a factor of 4: 16384 becomes 65536, one semitone, and 8192 becomes half a
    // semitone.
    return SaturateToInt32(int64_t{table.outputValue} * 4);
}

int16_t VoiceEnvelopeQ15(const ModulatorBaseSubRateParams& envelope)
{
    // Doubling turns Q14 into Q15. Full scale, 16384, would become 32768, so it saturates to
    // 32767.
    return SaturateToInt16(int32_t{envelope.outputValue} * 2);
}

int16_t VoiceLevelWord(int16_t envelopeQ15, int16_t levelQ15)
{
    // Q15 times Q15, with the fraction cut off: 16384 and 16384 give 8192, a quarter of full
    // scale.
    return static_cast<int16_t>((int32_t{envelopeQ15} * levelQ15) >> 15);
}

int VoiceDamper(const Voice* voice)
{
    return voice->GetChannelValues().GetControllerValue(ProgramPatchVLD1::kDamperController);
}

// The DSP's four oscillator words, when its record carries the voice's stamp.
struct VoiceOscStatus
{
    PcmOscAudioRateStatus words[VLD1NumStatusWords]{};
    bool present = false;

    explicit VoiceOscStatus(const Voice* voice)
    {
        // Without a status record, present stays false and Of returns null for every word, so the
        // oscillators are told that there is no status rather than shown zeros.
        const VoiceAudioRateStatus* status = voice->GetAudioRateStatus();
        if (status == nullptr)
            return;
        present = true;
        std::memcpy(words, status->modelStatus, sizeof words);
    }
    // The pointer leads into this object, so it must not be kept beyond the object's lifetime.
    const PcmOscAudioRateStatus* Of(VLD1OscStatusWord word) const { return present ? &words[word] : nullptr; }
};
// Keeps the memcpy in the constructor from reading past the end of modelStatus.
static_assert(sizeof(PcmOscAudioRateStatus) * VLD1NumStatusWords <=
              sizeof(VoiceAudioRateStatus::modelStatus));

// Each step walks the same run of voices before the next step starts.
template <class Step> void ForEachPianoVoice(Voice* first, int count, Step&& step)
{
    Voice* voice = first;
    // Stops at the count or at the end of the list, whichever comes first, so too large a count
    // does no harm.
    for (int i = 0; i < count && voice != nullptr; ++i, voice = voice->GetNextVoiceInModuloList())
        step(voice, VLD1VoiceSubRateParams::Of(voice), ProgramPatchVLD1::VoiceBlock(voice));
}
} // namespace

// Never returns null: a voice without audio-rate parameters gets the spare block, which is why
// callers write through the result unchecked.
VLD1VoiceAudioRateParams* ProgramPatchVLD1::VoiceBlock(const Voice* voice)
{
    VoiceAudioRateParams* block = voice->GetAudioRateParams();
    return block != nullptr ? reinterpret_cast<VLD1VoiceAudioRateParams*>(block->modelArea)
                            : &gVoiceSpareBlock;
}

int32_t ProgramPatchVLD1::GetTuneQ16(const Voice* voice)
{
    // Adds master tune and track tune. A missing link in either chain contributes 0, and the
    // 64-bit sum is saturated only at the end.
    int64_t tune = 0;
    if (Engine* engine = Engine::GetInstance())
        if (SystemPreferences* preferences = engine->GetSystemPreferences())
            tune += preferences->GetMasterTuneQ16();
    if (const SoundingInstrumentTrackData* track = voice->GetSoundingInstrumentTrackData())
        if (const InstrumentTrack* owner = track->GetInstrumentTrack())
            tune += owner->GetTrackTuneQ16();
    return SaturateToInt32(tune);
}

// Clears the state first, since the reset would wipe the links set below. All four oscillators
// point at the one pitch in the same state, so a single write retunes them together. Because the
// state points into itself, it must not be copied elsewhere and used from there.
void ProgramPatchVLD1::InitializeRouting(VLD1VoiceSubRateParams* state)
{
    *state = VLD1VoiceSubRateParams{};
    for (PcmOscSubRateParams* osc :
         {&state->pianoOsc, &state->resonanceOsc, &state->noteReleaseOsc, &state->mechanicalNoiseOsc})
        osc->pitch = &state->pitch;
    state->amp.amp.envelopeOutput = &kVoiceConstantEnvelope;
}

// Has to run before DoTriggerVoice, which relies on these links and does not rebuild them. Run
// afterwards, it would erase the triggered pitches and levels.
void ProgramPatchVLD1::DoPreTriggerInitializeSubRateParams(Voice* voice)
{
    mPianoType.PreTriggerInitializeSubRateParamsForVoiceModulators(voice);
    InitializeRouting(VLD1VoiceSubRateParams::Of(voice));
}

// Starts a voice in a fixed order: modulators, cleared block, note tables, pitch, envelope and
// amp, then oscillators. Later steps use the results of earlier ones; the oscillators, for
// example, need the finished pitch. A resonance voice leaves early, after its piano oscillator is
// set up.
void ProgramPatchVLD1::DoTriggerVoice(Voice* voice)
{
    VLD1VoiceSubRateParams* state = VLD1VoiceSubRateParams::Of(voice);
    VLD1VoiceAudioRateParams* block = VoiceBlock(voice);
    const VldVoiceInitialState initial = VldVoiceInitialState::Read(voice->GetInitialState());

    mPianoType.TriggerVoiceForVoiceModulators(voice);
    // Resets the flags and levels, so nothing from an earlier use of the block carries over. A
    // resonance voice keeps the zero damper resonance scale; a normal note raises it to 1.0 at the
    // end.
    block->amp = VoiceAmpAudioRateParams{};
    block->pan = StereoPanCoeffs{};
    block->resonanceVoice = 0;
    block->keyReleased = 0;
    block->pianoPlaying = 0;
    block->resonancePlaying = 0;
    block->mechanicalNoisePlaying = 0;
    block->noteReleasePlaying = 0;
    block->noteOnLevelQ15 = 0;
    block->currentLevelQ15 = 0;
    block->damperResonanceScaleQ30 = 0;

    const int note = voice->GetNoteNumber();
    // Evaluates all three tables for the note. Per-tick processing repeats only the filter
    // frequency table and reuses the stored pitch and amp level outputs.
    for (auto [table, record] : {std::pair{&mPitchNoteTable, &state->pitchTable},
                                 std::pair{&mFilterFrequencyNoteTable, &state->filterFrequencyTable},
                                 std::pair{&mAmpLevelNoteTable, &state->ampLevelTable}})
    {
        table->InitializeCommon(voice, *record);
        table->ProcessForNoteNumber(*record, note);
    }

    // Note 60 gives -9 semitones, or -589824. For a resonance voice the entry's offset is added in
    // semitones, so an offset of 12 moves that to +3, or 196608.
    int64_t keyPitch = int64_t{note - 69} * 65536;
    if (initial.resonanceVoice != 0)
        keyPitch += int64_t{initial.resonanceEntry.offset} * 65536;
    // Kept without tune or table pitch, so that each tick can add the current tune to an unchanged
    // base.
    state->keyPitch = VoiceClampPitch(keyPitch);
    state->pitchModulation = 0;
    state->pitch.pitch =
        VoiceClampPitch(int64_t{state->keyPitch} + GetTuneQ16(voice) + VoiceTablePitchQ16(state->pitchTable));

    // The envelope must start before the note-on level is formed, as that level is the product of
    // the envelope output and the amp's start level.
    mPianoType.GetAmpEG().ProcessNoteOn(voice, state->ampEG);
    mPianoType.GetAmp().TriggerVoiceWithAdjustment(voice, &state->amp, &block->amp,
                                                   state->ampLevelTable.outputValue);
    block->noteOnLevelQ15 = VoiceLevelWord(VoiceEnvelopeQ15(state->ampEG), state->amp.startLevelQ15);
    // Must follow the amp trigger and run once per trigger, because it scales velocityIntensityQ14
    // in place.
    ProcessVelocityIntensity(voice);

    // Both start only at key release.
    PcmOsc::CancelInitialize(&state->noteReleaseOsc, &block->noteReleaseOsc);
    PcmOsc::CancelInitialize(&state->mechanicalNoiseOsc, &block->mechanicalNoiseOsc);

    // Zone, velocity and pedal choice have to be in the state before Initialize, which receives
    // them through it. Its answer becomes the playing flag that gates later processing.
    state->pianoOsc.velocityZone = initial.pianoZone;
    state->pianoOsc.velocity = initial.velocity;
    state->pianoOsc.unaCorda = initial.unaCorda != 0;
    block->pianoPlaying = mPianoType.GetPianoOsc().Initialize(voice, &state->pianoOsc, &block->pianoOsc,
                                                              state->pitch.pitch, kVoicePianoOscLevelQ15)
                              ? 1
                              : 0;

    if (initial.resonanceVoice != 0)
    {
        block->resonanceVoice = 1;
        PcmOsc::CancelInitialize(&state->resonanceOsc, &block->resonanceOsc);
        PanUtil::CalculateStereoPanCoeffs(block->pan, initial.resonanceEntry.panQ30);
        return;
    }

    state->resonanceOsc.velocityZone = initial.resonanceZone;
    state->resonanceOsc.velocity = initial.velocity;
    state->resonanceOsc.unaCorda = initial.unaCorda != 0;
    const IntParameter& trim = initial.unaCorda != 0 ? mPianoType.GetDamperResonanceTrimUnaCorda()
                                                     : mPianoType.GetDamperResonanceTrim();
    // The gain is capped at 1.0, and since 1.0 scales to 32768, one too many for int16_t, the
    // level is capped again.
    const float gain = std::min(trim.GetLinearGainWithModulations(voice), 1.0f);
    const auto level = static_cast<int16_t>(std::min(SaturatingFloatToInt32(gain * 32768.0f), kQ15Max));
    // Zone 255 names no layer: the oscillator stays silent.
    block->resonancePlaying =
        mPianoType.GetResonanceOsc().Initialize(voice, &state->resonanceOsc, &block->resonanceOsc,
                                                state->pitch.pitch, level)
            ? 1
            : 0;
    block->damperResonanceScaleQ30 = kQ30One;
    // Starting from the pedal's present position keeps a pedal already held at note-on from
    // counting as a new press.
    state->damperDown = VoiceDamper(voice) >= kVoiceDamperDown ? 1 : 0;
}

// Blends the amp's velocity intensity towards full for positive settings and towards zero for
// negative ones; 0 leaves it unchanged. From 8192 (0.5), a setting of 8192 gives 4096 + 8192 =
// 12288 (0.75), while -8192 gives 4096 (0.25).
void ProgramPatchVLD1::ProcessVelocityIntensity(Voice* voice)
{
    VLD1VoiceSubRateParams* state = VLD1VoiceSubRateParams::Of(voice);
    const int intensity = mVelocityIntensity.GetValueWithModulationsNormalizedQ14(voice);
    const int magnitude = std::abs(intensity);
    int64_t amount = (int64_t{state->amp.amp.velocityIntensityQ14} * (kQ14One - magnitude)) >> 14;
    if (intensity >= 1)
        amount += magnitude;
    state->amp.amp.velocityIntensityQ14 =
        static_cast<int16_t>(std::clamp<int64_t>(amount, -kQ14One, kQ14One));
    // The start level depends on the intensity just changed, so it is computed again, and the
    // note-on level after it.
    const int32_t total =
        mPianoType.GetAmp()
            .GetTotalLevelQ30(voice, &state->amp.amp, false, state->ampLevelTable.outputValue)
            .first;
    state->amp.startLevelQ15 = static_cast<int16_t>(ParamUtil::ConvertNormalizedQ30ToQ15(total));
    VoiceBlock(voice)->noteOnLevelQ15 =
        VoiceLevelWord(VoiceEnvelopeQ15(state->ampEG), state->amp.startLevelQ15);
}

// Advances a run of voices by one tick in stages. Modulators and envelopes go first, then amp and
// pitch, filter, oscillators, and last the published level. The oscillators read the pitch through
// their link, so it must be written before they run; the level needs both the envelope and the
// amp.
void ProgramPatchVLD1::DoProcessVoiceListSubRate(Voice* first, int count)
{
    if (first == nullptr || count < 1)
        return;
    mPianoType.ProcessVoiceListSubRateForVoiceModulators(first, count);

    ForEachPianoVoice(first, count,
                      [this](Voice* voice, VLD1VoiceSubRateParams* state, VLD1VoiceAudioRateParams*)
                      {
                          mFilterFrequencyNoteTable.ProcessSubRate(voice, state->filterFrequencyTable);
                          state->releaseTimeQ30 = mReleaseTime.GetValueWithModulationsNormalizedQ30(voice);
                          mPianoType.GetAmpEG().ProcessSubRate(voice, state->ampEG);
                      });

    // The voices of one run share their track.
    const int32_t tune = GetTuneQ16(first);
    const VldVoiceAmp& amp = mPianoType.GetAmp();
    ForEachPianoVoice(
        first, count,
        [&amp, tune](Voice* voice, VLD1VoiceSubRateParams* state, VLD1VoiceAudioRateParams* block)
        {
            amp.ProcessSubRateWithAdjustment(voice, &state->amp, &block->amp,
                                             state->ampLevelTable.outputValue);
            state->pitchModulation = 0;
            // Rebuilt from keyPitch rather than adjusted, so a tune change takes effect at once
            // and nothing accumulates.
            state->pitch.pitch =
                VoiceClampPitch(int64_t{state->keyPitch} + tune + VoiceTablePitchQ16(state->pitchTable));
        });

    const VLDFilter& filter = mPianoType.GetFilter();
    ForEachPianoVoice(
        first, count,
        [this, &filter](Voice* voice, VLD1VoiceSubRateParams* state, VLD1VoiceAudioRateParams* block)
        {
            const VoiceModifiers* modifiers = voice->GetVoiceModifiers();
            int32_t macroQ30 = 0;
            // Widened to 64 bits before the shift and then saturated, so a large macro value
            // cannot overflow. 8192 becomes 536870912, which is 0.5 in Q30. Without macro
            // modifiers the adjustment is 0.
            if (modifiers != nullptr && modifiers->macroModifiers != nullptr)
                macroQ30 = SaturateToInt32(
                    int64_t{
                        modifiers->macroModifiers->GetMacro(MacroModifiers::FilterCutoff).GetCurrentValue()}
                    << 16);
            const int32_t lidQ14 =
                mLidPosition.GetRelativeAdjustedValueWithModulationsNormalizedQ30(voice, macroQ30) >> 16;
            filter.ProcessSubRate(voice, &block->filter, lidQ14, state->filterFrequencyTable.outputValue);
        });

    ForEachPianoVoice(first, count,
                      [this](Voice* voice, VLD1VoiceSubRateParams* state, VLD1VoiceAudioRateParams* block)
                      {
                          const VoiceOscStatus status(voice);
                          // A false answer ends that oscillator.
                          const auto run = [voice, &status](const PcmOsc& osc, PcmOscSubRateParams* params,
                                                            PcmOscAudioRateParams* audio, uint8_t& playing,
                                                            VLD1OscStatusWord word)
                          {
                              // This step can only clear the flag. Once ended, an oscillator is
                              // skipped until an Initialize sets its flag again.
                              if (playing != 0)
                                  playing = osc.ProcessSubRate(voice, params, audio, status.Of(word)) ? 1 : 0;
                          };
                          run(mPianoType.GetPianoOsc(), &state->pianoOsc, &block->pianoOsc,
                              block->pianoPlaying, VLD1StatusPiano);
                          // A resonance voice has no other oscillator to run; its resonance and
                          // release oscillators were cancelled at the trigger.
                          if (block->resonanceVoice != 0)
                              return;
                          run(mPianoType.GetResonanceOsc(), &state->resonanceOsc, &block->resonanceOsc,
                              block->resonancePlaying, VLD1StatusResonance);
                          run(mPianoType.GetMechanicalNoiseOsc(), &state->mechanicalNoiseOsc,
                              &block->mechanicalNoiseOsc, block->mechanicalNoisePlaying,
                              VLD1StatusMechanicalNoise);
                          run(mPianoType.GetNoteReleaseOsc(), &state->noteReleaseOsc, &block->noteReleaseOsc,
                              block->noteReleasePlaying, VLD1StatusNoteRelease);
                      });

    const bool damperResonance =
        mDamperResonance.GetValueWithModulationsNormalizedQ30(GetSoundingInstrumentTrackData()) != 0;
    // Q15, truncated; 100 % is 32768.
    const int32_t repedalQ15 = mPianoType.GetRepedalScale().GetInt() * 32768 / 100;
    ForEachPianoVoice(first, count,
                      [damperResonance, repedalQ15](Voice* voice, VLD1VoiceSubRateParams* state,
                                                    VLD1VoiceAudioRateParams* block)
                      {
                          block->currentLevelQ15 =
                              VoiceLevelWord(VoiceEnvelopeQ15(state->ampEG), state->amp.levelQ15);
                          // While damper resonance is off the pedal is not followed, and
                          // damperDown keeps its last value.
                          if (!damperResonance)
                              return;
                          // Only the change from up to down counts as repedalling, so holding the
                          // pedal does not scale again on each tick. Each new press multiplies the
                          // scale: at 50 percent it goes from 1.0 to 0.5, then to 0.25. Shifting
                          // the Q30 scale down by 15 lets the Q15 product land in Q30 again.
                          if (VoiceDamper(voice) < kVoiceDamperDown)
                              state->damperDown = 0;
                          else if (state->damperDown == 0)
                          {
                              state->damperDown = 1;
                              block->damperResonanceScaleQ30 = static_cast<int32_t>(
                                  (int64_t{repedalQ15} * (block->damperResonanceScaleQ30 >> 15)));
                          }
                      });
}

// Records the release for every voice, but starts sounds only for normal notes past
// ReleasePending. Mechanical noise follows in any mode; the release sample also needs a real
// key-up, its switch on, and a voice that is not being held.
void ProgramPatchVLD1::DoNotifyKeyReleased(Voice* voice, int releaseVelocity, int mode)
{
    VLD1VoiceAudioRateParams* block = VoiceBlock(voice);
    block->keyReleased = 1;
    if (voice->GetState() <= Voice::ReleasePending || block->resonanceVoice != 0)
        return;
    StartMechanicalNoise(voice, releaseVelocity);
    if (mode == Voice::KeyUp &&
        mNoteRelease.GetValueWithModulationsNormalizedQ30(GetSoundingInstrumentTrackData()) != 0 &&
        !voice->ShouldHold())
        StartNoteRelease(voice);
}

void ProgramPatchVLD1::StartMechanicalNoise(Voice* voice, int releaseVelocity)
{
    PcmOsc& osc = mPianoType.GetMechanicalNoiseOsc();
    const MultiSampleSet& set = osc.GetMultiSampleSet();
    if (mMechanicalNoise.GetValueWithModulationsNormalizedQ30(GetSoundingInstrumentTrackData()) == 0 ||
        set.GetNumVelocityZones() == 0)
        return;
    // Doubling makes release velocity 64 and above count as 127. Velocity 40 becomes 80, which
    // selects the zone and gives a level of 20640 >> 1 = 10320; the halving keeps the noise at or
    // below half scale.
    const int velocity = std::clamp(2 * releaseVelocity, 0, 127);
    const int zone = FindPlayableVelocityZone(set, velocity);
    // A negative zone means nothing playable was found, so state and flag stay as they are.
    if (zone < 0)
        return;
    VLD1VoiceSubRateParams* state = VLD1VoiceSubRateParams::Of(voice);
    VLD1VoiceAudioRateParams* block = VoiceBlock(voice);
    state->mechanicalNoiseOsc.velocityZone = static_cast<uint8_t>(zone);
    state->mechanicalNoiseOsc.velocity = static_cast<uint8_t>(velocity);
    const auto level = static_cast<int16_t>((velocity * kQ15Max / 127) >> 1);
    block->mechanicalNoisePlaying = osc.Initialize(voice, &state->mechanicalNoiseOsc,
                                                   &block->mechanicalNoiseOsc, state->pitch.pitch, level)
                                        ? 1
                                        : 0;
}

// Starts the release sample at a strength taken from how loud the voice still is, not from the
// release velocity, so a note that has died away gets a soft one.
void ProgramPatchVLD1::StartNoteRelease(Voice* voice)
{
    const VldVoiceInitialState initial = VldVoiceInitialState::Read(voice->GetInitialState());
    const VoiceAudioRateStatus* status = voice->GetAudioRateStatus();
    // Without a status record both values stay 0, which makes the level computed below 0 as well.
    int estimate = 0;
    int velocity = 0;
    if (status != nullptr)
    {
        estimate = status->GetVoiceLevelEstimateQ15();
        const float volume =
            MinusInfinityGainDecibelParameterDescriptor::GetUnmodulatedLevelFloat(mVolume.GetInt());
        // A silent patch has no ratio (0/0 at a silent voice): it plays no
        // release sample.
        if (volume > 0.0f)
        {
            // Dividing by the volume recovers the voice's own loudness, so the volume setting does
            // not shift the velocity zone. At volume 1.0 an estimate of 8192 gives ratio 0.25 and
            // velocity 64; ratios from 0.5 upwards give 127.
            const float ratio = static_cast<float>(estimate) / 32768.0f / volume;
            velocity = ratio > 0.5f ? 127 : static_cast<int>(std::floor(ratio * 127.0f * 2.0f + 0.5f));
        }
    }
    VldOsc& osc = mPianoType.GetNoteReleaseOsc();
    const bool unaCorda = initial.unaCorda != 0;
    const int zone = FindPlayableVelocityZone(
        unaCorda ? osc.GetUnaCordaMultiSampleSet() : osc.GetMultiSampleSet(), velocity);
    if (zone < 0)
        return;
    VLD1VoiceSubRateParams* state = VLD1VoiceSubRateParams::Of(voice);
    VLD1VoiceAudioRateParams* block = VoiceBlock(voice);
    state->noteReleaseOsc.velocityZone = static_cast<uint8_t>(zone);
    state->noteReleaseOsc.velocity = static_cast<uint8_t>(velocity);
    state->noteReleaseOsc.unaCorda = unaCorda;
    const IntParameter& trim =
        unaCorda ? mPianoType.GetNoteReleaseTrimUnaCorda() : mPianoType.GetNoteReleaseTrim();
    const int64_t gainQ15 = SaturatingFloatToInt32(trim.GetLinearGainWithModulations(voice) * 32768.0f);
    // The trim may exceed 1.0, so the product is formed in 64 bits and capped. A gain of 2.0
    // (65536) with an estimate of 8192 gives 16384.
    const auto level = static_cast<int16_t>(std::min<int64_t>((gainQ15 * estimate) >> 15, kQ15Max));
    block->noteReleasePlaying =
        osc.Initialize(voice, &state->noteReleaseOsc, &block->noteReleaseOsc, state->pitch.pitch, level) ? 1
                                                                                                         : 0;
}

// Releases only the modulators and the amp envelope. The oscillators keep running, and
// IsVoiceReleaseComplete decides when the voice is done.
void ProgramPatchVLD1::DoReleaseVoice(Voice* voice)
{
    mPianoType.ReleaseVoiceForVoiceModulators(voice);
    mPianoType.GetAmpEG().Release(voice, VLD1VoiceSubRateParams::Of(voice)->ampEG);
}

void ProgramPatchVLD1::DoQuickReleaseVoice(Voice* voice)
{
    VoiceAmpSubRateParams& amp = VLD1VoiceSubRateParams::Of(voice)->amp.amp;
    // Lowers the floor to 0 but keeps a floor that is already negative, which gives the fade a
    // longer way to go.
    amp.restrikeFloorQ30 = std::min(amp.restrikeFloorQ30, 0);
    const int64_t step = (int64_t{amp.restrikeLevelQ30 - amp.restrikeFloorQ30} * amp.restrikeSpeed) >> 30;
    // The step is the distance to the floor times the speed as a Q30 fraction: from 1.0 to 0 at
    // speed 2^20 it is 1048576, or 1024 steps. The minimum of 1 keeps a tiny distance from
    // rounding to a step of 0.
    amp.restrikeStepQ30 = static_cast<int32_t>(std::max<int64_t>(1, step));
}

// Silences the voice at once instead of fading. Zero level, floor and step leave nothing to ramp,
// and the recorded tick lets IsVoiceReleaseComplete tell when the DSP has caught up.
void ProgramPatchVLD1::DoStealVoice(Voice* voice)
{
    VoiceAmpSubRateParams& amp = VLD1VoiceSubRateParams::Of(voice)->amp.amp;
    amp.restrikeFloorQ30 = 0;
    amp.restrikeLevelQ30 = 0;
    amp.restrikeStepQ30 = 0;
    amp.silentTick = AudioTick::sCurrent.load(std::memory_order_relaxed);
    VLD1VoiceAudioRateParams* block = VoiceBlock(voice);
    block->amp.levelQ15 = 0;
    block->amp.reserved = 1;
}

// Frees all four oscillators whatever their playing flags say, including those that were cancelled
// or have ended.
void ProgramPatchVLD1::DoFreeVoice(Voice* voice)
{
    VLD1VoiceSubRateParams* state = VLD1VoiceSubRateParams::Of(voice);
    PcmOsc::Free(&state->pianoOsc);
    PcmOsc::Free(&state->resonanceOsc);
    PcmOsc::Free(&state->mechanicalNoiseOsc);
    PcmOsc::Free(&state->noteReleaseOsc);
}

void ProgramPatchVLD1::DoApplyRestrikeLevelScaling(Voice* voice, int velocity)
{
    VoiceAmp::ApplyRestrikeLevelScaling(&VLD1VoiceSubRateParams::Of(voice)->amp.amp, velocity);
}

// A voice is complete in one of two ways. Either both release noises have ended and the piano and
// resonance oscillators have each stopped or have a finished envelope, or the restrike level is 0
// and the DSP has reached the tick of silence. The noises are tested without the envelope because
// they start at key release and may outlast it.
bool ProgramPatchVLD1::IsVoiceReleaseComplete(Voice* voice) const
{
    VLD1VoiceSubRateParams* state = VLD1VoiceSubRateParams::Of(voice);
    const VLD1VoiceAudioRateParams* block = VoiceBlock(voice);
    const bool envelopeDone =
        const_cast<VldPianoType&>(mPianoType).GetAmpEG().IsReleaseComplete(EGBase::StateOf(state->ampEG));
    if (block->noteReleasePlaying == 0 && block->mechanicalNoisePlaying == 0 &&
        (block->pianoPlaying == 0 || envelopeDone) && (block->resonancePlaying == 0 || envelopeDone))
        return true;
    const VoiceAmpSubRateParams& amp = state->amp.amp;
    // Unsigned subtraction read as signed survives a wrap of the tick counter: silent tick
    // 4294967294 and DSP tick 3 give 5, correctly later. This holds while the two are less than
    // 2^31 ticks apart.
    const auto sinceSilent = static_cast<int32_t>(static_cast<uint32_t>(DelayedActivationBase::GetDspTick()) -
                                                  static_cast<uint32_t>(amp.silentTick));
    return amp.restrikeLevelQ30 == 0 && sinceSilent >= 0;
}
} // namespace Quorvane
