/*
 * Connects the engine's start-up and shutdown to the sound library, sample banks, object server,
 * panel driver and voice pool. Small adapters in the unnamed namespace answer the interfaces that
 * lower layers ask through, and AppSubsystems installs them as raw pointers or factories. Start-up
 * calls create or initialize a part and then publish it; the matching delete calls withdraw the
 * published pointer first and destroy the part after. Most parts are singletons, and the shutdown
 * paths look them up without creating them. A failed sound library or network server is reported
 * on stderr and the program goes on without it.
 */
#include "AppSubsystems.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <Poco/File.h>

#include "API/Client/QDMClient.h"
#include "API/Message/ServerMessages.pb.h"
#include "API/ObjectServer/QDMServer.h"
#include "API/ObjectServer/Server.h"
#include "AppDebugSettingsTargets.h"
#include "Bank/BackgroundLoader.h"
#include "Bank/MixerSignalGraph.h"
#include "Bank/PCM/PcmSampleLegacyServer.h"
#include "Bank/PCM/PcmSampleLegacyService.h"
#include "Bank/PCM/SampleBankManager.h"
#include "Bank/PCM/VelocityLayerParameterTypes.h"
#include "Bank/PCM/WaveMotionData.h"
#include "Bank/Performance.h"
#include "Bank/PerformanceSourceQueries.h"
#include "Bank/Scale.h"
#include "Bank/ScaleAndKey.h"
#include "Bank/SoundModelPools.h"
#include "Database/SoundLibrary.h"
#include "Engine/Engine.h"
#include "Engine/Meters.h"
#include "Engine/SstManager.h"
#include "Engine/SystemPreferences.h"
#include "Object/ObjectID.h"
#include "Object/TavuUuid.h"
#include "Parameter/Descriptors/DatabaseSelectorParameterDescriptors.h"
#include "ProductBase/ProductBase.h"
#include "SubRate/Mixer/Mixer.h"
#include "SubRate/VoiceModels/VoiceModelBase.h"
#include "SubRate/VoiceModels/VoicePool.h"
#include "SystemServices/FileSystem.h"
#include "UI/PanelDriver/DebugPanelAids.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "UI/PanelDriver/TavuHbxDriver.h"
#include "Util/PanelInjectionGate.h"

namespace Quorvane
{
namespace
{
class VoicePoolMeterSources : public MeterSources
{
  public:
    int GetActiveVoiceCount() const override { return VoicePool::mInstance.GetActiveVoiceCountForMeters(); }
    int GetEquivalentVoiceCount() const override
    {
        // The "equivalent" count shown by the meters is the pool's count of started voices.
        return VoicePool::mInstance.GetStartedVoiceCountForMeters();
    }
};

// The sound library totals the wave-motion files the pool reads.
class WaveMotionPoolFiles : public WaveMotionDataFiles
{
  public:
    std::string GetFileNameForData(int id) const override
    {
        const WaveMotionDataPool* pool = WaveMotionDataPool::GetInstance();
        // Without a pool the name is empty, so callers need no check of their own.
        return pool != nullptr ? pool->GetFileNameForData(id) : std::string();
    }
};
const WaveMotionPoolFiles kWaveMotionPoolFiles;

// The sound library's questions about banks, answered by the sample bank manager.
class ManagerSampleBankServices : public SampleBankServices
{
  public:
    int32_t GetPreloadSizeBytesForBank(uint32_t bankId) const override
    {
        // A size query must not bring the manager into being; with no manager there is nothing to
        // preload and the answer is 0.
        const SampleBankManager* banks = SampleBankManager::GetInstanceWithoutCreating();
        if (banks == nullptr)
            return 0;
        // The manager counts in unsigned 32 bits and the interface is signed: 3,000,000,000 bytes
        // are reported as 2,147,483,647 instead of turning negative.
        const uint32_t bytes =
            banks->GetPreloadSizeBytesForBank(SampleBankManager::GetCollectionUuid(bankId));
        return static_cast<int32_t>(std::min<uint32_t>(bytes, INT32_MAX));
    }
    void DeleteBank(uint32_t bankId, std::function<void()> completion) override
    {
        // With no manager there is nothing to delete, but the completion still runs, at once and
        // on the calling thread, so a caller waiting for it is not left hanging.
        if (SampleBankManager* banks = SampleBankManager::GetInstanceWithoutCreating())
            banks->DeleteBank(bankId, completion);
        else if (completion)
            completion();
    }
    std::unique_ptr<ImportedSampleBank> OpenBankForImport(const std::string& path) override
    {
        std::unique_ptr<SampleBankFlat> bank = SampleBankManager::OpenBankForImport(path);
        // Null tells the importer that the file could not be opened as a bank; wrapping a null
        // bank would make the wrapper's getters dereference it.
        if (!bank)
            return nullptr;
        return std::make_unique<ImportedFlatBank>(std::move(bank));
    }
    void AddBank(uint32_t bankId, std::unique_ptr<ImportedSampleBank> bank) override
    {
        // The interface type hides the concrete bank, so the cast recovers the wrapper made by
        // OpenBankForImport. Ownership moves on to the manager only when both the cast and the
        // manager lookup succeed; otherwise the bank is destroyed with the parameter on return.
        auto* flat = dynamic_cast<ImportedFlatBank*>(bank.get());
        SampleBankManager* banks = SampleBankManager::GetInstance();
        if (flat != nullptr && banks != nullptr)
            banks->AddBank(bankId, flat->Release());
    }

