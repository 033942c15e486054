#pragma once

#include "CostProfile/SystemCost.h"
#include "Engine/SubRateEngine.h"
#include "MIDI/MidiDeviceGroup.h"
#include "MIDI/MidiEngineServices.h"
#include "MIDI/PostMidiVelocity.h"
#include "Object/Object.h"
#include "SystemServices/AutoPowerOff.h"
#include "Util/DeletedAtShutdown.h"
#include "Util/SharedThreadTimer.h"
#include "Util/Singleton.h"
#include "Util/TaskQueue.h"
#include "Util/Thread.h"

#include <Poco/Path.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace Quorvane
{
class BackgroundDeletable;
class EngineProduct;
class MidiRouterBase;
class PanelApp;
class Performance;
class ServerObject;
class StorableObjectBase;
class EngineSubsystems;
class MidiSyncPreferences;
class EventManager;
class FileSystem;
class FileSystemBase;
class SoundDatabase;
class SystemPreferences;

// The running instrument: it brings the subsystems up in a fixed order, owns
// the background task thread and the "High Priority" polling pool, the
// top-level objects the product creates, and the two settings files. The
// sub-rate machinery is its base.
class Engine : public SubRateEngine,
               public MidiDispatchTargets,
               public Thread,
               public Object::Listener,
               public AutoPowerOff::Delegate,
               public SharedThreadTimer,
               public MidiEngineServices,
               public DeletedAtShutdown,
               public Singleton<Engine, true>
{
  public:
    static constexpr const char* kSystemPreferencesFileName = "Quorvane.preferences";
    static constexpr const char* kProductSettingsSuffix = ".settings";
    static constexpr const char* kFactoryFolderName = "FACTORY";
    static constexpr const char* kBackupSuffix = ".bak";
    static constexpr const char* kTemporarySuffix = ".tmp";
    static constexpr int kBackgroundQueueShutdownMs = 10000;

    // The engine itself, not the sub-rate hand-off's or the MIDI classes' view of it.
    using Singleton<Engine, true>::GetInstance;

    ~Engine() override;

    void Initialize(const Poco::Path& dataRoot, int apiPort, bool enableServer, EngineProduct* product);
    void Uninitialize();
    bool IsInitialized() const { return mInitialized; }

    void InitializeCpuInfo(double armMHz, double dspMHz);

    void DoPreloadData();
    void PrepareStartupPerformance();
    void SetBlockStartupPerformance(bool block);
    bool IsStartupPerformancePending() const { return mStartupPerformancePending; }

    // The settings-file scheme: the old file becomes ".bak", the new content
    // goes to ".tmp" which then replaces the file. Messages go to stderr.
    static bool WriteToFileWithBackup(const StorableObjectBase* object, const std::string& path,
                                      FileSystemBase* fileSystem = nullptr);
    static void ReadFromFileWithBackup(StorableObjectBase* object, const std::string& path);

    // True when every settings file was written; a failure leaves the
    // previous files and says so on stderr. Callers on several threads take
    // turns.
    bool WriteGlobalSettings();
    // Restarts a 1000 ms countdown: a burst of requests is written once.
    void WriteGlobalSettingsAsync();

    std::string GetSystemPreferencesFilePath() const;
    std::string GetProductSettingsFilePath() const;
    const std::string& GetDataRoot() const { return mDataRoot; }

    // The folder itself when it is (or can be made) a directory in which a
    // file can be created, else the home directory.
    static std::string ChooseDataRoot(const Poco::Path& dataRoot);

    void FactoryReset();
    bool IsFactoryResetInProgress() const { return mFactoryResetInProgress; }

    void SetActivePanelApp(int index);
    PanelApp* GetActivePanelApp() const { return mActivePanelApp; }

    EngineProduct* GetProduct() const { return mProduct; }
    // The product adjusts a recalled performance only when the debug setting
    // "Adjust Settings For Product" asks for it.
    void AdjustPerformanceSettingsIfNecessary(Performance* performance);
    ServerObject* GetRootObject() const { return mRootObject; }
    // The root of the object tree (the object server); null without one.
    ServerObject* GetRootServerObject() const { return mRootServerObject; }
    ServerObject* GetMainOutput() const { return mMainOutputObject; }
    SystemPreferences* GetSystemPreferences() const { return mSystemPreferences; }
    // The product's router of incoming MIDI; null without one.
    MidiRouterBase* GetMidiRouter() const { return mMidiRouterBase; }
    FileSystem* GetFileSystem() const { return mFileSystem; }
    // The MIDI input "Event Manager" through which the event service plays
    // notes; null outside Initialize .. Uninitialize.
    EventManager* GetEventManager() const { return mEventManager; }
    // The sound library's table and its "Sound Lists" object; null without a library.
    SoundDatabase* GetSoundDatabase() const;
    Object* GetSoundLists() const;
    AutoPowerOff::Ticker& GetAutoPowerOffTicker() { return mAutoPowerOffTicker; }

    // The calls into subsystems built above the engine; none installed means
    // those steps do nothing.
    void SetSubsystems(EngineSubsystems* subsystems) { mSubsystems = subsystems; }
    EngineSubsystems* GetSubsystems() const { return mSubsystems; }

    SystemCost& GetSystemCost() { return mSystemCost; }

    MidiDeviceGroup& GetInternalMidi() { return mInternalMidi; }
    MidiDeviceGroup& GetExternalMidi() { return mExternalMidi; }
    // The first "Virtual Raw MIDI" port, whose input is always accepted.
    void SetVirtualInputPort(MidiInputDevice* device)
    {
        mVirtualInputPort = device;
        GetMidiSteps().SetVirtualInputPort(device);
    }
    MidiInputDevice* GetVirtualInputPort() const { return mVirtualInputPort; }

    ThreadPool* GetHighPriorityPool() override { return &mHighPriorityPool; }
    MidiDeviceGroup* GetInternalMidiGroup() override { return &mInternalMidi; }
    MidiDeviceGroup* GetExternalMidiGroup() override { return &mExternalMidi; }
    int32_t GetCurrentAudioTick() override;
    TaskQueue& GetBackgroundTaskQueue() { return mBackgroundTasks; }
    // Any thread, the slice too (no heap, no lock): `object` is freed on the
    // background thread, which the first of an empty list wakes.
    static void FreeOnBackgroundThread(BackgroundDeletable& object);
    ThreadPool& GetHighPriorityThreadPool() { return mHighPriorityPool; }

    bool IsTaskThreadWorking(const TaskQueue& queue) override;
    bool IsCurrentlyInTaskThread(const TaskQueue& queue) override;

    // The auto power-off time-out passed.
    void ShutDown() override;

    // The MIDI entry's and dispatch's view of the settings and receivers.
    int GetGlobalChannel() override;
    int GetLocalControl() override;
    int GetConvertPosition() override;
    int GetEnableExternalMidiInput() override;
    int GetVelocityTableValue(int type, int velocity) override;
    void ResetAutoPowerOff() override;
    void HandleDeviceInquiry() override;
    void HandleProgramChangeMessage(const SubRateMidiMessage& message) override;
    int HandleSysExMessage(const MidiMessageContext& context, const SubRateMidiMessage& message) override;
    void HandleSystemPreferencesMessage(const SubRateMidiMessage& message) override;

    // "Convert Position" and "Velocity Curve Index" into the velocity converter.
    void ObjectValueChanged(Object* object) override;
    void UpdatePrePostVelocity();
    void UpdateVelocityCurveIndex();
    const PostMidiVelocity::PostMidiVelocityConverter& GetVelocityConverter() const
    {
        return mVelocityConverter;
    }

  protected:
    void Run() override;
    void TimerCallback() override;

  private:
    friend class Singleton<Engine, true>;
    Engine();
    // Under mSettingsWriteMutex.
    bool WriteGlobalSettingsLocked();
    // The slice's steps over what Initialize created; done whether or not
    // the processor clocks become known.
    void InstallSubRateSteps();

    ThreadPool mHighPriorityPool;
    TaskQueue mBackgroundTasks;
    SystemCost mSystemCost;
    MidiDeviceGroup mInternalMidi{"Internal MIDI"};
    MidiDeviceGroup mExternalMidi{"External MIDI"};
    MidiInputDevice* mVirtualInputPort = nullptr;

    EngineSubsystems* mSubsystems = nullptr;
    SystemPreferences* mSystemPreferences = nullptr;
    // What the MIDI sync manager reads of the preferences while they live.
    std::unique_ptr<MidiSyncPreferences> mSyncPreferences;
    FileSystem* mFileSystem = nullptr;
    EventManager* mEventManager = nullptr;
    AutoPowerOff::Ticker mAutoPowerOffTicker;
    EngineProduct* mProduct = nullptr;
    ServerObject* mRootObject = nullptr;
    ServerObject* mRootServerObject = nullptr;
    PanelApp* mActivePanelApp = nullptr;
    ServerObject* mMidiRouter = nullptr;
    MidiRouterBase* mMidiRouterBase = nullptr;
    ServerObject* mMainOutputObject = nullptr;
    PostMidiVelocity::PostMidiVelocityConverter mVelocityConverter;
    Object* mConvertPosition = nullptr;
    Object* mVelocityCurveIndex = nullptr;

    std::string mDataRoot;
    bool mInitialized = false;
    std::atomic<bool> mBlockStartupPerformance{false};
    std::atomic<bool> mStartupPerformancePending{false};
    std::atomic<bool> mFactoryResetInProgress{false};
    std::mutex mSettingsWriteMutex;
    // Under mSettingsWriteMutex: set by the last write, before the objects
    // written go.
    bool mSettingsWritesEnded = false;
};
} // namespace Quorvane
