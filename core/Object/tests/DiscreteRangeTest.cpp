/*
 * Exercises a bottom/top pair of parameters and its extension with slopes and curves at both ends.
 * The parameters are linked: setting one may clamp it or move others, so the tests set values
 * through the parameters and then read back the whole group. On top of that they check the
 * fixed-point multiplier for a key, storing to and recalling from protocol messages, and undo. The
 * ranges hang below an owner that supplies the undo manager, and user changes are made inside a
 * transaction opened beforehand.
 */
#include <gtest/gtest.h>

#include "Object/UndoManager.h"
#include "Parameter/DiscreteRange.h"
#include "TestObjects.h"

namespace Quorvane
{
namespace
{

using Testing::ScopedDirectory;
using Testing::TestDescriptor;

// Parent of the ranges under test; it gives access to the fixture's undo manager, which it refers
// to but does not own.
struct Owner : ServerObject
{
    explicit Owner(UndoManager& m) : ServerObject("zone owner"), manager(m) {}
    UndoManagerBase* GetUndoManager() const override { return &manager; }
    UndoManager& manager;
};

class RangeFixture : public ::testing::Test
{
  protected:
    RangeFixture() : directory(&root), owner(manager)
    {
        root.AddChildObject(&owner);
        range.Initialize("Bottom", "Top", &keys);
        owner.AddChildObject(&range);
        // The boolean after the curve descriptor is what sets the two sloped zones apart: with
        // false the slope starts follow bounds and widths, with true they are values of their own.
        sloped.Initialize("Bottom", "Top", &keys, "Bottom Width", "Top Width", "Bottom Start", "Top Start",
                          "Bottom Curve", "Top Curve", &keys, false, &keys);
        owner.AddChildObject(&sloped);
        independent.Initialize("Bottom", "Top", &keys, "Bottom Width", "Top Width", "Bottom Start",
                               "Top Start", "Bottom Curve", "Top Curve", &keys, true, &keys);
        owner.AddChildObject(&independent);
    }

    static void Set(Object& parameter, int value, Object::ChangeType type = Object::ChangeTypeInternal)
    {
        parameter.SetValue(ParameterValue(value), type, false);
    }

    // bottom, top, bottom width, top width
    void Shape(SlopedDiscreteRange& r, int bottom, int top, int bottomWidth, int topWidth)
    {
        // Opens the range fully and zeroes the widths first, so that leftovers of an earlier shape
        // cannot clamp the new values: with 60..72 still in place, a bottom of 80 would stop at
        // 72. The bounds come before the widths because a width is limited by the range it lies
        // in.
        Set(r.GetBottomParameter(), 0);
        Set(r.GetTopParameter(), 127);
        Set(r.GetBottomWidthParameter(), 0);
        Set(r.GetTopWidthParameter(), 0);
        Set(r.GetBottomParameter(), bottom);
        Set(r.GetTopParameter(), top);
        Set(r.GetBottomWidthParameter(), bottomWidth);
        Set(r.GetTopWidthParameter(), topWidth);
    }

