/*
 * Computes the sub-rate words of a piano body resonance with a damper pedal. On each pass a
 * modulation source is compared with a threshold, and the result chooses whether Damper Depth or
 * Soundboard Depth sets the feedback and damping words. Tone, a peaking filter with fixed
 * frequency and twelve delays interpolated from a tuning table are written whatever the pedal
 * does. The pedal's state is also mirrored in the Damper parameter, which is disabled for editing
 * and not stored, so that clients can follow it.
 */
#include "SubRate/Fx/PianoBodyDamper/EffectPianoBodyDamper.h"

#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "SubRate/Modulation/SharedModulationSources.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
namespace EffectPianoBodyDamperImpl
{
using BodyWords = PianoBodyDamperAudioRateParams;

// Built on first use and shared by every instance.
struct PianoBodyDamperDescriptors
{
    ScaledValueParameterDescriptor<1> threshold{"Damper Threshold", 0.0f, 100.0f, nullptr, true};
    PercentParameterDescriptor tone{"Piano Body Damper Tone", 1.0f, 100.0f, true};
    GainDecibelParameterDescriptor midShape{"Piano Body Damper Mid Shape", -36.0f, 0.0f, true};
    ScaledValueParameterDescriptor<1> tune{"Piano Body Damper Tune", -50.0f, 50.0f, nullptr, true};
    // The filter's frequency part never changes, so it is worked out once here. Only the gain is
    // left for each tick.
    EQUtil::PeakingEQ::FrequencyInfo midShapeInfo = EQUtil::PeakingEQ::CalculateFrequencyInfo(1200.0f, 2.0f);
};
// A function-local static: the first caller builds it, and later calls return the same object. The
// shared instances below point into it, so its members must stay where they are.
const PianoBodyDamperDescriptors& PianoBodyDamperDescriptorsInstance()
{
    static const PianoBodyDamperDescriptors descriptors;
    return descriptors;
}
constinit const SharedInstance<ScaledValueParameterDescriptor<1>> kPianoBodyThreshold{[] {
    return const_cast<ScaledValueParameterDescriptor<1>*>(&PianoBodyDamperDescriptorsInstance().threshold);
}};
constinit const SharedInstance<PercentParameterDescriptor> kPianoBodyTone{
    [] { return const_cast<PercentParameterDescriptor*>(&PianoBodyDamperDescriptorsInstance().tone); }};
constinit const SharedInstance<GainDecibelParameterDescriptor> kPianoBodyMidShape{[] {
    return const_cast<GainDecibelParameterDescriptor*>(&PianoBodyDamperDescriptorsInstance().midShape);
}};
constinit const SharedInstance<ScaledValueParameterDescriptor<1>> kPianoBodyTune{[] {
    return const_cast<ScaledValueParameterDescriptor<1>*>(&PianoBodyDamperDescriptorsInstance().tune);
}};

constexpr int32_t kPianoBodyConstants[BodyWords::kNumConstants] = {3319808, -1368064, 6436864, 8388607};

// One resonance word: the product in single precision, the division and the
// sum in double, then rounded to single; value x 2^16.
int32_t PianoBodyResonanceWord(float x, float factor, double divisor, double offset)
{
    // The result has to stay below 32768, or the 16-bit shift overflows int32_t. The largest input
    // used, 32764 for the damping at Soundboard Depth 0, just fits.
    const float value = static_cast<float>(static_cast<double>(x * factor) / divisor + offset);
    return EffectFixedPoint::FloatToFixed(value, 16);
}

// The rows in child order; stored fields come after the pedal's state.
constexpr uint8_t kPianoBodyRecallOrder[] = {0, 1, 3, 4, 5, 6, 7, 2};
} // namespace EffectPianoBodyDamperImpl

using namespace EffectPianoBodyDamperImpl;

