#include "SubRate/Fx/StereoBassCabinet/EffectStereoBassCabinet.h"

#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Util/FixedPoint.h"

#include <algorithm>

namespace Quorvane
{
namespace EffectStereoBassCabinetImpl
{
StereoBassCabinetParameterDescriptor* GetCabinetTypeDescriptor()
{
    static StereoBassCabinetParameterDescriptor descriptor;
    return &descriptor;
}
constinit const SharedInstance<StereoBassCabinetParameterDescriptor> kCabinetTypeDescriptor{
    [] { return GetCabinetTypeDescriptor(); }};

constexpr int kTrimOffset = offsetof(StereoBassCabinetAudioRateParams, inputTrim);
} // namespace EffectStereoBassCabinetImpl

// The bass amp's cabinet texts, stored as this effect's own numbers.
constinit const StereoBassCabinetParameterDescriptor::StorageConverter
    StereoBassCabinetParameterDescriptor::sStorageConverter{BassAmpParameterDescriptor2::kNames};

StereoBassCabinetParameterDescriptor::StereoBassCabinetParameterDescriptor()
    : FixedStringListParameterDescriptor("Cabinet Type", BassAmpParameterDescriptor2::kNames, kNumTypes,
                                         &sStorageConverter, true)
{
}

// The table goes into the block as listed: it is a contract with the DSP.
const float EffectStereoBassCabinet::kLevels[kNumCabinets] = {
#include "SubRate/Fx/StereoBassCabinet/StereoBassCabinetLevels.inc"
};

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectStereoBassCabinet::kRows[] = {
    {EffectMember<&EffectStereoBassCabinet::mInputTrim>, "Input Trim", VolumeParameterDescriptor::Instance, 0,
     Stored(3), EffectStereoBassCabinetImpl::kTrimOffset, &EffectWord::LevelQ31},
    {EffectMember<&EffectStereoBassCabinet::mCabinetType>, "Cabinet Type",
     EffectStereoBassCabinetImpl::kCabinetTypeDescriptor, BassAmpAudioRateParams::La4x10, Stored(2)},
};
const EffectParameterTable EffectStereoBassCabinet::kParameters{kRows};

EffectStereoBassCabinet::EffectStereoBassCabinet(const EffectSlotConfiguration& configuration,
                                                 const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryBipolar, 100, FeatureAll)
{
    RegisterParameters();
}

void EffectStereoBassCabinet::DoProcessSubRate(const ModulationSourceData* data,
                                               EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<StereoBassCabinetAudioRateParams*>(block);
    WriteParameterWords(data, block);
    // A routed type rounds, halves away from zero; it stays in the table.
    const int k = std::clamp(mCabinetType.GetValueWithModulations(data), 0, kNumCabinets - 1);
    p->cabinetType = static_cast<uint8_t>(k);
    p->cabinetLevel = FloatToQ31(kLevels[k]);
}
} // namespace Quorvane
