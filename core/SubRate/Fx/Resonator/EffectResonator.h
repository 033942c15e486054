#pragma once

#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/Components/EffectOwnLfo/EffectLfoAudioRateParams.h"
#include "SubRate/Components/EffectOwnLfo/EffectOwnLfo.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/Resonator/ResonatorEffect.pb.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct ResonatorAudioRateParams
{
    static constexpr int kNumVoices = 2;

    int32_t wetGain;
    int32_t dryGain;
    int32_t trim;                // Q30
    int32_t modulationSourceA;   // selector: "Modulation"
    int32_t modulationSourceB;   // selector: not "Modulation"
    int32_t sweptResonance;      // selector: "LFO" or "Modulation"
    int32_t manualResonance;     // selector: "Manual"
    int32_t modulationValue;     // Q31
    int32_t delay[kNumVoices];   // whole samples
    int32_t allpass[kNumVoices]; // Q31, the fractional sample
    int32_t depth[2];            // Q31, the second negated when inverted
    int32_t highDamping[kNumVoices];
    int32_t resonance[kNumVoices];
    int32_t level[kNumVoices]; // Q31
    int32_t pan[kNumVoices];   // Q31, the second mirrored
    EffectMonoralLfoAudioRateParams lfo;
};
static_assert(sizeof(ResonatorAudioRateParams) == 120);
static_assert(offsetof(ResonatorAudioRateParams, trim) == 8);
static_assert(offsetof(ResonatorAudioRateParams, modulationValue) == 28);
static_assert(offsetof(ResonatorAudioRateParams, delay) == 32);
static_assert(offsetof(ResonatorAudioRateParams, allpass) == 40);
static_assert(offsetof(ResonatorAudioRateParams, depth) == 48);
static_assert(offsetof(ResonatorAudioRateParams, highDamping) == 56);
static_assert(offsetof(ResonatorAudioRateParams, resonance) == 64);
static_assert(offsetof(ResonatorAudioRateParams, level) == 72);
static_assert(offsetof(ResonatorAudioRateParams, pan) == 80);
static_assert(offsetof(ResonatorAudioRateParams, lfo) == 88);

enum ResonatorControlMode
{
    ResonatorControlManual = 0,
    ResonatorControlLfo = 1,
    ResonatorControlModulation = 2,
};

// "Resonator Control Mode": who sweeps the resonance.
inline constexpr StringListTable<TavuProtocolMessage::ResonatorEffect_ControlMode, ResonatorControlMode, 3,
                                 ResonatorControlManual>
    kResonatorControlModeList{{
        {ResonatorControlManual, "Manual", TavuProtocolMessage::ResonatorEffect::CONTROL_MODE_MANUAL},
        {ResonatorControlLfo, "LFO", TavuProtocolMessage::ResonatorEffect::CONTROL_MODE_LFO},
        {ResonatorControlModulation, "Modulation", TavuProtocolMessage::ResonatorEffect::CONTROL_MODE_DMOD},
    }};

class ResonatorControlModeParameterDescriptor
    : public StringListParameterDescriptor<kResonatorControlModeList>
{
  public:
    ResonatorControlModeParameterDescriptor() : StringListParameterDescriptor("Resonator Control Mode") {}
};

// Two tuned resonant voices, each a delay line one note's period long; the
// resonance is set by hand or swept by the effect's LFO or a modulation value.
class EffectResonator : public ParameterTableEffect<EffectResonator, TavuProtocolMessage::ResonatorEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 62;

    EffectResonator(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectResonator() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void Store(TavuProtocolMessage::ResonatorEffect& message) const override;
    void Recall(const TavuProtocolMessage::ResonatorEffect& message) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    static const EffectParameterTable kParameters;

    // The period at 48 kHz of a pitch in semitones from A4 (Q16), in samples.
    static float Period(int32_t pitchQ16);
    // (1 - frac) / (1 + frac) in Q31 of a fractional sample 0 <= frac < 1.
    static int32_t AllpassWord(float frac);
    // A pitch from a note and a fine offset in cents, both in Q14.
    static int32_t PitchQ16(int32_t noteQ14, int32_t centsQ14);

    EffectMonoralLfo& GetLfo() { return mLfo; }

  private:
    // One voice's parameters, reached by voice number.
    struct Voice
    {
        const IntParameter* pitch;
        const IntParameter* fine;
        const IntParameter* resonance;
        const IntParameter* highDamping;
        const IntParameter* level;
        const IntParameter* pan;
    };

    void CalcVoiceParameter(const ModulationSourceData* data, ResonatorAudioRateParams* block,
                            int voice) const;
    void ChangeControlModeEnabled();
    void EnableManualParameters();
    void EnableLfoParameters();
    void EnableDmodParameters();

    IntParameter mInputTrim;
    IntParameter mControlMode;
    IntParameter mInvert;
    IntParameter mModulationValue;
    IntParameter mModulationDepth;
    IntParameter mVoice1Pitch;
    IntParameter mVoice1Fine;
    IntParameter mVoice1Resonance;
    IntParameter mVoice1HighDamping;
    IntParameter mVoice1Level;
    IntParameter mVoice1Pan;
    IntParameter mVoice2Pitch;
    IntParameter mVoice2Fine;
    IntParameter mVoice2Resonance;
    IntParameter mVoice2HighDamping;
    IntParameter mVoice2Level;
    IntParameter mVoice2Pan;
    const Voice mVoices[ResonatorAudioRateParams::kNumVoices];
    EffectMonoralLfo mLfo;

    static const EffectParameterRow kRows[];
};
} // namespace Quorvane
