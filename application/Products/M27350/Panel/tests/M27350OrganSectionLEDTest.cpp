// The organ, octave, split, upper/lower, scene, section and tap-tempo LEDs,
// checked by the records the panel receives.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "M27350LedTestSupport.h"
#include "UI/PanelDriver/LEDKeeperBase.h"
#include "application/Products/M27350/Panel/OrganLEDs.h"
#include "application/Products/M27350/Panel/OrganTypeChecker.h"
#include "application/Products/M27350/Panel/SectionLEDs.h"

using namespace Quorvane;
using namespace Quorvane::M27350;
using namespace Quorvane::M27350::LedTesting;

namespace
{
using OrganRecords = std::vector<PanelRecord>;

// Members go in reverse order, so the keeper is destroyed before the panel rig and the tree.
class M27350OrganSectionLED : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The paths come first, so that the organ type is in the tree by the time the checker
        // initializes.
        tree.AddPlayingModePaths();
        OrganTypeChecker::GetInstance()->Initialize();
    }
    // The checker is one shared instance that outlives the test, and tests here leave the type at
    // 1 or 2. Type 0 is written while the tree still exists, so the next test starts from it.
    void TearDown() override { tree.Set("|M27350|Organ|Type", 0); }
    // A group's units kept by the keeper, LEDs first to last.
    template <class Group> void KeepUnits(Group& group, int first, int count)
    {
        for (int k = 0; k < count; ++k)
        {
            // Keeper and group hold the same pointer, and nothing here deletes it. LED ids run on
            // from the first: 6 and a count of 4 give LEDs 6 to 9.
            auto* unit = new LEDUnit(first + k);
            keeper.AddLED(first + k, unit);
            group.RegisterKeptLED(unit);
        }
    }

    LedTestTree tree;
    PanelRecordRig panel;
    LEDKeeperBase keeper;
};
} // namespace

TEST_F(M27350OrganSectionLED, OctaveLEDsBlinkByTheShiftAndLightWithTheTranspose)
{
    struct Case
    {
        int octave;
        int transpose;
        OrganRecords expected;
    };
    // LED 16 comes first in each row because the down LED is built first. A shift of two blinks at
    // rate 2, a shift of one at rate 0. The blink goes before the transpose: at octave 1 with the
    // transpose on, the up LED blinks and the down LED, with no shift its way, is lit steadily.
    const Case cases[] = {
        {-2, 0, {LedBlink(16, 2, 127), LedOff(15)}},
        {-1, 0, {LedBlink(16, 0, 127), LedOff(15)}},
        {0, 0, {LedOff(16), LedOff(15)}},
        {1, 1, {LedOn(16, 127), LedBlink(15, 0, 127)}},
        {2, 0, {LedOff(16), LedBlink(15, 2, 127)}},
        {0, 1, {LedOn(16, 127), LedOn(15, 127)}},
    };
    for (const Case& c : cases)
    {
        tree.Set("|M27350|Scene Control|Octave", c.octave);
        tree.Set("|M27350|Transpose|On/Off", c.transpose);
        // The pair lives for one round and is built after both values are set, so Take holds what
        // the two send on being built.
        OctaveDownLED down;
        OctaveUpLED up;
        EXPECT_EQ(panel.Take(), c.expected) << "octave " << c.octave << " transpose " << c.transpose;
    }
    tree.Set("|M27350|Transpose|On/Off", 0);
    tree.Set("|M27350|Scene Control|Octave", -2);
    OctaveDownLED down;
    OctaveUpLED up;
    // Drops the records of the new pair, so that the next Take shows what the change from -2 to -1
    // alone sends.
    panel.Take();
    tree.Set("|M27350|Scene Control|Octave", -1);
    EXPECT_EQ(panel.Take(), OrganRecords{LedBlink(16, 0, 127)}) << "only the rate changed";
    tree.Set("|M27350|Scene Control|Octave", 0);
    EXPECT_EQ(panel.Take(), OrganRecords{LedOff(16)});
}

