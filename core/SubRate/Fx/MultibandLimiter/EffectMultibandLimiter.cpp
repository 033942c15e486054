/*
 * Converts the limiter's parameters into the fixed-point words of its audio-rate block and passes
 * the status of three bands to their gain reduction meters. A table of rows ties each parameter to
 * its descriptor, default, stored field, block offset and conversion, and the constructor
 * registers those rows in pieces so that the meters sit between them as children. On each sub-rate
 * pass the block first gets preset words, then the meters run, and the table's words are written
 * last.
 */
#include "SubRate/Fx/MultibandLimiter/EffectMultibandLimiter.h"

#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/TempoTimeParameterDescriptors.h"
#include "SubRate/Fx/EffectDynamicsWord.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
// Named, as in every effect source: the effects compile in batches.
namespace EffectMultibandLimiterImpl
{
// Threshold shares the offset descriptor with the three band offsets, so a change to its limits
// affects all four parameters.
struct MultibandLimiterDescriptors
{
    GainDecibelParameterDescriptor offset{"Multiband Band Offset", -40.0f, 0.0f, true};
    MinusInfinityGainDecibelParameterDescriptor gainAdjust{"Multiband Gain Adjust", 24.0f, true};
};

// The descriptors are built on the first call and then shared by every limiter instance.
MultibandLimiterDescriptors* GetMultibandLimiterDescriptors()
{
    static MultibandLimiterDescriptors descriptors;
    return &descriptors;
}

// Constant initialisation leaves no start-up order to depend on: the table can refer to these
// objects before any descriptor has been built.
constinit const SharedInstance<GainDecibelParameterDescriptor> kOffset{
    [] { return &GetMultibandLimiterDescriptors()->offset; }};
constinit const SharedInstance<MinusInfinityGainDecibelParameterDescriptor> kGainAdjust{
    [] { return &GetMultibandLimiterDescriptors()->gainAdjust; }};

// Q27 in a signed 32-bit word ends just below 16, which leaves room for a linear gain of 24 dB,
// about 15.85; one more fraction bit would not.
int32_t GainAdjustQ27(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectFixedPoint::FloatToFixed(EffectWord::Level(parameter, data), 27);
}

// Offsets come from the block struct, so reordering its fields moves the table's targets with
// them. The band offsets are consecutive 32-bit words, hence the + 4 and + 8 in the rows.
constexpr int kAttackOffset = offsetof(MultibandLimiterAudioRateParams, attack);
constexpr int kReleaseOffset = offsetof(MultibandLimiterAudioRateParams, release);
constexpr int kThresholdOffset = offsetof(MultibandLimiterAudioRateParams, threshold);
constexpr int kRatioOffset = offsetof(MultibandLimiterAudioRateParams, inverseRatio);
constexpr int kGainAdjustOffset = offsetof(MultibandLimiterAudioRateParams, gainAdjust);
constexpr int kOffsetOffset = offsetof(MultibandLimiterAudioRateParams, offset);
// Rows 0 to 4 end with "LowOffset"; "MidOffset" and "HighOffset" follow a
// meter each, "Gain Adjust" the last.
constexpr int kLowOffsetRow = 4;
} // namespace EffectMultibandLimiterImpl

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectMultibandLimiter::kRows[] = {
    {EffectMember<&EffectMultibandLimiter::mRatio>, "Ratio", CompressionRatioParameterDescriptor::Instance,
     35, Stored(2), EffectMultibandLimiterImpl::kRatioOffset, &EffectDynamicsWord::InverseRatio},
    {EffectMember<&EffectMultibandLimiter::mThreshold>, "Threshold", EffectMultibandLimiterImpl::kOffset,
     -250, Stored(3), EffectMultibandLimiterImpl::kThresholdOffset, &EffectDynamicsWord::LinearLevelQ31},
    {EffectMember<&EffectMultibandLimiter::mAttack>, "Attack", EnvelopeAttackParameterDescriptor::Instance,
     60, Stored(4), EffectMultibandLimiterImpl::kAttackOffset, &EffectDynamicsWord::AttackCoefficient},
    {EffectMember<&EffectMultibandLimiter::mRelease>, "Release", EnvelopeReleaseParameterDescriptor::Instance,
     300, Stored(5), EffectMultibandLimiterImpl::kReleaseOffset, &EffectDynamicsWord::ReleaseCoefficient},
    {EffectMember<&EffectMultibandLimiter::mLowOffset>, "LowOffset", EffectMultibandLimiterImpl::kOffset, 0,
     Stored(6), EffectMultibandLimiterImpl::kOffsetOffset, &EffectDynamicsWord::LinearLevelQ31},
    {EffectMember<&EffectMultibandLimiter::mMidOffset>, "MidOffset", EffectMultibandLimiterImpl::kOffset, 0,
     Stored(7), EffectMultibandLimiterImpl::kOffsetOffset + 4, &EffectDynamicsWord::LinearLevelQ31},
    {EffectMember<&EffectMultibandLimiter::mHighOffset>, "HighOffset", EffectMultibandLimiterImpl::kOffset, 0,
     Stored(8), EffectMultibandLimiterImpl::kOffsetOffset + 8, &EffectDynamicsWord::LinearLevelQ31},
    {EffectMember<&EffectMultibandLimiter::mGainAdjust>, "Gain Adjust",
     EffectMultibandLimiterImpl::kGainAdjust, 50, Stored(9), EffectMultibandLimiterImpl::kGainAdjustOffset,
     &EffectMultibandLimiterImpl::GainAdjustQ27},
};
// Has to follow the rows, whose number is fixed by the initialiser above.
const EffectParameterTable EffectMultibandLimiter::kParameters{kRows};

