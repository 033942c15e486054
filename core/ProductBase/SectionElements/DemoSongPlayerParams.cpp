/*
 * Plays the demo songs in a loop by running the external aplaymidi program, one child process per
 * song, and switches the instrument to the performance belonging to each song. Parameter changes
 * drive it: switching the demo on starts the thread, which saves and overrides the user's
 * settings, plays songs until the stop flag is set, then puts the settings back. A user action
 * never touches the song loop directly; it leaves flags through the background queue and ends the
 * child, and the loop reads those flags once the child has gone. The on/off parameter stays
 * disabled until the performance selector reaches the expected row, so a demo cannot be switched
 * again halfway through a change. The stop flag and the child's id share one mutex, the flags for
 * the user's choice another.
 */
#include "ProductBase/SectionElements/DemoSongPlayerParams.h"

#include "API/ObjectServer/QDMServer.h"
#include "Bank/PerformanceSelect.h"
#include "Engine/DebugSettings.h"
#include "Engine/Engine.h"
#include "Engine/SystemPreferences.h"
#include "MIDI/MidiMessage.h"
#include "SystemServices/FileSystem.h"
#include "Util/PlatformRoot.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <functional>

extern char** environ;

namespace Quorvane::ProductSectionElements
{
namespace
{
// The descriptor is a function-local static, so the address handed to RegisterParameter stays
// valid after the call returns.
const BasicParameterDescriptor& DemoSongNumberDescriptor()
{
    static const BasicParameterDescriptor descriptor("Demo Song Number", 1, 16, nullptr);
    return descriptor;
}

// Gives an empty string without an engine or a data root; the constructor then leaves the song
// list empty.
std::string EngineInternalFolder()
{
    Engine* engine = Engine::GetInstanceWithoutCreating();
    if (engine == nullptr)
        return std::string();
    if (FileSystem* files = engine->GetFileSystem())
        return files->GetInternalRootPath().toString();
    return engine->GetDataRoot().empty() ? std::string() : engine->GetDataRoot() + "/Internal";
}

SystemPreferences* DemoPreferences()
{
    Engine* engine = Engine::GetInstanceWithoutCreating();
    return engine != nullptr ? engine->GetSystemPreferences() : nullptr;
}

// The internal change type does not exempt a change from HandleChildValueChanged, which never
// tests it for the three demo parameters. A caller that wants no reaction to a new song number
// must go through SetPlayingDemoNumber.
void SetDemoValue(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// On the sub-rate thread, waited for; at once without an engine.
void OnSubRateAndWait(const std::function<void()>& work)
{
    Engine* engine = Engine::GetInstanceWithoutCreating();
    if (engine == nullptr || !engine->GetSubRateTaskQueue().PushAndWaitForExecution([&work] { work(); }))
        work();
}

// Returns false only when the queue did not take or run the work; callers that depend on the work
// then do it themselves.
bool OnBackground(const std::function<void()>& work, bool wait)
{
    Engine* engine = Engine::GetInstanceWithoutCreating();
    if (engine == nullptr)
    {
        work();
        return true;
    }
    // Capturing by reference is enough here because the caller waits; the push below copies the
    // function, since the caller's own may be gone by the time it runs.
    if (wait)
        return engine->GetBackgroundTaskQueue().PushAndWaitForExecution([&work] { work(); });
    return engine->GetBackgroundTaskQueue().Push([work] { work(); });
}

void SendDemoMidi(const uint8_t* bytes, int size)
{
    if (Engine* engine = Engine::GetInstanceWithoutCreating())
        engine->HandleMidiMessage(nullptr, MidiMessage(bytes, size));
}

// Channels count from 1: channel 1 gives 0xB0 and channel 16 gives 0xBF. Numbers outside that
// range are clamped, so 0 also gives 0xB0 and the status byte stays a control change.
uint8_t ControlStatus(int channel)
{
    return static_cast<uint8_t>(0xB0 + std::clamp(channel - 1, 0, 15));
}

// The match is case-sensitive and needs a character before the extension: "01.mid" passes, ".mid"
// and "01.MID" do not.
bool EndsWithMid(const std::string& name)
{
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".mid") == 0;
}
} // namespace

DemoSongPlayerBase::DemoSongPlayerBase(const char* name, const char* productFolderName, int numSongs,
                                       const std::string& internalFolder)
    : ServerObject(name), Thread("Demo Song aplaymidi"), mNumSongs(numSongs)
{
    const ParameterDescriptor* onOff = &*BoolParameterDescriptor::NonModulatableInstance;
    RegisterParameter(mPlaying, "Playing", onOff, ParameterValue(0), Enabled);
    RegisterParameter(mDemoSongNumber, "Demo Song Number", &DemoSongNumberDescriptor(), ParameterValue(1),
                      Disabled);
    RegisterParameter(mRestartTrigger, "Restart Trigger", onOff, ParameterValue(0), Disabled);
    // The folder is scanned once, here, so files added later are not picked up by this object. An
    // empty internalFolder falls back to the engine's folder.
    const std::string internal = internalFolder.empty() ? EngineInternalFolder() : internalFolder;
    if (!internal.empty())
    {
        mDemoFolder = internal + "/" + productFolderName + "/DemoSong";
        mSongFiles = FindSongFiles(mDemoFolder);
    }
}

DemoSongPlayerBase::~DemoSongPlayerBase()
{
    // The thread runs on this object's members, so it has to be stopped before they are destroyed.
    ShutDownPlayer();
}

void DemoSongPlayerBase::AttachSoundList(SoundListBase* list)
{
    mSoundList = list;
    AddChildObject(list);
    list->RegisterAsSystemSoundList("Demo Song Sounds");
}

void DemoSongPlayerBase::DetachSoundList()
{
    if (mSoundList != nullptr)
        RemoveChildObject(GetIndexOfChildObject(mSoundList), 1, false);
    mSoundList = nullptr;
}

// Returns full paths in name order; a folder that is absent, unreadable or itself a link gives an
// empty list.
std::vector<std::string> DemoSongPlayerBase::FindSongFiles(const std::string& folder)
{
    std::vector<std::string> files;
    char resolvedFolder[PATH_MAX];
    if (folder.empty() || realpath(folder.c_str(), resolvedFolder) == nullptr)
        return files;
    struct stat info;
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return files;
    DIR* directory = opendir(resolvedFolder);
    if (directory == nullptr)
        return files;
    // Paths are built on the resolved folder so that the comparison below works. If a parent
    // directory is a link, a path built on the unresolved name would never equal its realpath, and
    // every song would be skipped.
    const std::string inside = std::string(resolvedFolder) + "/";
    while (dirent* entry = readdir(directory))
    {
        const std::string name = entry->d_name;
        if (!EndsWithMid(name))
            continue;
        // Only a plain file of the folder itself: no link may lead the
        // player elsewhere, and no folder is a song.
        const std::string path = inside + name;
        char resolved[PATH_MAX];
        if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            realpath(path.c_str(), resolved) == nullptr || std::string(resolved) != path)
            continue;
        files.push_back(path);
    }
    closedir(directory);
    // readdir promises no order, and song number n plays entry n - 1. Names sort as text, so
    // "10.mid" comes before "2.mid" unless numbers are zero-padded.
    std::sort(files.begin(), files.end());
    return files;
}

