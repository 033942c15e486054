#pragma once

#include "Storage/StorableServerObject.h"
#include "SubRate/Components/AmpEG/AmpEG.h"
#include "SubRate/Components/Driver/Driver.h"
#include "SubRate/Components/ExternalInput/ExternalInput.h"
#include "SubRate/Components/Filter/FilterMatrix.h"
#include "SubRate/Components/PanOutput/PanOutput.h"
#include "SubRate/Components/PitchMod/PortamentoPitchMod.h"
#include "SubRate/Components/QN1Osc/QN1Osc.h"
#include "SubRate/Components/VoiceAmp/VoiceAmp.h"
#include "SubRate/Modulation/ModulationSource.h"
#include "SubRate/VoiceModels/ProgramPatchWithVoiceComponentsBase.h"
#include "SubRate/VoiceModels/QN1/QN1Model.pb.h"
#include "SubRate/VoiceModels/Voice.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace Quorvane
{
// A voice's state for this model, in the voice's component area.
struct QN1VoiceSubRateParams
{
    VoiceAmpSubRateParams amp;
    ModulatorBaseSubRateParams ampEG; // output level first
    VoicePortamentoPitchModSubRateParams pitch;
    QN1OscSubRateParams osc;
    FilterMatrixSubRateParams filter;
    DriverSubRateParams driver;
    PanOutputSubRateParams pan;
};
static_assert(sizeof(QN1VoiceSubRateParams) <= Voice::kComponentAreaSize);
static_assert(alignof(QN1VoiceSubRateParams) <= 16);
static_assert(std::is_standard_layout_v<QN1VoiceSubRateParams> &&
              std::is_trivially_copyable_v<QN1VoiceSubRateParams>);
// The amp reads the envelope's output pair where the record keeps it.
static_assert(offsetof(ModulatorBaseSubRateParams, outputValue) == 0 &&
              offsetof(ModulatorBaseSubRateParams, outputDiscontinuity) == 2 &&
              sizeof(ModulationValue<short>) == 4 && offsetof(ModulationValue<short>, second) == 2);

// The model's 280 bytes of a voice block, from byte 32.
struct QN1VoiceAudioRateParams
{
    QN1OscAudioRateParams osc;
    FilterMatrixAudioRateParams filter;
    VoiceAmpAudioRateParams amp;
    DriverAudioRateParams driver;
    PanOutputAudioRateParams pan;
    uint8_t padding[2];
};
static_assert(offsetof(QN1VoiceAudioRateParams, filter) == 128 - 32);
static_assert(offsetof(QN1VoiceAudioRateParams, amp) == 288 - 32);
static_assert(offsetof(QN1VoiceAudioRateParams, driver) == 294 - 32);
static_assert(offsetof(QN1VoiceAudioRateParams, pan) == 300 - 32);
static_assert(sizeof(QN1VoiceAudioRateParams) == 280);

struct QN1ListVoice;

// "Amp EG": a voice's amp-envelope output as a modulation source.
class ModulationSourceQN1AmpEG : public ModulationSource
{
  public:
    ModulationSourceQN1AmpEG() : ModulationSource("Amp EG") {}
    int GetValueQ14(const ModulationSourceData* data) const override;
    bool HasValidValue(const ModulationSourceData* /*data*/) const override { return true; }
    bool IsVoiceSource() const override { return true; }
    ModulationSourceCategory GetModulationSourceCategory() const override
    {
        return ModulationSourceCategoryEnvelope;
    }
};

// A patch of the analog-modelling synthesizer: per voice the oscillator
// block, the filter matrix, the drive stage, the voice amp with its
// envelope, the pitch with portamento and the pan output; per patch the
// external input.
class ProgramPatchQN1
    : public StorableServerObject<TavuProtocolMessage::QN1Model, ProgramPatchWithVoiceComponentsBase, true>
{
  public:
    static const ModulationSourceQN1AmpEG m_dmodSrcAmpEG;
    // The pitch ceiling: +69 semitones in Q16.
    static constexpr int32_t kMaxPitch = 0x450000;
    // Where the DSP reports the external input in the patch's status record.
    static constexpr std::size_t kExternalInputStatusOffset = 8;

    explicit ProgramPatchQN1(Program* program);
    ~ProgramPatchQN1() override;

    VoiceModelBase* GetVoiceModel() const override;
    int32_t CalculateInitialKeyTrackPitchPlusPortamento(Voice* voice) override;
    int32_t GetCurrentTotalPatchLevelQ15(Voice* voice) const override;
    bool CanDoUnison() const override { return true; }
    bool CanDoChord() const override { return true; }
    int GetExclusiveGroup(int /*note*/) const override { return 0; }
    void ActivateMeters() override;
    void DeactivateMeters() override;
    void ResetPortamento() override;
    Cost GetVoiceCostEstimate() const override;
    bool IsVoiceReleaseComplete(Voice* voice) const override;
    void HandleAdoptionByTrack(Track* track) override;
    int GetNumVoiceModelSpecificVoiceModulators() const override { return 1; }
    ModulationSource* GetVoiceModelSpecificVoiceModulator(int index) const override;

    void DoInitializePatchSubRate() override;
    void DoProcessPatchSubRate() override;
    void DoPreTriggerInitializeSubRateParams(Voice* voice) override;
    void DoTriggerVoice(Voice* voice) override;
    void DoTriggerLegatoVoice(Voice* voice) override;
    void DoProcessVoiceListSubRate(Voice* first, int count) override;
    void DoReleaseVoice(Voice* voice) override;
    void DoQuickReleaseVoice(Voice* voice) override;
    void DoStealVoice(Voice* voice) override;
    void DoAppendRequiredVoiceInfo(const MidiMessage& noteMessage,
                                   std::vector<VoiceInitialState*>& states) override;

    void Store(TavuProtocolMessage::QN1Model& message) const override;
    void Recall(const TavuProtocolMessage::QN1Model& message) override;

    static QN1VoiceSubRateParams* VoiceState(Voice* voice);
    static QN1VoiceAudioRateParams* VoiceBlock(Voice* voice);

    ExternalInput& GetExternalInput() { return mExternalInput; }
    QN1Osc& GetOscillator() { return mOscillator; }
    VoiceAmp& GetAmp() { return mAmp; }
    AmpEG& GetAmpEG() { return mAmpEG; }
    VoicePortamentoPitchMod& GetPitch() { return mPitch; }
    FilterMatrix& GetFilterMatrix() { return mFilterMatrix; }
    Driver& GetDriver() { return mDriver; }

  private:
    // Level 0 at once and the DSP told to cut without a ramp.
    static void CutVoiceImmediately(Voice* voice);
    // At most kNumVoices voices of the list, each with its state and block.
    void ProcessVoiceEntries(const QN1ListVoice* entries, int count, const Voice* newest, bool solo);

    ExternalInput mExternalInput;
    QN1Osc mOscillator;
    VoiceAmp mAmp;
    AmpEG mAmpEG;
    VoicePortamentoPitchMod mPitch;
    FilterMatrix mFilterMatrix;
    Driver mDriver;
};
} // namespace Quorvane
