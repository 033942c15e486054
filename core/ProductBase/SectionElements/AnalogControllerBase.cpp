/*
 * Turns raw readings of knobs, wheels and pedals into calibrated values and learns each control's
 * travel. HandleRawValue either converts a reading and passes on changes, or, during calibration,
 * widens the recorded extremes. Switching the enable parameter on begins a calibration and
 * switching it off ends it, adopting the extremes only if they were found good enough. Zero-centre
 * controls add a flat band in the middle, while pedals add a connection state, a polarity taken
 * from a reading, and a half-damper curve. Readings and flags are held in atomics.
 */
#include "ProductBase/SectionElements/AnalogControllerBase.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "Parameter/ParameterDescriptor.h"

namespace Quorvane::ProductSectionElements
{
namespace
{
// Entries 42 to 105 of the half-damper curve; below is 0, above 127.
constexpr std::array<int, 64> kDamperCurveMiddle = {
    30, 31, 33,  34,  36,  37,  39,  40,  42,  43,  45,  46,  48,  50,  51,  53,  54,  56,  57,  59, 60, 62,
    63, 65, 66,  68,  70,  71,  73,  74,  76,  77,  79,  80,  82,  83,  85,  86,  88,  90,  91,  93, 94, 96,
    97, 99, 100, 102, 103, 105, 107, 108, 110, 111, 113, 114, 116, 117, 119, 120, 122, 123, 125, 127};
constexpr int kDamperCurveFirstMiddle = 42;

// Clamping happens in 64 bits before the value is narrowed, so a large intermediate result cannot
// wrap into the range.
int AnalogClamp(int64_t value, int lo, int hi)
{
    return static_cast<int>(std::clamp<int64_t>(value, lo, hi));
}
} // namespace

const IntegerParameterDescriptor* AnalogControllerBase::GetAnalogValueDescriptor()
{
    // One descriptor, built on first use, serves all controllers, so it must stay constant.
    static const IntegerParameterDescriptor descriptor("Controller Analog Value", kMinRawValue, kMaxRawValue,
                                                       false);
    return &descriptor;
}

const IntegerParameterDescriptor* AnalogControllerBase::GetPolarityDescriptor()
{
    // -1 is reversed, 1 is normal and 0 means not yet known.
    static const IntegerParameterDescriptor descriptor("Damper Polarity", -1, 1, false);
    return &descriptor;
}

int AnalogControllerBase::ClampRawValue(int raw)
{
    return std::clamp(raw, kMinRawValue, kMaxRawValue);
}

void AnalogControllerBase::SetInternal(ParameterBase& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), ChangeTypeInternal, false);
}

AnalogControllerBase::AnalogControllerBase() : StorableServerObject("")
{
    const ParameterDescriptor* boolean = &BoolParameterDescriptor::NonModulatableInstance;
    RegisterParameter(mEnableCalibration, "Enable Calibration", boolean, ParameterValue(0), Enabled);
    RegisterParameter(mFinishCalibrationWhenAvailable, "Finish Calibration When Available", boolean,
                      ParameterValue(0), Enabled);
    RegisterParameter(mCanCalibrate, "Can Calibrate", boolean, ParameterValue(0), Enabled);
    RegisterParameter(mCalibrationMin, "Calibration Min", GetAnalogValueDescriptor(), ParameterValue(0),
                      Enabled);
    RegisterParameter(mCalibrationMax, "Calibration Max", GetAnalogValueDescriptor(), ParameterValue(0),
                      Enabled);
    RegisterParameter(mMin, "Min", GetAnalogValueDescriptor(), ParameterValue(kMinRawValue), Enabled);
    RegisterParameter(mMax, "Max", GetAnalogValueDescriptor(), ParameterValue(kMaxRawValue), Enabled);
}

AnalogControllerBase::~AnalogControllerBase() = default;

void AnalogControllerBase::Initialize(const char* name, int minimumSpan, int margin)
{
    SetName(name);
    mMinimumSpan.store(minimumSpan, std::memory_order_release);
    mMargin.store(margin, std::memory_order_release);
}

