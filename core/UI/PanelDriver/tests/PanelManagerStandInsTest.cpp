// The thirteen commands of the panel event manager reach two real device
// drivers, each on its own panel stand-in, as the records the device reads.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "Engine/SystemPreferences.h"
#include "PanelDriverTestSupport.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "UI/PanelDriver/TavuHbxDriver.h"

using namespace Quorvane;

namespace
{
// The record codes in the order the bytes hold them; a code 27 record
// carries a count byte and that many bytes behind its head.
std::vector<int> StandInRecordCodes(const std::vector<uint8_t>& bytes, bool& whole)
{
    std::vector<int> codes;
    std::size_t at = 0;
    while (at + 8 <= bytes.size())
    {
        const int code = bytes[at + 3];
        std::size_t length = 8;
        if (code == 27)
        {
            if (at + 9 > bytes.size())
                break;
            length += 1 + bytes[at + 8];
        }
        if (at + length > bytes.size())
            break;
        codes.push_back(code);
        at += length;
    }
    whole = at == bytes.size();
    return codes;
}

// Polls the driver as "High Priority" would until the stand-in holds the
// expected number of whole records.
std::vector<uint8_t> StandInReceive(TavuHbxDriver& driver, Testing::PanelDevicePeer& peer,
                                    std::size_t records)
{
    std::vector<uint8_t> seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline)
    {
        driver.RunJob();
        const std::vector<uint8_t> got = peer.Receive();
        seen.insert(seen.end(), got.begin(), got.end());
        bool whole = false;
        if (StandInRecordCodes(seen, whole).size() >= records && whole)
            break;
    }
    return seen;
}
} // namespace

TEST(PanelManagerStandIns, EveryCommandReachesBothDriversInOrder)
{
    PanelEventManager* manager = PanelEventManager::GetInstance();
    ASSERT_NE(manager, nullptr);
    Quorvane::SystemPreferences preferences;

    // Each driver opens the device of the platform root set at that moment.
    auto firstPeer = std::make_unique<Testing::PanelDevicePeer>();
    TavuHbxDriver first(nullptr, &preferences, nullptr);
    ASSERT_TRUE(first.Open());
    ASSERT_TRUE(firstPeer->Accept());
    auto secondPeer = std::make_unique<Testing::PanelDevicePeer>();
    TavuHbxDriver second(nullptr, &preferences, nullptr);
    ASSERT_TRUE(second.Open());
    ASSERT_TRUE(secondPeer->Accept());
    manager->RegisterDriver(&first, false);
    manager->RegisterDriver(&second, false);
    manager->RegisterDriver(&second, false);

    manager->SetLedState(5, TavuProtocolMessage::LED_STATE_BLINK, 127,
                         TavuProtocolMessage::LED_BLINK_RATE_2_HZ);
    manager->AllLedOff();
    manager->SetLedBarValue(2, TavuProtocolMessage::LED_BAR_NORMAL, 64);
    manager->SetLedBarBehavior(TavuProtocolMessage::LED_BAR_NORMAL);
    manager->SetVolumeLedValue(1, 9);
    manager->SetCharacterDisplayText(1, "ab", 127);
    manager->RequestSwitchStatus(30);
    manager->RequestAnalogValue(3);
    manager->RequestAudioEventStatus(TavuProtocolMessage::AudioEvent::TYPE_DAMPER_PEDAL_DETECT);
    manager->CycleLed(4, TavuProtocolMessage::CYCLE_LED_RECT, 4096);
    manager->DrawLcdDisplayString(1, TavuProtocolMessage::LCD_FORM_LEFT,
                                  TavuProtocolMessage::LCD_COLOR_POSITIVE,
                                  TavuProtocolMessage::LCD_FONT_MONO_SCAPE, 1, 2, 3, 4, "hi");
    manager->DrawLcdBoxFill(1, TavuProtocolMessage::LCD_ROUND_ON, TavuProtocolMessage::LCD_ROUND_OFF,
                            TavuProtocolMessage::LCD_ROUND_OFF, TavuProtocolMessage::LCD_ROUND_OFF,
                            TavuProtocolMessage::LCD_COLOR_POSITIVE, 5, 6, 7, 8);
    manager->DrawLcdSetContrast(1, 30);

    const std::vector<int> expected{3, 8, 15, 19, 18, 17, 12, 6, 20, 26, 27, 27, 27};
    const std::vector<uint8_t> atFirst = StandInReceive(first, *firstPeer, expected.size());
    const std::vector<uint8_t> atSecond = StandInReceive(second, *secondPeer, expected.size());
    bool whole = false;
    EXPECT_EQ(StandInRecordCodes(atFirst, whole), expected);
    EXPECT_TRUE(whole);
    EXPECT_EQ(atSecond, atFirst) << "listed twice, the second driver still gets each command once";
    // Blink at 2 Hz and full brightness on LED 5; "ab" on display 1 as one hexadecimal record.
    ASSERT_GE(atFirst.size(), 48u);
    EXPECT_EQ(atFirst[6], 0x5F);
    EXPECT_EQ(atFirst[7], 5);
    EXPECT_EQ(atFirst[40 + 6], 0x5F);
    EXPECT_EQ(atFirst[40 + 7], 0xAB);

    manager->UnregisterDriver(&first);
    manager->UnregisterDriver(&second);
    first.Close();
    second.Close();
}
