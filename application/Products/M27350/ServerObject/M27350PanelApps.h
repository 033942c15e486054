#pragma once

#include "UI/PanelDriver/ProductPanelBase.h"
#include "application/Products/M27350/Proto1Test/Proto1TestPanel.h"

namespace Quorvane::M27350
{
// The product's test panel applications, so far without handlers: each
// mode builds none until the test modes join.
namespace Diag
{
class DiagPanel : public ProductPanelBase
{
  public:
    ~DiagPanel() override;
    EventHandlerBase* MakeHandler(int mode) override;
};
} // namespace Diag
} // namespace Quorvane::M27350
