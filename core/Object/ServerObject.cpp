#include "Object/ServerObject.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include <boost/thread/locks.hpp>

#include "Object/RegistryDepartures.h"
#include "Object/SubRateTasks.h"
#include "Object/UndoActions.h"
#include "Object/UndoManager.h"
#include "Parameter/ParameterDescriptor.h"
#include "Storage/DefaultsManager.h"
#include "Util/Mutex.h"

namespace Quorvane
{

Mutex ServerObject::sCurrentObjectsMutex;
std::atomic<std::uint64_t> RegistryDepartures::sCount{0};
std::unordered_map<std::int64_t, ServerObject*> ServerObject::sCurrentObjects;
RecursiveMutex ServerObject::sChildListMutex;
const ParameterValue ServerObject::sDummyValue;

namespace
{

using ChildLock = boost::unique_lock<RecursiveMutex>;

bool IsAllDigits(const char* name)
{
    for (const char* p = name; *p != '\0'; ++p)
    {
        if (!std::isdigit(static_cast<unsigned char>(*p)))
            return false;
    }
    return true;
}

// 0 and 1 are the null and broadcast identifiers.
std::atomic<std::int64_t> sNextObjectID{2};
// Room for the objects of a full instrument, so that registering rarely
// rehashes while the registry lock is held.
constexpr std::size_t kRegistryBuckets = 1 << 16;

std::mutex sLiveUseMutex;
std::condition_variable sLiveUseEnded;
// The objects of this thread's live uses.
thread_local const ServerObject* tUses[ServerObject::LiveUse::kMaxUsesPerThread] = {};
} // namespace

ServerObject::ServerObject(const char* name)
    : mName(name == nullptr ? "" : name), mObjectID(sNextObjectID.fetch_add(1, std::memory_order_relaxed))
{
    MutexLock<Mutex> lock(sCurrentObjectsMutex);
    if (sCurrentObjects.bucket_count() < kRegistryBuckets)
        sCurrentObjects.reserve(kRegistryBuckets);
    sCurrentObjects.emplace(mObjectID, this);
}

void ServerObject::WillBeDeleted()
{
    LeaveRegistry();
}

void ServerObject::LeaveRegistry()
{
    // Told before the destructors (WillBeDeleted) and again by the last one.
    if (mLeftRegistry)
        return;
    mLeftRegistry = true;
    {
        MutexLock<Mutex> lock(sCurrentObjectsMutex);
        // Before the entry goes: a reader of the count that sees no change
        // may use what it found as if it had looked it up then.
        RegistryDepartures::sCount.fetch_add(1, std::memory_order_acq_rel);
        sCurrentObjects.erase(mObjectID);
    }
    // No use can begin now; the ones that began end soon. This thread's own
    // uses of it are not waited for: they end without touching it.
    if (mLiveUses.load(std::memory_order_acquire) == 0)
        return;
    int own = 0;
    for (const ServerObject*& used : tUses)
        if (used == this)
        {
            used = nullptr;
            ++own;
        }
    std::unique_lock<std::mutex> lock(sLiveUseMutex);
    sLiveUseEnded.wait(lock, [this, own] { return mLiveUses.load(std::memory_order_acquire) == own; });
}

ServerObject::LiveUse::LiveUse(ObjectID id)
{
    if (id == ObjectID::Null || id == ObjectID::ServerBroadcast)
        return;
    MutexLock<Mutex> lock(sCurrentObjectsMutex);
    auto it = sCurrentObjects.find(id.GetValue());
    if (it == sCurrentObjects.end())
        return;
    mObject = it->second;
    mObject->mLiveUses.fetch_add(1, std::memory_order_acq_rel);
    for (int slot = 0; slot < kMaxUsesPerThread; ++slot)
        if (tUses[slot] == nullptr)
        {
            tUses[slot] = mObject;
            mSlot = slot;
            break;
        }
}

ServerObject::LiveUse::~LiveUse()
{
    if (mObject == nullptr)
        return;
    if (mSlot >= 0)
    {
        // Emptied (and maybe taken again) when this thread deleted the
        // object meanwhile.
        if (tUses[mSlot] != mObject)
            return;
        tUses[mSlot] = nullptr;
    }
    {
        // Under the mutex the waiting deletion checks with: once it sees no
        // use, this one touches the object no more.
        std::lock_guard<std::mutex> lock(sLiveUseMutex);
        mObject->mLiveUses.fetch_sub(1, std::memory_order_acq_rel);
    }
    sLiveUseEnded.notify_all();
}

ServerObject::~ServerObject()
{
    LeaveRegistry();
    int numChildren = 0;
    {
        ChildLock lock(sChildListMutex);
        numChildren = mChildren == nullptr ? 0 : static_cast<int>(mChildren->size());
    }
    RemoveChildObject(0, numChildren, false);
    if (Object* parent = GetParent())
        parent->RemoveChildObject(parent->GetIndexOfChildObject(this), 1, false);
    // Told here, while GetObjectID still answers this object's identifier.
    NotifyObjectDeleted();
    {
        ChildLock lock(sChildListMutex);
        delete mChildren;
        mChildren = nullptr;
        UpdateNumChildren();
    }
}

// --- identity ----------------------------------------------------------------

Object* ServerObject::FindObjectByID(ObjectID id)
{
    return FindServerObjectByID(id);
}

ServerObject* ServerObject::FindServerObjectByID(ObjectID id)
{
    if (id == ObjectID::Null || id == ObjectID::ServerBroadcast)
        return nullptr;
    MutexLock<Mutex> lock(sCurrentObjectsMutex);
    auto it = sCurrentObjects.find(id.GetValue());
    return it == sCurrentObjects.end() ? nullptr : it->second;
}

boost::intrusive_ptr<Object> ServerObject::FindObjectReferenceByID(ObjectID id)
{
    if (id == ObjectID::Null || id == ObjectID::ServerBroadcast)
        return nullptr;
    MutexLock<Mutex> lock(sCurrentObjectsMutex);
    auto it = sCurrentObjects.find(id.GetValue());
    return it == sCurrentObjects.end() ? nullptr : boost::intrusive_ptr<Object>(it->second);
}

std::size_t ServerObject::GetNumLiveObjects()
{
    MutexLock<Mutex> lock(sCurrentObjectsMutex);
    return sCurrentObjects.size();
}

// --- paths -------------------------------------------------------------------

std::string ServerObject::GetFullPath() const
{
    const char* name = GetName();
    if (Object* parent = GetParent())
        return parent->GetFullPath() + "|" + name;
    if (name[0] == '\0')
        return std::string();
    return std::string("|") + name;
}

std::string ServerObject::GetHumanReadableRelativeLocation(const Object* relativeTo) const
{
    const std::string& separator = GetSeparatorForHumanReadableLocation();
    std::string result;
    for (const Object* object = this;
         object != nullptr && object != relativeTo && object->GetParent() != nullptr;
         object = object->GetParent())
    {
        const char* name = object->GetName();
        if (name == nullptr || ShouldIgnoreForHumanReadableLocation(name))
            continue;
        std::string element;
        if (IsAllDigits(name))
        {
            element = std::to_string(std::atoll(name) + 1);
            Object* nameChild = object->GetMutableChildObject("Name");
            Object* typeChild = object->GetMutableChildObject("Type");
            const ParameterValue nameValue = nameChild != nullptr ? nameChild->GetValue() : ParameterValue();
            const std::string nameText = nameValue.GetString();
            if (nameChild != nullptr &&
                (nameValue.GetType() == ParameterValue::TypeShortString ||
                 nameValue.GetType() == ParameterValue::TypeLongString) &&
                !nameText.empty())
            {
                element += separator + nameText;
            }
            else if (typeChild != nullptr)
            {
                const std::string typeText = typeChild->ConvertValueToText(typeChild->GetValue());
                if (!typeText.empty())
                    element += separator + typeText;
            }
        }
        else
        {
            element = name;
        }
        result = element + separator + result;
    }
    if (result.size() >= separator.size())
        result.erase(result.size() - separator.size());
    return result;
}

// --- children ----------------------------------------------------------------

// Readers on every thread take the child-list mutex: a writer may insert
// (reallocating the vector) or rearrange (replacing it) at any time.
int ServerObject::GetNumChildObjects() const
{
    ChildLock lock(sChildListMutex);
    return mChildren == nullptr ? 0 : static_cast<int>(mChildren->size());
}

Object* ServerObject::GetMutableChildObject(int index) const
{
    ChildLock lock(sChildListMutex);
    if (mChildren == nullptr || index < 0 || index >= static_cast<int>(mChildren->size()))
        return nullptr;
    return (*mChildren)[index];
}

Object* ServerObject::GetChildObjectUnchecked(int index) const
{
    ChildLock lock(sChildListMutex);
    if (mChildren == nullptr)
        throw std::out_of_range("no child list");
    return mChildren->at(static_cast<std::size_t>(index));
}

void ServerObject::RemoveFromChildList(int index, int count)
{
    ChildLock lock(sChildListMutex);
    const int n = mChildren == nullptr ? 0 : static_cast<int>(mChildren->size());
    if (count < 1 || index < 0 || index >= n)
        return;
    const int removed = std::min(count, n - index);
    mChildren->erase(mChildren->begin() + index, mChildren->begin() + index + removed);
    UpdateNumChildren();
}

bool ServerObject::CanCreateType(const std::string& typeName) const
{
    const char* childType = GetChildStorageTypeName();
    return typeName == (childType == nullptr ? "" : childType);
}

bool ServerObject::AddChildObjects(Object** children, int count, int index)
{
    std::vector<Object*>* room = nullptr;
    return AddChildObjectsInRoom(children, count, index, room);
}

bool ServerObject::AddChildObjectsInRoom(Object** children, int count, int index, std::vector<Object*>*& room)
{
    if (children == nullptr || count < 1)
        return false;
    for (int i = 0; i < count; ++i)
        children[i]->SetParent(this);
    {
        ChildLock lock(sChildListMutex);
        const std::size_t needed =
            (mChildren == nullptr ? 0 : mChildren->size()) + static_cast<std::size_t>(count);
        if (room != nullptr && room->capacity() >= needed &&
            (mChildren == nullptr || mChildren->capacity() < needed))
        {
            // Readers without the lock are on this thread: the swap is safe.
            if (mChildren != nullptr)
                room->assign(mChildren->begin(), mChildren->end());
            std::swap(mChildren, room);
        }
        if (mChildren == nullptr)
            mChildren = new std::vector<Object*>();
        const int n = static_cast<int>(mChildren->size());
        if (index >= 0 && index < n)
        {
            mChildren->insert(mChildren->begin() + index, children, children + count);
        }
        else
        {
            mChildren->insert(mChildren->end(), children, children + count);
            index = n;
        }
        UpdateNumChildren();
    }
    HandleChildAdded(index, count);
    NotifyChildAdded(index, count);
    return true;
}

int ServerObject::CreateChildObjectsAt(int index, int count, ChangeType changeType)
{
    if (count <= 0)
        return 0;
    const int n = GetNumChildObjects();
    if (index < 0 || index > n)
        index = n;
    if (changeType == ChangeTypeUser)
    {
        UndoManagerBase* manager = GetUndoManager();
        if (manager == nullptr)
            return 0;
        if (manager->Perform(CreateChildCreateAction(index, count), std::string()))
            return GetNumChildObjects() - n;
        return 0;
    }
    return DoCreateChildObjects(index, count);
}

bool ServerObject::DeleteChildObjects(int index, int count, ChangeType changeType)
{
    if (count < 1 || index < 0 || index >= GetNumChildObjects())
        return false;
    if (changeType == ChangeTypeUser)
    {
        UndoManagerBase* manager = GetUndoManager();
        return manager != nullptr && manager->Perform(CreateChildDeleteAction(index, count), std::string());
    }
    return RemoveChildObject(index, count, true);
}

void ServerObject::RearrangeChildObjects(const std::vector<int>& newPositions, ChangeType /*changeType*/)
{
    ChildLock lock(sChildListMutex);
    if (mChildren == nullptr || newPositions.size() != mChildren->size())
        return;
    const std::size_t size = mChildren->size();
    auto* rearranged = new std::vector<Object*>(size, nullptr);
    std::vector<bool> used(size, false);
    for (std::size_t i = 0; i < size; ++i)
    {
        const int p = newPositions[i];
        if (p < 0 || static_cast<std::size_t>(p) >= size || used[p])
        {
            delete rearranged;
            return;
        }
        used[p] = true;
        (*rearranged)[p] = (*mChildren)[i];
    }
    std::vector<Object*>* old = mChildren;
    mChildren = rearranged;
    HandleChildRearranged(newPositions);
    NotifyChildRearranged(newPositions);
    delete old;
}

bool ServerObject::ReplaceChildObject(int index, Object* newChild, bool transferValues)
{
    Object* old = nullptr;
    {
        ChildLock lock(sChildListMutex);
        old = GetMutableChildObject(index);
        if (old == nullptr || newChild == nullptr)
            return false;
        NotifyChildAboutToChange(index, old);
        (*mChildren)[index] = newChild;
        newChild->SetParent(this);
        old->SetParent(nullptr);
    }
    if (transferValues)
    {
        if (auto* serverChild = dynamic_cast<ServerObject*>(newChild))
            serverChild->TransferParameterValuesWithModulations(old);
    }
    NotifyChildChanged(index, old);
    return true;
}

// --- values ------------------------------------------------------------------

const ParameterDescriptor* ServerObject::GetParameterDescriptor() const
{
    return &IntParameterDescriptor::sDummyInstance;
}

bool ServerObject::HasValue() const
{
    return GetParameterDescriptor() != &IntParameterDescriptor::sDummyInstance;
}

void ServerObject::SetValue(const ParameterValue& value, ChangeType changeType, bool wait)
{
    const ParameterDescriptor* descriptor = GetParameterDescriptor();
    ParameterValue copy(value);
    descriptor->ClipValue(copy);
    if (!descriptor->IsValidValue(copy))
        return;
    if (copy == GetValue())
        return;

    if (changeType == ChangeTypeUser)
    {
        if (descriptor->AllowUndo())
        {
            if (!IsValueEditable())
                return;
            if (UndoManagerBase* manager = GetUndoManager())
                manager->Perform(CreateValueChangeAction(copy), std::string());
            return;
        }
        changeType = ChangeTypeInternal;
    }
    else if (changeType != ChangeTypeUndoRedo && changeType != ChangeTypeInternal)
    {
        SetValue(value, ChangeTypeInternal, false);
        return;
    }

    if (descriptor->IsAsynchronous() && IsSounding())
    {
        // By identifier: the object may die while the task waits, and a new
        // one may then sit at its address.
        auto task = [id = GetObjectID(), copy, changeType]() mutable
        {
            if (ServerObject* object = FindServerObjectByID(id))
                object->SetValueInternal(copy, changeType);
        };
        if (wait)
            SubRateTasks::PushTaskAndWait(task);
        else
            SubRateTasks::PushTask(task, true);
        return;
    }
    SetValueInternal(copy, changeType);
}

void ServerObject::SetValueByRelativeSteps(int steps, bool coarse, ChangeType changeType, bool wait)
{
    SetValue(GetParameterDescriptor()->GetValueWithRelativeSteps(GetValue(), steps, coarse), changeType,
             wait);
}

void ServerObject::SuggestValue(const ParameterValue& value)
{
    const ParameterDescriptor* descriptor = GetParameterDescriptor();
    ParameterValue copy(value);
    descriptor->ClipValue(copy);
    if (!descriptor->IsValidValue(copy) || copy == GetValue())
        return;
    DoSuggestValue(copy);
    if (auto* parent = dynamic_cast<ServerObject*>(GetParent()))
        parent->HandleChildValueSuggested(this, copy);
}

std::string ServerObject::ConvertValueToText(const ParameterValue& value) const
{
    return GetParameterDescriptor()->ConvertValueToText(value);
}

bool ServerObject::UndoableReadFromBuffer(const std::string& buffer)
{
    if (!IsStorable())
        return false;
    UndoManagerBase* manager = GetUndoManager();
    return manager != nullptr && manager->Perform(CreateReadFromBufferAction(buffer), std::string());
}

bool ServerObject::HasDefaultSettings() const
{
    DefaultsManager* defaults = DefaultsManager::GetInstance();
    return defaults != nullptr && defaults->HasDefaultSettings(*this);
}

bool ServerObject::WriteAsDefaults() const
{
    DefaultsManager* defaults = DefaultsManager::GetInstance();
    return defaults != nullptr && defaults->WriteAsDefaults(*this);
}

bool ServerObject::RecallDefaultSettings()
{
    DefaultsManager* defaults = DefaultsManager::GetInstance();
    return defaults != nullptr && defaults->RecallDefaultSettings(*this);
}

bool ServerObject::UndoableRecallDefaultSettings()
{
    // "Unknown" may have an entry; a non-storable object still cannot recall it.
    if (!IsStorable() || !HasDefaultSettings())
        return false;
    UndoManagerBase* manager = GetUndoManager();
    return manager != nullptr && manager->Perform(CreateRecallDefaultSettingsAction(), std::string());
}

void ServerObject::CollectModulationTargets(std::vector<boost::intrusive_ptr<Object>>& targets) const
{
    CollectModulationTargetsInternal(targets);
}

void ServerObject::CollectModulationTargetsInternal(std::vector<boost::intrusive_ptr<Object>>& targets) const
{
    const int n = GetNumChildObjects();
    for (int i = 0; i < n; ++i)
    {
        Object* child = GetMutableChildObject(i);
        if (child != nullptr && child->GetParameterDescriptor()->CanModulate())
            targets.emplace_back(child);
    }
    ModulationContext* context = GetModulationContext();
    for (int i = 0; i < n; ++i)
    {
        auto* child = dynamic_cast<ServerObject*>(GetMutableChildObject(i));
        if (child != nullptr && !child->HasValue() && child->GetModulationContext() == context)
            child->CollectModulationTargetsInternal(targets);
    }
}

UndoManagerBase* ServerObject::GetUndoManager() const
{
    if (Object* parent = GetParent())
        return parent->GetUndoManager();
    return &UndoManager::defaultInstance;
}

void ServerObject::TransferParameterValuesWithModulations(const Object* source)
{
    if (source == nullptr)
        return;
    const int n = source->GetNumChildObjects();
    for (int i = 0; i < n; ++i)
    {
        Object* sourceChild = source->GetMutableChildObject(i);
        if (sourceChild == nullptr || sourceChild->GetName() == nullptr)
            continue;
        if (auto* own = dynamic_cast<ServerObject*>(GetMutableChildObject(sourceChild->GetName())))
            own->TransferParameterValuesWithModulations(sourceChild);
    }
}

ProgramPatchBase* ServerObject::FindParentPatch() const
{
    auto* parent = dynamic_cast<ServerObject*>(GetParent());
    return parent == nullptr ? nullptr : parent->FindParentPatch();
}

ModulationContext* ServerObject::GetModulationContext() const
{
    auto* parent = dynamic_cast<ServerObject*>(GetParent());
    return parent == nullptr ? nullptr : parent->GetModulationContext();
}

bool ServerObject::IsSounding() const
{
    auto* parent = dynamic_cast<ServerObject*>(GetParent());
    return parent != nullptr && parent->IsSounding();
}

UndoableAction* ServerObject::CreateValueChangeAction(const ParameterValue& value)
{
    return new ValueChangeAction(this, value);
}

UndoableAction* ServerObject::CreateChildCreateAction(int index, int count)
{
    return new ChildCreateAction(this, index, count);
}

UndoableAction* ServerObject::CreateChildDeleteAction(int index, int count)
{
    return new ChildDeleteAction(this, index, count);
}

UndoableAction* ServerObject::CreateReadFromBufferAction(const std::string& buffer)
{
    return new ReadFromBufferAction(this, buffer);
}

UndoableAction* ServerObject::CreateRecallDefaultSettingsAction()
{
    return new RecallDefaultSettingsAction(this);
}

} // namespace Quorvane
