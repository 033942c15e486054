#pragma once

#include "UI/PanelDriver/EventHandlerBase.h"
#include "UI/PanelDriver/PanelSwitchBase.h"
#include "UI/PanelDriver/ProductPanelBase.h"

namespace Quorvane
{
class LEDBase;

namespace Tinsa
{
// The voicing tool's four panel switches, ids 0 to 3.
class VoicingToolPanelSwitch : public PanelSwitchBase
{
  public:
    VoicingToolPanelSwitch();
};

namespace MainProduct
{
// The voicing tool's panel application: one mode, 0.
class TinsaPanel : public ProductPanelBase
{
  public:
    TinsaPanel();
    ~TinsaPanel() override;

    EventHandlerBase* MakeHandler(int mode) override;
};

// Switch 0 triggers the panic function and darkens LED B while held.
class Tinsa_SwitchHandler_1 : public EventHandlerBase::SwitchHandlerBase
{
  public:
    Tinsa_SwitchHandler_1();
    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;

    LEDBase* led = nullptr;
};

// Switches 1 to 3 are defined but do nothing.
class Tinsa_SwitchHandler_2 : public EventHandlerBase::SwitchHandlerBase
{
  public:
    Tinsa_SwitchHandler_2();
    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent&) override { return false; }
};

class Tinsa_SwitchHandler_3 : public EventHandlerBase::SwitchHandlerBase
{
  public:
    Tinsa_SwitchHandler_3();
    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent&) override { return false; }
};

class Tinsa_SwitchHandler_4 : public EventHandlerBase::SwitchHandlerBase
{
  public:
    Tinsa_SwitchHandler_4();
    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent&) override { return false; }
};

// The handler set of mode 0 with its LEDs A (id 0) and B (id 1).
class VoicingToolPanelEventHandler : public EventHandlerBase
{
  public:
    static constexpr const char* kPanicPath = "|System Preferences|Debug Settings|Panic";

    VoicingToolPanelEventHandler();
    void Initialize();

    LEDBase* GetLEDA() const { return mLEDA; }
    LEDBase* GetLEDB() const { return mLEDB; }

  private:
    // Kept by the mode's LED keeper.
    LEDBase* mLEDA = nullptr;
    LEDBase* mLEDB = nullptr;
};
} // namespace MainProduct
} // namespace Tinsa
} // namespace Quorvane
