/*
 * Brings the instrument up and down in a fixed order and connects what runs in between: settings
 * files, MIDI receivers, the product's objects, the sub-rate machinery and a background thread.
 * Initialize creates or fetches these parts, and Uninitialize takes them down again, with the
 * deletion of the engine itself as its last step. Slow work such as writing settings is pushed to
 * one task queue, which Run serves; the same loop frees handed-over objects and delivers deferred
 * value changes. A settings change goes from WriteGlobalSettingsAsync through the shared timer to
 * that queue, and a mutex with an end flag keeps late writes away from objects being deleted.
 */
#include "Engine/Engine.h"

#include "CostProfile/CpuInfo.h"
#include "Engine/AudioTick.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/DynamicObjectPool.h"
#include "Engine/EngineProduct.h"
#include "Engine/EngineSubsystems.h"
#include "Engine/MainOutputBase.h"
#include "Engine/Meters.h"
#include "Engine/SstManager.h"
#include "Engine/StreamingManager.h"
#include "Engine/SystemPreferences.h"
#include "MIDI/EventManager.h"
#include "MIDI/MidiMessage.h"
#include "MIDI/MidiRouterBase.h"
#include "MIDI/MidiSyncManager.h"
#include "Object/DeferredValueChanges.h"
#include "Object/ServerObject.h"
#include "Object/SoundLibraryBase.h"
#include "Storage/CodedStream.h"
#include "Storage/DefaultsManager.h"
#include "Storage/FileHeader.h"
#include "SystemServices/BootMode.h"
#include "SystemServices/FileSystem.h"
#include "SystemServices/SettingsFile.h"
#include "SystemServices/SystemUtil.h"
#include "Util/BackgroundDeletion.h"
#include "Util/DynamicHeap.h"

#include <Poco/File.h>
#include <Poco/TemporaryFile.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <vector>

namespace Quorvane
{
namespace
{
// Used whenever no subsystems are installed: every step does nothing.
class NoEngineSubsystems final : public EngineSubsystems
{
  public:
    void CreateSoundLibrary(const std::string&) override {}
    void RecallUserSoundLists() override {}
    void StoreUserSoundLists() override {}
    void UpdateSampleCollectionRamSize() override {}
    void AutoImport(bool) override {}
    // FactoryReset reads an empty string as "no problem" and the true below as "imported", so
    // without subsystems a reset goes ahead with the settings files alone.
    std::string CheckFactoryFile(const std::string&) override { return std::string(); }
    bool ImportFactoryFile(const std::string&) override { return true; }
    void DeleteSoundLibrary() override {}
    void InitializeSampleBanks() override {}
    void DeleteSampleBanks() override {}
    void InitializeWaveMotionPool() override {}
    void InitializeBackgroundLoader() override {}
    void ShutdownBackgroundLoader() override {}
    void InitializeScales() override {}
    void InitializeAudioInputSourceDescriptor() override {}
    // Null is a normal answer here: Initialize then attaches no children, and the main output, the
    // preferences and the root object live on without a tree.
    ServerObject* CreateRootServerObject() override { return nullptr; }
    void StartServer(int, const std::string&) override {}
    void StopServer() override {}
    void StartInProcessServer() override {}
    void RenameServer(const std::string&) override {}
    bool IsQuitRequested() const override { return false; }
    void SetClientShuttingDown(bool) override {}
    void OpenPanelDriver(const std::string&) override {}
    void ClosePanelDriver() override {}
    void RegisterDebugPanelDriver() override {}
    void DeletePanelEventManager() override {}
    void DeleteRootServerObject() override {}
};

EngineSubsystems& NoSubsystems()
{
    // Built on the first call and kept until the process ends, so callers may hold the reference
    // as long as they like.
    static NoEngineSubsystems none;
    return none;
}

// The clock source and the shown tempo, as the sync manager reads and writes them.
class SyncPreferences : public MidiSyncPreferences
{
  public:
    // Only a reference is kept, so this object must go before the preferences do. Uninitialize
    // therefore detaches the sync manager, resets mSyncPreferences and only then deletes the
    // preferences.
    explicit SyncPreferences(SystemPreferences& preferences) : mPreferences(preferences) {}
    int GetMidiClockSource() override { return mPreferences.GetMidiClockSource().GetInt(); }
    Object* GetMidiClockSourceObject() override { return &mPreferences.GetMidiClockSource(); }
    void UpdateSystemTempo(unsigned short tempoHundredthsBpm, bool usingExternalClock) override
    {
        mPreferences.UpdateSystemTempo(tempoHundredthsBpm, usingExternalClock);
    }