void AnalogControllerBase::ApplyMinMax(int min, int max)
{
    SetInternal(mMin, min);
    SetInternal(mMax, max);
    // The span follows the parameters as their descriptor clipped them.
    mSpan.store(std::max(mMax.GetInt() - mMin.GetInt(), 1), std::memory_order_release);
}

void AnalogControllerBase::SetMinMaxValues(int min, int max)
{
    // Clamping comes before the comparison: two values above the raw range both become
    // kMaxRawValue and are refused, leaving the old range in place.
    min = ClampRawValue(min);
    max = ClampRawValue(max);
    if (min >= max)
        return;
    ApplyMinMax(min, max);
}

void AnalogControllerBase::Store(Message& message) const
{
    message.set_min_value(mMin.GetInt());
    message.set_max_value(mMax.GetInt());
}

void AnalogControllerBase::Recall(const Message& message)
{
    if (message.min_value() >= message.max_value())
        return;
    const int min = ClampRawValue(message.min_value());
    const int max = ClampRawValue(message.max_value());
    if (min < max)
        ApplyMinMax(min, max);
}

int AnalogControllerBase::ConvertLinear(int raw) const
{
    const auto [lo, hi] = GetCalibratedValueRange();
    const int64_t span = std::max(GetSpan(), 1);
    // Adding half the span rounds to nearest. With a range of 0 to 127, Min 100 and Max 900, a raw
    // 500 gives (127 * 400 + 400) / 800 = 64. Readings outside Min and Max overshoot and are
    // clamped below.
    const int64_t value = lo + (static_cast<int64_t>(hi - lo) * (raw - mMin.GetInt()) + span / 2) / span;
    return AnalogClamp(value, lo, hi);
}

int AnalogControllerBase::ConvertRawToCalibrated(int raw) const
{
    if (IsBool())
    {
        const auto [lo, hi] = GetCalibratedValueRange();
        // Switches flip at the midpoint: with Min 100 and Max 900, 499 gives the low value and 500
        // the high one.
        return raw < (mMin.GetInt() + mMax.GetInt()) / 2 ? lo : hi;
    }
    return ConvertLinear(raw);
}

void AnalogControllerBase::HandleRawValue(int raw)
{
    raw = ClampRawValue(raw);
    // The previous reading has to be fetched before the new one overwrites it, as the direction
    // test below compares the two.
    const bool hadPrevious = mHasRawValue.load(std::memory_order_acquire);
    const int previous = mLastRawValue.load(std::memory_order_acquire);
    mLastRawValue.store(raw, std::memory_order_release);
    mHasRawValue.store(true, std::memory_order_release);
    if (!IsCalibrating())
    {
        mConverted.store(true, std::memory_order_release);
        const int value = ConvertRawToCalibrated(raw);
        // An unchanged value is not repeated, unless nothing has been sent since the last default;
        // then even an equal value must go out.
        if (value != mLastCalibratedValue.load(std::memory_order_acquire) ||
            !mSent.load(std::memory_order_acquire))
        {
            mLastCalibratedValue.store(value, std::memory_order_release);
            HandleCalibratedValue(value);
        }
        return;
    }
    // Runs once per calibration. The reading from before the movement is the better resting
    // position, so it is preferred when there is one.
    if (mStartPending.exchange(false))
        mStartRawValue.store(hadPrevious ? previous : raw, std::memory_order_release);
    // An equal reading keeps the current direction, so a control resting at its end stop does not
    // switch sides.
    if (hadPrevious && raw < previous)
        mDirectionDownwards.store(true, std::memory_order_release);
    else if (hadPrevious && raw > previous)
        mDirectionDownwards.store(false, std::memory_order_release);
    // Only the extreme in the direction of travel is widened: going from 500 down to 300 lowers
    // the minimum to 300 and leaves the maximum alone.
    if (mDirectionDownwards.load(std::memory_order_acquire))
        SetInternal(mCalibrationMin, std::min(mCalibrationMin.GetInt(), raw));
    else
        SetInternal(mCalibrationMax, std::max(mCalibrationMax.GetInt(), raw));
    RefreshCanCalibrate();
}

void AnalogControllerBase::HandleCalibratedValue(int value)
{
    SubHandleCalibratedValue(value);
    mSent.store(true, std::memory_order_release);
}

