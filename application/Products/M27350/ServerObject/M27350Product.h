#pragma once

#include "ProductBase/ProductBase.h"
#include "application/Products/M27350/ServerObject/M27350ProgramCarryOver.h"

#include <cstdint>
#include <string>

namespace Quorvane::M27350
{
// The instrument's product: so far its main output and its identity reply;
// it has no root object, MIDI router or panel application yet.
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
    ServerObject* CreateMidiRouter() override { return nullptr; }
    int GetNumPanelApps() const override { return kNumPanelApps; }
    // Empty for an index outside the table.
    std::string GetPanelAppName(int index) const override;
    ProductPanelBase* CreatePanelApp(int index) override;
    void UpdateProductParameters() override;
    // Each scene slot counts, whether it holds a performance or not; none in
    // a diagnostic boot mode.
    uint64_t GetPreloadPerformancesSizeBytes() const override;
    static constexpr uint64_t kPreloadBytesPerScene = 1048576;
    void SetInitialPanelApp() override;
    void FactoryResetAboutToStart() override;
    void FactoryResetEnded() override;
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
};
} // namespace Quorvane::M27350
