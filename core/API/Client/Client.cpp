#include "API/Client/Client.h"

#include "API/Application.h"
#include "API/Client/ParameterDescriptorRemapping.h"
#include "API/Client/RemoteEventManager.h"
#include "API/Client/RemoteFileSystem.h"
#include "API/Client/RemoteObject.h"
#include "API/Client/RemoteParameterDescriptor.h"
#include "API/Client/RemotePerformanceMixerFeedback.h"
#include "API/Client/RemoteSoundLibrary.h"
#include "API/Message/ClientMessages.pb.h"
#include "API/Message/ClientMessages.rpcz.h"
#include "API/Message/EventMessages.rpcz.h"
#include "API/Message/FileSystemMessages.pb.h"
#include "API/Message/FileSystemMessages.rpcz.h"
#include "API/Message/ObjectMessages.pb.h"
#include "API/Message/ObjectMessages.rpcz.h"
#include "API/Message/PanelMessages.rpcz.h"
#include "API/Message/ParameterDescriptorMessages.rpcz.h"
#include "API/Message/ServerMessages.pb.h"
#include "API/Message/SoundLibraryMessages.rpcz.h"
#include "API/Message/UndoMessages.rpcz.h"
#include "API/Rpc.h"
#include "API/RpcChannel.h"
#include "API/ZeroMQContext.h"
#include "Object/Object.h"
#include "Util/Log.h"

#include <Poco/Net/DNS.h>
#include <zmq.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

