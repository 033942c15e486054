/*
 * Declares the organ's program patch and the memory layouts it shares with the audio-rate side.
 * The patch owns its components and, apart from them, a running state for each; the results go
 * into one packed struct inside the patch block. Each voice adds only a key block and a small
 * record, both laid over raw areas of the voice. The size and offset checks tie these layouts
 * together, so a changed field stops the build instead of shifting the data that follows it.
 */
#pragma once

#include "Engine/AudioRateParams.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/ComboCompactBass/ComboCompactBass.h"
#include "SubRate/Components/ComboCompactPreamp/ComboCompactPreamp.h"
#include "SubRate/Components/ComboCompactToneMixer/ComboCompactToneMixer.h"
#include "SubRate/Components/ComboOrganBackgroundNoise/ComboOrganBackgroundNoise.h"
#include "SubRate/Components/ComboOrganKey/ComboCompactKey.h"
#include "SubRate/Components/ComboOrganToneGenerator/ComboOrganToneGenerator.h"
#include "SubRate/Components/ComboOrganVibrato/ComboOrganVibrato.h"
#include "SubRate/Components/PanOutput/PanOutput.h"
#include "SubRate/VoiceModels/ComboCompact/ComboCompactModel.pb.h"
#include "SubRate/VoiceModels/ProgramPatchWithVoiceComponentsBase.h"
#include "SubRate/VoiceModels/Voice.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
// The organ's 300 bytes of the patch block, from byte 24.
struct ComboCompactPatchAudioRateParams
{
    // The order of the fields is the layout. Moving, adding or resizing one shifts all that
    // follow, and the checks below have to change together with whatever reads the block by
    // offset.
    ComboCompactVibratoAudioRateParams vibrato;
    ComboCompactToneGeneratorAudioRateParams toneGenerator;
    ComboCompactToneMixerAudioRateParams toneMixer;
    ComboCompactBassAudioRateParams bass;
    ComboOrganBackgroundNoiseAudioRateParams backgroundNoise;
    ComboCompactPreampAudioRateParams preamp;
    PanOutputAudioRateParams panOutput;
};
// Offsets from the start of the patch block.
static_assert(sizeof(ComboCompactVibratoAudioRateParams) == 16);
// The parts add up without padding: 16 + 240 + 24 + 6 + 2 + 2 + 10 = 300.
static_assert(sizeof(ComboCompactToneGeneratorAudioRateParams) == 240);
static_assert(sizeof(ComboCompactToneMixerAudioRateParams) == 24);
static_assert(sizeof(ComboCompactBassAudioRateParams) == 6);
static_assert(sizeof(ComboOrganBackgroundNoiseAudioRateParams) == 2);
static_assert(sizeof(ComboCompactPreampAudioRateParams) == 2);
static_assert(sizeof(PanOutputAudioRateParams) == 10);
static_assert(sizeof(ComboCompactPatchAudioRateParams) == 300);
// 24 bytes come before the organ's part. The tone mixer, for example, starts at 24 + 16 + 240 =
// 280, and the bass 24 bytes later at 304.
static_assert(24 + offsetof(ComboCompactPatchAudioRateParams, vibrato) == 24);
static_assert(24 + offsetof(ComboCompactPatchAudioRateParams, toneGenerator) == 40);
static_assert(24 + offsetof(ComboCompactPatchAudioRateParams, toneMixer) == 280);
static_assert(24 + offsetof(ComboCompactPatchAudioRateParams, bass) == 304);
static_assert(24 + offsetof(ComboCompactPatchAudioRateParams, backgroundNoise) == 310);
static_assert(24 + offsetof(ComboCompactPatchAudioRateParams, preamp) == 312);
static_assert(24 + offsetof(ComboCompactPatchAudioRateParams, panOutput) == 314);
static_assert(24 + sizeof(ComboCompactPatchAudioRateParams) == 324);
// GetOrganBlock lays the struct over patchArea, so a larger struct would write past the end of
// that area.
static_assert(sizeof(ComboCompactPatchAudioRateParams) <= sizeof(PatchAudioRateParams::patchArea));
// The same rule for the key block that VoiceKeyBlock lays over a voice's modelArea.
static_assert(sizeof(ComboCompactKeyAudioRateParams) <= sizeof(VoiceAudioRateParams::modelArea));

// A voice's host record in its sub-rate component area.
struct ComboCompactVoiceSubRateRecords
{
    ComboCompactKeyVoiceSubRateParams key;
};
// VoiceRecords casts the voice's component area to this struct, so anything added to it must still
// fit there.
static_assert(sizeof(ComboCompactVoiceSubRateRecords) <= Voice::kComponentAreaSize);

