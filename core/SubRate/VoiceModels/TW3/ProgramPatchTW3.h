#pragma once

#include "Engine/AudioRateParams.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/PanOutput/PanOutput.h"
#include "SubRate/Components/TW3Amp/TW3Amp.h"
#include "SubRate/Components/TW3KeyClick/TW3KeyClick.h"
#include "SubRate/Components/TW3Manual/TW3Manual.h"
#include "SubRate/Components/TW3Osc/TW3Osc.h"
#include "SubRate/Components/TW3Percussion/TW3Percussion.h"
#include "SubRate/Components/TW3Rotary/TW3Rotary.h"
#include "SubRate/Components/TW3Tonewheels/TW3Tonewheels.h"
#include "SubRate/Components/TW3VibratoChorus/TW3VibratoChorus.h"
#include "SubRate/VoiceModels/ProgramPatchBase.h"
#include "SubRate/VoiceModels/TW3/TW3Model.pb.h"
#include "SubRate/VoiceModels/Voice.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
// The organ's 244 bytes of the patch block, from byte 24.
struct TW3PatchAudioRateParams
{
    TW3ManualPatchAudioRateParams manual;
    TW3TonewheelsAudioRateParams tonewheels;
    TW3PercussionAudioRateParams percussion;
    TW3OscPatchAudioRateParams osc;
    TW3KeyClickPatchAudioRateParams keyClick;
    TW3VibratoChorusAudioRateParams vibratoChorus;
    TW3AmpAudioRateParams amp;
    TW3RotaryAudioRateParams rotary;
    PanOutputAudioRateParams panOutput;
    uint8_t padding266[2];
};
// Offsets from the start of the patch block.
static_assert(sizeof(TW3PatchAudioRateParams) == 244);
static_assert(24 + offsetof(TW3PatchAudioRateParams, tonewheels) == 28);
static_assert(24 + offsetof(TW3PatchAudioRateParams, percussion) == 44);
static_assert(24 + offsetof(TW3PatchAudioRateParams, osc) == 60);
static_assert(24 + offsetof(TW3PatchAudioRateParams, keyClick) == 104);
static_assert(24 + offsetof(TW3PatchAudioRateParams, vibratoChorus) == 152);
static_assert(24 + offsetof(TW3PatchAudioRateParams, amp) == 172);
static_assert(24 + offsetof(TW3PatchAudioRateParams, rotary) == 204);
static_assert(24 + offsetof(TW3PatchAudioRateParams, panOutput) == 256);
static_assert(sizeof(TW3PatchAudioRateParams) <= sizeof(PatchAudioRateParams::patchArea));
static_assert(sizeof(TW3OscVoiceAudioRateParams) <= sizeof(VoiceAudioRateParams::modelArea));

// Where the DSP reports the rotary in the patch's status record.
constexpr std::size_t kTW3RotaryStatusOffset = 8;
static_assert(kTW3RotaryStatusOffset - offsetof(PatchAudioRateStatus, body) +
                  sizeof(TW3RotaryAudioRateStatus) <=
              sizeof(PatchAudioRateStatus::body));

// A voice's host records in its sub-rate component area. Sized by sizeof:
// the pointers make them larger on a 64-bit host than on the board.
struct TW3VoiceSubRateRecords
{
    TW3ManualVoiceSubRateParams manual;
    TW3OscVoiceSubRateParams osc;
    TW3KeyClickVoiceSubRateParams keyClick;
};
static_assert(sizeof(TW3VoiceSubRateRecords) <= Voice::kComponentAreaSize);
static_assert(alignof(TW3VoiceSubRateRecords) <= 16);

// A program's tonewheel organ: eight components driven in a fixed order
// over the patch block, and one voice per sounding key that only carries
// the key's record.
class ProgramPatchTW3 : public StorableServerObject<TavuProtocolMessage::TW3Model, ProgramPatchBase, false>
{
  public:
    explicit ProgramPatchTW3(Program* program);
    ~ProgramPatchTW3() override;

    VoiceModelBase* GetVoiceModel() const override;
    int32_t GetCurrentTotalPatchLevelQ15(Voice* voice) const override;
    bool CanDoHalfDamper() const override { return false; }
    bool CanDoTriggerOnKeyOff() const override { return false; }
    bool CanDoMonoLegato() const override { return false; }
    bool CanDoUnison() const override { return false; }
    bool CanDoChord() const override { return true; }
    int GetTriggerType(int /*note*/) const override { return 1; }
    int GetExclusiveGroup(int /*note*/) const override { return 0; }
    void ActivateMeters() override { mRotary.ActivateMeters(); }
    void DeactivateMeters() override { mRotary.DeactivateMeters(); }
    bool IsVoiceReleaseComplete(Voice* voice) const override;

    void DoInitializePatchSubRate() override;
    void DoProcessPatchSubRate() override;
    void DoPreTriggerInitializeSubRateParams(Voice* voice) override;
    void DoTriggerVoice(Voice* voice) override;
    void DoProcessVoiceListSubRate(Voice* /*first*/, int /*count*/) override {}
    void DoReleaseVoice(Voice* voice) override;
    void DoQuickReleaseVoice(Voice* voice) override { ReleaseVoice(voice); }
    void DoStealVoice(Voice* voice) override;
    void DoAppendRequiredVoiceInfo(const MidiMessage& noteMessage,
                                   std::vector<VoiceInitialState*>& states) override;

    void Store(TavuProtocolMessage::TW3Model& message) const override;
    // Into a sounding patch only on the sub-rate thread: the sub-rate task
    // queue or under the scoped sub-rate blocker.
    void Recall(const TavuProtocolMessage::TW3Model& message) override;

    // The organ's part of the patch block (spare or slot).
    TW3PatchAudioRateParams* GetTW3Block() const;
    static TW3OscVoiceAudioRateParams* VoiceSlice(Voice* voice);
    static TW3VoiceSubRateRecords* VoiceRecords(Voice* voice);

    TW3Manual& GetManual() { return mManual; }
    TW3Tonewheels& GetTonewheels() { return mTonewheels; }
    TW3Percussion& GetPercussion() { return mPercussion; }
    TW3Osc& GetOscillator() { return mOsc; }
    TW3KeyClick& GetKeyClick() { return mKeyClick; }
    TW3VibratoChorus& GetVibratoChorus() { return mVibratoChorus; }
    TW3Amp& GetAmp() { return mAmp; }
    TW3Rotary& GetRotary() { return mRotary; }
    const TW3ManualPatchSubRateParams& GetManualState() const { return mManualState; }
    const TW3RotarySubRateParams& GetRotaryState() const { return mRotaryState; }

  private:
    void ConnectStates();

    TW3Manual mManual;
    TW3Tonewheels mTonewheels;
    TW3Percussion mPercussion;
    TW3Osc mOsc;
    TW3KeyClick mKeyClick;
    TW3VibratoChorus mVibratoChorus;
    TW3Amp mAmp;
    TW3Rotary mRotary;

    TW3ManualPatchSubRateParams mManualState{};
    TW3TonewheelsSubRateParams mTonewheelsState{};
    TW3PercussionSubRateParams mPercussionState{};
    TW3OscPatchSubRateParams mOscState{};
    TW3KeyClickPatchSubRateParams mKeyClickState{};
    TW3VibratoChorusSubRateParams mVibratoChorusState{};
    TW3AmpSubRateParams mAmpState{};
    TW3RotarySubRateParams mRotaryState{};
    PanOutputSubRateParams mPanState{};
    PanOutputKeptWords mPanKept{};
};
} // namespace Quorvane
