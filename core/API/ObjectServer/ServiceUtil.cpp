#include "API/ObjectServer/ServiceUtil.h"

#include "API/Message/ObjectPath.pb.h"
#include "Object/ObjectAlias.h"

#include <pthread.h>

#include <algorithm>

namespace Quorvane
{
namespace
{
pthread_rwlock_t& ChangeRequestLock()
{
    // Never destroyed: workers may take it at exit. Writers go first, so a
    // type change is not starved by a stream of requests done in the slice.
    static pthread_rwlock_t* lock = []
    {
        auto* made = new pthread_rwlock_t;
        pthread_rwlockattr_t attributes;
        pthread_rwlockattr_init(&attributes);
        pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
        pthread_rwlock_init(made, &attributes);
        pthread_rwlockattr_destroy(&attributes);
        return made;
    }();
    return *lock;
}

// How many gates this thread holds: with a writer waiting, taking the lock
// again for reading would deadlock.
thread_local int tChangeRequestGates = 0;
} // namespace

ServiceUtil::ChangeRequestGate::ChangeRequestGate(Mode mode)
{
    if (tChangeRequestGates++ > 0)
        return;
    if (mode == Mode::Alone)
        pthread_rwlock_wrlock(&ChangeRequestLock());
    else
        pthread_rwlock_rdlock(&ChangeRequestLock());
    mLocked = true;
}

ServiceUtil::ChangeRequestGate::~ChangeRequestGate()
{
    if (mLocked)
        pthread_rwlock_unlock(&ChangeRequestLock());
    --tChangeRequestGates;
}

boost::intrusive_ptr<Object> ServiceUtil::FindLiveObject(int64_t id)
{
    boost::intrusive_ptr<Object> object = ServerObject::FindObjectReferenceByID(ObjectID(id));
    if (object)
        object->EnablePublishingForObject();
    return object;
}

boost::intrusive_ptr<Object> ServiceUtil::ResolveObjectPath(Server& server,
                                                            const TavuProtocolMessage::ObjectPath& path)
{
    switch (path.object_path_type_case())
    {
    case TavuProtocolMessage::ObjectPath::kId:
        return FindLiveObject(path.id());
    case TavuProtocolMessage::ObjectPath::kPath:
        return boost::intrusive_ptr<Object>(server.GetMutableObject(path.path()));
    case TavuProtocolMessage::ObjectPath::OBJECT_PATH_TYPE_NOT_SET:
        break;
    }
    return nullptr;
}

namespace
{
// Aliases of aliases are followed this far; a longer chain, or a ring,
// stands for nothing.
constexpr int kMaxAliasHops = 8;
// Tries to take the registry beside the child lists without making a
// thread that waits for the child lists wait behind the registry's holder.
constexpr int kRegistryTries = 64;

// Under the registry: the live object of an identifier, or null.
Object* Registered(std::int64_t id)
{
    if (id == ObjectID::Null || id == ObjectID::ServerBroadcast)
        return nullptr;
    const auto entry = ServerObject::sCurrentObjects.find(id);
    return entry == ServerObject::sCurrentObjects.end() ? nullptr : entry->second;
}

// Under the registry: what an object stands for, itself unless it is an
// alias; null for an alias whose target is gone.
const Object* StandInFor(const Object* object)
{
    for (int hop = 0; hop <= kMaxAliasHops; ++hop)
    {
        const auto* alias = dynamic_cast<const ObjectAlias*>(object);
        if (alias == nullptr)
            return object;
        object = Registered(alias->GetTargetID().GetValue());
        if (object == alias)
            return nullptr;
    }
    return nullptr;
}
} // namespace

ServiceUtil::DescribedObject::DescribedObject(Server& server, const TavuProtocolMessage::ObjectPath& path)
{
    std::int64_t id = 0;
    const Object* found = nullptr;
    switch (path.object_path_type_case())
    {
    case TavuProtocolMessage::ObjectPath::kId:
        id = path.id();
        break;
    case TavuProtocolMessage::ObjectPath::kPath:
        // Resolved before any lock: a path through an alias looks its target up.
        found = server.GetMutableObject(path.path());
        if (found != nullptr)
            id = found->GetObjectID().GetValue();
        break;
    case TavuProtocolMessage::ObjectPath::OBJECT_PATH_TYPE_NOT_SET:
        break;
    }
    if (id == ObjectID::Null || id == ObjectID::ServerBroadcast)
        return;

    RecursiveMutex& childLists = ServerObject::sChildListMutex;
    Mutex& registry = ServerObject::sCurrentObjectsMutex;
    for (int attempt = 0;; ++attempt)
    {
        childLists.lock();
        if (attempt == kRegistryTries)
        {
            registry.lock();
            break;
        }
        if (registry.try_lock())
            break;
        childLists.unlock();
        MutexLock<Mutex> waitForRegistry(registry);
    }
    mHoldsRegistry = true;
    Object* object = Registered(id);
    if (object != nullptr && (found == nullptr || object == found))
    {
        mObject = object;
        mStandIn = StandInFor(object);
        if (mStandIn != nullptr)
        {
            const int children = mStandIn->GetNumChildObjects();
            mChildIds.reserve(static_cast<std::size_t>(std::max(0, children)));
            for (int i = 0; i < children; ++i)
                if (const Object* child = mStandIn->GetMutableChildObject(i))
                    mChildIds.push_back(child->GetObjectID().GetValue());
        }
        mCanCreateChild = mObject->CanCreateChild();
    }
    childLists.unlock();
    if (mObject != nullptr)
        mObject->EnablePublishingForObject();
}

ServiceUtil::DescribedObject::~DescribedObject()
{
    if (mHoldsRegistry)
        ServerObject::sCurrentObjectsMutex.unlock();
}
} // namespace Quorvane
