/*
 * Tests the boot mode, product id, program launch and file system helpers against a temporary
 * platform root, where the tests lay out their own proc, sys and bin files. The fixture clears the
 * process-wide caches and installs a logger that keeps its lines, so a test can tell a cached
 * answer from a second read and count the failures reported.
 */
#include <gtest/gtest.h>

#include "Engine/tests/TempPlatformRoot.h"
#include "SystemServices/BootMode.h"
#include "SystemServices/FileSystem.h"
#include "SystemServices/SystemUtil.h"
#include "Util/Log.h"

#include <Poco/File.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace Quorvane
{
namespace
{
namespace fs = std::filesystem;

// Creates missing parent folders first, since an ofstream does not. Scripts need the executable
// bit, or execv refuses them.
void WriteFile(const fs::path& path, const std::string& text, bool executable = false)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
    if (executable)
        ::chmod(path.c_str(), 0755);
}

class CapturingLogger : public Logger
{
  public:
    bool Write(const char* text) override
    {
        lines.push_back(text);
        return true;
    }
    std::vector<std::string> lines;
};

class SystemServicesTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The caches outlive each test, so they are cleared on both sides: a value left by an
        // earlier test would hide the file written by this one.
        BootMode::SetBootModeName("");
        ProductId::SetProductId(-1);
        mPreviousLogger = Logger::GetSystemLogger();
        Logger::SetSystemLogger(&logger);
    }
    void TearDown() override
    {
        // The logger is a member of the fixture, so the old one has to be back before it is
        // destroyed.
        Logger::SetSystemLogger(mPreviousLogger);
        BootMode::SetBootModeName("");
        ProductId::SetProductId(-1);
    }

    Testing::TempPlatformRoot root;
    CapturingLogger logger;

  private:
    Logger* mPreviousLogger = nullptr;
};

TEST_F(SystemServicesTest, BootModeIsTheLastWordOfTheFirstLine)
{
    struct Case
    {
        const char* cmdline;
        const char* mode;
        bool diagnostic;
    };
    // The cases cover a second line that is ignored, a line without a line end, a diagnostic word
    // that is not last and so does not count, and trailing blanks. "factory-reset" shares a prefix
    // with the diagnostic words, but whole words are compared.
    const Case cases[] = {
        {"console=ttyS2 root=/dev/mmcblk0p2 panel-test\nsecond line words", "panel-test", true},
        {"console=ttyS2 proto1_test", "proto1_test", false},
        {"panel-test console=ttyS2 quiet", "quiet", false},
        {"mem=128M factory-test-res   \n", "factory-test-res", true},
        {"auto-import", "auto-import", false},
        {"x factory-reset", "factory-reset", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.cmdline);
        // Without this the first case's "panel-test" would be returned for every later one.
        BootMode::SetBootModeName("");
        WriteFile(fs::path(root.Path()) / "proc/cmdline", c.cmdline);
        EXPECT_EQ(BootMode::GetBootModeName(), c.mode);
        EXPECT_EQ(BootMode::IsDiagnosticMode(), c.diagnostic);
    }
}

TEST_F(SystemServicesTest, BootModeIsCachedOnceReadAndRereadWhileEmpty)
{
    EXPECT_EQ(BootMode::GetBootModeName(), "") << "no command line file at all";
    EXPECT_FALSE(BootMode::IsDiagnosticMode());

    // Here the line can be read but holds no word, which also gives "".
    WriteFile(fs::path(root.Path()) / "proc/cmdline", "\n");
    EXPECT_EQ(BootMode::GetBootModeName(), "");

    WriteFile(fs::path(root.Path()) / "proc/cmdline", "a audio-test\n");
    EXPECT_EQ(BootMode::GetBootModeName(), "audio-test") << "an empty result is not cached";
    WriteFile(fs::path(root.Path()) / "proc/cmdline", "a normal\n");
    EXPECT_EQ(BootMode::GetBootModeName(), "audio-test") << "a found name is";
    // A name that was set wins over the file, which still says "normal".
    BootMode::SetBootModeName("touch-calibration");
    EXPECT_EQ(BootMode::GetBootModeName(), "touch-calibration");
}

