#pragma once

#include <string>

namespace Quorvane
{
class ServerObject;
}

namespace Quorvane
{
// The engine's start-up and shutdown calls into the subsystems built above
// it (sound library, sample banks, loaders, server, panel). Whatever is
// built installs an implementation with Engine::SetSubsystems; the defaults
// do nothing, so a bare engine starts and stops on its own.
class EngineSubsystems
{
  public:
    virtual ~EngineSubsystems() = default;

    // Sound library and its user sound lists, on the engine's data root.
    virtual void CreateSoundLibrary(const std::string& /*dataRoot*/) {}
    virtual void RecallUserSoundLists() {}
    virtual void StoreUserSoundLists() {}
    virtual void UpdateSampleCollectionRamSize() {}
    virtual void AutoImport(bool /*bootModeIsAutoImport*/) {}
    // The product's factory sound file: what is wrong with it (empty when it
    // can be imported), then its import, true when it succeeded.
    virtual std::string CheckFactoryFile(const std::string& /*path*/) { return std::string(); }
    virtual bool ImportFactoryFile(const std::string& /*path*/) { return true; }
    virtual void DeleteSoundLibrary() {}

    virtual void InitializeSampleBanks() {}
    virtual void DeleteSampleBanks() {}
    virtual void InitializeWaveMotionPool() {}
    virtual void InitializeBackgroundLoader() {}
    virtual void ShutdownBackgroundLoader() {}
    virtual void InitializeScales() {}
    virtual void InitializeAudioInputSourceDescriptor() {}

    // The root of the object tree, under which the engine lists the main
    // output, the system preferences and the product's root object.
    virtual ServerObject* CreateRootServerObject() { return nullptr; }
    // The RPC server: started when enabled, told to quit at shutdown.
    virtual void StartServer(int /*apiPort*/, const std::string& /*serverName*/) {}
    virtual void StopServer() {}
    // With the network server disabled: the server inside the process only,
    // so that the panel's in-process client still reaches it.
    virtual void StartInProcessServer() {}
    // The instrument's name changed: the server's announcement follows.
    virtual void RenameServer(const std::string& /*serverName*/) {}
    virtual bool IsQuitRequested() const { return false; }
    virtual void SetClientShuttingDown(bool /*shuttingDown*/) {}

    // The panel device driver (with the keybed port id, empty when none),
    // registered with the panel event manager and opened; closed at shutdown.
    virtual void OpenPanelDriver(const std::string& /*keybedPortId*/) {}
    virtual void ClosePanelDriver() {}

    // The debug settings' MIDI panel driver and the panel event manager.
    virtual void RegisterDebugPanelDriver() {}
    virtual void DeletePanelEventManager() {}

    // Registries deleted at shutdown.
    virtual void DeleteVoiceModelManager() {}
    virtual void DeleteEffectAlgorithmManager() {}
    virtual void DeleteMixer() {}
    virtual void DeleteRootServerObject() {}
};
} // namespace Quorvane
