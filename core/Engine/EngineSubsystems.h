#pragma once

#include <string>

namespace Quorvane
{
class ServerObject;
}

namespace Quorvane
{
// The engine's start-up and shutdown calls into the subsystems built above
// it (sound library, sample banks, loaders, server, panel). The program
// installs an implementation with Engine::SetSubsystems; each step is pure,
// so an implementation cannot leave one out unseen. A bare engine (no
// implementation installed) skips them all.
class EngineSubsystems
{
  public:
    virtual ~EngineSubsystems() = default;

    // Sound library and its user sound lists, on the engine's data root.
    virtual void CreateSoundLibrary(const std::string& dataRoot) = 0;
    virtual void RecallUserSoundLists() = 0;
    virtual void StoreUserSoundLists() = 0;
    virtual void UpdateSampleCollectionRamSize() = 0;
    virtual void AutoImport(bool bootModeIsAutoImport) = 0;
    // The product's factory sound file: what is wrong with it (empty when it
    // can be imported), then its import, true when it succeeded.
    virtual std::string CheckFactoryFile(const std::string& path) = 0;
    virtual bool ImportFactoryFile(const std::string& path) = 0;
    virtual void DeleteSoundLibrary() = 0;

    virtual void InitializeSampleBanks() = 0;
    virtual void DeleteSampleBanks() = 0;
    virtual void InitializeWaveMotionPool() = 0;
    virtual void InitializeBackgroundLoader() = 0;
    virtual void ShutdownBackgroundLoader() = 0;
    virtual void InitializeScales() = 0;
    virtual void InitializeAudioInputSourceDescriptor() = 0;

    // The root of the object tree, under which the engine lists the main
    // output, the system preferences and the product's root object.
    virtual ServerObject* CreateRootServerObject() = 0;
    // The RPC server: started when enabled, told to quit at shutdown.
    virtual void StartServer(int apiPort, const std::string& serverName) = 0;
    virtual void StopServer() = 0;
    // With the network server disabled: the server inside the process only,
    // so that the panel's in-process client still reaches it.
    virtual void StartInProcessServer() = 0;
    // The instrument's name changed: the server's announcement follows.
    virtual void RenameServer(const std::string& serverName) = 0;
    virtual bool IsQuitRequested() const = 0;
    virtual void SetClientShuttingDown(bool shuttingDown) = 0;

    // The panel device driver (with the keybed port id, empty when none),
    // registered with the panel event manager and opened; closed at shutdown.
    virtual void OpenPanelDriver(const std::string& keybedPortId) = 0;
    virtual void ClosePanelDriver() = 0;

    // The debug settings' MIDI panel driver and the panel event manager.
    virtual void RegisterDebugPanelDriver() = 0;
    virtual void DeletePanelEventManager() = 0;

    virtual void DeleteRootServerObject() = 0;

    // Registries deleted at shutdown; a program without them keeps these.
    virtual void DeleteVoiceModelManager() {}
    virtual void DeleteEffectAlgorithmManager() {}
    virtual void DeleteMixer() {}
};
} // namespace Quorvane
