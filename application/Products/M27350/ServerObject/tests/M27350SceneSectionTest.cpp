/*
 * Drives the root object's scene section against a real sound library in temporary folders:
 * sixteen slots, four banks of four, that hold row ids of stored performances. Choosing a slot by
 * bank and number selects its performance if it is occupied and stores the current one there if it
 * is empty. Writing, reverting and mirrored settings work on the performance held by the
 * process-wide selector, which the fixture installs before the root exists and releases in a fixed
 * order. A subclass holds background stores back to test their timing, and a faked USB stick
 * serves the scene files.
 */
#include "application/Products/M27350/ServerObject/M27350SceneSection.h"
#include "application/Products/M27350/ServerObject/M27350RootObject.h"

#include "API/ObjectServer/QDMServer.h"
#include "Bank/Performance.h"
#include "Bank/PerformanceSelect.h"
#include "Database/SoundLibrary.h"
#include "DatabaseTestSupport.h"
#include "Engine/Engine.h"
#include "Engine/SstManager.h"
#include "ProductBase/ProductBase.h"
#include "ProductBase/tests/support/NamedTestProduct.h"
#include "SystemServices/FileSystem.h"
#include "Util/PlatformRoot.h"
#include "Util/tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

namespace Quorvane::M27350
{
namespace SceneSectionTestImpl
{
namespace fs = std::filesystem;

using SceneTestProduct = Testing::NamedTestProduct;
using SceneTestHost = Testing::NamedTestProductHost;

// Polls until the condition holds, for up to 30 seconds, and returns false on a timeout. The
// condition is tried before the clock, so one that already holds returns at once; the steady clock
// keeps a change of system time from moving the deadline.
bool SceneWaitFor(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

Poco::UUID Uuid(const SoundLibraryBase& library, long long row)
{
    return library.GetUuidOfRow(row);
}

void SetSceneValue(Object& parameter, const ParameterValue& value)
{
    parameter.SetValue(value, Object::ChangeTypeInternal, false);
}

// One data root with its library, the current-performance selector holding
// a performance of the test's own, and the root object with its scenes.
class SceneFixture : public ::testing::Test
{
  protected:
    // The engine's library and the selected performance must be in place before the root is built,
    // because its scene section follows the selector's performance from the start.
    SceneFixture()
        : fileSystem(Poco::Path(data.Path() + "/")),
          library(std::make_unique<SoundLibrary>(Poco::Path(data.Path() + "/Internal/"), &fileSystem))
    {
        SetPlatformRoot(platform.Path());
        library->SetHost(&host);
        SoundLibraryBase::SetEngineSoundLibrary(library.get());
        // The performance is a member, so the fixture and not a reference count must end its life;
        // the references are taken before the selector gets the pointer.
        current.AddReference();
        current.AddReference();
        Selector().ReplacePerformance(&current);
        root = std::make_unique<RootObject>();
    }
    ~SceneFixture() override
    {
        // The selector outlives the test: its debounce must not fire into a
        // library or engine that is going.
        Selector().StopTimer();
        // The parts are separated while they still exist: the library stops calling the selector,
        // the root goes while the performance it follows is there, and then the selector lets go
        // of that performance. The timer is stopped once more in case the replacement started it.
        library->RemoveListener(&Selector());
        root.reset();
        Selector().ReplacePerformance(nullptr);
        Selector().StopTimer();
        // No engine thread runs here: a change of performance the debounce
        // queued for it would run in the next test that starts one, on rows
        // of a library that is gone.
        TaskQueue& background = Engine::GetInstance()->GetBackgroundTaskQueue();
        background.Shutdown(0);
        background.Reopen();
        // The sounding slot holds the fixture's performance, which goes with it.
        SstManager::GetInstance()->Shutdown();
        SoundLibraryBase::SetEngineSoundLibrary(nullptr);
        SetPlatformRoot("");
    }

    static PerformanceSelect& Selector() { return QDMServer::GetInstance()->GetCurrentPerformance(); }
    // The row id of the selected performance, or 0 while none is selected.
    static long long Selected() { return Selector().GetSelect().GetNativeValue(); }
    SceneSection& Scenes() { return root->GetSceneControl(); }
    // Slots count through the banks in fours, slot = bank * 4 + number, so C4 with bank 2 and
    // number 3 is slot 11. Row id 0 means the slot is empty.
    long long Slot(int slot) { return Scenes().GetScenes().GetItem(slot)->GetRowId(); }
    // Asks the database file through the sqlite shell, past the library's own objects. Trailing
    // newlines go, so a single row can be compared as plain text, its columns parted by a bar.
    std::string Sql(const std::string& command) const
    {
        std::string out =
            QuorvaneTest::RunSqliteShell(data.Path() + "/Internal/Database/quorvane.db", command);
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }
    // A stored performance in the slot.
    long long Occupy(int slot, int tempo)
    {
        // The performance is written as a new row and the slot is given its row id, so the local
        // object may go at the end. The tempo gives stored performances something to differ by.
        Performance stored;
        stored.GetTempo().SetValue(ParameterValue(tempo), Object::ChangeTypeInternal, false);
        const long long row = stored.WriteToDatabase(0, nullptr);
        EXPECT_GT(row, 0);
        SetSceneValue(*Scenes().GetScenes().GetItem(slot), ParameterValue(row));
        return row;
    }
    // Makes an ordinary folder in the data root look like a mounted, writable USB stick: under the
    // platform root, mountinfo names it as a vfat mount and a sysfs-style entry holds its
    // read-only flag.
    void MakeStick()
    {
        fs::create_directories(Folder());
        fs::create_directories(platform.Path() + "/proc/self");
        std::ofstream(platform.Path() + "/proc/self/mountinfo")
            << "36 25 8:1 / " << Stick() << " rw,relatime shared:1 - vfat /dev/sda1 rw\n";
        struct stat info
        {
        };
        ASSERT_EQ(::stat(Stick().c_str(), &info), 0);
        // The entry is named by device number, so that number must be the real one of the disk
        // holding the folder; the 8:1 in the mountinfo line is not used for it.
        const std::string flag = platform.Path() + "/sys/dev/block/" + std::to_string(major(info.st_dev)) +
                                 ":" + std::to_string(minor(info.st_dev));
        fs::create_directories(flag);
        std::ofstream(flag + "/ro") << "0\n";
    }
    std::string Stick() const { return data.Path() + "/External/STICK"; }
    std::string Folder() const { return Stick() + "/JEX/BELVONTAINE"; }
    void SetPanelMode(int mode) { SetSceneValue(root->GetPanelMode(), ParameterValue(mode)); }

    // Members are destroyed from the last to the first: the root goes before the performance, the
    // library before the host and file system whose addresses it was given, and the folders at the
    // very end.
    Testing::TemporaryFolder platform{"quorvane-scene-platform"};
    Testing::TemporaryFolder data{"quorvane-scene-data"};
    FileSystem fileSystem;
    SceneTestHost host;
    std::unique_ptr<SoundLibrary> library;
    Performance current;
    std::unique_ptr<RootObject> root;
};

TEST_F(SceneFixture, ChoosingSelectsOccupiedSlotsAndStoresIntoEmptyOnes)
{
    SceneSection& scenes = Scenes();
    EXPECT_EQ(scenes.GetFollowedPerformance(), &current);
    EXPECT_STREQ(scenes.GetParent()->GetName(), "M27350");
    const long long a1 = Occupy(0, 12100);
    const long long a2 = Occupy(1, 12200);
    const long long b2 = Occupy(5, 12300);
    const long long c1 = Occupy(8, 12400);
    const std::string rows = Sql("SELECT COUNT(*) FROM SoundDatabase");

    // Number 1 in bank 0 is slot 1, A2. The bank change that follows keeps the number, so it lands
    // on slot 1 * 4 + 1 = 5, which is B2.
    SetSceneValue(scenes.GetScene(), ParameterValue(1));
    EXPECT_EQ(Selected(), a2);
    SetSceneValue(scenes.GetSceneBank(), ParameterValue(1));
    EXPECT_EQ(Selected(), b2);
    EXPECT_EQ(scenes.GetSceneBank().ValueToString(false), "B");
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM SoundDatabase"), rows) << "nothing stored";

    // C1 is occupied; C4 is empty and takes the current performance at once.
    SetSceneValue(scenes.GetSceneBank(), ParameterValue(2));
    SetSceneValue(scenes.GetScene(), ParameterValue(0));
    EXPECT_EQ(Selected(), c1);
    SetSceneValue(scenes.GetScene(), ParameterValue(3));
    const long long c4 = Slot(11);
    ASSERT_GT(c4, c1);
    EXPECT_EQ(current.GetDatabaseRowId(), c4);
    // The stored name spells the slot, and bank and number share one integer with the bank in the
    // upper half: C4 gives 2 * 65536 + 3 = 131075.
    EXPECT_EQ(Sql("SELECT Name, BankAndProgram, IsInProgramBank FROM SoundDatabase WHERE ID = " +
                  std::to_string(c4)),
              "JEX Belvontaine Scene C4|" + std::to_string(2 * 65536 + 3) + "|1");
    EXPECT_EQ(scenes.GetSceneBank().GetInt(), 2);
    EXPECT_EQ(scenes.GetScene().GetInt(), 3);

    // Writing into an occupied slot replaces its record in place.
    const Poco::UUID b2Uuid = Uuid(*library, b2);
    const std::string count = Sql("SELECT COUNT(*) FROM SoundDatabase");
    SetSceneValue(scenes.GetWriteBank(), ParameterValue(1));
    SetSceneValue(scenes.GetWriteNumber(), ParameterValue(1));
    // The trigger comes last, because the write goes to the position as it stands at that moment:
    // bank 1, number 1, slot 5.
    SetSceneValue(scenes.GetTriggerWriting(), ParameterValue(1));
    EXPECT_EQ(scenes.GetTriggerWriting().GetInt(), 0);
    EXPECT_TRUE(scenes.GetTriggerWriting().IsEnabled());
    // Row id and UUID both stay, so whatever refers to this performance by either still finds it.
    EXPECT_EQ(Slot(5), b2);
    EXPECT_EQ(Uuid(*library, b2), b2Uuid);
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM SoundDatabase"), count);
    EXPECT_EQ(Sql("SELECT Name FROM SoundDatabase WHERE ID = " + std::to_string(b2)),
              "JEX Belvontaine Scene B2");
    EXPECT_EQ(Slot(0), a1);
    EXPECT_EQ(Slot(11), c4);
    EXPECT_EQ(scenes.GetSceneBank().GetInt(), 1) << "the buttons show where the performance now is";
    EXPECT_EQ(scenes.GetScene().GetInt(), 1);

    // Out of range: ignored.
    SetSceneValue(scenes.GetSceneBank(), ParameterValue(9));
    EXPECT_EQ(scenes.GetSceneBank().GetInt(), 3) << "clipped by its descriptor";
}

TEST_F(SceneFixture, EditedStateMirrorsAndRevert)
{
    SceneSection& scenes = Scenes();
    EXPECT_EQ(scenes.GetTempo().GetInt(), 12000);
    // A user change goes into the undo history, and with that the scene counts as edited.
    current.GetTempo().SetValue(ParameterValue(13000), Object::ChangeTypeUser, false);
    EXPECT_EQ(scenes.GetTempo().GetInt(), 13000) << "mirrored";
    EXPECT_TRUE(scenes.GetSceneEdited().GetBool());
    SetSceneValue(scenes.GetOctave(), ParameterValue(3));
    EXPECT_EQ(current.GetOctaveShift().GetInt(), 2) << "clipped before it reaches the performance";
    SetSceneValue(scenes.GetRotaryEnable(), ParameterValue(1));
    EXPECT_EQ(current.GetVortelleController().GetEnableRotarySpeaker().GetInt(), 1);

    SetSceneValue(scenes.GetWriteBank(), ParameterValue(3));
    SetSceneValue(scenes.GetWriteNumber(), ParameterValue(3));
    SetSceneValue(scenes.GetTriggerWriting(), ParameterValue(1));
    EXPECT_FALSE(scenes.GetSceneEdited().GetBool()) << "stored: the history is cleared";
    const long long d4 = Slot(15);
    ASSERT_GT(d4, 0);
    const long long other = Occupy(1, 12500);

    // The revert works on the selected performance: it sets the selection to 0, waits, and then
    // selects the same row again. The trigger is back at 0 straight away, without waiting for
    // that.
    SetSceneValue(Selector().GetSelect(), ParameterValue(d4));
    SetSceneValue(scenes.GetTriggerRevertScene(), ParameterValue(1));
    EXPECT_EQ(scenes.GetTriggerRevertScene().GetInt(), 0);
    EXPECT_TRUE(scenes.GetTriggerRevertScene().IsEnabled());
    EXPECT_TRUE(SceneWaitFor([d4] { return Selected() == d4; })) << "reselected after the pause";

    // Another scene chosen during the pause keeps its choice.
    SetSceneValue(scenes.GetTriggerRevertScene(), ParameterValue(1));
    EXPECT_EQ(Selected(), 0);
    EXPECT_TRUE(scenes.IsTimerRunning());
    // The new choice stops the pending timer; were it left running, D4 would be selected again
    // over A2.
    SetSceneValue(scenes.GetSceneBank(), ParameterValue(0));
    SetSceneValue(scenes.GetScene(), ParameterValue(1));
    EXPECT_FALSE(scenes.IsTimerRunning());
    EXPECT_EQ(Selected(), other);
}

// Counts the calls it gets from the objects it listens to.
class CountingListener : public Object::Listener
{
  public:
    void ObjectValueAboutToChange(Object*) override { ++aboutToChange; }
    void ObjectValueChanged(Object*) override { ++changed; }
    int aboutToChange = 0;
    int changed = 0;
};

// A setting the performance changes shows in its mirror, whose listeners
// hear it, and is not written back as an edit; the setting's own listeners
// still hear it about to change beside the section, which passes that over.
// An edit of the mirror still reaches the performance.
TEST_F(SceneFixture, APerformanceSettingShowsInItsMirrorAndGoesNoWayBack)
{
    SceneSection& scenes = Scenes();
    // The performance sets value, and edit is then set through the mirror. The two differ in each
    // row, so the second pass makes a real change.
    struct Case
    {
        const char* name;
        Object& setting;
        Object& mirror;
        int value;
        int edit;
    };
    const Case cases[] = {
        {"octave", current.GetOctaveShift(), scenes.GetOctave(), -2, 1},
        {"tempo", current.GetTempo(), scenes.GetTempo(), 14000, 9000},
        {"rotary enable", current.GetVortelleController().GetEnableRotarySpeaker(), scenes.GetRotaryEnable(),
         1, 0},
        {"rotary type", current.GetVortelleController().GetRotationType(), scenes.GetRotaryType(), 3, 2},
    };
    // An edit through a mirror lands in this history, so an empty one after a change of the
    // setting proves that the mirror did not write back.
    UndoManagerBase& history = current.GetPerformanceUndoManager();
    for (const Case& c : cases)
    {
        CountingListener ofSetting, ofMirror;
        c.setting.AddListener(&ofSetting);
        c.mirror.AddListener(&ofMirror);
        c.setting.SetValue(ParameterValue(c.value), Object::ChangeTypeInternal, false);
        EXPECT_EQ(c.mirror.GetValue().ToInt64(), c.value) << c.name;
        EXPECT_EQ(ofMirror.changed, 1) << c.name;
        EXPECT_EQ(ofSetting.aboutToChange, 1) << c.name;
        EXPECT_EQ(ofSetting.changed, 1) << c.name;
        EXPECT_FALSE(history.CanUndo()) << c.name << ": no edit came back";
        // Both listeners live on the stack of this pass and must be taken off before it ends, or
        // the objects would call into dead ones.
        c.setting.RemoveListener(&ofSetting);
        c.mirror.RemoveListener(&ofMirror);
    }
    EXPECT_FALSE(scenes.GetSceneEdited().GetBool());
    // The way back is tried in a loop of its own, because its edits fill the history that the
    // first loop expects to stay empty.
    for (const Case& c : cases)
    {
        SetSceneValue(c.mirror, ParameterValue(c.edit));
        EXPECT_EQ(c.setting.GetValue().ToInt64(), c.edit) << c.name;
    }
    EXPECT_TRUE(history.CanUndo());
}

// Holds the background tasks until the test runs them, as a busy
// background thread would.
class HeldTasksSceneSection : public SceneSection
{
  public:
    using SceneSection::SceneSection;
    // Tasks stay here after they have run, so the count goes on growing and a new task is found at
    // the back.
    std::vector<std::function<void()>> held;

  protected:
    // Where the section would hand a store to the background thread, this keeps it for the test to
    // run on its own thread at a chosen moment.
    void QueueBackgroundTask(std::function<void()> task) override { held.push_back(std::move(task)); }
};

// An empty slot chosen stores the performance later; a scene chosen before
// that store ends stays shown, though the store shows its own slot otherwise.
TEST_F(SceneFixture, AStoreQueuedBeforeAChoiceLeavesThatChoiceShown)
{
    // A second section beside the root's, with slots of its own. The fixture's Occupy and Slot
    // work on the root's section, so this test fills and reads slots through scenes itself.
    HeldTasksSceneSection scenes(root.get());
    Performance stored;
    const long long a1 = stored.WriteToDatabase(0, nullptr);
    ASSERT_GT(a1, 0);
    SetSceneValue(*scenes.GetScenes().GetItem(0), ParameterValue(a1));

    SetSceneValue(scenes.GetScene(), ParameterValue(1));
    ASSERT_EQ(scenes.held.size(), 1u) << "A2 is empty: the store waits";
    SetSceneValue(scenes.GetScene(), ParameterValue(0));
    EXPECT_EQ(Selected(), a1) << "A1 chosen while the store waits";
    scenes.held.front()();
    const long long a2 = scenes.GetScenes().GetItem(1)->GetRowId();
    EXPECT_GT(a2, a1) << "the store still fills A2";
    EXPECT_EQ(current.GetDatabaseRowId(), a2);
    EXPECT_EQ(scenes.GetScene().GetInt(), 0) << "A1 stays shown";

    // A store with no choice after it shows where the performance went.
    SetSceneValue(scenes.GetScene(), ParameterValue(2));
    ASSERT_EQ(scenes.held.size(), 2u);
    scenes.held.back()();
    EXPECT_EQ(scenes.GetScenes().GetItem(2)->GetRowId(), current.GetDatabaseRowId());
    EXPECT_EQ(scenes.GetScene().GetInt(), 2);
}

// A store waits on the background thread while the write-scene mode moves
// the write position and cancels: each store goes into the slot it was
// queued for, and the slot in use stays shown.
TEST_F(SceneFixture, AStoreWaitingWhileTheWritePositionMovesFillsItsOwnSlot)
{
    HeldTasksSceneSection scenes(root.get());
    // Bank and number are set one at a time and both changes are a choice: bank 2 with number 0 is
    // C1, slot 8, then number 3 makes it C4, slot 11. Hence two stores wait.
    SetSceneValue(scenes.GetSceneBank(), ParameterValue(2));
    SetSceneValue(scenes.GetScene(), ParameterValue(3));
    ASSERT_EQ(scenes.held.size(), 2u) << "C1, then C4 are empty: both stores wait";
    EXPECT_EQ(scenes.GetWriteBank().GetInt(), 2);
    EXPECT_EQ(scenes.GetWriteNumber().GetInt(), 3);

    // The mode's choice of C2 while the stores wait; then the trigger of a
    // write into B3, which waits behind them too.
    SetSceneValue(scenes.GetWriteNumber(), ParameterValue(1));
    // Moving the write position queues nothing; the trigger does. The position is then bank 1,
    // number 2, slot 6.
    SetSceneValue(scenes.GetWriteBank(), ParameterValue(1));
    SetSceneValue(scenes.GetWriteNumber(), ParameterValue(2));
    SetSceneValue(scenes.GetTriggerWriting(), ParameterValue(1));
    ASSERT_EQ(scenes.held.size(), 3u);
    // Moved on before the stores run.
    SetSceneValue(scenes.GetWriteBank(), ParameterValue(0));
    // The write position is now A1, so a store that read it when run, instead of keeping its own
    // slot, would fill slot 0.
    SetSceneValue(scenes.GetWriteNumber(), ParameterValue(0));
    // Run in the order they were queued, so the write into B3 comes last and decides what is
    // shown.
    for (const auto& task : scenes.held)
        task();

    const struct
    {
        int slot;
        const char* name;
    } stored[] = {
        {8, "JEX Belvontaine Scene C1"}, {11, "JEX Belvontaine Scene C4"}, {6, "JEX Belvontaine Scene B3"}};
    for (const auto& expected : stored)
    {
        const long long row = scenes.GetScenes().GetItem(expected.slot)->GetRowId();
        ASSERT_GT(row, 0) << expected.name;
        EXPECT_EQ(Sql("SELECT Name FROM SoundDatabase WHERE ID = " + std::to_string(row)), expected.name);
    }
    for (int slot : {0, 9})
        EXPECT_EQ(scenes.GetScenes().GetItem(slot)->GetRowId(), 0) << "slot " << slot << " was never chosen";
    EXPECT_EQ(current.GetDatabaseRowId(), scenes.GetScenes().GetItem(6)->GetRowId());
    EXPECT_EQ(scenes.GetSceneBank().GetInt(), 1) << "the last store, the write, shows B3";
    EXPECT_EQ(scenes.GetScene().GetInt(), 2);
    EXPECT_EQ(scenes.GetWriteBank().GetInt(), 0) << "a store leaves the write position alone";
    EXPECT_EQ(scenes.GetWriteNumber().GetInt(), 0);
}

TEST_F(SceneFixture, SceneFileNamesOfferOnlyOneOrTwoDigits)
{
    const SceneSection::SaveLoadSCEFileParameters& files = Scenes().GetSceneFiles();
    EXPECT_STREQ(files.GetName(), "Save/Load .SCE File");
    EXPECT_EQ(files.AdjustNameParamToFileName("07"), "BELVONTAINE_07.SCE");
    struct Case
    {
        const char* file;
        const char* name;
    };
    // The name is what stands between the fixed prefix and .SCE, kept as written if it is one or
    // two digits: 05 and 5 stay two different names. Three digits, letters, a sign, a path or
    // nothing at all give an empty name, and so does a file name too short to hold the prefix.
    for (const Case& c :
         {Case{"BELVONTAINE_05.SCE", "05"}, Case{"BELVONTAINE_5.SCE", "5"}, Case{"BELVONTAINE_123.SCE", ""},
          Case{"BELVONTAINE_AB.SCE", ""}, Case{"BELVONTAINE_.SCE", ""}, Case{"BELVONTAINE_../x.SCE", ""},
          Case{"BELVONTAINE_-1.SCE", ""}, Case{".SC", ""}})
    {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(files.AdjustFileNameToNameParam(c.file), c.name);
    }

    // The stick and its files must be there before the mode is entered, since entering it reads
    // the folder.
    MakeStick();
    for (const char* name :
         {"BELVONTAINE_05.SCE", "BELVONTAINE_5.SCE", "BELVONTAINE_123.SCE", "BELVONTAINE_AB.SCE"})
        std::ofstream(Folder() + "/" + name) << "x";
    SetPanelMode(SceneSection::kPanelModeLoadScene);
    SceneSection::SaveLoadSCEFileParameters& live = Scenes().GetSceneFiles();
    EXPECT_TRUE(live.GetUsbParameterUpdated().GetBool());
    EXPECT_EQ(live.GetFileList(),
              (std::vector<std::string>{Folder() + "/BELVONTAINE_05.SCE", Folder() + "/BELVONTAINE_5.SCE"}));
    EXPECT_EQ(live.GetFileName().GetNativeValue(), "05");
    EXPECT_TRUE(live.IsWatchingExternalRoot());
    SetPanelMode(0);
    EXPECT_FALSE(live.IsWatchingExternalRoot()) << "leaving the mode stops the watching";
    SetPanelMode(SceneSection::kPanelModeSaveScene);
    EXPECT_EQ(live.GetFileName().GetNativeValue(), "00");
    EXPECT_TRUE(live.GetTriggerSaveProcess().IsEnabled());
    SetPanelMode(2);
    EXPECT_FALSE(live.IsWatchingExternalRoot());
}

TEST_F(SceneFixture, ASavedSceneFileDecodesAndRefillsAnotherDataRoot)
{
    const long long a1 = Occupy(0, 12100);
    const long long b3 = Occupy(6, 12200);
    MakeStick();
    SetPanelMode(SceneSection::kPanelModeSaveScene);
    SceneSection::SaveLoadSCEFileParameters& files = Scenes().GetSceneFiles();
    // The name is set after the mode, because entering save mode puts in a proposal of its own.
    SetSceneValue(files.GetFileName(), ParameterValue("07"));
    SetSceneValue(files.GetTriggerSaveProcess(), ParameterValue(1));
    // Finished is read right after the trigger, so the save has to run to its end within that
    // call.
    ASSERT_TRUE(files.GetProcessFinished().GetBool());
    ASSERT_FALSE(files.GetProcessError().GetBool());
    const std::string file = Folder() + "/BELVONTAINE_07.SCE";
    ASSERT_TRUE(fs::is_regular_file(file));
    const std::string decoded = QuorvaneTest::DecodeObjectFilePayload(
        file, "TavuProtocolMessage.SoundListBundle", "Database/SoundList.proto", data.Path() + "/scratch");
    EXPECT_NE(decoded.find("product_type: \"JEX Belvontaine\""), std::string::npos) << decoded;
    EXPECT_NE(decoded.find("name: \"Scenes\""), std::string::npos);
    TavuProtocolMessage::SoundList stored;
    Scenes().GetScenes().Store(stored);
    EXPECT_EQ(stored.item_size(), 16);
    std::size_t items = 0;
    for (std::size_t at = decoded.find("collection_name: \"Scenes\""); at != std::string::npos;
         at = decoded.find("collection_name: \"Scenes\"", at + 1))
        ++items;
    // Storing the slots as settings writes sixteen items, empty ones too; the file holds just the
    // two occupied ones.
    EXPECT_EQ(items, 2u);
    EXPECT_NE(decoded.find("index_in_collection: 1"), std::string::npos);
    // Row ids belong to one database and mean nothing in another, so the UUIDs are what the
    // reloaded scenes are compared by.
    const Poco::UUID a1Uuid = Uuid(*library, a1);
    const Poco::UUID b3Uuid = Uuid(*library, b3);

    // Another instrument: its own data root, library and scenes.
    Testing::TemporaryFolder otherData{"quorvane-scene-other"};
    FileSystem otherFileSystem(Poco::Path(otherData.Path() + "/"));
    SoundLibrary other(Poco::Path(otherData.Path() + "/Internal/"), &otherFileSystem);
    other.SetHost(&host);
    // The old root is dropped before the library changes and a new one is built after, so no root
    // lives through the switch and the new scenes start on the other library.
    root.reset();
    SoundLibraryBase::SetEngineSoundLibrary(&other);
    root = std::make_unique<RootObject>();
    const std::string otherFolder = otherData.Path() + "/External/STICK/JEX/BELVONTAINE";
    fs::create_directories(otherFolder);
    fs::copy_file(file, otherFolder + "/BELVONTAINE_07.SCE");
    std::ofstream(platform.Path() + "/proc/self/mountinfo", std::ios::app)
        << "37 25 8:1 / " << otherData.Path() << "/External/STICK rw - vfat /dev/sda1 rw\n";
    SetPanelMode(SceneSection::kPanelModeLoadScene);
    SceneSection::SaveLoadSCEFileParameters& load = Scenes().GetSceneFiles();
    ASSERT_EQ(load.GetFileName().GetNativeValue(), "07");
    SetSceneValue(load.GetTriggerLoadProcess(), ParameterValue(1));
    EXPECT_FALSE(load.GetProcessError().GetBool());
    EXPECT_TRUE(load.GetProcessFinished().GetBool());
    EXPECT_EQ(Uuid(other, Slot(0)), a1Uuid);
    EXPECT_EQ(Uuid(other, Slot(6)), b3Uuid);
    for (int slot : {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15})
        EXPECT_EQ(Slot(slot), 0) << slot;

    // The file carries the product type it was saved under, and a product of another name must
    // refuse it. The mode is left and entered again for a new load; the root is the same, so load
    // still refers to a live object.
    host.product.name = "Another Product";
    SetPanelMode(0);
    SetPanelMode(SceneSection::kPanelModeLoadScene);
    SetSceneValue(load.GetTriggerLoadProcess(), ParameterValue(1));
    EXPECT_TRUE(load.GetProcessError().GetBool());
    // The other library is a local and goes at the end of this test, before the fixture's
    // destructor runs. The timer, the listener and the root are therefore taken off it here, and
    // the fixture's library is put back as the engine's.
    Selector().StopTimer();
    other.RemoveListener(&Selector());
    root.reset();
    SoundLibraryBase::SetEngineSoundLibrary(library.get());
}
} // namespace SceneSectionTestImpl
} // namespace Quorvane::M27350
