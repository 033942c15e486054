/*
 * Implements the tree node that other objects build on: listener lists, named children, paths and
 * value changes. NotifyWith walks the object's own listeners and then the global one, giving up
 * the shared lock around each call; while a notification runs anywhere, removed entries are nulled
 * instead of erased so that indices hold. A value change passes the parent, the listeners, the
 * store, the parent again and the listeners again, and on the sub-rate thread that last step may
 * be queued in DeferredValueChanges, whose Deliver comes back through NotifyObjectValueChangedTo.
 */
#include "Object/Object.h"

#include "Object/DeferredValueChanges.h"
#include "Object/RetirableObject.h"
#include "Util/UniqueLockIfNotSubrate.h"

#include <algorithm>
#include <cstring>

#include <boost/function.hpp>
#include <boost/system/error_code.hpp>
#include <boost/thread/exceptions.hpp>
#include <boost/thread/locks.hpp>

#include "Parameter/ParameterDescriptor.h"
#include "Util/ListenerCallsInFlight.h"
#include "Util/Mutex.h"

namespace Quorvane
{

// One lock for the listener lists of all objects. It also guards the notification count below,
// while the global listener is atomic because the shortcuts read it without the lock.
LightMutex Object::sListenersMutex;
int Object::sNumActiveNotifications = 0;
std::atomic<Object::Listener*> Object::sGlobalListener{nullptr};

namespace
{

// The listener calls running with the listeners' lock released; guarded by it.
ListenerCallsInFlight gListenerCallsInFlight;
using ListenerCall = ListenerCallsInFlight::Call<LightMutex>;

// A listener's own bracket around one call. The sub-rate thread never
// enters one: it must not wait on a listener's lock. A listener that its
// call destroyed is not left.
class NotificationBracket
{
  public:
    // A null mListener makes both ends do nothing, so enter and leave pair up unless the listener
    // dies in between.
    NotificationBracket(Object::Listener* listener, const ListenerCall& call)
        : mListener(UniqueLockIfNotSubrateSupport::IsSubrateThread() ? nullptr : listener), mCall(call)
    {
        if (mListener != nullptr)
            mListener->EnterNotification();
    }
    ~NotificationBracket()
    {
        if (mListener != nullptr && !mCall.IsListenerGone())
            mListener->LeaveNotification();
    }
    NotificationBracket(const NotificationBracket&) = delete;
    NotificationBracket& operator=(const NotificationBracket&) = delete;

  private:
    Object::Listener* mListener;
    const ListenerCall& mCall;
};

using ChildLock = boost::unique_lock<RecursiveMutex>;

// Throws boost::lock_error when the object has no child list mutex, instead of dereferencing null.
// The lock moves out to the caller, which holds it until its own scope ends.
ChildLock LockChildList(const Object& object)
{
    RecursiveMutex* mutex = object.GetChildListMutex();
    if (mutex == nullptr)
        boost::throw_exception(
            boost::lock_error(static_cast<int>(boost::system::errc::operation_not_permitted),
                              "boost unique_lock has no mutex"));
    return ChildLock(*mutex);
}

} // namespace

Object::Listener::~Listener()
{
    // Lets a notification in flight learn from IsListenerGone that the listener is dead, so that
    // it neither leaves its bracket nor calls it again.
    MutexLock<LightMutex> lock(sListenersMutex);
    gListenerCallsInFlight.MarkGone(this);
}

Object::Object() = default;

Object::~Object()
{
    // Derived parts are already destroyed here, so a listener told this late can use the object
    // only as a plain Object. NotifyObjectDeleted sets the flag, which keeps an earlier
    // notification from being repeated.
    if (!mDeletionNotified)
        NotifyObjectDeleted();
    MutexLock<LightMutex> lock(sListenersMutex);
    delete mListeners;
    mListeners = nullptr;
    CountListenerEntries();
}

ObjectID Object::GetObjectID() const
{
    // The full address: a cut to 32 bits lets two live objects share an
    // identifier on a 64-bit host.
    return ObjectID(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(this)));
}

boost::intrusive_ptr<Object> Object::ResolveAlias()
{
    return boost::intrusive_ptr<Object>(this);
}

