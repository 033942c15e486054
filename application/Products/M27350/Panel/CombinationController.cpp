#include "CombinationController.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "UI/PanelDriver/PanelEventManager.h"

namespace Quorvane::M27350
{
CombinationController::CombinationController(int firstSwitchId, int secondSwitchId)
    : mFirstSwitchId(firstSwitchId), mSecondSwitchId(secondSwitchId)
{
}

std::mutex& CombinationController::PairMutex() const
{
    static std::array<std::mutex, 64> mutexes;
    const int lower = std::min(mFirstSwitchId, mSecondSwitchId);
    return mutexes[static_cast<std::size_t>(lower) % mutexes.size()];
}

bool CombinationController::JudgeCombinationState()
{
    PanelEventManager* manager = PanelEventManager::GetInstance();
    // A switch never reported reads released.
    const int a = manager != nullptr ? manager->GetSwitchStateManager().GetSwitchState(mFirstSwitchId) : 0;
    const int b = manager != nullptr ? manager->GetSwitchStateManager().GetSwitchState(mSecondSwitchId) : 0;
    if (a == 1 && b == 1)
        mLatched = true;
    if (a != 0 || b != 0)
        return mLatched;
    mLatched = false;
    return false;
}

bool CombinationController::ProcessCombination()
{
    const bool latched = JudgeCombinationState();
    if (latched)
        ProcessCombinationOn();
    else
        ProcessCombinationOff();
    return latched;
}
} // namespace Quorvane::M27350
