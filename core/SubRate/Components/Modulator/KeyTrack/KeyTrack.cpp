/*
 * Turns a voice's pitch into a Q14 modulation value along a line of four straight pieces joined at
 * three keys, with 0 at the mid key. Note-on and sub-rate calls take the same path: the pitch
 * becomes a real key number, and CalculateKeyTrackValue reads the seven parameters afresh, picks
 * the piece and limits the result, so nothing is kept between calls. Edits and recalled values
 * pass through HandleChildValueAboutToChange, which keeps low <= mid <= high, the order the
 * calculation relies on.
 */
#include "SubRate/Components/Modulator/KeyTrack/KeyTrack.h"

#include "Parameter/MidiValueParameterDescriptors.h"
#include "Util/FixedPoint.h"

#include <algorithm>

namespace Quorvane
{
namespace
{
constexpr int kInfinity = 1200; // beyond this a slope is infinite

// A value of another type counts as 0 instead of being read as an integer.
int IntOf(const ParameterValue& value)
{
    return value.GetType() == ParameterValue::TypeInt32 ? value.GetInt32() : 0;
}

bool IsMinusInfinite(int slope)
{
    return slope < -kInfinity;
}
bool IsPlusInfinite(int slope)
{
    return slope > kInfinity;
}
} // namespace

// At 100 units per 1.00 the limits are -1201 and 1201, one unit past the finite slopes of -1200 to
// 1200, which leaves the two end values free to mean infinity.
KeyTrackSlopeParameterDescriptor::KeyTrackSlopeParameterDescriptor()
    : ScaledValueParameterDescriptor<100>("KeyTrack Slope", -12.01f, 12.01f)
{
}

std::string KeyTrackSlopeParameterDescriptor::ConvertValueToText(const ParameterValue& value) const
{
    const int v = IntOf(value);
    if (v <= GetMinValue())
        return "-Inf";
    if (v >= GetMaxValue())
        return "+Inf";
    return ScaledValueParameterDescriptor<100>::ConvertValueToText(ParameterValue(v));
}

const KeyTrackSlopeParameterDescriptor& KeyTrackSlopeParameterDescriptor::Instance()
{
    static const KeyTrackSlopeParameterDescriptor descriptor;
    return descriptor;
}

// Below the mid key a slope multiplies the distance down from it, so -100 there and 100 above make
// one rising line: key 48 gives 12 * -1.00 / 60 = -0.2 and key 72 gives 0.2. The order of
// registration is the order of the child objects.
KeyTrack::KeyTrack() : StorableServerObject("Key Track", 1)
{
    const ParameterDescriptor* slope = &KeyTrackSlopeParameterDescriptor::Instance();
    const ParameterDescriptor* key = &*MidiKeyParameterDescriptor::NonModulatableStandardRangeInstance;
    RegisterParameter(mLowSlope, "Low Slope", slope, ParameterValue(-100), Enabled);
    RegisterParameter(mLowKey, "Low Key", key, ParameterValue(36), Enabled);
    RegisterParameter(mLowMidSlope, "Low-Mid Slope", slope, ParameterValue(-100), Enabled);
    RegisterParameter(mMidKey, "Mid Key", key, ParameterValue(60), Enabled);
    RegisterParameter(mMidHighSlope, "Mid-High Slope", slope, ParameterValue(100), Enabled);
    RegisterParameter(mHighKey, "High Key", key, ParameterValue(84), Enabled);
    RegisterParameter(mHighSlope, "High Slope", slope, ParameterValue(100), Enabled);
}

KeyTrack::~KeyTrack()
{
    // The children are members of this object, so they are detached while they still exist; the
    // base class destructor runs only after they are gone.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void KeyTrack::InitializeCommon(const ModulationSourceData* /*data*/,
                                ModulatorBaseSubRateParams& record) const
{
    ClearModulatorOutputs(record);
}

void KeyTrack::ProcessNoteOn(const ModulationSourceData* data, ModulatorBaseSubRateParams& record) const
{
    ProcessSubRate(data, record);
}

void KeyTrack::ProcessSubRate(const ModulationSourceData* data, ModulatorBaseSubRateParams& record) const
{
    const int pitch = data != nullptr ? data->GetKeyTrackPitch() : 0;
    // The pitch counts 1/65536 semitones from key 69, so -9 * 65536 becomes 60.0. Without data the
    // pitch is 0, which reads as key 69.
    const float x = static_cast<float>(pitch + 69 * 65536) / 65536.0f;
    record.outputValue = CalculateKeyTrackValue(x);
    record.outputDiscontinuity = 0;
}

int16_t KeyTrack::CalculateKeyTrackValue(float x) const
{
    const float L = static_cast<float>(mLowKey.GetInt());
    const float M = static_cast<float>(mMidKey.GetInt());
    const float H = static_cast<float>(mHighKey.GetInt());
    const int sL = mLowSlope.GetInt();
    const int sLM = mLowMidSlope.GetInt();
    const int sMH = mMidHighSlope.GetInt();
    const int sH = mHighSlope.GetInt();
    const float k = 1.0f / 60.0f;
    const float c = 0.01f;
    float v = 0.0f;
    if (x < L)
    {
        // An infinite low-mid slope has already driven the line to an end before the low key, so
        // it decides here too. Minus is tested first and wins over a plus in the other slope.
        // Finite example with the defaults: key 30 gives (6 * -1.00 + 24 * -1.00) / 60 = -0.5.
        if (IsMinusInfinite(sL) || IsMinusInfinite(sLM))
            v = -1.0f;
        else if (IsPlusInfinite(sL) || IsPlusInfinite(sLM))
            v = 1.0f;
        else
            v = ((L - x) * static_cast<float>(sL) * c + (M - L) * static_cast<float>(sLM) * c) * k;
    }
    else if (x < M)
    {
        if (IsMinusInfinite(sLM))
            v = -1.0f;
        else if (IsPlusInfinite(sLM))
            v = 1.0f;
        else
            v = (M - x) * static_cast<float>(sLM) * c * k;
    }
    else if (x == M)
    {
        // Tested ahead of the upper ranges, so the mid key gives 0 even when the slope above is
        // infinite or the high key equals the mid key.
        v = 0.0f;
    }
    else if (x < H)
    {
        if (IsMinusInfinite(sMH))
            v = -1.0f;
        else if (IsPlusInfinite(sMH))
            v = 1.0f;
        else
            v = (x - M) * static_cast<float>(sMH) * c * k;
    }
    else
    {
        if (IsMinusInfinite(sMH))
            v = -1.0f;
        else if (IsPlusInfinite(sMH))
            v = 1.0f;
        else
        {
            // An infinite high slope becomes a very steep finite one, because its term must vanish
            // at the high key itself: by default key 84 still gives 24 / 60 = 0.4, while with
            // minus infinity key 85 falls far below -1 and is limited.
            const float h = IsMinusInfinite(sH)  ? -9999.0f
                            : IsPlusInfinite(sH) ? 9999.0f
                                                 : static_cast<float>(sH) * c;
            v = ((x - H) * h + (H - M) * static_cast<float>(sMH) * c) * k;
        }
    }
    // The conversion drops the fraction, so 0.2 * 16384 = 3276.8 gives 3276. The clamp then holds
    // the result to full scale.
    const int32_t q = SaturateToInt16(SaturatingFloatToInt32(v * 16384.0f));
    return static_cast<int16_t>(std::clamp(q, -16384, 16384));
}

void KeyTrack::HandleChildValueAboutToChange(Object* child, ParameterValue& newValue)
{
    if (child == &mLowKey || child == &mMidKey || child == &mHighKey)
    {
        int v = IntOf(newValue);
        // Each key is stopped by its neighbour instead of pushing it: with the low key at 36, a
        // mid key of 30 becomes 36.
        if (child == &mLowKey)
            v = std::min(v, mMidKey.GetInt());
        else if (child == &mMidKey)
            v = v < mLowKey.GetInt() ? mLowKey.GetInt() : std::min(v, mHighKey.GetInt());
        else
            v = std::max(v, mMidKey.GetInt());
        newValue = ParameterValue(v);
    }
    else if (child == &mLowMidSlope || child == &mMidHighSlope)
    {
        const bool finite = newValue.GetType() != ParameterValue::TypeInt32 ||
                            (newValue.GetInt32() >= -kInfinity && newValue.GetInt32() <= kInfinity);
        IntParameter& key = child == &mLowMidSlope ? mLowKey : mHighKey;
        IntParameter& slope = child == &mLowMidSlope ? mLowSlope : mHighSlope;
        // With an infinite slope next to the mid key, the key and slope beyond it no longer affect
        // the output, so both are disabled until the slope is finite again. The incoming value is
        // tested, as the parameter still holds the old one.
        key.SetEnabled(finite);
        slope.SetEnabled(finite);
    }
}

void KeyTrack::Store(TavuProtocolMessage::KeyTrack& message) const
{
    mLowSlope.StoreParameter(message.mutable_low_slope());
    mLowKey.StoreParameter(message.mutable_low_key());
    mLowMidSlope.StoreParameter(message.mutable_low_mid_slope());
    mMidKey.StoreParameter(message.mutable_mid_key());
    mMidHighSlope.StoreParameter(message.mutable_mid_high_slope());
    mHighKey.StoreParameter(message.mutable_high_key());
    mHighSlope.StoreParameter(message.mutable_high_slope());
}

void KeyTrack::Recall(const TavuProtocolMessage::KeyTrack& message)
{
    // The order lets the stored keys past the current ones.
    const int m = message.mid_key().value();
    // A key can't pass its neighbour, so the one in the way moves first. From 36/60/84 to
    // 100/110/120 the high key goes to 120, then mid to 110, then low to 100. Both outer keys are
    // recalled again below, when the mid key is final; a disordered 50/40/30 ends as 40/40/40.
    if (m <= mLowKey.GetInt())
        mLowKey.RecallParameter(message.low_key());
    if (m >= mHighKey.GetInt())
        mHighKey.RecallParameter(message.high_key());
    mMidKey.RecallParameter(message.mid_key());
    mLowKey.RecallParameter(message.low_key());
    mHighKey.RecallParameter(message.high_key());
    mLowSlope.RecallParameter(message.low_slope());
    mLowMidSlope.RecallParameter(message.low_mid_slope());
    mMidHighSlope.RecallParameter(message.mid_high_slope());
    mHighSlope.RecallParameter(message.high_slope());
}
} // namespace Quorvane
