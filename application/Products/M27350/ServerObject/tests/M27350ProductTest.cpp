#include "application/Products/M27350/ServerObject/M27350Product.h"
#include "application/Products/M27350/ServerObject/M27350MainOutput.h"

#include <gtest/gtest.h>

#include <memory>

namespace Quorvane::M27350
{
namespace
{
TEST(M27350Product, IdentityReplyCarriesFamilyVersionAndClippedMemberId)
{
    struct Case
    {
        unsigned member;
        uint8_t low;
        uint8_t high;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{5, 5, 0}, Case{200, 200 & 0x7F, 1}, Case{16383, 0x7F, 0x7F},
                          Case{65535, 0x7F, 0x7F}})
    {
        SCOPED_TRACE(c.member);
        Product product;
        product.SetMemberId(static_cast<uint16_t>(c.member));
        uint8_t payload[13] = {};
        ASSERT_TRUE(product.GetDeviceInquiryResponse(payload));
        const uint8_t expected[13] = {0x7E, 0, 6, 2, Product::kManufacturerId, 67, 1, c.low, c.high,
                                      1,    0, 1, 0};
        for (int i = 0; i < 13; ++i)
            EXPECT_EQ(payload[i], expected[i]) << "byte " << i;
    }
    EXPECT_FALSE(Product().GetDeviceInquiryResponse(nullptr));
}

TEST(M27350Product, CreatesTheMainOutput)
{
    Product product;
    std::unique_ptr<ServerObject> output(product.CreateMainOutput());
    ASSERT_NE(dynamic_cast<MainOutput*>(output.get()), nullptr);
    EXPECT_STREQ(output->GetName(), "Main Output");
}
} // namespace
} // namespace Quorvane::M27350
