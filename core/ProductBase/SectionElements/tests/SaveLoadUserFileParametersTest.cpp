/*
 * Checks saving a list of sounds to a USB stick and loading it back, from finding the stick to the
 * error and finished flags. Temporary folders stand in for the external root and for the
 * platform's mount table and read-only flags, so a stick can appear, be mounted or vanish at will.
 * ResetLoadProcess and ResetSaveProcess prepare a run by scanning for the stick and its files;
 * writing a trigger then carries it out. Folder watchers and a poll timer update the same object
 * from outside the test's thread, so several tests first wait until these are active or quiet.
 */
#include "ProductBase/SectionElements/SaveLoadUserFileParameters.h"

#include "Bank/Program.pb.h"
#include "Database/SoundLibrary.h"
#include "Object/SoundLists.h"
#include "Object/TavuUuid.h"
#include "ProductBase/ProductBase.h"
#include "ProductBase/tests/support/ImportedTestProgram.h"
#include "ProductBase/tests/support/NamedTestProduct.h"
#include "Storage/ObjectInfo.pb.h"
#include "Storage/StorableObjectBase.h"
#include "SystemServices/FileSystem.h"
#include "Util/PlatformRoot.h"
#include "Util/tests/support/TemporaryFolder.h"

#include <Poco/UUIDGenerator.h>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace Quorvane::ProductSectionElements
{
namespace UserFileTest
{
namespace fs = std::filesystem;

// "USER_<name>.DAT" with a name of letters and digits, in "QRV/USER".
class UserFiles : public SaveLoadUserFileParameters
{
  public:
    explicit UserFiles(std::string root)
        : SaveLoadUserFileParameters("User Files", "QRV", "USER", ".DAT", "00"), mRoot(std::move(root))
    {
    }
    // Stops the timer while the overrides and mRoot still exist, since its callback runs on this
    // object.
    ~UserFiles() override { StopTimer(); }

    std::string AdjustFileNameToNameParam(const std::string& fileName) const override
    {
        // Prefix and ending take 5 + 4 = 9 characters, so a longer name has at least one character
        // between them. Checking the length first also keeps the later compare and substr within
        // the string. "USER_03.DAT" has 11 characters and gives the two from position 5, "03"; an
        // empty result marks a name that is not a user file.
        if (fileName.size() <= 9 || fileName.rfind("USER_", 0) != 0 ||
            fileName.compare(fileName.size() - 4, 4, ".DAT") != 0)
            return std::string();
        std::string name = fileName.substr(5, fileName.size() - 9);
        for (char c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                return std::string();
        return name;
    }
    std::string AdjustNameParamToFileName(const std::string& name) const override
    {
        // Does not check the name, so whatever a client wrote ends up in the result unless it is
        // refused elsewhere.
        return "USER_" + name + ".DAT";
    }
    // Runs the timer's work on the calling thread, so a test decides when a poll happens.
    void Poll() { TimerCallback(); }

  protected:
    std::string GetExternalRootPath() const override { return mRoot; }
    // Runs the task at once, so a save or load is over when the write to its trigger returns.
    void QueueBackgroundTask(std::function<void()> task) override { task(); }

  private:
    std::string mRoot;
};

using UserFileProduct = Testing::NamedTestProduct;
using UserFileHost = Testing::NamedTestProductHost;

// Tests the condition at least once, and returns false only after it has failed and the time is
// up. The steady clock keeps the limit unaffected by changes of the system time.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

class UserFileFixture : public ::testing::Test
{
  protected:
    UserFileFixture()
    {
        // Has to come before a UserFiles object looks at the platform. That object is made only on
        // first use, so a test can set up the stick before or after it.
        SetPlatformRoot(platform.Path());
        fs::create_directories(External());
    }
    ~UserFileFixture() override
    {
        // The object goes first, while its folders and the platform root it reads from are still
        // in place.
        files.reset();
        SetPlatformRoot("");
    }

    std::string External() const { return data.Path() + "/External"; }
    std::string Stick() const { return External() + "/STICK"; }
    std::string Folder() const { return Stick() + "/QRV/USER"; }

    // The stick folder with the mount table and read-only flag saying so.
    void MakeStick(bool mounted, const char* readOnly)
    {
        // With mounted false or a null readOnly that piece is left out, so a test can reproduce a
        // stick that is present but not ready and add the rest later.
        fs::create_directories(Folder());
        if (mounted)
            Mount(Stick());
        if (readOnly != nullptr)
            SetReadOnly(Stick(), readOnly);
    }
    void Mount(const std::string& folder)
    {
        fs::create_directories(platform.Path() + "/proc/self");
        // Appends, so earlier entries stay. The device number in the line is fixed and need not be
        // that of the folder; the read-only flag is filed under the folder's real one.
        std::ofstream(platform.Path() + "/proc/self/mountinfo", std::ios::app)
            << "36 25 8:1 / " << folder << " rw,relatime shared:1 - vfat /dev/sda1 rw\n";
    }
    void SetReadOnly(const std::string& folder, const char* flag)
    {
        struct stat info
        {
        };
        // The folder must exist already, and anything to be mounted on it must be mounted before,
        // because its device number names the flag's directory: device 8:1 would give
        // sys/dev/block/8:1/ro.
        ASSERT_EQ(::stat(folder.c_str(), &info), 0);
        const std::string dir = platform.Path() + "/sys/dev/block/" + std::to_string(major(info.st_dev)) +
                                ":" + std::to_string(minor(info.st_dev));
        fs::create_directories(dir);
        std::ofstream(dir + "/ro") << flag;
    }
    void Touch(const std::string& name, const std::string& bytes = "x")
    {
        std::ofstream(Folder() + "/" + name, std::ios::binary) << bytes;
    }
    // A watcher starts on a thread of its own: until it watches, changes
    // go unseen. A new file in the root makes a watching object scan.
    void WaitForRootWatcher(UserFiles& object)
    {
        for (int probe = 0; probe < 300; ++probe)
        {
            // The flag is cleared before the file is written, so a true afterwards comes from a
            // scan and is not left over.
            Set(object.GetUsbParameterUpdated(), ParameterValue(0));
            // A new name each time makes every probe a creation. The probes are plain files, so
            // they do not pass for sticks.
            std::ofstream(External() + "/probe" + std::to_string(probe)) << "p";
            // A probe written before the watcher is active is lost, hence a short wait and another
            // try: up to 300 times 100 ms, about 30 seconds.
            if (WaitUntil([&] { return object.GetUsbParameterUpdated().GetBool(); },
                          std::chrono::milliseconds(100)))
            {
                WaitForQuietRootWatcher(object);
                return;
            }
        }
        ADD_FAILURE() << "the root's watcher never reported";
    }
    // One file can bring several events, and an earlier probe's scan can
    // land late: the watcher is done once a scan no longer follows.
    void WaitForQuietRootWatcher(UserFiles& object)
    {
        for (int round = 0; round < 50; ++round)
        {
            Set(object.GetUsbParameterUpdated(), ParameterValue(0));
            // 300 ms without a new scan counts as quiet. If the flag does rise, a late event was
            // still on its way and another round follows.
            if (!WaitUntil([&] { return object.GetUsbParameterUpdated().GetBool(); },
                           std::chrono::milliseconds(300)))
                return;
        }
        ADD_FAILURE() << "the root's watcher never went quiet";
    }
    UserFiles& Files()
    {
        if (!files)
            files = std::make_unique<UserFiles>(External());
        return *files;
    }
    static void Set(Object& parameter, const ParameterValue& value)
    {
        parameter.SetValue(value, Object::ChangeTypeInternal, false);
    }

    Testing::TemporaryFolder platform{"quorvane-userfile-platform"};
    Testing::TemporaryFolder data{"quorvane-userfile-data"};
    std::unique_ptr<UserFiles> files;
};

TEST_F(UserFileFixture, PreparedLoadAndSaveListTheUserFilesOnTheStick)
{
    MakeStick(true, "0\n");
    // Only 03, 10 and Ab may be listed. "USER_.DAT" has no name, "a-b" contains a hyphen, and
    // "other" lacks the prefix. The directory and the link have valid names but are not regular
    // files.
    Touch("USER_03.DAT");
    Touch("USER_10.DAT");
    Touch("USER_Ab.DAT");
    Touch("USER_.DAT");
    Touch("USER_a-b.DAT");
    Touch("other.DAT");
    fs::create_directories(Folder() + "/USER_dir.DAT");
    fs::create_symlink(Folder() + "/USER_03.DAT", Folder() + "/USER_ln.DAT");

    UserFiles& object = Files();
    object.ResetLoadProcess();
    EXPECT_TRUE(object.GetUsbConnected().GetBool());
    EXPECT_FALSE(object.GetUnavailable().GetBool());
    EXPECT_FALSE(object.GetReadOnly().GetBool());
    EXPECT_TRUE(object.GetUsbParameterUpdated().GetBool());
    EXPECT_TRUE(object.GetTriggerLoadProcess().IsEnabled());
    EXPECT_EQ(object.GetFileList(),
              (std::vector<std::string>{Folder() + "/USER_03.DAT", Folder() + "/USER_10.DAT",
                                        Folder() + "/USER_Ab.DAT"}));
    EXPECT_TRUE(object.GetHasFiles().GetBool());
    EXPECT_EQ(object.GetLocalFileNumber().GetInt(), 0);
    EXPECT_EQ(object.GetFileName().GetNativeValue(), "03");
    EXPECT_TRUE(object.GetShouldOverwriteFile().GetBool());
    Set(object.GetLocalFileNumber(), ParameterValue(1));
    EXPECT_EQ(object.GetFileName().GetNativeValue(), "10");
    // With three files the highest index is 2, so 7 ends there, and the file name follows the
    // clipped number.
    Set(object.GetLocalFileNumber(), ParameterValue(7));
    EXPECT_EQ(object.GetLocalFileNumber().GetInt(), 2) << "clipped to the listed files";
    EXPECT_EQ(object.GetFileName().GetNativeValue(), "Ab");

    object.ResetSaveProcess();
    // Saving starts from the default name given to the constructor and not from the first listed
    // file. No listed file is called 00, so there is nothing to overwrite.
    EXPECT_EQ(object.GetFileName().GetNativeValue(), "00");
    EXPECT_EQ(object.GetLocalFileNumber().GetInt(), 0);
    EXPECT_FALSE(object.GetShouldOverwriteFile().GetBool());
    EXPECT_GT(object.GetFreeSpace(), 0u);
    EXPECT_TRUE(object.IsWatchingExternalRoot());
    EXPECT_TRUE(object.IsWatchingProductDirectory());
    // "aB" matches the listed "Ab", so names are compared without regard to case. For "11" the
    // search returns 0, which is also the index of the first file; only the overwrite flag tells
    // the two apart.
    for (const auto& [name, overwrite, number] :
         {std::tuple{"10", true, 1}, std::tuple{"aB", true, 2}, std::tuple{"11", false, 0}})
    {
        SCOPED_TRACE(name);
        Set(object.GetFileName(), ParameterValue(name));
        EXPECT_EQ(object.GetShouldOverwriteFile().GetBool(), overwrite);
        EXPECT_EQ(object.SearchSameNameUserFile(), number);
    }

    // A file added to the watched folder is listed without another scan.
    bool listed = false;
    // The watcher may not be active yet, so the file is removed and created again until one
    // creation is noticed. The fourth entry joins the three valid files from above.
    for (int attempt = 0; attempt < 300 && !listed; ++attempt)
    {
        fs::remove(Folder() + "/USER_77.DAT");
        Touch("USER_77.DAT");
        listed = WaitUntil([&] { return object.GetFileList().size() == 4u; }, std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(listed);
    object.DeleteDirWatchers();
    EXPECT_FALSE(object.IsWatchingExternalRoot());
    EXPECT_FALSE(object.IsWatchingProductDirectory());
}

TEST_F(UserFileFixture, NoStickAStickMountedLaterAndAStickPulled)
{
    UserFiles& object = Files();
    object.ResetSaveProcess();
    // Without a stick the remaining flags take their blocking values as well: unavailable,
    // read-only and no space.
    EXPECT_FALSE(object.GetUsbConnected().GetBool());
    EXPECT_TRUE(object.GetUnavailable().GetBool());
    EXPECT_TRUE(object.GetReadOnly().GetBool());
    EXPECT_TRUE(object.GetNoSpaceAvailable().GetBool());
    EXPECT_TRUE(object.GetUsbParameterUpdated().GetBool());

    // A link under the root is no stick.
    fs::create_directories(data.Path() + "/elsewhere");
    fs::create_directory_symlink(data.Path() + "/elsewhere", External() + "/LINK");
    object.ScanExternalDirectory();
    EXPECT_FALSE(object.GetUsbConnected().GetBool());
    fs::remove(External() + "/LINK");
    // The root's watcher reports the link's coming and going in its own
    // time; those scans must land before the flag is cleared.
    WaitForRootWatcher(object);

    Set(object.GetUsbParameterUpdated(), ParameterValue(0));
    // The folder is there but missing from the mount table. That counts as connected but
    // unavailable, and the timer keeps looking for the mount.
    MakeStick(false, "0");
    object.ScanExternalDirectory();
    EXPECT_TRUE(object.GetUsbConnected().GetBool());
    EXPECT_TRUE(object.GetUnavailable().GetBool());
    EXPECT_FALSE(object.GetUsbParameterUpdated().GetBool()) << "not known until mounted";
    EXPECT_TRUE(object.IsTimerRunning());
    // A poll before the mount entry exists must change nothing; the same call after it completes
    // the stick's state.
    object.Poll();
    EXPECT_TRUE(object.GetUnavailable().GetBool());
    Mount(Stick());
    object.Poll();
    EXPECT_FALSE(object.GetUnavailable().GetBool());
    EXPECT_FALSE(object.GetReadOnly().GetBool());
    EXPECT_TRUE(object.GetUsbParameterUpdated().GetBool());

    // The removal below is to be noticed without a scan from the test, so the root's watcher must
    // be known to work first.
    WaitForRootWatcher(object);
    fs::remove_all(Stick());
    EXPECT_TRUE(WaitUntil([&] { return !object.GetUsbConnected().GetBool(); }))
        << "the root's watcher reports the removed stick";
    EXPECT_FALSE(object.IsWatchingProductDirectory());
}

TEST_F(UserFileFixture, TheFlagOfTheSticksOwnDeviceAndAnUnreadableFlagIsGivenUp)
{
    // This flag has no line end, while another test writes "0\n"; both forms are understood.
    MakeStick(true, "1");
    UserFiles& object = Files();
    object.ResetLoadProcess();
    EXPECT_TRUE(object.GetReadOnly().GetBool());

    // Takes the flag away while the mount entry stays, so the stick is mounted but its read-only
    // state cannot be found out.
    fs::remove_all(platform.Path() + "/sys");
    Set(object.GetUsbParameterUpdated(), ParameterValue(0));
    object.ScanExternalDirectory();
    EXPECT_FALSE(object.GetUsbParameterUpdated().GetBool());
    // Keeps the object's own timer from polling alongside the loop, which would upset the count of
    // tries.
    object.StopTimer();
    // Runs kMountPollRetries + 2 times, enough to use up the retries and reach the poll that gives
    // up.
    for (int poll = 0; poll <= SaveLoadUserFileParameters::kMountPollRetries + 1; ++poll)
    {
        // The timer is started anew in each round, so finding it stopped after the loop shows that
        // the last poll stopped it.
        object.StartTimer(100000);
        object.Poll();
    }
    EXPECT_TRUE(object.GetUnavailable().GetBool());
    EXPECT_TRUE(object.GetUsbParameterUpdated().GetBool()) << "the panel learns the stick is unusable";
    EXPECT_FALSE(object.IsTimerRunning());
}

TEST_F(UserFileFixture, ATriggerWithoutAStickOrWithABadNameEndsInAnError)
{
    UserFiles& object = Files();
    object.ResetSaveProcess();
    Set(object.GetTriggerSaveProcess(), ParameterValue(1));
    EXPECT_TRUE(object.GetProcessError().GetBool());
    // The trigger falls back to 0 and is enabled again after an error, so it can be used once
    // more.
    EXPECT_EQ(object.GetTriggerSaveProcess().GetInt(), 0);
    EXPECT_TRUE(object.GetTriggerSaveProcess().IsEnabled());
    // Preparing a run clears the error of the one before, even when there is still no stick.
    object.ResetLoadProcess();
    EXPECT_FALSE(object.GetProcessError().GetBool());
    Set(object.GetTriggerLoadProcess(), ParameterValue(1));
    EXPECT_TRUE(object.GetProcessError().GetBool());
    EXPECT_TRUE(object.GetTriggerLoadProcess().IsEnabled());

    MakeStick(true, "0");
    // An empty folder next to the external root; it must still be empty at the end, which shows
    // that no name led a write there.
    fs::create_directories(data.Path() + "/x");
    // Covers separators and dots, the empty name, control characters, 33 and about a million
    // characters, and bytes that are not valid UTF-8: a lone 0xff, a cut-off sequence and an
    // encoded surrogate. The name with a zero byte inside needs its explicit length, or it would
    // end after the first character.
    for (const std::string& name :
         {std::string("../x"), std::string("7/../.."), std::string(".."), std::string("a\\b"),
          std::string(1 << 20, '7'), std::string(), std::string("/"), std::string(1, '\0'),
          std::string("0\0", 2), std::string(33, '7'), std::string("\xff"), std::string("0\xc3"),
          std::string("\xed\xa0\x80"), std::string("0\n")})
    {
        // Shortened so that the name of a million characters does not fill the test's output.
        SCOPED_TRACE(name.substr(0, 16));
        // Each reset clears the error flag, so an error found afterwards belongs to this name and
        // this direction.
        object.ResetSaveProcess();
        Set(object.GetFileName(), ParameterValue(name));
        Set(object.GetTriggerSaveProcess(), ParameterValue(1));
        EXPECT_TRUE(object.GetProcessError().GetBool());
        EXPECT_FALSE(object.GetProcessFinished().GetBool());
        object.ResetLoadProcess();
        Set(object.GetFileName(), ParameterValue(name));
        Set(object.GetTriggerLoadProcess(), ParameterValue(1));
        EXPECT_TRUE(object.GetProcessError().GetBool());
    }
    EXPECT_TRUE(fs::is_empty(data.Path() + "/x"));
    EXPECT_TRUE(fs::is_empty(Folder()));

    // The product folder replaced by a link to elsewhere.
    fs::remove_all(Stick() + "/QRV");
    fs::create_directories(Stick() + "/QRV");
    fs::create_directory_symlink(data.Path() + "/x", Folder());
    object.ResetSaveProcess();
    // The name is a valid one, so the error can only come from the folder being a link.
    Set(object.GetFileName(), ParameterValue("05"));
    Set(object.GetTriggerSaveProcess(), ParameterValue(1));
    EXPECT_TRUE(object.GetProcessError().GetBool());
    EXPECT_TRUE(fs::is_empty(data.Path() + "/x"));
}

// A real library with two stored programs in a list of four slots.
class UserFileLibraryFixture : public UserFileFixture
{
  protected:
    UserFileLibraryFixture()
        : fileSystem(Poco::Path(data.Path() + "/")),
          library(std::make_unique<SoundLibrary>(Poco::Path(data.Path() + "/Internal/"), &fileSystem))
    {
        library->SetHost(&host);
        SoundLibraryBase::SetEngineSoundLibrary(library.get());
        list.RegisterAsSystemSoundList("Test Slots");
    }
    ~UserFileLibraryFixture() override
    {
        // The object belongs to the base fixture and would otherwise outlive the list and library
        // of this class, which are destroyed before the base's members.
        files.reset();
        SoundLibraryBase::SetEngineSoundLibrary(nullptr);
    }
    long long StoreProgram(const std::string& name, std::size_t payloadBytes)
    {
        TavuProtocolMessage::Program program;
        // The payload goes into the program's own name field, which sets the size of the stored
        // data independently of the name it is imported under.
        program.set_name(std::string(payloadBytes, 'p'));
        return Testing::ImportTestProgram(*library, data.Path(), name, program);
    }
    UserFiles& Bound()
    {
        // Ties the object to the four slots, which a save reads and a load overwrites.
        Files().Initialize(list);
        return Files();
    }

    FileSystem fileSystem;
    UserFileHost host;
    std::unique_ptr<SoundLibrary> library;
    FixedSizeSoundList<4> list{"Slots"};
};

TEST_F(UserFileLibraryFixture, SaveWritesTheBundleAndLoadReadsItBack)
{
    const long long a = StoreProgram("A", 10);
    const long long b = StoreProgram("B", 10);
    Set(*list.GetItem(0), ParameterValue(a));
    Set(*list.GetItem(2), ParameterValue(b));
    MakeStick(true, "0");
    // Removes the product folders, so the save has to create them itself.
    fs::remove_all(Stick() + "/QRV");
    UserFiles& object = Bound();
    object.ResetSaveProcess();
    Set(object.GetFileName(), ParameterValue("07"));
    Set(object.GetTriggerSaveProcess(), ParameterValue(1));
    EXPECT_FALSE(object.GetProcessError().GetBool());
    EXPECT_FALSE(object.GetNoSpaceAvailable().GetBool());
    EXPECT_TRUE(object.GetProcessFinished().GetBool());
    EXPECT_TRUE(object.GetTriggerSaveProcess().IsEnabled());
    ASSERT_TRUE(fs::is_regular_file(Folder() + "/USER_07.DAT"));

    // Empties a saved slot, so finding the old id there after the load proves that the file was
    // applied.
    Set(*list.GetItem(0), ParameterValue(0LL));
    object.ResetLoadProcess();
    ASSERT_TRUE(WaitUntil([&] { return object.GetHasFiles().GetBool(); }));
    EXPECT_EQ(object.GetFileName().GetNativeValue(), "07");
    Set(object.GetTriggerLoadProcess(), ParameterValue(1));
    EXPECT_FALSE(object.GetProcessError().GetBool());
    EXPECT_TRUE(object.GetProcessFinished().GetBool());
    EXPECT_EQ(list.GetItem(0)->GetRowId(), a) << "the list takes the file's slots";
    EXPECT_EQ(list.GetItem(2)->GetRowId(), b);

    // Truncated, or its length fields made huge.
    std::string bytes;
    {
        std::ifstream in(Folder() + "/USER_07.DAT", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::string huge = bytes;
    // Keeps the first eight bytes and overwrites the rest up to byte 63; the min keeps a shorter
    // file within bounds.
    for (std::size_t i = 8; i < std::min<std::size_t>(huge.size(), 64); ++i)
        huge[i] = '\xff';
    for (const std::string& broken : {bytes.substr(0, bytes.size() / 2), bytes.substr(0, 5), huge})
    {
        std::ofstream(Folder() + "/USER_08.DAT", std::ios::binary | std::ios::trunc) << broken;
        object.ResetLoadProcess();
        // USER_07.DAT is still on the stick, and the reset picks the first file listed, so the
        // broken one has to be named explicitly.
        Set(object.GetFileName(), ParameterValue("08"));
        Set(object.GetTriggerLoadProcess(), ParameterValue(1));
        EXPECT_TRUE(object.GetProcessError().GetBool());
        EXPECT_FALSE(object.GetProcessFinished().GetBool());
    }
}

TEST_F(UserFileLibraryFixture, ABundleLargerThanTheStickWritesNothing)
{
    MakeStick(false, nullptr);
    // A file system of 64 KiB gives a real shortage of space. Mounting needs privileges, so the
    // test is skipped where they are lacking.
    if (::mount("tmpfs", Stick().c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "mounting a small file system is not allowed here";
    struct Unmount
    {
        std::string folder;
        // Runs on every way out of the test, before the temporary folder is removed. The lazy
        // detach is needed because the object, and perhaps its watchers, still exist at that point
        // and may keep the mount busy.
        ~Unmount() { ::umount2(folder.c_str(), MNT_DETACH); }
    } unmount{Stick()};
    // The mount hides the folders made before it, so they are created again inside it. The flag is
    // written afterwards too, because the mount changes the folder's device number.
    fs::create_directories(Folder());
    Mount(Stick());
    SetReadOnly(Stick(), "0");
    // 200000 bytes of payload cannot fit into the 65536 of the stick.
    Set(*list.GetItem(1), ParameterValue(StoreProgram("Big", 200000)));
    UserFiles& object = Bound();
    object.ResetSaveProcess();
    Set(object.GetTriggerSaveProcess(), ParameterValue(1));
    EXPECT_TRUE(object.GetNoSpaceAvailable().GetBool());
    // Lack of space ends the run as finished with its own flag and not as an error, and no partial
    // file stays behind.
    EXPECT_TRUE(object.GetProcessFinished().GetBool());
    EXPECT_FALSE(object.GetProcessError().GetBool());
    EXPECT_TRUE(fs::is_empty(Folder()));
}

TEST_F(UserFileFixture, ScansRacingOnFourThreadsAgree)
{
    MakeStick(true, "0");
    for (int i = 0; i < 20; ++i)
        Touch("USER_" + std::to_string(i) + ".DAT");
    UserFiles& object = Files();
    object.ResetLoadProcess();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 20; ++i)
                {
                    // Threads 0 and 2 scan from the external root and 1 and 3 scan only the
                    // product folder, so both paths meet on the same file list while the selected
                    // number changes too.
                    if (t % 2 == 0)
                        object.ScanExternalDirectory();
                    else
                        object.ScanProductDirectory();
                    Set(object.GetLocalFileNumber(), ParameterValue(i % 20));
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    // One scan after the threads have joined gives the expected 20 files a settled state to be
    // checked against.
    object.ScanProductDirectory();
    EXPECT_EQ(object.GetFileList().size(), 20u);
    EXPECT_TRUE(object.GetHasFiles().GetBool());
}
} // namespace UserFileTest
} // namespace Quorvane::ProductSectionElements
