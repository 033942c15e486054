/*
 * Declares a stereo limiter effect and the 104-byte block its tick fills for the DSP. Most
 * parameters are table rows handled by the base class template, while the side-chain source and
 * the gain reduction meter are objects with their own state. The tick takes a status as well as
 * the block, because the meter follows what the DSP reports. Store and Recall are overridden to
 * carry the source along with the table's parameters.
 */
#pragma once

#include "SubRate/Fx/Compressor/DynamicsSideChain.h"
#include "SubRate/Fx/EffectGainReductionMeter.h"
#include "SubRate/Fx/EffectSignalSource.h"
#include "SubRate/Fx/Limiter/LimiterEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/Util/EQUtil.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct LimiterAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t fixed8;        // 0x7FFFFFFF
    int32_t sideChainTrim; // Q31
    // Full scale in dual mono and 0 in the other modes; linked is the reverse.
    int32_t dualMono;
    int32_t linked;
    int32_t fixed24;      // 0x7FF70000
    int32_t attack;       // 1 - c, Q31
    int32_t release;      // 1 - c, Q31
    int32_t threshold;    // Q31
    int32_t inverseRatio; // Q31
    // Q19 and not Q31, because this gain can exceed 1.
    int32_t gainAdjust;   // Q19
    int32_t sideChainEqOn;
    int32_t sideChainEqOff;
    int32_t monitorOn;
    int32_t monitorOff;
    // Weights of the two channels: 0x40000000 each for the mix, full scale and 0 for a single
    // side, both 0 in dual mono.
    int32_t detectLeft;
    int32_t detectRight;
    // 24 bytes: the shift, three bytes of padding and five coefficients.
    BiquadFilterCoeffs sideChainEq;
    uint8_t sideChainSource[3];
    // Fills up the three-byte identifier so that the meter starts at 100, a multiple of four.
    uint8_t padding99;
    StereoPeakLevelMeterAudioRateParams meter;
};
// The checks stop the build if a member changes size or place, which would otherwise shift the
// words the DSP reads.
static_assert(sizeof(LimiterAudioRateParams) == 104);
static_assert(offsetof(LimiterAudioRateParams, dualMono) == 16);
static_assert(offsetof(LimiterAudioRateParams, attack) == 28);
static_assert(offsetof(LimiterAudioRateParams, gainAdjust) == 44);
static_assert(offsetof(LimiterAudioRateParams, detectLeft) == 64);
static_assert(offsetof(LimiterAudioRateParams, sideChainEq) == 72);
static_assert(offsetof(LimiterAudioRateParams, sideChainSource) == 96);
static_assert(offsetof(LimiterAudioRateParams, meter) == 100);

// "L/R Mix", "L Only", "R Only", "L/R Dual Mono", stored as
// EnvelopeParameter.Type with the same numbers.
using LimiterEnvelopeTypeParameterDescriptor = CompressorEnvelopeTypeParameterDescriptor;

// The detector's switch words, at bytes 20, 64, 68 and 16.
void SetSwitchCoeffs(LimiterAudioRateParams* p, int linked, int left, int right, int dualMono);

// The stereo limiter: one side chain (a selectable source, a peaking EQ and
// a monitor), the DSP's reduction on a stereo meter.
class EffectLimiter : public ParameterTableEffect<EffectLimiter, TavuProtocolMessage::LimiterEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 39;

    EffectLimiter(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectLimiter() override;

    using ParameterTableEffect::DoProcessSubRate;
    // The overload with the status; the using declaration above keeps the base class's others
    // visible.
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block,
                          const EffectBaseAudioRateStatus* status) override;
    void Store(TavuProtocolMessage::LimiterEffect& message) const override;
    void Recall(const TavuProtocolMessage::LimiterEffect& message) override;
    void DoEnable() override { mMeter.Activate(); }
    void DoDisable() override { mMeter.Deactivate(); }
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    // The side-chain EQ's three parameters only while it is on.
    void ChangeEnabled();

    // Recall changes the source in place, so the reference stays good for as long as the effect
    // exists.
    EffectSignalSource& GetEnvelopeSource() { return *mEnvelopeSource; }
    StereoEffectGainReductionMeter& GetGainReductionMeter() { return mMeter; }

    static const EffectParameterTable kParameters;

  private:
    IntParameter mEnvelopeSelect;
    // Made from the slot configuration in the constructor. It is a child with a row, but the row
    // has no descriptor, stored field or offset.
    std::unique_ptr<EffectSignalSource> mEnvelopeSource;
    IntParameter mEnvelopeControlTrim;
    IntParameter mSideChainMonitor;
    IntParameter mSideEqOnOff;
    IntParameter mSideEqFrequency;
    IntParameter mSideEqQ;
    IntParameter mSideEqGain;
    IntParameter mRatio;
    IntParameter mThreshold;
    IntParameter mAttack;
    IntParameter mRelease;
    IntParameter mGainAdjust;
    // Not in the table: the constructor adds it, the tick feeds it the status, and enabling or
    // disabling the effect switches it.
    StereoEffectGainReductionMeter mMeter;

    static const EffectParameterRow kRows[];
};

using EffectAlgorithmLimiter = EffectAlgorithm<EffectLimiter>;
} // namespace Quorvane
