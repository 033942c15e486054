#pragma once

#include "Object/ObjectDirectory.h"
#include "Object/ObjectID.h"
#include "Util/Thread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace zmq
{
class socket_t;
class message_t;
} // namespace zmq

namespace rpcz
{
class application;
}

namespace TavuProtocolMessage
{
class ServerPublishMessage;
class ClientService_Stub;
class ObjectService_Stub;
class ParameterDescriptorService_Stub;
class UndoService_Stub;
class EventService_Stub;
class PanelService_Stub;
class SoundLibraryService_Stub;
class FileSystemService_Stub;
} // namespace TavuProtocolMessage

namespace Quorvane
{
class Object;
class ParameterDescriptorRemapping;
class ParameterDescriptorRemappingList;
class RemoteObject;
class RemoteEventManager;
class RemoteFileSystem;
class RemotePerformanceMixerFeedback;
class RemoteSoundLibrary;

// Receives the publish messages addressed to one object id, on the client's
// "Client" thread.
class ServerMessageListener
{
  public:
    virtual ~ServerMessageListener() = default;
    virtual void ServerMessageReceived(const TavuProtocolMessage::ServerPublishMessage& message) = 0;
};

// One connection to an object server: the RPC services, the subscription to
// its publish channel and the "Client" thread that receives it, keeps the
// connection alive and hands each message to the listeners of its object.
class Client : public ObjectDirectory, public Thread
{
  public:
    class ConnectionListener
    {
      public:
        virtual ~ConnectionListener() = default;
        virtual void ClientConnected(Client* client) = 0;
        virtual void ClientDisconnected(Client* client) = 0;
    };

    static constexpr int kDefaultDeadlineMs = 5000;
    static constexpr int kPollTimeoutMs = 2000;
    // Silent poll cycles tolerated before the server counts as lost.
    static constexpr int kMaxMissedPolls = 3;
    static constexpr int kSuspendedSleepMs = 100;
    // No limit: when the client thread falls behind, the notifications
    // queue until it catches up; a dropped one would leave a proxy stale.
    static constexpr int kSubscriptionHighWaterMark = 0;
    // No publish frame of a server comes near this; a larger one is dropped
    // by the subscription socket.
    static constexpr std::int64_t kMaxPublishMessageBytes = 16 * 1024 * 1024;

    Client();
    ~Client() override;

    // The proxy of the object the server names by this path, or null.
    boost::intrusive_ptr<Object> GetObjectFromDirectory(const std::string& path) override;

    // --- object registry -------------------------------------------------
    // The registered proxy of the object, or a new one; null when not
    // connected or when the server does not know the object.
    boost::intrusive_ptr<Object> GetObjectInternal(const std::string& path);
    boost::intrusive_ptr<Object> GetObjectInternal(ObjectID id);
    // A registered valid proxy, no reference taken; meant for the client
    // thread, where proxies are deleted.
    RemoteObject* GetObjectWithoutCreating(const std::string& path);
    RemoteObject* GetObjectWithoutCreating(ObjectID id);
    // Proxies for many paths with at most one digest request (and one for
    // their descriptors). False only for a single path that gave null.
    bool GetObjects(const std::vector<std::string>& paths, std::vector<boost::intrusive_ptr<Object>>& out);
    bool CollectModulationTargets(ObjectID id, std::vector<boost::intrusive_ptr<Object>>& out);
    void AddObjectToMap(const std::string& path, RemoteObject* proxy);
    // Removes only the entries that name this proxy.
    void UnregisterObject(RemoteObject* proxy);
    void UnregisterDescendants(ObjectID id);
    // The removed children and their descendants leave the path registry.
    void UnregisterRemovedChildren(ObjectID parentId, int start, int count);
    void UpdatePathMapForDescendants(ObjectID id, const std::string& newName);
    std::size_t GetNumRegisteredObjects();

    boost::intrusive_ptr<Object> GetPerformanceFromPool(std::int64_t poolId);
    boost::intrusive_ptr<Object> GetProgramFromPool(std::int64_t poolId);

    // --- descriptor remappings -------------------------------------------
    void AddParameterDescriptorRemappingList(std::shared_ptr<ParameterDescriptorRemappingList> list);
    void
    RemoveParameterDescriptorRemappingList(const std::shared_ptr<ParameterDescriptorRemappingList>& list);
    // The first answer of the lists in the order they were added.
    std::shared_ptr<const ParameterDescriptorRemapping>
    GetParameterDescriptorRemapping(const std::string& name);

