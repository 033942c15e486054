#include "DiagPanel.h"

#include "PanelEventHandler.h"
#include "application/Products/M27350/Panel/PanelSwitch.h"

namespace Quorvane::M27350::Diag
{
DiagPanel::DiagPanel()
{
    SetPanelEventHandler(0, true);
    SetSwitchDefinitions(new PanelSwitch);
}

DiagPanel::~DiagPanel()
{
    // No handler set may be built while the application goes.
    StopModeSwitch();
}

EventHandlerBase* DiagPanel::MakeHandler(int mode)
{
    return mode == 0 ? new PanelEventHandler : nullptr;
}
} // namespace Quorvane::M27350::Diag
