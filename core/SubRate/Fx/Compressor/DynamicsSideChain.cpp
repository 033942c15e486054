/*
 * Fills the side-chain words of a compressor block: the matrix that feeds the detector, the
 * side-chain filter, attack and release, the lookahead and the source identifier. The Write
 * functions take plain values, turn them into words and touch separate fields, so they do not
 * depend on one another's order. Level and Tenths read a modulated parameter as a float. The
 * descriptors at the top define the choices and ranges of the settings.
 */
#include "SubRate/Fx/Compressor/DynamicsSideChain.h"

#include "SubRate/Fx/Util/EffectEnvelopeFollowerUtil.h"
#include "SubRate/Fx/Util/SinglePrecisionMath.h"
#include "Util/FixedPoint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Quorvane
{
namespace DynamicsSideChainImpl
{
constexpr float kRadiansPerHertz = 0.000130899687f; // 2 pi / 48000
// Just below pi / 2, where the tangent is about 12.7 and k = 1 / (1 + 12.7) is about 0.073. Past
// pi / 2 the tangent turns negative and k would leave its range.
constexpr float kMaxBandAngle = 1.49225652f;
// k and the terms made of it where the band angle is capped; the DSP was
// tuned with these stored values, not with ones computed from k.
constexpr float kCappedK = 0.0729596466f;
constexpr float kCappedOneMinusK = 0.927040339f;
constexpr double kCappedTwoK = 0.1459192931652069;
constexpr float kCappedOneMinusTwoK = 0.854080677f;
// The detector's lag: 0.455261 ms in Q14.
constexpr int kDetectorLagQ14 = 7459;
constexpr int32_t kRmsMix = 0x5A827999; // 1 / sqrt(2)
// Half of full scale: two equal inputs add up to the level of one. The RMS weight is larger, and
// its two squares add up to 1.
constexpr int32_t kPeakMix = 0x40000000;

// The words of a filter whose terms are held in double: e from the largest
// magnitude, each term times 2^(31 - e), truncated.
void WriteFilterWords(CompressorAudioRateParams& p, const double (&terms)[5])
{
    // Terms that are not finite are left out here, so one of them cannot spoil the scale of the
    // rest.
    double largest = 0.0;
    for (double term : terms)
        if (std::isfinite(term))
            largest = std::max(largest, std::fabs(term));
    int exponent = 0;
    std::frexp(largest, &exponent);
    // frexp gives a mantissa of at least 0.5 and below 1, so the scaled terms fit 32 bits. A
    // largest term of 1.5 gives shift 1 and the word 0x60000000. Small terms are not scaled up,
    // because the shift stops at 0.
    const int shift = std::clamp(exponent, 0, 31);
    const double scale = std::ldexp(1.0, 31 - shift);
    p.filterShift = static_cast<uint8_t>(shift);
    for (int i = 0; i < 5; ++i)
        p.filter[i] = EffectFixedPoint::DoubleToInt32(terms[i] * scale);
}
} // namespace DynamicsSideChainImpl

// A name's place in the list is its parameter value, so the order has to agree with the enum
// WriteDetectorMatrix switches on.
constinit const CompressorEnvelopeTypeParameterDescriptor::StorageConverter
    CompressorEnvelopeTypeParameterDescriptor::sStorageConverter{
        {"L/R Mix", "L Only", "R Only", "L/R Dual Mono"}};
CompressorEnvelopeTypeParameterDescriptor::CompressorEnvelopeTypeParameterDescriptor(const char* name)
    : FixedStringListParameterDescriptor(name, sStorageConverter.GetNames(), NumEnvelopeSelects,
                                         &sStorageConverter)
{
}

constinit const CompressorSideEqTypeParameterDescriptor::StorageConverter
    CompressorSideEqTypeParameterDescriptor::sStorageConverter{
        {"Low Pass", "Band Pass", "High Pass", "Band Reject"}};
CompressorSideEqTypeParameterDescriptor::CompressorSideEqTypeParameterDescriptor(const char* name)
    : FixedStringListParameterDescriptor(name, sStorageConverter.GetNames(), NumSideEqTypes,
                                         &sStorageConverter)
{
}

constinit const EnvelopeDetectionModeParameterDescriptor::StorageConverter
    EnvelopeDetectionModeParameterDescriptor::sStorageConverter{{"RMS", "Peak"}};
EnvelopeDetectionModeParameterDescriptor::EnvelopeDetectionModeParameterDescriptor(const char* name)
    : FixedStringListParameterDescriptor(name, sStorageConverter.GetNames(), NumDetectionModes,
                                         &sStorageConverter)
{
}

// The ranges are fixed here; the caller supplies just the names.
DynamicsSideChainDescriptors::DynamicsSideChainDescriptors(const Names& names)
    : envelopeSelect(names.envelopeSelect), sideEqType(names.sideEqType), detectionMode(names.detectionMode),
      threshold(names.threshold, -40.0f, 0.0f, true), knee(names.knee, 0.0f, 30.0f, true),
      gainAdjust(names.gainAdjust, 24.0f, true), frequency(names.frequency, 20.0f, 20000.0f, true)
{
}

// Words 0 and 1 weigh left and right for the first detector channel, 2 and 3 for the second. LOnly
// thus feeds the left input to both, and LRDualMono keeps them apart. The detection mode matters
// for the mix alone.
void DynamicsSideChain::WriteDetectorMatrix(CompressorAudioRateParams& p, int envelopeSelect,
                                            int detectionMode)
{
    using Select = CompressorEnvelopeTypeParameterDescriptor;
    const int32_t m = detectionMode == EnvelopeDetectionModeParameterDescriptor::Peak
                          ? DynamicsSideChainImpl::kPeakMix
                          : DynamicsSideChainImpl::kRmsMix;
    switch (envelopeSelect)
    {
    case Select::LOnly:
        p.matrix[0] = kQ31Max, p.matrix[1] = 0, p.matrix[2] = kQ31Max, p.matrix[3] = 0;
        break;
    case Select::ROnly:
        p.matrix[0] = 0, p.matrix[1] = kQ31Max, p.matrix[2] = 0, p.matrix[3] = kQ31Max;
        break;
    case Select::LRDualMono:
        p.matrix[0] = kQ31Max, p.matrix[1] = 0, p.matrix[2] = 0, p.matrix[3] = kQ31Max;
        break;
    // The mix, and also a select value without a case above.
    default:
        p.matrix[0] = m, p.matrix[1] = m, p.matrix[2] = m, p.matrix[3] = m;
        break;
    }
}

// The five filter words are three input terms and two feedback terms that are added, hence the
// pole without a minus sign. A type other than low pass, high pass or band reject comes out as
// band pass.
void DynamicsSideChain::WriteSideChainFilter(CompressorAudioRateParams& p, bool on, int type,
                                             int32_t frequencyQ14, int32_t qQ14)
{
    using Type = CompressorSideEqTypeParameterDescriptor;
    if (!on)
    {
        // The 32-bit word 1: shift 1 and its three spare bytes cleared.
        const int32_t one = 1;
        std::memcpy(&p.filterShift, &one, sizeof one);
        // 0x40000000 is 0.5 in Q31 and the shift of 1 doubles it to 1.0, so the signal passes
        // unchanged.
        p.filter[0] = 0x40000000;
        std::fill(p.filter + 1, p.filter + 5, 0);
        return;
    }
    const float f = static_cast<float>(frequencyQ14) / 16384.0f;
    // Q is held in tenths, so the divisor is 16384 x 10.
    const float q = static_cast<float>(qQ14) / 163840.0f;
    const float w = f * DynamicsSideChainImpl::kRadiansPerHertz;
    if (type == Type::LowPass || type == Type::HighPass)
    {
        // A one-pole filter whose g sets the pass band's gain to 1. At 12 kHz, w / 2 is pi / 4, so
        // t is 1, the pole 0 and g 0.5.
        const float t = SinglePrecisionMath::Tan(w / 2.0f);
        const float pole = (1.0f - t) / (1.0f + t);
        const float g = (type == Type::LowPass ? 1.0f - pole : 1.0f + pole) * 0.5f;
        p.filterShift = 0;
        p.filter[0] = FloatToQ31(g);
        p.filter[1] = FloatToQ31(type == Type::LowPass ? g : -g);
        p.filter[2] = 0;
        p.filter[3] = FloatToQ31(pole);
        p.filter[4] = 0;
        return;
    }
    const float angle = w / (q + q);
    // Written as a negation so that NaN, which 0 / 0 gives when w and q are both 0, counts as
    // capped too.
    const bool capped = !(angle <= DynamicsSideChainImpl::kMaxBandAngle);
    const float k =
        capped ? DynamicsSideChainImpl::kCappedK : 1.0f / (1.0f + SinglePrecisionMath::Tan(angle));
    const double twoK = capped ? DynamicsSideChainImpl::kCappedTwoK : 2.0 * static_cast<double>(k);
    const double feedback = twoK * std::cos(static_cast<double>(w));
    const float oneMinusTwoK = capped ? DynamicsSideChainImpl::kCappedOneMinusTwoK : 1.0f - 2.0f * k;
    if (type == Type::BandReject)
    {
        DynamicsSideChainImpl::WriteFilterWords(p, {k, -feedback, k, feedback, oneMinusTwoK});
        return;
    }
    // The input terms cancel at 0 Hz and at half the sample rate, and the factor 1 - k brings the
    // gain at the centre to 1.
    const float oneMinusK = capped ? DynamicsSideChainImpl::kCappedOneMinusK : 1.0f - k;
    DynamicsSideChainImpl::WriteFilterWords(p, {oneMinusK, 0.0, -oneMinusK, feedback, oneMinusTwoK});
}

void DynamicsSideChain::WriteTimeConstants(CompressorAudioRateParams& p, int32_t attackQ14,
                                           int32_t releaseQ14)
{
    // 100 is the attack's steps per millisecond, 10 the release's. The words hold 1 minus the
    // follower's coefficient.
    p.attack = FloatToQ31(1.0f - EffectEnvelopeFollowerUtil::CalculateCoefficientUtil(
                                     attackQ14, 100, DynamicsSideChainImpl::kDetectorLagQ14, 24));
    p.release = FloatToQ31(1.0f - EffectEnvelopeFollowerUtil::CalculateCoefficientUtil(
                                      releaseQ14, 10, DynamicsSideChainImpl::kDetectorLagQ14, 24));
}

void DynamicsSideChain::WriteLookahead(CompressorAudioRateParams& p, bool on, int32_t attackQ14)
{
    if (!on)
    {
        p.lookaheadOffset = 0;
        p.lookaheadDelay = 0;
        return;
    }
    // 48 x the attack leaves 32 bits above 27.3 ms: worked in 64 bits, it is
    // 0 for every attack the descriptor allows.
    const int64_t offset = int64_t{kLookaheadDelay} - 48 * int64_t{attackQ14};
    // Clamped while still 64 bits wide, so the cast cannot drop high bits. An attack of 0 gives
    // the full kLookaheadDelay.
    p.lookaheadOffset = static_cast<int32_t>(std::clamp<int64_t>(offset, 0, kLookaheadDelay));
    p.lookaheadDelay = kLookaheadDelay;
}

void DynamicsSideChain::WriteSource(CompressorAudioRateParams& p, int identifier)
{
    // Lowest byte first: 0x012345 is written as 0x45, 0x23, 0x01. Bits above the lowest 24 are
    // dropped.
    p.sideChainSource[0] = static_cast<uint8_t>(identifier & 0xFF);
    p.sideChainSource[1] = static_cast<uint8_t>((identifier >> 8) & 0xFF);
    p.sideChainSource[2] = static_cast<uint8_t>((identifier >> 16) & 0xFF);
}

float DynamicsSideChain::Level(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // The cast is unchecked: the parameter must have been made with a descriptor of this type.
    const auto* descriptor =
        static_cast<const MinusInfinityGainDecibelParameterDescriptor*>(parameter.GetParameterDescriptor());
    return descriptor->GetLevelWithModulationsFloat(parameter.GetInt(),
                                                    parameter.GetModulationsSumNormalizedQ30(data));
}

float DynamicsSideChain::Tenths(const ModulatableIntParameterBase& parameter,
                                const ModulationSourceData* data)
{
    // A value of -125 comes out as -12.5.
    return static_cast<float>(parameter.GetValueWithModulations(data)) / 10.0f;
}
} // namespace Quorvane