    // The order of these members matters. The owner's constructor takes the manager, and
    // destruction runs backwards, so the ranges go before the owner, the manager, the directory
    // and the root.
    TestDescriptor keys{0, 127};
    ServerObject root{""};
    ScopedDirectory directory;
    UndoManager manager{1000, 1};
    Owner owner;
    DiscreteRange range{"Key Range"};
    SlopedDiscreteRange sloped{"Key Zone"};
    SlopedDiscreteRange independent{"Free Zone"};
};

TEST_F(RangeFixture, BoundsNeverCross)
{
    struct Case
    {
        int bottom, top;
        bool moveBottom;
        int value;
        int expectBottom, expectTop;
    } cases[] = {
        {0, 80, true, 100, 80, 80},   // bottom stops at the top
        {20, 127, false, 10, 20, 20}, // top stops at the bottom
        {20, 80, true, 80, 80, 80},   // meeting is allowed
        {20, 80, false, 50, 20, 50},  {20, 80, true, 0, 0, 80},
    };
    for (const Case& c : cases)
    {
        // Back to the full range, so that the bounds of the previous case do not clamp the
        // starting bounds of this one.
        Set(range.GetBottomParameter(), 0);
        Set(range.GetTopParameter(), 127);
        Set(range.GetBottomParameter(), c.bottom);
        Set(range.GetTopParameter(), c.top);
        Set(c.moveBottom ? range.GetBottomParameter() : range.GetTopParameter(), c.value);
        EXPECT_EQ(range.GetBottom(), c.expectBottom) << c.bottom << ".." << c.top << " -> " << c.value;
        EXPECT_EQ(range.GetTop(), c.expectTop) << c.bottom << ".." << c.top << " -> " << c.value;
    }
}

TEST_F(RangeFixture, FullRangeAndReset)
{
    EXPECT_TRUE(range.IsFullRange());
    Set(range.GetTopParameter(), 126);
    EXPECT_FALSE(range.IsFullRange());
    range.Reset();
    EXPECT_TRUE(range.IsFullRange());
    Set(range.GetBottomParameter(), 1);
    EXPECT_FALSE(range.IsFullRange());
}

TEST_F(RangeFixture, StoreAndRecall)
{
    Set(range.GetBottomParameter(), 36);
    Set(range.GetTopParameter(), 96);
    TavuProtocolMessage::DiscreteRange message;
    range.Store(message);
    EXPECT_EQ(message.min().value(), 36);
    EXPECT_EQ(message.max().value(), 96);

    // Reset first, so the values checked below can only have come from the message.
    range.Reset();
    range.Recall(message);
    EXPECT_EQ(range.GetBottom(), 36);
    EXPECT_EQ(range.GetTop(), 96);

    // Absent bounds come back as the descriptor's limits.
    TavuProtocolMessage::DiscreteRange onlyMin;
    onlyMin.mutable_min()->set_value(50);
    range.Recall(onlyMin);
    EXPECT_EQ(range.GetBottom(), 50);
    EXPECT_EQ(range.GetTop(), 127);
    range.Recall(TavuProtocolMessage::DiscreteRange::default_instance());
    EXPECT_TRUE(range.IsFullRange());

    // A stored inverted range is restored as it stands, and linking is back on.
    TavuProtocolMessage::DiscreteRange inverted;
    inverted.mutable_min()->set_value(90);
    inverted.mutable_max()->set_value(10);
    range.Recall(inverted);
    EXPECT_EQ(range.GetBottom(), 90);
    EXPECT_EQ(range.GetTop(), 10);
    EXPECT_TRUE(range.IsLinkingEnabled());
    // With linking on, the top may not pass below the bottom. The bottom is 90, so a request for 5
    // ends at 90, which also puts the inverted range right.
    Set(range.GetTopParameter(), 5);
    EXPECT_EQ(range.GetTop(), 90);
}

TEST_F(RangeFixture, LinearZoneMultipliersQ14)
{
    // A slope of width 3 climbs in 3 + 1 equal steps and the bottom key already sounds: key 60
    // gets 1/4 of 16384, which is 4096, key 61 gets 2/4, and key 63 reaches 4/4. Outside the
    // bounds the result is 0.
    Shape(sloped, 60, 72, 3, 0);
    const struct
    {
        int key;
        int32_t expected;
    } cases[] = {{59, 0},     {60, 4096},  {61, 8192},  {62, 12288}, {63, 16384},
                 {64, 16384}, {70, 16384}, {72, 16384}, {73, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(sloped.GetFixedMultiplier<14>(c.key), c.expected) << "key " << c.key;

    // A top slope of width 3: the same fade mirrored; Q15 doubles the scale.
    Shape(sloped, 60, 72, 0, 3);
    // Counted from the top bound, key 72 gets 1/4 and key 69 gets 4/4. Key 71 gets 2/4, which in
    // Q15 is half of 32768, or 16384.
    EXPECT_EQ(sloped.GetFixedMultiplier<14>(72), 4096);
    EXPECT_EQ(sloped.GetFixedMultiplier<14>(69), 16384);
    EXPECT_EQ(sloped.GetFixedMultiplier<15>(71), 16384);
    EXPECT_EQ(sloped.GetFixedMultiplier<15>(60), 32768);
}

TEST_F(RangeFixture, QuarterSineCurve)
{
    // The curve maps a fraction x to sin(x * pi / 2), with both in the same Q format. Half scale
    // gives 0.7071, so 8192 becomes 11585 in Q14 and 16384 becomes 23170 in Q15. The end points 0
    // and full scale map to themselves.
    const struct
    {
        int q;
        int32_t x;
        int32_t expected;
    } cases[] = {
        {14, 8192, 11585}, {14, 0, 0}, {14, 16384, 16384}, {15, 16384, 23170}, {15, 32768, 32768},
    };
    for (const auto& c : cases)
    {
        // The Q format is a template argument, so the value from the table has to choose between
        // two instantiations.
        const int32_t shaped = c.q == 14 ? SlopedDiscreteRange::ShapeCurve<14>(1, c.x)
                                         : SlopedDiscreteRange::ShapeCurve<15>(1, c.x);
        EXPECT_EQ(shaped, c.expected) << "Q" << c.q << " x " << c.x;
    }
    EXPECT_EQ(SlopedDiscreteRange::ShapeCurve<14>(0, 8192), 8192);
    EXPECT_EQ(SlopedDiscreteRange::ShapeCurve<14>(7, 8192), 8192) << "unknown curves stay linear";
    // Out-of-range fractions (from recalled files) must not run past the table.
    EXPECT_EQ(SlopedDiscreteRange::ShapeCurve<14>(1, 1 << 20), 16384);

    // Width 1 gives key 60 a linear fraction of 1/2, or 8192, which the curve then lifts to 11585.
    // The curve is thus applied after the linear fade is worked out.
    Shape(sloped, 60, 72, 1, 0);
    Set(sloped.GetBottomCurveParameter(), 1);
    EXPECT_EQ(sloped.GetFixedMultiplier<14>(60), 11585);
}

TEST_F(RangeFixture, CurveDescriptor)
{
    const ParameterDescriptor* curve = SlopedDiscreteRange::GetCurveTypeDescriptor();
    EXPECT_STREQ(curve->GetName(), "SlopedDiscreteRange Curve Type");
    EXPECT_EQ(curve->ConvertValueToText(ParameterValue(0)), "Linear");
    EXPECT_EQ(curve->ConvertValueToText(ParameterValue(1)), "Exponential");
    EXPECT_FALSE(curve->CanModulate());
    EXPECT_EQ(curve->ConvertValueToStorage(ParameterValue(1)).GetInt32(),
              TavuProtocolMessage::SlopedDiscreteRange_Curve_CURVE_EXPONENTIAL);
}

TEST_F(RangeFixture, WidthsShrinkAndStartsFollow)
{
    Shape(sloped, 60, 72, 5, 5);
    // Here the starts are the inner ends of the slopes: 60 + 5 = 65 and 72 - 5 = 67.
    EXPECT_EQ(sloped.GetBottomSlopeStart(), 65);
    EXPECT_EQ(sloped.GetTopSlopeStart(), 67);
    // Only 72 - 66 = 6 keys of distance remain for widths of 5 and 5. The side that moved keeps
    // its 5 and the other side shrinks to 1, so both starts meet at 71: 66 + 5 and 72 - 1.
    Set(sloped.GetBottomParameter(), 66);
    EXPECT_EQ(sloped.GetTopWidth(), 1);
    EXPECT_EQ(sloped.GetBottomWidth(), 5);
    EXPECT_EQ(sloped.GetBottomSlopeStart(), 71);
    EXPECT_EQ(sloped.GetTopSlopeStart(), 71);

    // A width larger than the range is clamped to it, then the other shrinks.
    Shape(sloped, 60, 72, 2, 2);
    // The request for 40 is cut to the distance 72 - 60 = 12. That uses up the whole range, so the
    // bottom width falls from 2 to 0.
    Set(sloped.GetTopWidthParameter(), 40);
    EXPECT_EQ(sloped.GetTopWidth(), 12);
    EXPECT_EQ(sloped.GetBottomWidth(), 0);
    EXPECT_FALSE(sloped.GetBottomSlopeStartParameter().IsEnabled());
}

TEST_F(RangeFixture, IndependentStartsAreLeftAlone)
{
    Shape(independent, 60, 72, 4, 4);
    Set(independent.GetBottomSlopeStartParameter(), 62);
    Set(independent.GetTopSlopeStartParameter(), 70);
    // In the linked zone a bottom of 71 would leave a distance of 1 for both widths together. Here
    // the widths and starts must come through unchanged.
    Set(independent.GetBottomParameter(), 71);
    EXPECT_EQ(independent.GetBottomWidth(), 4);
    EXPECT_EQ(independent.GetTopWidth(), 4);
    EXPECT_EQ(independent.GetBottomSlopeStart(), 62);
    EXPECT_EQ(independent.GetTopSlopeStart(), 70);
    EXPECT_TRUE(independent.GetBottomSlopeStartParameter().IsEnabled());

    // These bounds are wider than the slopes, so the slopes alone decide the result: key 57 lies
    // inside 50..80 and still gets 0. With width 4 there are five steps, and 16384 / 5 = 3276.8 is
    // cut down to 3276 at keys 58 and 74.
    Set(independent.GetBottomParameter(), 50);
    Set(independent.GetTopParameter(), 80);
    // Bottom slope 58..62, top slope 70..74.
    const struct
    {
        int key;
        int32_t expected;
    } cases[] = {{57, 0}, {58, 3276}, {62, 16384}, {66, 16384}, {70, 16384}, {74, 3276}, {75, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(independent.GetFixedMultiplier<14>(c.key), c.expected) << "key " << c.key;
}

TEST_F(RangeFixture, SlopedStoreAndRecallKeepStoredStarts)
{
    Shape(sloped, 40, 90, 6, 8);
    Set(sloped.GetTopCurveParameter(), 1);
    TavuProtocolMessage::SlopedDiscreteRange message;
    sloped.Store(message);
    EXPECT_EQ(message.range().min().value(), 40);
    EXPECT_EQ(message.min_slope().value(), 6);
    EXPECT_EQ(message.max_slope().value(), 8);
    // The starts are stored as well, although they could be worked out: 40 + 6 = 46 and 90 - 8 =
    // 82.
    EXPECT_EQ(message.min_slope_start().value(), 46);
    EXPECT_EQ(message.max_slope_start().value(), 82);
    EXPECT_EQ(message.max_curve_type().value(), 1);

    message.mutable_min_slope_start()->set_value(3); // not what the bounds give
    // Recall must take the start from the message as the last word. If linking ran during the
    // recall, the start would come out as 46 again instead of 3.
    sloped.Recall(message);
    EXPECT_EQ(sloped.GetBottom(), 40);
    EXPECT_EQ(sloped.GetTopWidth(), 8);
    EXPECT_EQ(sloped.GetBottomSlopeStart(), 3);
    EXPECT_EQ(sloped.GetTopCurveParameter().GetInt(), 1);

    sloped.Recall(TavuProtocolMessage::SlopedDiscreteRange::default_instance());
    EXPECT_TRUE(sloped.IsFullRange());
    EXPECT_EQ(sloped.GetBottomWidth(), 0);
    // An absent start is recalled as 0, and not as the 127 that a full range with width 0 would
    // give through linking.
    EXPECT_EQ(sloped.GetTopSlopeStart(), 0);
}

TEST_F(RangeFixture, LinkedUserChangeUndoesInOneStep)
{
    Shape(sloped, 60, 72, 5, 5);
    manager.BeginNewTransaction("Move");
    // One user change drags three more parameters along: the top width and both starts. A single
    // Undo must bring back the whole group, and linking must not interfere while the old values
    // are written.
    Set(sloped.GetBottomParameter(), 66, Object::ChangeTypeUser);
    ASSERT_EQ(sloped.GetBottom(), 66);
    ASSERT_EQ(sloped.GetTopWidth(), 1);

    ASSERT_TRUE(manager.Undo());
    EXPECT_EQ(sloped.GetBottom(), 60);
    EXPECT_EQ(sloped.GetTopWidth(), 5);
    EXPECT_EQ(sloped.GetBottomWidth(), 5);
    EXPECT_EQ(sloped.GetBottomSlopeStart(), 65);
    EXPECT_EQ(sloped.GetTopSlopeStart(), 67);
    EXPECT_TRUE(sloped.IsLinkingEnabled());

    ASSERT_TRUE(manager.Redo());
    EXPECT_EQ(sloped.GetBottom(), 66);
    EXPECT_EQ(sloped.GetTopWidth(), 1);
    EXPECT_EQ(sloped.GetTopSlopeStart(), 71);
}

TEST_F(RangeFixture, UndoFailsWhenTheGroupChanged)
{
    manager.BeginNewTransaction("Move");
    Set(range.GetTopParameter(), 100, Object::ChangeTypeUser);
    ASSERT_EQ(range.GetTop(), 100);
    ASSERT_TRUE(manager.CanUndo());

    // Adding a parameter after the change was recorded alters the group that the action refers to.
    // Undo then refuses and leaves the top at 100 instead of restoring only part of the group.
    IntParameter extra;
    range.RegisterParameter(extra, "Extra", &keys, ParameterValue(0), Object::Enabled);
    EXPECT_FALSE(manager.Undo());
    EXPECT_FALSE(manager.CanUndo()) << "a failed action empties the history";
    EXPECT_EQ(range.GetTop(), 100);
}

} // namespace
} // namespace Quorvane
