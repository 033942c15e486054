#pragma once

#include "SubRate/Components/EffectOwnLfo/EffectLfoAudioRateParams.h"
#include "SubRate/Components/EffectOwnLfo/EffectOwnLfo.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/RingModulator/RingModulatorEffect.pb.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct RingModulatorAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t preLpf;     // Q31
    int32_t oscillator; // phase step per sample, 2^32 a cycle
    int32_t lfoDepth;   // 16.16, 0 .. 655.0
    int32_t zero;
    EffectMonoralLfoAudioRateParams lfo;
};
static_assert(sizeof(RingModulatorAudioRateParams) == 56);
static_assert(offsetof(RingModulatorAudioRateParams, preLpf) == 8);
static_assert(offsetof(RingModulatorAudioRateParams, oscillator) == 12);
static_assert(offsetof(RingModulatorAudioRateParams, lfoDepth) == 16);
static_assert(offsetof(RingModulatorAudioRateParams, zero) == 20);
static_assert(offsetof(RingModulatorAudioRateParams, lfo) == 24);

// Multiplies the signal with an oscillator at a fixed frequency or at the
// current note plus an offset, its depth swept by an LFO.
class EffectRingModulator
    : public ParameterTableEffect<EffectRingModulator, TavuProtocolMessage::RingModulatorEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 65;

    EffectRingModulator(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectRingModulator() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void Store(TavuProtocolMessage::RingModulatorEffect& message) const override;
    void Recall(const TavuProtocolMessage::RingModulatorEffect& message) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    static const EffectParameterTable kParameters;

    // The phase step of a pitch given as a note number (fractions allowed);
    // below note 0 or above note 127 the pitch is held there.
    static int32_t NotePhaseStep(float note);

    // "Fixed Frequency" for the fixed mode, "Note Offset" for the note mode.
    void ChangeEnabled();

  private:
    void EnableFixedParameters();
    void EnableNoteParameters();

    IntParameter mPreLpf;
    IntParameter mOscMode;
    IntParameter mFixedFrequency;
    IntParameter mNoteOffset;
    IntParameter mLfoDepth;
    EffectMonoralLfo mLfo;

    static const EffectParameterRow kRows[];
};
} // namespace Quorvane
