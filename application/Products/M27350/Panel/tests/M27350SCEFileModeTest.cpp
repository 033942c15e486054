// The scene-file modes' dialogue, step by step.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "M27350PanelTestSupport.h"
#include "M27350SCEFileModeFixture.h"

using namespace Quorvane;
using namespace Quorvane::M27350;
using namespace Quorvane::M27350::SCEFileTesting;
using namespace Quorvane::M27350::PanelTesting;

namespace
{
class M27350SCEFileMode : public SCEFileModeFixture
{
};
} // namespace

TEST_F(M27350SCEFileMode, SaveStepsTheNumberWithinItsRangeAndAsksBeforeAnOverwrite)
{
    Build(kSaveSCEFileMode);
    EXPECT_EQ(mode->GetName(), "M27350 Save SCE File");
    // The reset is the only write at entry. The fixture's answer to it is made quietly and so does
    // not show in the log.
    EXPECT_EQ(log.Take(), (NamedWrites{{"Reset Status", "1"}}));
    EXPECT_EQ(Word(), "    ") << "nothing until the medium is examined";
    EXPECT_EQ(Number(), "  ");
    EXPECT_EQ(Led(10), kSlowBlink);
    Press(11);
    Press(31);
    EXPECT_EQ(log.Take(), NamedWrites{}) << "no step and no decision before the scan";

    Medium(true);
    EXPECT_EQ(Word(), "SAVE");
    EXPECT_EQ(Number(), "00");
    Press(11);
    EXPECT_EQ(log.Take(), (NamedWrites{{"File Name", "01"}}));
    EXPECT_EQ(Number(), "01");
    Press(12);
    Press(12);
    // The first press goes from 01 to 00 and the second stays there. A step at the limit still
    // writes the name, so the log shows it twice.
    EXPECT_EQ(log.Take(), (NamedWrites{{"File Name", "00"}, {"File Name", "00"}})) << "never below 00";
    // The server renames the file by itself, and the next steps must start from its 98 rather than
    // from the panel's last 00.
    Name("98");
    log.Take();
    EXPECT_EQ(SaveUserFileManager::GetInstance()->GetFileNumber(), 98)
        << "the number follows the server's name";
    Press(11);
    Press(11);
    EXPECT_EQ(log.Take(), (NamedWrites{{"File Name", "99"}, {"File Name", "99"}})) << "never above 99";

    Set("Should Overwrite File", 1);
    // The dot marks a number whose file already exists.
    EXPECT_EQ(Number(), "99.");
    Press(31);
    EXPECT_EQ(log.Take(), (NamedWrites{{"File Name", "99"}})) << "decided: the name again, no trigger yet";
    EXPECT_EQ(Word(), "SurE");
    Press(11);
    EXPECT_EQ(log.Take(), NamedWrites{}) << "the number is fixed once decided";
    // The second press confirms: it writes the trigger alone, as the name went out with the first.
    Press(31);
    EXPECT_EQ(log.Take(), (NamedWrites{{"Trigger Save Process", "1"}}));
    EXPECT_EQ(Led(10), kFastBlink);
    EXPECT_EQ(Word(), "SurE") << "the text stays while saving";

    Set("Process Finished", 1);
    Set("Trigger Save Process", 0);
    EXPECT_EQ(Word(), "SurE") << "a good end keeps the last word";
    EXPECT_EQ(PanelMode(), 18) << "the playing mode returns only a second later";
}