TEST_F(M27350OrganSectionLED, TheRotaryLEDCyclesAtTheRotorFrequencyOrGlowsForTheExternalController)
{
    tree.Set("|M27350|Organ|Rotary Enable", 1);
    tree.Set("|M27350|Organ|Rotary Speed", 1);
    OrganRotaryLED rotary;
    // Each record sent on building must be the same cycle. The frequency is in 1/4096 Hz: 6.7 *
    // 4096 = 27443.2, cut to 27443 or 0x6B33.
    for (const PanelRecord& r : panel.Take())
        EXPECT_EQ(r, LedCycle(29, 1, 0x6B33)) << "6.7 Hz, rect, and no on/off record";

    tree.Set("|M27350|Organ|Rotary Speed", 0);
    EXPECT_EQ(panel.Take().back(), LedCycle(29, 1, 3276)) << "0.8 Hz";
    // The slow speed is in thousandths of a hertz: 10000 gives 10 * 4096 = 0xA000, which a signed
    // 16-bit value could not hold. 20000 would give 81920, past 0xFFFF.
    tree.Set("|M27350|Organ|Rotary Slow", 10000);
    EXPECT_EQ(panel.Take().back(), LedCycle(29, 1, 0xA000)) << "10 Hz is unsigned";
    tree.Set("|M27350|Organ|Rotary Slow", 20000);
    EXPECT_EQ(panel.Take().back(), LedCycle(29, 1, 0xFFFF)) << "20 Hz is clamped";

    tree.Set("|M27350|Organ|Rotary Enable", 0);
    EXPECT_EQ(panel.Take().back(), LedOff(29));
    // The controller takes over the LED even with the organ's own rotary off: it glows at 63, half
    // of 127, instead of staying dark.
    tree.Set("|System Preferences|Enable Vortelle Controller", 1);
    const OrganRecords vortelle = panel.Take();
    ASSERT_FALSE(vortelle.empty());
    EXPECT_EQ(vortelle.back(), LedOn(29, 63));
    tree.Set("|M27350|Organ|Rotary Enable", 1);
    for (const PanelRecord& r : panel.Take())
        EXPECT_EQ(r, LedOn(29, 63)) << "whatever the rotary parameters are";
    // Back on the organ's own parameters, the LED picks up what was set meanwhile: enabled, slow,
    // and still 20000, hence the clamped frequency.
    tree.Set("|System Preferences|Enable Vortelle Controller", 0);
    EXPECT_EQ(panel.Take().back(), LedCycle(29, 1, 0xFFFF));
}

TEST_F(M27350OrganSectionLED, OrganTypeLEDsChangeTheirBindingWithTheOrgan)
{
    tree.Set("|M27350|Organ|Percussion", 1);
    tree.Set("|M27350|Organ|Vibrato/Chorus", 1);
    OrganPercussionMTBLED percussion;
    OrganVibratoChorusLED vibrato;
    EXPECT_EQ(panel.Take(), (OrganRecords{LedOn(26, 127), LedOn(25, 127)}));
    tree.Set("|M27350|Organ|Type", 1);
    // A new state is always sent once: vibrato/chorus again, lit.
    EXPECT_EQ(panel.Take(), (OrganRecords{LedOff(26), LedOn(25, 127)})) << "JEX has no percussion";
    // The Percussion parameter stayed at 1 through the other type, so LED 26 lights again without
    // a new write.
    tree.Set("|M27350|Organ|Type", 0);
    EXPECT_EQ(panel.Take(), (OrganRecords{LedOn(26, 127), LedOn(25, 127)}));
    tree.Set("|M27350|Organ|Vibrato/Chorus", 0);
    EXPECT_EQ(panel.Take(), OrganRecords{LedOff(25)});
    tree.Set("|M27350|Organ|UpperLower", 1);
    EXPECT_EQ(panel.Take(), OrganRecords{LedOff(25)}) << "the lower manual's state, sent once";
    tree.Set("|M27350|Organ|Vibrato/Chorus", 1);
    EXPECT_EQ(panel.Take(), OrganRecords{LedOn(25, 127)}) << "it shows the same parameter";
}

