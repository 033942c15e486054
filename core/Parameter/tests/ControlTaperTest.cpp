/*
 * Checks the piecewise linear taper in both directions, the order of its break points, and its
 * trip through a protobuf message. ThreePoints gives two of the tests the same bent curve, while
 * the others build their own points or start from an empty message.
 */
#include <gtest/gtest.h>

#include "Parameter/ControlTaper.pb.h"
#include "Parameter/ParameterControlTaper.h"

using namespace Quorvane;

namespace
{

// Adds the last point first, so the tests also depend on AddBreakPoint sorting by position.
PiecewiseLinearParameterControlTaper ThreePoints()
{
    PiecewiseLinearParameterControlTaper taper;
    taper.AddBreakPoint(1.0f, ParameterValue(1000));
    taper.AddBreakPoint(0.0f, ParameterValue(0));
    taper.AddBreakPoint(0.5f, ParameterValue(100));
    return taper;
}

} // namespace

TEST(ControlTaperTest, BothDirections)
{
    const auto taper = ThreePoints();
    // Position 0.25 is halfway from 0 to 100, giving 50; 0.75 is halfway from 100 to 1000, giving
    // 550.
    struct ToValue
    {
        float position;
        int32_t value;
    } const toValue[] = {{0.25f, 50}, {0.75f, 550}, {1.0f, 1000}, {0.0f, 0}, {0.5f, 100}};
    for (const auto& c : toValue)
    {
        EXPECT_EQ(taper.TransformControlPositionToValue(c.position), ParameterValue(c.value)) << c.position;
    }
    // 2000 and -5 lie outside the curve and must stop at the ends of the travel.
    struct ToPosition
    {
        int32_t value;
        float position;
    } const toPosition[] = {{550, 0.75f}, {2000, 1.0f}, {-5, 0.0f}, {50, 0.25f}, {1000, 1.0f}};
    for (const auto& c : toPosition)
    {
        EXPECT_FLOAT_EQ(taper.TransformValueToControlPosition(ParameterValue(c.value)), c.position)
            << c.value;
    }
}

TEST(ControlTaperTest, EqualPositionGoesFirst)
{
    PiecewiseLinearParameterControlTaper taper;
    taper.AddBreakPoint(0.0f, ParameterValue(0));
    taper.AddBreakPoint(0.5f, ParameterValue(100));
    // Goes in before the earlier point at 0.5, so a lookup exactly there meets 200, not 100.
    taper.AddBreakPoint(0.5f, ParameterValue(200));
    taper.AddBreakPoint(1.0f, ParameterValue(300));
    ASSERT_EQ(taper.GetBreakPoints().size(), 4u);
    EXPECT_EQ(taper.GetBreakPoints()[1].mValue, ParameterValue(200));
    EXPECT_EQ(taper.TransformControlPositionToValue(0.5f), ParameterValue(200));
}

TEST(ControlTaperTest, StoreRecallAndFactory)
{
    const auto taper = ThreePoints();
    TavuProtocolMessage::ControlTaper message;
    taper.Store(message);
    std::string bytes;
    ASSERT_TRUE(message.SerializeToString(&bytes));
    TavuProtocolMessage::ControlTaper parsed;
    ASSERT_TRUE(parsed.ParseFromString(bytes));
    const auto recalled = ParameterControlTaper::CreateAndRecall(parsed);
    ASSERT_TRUE(recalled);
    // The cast holds because the message was stored from a piecewise linear taper; the assertion
    // above guards the dereference.
    const auto& points = static_cast<const PiecewiseLinearParameterControlTaper&>(*recalled).GetBreakPoints();
    ASSERT_EQ(points.size(), taper.GetBreakPoints().size());
    for (size_t i = 0; i < points.size(); ++i)
    {
        EXPECT_EQ(points[i].mControlPosition, taper.GetBreakPoints()[i].mControlPosition);
        EXPECT_EQ(points[i].mValue, taper.GetBreakPoints()[i].mValue);
    }

    // A message with no kind of taper chosen recalls as null, unlike the chosen but empty one
    // below.
    EXPECT_FALSE(ParameterControlTaper::CreateAndRecall(TavuProtocolMessage::ControlTaper()));

    // An empty taper answers without crashing and says it is empty.
    TavuProtocolMessage::ControlTaper empty;
    // Merely asking for the mutable field marks it as present, with no points in it.
    empty.mutable_piecewise_linear();
    const auto none = ParameterControlTaper::CreateAndRecall(empty);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->IsEmpty());
    EXPECT_EQ(none->TransformControlPositionToValue(0.5f), ParameterValue(0));
    EXPECT_EQ(none->TransformValueToControlPosition(ParameterValue(3)), 0.0f);
}