TEST_F(M27350SCEFileMode, AnEntryActsOnNoFlagOfTheLastDialogueUntilTheServerHasReset)
{
    // The last dialogue left the medium examined and no file of its name.
    Medium(true);
    // The server's answer is held back, so the old "USB Parameter Updated" is still 1 although the
    // mode has asked for a reset.
    Build(kSaveSCEFileMode, false);
    log.Take();
    Press(31);
    EXPECT_EQ(log.Take(), NamedWrites{}) << "no save decided on the old flags";
    EXPECT_EQ(Word(), "    ");

    // The server's reset is heard, then its new examination.
    Set("USB Parameter Updated", 0);
    // Only the fall to 0 followed by a new 1 counts as an examination. The press that was ignored
    // before now goes through.
    Medium(true);
    EXPECT_EQ(Word(), "SAVE");
    Press(31);
    EXPECT_EQ(log.Take(), (NamedWrites{{"File Name", "00"}, {"Trigger Save Process", "1"}}));
}

TEST_F(M27350SCEFileMode, SaveToANewNumberStartsAtOnce)
{
    Build(kSaveSCEFileMode);
    Medium(true);
    log.Take();
    Press(11);
    Press(31);
    // The first 01 comes from the step and the second from the decision, which writes the name
    // again right before the trigger.
    EXPECT_EQ(log.Take(),
              (NamedWrites{{"File Name", "01"}, {"File Name", "01"}, {"Trigger Save Process", "1"}}));
    EXPECT_EQ(Word(), "SAVE");
    EXPECT_EQ(Number(), "01");
}

TEST_F(M27350SCEFileMode, EachMediumStateShowsItsWordAndOnlyCancelActsOnAnUnusableOne)
{
    struct Row
    {
        const char* what;
        int mode;
        bool connected, readOnly, unavailable, hasFiles;
        const char* word;
        const char* number;
    };
    // Read-only is tried for saving only, since loading accepts such a medium. An unavailable
    // medium shows no word but keeps its number, unlike the other rows.
    const Row rows[] = {
        {"no medium", kSaveSCEFileMode, false, false, false, false, " Err", "  "},
        {"read-only", kSaveSCEFileMode, true, true, false, false, " Err", "  "},
        {"unavailable", kSaveSCEFileMode, true, false, true, false, "    ", "00"},
        {"no medium", kLoadSCEFileMode, false, false, false, true, " Err", "  "},
        {"unavailable", kLoadSCEFileMode, true, false, true, true, "    ", "00"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.what) + " in mode " + std::to_string(row.mode));
        Build(row.mode);
        // Set before the medium is reported, so that an Err in the load mode comes from the medium
        // and not from a lack of files.
        Set("Has Files", row.hasFiles);
        Medium(row.connected, row.readOnly, row.unavailable);
        EXPECT_EQ(Word(), row.word);
        EXPECT_EQ(Number(), row.number);
        log.Take();
        // Both variation switches and both decision switches are tried in either mode, and none
        // may write anything.
        for (int id : {11, 12, 31, 32})
            Press(id);
        EXPECT_EQ(log.Take(), NamedWrites{});
        // Press and release are kept apart to show that the mode is left before the switch comes
        // up.
        Switch(29, true);
        EXPECT_EQ(PanelMode(), 0) << "Cancel on the press";
        // Both end flags are written to 0 even though neither was set.
        EXPECT_EQ(log.Take(), (NamedWrites{{"Process Error", "0"}, {"Process Finished", "0"}}));
        Switch(29, false);
        // The mode goes first, so that clearing the flags for the next row is not heard as a
        // dialogue.
        mode.reset();
        for (const char* flag : kFlags)
            Set(flag, 0);
        log.Take();
    }
}

TEST_F(M27350SCEFileMode, AFullMediumOrAFailureEndsInErrAndAPulledMediumToo)
{
    Build(kSaveSCEFileMode);
    Medium(true);
    Press(31);
    EXPECT_EQ(Get("Trigger Save Process"), 1);
    // A finished process alone would keep the last word. The missing space is what turns the same
    // end into Err.
    Set("No Space Available", 1);
    Set("Process Finished", 1);
    EXPECT_EQ(Word(), " Err") << "finished without space";

    // Build changes the panel mode while the save mode still exists, and leaving that mode clears
    // "Process Finished". The load dialogue therefore does not begin as one already ended.
    Build(kLoadSCEFileMode);
    Set("Has Files", 1);
    Medium(true);
    // Loading takes two presses, the first to ask and the second to start.
    Press(32);
    Press(32);
    EXPECT_EQ(Get("Trigger Load Process"), 1);
    EXPECT_EQ(Led(13), kFastBlink);
    // No error flag is set here; losing the medium is enough to end the process in Err.
    Set("USB Connected", 0);
    EXPECT_EQ(Word(), " Err") << "the medium pulled while loading";
    Press(29);
    EXPECT_EQ(PanelMode(), 0);
}

