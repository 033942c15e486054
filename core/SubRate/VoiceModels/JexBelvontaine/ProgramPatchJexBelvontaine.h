/*
 * Defines the organ's patch class and the two memory layouts it works on: its part of the patch
 * block, and the records kept in each voice. The patch views raw storage through these structs, so
 * their sizes and offsets are a fixed contract, checked when the code is built. Components, their
 * running state and the pointers between states all live inside the patch object, while block and
 * voice storage belong to others.
 */
#pragma once

#include "Engine/AudioRateParams.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/ComboOrganBackgroundNoise/ComboOrganBackgroundNoise.h"
#include "SubRate/Components/ComboOrganExpression/JexBelvontaineExpression.h"
#include "SubRate/Components/ComboOrganKey/JexBelvontaineKey.h"
#include "SubRate/Components/ComboOrganToneGenerator/ComboOrganToneGenerator.h"
#include "SubRate/Components/ComboOrganVibrato/ComboOrganVibrato.h"
#include "SubRate/Components/JexBelvontaineBass/JexBelvontaineBass.h"
#include "SubRate/Components/JexBelvontaineDrawbars/JexBelvontaineDrawbars.h"
#include "SubRate/Components/JexBelvontaineManual/JexBelvontaineManual.h"
#include "SubRate/Components/PanOutput/PanOutput.h"
#include "SubRate/VoiceModels/JexBelvontaine/JexBelvontaineModel.pb.h"
#include "SubRate/VoiceModels/ProgramPatchWithVoiceComponentsBase.h"
#include "SubRate/VoiceModels/Voice.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
// The organ's 328 bytes of the patch block, from byte 24.
struct JexBelvontainePatchAudioRateParams
{
    // Takes 20 bytes, so the tone generator starts at 24 + 20 = 44.
    JexBelvontaineVibratoAudioRateParams vibrato;
    JexBelvontaineToneGeneratorAudioRateParams toneGenerator;
    // Covers 28 bytes, 14 for each manual with the lower one first: five 16-bit levels, then two
    // more 16-bit words.
    JexBelvontaineDrawbarsAudioRateParams drawbars;
    JexBelvontaineBassAudioRateParams bass;
    ComboOrganBackgroundNoiseAudioRateParams backgroundNoise;
    // Spells out the gap that brings the expression to byte 336. The number in the name is an
    // offset from the start of the patch block, not from this struct.
    uint8_t unused334[2];
    JexBelvontaineExpressionAudioRateParams expression;
    PanOutputAudioRateParams panOutput;
    // Fills the tail so that the struct ends at byte 352, which is 24 + 328.
    uint8_t unused350[2];
};
// Offsets from the start of the patch block.
static_assert(sizeof(JexBelvontainePatchAudioRateParams) == 328);
// A member that grows or moves stops the build here instead of silently shifting the fields behind
// it. The model reports the 328 bytes as a literal of its own, so a new size has to be changed
// there too.
static_assert(24 + offsetof(JexBelvontainePatchAudioRateParams, vibrato) == 24);
static_assert(24 + offsetof(JexBelvontainePatchAudioRateParams, toneGenerator) == 44);
static_assert(24 + offsetof(JexBelvontainePatchAudioRateParams, drawbars) == 284);
static_assert(24 + offsetof(JexBelvontainePatchAudioRateParams, bass) == 312);
static_assert(24 + offsetof(JexBelvontainePatchAudioRateParams, backgroundNoise) == 332);
static_assert(24 + offsetof(JexBelvontainePatchAudioRateParams, expression) == 336);
static_assert(24 + offsetof(JexBelvontainePatchAudioRateParams, panOutput) == 340);
// The block pointer is a plain cast into the patch area, so this bound is what keeps writes
// through it inside that area.
static_assert(sizeof(JexBelvontainePatchAudioRateParams) <= sizeof(PatchAudioRateParams::patchArea));
static_assert(sizeof(JexBelvontaineKeyAudioRateParams) <= sizeof(VoiceAudioRateParams::modelArea));

// A voice's host records in its sub-rate component area.
struct JexBelvontaineVoiceSubRateRecords
{
    // Filled when the voice is triggered. Its manual and note are then copied into the bass
    // record.
    JexBelvontaineKeyVoiceSubRateParams key;
    // Handed back to the bass on release, quick release and steal, so the bass can tell which note
    // is leaving.
    JexBelvontaineBassVoiceSubRateParams bass;
};
static_assert(sizeof(JexBelvontaineVoiceSubRateRecords) <= Voice::kComponentAreaSize);
// Placement new puts the records straight into the voice's component area, so their alignment may
// not exceed what that area provides.
static_assert(alignof(JexBelvontaineVoiceSubRateRecords) <= 16);