// A second call returns at mShutDown, so this may run before the destructor calls it again.
void DemoSongPlayerBase::ShutDownPlayer()
{
    {
        std::lock_guard<std::mutex> lock(mPlayerMutex);
        if (mShutDown)
            return;
        mShutDown = true;
        // Set under the same lock PlayFile holds while spawning: either PlayFile sees the flag and
        // starts nothing, or its child's id is already stored and gets the signal.
        mStopDemo = true;
        if (mPlayerPid > 0)
            kill(mPlayerPid, SIGTERM);
    }
    mWake.notify_all();
    ListenToSelector(false);
    SendMidiNoteOff(1);
    SendMidiControlOff(1);
    // Must run without mPlayerMutex, because Run takes that mutex on its way out and the wait
    // would otherwise hold it up.
    StopThread(10000);
}

void DemoSongPlayerBase::StartDemoSongThread()
{
    {
        std::lock_guard<std::mutex> lock(mPlayerMutex);
        if (mShutDown)
            return;
        // Cleared before the thread starts, since Run leaves its loop at once when it finds the
        // flag set.
        mStopDemo = false;
    }
    StartThread(kThreadPriority, SchedulingPolicy::OTHER);
}

void DemoSongPlayerBase::StopDemoSongProcess()
{
    // Only changes the parameter; the real stopping is done by HandleChildValueChanged, as when
    // the user switches the demo off.
    SetDemoValue(mPlaying, 0);
}

