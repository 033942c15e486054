/*
 * Covers what the product answers or sets up without a performance: its identity, keybed tables,
 * output, panel applications, preload size and keyboard choices. Product objects are local to a
 * test, so nothing saved in one reaches the next. The panel driver instance and the boot mode name
 * are reached through static calls instead, which is why those tests check the starting state or
 * put it back.
 */
#include "application/Products/M27350/ServerObject/M27350Product.h"
#include "SystemServices/BootMode.h"
#include "UI/PanelDriver/TavuHbxDriver.h"
#include "application/Products/M27350/ServerObject/Components/Controllers/M27350Keyboard.h"
#include "application/Products/M27350/ServerObject/M27350MainOutput.h"
#include "application/Products/Tinsa/TinsaPanel.h"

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
    // The member is split into two seven-bit halves, low half first: 200 is 1 * 128 + 72, so low
    // is 72 and high is 1. 65535 does not fit in fourteen bits and must give the same bytes as
    // 16383.
    for (const Case& c : {Case{0, 0, 0}, Case{5, 5, 0}, Case{200, 200 & 0x7F, 1}, Case{16383, 0x7F, 0x7F},
                          Case{65535, 0x7F, 0x7F}})
    {
        SCOPED_TRACE(c.member);
        Product product;
        product.SetMemberId(static_cast<uint16_t>(c.member));
        uint8_t payload[13] = {};
        ASSERT_TRUE(product.GetDeviceInquiryResponse(payload));
        // The body of a MIDI identity reply without the F0 and F7 that frame it; only bytes 7 and
        // 8 vary with the member.
        const uint8_t expected[13] = {0x7E, 0, 6, 2, Product::kManufacturerId, 67, 1, c.low, c.high,
                                      1,    0, 1, 0};
        for (int i = 0; i < 13; ++i)
            EXPECT_EQ(payload[i], expected[i]) << "byte " << i;
    }
    EXPECT_FALSE(Product().GetDeviceInquiryResponse(nullptr));
}

TEST(M27350Product, InitializeGivesThePanelDriversKeybedItsVelocityTables)
{
    {
        Product product;
        product.Initialize(); // without a driver: nothing to set, nothing breaks
    }
    TavuHbxDriver driver{nullptr};
    ASSERT_EQ(TavuHbxDriver::GetInstance(), &driver);
    // Both values must differ from 1 beforehand, or the checks after Initialize would pass even if
    // it did nothing.
    ASSERT_NE(driver.GetKeyboardSpecificIntervalConverter().GetKeyboardType(), 1);
    ASSERT_NE(driver.GetIntervalConverter().GetTableMode(), 1) << "the zone tables until the product says";
    Product product;
    product.Initialize();
    EXPECT_EQ(driver.GetKeyboardSpecificIntervalConverter().GetKeyboardType(), 1);
    EXPECT_EQ(driver.GetIntervalConverter().GetTableMode(), 1) << "the single white-key and black-key tables";
}

TEST(M27350Product, CreatesTheMainOutput)
{
    Product product;
    // The factory returns a raw pointer that the caller owns, so it goes straight into a
    // unique_ptr.
    std::unique_ptr<ServerObject> output(product.CreateMainOutput());
    ASSERT_NE(dynamic_cast<MainOutput*>(output.get()), nullptr);
    EXPECT_STREQ(output->GetName(), "Main Output");
}
TEST(M27350Product, FourPanelApplicationsByIndex)
{
    Product product;
    ASSERT_EQ(product.GetNumPanelApps(), 4);
    const char* const names[] = {"Main product", "Proto1 Test", "TINSA", "DIAG"};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(product.GetPanelAppName(i), names[i]);
        std::unique_ptr<ProductPanelBase> app(product.CreatePanelApp(i));
        EXPECT_NE(app, nullptr);
    }
    // The indices just outside each end give an empty name and a null application.
    for (int i : {-1, 4})
    {
        EXPECT_EQ(product.GetPanelAppName(i), "");
        EXPECT_EQ(product.CreatePanelApp(i), nullptr);
    }
    std::unique_ptr<ProductPanelBase> tinsa(product.CreatePanelApp(2));
    EXPECT_NE(dynamic_cast<Tinsa::MainProduct::TinsaPanel*>(tinsa.get()), nullptr);
}

TEST(M27350Product, SixteenScenesArePreloadedOutsideTheDiagnosticModes)
{
    Product product;
    struct Case
    {
        const char* bootMode;
        uint64_t bytes;
    };
    // 16777216 is 16 * 1048576, which comes to one mebibyte for each of sixteen scenes. One
    // product serves all cases, so the size has to follow the boot mode at the time of the call.
    for (const Case& c : {Case{"", 16777216u}, Case{"auto-import", 16777216u}, Case{"factory-test", 0u},
                          Case{"cpujack-test", 0u}})
    {
        SCOPED_TRACE(c.bootMode);
        BootMode::SetBootModeName(c.bootMode);
        EXPECT_EQ(product.GetPreloadPerformancesSizeBytes(), c.bytes);
    }
    // The loop ends in a diagnostic mode, which would otherwise stay set for tests that run later
    // in the process.
    BootMode::SetBootModeName("");
}

TEST(M27350Product, AResetKeepsTheBendLeverCalibrationOfTheRootsKeyboard)
{
    ServerObject root("M27350");
    Keyboard keyboard(&root);
    root.AddChildObject(&keyboard);
    Keyboard::BendLever& lever = keyboard.GetBendLever();
    lever.SetMinMaxValues(100, 900);
    Product product;
    // The saved range lives in the product between the two calls, so saving and restoring must use
    // the same Product object.
    product.SaveBendLeverCalibration(&root);
    lever.SetMinMaxValues(0, 1023); // the factory settings' calibration
    product.RestoreBendLeverCalibration(&root);
    EXPECT_EQ(lever.GetMin(), 100);
    EXPECT_EQ(lever.GetMax(), 900);

    // Without a keyboard nothing is kept, and nothing breaks.
    Product none;
    ServerObject bare("M27350");
    none.SaveBendLeverCalibration(&bare);
    // This product saved nothing, so even a root that has a keyboard keeps its range of 100 to
    // 900.
    none.RestoreBendLeverCalibration(&root);
    none.RestoreBendLeverCalibration(nullptr);
    EXPECT_EQ(lever.GetMin(), 100);
    // The keyboard is a local declared after the root and is destroyed before it, so it is taken
    // out first; otherwise the root would be left holding a dead child.
    root.RemoveChildObject("Keyboard", false);
}

TEST(M27350Product, TheMemberIdChoosesTheKeyboardType)
{
    struct Case
    {
        unsigned member;
        int current;
        int expected;
    };
    // Members 5 and 14 force types 2 and 3 whatever the current type is, while 0 and 7 return the
    // current type unchanged.
    for (const Case& c : {Case{5, 0, 2}, Case{14, 1, 3}, Case{0, 1, 1}, Case{7, 3, 3}, Case{0x0E, 0, 3}})
    {
        SCOPED_TRACE(c.member);
        EXPECT_EQ(Product::KeyboardTypeForMember(c.member, c.current), c.expected);
    }
}
} // namespace
} // namespace Quorvane::M27350
