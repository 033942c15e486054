#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "M27350LEDGroups.h"
#include "UI/PanelDriver/EventHandlerBase.h"

namespace Quorvane
{
class LEDKeeperBase;
}

namespace Quorvane::M27350
{
// The four parts of a dotted address text, each read as a decimal number
// (leading white space and a sign allowed, a part without leading digits
// is 0, long digit runs saturate); none with fewer than four parts.
std::optional<std::array<int64_t, 4>> ParseIpAddressParts(const std::string& text);

// One 7-segment display showing a part of the network address.
class ShowIPAddressWatcher : public M27350LEDGroupFor7Seg
{
  public:
    static constexpr const char* kAddressPath = "|System Preferences|Network IP Address";
    static constexpr const char* kStateNames[4] = {"View IP 1st", "View IP 2nd", "View IP 3rd",
                                                   "View IP 4th"};

    ShowIPAddressWatcher(std::string name, int id, LEDKeeperBase* keeper);

    void UpdateLED() override;
    bool IsLEDEnable() override { return true; }
    int GetNewValue() override;
    void UpdateDot(int on) override;

  private:
    std::string ReadAddress();
    void ShowNoAddress();
    void ShowPart(int position, int64_t value);

    int mAddressIndex;
    // The last address drawn: each new text counts up the group's value,
    // so that any change of the text redraws.
    std::mutex mTextMutex;
    std::string mLastText;
    int mTextGeneration = 0;
};

class SwitchHandler_Change_IP_State : public EventHandlerBase::SwitchHandlerBase
{
  public:
    explicit SwitchHandler_Change_IP_State(int id) : SwitchHandlerBase(id) {}
    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;
};

class SwitchHandler_Exit_IP_Mode : public EventHandlerBase::SwitchHandlerBase
{
  public:
    explicit SwitchHandler_Exit_IP_Mode(int id);
    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;

  private:
    int mPanelModeIndex;
};

// Mode 21: the network address, one part at a time.
class ShowIPAddressPanelEventHandler : public EventHandlerBase
{
  public:
    static constexpr const char* kName = "M27350 Show IP Address";
    static constexpr const char* kUpdateAddressPath = "|System Preferences|Update Network IP Address";

    ShowIPAddressPanelEventHandler();
    ~ShowIPAddressPanelEventHandler() override;

  private:
    void Initialize();
};
} // namespace Quorvane::M27350
