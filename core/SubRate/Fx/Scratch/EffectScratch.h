#pragma once

#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/Scratch/ScratchEffect.pb.h"
#include "SubRate/Modulation/ModulationSourceSelector.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
enum ScratchEnvelopeSelect
{
    ScratchEnvelopeModulationSource = 0,
    ScratchEnvelopeInput = 1,
};

enum ScratchDirectMix
{
    ScratchDirectMixAlwaysOn = 0,
    ScratchDirectMixAlwaysOff = 1,
    ScratchDirectMixCrossFade = 2,
};

// What opens the record gate.
inline constexpr StringListTable<TavuProtocolMessage::ScratchEffect_EnvelopeSelect, ScratchEnvelopeSelect, 2>
    kScratchEnvelopeSelectList{{
        {ScratchEnvelopeModulationSource, "Modulation Source",
         TavuProtocolMessage::ScratchEffect::ENVELOPESELECT_DMOD},
        {ScratchEnvelopeInput, "Input", TavuProtocolMessage::ScratchEffect::ENVELOPESELECT_INPUT},
    }};
using ScratchEnvelopeSelectParameterDescriptor = StringListParameterDescriptor<kScratchEnvelopeSelectList>;

inline constexpr StringListTable<TavuProtocolMessage::ScratchEffect_DirectMix, ScratchDirectMix, 3>
    kScratchDirectMixList{{
        {ScratchDirectMixAlwaysOn, "Always On", TavuProtocolMessage::ScratchEffect::MIX_ALWAYS_ON},
        {ScratchDirectMixAlwaysOff, "Always Off", TavuProtocolMessage::ScratchEffect::MIX_ALWAYS_OFF},
        {ScratchDirectMixCrossFade, "Cross Fade", TavuProtocolMessage::ScratchEffect::MIX_CROSS_FADE},
    }};
using ScratchDirectMixParameterDescriptor = StringListParameterDescriptor<kScratchDirectMixList>;

struct ScratchAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t fixed8;             // 0x40000000
    int32_t manual;             // Q31 1 - "Scratch Manual"
    int32_t playbackResponseA;  // 16.16
    int32_t inputThreshold;     // the input gate's level word
    int32_t recordResponse;     // 16.16
    int32_t fixed28;            // 0x0CCC0000
    int32_t fixed32;            // 0x06660000
    int32_t inputGate;          // selector: the gate follows the input
    int32_t modulationGate;     // selector: the gate follows the source
    int32_t modulationGateOpen; // 0x3FFFFFFF while the source is above the threshold
    int32_t fixed48;            // 0x7FC00000
    int32_t playbackResponseB;  // 16.16
    int32_t crossFade;          // direct-mix selectors
    int32_t alwaysOn;
};
static_assert(sizeof(ScratchAudioRateParams) == 64);
static_assert(offsetof(ScratchAudioRateParams, manual) == 12);
static_assert(offsetof(ScratchAudioRateParams, inputThreshold) == 20);
static_assert(offsetof(ScratchAudioRateParams, recordResponse) == 24);
static_assert(offsetof(ScratchAudioRateParams, inputGate) == 36);
static_assert(offsetof(ScratchAudioRateParams, modulationGateOpen) == 44);
static_assert(offsetof(ScratchAudioRateParams, playbackResponseB) == 52);
static_assert(offsetof(ScratchAudioRateParams, alwaysOn) == 60);

// Records its slot's signal while a gate is open and plays it back under a
// manual scratch control; the DSP holds the recording.
class EffectScratch : public ParameterTableEffect<EffectScratch, TavuProtocolMessage::ScratchEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 67;

    EffectScratch(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectScratch() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    // The words of "Rec Gate Input Threshold" and "Rec Response", each read
    // as Q14 percent.
    static int32_t InputThresholdWord(int32_t thresholdQ14);
    static int32_t RecordResponseWord(int32_t responseQ14);

    static const EffectParameterTable kParameters;

    ReadOnlyBoolParameter& GetModulationStatus() { return mModulationStatus; }

  private:
    void ChangeEnabled();

    IntParameter mEnvelopeSelect;
    ReadOnlyBoolParameter mModulationStatus;
    ModulationSourceSelector mModulationSource;
    IntParameter mModulationThreshold;
    IntParameter mInputThreshold;
    IntParameter mRecordResponse;
    IntParameter mManual;
    IntParameter mPlaybackResponse;
    IntParameter mDirectMix;

    static const EffectParameterRow kRows[];
};
} // namespace Quorvane
