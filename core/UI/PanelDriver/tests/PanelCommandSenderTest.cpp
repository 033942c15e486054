#include "UI/PanelDriver/PanelCommandSender.h"

#include "API/Message/PanelMessages.pb.h"
#include "Engine/SystemPreferences.h"
#include "PanelDriverTestSupport.h"
#include "RecordingPanelDriver.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "UI/PanelDriver/TavuHbxDriver.h"
#include "Util/PanelInjectionGate.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace Quorvane;

namespace
{
std::vector<std::string> SenderFieldNames(PanelCommandSender& sender)
{
    std::vector<std::string> names;
    for (int i = 2; i < sender.GetNumChildObjects(); ++i)
        names.push_back(sender.GetMutableChildObject(i)->GetName());
    return names;
}

Object* SenderField(PanelCommandSender& sender, const char* name)
{
    const int index = sender.GetIndexOfChildObject(name);
    return index >= 0 ? sender.GetMutableChildObject(index) : nullptr;
}

struct OpenPanelInjectionGate
{
    OpenPanelInjectionGate() { PanelInjectionGate::SetRemoteInjectionAllowed(true); }
    ~OpenPanelInjectionGate() { PanelInjectionGate::SetRemoteInjectionAllowed(false); }
};
} // namespace

TEST(PanelCommandSender, TypeNamesTheCommandAlternatives)
{
    const ParameterDescriptor* descriptor = PanelCommandSender::GetCommandTypeDescriptor();
    EXPECT_EQ(descriptor->GetMinValue(), 0);
    EXPECT_EQ(descriptor->GetMaxValue(), 12);
    EXPECT_EQ(descriptor->ConvertTextToValue("cycle_led").GetInt32(), 9);
    EXPECT_EQ(descriptor->ConvertTextToValue("no_such_command").GetInt32(), 0);
    EXPECT_EQ(descriptor->ConvertValueToText(ParameterValue(0)), "set_led_state");
    EXPECT_EQ(descriptor->ConvertValueToText(ParameterValue(12)), "draw_lcd_set_contrast");
    EXPECT_EQ(descriptor->ConvertValueToText(ParameterValue(13)), "");
}

TEST(PanelCommandSender, TypeRebuildsTheFields)
{
    PanelCommandSender sender;
    EXPECT_EQ(SenderFieldNames(sender),
              (std::vector<std::string>{"id", "state", "brightness", "blink_rate"}));
    sender.GetType().SetValue(ParameterValue(12), Object::ChangeTypeInternal, false);
    EXPECT_EQ(SenderFieldNames(sender), (std::vector<std::string>{"id", "contrast"}));
    EXPECT_TRUE(sender.GetCommand().has_draw_lcd_set_contrast());
    sender.GetType().SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    EXPECT_TRUE(SenderFieldNames(sender).empty()) << "all_led_off has no fields";
    EXPECT_TRUE(sender.GetCommand().has_all_led_off());
}

TEST(PanelCommandSender, SendHandsTheCommandToEveryDriverOnce)
{
    PanelEventManager* manager = PanelEventManager::GetInstance();
    ASSERT_NE(manager, nullptr);
    Testing::RecordingPanelDriver driver;
    manager->RegisterDriver(&driver, false);
    PanelCommandSender sender;
    sender.GetType().SetValue(ParameterValue(12), Object::ChangeTypeInternal, false);
    SenderField(sender, "id")->SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    SenderField(sender, "contrast")->SetValue(ParameterValue(30), Object::ChangeTypeInternal, false);

    // Closed gate: "Send" falls back and nothing leaves.
    sender.GetSend().SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    EXPECT_EQ(sender.GetSend().GetInt(), 0);
    EXPECT_TRUE(driver.Calls().empty());

    {
        OpenPanelInjectionGate open;
        sender.GetSend().SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    }
    EXPECT_EQ(sender.GetSend().GetInt(), 0);
    EXPECT_TRUE(sender.GetSend().IsEnabled());
    EXPECT_EQ(driver.Calls(), std::vector<std::string>{"contrast 1 30"});
    manager->UnregisterDriver(&driver);
}

TEST(PanelCommandSender, AContrastCommandReachesThePanelStandIn)
{
    PanelEventManager* manager = PanelEventManager::GetInstance();
    ASSERT_NE(manager, nullptr);
    Quorvane::SystemPreferences preferences;
    auto peer = std::make_unique<Testing::PanelDevicePeer>();
    TavuHbxDriver driver(nullptr, &preferences, nullptr);
    ASSERT_TRUE(driver.Open());
    ASSERT_TRUE(peer->Accept());
    manager->RegisterDriver(&driver, false);

    PanelCommandSender sender;
    sender.GetType().SetValue(ParameterValue(12), Object::ChangeTypeInternal, false);
    SenderField(sender, "contrast")->SetValue(ParameterValue(40), Object::ChangeTypeInternal, false);
    {
        OpenPanelInjectionGate open;
        sender.GetSend().SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    }
    EXPECT_EQ(sender.GetSend().GetInt(), 0);

    std::vector<uint8_t> seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (seen.size() < 8 && std::chrono::steady_clock::now() < deadline)
    {
        driver.RunJob();
        const std::vector<uint8_t> got = peer->Receive();
        seen.insert(seen.end(), got.begin(), got.end());
    }
    ASSERT_GE(seen.size(), 8u);
    EXPECT_EQ(seen[3], 27) << "one LCD record";
    manager->UnregisterDriver(&driver);
    driver.Close();
}
