/*
 * Lays out the limiter's audio-rate block and declares the effect that fills it. The inherited
 * table code works through kParameters, while the DoProcessSubRate override adds the meter's
 * exchange with the DSP. Enabling and disabling the effect switches the meter on and off.
 */
#pragma once

#include "SubRate/Fx/EffectGainReductionMeter.h"
#include "SubRate/Fx/MasteringLimiter/MasteringLimiterEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct MasteringLimiterAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t inputTrim; // Q31
    int32_t release;   // c itself, Q31
    int32_t ceiling;   // Q31, just below full scale at 0 dB
    int32_t threshold; // Q31
    PeakLevelMeterAudioRateParams meter;
    // Fills bytes 26 and 27 to round the block up to 28; a tick leaves them as they were.
    uint16_t padding26;
};
// The DSP reads this block by position, so a changed size or a moved meter has to stop the build.
static_assert(sizeof(MasteringLimiterAudioRateParams) == 28);
static_assert(offsetof(MasteringLimiterAudioRateParams, meter) == 24);

// A compact limiter: threshold, output ceiling, release and a hidden input
// trim, the DSP's gain on a mono meter.
class EffectMasteringLimiter
    : public ParameterTableEffect<EffectMasteringLimiter, TavuProtocolMessage::MasteringLimiterEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 41;

    EffectMasteringLimiter(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectMasteringLimiter() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block,
                          const EffectBaseAudioRateStatus* status) override;
    void DoEnable() override { mMeter.Activate(); }
    void DoDisable() override { mMeter.Deactivate(); }

    // The reference points at a member and is valid only as long as the effect lives.
    MonoEffectGainReductionMeter& GetGainReductionMeter() { return mMeter; }

    static const EffectParameterTable kParameters;

  private:
    IntParameter mInputTrim;
    IntParameter mThreshold;
    IntParameter mOutCeiling;
    IntParameter mRelease;
    MonoEffectGainReductionMeter mMeter;

    static const EffectParameterRow kRows[];
};

using EffectAlgorithmMasteringLimiter = EffectAlgorithm<EffectMasteringLimiter>;
} // namespace Quorvane