// One row for every 10 units of Tune, from -50 in row 0 through 0 in row 5 to +50 in row 10, and
// one column per delay. Every column falls from row to row, so a higher tune means shorter delays.
// SetTunedDelays doubles the entries before use.
const int32_t EffectPianoBodyDamper::kTuneTable[kNumTuneRows][BodyWords::kNumTunedDelays] = {
    {377, 868, 1360, 1853, 2348, 2843, 3339, 3836, 4334, 4832, 5332, 5832},
    {375, 866, 1358, 1852, 2346, 2841, 3337, 3834, 4332, 4831, 5330, 5831},
    {373, 864, 1356, 1850, 2344, 2839, 3336, 3833, 4331, 4830, 5329, 5830},
    {371, 862, 1354, 1848, 2342, 2838, 3334, 3831, 4330, 4828, 5328, 5828},
    {369, 860, 1353, 1846, 2341, 2836, 3333, 3830, 4328, 4827, 5327, 5827},
    {367, 858, 1351, 1844, 2339, 2835, 3331, 3829, 4327, 4826, 5326, 5826},
    {365, 856, 1349, 1843, 2337, 2833, 3330, 3827, 4326, 4825, 5325, 5825},
    {362, 854, 1347, 1841, 2336, 2831, 3328, 3826, 4324, 4823, 5323, 5824},
    {360, 852, 1345, 1839, 2334, 2830, 3327, 3824, 4323, 4822, 5322, 5823},
    {358, 850, 1343, 1837, 2332, 2828, 3325, 3823, 4322, 4821, 5321, 5822},
    {356, 848, 1341, 1836, 2331, 2827, 3324, 3822, 4320, 4820, 5320, 5821},
};

// {member, name, descriptor, default, stored field, block offset, conversion, enablement}
const EffectParameterRow EffectPianoBodyDamper::kRows[] = {
    {EffectMember<&EffectPianoBodyDamper::mSoundboardDepth>, "Soundboard Depth",
     PercentParameterDescriptor::UnsignedInstance, 50, Stored(2)},
    {EffectMember<&EffectPianoBodyDamper::mDamperDepth>, "Damper Depth",
     PercentParameterDescriptor::UnsignedInstance, 30, Stored(3)},
    {EffectMember<&EffectPianoBodyDamper::mDamper>, "Damper", BoolParameterDescriptor::NonModulatableInstance,
     0, NotStored(), EffectParameterRow::kNoWord, nullptr, Disabled},
    {EffectMember<&EffectPianoBodyDamper::mDamperSource>, "Damper Source", {}, 0, Stored(8)},
    {EffectMember<&EffectPianoBodyDamper::mDamperThreshold>, "Damper Threshold", kPianoBodyThreshold, 50,
     Stored(4)},
    {EffectMember<&EffectPianoBodyDamper::mTone>, "Tone", kPianoBodyTone, 90, Stored(5)},
    {EffectMember<&EffectPianoBodyDamper::mMidShape>, "Mid Shape", kPianoBodyMidShape, -200, Stored(6)},
    {EffectMember<&EffectPianoBodyDamper::mTune>, "Tune", kPianoBodyTune, 0, Stored(7)},
};
// The second argument moves row 2, the Damper state that is not stored, behind the stored rows on
// recall, while the children keep the order of kRows.
const EffectParameterTable EffectPianoBodyDamper::kParameters{kRows, kPianoBodyRecallOrder};

EffectPianoBodyDamper::EffectPianoBodyDamper(const EffectSlotConfiguration& configuration,
                                             const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 40, FeatureAll),
      mDamperSource("Damper Source", configuration.SlotModulationContext(), -1)
{
    // Makes sure the shared descriptors and the filter data exist before the rows are registered
    // and before the first tick needs them.
    PianoBodyDamperDescriptorsInstance();
    RegisterParameters();
}

