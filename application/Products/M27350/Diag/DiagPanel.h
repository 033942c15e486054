#pragma once

#include "UI/PanelDriver/ProductPanelBase.h"

namespace Quorvane::M27350::Diag
{
// The factory test application: its one mode is the test handler set,
// built 100 ms after the application.
class DiagPanel : public ProductPanelBase
{
  public:
    DiagPanel();
    ~DiagPanel() override;

    // Mode 0 only.
    EventHandlerBase* MakeHandler(int mode) override;
};
} // namespace Quorvane::M27350::Diag
