/*
 * Makes ProductBase concrete with the least possible: factories return null, there are no panel
 * apps and updates do nothing, so what a test sees is the base's own behaviour. The host owns such
 * a product, forwards the name and bundle clean-up to it, and only counts requests to write the
 * global settings.
 */
#pragma once

// A product that only names itself, and the sound library host that serves
// it: what bundle import and export read of the product.
#include "Database/SoundLibrary.h"
#include "ProductBase/ProductBase.h"

#include <string>

namespace Quorvane::Testing
{
class NamedTestProduct : public ProductBase
{
  public:
    std::string GetProductName() const override { return name; }
    void Initialize() override {}
    // There is no object tree behind this product, so callers must not dereference what the
    // factories return.
    ServerObject* CreateRootObject() override { return nullptr; }
    ServerObject* CreateMidiRouter() override { return nullptr; }
    ServerObject* CreateMainOutput() override { return nullptr; }
    int GetNumPanelApps() const override { return 0; }
    std::string GetPanelAppName(int /*index*/) const override { return std::string(); }
    ProductPanelBase* CreatePanelApp(int /*index*/) override { return nullptr; }
    void UpdateProductParameters() override {}
    int GetFamilyId() const override { return familyId; }
    int GetMajorVersion() const override { return 1; }
    int GetMinorVersion() const override { return 0; }
    int GetBuildVersion() const override { return 0; }

    std::string name = "JEX Belvontaine";
    int familyId = 0;
};

class NamedTestProductHost : public SoundLibraryHost
{
  public:
    // Asked of the product on each call, so a test may change product.name at any time.
    std::string GetProductName() const override { return product.GetProductName(); }
    void CleanUpSoundListBundle(const SoundListBase* list,
                                TavuProtocolMessage::SoundListBundle& bundle) override
    {
        product.CleanUpSoundListBundle(list, bundle);
    }
    void WriteGlobalSettings() override { ++settingsWritten; }

    NamedTestProduct product;
    int settingsWritten = 0;
};
} // namespace Quorvane::Testing