void DemoSongPlayerBase::SetPlayingDemoNumber(int number)
{
    std::lock_guard<std::mutex> lock(mNumberMutex);
    // While the counter is above zero, HandleChildValueChanged ignores the new number. Without it,
    // the player's own step to the next song would count as a user's choice and cut the song.
    ++mInternalSet;
    SetDemoValue(mDemoSongNumber, number);
    --mInternalSet;
}

// With true, notes that the user acted, so the song number must not advance by itself; with false,
// clears that note. Both set mPending, which makes SendPlayStart wait for the choice to settle
// before it reads the number.
void DemoSongPlayerBase::SetSongNumHandled(bool handled)
{
    std::lock_guard<std::mutex> lock(mFlagMutex);
    mHandled = handled;
    mPending = true;
}

void DemoSongPlayerBase::SetSongNumDecided()
{
    std::lock_guard<std::mutex> lock(mFlagMutex);
    mPending = false;
}

void DemoSongPlayerBase::StopSong()
{
    // Goes through the same queue as SetSongNumHandled, and callers push that first, so the flag
    // is set before the child is ended and SendPlayStart finds it when PlayFile returns.
    OnBackground([this] { SendPlayStop(); }, false);
}

void DemoSongPlayerBase::SendPlayStop()
{
    // The player's own child, by its id: no script, nothing found by name.
    std::lock_guard<std::mutex> lock(mPlayerMutex);
    if (mPlayerPid > 0)
        kill(mPlayerPid, SIGTERM);
}

pid_t DemoSongPlayerBase::GetPlayerPid()
{
    std::lock_guard<std::mutex> lock(mPlayerMutex);
    return mPlayerPid;
}

void DemoSongPlayerBase::ChangePerformance(int64_t rowId)
{
    // Row 0 stands for "no row" throughout this class; the selector is then left as it is.
    if (rowId == 0)
        return;
    if (QDMServer* server = QDMServer::GetInstanceWithoutCreating())
        server->GetCurrentPerformance().GetSelect().SetValue(ParameterValue(static_cast<long long>(rowId)),
                                                             ChangeTypeInternal, false);
}

void DemoSongPlayerBase::SendMidiNoteOff(int channel)
{
    // Control 123 is All Notes Off and control 64 is the damper; releasing the damper too lets go
    // of notes the pedal would hold.
    const uint8_t notesOff[3] = {ControlStatus(channel), 123, 0};
    const uint8_t damperOff[3] = {ControlStatus(channel), 64, 0};
    SendDemoMidi(notesOff, 3);
    SendDemoMidi(damperOff, 3);
}

void DemoSongPlayerBase::SendMidiSoundOff(int channel)
{
    const uint8_t soundOff[3] = {ControlStatus(channel), 120, 0};
    SendDemoMidi(soundOff, 3);
}

void DemoSongPlayerBase::SendMidiControlOff(int channel)
{
    const uint8_t reset[3] = {ControlStatus(channel), 121, 0};
    // A universal real-time master volume message, with 0x7F 0x7F as the highest 14-bit value,
    // 16383. The channel counted from zero fills the device id byte.
    const uint8_t volume[8] = {
        0xF0, 0x7F, static_cast<uint8_t>(std::clamp(channel - 1, 0, 15)), 0x04, 0x01, 0x7F, 0x7F, 0xF7};
    SendDemoMidi(reset, 3);
    SendDemoMidi(volume, 8);
}

// Song numbers start at 1 and list items at 0, so song 3 is item 2. Gives 0 without a list, for a
// number out of range, or for an absent item.
int64_t DemoSongPlayerBase::GetListRowId(int number) const
{
    if (mSoundList == nullptr || number < 1 || number > mNumSongs)
        return 0;
    const SoundListBase::Item* item = mSoundList->GetItem(number - 1);
    return item != nullptr ? item->GetRowId() : 0;
}

