// The test display helpers, read back from the recorded LED commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DiagTestSupport.h"

using namespace Quorvane;
using namespace Quorvane::M27350::Diag;
using namespace Quorvane::M27350::Diag::Testing;
using H = PanelEventHandler;

namespace
{
// Rows run in order on one panel, so each row's digits include whatever earlier rows left in the
// positions it does not write.
struct DiagStringCase
{
    const char* text;
    int start;
    std::string digits;
    // Every digit written costs eight LED commands, one per LED: six characters give 48. A blank
    // is written too, so this counts positions reached, not lamps lit.
    std::size_t commands;
};

// Whether a command reached digit 4 or 5 (LEDs 145 to 160).
bool DiagWritesDigits45(const std::vector<std::string>& calls)
{
    for (const std::string& call : calls)
    {
        int id = -1;
        // A recorded call that is not an LED command fails the scan and is skipped. Sixteen ids
        // make two digits of eight LEDs.
        if (std::sscanf(call.c_str(), "led %d", &id) == 1 && id >= 145 && id <= 160)
            return true;
    }
    return false;
}
} // namespace

TEST(DiagDisplay, StringsFillTheDigitsFromTheirStart)
{
    DiagWorld world("factory-test");
    world.Start();
    // TURNIP from digit 2 has room for four letters, so IP is cut off and the O0 of the row before
    // stays: O0TURN, 32 commands. Starts of 6 and -1 lie off the display and write nothing. In
    // "a-b Z" the lower-case letters, the dash and the space all come out blank, yet still
    // overwrite digits 1 to 4.
    const std::vector<DiagStringCase> cases = {
        {"ABCDEF", 0, "ABCDEF", 48}, {"O0S5I1", 0, "O0S5I1", 48}, {"TURNIP", 2, "O0TURN", 32},
        {"", 0, "O0TURN", 0},        {"HELP", 6, "O0TURN", 0},    {"a-b Z", 1, "O    Z", 40},
        {"X", -1, "O    Z", 0},      {"7", 5, "O    7", 8},
    };
    // Drops the start-up commands, so the first row counts only its own.
    world.TakeCalls();
    for (const DiagStringCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        H::Serialised([&] { H::DispString(c.text, c.start); });
        EXPECT_EQ(world.TakeCalls().size(), c.commands);
        EXPECT_EQ(world.panel.Digits(), c.digits);
    }
    // The digit and the letter differ.
    EXPECT_NE(H::kHexGlyphs[0][0], H::kLetterGlyphs['O' - 'A'][0]);
}

TEST(DiagDisplay, NumbersNotesAndTheTestNumber)
{
    DiagWorld world("factory-test");
    world.Start();
    H::Serialised(
        [&]
        {
            // Position is zero-based and the display one-based: indexes 3 and 11 show as "04." and
            // "12.".
            DiagWorld::Position(1, 3, 11);
            H::DispString("ABCDEF", 0);
            world.TakeCalls();
            H::DispPanelTestNo();
        });
    const std::vector<std::string> calls = world.TakeCalls();
    // Four digits of eight LEDs. The EF of the earlier string must survive in the last two digits.
    EXPECT_EQ(calls.size(), 32u);
    EXPECT_FALSE(DiagWritesDigits45(calls));
    EXPECT_EQ(world.panel.Digits(), "04.12.EF");

    H::Serialised(
        [&]
        {
            // The tens of 159 are 15, shown as the hex digit F, then 9. The two flags set the
            // point of each digit, giving "F.9" in digits 0 and 1. The key call fills digits 4 and
            // 5 with "07.", and "12." in the middle stays.
            H::DispOrg7seg10(159, 1, 0);
            H::DispKey7seg10(7, 0, 1);
        });
    EXPECT_EQ(world.Digits(), "F.912.07.");
    H::Serialised(
        [&]
        {
            // Notes count from 0 at C, and a sharp is its letter with the point lit: 1 gives "C.",
            // 11 gives "B" and 6 gives "F.". The hex byte fills digits 2 and 3 as "A5.", and digit
            // 5 keeps its "7.".
            H::DispNote1Seg(H::kDigitBase[0], 1);
            H::DispNote1Seg(H::kDigitBase[1], 11);
            H::DispNote1Seg(H::kDigitBase[4], 6);
            H::DispHex8(0xA5, 2, 0, 1);
        });
    EXPECT_EQ(world.Digits(), "C.BA5.F.7.");
}

TEST(DiagDisplay, FillAndChaseCompleteAfterTheirLastStep)
{
    DiagWorld world("factory-test");
    world.Start();
    DiagCtrl& control = world.Control();
    H::Serialised(
        [&]
        {
            control.testStep = 0;
            control.cycleDone = 0;
            // The range 53 to 67 needs fifteen steps, so fourteen leave just the last lamp dark
            // and the cycle not yet done.
            for (int tick = 1; tick <= 14; ++tick)
                H::LedCycleIndicate(53, 15);
        });
    world.TakeCalls();
    for (int id = 53; id <= 66; ++id)
        EXPECT_TRUE(world.panel.IsLit(id)) << id;
    EXPECT_FALSE(world.panel.IsLit(67));
    EXPECT_EQ(control.cycleDone, 0);
    // The fifteenth step clears the whole range, sets cycleDone and returns testStep to 0, so the
    // next call starts again at lamp 53.
    H::Serialised([] { H::LedCycleIndicate(53, 15); });
    world.TakeCalls();
    for (int id = 53; id <= 67; ++id)
        EXPECT_FALSE(world.panel.IsLit(id)) << id;
    EXPECT_EQ(control.cycleDone, 1);
    EXPECT_EQ(control.testStep, 0);
    H::Serialised([] { H::LedCycleIndicate(53, 15); });
    world.TakeCalls();
    EXPECT_TRUE(world.panel.IsLit(53));

    // LEDs 113 and 121 appear twice, so the chase takes 18 steps over 16 LEDs and rests two steps
    // on each of those.
    static const int kOrganDigits[18] = {113, 113, 114, 115, 116, 117, 118, 119, 120,
                                         121, 121, 122, 123, 124, 125, 126, 127, 128};
    std::vector<int> lit;
    H::Serialised(
        [&]
        {
            control.testStep = 0;
            control.cycleDone = 0;
        });
    for (int tick = 1; tick <= 18; ++tick)
    {
        H::Serialised([] { H::LedCycleTableIndicate(kOrganDigits, 18); });
        world.TakeCalls();
        int count = 0;
        for (int id = 113; id <= 128; ++id)
            if (world.panel.IsLit(id))
            {
                ++count;
                lit.push_back(id);
            }
        EXPECT_EQ(count, 1) << tick;
        // Unlike the fill, the chase still shows its last LED on the step that sets cycleDone.
        EXPECT_EQ(control.cycleDone, tick == 18 ? 1 : 0) << tick;
    }
    EXPECT_EQ(lit, std::vector<int>(std::begin(kOrganDigits), std::end(kOrganDigits)));
}

TEST(DiagDisplay, AllLedsSwitchInAscendingOrder)
{
    DiagWorld world("factory-test");
    world.Start();
    world.TakeCalls();
    H::Serialised([] { H::PanelEvent_AllLedOnOff(1); });
    const std::vector<std::string> calls = world.TakeCalls();
    // Asserted rather than expected, because the loop below indexes the calls by LED number.
    ASSERT_EQ(calls.size(), 236u);
    for (int id = 0; id < 236; ++id)
        EXPECT_EQ(calls[id], "led " + std::to_string(id) + " 1 127 -1");
}
