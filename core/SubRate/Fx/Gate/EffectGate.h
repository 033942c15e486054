/*
 * Declares the noise gate effect and the 120-byte block through which it passes its settings to
 * the audio-rate side. The effect owns its parameters as members, describes them in a static row
 * table, and fills the block in DoProcessSubRate. Two public methods recompute which parameters
 * are enabled, and have to run whenever the values they depend on change.
 */
#pragma once

#include "SubRate/Fx/EffectSignalSource.h"
#include "SubRate/Fx/Gate/GateEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/Util/EQUtil.h"
#include "SubRate/Modulation/ModulationSourceSelector.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
// The layout is a fixed contract: fields are found by byte offset, so their order, sizes and
// padding must not change. On/off choices take two words, of which one is at full scale and the
// other zero.
struct GateAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t fixed8; // 0x40000000
    int32_t threshold;
    int32_t fixed16; // 0x7FF70000
    int32_t fixed20; // 0x0CCCCC00
    int32_t fixed24; // 0x06666600
    int32_t attack;  // 1 - c, Q31
    int32_t release; // 1 - c, Q31
    int32_t polarityPlus;
    int32_t polarityMinus;
    // At most one of these four detector words is at full scale after a tick; the others are zero.
    int32_t detectLeft;
    int32_t detectRight;
    int32_t detectMix;
    int32_t detectModulation;
    int32_t modulationGateOpen;
    int32_t delay[2]; // samples, Q17, both the same
    int32_t sideChainEqOn;
    int32_t sideChainEqOff;
    int32_t monitorOn;
    int32_t monitorOff;
    int32_t sideChainTrim; // Q31
    // Fills bytes 92 to 115, up to the source identifier.
    BiquadFilterCoeffs sideChainEq;
    // A 24-bit signal identifier, low byte first.
    uint8_t sideChainSource[3];
    // Completes the last word of the block and is left unwritten by a tick.
    uint8_t padding119;
};
// These checks stop the build if an inserted field or different padding moves the words.
static_assert(sizeof(GateAudioRateParams) == 120);
static_assert(offsetof(GateAudioRateParams, attack) == 28);
static_assert(offsetof(GateAudioRateParams, detectLeft) == 44);
static_assert(offsetof(GateAudioRateParams, modulationGateOpen) == 60);
static_assert(offsetof(GateAudioRateParams, delay) == 64);
static_assert(offsetof(GateAudioRateParams, monitorOn) == 80);
static_assert(offsetof(GateAudioRateParams, sideChainTrim) == 88);
static_assert(offsetof(GateAudioRateParams, sideChainEq) == 92);
static_assert(offsetof(GateAudioRateParams, sideChainSource) == 116);

// The detector-input words, in block order left, right, mix, modulation.
void SetSwitchCoeffs(GateAudioRateParams* p, int mix, int left, int right, int modulation);

// The stereo noise gate, opened by the input's envelope (or a side chain's)
// or by a modulation source.
class EffectGate : public ParameterTableEffect<EffectGate, TavuProtocolMessage::GateEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 31;

    // These are the values held by the parameter; the stored message numbers the same two choices
    // the other way round.
    enum EnvelopeSource
    {
        SourceModulation = 0,
        SourceEnvelope = 1,
    };
    enum EnvelopeSelect
    {
        SelectMix = 0,
        SelectLeft = 1,
        SelectRight = 2,
    };
    enum Polarity
    {
        PolarityPlus = 0,
        PolarityMinus = 1,
    };

    EffectGate(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectGate() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void Store(TavuProtocolMessage::GateEffect& message) const override;
    void Recall(const TavuProtocolMessage::GateEffect& message) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    void ChangeEnvelopeSourceEnabled();
    void ChangeSideEqEnabled();

    // The threshold word of a "Threshold" value (Q14 percent).
    static int32_t ThresholdWord(int32_t thresholdQ14);

    // The object stays owned by the effect, so the reference is valid only as long as the effect
    // lives.
    EffectSignalSource& GetEnvelopeSource() { return *mEnvelopeSource; }
    ModulationSourceSelector& GetModulationSource() { return mModulationSource; }
    // Read-only to callers, because the tick sets this value from the modulation source.
    const ReadOnlyBoolParameter& GetModulationGate() const { return mModulationGate; }

    static const EffectParameterTable kParameters;

  private:
    IntParameter mEnvelopeSourceSelect;
    // An output shown as a parameter: it mirrors the open state, is not stored, and remains
    // disabled in both modes.
    ReadOnlyBoolParameter mModulationGate;
    ModulationSourceSelector mModulationSource;
    // The one parameter object held by pointer, as it is created through a factory function.
    std::unique_ptr<EffectSignalSource> mEnvelopeSource;
    IntParameter mEnvelopeSelect;
    IntParameter mEnvelopeControlTrim;
    IntParameter mSideChainMonitor;
    IntParameter mSideEqOnOff;
    IntParameter mSideEqFrequency;
    IntParameter mSideEqQ;
    IntParameter mSideEqGain;
    IntParameter mThreshold;
    IntParameter mAttack;
    IntParameter mRelease;
    IntParameter mDelayTime;
    IntParameter mPolarity;

    static const EffectParameterRow kRows[];
};

using EffectAlgorithmGate = EffectAlgorithm<EffectGate>;
} // namespace Quorvane
