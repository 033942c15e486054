/*
 * Performs, reverts and merges undoable changes to the object tree. Actions keep paths instead of
 * pointers and resolve them on each use, so they still find an object that was deleted and created
 * again under the same path. Actions that destroy content write it to buffers before the change,
 * and Undo reads those buffers back. CreateCoalescedAction joins an action with the one after it
 * into a single undo step, or returns null when they do not belong together.
 */
#include "Object/UndoActions.h"

#include <algorithm>

#include "Object/Object.h"
#include "Object/ObjectDirectory.h"
#include "Object/SubRateTasks.h"

namespace Quorvane
{

namespace
{

// Null when the path does not resolve at present; each caller has to check for that.
Object* ResolvePath(const std::string& path)
{
    return ObjectDirectory::Resolve(path).get();
}

} // namespace

// --- ValueChangeAction -------------------------------------------------------

ValueChangeAction::ValueChangeAction(Object* object, const ParameterValue& newValue)
    : mPath(object->GetFullPath()), mOldValue(object->GetValue()), mNewValue(newValue)
{
}

// Keeps the oldest old value and the newest new one: 3 to 5 followed by 5 to 9 becomes 3 to 9.
ValueChangeAction::ValueChangeAction(const ValueChangeAction* first, const ValueChangeAction* second)
    : mPath(first->mPath), mOldValue(first->mOldValue), mNewValue(second->mNewValue)
{
}

bool ValueChangeAction::SetValue(const ParameterValue& value, bool wait)
{
    Object* object = ResolvePath(mPath);
    if (object == nullptr || !object->HasValue())
        return false;
    object->SetValue(value, Object::ChangeTypeUndoRedo, wait);
    return true;
}

// Only changes to the same path merge; the result is a new action, and both sources stay
// unchanged.
UndoableAction* ValueChangeAction::CreateCoalescedAction(UndoableAction* next)
{
    auto* change = dynamic_cast<ValueChangeAction*>(next);
    if (change == nullptr || change->mPath != mPath)
        return nullptr;
    return new ValueChangeAction(this, change);
}

// --- ChildDeleteAction -------------------------------------------------------

ChildDeleteAction::ChildDeleteAction(Object* parent, int index, int count)
    : mParentPath(parent->GetFullPath()), mIndex(index), mCount(count)
{
}

Object* ChildDeleteAction::GetParentObject() const
{
    return ResolvePath(mParentPath);
}

// Saves the children, then deletes them. Each child gets its own buffer if possible; if one is
// missing or cannot be written, the nearest storable ancestor is saved as a whole instead.
bool ChildDeleteAction::Perform()
{
    if (mCount == 0)
        return true;
    Object* parent = GetParentObject();
    if (parent == nullptr)
        return false;

    bool snapshotOk = true;
    // Undo empties the buffers, so a redo takes a new snapshot of the children as they are then.
    if (mSavedBuffers.empty())
    {
        bool complete = true;
        for (int slot = mIndex; slot < mIndex + mCount; ++slot)
        {
            Object* child = parent->GetMutableChildObject(slot);
            if (child == nullptr)
            {
                complete = false;
                break;
            }
            mSavedBuffers.emplace_back();
            if (!child->WriteToBuffer(&mSavedBuffers.back()))
            {
                complete = false;
                break;
            }
        }
        if (!complete)
        {
            // Buffers of the children saved so far are dropped, because Undo expects either one
            // buffer per child or the single one of the ancestor.
            mSavedBuffers.clear();
            mAncestorPath.clear();
            snapshotOk = false;
            if (Object* ancestor = parent->FindStorableAncestor())
            {
                mAncestorPath = ancestor->GetFullPath();
                mSavedBuffers.emplace_back();
                snapshotOk = ancestor->WriteToBuffer(&mSavedBuffers.back());
            }
        }
    }

    const bool ok = parent->DeleteChildObjects(mIndex, mCount, Object::ChangeTypeUndoRedo);
    // Without a complete snapshot there is nothing to restore from; the empty buffers make a later
    // Undo return false.
    if (!ok || !snapshotOk)
    {
        mSavedBuffers.clear();
        return false;
    }
    return true;
}

bool ChildDeleteAction::Undo()
{
    if (mCount == 0)
        return true;
    if (mSavedBuffers.empty())
        return false;
    Object* parent = GetParentObject();
    if (parent == nullptr)
        return false;

    // A set ancestor path means that the one buffer holds the ancestor, whose recall brings the
    // children back with it.
    if (!mAncestorPath.empty())
    {
        Object* ancestor = ResolvePath(mAncestorPath);
        if (ancestor == nullptr || !ancestor->ReadFromBuffer(mSavedBuffers.front()))
            return false;
    }
    else
    {
        for (int i = 0; i < mCount; ++i)
        {
            // Ascending order puts each child back in its old slot: index 2 and count 3 fill 2, 3
            // and 4. If only one child is left in the parent, the first goes to min(2, 1) = 1, so
            // it is appended.
            const int position = std::min(mIndex + i, parent->GetNumChildObjects());
            if (parent->CreateChildObjectsAt(position, 1, Object::ChangeTypeUndoRedo) != 1)
                return false;
            Object* child = parent->GetMutableChildObject(position);
            if (child == nullptr || i >= static_cast<int>(mSavedBuffers.size()) ||
                !child->ReadFromBuffer(mSavedBuffers[i]))
                return false;
        }
    }
    mSavedBuffers.clear();
    return true;
}

// --- RecallActionBase --------------------------------------------------------

RecallActionBase::RecallActionBase(Object* object) : mPath(object->GetFullPath()) {}

// The result goes through a member because the task itself returns nothing to Perform.
void RecallActionBase::DoPerformInSubrate(Object* object)
{
    mPerformResult = DoPerform(object);
}

// Saves the object's state, then lets the subclass's DoPerform load the new content on the
// sub-rate thread, or in the caller when no queue is installed.
bool RecallActionBase::Perform()
{
    Object* object = ResolvePath(mPath);
    if (object == nullptr)
        return false;
    bool snapshot = true;
    // Undo leaves this buffer in place, so a redo keeps the first snapshot.
    if (mUndoBuffer.empty())
        snapshot = object->WriteToBuffer(&mUndoBuffer);
    // Reset first, because a refused task never runs and must count as a failure, not repeat the
    // result of an earlier call.
    mPerformResult = false;
    // The task uses this action and the object by pointer, so Perform has to wait for it before
    // returning.
    SubRateTasks::PushTaskAndWait([this, object]() { DoPerformInSubrate(object); });
    return mPerformResult && snapshot;
}

bool RecallActionBase::Undo()
{
    Object* object = ResolvePath(mPath);
    if (object == nullptr)
        return false;
    return object->ReadFromBuffer(mUndoBuffer);
}

bool CopyFromDatabaseAction::DoPerform(Object* object)
{
    return object->CopyFromDatabase(mRowId, Object::ChangeTypeUndoRedo);
}

bool ReadFromBufferAction::DoPerform(Object* object)
{
    return object->ReadFromBuffer(mBuffer);
}

bool RecallDefaultSettingsAction::DoPerform(Object* object)
{
    return object->RecallDefaultSettings();
}

// --- ChildCreateAction -------------------------------------------------------

ChildCreateAction::ChildCreateAction(Object* parent, int index, int count)
    : mParentPath(parent->GetFullPath()), mIndex(index), mCount(count)
{
}

// Merges a creation with the recall that followed it. The recall's buffer is moved, not copied,
// and becomes the initial content that a redo loads into the new child.
ChildCreateAction::ChildCreateAction(ChildCreateAction* first, std::string* buffer)
    : mParentPath(std::move(first->mParentPath)), mIndex(first->mIndex), mCount(1),
      mFirstChildName(std::move(first->mFirstChildName))
{
    if (buffer != nullptr)
    {
        mInitialBuffer = std::move(*buffer);
        buffer->clear();
    }
}

// Creates the children and fills them from the initial buffer if there is one, otherwise from
// their default settings.
bool ChildCreateAction::Perform()
{
    Object* parent = ResolvePath(mParentPath);
    if (parent == nullptr)
        return false;
    const int created = parent->CreateChildObjectsAt(mIndex, mCount, Object::ChangeTypeUndoRedo);
    // The parent may create fewer than asked for; Undo must delete just as many as were made.
    mCount = created;
    if (created <= 0)
        return false;
    if (!mInitialBuffer.empty())
    {
        for (int slot = mIndex; slot < mIndex + mCount; ++slot)
        {
            Object* child = parent->GetMutableChildObject(slot);
            if (child == nullptr || !child->ReadFromBuffer(mInitialBuffer))
                return false;
        }
    }
    else
    {
        // A type without a defaults file ends the loop; that is no failure.
        for (int slot = mIndex; slot < mIndex + mCount; ++slot)
        {
            Object* child = parent->GetMutableChildObject(slot);
            if (child == nullptr || !child->RecallDefaultSettings())
                break;
        }
    }
    // Taken after the content is loaded, so a name set by loading is the one Undo and the merge
    // look for.
    Object* first = parent->GetMutableChildObject(mIndex);
    mFirstChildName = first != nullptr && first->GetName() != nullptr ? first->GetName() : "";
    return true;
}

bool ChildCreateAction::Undo()
{
    Object* parent = ResolvePath(mParentPath);
    if (parent == nullptr)
        return false;
    // Looked up by name, since the child may have moved to another index after its creation.
    const int index = parent->GetIndexOfChildObject(mFirstChildName.c_str());
    return parent->DeleteChildObjects(index, mCount, Object::ChangeTypeUndoRedo);
}

UndoableAction* ChildCreateAction::CreateCoalescedAction(UndoableAction* next)
{
    // A recall fills one object, so it can stand for the initial content of one new child only.
    if (mCount != 1)
        return nullptr;
    auto* recall = dynamic_cast<RecallActionBase*>(next);
    // The recall must target the child just created: parent path "A" and child name "B" require
    // "A|B".
    if (recall == nullptr || recall->GetPath() != mParentPath + "|" + mFirstChildName)
        return nullptr;
    return new ChildCreateAction(this, recall->GetBufferToRead());
}

// --- TypeChangeAction --------------------------------------------------------

TypeChangeAction::TypeChangeAction(Object* typeParameter, Object* holder, const ParameterValue& newType)
    : ValueChangeAction(typeParameter, newType), mTargetPath(holder->GetFullPath()),
      mSerializePath(mTargetPath)
{
}

// Takes the snapshot of the first action, which holds the state before both changes; the second
// one's snapshot shows only the state in between.
TypeChangeAction::TypeChangeAction(TypeChangeAction* first, TypeChangeAction* second)
    : ValueChangeAction(first, second), mTargetPath(std::move(first->mTargetPath)),
      mSerializePath(std::move(first->mSerializePath)), mSavedBuffer(std::move(first->mSavedBuffer))
{
}

Object* TypeChangeAction::GetTargetObject() const
{
    return ResolvePath(mTargetPath);
}

Object* TypeChangeAction::GetObjectToBeSerialized() const
{
    return ResolvePath(mSerializePath);
}

// The object whose class depends on the type is the holder's child named "Object"; it is looked up
// anew because a type change can replace it.
Object* TypeChangeAction::GetDynamicTypedObject() const
{
    Object* target = GetTargetObject();
    return target == nullptr ? nullptr : target->GetMutableChildObject("Object");
}

// Saves the holder, changes the type and waits for that change, then loads default settings into
// the object now in place.
bool TypeChangeAction::Perform()
{
    bool saved = true;
    if (mSavedBuffer.empty())
    {
        Object* object = GetObjectToBeSerialized();
        if (object == nullptr)
            return false;
        saved = object->WriteToBuffer(&mSavedBuffer);
        if (!saved)
        {
            mSavedBuffer.clear();
            if (Object* ancestor = object->FindStorableAncestor())
            {
                // Undo has to read the buffer into the object that wrote it, so the path switches
                // to the ancestor along with the snapshot.
                mSerializePath = ancestor->GetFullPath();
                saved = ancestor->WriteToBuffer(&mSavedBuffer);
            }
        }
    }
    if (!PerformAndWaitForAsynchronousChange())
        return false;
    // Must come after the wait, or the defaults could go to the old object. Their result is
    // ignored, so a type without defaults does not fail the action.
    if (Object* created = GetDynamicTypedObject())
        created->RecallDefaultSettings();
    return saved;
}

// Restores the saved content instead of just setting the old type, which would not bring back the
// settings of the former object.
bool TypeChangeAction::Undo()
{
    Object* object = GetObjectToBeSerialized();
    if (object == nullptr)
        return false;
    const bool result = object->ReadFromBuffer(mSavedBuffer);
    // Emptied so that a redo saves the state it finds then.
    mSavedBuffer.clear();
    return result;
}

UndoableAction* TypeChangeAction::CreateCoalescedAction(UndoableAction* next)
{
    auto* change = dynamic_cast<TypeChangeAction*>(next);
    if (change == nullptr || change->GetPath() != GetPath())
        return nullptr;
    return new TypeChangeAction(this, change);
}

} // namespace Quorvane
