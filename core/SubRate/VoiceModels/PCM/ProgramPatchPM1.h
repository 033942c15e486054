#pragma once

#include "Storage/StorableServerObject.h"
#include "SubRate/Components/AmpEG/AmpEG.h"
#include "SubRate/Components/Driver/Driver.h"
#include "SubRate/Components/Modulator/ModulatorBaseSubRateParams.h"
#include "SubRate/Components/PanOutput/PanOutput.h"
#include "SubRate/Components/PcmOsc/PcmOsc.h"
#include "SubRate/Components/PitchMod/PortamentoPitchMod.h"
#include "SubRate/Components/VoiceAmp/VoiceAmp.h"
#include "SubRate/Modulation/ModulationSource.h"
#include "SubRate/VoiceModels/PCM/PM1Filter.h"
#include "SubRate/VoiceModels/PCM/PM1Model.pb.h"
#include "SubRate/VoiceModels/ProgramPatchWithVoiceComponentsBase.h"
#include "SubRate/VoiceModels/Voice.h"
#include "SubRate/VoiceModels/VoiceInitialState.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace Quorvane
{
// The PCM synthesizer's record in a voice initial state's model data: the
// velocity layers the voice plays.
struct PM1VoiceInitialState
{
    static constexpr uint8_t kNoLayer = 255;

    uint16_t layerCount = 0;
    uint8_t layer1 = 0;
    uint8_t layer2 = kNoLayer;

    static PM1VoiceInitialState Read(const VoiceInitialState* state)
    {
        PM1VoiceInitialState record;
        if (state != nullptr)
            std::memcpy(&record, state->modelData, sizeof(record));
        return record;
    }
    void Write(VoiceInitialState* state) const { std::memcpy(state->modelData, this, sizeof(*this)); }
};
static_assert(sizeof(PM1VoiceInitialState) == 4);
static_assert(std::is_trivially_copyable_v<PM1VoiceInitialState>);

// The model's area of a voice block (voice bytes 32 to 235).
struct PM1VoiceAudioRateParams
{
    PcmOscAudioRateParams layer1;
    PM1FilterAudioRateParams filter;
    VoiceAmpAudioRateParams amp;
    DriverAudioRateParams driver;
    PanOutputAudioRateParams pan;
    uint8_t padding178[2];
    PcmOscAudioRateParams layer2;
};
static_assert(offsetof(PM1VoiceAudioRateParams, filter) == 88 - 32);
static_assert(offsetof(PM1VoiceAudioRateParams, amp) == 156 - 32);
static_assert(offsetof(PM1VoiceAudioRateParams, driver) == 162 - 32);
static_assert(offsetof(PM1VoiceAudioRateParams, pan) == 168 - 32);
static_assert(offsetof(PM1VoiceAudioRateParams, layer2) == 180 - 32);
static_assert(offsetof(PM1VoiceAudioRateParams, layer2) + offsetof(PcmOscAudioRateParams, sampleAddress) ==
              196 - 32);
static_assert(sizeof(PM1VoiceAudioRateParams) == 204);

// The voice's per-tick state, in its sub-rate component area.
struct PM1VoiceSubRateParams
{
    VoicePortamentoPitchModSubRateParams portamento;
    PcmOscSubRateParams layer1;
    PcmOscSubRateParams layer2;
    PM1FilterSubRateParams filter;
    VoiceAmpSubRateParams amp;
    ModulatorBaseSubRateParams ampEG;
    DriverSubRateParams driver;
    PanOutputSubRateParams pan;
    // The amp envelope's output as the voice amp reads it.
    ModulationValue<short> ampEnvelopeOutput;
};
static_assert(sizeof(PM1VoiceSubRateParams) <= Voice::kComponentAreaSize);
static_assert(std::is_trivially_copyable_v<PM1VoiceSubRateParams>);

// The voice's amp envelope as a modulation source of the "Voice" context.
class ModulationSourcePM1AmpEG : public ModulationSource
{
  public:
    ModulationSourcePM1AmpEG() : ModulationSource("Amp EG") {}
    int GetValueQ14(const ModulationSourceData* data) const override;
    bool HasValidValue(const ModulationSourceData*) const override { return true; }
    bool IsVoiceSource() const override { return true; }
    ModulationSourceCategory GetModulationSourceCategory() const override
    {
        return ModulationSourceCategoryEnvelope;
    }
};

// The PCM synthesizer's patch: one or two velocity layers of a multisample
// set per voice, the dual filter, the driver, the voice amp with its
// envelope, portamento pitch and a pan output per voice. All work is per
// voice; the model has no patch process.
class ProgramPatchPM1
    : public StorableServerObject<TavuProtocolMessage::PM1Model, ProgramPatchWithVoiceComponentsBase, false>
{
  public:
    static constexpr int kNumModuloLists = 12;
    static constexpr int32_t kMaxPitch = 4521984; // +69 semitones
    static ModulationSourcePM1AmpEG m_dmodSrcAmpEG;

    explicit ProgramPatchPM1(Program* program);
    ~ProgramPatchPM1() override;

    VoiceModelBase* GetVoiceModel() const override;
    int32_t CalculateInitialKeyTrackPitchPlusPortamento(Voice* voice) override;
    int32_t GetCurrentTotalPatchLevelQ15(Voice* voice) const override;
    void ActivatePcm(PoolObject::LoadStatusListener* listener, bool wait) override;
    void DeactivatePcm() override;
    void ResetPortamento() override;
    Cost GetVoiceCostEstimate() const override;
    int GetNumVoiceModelSpecificVoiceModulators() const override { return 1; }
    ModulationSource* GetVoiceModelSpecificVoiceModulator(int index) const override;

    void DoPreTriggerInitializeSubRateParams(Voice* voice) override;
    void DoTriggerVoice(Voice* voice) override;
    void DoTriggerLegatoVoice(Voice* voice) override;
    void DoProcessVoiceListSubRate(Voice* first, int count) override;
    void DoReleaseVoice(Voice* voice) override;
    void DoQuickReleaseVoice(Voice* voice) override;
    void DoStealVoice(Voice* voice) override;
    void DoFreeVoice(Voice* voice) override;
    bool IsVoiceReleaseComplete(Voice* voice) const override;
    void DoAppendRequiredVoiceInfo(const MidiMessage& noteMessage,
                                   std::vector<VoiceInitialState*>& states) override;

    void Store(TavuProtocolMessage::PM1Model& message) const override;
    void Recall(const TavuProtocolMessage::PM1Model& message) override;

    static PM1VoiceSubRateParams* SubRateParams(Voice* voice)
    {
        return reinterpret_cast<PM1VoiceSubRateParams*>(voice->GetSubRateBlock().components);
    }
    // The voice's model area in the working image; null without one.
    static PM1VoiceAudioRateParams* VoiceBlock(const Voice* voice);

    PcmOsc& GetOscillator() { return mOscillator; }
    VoicePortamentoPitchMod& GetPitch() { return mPitch; }
    PM1Filter& GetFilter() { return mFilter; }
    Driver& GetDriver() { return mDriver; }
    VoiceAmp& GetAmp() { return mAmp; }
    AmpEG& GetAmpEG() { return mAmpEG; }

  private:
    // The stolen voice's fade: silent at once, the DSP told to cut it.
    static void CutVoice(PM1VoiceSubRateParams* state, PM1VoiceAudioRateParams* block);
    static void InitializeRouting(PM1VoiceSubRateParams* state);

    PcmOsc mOscillator;
    VoicePortamentoPitchMod mPitch;
    PM1Filter mFilter;
    Driver mDriver;
    VoiceAmp mAmp;
    AmpEG mAmpEG;
};
} // namespace Quorvane
