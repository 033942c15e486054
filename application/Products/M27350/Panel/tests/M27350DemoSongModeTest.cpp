// The demo song mode on a local tree and the real panel device driver:
// song and category selection, stopping, and what its LEDs show.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "M27350LedTestSupport.h"
#include "M27350PanelTestSupport.h"
#include "PanelDriverTestSupport.h"
#include "UI/PanelDriver/Event/SwitchEvent.pb.h"
#include "UI/PanelDriver/LEDGroup.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "UI/PanelDriver/SwitchStateManager.h"
#include "application/Products/M27350/Panel/DemoSongMode.h"

using namespace Quorvane;
using namespace Quorvane::M27350;
using namespace Quorvane::M27350::LedTesting;

namespace
{
// The player's parameters beside the product paths the LEDs show.
class M27350DemoSongMode : public ::testing::Test
{
  protected:
    // The song number is left out on purpose: each test adds it as an integer, as text or not at
    // all, and does so before Build.
    void SetUp() override
    {
        tree.AddPlayingModePaths();
        tree.Add("|M27350|Panel Mode", 0, 22, 20);
        tree.Add(DemoSongPaths::kPlaying, 0, 1, 0);
        tree.Add(DemoSongPaths::kRestartTrigger, 0, 1, 0);
    }
    void TearDown() override
    {
        // The switch states sit in a singleton that outlives the test. A press left without its
        // release, as with switch 29 below, would still count as held in the next test, so all
        // three are released here.
        Unbuild();
        for (int id : {29, 31, 32})
            PanelEventManager::GetInstance()->GetSwitchStateManager().SetSwitchState(
                Testing::SwitchEventOf(id, false));
    }
    void AddNumber(int value = 1) { tree.Add(DemoSongPaths::kNumber, 1, 16, value); }
    void Build() { InstallMode(mode); }
    void Unbuild() { UninstallMode(mode); }
    bool Switch(int id, bool press) { return mode->HandleSwitch(Testing::SwitchEventOf(id, press)); }
    void Press(int id)
    {
        // Press and release must both be reported as handled, even where the switch has no effect.
        EXPECT_TRUE(Switch(id, true));
        EXPECT_TRUE(Switch(id, false));
    }
    int Value(const std::string& path) { return tree.Get(path).GetInt(); }
    // The last record of each LED since the last call.
    std::map<int, PanelRecord> LastRecords()
    {
        // Later records overwrite earlier ones for the same LED. Take empties the store, so an LED
        // that was not sent again is missing here, and reading it with [] yields a default record
        // that fails the comparison.
        std::map<int, PanelRecord> last;
        for (const PanelRecord& r : panel.Take())
            if (r.code >= 1 && r.code <= 3)
                last[r.p7] = r;
        return last;
    }
    // The panel's LEDs 113 to 160 as the records leave them.
    std::map<int, int> Displays() { return DisplayLeds(panel); }

    LedTestTree tree;
    PanelRecordRig panel;
    std::unique_ptr<DemoSongPanelEventHandler> mode;
};

// The segments of a character at first, at the brightness given.
void ExpectCharacter(const std::map<int, int>& leds, int first, char c, int brightness)
{
    const unsigned segments = LEDGroupFor7Seg::SegmentsOf(c);
    // Bit s of the pattern belongs to LED first + s. The eighth LED has no segment and must be
    // off.
    for (int s = 0; s < 8; ++s)
        EXPECT_EQ(leds.at(first + s), s < 7 && ((segments >> s) & 1u) ? brightness : 0)
            << "LED " << first + s << " of '" << c << "'";
}
} // namespace

