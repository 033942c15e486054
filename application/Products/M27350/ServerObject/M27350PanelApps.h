#pragma once

#include "UI/PanelDriver/ProductPanelBase.h"

namespace Quorvane::M27350
{
// The prototype test panel application, so far without handlers: each
// mode builds none until its test mode joins.
namespace Proto1Test
{
class Proto1TestPanel : public ProductPanelBase
{
  public:
    ~Proto1TestPanel() override;
    EventHandlerBase* MakeHandler(int mode) override;
};
} // namespace Proto1Test
} // namespace Quorvane::M27350
