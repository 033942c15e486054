/*
 * Declares a cabinet effect that reuses the bass amp's cabinet list but stores the choice in its
 * own enumeration. The descriptor's kNumTypes sizes both the storage table and the level table, so
 * one index serves the name, the stored value and the level. On each sub-rate pass the table
 * writes the input trim, and the clamped cabinet index then selects the type byte and the level
 * word.
 */
#pragma once

#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/ParameterDescriptor.h"
#include "SubRate/Fx/BassAmp/EffectBassAmp.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/StereoBassCabinet/StereoBassCabinetEffect.pb.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct StereoBassCabinetAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t inputTrim;    // Q31 linear
    // The kLevels entry of the cabinet in cabinetType; the two must change together.
    int32_t cabinetLevel; // Q31
    uint8_t cabinetType;
    // Bytes 17 to 19 fill the word; DoProcessSubRate stores only the byte before them.
    uint8_t padding17[3];
};
static_assert(sizeof(StereoBassCabinetAudioRateParams) == 20);
static_assert(offsetof(StereoBassCabinetAudioRateParams, inputTrim) == 8);
static_assert(offsetof(StereoBassCabinetAudioRateParams, cabinetLevel) == 12);
static_assert(offsetof(StereoBassCabinetAudioRateParams, cabinetType) == 16);

// "Cabinet Type" of the stereo bass cabinet: the bass amp's twelve cabinets,
// modulatable, stored as this effect's own enumeration.
class StereoBassCabinetParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    static constexpr int kNumTypes = BassAmpParameterDescriptor2::kNumCabinets;
    using StorageConverter =
        StringListTable<TavuProtocolMessage::StereoBassCabinetEffect_Type, int, kNumTypes>;

    StereoBassCabinetParameterDescriptor();

    static const StorageConverter sStorageConverter;
};

// The bass amp's twelve cabinets on their own, with an input trim.
class EffectStereoBassCabinet
    : public ParameterTableEffect<EffectStereoBassCabinet, TavuProtocolMessage::StereoBassCabinetEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 71;
    static constexpr int kNumCabinets = StereoBassCabinetParameterDescriptor::kNumTypes;

    // Indexed by cabinet type. A list with too few entries would still compile and leave the
    // remaining levels at 0.
    static const float kLevels[kNumCabinets];

    EffectStereoBassCabinet(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;

    static const EffectParameterTable kParameters;

  private:
    IntParameter mInputTrim;
    IntParameter mCabinetType;

    static const EffectParameterRow kRows[];
};
} // namespace Quorvane