namespace Quorvane
{
using namespace TavuProtocolMessage;

namespace
{
// Generous: the thread ends within one poll cycle once woken or stopped.
constexpr int kRunFinishedBoundMs = 4 * Client::kPollTimeoutMs;

rpcz::application::options ClientApplicationOptions()
{
    rpcz::application::options options;
    options.connection_manager_threads = 3;
    options.zeromq_context = API::GetZeroMQContext();
    options.zeromq_io_threads = 1;
    return options;
}
} // namespace

Client::Client()
    : Thread("Client"), mRemoteEventManager(std::make_unique<RemoteEventManager>(this)),
      mRemoteFileSystem(std::make_unique<RemoteFileSystem>(this)),
      mApplication(std::make_unique<rpcz::application>(ClientApplicationOptions())),
      mReceiveBuffer(std::make_unique<zmq::message_t>())
{
}

Client::~Client()
{
    Close();
    // A listener that never returns must not hold the destruction forever.
    if (!WaitForRunFinished(kRunFinishedBoundMs))
        std::fprintf(stderr, "Client: the client thread did not end in %d ms\n", kRunFinishedBoundMs);
    StopThread(kRunFinishedBoundMs);
    mMixerFeedback.reset();
    mSoundLibrary.reset();
    mClientService.reset();
    mObjectService.reset();
    mParameterDescriptorService.reset();
    mUndoService.reset();
    mEventService.reset();
    mPanelService.reset();
    mSoundLibraryService.reset();
    mFileSystemService.reset();
    mRetiredStubs.clear();
    mApplication->terminate();
    mApplication.reset();
    mSubscriptionSocket.reset();
    mWakeUpSocket.reset();
    // Proxies released after the last close are deleted with their client;
    // a deletion may queue more (a parent releasing its children).
    DoPendingDeleteObjects();
}

boost::intrusive_ptr<Object> Client::GetObjectFromDirectory(const std::string& path)
{
    return GetObjectInternal(GetObjectID(path));
}

namespace
{
std::string RegistryKey(const std::string& path)
{
    return path.empty() ? std::string("|") : path;
}

bool IsUsableProxy(const RemoteObject* proxy)
{
    return proxy->IsInitialized() && !proxy->IsReleasing();
}
} // namespace

RemoteObject* Client::GetObjectWithoutCreating(const std::string& path)
{
    std::lock_guard<std::recursive_mutex> lock(mMapMutex);
    auto found = mPathMap.find(RegistryKey(path));
    if (found == mPathMap.end())
        return nullptr;
    RemoteObject* proxy = found->second;
    if (!IsUsableProxy(proxy))
    {
        UnregisterObject(proxy);
        return nullptr;
    }
    return proxy;
}

RemoteObject* Client::GetObjectWithoutCreating(ObjectID id)
{
    std::lock_guard<std::recursive_mutex> lock(mMapMutex);
    auto found = mIdMap.find(id.GetValue());
    if (found == mIdMap.end())
        return nullptr;
    RemoteObject* proxy = found->second;
    if (!IsUsableProxy(proxy))
    {
        UnregisterObject(proxy);
        return nullptr;
    }
    return proxy;
}

namespace
{
// The reference is taken under the registry lock and only when the last one
// is not already gone, so a look-up never hands out a proxy queued for
// deletion.
template <class Key>
boost::intrusive_ptr<Object> FindRegisteredProxy(Client& client, std::recursive_mutex& mapMutex,
                                                 const Key& key)
{
    std::lock_guard<std::recursive_mutex> lock(mapMutex);
    RemoteObject* proxy = client.GetObjectWithoutCreating(key);
    if (proxy != nullptr && proxy->TryAddObjectReference())
        return boost::intrusive_ptr<Object>(proxy, false);
    return nullptr;
}

// Several descriptors named by digests come in one request.
std::vector<std::shared_ptr<RemoteParameterDescriptor>>
PrefetchDescriptors(Client* client, const google::protobuf::RepeatedPtrField<GetDigestResponse>& digests)
{
    std::vector<std::int64_t> descriptorIds;
    for (const GetDigestResponse& digest : digests)
        if (digest.value_descriptor_id() != 0)
            descriptorIds.push_back(digest.value_descriptor_id());
    std::vector<std::shared_ptr<RemoteParameterDescriptor>> prefetched;
    if (descriptorIds.size() >= 2)
        RemoteParameterDescriptor::GetUncachedRemoteParameterDescriptors(client, descriptorIds, prefetched);
    return prefetched;
}
} // namespace

boost::intrusive_ptr<Object> Client::GetObjectInternal(const std::string& path)
{
    if (!IsConnected())
        return nullptr;
    if (boost::intrusive_ptr<Object> found = FindRegisteredProxy(*this, mMapMutex, path))
        return found;
    auto* proxy = new RemoteObject(this, path);
    boost::intrusive_ptr<Object> reference(proxy);
    if (!proxy->IsInitialized())
        return nullptr;
    AddObjectToMap(proxy->GetFullPath(), proxy);
    return reference;
}

boost::intrusive_ptr<Object> Client::GetObjectInternal(ObjectID id)
{
    if (!IsConnected())
        return nullptr;
    if (boost::intrusive_ptr<Object> found = FindRegisteredProxy(*this, mMapMutex, id))
        return found;
    auto* proxy = new RemoteObject(this, id);
    boost::intrusive_ptr<Object> reference(proxy);
    if (!proxy->IsInitialized())
        return nullptr;
    AddObjectToMap(proxy->GetFullPath(), proxy);
    return reference;
}

void Client::AddObjectToMap(const std::string& path, RemoteObject* proxy)
{
    if (proxy == nullptr || !proxy->IsInitialized())
        return;
    const std::string key = RegistryKey(path);
    std::lock_guard<std::recursive_mutex> lock(mMapMutex);
    mIdMap[proxy->GetObjectID().GetValue()] = proxy;
    auto previous = mPathMap.find(key);
    if (previous != mPathMap.end())
    {
        mPathOfProxy.erase(previous->second);
        mPathMap.erase(previous);
    }
    auto own = mPathOfProxy.find(proxy);
    if (own != mPathOfProxy.end())
    {
        mPathMap.erase(own->second);
        mPathOfProxy.erase(own);
    }
    mPathMap[key] = proxy;
    mPathOfProxy[proxy] = key;
    for (ObjectID ancestor : proxy->GetAncestorIDs())
    {
        auto range = mAncestorMap.equal_range(ancestor.GetValue());
        if (std::none_of(range.first, range.second,
                         [proxy](const auto& entry) { return entry.second == proxy; }))
            mAncestorMap.emplace(ancestor.GetValue(), proxy);
    }
}

void Client::UnregisterObject(RemoteObject* proxy)
{
    if (proxy == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> lock(mMapMutex);
    auto own = mPathOfProxy.find(proxy);
    if (own != mPathOfProxy.end())
    {
        auto entry = mPathMap.find(own->second);
        if (entry != mPathMap.end() && entry->second == proxy)
            mPathMap.erase(entry);
        mPathOfProxy.erase(own);
    }
    // Another proxy may hold the id's entry by now: only this one's goes.
    auto byId = mIdMap.find(proxy->GetObjectID().GetValue());
    if (byId != mIdMap.end() && byId->second == proxy)
        mIdMap.erase(byId);
    else
        for (auto it = mIdMap.begin(); it != mIdMap.end(); ++it)
            if (it->second == proxy)
            {
                // An invalidated proxy no longer knows the id it was filed under.
                mIdMap.erase(it);
                break;
            }
    for (ObjectID ancestor : proxy->GetAncestorIDs())
    {
        auto range = mAncestorMap.equal_range(ancestor.GetValue());
        for (auto it = range.first; it != range.second;)
            it = it->second == proxy ? mAncestorMap.erase(it) : std::next(it);
    }
}

void Client::UnregisterDescendants(ObjectID id)
{
    std::lock_guard<std::recursive_mutex> lock(mMapMutex);
    std::vector<RemoteObject*> descendants;
    auto range = mAncestorMap.equal_range(id.GetValue());
    for (auto it = range.first; it != range.second; ++it)
        descendants.push_back(it->second);
    for (RemoteObject* proxy : descendants)
        UnregisterObject(proxy);
}

void Client::UnregisterRemovedChildren(ObjectID parentId, int start, int count)
{
    // The same range the parent's proxy removes; a range outside its list
    // names no child.
    if (start < 0 || count <= 0)
        return;
    std::vector<ObjectID> removed;
    bool known = false;
    // Read without the registry's lock: a proxy made for a child takes it
    // while holding the child lists'.
    if (boost::intrusive_ptr<Object> parent = FindRegisteredProxy(*this, mMapMutex, parentId))
    {
        known = true;
        const auto* remote = static_cast<const RemoteObject*>(parent.get());
        const int end = static_cast<int>(
            std::min<std::int64_t>(static_cast<std::int64_t>(start) + count, remote->GetNumChildObjects()));
        for (int i = start; i < end; ++i)
            removed.push_back(remote->GetChildID(i));
    }
    std::lock_guard<std::recursive_mutex> lock(mMapMutex);
    // A child taken out is not necessarily deleted, so no deletion tells its
    // proxies that its paths now name other objects or none. Without the
    // children's ids, every path below the parent is asked again.
    if (!known || std::find(removed.begin(), removed.end(), ObjectID::Null) != removed.end())
    {
        UnregisterDescendants(parentId);
        return;
    }
    for (ObjectID child : removed)
    {
        UnregisterObject(GetObjectWithoutCreating(child));
        UnregisterDescendants(child);
    }
}

void Client::UpdatePathMapForDescendants(ObjectID id, const std::string& newName)
{
    std::lock_guard<std::recursive_mutex> lock(mMapMutex);
    std::vector<std::pair<RemoteObject*, std::string>> renamed;
    auto range = mAncestorMap.equal_range(id.GetValue());
    for (auto it = range.first; it != range.second; ++it)
    {
        RemoteObject* proxy = it->second;
        const std::string path = proxy->GetFullPath();
        const int k = proxy->GetIndexOfParentID(id);
        if (k < 0)
            continue;
        // The separators before the renamed ancestor's name and after it,
        // counted from the end of the path.
        std::size_t after = std::string::npos;
        std::size_t before = std::string::npos;
        int count = -1;
        for (std::size_t i = path.size(); i-- > 0;)
        {
            if (path[i] != '|')
                continue;
            ++count;
            if (count == k)
                after = i;
            else if (count == k + 1)
            {
                before = i;
                break;
            }
        }
        if (after == std::string::npos || before == std::string::npos)
            continue;
        if (path.compare(before + 1, after - before - 1, newName) == 0)
            continue;
        renamed.emplace_back(proxy, path.substr(0, before + 1) + newName + path.substr(after));
    }
    for (const auto& [proxy, path] : renamed)
    {
        auto own = mPathOfProxy.find(proxy);
        if (own != mPathOfProxy.end())
        {
            auto entry = mPathMap.find(own->second);
            if (entry != mPathMap.end() && entry->second == proxy)
                mPathMap.erase(entry);
            mPathOfProxy.erase(own);
        }
        auto previous = mPathMap.find(path);
        if (previous != mPathMap.end())
        {
            mPathOfProxy.erase(previous->second);
            mPathMap.erase(previous);
        }
        mPathMap[path] = proxy;
        mPathOfProxy[proxy] = path;
        proxy->SetFullPath(path);
    }
}

std::size_t Client::GetNumRegisteredObjects()
{
    std::lock_guard<std::recursive_mutex> lock(mMapMutex);
    return mIdMap.size();
}

bool Client::GetObjects(const std::vector<std::string>& paths, std::vector<boost::intrusive_ptr<Object>>& out)
{
    if (paths.empty())
        return true;
    if (paths.size() == 1)
    {
        out.push_back(GetObjectInternal(paths.front()));
        return out.back() != nullptr;
    }
    // Entries follow what the vector held already, as the single path's does.
    const std::size_t base = out.size();
    out.resize(base + paths.size());
    ObjectService_Stub* stub = GetObjectService();
    if (stub == nullptr)
        return true;

    GetMultipleDigestsRequest request;
    std::vector<std::vector<std::size_t>> groups;
    std::map<std::string, std::size_t> groupOfPath;
    for (std::size_t i = 0; i < paths.size(); ++i)
    {
        if (boost::intrusive_ptr<Object> found = FindRegisteredProxy(*this, mMapMutex, paths[i]))
        {
            out[base + i] = found;
            continue;
        }
        auto group = groupOfPath.find(paths[i]);
        if (group != groupOfPath.end())
        {
            groups[group->second].push_back(i);
            continue;
        }
        groupOfPath.emplace(paths[i], groups.size());
        groups.push_back({i});
        request.add_object_path()->set_path(paths[i]);
    }
    if (groups.empty())
        return true;

    GetMultipleDigestsResponse response;
    try
    {
        stub->GetMultipleDigests(request, &response, mDeadlineMs);
    }
    catch (const rpcz::rpc_error&)
    {
        return true;
    }
    if (response.result() != RESULT_OK)
        return true;

    // Held until the proxies below have found them in the cache.
    const std::vector<std::shared_ptr<RemoteParameterDescriptor>> prefetched =
        PrefetchDescriptors(this, response.digest());

    const std::size_t answered = std::min(groups.size(), static_cast<std::size_t>(response.digest_size()));
    for (std::size_t g = 0; g < answered; ++g)
    {
        auto* proxy = new RemoteObject(this, response.digest(static_cast<int>(g)));
        boost::intrusive_ptr<Object> reference(proxy);
        if (!proxy->IsInitialized())
            continue;
        AddObjectToMap(paths[groups[g].front()], proxy);
        for (std::size_t i : groups[g])
            out[base + i] = reference;
    }
    return true;
}

bool Client::CollectModulationTargets(ObjectID id, std::vector<boost::intrusive_ptr<Object>>& out)
{
    ObjectService_Stub* stub = GetObjectService();
    if (stub == nullptr)
        return false;
    CollectModulationTargetsResponse response;
    try
    {
        CollectModulationTargetsRequest request;
        request.mutable_object_path()->set_id(id);
        stub->CollectModulationTargets(request, &response, mDeadlineMs);
    }
    catch (const rpcz::rpc_error&)
    {
        return false;
    }
    if (response.result() != RESULT_OK)
        return false;

    // Held until the proxies below have found them in the cache.
    const std::vector<std::shared_ptr<RemoteParameterDescriptor>> prefetched =
        PrefetchDescriptors(this, response.digest());

    for (const GetDigestResponse& digest : response.digest())
    {
        if (boost::intrusive_ptr<Object> found =
                FindRegisteredProxy(*this, mMapMutex, ObjectID(digest.object_id())))
        {
            out.push_back(found);
            continue;
        }
        auto* proxy = new RemoteObject(this, digest);
        if (!proxy->IsInitialized())
        {
            // Never referenced, never registered: nothing else knows it.
            delete proxy;
            continue;
        }
        out.emplace_back(proxy);
    }
    return true;
}

namespace
{
template <class Request, class Response, class Call>
ObjectID PoolObjectID(ObjectService_Stub* stub, int deadline, std::int64_t poolId, Call call)
{
    if (stub == nullptr)
        return ObjectID::Null;
    try
    {
        Request request;
        request.set_pool_id(poolId);
        Response response;
        (stub->*call)(request, &response, deadline);
        return response.result() == RESULT_OK ? ObjectID(response.object_id()) : ObjectID::Null;
    }
    catch (const rpcz::rpc_error&)
    {
        return ObjectID::Null;
    }
}
} // namespace

boost::intrusive_ptr<Object> Client::GetPerformanceFromPool(std::int64_t poolId)
{
    using Call = void (ObjectService_Stub::*)(const GetPerformanceFromPoolRequest&,
                                              GetPerformanceFromPoolResponse*, std::int32_t);
    const ObjectID id = PoolObjectID<GetPerformanceFromPoolRequest, GetPerformanceFromPoolResponse>(
        GetObjectService(), mDeadlineMs, poolId,
        static_cast<Call>(&ObjectService_Stub::GetPerformanceFromPool));
    return id == ObjectID::Null ? nullptr : GetObjectInternal(id);
}

boost::intrusive_ptr<Object> Client::GetProgramFromPool(std::int64_t poolId)
{
    using Call = void (ObjectService_Stub::*)(const GetProgramFromPoolRequest&, GetProgramFromPoolResponse*,
                                              std::int32_t);
    const ObjectID id = PoolObjectID<GetProgramFromPoolRequest, GetProgramFromPoolResponse>(
        GetObjectService(), mDeadlineMs, poolId, static_cast<Call>(&ObjectService_Stub::GetProgramFromPool));
    return id == ObjectID::Null ? nullptr : GetObjectInternal(id);
}

void Client::AddParameterDescriptorRemappingList(std::shared_ptr<ParameterDescriptorRemappingList> list)
{
    if (list == nullptr)
        return;
    std::lock_guard<std::mutex> lock(mRemappingListMutex);
    if (std::find(mRemappingLists.begin(), mRemappingLists.end(), list) == mRemappingLists.end())
        mRemappingLists.push_back(std::move(list));
}

void Client::RemoveParameterDescriptorRemappingList(
    const std::shared_ptr<ParameterDescriptorRemappingList>& list)
{
    std::lock_guard<std::mutex> lock(mRemappingListMutex);
    auto found = std::find(mRemappingLists.begin(), mRemappingLists.end(), list);
    if (found != mRemappingLists.end())
        mRemappingLists.erase(found);
}

std::shared_ptr<const ParameterDescriptorRemapping>
Client::GetParameterDescriptorRemapping(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mRemappingListMutex);
    for (const std::shared_ptr<ParameterDescriptorRemappingList>& list : mRemappingLists)
        if (std::shared_ptr<const ParameterDescriptorRemapping> remapping = list->GetRemapping(name))
            return remapping;
    return nullptr;
}

bool Client::Connect(const std::string& clientName, const std::string& host, int port)
{
    std::string address = host;
    try
    {
        const Poco::Net::HostEntry entry = Poco::Net::DNS::hostByName(
            host, Poco::Net::DNS::DNS_HINT_AI_CANONNAME | Poco::Net::DNS::DNS_HINT_AI_ADDRCONFIG);
        if (!entry.addresses().empty())
            address = entry.addresses().front().toString();
    }
    catch (...)
    {
    }
    char rpcEndpoint[128];
    char publishEndpoint[128];
    std::snprintf(rpcEndpoint, sizeof rpcEndpoint, "tcp://%s:%d", address.c_str(), port);
    std::snprintf(publishEndpoint, sizeof publishEndpoint, "tcp://%s:%d", address.c_str(), port + 1);
    return Connect(clientName, rpcEndpoint, publishEndpoint);
}

bool Client::Connect(const std::string& clientName, const std::string& rpcEndpoint,
                     const std::string& publishEndpoint)
{
    mCloseRequested.store(false, std::memory_order_release);
    mDropReported.store(false, std::memory_order_release);
    {
        // What a refused connect left bound would keep the wake-up name.
        std::lock_guard<std::mutex> lock(mWakeUpEndpointMutex);
        ReleaseSocketsLocked();
    }
    mClientName = clientName;
    mRpcEndpoint = rpcEndpoint;
    mPublishEndpoint = publishEndpoint;

    zmq::context_t& context = *API::GetZeroMQContext();
    mHasSubscription.store(false, std::memory_order_release);
    mSubscriptionSocket = std::make_unique<zmq::socket_t>(context, zmq::socket_type::sub);
    mWakeUpSocket = std::make_unique<zmq::socket_t>(context, zmq::socket_type::pair);
    mSubscriptionSocket->set(zmq::sockopt::rcvhwm, kSubscriptionHighWaterMark);
    mSubscriptionSocket->set(zmq::sockopt::maxmsgsize, kMaxPublishMessageBytes);
    mMissedPolls.store(0, std::memory_order_release);

    char wakeUpEndpoint[128];
    std::snprintf(wakeUpEndpoint, sizeof wakeUpEndpoint, "inproc://%p:0", static_cast<void*>(this));
    {
        std::lock_guard<std::mutex> lock(mWakeUpEndpointMutex);
        mWakeUpEndpoint = wakeUpEndpoint;
    }
    mWakeUpSocket->bind(wakeUpEndpoint);
    mSubscriptionSocket->set(zmq::sockopt::linger, 0);
    mWakeUpSocket->set(zmq::sockopt::linger, 0);
    try
    {
        mSubscriptionSocket->connect(publishEndpoint);
    }
    catch (const zmq::error_t&)
    {
        return false;
    }
    mSubscriptionSocket->set(zmq::sockopt::subscribe, "");
    mHasSubscription.store(true, std::memory_order_release);

    auto channel = [this]() { return mApplication->create_rpc_channel(mRpcEndpoint); };
    {
        std::unique_lock<std::shared_mutex> lock(mStubMutex);
        RetireStubs();
        mClientService = std::make_unique<ClientService_Stub>(channel(), true);
        mObjectService = std::make_unique<ObjectService_Stub>(channel(), true);
        mParameterDescriptorService = std::make_unique<ParameterDescriptorService_Stub>(channel(), true);
        mUndoService = std::make_unique<UndoService_Stub>(channel(), true);
        mEventService = std::make_unique<EventService_Stub>(channel(), true);
        mPanelService = std::make_unique<PanelService_Stub>(channel(), true);
        mSoundLibraryService = std::make_unique<SoundLibraryService_Stub>(channel(), true);
        mFileSystemService = std::make_unique<FileSystemService_Stub>(channel(), true);
    }

    RegisterAdditionalServices();
    if (!VerifyProductAndVersion())
        return false;

    mClientId.store(0, std::memory_order_release);
    try
    {
        ClientAddRequest request;
        request.set_name(mClientName);
        ClientAddResponse response;
        mClientService->Add(request, &response, mDeadlineMs);
        if (response.result() != RESULT_OK || response.client_id() == 0)
            return false;
        mClientId.store(response.client_id(), std::memory_order_release);
    }
    catch (const rpcz::rpc_error&)
    {
        return false;
    }

    {
        std::lock_guard<std::mutex> lock(mRunMutex);
        mRunFinished = false;
    }
    mClosed.store(false, std::memory_order_release);
    // Made before the thread starts: a close on that thread drops it.
    mMixerFeedback = std::make_unique<RemotePerformanceMixerFeedback>(this);
    mSoundLibrary.reset();
    mSoundLibrary = std::make_unique<RemoteSoundLibrary>(this);
    StartThread(5, SchedulingPolicy::OTHER);

    for (ConnectionListener* listener : mConnectionListeners)
        listener->ClientConnected(this);
    return true;
}

bool Client::IsConnected() const
{
    return !mClosed.load(std::memory_order_acquire) && mHasSubscription.load(std::memory_order_acquire);
}

bool Client::AcceptsCalls() const
{
    return !mCloseRequested.load(std::memory_order_acquire) && IsConnected();
}

void Client::ReportDroppedChange()
{
    if (!mDropReported.exchange(true, std::memory_order_acq_rel))
        QUORVANE_LOG("Client: a change was dropped, the client is not connected");
}

template <class Stub> Stub* Client::HandOut(const std::unique_ptr<Stub>& stub) const
{
    if (!AcceptsCalls())
        return nullptr;
    std::shared_lock<std::shared_mutex> lock(mStubMutex);
    return stub.get();
}

void Client::RetireStubs()
{
    auto retire = [this](auto& stub)
    {
        if (stub != nullptr)
            mRetiredStubs.emplace_back(std::move(stub));
    };
    retire(mClientService);
    retire(mObjectService);
    retire(mParameterDescriptorService);
    retire(mUndoService);
    retire(mEventService);
    retire(mPanelService);
    retire(mSoundLibraryService);
    retire(mFileSystemService);
}

ClientService_Stub* Client::GetClientService() const
{
    return HandOut(mClientService);
}

ObjectService_Stub* Client::GetObjectService() const
{
    return HandOut(mObjectService);
}

ParameterDescriptorService_Stub* Client::GetParameterDescriptorService() const
{
    return HandOut(mParameterDescriptorService);
}

UndoService_Stub* Client::GetUndoService() const
{
    return HandOut(mUndoService);
}

EventService_Stub* Client::GetEventService() const
{
    return HandOut(mEventService);
}

PanelService_Stub* Client::GetPanelService() const
{
    return HandOut(mPanelService);
}

SoundLibraryService_Stub* Client::GetSoundLibraryService() const
{
    return HandOut(mSoundLibraryService);
}

FileSystemService_Stub* Client::GetFileSystemService() const
{
    return HandOut(mFileSystemService);
}

void Client::Close()
{
    if (!IsConnected())
        return;
    mCloseRequested.store(true, std::memory_order_release);
    std::lock_guard<std::mutex> lock(mWakeUpEndpointMutex);
    if (mWakeUpEndpoint.empty())
        return;
    try
    {
        zmq::socket_t wakeUp(*API::GetZeroMQContext(), zmq::socket_type::pair);
        wakeUp.set(zmq::sockopt::linger, 100);
        wakeUp.connect(mWakeUpEndpoint);
        // A second wake-up while the first is pending finds no free peer;
        // it is dropped rather than waited for.
        const char byte = 0;
        (void)wakeUp.send(zmq::const_buffer(&byte, 1), zmq::send_flags::dontwait);
    }
    catch (const zmq::error_t&)
    {
    }
}

bool Client::VerifyProductAndVersion()
{
    try
    {
        ClientIdentifyServerResponse response;
        mClientService->IdentifyServer(ClientIdentifyServerRequest(), &response, mDeadlineMs);
        if (response.result() != RESULT_OK)
            return false;
        if (response.product_name() != GetRequiredProductName())
            return false;
        return response.version_major() == GetRequiredProductVersionMajor();
    }
    catch (const rpcz::rpc_error&)
    {
        return false;
    }
}

void Client::RequestServerToQuit()
{
    ClientService_Stub* stub = GetClientService();
    if (stub == nullptr)
        return;
    try
    {
        ServerQuitResponse response;
        stub->Quit(ServerQuitRequest(), &response, mDeadlineMs);
    }
    catch (const rpcz::rpc_error&)
    {
    }
}

bool Client::WriteGlobalSettings()
{
    FileSystemService_Stub* stub = GetFileSystemService();
    if (stub == nullptr)
        return false;
    try
    {
        WriteGlobalSettingsResponse response;
        stub->WriteGlobalSettings(WriteGlobalSettingsRequest(), &response, mDeadlineMs);
        return response.result() == RESULT_OK;
    }
    catch (const rpcz::rpc_error&)
    {
        return false;
    }
}

ObjectID Client::GetObjectID(const std::string& path)
{
    ObjectService_Stub* stub = GetObjectService();
    if (stub == nullptr)
        return ObjectID::Null;
    try
    {
        GetIDRequest request;
        request.set_object_path(path);
        GetIDResponse response;
        stub->GetID(request, &response, mDeadlineMs);
        return response.result() == RESULT_OK ? ObjectID(response.object_id()) : ObjectID::Null;
    }
    catch (const rpcz::rpc_error&)
    {
        return ObjectID::Null;
    }
}

void Client::AddConnectionListener(ConnectionListener* listener)
{
    if (std::find(mConnectionListeners.begin(), mConnectionListeners.end(), listener) ==
        mConnectionListeners.end())
        mConnectionListeners.push_back(listener);
}

void Client::RemoveConnectionListener(ConnectionListener* listener)
{
    auto it = std::find(mConnectionListeners.begin(), mConnectionListeners.end(), listener);
    if (it != mConnectionListeners.end())
        mConnectionListeners.erase(it);
}

void Client::ReleaseSocketsLocked()
{
    if (mSubscriptionSocket != nullptr && !mPublishEndpoint.empty())
    {
        try
        {
            mSubscriptionSocket->disconnect(mPublishEndpoint);
        }
        catch (const zmq::error_t&)
        {
            // Already gone with a lost peer, or never connected.
        }
    }
    // Closing alone frees the name later, on the context's own thread.
    if (mWakeUpSocket != nullptr && !mWakeUpEndpoint.empty())
    {
        try
        {
            mWakeUpSocket->unbind(mWakeUpEndpoint);
        }
        catch (const zmq::error_t&)
        {
        }
    }
    mSubscriptionSocket.reset();
    mWakeUpSocket.reset();
    mPublishEndpoint.clear();
    mWakeUpEndpoint.clear();
}

void Client::InternalClose(bool serverLost)
{
    for (ConnectionListener* listener : mConnectionListeners)
        listener->ClientDisconnected(this);
    mMixerFeedback.reset();
    mSoundLibrary.reset();
    DoPendingDeleteObjects();

    if (!serverLost)
    {
        try
        {
            mSubscriptionSocket->set(zmq::sockopt::unsubscribe, "");
        }
        catch (const zmq::error_t&)
        {
        }
        try
        {
            ClientRemoveRequest request;
            request.set_client_id(mClientId.load(std::memory_order_acquire));
            ClientRemoveResponse response;
            mClientService->Remove(request, &response, mDeadlineMs);
        }
        catch (const rpcz::rpc_error&)
        {
        }
    }
    mClientId.store(-1, std::memory_order_release);

    mHasSubscription.store(false, std::memory_order_release);
    {
        std::lock_guard<std::mutex> lock(mWakeUpEndpointMutex);
        ReleaseSocketsLocked();
    }

    {
        std::lock_guard<std::recursive_mutex> mapLock(mMapMutex);
        {
            std::lock_guard<std::mutex> lock(mListenerMutex);
            mListenerMap.clear();
            mCleanupSet.clear();
        }
        mIdMap.clear();
        mPathMap.clear();
        mPathOfProxy.clear();
        mAncestorMap.clear();
        // Proxies released since the deletions above stay queued: the next
        // connection's thread or the destructor deletes them.
        {
            // Whoever still waits is told the checkpoint will not come.
            std::lock_guard<std::mutex> lock(mCheckpointMutex);
            for (const std::shared_ptr<WaitedCheckpoint>& waited : mWaitedCheckpoints)
                waited->discarded = true;
            mWaitedCheckpoints.clear();
        }
        mCheckpointSignal.notify_all();
        mClosed.store(true, std::memory_order_release);
    }
}

bool Client::WaitForRunFinished(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mRunMutex);
    return mRunFinishedSignal.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                       [this] { return mRunFinished; });
}