TEST_F(M27350DemoSongMode, EntryStartsThePlayerAndShowsTheFirstSong)
{
    AddNumber();
    Build();
    EXPECT_EQ(mode->GetName(), "M27350 Demo Song");
    // SetUp left this at 0, so the 1 comes from building the mode.
    EXPECT_EQ(Value(DemoSongPaths::kPlaying), 1);
    std::map<int, PanelRecord> last = LastRecords();
    // Song 1 is category 0, position 0, shown by LED 4 in the category row and LED 6 in the
    // position row. The chosen LED blinks while the rest of both rows stays lit at 7.
    for (int id : {4, 6})
        EXPECT_EQ(last[id], LedBlink(id, 2, 127)) << id;
    EXPECT_EQ(last[4].p6, 0x5F);
    for (int id : {3, 2, 5, 7, 8, 9})
        EXPECT_EQ(last[id], LedOn(id, 7)) << id;
    EXPECT_EQ(last[18], LedOn(18, 127));

    // Every change of the number redraws both rows.
    tree.Set(DemoSongPaths::kNumber, 14);
    last = LastRecords();
    // Song 14 is (14 - 1) / 4 = 3 with remainder 1: category 3 at LED 5 and position 1 at LED 7.
    EXPECT_EQ(last[5], LedBlink(5, 2, 127));
    EXPECT_EQ(last[4], LedOn(4, 7));
    EXPECT_EQ(last[7], LedBlink(7, 2, 127));
    EXPECT_EQ(last[6], LedOn(6, 7));
}

TEST_F(M27350DemoSongMode, SwitchesSelectARestartOrMoveOn)
{
    struct Row
    {
        int from;
        int switchId;
        // 0: the restart trigger is written, not the number.
        int to;
    };
    // A song is 4 * category + position + 1. Switches 7 to 10 choose the category and keep the
    // position; 33 to 36 choose the position and keep the category. From song 6 (category 1,
    // position 1), switch 9 gives category 2 and song 10, and switch 33 gives position 0 and song
    // 5. Switches 8 and 34 choose what is already playing, so they restart it.
    const Row rows[] = {
        {6, 9, 10},   {6, 33, 5}, {6, 8, 0},  {6, 34, 0},  {1, 10, 13}, {16, 7, 4},
        {13, 36, 16}, {11, 8, 7}, {3, 35, 0}, {12, 33, 9}, {4, 9, 12},
    };
    AddNumber();
    Build();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.from) + " " + std::to_string(row.switchId));
        tree.Set(DemoSongPaths::kNumber, row.from);
        // A restart leaves the trigger at 1, so it is cleared for each row.
        tree.Set(DemoSongPaths::kRestartTrigger, 0);
        EXPECT_TRUE(Switch(row.switchId, false)) << "a release does nothing";
        EXPECT_EQ(Value(DemoSongPaths::kNumber), row.from);
        Press(row.switchId);
        // Both values are checked each time: a move must not fire the restart, and a restart must
        // not change the number.
        EXPECT_EQ(Value(DemoSongPaths::kNumber), row.to == 0 ? row.from : row.to);
        EXPECT_EQ(Value(DemoSongPaths::kRestartTrigger), row.to == 0 ? 1 : 0);
    }
    EXPECT_EQ(Value("|M27350|Panel Mode"), 20) << "the panel never leaves by itself";
}

TEST_F(M27350DemoSongMode, ShiftOrBothBankSwitchesStopTheDemo)
{
    AddNumber();
    Build();
    ASSERT_EQ(Value(DemoSongPaths::kPlaying), 1);
    // Each switch is pressed and released before the other, so the pair is never held together
    // here.
    for (int id : {31, 32})
    {
        Press(id);
        EXPECT_EQ(Value(DemoSongPaths::kPlaying), 1) << "alone: " << id;
    }
    EXPECT_TRUE(Switch(32, true));
    EXPECT_EQ(Value(DemoSongPaths::kPlaying), 1);
    EXPECT_TRUE(Switch(31, true));
    EXPECT_EQ(Value(DemoSongPaths::kPlaying), 0) << "the press that completes the pair";
    // Playing is set again so that a stop caused by either release would be seen.
    tree.Set(DemoSongPaths::kPlaying, 1);
    EXPECT_TRUE(Switch(32, false));
    EXPECT_TRUE(Switch(31, false));
    EXPECT_EQ(Value(DemoSongPaths::kPlaying), 1) << "releases do nothing";

    EXPECT_TRUE(Switch(29, false));
    EXPECT_EQ(Value(DemoSongPaths::kPlaying), 1);
    EXPECT_TRUE(Switch(29, true));
    EXPECT_EQ(Value(DemoSongPaths::kPlaying), 0);
    EXPECT_EQ(Value("|M27350|Panel Mode"), 20) << "the player ends the mode, not the panel";
}

