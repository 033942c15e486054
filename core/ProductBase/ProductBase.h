#pragma once

#include <cstdint>
#include <string>

namespace TavuProtocolMessage
{
class Performance;
class SoundListBundle;
} // namespace TavuProtocolMessage

namespace Quorvane
{
class Performance;
class ServerObject;
class SoundListBase;

// A panel application of the product: it builds the handler set of the
// current panel mode.
class ProductPanelBase
{
  public:
    virtual ~ProductPanelBase() = default;
};

// The product as the engine sees it. The engine calls these in its start-up
// and shutdown order; a product overrides what it has. The base does nothing
// and creates nothing, which is the product of a bare engine.
class ProductBase
{
  public:
    virtual ~ProductBase() = default;

    // Registers the product's voice models and effect algorithms.
    virtual void Initialize() {}
    virtual ServerObject* CreateMainOutput() { return nullptr; }
    virtual ServerObject* CreateRootObject() { return nullptr; }
    virtual ServerObject* CreateMidiRouter() { return nullptr; }
    virtual void SetInitialPanelApp() {}
    virtual int GetNumPanelApps() const { return 0; }
    virtual ProductPanelBase* CreatePanelApp(int /*index*/) { return nullptr; }
    virtual void Uninitialize() {}
    virtual void AdjustPerformanceSettings(Performance* /*performance*/) {}
    virtual void PerformanceActivated(Performance* /*performance*/) {}
    virtual void ReplaceLockedPoolObject(Performance* /*locked*/, Performance* /*replacement*/) {}
    virtual void OriginalProgramAboutToLoad(Performance* /*performance*/, int /*trackIndex*/,
                                            ServerObject* /*program*/)
    {
    }
    virtual void OriginalProgramLoaded(Performance* /*performance*/, int /*trackIndex*/,
                                       ServerObject* /*program*/)
    {
    }
    // Fills the 13-byte payload of the universal device inquiry reply.
    virtual bool GetDeviceInquiryResponse(uint8_t* /*payload13*/) const { return false; }
    virtual const char* GetFileNameToImportForFactoryReset() const { return "FactoryScenes.SCE"; }
    // Sound-list bundles carry it; a bundle of another product is not imported.
    virtual std::string GetProductName() const { return std::string(); }
    // Numbers the bundle's items within the list (collection name = the
    // list's name, index = position from 0) and lets the product edit each
    // performance before the bundle is written.
    virtual void CleanUpSoundListBundle(const SoundListBase* list,
                                        TavuProtocolMessage::SoundListBundle& bundle);
    virtual void CleanUpPerformanceInSoundListBundle(TavuProtocolMessage::Performance& /*performance*/) {}
    virtual void FactoryResetAboutToStart() {}
    virtual void FactoryResetEnded() {}
    virtual void RecallStartupPerformance() {}
    virtual void ReleaseAudioResetAnalogMute() {}

    // Loads the preloaded PCM data and performances.
    void PreloadData() { DoPreloadData(); }

  protected:
    virtual void DoPreloadData() {}
};
} // namespace Quorvane