void AnalogControllerBase::SendDefaultValue()
{
    // Clearing the flag makes the default go out once at most until another value is sent, and
    // lets the next reading through even if it equals the last one.
    if (!mSent.exchange(false))
        return;
    SubSendDefaultValue();
}

void AnalogControllerBase::SubSendDefaultValue()
{
    SubHandleCalibratedValue(0);
}

void AnalogControllerBase::ResendLastValue()
{
    if (WasConverted())
        HandleCalibratedValue(GetLastCalibratedValue());
}

void AnalogControllerBase::ForgetRawValue()
{
    mLastRawValue.store(0, std::memory_order_release);
    mHasRawValue.store(false, std::memory_order_release);
}

void AnalogControllerBase::ResetCalibrationValues()
{
    // The extremes start crossed over, so the first reading on either side replaces its bound, and
    // the negative width cannot pass for a finished travel.
    SetInternal(mCalibrationMin, kMaxRawValue);
    SetInternal(mCalibrationMax, kMinRawValue);
}

void AnalogControllerBase::BeginCalibration()
{
    ResetCalibrationValues();
    SetInternal(mCanCalibrate, 0);
    mDirectionDownwards.store(mInitialDirectionDownwards.load(std::memory_order_acquire),
                              std::memory_order_release);
    // The start position is not taken here but by the next reading, which clears this flag.
    mStartPending.store(true, std::memory_order_release);
    CalibrationBegan();
}

void AnalogControllerBase::RefreshCanCalibrate()
{
    const int margin = mMargin.load(std::memory_order_acquire);
    // The margin is cut from both ends before the width is judged: extremes 100 and 900 with a
    // margin of 20 leave 760, which must reach the minimum span.
    const bool wide = mCalibrationMax.GetInt() - mCalibrationMin.GetInt() - 2 * margin >=
                      mMinimumSpan.load(std::memory_order_acquire);
    if (mFinishCalibrationWhenAvailable.GetInt() != 1)
    {
        SetInternal(mCanCalibrate, wide && IsAvailable() ? 1 : 0);
        return;
    }
    // With automatic finishing, a wide travel is not enough; the control must also be back within
    // the margin of where it started.
    const bool back = std::abs(mLastRawValue.load(std::memory_order_acquire) -
                               mStartRawValue.load(std::memory_order_acquire)) < margin;
    const bool can = wide && back && IsAvailable();
    const bool was = mCanCalibrate.GetBool();
    // This must be set before calibration is switched off, because EndCalibration reads it to
    // decide whether to adopt the extremes. Acting only on the change from 0 to 1 switches it off
    // once.
    SetInternal(mCanCalibrate, can ? 1 : 0);
    if (can && !was)
        SetInternal(mEnableCalibration, 0);
}

void AnalogControllerBase::EndCalibration()
{
    if (mCanCalibrate.GetBool())
    {
        const int margin = mMargin.load(std::memory_order_acquire);
        // The range is pulled inwards so that both end values are reached slightly before the
        // stops: 100 to 900 with a margin of 20 becomes 120 to 880.
        const int min = ClampRawValue(mCalibrationMin.GetInt() + margin);
        const int max = ClampRawValue(mCalibrationMax.GetInt() - margin);
        // A minimum span of 0 could leave no travel: keep the old one then.
        if (min < max)
        {
            // The new range is in place before CalibrationEnded, whose overrides read it or the
            // last reading.
            ApplyMinMax(min, max);
            CalibrationEnded();
        }
    }
    // The last reading is run again, because nothing was passed on during calibration and the
    // range may have changed.
    if (HasRawValue())
        HandleRawValue(GetLastRawValue());
}

void AnalogControllerBase::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    // The other parameters are ignored, so the code here can set them without starting or ending a
    // calibration.
    if (child != &mEnableCalibration)
        return;
    if (mEnableCalibration.GetInt() == 1)
        BeginCalibration();
    else
        EndCalibration();
}

// --- zero centre ------------------------------------------------------------

