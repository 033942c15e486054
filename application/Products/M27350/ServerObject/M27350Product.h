#pragma once

#include "ProductBase/ProductBase.h"
#include "application/Products/M27350/ServerObject/M27350ProgramCarryOver.h"

#include <cstdint>
#include <string>

namespace Quorvane::M27350
{
// The performance track names in track order: four instrument tracks, then
// four auxiliary tracks.
extern const char* const TrackRoleNames[8];

// The instrument's product: registrations, the main output, the root
// object, panel applications and the engine's hooks.
class Product : public ProductBase
{
  public:
    // The manufacturer byte of the identity reply.
    static constexpr uint8_t kManufacturerId = 0x7D;
    static constexpr int kFamily = 195;
    static constexpr const char* kDataFolderName = "M27350";
    static constexpr int kNumPanelApps = 4;
    static const char* const kPanelAppNames[kNumPanelApps];

    // The scene write switch; held at a "factory-reset" start it resets.
    static constexpr int kFactoryResetSwitch = 30;
    // How long a "factory-reset" start waits for the panel's answer.
    static constexpr int kFactoryResetWaitMs = 5000;
    static constexpr int kFactoryResetPollMs = 50;
    static constexpr int kFactoryResetSettleMs = 1500;

    // The keyboard a member id names; other ids keep the current type.
    static int KeyboardTypeForMember(unsigned memberId, int current);

    // Registers the effect algorithms (the registry also fills the DSP's
    // type table).
    void Initialize() override;
    ServerObject* CreateMainOutput() override;
    bool GetDeviceInquiryResponse(uint8_t* payload13) const override;
    std::string GetProductName() const override { return "JEX Belvontaine"; }
    ServerObject* CreateRootObject() override;
    // The router of the engine's root object; none without it.
    ServerObject* CreateMidiRouter() override;
    int GetNumPanelApps() const override { return kNumPanelApps; }
    // Empty for an index outside the table.
    std::string GetPanelAppName(int index) const override;
    ProductPanelBase* CreatePanelApp(int index) override;
    void UpdateProductParameters() override;
    // Each scene slot counts, whether it holds a performance or not; none in
    // a diagnostic boot mode.
    uint64_t GetPreloadPerformancesSizeBytes() const override;
    static constexpr uint64_t kPreloadBytesPerScene = 1048576;
    // Each stored scene into the performance pool, once.
    void LoadPerformances(ProgressItem* progress) override;
    // The stored start-up performance, else the first scene.
    void DoRecallStartupPerformance() override;
    void Uninitialize() override;
    void PerformanceActivated(Performance* performance) override;
    // The product's fixed track layout and routing.
    void AdjustPerformanceSettings(Performance* performance) override;
    // Tracks first..last of `type`, named from `names`; a track of another
    // type is moved down by the one inserted before it.
    static void AddMissingTracks(Performance* performance, int first, int last, int type,
                                 const char* const* names);
    void CleanUpPerformanceInSoundListBundle(TavuProtocolMessage::Performance& performance) override;
    void SetInitialPanelApp() override;
    void FactoryResetAboutToStart() override;
    void FactoryResetEnded() override;
    // The bend lever calibration of the root's keyboard, kept across a reset.
    void SaveBendLeverCalibration(ServerObject* root);
    void RestoreBendLeverCalibration(ServerObject* root);
    int GetFamilyId() const override { return kFamily; }
    int GetMajorVersion() const override { return 1; }
    int GetMinorVersion() const override { return 0; }
    int GetBuildVersion() const override { return 1; }
    std::string GetFileNameToImportForFactoryReset() const override { return "FactoryScenes.SCE"; }
    void OriginalProgramAboutToLoad(Performance* performance, int trackIndex, Program* program) override;
    void OriginalProgramLoaded(Performance* performance, int trackIndex, Program* program) override;
    // One for the process: a reload runs one track at a time.
    static ProgramCarryOver& GetProgramCarryOver();

    // The engine's data root joined with "M27350"; empty before Initialize.
    const std::string& GetDataFolder() const { return mDataFolder; }
    int GetSavedKeyboardType() const { return mSavedKeyboardType; }

  private:
    std::string mDataFolder;
    int mSavedKeyboardType = 0;
    // The serialized calibration message; empty until saved.
    std::string mBendLeverCalibration;
    // The serialized touch-sensor calibration, kept across a factory reset.
    std::string mTouchCalibration;
};
} // namespace Quorvane::M27350
