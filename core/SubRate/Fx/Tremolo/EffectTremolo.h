#pragma once

#include "Parameter/Descriptors/EffectOwnLfoParameter/EffectOwnLfoParameterDescriptors.pb.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/Components/EffectOwnLfo/EffectLfoAudioRateParams.h"
#include "SubRate/Components/EffectOwnLfo/EffectOwnLfo.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/Tremolo/TremoloEffect.pb.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct TremoloAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t vintage;             // selector
    int32_t up;                  // selector
    int32_t down;                // selector
    int32_t depth;               // Q31
    int32_t fixed24;             // 0x1EA60000
    int32_t fixed28;             // 0x752F0000
    int32_t fixed32;             // 0x7EFF0000
    int32_t fixed36;             // 0x7FFFFFFF
    int32_t envelopeRate;        // LFO rate word of "LFO Envelope Amount"
    int32_t envelopeAmount;      // Q31
    int32_t envelopeShape;       // Q31
    int32_t envelopeSensitivity; // Q31
    int32_t fixed56;             // 0x7FFD0000
    EffectStereoLfoAudioRateParams lfo;
};
static_assert(sizeof(TremoloAudioRateParams) == 100);
static_assert(offsetof(TremoloAudioRateParams, vintage) == 8);
static_assert(offsetof(TremoloAudioRateParams, up) == 12);
static_assert(offsetof(TremoloAudioRateParams, down) == 16);
static_assert(offsetof(TremoloAudioRateParams, depth) == 20);
static_assert(offsetof(TremoloAudioRateParams, fixed24) == 24);
static_assert(offsetof(TremoloAudioRateParams, fixed36) == 36);
static_assert(offsetof(TremoloAudioRateParams, envelopeRate) == 40);
static_assert(offsetof(TremoloAudioRateParams, envelopeAmount) == 44);
static_assert(offsetof(TremoloAudioRateParams, envelopeShape) == 48);
static_assert(offsetof(TremoloAudioRateParams, envelopeSensitivity) == 52);
static_assert(offsetof(TremoloAudioRateParams, fixed56) == 56);
static_assert(offsetof(TremoloAudioRateParams, lfo) == 60);

enum TremoloLfoWaveform
{
    TremoloTriangle = 0,
    TremoloSine = 1,
    TremoloVintage = 2,
    TremoloUp = 3,
    TremoloDown = 4,
};

// "Tremolo LFO Waveform": the two shapes of every effect LFO and the
// tremolo's own three, stored as the effect LFO's waveform numbers.
inline constexpr StringListTable<TavuProtocolMessage::EffectOwnLfo_Waveform, TremoloLfoWaveform, 5,
                                 TremoloTriangle>
    kTremoloLfoWaveformList{{
        {TremoloTriangle, "Triangle", TavuProtocolMessage::EffectOwnLfo::WAVEFORM_TRI},
        {TremoloSine, "Sine", TavuProtocolMessage::EffectOwnLfo::WAVEFORM_SIN},
        {TremoloVintage, "Vintage", TavuProtocolMessage::EffectOwnLfo::WAVEFORM_VINTAGE},
        {TremoloUp, "Up", TavuProtocolMessage::EffectOwnLfo::WAVEFORM_UP},
        {TremoloDown, "Down", TavuProtocolMessage::EffectOwnLfo::WAVEFORM_DOWN},
    }};

class TremoloLfoWaveformParameterDescriptor : public StringListParameterDescriptor<kTremoloLfoWaveformList>
{
  public:
    TremoloLfoWaveformParameterDescriptor() : StringListParameterDescriptor("Tremolo LFO Waveform") {}
};

// Amplitude modulation by its own stereo LFO; an envelope of the input can
// move the depth and the LFO's speed.
class EffectTremolo : public ParameterTableEffect<EffectTremolo, TavuProtocolMessage::TremoloEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 77;

    // The stereo LFO with the tremolo's waveform list in place of the two
    // shapes (same child, same position).
    class EffectTremoloLfo : public EffectStereoLfo
    {
      public:
        EffectTremoloLfo(const char* name, float frequencyHz, int waveform, int shapePercent,
                         int phaseRightDegrees, int phaseLeftDegrees);
        ~EffectTremoloLfo() override;
    };

    EffectTremolo(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectTremolo() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void Store(TavuProtocolMessage::TremoloEffect& message) const override;
    void Recall(const TavuProtocolMessage::TremoloEffect& message) override;

    static const EffectParameterTable kParameters;

    // The rate word of an LFO speed offset read as Q14 of thousandths of a hertz.
    static int32_t EnvelopeRateWord(int32_t speedQ14);

    EffectTremoloLfo& GetLfo() { return mLfo; }

  private:
    IntParameter mDepth;
    IntParameter mSensitivity;
    IntParameter mShape;
    IntParameter mEnvelopeAmount;
    IntParameter mEnvelopeSpeed;
    EffectTremoloLfo mLfo;

    static const EffectParameterRow kRows[];
};
} // namespace Quorvane
