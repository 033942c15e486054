#pragma once

#include "SubRate/Fx/BlackChorus/BlackChorusEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct BlackChorusAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t inputTrim;    // Q31 linear gain
    int32_t rate;         // phase step per sample
    int32_t width;        // Q31
    int32_t mode[3];      // Q31 coefficients of the effect mode
    uint8_t stereo;       // 1 stereo, 0 mono
    uint8_t unwritten[3]; // part of the word, never written
};
static_assert(sizeof(BlackChorusAudioRateParams) == 36);
static_assert(offsetof(BlackChorusAudioRateParams, inputTrim) == 8);
static_assert(offsetof(BlackChorusAudioRateParams, rate) == 12);
static_assert(offsetof(BlackChorusAudioRateParams, width) == 16);
static_assert(offsetof(BlackChorusAudioRateParams, mode) == 20);
static_assert(offsetof(BlackChorusAudioRateParams, stereo) == 32);

// A compact chorus: speed, intensity and three modes whose coefficients the
// intensity scales; no LFO object, the DSP gets the speed as a phase step.
class EffectBlackChorus
    : public ParameterTableEffect<EffectBlackChorus, TavuProtocolMessage::BlackChorusEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 10;

    enum EffectMode
    {
        Chorus,
        PitchModulation,
        Flanger,
        NumEffectModes
    };
    enum OutputMode
    {
        Mono,
        Stereo,
        NumOutputModes
    };

    struct ModeCoefficients
    {
        int32_t word[3];
        bool operator==(const ModeCoefficients&) const = default;
    };
    // The three words of a mode reading at a Q30 intensity (0 to 1.0); a
    // reading that names no mode gives the chorus's.
    static ModeCoefficients CalculateModeCoefficients(int mode, int32_t intensityQ30);

    EffectBlackChorus(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectBlackChorus() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;

    static const EffectParameterTable kParameters;

  private:
    IntParameter mInputTrim;
    IntParameter mSpeed;
    IntParameter mIntensity;
    IntParameter mEffectMode;
    IntParameter mWidth;
    IntParameter mOutputMode;

    static const EffectParameterRow kRows[];
};
} // namespace Quorvane