TEST_F(M27350OrganSectionLED, TheUpperLowerLEDBlinksOnShowLowerAndIsDarkOnTheCompactOrgan)
{
    UpperLowerLED upperLower;
    EXPECT_EQ(panel.Take(), OrganRecords{LedOff(28)});
    tree.Set("|M27350|Organ|UpperLower", 1);
    EXPECT_EQ(panel.Take(), OrganRecords{LedOn(28, 127)});
    tree.Set("|M27350|Organ|UpperLower", 2);
    EXPECT_EQ(panel.Take(), OrganRecords{LedBlink(28, 2, 127)});
    tree.Set("|M27350|Organ|Type", 2);
    EXPECT_EQ(panel.Take(), OrganRecords{LedOff(28)});
    // The LED is dark on type 2, so the write sends nothing. The value is still picked up when
    // type 1 binds it again: 1 means lit, not blinking.
    tree.Set("|M27350|Organ|UpperLower", 1);
    EXPECT_EQ(panel.Take(), OrganRecords{});
    tree.Set("|M27350|Organ|Type", 1);
    EXPECT_EQ(panel.Take(), OrganRecords{LedOn(28, 127)});
}

TEST_F(M27350OrganSectionLED, TheSplitLEDShowsTheKeyboardSplitThenTheOrgansOwn)
{
    SplitLED split;
    EXPECT_EQ(panel.Take(), OrganRecords{LedOff(27)});
    tree.Set("|M27350|Keyboard|Split", 1);
    EXPECT_EQ(panel.Take(), OrganRecords{LedOn(27, 127)}) << "the state changed inside, sent once";
    EXPECT_EQ(split.GetCurrentStateName(), "SectionSplit");
    // Written while the keyboard split governs the LED, the organ's split sends no record of its
    // own. The single record comes from the state change when the keyboard split ends.
    tree.Set("|M27350|Organ|Organ Split", 1);
    tree.Set("|M27350|Keyboard|Split", 0);
    EXPECT_EQ(panel.Take(), OrganRecords{LedOn(27, 127)}) << "the organ's split keeps it lit";
    EXPECT_EQ(split.GetCurrentStateName(), "OrganSplit");
    tree.Set("|M27350|Organ|Organ Split", 0);
    EXPECT_EQ(panel.Take(), OrganRecords{LedOff(27)});

    tree.Set("|M27350|Organ|Type", 2);
    tree.Set("|M27350|Keyboard|Split", 1);
    EXPECT_EQ(panel.Take(), OrganRecords{LedOn(27, 127)});
    // On type 2 the organ's split does not count: with the keyboard split off the LED goes dark
    // although Organ Split is 1.
    tree.Set("|M27350|Organ|Organ Split", 1);
    tree.Set("|M27350|Keyboard|Split", 0);
    EXPECT_EQ(panel.Take(), OrganRecords{LedOff(27)});
    EXPECT_EQ(split.GetCurrentStateName(), "Thru");
}

TEST_F(M27350OrganSectionLED, TheTapTempoLEDCyclesAtTheBeatFrequency)
{
    // The tempo is in hundredths of a BPM and the frequency in 1/4096 Hz: 120 BPM is 2 Hz, 2 *
    // 4096 = 0x2000, and 9000 is 90 BPM or 1.5 Hz, 0x1800.
    keeper.AddLED(52, new TapTempoLED(52), TapTempoLED::kTempoPath);
    EXPECT_EQ(panel.Take(), OrganRecords{LedCycle(52, 0, 0x2000)}) << "120 BPM";
    tree.Set(TapTempoLED::kTempoPath, 9000);
    EXPECT_EQ(panel.Take(), OrganRecords{LedCycle(52, 0, 0x1800)}) << "one record per change";
    LEDKeeperBase other;
    other.AddLED(53, new TapTempoLED(53), "|System Preferences|No Tempo");
    EXPECT_EQ(panel.Take(), OrganRecords{LedCycle(53, 0, 0)});
}