bool Client::IsClientThread() const
{
    return IsThreadRunning() && pthread_equal(GetThreadID(), pthread_self()) != 0;
}

void Client::Run()
{
    {
        std::lock_guard<std::mutex> lock(mRunMutex);
        mRunFinished = false;
    }
    // A nested poll (a checkpoint awaited inside a listener) may have closed
    // the connection: its sockets are gone then.
    while (!IsStopRequested() && IsConnected())
    {
        if (IsPollingSuspended())
        {
            Thread::Sleep(kSuspendedSleepMs);
            continue;
        }
        if (!PollServerPublishMessage(0, false))
            break;
    }
    {
        std::lock_guard<std::mutex> lock(mRunMutex);
        mRunFinished = true;
    }
    mRunFinishedSignal.notify_all();
}

bool Client::PollServerPublishMessage(std::uint32_t checkpoint, bool waitForCheckpoint)
{
    if (!IsConnected())
        return false;
    const bool cycleResult = !waitForCheckpoint;
    zmq::pollitem_t items[2] = {{mSubscriptionSocket->handle(), 0, ZMQ_POLLIN, 0},
                                {mWakeUpSocket->handle(), 0, ZMQ_POLLIN, 0}};
    try
    {
        zmq::poll(items, 2, std::chrono::milliseconds(kPollTimeoutMs));
    }
    catch (const zmq::error_t& error)
    {
        if (error.num() == EINTR)
            return cycleResult;
        InternalClose(true);
        return false;
    }
    if ((items[1].revents & ZMQ_POLLIN) != 0)
    {
        // Pairs with the store in Close: what the closing thread did before it
        // (a last read of the mixer feedback, say) happens before the deletes.
        (void)mCloseRequested.load(std::memory_order_acquire);
        InternalClose(false);
        return false;
    }
    // Suspended while this cycle waited: what arrived waits as well.
    if (!waitForCheckpoint && IsPollingSuspended())
        return cycleResult;
    if ((items[0].revents & ZMQ_POLLIN) == 0)
    {
        const int missed = mMissedPolls.fetch_add(1, std::memory_order_acq_rel) + 1;
        if (missed > kMaxMissedPolls && mCloseOnServerLoss)
        {
            InternalClose(true);
            return false;
        }
        DoPendingDeleteObjects();
        return cycleResult;
    }

    bool received = false;
    try
    {
        received = mSubscriptionSocket->recv(*mReceiveBuffer, zmq::recv_flags::dontwait).has_value();
    }
    catch (const zmq::error_t&)
    {
        InternalClose(true);
        return false;
    }
    mMissedPolls.store(0, std::memory_order_release);

    ServerPublishMessage message;
    if (!received ||
        !message.ParseFromArray(mReceiveBuffer->data(), static_cast<int>(mReceiveBuffer->size())))
    {
        DoPendingDeleteObjects();
        return cycleResult;
    }

    switch (message.server_message_type_case())
    {
    case ServerPublishMessage::kServerQuitting:
        InternalClose(true);
        return false;
    case ServerPublishMessage::kServerPing:
        break;
    case ServerPublishMessage::kCheckpoint:
    {
        const std::uint32_t id = message.checkpoint().checkpoint_id();
        {
            std::lock_guard<std::mutex> lock(mCheckpointMutex);
            for (const std::shared_ptr<WaitedCheckpoint>& waited : mWaitedCheckpoints)
                if (waited->id == id)
                    waited->signalled = true;
        }
        mCheckpointSignal.notify_all();
        if (waitForCheckpoint && id == checkpoint)
            return true;
        break;
    }
    case ServerPublishMessage::kObjectRenamed:
    {
        const std::string& name = message.object_renamed().name();
        // A name holding a separator would file proxies under paths that
        // are not theirs; no server object may carry one.
        if (name.find_first_of("|\n") != std::string::npos)
            break;
        {
            std::lock_guard<std::recursive_mutex> lock(mMapMutex);
            if (RemoteObject* proxy = GetObjectWithoutCreating(ObjectID(message.object_id())))
            {
                const std::string oldPath = proxy->GetFullPath();
                const std::size_t last = oldPath.rfind('|');
                if (last != std::string::npos)
                {
                    const std::string newPath = oldPath.substr(0, last + 1) + name;
                    proxy->SetFullPath(newPath);
                    auto previous = mPathMap.find(newPath);
                    if (previous != mPathMap.end())
                    {
                        mPathOfProxy.erase(previous->second);
                        mPathMap.erase(previous);
                    }
                    auto own = mPathOfProxy.find(proxy);
                    if (own != mPathOfProxy.end())
                    {
                        auto entry = mPathMap.find(own->second);
                        if (entry != mPathMap.end() && entry->second == proxy)
                            mPathMap.erase(entry);
                        mPathOfProxy.erase(own);
                    }
                    mPathMap[newPath] = proxy;
                    mPathOfProxy[proxy] = newPath;
                }
            }
        }
        UpdatePathMapForDescendants(ObjectID(message.object_id()), name);
        NotifyToListener(message);
        break;
    }
    case ServerPublishMessage::kObjectChildChanged:
    {
        const ObjectID oldChild(message.object_child_changed().old_child_object_id());
        // The old child is no longer at its path either.
        if (oldChild != ObjectID(message.object_child_changed().new_child_object_id()))
            UnregisterObject(GetObjectWithoutCreating(oldChild));
        UnregisterDescendants(oldChild);
        NotifyToListener(message);
        break;
    }
    case ServerPublishMessage::kObjectChildDeleted:
        // Before the parent's proxy forgets which children went.
        UnregisterRemovedChildren(ObjectID(message.object_id()), message.object_child_deleted().start_index(),
                                  message.object_child_deleted().num_objects());
        NotifyToListener(message);
        break;
    default:
        NotifyToListener(message);
        break;
    }
    if (!IsConnected())
        return false;
    DoPendingDeleteObjects();
    return cycleResult;
}