  private:
    SystemPreferences& mPreferences;
};

std::string FileInFolder(const std::string& folder, const std::string& name)
{
    Poco::Path path(folder);
    // Without this, Poco takes the last part of a path with no trailing slash for a file name, and
    // setFileName would replace it. "/data" with "a.settings" gives "/data/a.settings" and not
    // "/a.settings". An empty name leaves just the folder.
    path.makeDirectory();
    path.setFileName(name);
    return path.toString();
}

// Whether the file is a whole object file: its header and one sized message
// for every payload the header lists.
bool IsWholeObjectFile(const std::string& path)
{
    try
    {
        CodedStreamInput input;
        FileHeader header;
        // A readable header that lists no payloads also counts as not whole, since reading such a
        // file would restore nothing.
        if (!input.Open(path, 0) || !header.Read(input) || header.GetPayloadCount() == 0)
            return false;
        for (int p = 0; p < header.GetPayloadCount(); ++p)
            if (!input.SkipSizedMessage())
                return false;
        return true;
    }
    catch (...)
    {
        // Whatever goes wrong while reading means a damaged file; the caller gets an answer and
        // never an exception.
        return false;
    }
}

// What the system preferences reach of the engine.
class PreferencesServices : public SystemPreferences::Services
{
  public:
    explicit PreferencesServices(Engine& engine) : mEngine(engine) {}
    FileSystemBase* GetFileSystem() const override { return mEngine.GetFileSystem(); }
    void RenameServer(const std::string& name) override
    {
        if (EngineSubsystems* subsystems = mEngine.GetSubsystems())
            subsystems->RenameServer(name);
    }

