#pragma once

#include <cstdint>
#include <string>

namespace Quorvane
{
class Performance;
class PoolObject;
class Program;
class ServerObject;

// A panel application as the engine holds it: the product makes it and the
// engine deletes it when another takes the panel.
class PanelApp
{
  public:
    virtual ~PanelApp() = default;
};

// The product as the engine and the libraries below the product reach it.
// The product is built above them (ProductBase) and installed into the
// engine at start-up, so they call it only through this table.
class EngineProduct
{
  public:
    virtual ~EngineProduct() = default;

    virtual void Initialize() = 0;
    virtual void Uninitialize() = 0;
    virtual ServerObject* CreateRootObject() = 0;
    virtual ServerObject* CreateMidiRouter() = 0;
    virtual ServerObject* CreateMainOutput() = 0;
    virtual int GetNumPanelApps() const = 0;
    // Owned by the caller; null for an index the product has no app for.
    virtual PanelApp* MakePanelApp(int index) = 0;
    virtual void SetInitialPanelApp() = 0;

    // Run once by the engine during start-up.
    virtual void PreloadData() = 0;
    // Queued by the engine to its background task thread.
    virtual void RecallStartupPerformance() = 0;
    virtual void ReleaseAudioResetAnalogMute() = 0;
    // Fills the 13-byte payload of the universal device inquiry reply; false
    // sends no reply.
    virtual bool GetDeviceInquiryResponse(uint8_t* payload13) const = 0;
    virtual int GetMajorVersion() const = 0;
    virtual int GetMinorVersion() const = 0;
    virtual int GetBuildVersion() const = 0;
    virtual std::string GetFileNameToImportForFactoryReset() const = 0;
    virtual void FactoryResetAboutToStart() = 0;
    virtual void FactoryResetEnded() = 0;

    virtual void AdjustPerformanceSettings(Performance* performance) = 0;
    virtual void PerformanceActivated(Performance* performance) = 0;
    virtual void OriginalProgramAboutToLoad(Performance* performance, int trackIndex, Program* program) = 0;
    virtual void OriginalProgramLoaded(Performance* performance, int trackIndex, Program* program) = 0;
    // A pool object the product keeps loaded is replaced by another one.
    virtual void ReplaceLockedPoolObject(PoolObject* oldObject, PoolObject* newObject) = 0;
};
} // namespace Quorvane
