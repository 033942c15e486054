#pragma once

#include "Object/ServerObject.h"
#include "Object/SoundLists.h"
#include "Parameter/ParameterBase.h"
#include "Util/Thread.h"

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Quorvane::ProductSectionElements
{
// The demo-song player without its number of songs: "Playing", "Demo Song
// Number" and "Restart Trigger", the songs' performances, the settings saved
// while a demo plays and the thread that plays one song after another with
// the system's "aplaymidi".
class DemoSongPlayerBase : public ServerObject, public Thread, public Object::Listener
{
  public:
    // An "aplaymidi" that ends at once, or no song at all, must not spin: each
    // pass of the play loop takes at least this long.
    static constexpr int kMinimumSongMs = 1000;
    // "aplaymidi" of the system image, under the platform root on a PC.
    static constexpr const char* kPlayerProgram = "/usr/bin/aplaymidi";
    static constexpr const char* kSequencerPort = "16:0";
    static constexpr int kThreadPriority = 5;

    ~DemoSongPlayerBase() override;

    void ChildChanged(Object* object, int index, Object* oldChild) override;
    virtual void InitializeDemoProductSettings() {}
    virtual void RecallDemoProductSettings() {}
    virtual void FinishProductDemoMode() {}

    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    void StartDemoSongThread();
    void StopDemoSongProcess();
    void SetPlayingDemoNumber(int number);
    void SetSongNumHandled(bool handled);
    void SetSongNumDecided();
    void StopSong();
    void SendPlayStop();
    void ChangePerformance(int64_t rowId);
    static void SendMidiNoteOff(int channel);
    static void SendMidiSoundOff(int channel);
    static void SendMidiControlOff(int channel);

    BoolParameter& GetPlaying() { return mPlaying; }
    IntParameter& GetDemoSongNumber() { return mDemoSongNumber; }
    BoolParameter& GetRestartTrigger() { return mRestartTrigger; }
    SoundListBase& GetSoundList() { return *mSoundList; }
    const std::vector<std::string>& GetSongFiles() const { return mSongFiles; }
    const std::string& GetDemoFolder() const { return mDemoFolder; }
    // The process id of the "aplaymidi" that plays now, 0 when none.
    pid_t GetPlayerPid();

    // The songs of a folder: regular "*.mid" files inside it, sorted byte-wise.
    static std::vector<std::string> FindSongFiles(const std::string& folder);

  protected:
    // internalFolder: the data root's internal folder, empty for the engine's.
    DemoSongPlayerBase(const char* name, const char* productFolderName, int numSongs,
                       const std::string& internalFolder);
    // The songs' performances, a member of the class that knows their number.
    void AttachSoundList(SoundListBase* list);
    void DetachSoundList();
    // Stops the demo and joins the thread; the most-derived destructor calls
    // it, before its own members and hooks are gone.
    void ShutDownPlayer();

    void Run() override;

  private:
    void InitializeDemoSettings();
    void RecallLastSettings();
    void SendPlayStart();
    void FinishDemoMode();
    void EnableDemoModeParam();
    void ListenToSelector(bool listen);
    int64_t GetSelectorRowId() const;
    int64_t GetListRowId(int number) const;
    int NextNumber(int number) const;
    // Plays one file and returns when it ends or is stopped.
    void PlayFile(const std::string& path);
    // False when the stop request came first.
    bool WaitAtMost(int milliseconds);

    BoolParameter mPlaying;
    IntParameter mDemoSongNumber;
    BoolParameter mRestartTrigger;
    std::atomic<int32_t> mInternalSet{0};
    std::mutex mFlagMutex;
    std::mutex mNumberMutex;
    int64_t mFirstDemoPerformance = 0;
    bool mHandled = false;
    bool mPending = false;

    // Saved when the demo starts, restored when it ends.
    int64_t mSavedPerformance = 0;
    int mSavedGlobalChannel = 0;
    bool mSavedEnableDynamics = false;
    int mSavedMasterTune = 0;
    bool mSavedLocalControl = true;
    int mSavedConvertPosition = 0;
    int mSavedMidiClockSource = 3;
    int mSavedExternalMidiInput = 1;
    int mSavedExternalMidiOutput = 1;

    int mNumSongs;
    SoundListBase* mSoundList = nullptr;
    std::string mDemoFolder;
    std::vector<std::string> mSongFiles;
    std::atomic<bool> mListening{false};

    std::mutex mPlayerMutex;
    std::condition_variable mWake;
    pid_t mPlayerPid = 0;
    // Set to end the play loop; the thread's own stop request is for joining.
    bool mStopDemo = false;
    // The demo thread's own: the missing songs are told once per demo.
    bool mToldNoSongFiles = false;
    bool mShutDown = false;
};

template <int N> class DemoSongPlayerParams : public DemoSongPlayerBase
{
  public:
    static constexpr int kNumSongs = N;

    DemoSongPlayerParams(const char* name, const char* productFolderName,
                         const std::string& internalFolder = std::string())
        : DemoSongPlayerBase(name, productFolderName, N, internalFolder)
    {
        AttachSoundList(&mList);
    }
    ~DemoSongPlayerParams() override
    {
        ShutDownPlayer();
        DetachSoundList();
    }

    FixedSizeSoundList<N>& GetDemoSongSounds() { return mList; }

  private:
    FixedSizeSoundList<N> mList{"Demo Song Sound List"};
};
} // namespace Quorvane::ProductSectionElements