  private:
    Engine& mEngine;
};

// The sub-rate thread's value changes for listeners that do I/O are
// delivered on the background thread.
void WakeBackgroundThread()
{
    // An engine must not be created just to be woken: a value change that arrives once the engine
    // is gone is simply not announced.
    if (Engine* engine = Engine::GetInstanceWithoutCreating())
        engine->GetBackgroundTaskQueue().Wakeup();
}

bool CanCreateFileIn(const std::string& folder)
{
    try
    {
        // Creating a real file is the test, because permission bits alone don't show a read-only
        // medium. The unused temporary name keeps the probe from touching a file that is already
        // there, and a probe that can't be removed counts as a failure too.
        Poco::File probe(Poco::TemporaryFile::tempName(folder));
        if (!probe.createFile())
            return false;
        probe.remove();
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}
} // namespace

Engine::Engine()
    : Thread("Engine BG Task"), mHighPriorityPool("High Priority", 8, SchedulingPolicy::RR, 500),
      mBackgroundTasks(this)
{
    // The engine makes itself reachable before Initialize runs: as the current cost account, as
    // the MIDI services and as the target of MIDI dispatch. The destructor takes back the first
    // two only if they still point to this engine, so a later owner is left alone.
    SystemCost::SetCurrent(&mSystemCost);
    MidiEngineServices::SetInstance(this);
    SetSystemCost(&mSystemCost);
    SetMidiDispatchTargets(this);
    // The preferences exist from construction, before their file is read in Initialize, and go in
    // Uninitialize. Code that can run after that has to test the pointer for null.
    mSystemPreferences = new SystemPreferences;
}

Engine::~Engine()
{
    DeferredValueChanges::SetServer(nullptr);
    if (SystemCost::GetCurrent() == &mSystemCost)
        SystemCost::SetCurrent(nullptr);
    if (MidiEngineServices::GetInstance() == this)
        MidiEngineServices::SetInstance(nullptr);
    mInternalMidi.Clear();
    mExternalMidi.Clear();
    StopTimer();
    mBackgroundTasks.Shutdown(0);
    StopThread(2000);
    // What the sub-rate thread handed over after the thread's last round.
    BackgroundDeletion::DeleteScheduled();
}

std::string Engine::ChooseDataRoot(const Poco::Path& dataRoot)
{
    const std::string folder = dataRoot.toString();
    try
    {
        Poco::File file(folder);
        // Stays false when the path names an existing plain file. That case, a folder that can't
        // be made and a folder that can't be written to all end at the home directory below.
        bool usable = false;
        if (file.exists())
            usable = file.isDirectory();
        else
        {
            file.createDirectories();
            usable = true;
        }
        if (usable && CanCreateFileIn(folder))
            return folder;
    }
    catch (const std::exception&)
    {
    }
    return Poco::Path::home();
}

SoundDatabase* Engine::GetSoundDatabase() const
{
    SoundLibraryBase* library = SoundLibraryBase::GetEngineSoundLibrary();
    return library != nullptr ? library->GetSoundDatabase() : nullptr;
}

Object* Engine::GetSoundLists() const
{
    SoundLibraryBase* library = SoundLibraryBase::GetEngineSoundLibrary();
    return library != nullptr ? library->GetSoundLists() : nullptr;
}

std::string Engine::GetSystemPreferencesFilePath() const
{
    return FileInFolder(mDataRoot, kSystemPreferencesFileName);
}

std::string Engine::GetProductSettingsFilePath() const
{
    // The file is named after the root object, so there is no path until the product has created
    // it. A root object called "Synth" under "/data" gives "/data/Synth.settings".
    if (mRootObject == nullptr)
        return std::string();
    return FileInFolder(mDataRoot, std::string(mRootObject->GetName()) + kProductSettingsSuffix);
}

void Engine::Initialize(const Poco::Path& dataRoot, int apiPort, bool enableServer, EngineProduct* product)
{
    EngineSubsystems& subsystems = mSubsystems != nullptr ? *mSubsystems : NoSubsystems();

    // Writing to a socket or pipe whose reader has gone would otherwise end the whole process;
    // with the signal ignored, the write just returns an error.
    std::signal(SIGPIPE, SIG_IGN);
    if (DspSharedMemHostInterface::GetInstance() == nullptr)
        new DspSharedMemHostInterface;
    mSystemCost.SetDspCycleReport(DspSharedMemHostInterface::GetInstance());

    mDataRoot = ChooseDataRoot(dataRoot);
    mFileSystem = new FileSystem(Poco::Path(mDataRoot));
    {
        // The flag is shared with WriteGlobalSettings, which other threads may call, so it is only
        // touched under the mutex.
        std::lock_guard<std::mutex> lock(mSettingsWriteMutex);
        mSettingsWritesEnded = false;
    }
    static PreferencesServices preferencesServices(*this);
    SystemPreferences::SetServices(&preferencesServices);
    subsystems.CreateSoundLibrary(mDataRoot);
    subsystems.RecallUserSoundLists();

    DefaultsManager* defaults = DefaultsManager::GetInstance();
    if (defaults != nullptr)
    {
        defaults->SetDataRoot(mDataRoot);
        defaults->ReadDefaultsFiles();
    }
    if (mEventManager == nullptr)
        mEventManager = new EventManager;

    if (mSystemPreferences != nullptr)
    {
        mSystemPreferences->GetDebugSettings().ApplyDebugSettings();
        ReadFromFileWithBackup(mSystemPreferences, GetSystemPreferencesFilePath());
        // Set after the file has been read, so that a stored value can't override it: progress is
        // enabled at each start, whatever was saved.
        mSystemPreferences->GetDebugSettings().GetEnableProgress().SetValue(
            ParameterValue(1), Object::ChangeTypeInternal, false);
    }

    if (DspSharedMemHostInterface* shared = DspSharedMemHostInterface::GetInstance())
    {
        if (PcmDynamicHeap* heap = PcmDynamicHeap::GetInstance())
            heap->Initialize(shared->GetPcmPool(), shared->GetPcmPoolLength());
    }
    subsystems.InitializeSampleBanks();
    subsystems.UpdateSampleCollectionRamSize();
    if (StreamingManager* streaming = StreamingManager::GetInstance())
        streaming->Initialize();
    subsystems.InitializeWaveMotionPool();
    subsystems.InitializeBackgroundLoader();
    subsystems.InitializeScales();

    // Each group lists the engine once.
    MidiInputDevice::Listener* listener = this;
    if (!mInternalMidi.HasListener(listener))
        mInternalMidi.AddListener(listener);
    if (!mExternalMidi.HasListener(listener))
        mExternalMidi.AddListener(listener);

    subsystems.RegisterDebugPanelDriver();
    if (mSystemPreferences != nullptr)
    {
        mSyncPreferences = std::make_unique<SyncPreferences>(*mSystemPreferences);
        MidiSyncManager::GetInstance()->Initialize(mSyncPreferences.get());
    }

    mProduct = product;
    if (mProduct != nullptr)
        mProduct->Initialize();
    subsystems.InitializeAudioInputSourceDescriptor();
    mMainOutputObject = mProduct != nullptr ? mProduct->CreateMainOutput() : nullptr;
    // A product may return a main output of another type, or none; it then just isn't given the
    // preferences.
    if (auto* output = dynamic_cast<MainOutputBase*>(mMainOutputObject))
        output->SetSystemPreferences(mSystemPreferences);
    mRootServerObject = subsystems.CreateRootServerObject();
    if (mRootServerObject != nullptr)
    {
        if (mMainOutputObject != nullptr)
            mRootServerObject->AddChildObject(mMainOutputObject);
        if (mSystemPreferences != nullptr)
            mRootServerObject->AddChildObject(mSystemPreferences);
    }

    // The thread starts before value changes are routed to it on the next line, so a wake-up finds
    // a thread to serve it.
    StartThread(5, SchedulingPolicy::OTHER);
    DeferredValueChanges::SetServer(&WakeBackgroundThread);

    mRootObject = mProduct != nullptr ? mProduct->CreateRootObject() : nullptr;
    if (mRootObject != nullptr && mRootServerObject != nullptr)
        mRootServerObject->AddChildObject(mRootObject);
    // The settings can only be read now, because their path needs the name of the object just
    // created. The server starts further down, so clients first meet the object with its stored
    // values.
    if (mRootObject != nullptr && mRootObject->IsStorable())
        ReadFromFileWithBackup(mRootObject, GetProductSettingsFilePath());
    mMidiRouter = mProduct != nullptr ? mProduct->CreateMidiRouter() : nullptr;
    // Both pointers refer to the same router, which is owned through mMidiRouter. This one is null
    // when the product's router is of another type.
    mMidiRouterBase = dynamic_cast<MidiRouterBase*>(mMidiRouter);

    if (enableServer)
    {
        const std::string serverName =
            mSystemPreferences != nullptr ? mSystemPreferences->GetServerName().GetValue().GetString() : "";
        subsystems.StartServer(apiPort, serverName);
    }
    else
    {
        subsystems.StartInProcessServer();
    }
    if (mProduct != nullptr)
        mProduct->SetInitialPanelApp();
    subsystems.AutoImport(BootMode::GetBootModeName() == "auto-import");
    mAutoPowerOffTicker.Register(this);

    if (mSystemPreferences != nullptr)
    {
        // ObjectValueChanged recognises a change by comparing with these two pointers. They point
        // into the preferences and must be cleared when those are deleted.
        mConvertPosition = &mSystemPreferences->GetConvertPosition();
        mVelocityCurveIndex = &mSystemPreferences->GetVelocityCurveIndex();
        mConvertPosition->AddListener(this);
        mVelocityCurveIndex->AddListener(this);
        // The stored values were read before the listeners were added, so the converter has to be
        // brought up to date once by hand.
        UpdatePrePostVelocity();
        UpdateVelocityCurveIndex();
    }
    InstallSubRateSteps();
    mInitialized = true;
}

void Engine::InstallSubRateSteps()
{
    InstallDefaultSteps();
    // Null when the main output doesn't offer the sub-rate interface. Uninitialize sets it back to
    // null before it deletes the output, so the slice's steps never keep a dangling pointer.
    SetMainOutput(dynamic_cast<SubRateMainOutput*>(mMainOutputObject));
    SetMeters(SystemMeters::GetInstance());
}

// Undoes Initialize, with the order set by who still uses what. The settings are written while
// their objects live, then the product's objects go. The server and the background thread stop
// next, and the sub-rate thread after them. Only when nothing is running are the preferences, the
// main output, the pools and the sound library deleted. A new step belongs after the last user of
// what it deletes and before the deletion of what it needs itself.
void Engine::Uninitialize()
{
    EngineSubsystems& subsystems = mSubsystems != nullptr ? *mSubsystems : NoSubsystems();

    subsystems.SetClientShuttingDown(true);
    StopTimer();
    // Stopped and detached early, so that no power-off can be requested in the middle of the
    // teardown.
    mAutoPowerOffTicker.StopTimer();
    mAutoPowerOffTicker.Remove(this);
    if (mProduct != nullptr)
        mProduct->Uninitialize();
    {
        // The last write; one still queued would meet the objects going.
        std::lock_guard<std::mutex> lock(mSettingsWriteMutex);
        // Calls the variant without locking, because the mutex is already held here and std::mutex
        // can't be locked twice by one thread.
        WriteGlobalSettingsLocked();
        mSettingsWritesEnded = true;
    }
    subsystems.SetClientShuttingDown(false);

    delete mActivePanelApp;
    mActivePanelApp = nullptr;
    // This second pointer is cleared first, since it refers to the object deleted on the next
    // line. The product goes last of this group, after the panel app, router and root object it
    // made.
    mMidiRouterBase = nullptr;
    delete mMidiRouter;
    mMidiRouter = nullptr;
    delete mRootObject;
    mRootObject = nullptr;
    delete mProduct;
    mProduct = nullptr;

    mInternalMidi.RemoveListener(this);
    mInternalMidi.Clear();
    mExternalMidi.Clear();

    subsystems.StopServer();
    subsystems.ShutdownBackgroundLoader();

    mBackgroundTasks.Shutdown(kBackgroundQueueShutdownMs);
    mBackgroundTasks.Wakeup();
    StopThread(2000);
    DeferredValueChanges::SetServer(nullptr);
    // The background thread has ended, so changes it had not yet delivered are delivered here, on
    // the calling thread. The preferences and the main output still exist at this point.
    DeferredValueChanges::Deliver();

    UninitializeSubRate();
    StopSubRate();
    Thread::MicroSleep(2666);
    // The sounding performances go back to their pool, where the suggestions
    // are deleted below.
    if (SstManager* sounds = SstManager::GetInstanceWithoutCreating())
        sounds->Shutdown();

    // No slice runs now: the clock stops reading the preferences before they go.
    if (MidiSyncManager* sync = MidiSyncManager::GetInstanceWithoutCreating())
        sync->Initialize(nullptr);
    mSyncPreferences.reset();

    // Both parameters belong to the preferences, so the engine has to be taken off their listener
    // lists before the preferences are deleted below.
    if (mConvertPosition != nullptr)
        mConvertPosition->RemoveListener(this);
    if (mVelocityCurveIndex != nullptr)
        mVelocityCurveIndex->RemoveListener(this);
    mConvertPosition = nullptr;
    mVelocityCurveIndex = nullptr;
    delete mSystemPreferences;
    mSystemPreferences = nullptr;
    SetMainOutput(nullptr);
    delete mMainOutputObject;
    mMainOutputObject = nullptr;
    delete SstManager::GetInstanceWithoutCreating();

    subsystems.DeleteVoiceModelManager();
    subsystems.DeleteEffectAlgorithmManager();
    subsystems.DeleteMixer();
    subsystems.DeletePanelEventManager();
    SharedThreadTimer::Shutdown();
    subsystems.DeleteRootServerObject();
    // The subsystems created this object and have just deleted it; the engine only drops its
    // pointer.
    mRootServerObject = nullptr;
    DynamicObjectPoolManager::GetInstance()->DeleteAllSuggestions();
    // The server's requests could reach it until the server was gone.
    delete mEventManager;
    mEventManager = nullptr;
    subsystems.DeleteSampleBanks();
    subsystems.DeleteSoundLibrary();
    SystemPreferences::SetServices(nullptr);
    delete mFileSystem;
    mFileSystem = nullptr;
    mInitialized = false;

    // This deletes the engine too: nothing may touch it afterwards.
    DeletedAtShutdown::DeleteAllInstances();
}

void Engine::InitializeCpuInfo(double armMHz, double dspMHz)
{
    CpuInfo* info = CpuInfo::GetInstance();
    // Without processor information the sub-rate side isn't initialized either, because
    // InitializeSubRate is the last step of this method.
    if (info == nullptr)
        return;
    info->Initialize(armMHz, dspMHz);
    mSystemCost.SetCpuInfo(info);
    // The meters and the usage threshold are set up after the cost account has received the
    // processor information above.
    if (SystemMeters* meters = SystemMeters::GetInstance())
        meters->InitializeMeters();
    PerfMeter::PerfDisp::Initialize();
    mSystemCost.InitializeCpuUsageThreshold();
    InitializeSubRate();
}

void Engine::DoPreloadData()
{
    // Loading rebuilds sounding structures: no slice may see them half done.
    SetIgnoreMidi(true);
    // The result remembers whether slices were running, so a machinery that was already stopped
    // stays stopped after the preload. MIDI is ignored from before the stop until after the
    // restart, so no message arrives in between.
    const bool wasRunning = StopSubRate();
    if (mProduct != nullptr)
        mProduct->PreloadData();
    if (wasRunning)
        StartSubRate();
    SetIgnoreMidi(false);
    // While the startup performance is blocked, only a note is made here, and
    // SetBlockStartupPerformance(false) does the work later.
    if (mBlockStartupPerformance)
        mStartupPerformancePending = true;
    else
        PrepareStartupPerformance();
    mBackgroundTasks.Push(
        [this]
        {
            // Tested when the task runs and not when it is queued, as the preferences may be gone
            // by then.
            if (mSystemPreferences != nullptr)
                mAutoPowerOffTicker.Initialize(&mSystemPreferences->GetAutoPowerOff(),
                                               &mSystemPreferences->GetAutoLcdDarkState());
        });
}

void Engine::PrepareStartupPerformance()
{
    EngineProduct* product = mProduct;
    if (product == nullptr)
        return;
    // The recall is queued ahead of the unmuting, so that the analog output opens onto the
    // recalled performance.
    mBackgroundTasks.Push([product] { product->RecallStartupPerformance(); });
    mBackgroundTasks.Push([product] { product->ReleaseAudioResetAnalogMute(); });
}

void Engine::SetBlockStartupPerformance(bool block)
{
    // The exchange returns the old value, so repeating the same setting does nothing.
    if (mBlockStartupPerformance.exchange(block) == block)
        return;
    // Clearing the mark in the same step that tests it makes the performance start once. With
    // block(true), a preload and block(false), the mark goes from true to false here and the
    // performance is prepared; a second block(false) already returns above.
    if (!block && mStartupPerformancePending.exchange(false))
        PrepareStartupPerformance();
}

bool Engine::WriteToFileWithBackup(const StorableObjectBase* object, const std::string& path,
                                   FileSystemBase* fileSystem)
{
    return object != nullptr && SettingsFile::WriteToFileWithBackup(*object, path, fileSystem);
}

void Engine::ReadFromFileWithBackup(StorableObjectBase* object, const std::string& path)
{
    if (object != nullptr)
        SettingsFile::ReadFromFileWithBackup(*object, path);
}

bool Engine::WriteGlobalSettings()
{
    // Two writers at once would share the temporary files.
    std::lock_guard<std::mutex> lock(mSettingsWriteMutex);
    // Queued work that writes as it ends (a scene write, say) may still run
    // while the objects it would write go.
    if (mSettingsWritesEnded)
        return false;
    return WriteGlobalSettingsLocked();
}

bool Engine::WriteGlobalSettingsLocked()
{
    // Before Initialize there is no data root: the paths would name files in
    // whatever folder the process was started from.
    if (mDataRoot.empty())
        return false;
    // In both steps below the write stands before "&& written", so a failure of the preferences
    // file doesn't keep the product's settings from being written. If the first fails and the
    // second succeeds, the result is still false. The user sound lists are stored either way and
    // give no result, so this value says nothing about them.
    bool written = true;
    if (mSystemPreferences != nullptr)
        written =
            WriteToFileWithBackup(mSystemPreferences, GetSystemPreferencesFilePath(), mFileSystem) && written;
    if (mRootObject != nullptr && mRootObject->IsStorable())
        written = WriteToFileWithBackup(mRootObject, GetProductSettingsFilePath(), mFileSystem) && written;
    (mSubsystems != nullptr ? *mSubsystems : NoSubsystems()).StoreUserSoundLists();
    if (written)
        std::printf("Global settings have been written.\n");
    else
        std::fprintf(stderr, "Global settings could not be written.\n");
    return written;
}

void Engine::WriteGlobalSettingsAsync()
{
    StartTimer(1000);
}

void Engine::TimerCallback()
{
    // Stopped first: a change while the settings are written starts it anew.
    StopTimerInternal(false);
    // Written on the background thread: syncing a busy medium can take
    // seconds, and every panel timer shares this one.
    mBackgroundTasks.Push([this] { WriteGlobalSettings(); });
}

void Engine::FactoryReset()
{
    // With the data root "/data" and a root object "Synth", the factory files are
    // "/data/Synth/FACTORY/Quorvane.preferences" and "/data/Synth/FACTORY/Synth.settings".
    const std::string rootName = mRootObject != nullptr ? mRootObject->GetName() : "";
    const std::string factory = FileInFolder(FileInFolder(mDataRoot, rootName), kFactoryFolderName);
    // Every factory file is looked at before anything is replaced: a reset
    // that cannot finish must not leave the user's settings half overwritten.
    std::vector<std::string> problems;
    for (const std::string& name :
         {std::string(kSystemPreferencesFileName), rootName + kProductSettingsSuffix})
        if (!IsWholeObjectFile(FileInFolder(factory, name)))
            problems.push_back(FileInFolder(factory, name) + " is missing or damaged");
    if (mProduct != nullptr)
    {
        const std::string problem =
            (mSubsystems != nullptr ? *mSubsystems : NoSubsystems())
                .CheckFactoryFile(FileInFolder(factory, mProduct->GetFileNameToImportForFactoryReset()));
        if (!problem.empty())
            problems.push_back(problem);
    }
    if (!problems.empty())
    {
        for (const std::string& problem : problems)
            std::fprintf(stderr, "Factory reset not done: %s\n", problem.c_str());
        // Leaves before the progress flag is set and before the product is told, so a refused
        // reset changes nothing. The problems were collected first so that one attempt names them
        // all.
        return;
    }
    mFactoryResetInProgress = true;
    if (mProduct != nullptr)
        mProduct->FactoryResetAboutToStart();
    if (mSystemPreferences != nullptr)
        mSystemPreferences->ReadFromFile(FileInFolder(factory, kSystemPreferencesFileName), nullptr);
    if (mRootObject != nullptr)
        mRootObject->ReadFromFile(FileInFolder(factory, rootName + kProductSettingsSuffix), nullptr);
    if (mProduct != nullptr)
    {
        const std::string file = FileInFolder(factory, mProduct->GetFileNameToImportForFactoryReset());
        // A failed import is only reported: the settings are already replaced, and the product
        // must still hear that the reset has ended.
        if (!(mSubsystems != nullptr ? *mSubsystems : NoSubsystems()).ImportFactoryFile(file))
            std::fprintf(stderr, "Factory reset: the factory sounds of %s were not imported\n", file.c_str());
        mProduct->FactoryResetEnded();
    }
    // The factory values are so far only in memory. The timer writes them to the ordinary settings
    // files, while the files in the factory folder are only read.
    StartTimer(1000);
    mFactoryResetInProgress = false;
}

void Engine::AdjustPerformanceSettingsIfNecessary(Performance* performance)
{
    if (mProduct != nullptr && mSystemPreferences != nullptr &&
        mSystemPreferences->GetDebugSettings().GetAdjustSettingsForProduct().GetInt() == 1)
        mProduct->AdjustPerformanceSettings(performance);
}

void Engine::SetActivePanelApp(int index)
{
    if (mProduct == nullptr)
    {
        delete mActivePanelApp;
        mActivePanelApp = nullptr;
        return;
    }
    // An index out of range keeps the current app: with three apps, 0 to 2 are accepted, while -1
    // and 3 change nothing.
    if (index < 0 || index >= mProduct->GetNumPanelApps())
        return;
    PanelApp* previous = mActivePanelApp;
    // The new app is in place before the old one is deleted, so GetActivePanelApp doesn't return a
    // deleted app while the destructor runs.
    mActivePanelApp = mProduct->MakePanelApp(index);
    delete previous;
}

int32_t Engine::GetCurrentAudioTick()
{
    return AudioTick::sCurrent;
}

bool Engine::IsTaskThreadWorking(const TaskQueue& queue)
{
    // Counts from StartThread on, so tasks queued before Run begins are served.
    if (&queue == &mBackgroundTasks)
        return IsThreadRunning();
    return SubRateEngine::IsTaskThreadWorking(queue);
}

bool Engine::IsCurrentlyInTaskThread(const TaskQueue& queue)
{
    // The running test comes first because the thread id means nothing until the thread has been
    // started.
    if (&queue == &mBackgroundTasks)
        return IsThreadRunning() && pthread_equal(GetThreadID(), Thread::GetCurrentThreadID());
    return SubRateEngine::IsCurrentlyInTaskThread(queue);
}

void Engine::FreeOnBackgroundThread(BackgroundDeletable& object)
{
    // The thread empties the list after every wait.
    if (BackgroundDeletion::Schedule(object))
        if (Engine* engine = Singleton<Engine, true>::GetInstanceWithoutCreating())
            engine->GetBackgroundTaskQueue().Wakeup();
}

void Engine::Run()
{
    try
    {
        while (!IsStopRequested())
        {
            // The wait has a limit, so the two steps below also run when no task arrives.
            if (mBackgroundTasks.WaitForTask(1000))
                mBackgroundTasks.ExecuteAll(1);
            BackgroundDeletion::DeleteScheduled();
            DeferredValueChanges::Deliver();
        }
    }
    catch (const std::exception& e)
    {
        // An exception leaves the loop for good and later tasks are not served, so a task has to
        // handle its own errors.
        std::fprintf(stderr, "Engine BG Task ended: %s\n", e.what());
    }
}

void Engine::ShutDown()
{
    // The system's script, looked up under the platform root; it ends the power.
    SystemUtil::LaunchAndWaitForResult("/etc/init.d/start_shutdown.sh", {}, 200);
}

int Engine::GetGlobalChannel()
{
    return mSystemPreferences != nullptr ? mSystemPreferences->GetGlobalChannelIndex() : 0;
}

int Engine::GetLocalControl()
{
    // Without preferences local control falls back to 1, unlike the neighbouring getters, which
    // fall back to 0.
    return mSystemPreferences != nullptr ? mSystemPreferences->GetLocalControl().GetInt() : 1;
}

int Engine::GetConvertPosition()
{
    return mSystemPreferences != nullptr ? mSystemPreferences->GetConvertPosition().GetInt() : 0;
}

int Engine::GetEnableExternalMidiInput()
{
    return mSystemPreferences != nullptr
               ? mSystemPreferences->GetDebugSettings().GetEnableExternalMidiInput().GetInt()
               : 0;
}

int Engine::GetVelocityTableValue(int type, int velocity)
{
    return mVelocityConverter.GetTableValue(type != 0, velocity);
}

void Engine::ResetAutoPowerOff()
{
    mAutoPowerOffTicker.Reset();
}

void Engine::HandleDeviceInquiry()
{
    // The whole array is sent, so a product that returns true must have filled all 13 bytes.
    // Returning false sends no answer.
    uint8_t payload[13];
    if (mProduct == nullptr || !mProduct->GetDeviceInquiryResponse(payload))
        return;
    mExternalMidi.SendMessage(MidiMessage::CreateSysExMessage(payload, sizeof payload));
}

void Engine::HandleProgramChangeMessage(const SubRateMidiMessage& message)
{
    if (auto* router = dynamic_cast<MidiRouterBase*>(mMidiRouter))
        router->HandleProgramChangeMessage(MidiMessage(message.bytes, static_cast<int>(message.size)));
}

int Engine::HandleSysExMessage(const MidiMessageContext& context, const SubRateMidiMessage& message)
{
    auto* router = dynamic_cast<MidiRouterBase*>(mMidiRouter);
    if (router == nullptr)
        return 0;
    return router->HandleSysExMessage(context, MidiMessage(message.bytes, static_cast<int>(message.size)));
}

void Engine::HandleSystemPreferencesMessage(const SubRateMidiMessage& message)
{
    if (mSystemPreferences != nullptr)
        mSystemPreferences->HandleMidiMessage(message);
}

void Engine::ObjectValueChanged(Object* object)
{
    // The object only tells which setting changed; the update methods read the value afresh from
    // the preferences, so Initialize can call them too.
    if (object == mConvertPosition)
        UpdatePrePostVelocity();
    else if (object == mVelocityCurveIndex)
        UpdateVelocityCurveIndex();
}

void Engine::UpdatePrePostVelocity()
{
    if (mSystemPreferences == nullptr)
        return;
    const int position = mSystemPreferences->GetConvertPosition().GetInt();
    // Position 0 switches the converter off and 1 switches it on. Any other value, such as 2,
    // leaves it as it was.
    if (position == 0 || position == 1)
        mVelocityConverter.SetEnabled(position == 1);
}

void Engine::UpdateVelocityCurveIndex()
{
    if (mSystemPreferences != nullptr)
        mVelocityConverter.SetIndex(mSystemPreferences->GetVelocityCurveIndex().GetInt());
}
} // namespace Quorvane