TEST_F(SystemServicesTest, ProductIdIsReadOnceAndLogged)
{
    const fs::path file = fs::path(root.Path()) / "sys/devices/platform/platforminfo/board_product_id";
    EXPECT_EQ(ProductId::GetProductId(), -1);
    // The number of log lines shows how often the file was tried: each uncached query logs exactly
    // one line, a cached one none.
    ASSERT_EQ(logger.lines.size(), 1u);
    EXPECT_NE(logger.lines[0].find("Failed to open product ID file."), std::string::npos);

    WriteFile(file, "3\n");
    EXPECT_EQ(ProductId::GetProductId(), 3) << "a missing file is retried";
    ASSERT_EQ(logger.lines.size(), 2u);
    EXPECT_NE(logger.lines[1].find("Product ID: 3"), std::string::npos);

    WriteFile(file, "17\n");
    // The file now says 17, but the cached 3 is returned until the id is set back to −1.
    EXPECT_EQ(ProductId::GetProductId(), 3);
    EXPECT_EQ(logger.lines.size(), 2u) << "no second read";

    ProductId::SetProductId(-1);
    WriteFile(file, "junk\n");
    EXPECT_EQ(ProductId::GetProductId(), -1) << "no number stays unknown";
}

TEST_F(SystemServicesTest, LaunchReturnsTheExitCodeAndPassesArgumentsVerbatim)
{
    const fs::path out = fs::path(root.Path()) / "out.txt";
    // The script writes its arguments, one to a line, into the file named by the first, so that
    // path is itself the first line read back. Its exit code of 1 shows that the result is passed
    // on and not just taken as success.
    WriteFile(fs::path(root.Path()) / "bin/echo-args",
              "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$1\"\nexit 1\n", true);
    // Shell syntax in an argument stays an argument.
    const std::vector<std::string> arguments = {out.string(), "a b", "$(touch injected)", "; rm -rf x"};
    EXPECT_EQ(SystemUtil::LaunchAndWaitForResult("/bin/echo-args", arguments), 1);
    std::ifstream in(out);
    std::vector<std::string> seen;
    for (std::string line; std::getline(in, line);)
        seen.push_back(line);
    EXPECT_EQ(seen, arguments);
    // Had a shell expanded the argument, the file could have appeared under the root or in the
    // working folder, so both are checked.
    EXPECT_FALSE(fs::exists(fs::path(root.Path()) / "injected"));
    EXPECT_FALSE(fs::exists("injected"));

    WriteFile(fs::path(root.Path()) / "bin/ok", "#!/bin/sh\nexit 0\n", true);
    WriteFile(fs::path(root.Path()) / "bin/killed", "#!/bin/sh\nkill -9 $$\n", true);
    WriteFile(fs::path(root.Path()) / "bin/not-executable", "#!/bin/sh\nexit 0\n", false);
    struct Case
    {
        const char* program;
        int result;
    };
    // A missing or non-executable file still starts a child, which exits with 72 when execv fails.
    // Signal 9 gives 128 + 9 = 137. The last two names lack the leading slash and are turned down
    // before any child starts, even though bin/ok exists under the root.
    const Case cases[] = {
        {"/bin/ok", 0},           {"/bin/missing", 72}, {"/bin/not-executable", 72},
        {"/bin/killed", 128 + 9}, {"ok", -1},           {"bin/ok", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SystemUtil::LaunchAndWaitForResult(c.program, {}), c.result) << c.program;
    EXPECT_EQ(SystemUtil::LaunchAndWaitForResult(nullptr, {}), -1);
}

TEST_F(SystemServicesTest, FileSystemCreatesItsFoldersAndListsTrees)
{
    const fs::path data = fs::path(root.Path()) / "FileSystem";
    FileSystem fileSystem{Poco::Path(data.string())};
    // The constructor alone has made these folders; the test has created nothing yet.
    EXPECT_TRUE(fs::is_directory(data / "External"));
    EXPECT_TRUE(fs::is_directory(data / "Internal/Defaults/Factory"));
    EXPECT_TRUE(fs::is_directory(data / "Internal/Defaults/User"));
    EXPECT_EQ(fileSystem.GetDefaultsFilePathForType("User", "Performance").toString(),
              (data / "Internal/Defaults/User/Performance.defaults").string());

    WriteFile(data / "Internal/A/b.txt", "b");
    WriteFile(data / "Internal/A/C/d.txt", "d");
    WriteFile(data / "Internal/top.txt", "t");
    ::mkfifo((data / "Internal/fifo").c_str(), 0600);

    // Finds a node by its last path component. A folder path ending in a slash has an empty
    // filename(), so the parent's name is compared too. That also matches an entry to the folder
    // it lies in: asking a listing of "A" for "A" would return its first entry.
    auto byName = [](const std::vector<FileNode>& nodes, const std::string& name) -> const FileNode*
    {
        for (const FileNode& node : nodes)
        {
            if (fs::path(node.path).filename() == name ||
                fs::path(node.path).parent_path().filename() == name)
                return &node;
        }
        return nullptr;
    };

    std::vector<FileNode> nodes;
    ASSERT_TRUE(fileSystem.GetFileList(fileSystem.GetInternalRootPath(), nodes, true));
    EXPECT_EQ(byName(nodes, "fifo"), nullptr) << "neither file nor folder";
    ASSERT_NE(byName(nodes, "top.txt"), nullptr);
    // The pointers reach into the vectors, so each listing gets its own vector and none is changed
    // while a pointer into it is in use.
    const FileNode* a = byName(nodes, "A");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->isDirectory);
    ASSERT_NE(byName(a->children, "b.txt"), nullptr);
    const FileNode* c = byName(a->children, "C");
    ASSERT_NE(c, nullptr);
    EXPECT_NE(byName(c->children, "d.txt"), nullptr);

    std::vector<FileNode> folders;
    ASSERT_TRUE(fileSystem.GetFolderList(fileSystem.GetInternalRootPath(), folders, true));
    EXPECT_EQ(byName(folders, "top.txt"), nullptr);
    a = byName(folders, "A");
    ASSERT_NE(a, nullptr);
    // The folders-only filter is not handed down to the recursion, so b.txt appears below A while
    // top.txt is left out above.
    EXPECT_NE(byName(a->children, "b.txt"), nullptr) << "below the first level files are listed too";

    std::vector<FileNode> flat;
    ASSERT_TRUE(fileSystem.GetFileList(fileSystem.GetInternalRootPath(), flat, false));
    a = byName(flat, "A");
    ASSERT_NE(a, nullptr);
    // Without recursion a folder is still listed, with no children.
    EXPECT_TRUE(a->children.empty());

    std::vector<FileNode> none;
    // A missing path fails in stat, and a plain file fails the folder check; neither counts as an
    // empty listing.
    EXPECT_FALSE(fileSystem.GetFileList(Poco::Path((data / "missing").string()), none, true));
    EXPECT_FALSE(fileSystem.GetFileList(Poco::Path((data / "Internal/top.txt").string()), none, true));
}