TEST_F(M27350OrganSectionLED, TheCurrentSceneBlinksWhileEdited)
{
    tree.Set("|M27350|Scene Control|Scene", 1);
    SceneLED scenes("scene_selector_scene", 23);
    KeepUnits(scenes, 6, 4);
    scenes.AddMainParameter("Normal", "|M27350|Scene Control|Scene");
    // Comes last, once the units and the parameter are there, since it brings the first records.
    // Scene 1 lights the second unit, 6 + 1 = 7, and each change sends all four LEDs again.
    scenes.SetCurrentState("Normal", false);
    EXPECT_EQ(panel.Take(), (OrganRecords{LedOff(6), LedOn(7, 127), LedOff(8), LedOff(9)}));
    tree.Set("|M27350|Scene Control|Scene Edited", 1);
    EXPECT_EQ(panel.Take(), (OrganRecords{LedOff(6), LedBlink(7, 2, 127), LedOff(8), LedOff(9)}));
    tree.Set("|M27350|Scene Control|Scene Edited", 0);
    EXPECT_EQ(panel.Take(), (OrganRecords{LedOff(6), LedOn(7, 127), LedOff(8), LedOff(9)}));
}

TEST_F(M27350OrganSectionLED, ASectionSwitchedOffDimsItsDisplayToASixthAndItsBarToAnEighth)
{
    tree.Set("|M27350|Electric Piano|Preset Variation", 0);
    SectionLED7Seg display("epiano_7seg", 9);
    KeepUnits(display, 129, 8);
    // Shifts the digit shown: variation 0 reads '1', and value 4 further down reads '5'.
    display.mValueOffset = 1;
    display.AddMainParameter("Preset", "|M27350|Electric Piano|Preset Variation");
    display.SetCurrentState("Preset", false);
    SectionLEDVolume bar("epiano_volume", 8);
    KeepUnits(bar, 68, 13);
    bar.AddMainParameter("Normal", "|M27350|Electric Piano|Section Volume");
    bar.SetCurrentState("Normal", false);
    panel.Take();

    tree.Set("|M27350|Electric Piano|Section On/Off", 0);
    // Levels are cut to whole numbers: 127 / 6 gives 21 for the digit, 127 / 8 gives 15 for the
    // bar. Segments count from LED 129 as a, so b and c are 130 and 131.
    const std::map<int, int> off = panel.Apply(panel.Take());
    EXPECT_EQ(off.at(130), 21) << "'1' is segments b and c";
    EXPECT_EQ(off.at(131), 21);
    for (int led = 68; led <= 80; ++led)
        EXPECT_EQ(off.at(led), 15) << led;
    tree.Set("|M27350|Electric Piano|Section On/Off", 1);
    const std::map<int, int> on = panel.Apply(panel.Take());
    EXPECT_EQ(on.at(130), 127);
    for (int led = 68; led <= 80; ++led)
        EXPECT_EQ(on.at(led), 127) << led;

    // Set by the variation switches, the value stays when the section changes.
    display.SetCurrentState(SectionLED7Seg::kControlledBySwitchState, false);
    // The tree's variation is still 0, so a display that went back to the parameter on the section
    // change would show '1' instead of '5'.
    display.SetValue(4, false);
    panel.Apply(panel.Take());
    tree.Set("|M27350|Electric Piano|Section On/Off", 0);
    const std::map<int, int> held = panel.Apply(panel.Take());
    EXPECT_EQ(display.GetValue(), 4);
    EXPECT_EQ(held.at(129), 21) << "'5' is a, c, d, f, g";
    EXPECT_EQ(held.at(130), 0);
    EXPECT_EQ(held.at(131), 21);
}
