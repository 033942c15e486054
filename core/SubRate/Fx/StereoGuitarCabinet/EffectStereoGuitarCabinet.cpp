/*
 * Turns trim, cabinet type and "Air" into the 40-byte block of a stereo guitar cabinet. One type
 * number picks both a row of kModels and, through the guitar amp's CalcAirWords, the air taps, so
 * the two tables must keep the same order. The rows give no block offset, so DoProcessSubRate
 * writes their words itself.
 */
#include "SubRate/Fx/StereoGuitarCabinet/EffectStereoGuitarCabinet.h"

#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "SubRate/Fx/BassAmp/BassAmpCoeffs.h"
#include "Util/FixedPoint.h"

#include <algorithm>

namespace Quorvane
{
// The table goes into the block as listed: it is a contract with the DSP.
const EffectStereoGuitarCabinet::Model EffectStereoGuitarCabinet::kModels[kNumCabinets] = {
#include "SubRate/Fx/StereoGuitarCabinet/StereoGuitarCabinetModels.inc"
};

// {member, name, descriptor, default, stored field}
const EffectParameterRow EffectStereoGuitarCabinet::kRows[] = {
    {EffectMember<&EffectStereoGuitarCabinet::mInputTrim>, "Input Trim", VolumeParameterDescriptor::Instance,
     0, Stored(3)},
    {EffectMember<&EffectStereoGuitarCabinet::mCabinetType>, "Cabinet Type",
     StereoGuitarCabinetParameterDescriptor::Instance, GuitarAmpAudioRateParams::CabTweed1x12, Stored(2)},
    {EffectMember<&EffectStereoGuitarCabinet::mAir>, "Air", PercentParameterDescriptor::UnsignedInstance, 50,
     Stored(4)},
};
const EffectParameterTable EffectStereoGuitarCabinet::kParameters{kRows};

EffectStereoGuitarCabinet::EffectStereoGuitarCabinet(const EffectSlotConfiguration& configuration,
                                                     const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll)
{
    RegisterParameters();
}

void EffectStereoGuitarCabinet::DoProcessSubRate(const ModulationSourceData* data,
                                                 EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<StereoGuitarCabinetAudioRateParams*>(block);
    // A routed type rounds; whatever a route does, it stays in the table.
    const int k = std::clamp(mCabinetType.GetValueWithModulations(data), 0, kNumCabinets - 1);
    const Model& model = kModels[k];
    p->cabinetType = static_cast<uint8_t>(k);
    // Trim and level are multiplied before the conversion, so one word carries both: a trim gain
    // of 1 with a level of 0.25 gives 0x20000000.
    p->inputLevel = FloatToQ31(EffectWord::Level(mInputTrim, data) * model.level);

    const GuitarCabinetAirWords air =
        EffectGuitarAmp::CalcAirWords(k, PercentFraction(mAir.GetValueWithModulationsQ14(data)));
    // With "Air" at 0 the gains and lengths are zero, and they are copied like any others so that
    // no old tap stays in the block.
    p->airTap1Gain = air.tap1Gain;
    p->airTap2Gain = air.tap2Gain;
    p->airTap1Length = air.tap1Length;
    p->airTap2Length = air.tap2Length;

    p->lowCutPole = FloatToQ31(model.lowCutPole);
    // The usual gain of a one-pole low cut, which brings the highest frequencies to unity: a pole
    // of 0.986995 gives 0.993497.
    p->lowCutGain = FloatToQ31((1.0f + model.lowCutPole) / 2.0f);
}
} // namespace Quorvane