TEST_F(SystemServicesTest, ExternalRootMayBeALinkToAbsentStorage)
{
    const fs::path data = fs::path(root.Path()) / "FileSystem";
    // The data folder must exist before a link can be placed in it, so it is made here and not
    // left to the constructor.
    fs::create_directories(data);
    // The target is never created, so the link dangles as it would with the stick out. An
    // existence check that followed it would see nothing there, which is why the constructor asks
    // about the link first.
    fs::create_directory_symlink(fs::path(root.Path()) / "media/usb", data / "External");
    FileSystem fileSystem{Poco::Path(data.string())};
    EXPECT_TRUE(fs::is_symlink(data / "External"));
    EXPECT_FALSE(fs::exists(fs::path(root.Path()) / "media/usb")) << "the link is left alone";
}

// The system call syncs: nothing under the platform root is run, and a
// failure is logged once and answered false.
TEST_F(SystemServicesTest, SynchronizeSyncsWithTheSystemCall)
{
    const fs::path data = fs::path(root.Path()) / "FileSystem";
    FileSystem fileSystem{Poco::Path(data.string())};
    const fs::path marker = fs::path(root.Path()) / "ran";
    // A decoy: if the program were run, it would leave the marker and report failure.
    WriteFile(fs::path(root.Path()) / "bin/sync", "#!/bin/sh\ntouch '" + marker.string() + "'\nexit 1\n",
              true);
    EXPECT_TRUE(fileSystem.Synchronize());
    EXPECT_FALSE(fs::exists(marker));
    // A stick that is out is no failure.
    fs::remove_all(data / "External");
    // Opening the absent external folder gives ENOENT, which is accepted for that root, so nothing
    // is logged either.
    EXPECT_TRUE(fileSystem.Synchronize());
    EXPECT_TRUE(logger.lines.empty());
    fs::remove_all(data / "Internal");
    EXPECT_FALSE(fileSystem.Synchronize());
    // Both roots are missing now, but only the internal one must exist, so there is a single line.
    // The destructor of fileSystem syncs once more and logs again, after these checks and while
    // the logger is still installed.
    ASSERT_EQ(logger.lines.size(), 1u);
    EXPECT_NE(logger.lines[0].find("File system sync failed"), std::string::npos) << logger.lines[0];
    EXPECT_NE(logger.lines[0].find((data / "Internal").string()), std::string::npos) << logger.lines[0];
}
} // namespace
} // namespace Quorvane
