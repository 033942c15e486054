#pragma once

#include "ProductBase/ProductBase.h"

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

    // Registers the effect algorithms (the registry also fills the DSP's
    // type table).
    void Initialize() override;
    ServerObject* CreateMainOutput() override;
    bool GetDeviceInquiryResponse(uint8_t* payload13) const override;
    std::string GetProductName() const override { return "JEX Belvontaine"; }
    ServerObject* CreateRootObject() override { return nullptr; }
    ServerObject* CreateMidiRouter() override { return nullptr; }
    int GetNumPanelApps() const override { return 0; }
    std::string GetPanelAppName(int /*index*/) const override { return std::string(); }
    ProductPanelBase* CreatePanelApp(int /*index*/) override { return nullptr; }
    void UpdateProductParameters() override {}
    int GetFamilyId() const override { return kFamily; }
    int GetMajorVersion() const override { return 1; }
    int GetMinorVersion() const override { return 0; }
    int GetBuildVersion() const override { return 1; }
    std::string GetFileNameToImportForFactoryReset() const override { return "FactoryScenes.SCE"; }
};
} // namespace Quorvane::M27350
