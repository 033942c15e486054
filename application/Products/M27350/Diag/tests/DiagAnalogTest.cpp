// The knob, pedal, bend-lever and touch-bar tests over a recorded panel.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DiagControlTestSupport.h"
#include "UI/PanelDriver/Event/SensorCalibrationEvent.pb.h"

using namespace Quorvane;
using namespace Quorvane::M27350::Diag;
using namespace Quorvane::M27350::Diag::Testing;
using H = PanelEventHandler;

namespace
{
// One row of the knob table: the set-up to start, the analog channel it listens to, the LED it
// must light and whether the travel has a middle stage. That flag picks both the expected handler
// and the sequence of moves in the loop.
struct AnalogKnobCase
{
    TestSetup setup;
    int id;
    int lamp;
    bool centre;
};

// The value as the knob tests show it: on digits 0 and 1 and on 4 and 5,
// the test number between.
testing::AssertionResult AnalogShows(const std::string& digits, const std::string& value)
{
    // The length check keeps the front and back matches from sharing characters: for "FF." the
    // text needs at least six. What stands between them is not compared.
    if (digits.size() >= 2 * value.size() && digits.compare(0, value.size(), value) == 0 &&
        digits.compare(digits.size() - value.size(), value.size(), value) == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the digits show \"" << digits << "\"";
}

} // namespace

TEST(DiagAnalog, EachKnobPassesOnlyOverItsWholeTravel)
{
    const std::vector<AnalogKnobCase> knobs = {
        {H::SetupValveDriveKnobTest, 3, 14, false},  {H::SetupTouchKnobTest, 4, 233, true},
        {H::SetupOrganLevelKnobTest, 5, 59, false},  {H::SetupEpLevelKnobTest, 6, 74, false},
        {H::SetupApLevelKnobTest, 7, 89, false},     {H::SetupKeyLayerLevelKnobTest, 8, 104, false},
        {H::SetupEffectLevelKnobTest, 9, 32, false}, {H::SetupDelayLevelKnobTest, 10, 31, false},
        {H::SetupReverbLevelKnobTest, 11, 33, false}};
    AnalogWorld a;
    for (const AnalogKnobCase& knob : knobs)
    {
        SCOPED_TRACE(knob.id);
        ASSERT_TRUE(DiagControlsStartTest(knob.setup));
        const std::vector<int> position = DiagWorld::PositionNow();
        std::vector<std::string> calls = a.world.TakeCalls();
        // A recorded LED command reads id, state, brightness, rate, so the first row needs "led 14
        // 2 127 3" among the calls its set-up made.
        EXPECT_NE(std::find(calls.begin(), calls.end(), "led " + std::to_string(knob.lamp) + " 2 127 3"),
                  calls.end());
        EXPECT_EQ(H::AdFuncTable[knob.id], knob.centre ? H::AdTest : H::AdTest_woCenter);

        // Raw 1019 is 254 on the 8-bit scale: never the top.
        a.Move(knob.id, 1019);
        // After 1019 and 0 only the bottom has been reached. The digits follow the value, but the
        // position must stand until the top has been seen too.
        a.Move(knob.id, 0);
        EXPECT_EQ(DiagWorld::PositionNow(), position);
        EXPECT_TRUE(AnalogShows(a.world.Digits(), "00"));
        if (knob.centre)
        {
            // The middle first does not count.
            a.Move(knob.id, 500);
            // The 500 before this move is 125 on the 8-bit scale, but it came before the top, so
            // it is not remembered. After 255 and 0 the knob must return to the middle: 491 gives
            // 122 and is refused, 527 gives 131 and passes.
            a.Move(knob.id, 1020);
            a.Move(knob.id, 3);
            EXPECT_EQ(DiagWorld::PositionNow(), position);
            a.Move(knob.id, 491);
            EXPECT_EQ(DiagWorld::PositionNow(), position) << "122 is outside the middle";
            a.Move(knob.id, 527);
        }
        else
        {
            // 1020 / 4 is exactly 255, the lowest raw value that counts as the top. The move to 3
            // rounds down to 0, the value that stays on the digits once the test has passed.
            a.Move(knob.id, 1020);
            EXPECT_TRUE(AnalogShows(a.world.Digits(), "FF."));
            a.Move(knob.id, 3);
        }
        EXPECT_NE(DiagWorld::PositionNow(), position);
        // The control just tested is inert in the next test, and the passing
        // value stays drawn over its set-up.
        EXPECT_EQ(H::AdFuncTable[knob.id], H::VolumeNop);
        // The next knob test has cleared the flags that the points show.
        std::string shown = a.world.Digits();
        // Without the points only the passing value is compared: 527 / 4 is 131, hexadecimal 83,
        // and 3 / 4 is 00.
        shown.erase(std::remove(shown.begin(), shown.end(), '.'), shown.end());
        EXPECT_TRUE(AnalogShows(shown, knob.centre ? "83" : "00"));
    }
}

TEST(DiagAnalog, MeterFillsColumnsThenAPartColumn)
{
    AnalogWorld a;
    a.world.TakeCalls();
    H::Serialised([] { H::DispAdMeter(512); });
    const std::vector<std::string> calls = a.world.TakeCalls();
    // Nine columns of eight lamps, 161 to 232, make 72 commands. Dark lamps are commanded as well,
    // so a longer bar drawn earlier cannot stay lit.
    ASSERT_EQ(calls.size(), 72u);
    const auto levels = DiagControlsLedLevels(calls);
    for (int column = 0; column < 9; ++column)
        for (int lamp = 161 + 8 * column; lamp < 169 + 8 * column; ++lamp)
        {
            // 512 of 1023 is about 4.5 columns out of nine: columns 0 to 3 are at 127, column 4 is
            // at 63 and the rest are off.
            const int state = levels.at(lamp).first;
            EXPECT_EQ(state != TavuProtocolMessage::LED_STATE_OFF, column <= 4) << lamp;
            if (column <= 4)
                EXPECT_EQ(levels.at(lamp).second, column < 4 ? 127 : 63) << lamp;
        }
    // The full meter stops after its ninth column.
    H::Serialised([] { H::DispAdMeter(1023); });
    // A tenth column would start at lamp 233, which the touch knob's set-up lights, so even full
    // scale must stop at 72 commands.
    EXPECT_EQ(a.world.TakeCalls().size(), 72u);
}

TEST(DiagAnalog, TheLeverCalibratesOnTheTapOnlyFromTheCentre)
{
    AnalogWorld a;
    ASSERT_TRUE(DiagControlsStartTest(H::SetupBendLeverTest));
    const std::vector<int> position = DiagWorld::PositionNow();
    for (int id = 13; id <= 21; ++id)
        EXPECT_EQ(H::AdFuncTable[id], H::VolumeNop) << id;
    // Both ends, then resting outside the centre window.
    for (int value : {700, 300, 660})
        a.Move(12, value);
    EXPECT_EQ(DiagWorld::Control().adCenterDone, 0);
    // Both ends are known here, but 660 is not a centre position, so the tap must neither advance
    // the test nor write a setting.
    a.world.Release(42);
    EXPECT_EQ(DiagWorld::PositionNow(), position);
    EXPECT_TRUE(a.tree.TakeWrites().empty());

    a.Move(12, 500);
    a.world.Release(42);
    // The ends are stored 10 inside the extremes seen, 700 - 10 and 300 + 10, and the centre
    // window is the resting value 500 plus and minus 10.
    EXPECT_EQ(a.tree.TakeWrites(),
              (std::vector<std::string>{"Max 690", "Min 310", "Center Max 510", "Center Min 490"}));
    EXPECT_NE(DiagWorld::PositionNow(), position);
    EXPECT_EQ(H::AdFuncTable[12], H::VolumeNop);
}

TEST(DiagAnalog, TouchBarsFollowTheDevicesReport)
{
    AnalogWorld a;
    using Event = TavuProtocolMessage::SensorCalibrationEvent;
    // Either finished report moves on to the next test, while a parameter report is accepted
    // without moving. The position is read again for each type because the test is restarted every
    // time.
    for (auto [type, advances] : std::vector<std::pair<Event::Type, bool>>{
             {Event::TYPE_FINISHED1LINE, true}, {Event::TYPE_FINISHED, true}, {Event::TYPE_PARAMETER, false}})
    {
        SCOPED_TRACE(type);
        ASSERT_TRUE(DiagControlsStartTest(H::SetupSensorTest0));
        EXPECT_EQ(DiagWorld::Control().adDoneId, 13);
        for (int id = 13; id <= 21; ++id)
            EXPECT_EQ(H::AdFuncTable[id], H::VolumeNop) << id;
        const std::vector<int> position = DiagWorld::PositionNow();
        a.world.Digits();
        Event event;
        event.set_type(type);
        EXPECT_TRUE(a.world.set->HandleSensorCalibrationEvent(event));
        EXPECT_EQ(DiagWorld::PositionNow() != position, advances);
        EXPECT_EQ(a.world.Digits().substr(0, 4) == "ILAD", false);
    }
}

TEST(DiagAnalog, AnotherControlRaisesTheWrongControlError)
{
    AnalogWorld a;
    ASSERT_TRUE(DiagControlsStartTest(H::SetupValuveDriveSwTest));
    // Channel 11 plays no part in a switch test, so its number follows "ILAD" on the digits, and
    // switch 40 becomes the control that clears the error.
    a.Move(11, 600);
    EXPECT_EQ(a.world.Digits(), "ILAD11");
    EXPECT_EQ(H::SwFuncTable[40], H::ClearError);
}
