#pragma once

#include <string>
#include <type_traits>

#include "Object/RetirableObject.h"
#include "Object/ServerObject.h"
#include "Object/UndoActions.h"
#include "Parameter/ParameterBase.h"

namespace Quorvane
{

// A slot holding one object of a type chosen at run time by its "Type" child.
// The held object is always the child "Object", which is how type-change
// actions find it. T is the held class, E the type enumeration and A the
// action every user change of the type goes through.
template <class T, class E, class A = TypeChangeAction> class DynamicTypedObject : public ServerObject
{
  public:
    class DynamicObjectType : public IntParameter
    {
      public:
        using IntParameter::IntParameter;
        UndoableAction* CreateValueChangeAction(const ParameterValue& value) override
        {
            return new A(this, GetParent(), value);
        }
    };

    explicit DynamicTypedObject(const char* name) : ServerObject(name) {}

    ~DynamicTypedObject() override
    {
        T* held = mObject;
        mObject = nullptr;
        delete held;
    }

    virtual void InitializeType(const ParameterDescriptor* typeDescriptor, const ParameterValue& initialType)
    {
        RegisterParameter(mType, "Type", typeDescriptor, initialType, Enabled);
        const int type = initialType.GetType() == ParameterValue::TypeInt32 ? initialType.GetInt32() : 0;
        CreateOrReplaceDynamicObject(static_cast<E>(type));
    }
    virtual T* CreateObjectOfType(E type) = 0;
    virtual bool ShouldPreserveValuesAcrossTypeChange() const { return false; }
    virtual void AboutToDeleteOldObject(T* /*old*/) {}
    virtual void CompleteNewObjectInitialization(T* /*created*/) {}

    void HandleChildValueChanged(Object* child, ChangeType /*changeType*/) override
    {
        if (child == &mType)
            CreateOrReplaceDynamicObject(static_cast<E>(mType.GetInt()));
    }

    // An internal change: nothing is recorded for undo.
    void SetType(E type)
    {
        mType.SetValue(ParameterValue(static_cast<int>(type)), ChangeTypeInternal, false);
    }
    E GetType() const { return static_cast<E>(mType.GetInt()); }
    T* GetObject() const { return mObject; }
    DynamicObjectType& GetTypeParameter() { return mType; }

  protected:
    void CreateOrReplaceDynamicObject(E type)
    {
        T* created = CreateObjectOfType(type);
        T* old = mObject;
        if (old != nullptr)
            AboutToDeleteOldObject(old);
        mObject = created;
        if (created != nullptr)
        {
            created->SetName("Object");
            const int index = GetIndexOfChildObject("Object");
            if (old != nullptr && index >= 0)
                ReplaceChildObject(index, created, ShouldPreserveValuesAcrossTypeChange());
            else
                AddChildObject(created);
        }
        else
        {
            RemoveChildObject("Object", false);
        }
        // Out of the registry before any of its destructors runs, as a
        // child the tree deletes.
        if (old != nullptr)
            old->WillBeDeleted();
        if constexpr (std::is_base_of_v<RetirableObject, T>)
            RetirableObject::Delete(old);
        else
            delete old;
        if (created != nullptr)
            CompleteNewObjectInitialization(created);
    }

  private:
    DynamicObjectType mType;
    T* mObject = nullptr;
};

// A typed slot with a "Name" child that shows the current type's default name
// until someone gives the slot a name of its own.
template <class T, class E, class A = TypeChangeAction>
class NamedDynamicTypedObject : public DynamicTypedObject<T, E, A>
{
    using Base = DynamicTypedObject<T, E, A>;

  public:
    explicit NamedDynamicTypedObject(const char* name) : Base(name) {}

    void InitializeType(const ParameterDescriptor* typeDescriptor, const ParameterValue& initialType) override
    {
        this->RegisterParameter(mName, "Name", &NameStringParameterDescriptor::Instance,
                                ParameterValue(std::string("Unnamed")), Object::Enabled);
        Base::InitializeType(typeDescriptor, initialType);
        NotifyDefaultNameChanged();
    }

    virtual std::string GetDefaultName() { return "Object"; }

    void HandleChildValueChanged(Object* child, Object::ChangeType changeType) override
    {
        if (child == &mName)
        {
            mNameEdited = true;
            return;
        }
        Base::HandleChildValueChanged(child, changeType);
        if (child == &this->GetTypeParameter())
            NotifyDefaultNameChanged();
    }

    void NotifyDefaultNameChanged()
    {
        if (mNameEdited)
            return;
        mName.SetValue(ParameterValue(GetDefaultName()), Object::ChangeTypeInternal, false);
        mNameEdited = false;
    }

    bool IsNameEdited() const { return mNameEdited; }
    StringParameter& GetNameParameter() { return mName; }

  private:
    StringParameter mName;
    bool mNameEdited = false;
};

} // namespace Quorvane
