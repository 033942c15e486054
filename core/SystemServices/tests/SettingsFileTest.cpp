/*
 * Runs the backup scheme on real files in a temporary folder, with standard error captured so that
 * the exact messages can be compared. The tests cover a normal second write, damaged or missing
 * main files and a write that fails halfway. Each one looks at which of the main, backup and
 * temporary files remain and at the content a later read returns.
 */
#include <gtest/gtest.h>

#include "Engine/tests/TempPlatformRoot.h"
#include "SystemServices/FileSystem.h"
#include "SystemServices/SettingsFile.h"
#include "TestStorables.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace Quorvane
{
namespace
{
namespace fs = std::filesystem;

// Counts the sync requests in place of carrying them out. The base destructor also synchronises,
// but by then the call reaches the base version, so it is not counted.
class CountingFileSystem : public FileSystem
{
  public:
    using FileSystem::FileSystem;
    bool Synchronize() override
    {
        ++syncs;
        return true;
    }
    int syncs = 0;
};

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class SettingsFileTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The stream buffer of std::cerr is global; TearDown puts the old one back before errors
        // is destroyed, or later output would go to a dead buffer.
        mOld = std::cerr.rdbuf(errors.rdbuf());
        fs::create_directories(folder);
    }
    void TearDown() override { std::cerr.rdbuf(mOld); }

    // The order matters: folder is built from root, and path from folder.
    Testing::TempPlatformRoot root;
    fs::path folder = fs::path(root.Path()) / "data";
    std::string path = (folder / "Quorvane.preferences").string();
    std::ostringstream errors;

  private:
    std::streambuf* mOld = nullptr;
};

TEST_F(SettingsFileTest, SecondWriteKeepsTheFirstAsBackupAndLeavesNoTemporary)
{
    CountingFileSystem fileSystem{Poco::Path(folder.string())};
    StorageTests::Patch patch;
    patch.name = "first";
    ASSERT_TRUE(SettingsFile::WriteToFileWithBackup(patch, path, &fileSystem));
    // The first write found no old file, so there was nothing to rename.
    EXPECT_FALSE(fs::exists(path + ".bak"));
    const std::string first = ReadAll(path);
    patch.name = "second";
    ASSERT_TRUE(SettingsFile::WriteToFileWithBackup(patch, path, &fileSystem));
    EXPECT_EQ(ReadAll(path + ".bak"), first);
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    // One for each write, as the file system is synchronised once at the end of the call.
    EXPECT_EQ(fileSystem.syncs, 2);
    EXPECT_EQ(errors.str(), "");

    StorageTests::Patch read;
    ASSERT_TRUE(SettingsFile::ReadFromFileWithBackup(read, path));
    EXPECT_EQ(read.name, "second");
}

TEST_F(SettingsFileTest, CorruptOrMissingFileIsRestoredFromBackup)
{
    StorageTests::Patch patch;
    patch.name = "good";
    ASSERT_TRUE(SettingsFile::WriteToFileWithBackup(patch, path, nullptr));
    patch.name = "newer";
    ASSERT_TRUE(SettingsFile::WriteToFileWithBackup(patch, path, nullptr));

    // Every truncation of the newer file falls back to the older one.
    const std::string good = ReadAll(path);
    const std::string backup = ReadAll(path + ".bak");
    // The cuts give an empty file, a bare start, half a file and one that lacks just its last
    // byte.
    for (std::size_t cut : {std::size_t(0), std::size_t(3), good.size() / 2, good.size() - 1})
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << good.substr(0, cut);
        // The restore in the previous round moved the backup away, so each round has to put it
        // back.
        std::ofstream(path + ".bak", std::ios::binary | std::ios::trunc) << backup;
        errors.str("");
        StorageTests::Patch read;
        EXPECT_TRUE(SettingsFile::ReadFromFileWithBackup(read, path)) << cut;
        EXPECT_EQ(read.name, "good") << cut;
        EXPECT_EQ(errors.str(), "Restoring from backup file: " + path + "\n");
        EXPECT_FALSE(fs::exists(path + ".bak")) << "the backup was moved into place";
    }

    // The last round also used up the backup, so now neither file exists and the object must keep
    // its name.
    fs::remove(path);
    errors.str("");
    StorageTests::Patch none;
    none.name = "kept";
    EXPECT_FALSE(SettingsFile::ReadFromFileWithBackup(none, path));
    EXPECT_EQ(none.name, "kept");
    // The text in the brackets comes from the system and may vary, so only the start (rfind at
    // position 0) and the closing ")" and line end are compared.
    EXPECT_EQ(
        errors.str().rfind("Restoring from backup file: " + path + "\nCannot restore from backup file (", 0),
        0u)
        << errors.str();
    EXPECT_EQ(errors.str().back(), '\n');
    EXPECT_EQ(errors.str()[errors.str().size() - 2], ')');
}

TEST_F(SettingsFileTest, FailedWriteLeavesThePreviousFileAsBackup)
{
    StorageTests::Patch patch;
    patch.name = "old";
    ASSERT_TRUE(SettingsFile::WriteToFileWithBackup(patch, path, nullptr));
    const std::string old = ReadAll(path);
    // A folder in the temporary file's place makes the write fail.
    fs::create_directory(path + ".tmp");
    patch.name = "new";
    EXPECT_FALSE(SettingsFile::WriteToFileWithBackup(patch, path, nullptr));
    // The message has no bracketed reason, so the failure came back as false and not as an
    // exception.
    EXPECT_EQ(errors.str(), "Cannot save temporary file: " + path + "\n");
    // The old file was renamed before the write was tried, so it survives under the backup name
    // and the read below brings it back.
    EXPECT_EQ(ReadAll(path + ".bak"), old);

    errors.str("");
    StorageTests::Patch read;
    EXPECT_TRUE(SettingsFile::ReadFromFileWithBackup(read, path));
    EXPECT_EQ(read.name, "old");
    EXPECT_EQ(errors.str(), "Restoring from backup file: " + path + "\n");
}
} // namespace
} // namespace Quorvane
