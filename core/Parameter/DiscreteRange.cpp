/*
 * Keeps a bottom and a top value that cannot cross, and optionally a slope at each end that fades
 * a key's level. Edits pass through two hooks: one adjusts the incoming value before it is taken,
 * the other then repairs the widths and derives the slope starts. Recall switches this linking off
 * so that stored values survive as they are, which means GetFixedMultiplier may meet widths and
 * starts that break the rules. It turns a key into a fixed point factor, with ShapeCurve bending
 * the slope.
 */
#include "Parameter/DiscreteRange.h"

#include <algorithm>

#include "Util/UtilTables.h"

namespace Quorvane
{

namespace
{

// A value of another type counts as 0 here, so the limit checks below always have a number to
// compare.
int ToInt(const ParameterValue& value)
{
    return value.GetType() == ParameterValue::TypeInt32 ? value.GetInt32() : 0;
}

// The position in this table is the parameter's value. Curves are registered with 0, so Linear has
// to stay first to remain the default. The count 2 in the constructor below must match the number
// of rows.
constinit const ParameterDescriptorCurveType::StorageConverter kCurveStorageConverter{{
    {"Linear", TavuProtocolMessage::SlopedDiscreteRange_Curve_CURVE_LINEAR},
    {"Exponential", TavuProtocolMessage::SlopedDiscreteRange_Curve_CURVE_EXPONENTIAL},
}};

} // namespace

ParameterDescriptorCurveType::ParameterDescriptorCurveType()
    : FixedStringListParameterDescriptor("SlopedDiscreteRange Curve Type", kCurveStorageConverter.GetNames(),
                                         2, &kCurveStorageConverter, false)
{
}

// The descriptor is a function-local static, built on first use, so its constructor does not
// depend on the order in which other files initialise their globals.
constinit const SharedInstance<ParameterDescriptorCurveType> sParamDescCurveType{
    []() -> ParameterDescriptorCurveType*
    {
        static ParameterDescriptorCurveType instance;
        return &instance;
    }};

// --- DiscreteRange -------------------------------------------------------------

DiscreteRange::DiscreteRange(const char* name) : LinkedValueGroup(name) {}

// The descriptor must not be null, as its limits are read at once. Its pointer is kept for Reset
// and Recall, so it must outlive the range. Before this call, Reset does nothing and IsFullRange
// returns false.
void DiscreteRange::Initialize(const char* bottomName, const char* topName,
                               const ParameterDescriptor* descriptor)
{
    mDescriptor = descriptor;
    RegisterParameter(mBottom, bottomName, descriptor, descriptor->GetMinValueAsParameterValue(), Enabled);
    RegisterParameter(mTop, topName, descriptor, descriptor->GetMaxValueAsParameterValue(), Enabled);
}

void DiscreteRange::Reset()
{
    if (mDescriptor == nullptr)
        return;
    // Both steps move an end outwards, so neither can be held back by the other end, whatever the
    // range was before.
    mBottom.SetValue(mDescriptor->GetMinValueAsParameterValue(), ChangeTypeInternal, false);
    mTop.SetValue(mDescriptor->GetMaxValueAsParameterValue(), ChangeTypeInternal, false);
}

bool DiscreteRange::IsFullRange() const
{
    if (mDescriptor == nullptr)
        return false;
    return mBottom.GetValue() == mDescriptor->GetMinValueAsParameterValue() &&
           mTop.GetValue() == mDescriptor->GetMaxValueAsParameterValue();
}

void DiscreteRange::Store(TavuProtocolMessage::DiscreteRange& message) const
{
    mBottom.StoreParameter(message.mutable_min());
    mTop.StoreParameter(message.mutable_max());
}

// With linking on, recalling 70 to 90 over a present range of 10 to 40 would pull the bottom down
// to 40. Linking is therefore off until both ends are in place.
void DiscreteRange::Recall(const TavuProtocolMessage::DiscreteRange& message)
{
    // Stored values come back exactly, even when they break the constraints.
    SetLinkingEnabled(false);
    // The getter for an unset submessage returns the shared default instance, so its address shows
    // that no range was stored. Both ends then take the descriptor's limits. If just one end is
    // missing, only that one falls back.
    const bool isDefault = &message == &TavuProtocolMessage::DiscreteRange::default_instance();
    if (isDefault || !message.has_min())
    {
        if (mDescriptor != nullptr)
            mBottom.SetValue(mDescriptor->GetMinValueAsParameterValue(), ChangeTypeInternal, false);
    }
    else
    {
        mBottom.RecallParameter(message.min());
    }
    if (isDefault || !message.has_max())
    {
        if (mDescriptor != nullptr)
            mTop.SetValue(mDescriptor->GetMaxValueAsParameterValue(), ChangeTypeInternal, false);
    }
    else
    {
        mTop.RecallParameter(message.max());
    }
    SetLinkingEnabled(true);
}

// Changes newValue in place before it is taken. The ends may meet but not cross: with a top of 50,
// a new bottom of 60 becomes 50. The end that is being moved gives way, and the other one stays.
void DiscreteRange::HandleChildLinkedValueAboutToChange(Object* child, ParameterValue& newValue)
{
    const int incoming = ToInt(newValue);
    if (child == &mBottom)
    {
        if (incoming > mTop.GetInt())
            newValue = mTop.GetValue();
    }
    else if (child == &mTop)
    {
        if (incoming < mBottom.GetInt())
            newValue = mBottom.GetValue();
    }
}

// --- SlopedDiscreteRange -------------------------------------------------------

SlopedDiscreteRange::SlopedDiscreteRange(const char* name) : DiscreteRange(name) {}

const ParameterDescriptor* SlopedDiscreteRange::GetCurveTypeDescriptor()
{
    return &sParamDescCurveType;
}

void SlopedDiscreteRange::Initialize(const char* bottomName, const char* topName,
                                     const ParameterDescriptor* rangeDescriptor, const char* bottomWidthName,
                                     const char* topWidthName, const char* bottomStartName,
                                     const char* topStartName, const char* bottomCurveName,
                                     const char* topCurveName, const ParameterDescriptor* widthDescriptor,
                                     bool independentStarts, const ParameterDescriptor* startDescriptor)
{
    DiscreteRange::Initialize(bottomName, topName, rangeDescriptor);
    mIndependentStarts = independentStarts;
    const ParameterValue zero(0);
    RegisterParameter(mBottomWidth, bottomWidthName, widthDescriptor, zero, Enabled);
    RegisterParameter(mTopWidth, topWidthName, widthDescriptor, zero, Enabled);
    RegisterParameter(mBottomStart, bottomStartName, startDescriptor, zero, Enabled);
    RegisterParameter(mTopStart, topStartName, startDescriptor, zero, Enabled);
    RegisterParameter(mBottomCurve, bottomCurveName, GetCurveTypeDescriptor(), zero, Enabled);
    RegisterParameter(mTopCurve, topCurveName, GetCurveTypeDescriptor(), zero, Enabled);
    // Without independent starts, the start of each slope follows from its end and width, so these
    // two parameters are disabled and written only by HandleChildLinkedValueChanged.
    if (!mIndependentStarts)
    {
        mBottomStart.SetEnabled(false);
        mTopStart.SetEnabled(false);
    }
}

void SlopedDiscreteRange::Store(TavuProtocolMessage::SlopedDiscreteRange& message) const
{
    DiscreteRange::Store(*message.mutable_range());
    mBottomWidth.StoreParameter(message.mutable_min_slope());
    mTopWidth.StoreParameter(message.mutable_max_slope());
    mBottomStart.StoreParameter(message.mutable_min_slope_start());
    mTopStart.StoreParameter(message.mutable_max_slope_start());
    mBottomCurve.StoreParameter(message.mutable_min_curve_type());
    mTopCurve.StoreParameter(message.mutable_max_curve_type());
}

void SlopedDiscreteRange::Recall(const TavuProtocolMessage::SlopedDiscreteRange& message)
{
    // The base class switches linking on again before it returns, so it must be switched off once
    // more for the slopes. Otherwise the recalled widths could be cut and the starts overwritten.
    DiscreteRange::Recall(message.range());
    // The starts are taken as stored, not derived again.
    SetLinkingEnabled(false);
    mBottomWidth.RecallParameter(message.min_slope());
    mTopWidth.RecallParameter(message.max_slope());
    mBottomStart.RecallParameter(message.min_slope_start());
    mTopStart.RecallParameter(message.max_slope_start());
    mBottomCurve.RecallParameter(message.min_curve_type());
    mTopCurve.RecallParameter(message.max_curve_type());
    SetLinkingEnabled(true);
}

void SlopedDiscreteRange::HandleChildLinkedValueAboutToChange(Object* child, ParameterValue& newValue)
{
    if (child == &mBottomWidth || child == &mTopWidth)
    {
        // A single slope may fill the range but not exceed it: in 40 to 60, a width of 25 becomes
        // 20. The other width is not considered here; it gives way afterwards. With independent
        // starts there is no such limit.
        if (!mIndependentStarts)
        {
            const int room = GetTop() - GetBottom();
            if (ToInt(newValue) > room)
                newValue = ParameterValue(room);
        }
        return;
    }
    DiscreteRange::HandleChildLinkedValueAboutToChange(child, newValue);
}

// Restores the rule that both widths together fit between bottom and top. The width just edited is
// kept and the other shrinks. When an end moves, the opposite slope gives way first. For example,
// with 0 to 20 and widths 10 and 10, raising the bottom to 15 leaves room for 5: the top width
// drops to max(5 - 10, 0) = 0, then the bottom width to 5.
void SlopedDiscreteRange::HandleChildLinkedValueChanged(Object* child, ChangeType /*changeType*/)
{
    if (mIndependentStarts)
        return;
    if (child == &mBottomWidth)
    {
        ShrinkTopWidth();
    }
    else if (child == &mTopWidth)
    {
        ShrinkBottomWidth();
    }
    else if (child == &mBottom)
    {
        ShrinkTopWidth();
        ShrinkBottomWidth();
    }
    else if (child == &mTop)
    {
        ShrinkBottomWidth();
        ShrinkTopWidth();
    }
    // The starts come last because they need the final widths. In the example above both end up at
    // 20.
    mBottomStart.SetValue(ParameterValue(GetBottom() + GetBottomWidth()), ChangeTypeInternal, false);
    mTopStart.SetValue(ParameterValue(GetTop() - GetTopWidth()), ChangeTypeInternal, false);
}

void SlopedDiscreteRange::ShrinkBottomWidth()
{
    const int room = GetTop() - GetBottom();
    if (room >= GetBottomWidth() + GetTopWidth())
        return;
    // Takes what the top slope leaves over. If that slope alone is wider than the range, the
    // difference is negative and the width becomes 0.
    mBottomWidth.SetValue(ParameterValue(std::max(room - GetTopWidth(), 0)), ChangeTypeInternal, false);
}

void SlopedDiscreteRange::ShrinkTopWidth()
{
    const int room = GetTop() - GetBottom();
    if (room >= GetBottomWidth() + GetTopWidth())
        return;
    mTopWidth.SetValue(ParameterValue(std::max(room - GetBottomWidth(), 0)), ChangeTypeInternal, false);
}

// Linear input is returned as it is. Otherwise x, from 0 to 1 << Q, is looked up in a table of 256
// steps with linear interpolation between entries. For Q = 14 the step is 6 bits: x = 100 gives
// entry 1 and remainder 36, so the result lies 36/64 of the way from table[1] to table[2].
template <int Q> int32_t SlopedDiscreteRange::ShapeCurve(int curveType, int32_t x)
{
    if (curveType != CurveExponential)
        return x;
    // Recalled values may break the constraints; the table must not be overrun.
    x = std::clamp<int32_t>(x, 0, int32_t(1) << Q);
    constexpr int step = Q - 8;
    const int32_t* table = MathUtil::QuarterSinTableQ30;
    const int32_t i = x >> step;
    const int32_t f = x & ((1 << step) - 1);
    // At x = 1 << Q the index is 256 and table[257] is still read, though its weight is 0. The
    // table therefore needs at least 258 entries.
    const int64_t delta = static_cast<int64_t>(table[i + 1]) - table[i];
    const int32_t s = table[i] + static_cast<int32_t>((delta * f) >> step);
    return s >> (30 - Q);
}

// Returns 0 outside the range and 1 << Q for full level. A slope is divided by width + 1, so its
// outermost key is quiet but not silent, and its innermost key is at full level. With Q = 14,
// bottom 40 and width 3, keys 40 to 43 give 4096, 8192, 12288 and 16384 on the linear curve.
template <int Q> int32_t SlopedDiscreteRange::GetFixedMultiplier(int key) const
{
    constexpr int32_t one = int32_t(1) << Q;
    const int bottom = GetBottom();
    const int top = GetTop();
    if (key < bottom || key > top)
        return 0;
    const int bottomWidth = GetBottomWidth();
    const int topWidth = GetTopWidth();
    // A width below 0 can only come from a recalled file; it has no slope.
    auto fraction = [](int64_t numerator, int width) -> int32_t
    {
        // A width of -1 would divide by zero and a smaller one would flip the sign, so both give
        // full level.
        if (width + 1 <= 0)
            return one;
        return static_cast<int32_t>((numerator << Q) / (width + 1));
    };
    if (!mIndependentStarts)
    {
        // Here the slopes lie inside the range, starting at its ends. The bottom slope is tested
        // first and wins if recalled widths overlap.
        if (key > bottom + bottomWidth)
        {
            if (key < top - topWidth)
                return one;
            return ShapeCurve<Q>(mTopCurve.GetInt(), fraction(int64_t(top) - key + 1, topWidth));
        }
        return ShapeCurve<Q>(mBottomCurve.GetInt(), fraction(int64_t(key) - bottom + 1, bottomWidth));
    }
    const int topStart = GetTopSlopeStart();
    const int bottomStart = GetBottomSlopeStart();
    // Independent slopes run outwards from their start. With a top start of 60 and width 4, key 60
    // gives 5/5, key 64 gives 1/5 and key 65 is silent even if the range goes on. The top slope is
    // tested before the bottom one. Width 0 means no slope, so full level lasts to the end of the
    // range.
    if (topWidth != 0 && key >= topStart)
    {
        if (key > topStart + topWidth)
            return 0;
        return ShapeCurve<Q>(mTopCurve.GetInt(), fraction(int64_t(topStart) + topWidth - key + 1, topWidth));
    }
    // Mirrors the top: with a bottom start of 40 and width 4, key 36 gives 1/5, key 40 gives 5/5
    // and key 35 gives 0.
    if (bottomWidth != 0 && key <= bottomStart)
    {
        if (key < bottomStart - bottomWidth)
            return 0;
        return ShapeCurve<Q>(mBottomCurve.GetInt(),
                             fraction(int64_t(key) - (int64_t(bottomStart) - bottomWidth) + 1, bottomWidth));
    }
    return one;
}

// The template bodies are in this source file, so other files can link only against the precisions
// instantiated here. A new Q needs its own lines, and must be at least 8 for the table step and at
// most 30 for the final shift.
template int32_t SlopedDiscreteRange::GetFixedMultiplier<14>(int) const;
template int32_t SlopedDiscreteRange::GetFixedMultiplier<15>(int) const;
template int32_t SlopedDiscreteRange::ShapeCurve<14>(int, int32_t);
template int32_t SlopedDiscreteRange::ShapeCurve<15>(int, int32_t);

} // namespace Quorvane
