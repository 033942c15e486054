#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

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
// The engine sits below this class in the link order: it reaches the
// product only through the table of virtual operations, so the services the
// engine starts (preload, start-up recall) are virtual too.
class ProductBase : public Object::Listener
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

    void ChildChanged(Object* object, int index, Object* oldChild) override;

    virtual void Initialize() = 0;
    virtual void Uninitialize() {}
    virtual std::string GetProductName() const = 0;
    virtual ServerObject* CreateRootObject() = 0;
    virtual ServerObject* CreateMidiRouter() = 0;
    virtual ServerObject* CreateMainOutput() = 0;
    virtual int GetNumPanelApps() const = 0;
    virtual std::string GetPanelAppName(int index) const = 0;
    // Owned by the caller; null for an index the product has no app for.
    virtual ProductPanelBase* CreatePanelApp(int index) = 0;
    virtual bool ShouldPreloadWaveMotionData() const { return true; }
    virtual void SetInitialPanelApp() {}
    virtual void LoadPerformances(ProgressItem* /*progress*/) {}
    virtual uint64_t GetPreloadPerformancesSizeBytes() const { return 0; }
    virtual void DoRecallStartupPerformance() {}
    // Carries the damper pedal over to the performance that sounds next.
    virtual void TransferControllerValues(Performance* from, Performance* to);
    virtual void PerformanceActivated(Performance* /*performance*/) {}
    virtual void AdjustPerformanceSettings(Performance* /*performance*/) {}
    virtual void OriginalProgramAboutToLoad(Performance* /*performance*/, int /*trackIndex*/,
                                            Program* /*program*/)
    {
    }
    virtual void OriginalProgramLoaded(Performance* /*performance*/, int /*trackIndex*/, Program* /*program*/)
    {
    }
    // Numbers the bundle's items within the list (collection name = the
    // list's name, index = position from 0) and lets the product edit each
    // performance before the bundle is written.
    virtual void CleanUpSoundListBundle(const SoundListBase* list,
                                        TavuProtocolMessage::SoundListBundle& bundle);
    virtual void CleanUpPerformanceInSoundListBundle(TavuProtocolMessage::Performance& /*performance*/) {}
    // Releases the panel's audio reset, then 50 ms later its analog mute.
    virtual void ReleaseAudioResetAnalogMute();
    // Fills the 13-byte payload of the universal device inquiry reply; false
    // sends no reply.
    virtual bool GetDeviceInquiryResponse(uint8_t* /*payload13*/) const { return false; }
    virtual void UpdateProductParameters() = 0;
    virtual int GetFamilyId() const = 0;
    virtual unsigned GetMemberId() const { return mMemberId.load(std::memory_order_acquire); }
    virtual int GetMajorVersion() const = 0;
    virtual int GetMinorVersion() const = 0;
    virtual int GetBuildVersion() const = 0;
    virtual std::string GetFileNameToImportForFactoryReset() const { return std::string(); }
    virtual void FactoryResetAboutToStart() {}
    virtual void FactoryResetEnded() {}

    // Run once by the engine during start-up: the sample data, wave-motion
    // data and preloaded performances under one progress item.
    virtual void PreloadData();
    // Queued by the engine to its background task thread. The keyboard scan
    // goes on with the first performance selection after this.
    virtual void RecallStartupPerformance();
    // A pool object the product keeps loaded is replaced by another one.
    virtual void ReplaceLockedPoolObject(PoolObject* oldObject, PoolObject* newObject);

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