int64_t DemoSongPlayerBase::GetSelectorRowId() const
{
    QDMServer* server = QDMServer::GetInstanceWithoutCreating();
    return server != nullptr ? server->GetCurrentPerformance().GetSelect().GetValue().ToInt64() : 0;
}

int DemoSongPlayerBase::NextNumber(int number) const
{
    // Wraps at the configured song count, not at the number of files found: with 16 songs, 16 goes
    // to 1. If fewer files exist, SendPlayStart sends the number back to 1 when it runs past them.
    return number >= mNumSongs ? 1 : number + 1;
}

void DemoSongPlayerBase::HandleChildValueChanged(Object* child, ChangeType changeType)
{
    if (child == &mPlaying)
    {
        // Stays disabled until ChildChanged or Run sees the performance change completed.
        mPlaying.SetEnabled(false);
        if (mPlaying.GetInt() == 1)
        {
            mFirstDemoPerformance = GetListRowId(1);
            SetPlayingDemoNumber(1);
            StartDemoSongThread();
        }
        else
        {
            mDemoSongNumber.SetEnabled(false);
            mRestartTrigger.SetEnabled(false);
            OnBackground([this] { SetSongNumHandled(true); }, false);
            {
                std::lock_guard<std::mutex> lock(mPlayerMutex);
                mStopDemo = true;
            }
            // Ends a pause in WaitAtMost at once; a song that is playing is ended by StopSong.
            mWake.notify_all();
            StopSong();
        }
        return;
    }
    if (child == &mDemoSongNumber)
    {
        if (mInternalSet.load() != 0)
            return;
        // The user's choice: the song playing is cut and this one follows.
        mDemoSongNumber.SetEnabled(false);
        OnBackground([this] { SetSongNumHandled(true); }, false);
        StopSong();
        mDemoSongNumber.SetEnabled(true);
        return;
    }
    if (child == &mRestartTrigger)
    {
        if (mRestartTrigger.GetInt() != 1)
            return;
        mRestartTrigger.SetEnabled(false);
        // The number is left alone, and the handled flag keeps SendPlayStart from advancing it, so
        // the same song starts again.
        OnBackground([this] { SetSongNumHandled(true); }, false);
        StopSong();
        SetDemoValue(mRestartTrigger, 0);
        mRestartTrigger.SetEnabled(true);
        return;
    }
    ServerObject::HandleChildValueChanged(child, changeType);
}

void DemoSongPlayerBase::ListenToSelector(bool listen)
{
    QDMServer* server = QDMServer::GetInstanceWithoutCreating();
    // The exchange makes repeated calls harmless: the listener is added or removed only when the
    // state really changes. Without a server the flag is not touched.
    if (server == nullptr || mListening.exchange(listen) == listen)
        return;
    if (listen)
        server->GetCurrentPerformance().AddListener(this);
    else
        server->GetCurrentPerformance().RemoveListener(this);
}

void DemoSongPlayerBase::EnableDemoModeParam()
{
    mDemoSongNumber.SetEnabled(true);
    mRestartTrigger.SetEnabled(true);
    mPlaying.SetEnabled(true);
}

void DemoSongPlayerBase::FinishDemoMode()
{
    ListenToSelector(false);
    FinishProductDemoMode();
    SetPlayingDemoNumber(1);
    // Enabled last, because ChildChanged treats an enabled mPlaying as "no change under way" and a
    // new demo can start from here.
    mPlaying.SetEnabled(true);
}

// Completes the two changes that wait for the selector: the demo has begun when the first song's
// row arrives, and has ended when the saved row is back. Other rows, such as those of later songs,
// change nothing.
void DemoSongPlayerBase::ChildChanged(Object* /*object*/, int /*index*/, Object* /*oldChild*/)
{
    if (mPlaying.IsEnabled())
        return;
    const int64_t row = GetSelectorRowId();
    if (mPlaying.GetInt() == 1 && row == mFirstDemoPerformance)
        EnableDemoModeParam();
    else if (mPlaying.GetInt() == 0 && row == mSavedPerformance)
        FinishDemoMode();
}

// Returns true when the full time has passed and false when the demo is to stop. The flag is
// tested before sleeping, so a stop signalled just before the call is not missed.
bool DemoSongPlayerBase::WaitAtMost(int milliseconds)
{
    std::unique_lock<std::mutex> lock(mPlayerMutex);
    return !mWake.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return mStopDemo; });
}

