#pragma once

#include <string>
#include <type_traits>
#include <utility>

#include "Object/RetirableObject.h"
#include "Object/ServerObject.h"
#include "Object/SubRateTasks.h"
#include "Object/UndoActions.h"
#include "Parameter/ParameterBase.h"
#include "Util/BackgroundDeletion.h"
#include "Util/UniqueLockIfNotSubrate.h"

namespace Quorvane
{
// The "Type" of a typed holder. True when a change of it is best asked for
// off the sub-rate thread: the new object is then built by the asker, and
// the slice only swaps it in.
class TypeOfDynamicTypedObject
{
  public:
    virtual bool PreparesTypeChange() const = 0;

    // While one lives on a thread, a change asked there of a holder that
    // prepares its changes is prepared there whether or not the holder
    // sounds: the slice then takes the new object in a task the asker waits
    // for, in the tick the change would otherwise have run in.
    class PreparingScope
    {
      public:
        PreparingScope() : mOuter(tPreparing) { tPreparing = true; }
        ~PreparingScope() { tPreparing = mOuter; }
        PreparingScope(const PreparingScope&) = delete;
        PreparingScope& operator=(const PreparingScope&) = delete;

      private:
        bool mOuter;
    };
    static bool IsPreparingHere() { return tPreparing; }

  protected:
    ~TypeOfDynamicTypedObject() = default;