// All three meters carry the same name, so only their place among the children tells the bands
// apart.
EffectMultibandLimiter::EffectMultibandLimiter(const EffectSlotConfiguration& configuration,
                                               const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll),
      mLowMeter("Gain Reduction Meter", -84), mMidMeter("Gain Reduction Meter", -84),
      mHighMeter("Gain Reduction Meter", -84), mMeters{&mLowMeter, &mMidMeter, &mHighMeter}
{
    // Each meter follows its band's offset.
    const int low = EffectMultibandLimiterImpl::kLowOffsetRow;
    // The arguments are a first row and a count: this takes rows 0 to 4, Ratio to LowOffset.
    RegisterParameterRows(0, low + 1);
    for (int band = 0; band < kNumBands; ++band)
    {
        // Band 0's offset is already registered, so it adds only its meter; bands 1 and 2 add rows
        // 5 and 6 first.
        if (band > 0)
            RegisterParameterRows(low + band, 1);
        AddChildObject(mMeters[band]);
    }
    // Row 7, Gain Adjust, comes after the last meter. A row inserted in the table shifts these
    // indices and the constant they start from.
    RegisterParameterRows(low + kNumBands, 1);
}

EffectMultibandLimiter::~EffectMultibandLimiter()
{
    // Every child is a member: unlink them while they exist.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

// The meters follow the effect's enabled state; DoDisable is the counterpart and covers the same
// three.
void EffectMultibandLimiter::DoEnable()
{
    for (StereoEffectGainReductionMeter* meter : mMeters)
        meter->Activate();
}

void EffectMultibandLimiter::DoDisable()
{
    for (StereoEffectGainReductionMeter* meter : mMeters)
        meter->Deactivate();
}

void EffectMultibandLimiter::DoProcessSubRate(const ModulationSourceData* data,
                                              EffectBaseAudioRateParams* block,
                                              const EffectBaseAudioRateStatus* status)
{
    // The block is viewed in place as this effect's own layout, so writes go straight to the
    // caller's memory.
    auto* p = reinterpret_cast<MultibandLimiterAudioRateParams*>(block);
    p->attack = 0x007FFFFF;
    p->release = 0;
    p->threshold = 0x01000000;
    p->inverseRatio = 0x00400000;
    p->gainAdjust = 0x00100000;
    // The largest Q31 value, just under 1.0, stands for an offset of 0 dB. The meter words are
    // cleared here because NoStatus below does not receive them, so without a status they stay
    // zero.
    for (int band = 0; band < kNumBands; ++band)
    {
        p->offset[band] = kQ31Max;
        p->meter[band] = {};
    }
    // The status may be null; each meter is then told so instead of being updated.
    const auto* bands = reinterpret_cast<const MultibandLimiterAudioRateStatus*>(status);
    for (int band = 0; band < kNumBands; ++band)
    {
        if (bands != nullptr)
            mMeters[band]->Update(p->meter[band], bands->band[band]);
        else
            mMeters[band]->NoStatus();
    }
    // Stays last, since the preset words above would otherwise overwrite the converted parameters.
    WriteParameterWords(data, block);
}
} // namespace Quorvane