  private:
    // Owns an opened bank while the library inspects it before an import. Release moves the bank
    // out and leaves mBank null, so no getter may be called after it.
    class ImportedFlatBank : public ImportedSampleBank
    {
      public:
        explicit ImportedFlatBank(std::unique_ptr<SampleBankFlat> bank) : mBank(std::move(bank)) {}
        TavuUuid GetBankUuid() const override { return mBank->GetBankUuid(); }
        std::string GetName() const override { return std::string(mBank->GetBankName()); }
        int GetNumMultiSamples() const override { return mBank->GetNumMultiSamples(); }
        std::string GetMultiSampleName(int index) const override
        {
            // An index for which the bank has no multisample gives an empty name.
            const MultiSampleBase* multiSample = mBank->GetMultiSample(index);
            return multiSample != nullptr ? std::string(multiSample->GetMultiSampleName()) : std::string();
        }
        std::unique_ptr<SampleBankBase> Release() { return std::move(mBank); }

      private:
        std::unique_ptr<SampleBankFlat> mBank;
    };
};

// Import and export reach the product and the settings through the engine.
class EngineSoundLibraryHost : public SoundLibraryHost
{
  public:
    std::string GetProductName() const override
    {
        ProductBase* product = Product();
        return product != nullptr ? product->GetProductName() : std::string();
    }
    void CleanUpSoundListBundle(const SoundListBase* list,
                                TavuProtocolMessage::SoundListBundle& bundle) override
    {
        // With no current product the bundle is left as it is.
        if (ProductBase* product = Product())
            product->CleanUpSoundListBundle(list, bundle);
    }
    void WriteGlobalSettings() override
    {
        if (Engine* engine = Engine::GetInstanceWithoutCreating())
            engine->WriteGlobalSettings();
    }

  private:
    static ProductBase* Product() { return ProductBase::GetCurrent(); }
};
// Lives at namespace scope because the library is given its address and must be able to use it for
// as long as the library exists.
EngineSoundLibraryHost kEngineSoundLibraryHost;
// The legacy sample-upload service as the object server starts and stops it.
// It has no login: QUORVANE_SAMPLE_UPLOAD "0" keeps it off, and it listens
// on QUORVANE_SAMPLE_UPLOAD_ADDRESS (127.0.0.1 unless set).
class UploadServiceForObjectServer : public LegacySampleServer
{
  public:
    bool Start(int port) override
    {
        const char* address = std::getenv("QUORVANE_SAMPLE_UPLOAD_ADDRESS");
        // An unset variable and one set to nothing both fall back to loopback.
        mServer.SetListenAddress(address != nullptr && *address != '\0' ? address : "127.0.0.1");
        if (QDMServer* server = QDMServer::GetInstanceWithoutCreating())
            PcmSampleLegacyServer::GetInstance().SetMultiSampleSelector(
                [server](const Poco::UUID& multiSample)
                {
                    // The performance is looked up at each call, not when the selector is
                    // installed, so an upload acts on whichever performance is current at that
                    // moment.
                    if (Performance* performance = server->GetCurrentPerformance().GetPerformance())
                        performance->SelectMultiSampleForAllComponents(multiSample);
                });
        // The caller expects a result and not an exception, so a port that cannot be opened
        // becomes false plus a line on stderr.
        try
        {
            return mServer.Start(port);
        }
        catch (const std::exception& error)
        {
            std::fprintf(stderr, "The sample-upload service cannot start on port %d: %s\n", port,
                         error.what());
            return false;
        }
    }
    void Stop() override { mServer.Stop(); }

