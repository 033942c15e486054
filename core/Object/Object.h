#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <Poco/UUID.h>
#include <boost/intrusive_ptr.hpp>

#include "Object/ObjectID.h"
#include "Parameter/ParameterValue.h"
#include "Storage/StorableObjectBase.h"
#include "Util/FunctionFwd.h"
#include "Util/LightMutex.h"
#include "Util/Mutex.h"

namespace Quorvane
{

class ParameterDescriptor;
class UndoManagerBase;

// Abstract node of the object tree: parent link, enabled and published flags,
// listeners, and lookup of children by name, index, search key and path.
// ServerObject is the concrete node.
class Object : public StorableObjectBase
{
  public:
    enum ChangeType
    {
        ChangeTypeUser = 0,     // recorded for undo when the descriptor allows it
        ChangeTypeUndoRedo = 1, // applied by an undo or redo action
        ChangeTypeInternal = 2, // applied at once, never recorded
    };

    enum Enablement
    {
        Disabled = 0,
        Enabled = 1,
    };

    class Listener
    {
      public:
        Listener() = default;
        Listener(const Listener&) = default;
        Listener& operator=(const Listener&) = default;
        // A listener destroyed by its own callback is not touched again by
        // the notification that called it.
        virtual ~Listener();
        virtual void ObjectDeleted(Object* /*object*/) {}
        virtual void ObjectEnablementChanged(Object* /*object*/) {}
        virtual void ObjectRenamed(Object* /*object*/) {}
        virtual void ObjectValueAboutToChange(Object* /*object*/) {}
        virtual void ObjectValueChanged(Object* /*object*/) {}
        // True for a listener that does I/O on a value change: a change made
        // on the sub-rate thread then reaches it later, from another thread
        // (DeferredValueChanges). The global listener is always treated so,
        // unless it carries sub-rate changes off the slice itself; such a
        // global listener outlives every object, and on the sub-rate thread
        // it is called without the listeners' lock.
        virtual bool IsNotifiedOffTheSubRateThread() const { return false; }
        virtual bool DefersSubRateNotificationsItself() const { return false; }
        virtual void ObjectValueDescriptorReassigned(Object* /*object*/) {}
        virtual void ObjectInfoChanged(Object* /*object*/) {}
        virtual void ObjectDatabaseIdChanged(Object* /*object*/) {}
        virtual void ChildAboutToChange(Object* /*object*/, int /*index*/, Object* /*oldChild*/) {}
        virtual void ChildChanged(Object* /*object*/, int /*index*/, Object* /*oldChild*/) {}
        virtual void ChildAdded(Object* /*object*/, int /*index*/, int /*count*/) {}
        virtual void ChildRemoved(Object* /*object*/, int /*index*/, int /*count*/) {}
        virtual void ChildRearranged(Object* /*object*/, const std::vector<int>& /*newPositions*/) {}
        // Bracket every call made to the listener, on the notifying thread,
        // so a listener whose state other threads also change can hold its
        // own lock for the call. Never on the sub-rate thread for a
        // listener notified off it.
        virtual void EnterNotification() {}
        virtual void LeaveNotification() {}

      protected:
        // For a listener that never hears ObjectValueAboutToChange (its
        // override is then final and empty): an object whose listeners are
        // all such tells them nothing, without the listeners' lock.
        enum class AboutToChange
        {
            Hears,
            PassesOver
        };
        explicit Listener(AboutToChange aboutToChange)
            : mPassesOverValueAboutToChange(aboutToChange == AboutToChange::PassesOver)
        {
        }

      private:
        friend class Object;
        bool mPassesOverValueAboutToChange = false;
    };

    using NotificationFunction = boost::function<void(Listener*)>;

    Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    ~Object() override;

