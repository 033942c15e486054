#include "API/Client/Client.h"

#include "API/Application.h"
#include "API/Client/RemoteEventManager.h"
#include "API/Client/RemoteFileSystem.h"
#include "API/Client/RemotePerformanceMixerFeedback.h"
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
    mClientService.reset();
    mObjectService.reset();
    mParameterDescriptorService.reset();
    mUndoService.reset();
    mEventService.reset();
    mPanelService.reset();
    mSoundLibraryService.reset();
    mFileSystemService.reset();
    mApplication->terminate();
    mApplication.reset();
    mSubscriptionSocket.reset();
    mWakeUpSocket.reset();
    // Proxies released after the last close are deleted with their client.
    for (Object* object : mPendingDeletions)
        delete object;
    mPendingDeletions.clear();
}

boost::intrusive_ptr<Object> Client::GetObjectFromDirectory(const std::string& /*path*/)
{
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
    mClientService = std::make_unique<ClientService_Stub>(channel(), true);
    mObjectService = std::make_unique<ObjectService_Stub>(channel(), true);
    mParameterDescriptorService = std::make_unique<ParameterDescriptorService_Stub>(channel(), true);
    mUndoService = std::make_unique<UndoService_Stub>(channel(), true);
    mEventService = std::make_unique<EventService_Stub>(channel(), true);
    mPanelService = std::make_unique<PanelService_Stub>(channel(), true);
    mSoundLibraryService = std::make_unique<SoundLibraryService_Stub>(channel(), true);
    mFileSystemService = std::make_unique<FileSystemService_Stub>(channel(), true);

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
    StartThread(5, SchedulingPolicy::OTHER);

    for (ConnectionListener* listener : mConnectionListeners)
        listener->ClientConnected(this);
    return true;
}

bool Client::IsConnected() const
{
    return !mClosed.load(std::memory_order_acquire) && mHasSubscription.load(std::memory_order_acquire);
}

void Client::Close()
{
    if (!IsConnected())
        return;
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
    if (mClientService == nullptr)
        return;
    try
    {
        ServerQuitResponse response;
        mClientService->Quit(ServerQuitRequest(), &response, mDeadlineMs);
    }
    catch (const rpcz::rpc_error&)
    {
    }
}

bool Client::WriteGlobalSettings()
{
    if (!IsConnected())
        return false;
    try
    {
        WriteGlobalSettingsResponse response;
        mFileSystemService->WriteGlobalSettings(WriteGlobalSettingsRequest(), &response, mDeadlineMs);
        return response.result() == RESULT_OK;
    }
    catch (const rpcz::rpc_error&)
    {
        return false;
    }
}

ObjectID Client::GetObjectID(const std::string& path)
{
    if (mObjectService == nullptr)
        return ObjectID::Null;
    try
    {
        GetIDRequest request;
        request.set_object_path(path);
        GetIDResponse response;
        mObjectService->GetID(request, &response, mDeadlineMs);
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

void Client::InternalClose(bool serverLost)
{
    for (ConnectionListener* listener : mConnectionListeners)
        listener->ClientDisconnected(this);
    mMixerFeedback.reset();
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
        try
        {
            mSubscriptionSocket->disconnect(mPublishEndpoint);
        }
        catch (const zmq::error_t&)
        {
            // Already gone with a lost peer; the socket is closed below.
        }
        try
        {
            mWakeUpSocket->unbind(mWakeUpEndpoint);
        }
        catch (const zmq::error_t&)
        {
        }
        mSubscriptionSocket.reset();
        mWakeUpSocket.reset();
        mPublishEndpoint.clear();
        mWakeUpEndpoint.clear();
    }

    {
        std::lock_guard<std::recursive_mutex> mapLock(mMapMutex);
        {
            std::lock_guard<std::mutex> lock(mListenerMutex);
            mListenerMap.clear();
            mCleanupSet.clear();
        }
        {
            std::lock_guard<std::mutex> lock(mPendingDeletionMutex);
            mPendingDeletions.clear();
        }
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
        InternalClose(false);
        return false;
    }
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
    default:
        // Renames and replaced children also rewrite the proxy registry,
        // which is kept by the registry's own code once it exists.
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
        lock.unlock();
        listener->ServerMessageReceived(message);
        lock.lock();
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
    if (!IsConnected())
        return false;
    std::unique_lock<std::mutex> lock(mCheckpointMutex);
    std::uint32_t id = 0;
    try
    {
        CheckpointResponse response;
        mClientService->Checkpoint(CheckpointRequest(), &response, mDeadlineMs);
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

void Client::DeleteObjectLater(Object* object)
{
    std::lock_guard<std::mutex> lock(mPendingDeletionMutex);
    mPendingDeletions.insert(object);
}

void Client::DoPendingDeleteObjects()
{
    std::unique_lock<std::mutex> lock(mPendingDeletionMutex);
    while (!mPendingDeletions.empty())
    {
        Object* object = *mPendingDeletions.begin();
        lock.unlock();
        delete object;
        lock.lock();
        mPendingDeletions.erase(object);
    }
}
} // namespace Quorvane
