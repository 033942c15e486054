#pragma once

#include "ProductBase/ProductBase.h"

#include <cstdint>
#include <string>

namespace Quorvane::M27350
{
// The instrument's product: so far its main output and its identity reply.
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

    // 0 until the product's member id file is read.
    unsigned GetMemberId() const { return mMemberId; }
    void SetMemberId(unsigned id) { mMemberId = id; }

  private:
    unsigned mMemberId = 0;
};
} // namespace Quorvane::M27350
