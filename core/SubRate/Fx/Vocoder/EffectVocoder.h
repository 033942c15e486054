#pragma once

#include "Parameter/ParameterDescriptor.h"
#include "SubRate/Fx/EffectSignalSource.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/Vocoder/VocoderEffect.pb.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
enum VocoderModulatorType : int
{
    VocoderModulatorLRMix = 0,
    VocoderModulatorLeftOnly = 1,
    VocoderModulatorRightOnly = 2,
};

// "L/R Mix", "L Only", "R Only", stored as EnvelopeParameter.Type.
class VocoderModulatorTypeParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    VocoderModulatorTypeParameterDescriptor();
};

struct VocoderAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t carrierLevel;   // Q30
    int32_t noiseLevel;     // Q31
    int32_t modulatorLevel; // Q31
    int32_t formantShift;   // -2 .. +2
    int32_t response;       // Q16
    int32_t bandGains[12];  // Q31, band 1 first
    int32_t highMix;        // Q31
    int32_t modulatorLeft;  // Q31 weight
    int32_t modulatorRight; // Q31 weight
    uint8_t modulatorSignal[3];
    uint8_t padding91;
};
static_assert(sizeof(VocoderAudioRateParams) == 92);
static_assert(offsetof(VocoderAudioRateParams, carrierLevel) == 8);
static_assert(offsetof(VocoderAudioRateParams, noiseLevel) == 12);
static_assert(offsetof(VocoderAudioRateParams, modulatorLevel) == 16);
static_assert(offsetof(VocoderAudioRateParams, formantShift) == 20);
static_assert(offsetof(VocoderAudioRateParams, response) == 24);
static_assert(offsetof(VocoderAudioRateParams, bandGains) == 28);
static_assert(offsetof(VocoderAudioRateParams, highMix) == 76);
static_assert(offsetof(VocoderAudioRateParams, modulatorLeft) == 80);
static_assert(offsetof(VocoderAudioRateParams, modulatorRight) == 84);
static_assert(offsetof(VocoderAudioRateParams, modulatorSignal) == 88);

// Imposes the band envelope of a modulator signal, the slot's own input or
// a mixer signal, on the slot's signal: twelve bands tilted by a low and a
// high gain.
class EffectVocoder : public ParameterTableEffect<EffectVocoder, TavuProtocolMessage::VocoderEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 84;

    EffectVocoder(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectVocoder() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void Store(TavuProtocolMessage::VocoderEffect& message) const override;
    void Recall(const TavuProtocolMessage::VocoderEffect& message) override;

    // One band's word from its level in Q14 tenths of a dB: 1/8 of the
    // linear gain as Q31, negated for the odd bands.
    static int32_t BandGainWord(int32_t levelQ14, bool negative);
    // The response's Q16 word from its percent in Q14.
    static int32_t ResponseWord(int32_t percentQ14);

    static const EffectParameterTable kParameters;

    EffectSignalSource& GetModulatorSource() { return *mModulatorSource; }

  private:
    IntParameter mCarrierTrim;
    IntParameter mNoiseLevel;
    IntParameter mFormantShift;
    IntParameter mResponse;
    IntParameter mLowGain;
    IntParameter mHighGain;
    IntParameter mHighMix;
    IntParameter mModulatorTrim;
    std::unique_ptr<EffectSignalSource> mModulatorSource;
    IntParameter mModulatorSelect;

    static const EffectParameterRow kRows[];
};
} // namespace Quorvane
