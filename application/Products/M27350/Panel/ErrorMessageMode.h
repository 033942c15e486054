#pragma once

#include <string>

#include "M27350LEDGroups.h"
#include "UI/PanelDriver/EventHandlerBase.h"

namespace Quorvane::M27350
{
// One of the error display's two 7-segment groups: "E" on the piano
// display (type 11) or the error number on the key/layer display (type 13).
class ErrorMessageManager : public M27350LEDGroupFor7Seg
{
  public:
    static constexpr const char* kErrorNumberState = "Error Number";
    // Also the ad-hoc network's pass code: shown only here, never logged.
    static constexpr const char* kErrorNumberPath = "|M27350|Ad-Hoc pass";

    ErrorMessageManager(LEDKeeperBase* keeper, std::string name, int type);

    void UpdateLED() override;
    bool IsLEDEnable() override { return true; }
};

// Panel mode 16: shows an error number set by a client of the remote API.
class ErrorMessagePanelEventHandler : public EventHandlerBase
{
  public:
    static constexpr const char* kName = "M27350 Error Message";

    ErrorMessagePanelEventHandler();

  private:
    void Initialize();
};
} // namespace Quorvane::M27350
