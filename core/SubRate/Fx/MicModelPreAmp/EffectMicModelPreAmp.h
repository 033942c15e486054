/*
 * Defines the block sent to the DSP for the microphone and preamp model, the descriptors for its
 * two list settings, and the effect itself. The microphone type and position serve as indices into
 * kResponses, as list entries and as stored values, so their numbering has to agree in all three
 * places. The remaining parameters are continuous settings that the effect converts to fixed-point
 * words on each pass.
 */
#pragma once

#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/ParameterDescriptor.h"
#include "SubRate/Fx/MicModelPreAmp/MicModelPreAmpEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/Util/EQUtil.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
// The values are the column index of kResponses and the position's integer setting, so they must
// stay contiguous from 0.
enum MicModelPreAmpPosition
{
    MicPositionClose = 0,
    MicPositionOn = 1,
    MicPositionOff = 2,
    MicPositionFar = 3,
    NumMicPositions = 4,
};

struct MicModelPreAmpAudioRateParams
{
    enum MicType
    {
        VintageDynamic = 0,
        // Also the number of rows in kResponses and of entries in kNames. Adding a type means
        // extending both.
        NumMicTypes = 9,
    };

    // A row of the mic response table, copied into the block unchanged.
    struct Response
    {
        FirstOrderFilterCoeffs firstOrder;
        BiquadFilterCoeffs biquad;
    };

    int32_t wetGain;
    int32_t dryGain;
    int32_t highCut;        // Q31
    int32_t lowCutGain1;    // Q31
    int32_t lowCutGain2;    // Q31
    int32_t lowCutPole;     // Q31
    // Q27 because the gain may reach +24 dB, a factor of 15.85; the other gains stay at or below 1
    // and use Q31.
    int32_t tubeGain;       // Q27, linear
    int32_t tubeSaturation; // Q31
    int32_t tubeBias;       // Q31, saturation x bias / 2
    int32_t outputLevel;    // Q31, linear
    BiquadFilterCoeffs micBiquad;
    FirstOrderFilterCoeffs micFirstOrder;
    // The type's index goes along with its coefficients, in a single byte at offset 80.
    uint8_t micType;
    uint8_t padding[3];
};
// The DSP finds the words by position, so these checks stop the build when a field moves. The sum
// runs 40 bytes of words, 24 of biquad, 16 of first-order filter, then the type and three bytes of
// padding: 84.
static_assert(sizeof(MicModelPreAmpAudioRateParams) == 84);
static_assert(offsetof(MicModelPreAmpAudioRateParams, highCut) == 8);
static_assert(offsetof(MicModelPreAmpAudioRateParams, lowCutGain1) == 12);
static_assert(offsetof(MicModelPreAmpAudioRateParams, tubeGain) == 24);
static_assert(offsetof(MicModelPreAmpAudioRateParams, tubeBias) == 32);
static_assert(offsetof(MicModelPreAmpAudioRateParams, outputLevel) == 36);
static_assert(offsetof(MicModelPreAmpAudioRateParams, micBiquad) == 40);
static_assert(offsetof(MicModelPreAmpAudioRateParams, micFirstOrder) == 64);
static_assert(offsetof(MicModelPreAmpAudioRateParams, micType) == 80);

class MicModelPreAmpTypeParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    using StorageConverter =
        StringListTable<TavuProtocolMessage::MicModelPreAmpEffect_MicType,
                        MicModelPreAmpAudioRateParams::MicType, MicModelPreAmpAudioRateParams::NumMicTypes>;

    MicModelPreAmpTypeParameterDescriptor();

    // The index is the type's value: entry 0 is VintageDynamic and entry 7 is "Vocal Tube".
    static constexpr const char* kNames[] = {"Vintage Dynamic", "Multi Condenser", "Percussion Condenser",
                                             "Drums Dynamic",   "Vocal Dynamic",   "Multi Dynamic",
                                             "Vocal Condenser", "Vocal Tube",      "Kick Dynamic"};
    static const StorageConverter sStorageConverter;
};

class MicModelPreAmpPositionParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    using StorageConverter = StringListTable<TavuProtocolMessage::MicModelPreAmpEffect_MicPosition,
                                             MicModelPreAmpPosition, NumMicPositions>;

    MicModelPreAmpPositionParameterDescriptor();

    // Holds the position names as well; the constructor takes its list from here, so there is no
    // second copy to keep in step.
    static const StorageConverter sStorageConverter;
};

// A microphone's response at a position, then a low cut, a high cut, a tube
// stage and a level.
class EffectMicModelPreAmp
    : public ParameterTableEffect<EffectMicModelPreAmp, TavuProtocolMessage::MicModelPreAmpEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 42;

    EffectMicModelPreAmp(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectMicModelPreAmp() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    // Overrides the table's recall to give a cut that is NaN the Thru setting.
    void Recall(const TavuProtocolMessage::MicModelPreAmpEffect& message) override;

    static const EffectParameterTable kParameters;
    // Public so that the tests can compare the block with the row it came from.
    static const MicModelPreAmpAudioRateParams::Response
        kResponses[MicModelPreAmpAudioRateParams::NumMicTypes][NumMicPositions];

  private:
    // The rows in kRows refer to these members, and the table code reaches them through those
    // rows.
    IntParameter mMicType;
    IntParameter mMicPosition;
    IntParameter mLowCut;
    IntParameter mHighCut;
    IntParameter mTubeGain;
    IntParameter mTubeSaturation;
    IntParameter mTubeBias;
    IntParameter mOutputLevel;

    static const EffectParameterRow kRows[];
};

using EffectAlgorithmMicModelPreAmp = EffectAlgorithm<EffectMicModelPreAmp>;
} // namespace Quorvane
