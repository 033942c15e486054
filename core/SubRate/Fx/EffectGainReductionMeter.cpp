/*
 * Converts 16-bit gain reports into meter values in hundredths of a decibel and raises the meters
 * with them. An Update acknowledges the report through the params, converts the gain with the
 * limits of the meter's descriptor, then raises the meter and announces the change; NoStatus sends
 * the no-reduction value down the same path. The unipolar meters read Q15 and end at 0 dB, while
 * the bipolar one reads Q12 and can also show gain. The descriptor is built before the meters are
 * registered, because registration passes it on.
 */
#include "SubRate/Fx/EffectGainReductionMeter.h"

#include <cmath>
#include <cstdlib>

namespace Quorvane
{
namespace EffectGainReductionMeterImpl
{
// 100 x the decibels of a report against its unity (32768 or 4096; one less
// than unity counts as exactly 0 dB), the sign of the report inverting them,
// clamped and rounded to hundredths.
int ReportToMeterValue(int16_t report, float unity, int noLoss, int minimum, int maximum)
{
    // -32768 has no 16-bit magnitude: the largest reduction.
    if (report == INT16_MIN)
        return minimum;
    // Widened before abs; with INT16_MIN gone, the magnitude is 1 to 32767, or 0.
    const int x = std::abs(static_cast<int>(report));
    const float sign = report >= 0 ? 1.0f : -1.0f;
    float decibels;
    // Without this case 32767 / 32768 would come out slightly below 0 dB. It tests the magnitude,
    // so a negative report of the same size also reads 0 dB.
    if (x == noLoss)
        decibels = 0.0f;
    else if (x == 0)
        decibels = -HUGE_VALF;
    else
        decibels = sign * 20.0f * std::log10(static_cast<float>(x) / unity);
    // With unity 32768, a report of 16384 is -6.02 dB and gives -602. With unity 4096, 8192 gives
    // 602, and so does -2048, because the sign turns -6.02 into +6.02.
    const float hundredths = decibels * 100.0f;
    // Minus infinity from a zero report ends here, so lround gets finite values. The negated
    // comparison would send a NaN to the minimum too.
    if (!(hundredths > static_cast<float>(minimum)))
        return minimum;
    // For the unipolar meters the maximum is 0, so a result above 0 dB shows as no reduction.
    if (hundredths > static_cast<float>(maximum))
        return maximum;
    return static_cast<int>(std::lround(hundredths));
}

void RaiseTo(TimedMeterValue& meter, int value)
{
    // The publication may take and restart the hold at any moment.
    meter.RaiseMeasuredValue(value);
    // Called after the raise, so the new value is already in place when the update is handled.
    meter.HandleMeterValueUpdated();
}
} // namespace EffectGainReductionMeterImpl

using namespace EffectGainReductionMeterImpl;

// The limits are in hundredths like the meter values: a minimum of -40 dB is stored as -4000.
// ReportToMeterValue clamps to these same limits.
GainReductionMeterParameterDescriptor::GainReductionMeterParameterDescriptor(int minimumDb)
    : BasicParameterDescriptor("Gain Reduction Meter", 100 * minimumDb, 0, nullptr)
{
}

int GainReductionMeterParameterDescriptor::ConvertAttenuationQ15ToMeterValue(int16_t attenuation) const
{
    return ReportToMeterValue(attenuation, 32768.0f, 32767, GetMinValue(), GetMaxValue());
}

// Gives plain decibels rather than hundredths, and without a clamp: 16384 is about -6.02, 0 is
// minus infinity and a negative level gives NaN.
float GainReductionMeterParameterDescriptor::ConvertSignalLevelQ15ToDecibels(int16_t level)
{
    if (level == 32767)
        return 0.0f;
    return 20.0f * std::log10(static_cast<float>(level) / 32768.0f);
}

// Takes the maximum first, while the base descriptor takes the minimum first.
BipolarGainReductionMeterParameterDescriptor::BipolarGainReductionMeterParameterDescriptor(int maximumDb,
                                                                                           int minimumDb)
    : BasicParameterDescriptor("Bipolar Gain Reduction Meter", 100 * minimumDb, 100 * maximumDb, nullptr)
{
}

int BipolarGainReductionMeterParameterDescriptor::ConvertAttenuationQ12ToMeterValue(int16_t attenuation) const
{
    return ReportToMeterValue(attenuation, 4096.0f, 4095, GetMinValue(), GetMaxValue());
}

float BipolarGainReductionMeterParameterDescriptor::ConvertSignalLevelQ12ToDecibels(int16_t level)
{
    // 4096 needs no case of its own, as its logarithm is already 0; 4095 is treated as the same
    // unity.
    if (level == 4095)
        return 0.0f;
    return 20.0f * std::log10(static_cast<float>(level) / 4096.0f);
}

// --- Unipolar meters ---------------------------------------------------------------

EffectGainReductionMeterBase::EffectGainReductionMeterBase(int minimumDb, const char* name)
    : ServerObject(name), mDescriptor(std::make_shared<GainReductionMeterParameterDescriptor>(minimumDb))
{
}

EffectGainReductionMeterBase::~EffectGainReductionMeterBase()
{
    // The members unlink before the object goes.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void EffectGainReductionMeterBase::RegisterMeter(TimedMeterValue& meter, const char* name)
{
    // The descriptor is passed as a raw pointer that mDescriptor owns, and the two stereo meters
    // share it. The starting value 0 means 0 dB.
    RegisterParameter(meter, name, mDescriptor.get(), ParameterValue(0), Enabled);
}

void EffectGainReductionMeterBase::Raise(TimedMeterValue& meter, int16_t attenuation) const
{
    RaiseTo(meter, mDescriptor->ConvertAttenuationQ15ToMeterValue(attenuation));
}

MonoEffectGainReductionMeter::MonoEffectGainReductionMeter(const char* name, int minimumDb)
    : EffectGainReductionMeterBase(minimumDb, name)
{
    // Runs in the constructor body because mDescriptor must exist by then; the base constructor
    // has made it.
    Initialize();
}

void MonoEffectGainReductionMeter::Initialize()
{
    RegisterMeter(mMeter, "Gain Reduction Meter");
}

void MonoEffectGainReductionMeter::Update(PeakLevelMeterAudioRateParams& params,
                                          const PeakLevelMeterAudioRateStatus& status)
{
    // The counter goes back unchanged, so the acknowledgement names exactly the report whose gain
    // is shown next.
    params.acknowledgement = status.counter;
    Raise(mMeter, status.gain);
}

void MonoEffectGainReductionMeter::NoStatus()
{
    // 32767 is the value read as exactly 0 dB, so a missing report shows no reduction.
    Raise(mMeter, 32767);
}

StereoEffectGainReductionMeter::StereoEffectGainReductionMeter(const char* name, int minimumDb)
    : EffectGainReductionMeterBase(minimumDb, name)
{
    Initialize();
}

void StereoEffectGainReductionMeter::Initialize()
{
    RegisterMeter(mLeft, "Meter Left");
    RegisterMeter(mRight, "Meter Right");
}

void StereoEffectGainReductionMeter::Activate()
{
    mLeft.Activate();
    mRight.Activate();
}

void StereoEffectGainReductionMeter::Deactivate()
{
    mLeft.Deactivate();
    mRight.Deactivate();
}

void StereoEffectGainReductionMeter::Update(StereoPeakLevelMeterAudioRateParams& params,
                                            const StereoPeakLevelMeterAudioRateStatus& status)
{
    params.left.acknowledgement = status.left.counter;
    params.right.acknowledgement = status.right.counter;
    // The stereo report is a reduction amount: 0 is none.
    Raise(mLeft, static_cast<int16_t>(32767 - status.left.gain));
    // A report of 16383 leaves 16384 and shows -602; 32767 leaves 0 and shows the minimum. The
    // report must not be negative, or the difference would not fit in 16 bits.
    Raise(mRight, static_cast<int16_t>(32767 - status.right.gain));
}

void StereoEffectGainReductionMeter::NoStatus()
{
    // Raise expects the remaining gain, so no reduction is 32767 here and not the 0 of a stereo
    // report.
    Raise(mLeft, 32767);
    Raise(mRight, 32767);
}

// --- Bipolar meter -----------------------------------------------------------------

EffectBipolarGainReductionMeterBase::EffectBipolarGainReductionMeterBase(int maximumDb, int minimumDb,
                                                                         const char* name)
    : ServerObject(name),
      mDescriptor(std::make_shared<BipolarGainReductionMeterParameterDescriptor>(maximumDb, minimumDb))
{
}

EffectBipolarGainReductionMeterBase::~EffectBipolarGainReductionMeterBase()
{
    RemoveChildObject(0, GetNumChildObjects(), false);
}

MonoEffectBipolarGainReductionMeter::MonoEffectBipolarGainReductionMeter(const char* name, int maximumDb,
                                                                         int minimumDb)
    : EffectBipolarGainReductionMeterBase(maximumDb, minimumDb, name)
{
    Initialize();
}

void MonoEffectBipolarGainReductionMeter::Initialize()
{
    RegisterParameter(mMeter, "Bipolar Gain Reduction Meter", mDescriptor.get(), ParameterValue(0), Enabled);
}

void MonoEffectBipolarGainReductionMeter::Update(PeakLevelMeterAudioRateParams& params,
                                                 const PeakLevelMeterAudioRateStatus& status)
{
    params.acknowledgement = status.counter;
    // The mono gain is used as it comes, without the subtraction of the stereo meter: 2048 shows
    // -602, and values above 4096 show gain up to the maximum.
    RaiseTo(mMeter, mDescriptor->ConvertAttenuationQ12ToMeterValue(status.gain));
}

void MonoEffectBipolarGainReductionMeter::NoStatus()
{
    // 4096 is unity in Q12, so the logarithm gives 0 dB; the Q15 value 32767 would read as about
    // +18 dB here.
    RaiseTo(mMeter, mDescriptor->ConvertAttenuationQ12ToMeterValue(4096));
}
} // namespace Quorvane