void DemoSongPlayerBase::Run()
{
    mToldNoSongFiles = false;
    InitializeDemoSettings();
    ListenToSelector(true);
    // Without a row for song 1, ChangePerformance does nothing and ChildChanged would not see the
    // expected row, so the parameters are enabled here.
    if (mFirstDemoPerformance == 0)
        EnableDemoModeParam();
    for (;;)
    {
        {
            std::lock_guard<std::mutex> lock(mPlayerMutex);
            if (mStopDemo)
                break;
        }
        const auto start = std::chrono::steady_clock::now();
        SendPlayStart();
        const auto spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count();
        // SendPlayStart can return at once, for instance with no song files or when the program
        // does not start. Waiting out the rest of the minimum time keeps the loop from spinning.
        if (spent < kMinimumSongMs)
            WaitAtMost(static_cast<int>(kMinimumSongMs - spent));
    }
    OnSubRateAndWait([] { SendMidiSoundOff(1); });
    OnSubRateAndWait([] { SendMidiControlOff(1); });
    // Read before the recall moves the selector. If the saved performance is already selected, no
    // change will arrive at ChildChanged, so the demo is finished here instead.
    const int64_t row = GetSelectorRowId();
    RecallLastSettings();
    if (mSavedPerformance == row)
        FinishDemoMode();
}

// One turn of the loop: settle the number, select its performance, play the file and choose what
// follows. It returns early on a stop, a missing file or a number beyond the list, leaving Run to
// call it again.
void DemoSongPlayerBase::SendPlayStart()
{
    for (;;)
    {
        {
            std::lock_guard<std::mutex> lock(mFlagMutex);
            if (!mPending)
                break;
        }
        // Every user action queued before runs before the next song is chosen.
        if (!OnBackground([this] { SetSongNumDecided(); }, true))
            SetSongNumDecided();
        // After the choice is marked as decided, 100 ms must pass without another one. If the user
        // steps from song 2 to 3 to 4 quickly, each step sets mPending again and only song 4 is
        // started.
        if (!WaitAtMost(100))
            return;
    }
    const int number = mDemoSongNumber.GetInt();
    if (number >= 1 && number <= mNumSongs)
    {
        const int64_t row = GetListRowId(number);
        OnSubRateAndWait([this, row] { ChangePerformance(row); });
    }
    // With three files, number 4 starts over at 1 on the next turn. The performance above has been
    // selected by then, so sounds change even when no file exists.
    if (static_cast<int>(mSongFiles.size()) < number || number < 1)
    {
        if (mSongFiles.empty() && !mToldNoSongFiles)
        {
            // Once per demo: otherwise nothing shows why no song plays.
            mToldNoSongFiles = true;
            std::printf("Demo: the demo folder %s holds no song files (*.mid); no song plays\n",
                        mDemoFolder.c_str());
            std::fflush(stdout);
        }
        SetPlayingDemoNumber(1);
        return;
    }
    const std::string& path = mSongFiles[static_cast<std::size_t>(number - 1)];
    struct stat info;
    // The list dates from construction, so the file is checked again; one that has gone is passed
    // over for the next number.
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    {
        SetPlayingDemoNumber(NextNumber(number));
        return;
    }
    OnSubRateAndWait([] { SendMidiControlOff(1); });
    PlayFile(path);
    bool handled = false;
    {
        std::lock_guard<std::mutex> lock(mFlagMutex);
        // Read only after PlayFile has returned, since the user may act at any moment while the
        // song plays.
        handled = mHandled;
    }
    if (handled)
    {
        // The user chose the next song; it stays as chosen.
        if (!OnBackground([this] { SetSongNumHandled(false); }, true))
            SetSongNumHandled(false);
    }
    else
        SetPlayingDemoNumber(NextNumber(number));
    OnSubRateAndWait([] { SendMidiNoteOff(1); });
}