TEST_F(M27350SCEFileMode, CancelWhileSavingLeavesAtOnce)
{
    Build(kSaveSCEFileMode);
    Medium(true);
    Press(31);
    EXPECT_EQ(Led(10), kFastBlink);
    log.Take();
    Switch(29, true);
    EXPECT_EQ(PanelMode(), 0);
    // Leaving clears the end flags only; the save trigger is not written again.
    EXPECT_EQ(log.Take(), (NamedWrites{{"Process Error", "0"}, {"Process Finished", "0"}}));
    Switch(29, false);
}

TEST_F(M27350SCEFileMode, LeavingStopsTheDialogueOnceWhoeverWritesTheMode)
{
    Build(kSaveSCEFileMode);
    Medium(true);
    Set("Process Error", 1);
    log.Take();
    // Written from outside, as a remote client does: the load manager hears
    // it too, and a later mode change is no scene-file mode's.
    tree.Set(M27350Panel::kPanelModePath, 0);
    // One pair of writes although both managers hear the change: only the one whose mode was left
    // may answer.
    EXPECT_EQ(log.Take(), (NamedWrites{{"Process Error", "0"}, {"Process Finished", "0"}}));
    mode.reset();
    // Going through mode 5 and back must not look like leaving a scene-file mode a second time.
    tree.Set(M27350Panel::kPanelModePath, 5);
    tree.Set(M27350Panel::kPanelModePath, 0);
    EXPECT_EQ(log.Take(), NamedWrites{});

    // Straight from one scene-file mode to the other.
    Build(kSaveSCEFileMode);
    log.Take();
    tree.Set(M27350Panel::kPanelModePath, kLoadSCEFileMode);
    EXPECT_EQ(log.Take(), (NamedWrites{{"Process Error", "0"}, {"Process Finished", "0"}}));
    // The new handler is built before the old one is destroyed. The log holds just the new one's
    // reset, so the old one's end writes nothing further.
    mode = std::make_unique<LoadSCEFilePanelEventHandler>();
    EXPECT_EQ(log.Take(), (NamedWrites{{"Reset Status", "1"}}));
    tree.Set(M27350Panel::kPanelModePath, 0);
    EXPECT_EQ(log.Take(), (NamedWrites{{"Process Error", "0"}, {"Process Finished", "0"}}));
}

TEST_F(M27350SCEFileMode, LoadMovesThroughTheFilesAndAsksBeforeLoading)
{
    Build(kLoadSCEFileMode);
    EXPECT_EQ(mode->GetName(), "M27350 Load SCE File");
    EXPECT_EQ(Led(13), kSlowBlink);
    Set("Has Files", 1);
    Name("03");
    Medium(true, true);
    EXPECT_EQ(Word(), "LoAd") << "a read-only medium is fine for loading";
    EXPECT_EQ(Number(), "03");
    log.Take();
    Press(11);
    // Loading writes a position in the server's list, not a name. The server answers with the name
    // found there, so position 1 can show as 07.
    EXPECT_EQ(log.Take(), (NamedWrites{{"Local File Number", "1"}}));
    Name("07");
    EXPECT_EQ(Number(), "07");
    Press(12);
    EXPECT_EQ(log.Take(), (NamedWrites{{"Local File Number", "0"}}));
    // Unlike saving, loading asks every time, as no overwrite flag is set here.
    Press(32);
    EXPECT_EQ(Word(), "SurE");
    EXPECT_EQ(Get("Trigger Load Process"), 0);
    Press(32);
    EXPECT_EQ(Get("Trigger Load Process"), 1);
    EXPECT_EQ(Led(13), kFastBlink);
}

