#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zmq
{
class context_t;
class socket_t;
} // namespace zmq

namespace rpcz
{
class closure;
class connection_manager;
class message_iterator;
class message_vector;
class sync_event;

// What a completion callback learns of its call.
enum connection_manager_status
{
    // A reply arrived; the iterator stands on the first frame after the event id.
    CONNECTION_MANAGER_DONE = 2,
    // The deadline passed first.
    CONNECTION_MANAGER_DEADLINE_EXCEEDED = 3,
    // The manager was destroyed while the call was pending; runs on the
    // destroying manager's broker thread, after its workers ended.
    CONNECTION_MANAGER_TERMINATED = 4,
};

using client_request_callback = std::function<void(connection_manager_status, message_iterator&)>;

// Travels from the calling thread to the broker with each request.
struct remote_response_wrapper
{
    std::int64_t deadline_ms = -1; // -1: none
    std::uint64_t start_time = 0;  // zclock_time when sent
    client_request_callback callback;
};

// A bind or connect the broker could not carry out; the broker runs on.
class endpoint_error : public std::runtime_error
{
  public:
    endpoint_error(const std::string& endpoint, int error);
    int error_number() const { return mError; }

  private:
    int mError;
};

// One client socket of a manager.
class connection
{
  public:
    connection() = default;
    connection(connection_manager* manager, std::uint64_t index) : mManager(manager), mIndex(index) {}

    // Returns at once; the callback later runs on a worker thread.
    void send_request(message_vector& request, std::int64_t deadlineMs, client_request_callback callback);

    std::uint64_t index() const { return mIndex; }

  private:
    connection_manager* mManager = nullptr;
    std::uint64_t mIndex = 0;
};

// What a server function gets for one incoming request.
class client_connection
{
  public:
    client_connection(connection_manager* manager, std::uint64_t socketIndex, std::string senderIdentity,
                      std::string eventId)
        : mManager(manager), mSocketIndex(socketIndex), mSender(std::move(senderIdentity)),
          mEventId(std::move(eventId))
    {
    }

    // Sends the frames back to the sender under the request's event id; from
    // any thread.
    void reply(message_vector& frames) const;

  private:
    void send_reply(zmq::socket_t& socket, message_vector& frames) const;

    connection_manager* mManager;
    std::uint64_t mSocketIndex;
    std::string mSender;
    std::string mEventId;
};

using server_function = std::function<void(const client_connection&, message_iterator&)>;

// How a bound socket hands its requests to the workers: to any worker, so
// that one peer's requests may run at once, or each peer's in the order they
// came, with different peers still in parallel.
enum class request_order
{
    any_worker,
    per_peer,
};

namespace internal
{
struct frontend_sockets;
struct frontend_socket_use;
struct broker_state;
struct network_request_counts
{
    std::atomic<std::uint64_t> read{0};
    std::atomic<std::uint64_t> admitted{0};
};
} // namespace internal

// Owns the broker thread, which alone touches the network sockets, and the
// worker threads on which handlers and completions run. Every operation may
// be called from any thread.
class connection_manager
{
  public:
    // Largest frame a network peer may send; a larger one drops the peer
    // before anything is allocated for it.
    static constexpr std::int64_t kMaxNetworkFrameSize = 64 * 1024 * 1024;
    // Commands handed to workers and not yet finished; past this new server
    // requests are dropped unanswered. Completions and internal commands are
    // never dropped.
    static constexpr std::size_t kMaxQueuedRequests = 1024;
    // ... and at most this many bytes of them.
    static constexpr std::size_t kMaxQueuedRequestBytes = 32 * 1024 * 1024;

    // workerCount at least 1. eventIdState replaces the event-id generator's
    // starting state (tests).
    connection_manager(zmq::context_t* context, int workerCount,
                       std::optional<std::uint64_t> eventIdState = std::nullopt);
    virtual ~connection_manager();
    connection_manager(const connection_manager&) = delete;
    connection_manager& operator=(const connection_manager&) = delete;

    // Both raise endpoint_error when the endpoint cannot be used.
    virtual connection connect(const std::string& endpoint);
    virtual void bind(const std::string& endpoint, server_function function,
                      request_order order = request_order::any_worker);
    // A worker runs the one-shot closure.
    virtual void add(closure* callback);
    virtual void run();
    virtual void terminate();

    zmq::context_t* context() const { return mContext; }
    const std::string& frontend_endpoint() const { return mFrontendEndpoint; }

    // The event-id recurrence: the next state, which is also the id.
    static std::uint64_t next_event_id(std::uint64_t state);

    // Requests the broker has read from network peers, and those of them it
    // handed to a worker rather than dropped.
    std::uint64_t network_requests_read() const
    {
        return mNetworkRequests.read.load(std::memory_order_relaxed);
    }
    std::uint64_t network_requests_admitted() const
    {
        return mNetworkRequests.admitted.load(std::memory_order_relaxed);
    }

  private:
    friend class connection;
    friend class client_connection;

    // The calling thread's socket, held until the use goes.
    internal::frontend_socket_use get_frontend_socket();

    zmq::context_t* mContext;
    std::string mFrontendEndpoint;
    std::uint64_t mSerial;
    std::unique_ptr<sync_event> mTerminated;
    std::shared_ptr<internal::frontend_sockets> mFrontendSockets;
    std::vector<std::thread> mWorkers;
    internal::network_request_counts mNetworkRequests;
    std::thread mBroker;
};
} // namespace rpcz
