// The product's demo-song player with a stand-in "aplaymidi" under the
// platform root that logs its arguments and plays for as long as the test
// says; each song takes at least the player's minimum time, so these tests
// run on the wall clock.
#include "application/Products/M27350/ServerObject/M27350DemoSongParams.h"

#include "API/ObjectServer/QDMServer.h"
#include "Bank/PerformanceSelect.h"
#include "Engine/DebugSettings.h"
#include "Engine/Engine.h"
#include "Engine/SystemPreferences.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "application/Products/M27350/ServerObject/Components/Controllers/M27350Dynamics.h"
#include "application/Products/M27350/ServerObject/M27350MainOutput.h"
#include "application/Products/M27350/ServerObject/M27350MatrixControl.h"
#include "application/Products/M27350/ServerObject/M27350RootObject.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace Quorvane::M27350
{
namespace
{
namespace fs = std::filesystem;

// Gives the player the fixture's output in place of the product's own. The destructor stops the
// player while this class's override and pointer still exist; once the base destructor runs, a
// call to GetMainOutput would no longer reach them.
class DemoWithOutput : public DemoSongParams
{
  public:
    DemoWithOutput(RootObject* root, const std::string& internal, MainOutput* output)
        : DemoSongParams(root, internal), mOutput(output)
    {
    }
    ~DemoWithOutput() override { ShutDownPlayer(); }

  protected:
    MainOutput* GetMainOutput() const override { return mOutput; }

  private:
    // Not owned; the fixture's output has to outlive the demo.
    MainOutput* mOutput;
};

// Polls every 10 ms and gives up after the time allowed. The condition is tested before the
// deadline, so one that already holds succeeds at once. The steady clock keeps a change of the
// system time from cutting the wait short.
bool DemoWaitFor(const std::function<bool()>& condition, int seconds = 60)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class DemoSongTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        engine = Engine::GetInstance();
        engine->StartThread(5, SchedulingPolicy::OTHER);
        preferences = engine->GetSystemPreferences();
        selector = &QDMServer::GetInstance()->GetCurrentPerformance();
        internal = platform.Path() + "/data/Internal";
        fs::create_directories(internal + "/M27350/DemoSong");
        const std::string bin = platform.Path() + "/usr/bin";
        fs::create_directories(bin);
        log = bin + "/aplaymidi.log";
        seconds = bin + "/aplaymidi.seconds";
        // Takes its playing time, logs its arguments, then plays (sleeps):
        // once a song is in the log its time is fixed, whatever the test
        // writes next.
        std::ofstream(bin + "/aplaymidi")
            << "#!/bin/sh\n"
               "seconds=$(cat '"
            << seconds << "' 2>/dev/null)\necho \"$*\" >> '" << log << "'\nexec sleep \"${seconds:-0}\"\n";
        ::chmod((bin + "/aplaymidi").c_str(), 0755);
        PlayFor("0");
        root = std::make_unique<RootObject>();
    }
    void TearDown() override
    {
        // The demo holds a plain pointer to the root object, so it is destroyed first, which also
        // stops its player.
        demo.reset();
        root.reset();
        // A settings write the test's changes asked for would land in the working folder.
        engine->StopTimer();
        engine->GetBackgroundTaskQueue().Wakeup();
        engine->StopThread(2000);
    }
    // Replaced whole, so that a player starting meanwhile reads the old
    // time or the new one, never an empty file.
    void PlayFor(const char* time)
    {
        std::ofstream(seconds + ".new") << time << "\n";
        fs::rename(seconds + ".new", seconds);
    }
    void Songs(int count)
    {
        for (int i = 1; i <= count; ++i)
        {
            char name[16];
            std::snprintf(name, sizeof name, "%02d.mid", i);
            std::ofstream(internal + "/M27350/DemoSong/" + name) << "MThd";
        }
    }
    // Has to build the same two-digit name as Songs, since the tests compare these paths with the
    // logged arguments as text.
    std::string Song(int n)
    {
        char name[16];
        std::snprintf(name, sizeof name, "%02d.mid", n);
        return internal + "/M27350/DemoSong/" + name;
    }
    // Not part of SetUp, so that a test can fill the song folder before the player exists.
    void MakeDemo() { demo = std::make_unique<DemoWithOutput>(root.get(), internal, &output); }
    // One line for each start of the player, oldest first. Before the first start there is no log
    // and the list is empty.
    std::vector<std::string> Played()
    {
        std::vector<std::string> lines;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    bool WaitForPlayed(std::size_t count)
    {
        return DemoWaitFor([&] { return Played().size() >= count; });
    }
    bool WaitForSongPlaying(int n)
    {
        return DemoWaitFor(
            [&] {
                return demo->GetPlayerPid() > 0 && !Played().empty() &&
                       Played().back() == "-p 16:0 -- " + Song(n);
            });
    }
    static void Set(Object& parameter, int value)
    {
        parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
    }
    void Stop()
    {
        Set(demo->GetPlaying(), 0);
        // The play switch is disabled while the player is starting or stopping. Its return to
        // enabled marks the end of the stop, after which the restored settings can be checked.
        ASSERT_TRUE(DemoWaitFor([&] { return demo->GetPlaying().IsEnabled(); }));
    }

    // Declared before the root and the demo, so the temporary folder is removed only after both
    // are gone.
    Testing::TempPlatformRoot platform;
    Engine* engine = nullptr;
    SystemPreferences* preferences = nullptr;
    PerformanceSelect* selector = nullptr;
    std::string internal;
    std::string log;
    std::string seconds;
    MainOutput output;
    std::unique_ptr<RootObject> root;
    std::unique_ptr<DemoWithOutput> demo;
};

TEST_F(DemoSongTest, PlayingSavesTheSettingsAndStoppingRestoresThem)
{
    Songs(3);
    // Neither a link nor a folder nor another file is a song.
    fs::create_directories(internal + "/M27350/DemoSong/04.mid");
    std::ofstream(platform.Path() + "/outside.mid") << "MThd";
    fs::create_symlink(platform.Path() + "/outside.mid", internal + "/M27350/DemoSong/00.mid");
    std::ofstream(internal + "/M27350/DemoSong/notes.txt") << "x";
    MakeDemo();
    // Beyond the filtering, this fixes the order: the list is sorted by name, so song n sits at
    // position n - 1.
    ASSERT_EQ(demo->GetSongFiles(), (std::vector<std::string>{Song(1), Song(2), Song(3)}));
    EXPECT_FALSE(demo->GetDemoSongNumber().IsEnabled());

    DebugSettings& debug = preferences->GetDebugSettings();
    // Already at the value the demo itself uses. Stopping must leave it at 0, which shows that the
    // saved value is put back and not a fixed "on". The settings that follow start from values the
    // demo has to change.
    Set(debug.GetEnableExternalMidiInput(), 0);
    Set(debug.GetEnableExternalMidiOutput(), 1);
    preferences->SetGlobalChannelIndex(5);
    Set(preferences->GetLocalControl(), 0);
    Set(preferences->GetMasterTune(), 12);
    Set(preferences->GetConvertPosition(), 1);
    Set(preferences->GetEnableDynamics(), 1);
    Set(preferences->GetMidiClockSource(), 2);
    output.SetEQEnable(true);
    output.SetValveEnable(true);
    root->GetDynamics().SetDynamicsEnable(true);
    // Leaving "EQ" would write the engine's settings: the test keeps to the others.
    root->GetMatrixControl().SetTarget(MatrixControl::TargetKeyLayer);
    Set(root->GetPanelMode(), 20);

    // Long enough for song 1 to be still running during all the checks up to Stop.
    PlayFor("30");
    Set(demo->GetPlaying(), 1);
    ASSERT_TRUE(WaitForSongPlaying(1));
    EXPECT_TRUE(demo->GetPlaying().IsEnabled()) << "no performance to wait for";
    EXPECT_TRUE(demo->GetDemoSongNumber().IsEnabled());
    EXPECT_EQ(debug.GetEnableExternalMidiInput().GetInt(), 0);
    EXPECT_EQ(debug.GetEnableExternalMidiOutput().GetInt(), 0);
    EXPECT_EQ(preferences->GetGlobalChannelIndex(), 0);
    EXPECT_EQ(preferences->GetLocalControl().GetInt(), 1);
    EXPECT_EQ(preferences->GetMasterTune().GetInt(), 0);
    EXPECT_EQ(preferences->GetConvertPosition().GetInt(), 0);
    EXPECT_EQ(preferences->GetEnableDynamics().GetInt(), 0);
    EXPECT_EQ(preferences->GetMidiClockSource().GetInt(), 0);
    EXPECT_FALSE(output.GetMasterEQ().IsEnabledOn());
    EXPECT_EQ(output.GetValveDrive().GetEnableParameter().GetInt(), 0);
    EXPECT_EQ(root->GetDynamics().GetEnable().GetInt(), 0);
    EXPECT_EQ(root->GetMatrixControl().GetTarget().GetInt(), MatrixControl::TargetKeyLayer)
        << "kept, not changed";

    // Changed while the demo plays, so that finding the key layer target again after the stop
    // proves that the saved target was restored.
    root->GetMatrixControl().SetTarget(MatrixControl::TargetOrgan);
    const pid_t player = demo->GetPlayerPid();
    Stop();
    // Signal 0 delivers nothing and only asks whether the process exists. One that has ended but
    // has not been waited for still exists, so the failure shows that it was reaped too.
    EXPECT_NE(::kill(player, 0), 0) << "the player's own process was stopped and reaped";
    EXPECT_EQ(debug.GetEnableExternalMidiInput().GetInt(), 0) << "as it was, not forced on";
    EXPECT_EQ(debug.GetEnableExternalMidiOutput().GetInt(), 1);
    EXPECT_EQ(preferences->GetGlobalChannelIndex(), 5);
    EXPECT_EQ(preferences->GetLocalControl().GetInt(), 0);
    EXPECT_EQ(preferences->GetMasterTune().GetInt(), 12);
    EXPECT_EQ(preferences->GetConvertPosition().GetInt(), 1);
    EXPECT_EQ(preferences->GetEnableDynamics().GetInt(), 1);
    EXPECT_EQ(preferences->GetMidiClockSource().GetInt(), 2);
    EXPECT_TRUE(output.GetMasterEQ().IsEnabledOn());
    EXPECT_EQ(output.GetValveDrive().GetEnableParameter().GetInt(), 1);
    EXPECT_EQ(root->GetDynamics().GetEnable().GetInt(), 1);
    EXPECT_EQ(root->GetMatrixControl().GetTarget().GetInt(), MatrixControl::TargetKeyLayer);
    // The panel mode is not among the restored values: it was 20 before playing and is 0 after the
    // stop.
    EXPECT_EQ(root->GetPanelMode().GetInt(), 0);
    EXPECT_EQ(demo->GetDemoSongNumber().GetInt(), 1);
    EXPECT_FALSE(demo->GetDemoSongNumber().IsEnabled());
    // The preferences belong to the engine singleton, which later tests in the same process share,
    // so the values this test chose are undone here.
    preferences->SetGlobalChannelIndex(0);
    Set(preferences->GetLocalControl(), 1);
    Set(preferences->GetMasterTune(), 0);
    Set(preferences->GetConvertPosition(), 0);
    Set(preferences->GetEnableDynamics(), 0);
    Set(debug.GetEnableExternalMidiInput(), 1);
}

TEST_F(DemoSongTest, SongsAdvanceAndWrapToTheFirst)
{
    Songs(3);
    MakeDemo();
    Set(demo->GetPlaying(), 1);
    // 1, 2, 3; 4 has no file, so 1 again.
    ASSERT_TRUE(WaitForPlayed(4));
    const std::vector<std::string> played = Played();
    // Only the first four starts are compared, as a fifth song may begin between the wait and the
    // reading of the log.
    EXPECT_EQ(std::vector<std::string>(played.begin(), played.begin() + 4),
              (std::vector<std::string>{"-p 16:0 -- " + Song(1), "-p 16:0 -- " + Song(2),
                                        "-p 16:0 -- " + Song(3), "-p 16:0 -- " + Song(1)}));
    Stop();
}

TEST_F(DemoSongTest, AChoiceCutsTheSongAndStaysRestartReplaysAndSixteenWrapsToOne)
{
    Songs(16);
    MakeDemo();
    PlayFor("30");
    Set(demo->GetPlaying(), 1);
    ASSERT_TRUE(WaitForSongPlaying(1));
    // The user's choice of 2 cuts song 1.
    Set(demo->GetDemoSongNumber(), 2);
    ASSERT_TRUE(WaitForSongPlaying(2));
    // Restarting replays song 2.
    std::size_t before = Played().size();
    Set(demo->GetRestartTrigger(), 1);
    // Waiting for song 2 to play would not do here, since the log already ends with its line from
    // the first start. The count of lines has to grow before the replay is certain.
    ASSERT_TRUE(DemoWaitFor([&] { return Played().size() > before && demo->GetPlayerPid() > 0; }));
    EXPECT_EQ(Played().back(), "-p 16:0 -- " + Song(2));
    EXPECT_EQ(demo->GetRestartTrigger().GetInt(), 0);
    // Choosing 5 during song 2 cuts it; 5 plays and stays the number.
    Set(demo->GetDemoSongNumber(), 5);
    ASSERT_TRUE(WaitForSongPlaying(5));
    EXPECT_EQ(demo->GetDemoSongNumber().GetInt(), 5);
    before = Played().size();
    Set(demo->GetDemoSongNumber(), 16);
    ASSERT_TRUE(WaitForSongPlaying(16));
    // Going from 5 to 16 must add exactly one start; a song begun in between, such as 6, would
    // make it two.
    EXPECT_EQ(Played().size(), before + 1) << "nothing between 5 and 16";
    // Song 16 ends: 1 follows.
    PlayFor("0");
    // Song 16 took its 30 seconds before it was logged: it is still the one
    // playing (a pid of 0 would signal the test's own process group).
    const pid_t song16 = demo->GetPlayerPid();
    ASSERT_GT(song16, 0);
    ::kill(song16, SIGTERM);
    // The wait compares the last line only, so it ends while song 1 is the latest one started.
    ASSERT_TRUE(DemoWaitFor([&] { return Played().back() == "-p 16:0 -- " + Song(1); }));
    Stop();
}

// Counts the changes of the song number.
struct DemoNumberCounter : Object::Listener
{
    // The count is atomic because the number can change on the player's thread while the test
    // reads it.
    void ObjectValueChanged(Object*) override { ++count; }
    std::atomic<int> count{0};
};

TEST_F(DemoSongTest, SongsThatAreGoneDoNotMakeTheLoopSpin)
{
    Songs(3);
    MakeDemo();
    // The songs are listed while they still exist and the folder is removed afterwards, so the
    // player starts with files that are no longer there.
    ASSERT_EQ(demo->GetSongFiles().size(), 3u);
    fs::remove_all(internal + "/M27350/DemoSong");
    DemoNumberCounter numbers;
    demo->GetDemoSongNumber().AddListener(&numbers);
    Set(demo->GetPlaying(), 1);
    ASSERT_TRUE(DemoWaitFor([&] { return demo->GetPlaying().IsEnabled(); }));
    const auto startedAt = std::chrono::steady_clock::now();
    // Read after the start time, and read again before the end time is taken, so the measured time
    // is never shorter than the stretch in which passes are counted.
    const int start = numbers.count.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // Changes of the number stand for passes of the loop. The bound below allows the whole minimum
    // song times that fit into the measured time, plus 2 for passes cut off at either end.
    const int passes = numbers.count.load() - start;
    const auto spent =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - startedAt)
            .count();
    // The counter is a local and the demo is still running, so it has to be taken off the
    // parameter before the test ends.
    demo->GetDemoSongNumber().RemoveListener(&numbers);
    // Each pass moves to the next number and takes at least the shortest
    // song's time, however long the wait really took; a spinning loop would
    // make thousands.
    EXPECT_LE(passes, spent / ProductSectionElements::DemoSongPlayerBase::kMinimumSongMs + 2)
        << passes << " passes in " << spent << " ms";
    EXPECT_TRUE(Played().empty()) << "a missing file never reaches the player";
    Stop();
}

TEST_F(DemoSongTest, AnEmptyFolderKeepsChoosingTheFirstSong)
{
    MakeDemo();
    EXPECT_TRUE(demo->GetSongFiles().empty());
    // Capturing starts before playing does, so that the single message about the empty folder
    // cannot be missed.
    testing::internal::CaptureStdout();
    Set(demo->GetPlaying(), 1);
    ASSERT_TRUE(DemoWaitFor([&] { return demo->GetPlaying().IsEnabled(); }));
    // Gives the loop time for further passes, in which the message could be repeated or the number
    // could move on from 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const std::string told = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Played().empty());
    EXPECT_EQ(demo->GetDemoSongNumber().GetInt(), 1);
    const std::string line = "holds no song files";
    const std::size_t first = told.find(line);
    EXPECT_NE(first, std::string::npos) << "the log says why no song plays: " << told;
    // The search resumes just behind the first match, so a second copy of the message anywhere in
    // the captured text fails the test.
    EXPECT_EQ(told.find(line, first + 1), std::string::npos) << "told once, not at every pass: " << told;
    Stop();
}

} // namespace
} // namespace Quorvane::M27350