// --- listeners ---------------------------------------------------------------

void Object::AddListener(Listener* listener) const
{
    MutexLock<LightMutex> lock(sListenersMutex);
    if (mListeners == nullptr)
        mListeners = new std::vector<Listener*>();
    if (std::find(mListeners->begin(), mListeners->end(), listener) != mListeners->end())
        return;
    // Compacting first lets nulled slots be reused before the vector has to grow. During a
    // notification it would shift entries under a walk's index, so it waits.
    if (sNumActiveNotifications < 1)
        CompactListeners();
    mListeners->push_back(listener);
    CountListenerEntries();
    // RemoveListener reads the same flag to take the entry off the count, so the flag must not
    // change while the listener is registered.
    if (!listener->mPassesOverValueAboutToChange)
        mValueAboutToChangeHearers.fetch_add(1, std::memory_order_release);
}

void Object::ReserveListenerRoom(std::size_t count) const
{
    MutexLock<LightMutex> lock(sListenersMutex);
    if (mListeners == nullptr)
        mListeners = new std::vector<Listener*>();
    // The size includes nulled entries, and room is counted from it: 3 entries and a count of 5
    // give a capacity of at least 8.
    mListeners->reserve(mListeners->size() + count);
}

// Stops later calls but does not wait for one already running, since listeners are called with the
// lock released.
void Object::RemoveListener(Listener* listener) const
{
    MutexLock<LightMutex> lock(sListenersMutex);
    if (mListeners == nullptr || listener == nullptr)
        return;
    // While a notification runs anywhere the entry is only nulled (a walk
    // may be on this vector); no heap either way, for the sub-rate thread.
    auto it = std::find(mListeners->begin(), mListeners->end(), listener);
    if (it != mListeners->end())
    {
        *it = nullptr;
        mHasNulledListeners = true;
        // The flag is read from the listener itself, so it must still be alive when it is removed.
        if (!listener->mPassesOverValueAboutToChange && mValueAboutToChangeHearers.load() > 0)
            mValueAboutToChangeHearers.fetch_sub(1, std::memory_order_release);
    }
    // Compacted even when the listener had gone already: its entry may be
    // one nulled while another object's notification ran.
    if (sNumActiveNotifications < 1)
        CompactListeners();
}

void Object::RemoveAllListeners() const
{
    MutexLock<LightMutex> lock(sListenersMutex);
    if (mListeners == nullptr)
        return;
    mValueAboutToChangeHearers.store(0, std::memory_order_release);
    if (sNumActiveNotifications < 1)
    {
        mListeners->clear();
        mHasNulledListeners = false;
    }
    else
    {
        std::fill(mListeners->begin(), mListeners->end(), nullptr);
        mHasNulledListeners = !mListeners->empty();
    }
    CountListenerEntries();
}

bool Object::HasListener(Listener* listener) const
{
    MutexLock<LightMutex> lock(sListenersMutex);
    // Null is refused first, since it would match a nulled entry.
    return listener != nullptr && mListeners != nullptr &&
           std::find(mListeners->begin(), mListeners->end(), listener) != mListeners->end();
}

std::size_t Object::GetNumListenerEntries() const
{
    MutexLock<LightMutex> lock(sListenersMutex);
    return mListeners == nullptr ? 0 : mListeners->size();
}

int Object::GetNumActiveNotifications()
{
    MutexLock<LightMutex> lock(sListenersMutex);
    return sNumActiveNotifications;
}

// An object whose entries were nulled during a notification elsewhere keeps
// them until it is next touched with none running; they are skipped meanwhile.
void Object::DropNulledListeners() const
{
    // Erasing keeps the vector's capacity, so room made by ReserveListenerRoom is not lost.
    mHasNulledListeners = false;
    if (mListeners != nullptr)
        mListeners->erase(std::remove(mListeners->begin(), mListeners->end(), nullptr), mListeners->end());
    CountListenerEntries();
}

