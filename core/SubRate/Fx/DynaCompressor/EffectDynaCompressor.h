/*
 * Declares the compressor, its 84-byte audio-rate block and the list that maps the envelope choice
 * to its stored form. On each pass DoProcessSubRate takes the modulation data and the status from
 * the audio side, and fills the block from both. The status feeds the gain reduction meter, which
 * is switched on and off with the effect. The static word functions need no instance, so the
 * sensitivity curve can be evaluated alone.
 */
#pragma once

#include "Parameter/EffectEnvelopeParameterEnum.pb.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/Fx/DynaCompressor/DynaCompressorEffect.pb.h"
#include "SubRate/Fx/EffectGainReductionMeter.h"
#include "SubRate/Fx/EffectSignalSource.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/Util/EQUtil.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
// A binary layout that the assertions below pin. Each shelf takes 16 bytes, with its shift in the
// first byte and three unused bytes behind it.
struct DynaCompressorAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t preEqTrim; // Q31
    FirstOrderFilterCoeffs lowShelf;
    FirstOrderFilterCoeffs highShelf;
    int32_t fixed44; // 0x7FFFFFFF
    // Opposed to the next word: one is 0x7FFFFFFF while the other is 0.
    int32_t dualMono;
    int32_t mix;
    int32_t fixed56;          // 0x7FF80000
    int32_t attack;           // 1 - c, Q31
    // Falls as the sensitivity rises, while sensitivityGain further down rises with it. Both come
    // from the same modulated value.
    int32_t sensitivityLevel; // Q31
    int32_t outputLevel;      // Q31
    int32_t sensitivityGain;  // Q31
    uint8_t sideChainSource[3];
    // Fills the byte after the three-byte source so that the meter starts at 80. It is never
    // written.
    uint8_t padding79;
    // Two 16-bit acknowledgements, left then right, that echo the identifiers received in the
    // status.
    StereoPeakLevelMeterAudioRateParams meter;
};
static_assert(sizeof(DynaCompressorAudioRateParams) == 84);
static_assert(offsetof(DynaCompressorAudioRateParams, lowShelf) == 12);
static_assert(offsetof(DynaCompressorAudioRateParams, highShelf) == 28);
static_assert(offsetof(DynaCompressorAudioRateParams, fixed44) == 44);
static_assert(offsetof(DynaCompressorAudioRateParams, attack) == 60);
static_assert(offsetof(DynaCompressorAudioRateParams, sensitivityGain) == 72);
static_assert(offsetof(DynaCompressorAudioRateParams, sideChainSource) == 76);
static_assert(offsetof(DynaCompressorAudioRateParams, meter) == 80);

// The values are the parameter's own indices, not the numbers stored in a message; the list below
// translates between the two. The last entry is the count and has to stay last.
enum EnvelopeType
{
    EnvelopeTypeMix = 0,
    EnvelopeTypeDualMono = 1,
    NumEnvelopeTypes
};

// The other stored types read as "L/R Mix".
inline constexpr StringListTable<TavuProtocolMessage::EnvelopeParameter_Type, EnvelopeType, NumEnvelopeTypes,
                                 EnvelopeTypeMix>
    kDynaCompressorEnvelopeTypeList{{
        {EnvelopeTypeMix, "L/R Mix", TavuProtocolMessage::EnvelopeParameter::LR_MIX},
        {EnvelopeTypeDualMono, "L/R Dual Mono", TavuProtocolMessage::EnvelopeParameter::LR_INDIVIDUALLY},
    }};
using EnvelopeTypeParameterDescriptor = StringListParameterDescriptor<kDynaCompressorEnvelopeTypeList>;

// A compressor of few controls: one "Sensitivity" sets its two level words,
// a shelving pre-EQ feeds it, the DSP's reduction shows on a stereo meter.
class EffectDynaCompressor
    : public ParameterTableEffect<EffectDynaCompressor, TavuProtocolMessage::DynaCompressorEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 21;

    EffectDynaCompressor(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectDynaCompressor() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block,
                          const EffectBaseAudioRateStatus* status) override;
    void Store(TavuProtocolMessage::DynaCompressorEffect& message) const override;
    void Recall(const TavuProtocolMessage::DynaCompressorEffect& message) override;
    // The meter runs only while the effect is enabled, so enabling and disabling must stay paired
    // with it.
    void DoEnable() override { mMeter.Activate(); }
    void DoDisable() override { mMeter.Deactivate(); }

    // Words 64 and 72 of a "Sensitivity" S (1 to 100), worked in double.
    static int32_t SensitivityLevelWord(double s);
    // Reaches 1.0 at a sensitivity of 100, which Q31 cannot hold, so the result saturates at
    // 0x7FFFFFFF.
    static int32_t SensitivityGainWord(double s);

    // Dereferences without a check, which relies on the constructor having created the source. The
    // effect keeps ownership.
    EffectSignalSource& GetEnvelopeSource() { return *mEnvelopeSource; }
    StereoEffectGainReductionMeter& GetGainReductionMeter() { return mMeter; }

    static const EffectParameterTable kParameters;

  private:
    // Owned here and also present in the child list, so the destructor unlinks the children before
    // this pointer releases the object.
    std::unique_ptr<EffectSignalSource> mEnvelopeSource;
    IntParameter mEnvelopeSelect;
    IntParameter mPreEqTrim;
    IntParameter mLowEqFreq;
    IntParameter mLowEqGain;
    IntParameter mHighEqFreq;
    IntParameter mHighEqGain;
    IntParameter mSensitivity;
    IntParameter mAttack;
    IntParameter mOutputLevel;
    StereoEffectGainReductionMeter mMeter;

    static const EffectParameterRow kRows[];
};

using EffectAlgorithmDynaCompressor = EffectAlgorithm<EffectDynaCompressor>;
} // namespace Quorvane
