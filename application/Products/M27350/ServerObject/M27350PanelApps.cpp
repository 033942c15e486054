/*
 * Supplies the diagnostic panel, which returns no handler for any mode.
 */
#include "M27350PanelApps.h"

namespace Quorvane::M27350
{
namespace Diag
{
DiagPanel::~DiagPanel() = default;

EventHandlerBase* DiagPanel::MakeHandler(int)
{
    return nullptr;
}
} // namespace Diag
} // namespace Quorvane::M27350
