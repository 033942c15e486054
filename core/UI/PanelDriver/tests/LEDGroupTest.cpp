/*
 * Checks the LED groups that show digits, types and scenes, and the loading animations, by two
 * routes: the brightness stored in the members and the text records that reach a recording driver.
 * A record reads "led", unit, state, brightness, blink rate; in the expected records state 0 is
 * dark, 1 lit and 2 blinking, and a rate of -1 means no blinking. Sent hands over the records
 * gathered since its last call, so a test drains it before the step it wants to look at. Timers
 * are expired by calling their callbacks directly, so no test waits.
 */
#include "UI/PanelDriver/LEDGroup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Object/ServerObject.h"
#include "PanelTreeClient.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "RecordingDriverFixture.h"
#include "UI/PanelDriver/LEDKeeperBase.h"
#include "UI/PanelDriver/PanelEventManager.h"

using namespace Quorvane;
using TavuProtocolMessage::LED_BLINK_RATE_2_HZ;
using TavuProtocolMessage::LED_BLINK_RATE_NONE;

namespace
{
// "|Rows|Four" (0..3, at 2), "|Rows|Five" (0..4, at 2), and a driver that
// records what the groups send.
class LEDGroups : public Testing::RecordingDriverTest
{
  protected:
    LEDGroups()
    {
        root.AddChildObject(&rows);
        rows.RegisterParameter(four, "Four", &zeroToThree, ParameterValue(2), Object::Enabled);
        rows.RegisterParameter(five, "Five", &zeroToFour, ParameterValue(2), Object::Enabled);
    }

    // Both parameters stand at 2 and differ only in range, four values against five, so a
    // different result for a row of four members can only come from the range.
    IntegerParameterDescriptor zeroToThree{"Row 0..3", 0, 3, false};
    IntegerParameterDescriptor zeroToFour{"Row 0..4", 0, 4, false};
    ServerObject root{"root"};
    ServerObject rows{"Rows"};
    IntParameter four;
    IntParameter five;
    Testing::PanelTreeClient client{root};
};

// Two digits (or fewer members) whose segments are units 100 and up, lit
// at full brightness.
class TestSegmentDisplay : public LEDGroupFor7Seg
{
  public:
    explicit TestSegmentDisplay(int members) : LEDGroupFor7Seg("7seg", 40)
    {
        for (int i = 0; i < members; ++i)
            RegisterLED(new LEDUnit(100 + i));
        // By this point the object is a complete TestSegmentDisplay, so the update runs with the
        // overrides below.
        RunUpdate(true);
    }
    // Empty, so that an update draws no content of its own over the digits a test has set.
    void UpdateLED() override {}
    // The first character goes to the digit at offset 0 and the second to the digit at offset 8. A
    // digit uses seven members, so member 7 lies between the two.
    void UpdateCharacter(char first, char second) override { UpdateCharacterTwoDigit(first, second); }
    void UpdateHexValue(int high, int low) override { UpdateHexValueTwoDigit(high, low); }

    // The lit segments of the digit at the offset, as letters.
    std::string Lit(int offset) const
    {
        std::string lit;
        // Member offset + s stands for the letter 'a' + s, and offset + 6 must be a valid member.
        // Only full brightness counts, so a dimmed segment would read as unlit.
        for (int s = 0; s < 7; ++s)
            if (GetMember(offset + s)->GetCurrentBrightness() == 127)
                lit += static_cast<char>('a' + s);
        return lit;
    }
};

// A row of units 60 to 63 whose off brightness and all-members mode are chosen by the test. The
// timer callback is made public so that a test can expire the timer by hand.
class TestSceneRow : public LEDGroupForScene
{
  public:
    TestSceneRow(bool allMembers, int off) : LEDGroupForScene("scenes", 50), mOff(off)
    {
        mAllMembers = allMembers;
        for (int i = 0; i < 4; ++i)
            RegisterLED(new LEDUnit(60 + i));
    }
    int GetNewOffBrightness() override { return mOff; }
    using LEDGroupForScene::TimerCallback;