    // --- virtual operations -------------------------------------------------
    virtual bool IsInitialized() const = 0;
    virtual ObjectID GetObjectID() const;
    virtual void SetNameInternal(const char* name) = 0;
    virtual const char* GetName() const = 0;
    virtual std::string GetFullPath() const = 0;
    virtual std::string GetHumanReadableRelativeLocation(const Object* relativeTo) const = 0;
    virtual const int* GetAssociatedDatabaseTypes() const = 0;
    virtual Poco::UUID GetDatabaseUuid() const = 0;
    virtual std::int64_t GetDatabaseRowId() const { return 0; }
    virtual Poco::UUID GetCopiedFromDatabaseUuid() const { return Poco::UUID::null(); }
    virtual std::int64_t GetCopiedFromDatabaseRowId() const { return 0; }
    virtual std::int64_t WriteToDatabase(std::int64_t rowId, const Poco::UUID* uuid) = 0;
    virtual bool CopyFromDatabase(std::int64_t rowId, ChangeType changeType) = 0;
    virtual boost::intrusive_ptr<Object> ResolveAlias();
    virtual int GetNumChildObjects() const = 0;
    virtual Object* GetMutableChildObject(int index) const = 0;
    virtual int GetSearchKey() const { return 0; }
    virtual bool HasDynamicChildren() const = 0;
    virtual bool CanCreateChild() const { return false; }
    virtual const char* GetChildStorageTypeName() const = 0;
    virtual bool CanCreateType(const std::string& typeName) const = 0;
    virtual int CreateChildObjectsAt(int index, int count, ChangeType changeType) = 0;
    virtual bool DeleteChildObjects(int index, int count, ChangeType changeType) = 0;
    virtual void RearrangeChildObjects(const std::vector<int>& newPositions, ChangeType changeType) = 0;
    virtual void AddObjectReference() {}
    virtual void ReleaseObjectReference() {}
    virtual int GetObjectReferenceCount() const { return 0; }
    virtual const ParameterDescriptor* GetParameterDescriptor() const = 0;
    virtual bool HasValue() const = 0;
    virtual ParameterValue GetValue() const = 0;
    virtual void SetValue(const ParameterValue& value, ChangeType changeType, bool wait) = 0;
    virtual void SetValueByRelativeSteps(int steps, bool coarse, ChangeType changeType, bool wait) = 0;
    virtual void SuggestValue(const ParameterValue& value) = 0;
    virtual bool IsValueEditable() const = 0;
    virtual bool UndoableReadFromBuffer(const std::string& buffer) = 0;
    virtual bool UndoableRecallDefaultSettings() = 0;
    virtual void CollectModulationTargets(std::vector<boost::intrusive_ptr<Object>>& targets) const = 0;
    virtual std::string ConvertValueToText(const ParameterValue& value) const = 0;
    virtual UndoManagerBase* GetUndoManager() const = 0;
    virtual void HandleChildValueAboutToChange(Object* /*child*/, ParameterValue& /*newValue*/) {}
    virtual void HandleChildValueChanged(Object* /*child*/, ChangeType /*changeType*/) {}
    // On the thread that asks for a child's new value, before the change's
    // task reaches the slice: what the change will need there is made here.
    virtual void PrepareChildValueChange(Object* /*child*/, const ParameterValue& /*newValue*/) {}
    // Asks the parent for the above, as a client's value change does.
    void PrepareValueChange(const ParameterValue& newValue)
    {
        if (Object* parent = GetParent())
            parent->PrepareChildValueChange(this, newValue);
    }
    virtual void HandleEnablementChanged() {}
    virtual void HandleChildAdded(int /*index*/, int /*count*/) {}
    virtual void HandleChildAboutToBeRemoved(int /*index*/, int /*count*/) {}
    virtual void HandleChildRemoved(int /*index*/, int /*count*/) {}
    // Told to a child the tree is about to delete, before any of its
    // destructors runs, so that lookups on other threads stop finding it.
    virtual void WillBeDeleted() {}
    virtual void HandleChildRearranged(const std::vector<int>& /*newPositions*/) {}
    virtual void SetParameterValueInternal(const ParameterValue& value) = 0;
    virtual Object* GetChildObjectUnchecked(int index) const = 0;
    virtual void RemoveFromChildList(int index, int count) = 0;
    virtual RecursiveMutex* GetChildListMutex() const = 0;

    // --- listeners ----------------------------------------------------------
    void AddListener(Listener* listener) const;
    void RemoveListener(Listener* listener) const;
    void RemoveAllListeners() const;
    bool HasListener(Listener* listener) const;
    // Room for `count` more listeners, made before an object whose listeners
    // the sub-rate thread will add is handed to it.
    void ReserveListenerRoom(std::size_t count) const;
    void Notify(const NotificationFunction& function) const;
    // A value change told to one listener, if it still listens (or is the
    // global one): the deferred delivery of a sub-rate change.
    bool NotifyObjectValueChangedTo(Listener* listener);
    // Removing a listener stops new calls, but a call another thread has
    // begun may still be running. A listener that goes away while other
    // threads notify it removes itself from every object, then waits here
    // before its members go. Calls on the waiting thread itself don't count.
    static void WaitForNotificationsTo(const Listener* listener);

