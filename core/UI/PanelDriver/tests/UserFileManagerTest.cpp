/*
 * Exercises the editing of a save file name, character by character, on a single manager that has
 * no proxies. That manager keeps its name and cursor between checks, so each group of checks calls
 * ResetUserFileName before it relies on known text.
 */
#include "UI/PanelDriver/UserFileManager.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorvane::PanelElements
{
namespace
{
// No proxies: the name editing alone.
class NameOnlySaveManager : public SaveUserFileManagerBase
{
  public:
    bool IsFileManagementMode() override { return true; }
};

TEST(UserFileManagerNames, EditingKeepsFillerUntilTheNextEditAndStepsOverUnsupportedCharacters)
{
    NameOnlySaveManager manager;
    EXPECT_EQ(manager.GetLocalFileName(), "000000") << "no proxy yet";
    EXPECT_EQ(manager.GetCurrentPhase(), 0u);

    manager.ResetUserFileName("a|");
    EXPECT_EQ(manager.GetUserFileName(), "a?");
    manager.ResetUserFileName("ab");
    // Writing at index 5 of a two-character name grows it to six. Indexes 2 to 4 hold zero bytes,
    // although reading index 3 already answers '-'. The next edit, at index 0, turns them into
    // real '-' characters.
    manager.SetUserFileNameElement(5, 'x');
    EXPECT_EQ(manager.GetLocalFileName(), std::string("ab\0\0\0x", 6));
    EXPECT_EQ(manager.GetUserFileNameElement(3), '-');
    EXPECT_EQ(manager.GetUserFileNameElement(6), ' ') << "beyond the end, inside the maximum";
    EXPECT_EQ(manager.GetUserFileNameElement(32), '\0');
    manager.SetUserFileNameElement(32, 'y');
    EXPECT_EQ(manager.GetLocalFileName().size(), 6u) << "beyond the maximum: ignored";
    manager.SetUserFileNameElement(0, 'A');
    EXPECT_EQ(manager.GetLocalFileName(), "Ab---x");

    // A UTF-8 sequence counts as one character.
    manager.ResetUserFileName("\xC3\xA9t\xE2\x82\xAC");
    EXPECT_EQ(manager.GetUserFileName(), "?t?");

    struct Case
    {
        char start;
        int step;
        char expected;
    };
    // From '*' a step up passes '+' and ',' to reach '-'. Both ends hold instead of wrapping, and
    // a step of 0 still replaces the unsupported '.'.
    for (const Case& c : {Case{'*', 1, '-'}, Case{'!', -1, ' '}, Case{'~', 1, '~'}, Case{' ', -1, ' '},
                          Case{'Z', 1, '^'}, Case{'^', -1, 'Z'}, Case{'.', 0, '-'}})
    {
        SCOPED_TRACE(std::string(1, c.start) + " " + std::to_string(c.step));
        manager.ResetUserFileName(std::string(1, c.start));
        manager.MoveCharactorPosition(-40);
        manager.SelectCharactor(c.step);
        EXPECT_EQ(manager.GetLocalFileName()[0], c.expected);
    }

    manager.ResetUserFileName("12");
    // The cursor stops at 31, the last of 32 positions, and the 30 positions after "12" are
    // filled.
    manager.MoveCharactorPosition(40);
    EXPECT_EQ(manager.GetCursorPosition(), 31);
    EXPECT_EQ(manager.GetLocalFileName(), "12" + std::string(30, '-'));
    manager.MoveCharactorPosition(-100);
    EXPECT_EQ(manager.GetCursorPosition(), 0);

    manager.ResetUserFileName(std::string(40, 'q') + "*");
    manager.SetFileDecided(true);
    EXPECT_EQ(manager.GetLocalFileName(), std::string(32, 'q')) << "cut to the maximum on a decision";
}
} // namespace
} // namespace Quorvane::PanelElements