  private:
    static inline thread_local bool tPreparing = false;
};

// A slot holding one object of a type chosen at run time by its "Type" child.
// The held object is always the child "Object", which is how type-change
// actions find it. T is the held class, E the type enumeration and A the
// action every user change of the type goes through.
template <class T, class E, class A = TypeChangeAction> class DynamicTypedObject : public ServerObject
{
  public:
    class DynamicObjectType : public IntParameter, public TypeOfDynamicTypedObject
    {
      public:
        using IntParameter::IntParameter;
        bool PreparesTypeChange() const override
        {
            auto* holder = dynamic_cast<const DynamicTypedObject*>(GetParent());
            return holder != nullptr && holder->GetPreparedObjectFreer() != nullptr;
        }
        UndoableAction* CreateValueChangeAction(const ParameterValue& value) override
        {
            return new A(this, GetParent(), value);
        }
        void SetValue(const ParameterValue& value, ChangeType changeType, bool wait) override
        {
            auto* holder = dynamic_cast<DynamicTypedObject*>(GetParent());
            if (holder == nullptr || !holder->ChangeTypeWithPreparedObject(*this, value, changeType, wait))
                IntParameter::SetValue(value, changeType, wait);
        }
    };

    using ObjectFreer = void (*)(T*);

    // A type change of a sounding holder made ready on the asking thread: the
    // slice takes the new object in one pointer swap and lets the old one go
    // with this record, which the background thread frees.
    class PreparedTypeChange final : public BackgroundDeletable
    {
      public:
        PreparedTypeChange(E type, T* created, ObjectFreer freeObject)
            : mType(type), mCreated(created), mFree(freeObject)
        {
        }
        void RunBackgroundDeletion() override
        {
            if (mRetired != nullptr)
                mFree(mRetired);
            if (mCreated != nullptr)
                mFree(mCreated);
            delete this;
        }

        E mType;
        T* mCreated;
        T* mRetired = nullptr;
        ObjectFreer mFree;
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
    // Non-null: a sounding holder's type changes are prepared off the
    // sub-rate thread, and what the slice lets go is freed with this (on the
    // background thread; it also frees a prepared object never taken).
    virtual ObjectFreer GetPreparedObjectFreer() const { return nullptr; }
    // The asking thread, on a prepared object not yet in the tree: what
    // CompleteNewObjectInitialization would otherwise allocate in the slice.
    virtual void PrepareNewObject(T* /*created*/) {}
    // The slice, instead of AboutToDeleteOldObject for a prepared change:
    // what must stop before the swap; the rest belongs in the freer.
    virtual void AboutToRetireOldObject(T* old) { AboutToDeleteOldObject(old); }
    // The slice: the change is done; no heap, no lock.
    virtual void HandOverRetiredTypeChange(PreparedTypeChange& change)
    {
        BackgroundDeletion::Schedule(change);
    }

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
    // Another thread changing a sounding holder's type: builds the new
    // object here and has the slice take it. False: the plain way applies.
    bool ChangeTypeWithPreparedObject(DynamicObjectType& type, const ParameterValue& value,
                                      ChangeType changeType, bool wait)
    {
        const ObjectFreer freeObject = GetPreparedObjectFreer();
        if (freeObject == nullptr || (changeType != ChangeTypeUndoRedo && changeType != ChangeTypeInternal) ||
            UniqueLockIfNotSubrateSupport::IsSubrateThread())
            return false;
        const ParameterDescriptor* descriptor = type.GetParameterDescriptor();
        // Queued anyway: an asynchronous type of a sounding holder.
        const bool queuedChange = descriptor->IsAsynchronous() && type.IsSounding();
        if (!queuedChange && !TypeOfDynamicTypedObject::IsPreparingHere())
            return false;
        ParameterValue copy(value);
        descriptor->ClipValue(copy);
        if (copy.GetType() != ParameterValue::TypeInt32)
            return false;
        if (!descriptor->IsValidValue(copy))
            return true;
        if (copy == type.GetValue())
            return true;
        const E newType = static_cast<E>(copy.GetInt32());
        auto* change = new PreparedTypeChange(newType, CreateObjectOfType(newType), freeObject);
        if (change->mCreated != nullptr)
            PrepareNewObject(change->mCreated);
        // By identifier: the holder may die while the task waits.
        auto task = [id = type.GetObjectID(), copy, changeType, change]() mutable
        {
            auto* found = dynamic_cast<DynamicObjectType*>(FindServerObjectByID(id));
            auto* holder = found != nullptr ? dynamic_cast<DynamicTypedObject*>(found->GetParent()) : nullptr;
            if (holder == nullptr)
            {
                BackgroundDeletion::Schedule(*change);
                return;
            }
            holder->ApplyPreparedTypeChange(*found, copy, changeType, *change);
        };
        // A change that would have been applied at once is waited for too.
        const bool queued =
            wait || !queuedChange ? SubRateTasks::PushTaskAndWait(task) : SubRateTasks::PushTask(task, true);
        if (!queued)
            change->RunBackgroundDeletion();
        return true;
    }

    // The slice: the type takes `value`, the holder the object `change`
    // brought, and `change` leaves for the background thread.
    void ApplyPreparedTypeChange(DynamicObjectType& type, ParameterValue& value, ChangeType changeType,
                                 PreparedTypeChange& change)
    {
        mPrepared = &change;
        type.SetValueInternal(value, changeType);
        mPrepared = nullptr;
        HandOverRetiredTypeChange(change);
    }

    void CreateOrReplaceDynamicObject(E type)
    {
        PreparedTypeChange* prepared = std::exchange(mPrepared, nullptr);
        if (prepared != nullptr && prepared->mType != type)
            prepared = nullptr;
        T* created =
            prepared != nullptr ? std::exchange(prepared->mCreated, nullptr) : CreateObjectOfType(type);
        T* old = mObject;
        if (old != nullptr)
        {
            if (prepared != nullptr)
                AboutToRetireOldObject(old);
            else
                AboutToDeleteOldObject(old);
        }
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
        if (prepared != nullptr)
        {
            // Freed on the background thread, which takes it out of the
            // registry then: the slice takes no registry lock for it.
            prepared->mRetired = old;
        }
        else
        {
            // Out of the registry before any of its destructors runs, as a
            // child the tree deletes.
            if (old != nullptr)
                old->WillBeDeleted();
            if constexpr (std::is_base_of_v<RetirableObject, T>)
                RetirableObject::Delete(old);
            else
                delete old;
        }
        if (created != nullptr)
            CompleteNewObjectInitialization(created);
    }

  private:
    DynamicObjectType mType;
    T* mObject = nullptr;
    // Only while the slice applies a prepared change.
    PreparedTypeChange* mPrepared = nullptr;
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
    // The default name as the "Name" takes it; a slot whose names may be
    // made in a slice builds it in place, without the heap.
    virtual ParameterValue GetDefaultNameValue() { return ParameterValue(GetDefaultName()); }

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
        mName.SetValue(GetDefaultNameValue(), Object::ChangeTypeInternal, false);
        mNameEdited = false;
    }

    bool IsNameEdited() const { return mNameEdited; }
    StringParameter& GetNameParameter() { return mName; }

  private:
    StringParameter mName;
    bool mNameEdited = false;
};

} // namespace Quorvane
