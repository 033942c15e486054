// The keyboard test over a recorded panel and the settings it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "DiagControlTestSupport.h"

using namespace Quorvane;
using namespace Quorvane::M27350::Diag;
using namespace Quorvane::M27350::Diag::Testing;
using H = PanelEventHandler;

namespace
{
// Members are destroyed in reverse order, so the world goes first, while the settings tree and the
// scratch files it uses still exist.
struct KeyWorld
{
    explicit KeyWorld(const char* bootMode) : world(bootMode)
    {
        // Starts as "d", so an "e" read later must have been written by the keyboard test.
        root.Write("/sys/class/hbx_panel_dev/hbx_panel/keyboard_scan_status", "d");
        tree.AttachTo(world);
        world.Start();
    }
    // The default velocity of 64 lies within the accepted range of 20 to 100.
    void On(int note, int velocity = 64) { H::KeyboardHandler(1, note, velocity); }
    void Off(int note) { H::KeyboardHandler(0, note, 0); }
    static int NextKey() { return DiagWorld::Control().nextKey; }
    static int Remaining() { return DiagWorld::Control().keysRemaining; }
    // The settings changed since the last call, in order.
    std::vector<std::string> Writes() { return tree.TakeWrites(); }
    DiagScratchRoot root;
    DiagSettingsTree tree;
    DiagWorld world;
};

// Gain and frequency are set before the output is switched on. The tree records changes only, so
// the full list appears just when all three differ from before.
std::vector<std::string> KeyTone(int hz)
{
    return {"Output Gain -240", "Output Frequency " + std::to_string(hz), "McBSP1 Output 2"};
}
} // namespace

TEST(DiagKeyboard, ToneTableIsEqualTemperedRoundedDown)
{
    // The table starts at note 21 and A at note 69 is 440 Hz. Note 95 works out at about 1975.5 Hz
    // and is stored as 1975.
    for (int n = 21; n <= 108; ++n)
        EXPECT_EQ(H::kKeyTestToneHz[n - 21],
                  static_cast<int>(std::floor(440.0 * std::pow(2.0, (n - 69) / 12.0))))
            << n;
}

TEST(DiagKeyboard, SixtyOneKeysWalkedDownToTheEnd)
{
    KeyWorld k("factory-test");
    // These three are switched on first, so that the test turning them off and its exit restoring
    // them can both be seen.
    k.tree.midiInput.SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    k.tree.midiOutput.SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    k.world.localControl.SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    ASSERT_TRUE(DiagControlsStartTest(H::SetupKeyboardTestVaruduzu));
    // Kept to tell when the test ends: the position must hold until the bottom key is released.
    const std::vector<int> position = DiagWorld::PositionNow();
    EXPECT_EQ(k.world.Digits(), "TOPKEY");
    EXPECT_EQ(k.root.Read("/sys/class/hbx_panel_dev/hbx_panel/keyboard_scan_status"), "e");
    EXPECT_EQ(k.world.localControl.GetInt(), 0);
    const std::vector<std::string> setUp = k.Writes();
    EXPECT_NE(std::find(setUp.begin(), setUp.end(), "Keyboard Type 3"), setUp.end());
    EXPECT_EQ(k.tree.midiInput.GetInt(), 0);
    EXPECT_EQ(k.tree.midiOutput.GetInt(), 0);
    // Only the keys act now.
    EXPECT_EQ(H::SwFuncTable[40], H::SwitchNop);
    EXPECT_EQ(H::AdFuncTable[11], H::VolumeNop);

    // 108 is no top key of this variant, a note above 127 no key at all.
    k.On(108);
    k.Off(108);
    k.On(200);
    k.Off(200);
    EXPECT_EQ(DiagWorld::Control().keyWaitTop, 1);
    k.On(84, 19);
    EXPECT_EQ(DiagWorld::Control().keyWaitTop, 1) << "too soft";
    k.On(84, 64);
    // Top key 84 selects size 0, the 61 keys from 84 down to 24. The top key counts as done, which
    // leaves 60 with 83 next.
    EXPECT_EQ(DiagWorld::Control().keyboardSize, 0);
    EXPECT_EQ(k.NextKey(), 83);
    EXPECT_EQ(k.Remaining(), 60);
    // This variant sounds an octave above the key number: key 84 plays note 96.
    EXPECT_EQ(k.Writes(), KeyTone(2093)) << "the tone of note 96";
    EXPECT_EQ(k.world.Digits(), "NEXTB6");
    // Velocity 64 lights lamp 196 alone.
    for (int id = 161; id <= 232; ++id)
        EXPECT_EQ(k.world.panel.IsLit(id), id == 196) << id;

    // Legato from 84 to 83: stepped on the release of 84.
    k.On(83, 64);
    EXPECT_EQ(k.NextKey(), 83);
    // Only what changes is recorded: the new frequency.
    EXPECT_EQ(k.Writes(), std::vector<std::string>{"Output Frequency 1975"});
    // The press of 83 changed the tone, but the walk moves on only when the old key is let go.
    k.Off(84);
    EXPECT_EQ(k.NextKey(), 82);
    EXPECT_EQ(k.Remaining(), 59);
    // Holding 83 and pressing 81: back up to 83, tone off.
    k.On(81, 64);
    EXPECT_EQ(k.NextKey(), 83);
    EXPECT_EQ(k.Remaining(), 60);
    EXPECT_EQ(k.Writes(), std::vector<std::string>{"McBSP1 Output 0"});
    // With the walk set back, releasing both keys must not count as a step; 83 has to be played
    // again.
    k.Off(81);
    k.Off(83);
    EXPECT_EQ(k.NextKey(), 83);

    // The velocity window: 19 and 101 refused, 20 and 100 taken.
    k.On(83, 19);
    k.Off(83);
    EXPECT_EQ(k.world.Digits(), "NEXTB6");
    // The 72 velocity lamps form nine columns of eight, and 168 to 232 in steps of eight are their
    // bottom lamps. A louder key lights a higher one: 64 gives 196 and 100 gives 193, the top of
    // the same column.
    for (int id = 168; id <= 232; id += 8)
        EXPECT_TRUE(k.world.panel.IsLit(id)) << "too soft shows the bottom lamps";
    k.On(83, 101);
    k.Off(83);
    EXPECT_EQ(k.NextKey(), 83);
    k.On(83, 20);
    k.Off(83);
    EXPECT_EQ(k.NextKey(), 82);
    k.On(82, 100);
    k.world.TakeCalls();
    EXPECT_TRUE(k.world.panel.IsLit(193));
    k.Off(82);
    EXPECT_EQ(k.NextKey(), 81);
    EXPECT_EQ(k.world.Digits(), "NEXTA6");

    // Detached down to the bottom key; its release ends the test.
    for (int note = 81; note >= 24; --note)
    {
        k.On(note);
        if (note > 24)
            k.Off(note);
    }
    EXPECT_EQ(k.Remaining(), 0);
    EXPECT_EQ(DiagWorld::PositionNow(), position);
    k.On(23);
    EXPECT_EQ(k.Remaining(), 0) << "nothing below the bottom key";
    // Discards the tone changes of the walk, so the next list holds only what the exit writes.
    k.Writes();
    k.Off(24);
    EXPECT_NE(DiagWorld::PositionNow(), position);
    const std::vector<std::string> exit = k.Writes();
    ASSERT_FALSE(exit.empty());
    // The tone is silenced before the MIDI ports and the keyboard type are put back.
    EXPECT_EQ(exit.front(), "McBSP1 Output 0");
    EXPECT_EQ(std::vector<std::string>(exit.end() - 3, exit.end()),
              (std::vector<std::string>{"Enable External MIDI Input 1", "Enable External MIDI Output 1",
                                        "Keyboard Type 2"}));
    EXPECT_EQ(k.world.localControl.GetInt(), 1);
}