    virtual std::string GetRequiredProductName() const { return std::string(); }
    virtual int GetRequiredProductVersionMajor() const { return 0; }
    virtual int GetRequiredProductVersionMinor() const { return 0; }
    virtual void RegisterAdditionalServices() {}

    // Calls go to "tcp://address:port", publish messages come from port + 1.
    bool Connect(const std::string& clientName, const std::string& host, int port);
    bool Connect(const std::string& clientName, const std::string& rpcEndpoint,
                 const std::string& publishEndpoint);
    bool IsConnected() const;
    // Wakes the client thread, which closes the connection; does not wait.
    // From here on the services are no longer handed out, so that nothing
    // is sent on a connection that is going.
    void Close();
    // Connected, and no close asked for since.
    bool AcceptsCalls() const;
    // Logs the first change dropped since the last connect, so that a panel
    // turned while the server is away does not flood the log.
    void ReportDroppedChange();

    bool VerifyProductAndVersion();
    void RequestServerToQuit();
    bool WriteGlobalSettings();
    ObjectID GetObjectID(const std::string& path);

    void AddConnectionListener(ConnectionListener* listener);
    void RemoveConnectionListener(ConnectionListener* listener);
    // The subscription receives every message; nothing to do.
    void SubscribeToServerMessagesForObject(ObjectID /*id*/, bool /*subscribe*/) {}

    void AddServerMessageListener(ObjectID id, ServerMessageListener* listener);
    void RemoveServerMessageListener(ObjectID id, ServerMessageListener* listener);
    // Returns once no other thread is delivering a message to the listener,
    // so that a removed listener may be deleted. Listeners deleted on the
    // "Client" thread itself need not wait; a caller must hold no lock the
    // listener takes.
    void WaitForDeliveryToEnd(ServerMessageListener* listener);
    // Entries for the id, slots emptied during a delivery included.
    std::size_t GetNumServerMessageListeners(ObjectID id);
    // True when the server's notification of a new checkpoint was handled
    // within the time-out: every message published before it was applied.
    bool MakeCheckpoint(int timeoutMs);
    // Deleted on the client thread after the current message.
    void DeleteObjectLater(RemoteObject* proxy);

    // While set, the client thread applies nothing and counts no silent
    // cycles (the engine's shutdown writes its settings meanwhile).
    void SetPollingSuspended(bool suspended)
    {
        mPollingSuspended.store(suspended, std::memory_order_release);
    }
    bool IsPollingSuspended() const { return mPollingSuspended.load(std::memory_order_acquire); }

    const std::string& GetClientName() const { return mClientName; }
    int GetDeadline() const { return mDeadlineMs; }
    int GetClientID() const { return mClientId.load(std::memory_order_acquire); }
    int GetMissedPolls() const { return mMissedPolls.load(std::memory_order_acquire); }
    // Waits at most the time-out for the client thread to leave Run; true
    // when it is not running.
    bool WaitForRunFinished(int timeoutMs);

    RemoteEventManager& GetRemoteEventManager() { return *mRemoteEventManager; }
    RemoteFileSystem& GetRemoteFileSystem() { return *mRemoteFileSystem; }
    // Null while not connected.
    RemotePerformanceMixerFeedback* GetPerformanceMixerFeedback() const { return mMixerFeedback.get(); }
    // The server's sound library, made at every connect; null while not connected.
    RemoteSoundLibrary* GetSoundLibrary() const { return mSoundLibrary.get(); }

    // The services of the current connection; null before the first
    // connect and once a close was asked for. A stub handed out stays valid
    // until the client is destroyed, also when a later connect replaces it.
    TavuProtocolMessage::ClientService_Stub* GetClientService() const;
    TavuProtocolMessage::ObjectService_Stub* GetObjectService() const;
    TavuProtocolMessage::ParameterDescriptorService_Stub* GetParameterDescriptorService() const;
    TavuProtocolMessage::UndoService_Stub* GetUndoService() const;
    TavuProtocolMessage::EventService_Stub* GetEventService() const;
    TavuProtocolMessage::PanelService_Stub* GetPanelService() const;
    TavuProtocolMessage::SoundLibraryService_Stub* GetSoundLibraryService() const;
    TavuProtocolMessage::FileSystemService_Stub* GetFileSystemService() const;

  protected:
    void Run() override;
    // One poll cycle; false when it closed the connection. With the wait
    // flag, true only when the awaited checkpoint arrived in it.
    bool PollServerPublishMessage(std::uint32_t checkpoint, bool waitForCheckpoint);
    void NotifyToListener(const TavuProtocolMessage::ServerPublishMessage& message);

