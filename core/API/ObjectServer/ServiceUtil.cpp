#include "API/ObjectServer/ServiceUtil.h"

#include "API/Message/ObjectPath.pb.h"

namespace Quorvane
{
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

ServiceUtil::DescribedObject::DescribedObject(Server& server, const TavuProtocolMessage::ObjectPath& path)
    : mChildLists(ServerObject::sChildListMutex)
{
    int64_t id = 0;
    const Object* found = nullptr;
    switch (path.object_path_type_case())
    {
    case TavuProtocolMessage::ObjectPath::kId:
        id = path.id();
        break;
    case TavuProtocolMessage::ObjectPath::kPath:
        // Resolved before the registry is taken: an alias looks its target up.
        found = server.GetMutableObject(path.path());
        if (found != nullptr)
            id = found->GetObjectID().GetValue();
        break;
    case TavuProtocolMessage::ObjectPath::OBJECT_PATH_TYPE_NOT_SET:
        break;
    }
    mRegistry.emplace(ServerObject::sCurrentObjectsMutex);
    if (id == ObjectID::Null || id == ObjectID::ServerBroadcast)
        return;
    const auto entry = ServerObject::sCurrentObjects.find(id);
    if (entry == ServerObject::sCurrentObjects.end() || (found != nullptr && entry->second != found))
        return;
    mObject = entry->second;
    mObject->EnablePublishingForObject();
}
} // namespace Quorvane
