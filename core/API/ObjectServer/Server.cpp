/*
 * Runs the network side of the object tree: RPC requests come in on one endpoint, and
 * notifications leave through a publish socket on another. Start builds the RPC application, the
 * socket and the services, then starts the heartbeat thread and opens the notification publishers;
 * Stop undoes this but leaves the RPC objects to the destructor. Notifications reach the socket
 * straight through PublishMessage or by way of the queue, and mPublishMutex covers both the
 * draining and the sending. mRunning decides whether anything is sent, and it is cleared under
 * that same mutex.
 */
#include "API/ObjectServer/Server.h"

#include "API/Application.h"
#include "API/Bonjour/BonjourService.h"
#include "API/Message/ServerMessages.pb.h"
#include "API/ObjectServer/ClientServiceImpl.h"
#include "API/ObjectServer/EventServiceImpl.h"
#include "API/ObjectServer/FileSystemServiceImpl.h"
#include "API/ObjectServer/ObjectServiceImpl.h"
#include "API/ObjectServer/PanelServiceImpl.h"
#include "API/ObjectServer/ParameterDescriptorServiceImpl.h"
#include "API/ObjectServer/ServerNotificationPublishers.h"
#include "API/ObjectServer/SoundLibraryServiceImpl.h"
#include "API/ObjectServer/UndoServiceImpl.h"
#include "API/ObjectServer/WithheldValues.h"
#include "API/Server.h"
#include "API/Service.h"
#include "API/ZeroMQContext.h"

#include <zmq.hpp>

#include <chrono>
#include <cstdio>
#include <exception>