// The live vector is walked by index and read again after every call, since a
// listener may add listeners (and so reallocate it) while the lock is free.
template <typename F> void Object::NotifyWith(F&& function) const
{
    Listener* global = sGlobalListener.load(std::memory_order_acquire);
    // An object nobody listens to but a global listener that carries the
    // sub-rate thread's changes off itself: that one alone, as below, with
    // no lock to take for a list that is empty.
    if (mListenerEntries.load(std::memory_order_acquire) == 0 && global != nullptr && IsPublishingEnabled() &&
        global->DefersSubRateNotificationsItself() && UniqueLockIfNotSubrateSupport::IsSubrateThread())
    {
        function(global);
        return;
    }
    MutexLock<LightMutex> lock(sListenersMutex);
    // Counted over all objects: a notification on one object also keeps the others from compacting
    // their lists.
    ++sNumActiveNotifications;
    if (mListeners != nullptr)
    {
        // Taken once: with 3 entries at the start, a listener added by one of the calls lands at
        // index 3 and is not called in this round.
        const std::size_t n = mListeners->size();
        for (std::size_t i = 0; i < n; ++i)
        {
            if (mListeners == nullptr || i >= mListeners->size())
                break;
            Listener* listener = (*mListeners)[i];
            if (listener == nullptr)
                continue;
            bool gone = false;
            {
                // The bracket is declared after the call and so destroyed first: LeaveNotification
                // runs before the call ends. The outcome is copied to gone because both end with
                // this block.
                ListenerCall call(gListenerCallsInFlight, listener, lock);
                NotificationBracket bracket(listener, call);
                function(listener);
                gone = call.IsListenerGone();
            }
            // One that forgot to leave the list is not called again.
            if (gone && mListeners != nullptr)
            {
                std::replace(mListeners->begin(), mListeners->end(), listener,
                             static_cast<Listener*>(nullptr));
                mHasNulledListeners = true;
            }
        }
    }
    // Read again, since the global listener may have been replaced while the lock was free.
    global = sGlobalListener.load(std::memory_order_acquire);
    if (global != nullptr && IsPublishingEnabled())
    {
        // On the sub-rate thread such a listener only queues the change and
        // touches no list: it is called once the lock is given up, with no
        // record of the call, as it lives as long as the process.
        if (global->DefersSubRateNotificationsItself() && UniqueLockIfNotSubrateSupport::IsSubrateThread())
        {
            // Lowered before the unlock because the lock guards the count; the return then skips
            // the second decrement below.
            if (--sNumActiveNotifications == 0)
                CompactListeners();
            lock.unlock();
            function(global);
            return;
        }
        ListenerCall call(gListenerCallsInFlight, global, lock);
        NotificationBracket bracket(global, call);
        function(global);
    }
    // A nested notification leaves the count above zero, so the last one to finish compacts, and
    // only its own object's list.
    if (--sNumActiveNotifications == 0)
        CompactListeners();
}

// Deliver arrives here with a listener taken from the queue. It is compared by address before
// anything is called on it, as it may have been removed or destroyed since the push; false means
// that it is neither the global listener nor in the list.
bool Object::NotifyObjectValueChangedTo(Listener* listener)
{
    MutexLock<LightMutex> lock(sListenersMutex);
    const bool listening =
        listener != nullptr && (listener == sGlobalListener.load(std::memory_order_acquire) ||
                                (mListeners != nullptr && std::find(mListeners->begin(), mListeners->end(),
                                                                    listener) != mListeners->end()));
    if (!listening)
        return false;
    ++sNumActiveNotifications;
    {
        ListenerCall call(gListenerCallsInFlight, listener, lock);
        NotificationBracket bracket(listener, call);
        listener->ObjectValueChanged(this);
    }
    if (--sNumActiveNotifications == 0)
        CompactListeners();
    return true;
}

void Object::WaitForNotificationsTo(const Listener* listener)
{
    gListenerCallsInFlight.WaitForCallsElsewhere(listener, sListenersMutex);
}

void Object::Notify(const NotificationFunction& function) const
{
    NotifyWith([&function](Listener* listener) { function(listener); });
}

void Object::NotifyObjectDeleted()
{
    // Set before the calls, so the destructor does not send ObjectDeleted a second time. The list
    // is emptied afterwards, so these listeners hear nothing more from the object.
    mDeletionNotified = true;
    NotifyWith([this](Listener* l) { l->ObjectDeleted(this); });
    RemoveAllListeners();
}

