/*
 * Turns four limiter settings into the words of a 28-byte block that a DSP limiter reads. A table
 * row ties a member to its descriptor, default, stored field, byte offset and conversion, and the
 * inherited code uses those rows to register, recall and write the settings. The sub-rate pass
 * first fills the block with neutral values, then lets the meter take the DSP's status, and
 * finally writes the converted settings over the neutral ones. The meter is a child beside the
 * parameters, but it has no row in the table.
 */
#include "SubRate/Fx/MasteringLimiter/EffectMasteringLimiter.h"

#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/TempoTimeParameterDescriptors.h"
#include "SubRate/Fx/EffectDynamicsWord.h"
#include "SubRate/Fx/Util/EffectEnvelopeFollowerUtil.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
// Named, as in every effect source: the effects compile in batches.
namespace EffectMasteringLimiterImpl
{
struct MasteringLimiterDescriptors
{
    GainDecibelParameterDescriptor threshold{"Mastering Limiter Threshold", -30.0f, 0.0f, true};
    GainDecibelParameterDescriptor ceiling{"Mastering Limiter Ceiling", -30.0f, 0.0f, true};
};

// The function-local static is built on the first call, so the descriptors exist whenever a
// SharedInstance lambda asks for one, whatever the static initialization order.
MasteringLimiterDescriptors* GetMasteringLimiterDescriptors()
{
    static MasteringLimiterDescriptors descriptors;
    return &descriptors;
}

constinit const SharedInstance<GainDecibelParameterDescriptor> kThreshold{
    [] { return &GetMasteringLimiterDescriptors()->threshold; }};
constinit const SharedInstance<GainDecibelParameterDescriptor> kCeiling{
    [] { return &GetMasteringLimiterDescriptors()->ceiling; }};

// 1 - 2^-23: 0 dB stays one float step below full scale.
constexpr float kBelowFullScale = 0.99999988f;
// The detector looks 12 samples (0.25 ms) ahead.
constexpr int kLookaheadSamples = 12;

int32_t CeilingWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // At 0 dB the gain 1.0 becomes 1 - 2^-23, which in Q31 is 2^31 - 2^8 = 0x7FFFFF00.
    return FloatToQ31(
        GainDecibelParameterDescriptor::CalculateLinearGain(parameter.GetValueWithModulationsQ14(data)) *
        kBelowFullScale);
}

int32_t ReleaseWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // The coefficient is worked out for a lag of 12 samples, so kLookaheadSamples has to agree
    // with the DSP's detector. A longer release moves the word closer to full scale: setting 10
    // gives about 0.938, setting 1000 about 0.9995.
    return FloatToQ31(EffectEnvelopeFollowerUtil::CalculateCoefficientUtil(
        parameter.GetValueWithModulationsQ14(data), 10,
        EffectEnvelopeFollowerUtil::CalculateFilterLagUtil(kLookaheadSamples), 24));
}

// These come to bytes 8, 12, 16 and 20. Taking them from the struct keeps the rows right if a
// field moves.
constexpr int kTrimOffset = offsetof(MasteringLimiterAudioRateParams, inputTrim);
constexpr int kReleaseOffset = offsetof(MasteringLimiterAudioRateParams, release);
constexpr int kCeilingOffset = offsetof(MasteringLimiterAudioRateParams, ceiling);
constexpr int kThresholdOffset = offsetof(MasteringLimiterAudioRateParams, threshold);
} // namespace EffectMasteringLimiterImpl

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectMasteringLimiter::kRows[] = {
    {EffectMember<&EffectMasteringLimiter::mInputTrim>, "Input Trim (hidden)",
     VolumeParameterDescriptor::Instance, 0, Stored(5), EffectMasteringLimiterImpl::kTrimOffset,
     &EffectWord::LevelQ31},
    {EffectMember<&EffectMasteringLimiter::mThreshold>, "Threshold", EffectMasteringLimiterImpl::kThreshold,
     0, Stored(2), EffectMasteringLimiterImpl::kThresholdOffset, &EffectDynamicsWord::LinearLevelQ31},
    {EffectMember<&EffectMasteringLimiter::mOutCeiling>, "Out Ceiling", EffectMasteringLimiterImpl::kCeiling,
     0, Stored(3), EffectMasteringLimiterImpl::kCeilingOffset, &EffectMasteringLimiterImpl::CeilingWord},
    {EffectMember<&EffectMasteringLimiter::mRelease>, "Release", EnvelopeReleaseParameterDescriptor::Instance,
     10, Stored(4), EffectMasteringLimiterImpl::kReleaseOffset, &EffectMasteringLimiterImpl::ReleaseWord},
};
// In field order.
constexpr uint8_t kMasteringLimiterRecallOrder[] = {1, 2, 3, 0};
// The recall order holds row indices: 1, 2, 3, 0 pick threshold, ceiling, release and trim, which
// are stored fields 2 to 5. Reordering kRows means changing that list too.
const EffectParameterTable EffectMasteringLimiter::kParameters{kRows, kMasteringLimiterRecallOrder};

EffectMasteringLimiter::EffectMasteringLimiter(const EffectSlotConfiguration& configuration,
                                               const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll),
      mMeter("Gain Reduction Meter", -84)
{
    RegisterParameters();
    // Added after the parameters, so the meter is the last child; the tests check this order.
    AddChildObject(&mMeter);
}

EffectMasteringLimiter::~EffectMasteringLimiter()
{
    // Every child is a member: unlink them while they exist.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void EffectMasteringLimiter::DoProcessSubRate(const ModulationSourceData* data,
                                              EffectBaseAudioRateParams* block,
                                              const EffectBaseAudioRateStatus* status)
{
    auto* p = reinterpret_cast<MasteringLimiterAudioRateParams*>(block);
    p->inputTrim = kQ31Max;
    p->release = 0;
    p->ceiling = 0x7FFFFFFE;
    p->threshold = kQ31Max;
    // Cleared before Follow, so that a tick without a status sends 0 instead of an old
    // acknowledgement.
    p->meter.acknowledgement = 0;
    mMeter.Follow(p->meter, status);
    // Must come after the neutral values above, which would otherwise overwrite the settings.
    WriteParameterWords(data, block);
}
} // namespace Quorvane