// A program's ZR-1 combo organ: seven components driven in a fixed order over
// the patch block every 12th tick, and one voice per held key that carries
// the key's record.
class ProgramPatchComboCompact : public StorableServerObject<TavuProtocolMessage::ComboCompactModel,
                                                             ProgramPatchWithVoiceComponentsBase, false>
{
  public:
    explicit ProgramPatchComboCompact(Program* program);
    ~ProgramPatchComboCompact() override;

    VoiceModelBase* GetVoiceModel() const override;
    int32_t GetCurrentTotalPatchLevelQ15(Voice* voice) const override;
    // Of the optional playing modes listed here only chord is offered. The trigger type and the
    // exclusive group are the same for every note.
    bool CanDoHalfDamper() const override { return false; }
    bool CanDoTriggerOnKeyOff() const override { return false; }
    bool CanDoMonoLegato() const override { return false; }
    bool CanDoUnison() const override { return false; }
    bool CanDoChord() const override { return true; }
    int GetTriggerType(int /*note*/) const override { return 1; }
    int GetExclusiveGroup(int /*note*/) const override { return 0; }
    bool IsVoiceReleaseComplete(Voice* voice) const override;

    void DoInitializePatchSubRate() override;
    void DoProcessPatchSubRate() override;
    // Nothing to prepare: DoTriggerVoice sets up the key's record and block itself.
    void DoPreTriggerInitializeSubRateParams(Voice* /*voice*/) override {}
    void DoTriggerVoice(Voice* voice) override;
    // Voices need no work between events. Their blocks are written on trigger, release, steal and
    // free, and the sound common to all keys is handled by the patch step.
    void DoProcessVoiceListSubRate(Voice* /*first*/, int /*count*/) override {}
    void DoReleaseVoice(Voice* voice) override;
    void DoQuickReleaseVoice(Voice* voice) override;
    void DoStealVoice(Voice* voice) override;
    void DoFreeVoice(Voice* voice) override;
    void DoAppendRequiredVoiceInfo(const MidiMessage& noteMessage,
                                   std::vector<VoiceInitialState*>& states) override;

    void Store(TavuProtocolMessage::ComboCompactModel& message) const override;
    // Into a sounding patch only on the sub-rate thread (its task queue) or
    // under the scoped sub-rate blocker: recall deletes the tone stop sets
    // the sub-rate thread reads.
    void Recall(const TavuProtocolMessage::ComboCompactModel& message) override;

    // The organ's part of the patch block (spare or slot).
    ComboCompactPatchAudioRateParams* GetOrganBlock() const;
    // Static, as the result depends on the voice alone. The pointer may lead to the shared spare
    // block, so do not keep it as the identity of a voice.
    static ComboCompactKeyAudioRateParams* VoiceKeyBlock(Voice* voice);
    static ComboCompactVoiceSubRateRecords* VoiceRecords(Voice* voice);

    ComboCompactVibrato& GetVibrato() { return mVibrato; }
    ComboCompactToneGenerator& GetToneGenerator() { return mToneGenerator; }
    ComboCompactKey& GetKey() { return mKey; }
    ComboCompactToneMixer& GetToneMixer() { return mToneMixer; }
    ComboCompactBass& GetBass() { return mBass; }
    ComboOrganBackgroundNoise& GetBackgroundNoise() { return mBackgroundNoise; }
    ComboCompactPreamp& GetPreamp() { return mPreamp; }
    // Read-only for callers, because the tone mixer and the bass follow these counters and only
    // the key component may keep them in step with the voices.
    const ComboCompactKeyPatchSubRateParams& GetKeyState() const { return mKeyState; }

  private:
    void ConnectStates();
    void RewriteToneMixer();

    // The components are held by value and are also registered as children. A new one has to be
    // added in the constructor, taken out in the destructor, and included in the patch steps,
    // Store and Recall.
    ComboCompactVibrato mVibrato;
    ComboCompactToneGenerator mToneGenerator;
    ComboCompactKey mKey;
    ComboCompactToneMixer mToneMixer;
    ComboCompactBass mBass;
    ComboOrganBackgroundNoise mBackgroundNoise;
    ComboCompactPreamp mPreamp;

    // Running values, kept apart from the components' settings. Some of these structs hold
    // pointers to others in this group, which the constructor sets through ConnectStates before
    // the first key event can arrive.
    ComboCompactVibratoSubRateParams mVibratoState{};
    ComboCompactToneGeneratorSubRateParams mToneGeneratorState{};
    ComboCompactKeyPatchSubRateParams mKeyState{};
    ComboCompactToneMixerSubRateParams mToneMixerState{};
    ComboCompactBassSubRateParams mBassState{};
    ComboOrganBackgroundNoiseSubRateParams mBackgroundNoiseState{};
    ComboCompactPreampSubRateParams mPreampState{};
    // Also the source of the patch level that GetCurrentTotalPatchLevelQ15 returns.
    PanOutputSubRateParams mPanState{};
};
} // namespace Quorvane
