#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/EngineProduct.h"
#include "Object/Object.h"

namespace TavuProtocolMessage
{
class Performance;
class SoundListBundle;
} // namespace TavuProtocolMessage

namespace Quorvane
{
class Performance;
class PoolObject;
class ProductPanelBase;
class Program;
class ProgressItem;
class ServerObject;
class SoundListBase;

// The product as the engine sees it, and the services every product shares.
// The engine sits below this class: it reaches the product only through
// EngineProduct, so the services the engine starts (preload, start-up
// recall) are virtual too.
class ProductBase : public Object::Listener, public EngineProduct
{
  public:
    static constexpr const char* kKeyboardScanStatusPath =
        "/sys/class/hbx_panel_dev/hbx_panel/keyboard_scan_status";
    static constexpr const char* kPreloadProgressName = "Loading Initial Sound Data";
    static constexpr int kPcmFileProgressBytes = 5242880;
    static constexpr int kNumPreloadedWaveMotionData = 6;
    // A member-id line longer than this is no member id.
    static constexpr std::size_t kMaxMemberIdLineLength = 64;

    ProductBase() = default;
    ~ProductBase() override;
    ProductBase(const ProductBase&) = delete;
    ProductBase& operator=(const ProductBase&) = delete;

    // The product of the running engine, null before one is installed.
    static ProductBase* GetCurrent();

    void ChildChanged(Object* object, int index, Object* oldChild) override;

    void Initialize() override = 0;
    void Uninitialize() override {}
    virtual std::string GetProductName() const = 0;
    ServerObject* CreateRootObject() override = 0;
    ServerObject* CreateMidiRouter() override = 0;
    ServerObject* CreateMainOutput() override = 0;
    int GetNumPanelApps() const override = 0;
    virtual std::string GetPanelAppName(int index) const = 0;
    // Owned by the caller; null for an index the product has no app for.
    virtual ProductPanelBase* CreatePanelApp(int index) = 0;
    PanelApp* MakePanelApp(int index) final;
    virtual bool ShouldPreloadWaveMotionData() const { return true; }
    void SetInitialPanelApp() override {}
    virtual void LoadPerformances(ProgressItem* /*progress*/) {}
    virtual uint64_t GetPreloadPerformancesSizeBytes() const { return 0; }
    virtual void DoRecallStartupPerformance() {}
    // Carries the damper pedal over to the performance that sounds next.
    virtual void TransferControllerValues(Performance* from, Performance* to);
    void PerformanceActivated(Performance* /*performance*/) override {}
    void AdjustPerformanceSettings(Performance* /*performance*/) override {}
    void OriginalProgramAboutToLoad(Performance* /*performance*/, int /*trackIndex*/,
                                    Program* /*program*/) override
    {
    }
    void OriginalProgramLoaded(Performance* /*performance*/, int /*trackIndex*/,
                               Program* /*program*/) override
    {
    }
    // Numbers the bundle's items within the list (collection name = the
    // list's name, index = position from 0) and lets the product edit each
    // performance before the bundle is written.
    virtual void CleanUpSoundListBundle(const SoundListBase* list,
                                        TavuProtocolMessage::SoundListBundle& bundle);
    virtual void CleanUpPerformanceInSoundListBundle(TavuProtocolMessage::Performance& /*performance*/) {}
    // Releases the panel's audio reset, then 50 ms later its analog mute.
    void ReleaseAudioResetAnalogMute() override;
    bool GetDeviceInquiryResponse(uint8_t* /*payload13*/) const override { return false; }
    virtual void UpdateProductParameters() = 0;
    virtual int GetFamilyId() const = 0;
    virtual unsigned GetMemberId() const { return mMemberId.load(std::memory_order_acquire); }
    int GetMajorVersion() const override = 0;
    int GetMinorVersion() const override = 0;
    int GetBuildVersion() const override = 0;
    std::string GetFileNameToImportForFactoryReset() const override { return std::string(); }
    void FactoryResetAboutToStart() override {}
    void FactoryResetEnded() override {}

    // The sample data, wave-motion data and preloaded performances under one
    // progress item.
    void PreloadData() override;
    // The keyboard scan goes on with the first performance selection after this.
    void RecallStartupPerformance() override;
    void ReplaceLockedPoolObject(PoolObject* oldObject, PoolObject* newObject) override;

    static void SetKeyboardScanEnabled(bool enabled);
    void SetMemberId(uint16_t id);
    // Reads the member id from the file's first line (hexadecimal); the file
    // is rewritten by later SetMemberId calls.
    void SetMemberIdFilePath(const std::string& path);

    void LoadPcmData(ProgressItem* progress);
    uint64_t GetPreloadPcmSizeBytes() const;
    bool IsPreloading() const { return mPreloading.load(std::memory_order_acquire); }
    const std::vector<PoolObject*>& GetLockedPoolObjects() const { return mLockedPoolObjects; }

    // The member id of a file line; false for an empty line or one that is
    // not a hexadecimal number (white space around it and a "0x" are allowed).
    static bool ParseMemberIdLine(const std::string& line, uint16_t& id);

  private:
    void StopListeningToSelector();

    std::vector<PoolObject*> mLockedPoolObjects;
    std::atomic<bool> mPreloading{false};
    std::atomic<bool> mMemberIdSet{false};
    std::atomic<unsigned> mMemberId{0};
    std::string mMemberIdFilePath;
    std::atomic<Object*> mListenedSelector{nullptr};
};
} // namespace Quorvane
