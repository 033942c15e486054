/*
 * Tests how defaults files under a data root are found, recalled and replaced. Reading the folders
 * registers each file's bytes under the type taken from its name, with user files ahead of factory
 * files. Parsing waits until a recall, so a type can have defaults that fail to load. Writing new
 * defaults updates both the user file and the copy in memory. Each test gets its own temporary
 * root and a manager already pointed at it.
 */
#include "Storage/DefaultsManager.h"
#include "TempFolder.h"
#include "TestStorables.h"

#include <gtest/gtest.h>

namespace Quorvane::StorageTests
{
namespace
{

class Defaults : public ::testing::Test
{
  protected:
    Defaults() { manager.SetDataRoot(root.Path()); }

    // A program defaults file whose stored name tells where it came from.
    void WriteProgramDefaults(const std::string& relativePath, const std::string& name)
    {
        Patch patch;
        patch.name = name;
        // A failed ASSERT below leaves only this helper; the calling test carries on.
        const std::string path = root / relativePath;
        ASSERT_TRUE(patch.WriteToFile(path, nullptr));
    }

    // Ignores the result of the recall, so "unchanged" coming back means that the recall did not
    // touch the object.
    std::string RecalledName()
    {
        Patch patch;
        patch.name = "unchanged";
        manager.RecallDefaultSettings(patch);
        return patch.name;
    }

    TempFolder root;
    DefaultsManager manager;
};

TEST_F(Defaults, UserFilesHideFactoryFiles)
{
    WriteProgramDefaults("Defaults/User/Program.defaults", "user");
    WriteProgramDefaults("Defaults/Factory/Program.defaults", "factory");
    // Subfolders are searched at any depth, and only the file name gives the type: this one
    // registers as "Item".
    WriteProgramDefaults("Defaults/Factory/deep/er/Item.defaults", "nested");
    EXPECT_TRUE(manager.ReadDefaultsFiles());
    EXPECT_EQ(RecalledName(), "user");
    DefaultsManager::Buffer buffer;
    EXPECT_TRUE(manager.GetDefaultsBufferForType("Item", &buffer));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->substr(0, 4), "Tavu");
}

TEST_F(Defaults, OnlyNamesEndingInDotDefaultsCount)
{
    struct Case
    {
        const char* file;
        const char* registeredType; // null: not registered
    };
    // The match is case-sensitive and needs the dot. Only the final ".defaults" is cut off, so
    // "A.B.defaults" gives the type "A.B".
    const Case cases[] = {
        {"Program.Defaults", nullptr},   {"Program.defaults.bak", nullptr}, {"Programdefaults", nullptr},
        {"Program.DEFAULTS", nullptr},   {"A.B.defaults", "A.B"},           {"Track.defaults", "Track"},
        {"sub/Scale.defaults", "Scale"},
    };
    std::filesystem::create_directories(root / "Defaults/Factory/sub");
    // The content is no valid object file, which does not matter here because registering does not
    // parse it.
    for (const Case& c : cases)
        WriteAll(root / "Defaults/Factory/" + c.file, "x");
    manager.ReadDefaultsFiles();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        if (c.registeredType)
        {
            // A null buffer asks only whether the type is registered.
            EXPECT_TRUE(manager.GetDefaultsBufferForType(c.registeredType, nullptr));
        }
    }
    // These are the types the refused files would yield under looser rules: "Program" if case were
    // ignored, "Program.defaults" if any last extension were cut off.
    EXPECT_FALSE(manager.GetDefaultsBufferForType("Program", nullptr));
    EXPECT_FALSE(manager.GetDefaultsBufferForType("Program.defaults", nullptr));
}

