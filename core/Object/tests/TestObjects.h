#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Object/ObjectDirectory.h"
#include "Object/ServerObject.h"

namespace Quorvane::Testing
{

// Records every notification as one line of text.
class RecordingListener : public Object::Listener
{
  public:
    // Only the Object part is left when this arrives.
    void ObjectDeleted(Object*) override { events.push_back("deleted"); }
    void ObjectEnablementChanged(Object* o) override { Add("enablement", o); }
    void ObjectRenamed(Object* o) override { Add("renamed", o); }
    void ObjectValueAboutToChange(Object* o) override { Add("about", o); }
    void ObjectValueChanged(Object* o) override { Add("changed", o); }
    void ChildAboutToChange(Object* o, int i, Object*) override { Add("childAbout " + std::to_string(i), o); }
    void ChildChanged(Object* o, int i, Object*) override { Add("childChanged " + std::to_string(i), o); }
    void ChildAdded(Object* o, int i, int n) override
    {
        Add("added " + std::to_string(i) + " " + std::to_string(n), o);
    }
    void ChildRemoved(Object* o, int i, int n) override
    {
        Add("removed " + std::to_string(i) + " " + std::to_string(n), o);
    }
    void ChildRearranged(Object* o, const std::vector<int>&) override { Add("rearranged", o); }

    void Add(const std::string& what, Object* o)
    {
        events.push_back(what +
                         (o != nullptr && o->GetName() != nullptr ? std::string(" ") + o->GetName() : ""));
    }

    std::vector<std::string> events;
};

// Installs a directory over a root for the undo actions and removes it again.
class ScopedDirectory
{
  public:
    explicit ScopedDirectory(Object* root) : mDirectory(root)
    {
        ObjectDirectory::SetEngineDirectory(&mDirectory);
    }
    ~ScopedDirectory() { ObjectDirectory::SetEngineDirectory(nullptr); }

  private:
    RootObjectDirectory mDirectory;
};

} // namespace Quorvane::Testing

#include "Parameter/ParameterDescriptor.h"

namespace Quorvane::Testing
{

// An integer descriptor whose flags a test can choose.
class TestDescriptor : public IntegerParameterDescriptor
{
  public:
    TestDescriptor(int minimum, int maximum, const char* unit = "")
        : IntegerParameterDescriptor("Test", minimum, maximum, false), unitText(unit)
    {
    }
    bool AllowUndo() const override { return allowUndo; }
    bool IsAsynchronous() const override { return asynchronous; }
    bool CanModulate() const override { return modulatable; }
    std::string GetUnitText() const override { return unitText; }

    bool allowUndo = true;
    bool asynchronous = false;
    bool modulatable = false;
    std::string unitText;
};

// A leaf holding one value under a descriptor; it stores its value as text so
// that it can be deleted and restored by undo.
class ValueObject : public ServerObject
{
  public:
    ValueObject(const char* name, const ParameterDescriptor* descriptor,
                const ParameterValue& initial = ParameterValue(0))
        : ServerObject(name), mDescriptor(descriptor), mValue(initial)
    {
    }
    const ParameterDescriptor* GetParameterDescriptor() const override { return mDescriptor; }
    // Without a sub-rate thread, a served tree's writes run on the server's
    // request threads, several at once.
    ParameterValue GetValue() const override
    {
        std::lock_guard<std::mutex> lock(mValueMutex);
        return mValue;
    }
    void SetParameterValueInternal(const ParameterValue& value) override
    {
        std::lock_guard<std::mutex> lock(mValueMutex);
        mValue = value;
    }
    bool IsValueEditable() const override { return editable; }
    bool IsStorable() const override { return true; }
    bool WriteToBuffer(std::string* buffer) const override
    {
        *buffer = std::to_string(GetValue().GetInt32());
        return true;
    }
    bool ReadFromBuffer(const std::string& buffer) override
    {
        if (buffer.empty())
            return false;
        ParameterValue value(static_cast<std::int32_t>(std::stoi(buffer)));
        SetValue(value, ChangeTypeInternal, true);
        return true;
    }

    bool editable = true;

  private:
    const ParameterDescriptor* mDescriptor;
    mutable std::mutex mValueMutex;
    ParameterValue mValue;
};

// A container whose created children are deleted by the tree when they are
// removed with deletion, as group children are; it names them by creation
// count so that names stay unique.
class OwningContainer : public ServerObject
{
  public:
    OwningContainer(const char* name, int maximum, const ParameterDescriptor* childDescriptor)
        : ServerObject(name), mMaximum(maximum), mChildDescriptor(childDescriptor)
    {
    }
    ~OwningContainer() override { RemoveChildObject(0, GetNumChildObjects(), true); }
    bool HasDynamicChildren() const override { return true; }
    bool CanCreateChild() const override { return GetNumChildObjects() < mMaximum; }
    int DoCreateChildObjects(int index, int count) override
    {
        const int room = mMaximum - GetNumChildObjects();
        const int created = std::max(0, std::min(room, count));
        for (int i = 0; i < created; ++i)
        {
            mNames.push_back(std::make_unique<std::string>("c" + std::to_string(mCounter++)));
            AddChildObject(new ValueObject(mNames.back()->c_str(), mChildDescriptor), index + i);
        }
        return created;
    }

  private:
    int mMaximum;
    int mCounter = 0;
    const ParameterDescriptor* mChildDescriptor;
    std::vector<std::unique_ptr<std::string>> mNames;
};

} // namespace Quorvane::Testing