  private:
    int mOff;
};

// Eight frames that light unit 71 a little more each; its interval is long
// enough that only the test advances it.
class TestSweepAnimation : public LEDLoadingAnimationBase
{
  public:
    explicit TestSweepAnimation(LEDKeeperBase* keeper) : LEDLoadingAnimationBase(keeper, 70)
    {
        mFrameCount = 8;
        mInterval = 3600 * 1000;
    }
    using LEDLoadingAnimationBase::TimerCallback;

    int starts = 0;
    int stops = 0;

  protected:
    void SubStartAnimation() override { ++starts; }
    void SubStopAnimation() override { ++stops; }
    // The frame number goes up after this call: the fourth expiry draws frame 3 as 10 * 4 = 40 and
    // leaves the current frame at 4.
    void AdvanceAnimation() override { SetLEDBrightness(71, 10 * (GetCurrentFrame() + 1)); }
};
} // namespace

TEST_F(LEDGroups, SevenSegmentCharactersLightTheirSegments)
{
    struct Glyph
    {
        char character;
        const char* lit;
    };
    // Case matters: 'b' has a pattern while 'B' has none, and a character without a pattern gives
    // a blank digit. The display is kept for the whole table, so a glyph must also darken what the
    // previous one lit; going from '0' to '1' turns off a, d, e and f.
    const Glyph glyphs[] = {
        {'0', "abcdef"}, {'1', "bc"},    {'2', "abdeg"},   {'3', "abcdg"},  {'4', "bcfg"},   {'5', "acdfg"},
        {'6', "acdefg"}, {'7', "abcf"},  {'8', "abcdefg"}, {'9', "abcdfg"}, {'A', "abcefg"}, {'C', "adef"},
        {'E', "adefg"},  {'F', "aefg"},  {'G', "acdef"},   {'J', "bcde"},   {'K', "acefg"},  {'L', "def"},
        {'M', "abcef"},  {'P', "abefg"}, {'Q', "abdefg"},  {'S', "cdfg"},   {'V', "bcdef"},  {'W', "bcdefg"},
        {'X', "bcefg"},  {'Z', "abde"},  {'b', "cdefg"},   {'c', "deg"},    {'d', "bcdeg"},  {'h', "cefg"},
        {'i', "c"},      {'j', "bcd"},   {'n', "ceg"},     {'o', "cdeg"},   {'q', "abcfg"},  {'r', "eg"},
        {'t', "defg"},   {'u', "cde"},   {'w', "bdf"},     {'y', "bcdfg"},  {'a', ""},       {'-', "g"},
        {' ', ""},       {'B', ""},      {'s', ""},        {'\0', ""},
    };
    TestSegmentDisplay display(16);
    for (const Glyph& glyph : glyphs)
    {
        display.UpdateOneCharacter('8', 8);
        display.UpdateOneCharacter(glyph.character, 0);
        EXPECT_EQ(display.Lit(0), glyph.lit) << "character '" << glyph.character << "'";
        EXPECT_EQ(display.Lit(8), "abcdefg") << "the other digit stays";
    }
}

TEST_F(LEDGroups, SevenSegmentNumbersAndHexValues)
{
    TestSegmentDisplay display(16);
    // The sign is dropped and the last two decimal digits are shown, 4 at offset 0 and 7 at offset
    // 8.
    display.UpdateTwoDigit(-47);
    EXPECT_EQ(display.Lit(0), "bcfg");
    EXPECT_EQ(display.Lit(8), "abcf");
    display.UpdateOneDigit(123);
    EXPECT_EQ(display.Lit(0), "abcdg");
    // The smallest 32-bit int is written as a subtraction because 2147483648 does not fit an int.
    // It has no positive counterpart in that type, so plainly negating it would overflow; the
    // digits must still come out as 4 and 8.
    display.UpdateTwoDigit(-2147483647 - 1);
    EXPECT_EQ(display.Lit(0), "bcfg") << "the 4 of ...648";
    EXPECT_EQ(display.Lit(8), "abcdefg");

    // Both digits are set to 1 first, so the next call shows that 11 draws 'b' while 16 leaves the
    // old 1 standing instead of blanking it.
    display.UpdateHexValueTwoDigit(1, 1);
    display.UpdateHexValueTwoDigit(11, 16);
    EXPECT_EQ(display.Lit(0), "cdefg");
    EXPECT_EQ(display.Lit(8), "bc") << "16 is no hex digit";
    display.SetHexValue(15, 14);
    EXPECT_EQ(display.Lit(0), "aefg");
    EXPECT_EQ(display.Lit(8), "adefg");
    display.SetCharacter('P', 'L');
    EXPECT_EQ(display.Lit(0), "abefg");
    EXPECT_EQ(display.Lit(8), "def");
}