namespace Quorvane
{
std::atomic<Server*> Server::sServerInstance{nullptr};
std::atomic<bool> Server::sIsShuttingDown{false};

namespace
{
// A function-local static is constructed on the first call, so a factory can be set even during
// static initialisation elsewhere.
LegacySampleServer::Factory& LegacySampleServerFactory()
{
    static LegacySampleServer::Factory factory;
    return factory;
}

constexpr int kWorkerThreads = 3;
} // namespace

Server::Server(const std::string& serviceType) : ServerObject(""), Thread("Server"), mServiceType(serviceType)
{
    // Undo managers made from now on report their histories to clients.
    UndoNotificationPublisher::Install();
    // The callback is a static function with this as its argument. It sets mWakeUp, which cuts
    // short the wait in Run so that queued records leave before the next ping.
    mNotificationQueue.SetWake(&Server::WakeForNotifications, this);
}

Server::~Server()
{
    // Does nothing if a derived destructor has already stopped the server, or if it never started.
    // The resets below accept null pointers for the same reason.
    Stop();
    {
        std::lock_guard<std::mutex> lock(mPublishMutex);
        if (mPublishSocket)
            mPublishSocket->close();
    }
    // The workers end with the application; only then can no request reach
    // a service any more.
    mRpcServer.reset();
    // The RPC server was constructed on this application, so it goes first. The services are
    // registered by raw pointer and are destroyed only after both.
    mApplication.reset();
    mPublishSocket.reset();
    mBonjourService.reset();
    mServices.clear();
    mLegacySampleServer.reset();
    // Stop returns early on a server that is not running, so the flag and the wake are given again
    // here. The flag comes first because Run tests it after waking.
    mStopPing.store(true, std::memory_order_release);
    mWakeUp.set();
    StopThread(5000);
    Server* self = this;
    sServerInstance.compare_exchange_strong(self, nullptr);
}

// Start reads the factory near its end, so one set later takes effect at the next Start.
void Server::SetLegacySampleServerFactory(LegacySampleServer::Factory factory)
{
    LegacySampleServerFactory() = std::move(factory);
}

bool Server::Start(int port, const std::string& serverName, bool publish)
{
    const char* host = mLocalOnly ? "127.0.0.1" : "*";
    WithheldValues::SetServerLocalOnly(mLocalOnly);
    char rpcEndpoint[64];
    char publishEndpoint[64];
    std::snprintf(rpcEndpoint, sizeof rpcEndpoint, "tcp://%s:%d", host, port);
    std::snprintf(publishEndpoint, sizeof publishEndpoint, "tcp://%s:%d", host, port + 1);
    if (!Start(rpcEndpoint, publishEndpoint))
        return false;
    // Must precede PublishBonjourService, which returns without announcing while the port is 0.
    // The overload taking endpoints leaves the port alone.
    mApiPort.store(port, std::memory_order_release);
    // Announcing endpoints nobody else can reach would only mislead.
    if (publish && !mLocalOnly)
        PublishBonjourService(serverName);
    return true;
}

bool Server::Start(const std::string& rpcEndpoint, const std::string& publishEndpoint)
{
    mRpcEndpoint = rpcEndpoint;
    mPublishEndpoint = publishEndpoint;

    rpcz::application::options options;
    options.connection_manager_threads = kWorkerThreads;
    options.zeromq_context = API::GetZeroMQContext();
    // On a restart the old RPC server has to go before the assignment below destroys the
    // application it was built on.
    mRpcServer.reset();
    mApplication = std::make_unique<rpcz::application>(options);
    mRpcServer = std::make_unique<rpcz::server>(*mApplication);

    {
        std::lock_guard<std::mutex> lock(mPublishMutex);
        if (mPublishSocket)
            mPublishSocket->close();
        mPublishSocket = std::make_unique<zmq::socket_t>(*API::GetZeroMQContext(), zmq::socket_type::pub);
        // With linger 0, messages still unsent when the socket closes are dropped instead of
        // holding up the end of the context.
        mPublishSocket->set(zmq::sockopt::linger, 0);
        // ZeroMQ applies the high-water mark only to later binds, so it is set before bind.
        mPublishSocket->set(zmq::sockopt::sndhwm, kPublishHighWaterMark);
        mPublishSocket->bind(mPublishEndpoint);
    }

    // The RPC server that held raw pointers to the old services was dropped above, so they can be
    // destroyed now.
    mServices.clear();
    AddService(std::make_unique<ClientServiceImpl>(*this), "ClientService");
    AddService(std::make_unique<SoundLibraryServiceImpl>(this, mFileSystem), "SoundLibraryService");
    AddService(std::make_unique<EventServiceImpl>(mEvents), "EventService");
    AddService(std::make_unique<FileSystemServiceImpl>(mFileSystem), "FileSystemService");
    AddService(std::make_unique<ObjectServiceImpl>(*this, mFileSystem), "ObjectService");
    AddService(std::make_unique<PanelServiceImpl>(*this), "PanelService");
    AddService(std::make_unique<ParameterDescriptorServiceImpl>(), "ParameterDescriptorService");
    AddService(std::make_unique<UndoServiceImpl>(), "UndoService");
    // Runs before the bind, so no request can arrive for a derived server's service that is not
    // yet registered.
    RegisterAdditionalServices();

    // A client's quick writes without waiting must land in the order sent,
    // or an older value could win; each client's channel is one peer.
    mRpcServer->bind(mRpcEndpoint, rpcz::request_order::per_peer);
    mRunning.store(true, std::memory_order_release);
    // A server started again publishes again.
    sIsShuttingDown.store(false, std::memory_order_release);
    // Stop leaves this flag true; unless it is cleared before the thread starts, Run would leave
    // its loop at once.
    mStopPing.store(false, std::memory_order_release);
    if (!IsThreadRunning())
        StartThread(5, SchedulingPolicy::OTHER);

    // Object and descriptor changes reach this server from here on. The socket is bound and
    // mRunning is set by now, otherwise PublishMessage would discard them.
    ServerObjectNotificationPublisher::GetInstance().Activate(*this);
    ServerParameterDescriptorNotificationPublisher::GetInstance().Activate(*this);

    // The first call fetches the stored factory and the second runs it. The factory may answer
    // null, hence the test that follows.
    if (LegacySampleServerFactory())
        mLegacySampleServer = LegacySampleServerFactory()();
    if (mLegacySampleServer)
        mLegacySampleServer->Start(kLegacySampleServerPort);
    return true;
}

void Server::AddService(std::unique_ptr<rpcz::service> service, const std::string& name)
{
    // The RPC server gets a bare pointer while mServices keeps ownership, so the pointer is taken
    // before the move.
    mRpcServer->register_service(service.get(), name);
    mServices.push_back(std::move(service));
}

void Server::Stop()
{
    if (!mRunning.load(std::memory_order_acquire))
        return;
    mBonjourService.reset();
    // Goes out while mRunning is still true, since PublishMessage would discard it later.
    PublishServerBroadcast(true);
    mApplication->terminate();
    if (mLegacySampleServer)
        mLegacySampleServer->Stop();
    // Deactivate waits for publisher calls in progress, so afterwards none of them still uses this
    // server.
    ServerObjectNotificationPublisher::GetInstance().Deactivate();
    ServerParameterDescriptorNotificationPublisher::GetInstance().Deactivate();
    mStopPing.store(true, std::memory_order_release);
    mWakeUp.set();
    {
        // Under this lock a concurrent PublishMessage has either finished sending or will see
        // mRunning false at its second test.
        std::lock_guard<std::mutex> lock(mPublishMutex);
        mRunning.store(false, std::memory_order_release);
        // What the sub-rate thread queued meanwhile goes nowhere.
        mNotificationQueue.Drain([](const SubRateNotificationQueue::Record&) {});
    }
    mApiPort.store(0, std::memory_order_release);
    sIsShuttingDown.store(true, std::memory_order_release);
}

void Server::Run()
{
    TavuProtocolMessage::ServerPublishMessage ping;
    ping.set_object_id(ObjectID::ServerBroadcast.GetValue());
    ping.mutable_server_ping();
    using Clock = std::chrono::steady_clock;
    try
    {
        // The first ping is due at once. After a ping at 0 ms the next is due at 2000; a wake at
        // 500 flushes the queue and then waits the remaining 1500.
        Clock::time_point nextPing = Clock::now();
        while (!mStopPing.load(std::memory_order_acquire))
        {
            const Clock::time_point now = Clock::now();
            if (now >= nextPing)
            {
                // PublishMessage drains the queue itself, so only the other branch needs a flush.
                PublishMessage(ping);
                nextPing = now + std::chrono::milliseconds(kHeartbeatIntervalMs);
            }
            else
            {
                FlushNotifications();
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(nextPing - Clock::now());
            // The event resets itself and keeps a signal given before the wait, so a record queued
            // during the flush still ends this wait early.
            if (left.count() > 0)
                mWakeUp.tryWait(static_cast<long>(left.count()));
        }
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "Server thread ends: %s\n", error.what());
    }
}

void Server::WakeForNotifications(void* server)
{
    static_cast<Server*>(server)->mWakeUp.set();
}

void Server::PublishMessage(const TavuProtocolMessage::ServerPublishMessage& message)
{
    // Spares a stopped server the mutex. The test is repeated under the lock because Stop may
    // clear the flag in between.
    if (!mRunning.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(mPublishMutex);
    if (!mRunning.load(std::memory_order_acquire))
        return;
    DrainNotificationsLocked();
    SendLocked(message);
}

void Server::FlushNotifications()
{
    if (mNotificationQueue.IsEmpty())
        return;
    std::lock_guard<std::mutex> lock(mPublishMutex);
    if (mRunning.load(std::memory_order_acquire))
        DrainNotificationsLocked();
}

// The caller holds mPublishMutex, which keeps draining to one thread at a time.
void Server::DrainNotificationsLocked()
{
    mNotificationQueue.Drain(
        [this](const SubRateNotificationQueue::Record& record)
        {
            // The object may have died since the change, or die while its
            // message is made: found again by its identifier, it is kept
            // until the message is made, and skipped once gone.
            TavuProtocolMessage::ServerPublishMessage message;
            bool made = false;
            // These two kinds carry all they need in the record, and a deleted object could not be
            // looked up anyway.
            if (record.kind == SubRateNotificationQueue::Kind::Deleted ||
                record.kind == SubRateNotificationQueue::Kind::UndoStatusChanged)
                made = ServerObjectNotificationPublisher::BuildMessage(record, nullptr, &mNotificationQueue,
                                                                       nullptr, message);
            else
            {
                const ServerObject::LiveUse use{ObjectID(record.objectId)};
                made = ServerObjectNotificationPublisher::BuildMessage(record, use.Get(), &mNotificationQueue,
                                                                       nullptr, message);
            }
            if (made)
                SendLocked(message);
        });
}

void Server::SendLocked(const TavuProtocolMessage::ServerPublishMessage& message)
{
    // Also caches the sizes that the serialisation below relies on, so the message must not change
    // in between. The caller holds mPublishMutex, as a ZeroMQ socket may not be used by several
    // threads at once.
    const std::size_t size = message.ByteSizeLong();
    zmq::message_t frame(size);
    message.SerializeWithCachedSizesToArray(static_cast<uint8_t*>(frame.data()));
    // A PUB socket never blocks; without a high-water mark it drops nothing.
    (void)mPublishSocket->send(frame, zmq::send_flags::dontwait);
}

void Server::PublishServerBroadcast(bool quitting)
{
    TavuProtocolMessage::ServerPublishMessage message;
    message.set_object_id(ObjectID::ServerBroadcast.GetValue());
    if (quitting)
        message.mutable_server_quitting();
    else
        message.mutable_server_ping();
    PublishMessage(message);
}

void Server::PublishBonjourService(const std::string& serverName)
{
    const int port = mApiPort.load(std::memory_order_acquire);
    if (port == 0 || mServiceType.empty())
        return;
    // Built before the old announcement is replaced, so that one stays if construction throws.
    auto service =
        std::make_unique<Bonjour::Service>("local", mServiceType, serverName, static_cast<uint16_t>(port));
    mBonjourService = std::move(service);
    mBonjourService->PublishWithOptions(0);
}

void Server::Rename(const std::string& serverName)
{
    // Only an existing announcement is renewed; otherwise the new name is not kept.
    if (mBonjourService)
        PublishBonjourService(serverName);
}

int Server::AddClient(const std::string& /*name*/)
{
    return mNextClientId.fetch_add(1, std::memory_order_acq_rel);
}

void Server::RemoveClient(int /*clientId*/) {}

void Server::RequestToQuit()
{
    mQuitRequested.store(true, std::memory_order_release);
}

Object* Server::GetMutableObject(const std::string& path)
{
    Object* found = GetMutableChildObjectByPath(path.c_str());
    if (found == nullptr)
        return nullptr;
    // Holds the alias's target while it is marked published. Resolving may answer null, which the
    // caller then gets.
    boost::intrusive_ptr<Object> target = found->ResolveAlias();
    Object* object = target.get();
    if (object != nullptr)
        object->EnablePublishingForObject();
    return object;
}

boost::intrusive_ptr<Object> Server::GetObjectFromDirectory(const std::string& path)
{
    return boost::intrusive_ptr<Object>(GetMutableObject(path));
}
} // namespace Quorvane
