#pragma once

#include "API/ObjectServer/LegacySampleServer.h"
#include "API/ObjectServer/SubRateNotificationQueue.h"
#include "Object/ObjectDirectory.h"
#include "Object/ServerObject.h"
#include "Util/Thread.h"

#include <Poco/Event.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zmq
{
class socket_t;
}
namespace rpcz
{
class application;
class server;
class service;
} // namespace rpcz
namespace TavuProtocolMessage
{
class ServerPublishMessage;
}
namespace Bonjour
{
class Service;
}

namespace Quorvane
{
class EventManagerBase;
class FileSystemBase;

// The root of the object tree and the process's RPC server: it binds the
// request and publish endpoints, registers the services, pings its clients
// every 2 s on the "Server" thread, announces itself on DNS-SD when asked,
// records a client's request to quit and resolves paths for the services.
// Every change notification leaves through its publish socket.
class Server : public ServerObject, public ObjectDirectory, public Thread
{
  public:
    // No limit: a slow subscriber never blocks a publishing thread nor loses
    // a message; what it has not read yet queues in memory.
    static constexpr int kPublishHighWaterMark = 0;
    static constexpr int kHeartbeatIntervalMs = 2000;
    static constexpr int kLegacySampleServerPort = 9876;

    explicit Server(const std::string& serviceType);
    ~Server() override;

    virtual std::string GetProductName() const { return std::string(); }
    virtual int GetProductVersionMajor() const { return 0; }
    virtual int GetProductVersionMinor() const { return 0; }
    boost::intrusive_ptr<Object> GetObjectFromDirectory(const std::string& path) override;
    // Called by Start after the standard services are registered.
    virtual void RegisterAdditionalServices() {}

    // "tcp://*:port" for requests and port + 1 for notifications (127.0.0.1
    // instead of * when local only); DNS-SD publication when asked and the
    // endpoints are reachable from outside. Raises on a failed bind.
    bool Start(int port, const std::string& serverName, bool publish);
    bool Start(const std::string& rpcEndpoint, const std::string& publishEndpoint);
    // Nothing when not running. RPC requests are served until destruction.
    void Stop();

    // Sends nothing while not running. What the sub-rate thread queued
    // before goes first.
    void PublishMessage(const TavuProtocolMessage::ServerPublishMessage& message);
    // Sends what the sub-rate thread queued so far (a hand-off's reply
    // follows its task's notifications).
    void FlushNotifications();
    SubRateNotificationQueue& GetNotificationQueue() { return mNotificationQueue; }

    void PublishBonjourService(const std::string& serverName);
    void Rename(const std::string& serverName);

    int AddClient(const std::string& name);
    void RemoveClient(int clientId);
    void RequestToQuit();
    bool IsQuitRequested() const { return mQuitRequested.load(std::memory_order_acquire); }

    // Resolves a "|" path from this root, follows an alias and marks the
    // object and its ancestors published; null when a step is missing.
    Object* GetMutableObject(const std::string& path);

    bool IsRunning() const { return mRunning.load(std::memory_order_acquire); }
    int GetApiPort() const { return mApiPort.load(std::memory_order_acquire); }
    const std::string& GetServiceType() const { return mServiceType; }
    bool HasBonjourService() const { return mBonjourService != nullptr; }
    rpcz::server* GetRpcServer() const { return mRpcServer.get(); }

    // Binds 127.0.0.1 instead of every interface (and publishes nothing
    // on DNS-SD); set before Start.
    void SetLocalOnly(bool localOnly) { mLocalOnly = localOnly; }
    static void SetLegacySampleServerFactory(LegacySampleServer::Factory factory);
    // What the event and file-system services act on; by default the
    // engine's. Set before Start.
    void SetServiceTargets(EventManagerBase* events, FileSystemBase* fileSystem)
    {
        mEvents = events;
        mFileSystem = fileSystem;
    }

    static std::atomic<Server*> sServerInstance;
    static std::atomic<bool> sIsShuttingDown;

  protected:
    void Run() override;
    // The services in registration order; a derived server adds its own in
    // RegisterAdditionalServices.
    void AddService(std::unique_ptr<rpcz::service> service, const std::string& name);

  private:
    static void WakeForNotifications(void* server);
    void DrainNotificationsLocked();
    void SendLocked(const TavuProtocolMessage::ServerPublishMessage& message);
    void PublishServerBroadcast(bool quitting);

    const std::string mServiceType;
    std::unique_ptr<Bonjour::Service> mBonjourService;
    std::atomic<int> mApiPort{0};
    std::atomic<bool> mRunning{false};
    std::atomic<bool> mStopPing{false};
    std::atomic<bool> mQuitRequested{false};
    std::atomic<uint16_t> mNextClientId{1};
    bool mLocalOnly = false;
    EventManagerBase* mEvents = nullptr;
    FileSystemBase* mFileSystem = nullptr;
    std::string mRpcEndpoint;
    std::string mPublishEndpoint;

    std::mutex mPublishMutex;
    std::unique_ptr<zmq::socket_t> mPublishSocket;
    std::unique_ptr<rpcz::application> mApplication;
    std::unique_ptr<rpcz::server> mRpcServer;
    std::vector<std::unique_ptr<rpcz::service>> mServices;
    Poco::Event mWakeUp{Poco::Event::EVENT_AUTORESET};
    std::unique_ptr<LegacySampleServer> mLegacySampleServer;
    SubRateNotificationQueue mNotificationQueue;
};
} // namespace Quorvane