  private:
    PcmSampleLegacyServer mServer;
};

// The mixer's notices of routings that close a loop: made on the sub-rate
// thread, published to the clients from the engine's background thread. Only
// the newest notice waits; it is the state the clients need.
class MixerFeedbackNotices : public PerformanceMixerFeedbackPublisher
{
  public:
    void PublishPerformanceMixerFeedback(const int64_t* objectIds, int count) override
    {
        {
            // Held for a copy of a few identifiers, by either thread.
            std::lock_guard<std::mutex> lock(mMutex);
            // The buffer has a fixed size, so nothing is allocated here: 70 identifiers keep the
            // first 64, and a negative count becomes 0.
            mCount = std::clamp(count, 0, kMaxIds);
            std::copy_n(objectIds, mCount, mIds);
            // A queued Publish has not read the buffer yet and will pick up the new identifiers,
            // so no second task is needed. Three notices made before the background thread runs
            // give one message with the third one's content.
            if (mPending)
                return;
            mPending = true;
        }
        Engine* engine = Engine::GetInstanceWithoutCreating();
        // The lock is already released here, so the push happens outside it.
        if (engine == nullptr || !engine->GetBackgroundTaskQueue().Push([this] { Publish(); }))
        {
            // No task will run, so the mark must be taken back; left set, it would make each later
            // notice return early and nothing would be published again.
            std::lock_guard<std::mutex> lock(mMutex);
            mPending = false;
        }
    }

    static MixerFeedbackNotices& Get()
    {
        static MixerFeedbackNotices notices;
        return notices;
    }

  private:
    static constexpr int kMaxIds = 64;

    // Runs as the queued background task. It copies the identifiers and clears the pending mark
    // under one lock, so a notice arriving after the copy queues a task of its own. The message is
    // built and sent without the lock, which keeps the sub-rate thread from waiting on network
    // work.
    void Publish()
    {
        int64_t ids[kMaxIds];
        int count = 0;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            count = mCount;
            std::copy_n(mIds, count, ids);
            mPending = false;
        }
        Server* server = Server::sServerInstance.load();
        // A notice that finds no server, or one shutting down, is dropped.
        if (server == nullptr || Server::sIsShuttingDown.load())
            return;
        TavuProtocolMessage::ServerPublishMessage message;
        message.set_object_id(ObjectID::ServerBroadcast.GetValue());
        auto* notice = message.mutable_performance_mixer_feedback();
        // A count of 0 still sends a message, with an empty list, so clients also receive that
        // state.
        for (int i = 0; i < count; ++i)
            notice->add_feedback_object_id(ids[i]);
        server->PublishMessage(message);
    }

    std::mutex mMutex;
    int64_t mIds[kMaxIds] = {};
    int mCount = 0;
    bool mPending = false;
};
} // namespace

void AppSubsystems::InstallVoicePool(Engine& engine)
{
    // Static because the meters keep being read through this pointer after the function has
    // returned.
    static VoicePoolMeterSources meters;
    engine.SetVoices(&VoicePool::mInstance);
    engine.GetSystemCost().SetStealer(&VoicePool::mInstance);
    MeterSources::SetInstance(&meters);
}

// Installs the hooks that other layers call back through. The pools are created first, in the
// initializer list, since the sound library and the server object are later connected to them.
AppSubsystems::AppSubsystems() : mPools(std::make_unique<SoundModelPools>())
{
    SystemPreferences::SetScaleAndKeyFactory([](const char* name) -> Object*
                                             { return new ScaleAndKey(name); });
    DebugPanelAids::Install();
    PerformanceSourceQueries::Install();
    PerformanceMixerFeedbackPublisher::SetInstance(&MixerFeedbackNotices::Get());
}

// The feedback publisher is not withdrawn here; DeleteRootServerObject does that before it deletes
// the server.
AppSubsystems::~AppSubsystems()
{
    SystemPreferences::SetScaleAndKeyFactory(nullptr);
    DebugSettings::SetPanelAidsFactory(nullptr);
}