void Client::NotifyToListener(const ServerPublishMessage& message)
{
    const std::int64_t id = message.object_id();
    if (message.has_object_deleted())
    {
        std::lock_guard<std::recursive_mutex> mapLock(mMapMutex);
        mIdMap.erase(id);
    }
    std::unique_lock<std::mutex> lock(mListenerMutex);
    auto found = mListenerMap.find(id);
    if (found == mListenerMap.end())
        return;
    ++mDispatchDepth;
    const std::size_t count = found->second.size();
    for (std::size_t i = 0; i < count; ++i)
    {
        // Looked up again each time: a listener may have changed the map.
        auto current = mListenerMap.find(id);
        if (current == mListenerMap.end() || i >= current->second.size())
            break;
        ServerMessageListener* listener = current->second[i];
        if (listener == nullptr)
            continue;
        mDeliveries.emplace_back(listener, std::this_thread::get_id());
        lock.unlock();
        listener->ServerMessageReceived(message);
        lock.lock();
        const std::pair<ServerMessageListener*, std::thread::id> delivery(listener,
                                                                          std::this_thread::get_id());
        mDeliveries.erase(std::find(mDeliveries.begin(), mDeliveries.end(), delivery));
        mDeliveryEnded.notify_all();
    }
    --mDispatchDepth;
    if (mDispatchDepth == 0)
    {
        for (std::int64_t dirty : mCleanupSet)
            CleanupListenerList(dirty);
        mCleanupSet.clear();
    }
}