// A program's transistor combo organ: eight components driven in a fixed
// order over the patch block every 12th tick, and one voice per held key
// that carries only the key's record.
class ProgramPatchJexBelvontaine : public StorableServerObject<TavuProtocolMessage::JexBelvontaineModel,
                                                               ProgramPatchWithVoiceComponentsBase, false>
{
  public:
    explicit ProgramPatchJexBelvontaine(Program* program);
    ~ProgramPatchJexBelvontaine() override;

    VoiceModelBase* GetVoiceModel() const override;
    int32_t GetCurrentTotalPatchLevelQ15(Voice* voice) const override;
    // These answers are constants, so no setting or note can change them. Of the optional play
    // modes listed here, only chords are accepted.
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
    void DoPreTriggerInitializeSubRateParams(Voice* voice) override;
    void DoTriggerVoice(Voice* voice) override;
    // Empty because a voice's slice changes on key events alone; the work that recurs is done once
    // for the whole patch.
    void DoProcessVoiceListSubRate(Voice* /*first*/, int /*count*/) override {}
    void DoReleaseVoice(Voice* voice) override;
    void DoQuickReleaseVoice(Voice* voice) override;
    void DoStealVoice(Voice* voice) override;
    void DoFreeVoice(Voice* voice) override;
    void DoAppendRequiredVoiceInfo(const MidiMessage& noteMessage,
                                   std::vector<VoiceInitialState*>& states) override;

    void Store(TavuProtocolMessage::JexBelvontaineModel& message) const override;
    // Into a sounding patch only on the sub-rate thread: the sub-rate task
    // queue or under the scoped sub-rate blocker.
    void Recall(const TavuProtocolMessage::JexBelvontaineModel& message) override;

    // The organ's part of the patch block (spare or slot).
    JexBelvontainePatchAudioRateParams* GetJexBelvontaineBlock() const;
    static JexBelvontaineKeyAudioRateParams* VoiceSlice(Voice* voice);
    // Only a view: it constructs nothing, so the pre-trigger call must have run for this voice.
    static JexBelvontaineVoiceSubRateRecords* VoiceRecords(Voice* voice);

    JexBelvontaineManual& GetManual() { return mManual; }
    JexBelvontaineVibrato& GetVibrato() { return mVibrato; }
    JexBelvontaineToneGenerator& GetToneGenerator() { return mToneGenerator; }
    JexBelvontaineKey& GetKey() { return mKey; }
    JexBelvontaineDrawbars& GetDrawbars() { return mDrawbars; }
    JexBelvontaineBass& GetBass() { return mBass; }
    ComboOrganBackgroundNoise& GetBackgroundNoise() { return mBackgroundNoise; }
    JexBelvontaineExpression& GetExpression() { return mExpression; }
    // Read-only access to the load on each busbar, indexed by manual (0 lower, 1 upper) and then
    // by busbar. The key component does the counting.
    const JexBelvontaineBusbarToneCounter& GetBusbarToneCounter() const
    {
        return mKeyState.busbarToneCounter;
    }

  private:
    // The pointers it sets lead into this same object, so a patch must not be copied or moved byte
    // by byte.
    void ConnectStates();

    // The members are also children in the object tree, but the tree does not own them; the
    // destructor detaches them.
    JexBelvontaineManual mManual;
    JexBelvontaineVibrato mVibrato;
    JexBelvontaineToneGenerator mToneGenerator;
    JexBelvontaineKey mKey;
    JexBelvontaineDrawbars mDrawbars;
    JexBelvontaineBass mBass;
    ComboOrganBackgroundNoise mBackgroundNoise;
    JexBelvontaineExpression mExpression;

    // The states start zeroed, so a key event that arrives before the first processing step reads
    // defined values.
    JexBelvontaineManualSubRateParams mManualState{};
    JexBelvontaineVibratoSubRateParams mVibratoState{};
    JexBelvontaineToneGeneratorSubRateParams mToneGeneratorState{};
    // Holds the tone counter that the drawbars' state points to, so it has to stay in place as
    // long as that state is in use.
    JexBelvontaineKeyPatchSubRateParams mKeyState{};
    JexBelvontaineDrawbarsSubRateParams mDrawbarsState{};
    // The patch's current level is read from here, so it reflects the last time the pan output
    // ran.
    PanOutputSubRateParams mPanState{};
    JexBelvontaineBassPatchSubRateParams mBassState{};
    ComboOrganBackgroundNoiseSubRateParams mBackgroundNoiseState{};
    JexBelvontaineExpressionSubRateParams mExpressionState{};
};
} // namespace Quorvane
