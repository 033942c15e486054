#include "Parameter/ParameterControlTaper.h"
#include "Util/FixedPoint.h"

#include <algorithm>
#include <cstdint>

#include "Parameter/ControlTaper.pb.h"
#include "Parameter/Value.pb.h"

namespace Quorvane
{

std::shared_ptr<ParameterControlTaper const>
ParameterControlTaper::CreateAndRecall(TavuProtocolMessage::ControlTaper const& message)
{
    if (message.taper_type_case() != TavuProtocolMessage::ControlTaper::kPiecewiseLinear)
    {
        return {};
    }
    auto taper = std::make_shared<PiecewiseLinearParameterControlTaper>();
    taper->Recall(message);
    return taper;
}

void PiecewiseLinearParameterControlTaper::AddBreakPoint(float position, ParameterValue const& value)
{
    AddBreakPoint(PiecewiseLinearTaperBreakPoint{position, value});
}

void PiecewiseLinearParameterControlTaper::AddBreakPoint(PiecewiseLinearTaperBreakPoint const& point)
{
    // Before any point at the same position, so the first added there loses.
    auto where = std::lower_bound(mBreakPoints.begin(), mBreakPoints.end(), point.mControlPosition,
                                  [](PiecewiseLinearTaperBreakPoint const& p, float x)
                                  { return p.mControlPosition < x; });
    mBreakPoints.insert(where, point);
}

void PiecewiseLinearParameterControlTaper::AddSymmetricCenteredBreakPoints(float width,
                                                                           ParameterValue const& value)
{
    int32_t negated = 0;
    if (value.GetType() == ParameterValue::TypeInt32)
    {
        // -INT32_MIN does not fit: the nearest value does.
        int64_t const n = -static_cast<int64_t>(value.GetInt32());
        negated = n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
    }
    AddBreakPoint(0.5f - width / 2.0f, ParameterValue(negated));
    AddBreakPoint(0.5f + width / 2.0f, value);
}

void PiecewiseLinearParameterControlTaper::Store(TavuProtocolMessage::ControlTaper& message) const
{
    auto* linear = message.mutable_piecewise_linear();
    for (auto const& point : mBreakPoints)
    {
        auto* stored = linear->add_break_point();
        stored->set_control_position(point.mControlPosition);
        point.mValue.ToMessageValue(stored->mutable_value());
    }
}

void PiecewiseLinearParameterControlTaper::Recall(TavuProtocolMessage::ControlTaper const& message)
{
    mBreakPoints.clear();
    for (auto const& stored : message.piecewise_linear().break_point())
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
    size_t i = 1;
    while (i < mBreakPoints.size() && mBreakPoints[i].mControlPosition < x)
    {
        ++i;
    }
    if (i == mBreakPoints.size())
    {
        return mBreakPoints.back().mValue;
    }
    auto const& lo = mBreakPoints[i - 1];
    auto const& hi = mBreakPoints[i];
    float const t = (x - lo.mControlPosition) / (hi.mControlPosition - lo.mControlPosition);
    int32_t const a = lo.mValue.GetInt32();
    int32_t const b = hi.mValue.GetInt32();
    float const span = static_cast<float>(static_cast<int64_t>(b) - a);
    return ParameterValue(static_cast<int32_t>(a + static_cast<int64_t>(RoundToEvenInt32(span * t))));
}

float PiecewiseLinearParameterControlTaper::TransformValueToControlPosition(ParameterValue const& v) const
{
    if (mBreakPoints.empty())
    {
        return 0.0f;
    }
    int32_t const n = v.GetInt32();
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
    auto const& lo = mBreakPoints[i - 1];
    auto const& hi = mBreakPoints[i];
    int32_t const a = lo.mValue.GetInt32();
    int32_t const b = hi.mValue.GetInt32();
    float const fraction =
        static_cast<float>(static_cast<int64_t>(n) - a) / static_cast<float>(static_cast<int64_t>(b) - a);
    return lo.mControlPosition + (hi.mControlPosition - lo.mControlPosition) * fraction;
}

void PiecewiseLinearParameterControlTaper::DebugDump(char const*) const {}

} // namespace Quorvane
