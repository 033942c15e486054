/*
 * Numbers the model's switches consecutively, 43 - 4 + 1 = 40 of them, and hands them to the base
 * class with the shift switch.
 */
#include "PanelSwitch.h"

#include <numeric>
#include <vector>

namespace Quorvane::M27350
{
namespace
{
std::vector<int> PanelSwitchIds()
{
    std::vector<int> ids(PanelSwitch::kLastSwitchId - PanelSwitch::kFirstSwitchId + 1);
    std::iota(ids.begin(), ids.end(), PanelSwitch::kFirstSwitchId);
    return ids;
}
} // namespace

PanelSwitch::PanelSwitch() : PanelSwitchBase(PanelSwitchIds(), {kShiftSwitchId}) {}
} // namespace Quorvane::M27350
