#pragma once

#include <vector>

namespace Quorvane
{
// The product's table of panel switch ids and of the switches that act as
// modifiers. A product fills both lists in its constructor.
class PanelSwitchBase
{
  public:
    PanelSwitchBase() = default;
    PanelSwitchBase(std::vector<int> switchIds, std::vector<int> modifierIds);
    virtual ~PanelSwitchBase() = default;

    virtual int GetNumOfSwitchId() const;
    // -1 for an index outside the table.
    virtual int GetSwitchIdFromIndex(int index) const;
    virtual bool IsModifier(int id) const;

  protected:
    std::vector<int> mSwitchIds;
    std::vector<int> mModifierIds;
};
} // namespace Quorvane