TEST_F(LEDGroups, SevenSegmentSendsOnlyChangedSegmentsAndStaysInsideItsMembers)
{
    TestSegmentDisplay display(14);
    display.UpdateCharacterOneDigit('8');
    // Drops the records of drawing the '8', so the next check sees only the change to '0'.
    Sent();
    display.UpdateCharacterOneDigit('0');
    EXPECT_EQ(Sent(), (std::vector<std::string>{"led 106 0 0 -1"})) << "only g goes dark";
    // With 14 members the last index is 13, but a digit at offset 8 would need 8 to 14. The whole
    // digit is refused, not just its last segment, which Lit(7) confirms by reading members 7 to
    // 13.
    display.UpdateOneCharacter('8', 8);
    display.UpdateOneCharacter('8', -1);
    display.UpdateOneCharacter('8', 1 << 30);
    EXPECT_EQ(Sent(), std::vector<std::string>{}) << "8 + 6 is not below 14";
    EXPECT_EQ(display.Lit(7), "");
}

TEST_F(LEDGroups, TypeRowLightsTheMemberOfTheValueOnlyWhenItFitsTheRange)
{
    LEDGroupForType fits("type", 20);
    LEDGroupForType wider("wider", 21);
    for (int i = 0; i < 4; ++i)
    {
        fits.RegisterLED(new LEDUnit(120 + i));
        wider.RegisterLED(new LEDUnit(130 + i));
    }
    fits.AddMainParameter("Normal", "|Rows|Four");
    wider.AddMainParameter("Normal", "|Rows|Five");
    fits.SetCurrentState("Normal", false);
    wider.SetCurrentState("Normal", false);
    // The value 2 would have a member in both rows, yet the second stays dark because its range
    // has five values for four members. Unchanged dark members are not sent either, so one record
    // is all there is.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"led 122 1 127 -1"}));
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(fits.GetMember(i)->GetCurrentBrightness(), i == 2 ? 127 : 0);
        EXPECT_EQ(wider.GetMember(i)->GetCurrentBrightness(), 0);
    }
    four.SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
    // Records follow member order, so the newly lit 120 comes before 122 going dark.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"led 120 1 127 -1", "led 122 0 0 -1"}));
    // A count of 3 does not match the four values of the range, and a null parameter has no value
    // to look up; both give -1, meaning no member.
    EXPECT_EQ(fits.GetCurrentIndex(3, fits.GetMainParameter()), -1);
    EXPECT_EQ(fits.GetCurrentIndex(4, nullptr), -1);
}

TEST_F(LEDGroups, SceneRowSelectsOneMemberAndSendsEveryMember)
{
    four.SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    TestSceneRow row(false, 10);
    row.AddMainParameter("Normal", "|Rows|Four");
    row.SetCurrentState("Normal", false);
    // Unselected members are sent as lit at the off brightness of 10, not as dark. Unlike the type
    // row, all four are sent on each update, whether or not they changed.
    const std::vector<std::string> selectedOne{"led 60 1 10 -1", "led 61 1 127 -1", "led 62 1 10 -1",
                                               "led 63 1 10 -1"};
    EXPECT_EQ(Sent(), selectedOne);
    EXPECT_EQ(row.GetOffBrightness(), 10);
    row.ResendLedCommand();
    EXPECT_EQ(Sent(), selectedOne) << "sent even when unchanged";
    EXPECT_FALSE(row.IsResendTimerRunning());

    // Index 4 is one past the end and -1 is before the start. Each call sends four records, and
    // unit 61 falls back from 127 to 10.
    row.UpdateSceneLED(4);
    row.UpdateSceneLED(-1);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"led 60 1 10 -1", "led 61 1 10 -1", "led 62 1 10 -1",
                                                "led 63 1 10 -1", "led 60 1 10 -1", "led 61 1 10 -1",
                                                "led 62 1 10 -1", "led 63 1 10 -1"}))
        << "an index outside the members selects none";
}