TEST_F(M27350DemoSongMode, ASectionSwitchedOffIsDarkNotDimAndVariationsCountFromOne)
{
    AddNumber();
    tree.Set("|M27350|Organ|Preset Variation", 0);
    tree.Set("|M27350|Electric Piano|Preset Variation", 0);
    // Stored variation 11 is shown as 12, one digit at LEDs 145 to 152 and the other at 153 to
    // 160.
    tree.Set("|M27350|Key/Layer|Preset Variation", 11);
    tree.Set("|M27350|Organ|Type", 1);
    Build();
    std::map<int, int> leds = Displays();
    ExpectCharacter(leds, 113, '0', 127);
    ExpectCharacter(leds, 121, '1', 127);
    ExpectCharacter(leds, 129, '1', 127);
    ExpectCharacter(leds, 145, '1', 127);
    ExpectCharacter(leds, 153, '2', 127);
    // Displays has already applied the new records, so the type LEDs are read from the panel's
    // whole picture.
    leds = panel.mLeds;
    EXPECT_EQ(leds[22], 0);
    EXPECT_EQ(leds[23], 127);
    EXPECT_EQ(leds[24], 0);

    tree.Set("|M27350|Organ|Section On/Off", 0);
    tree.Set("|M27350|Electric Piano|Section On/Off", 0);
    leds = Displays();
    // LEDs 113 to 136 are the organ's two digits and the electric piano's single one. The
    // key/layer digits after them belong to a section still on and must stay lit.
    for (int id = 113; id <= 136; ++id)
        EXPECT_EQ(leds[id], 0) << "dark, not a sixth: " << id;
    ExpectCharacter(leds, 145, '1', 127);
    leds = panel.mLeds;
    for (int id : {22, 23, 24, 34, 35, 36})
        EXPECT_EQ(leds[id], 0) << id;

    tree.Set("|M27350|Organ|Section On/Off", 1);
    leds = Displays();
    ExpectCharacter(leds, 121, '1', 127);
    EXPECT_EQ(panel.mLeds[23], 127);
}

TEST_F(M27350DemoSongMode, ASongNumberThatIsNoIntegerShowsCategoryZeroAndNoPosition)
{
    // The path resolves but holds text. The two rows fall back differently: the category row
    // blinks its first LED, the position row blinks none.
    tree.AddText(DemoSongPaths::kNumber, "six");
    Build();
    std::map<int, PanelRecord> last = LastRecords();
    EXPECT_EQ(last[4], LedBlink(4, 2, 127));
    for (int id : {3, 2, 5, 6, 7, 8, 9})
        EXPECT_EQ(last[id], LedOn(id, 7)) << id;
}

TEST_F(M27350DemoSongMode, WithoutASongNumberTheSwitchesDoNothingAndReportHandled)
{
    // No song number at all.
    Build();
    // Switch 7 stands for category 0, the very one shown as a fallback, yet it must not trigger a
    // restart.
    for (int id : {7, 10, 33, 36, 31, 32})
        Press(id);
    EXPECT_EQ(Value(DemoSongPaths::kRestartTrigger), 0);
    std::map<int, PanelRecord> last = LastRecords();
    EXPECT_EQ(last[4], LedBlink(4, 2, 127)) << "category 0";
    for (int id : {6, 7, 8, 9})
        EXPECT_EQ(last[id], LedOn(id, 7)) << id;
}