TEST_F(M27350SCEFileMode, LoadWithoutFilesShowsErrAndStillAsks)
{
    Build(kLoadSCEFileMode);
    Medium(true);
    EXPECT_EQ(Word(), " Err");
    EXPECT_EQ(Number(), "  ");
    // Err for the missing files does not block the switch: the first press still moves on to the
    // question.
    Press(32);
    EXPECT_EQ(Word(), "SurE");
}

TEST_F(M27350SCEFileMode, ANameThatIsNoNumberShowsTwoMinusSigns)
{
    Build(kSaveSCEFileMode);
    Medium(true);
    Name("42");
    EXPECT_EQ(Number(), "42");
    // Paths, a zero byte, an overlong name, broken UTF-8, an empty name, a sign and a value too
    // large for an int: each shows the two minus signs and leaves the last good number, 42, in
    // place.
    for (const std::string& name :
         {std::string("../x"), std::string("/"), std::string(1, '\0'), std::string(33, '7'),
          std::string("\xff"), std::string("\xc3"), std::string("\xf0\x9f"), std::string(), std::string("-5"),
          std::string("99999999999")})
    {
        SCOPED_TRACE(::testing::PrintToString(name));
        Name(name);
        EXPECT_EQ(Number(), "--");
        EXPECT_EQ(SaveUserFileManager::GetInstance()->GetFileNumber(), 42) << "the number stays";
    }
    // Reading stops at the first character that is no digit, so the 7 counts and is shown with a
    // leading zero.
    Name("7x");
    EXPECT_EQ(Number(), "07") << "the leading number counts";
}

TEST_F(M27350SCEFileMode, BothVariationSwitchesTogetherStepNothingUntilBothAreUp)
{
    Build(kSaveSCEFileMode);
    Medium(true);
    log.Take();
    Switch(11, true);
    EXPECT_EQ(log.Take(), (NamedWrites{{"File Name", "01"}}));
    // Both switches down latch the pair. Releasing and pressing 11 again does not undo this while
    // 12 is held.
    Switch(12, true);
    Switch(11, false);
    Switch(11, true);
    Switch(11, false);
    EXPECT_EQ(log.Take(), NamedWrites{}) << "latched while one is still down";
    Switch(12, false);
    // With both up the latch is gone, and the step starts from the 01 of the very first press.
    Press(12);
    EXPECT_EQ(log.Take(), (NamedWrites{{"File Name", "00"}}));
}

TEST(M27350SCEFileNumber, OnlyALeadingNumberOfAShortNameCounts)
{
    // Leading zeros and trailing text are accepted, and 2147483647 is the largest value a 32-bit
    // int holds.
    const std::pair<std::string, int> good[] = {
        {"00", 0}, {"07", 7}, {"5abc", 5}, {"2147483647", 2147483647}};
    for (const auto& [name, expected] : good)
    {
        int number = -1;
        EXPECT_TRUE(SCEFileNumberOf(name, number)) << name;
        EXPECT_EQ(number, expected) << name;
    }
    // The number must start at the first character, so a space or a sign is refused, and
    // 2147483648 is one too large.
    for (const std::string& name : {std::string(), std::string("x1"), std::string(" 1"), std::string("-1"),
                                    std::string("+1"), std::string("2147483648"), std::string(33, '1')})
    {
        // -1 is no result a good name can give, so finding it afterwards proves that a refusal
        // leaves the caller's variable untouched.
        int number = -1;
        EXPECT_FALSE(SCEFileNumberOf(name, number)) << name;
        EXPECT_EQ(number, -1);
    }
}