TEST_F(Defaults, EmptyOrCorruptFilesRegisterButDoNotRecall)
{
    std::filesystem::create_directories(root / "Defaults/User");
    WriteAll(root / "Defaults/User/Program.defaults", "");
    Sound sound;
    sound.state = MakeSoundState(2);
    const std::string corrupt = [&]
    {
        sound.WriteToFile(root / "good", nullptr);
        std::string bytes = ReadAll(root / "good");
        // Spoils only the first letter of the magic "Tavu"; the rest of the file stays intact.
        bytes[0] = 't';
        return bytes;
    }();
    WriteAll(root / "Defaults/User/Performance.defaults", corrupt);
    manager.ReadDefaultsFiles();

    Patch patch;
    // Having defaults means that a file is registered, not that it can be read.
    EXPECT_TRUE(manager.HasDefaultSettings(patch));
    EXPECT_EQ(RecalledName(), "unchanged");
    Sound target;
    target.state = MakeSoundState(1);
    EXPECT_TRUE(manager.HasDefaultSettings(target));
    EXPECT_FALSE(manager.RecallDefaultSettings(target));
    EXPECT_EQ(target.state, MakeSoundState(1));
    EXPECT_EQ(target.recallCount, 0);
}

TEST_F(Defaults, MissingFoldersAreNoError)
{
    // Reading one missing folder reports false, yet reading all defaults still succeeds, so a
    // fresh install without either folder is no failure.
    EXPECT_FALSE(manager.ReadDefaultsFilesInFolder(root / "Defaults/User"));
    EXPECT_TRUE(manager.ReadDefaultsFiles());
    Patch patch;
    EXPECT_FALSE(manager.HasDefaultSettings(patch));
    EXPECT_FALSE(manager.RecallDefaultSettings(patch));
}

TEST_F(Defaults, WriteAsDefaultsCreatesTheUserFileAndTakesEffectAtOnce)
{
    WriteProgramDefaults("Defaults/Factory/Program.defaults", "factory");
    manager.ReadDefaultsFiles();
    Patch source;
    source.name = "mine";
    // Makes sure that the write itself has to create the user folder.
    ASSERT_FALSE(std::filesystem::exists(root / "Defaults/User"));
    ASSERT_TRUE(manager.WriteAsDefaults(source));
    EXPECT_TRUE(std::filesystem::exists(root / "Defaults/User/Program.defaults"));
    // Every object of the type sees the new defaults.
    EXPECT_EQ(RecalledName(), "mine");
    Patch other;
    EXPECT_TRUE(manager.HasDefaultSettings(other));

    // The next start reads them from the user folder.
    DefaultsManager restarted;
    // The root must be set before reading, as the folders are looked up below it.
    restarted.SetDataRoot(root.Path());
    restarted.ReadDefaultsFiles();
    Patch recalled;
    ASSERT_TRUE(restarted.RecallDefaultSettings(recalled));
    EXPECT_EQ(recalled.name, "mine");
}

TEST_F(Defaults, FailedWriteKeepsTheDefaultsInMemory)
{
    WriteProgramDefaults("Defaults/Factory/Program.defaults", "factory");
    manager.ReadDefaultsFiles();
    // The user folder is a file: nothing can be written below it.
    WriteAll(root / "Defaults/User", "in the way");
    Patch source;
    source.name = "lost";
    EXPECT_FALSE(manager.WriteAsDefaults(source));
    // The buffer in memory may change only after the file is written, or this session would use
    // defaults that are gone at the next start.
    EXPECT_EQ(RecalledName(), "factory");
}

TEST_F(Defaults, NonStorableObjectsHaveNoDefaults)
{
    std::filesystem::create_directories(root / "Defaults/User");
    WriteAll(root / "Defaults/User/Unknown.defaults", "x");
    manager.ReadDefaultsFiles();
    Node node;
    EXPECT_FALSE(manager.WriteAsDefaults(node));
    EXPECT_FALSE(manager.RecallDefaultSettings(node));
    // The refused write left the existing file alone.
    EXPECT_EQ(ReadAll(root / "Defaults/User/Unknown.defaults"), "x");
}

TEST_F(Defaults, AHeldBufferOutlivesItsReplacement)
{
    WriteProgramDefaults("Defaults/User/Program.defaults", "first");
    manager.ReadDefaultsFiles();
    DefaultsManager::Buffer held;
    ASSERT_TRUE(manager.GetDefaultsBufferForType("Program", &held));
    // Copies the bytes rather than the pointer, so that overwriting the shared buffer in place
    // would show up as a difference.
    const std::string before = *held;
    Patch source;
    source.name = "second";
    ASSERT_TRUE(manager.WriteAsDefaults(source));
    EXPECT_EQ(*held, before);
    EXPECT_EQ(RecalledName(), "second");
}

} // namespace
} // namespace Quorvane::StorageTests
