#pragma once

#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"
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
class WaveShaperParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    class StorageConverter
        : public TableMappingStorageConverter<
              TavuProtocolMessage::WaveShaperEffect_WaveType, WaveShaperAudioRateParams::WaveType,
              WaveShaperAudioRateParams::NumWaveTypes, WaveShaperAudioRateParams::Rezzo>
    {
      public:
        constexpr StorageConverter()
        {
            for (int i = 0; i < WaveShaperAudioRateParams::NumWaveTypes; ++i)
                SetEntry(i, static_cast<TavuProtocolMessage::WaveShaperEffect_WaveType>(i));
        }
    };

    WaveShaperParameterDescriptor();

    static const char* const kNames[WaveShaperAudioRateParams::NumWaveTypes];
    static const StorageConverter sStorageConverter;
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
