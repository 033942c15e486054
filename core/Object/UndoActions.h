#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Object/UndoManager.h"
#include "Parameter/ParameterValue.h"

namespace Quorvane
{

class Object;

// Sets a value again by path; consecutive changes of one path in one
// transaction merge into one action.
class ValueChangeAction : public UndoableAction
{
  public:
    ValueChangeAction(Object* object, const ParameterValue& newValue);
    ValueChangeAction(const ValueChangeAction* first, const ValueChangeAction* second);

    bool Perform() override { return SetValue(mNewValue, false); }
    bool Undo() override { return SetValue(mOldValue, false); }
    UndoableAction* CreateCoalescedAction(UndoableAction* next) override;

    bool PerformAndWaitForAsynchronousChange() { return SetValue(mNewValue, true); }
    bool UndoAndWaitForAsynchronousChange() { return SetValue(mOldValue, true); }

    const std::string& GetPath() const { return mPath; }
    const ParameterValue& GetOldValue() const { return mOldValue; }
    const ParameterValue& GetNewValue() const { return mNewValue; }

  private:
    bool SetValue(const ParameterValue& value, bool wait);

    std::string mPath;
    ParameterValue mOldValue;
    ParameterValue mNewValue;
};

// Deletes children and keeps their serialized form (or a snapshot of the
// nearest storable ancestor when they cannot serialize themselves).
class ChildDeleteAction : public UndoableAction
{
  public:
    ChildDeleteAction(Object* parent, int index, int count);

    bool Perform() override;
    bool Undo() override;
    Object* GetParentObject() const;

    const std::string& GetAncestorPath() const { return mAncestorPath; }
    std::size_t GetNumSavedBuffers() const { return mSavedBuffers.size(); }

  private:
    std::string mParentPath;
    int mIndex;
    int mCount;
    std::string mAncestorPath;
    std::vector<std::string> mSavedBuffers;
};

// Base of the actions that replace an object's whole state: the state before
// the first perform is kept for undo, and the recall itself runs on the
// sub-rate thread.
class RecallActionBase : public UndoableAction
{
  public:
    explicit RecallActionBase(Object* object);

    bool Perform() override;
    bool Undo() override;
    virtual std::string* GetBufferToRead() { return nullptr; }
    virtual bool DoPerform(Object* object) = 0;
    void DoPerformInSubrate(Object* object);

    const std::string& GetPath() const { return mPath; }

  private:
    std::string mPath;
    std::string mUndoBuffer;
    bool mPerformResult = false;
};

class CopyFromDatabaseAction : public RecallActionBase
{
  public:
    CopyFromDatabaseAction(Object* object, std::int64_t rowId) : RecallActionBase(object), mRowId(rowId) {}
    bool DoPerform(Object* object) override;

  private:
    std::int64_t mRowId;
};

// Creates children; a following read into (or default recall of) the one
// child just created merges into it, so that create and paste undo together.
class ChildCreateAction : public UndoableAction
{
  public:
    ChildCreateAction(Object* parent, int index, int count);
    ChildCreateAction(ChildCreateAction* first, std::string* buffer);

    bool Perform() override;
    bool Undo() override;
    UndoableAction* CreateCoalescedAction(UndoableAction* next) override;

    int GetCount() const { return mCount; }
    const std::string& GetFirstChildName() const { return mFirstChildName; }
    const std::string& GetInitialBuffer() const { return mInitialBuffer; }

  private:
    std::string mParentPath;
    int mIndex;
    int mCount;
    std::string mFirstChildName;
    std::string mInitialBuffer;
};

class ReadFromBufferAction : public RecallActionBase
{
  public:
    ReadFromBufferAction(Object* object, const std::string& buffer)
        : RecallActionBase(object), mBuffer(buffer)
    {
    }
    std::string* GetBufferToRead() override { return &mBuffer; }
    bool DoPerform(Object* object) override;

  private:
    std::string mBuffer;
};

class RecallDefaultSettingsAction : public RecallActionBase
{
  public:
    explicit RecallDefaultSettingsAction(Object* object) : RecallActionBase(object) {}
    bool DoPerform(Object* object) override;
};

// Changes the type of a dynamically typed holder through its type parameter
// and keeps the holder's whole state (or its storable ancestor's) for undo.
class TypeChangeAction : public ValueChangeAction
{
  public:
    TypeChangeAction(Object* typeParameter, Object* holder, const ParameterValue& newType);
    TypeChangeAction(TypeChangeAction* first, TypeChangeAction* second);

    bool Perform() override;
    bool Undo() override;
    UndoableAction* CreateCoalescedAction(UndoableAction* next) override;

    Object* GetTargetObject() const;
    Object* GetObjectToBeSerialized() const;
    Object* GetDynamicTypedObject() const;

    const std::string& GetSerializePath() const { return mSerializePath; }

  private:
    std::string mTargetPath;
    std::string mSerializePath;
    std::string mSavedBuffer;
};

} // namespace Quorvane
