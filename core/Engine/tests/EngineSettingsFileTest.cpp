/*
 * Tests how settings files survive unreadable files and failed writes, and how the data root is
 * chosen. A write keeps the previous file as .bak, and a read that fails on the main file restores
 * that backup in its place. The helpers store a Patch whose name tells which write a file came
 * from, and the captured error output shows whether a restore took place. The last test checks
 * that an engine without a data root leaves the working folder alone.
 */
#include "Engine/Engine.h"

#include "TestStorables.h"
#include "Util/tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace Quorvane
{
namespace
{
namespace fs = std::filesystem;
using StorageTests::Patch;

class EngineSettingsFile : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        mFolder = mTemporary.Path();
        mPath = mFolder + "/Quorvane.preferences";
    }

    static void Write(const std::string& name, const std::string& path)
    {
        Patch patch;
        patch.name = name;
        Engine::WriteToFileWithBackup(&patch, path);
    }
    static std::string Read(const std::string& path)
    {
        Patch patch;
        // Still there afterwards if neither the file nor its backup could be read.
        patch.name = "unread";
        Engine::ReadFromFileWithBackup(&patch, path);
        return patch.name;
    }
    static void WriteBytes(const std::string& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    Testing::TemporaryFolder mTemporary;
    std::string mFolder;
    std::string mPath;
};

TEST_F(EngineSettingsFile, SecondWriteKeepsTheFirstAsBackup)
{
    testing::internal::CaptureStderr();
    Write("first", mPath);
    // The first write has no earlier file to keep, so no backup appears.
    EXPECT_FALSE(fs::exists(mPath + ".bak"));
    Write("second", mPath);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    EXPECT_EQ(Read(mPath), "second");
    EXPECT_EQ(Read(mPath + ".bak"), "first");
    EXPECT_FALSE(fs::exists(mPath + ".tmp"));

    Write("third", mPath);
    // Only one generation is kept: the third write replaces "first" in the backup with "second".
    EXPECT_EQ(Read(mPath + ".bak"), "second");
}

TEST_F(EngineSettingsFile, UnreadableFileIsRestoredFromBackup)
{
    struct Case
    {
        const char* what;
        bool fileExists;
        std::string fileBytes;
    };
    const Case cases[] = {
        {"missing file", false, ""},
        {"corrupt file", true, "Tavu garbage that is no object file"},
        {"empty file", true, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The previous case ended with a restored file at this path, which would hide the
        // missing-file case or any other that follows. Removing a file that does not exist is no
        // error.
        fs::remove(mPath);
        Write("from backup", mPath + ".bak");
        // Writing to the .bak path follows the same backup rule and could leave a .bak.bak, so
        // each case starts with a single backup.
        fs::remove(mPath + ".bak.bak");
        if (c.fileExists)
            WriteBytes(mPath, c.fileBytes);

        testing::internal::CaptureStderr();
        EXPECT_EQ(Read(mPath), "from backup");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Restoring from backup file: " + mPath + "\n");
        // The restore uses the backup up: it becomes the main file, and the silent second read
        // shows that the main file is good again.
        EXPECT_FALSE(fs::exists(mPath + ".bak"));
        // The restored copy is the file now.
        testing::internal::CaptureStderr();
        EXPECT_EQ(Read(mPath), "from backup");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

TEST_F(EngineSettingsFile, NoBackupLeavesTheObjectUnchanged)
{
    WriteBytes(mPath, "corrupt");
    testing::internal::CaptureStderr();
    EXPECT_EQ(Read(mPath), "unread");
    const std::string messages = testing::internal::GetCapturedStderr();
    // rfind from position 0 returns 0 only if the text starts with this prefix. The reason given
    // inside the brackets is left open, and only the closing ")" and line end are checked after
    // it.
    EXPECT_EQ(
        messages.rfind("Restoring from backup file: " + mPath + "\nCannot restore from backup file (", 0), 0u)
        << messages;
    EXPECT_EQ(messages.back(), '\n');
    EXPECT_EQ(messages.substr(messages.size() - 2), ")\n");
    // The corrupt file is not thrown away.
    EXPECT_TRUE(fs::exists(mPath));
}

TEST_F(EngineSettingsFile, FailedWriteKeepsThePreviousFileAsBackup)
{
    Write("kept", mPath);
    // A folder in the way of the temporary file makes the write fail.
    fs::create_directory(mPath + ".tmp");
    // The child keeps the folder from being cleared by a plain remove, which takes only empty
    // folders.
    fs::create_directory(mPath + ".tmp/blocker");
    testing::internal::CaptureStderr();
    Write("lost", mPath);
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("Cannot save temporary file"), std::string::npos) << messages;
    EXPECT_NE(messages.find(mPath), std::string::npos) << messages;

    testing::internal::CaptureStderr();
    // The error output of this read is captured but not checked, so the test accepts "kept" from
    // the main file or from the backup.
    EXPECT_EQ(Read(mPath), "kept");
    testing::internal::GetCapturedStderr();
}

TEST_F(EngineSettingsFile, DataRootFallsBackToHome)
{
    const std::string home = Poco::Path::home();
    WriteBytes(mFolder + "/plain-file", "x");
    struct Case
    {
        std::string dataRoot;
        std::string expected;
    };
    // Missing folders are created, even two levels deep, and an existing one is used as it is. A
    // plain file, or a path below one, can never become a folder, so the home folder is chosen.
    const Case cases[] = {
        {mFolder + "/FileSystem", mFolder + "/FileSystem"},
        {mFolder + "/deeper/FileSystem", mFolder + "/deeper/FileSystem"},
        {mFolder, mFolder},
        {mFolder + "/plain-file", home},
        {mFolder + "/plain-file/FileSystem", home},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.dataRoot);
        EXPECT_EQ(Engine::ChooseDataRoot(Poco::Path(c.dataRoot)), c.expected);
        if (c.expected != home)
        {
            EXPECT_TRUE(fs::is_directory(c.expected));
            // The probe file is gone again.
            EXPECT_TRUE(fs::is_empty(c.expected) || c.expected == mFolder);
        }
    }
}
TEST_F(EngineSettingsFile, AnEngineWithoutDataRootWritesNothingIntoTheWorkingFolder)
{
    Engine* engine = Engine::GetInstance();
    ASSERT_NE(engine, nullptr);
    ASSERT_EQ(engine->GetDataRoot(), "") << "no test of this program initialises the engine";
    const fs::path working = fs::current_path();
    // A file written by relative path would land in this empty folder, where the check below finds
    // it.
    fs::current_path(mFolder);
    testing::internal::CaptureStdout();
    const bool written = engine->WriteGlobalSettings();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(written) << "nothing was written";
    // The working folder belongs to the whole process, so it is put back before the last checks.
    // Nothing between the two changes is an ASSERT, which would return early and skip this line.
    fs::current_path(working);
    EXPECT_TRUE(fs::is_empty(mFolder)) << out;
    EXPECT_EQ(out, "") << "nothing was written";
}
} // namespace
} // namespace Quorvane
