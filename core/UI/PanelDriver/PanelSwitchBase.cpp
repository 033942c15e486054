/*
 * Answers look-ups in the two id lists given at construction; indexes follow the order of the
 * switch list, and the modifier list is searched separately, so neither is checked against the
 * other.
 */
#include "UI/PanelDriver/PanelSwitchBase.h"

#include <algorithm>

namespace Quorvane
{
PanelSwitchBase::PanelSwitchBase(std::vector<int> switchIds, std::vector<int> modifierIds)
    : mSwitchIds(std::move(switchIds)), mModifierIds(std::move(modifierIds))
{
}

int PanelSwitchBase::GetNumOfSwitchId() const
{
    return static_cast<int>(mSwitchIds.size());
}

int PanelSwitchBase::GetSwitchIdFromIndex(int index) const
{
    // Checked before the cast, since a negative index would turn into a huge unsigned one.
    if (index < 0 || index >= GetNumOfSwitchId())
        return -1;
    return mSwitchIds[static_cast<std::size_t>(index)];
}

bool PanelSwitchBase::IsModifier(int id) const
{
    return std::find(mModifierIds.begin(), mModifierIds.end(), id) != mModifierIds.end();
}
} // namespace Quorvane