ZeroCenterAnalogControllerBase::ZeroCenterAnalogControllerBase()
{
    RegisterParameter(mCenterMin, "Center Min", GetAnalogValueDescriptor(),
                      ParameterValue(511 - kDefaultCenterHalfWidth), Enabled);
    RegisterParameter(mCenterMax, "Center Max", GetAnalogValueDescriptor(),
                      ParameterValue(511 + kDefaultCenterHalfWidth), Enabled);
}

ZeroCenterAnalogControllerBase::~ZeroCenterAnalogControllerBase() = default;

void ZeroCenterAnalogControllerBase::Initialize(const char* name, int minimumSpan, int margin,
                                                int centerHalfWidth)
{
    AnalogControllerBase::Initialize(name, minimumSpan, margin);
    mCenterHalfWidth.store(centerHalfWidth, std::memory_order_release);
}

void ZeroCenterAnalogControllerBase::SetCenter(int center)
{
    const int half = mCenterHalfWidth.load(std::memory_order_acquire);
    SetInternal(mCenterMin, center - half);
    SetInternal(mCenterMax, center + half);
}

void ZeroCenterAnalogControllerBase::Store(Message& message) const
{
    AnalogControllerBase::Store(message);
    message.set_center_min_value(mCenterMin.GetInt());
    message.set_center_max_value(mCenterMax.GetInt());
}

void ZeroCenterAnalogControllerBase::Recall(const Message& message)
{
    SetInternal(mCenterMin, message.center_min_value());
    SetInternal(mCenterMax, message.center_max_value());
    AnalogControllerBase::Recall(message);
}

int ZeroCenterAnalogControllerBase::GetCenterValue() const
{
    const auto [lo, hi] = GetCalibratedValueRange();
    // The added 1 picks the upper of the two middle values: 0 to 127 gives 64.
    return (lo + hi) / 2 + 1;
}

int ZeroCenterAnalogControllerBase::ConvertRawToCalibrated(int raw) const
{
    const auto [lo, hi] = GetCalibratedValueRange();
    const int64_t c = GetCenterValue();
    const int64_t min = GetMin();
    const int64_t max = GetMax();
    const int64_t centerMin = mCenterMin.GetInt();
    const int64_t centerMax = mCenterMax.GetInt();
    // Each outer band divides by its own width, which is positive whenever
    // a reading falls into it.
    int64_t value;
    // With a range of 0 to 127, Min 100, a centre band of 500 to 522 and Max 900, a raw 300 gives
    // (64 * 200 + 200) / 400 = 32, anything in the band gives 64, and a raw 711 gives 64 + 32 =
    // 96.
    if (raw < min)
        value = lo;
    else if (raw < centerMin)
        value = lo + (c * (raw - min) + (centerMin - min) / 2) / (centerMin - min);
    else if (raw <= centerMax)
        value = c;
    else if (raw >= max)
        value = hi;
    else
        value = c + ((hi - c) * (raw - centerMax) + (max - centerMax) / 2) / (max - centerMax);
    return AnalogClamp(value, lo, hi);
}

void ZeroCenterAnalogControllerBase::SubSendDefaultValue()
{
    // The resting value of a centred control is its middle, so the base class's 0 would be a full
    // deflection.
    SubHandleCalibratedValue(GetCenterValue());
}

void ZeroCenterAnalogControllerBase::CalibrationEnded()
{
    // The band moves to the middle of the newly adopted range and keeps its width: 120 to 880
    // centres it on 500.
    SetCenter((GetMin() + GetMax()) / 2);
}

// --- pedals -----------------------------------------------------------------

PedalBase::PedalBase()
{
    RegisterParameter(mConnected, "Connected", &BoolParameterDescriptor::NonModulatableInstance,
                      ParameterValue(0), Enabled);
}

PedalBase::~PedalBase() = default;

void PedalBase::Initialize(const char* name, int minimumSpan, int margin, int controllerNumber,
                           bool firstFlag, bool initialDirectionDownwards)
{
    AnalogControllerBase::Initialize(name, minimumSpan, margin);
    mControllerNumber.store(controllerNumber, std::memory_order_release);
    mFirstFlag.store(firstFlag, std::memory_order_release);
    SetInitialCalibrationDirection(initialDirectionDownwards);
}