// Builds the library on the file system's internal root, or on a root derived from the data root
// when there is no file system. The pools and bank services are handed over as raw pointers, so
// this object keeps both in members.
void AppSubsystems::CreateSoundLibrary(const std::string& dataRoot)
{
    FileSystem* fileSystem = Engine::GetInstance()->GetFileSystem();
    const Poco::Path root = fileSystem != nullptr ? fileSystem->GetInternalRootPath()
                                                  : SoundLibraryBase::GetLibraryRootForDataRoot(dataRoot);
    // Banks that earlier versions kept in the data root's own "Collections"
    // move into the library's once, before the library scans it.
    SampleBankManager::MoveCollectionsFolder(
        SoundLibraryBase::GetCollectionsFolderForLibraryRoot(Poco::Path(dataRoot).makeDirectory()).toString(),
        SoundLibraryBase::GetCollectionsFolderForLibraryRoot(root).toString());
    try
    {
        mSoundLibrary = std::make_unique<SoundLibrary>(root, fileSystem);
        mSoundLibrary->SetPools(mPools.get());
        mSoundLibrary->SetWaveMotionDataFiles(&kWaveMotionPoolFiles);
        mSampleBankServices = std::make_unique<ManagerSampleBankServices>();
        mSoundLibrary->SetSampleBankServices(mSampleBankServices.get());
        mSoundLibrary->SetHost(&kEngineSoundLibraryHost);
        // Registered last, so the rest of the engine first sees the library when its pools,
        // services and host are set.
        SoundLibraryBase::SetEngineSoundLibrary(mSoundLibrary.get());
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "Sound library: %s\n", error.what());
        // An empty pointer is how the other methods here recognize that there is no library; they
        // then skip their work.
        mSoundLibrary.reset();
    }
}

void AppSubsystems::RecallUserSoundLists()
{
    if (mSoundLibrary)
        mSoundLibrary->RecallUserSoundLists();
}

void AppSubsystems::StoreUserSoundLists()
{
    if (mSoundLibrary)
        mSoundLibrary->StoreUserSoundLists();
}

void AppSubsystems::UpdateSampleCollectionRamSize()
{
    if (mSoundLibrary)
        mSoundLibrary->UpdateSampleCollectionRamSize();
}

void AppSubsystems::AutoImport(bool bootModeIsAutoImport)
{
    if (mSoundLibrary)
        mSoundLibrary->AutoImport(bootModeIsAutoImport);
}

// Returns an empty string when there is no complaint, otherwise text to show. The file is read
// through the same import as in ImportFactoryFile, but as a dry run. With no library the check
// passes.
std::string AppSubsystems::CheckFactoryFile(const std::string& path)
{
    if (!mSoundLibrary)
        return std::string();
    // Tested on its own so that an absent file is reported as missing and not as unreadable.
    if (!Poco::File(path).exists())
        return path + " is missing";
    SoundLibraryBase::ImportOption option;
    option.path = Poco::Path(path);
    option.dry_run = true;
    SoundLibraryBase::ImportResult result;
    if (!mSoundLibrary->ImportFileInternal(option, result))
        return path + " is not a scene file of this product that can be read";
    return std::string();
}

bool AppSubsystems::ImportFactoryFile(const std::string& path)
{
    // No library counts as success, in line with CheckFactoryFile, so its absence is not reported
    // as a failed import.
    if (!mSoundLibrary)
        return true;
    SoundLibraryBase::ImportOption option;
    option.path = Poco::Path(path);
    SoundLibraryBase::ImportResult result;
    // The product's own file lies under the data root: the trusted entry.
    return mSoundLibrary->ImportFileInternal(option, result);
}

// Sets the debug targets and applies the stored keyboard type before the driver is created. A
// later call reuses the existing driver and its first port id, and just starts the manager and
// opens the driver again.
void AppSubsystems::OpenPanelDriver(const std::string& keybedPortId)
{
    DebugSettings::SetTargets(&AppDebugSettingsTargets::GetInstance());
    SystemPreferences* preferences = Engine::GetInstance()->GetSystemPreferences();
    if (preferences != nullptr)
        AppDebugSettingsTargets::GetInstance().SetKeyboardType(
            preferences->GetDebugSettings().GetKeyboardType().GetInt());
    PanelEventManager* manager = PanelEventManager::GetInstance();
    if (manager == nullptr)
        return;
    if (mPanelDriver == nullptr)
    {
        mKeybedPortId = keybedPortId;
        // The driver gets a pointer into the member string, not into the caller's argument, so the
        // characters stay valid after this call. An empty id is passed as null.
        mPanelDriver = new TavuHbxDriver(mKeybedPortId.empty() ? nullptr : mKeybedPortId.c_str());
        manager->RegisterDriver(mPanelDriver, true);
    }
    manager->Start();
    // Without a device or keybed nothing polls; the program runs on.
    mPanelDriver->Open();
}