void Object::NotifyObjectEnablementChanged()
{
    NotifyWith([this](Listener* l) { l->ObjectEnablementChanged(this); });
}

void Object::NotifyObjectRenamed()
{
    NotifyWith([this](Listener* l) { l->ObjectRenamed(this); });
}

void Object::NotifyValueAboutToChangeToHearers()
{
    NotifyWith([this](Listener* l) { l->ObjectValueAboutToChange(this); });
}

void Object::NotifyObjectValueChanged()
{
    if (!UniqueLockIfNotSubrateSupport::IsSubrateThread())
    {
        NotifyWith([this](Listener* l) { l->ObjectValueChanged(this); });
        return;
    }
    // The slice's most frequent case, NotifyWith's own shortcut with the
    // choice below made once: only a global listener that carries the
    // change off the slice itself hears it.
    Listener* global = sGlobalListener.load(std::memory_order_acquire);
    if (mListenerEntries.load(std::memory_order_acquire) == 0 && global != nullptr && IsPublishingEnabled() &&
        global->DefersSubRateNotificationsItself())
    {
        if (global->IsNotifiedOffTheSubRateThread() && DeferredValueChanges::IsServed())
            DeferredValueChanges::Push(GetObjectID(), global);
        else
            global->ObjectValueChanged(this);
        return;
    }
    if (DeferredValueChanges::IsServed())
    {
        const ObjectID id = GetObjectID();
        NotifyWith(
            [this, id](Listener* l)
            {
                // Decided per listener: one that asks for it is queued, and so is a global
                // listener that does not defer changes itself; the others run in the slice. One
                // change can thus take up several ring slots.
                if (l->IsNotifiedOffTheSubRateThread() ||
                    (l == sGlobalListener.load(std::memory_order_acquire) &&
                     !l->DefersSubRateNotificationsItself()))
                    DeferredValueChanges::Push(id, l);
                else
                    l->ObjectValueChanged(this);
            });
        return;
    }
    NotifyWith([this](Listener* l) { l->ObjectValueChanged(this); });
}

void Object::NotifyObjectValueDescriptorReassigned()
{
    NotifyWith([this](Listener* l) { l->ObjectValueDescriptorReassigned(this); });
}

void Object::NotifyObjectInfoChanged()
{
    NotifyWith([this](Listener* l) { l->ObjectInfoChanged(this); });
}

void Object::NotifyObjectDatabaseIdChanged()
{
    NotifyWith([this](Listener* l) { l->ObjectDatabaseIdChanged(this); });
}

void Object::NotifyChildAboutToChange(int index, Object* oldChild)
{
    NotifyWith([this, index, oldChild](Listener* l) { l->ChildAboutToChange(this, index, oldChild); });
}

void Object::NotifyChildChanged(int index, Object* oldChild)
{
    NotifyWith([this, index, oldChild](Listener* l) { l->ChildChanged(this, index, oldChild); });
}

void Object::NotifyChildAdded(int index, int count)
{
    NotifyWith([this, index, count](Listener* l) { l->ChildAdded(this, index, count); });
}

void Object::NotifyChildRemoved(int index, int count)
{
    NotifyWith([this, index, count](Listener* l) { l->ChildRemoved(this, index, count); });
}

void Object::NotifyChildRearranged(const std::vector<int>& newPositions)
{
    NotifyWith([this, &newPositions](Listener* l) { l->ChildRearranged(this, newPositions); });
}

// --- names and flags ---------------------------------------------------------

void Object::SetName(const char* name)
{
    const char* current = GetName();
    if (name == nullptr)
        name = "";
    if (current != nullptr && std::strcmp(current, name) == 0)
        return;
    SetNameInternal(name);
    NotifyObjectRenamed();
}

bool Object::IsValidName(const char* name) const
{
    // The bar separates elements in GetMutableChildObjectByPath, so a name holding one could not
    // be found by path. The empty name passes.
    return name != nullptr && std::strpbrk(name, "|\n") == nullptr;
}

