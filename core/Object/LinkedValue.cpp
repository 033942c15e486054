/*
 * Makes one user change to a linked value undoable for its whole group. The action stores the
 * member's path, takes a snapshot of the group just before its first perform, and sets the value
 * without touching the linking switch, so the group can adjust the others; undo switches linking
 * off and writes the snapshot back. The group's two handlers pass changes on only while linking is
 * enabled.
 */
#include "Object/LinkedValue.h"

#include <string>
#include <utility>
#include <vector>

#include "Object/ObjectDirectory.h"
#include "Object/UndoManager.h"

namespace Quorvane
{

namespace
{

// The group's values are taken at the first perform, so a redo after an undo
// performs without taking them again.
class LinkedValueChangeAction : public UndoableAction
{
  public:
    LinkedValueChangeAction(std::string path, const ParameterValue& newValue)
        : mPath(std::move(path)), mNewValue(newValue)
    {
    }

    bool Perform() override
    {
        Object* object = ObjectDirectory::Resolve(mPath).get();
        if (object == nullptr)
            return false;
        if (mSavedValues.empty())
        {
            if (Object* group = object->GetParent())
            {
                const int count = group->GetNumChildObjects();
                for (int i = 0; i < count; ++i)
                {
                    Object* member = group->GetMutableChildObject(i);
                    // An empty slot still gets an entry, so that index i in the snapshot stays
                    // child i in the group.
                    mSavedValues.push_back(member != nullptr ? member->GetValue() : ParameterValue());
                }
            }
        }
        object->SetValue(mNewValue, Object::ChangeTypeUndoRedo, false);
        return true;
    }

    bool Undo() override
    {
        Object* object = ObjectDirectory::Resolve(mPath).get();
        if (object == nullptr)
            return false;
        Object* group = object->GetParent();
        // A snapshot of three values fits only a group of three children; any other count is
        // refused before a value is touched.
        if (group == nullptr || group->GetNumChildObjects() != static_cast<int>(mSavedValues.size()))
            return false;
        // With linking on, a restored value could make the group adjust its neighbours and spoil
        // those already written back.
        auto* linked = dynamic_cast<LinkedValueGroup*>(group);
        if (linked != nullptr)
            linked->SetLinkingEnabled(false);
        for (int i = 0; i < static_cast<int>(mSavedValues.size()); ++i)
        {
            if (Object* member = group->GetMutableChildObject(i))
                member->SetValue(mSavedValues[i], Object::ChangeTypeUndoRedo, false);
        }
        if (linked != nullptr)
            linked->SetLinkingEnabled(true);
        return true;
    }

  private:
    std::string mPath;
    ParameterValue mNewValue;
    std::vector<ParameterValue> mSavedValues;
};

} // namespace

void LinkedValueGroup::HandleChildValueAboutToChange(Object* child, ParameterValue& newValue)
{
    if (mLinkingEnabled)
        HandleChildLinkedValueAboutToChange(child, newValue);
}

void LinkedValueGroup::HandleChildValueChanged(Object* child, ChangeType changeType)
{
    if (mLinkingEnabled)
        HandleChildLinkedValueChanged(child, changeType);
}

UndoableAction* LinkedValueObject::CreateValueChangeAction(const ParameterValue& value)
{
    return new LinkedValueChangeAction(GetFullPath(), value);
}

} // namespace Quorvane