    void NotifyObjectDeleted();
    void NotifyObjectEnablementChanged();
    void NotifyObjectRenamed();
    void NotifyObjectValueAboutToChange()
    {
        // Few listeners hear this one: most value changes pass it by
        // unlocked, without a call.
        const Listener* global = sGlobalListener.load(std::memory_order_acquire);
        if (mValueAboutToChangeHearers.load(std::memory_order_acquire) == 0 &&
            (global == nullptr || global->mPassesOverValueAboutToChange || !IsPublishingEnabled()))
            return;
        NotifyValueAboutToChangeToHearers();
    }
    void NotifyObjectValueChanged();
    void NotifyObjectValueDescriptorReassigned();
    void NotifyObjectInfoChanged();
    void NotifyObjectDatabaseIdChanged();
    void NotifyChildAboutToChange(int index, Object* oldChild);
    void NotifyChildChanged(int index, Object* oldChild);
    void NotifyChildAdded(int index, int count);
    void NotifyChildRemoved(int index, int count);
    void NotifyChildRearranged(const std::vector<int>& newPositions);

    // --- names and flags ----------------------------------------------------
    void SetName(const char* name);
    bool IsValidName(const char* name) const;
    bool IsEnabled() const { return mEnabled.load(std::memory_order_acquire); }
    void SetEnabled(bool enabled);
    bool IsPublishingEnabled() const { return mPublish.load(std::memory_order_acquire); }
    void EnablePublishingForObject();
    Object* GetParent() const { return mParent.load(std::memory_order_acquire); }
    void SetParent(Object* parent) { mParent.store(parent, std::memory_order_release); }

    // --- children -----------------------------------------------------------
    int GetIndexOfChildObject(const char* name) const;
    int GetIndexOfChildObject(const Object* child) const;
    Object* GetMutableChildObject(const char* name) const;
    Object* FindChildObject(int searchKey) const;
    Object* GetMutableChildObjectByPath(const char* path) const;
    Object* CreateChildObjectAt(int index, ChangeType changeType);
    Object* CreateChildObject(ChangeType changeType);
    bool RemoveChildObject(int index, int count, bool deleteChildren);
    bool RemoveChildObject(const char* name, bool deleteChild);
    Object* FindStorableAncestor();

    // --- values -------------------------------------------------------------
    void SetValueInternal(ParameterValue& value, ChangeType changeType);
    void SetValueFromStorage(const ParameterValue& stored, bool wait);
    ParameterValue GetValueForStorage() const;
    std::string ValueToString(bool withUnit) const;
    std::string ConvertValueToTextWithUnit(const ParameterValue& value) const;
    bool HasValidDatabaseUuid() const;
    std::int64_t GetAssociatedDatabaseRowId() const;

    static bool ShouldIgnoreForHumanReadableLocation(const char* name);
    static const std::string& GetSeparatorForHumanReadableLocation();

    // Process-wide listener of every published object; the object server's
    // notification publisher sets and clears it.
    static std::atomic<Listener*> sGlobalListener;

    // Number of notifications running anywhere; for tests and diagnostics.
    static int GetNumActiveNotifications();
    // Number of listener entries, nulled ones included.
    std::size_t GetNumListenerEntries() const;

  private:
    template <typename F> void NotifyWith(F&& function) const;
    void NotifyValueAboutToChangeToHearers();
    // The first child of that name, compared in place.
    Object* FindChildNamed(std::string_view name) const;
    // Under the listeners' lock, with no notification running: drops the
    // entries nulled while one ran.
    void CompactListeners() const
    {
        if (mHasNulledListeners)
            DropNulledListeners();
    }
    void DropNulledListeners() const;
    void CountListenerEntries() const
    {
        mListenerEntries.store(mListeners == nullptr ? 0 : mListeners->size(), std::memory_order_release);
    }

    std::atomic<bool> mPublish{false};
    std::atomic<bool> mEnabled{true};
    // Told once: a server object tells it while its identifier is still valid.
    bool mDeletionNotified = false;
    // Set under the listeners' lock when an entry is nulled, cleared when the
    // list holds none again.
    mutable bool mHasNulledListeners = false;
    std::atomic<Object*> mParent{nullptr};
    mutable std::vector<Listener*>* mListeners = nullptr;
    // Entries of listeners that hear ObjectValueAboutToChange, changed under
    // the listeners' lock; never below the true count (an entry nulled by
    // a listener's own destruction keeps counting until all go).
    mutable std::atomic<std::uint32_t> mValueAboutToChangeHearers{0};
    // The list's length, nulled entries included, set under the listeners'
    // lock whenever it changes: read without it to skip an empty list.
    mutable std::atomic<std::size_t> mListenerEntries{0};

    static LightMutex sListenersMutex;
    static int sNumActiveNotifications;
};

// Server objects are owned by the tree, so these pointers neither keep an
// object alive nor delete it unless a class overrides the two operations.
inline void intrusive_ptr_add_ref(Object* object)
{
    object->AddObjectReference();
}

inline void intrusive_ptr_release(Object* object)
{
    object->ReleaseObjectReference();
}

} // namespace Quorvane