TEST_F(LEDGroups, BlinkingAllMembersSceneRowIsSentAgainOnEachTimerExpiry)
{
    TestSceneRow row(true, 10);
    row.AddMainParameter("Normal", "|Rows|Four");
    row.SetCurrentState("Normal", false);
    EXPECT_EQ(Sent().size(), 4u);
    EXPECT_FALSE(row.IsResendTimerRunning()) << "no blinking, no resend";

    row.SetBlinkRate(LED_BLINK_RATE_2_HZ, false);
    const std::vector<std::string> blinking{"led 60 2 127 2", "led 61 2 127 2", "led 62 2 127 2",
                                            "led 63 2 127 2"};
    EXPECT_TRUE(row.IsResendTimerRunning());
    // Each expiry sends the row again and leaves the timer running; it is the update without a
    // blink rate that ends it.
    row.TimerCallback();
    row.TimerCallback();
    EXPECT_TRUE(row.IsResendTimerRunning());
    row.SetBlinkRate(LED_BLINK_RATE_NONE, false);
    EXPECT_FALSE(row.IsResendTimerRunning()) << "the next update stops it";
    std::vector<std::string> expected;
    // Three blinking rounds are expected, one from setting the rate and one for each of the two
    // expiries, followed by four steady records: 16 in all. The off brightness of 10 does not
    // appear, since in this mode all members count as selected.
    for (int i = 0; i < 3; ++i)
        expected.insert(expected.end(), blinking.begin(), blinking.end());
    for (int i = 0; i < 4; ++i)
        expected.push_back("led " + std::to_string(60 + i) + " 1 127 -1");
    EXPECT_EQ(Sent(), expected);
}

TEST_F(LEDGroups, LoadingAnimationStartsOnceAndAdvancesAFramePerExpiry)
{
    LEDKeeperBase keeper;
    keeper.AddLED(71, new LEDUnit(71));
    auto* animation = new TestSweepAnimation(&keeper);
    EXPECT_EQ(keeper.AddLoadingAnimation(70, animation), animation);
    EXPECT_EQ(keeper.GetLoadingAnimattion(70), animation);
    auto* second = new TestSweepAnimation(&keeper);
    keeper.AddLoadingAnimation(70, second);
    EXPECT_EQ(keeper.GetLoadingAnimattion(70), animation) << "the first stays";

    EXPECT_TRUE(keeper.StartLoadingAnimation(70));
    // Starting a running animation still reports success but does not run the start hook again, so
    // starts stays at 1. An unknown id reports failure.
    EXPECT_TRUE(keeper.StartLoadingAnimation(70));
    EXPECT_FALSE(keeper.StartLoadingAnimation(99));
    EXPECT_EQ(animation->starts, 1);
    EXPECT_TRUE(animation->IsRunning());
    EXPECT_EQ(animation->GetInterval(), 3600 * 1000);
    for (int i = 0; i < 4; ++i)
        animation->TimerCallback();
    EXPECT_EQ(animation->GetCurrentFrame(), 4);
    EXPECT_EQ(keeper.GetLED(71)->GetCurrentBrightness(), 40);
    // Four more expiries make eight, the frame count, so the frame returns to 0 instead of
    // reaching 8.
    for (int i = 0; i < 4; ++i)
        animation->TimerCallback();
    EXPECT_EQ(animation->GetCurrentFrame(), 0) << "wraps at the frame count";

    EXPECT_TRUE(keeper.StopLoadingAnimation(70));
    EXPECT_FALSE(animation->IsRunning());
    EXPECT_EQ(animation->stops, 1);
    EXPECT_TRUE(keeper.StartLoadingAnimation(70));
    EXPECT_EQ(animation->GetCurrentFrame(), 0);
    EXPECT_EQ(animation->starts, 2);

    // Without a keeper there is no LED to look up, so setting a brightness must report false and
    // not use the null pointer.
    TestSweepAnimation orphan(nullptr);
    EXPECT_FALSE(orphan.SetLEDBrightness(71, 5));
}