void Object::SetEnabled(bool enabled)
{
    if (mEnabled.load(std::memory_order_acquire) == enabled)
        return;
    mEnabled.store(enabled, std::memory_order_release);
    HandleEnablementChanged();
    NotifyObjectEnablementChanged();
}

void Object::EnablePublishingForObject()
{
    if (mPublish.load(std::memory_order_acquire))
        return;
    // Marks the object and its ancestors but no siblings: for A|B|C, a call on C marks C, B and A.
    // An object already marked returns above without a look at its ancestors.
    for (Object* object = this; object != nullptr; object = object->GetParent())
        object->mPublish.store(true, std::memory_order_release);
}

// --- children ----------------------------------------------------------------

int Object::GetIndexOfChildObject(const char* name) const
{
    // The first match wins among equal names. The lock ends with the call, so the index holds only
    // until the list next changes.
    ChildLock lock = LockChildList(*this);
    if (name == nullptr)
        return -1;
    const int n = GetNumChildObjects();
    for (int i = 0; i < n; ++i)
    {
        Object* child = GetMutableChildObject(i);
        if (child != nullptr && child->GetName() != nullptr && std::strcmp(child->GetName(), name) == 0)
            return i;
    }
    return -1;
}

// A null child finds the first empty slot, or -1 when there is none.
int Object::GetIndexOfChildObject(const Object* child) const
{
    ChildLock lock = LockChildList(*this);
    const int n = GetNumChildObjects();
    for (int i = 0; i < n; ++i)
    {
        if (GetMutableChildObject(i) == child)
            return i;
    }
    return -1;
}

Object* Object::GetMutableChildObject(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    return FindChildNamed(std::string_view(name));
}

Object* Object::FindChildNamed(std::string_view name) const
{
    ChildLock lock = LockChildList(*this);
    const int n = GetNumChildObjects();
    for (int i = 0; i < n; ++i)
    {
        Object* child = GetMutableChildObject(i);
        if (child != nullptr && child->GetName() != nullptr && name == child->GetName())
            return child;
    }
    return nullptr;
}

Object* Object::FindChildObject(int searchKey) const
{
    ChildLock lock = LockChildList(*this);
    const int n = GetNumChildObjects();
    for (int i = 0; i < n; ++i)
    {
        Object* child = GetMutableChildObject(i);
        if (child != nullptr && child->GetSearchKey() == searchKey)
            return child;
    }
    return nullptr;
}

// Follows one element at a time, locking each child list only during its lookup. A null or empty
// path gives the object itself, and empty elements are skipped: "A||..|B" goes to child A, back to
// its parent and on to B there. A missing element, or ".." where there is no parent, ends in null.
Object* Object::GetMutableChildObjectByPath(const char* path) const
{
    Object* current = const_cast<Object*>(this);
    if (path == nullptr)
        return current;
    const char* p = path;
    while (*p != '\0' && current != nullptr)
    {
        const char* end = std::strchr(p, '|');
        const std::size_t length = end == nullptr ? std::strlen(p) : static_cast<std::size_t>(end - p);
        if (length > 0)
        {
            // Compared in place: the sub-rate thread resolves paths too.
            const std::string_view element(p, length);
            if (element == "..")
                current = current->GetParent();
            else
                current = current->FindChildNamed(element);
        }
        if (end == nullptr)
            break;
        p = end + 1;
    }
    return current;
}

Object* Object::CreateChildObjectAt(int index, ChangeType changeType)
{
    const int n = GetNumChildObjects();
    // Positions out of range append: with 3 children, index 7 or -1 becomes 3.
    if (index < 0 || index > n)
        index = n;
    if (CreateChildObjectsAt(index, 1, changeType) == 1)
        return GetMutableChildObject(index);
    return nullptr;
}

Object* Object::CreateChildObject(ChangeType changeType)
{
    return CreateChildObjectAt(GetNumChildObjects(), changeType);
}

