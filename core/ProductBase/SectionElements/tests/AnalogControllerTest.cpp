/*
 * Checks how analog controllers turn raw readings into calibrated values, learn polarity and take
 * new travel limits. Small subclasses choose a base and its limits, and record in a shared vector
 * what HandleRawValue, SendDefaultValue, ResendLastValue and plugging pass on.
 * ConvertRawToCalibrated is asked directly where the scale alone matters; the recorded vector
 * serves where repeats, defaults or calibration decide whether a value goes out at all. Pedals
 * need SetConnected(true) before readings count, and a calibration runs between writing 1 and 0 to
 * its enable parameter.
 */
#include "ProductBase/SectionElements/AnalogControllerBase.h"

#include <gtest/gtest.h>

#include <vector>

namespace Quorvane::ProductSectionElements
{
namespace
{
// A controller that records what it passes on.
template <class Base> class RecordingController : public Base
{
  public:
    // Replaces the last step of the chain, so the vector holds the values that got past the
    // suppression of repeats, in order.
    void SubHandleCalibratedValue(int value) override { values.push_back(value); }
    std::vector<int> values;
};

// Sets nothing up, so tests using it see the base's own starting travel of 0 to 1023.
class PlainController : public RecordingController<AnalogControllerBase>
{
};

class SwitchController : public RecordingController<AnalogControllerBase>
{
  public:
    // Turns the continuous scale into two values, 0 and 127.
    bool IsBool() const override { return true; }
};

class LeverController : public RecordingController<ZeroCenterAnalogControllerBase>
{
  public:
    LeverController()
    {
        Initialize("Bend Lever", 400, 10, 10);
        // With this travel the centre band comes out as 501 to 521, which is 511 with 10 on either
        // side.
        SetMinMaxValues(0, 1023);
    }
};

class DamperController : public RecordingController<DamperPedalBase>
{
  public:
    DamperController()
    {
        Initialize("Damper", 512, 32, 64, true, true);
        // A travel narrower than the raw range leaves room on both sides to check clipping, as
        // with raw 0 and raw 2000.
        SetMinMaxValues(128, 904);
    }
};

class RotorController : public RecordingController<PolarizedPedalBase>
{
  public:
    RotorController() { Initialize("Rotor Speed", 512, 16, 82, true, true); }
};

void ControllerSet(ParameterBase& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

struct RawCase
{
    int raw;
    int expected;
};

TEST(AnalogController, FreshControllerConvertsTheWholeTravel)
{
    PlainController controller;
    EXPECT_EQ(controller.GetMin(), 0);
    EXPECT_EQ(controller.GetMax(), 1023);
    EXPECT_EQ(controller.GetSpan(), 1023);
    // Results are rounded to the nearest step: 512 * 127 / 1023 is 63.6 and gives 64. Readings
    // outside the travel are held at its ends.
    for (const RawCase& c :
         {RawCase{0, 0}, RawCase{512, 64}, RawCase{1023, 127}, RawCase{-40, 0}, RawCase{5000, 127}})
        EXPECT_EQ(controller.ConvertRawToCalibrated(c.raw), c.expected) << c.raw;

    // The scale now starts at 100 and spans 800, so 500 gives 400 * 127 / 800 = 63.5, which rounds
    // up to 64.
    controller.SetMinMaxValues(100, 900);
    for (const RawCase& c : {RawCase{100, 0}, RawCase{500, 64}, RawCase{900, 127}, RawCase{50, 0}})
        EXPECT_EQ(controller.ConvertRawToCalibrated(c.raw), c.expected) << c.raw;
}

TEST(AnalogController, EqualValuesPassOnceAndAgainAfterTheDefault)
{
    PlainController controller;
    controller.HandleRawValue(512);
    controller.HandleRawValue(512);
    // 515 is a different reading but also converts to 64 (63.9 rounded), so repeats are judged by
    // the calibrated value and not by the raw one.
    controller.HandleRawValue(515);
    EXPECT_EQ(controller.values, (std::vector<int>{64}));
    controller.SendDefaultValue();
    controller.SendDefaultValue();
    EXPECT_EQ(controller.values, (std::vector<int>{64, 0})) << "the default once";
    // The default has replaced 64 as the last value sent, so the same reading counts as a change
    // again.
    controller.HandleRawValue(512);
    EXPECT_EQ(controller.values, (std::vector<int>{64, 0, 64}));
    // A resend skips the comparison with the last value, which is why 64 appears twice in a row.
    controller.ResendLastValue();
    EXPECT_EQ(controller.values, (std::vector<int>{64, 0, 64, 64}));
}

TEST(AnalogController, SwitchingControllerChangesAtTheMiddle)
{
    SwitchController controller;
    // The middle of 16 to 1000 is 508, and that reading itself already counts as on.
    controller.SetMinMaxValues(16, 1000);
    for (const RawCase& c : {RawCase{16, 0}, RawCase{507, 0}, RawCase{508, 127}, RawCase{1000, 127}})
        EXPECT_EQ(controller.ConvertRawToCalibrated(c.raw), c.expected) << c.raw;
}

TEST(AnalogController, DamperCurveByPolarity)
{
    DamperController damper;
    struct Case
    {
        int polarity;
        int raw;
        int expected;
    };
    // Polarity 1 rises with the reading, -1 runs the other way, and 0, not yet known, gives 0 at
    // each reading tried. Between raw 138 and 139 the output jumps from 0 to 30 with no values in
    // between.
    const Case cases[] = {
        {1, 128, 0}, {1, 138, 0}, {1, 139, 30}, {1, 904, 127}, {1, 2000, 127}, {1, 0, 0},
        {0, 128, 0}, {0, 904, 0}, {0, 500, 0},  {-1, 904, 0},  {-1, 128, 127},
    };
    for (const Case& c : cases)
    {
        ControllerSet(damper.GetPolarityParameter(), c.polarity);
        EXPECT_EQ(damper.ConvertRawToCalibrated(c.raw), c.expected) << c.polarity << " " << c.raw;
    }
    EXPECT_EQ(DamperPedalBase::GetDamperCurveEntry(38), 0);
    EXPECT_EQ(DamperPedalBase::GetDamperCurveEntry(42), 30);
    EXPECT_EQ(DamperPedalBase::GetDamperCurveEntry(105), 127);
    EXPECT_EQ(DamperPedalBase::GetDamperCurveEntry(255), 127);
}

TEST(AnalogController, PolarityComesFromTheFirstReadingAfterPlugging)
{
    // Readings from 255 to 765, both included, are too near the middle to decide and give 0. Lower
    // ones give 1 and higher ones -1, also when they lie outside the raw range.
    for (const RawCase& c : {RawCase{100, 1}, RawCase{254, 1}, RawCase{255, 0}, RawCase{765, 0},
                             RawCase{766, -1}, RawCase{1023, -1}, RawCase{-3, 1}, RawCase{4000, -1}})
    {
        // Each case needs a fresh pedal, because a polarity once found is kept for later readings.
        DamperController damper;
        damper.SetConnected(true);
        damper.HandleRawValue(c.raw);
        EXPECT_EQ(damper.GetPolarity(), c.expected) << c.raw;
    }
    DamperController damper;
    damper.SetConnected(true);
    damper.HandleRawValue(100);
    damper.HandleRawValue(900);
    EXPECT_EQ(damper.GetPolarity(), 1) << "later readings keep it";
    damper.SetConnected(true);
    EXPECT_EQ(damper.GetPolarity(), 0) << "plugging again forgets it";
}

TEST(AnalogController, BendLeverCentreBandAndEnds)
{
    LeverController lever;
    // The band 501 to 521 rests at 8192, and each side is scaled on its own: 500 gives 500 * 8192
    // / 501, about 8176, and 522 lies one of 502 steps above the band, about 8208.
    const RawCase cases[] = {{-5, 0},     {0, 0},      {500, 8176},   {501, 8192},  {511, 8192},
                             {521, 8192}, {522, 8208}, {1023, 16383}, {3000, 16383}};
    for (const RawCase& c : cases)
        EXPECT_EQ(lever.ConvertRawToCalibrated(c.raw), c.expected) << c.raw;

    lever.HandleRawValue(900);
    lever.SendDefaultValue();
    ASSERT_EQ(lever.values.size(), 2u);
    EXPECT_EQ(lever.values.back(), 8192) << "the lever's default is its centre";
}

TEST(AnalogController, CentreBandOutsideTheTravelNeverLeavesTheRange)
{
    LeverController lever;
    AnalogControllerBase::Message message;
    message.set_min_value(100);
    message.set_max_value(900);
    // The band is reversed, and its lower bound lies above the travel and its upper bound below
    // it. Recalled settings like these must still not push a result outside 0 to 16383.
    message.set_center_min_value(1000);
    message.set_center_max_value(20);
    lever.Recall(message);
    // The sweep starts below 0 and ends above 1023, so clipping is covered together with the odd
    // band.
    for (int raw = -20; raw <= 1100; ++raw)
    {
        const int value = lever.ConvertRawToCalibrated(raw);
        ASSERT_GE(value, 0) << raw;
        ASSERT_LE(value, 16383) << raw;
    }
}

TEST(AnalogController, NarrowCalibrationKeepsTheOldTravel)
{
    DamperController damper;
    damper.SetConnected(true);
    // 300 lies in the undecided middle, so the pedal enters calibration without a polarity.
    damper.HandleRawValue(300);
    ControllerSet(damper.GetEnableCalibration(), 1);
    for (int raw : {300, 200, 700})
        damper.HandleRawValue(raw);
    // 700 - 200 - 2 * 32 is below the minimum span of 512.
    EXPECT_FALSE(damper.GetCanCalibrate().GetBool());
    // Ending a calibration that cannot be used drops its readings and leaves 128 to 904 in force.
    ControllerSet(damper.GetEnableCalibration(), 0);
    EXPECT_EQ(damper.GetMin(), 128);
    EXPECT_EQ(damper.GetMax(), 904);

    ControllerSet(damper.GetEnableCalibration(), 1);
    // The minimum starts at the top of the raw range so that the first reading can lower it.
    EXPECT_EQ(damper.GetCalibrationMin().GetInt(), 1023) << "values reset at the start";
    for (int raw : {500, 100, 900})
        damper.HandleRawValue(raw);
    EXPECT_TRUE(damper.GetCanCalibrate().GetBool());
    const std::size_t sent = damper.values.size();
    ControllerSet(damper.GetEnableCalibration(), 0);
    // The margin of 32 is taken off both ends: 100 + 32 = 132 and 900 - 32 = 868. The span of 736
    // is above the minimum of 512.
    EXPECT_EQ(damper.GetMin(), 132);
    EXPECT_EQ(damper.GetMax(), 868);
    EXPECT_EQ(damper.GetSpan(), 736);
    // The last reading, 900, is above 765 and so gives -1.
    EXPECT_EQ(damper.GetPolarity(), -1) << "the rest position at the end decides";
    EXPECT_GT(damper.values.size(), sent) << "the last reading follows the new travel";
}

TEST(AnalogController, FinishWhenAvailableEndsByItself)
{
    DamperController damper;
    damper.SetConnected(true);
    ControllerSet(damper.GetFinishCalibrationWhenAvailable(), 1);
    ControllerSet(damper.GetEnableCalibration(), 1);
    for (int raw : {100, 500, 900})
        damper.HandleRawValue(raw);
    EXPECT_TRUE(damper.IsCalibrating()) << "wide, but not back at the start";
    EXPECT_TRUE(damper.values.empty()) << "nothing passes on while calibrating";
    // 110 is close enough to the first reading, 100, to count as back at rest, so the calibration
    // ends without the enable parameter being written.
    damper.HandleRawValue(110);
    EXPECT_FALSE(damper.IsCalibrating());
    EXPECT_EQ(damper.GetMin(), 132);
    EXPECT_EQ(damper.GetMax(), 868);
    EXPECT_EQ(damper.GetPolarity(), 1);
    // One value goes out at the end: 110 lies below the new minimum of 132 and gives 0.
    EXPECT_EQ(damper.values, (std::vector<int>{0}));
}

TEST(AnalogController, UnpluggingSendsTheDefaultOnceButNotWhileCalibrating)
{
    DamperController damper;
    damper.HandleRawValue(600);
    EXPECT_TRUE(damper.values.empty()) << "unplugged readings are ignored";
    damper.SetConnected(true);
    damper.HandleRawValue(100);
    damper.HandleRawValue(904);
    EXPECT_EQ(damper.values, (std::vector<int>{0, 127}));
    damper.SetConnected(false);
    // The second unplugging changes nothing, so the default is not sent again.
    damper.SetConnected(false);
    EXPECT_EQ(damper.values, (std::vector<int>{0, 127, 0}));
    EXPECT_FALSE(damper.HasRawValue());
    damper.ResendLastValue();
    EXPECT_EQ(damper.values.size(), 3u) << "nothing to resend while unplugged";

    RotorController rotor;
    rotor.SetConnected(true);
    rotor.HandleRawValue(1000);
    ControllerSet(rotor.GetEnableCalibration(), 1);
    // Counted after calibration has begun, so the check covers the unplugging alone.
    const std::size_t sent = rotor.values.size();
    rotor.SetConnected(false);
    EXPECT_EQ(rotor.values.size(), sent);
}

TEST(AnalogController, RefusedCalibrationsKeepTheSpan)
{
    PlainController controller;
    controller.SetMinMaxValues(200, 800);
    AnalogControllerBase::Message message;
    struct Case
    {
        int min;
        int max;
    };
    // Reversed, empty and all-zero ranges are refused both from a message and from a direct call;
    // a span of zero would leave nothing to scale by.
    for (const Case& c : {Case{600, 500}, Case{500, 500}, Case{0, 0}})
    {
        message.set_min_value(c.min);
        message.set_max_value(c.max);
        controller.Recall(message);
        controller.SetMinMaxValues(c.min, c.max);
        EXPECT_EQ(controller.GetMin(), 200) << c.min << " " << c.max;
        EXPECT_EQ(controller.GetMax(), 800);
        EXPECT_EQ(controller.GetSpan(), 600);
    }
    message.set_min_value(10);
    message.set_max_value(1000);
    controller.Recall(message);
    EXPECT_EQ(controller.GetSpan(), 990);

    AnalogControllerBase::Message stored;
    controller.Store(stored);
    EXPECT_EQ(stored.min_value(), 10);
    EXPECT_EQ(stored.max_value(), 1000);
    EXPECT_FALSE(stored.has_mode());

    LeverController lever;
    // The new centre keeps its band of 10 on either side, hence 590 and 610 in the message.
    lever.SetCenter(600);
    lever.Store(stored);
    EXPECT_EQ(stored.center_min_value(), 590);
    EXPECT_EQ(stored.center_max_value(), 610);
    LeverController recalled;
    recalled.Recall(stored);
    EXPECT_EQ(recalled.GetCenterMin().GetInt(), 590);
    EXPECT_EQ(recalled.GetCenterMax().GetInt(), 610);
}
} // namespace
} // namespace Quorvane::ProductSectionElements