void Client::AddServerMessageListener(ObjectID id, ServerMessageListener* listener)
{
    if (!IsConnected() || listener == nullptr)
        return;
    std::lock_guard<std::mutex> lock(mListenerMutex);
    std::vector<ServerMessageListener*>& listeners = mListenerMap[id.GetValue()];
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void Client::RemoveServerMessageListener(ObjectID id, ServerMessageListener* listener)
{
    if (!IsConnected() || listener == nullptr)
        return;
    std::lock_guard<std::mutex> lock(mListenerMutex);
    auto found = mListenerMap.find(id.GetValue());
    if (found == mListenerMap.end())
        return;
    std::vector<ServerMessageListener*>& listeners = found->second;
    auto it = std::find(listeners.begin(), listeners.end(), listener);
    if (it == listeners.end())
        return;
    if (mDispatchDepth == 0)
    {
        listeners.erase(it);
        if (listeners.empty())
            mListenerMap.erase(found);
    }
    else
    {
        *it = nullptr;
        mCleanupSet.insert(id.GetValue());
    }
}

void Client::WaitForDeliveryToEnd(ServerMessageListener* listener)
{
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(mListenerMutex);
    mDeliveryEnded.wait(lock,
                        [&]
                        {
                            return std::none_of(mDeliveries.begin(), mDeliveries.end(),
                                                [&](const auto& delivery) {
                                                    return delivery.first == listener &&
                                                           delivery.second != self;
                                                });
                        });
}

std::size_t Client::GetNumServerMessageListeners(ObjectID id)
{
    std::lock_guard<std::mutex> lock(mListenerMutex);
    auto found = mListenerMap.find(id.GetValue());
    return found == mListenerMap.end() ? 0 : found->second.size();
}

void Client::CleanupListenerList(ObjectID id)
{
    auto found = mListenerMap.find(id.GetValue());
    if (found == mListenerMap.end())
        return;
    std::vector<ServerMessageListener*>& listeners = found->second;
    listeners.erase(std::remove(listeners.begin(), listeners.end(), nullptr), listeners.end());
    if (listeners.empty())
        mListenerMap.erase(found);
}

bool Client::MakeCheckpoint(int timeoutMs)
{
    ClientService_Stub* stub = GetClientService();
    if (stub == nullptr)
        return false;
    std::unique_lock<std::mutex> lock(mCheckpointMutex);
    std::uint32_t id = 0;
    try
    {
        CheckpointResponse response;
        stub->Checkpoint(CheckpointRequest(), &response, mDeadlineMs);
        if (response.result() != RESULT_OK)
            return false;
        id = response.checkpoint_id();
    }
    catch (const rpcz::rpc_error&)
    {
        return false;
    }
    auto waited = std::make_shared<WaitedCheckpoint>();
    waited->id = id;
    mWaitedCheckpoints.push_back(waited);

    if (!IsClientThread())
    {
        const bool arrived =
            mCheckpointSignal.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                       [&] { return waited->signalled || waited->discarded; }) &&
            waited->signalled;
        mWaitedCheckpoints.erase(std::remove(mWaitedCheckpoints.begin(), mWaitedCheckpoints.end(), waited),
                                 mWaitedCheckpoints.end());
        return arrived;
    }

    // The client thread cannot wait for itself: it polls for the checkpoint.
    lock.unlock();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (IsConnected() && std::chrono::steady_clock::now() < deadline)
        if (PollServerPublishMessage(id, true))
            return true;
    return false;
}

void Client::DeleteObjectLater(RemoteObject* proxy)
{
    std::lock_guard<std::mutex> lock(mPendingDeletionMutex);
    mPendingDeletions.insert(proxy);
}

void Client::DoPendingDeleteObjects()
{
    std::unique_lock<std::mutex> lock(mPendingDeletionMutex);
    while (!mPendingDeletions.empty())
    {
        RemoteObject* proxy = *mPendingDeletions.begin();
        lock.unlock();
        delete proxy;
        lock.lock();
        mPendingDeletions.erase(proxy);
    }
}
} // namespace Quorvane
