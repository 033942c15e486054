/*
 * Turns one threshold into the level and smoothing words of a noise reduction, and adds the
 * detector's channel weights, side chain and monitor words. DoProcessSubRate reads the modulated
 * threshold once and passes it to LevelWord and SmoothingWord, which share ThresholdSpan and Exp2.
 * The envelope source is an object of its own beside the parameter table, so Store and Recall
 * handle it separately, and its setting decides whether the side-chain trim applies.
 */
#include "SubRate/Fx/NoiseReduction/EffectNoiseReduction.h"

#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/MathUtil.h"
#include "SubRate/Fx/EffectDynamicsWord.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "Util/FixedPoint.h"

#include <cmath>

namespace Quorvane
{
// Named, as in every effect source: the effects compile in batches.
namespace EffectNoiseReductionImpl
{
struct NoiseReductionDescriptors
{
    // In the order the effect's file builds them.
    NoiseReductionEnvelopeTypeParameterDescriptor envelopeSelect{"NoiseReduction Envelope Select"};
    // ThresholdSpan's constants assume this range, so a change here needs a matching change there.
    GainDecibelParameterDescriptor threshold{"NoiseReduction Threshold", -72.0f, -22.0f, true};
};

// The local static is built on the first call, so the descriptors exist whenever they are first
// asked for.
NoiseReductionDescriptors* GetNoiseReductionDescriptors()
{
    static NoiseReductionDescriptors descriptors;
    return &descriptors;
}

// Holding just a captureless lambda, these are constant-initialised and can be used by other
// static initialisers whatever their order.
constinit const SharedInstance<NoiseReductionEnvelopeTypeParameterDescriptor> kEnvelopeSelect{
    [] { return &GetNoiseReductionDescriptors()->envelopeSelect; }};
constinit const SharedInstance<GainDecibelParameterDescriptor> kThreshold{
    [] { return &GetNoiseReductionDescriptors()->threshold; }};

constexpr int kTrimOffset = offsetof(NoiseReductionAudioRateParams, inputTrim);

// u runs from 100 at -72 dB to 0 at -22 dB.
float ThresholdSpan(int32_t thresholdQ14)
{
    // The divisor is 10 * 16384, from Q14 tenths to dB. The default of -480 becomes -48 dB, and
    // the result is 96 - 44 = 52.
    const float t = static_cast<float>(thresholdQ14) / 163840.0f;
    return -2.0f * t - 44.0f;
}
} // namespace EffectNoiseReductionImpl

// The names stand in the order of EnvelopeSelect, 0 to 2. As constinit data, they are ready before
// any descriptor built during dynamic initialisation reads them.
constinit const NoiseReductionEnvelopeTypeParameterDescriptor::StorageConverter
    NoiseReductionEnvelopeTypeParameterDescriptor::sStorageConverter{{"L/R Mix", "L Only", "R Only"}};
NoiseReductionEnvelopeTypeParameterDescriptor::NoiseReductionEnvelopeTypeParameterDescriptor(const char* name)
    : FixedStringListParameterDescriptor(name, sStorageConverter.GetNames(), NumEnvelopeSelects,
                                         &sStorageConverter)
{
}

// The weights are Q31 values, although passed as plain int.
void SetSwitchCoeffs(NoiseReductionAudioRateParams* p, int left, int right)
{
    p->detectLeft = left;
    p->detectRight = right;
}

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectNoiseReduction::kRows[] = {
    {EffectMember<&EffectNoiseReduction::mInputTrim>, "Input Trim", VolumeParameterDescriptor::Instance, 0,
     Stored(3), EffectNoiseReductionImpl::kTrimOffset, &EffectWord::LevelQ31},
    {EffectMember<&EffectNoiseReduction::mEnvelopeSource>, "Envelope Source", {}, 0},
    {EffectMember<&EffectNoiseReduction::mEnvelopeSelect>, "Envelope Select",
     EffectNoiseReductionImpl::kEnvelopeSelect, NoiseReductionEnvelopeTypeParameterDescriptor::LRMix,
     Stored(5)},
    {EffectMember<&EffectNoiseReduction::mFxControlTrim>, "FX Control Trim",
     VolumeParameterDescriptor::Instance, 0, Stored(4)},
    {EffectMember<&EffectNoiseReduction::mMonitor>, "Env Source Monitor",
     BoolParameterDescriptor::ModulatableInstance, 0, Stored(6)},
    {EffectMember<&EffectNoiseReduction::mThreshold>, "Threshold", EffectNoiseReductionImpl::kThreshold, -480,
     Stored(7)},
};
// Fields 3 to 7 (the selector, field 2, is recalled before them).
constexpr uint8_t kNoiseReductionRecallOrder[] = {0, 3, 2, 4, 5, 1};
// The entries index kRows in stored-field order: row 3 is field 4 and row 2 is field 5. Row 1, the
// envelope source, has no stored field and comes last.
const EffectParameterTable EffectNoiseReduction::kParameters{kRows, kNoiseReductionRecallOrder};

EffectNoiseReduction::EffectNoiseReduction(const EffectSlotConfiguration& configuration,
                                           const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll),
      mEnvelopeSource(EffectSignalSource::Make("Envelope Source", configuration)),
      mMeter("Gain Reduction Meter", -84)
{
    RegisterParameters();
    // The meter is not in the parameter table, so it has to be added as a child by hand.
    AddChildObject(&mMeter);
    ChangeEnabled();
}

EffectNoiseReduction::~EffectNoiseReduction()
{
    // Every child is a member: unlink them while they exist.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

// Splits x into a whole power and a table fraction. The shift and mask round negative input
// downwards: -1.5 gives q = -24576, whole = -2 and index = 128, so the result is 2^0.5 / 4, about
// 0.354. Index 255 also reads entry 256, so the table needs 257 entries.
float EffectNoiseReduction::Exp2(float x)
{
    const int32_t q = SaturatingFloatToInt32(x * 16384.0f);
    const int index = (q >> 6) & 0xFF;
    const float fraction = static_cast<float>(q & 63) / 64.0f;
    const float v =
        MathUtil::Exp2Table[index] + fraction * (MathUtil::Exp2Table[index + 1] - MathUtil::Exp2Table[index]);
    const int whole = q >> 14;
    // For very negative x the divisor overflows to infinity and the result is 0.
    return whole >= 0 ? std::ldexp(v, whole) : v / std::ldexp(1.0f, -whole);
}

int32_t EffectNoiseReduction::LevelWord(int32_t thresholdQ14)
{
    const float u = EffectNoiseReductionImpl::ThresholdSpan(thresholdQ14);
    const float a = 1.0f - u / 100.0f;
    // The constant 3.3219 is log2(10), so Exp2 yields 10^(-2.5a). The level falls from about 0.972
    // at -72 dB to about 0.0031 at -22 dB.
    const auto x1 = static_cast<float>(static_cast<double>(a) * -2.5 * 3.321928094887362);
    return FloatToQ31(static_cast<float>(0.9719413343591241 * static_cast<double>(Exp2(x1))));
}

int32_t EffectNoiseReduction::SmoothingWord(int32_t thresholdQ14)
{
    const float u = EffectNoiseReductionImpl::ThresholdSpan(thresholdQ14);
    const auto x2 = static_cast<float>(-0.08314123530024578 * static_cast<double>(-u));
    const float y2 = Exp2(x2);
    // This is -2 * pi * f / 48000 for a one-pole filter, with f = 56 Hz * y2. At -22 dB y2 is 1;
    // at -72 dB it is about 318, which raises f to about 17.8 kHz.
    const float f = y2 * 56.0f * -3.14159274f * 2.0f / 48000.0f;
    // Multiplying by 1 / ln 2 lets Exp2 compute e^f. The word is then about 0.0073 of full scale
    // at -22 dB and 0.90 at -72 dB.
    const auto x3 = static_cast<float>(static_cast<double>(f) * 1.4426950408889634);
    return FloatToQ31(1.0f - Exp2(x3));
}

void EffectNoiseReduction::DoProcessSubRate(const ModulationSourceData* data,
                                            EffectBaseAudioRateParams* block,
                                            const EffectBaseAudioRateStatus* status)
{
    using Select = NoiseReductionEnvelopeTypeParameterDescriptor;
    auto* p = reinterpret_cast<NoiseReductionAudioRateParams*>(block);
    p->fixed16 = 0x7FF1AD00;
    p->fixed20 = 0x7FFACA00;
    // Cleared ahead of Follow, which works on the same meter block; in the other order this would
    // wipe whatever Follow had put there.
    p->meter.acknowledgement = 0;
    mMeter.Follow(p->meter, status);
    EffectDynamicsWord::WriteSignalIdentifier(p->sideChainSource,
                                              mEnvelopeSource->GetMixerSignalIdentifier());
    switch (mEnvelopeSelect.GetInt())
    {
    case Select::LOnly:
        SetSwitchCoeffs(p, kQ31Max, 0);
        break;
    case Select::ROnly:
        SetSwitchCoeffs(p, 0, kQ31Max);
        break;
    // L/R Mix, and any unexpected value, weighs both channels by one half.
    default:
        SetSwitchCoeffs(p, 0x40000000, 0x40000000);
        break;
    }
    // Source 0 is the effect's own input, where the trim is disabled; full scale keeps a leftover
    // trim setting from having an effect.
    p->sideChainTrim = mEnvelopeSource->GetSourceParameter().GetInt() == 0
                           ? kQ31Max
                           : EffectWord::LevelQ31(mFxControlTrim, data);
    // Input Trim is the one row with a block offset, so the other words are written by hand.
    WriteParameterWords(data, block);
    const int32_t threshold = mThreshold.GetValueWithModulationsQ14(data);
    p->level = LevelWord(threshold);
    p->smoothing = SmoothingWord(threshold);
    const bool monitor = mMonitor.GetValueWithModulations(data) != 0;
    // The two words are complementary, so one path is selected and the other is not.
    p->monitorOn = EffectFixedPoint::SelectorWord(monitor);
    p->monitorOff = EffectFixedPoint::SelectorWord(!monitor);
}

void EffectNoiseReduction::Store(TavuProtocolMessage::NoiseReductionEffect& message) const
{
    StoreParameters(message);
    mEnvelopeSource->Store(*message.mutable_envelope_source_signal());
}

void EffectNoiseReduction::Recall(const TavuProtocolMessage::NoiseReductionEffect& message)
{
    // If the field is absent, protobuf returns its default instance, so the source is still
    // recalled, from default values.
    mEnvelopeSource->Recall(message.envelope_source_signal());
    RecallParameters(message);
}

void EffectNoiseReduction::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    // Enablement depends on the source alone; the other parameters are read when the block is
    // computed.
    if (child == &mEnvelopeSource->GetSourceParameter())
        ChangeEnabled();
}

void EffectNoiseReduction::ChangeEnabled()
{
    mFxControlTrim.SetEnabled(mEnvelopeSource->GetSourceParameter().GetInt() != 0);
}
} // namespace Quorvane