// Closing does not delete the driver; the pointer stays set, so OpenPanelDriver can open it again.
void AppSubsystems::ClosePanelDriver()
{
    if (mPanelDriver != nullptr)
        mPanelDriver->Close();
}

void AppSubsystems::RegisterDebugPanelDriver()
{
    SystemPreferences* preferences = Engine::GetInstance()->GetSystemPreferences();
    PanelEventManager* manager = PanelEventManager::GetInstance();
    if (preferences == nullptr || manager == nullptr)
        return;
    // The aids are absent or of another type when this program's factory did not make them; then
    // there is nothing to register.
    if (auto* aids = dynamic_cast<DebugPanelAids*>(preferences->GetDebugSettings().GetPanelAids()))
        manager->RegisterDriver(&aids->GetMidiToPanel(), false);
}

void AppSubsystems::DeletePanelEventManager()
{
    // The manager deletes the driver it owns, so the pointer is dropped first and a later
    // ClosePanelDriver does nothing.
    mPanelDriver = nullptr;
    delete PanelEventManager::GetInstanceWithoutCreating();
}

void AppSubsystems::DeleteSoundLibrary()
{
    // Withdrawn before the library is destroyed, so nobody can fetch a pointer to it during or
    // after its destruction.
    SoundLibraryBase::SetEngineSoundLibrary(nullptr);
    mSoundLibrary.reset();
}

void AppSubsystems::InitializeWaveMotionPool()
{
    if (WaveMotionDataPool* pool = WaveMotionDataPool::GetInstance())
        pool->Initialize();
}

void AppSubsystems::InitializeSampleBanks()
{
    if (SampleBankManager* banks = SampleBankManager::GetInstance())
        banks->Initialize();
    MultiSampleSelectorParameterDescriptor::SetMultiSampleNameLookup(
        [](const Poco::UUID& uuid) -> std::optional<std::string>
        {
            // Held until the name has been copied into the returned string, because the
            // multisample belongs to the manager and could change in the meantime. An unknown
            // identifier gives no value instead of an empty name.
            std::lock_guard<std::recursive_mutex> lock(GetMultiSampleZoneMutex());
            const SampleBankManager* banks = SampleBankManager::GetInstanceWithoutCreating();
            const MultiSampleBase* multiSample = banks != nullptr ? banks->GetMultiSample(uuid) : nullptr;
            if (multiSample == nullptr)
                return std::nullopt;
            return std::string(multiSample->GetMultiSampleName());
        });
}

void AppSubsystems::DeleteSampleBanks()
{
    // The lookup goes first, so no selector asks for names while the banks are being deleted.
    MultiSampleSelectorParameterDescriptor::SetMultiSampleNameLookup(nullptr);
    delete SampleBankManager::GetInstanceWithoutCreating();
}

void AppSubsystems::InitializeBackgroundLoader()
{
    if (BackgroundLoader* loader = BackgroundLoader::GetInstance())
        loader->Initialize();
}

void AppSubsystems::ShutdownBackgroundLoader()
{
    if (BackgroundLoader* loader = BackgroundLoader::GetInstanceWithoutCreating())
        loader->Shutdown();
}

void AppSubsystems::InitializeScales()
{
    ScaleManager::GetInstance().Initialize();
}

void AppSubsystems::InitializeAudioInputSourceDescriptor()
{
    Mixer::GetInstance()->InitializeAudioInputSourceDescriptor();
}

// Creates the server that is the root of the object tree and lends its current-performance object
// to the pools and the smooth-transition manager. DeleteRootServerObject must take both pointers
// back before the server goes.
ServerObject* AppSubsystems::CreateRootServerObject()
{
    QDMServer* server = QDMServer::GetInstance();
    // Library edits of performances take the current one out of use.
    if (server != nullptr)
    {
        mPools->SetCurrentPerformanceSelect(&server->GetCurrentPerformance());
        // Sample changes restart the current performance in the slice.
        SstManager::SetReactivationPreparer(&server->GetCurrentPerformance());
    }
    return server;
}

