#pragma once

#include <memory>

#include "Engine/EngineSubsystems.h"

namespace Quorvane
{
class Engine;
class SampleBankServices;
class SoundLibrary;
class SoundModelPools;
class TavuHbxDriver;

// The subsystems this program brings to the engine's start-up and shutdown.
class AppSubsystems : public EngineSubsystems
{
  public:
    AppSubsystems();
    ~AppSubsystems() override;

    // The voice pool as the slice's voice steps, the system cost's stealer
    // and the voice meters' source.
    static void InstallVoicePool(Engine& engine);

    void CreateSoundLibrary(const std::string& dataRoot) override;
    void RecallUserSoundLists() override;
    void StoreUserSoundLists() override;
    void UpdateSampleCollectionRamSize() override;
    // The internal "AutoImport" folder at every start, the external
    // medium's only in the boot mode "auto-import".
    void AutoImport(bool bootModeIsAutoImport) override;
    std::string CheckFactoryFile(const std::string& path) override;
    bool ImportFactoryFile(const std::string& path) override;
    void DeleteSoundLibrary() override;
    // The electric piano's wave-motion files, from the data root.
    void InitializeWaveMotionPool() override;
    // The sample bank manager: every bank of the collections, the sound
    // library's way to it and the multisample selector's names.
    void InitializeSampleBanks() override;
    void DeleteSampleBanks() override;
    void InitializeBackgroundLoader() override;
    void ShutdownBackgroundLoader() override;
    void InitializeScales() override;
    // The mixer's "Audio Input Source" list, from its inputs.
    void InitializeAudioInputSourceDescriptor() override;

    // The object server: the root of the tree, and the RPC server when the
    // network server is enabled. QUORVANE_SERVER_LOCAL_ONLY "1" keeps its
    // endpoints on 127.0.0.1.
    ServerObject* CreateRootServerObject() override;
    void StartServer(int apiPort, const std::string& serverName) override;
    void StopServer() override;
    // On inproc endpoints, which no other process reaches.
    void StartInProcessServer() override;
    void RenameServer(const std::string& serverName) override;
    bool IsQuitRequested() const override;
    // No publish message reaches the panel's proxies while set.
    void SetClientShuttingDown(bool shuttingDown) override;
    void DeleteRootServerObject() override;
    void DeleteVoiceModelManager() override;
    void DeleteMixer() override;

    // The panel device driver, created with the keybed port when there is
    // one, registered as owned with the panel event manager, whose thread
    // starts before the driver opens; deleting the manager deletes it.
    void OpenPanelDriver(const std::string& keybedPortId) override;
    void ClosePanelDriver() override;
    void DeletePanelEventManager() override;
    // "MIDI -> Panel" of the debug settings, not owned by the manager.
    void RegisterDebugPanelDriver() override;

  private:
    std::unique_ptr<SoundModelPools> mPools;
    std::unique_ptr<SoundLibrary> mSoundLibrary;
    std::unique_ptr<SampleBankServices> mSampleBankServices;
    std::string mKeybedPortId;
    // Owned by the panel event manager.
    TavuHbxDriver* mPanelDriver = nullptr;
};
} // namespace Quorvane
