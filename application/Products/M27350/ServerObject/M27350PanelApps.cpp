#include "M27350PanelApps.h"

namespace Quorvane::M27350
{
namespace Proto1Test
{
Proto1TestPanel::~Proto1TestPanel() = default;

EventHandlerBase* Proto1TestPanel::MakeHandler(int)
{
    return nullptr;
}
} // namespace Proto1Test
} // namespace Quorvane::M27350
