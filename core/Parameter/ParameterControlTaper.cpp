/*
 * Keeps a list of points, ordered by control position, and reads it both ways, from position to
 * value and from value to position, with straight lines between neighbouring points.
 * CreateAndRecall picks the class that suits the message and passes the message to Recall, which
 * rebuilds the list through AddBreakPoint, so the order both transforms depend on holds whatever
 * order the message had. Store writes the list back out. Beyond either end of the list the result
 * stays at that of the outermost point.
 */
#include "Parameter/ParameterControlTaper.h"
#include "Util/FixedPoint.h"

#include <algorithm>
#include <cstdint>

#include "Parameter/ControlTaper.pb.h"
#include "Parameter/Value.pb.h"

namespace Quorvane
{

std::shared_ptr<const ParameterControlTaper>
ParameterControlTaper::CreateAndRecall(const TavuProtocolMessage::ControlTaper& message)
{
    // A message that holds another taper type, or has none set, gives an empty pointer, so callers
    // must test the result.
    if (message.taper_type_case() != TavuProtocolMessage::ControlTaper::kPiecewiseLinear)
    {
        return {};
    }
    auto taper = std::make_shared<PiecewiseLinearParameterControlTaper>();
    taper->Recall(message);
    return taper;
}

void PiecewiseLinearParameterControlTaper::AddBreakPoint(float position, const ParameterValue& value)
{
    AddBreakPoint(PiecewiseLinearTaperBreakPoint{position, value});
}

void PiecewiseLinearParameterControlTaper::AddBreakPoint(const PiecewiseLinearTaperBreakPoint& point)
{
    // Before any point at the same position, so the first added there loses.
    auto where = std::lower_bound(mBreakPoints.begin(), mBreakPoints.end(), point.mControlPosition,
                                  [](const PiecewiseLinearTaperBreakPoint& p, float x)
                                  { return p.mControlPosition < x; });
    mBreakPoints.insert(where, point);
}

void PiecewiseLinearParameterControlTaper::AddSymmetricCenteredBreakPoints(float width,
                                                                           const ParameterValue& value)
{
    int32_t negated = 0;
    if (value.GetType() == ParameterValue::TypeInt32)
    {
        // -INT32_MIN does not fit: the nearest value does.
        const int64_t n = -static_cast<int64_t>(value.GetInt32());
        negated = n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
    }
    // Width 0.5 and value 100 give the points (0.25, -100) and (0.75, 100): position 0.5 then maps
    // to 0, and positions outside that stretch stay at -100 or 100.
    AddBreakPoint(0.5f - width / 2.0f, ParameterValue(negated));
    AddBreakPoint(0.5f + width / 2.0f, value);
}

void PiecewiseLinearParameterControlTaper::Store(TavuProtocolMessage::ControlTaper& message) const
{
    auto* linear = message.mutable_piecewise_linear();
    for (const auto& point : mBreakPoints)
    {
        auto* stored = linear->add_break_point();
        stored->set_control_position(point.mControlPosition);
        point.mValue.ToMessageValue(stored->mutable_value());
    }
}

void PiecewiseLinearParameterControlTaper::Recall(const TavuProtocolMessage::ControlTaper& message)
{
    mBreakPoints.clear();
    for (const auto& stored : message.piecewise_linear().break_point())
    {
        PiecewiseLinearTaperBreakPoint point;
        point.mControlPosition = stored.control_position();
        point.mValue.FromMessageValue(stored.value());
        AddBreakPoint(point);
    }
}

ParameterValue PiecewiseLinearParameterControlTaper::TransformControlPositionToValue(float x) const
{
    if (mBreakPoints.empty())
    {
        // A recalled taper without points maps nothing; the caller's linear
        // range applies (see ParameterDescriptor).
        return ParameterValue(0);
    }
    if (x <= mBreakPoints.front().mControlPosition)
    {
        return mBreakPoints.front().mValue;
    }
    // Stops at the first point at or after x. The point before it lies strictly below x, so the
    // divisor for t is above zero even where several points share a position.
    size_t i = 1;
    while (i < mBreakPoints.size() && mBreakPoints[i].mControlPosition < x)
    {
        ++i;
    }
    if (i == mBreakPoints.size())
    {
        return mBreakPoints.back().mValue;
    }
    // With points (0.0, 0), (0.5, 10) and (1.0, 100), x = 0.75 stops at i = 2; t is 0.5 and span
    // is 90, which gives 10 + 45 = 55.
    const auto& lo = mBreakPoints[i - 1];
    const auto& hi = mBreakPoints[i];
    const float t = (x - lo.mControlPosition) / (hi.mControlPosition - lo.mControlPosition);
    const int32_t a = lo.mValue.GetInt32();
    const int32_t b = hi.mValue.GetInt32();
    const float span = static_cast<float>(static_cast<int64_t>(b) - a);
    return ParameterValue(static_cast<int32_t>(a + static_cast<int64_t>(RoundToEvenInt32(span * t))));
}

float PiecewiseLinearParameterControlTaper::TransformValueToControlPosition(const ParameterValue& v) const
{
    if (mBreakPoints.empty())
    {
        return 0.0f;
    }
    const int32_t n = v.GetInt32();
    // Relies on values that rise with position. The scan stops at the first value not below n, so
    // a < n <= b and the division cannot be by zero. With the values 0, 10 and 100 at 0.0, 0.5 and
    // 1.0, n = 55 gives the fraction 45 / 90 and the position 0.75.
    size_t i = 0;
    while (i < mBreakPoints.size() && mBreakPoints[i].mValue.GetInt32() < n)
    {
        ++i;
    }
    if (i == mBreakPoints.size())
    {
        return mBreakPoints.back().mControlPosition;
    }
    if (i == 0)
    {
        return mBreakPoints.front().mControlPosition;
    }
    const auto& lo = mBreakPoints[i - 1];
    const auto& hi = mBreakPoints[i];
    const int32_t a = lo.mValue.GetInt32();
    const int32_t b = hi.mValue.GetInt32();
    const float fraction =
        static_cast<float>(static_cast<int64_t>(n) - a) / static_cast<float>(static_cast<int64_t>(b) - a);
    return lo.mControlPosition + (hi.mControlPosition - lo.mControlPosition) * fraction;
}

void PiecewiseLinearParameterControlTaper::DebugDump(const char*) const {}

} // namespace Quorvane