bool Object::RemoveChildObject(int index, int count, bool deleteChildren)
{
    if (count < 1 || index < 0 || index >= GetNumChildObjects())
        return false;
    // Told the requested count, not the clamped one: with 5 children, index 3 and count 4 it hears
    // 4, while 2 are removed.
    HandleChildAboutToBeRemoved(index, count);
    std::vector<Object*> doomed;
    int removed = 0;
    {
        ChildLock lock = LockChildList(*this);
        // Measured again under the lock, as the handler may have changed the list.
        removed = std::min(GetNumChildObjects() - index, count);
        if (removed < 1)
            return false;
        for (int slot = index; slot < index + removed; ++slot)
        {
            Object* child = GetChildObjectUnchecked(slot);
            if (child == nullptr)
                continue;
            // Children whose deletion was not asked for are left to the caller, with no parent.
            child->SetParent(nullptr);
            if (deleteChildren)
                doomed.push_back(child);
        }
        RemoveFromChildList(index, removed);
    }
    // Deleted after the lock is released, so this call holds no child list while destructors run.
    // The removal handler and the listeners come later still, and must not use the old children
    // when deletion was asked for.
    for (Object* child : doomed)
    {
        child->WillBeDeleted();
        if (auto* retirable = dynamic_cast<RetirableObject*>(child))
            RetirableObject::Delete(retirable);
        else
            delete child;
    }
    HandleChildRemoved(index, removed);
    NotifyChildRemoved(index, removed);
    return true;
}

bool Object::RemoveChildObject(const char* name, bool deleteChild)
{
    // An unknown name gives -1, which the other overload refuses.
    return RemoveChildObject(GetIndexOfChildObject(name), 1, deleteChild);
}

Object* Object::FindStorableAncestor()
{
    for (Object* object = this; object != nullptr; object = object->GetParent())
    {
        if (object->IsStorable())
            return object;
    }
    return nullptr;
}

// --- values ------------------------------------------------------------------

void Object::SetValueInternal(ParameterValue& value, ChangeType changeType)
{
    // The parent goes first and gets the value by reference, so it can adjust what is stored; the
    // caller's variable changes with it. After the store the parent again comes before the
    // listeners, which then see the tree as it left it, for example with a typed holder's new
    // object in place. The value is not checked against the descriptor here.
    Object* parent = GetParent();
    if (parent != nullptr)
        parent->HandleChildValueAboutToChange(this, value);
    NotifyObjectValueAboutToChange();
    SetParameterValueInternal(value);
    if (parent != nullptr)
        parent->HandleChildValueChanged(this, changeType);
    NotifyObjectValueChanged();
}

void Object::SetValueFromStorage(const ParameterValue& stored, bool wait)
{
    SetValue(GetParameterDescriptor()->ConvertValueFromStorage(stored), ChangeTypeInternal, wait);
}

ParameterValue Object::GetValueForStorage() const
{
    return GetParameterDescriptor()->ConvertValueToStorage(GetValue());
}

std::string Object::ValueToString(bool withUnit) const
{
    return withUnit ? ConvertValueToTextWithUnit(GetValue()) : ConvertValueToText(GetValue());
}

std::string Object::ConvertValueToTextWithUnit(const ParameterValue& value) const
{
    std::string text = ConvertValueToText(value);
    const std::string unit = GetParameterDescriptor()->GetUnitText();
    if (unit.empty())
        return text;
    // Gives "50%" but "440 Hz"; without a unit the bare text has already been returned.
    if (unit == "%")
        return text + unit;
    return text + " " + unit;
}

bool Object::HasValidDatabaseUuid() const
{
    return GetDatabaseUuid() != Poco::UUID::null();
}

std::int64_t Object::GetAssociatedDatabaseRowId() const
{
    const std::int64_t rowId = GetDatabaseRowId();
    // Zero counts as no row: own 0 and copied-from 12 give 12, own 5 and copied-from 12 give 5.
    return rowId != 0 ? rowId : GetCopiedFromDatabaseRowId();
}

bool Object::ShouldIgnoreForHumanReadableLocation(const char* name)
{
    // Matches whole names, case included. "Object" is the name a typed holder gives the object it
    // holds.
    return name != nullptr && (std::strcmp(name, "Object") == 0 || std::strcmp(name, "Filter Matrix") == 0);
}

const std::string& Object::GetSeparatorForHumanReadableLocation()
{
    static const std::string separator(": ");
    return separator;
}

} // namespace Quorvane
