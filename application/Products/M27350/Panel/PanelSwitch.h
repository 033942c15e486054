#pragma once

#include "UI/PanelDriver/PanelSwitchBase.h"

namespace Quorvane::M27350
{
// The model's switch table: ids 4 to 43, the shift switch 29 the only
// modifier. The factory test jig uses it too, so it needs no application.
class PanelSwitch : public PanelSwitchBase
{
  public:
    static constexpr int kFirstSwitchId = 4;
    static constexpr int kLastSwitchId = 43;
    static constexpr int kShiftSwitchId = 29;

    PanelSwitch();
};
} // namespace Quorvane::M27350