void PedalBase::HandleRawValue(int raw)
{
    // Readings from an empty socket are dropped before they are remembered or used for
    // calibration.
    if (!IsConnected())
        return;
    AnalogControllerBase::HandleRawValue(raw);
}

void PedalBase::ResendLastValue()
{
    if (IsConnected())
        AnalogControllerBase::ResendLastValue();
}

void PedalBase::SetConnected(bool connected)
{
    SetInternal(mConnected, connected ? 1 : 0);
    if (!connected)
    {
        // The old pedal's reading and extremes must not leak into the next one. The default is
        // sent only outside calibration, when values are being passed on.
        ForgetRawValue();
        ResetCalibrationValues();
        if (!IsCalibrating())
            SendDefaultValue();
    }
    // ResendLastValue stays silent until a fresh reading has been converted.
    ClearConverted();
    RefreshCanCalibrate();
}

PolarizedPedalBase::PolarizedPedalBase()
{
    RegisterParameter(mPolarity, "Polarity", GetPolarityDescriptor(), ParameterValue(0), Enabled);
}

PolarizedPedalBase::~PolarizedPedalBase() = default;

void PolarizedPedalBase::UpdatePolarity(int raw)
{
    // A reading between the two thresholds is ambiguous and leaves the polarity as it was.
    if (raw > kReversedAbove)
        SetInternal(mPolarity, -1);
    else if (raw <= kNormalAtOrBelow)
        SetInternal(mPolarity, 1);
}

void PolarizedPedalBase::HandleRawValue(int raw)
{
    if (!IsConnected())
        return;
    raw = ClampRawValue(raw);
    // Polarity is settled by the first clear reading after connecting and then held, so pressing
    // the pedal later does not flip it.
    if (GetPolarity() == 0)
        UpdatePolarity(raw);
    PedalBase::HandleRawValue(raw);
}

int PolarizedPedalBase::ConvertRawToCalibrated(int raw) const
{
    const int polarity = GetPolarity();
    if (polarity == 0)
        return 0;
    const int value = ConvertLinear(raw);
    if (polarity > 0)
        return value;
    const auto [lo, hi] = GetCalibratedValueRange();
    // Mirrors the value within the range: with 0 to 127, 100 becomes 27.
    return hi + lo - value;
}

void PolarizedPedalBase::SubSendDefaultValue()
{
    SubHandleCalibratedValue(0);
}

void PolarizedPedalBase::CalibrationEnded()
{
    // Decided anew from the last reading, so the pedal's position when calibration ends determines
    // the polarity.
    UpdatePolarity(GetLastRawValue());
}

void PolarizedPedalBase::SetConnected(bool connected)
{
    // Cleared on plugging and unplugging alike, before the base class acts, so the next pedal is
    // detected afresh.
    SetInternal(mPolarity, 0);
    PedalBase::SetConnected(connected);
}

int DamperPedalBase::GetDamperCurveEntry(int index)
{
    // The curve has a dead zone and a jump: index 41 gives 0, 42 gives 30, and from 105 on it
    // stays at 127.
    if (index < kDamperCurveFirstMiddle)
        return 0;
    const int middle = index - kDamperCurveFirstMiddle;
    if (middle >= static_cast<int>(kDamperCurveMiddle.size()))
        return 127;
    return kDamperCurveMiddle[static_cast<std::size_t>(middle)];
}

int DamperPedalBase::ConvertRawToCalibrated(int raw) const
{
    const int polarity = GetPolarity();
    if (polarity == 0)
        return 0;
    const int64_t span = std::max(GetSpan(), 1);
    // Scales the travel to 0 to 255 with rounding: with Min 100 and Max 900, a raw 500 gives (400
    // * 255 + 400) / 800 = 128, or 127 once reversed.
    int64_t x = (static_cast<int64_t>(raw - GetMin()) * 255 + span / 2) / span;
    if (polarity < 0)
        x = 255 - x;
    // The offset is added after the reversal, so it shifts both polarities the same way, and the
    // clamp catches readings outside the calibrated travel.
    return GetDamperCurveEntry(AnalogClamp(x + kCurveOffset, 0, 255));
}
} // namespace Quorvane::ProductSectionElements
