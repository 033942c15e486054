#pragma once

#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/Components/EffectOwnLfo/EffectLfoAudioRateParams.h"
#include "SubRate/Components/EffectOwnLfo/EffectOwnLfo.h"
#include "SubRate/Fx/ExpressionPedal/EffectExpressionPedal.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/WahAutoWah/WahAutoWahEffect.pb.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
enum class WahSweepMode : int
{
    Auto = 0,
    Manual = 1,
    Lfo = 2,
};

// A stored number outside the table reads as "Auto".
inline constexpr StringListTable<TavuProtocolMessage::WahAutoWahEffect_SweepMode, WahSweepMode, 3>
    kWahSweepModeList{{
        {WahSweepMode::Auto, "Auto", TavuProtocolMessage::WahAutoWahEffect::SWEEP_MODE_AUTO},
        {WahSweepMode::Manual, "Manual", TavuProtocolMessage::WahAutoWahEffect::SWEEP_MODE_MANUAL},
        {WahSweepMode::Lfo, "LFO", TavuProtocolMessage::WahAutoWahEffect::SWEEP_MODE_LFO},
    }};
using WahSweepModeParameterDescriptor = StringListParameterDescriptor<kWahSweepModeList>;

struct WahAutoWahAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t sweepBottom;    // Q31
    int32_t envelopeRange;  // Q31 signed, nonzero only in "Auto"
    int32_t pedalRange;     // in "Manual"
    int32_t lfoRange;       // in "LFO"
    int32_t envelopeSens;   // Q31
    int32_t response2;      // Q31
    int32_t envelopeShape;  // Q31 signed
    int32_t pedalPosition;  // Q31, within the sweep limits
    int32_t response1;      // Q31
    int32_t minusResonance; // Q31, 0 to -0x7FFFFFFF
    int32_t lowPass;        // 0x7FFFFFFF on
    int32_t level;          // Q31 linear gain
    int32_t fixed56;        // 0x20000000
    EffectMonoralLfoAudioRateParams lfo;
};
static_assert(sizeof(WahAutoWahAudioRateParams) == 92);
static_assert(offsetof(WahAutoWahAudioRateParams, sweepBottom) == 8);
static_assert(offsetof(WahAutoWahAudioRateParams, lfoRange) == 20);
static_assert(offsetof(WahAutoWahAudioRateParams, response2) == 28);
static_assert(offsetof(WahAutoWahAudioRateParams, pedalPosition) == 36);
static_assert(offsetof(WahAutoWahAudioRateParams, minusResonance) == 44);
static_assert(offsetof(WahAutoWahAudioRateParams, fixed56) == 56);
static_assert(offsetof(WahAutoWahAudioRateParams, lfo) == 60);

// A wah swept by the input's envelope, the pedal or its own LFO between two
// frequencies; the DSP runs the filter, the follower and the waveform.
class EffectWahAutoWah : public ParameterTableEffect<EffectWahAutoWah, TavuProtocolMessage::WahAutoWahEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 86;

    EffectWahAutoWah(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectWahAutoWah() override;

    void DoEnable() override;
    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void Store(TavuProtocolMessage::WahAutoWahEffect& message) const override;
    void Recall(const TavuProtocolMessage::WahAutoWahEffect& message) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    static const EffectParameterTable kParameters;

    // The pedal's word 36: the position P (0 to 1) limited so that the
    // swept frequency stays within 0 to 100 %.
    static int32_t PedalPositionWord(float bottom, float top, float position);

    IntParameter& GetSweepModeParameter() { return mSweepMode; }
    EffectMonoralLfo& GetLfo() { return mLfo; }
    const EffectExpressionPedal& GetPedal() const { return mPedal; }

  private:
    void ChangeEnabled();
    void EnableAutoParameters();
    void EnableDmodParameters();
    void EnableLFOParameters();

    IntParameter mSweepMode;
    ExpressionParameter mManual;
    IntParameter mManualModulationMode;
    IntParameter mResponse;
    IntParameter mEnvelopeSens;
    IntParameter mEnvelopeShape;
    IntParameter mFrequencyBottom;
    IntParameter mFrequencyTop;
    IntParameter mResonance;
    IntParameter mLowPassFilter;
    IntParameter mOutputLevel;
    EffectMonoralLfo mLfo;
    EffectExpressionPedal mPedal;

    static const EffectParameterRow kRows[];
    static const uint8_t kRecallOrder[];
};
using EffectAlgorithmWahAutoWah = EffectAlgorithm<EffectWahAutoWah>;
} // namespace Quorvane