TEST(DiagKeyboard, TheRJVariantKnowsEightyEightKeys)
{
    KeyWorld k("factory-test-rj");
    ASSERT_TRUE(DiagControlsStartTest(H::SetupKeyboardTestRJ));
    k.Writes();
    // Keys 108 down to 21 make 88, so 87 remain. This variant sounds the key's own pitch, 4186 Hz
    // for note 108.
    k.On(108, 64);
    EXPECT_EQ(DiagWorld::Control().keyboardSize, 2);
    EXPECT_EQ(k.NextKey(), 107);
    EXPECT_EQ(k.Remaining(), 87);
    EXPECT_EQ(k.Writes(), KeyTone(4186));
    // 73 keys leave the keybed type at 3.
    ASSERT_TRUE(DiagControlsStartTest(H::SetupKeyboardTestRJ));
    // Top key 100 selects size 1, the 73 keys down to 28, and the loop below plays the other 72.
    k.On(100, 64);
    EXPECT_EQ(DiagWorld::Control().keyboardSize, 1);
    EXPECT_EQ(k.NextKey(), 99);
    for (int note = 99; note >= 28; --note)
    {
        k.On(note);
        k.Off(note);
    }
    EXPECT_EQ(k.tree.keyboardType.GetInt(), 3);
    EXPECT_EQ(DiagWorld::Control().keyWaitTop, 0);
}

TEST(DiagKeyboard, AKeyOutsideTheKeyboardTestIsAnError)
{
    KeyWorld k("factory-test");
    ASSERT_TRUE(DiagControlsStartTest(H::SetupValveDriveKnobTest));
    // A release alone, with no press before it, is enough to raise the error.
    k.Off(60);
    EXPECT_EQ(k.world.Digits(), "ILKYBD");
    EXPECT_EQ(H::SwFuncTable[40], H::ClearError);
}

TEST(DiagKeyboard, SteppingAwayKeepsWhatTheTestSet)
{
    KeyWorld k("factory-test");
    ASSERT_TRUE(DiagControlsStartTest(H::SetupKeyboardTestVaruduzu));
    k.On(84, 64);
    EXPECT_EQ(k.tree.mcbsp1.GetInt(), 2);
    // Stepped on from outside (octave switches or the jig): no exit runs.
    H::Serialised([] { H::NextExtTest(true); });
    EXPECT_EQ(k.world.localControl.GetInt(), 1) << "every set-up turns local control on";
    EXPECT_EQ(k.tree.keyboardType.GetInt(), 3);
    EXPECT_EQ(k.tree.midiInput.GetInt(), 0);
    EXPECT_EQ(k.tree.midiOutput.GetInt(), 0);
    EXPECT_EQ(k.tree.mcbsp1.GetInt(), 2) << "the test signal stays on";
    // The key handler is back to the error one, so a key played in the next test is reported
    // rather than walked.
    EXPECT_EQ(H::KeyFunc, H::KeyError);
}
