#pragma once

#include "Object/ServerObject.h"
#include "Parameter/ParameterBase.h"

namespace Quorvane
{

// Parameters whose values constrain each other. While linking is enabled the
// group hears every member's change and adjusts the others; an undo of a user
// change restores every member, not only the one that was touched.
class LinkedValueGroup : public ServerObject
{
  public:
    explicit LinkedValueGroup(const char* name) : ServerObject(name) {}

    void HandleChildValueAboutToChange(Object* child, ParameterValue& newValue) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    virtual void HandleChildLinkedValueAboutToChange(Object* child, ParameterValue& newValue) = 0;
    virtual void HandleChildLinkedValueChanged(Object* child, ChangeType changeType) = 0;

    bool IsLinkingEnabled() const { return mLinkingEnabled; }
    void SetLinkingEnabled(bool enabled) { mLinkingEnabled = enabled; }

  private:
    bool mLinkingEnabled = true;
};

// A member of a linked-value group: a user change is recorded with the values
// of the whole group.
class LinkedValueObject : public IntParameter
{
  public:
    using IntParameter::IntParameter;
    UndoableAction* CreateValueChangeAction(const ParameterValue& value) override;
};

} // namespace Quorvane
