#pragma once

#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/Fx/EarlyReflections/EarlyReflectionsEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/Util/EQUtil.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
enum ERType
{
    ERTypeSharp = 0,
    ERTypeLoose = 1,
    ERTypeModulated = 2,
    ERTypeReverse = 3,
    NumERTypes = 4,
};

struct EarlyReflectionsAudioRateParams
{
    static constexpr int kNumTaps = 32;
    static constexpr int kNumTimeDelays = 4;
    // Added to the type code when the dense pattern is chosen.
    static constexpr int kHighDensityCode = 4;

    int32_t wetGain;
    int32_t dryGain;
    FirstOrderFilterCoeffs lowShelf;
    FirstOrderFilterCoeffs highShelf;
    int32_t timeDelay[kNumTimeDelays]; // samples x 2^15
    int32_t tap[kNumTaps];             // samples x 2^13
    int32_t inputTrim;                 // Q30, linear
    uint8_t type;                      // the three bytes after it are never written
    uint8_t unused[3];
};
static_assert(offsetof(EarlyReflectionsAudioRateParams, lowShelf) == 8);
static_assert(offsetof(EarlyReflectionsAudioRateParams, highShelf) == 24);
static_assert(offsetof(EarlyReflectionsAudioRateParams, timeDelay) == 40);
static_assert(offsetof(EarlyReflectionsAudioRateParams, tap) == 56);
static_assert(offsetof(EarlyReflectionsAudioRateParams, inputTrim) == 184);
static_assert(offsetof(EarlyReflectionsAudioRateParams, type) == 188);
static_assert(sizeof(EarlyReflectionsAudioRateParams) == 192);

// "EarlyReflections Type", stored by message number; anything else is "Sharp".
inline constexpr StringListTable<TavuProtocolMessage::EarlyReflectionsEffect_Type, ERType, NumERTypes,
                                 ERTypeSharp>
    kERTypeList{{"Sharp", "Loose", "Modulated", "Reverse"}};

class ERTypeParameterDescriptor : public StringListParameterDescriptor<kERTypeList>
{
  public:
    ERTypeParameterDescriptor() : StringListParameterDescriptor("EarlyReflections Type") {}
};

// The first echoes of a room: a pre-delay, then 32 (or 16) taps spread over
// the "ER Time" with a fixed pattern, four delays that scale with it, a trim
// and a shelving pre-EQ.
class EffectEarlyReflections
    : public ParameterTableEffect<EffectEarlyReflections, TavuProtocolMessage::EarlyReflectionsEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 23;

    // The taps as fractions of the ER time in Q15.
    static const uint16_t kDensePattern[EarlyReflectionsAudioRateParams::kNumTaps];
    static const uint16_t kSparsePattern[EarlyReflectionsAudioRateParams::kNumTaps];

    EffectEarlyReflections(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectEarlyReflections() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;

    static const EffectParameterTable kParameters;

  private:
    IntParameter mInputTrim;
    IntParameter mLowFrequency;
    IntParameter mLowGain;
    IntParameter mHighFrequency;
    IntParameter mHighGain;
    IntParameter mPreDelay;
    IntParameter mType;
    IntParameter mTime;
    IntParameter mHighDensity;

    static const EffectParameterRow kRows[];
};

using EffectAlgorithmEarlyReflections = EffectAlgorithm<EffectEarlyReflections>;
} // namespace Quorvane