EffectPianoBodyDamper::~EffectPianoBodyDamper()
{
    // Every child is a member: unlink them while they exist.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

// Finds the table row and fraction for the tune and interpolates each delay. For tune 7, s is
// 11468 + 81920 = 93388, so the row is 5 and the fraction 0.7. The first delay lies between 2 *
// 367 = 734 and 2 * 365 = 730, giving 731.2, or 11979984 with 14 fraction bits.
void EffectPianoBodyDamper::SetTunedDelays(BodyWords& block, int32_t tuneQ14)
{
    // Maps -50 to 50 onto 0 to 10 in Q14, so that the integer part is the row and the low 14 bits
    // are the fraction.
    const int32_t s = tuneQ14 / 10 + 5 * 16384;
    int row = s >> 14;
    float fraction = static_cast<float>(s & 16383) / 16384.0f;
    // The top row has no row after it; a modulated value stays on the table.
    if (s < 0)
    {
        // Without this, a negative s would shift to a negative row and read in front of the table.
        row = 0;
        fraction = 0.0f;
    }
    else if (row >= kNumTuneRows - 1)
    {
        row = kNumTuneRows - 1;
        fraction = 0.0f;
    }
    for (int j = 0; j < BodyWords::kNumTunedDelays; ++j)
    {
        const float a = static_cast<float>(2 * kTuneTable[row][j]);
        float value = a;
        // More than a shortcut: on the last row, where the fraction is 0, row + 1 would be past
        // the end of the table.
        if (fraction != 0.0f)
        {
            const float b = static_cast<float>(2 * kTuneTable[row + 1][j]);
            value = a + (b - a) * fraction;
        }
        // Each delay is given relative to a start 1024 further on than the one before. At tune 0
        // the last column is 2 * 5826 - 11 * 1024 = 388.
        value -= static_cast<float>(1024 * j);
        block.tunedDelay[j] = EffectFixedPoint::FloatToFixed(value, 14);
    }
}

void EffectPianoBodyDamper::DoProcessSubRate(const ModulationSourceData* data,
                                             EffectBaseAudioRateParams* block)
{
    auto& p = *reinterpret_cast<BodyWords*>(block);
    for (int i = 0; i < BodyWords::kNumConstants; ++i)
        p.constants[i] = kPianoBodyConstants[i];

    bool down = false;
    ModulationSource* source = mDamperSource.GetCurrentSource();
    // No source and the explicit "off" source both leave the pedal up, even with a threshold of 0.
    if (source != nullptr && source != ModulationSourceOff::GetInstance())
    {
        // Percent to the Q14 scale of the source: a threshold of 50 becomes 8192. The comparison
        // below is strict, so a source exactly at the threshold counts as up.
        const int32_t threshold = mDamperThreshold.GetValueWithModulationsQ14(data) / 100;
        down = source->GetValueQ14(data) > threshold;
    }
    if (down)
    {
        const float x = static_cast<float>(mDamperDepth.GetValueWithModulationsQ14(data)) / 16384.0f;
        // With the default Damper Depth of 30 this is 30 * 1300 / 100 + 31128 = 31518 before the
        // shift, and the damping comes to 3848.41.
        p.feedback = PianoBodyResonanceWord(x, 1300.0f, 100.0, 31128.0);
        p.damping = PianoBodyResonanceWord(x, -33553.0f, 1000.0, 4855.0);
    }
    else
    {
        const float x = static_cast<float>(mSoundboardDepth.GetValueWithModulationsQ14(data)) / 16384.0f;
        // The default Soundboard Depth of 50 gives 25215 here and 20117.1 for the damping. More
        // depth raises the feedback and lowers the damping word, as it does in the branch above,
        // but over a much wider range.
        p.feedback = PianoBodyResonanceWord(x, 9800.0f, 100.0, 20315.0);
        p.damping = PianoBodyResonanceWord(x, -126469.0f, 500.0, 32764.0);
    }
    // Clients hear of the pedal only when it moves.
    if (mDamper.GetBool() != down)
        mDamper.SetValue(ParameterValue(down ? 1 : 0), ChangeTypeInternal, false);

    // The word runs against the parameter: a higher Tone gives a smaller word, and the default of
    // 90 leaves about a tenth of full scale.
    p.tone = kQ31Max - Q30ToQ31(mTone.GetValueWithModulationsNormalizedQ30(data));
    // The gain can be modulated, so the coefficients are computed again on every tick from the
    // fixed frequency data. They are then copied field by field, because assigning a whole
    // structure could also touch the bytes after the shift.
    const BiquadFilterCoeffs midShape = EQUtil::PeakingEQ::CalculateCoeffs(
        PianoBodyDamperDescriptorsInstance().midShapeInfo,
        GainDecibelParameterDescriptor::CalculateLinearGain(mMidShape.GetValueWithModulationsQ14(data)));
    // The three bytes after the shift stay.
    p.midShape.shift = midShape.shift;
    p.midShape.b0 = midShape.b0;
    p.midShape.b1 = midShape.b1;
    p.midShape.b2 = midShape.b2;
    p.midShape.minusA1 = midShape.minusA1;
    p.midShape.minusA2 = midShape.minusA2;
    // Modulation may carry the tune past 50 either way. SetTunedDelays holds it at the first or
    // last row.
    SetTunedDelays(p, mTune.GetValueWithModulationsQ14(data));
}
} // namespace Quorvane
