#pragma once

#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/SubOscillator/SubOscillatorEffect.pb.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct SubOscillatorAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t level;         // constant 0x7FFFFFFF
    int32_t preFilter;     // envelope pre-filter coefficient, Q16
    int32_t fixedSelect;   // 0x7FFFFFFF in "Fixed"
    int32_t fixedPhaseInc; // phase step per sample, 2^32 a cycle
    int32_t notePhaseInc;  // written in the note mode only
    int32_t sensitivity;   // Q31
    int32_t constant32;    // 0x7FFD0000
    int32_t constant36;    // 0x7FC00000
    int32_t shape;         // Q31, signed
    int32_t constant44;    // 0x7FFFFFFF
};
static_assert(sizeof(SubOscillatorAudioRateParams) == 48);
static_assert(offsetof(SubOscillatorAudioRateParams, preFilter) == 12);
static_assert(offsetof(SubOscillatorAudioRateParams, fixedSelect) == 16);
static_assert(offsetof(SubOscillatorAudioRateParams, notePhaseInc) == 24);
static_assert(offsetof(SubOscillatorAudioRateParams, sensitivity) == 28);
static_assert(offsetof(SubOscillatorAudioRateParams, shape) == 40);

// A low oscillator at an interval from the slot's note, or at a fixed
// frequency, under an envelope of the input.
class EffectSubOscillator
    : public ParameterTableEffect<EffectSubOscillator, TavuProtocolMessage::SubOscillatorEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 74;

    EffectSubOscillator(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    static const EffectParameterTable kParameters;

    // "Fixed Frequency" in "Fixed", "Note Interval" otherwise.
    void ChangeEnabled();

  private:
    IntParameter mPreLpf;
    IntParameter mSensitivity;
    IntParameter mShape;
    IntParameter mOscMode;
    IntParameter mNoteInterval;
    IntParameter mFixedFrequency;

    static const EffectParameterRow kRows[];
    static const uint8_t kRecallOrder[];
};
} // namespace Quorvane
