#pragma once

#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/Util/EQUtil.h"
#include "SubRate/Fx/WaveShaper/WaveShaperEffect.pb.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct WaveShaperAudioRateParams
{
    // One of the DSP program's 60 transfer curves.
    enum WaveType
    {
        NumWaveTypes = 60,
        Rezzo = 45,
    };

    int32_t wetGain;
    int32_t dryGain;
    int32_t inputTrim;   // Q31, linear
    int32_t scale;       // Q25, linear
    int32_t preLowPass;  // Q31; 0x7FFFFFFF passes everything
    int32_t outputLevel; // Q31, linear
    FirstOrderFilterCoeffs lowShelf;
    FirstOrderFilterCoeffs highShelf;
    uint8_t waveType; // the three bytes after it are never written
};
static_assert(offsetof(WaveShaperAudioRateParams, inputTrim) == 8);
static_assert(offsetof(WaveShaperAudioRateParams, scale) == 12);
static_assert(offsetof(WaveShaperAudioRateParams, preLowPass) == 16);
static_assert(offsetof(WaveShaperAudioRateParams, outputLevel) == 20);
static_assert(offsetof(WaveShaperAudioRateParams, lowShelf) == 24);
static_assert(offsetof(WaveShaperAudioRateParams, highShelf) == 40);
static_assert(offsetof(WaveShaperAudioRateParams, waveType) == 56);
static_assert(sizeof(WaveShaperAudioRateParams) == 60);

// "Wave Shaper Type": each curve stored as the message number of its index.
inline constexpr StringListTable<TavuProtocolMessage::WaveShaperEffect_WaveType,
                                 WaveShaperAudioRateParams::WaveType, WaveShaperAudioRateParams::NumWaveTypes,
                                 WaveShaperAudioRateParams::Rezzo>
    kWaveShaperTypeList{
        {"Sine",        "2 Cycle",    "Frequency3",   "Frequency7",  "10 Cycle",       "Cocoon",
         "Double Sine", "Phase",      "20 Cycle",     "Attack Up",   "Symmetry",       "Frequency8",
         "Resonant1",   "Resonant2",  "Zinger",       "Geo Graphic", "Reptile",        "Sync Ster",
         "Profile",     "Star",       "Take1",        "Vital Signs", "Forest",         "Zigzag",
         "High Pass",   "Line Sine1", "Ws Bass",      "Soft Curve",  "Smoothy",        "Log Sine1",
         "Take2",       "Take3",      "Take4",        "Take5",       "Experiment",     "Real Steep",
         "Pulase5",     "Boww Bass",  "Pulse Octave", "Inverter1",   "Integers",       "Super Square",
         "Line Sine2",  "Comb",       "Snake",        "Rezzo",       "Super Resonant", "Accordion",
         "Triangles",   "Inverter2",  "7th Resonant", "Waves",       "Take6",          "Exciter",
         "Booster",     "Claver",     "Soft Road",    "Rubber",      "Palabola",       "Wurly"}};

class WaveShaperParameterDescriptor : public StringListParameterDescriptor<kWaveShaperTypeList>
{
  public:
    WaveShaperParameterDescriptor() : StringListParameterDescriptor("Wave Shaper Type") {}
};

// Trim, a low-pass, one of the DSP's curves, then a two-band shelf and a level.
class EffectWaveShaper : public ParameterTableEffect<EffectWaveShaper, TavuProtocolMessage::WaveShaperEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 87;

    EffectWaveShaper(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectWaveShaper() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;

    static const EffectParameterTable kParameters;

    // The pre low-pass coefficient of a "Pre LPF" percentage in Q14.
    static int32_t PreLowPassWord(int32_t percentQ14);

  private:
    IntParameter mWaveType;
    IntParameter mInputTrim;
    IntParameter mPreLowPass;
    IntParameter mScale;
    IntParameter mLowShelfType;
    IntParameter mLowShelfGain;
    IntParameter mHighShelfType;
    IntParameter mHighShelfGain;
    IntParameter mOutputLevel;

    static const EffectParameterRow kRows[];
};

using EffectAlgorithmWaveShaper = EffectAlgorithm<EffectWaveShaper>;
} // namespace Quorvane