// Blocks until the child ends, whether the song is over or SendPlayStop ended it.
void DemoSongPlayerBase::PlayFile(const std::string& path)
{
    const std::string program = PlatformPath(kPlayerProgram);
    // The "--" ends the options, so the path is taken as a file name whatever it begins with.
    char* const argv[] = {const_cast<char*>("aplaymidi"),    const_cast<char*>("-p"),
                          const_cast<char*>(kSequencerPort), const_cast<char*>("--"),
                          const_cast<char*>(path.c_str()),   nullptr};
    pid_t pid = 0;
    {
        std::lock_guard<std::mutex> lock(mPlayerMutex);
        // The stop test, the spawn and the storing of the id form one step under the lock, so a
        // stop cannot fall between them and miss the new child.
        if (mStopDemo || posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
            return;
        mPlayerPid = pid;
    }
    int status = 0;
    // Waits without the lock, because SendPlayStop needs it to signal the child. A wait
    // interrupted by a signal is taken up again.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    std::lock_guard<std::mutex> lock(mPlayerMutex);
    mPlayerPid = 0;
}

// Each setting is read before it is overridden, and RecallLastSettings depends on those saved
// values. Without preferences only the performance and the product settings are handled.
void DemoSongPlayerBase::InitializeDemoSettings()
{
    SystemPreferences* preferences = DemoPreferences();
    if (preferences != nullptr)
    {
        DebugSettings& debug = preferences->GetDebugSettings();
        mSavedExternalMidiInput = debug.GetEnableExternalMidiInput().GetInt();
        mSavedExternalMidiOutput = debug.GetEnableExternalMidiOutput().GetInt();
        SetDemoValue(debug.GetEnableExternalMidiInput(), 0);
        SetDemoValue(debug.GetEnableExternalMidiOutput(), 0);
    }
    mSavedPerformance = GetSelectorRowId();
    if (preferences == nullptr)
    {
        InitializeDemoProductSettings();
        return;
    }
    mSavedLocalControl = preferences->GetLocalControl().GetInt() == 1;
    SetDemoValue(preferences->GetLocalControl(), 1);
    mSavedGlobalChannel = preferences->GetGlobalChannelIndex();
    // Silences the user's channel before the global channel moves to index 0. The index counts
    // from zero and the channel from 1: index 4 means channel 5, status 0xB4.
    SendMidiNoteOff(mSavedGlobalChannel + 1);
    SendMidiSoundOff(mSavedGlobalChannel + 1);
    InitializeDemoProductSettings();
    // Index 0 is channel 1, the channel to which the demo's own control messages go.
    preferences->SetGlobalChannelIndex(0);
    mSavedMasterTune = preferences->GetMasterTune().GetInt();
    mSavedConvertPosition = preferences->GetConvertPosition().GetInt();
    SetDemoValue(preferences->GetMasterTune(), 0);
    SetDemoValue(preferences->GetConvertPosition(), 0);
    mSavedEnableDynamics = preferences->GetEnableDynamics().GetInt() == 1;
    SetDemoValue(preferences->GetEnableDynamics(), 0);
    mSavedMidiClockSource = preferences->GetMidiClockSource().GetInt();
    SetDemoValue(preferences->GetMidiClockSource(), 0);
}

void DemoSongPlayerBase::RecallLastSettings()
{
    SystemPreferences* preferences = DemoPreferences();
    if (preferences != nullptr)
    {
        preferences->SetGlobalChannelIndex(mSavedGlobalChannel);
        SetDemoValue(preferences->GetMasterTune(), mSavedMasterTune);
        SetDemoValue(preferences->GetLocalControl(), mSavedLocalControl ? 1 : 0);
        SetDemoValue(preferences->GetConvertPosition(), mSavedConvertPosition);
        SetDemoValue(preferences->GetEnableDynamics(), mSavedEnableDynamics ? 1 : 0);
        SetDemoValue(preferences->GetMidiClockSource(), mSavedMidiClockSource);
    }
    RecallDemoProductSettings();
    const int64_t saved = mSavedPerformance;
    // Waited for, so the saved performance has been requested before external MIDI is given back
    // its earlier settings below.
    OnSubRateAndWait([this, saved] { ChangePerformance(saved); });
    if (preferences != nullptr)
    {
        // As they were before the demo, not forced on.
        DebugSettings& debug = preferences->GetDebugSettings();
        SetDemoValue(debug.GetEnableExternalMidiInput(), mSavedExternalMidiInput);
        SetDemoValue(debug.GetEnableExternalMidiOutput(), mSavedExternalMidiOutput);
    }
}
} // namespace Quorvane::ProductSectionElements
