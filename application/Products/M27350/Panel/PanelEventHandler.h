#pragma once

#include "UI/PanelDriver/EventHandlerBase.h"

namespace Quorvane::M27350
{
// The handler set of mode 0, the normal playing mode. So far it carries
// the single LEDs and the LED groups; the handlers join it in their own
// places in Initialize.
class PanelEventHandler : public EventHandlerBase
{
  public:
    static constexpr const char* kName = "JexCombo_Master";
    // Stays dark in this mode.
    static constexpr int kUnusedLedId = 17;

    PanelEventHandler();

  private:
    void Initialize();
};
} // namespace Quorvane::M27350
