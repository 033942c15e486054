#pragma once

#include <algorithm>
#include <array>
#include <type_traits>

#include "Object/ServerObject.h"
#include "Util/Mutex.h"

namespace Quorvane
{

// Names of children that are named by their position: "0" to "2999", and
// ">2999" for every index from 3000 on. The strings live for the process.
class LiteralNumberStrings
{
  public:
    static constexpr int kNumStrings = 3000;
    static const char* Get(int index);
    static const char* const* sNumberStrings();
};

// Children created and deleted at run time, up to a maximum (0: no limit),
// always named by their position.
class DynamicSizeObjectGroupBase : public ServerObject
{
  public:
    explicit DynamicSizeObjectGroupBase(const char* name) : ServerObject(name) {}
    ~DynamicSizeObjectGroupBase() override;

    virtual int GetNumCreatableChildObjects(int requested) const;
    virtual int GetMaxNumObjects() const { return 0; }
    virtual Object* ConstructChildObject(int index) = 0;

    bool HasDynamicChildren() const override { return true; }
    bool CanCreateChild() const override { return GetNumCreatableChildObjects(1) > 0; }
    int DoCreateChildObjects(int index, int count) override;
    void TransferParameterValuesWithModulations(const Object* source) override;
    void HandleChildAdded(int index, int count) override;
    void HandleChildRemoved(int index, int count) override;
    void HandleChildRearranged(const std::vector<int>& newPositions) override;

    void RenumberChildObjects(int firstIndex);

    // Children made by the thread that asks for them, for the slice to take
    // in one step; what the slice did not take, and the child list it
    // replaced, go when this does, on the asking thread.
    class PreparedChildren
    {
      public:
        PreparedChildren() = default;
        ~PreparedChildren();
        PreparedChildren(const PreparedChildren&) = delete;
        PreparedChildren& operator=(const PreparedChildren&) = delete;

        int GetIndex() const { return mIndex; }
        // The children taken, in order.
        const Object* GetTaken(int i) const { return mChildren[static_cast<std::size_t>(i)]; }

      private:
        friend class DynamicSizeObjectGroupBase;
        int mIndex = 0;
        int mTaken = 0;
        std::vector<Object*> mChildren;
        std::vector<Object*>* mList = nullptr;
    };

    // Children the slice took out of the group for the asking thread to
    // free: their room is made by that thread, and they go when this does.
    class RetiredChildren
    {
      public:
        explicit RetiredChildren(int room);
        ~RetiredChildren();
        RetiredChildren(const RetiredChildren&) = delete;
        RetiredChildren& operator=(const RetiredChildren&) = delete;

      private:
        friend class DynamicSizeObjectGroupBase;
        std::vector<Object*> mChildren;
    };

    // True when children of this group asked for from outside are best
    // made by the asking thread.
    virtual bool PreparesChildObjects() const { return false; }
    // True when children deleted from outside are best freed by the asking
    // thread, the slice only quietening them.
    virtual bool FreesChildObjectsOffTheSlice() const { return false; }
    // The asking thread: up to `count` children for position `index`, as
    // DoCreateChildObjects would make them there.
    void PrepareChildObjects(int index, int count, PreparedChildren& prepared);
    // The slice: takes what was prepared, as many as may still be created,
    // with no heap call of its own; how many (0 when the list has shrunk
    // below the position since).
    int AddPreparedChildObjects(PreparedChildren& prepared);
    // The slice: removes children as DeleteChildObjects does for an
    // internal change, in the same order of steps and notifications, but
    // only quietens each (a group that prepares its children holds ones
    // whose quietening is all their deletion does to sound) and leaves it
    // to `retired`. False as DeleteChildObjects.
    bool RemoveChildObjectsForFreeing(int index, int count, RetiredChildren& retired);