  private:
    // Released with false when the connection closes before it arrives.
    struct WaitedCheckpoint
    {
        std::uint32_t id = 0;
        bool signalled = false;
        bool discarded = false;
    };

    void InternalClose(bool serverLost);
    // The subscription and wake-up sockets gone with their endpoints, under
    // mWakeUpEndpointMutex; the wake-up name is free again at once.
    void ReleaseSocketsLocked();
    // A stub of the current connection while calls are accepted.
    template <class Stub> Stub* HandOut(const std::unique_ptr<Stub>& stub) const;
    // Keeps the stubs a connect replaces: other threads may still hold them.
    void RetireStubs();
    void CleanupListenerList(ObjectID id);
    void DoPendingDeleteObjects();
    bool IsClientThread() const;

    std::string mClientName = "Unnamed Client";
    int mDeadlineMs = kDefaultDeadlineMs;
    std::atomic<int> mClientId{-1};
    std::atomic<bool> mClosed{true};
    std::atomic<bool> mCloseRequested{false};
    std::atomic<bool> mDropReported{false};
    bool mCloseOnServerLoss = true;
    std::vector<ConnectionListener*> mConnectionListeners;

    std::map<std::int64_t, std::vector<ServerMessageListener*>> mListenerMap;
    std::set<std::int64_t> mCleanupSet;
    int mDispatchDepth = 0;
    std::mutex mListenerMutex;
    // Deliveries in progress (nested ones included), under mListenerMutex.
    std::vector<std::pair<ServerMessageListener*, std::thread::id>> mDeliveries;
    std::condition_variable mDeliveryEnded;
    // Guards the registry's maps; the close clears under it.
    std::recursive_mutex mMapMutex;
    std::map<std::int64_t, RemoteObject*> mIdMap;
    // Both directions of the path map: a path names one proxy, a proxy is
    // under one path.
    std::map<std::string, RemoteObject*> mPathMap;
    std::map<RemoteObject*, std::string> mPathOfProxy;
    std::multimap<std::int64_t, RemoteObject*> mAncestorMap;

    // Read on the client thread while the application may change it.
    std::mutex mRemappingListMutex;
    std::vector<std::shared_ptr<ParameterDescriptorRemappingList>> mRemappingLists;

    std::unique_ptr<RemoteEventManager> mRemoteEventManager;
    std::unique_ptr<RemoteFileSystem> mRemoteFileSystem;
    std::unique_ptr<RemotePerformanceMixerFeedback> mMixerFeedback;
    std::unique_ptr<RemoteSoundLibrary> mSoundLibrary;

    std::unique_ptr<zmq::socket_t> mSubscriptionSocket;
    std::unique_ptr<zmq::socket_t> mWakeUpSocket;
    std::atomic<bool> mHasSubscription{false};
    // Close reads it on the caller's thread while the close clears it.
    std::mutex mWakeUpEndpointMutex;
    std::string mWakeUpEndpoint;
    std::string mPublishEndpoint;
    std::string mRpcEndpoint;
    std::unique_ptr<rpcz::application> mApplication;
    std::unique_ptr<zmq::message_t> mReceiveBuffer;
    std::atomic<int> mMissedPolls{0};

    // Written by Connect under the unique lock, read by the getters under
    // the shared one.
    mutable std::shared_mutex mStubMutex;
    std::vector<std::shared_ptr<void>> mRetiredStubs;
    std::unique_ptr<TavuProtocolMessage::ClientService_Stub> mClientService;
    std::unique_ptr<TavuProtocolMessage::ObjectService_Stub> mObjectService;
    std::unique_ptr<TavuProtocolMessage::ParameterDescriptorService_Stub> mParameterDescriptorService;
    std::unique_ptr<TavuProtocolMessage::UndoService_Stub> mUndoService;
    std::unique_ptr<TavuProtocolMessage::EventService_Stub> mEventService;
    std::unique_ptr<TavuProtocolMessage::PanelService_Stub> mPanelService;
    std::unique_ptr<TavuProtocolMessage::SoundLibraryService_Stub> mSoundLibraryService;
    std::unique_ptr<TavuProtocolMessage::FileSystemService_Stub> mFileSystemService;

    std::mutex mPendingDeletionMutex;
    std::set<RemoteObject*> mPendingDeletions;

    std::mutex mCheckpointMutex;
    std::condition_variable mCheckpointSignal;
    std::vector<std::shared_ptr<WaitedCheckpoint>> mWaitedCheckpoints;

    std::mutex mRunMutex;
    std::condition_variable mRunFinishedSignal;
    bool mRunFinished = true;
    std::atomic<bool> mPollingSuspended{false};
};
} // namespace Quorvane
