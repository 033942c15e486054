#pragma once

#include "UI/PanelDriver/ProductPanelBase.h"

namespace Quorvane::M27350
{
// The product's own panel applications, so far without handlers: each
// mode builds none until the playing and test modes join.
class M27350Panel : public ProductPanelBase
{
  public:
    ~M27350Panel() override;
    EventHandlerBase* MakeHandler(int mode) override;
};

namespace Proto1Test
{
class Proto1TestPanel : public ProductPanelBase
{
  public:
    ~Proto1TestPanel() override;
    EventHandlerBase* MakeHandler(int mode) override;
};
} // namespace Proto1Test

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