  protected:
    // Deletes every child as an internal change.
    void DeleteAllChildObjects();
};

namespace ObjectGroupDetail
{
template <class T>
concept HasMessageType = requires
{
    typename T::MessageType;
};

template <class T> const char* StorageTypeName()
{
    if constexpr (HasMessageType<T>)
        return T::MessageType::descriptor()->name().c_str();
    else
        return "";
}
} // namespace ObjectGroupDetail

template <class T, int N> class DynamicSizeObjectGroup : public DynamicSizeObjectGroupBase
{
  public:
    explicit DynamicSizeObjectGroup(const char* name) : DynamicSizeObjectGroupBase(name) {}

    int GetMaxNumObjects() const override { return N; }
    // Children built from more than a name come from the derived group.
    Object* ConstructChildObject(int index) override
    {
        if constexpr (std::is_constructible_v<T, const char*>)
            return new T(LiteralNumberStrings::Get(index));
        else
            return nullptr;
    }
    const char* GetChildStorageTypeName() const override { return ObjectGroupDetail::StorageTypeName<T>(); }

    T* GetChild(int index) const { return static_cast<T*>(GetMutableChildObject(index)); }

    template <class Field> void Store(Field* field) const
    {
        MutexLock<RecursiveMutex> lock(sChildListMutex);
        const int n = GetNumChildObjects();
        for (int i = 0; i < n; ++i)
            GetChild(i)->Store(*field->Add());
    }

    template <class Field> void Recall(const Field& field)
    {
        DeleteChildObjects(0, GetNumChildObjects(), ChangeTypeInternal);
        const int created = CreateChildObjectsAt(-1, field.size(), ChangeTypeInternal);
        for (int i = 0; i < created; ++i)
        {
            if (T* child = GetChild(i))
                child->Recall(field.Get(i));
        }
    }
};

// A dynamic group without limit that can be locked against creation.
template <class T> class LockableDynamicSizeObjectGroup : public DynamicSizeObjectGroup<T, 0>
{
  public:
    using DynamicSizeObjectGroup<T, 0>::DynamicSizeObjectGroup;

    bool HasDynamicChildren() const override { return !mLocked; }
    int GetNumCreatableChildObjects(int requested) const override
    {
        return mLocked ? 0 : DynamicSizeObjectGroup<T, 0>::GetNumCreatableChildObjects(requested);
    }
    void SetLocked(bool locked) { mLocked = locked; }
    bool IsLocked() const { return mLocked; }

  private:
    bool mLocked = false;
};

// Exactly N member children, named "0" to "N-1"; they cannot be created or
// deleted through the object interface.
template <class T, int N> class FixedSizeObjectGroup : public ServerObject
{
  public:
    explicit FixedSizeObjectGroup(const char* name) : ServerObject(name), mChildren(MakeChildren())
    {
        for (int i = 0; i < N; ++i)
        {
            AddChildObject(&mChildren[i], -1);
            mChildren[i].SetName(LiteralNumberStrings::Get(i));
        }
    }
    ~FixedSizeObjectGroup() override
    {
        // Members go in reverse order; each unlinks itself from this group.
        for (int i = N - 1; i >= 0; --i)
            RemoveChildObject(i, 1, false);
    }

    Object* GetMutableChildObject(int index) const override
    {
        if (index < 0 || index >= N)
            return nullptr;
        return const_cast<T*>(&mChildren[index]);
    }
    using ServerObject::GetMutableChildObject;

    T& GetChild(int index) { return mChildren[index]; }
    const T& GetChild(int index) const { return mChildren[index]; }

  private:
    static std::array<T, N> MakeChildren() { return MakeChildrenImpl(std::make_index_sequence<N>()); }
    template <std::size_t... I> static std::array<T, N> MakeChildrenImpl(std::index_sequence<I...>)
    {
        return {{(static_cast<void>(I), T(""))...}};
    }

    std::array<T, N> mChildren;
};

template <class T, int N> class FixedSizeObjectGroupWithStorage : public FixedSizeObjectGroup<T, N>
{
  public:
    using FixedSizeObjectGroup<T, N>::FixedSizeObjectGroup;

    template <class Field> void Store(Field* field) const
    {
        for (int i = 0; i < N; ++i)
            this->GetChild(i).Store(*field->Add());
    }

    template <class Field> void Recall(const Field& field)
    {
        const int k = std::min(static_cast<int>(field.size()), N);
        for (int i = 0; i < k; ++i)
            this->GetChild(i).Recall(field.Get(i));
        for (int i = k; i < N; ++i)
            this->GetChild(i).ResetToDefaults();
    }
};

} // namespace Quorvane
