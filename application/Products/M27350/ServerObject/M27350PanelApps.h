#pragma once

#include "UI/PanelDriver/ProductPanelBase.h"

namespace Quorvane::M27350
{
// The product's test panel applications, so far without handlers: each
// mode builds none until the test modes join.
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