void AppSubsystems::StartServer(int apiPort, const std::string& serverName)
{
    QDMServer* server = QDMServer::GetInstance();
    if (server == nullptr)
        return;
    const char* localOnly = std::getenv("QUORVANE_SERVER_LOCAL_ONLY");
    // Exactly "1" restricts the server; unset, "0" or "true" all leave it open to other hosts.
    const bool loopbackOnly = localOnly != nullptr && std::strcmp(localOnly, "1") == 0;
    server->SetLocalOnly(loopbackOnly);
    // Panel input from clients only while no other host can be one.
    PanelInjectionGate::SetServerLocalOnly(loopbackOnly);
    // The upload service is on by default, and just the exact value "0" removes its factory. This
    // is decided before Start.
    const char* upload = std::getenv("QUORVANE_SAMPLE_UPLOAD");
    if (upload != nullptr && std::strcmp(upload, "0") == 0)
        Server::SetLegacySampleServerFactory(nullptr);
    else
        Server::SetLegacySampleServerFactory([] { return std::make_unique<UploadServiceForObjectServer>(); });
    try
    {
        // The panel is given the port the server reports after starting, not the requested one. If
        // Start throws, the panel is not given a port.
        server->Start(apiPort, serverName, false);
        // The panel's in-process client connects to this port.
        if (PanelEventManager* manager = PanelEventManager::GetInstance())
            manager->SetObjectServerPort(server->GetApiPort());
    }
    catch (const std::exception& error)
    {
        // The instrument plays on without its network server.
        std::fprintf(stderr, "The server cannot start on port %d: %s\n", apiPort, error.what());
    }
}

// Starts the same server on two fixed in-process names, one for calls and one for published
// messages. The panel's client must be given exactly these names to reach it.
void AppSubsystems::StartInProcessServer()
{
    static constexpr const char* kRpcEndpoint = "inproc://quorvane-object-server";
    static constexpr const char* kPublishEndpoint = "inproc://quorvane-object-server-publish";
    QDMServer* server = QDMServer::GetInstance();
    if (server == nullptr)
        return;
    // No sample upload port either: nothing may listen outside.
    Server::SetLegacySampleServerFactory(nullptr);
    try
    {
        server->Start(kRpcEndpoint, kPublishEndpoint);
        if (PanelEventManager* manager = PanelEventManager::GetInstance())
            manager->SetObjectServerEndpoints(kRpcEndpoint, kPublishEndpoint);
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "The in-process server cannot start: %s\n", error.what());
    }
}

// Stops the server but leaves the object tree in place until DeleteRootServerObject.
void AppSubsystems::StopServer()
{
    if (QDMServer* server = QDMServer::GetInstanceWithoutCreating())
        server->Stop();
}

void AppSubsystems::RenameServer(const std::string& serverName)
{
    if (QDMServer* server = QDMServer::GetInstanceWithoutCreating())
        server->Rename(serverName);
}

// The main loop polls this about once a second; without a server no client can ask, so the answer
// is false.
bool AppSubsystems::IsQuitRequested() const
{
    QDMServer* server = QDMServer::GetInstanceWithoutCreating();
    return server != nullptr && server->IsQuitRequested();
}

void AppSubsystems::SetClientShuttingDown(bool shuttingDown)
{
    if (QDMClient* client = QDMClient::GetInstanceWithoutCreating())
        client->SetPollingSuspended(shuttingDown);
}

// The two pointers into the server's current performance and the feedback publisher are withdrawn
// before the delete; in the other order the pools and the smooth-transition manager would hold
// dangling pointers.
void AppSubsystems::DeleteRootServerObject()
{
    PerformanceMixerFeedbackPublisher::SetInstance(nullptr);
    mPools->SetCurrentPerformanceSelect(nullptr);
    SstManager::SetReactivationPreparer(nullptr);
    delete QDMServer::GetInstanceWithoutCreating();
}

void AppSubsystems::DeleteVoiceModelManager()
{
    VoiceModelManager::DeleteInstance();
}

void AppSubsystems::DeleteMixer()
{
    // Deleting null does nothing, so a mixer that was never created needs no check.
    delete Mixer::GetInstanceWithoutCreating();
}

} // namespace Quorvane
