#include "API/ConnectionManager.h"

#include "API/Reactor.h"
#include "API/RpcCallback.h"
#include "API/SyncEvent.h"
#include "API/ZmqUtils.h"
#include "Util/Log.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <sstream>
#include <unistd.h>
#include <unordered_map>

namespace rpcz
{
namespace
{
// Internal command bytes, frontend side.
constexpr char kRequest = 1;
constexpr char kConnect = 2;
constexpr char kBind = 3;
constexpr char kReply = 4;
constexpr char kQuitWorkers = 15;
constexpr char kRunClosure = 17;
constexpr char kWorkerReady = 33;
constexpr char kWorkerQuit = 34;
constexpr char kWorkerDone = 35;
// Worker side.
constexpr char kWorkerRunClosure = 17;
constexpr char kWorkerHandleRequest = 18;
constexpr char kWorkerHandleResponse = 19;
constexpr char kWorkerQuitCommand = 31;

constexpr std::uint64_t kEventIdModulus = 9223372036854775643ULL; // 2^63 - 165

std::atomic<std::uint64_t> sNextManagerSerial{1};

void SetInternalOptions(zmq::socket_t& socket)
{
    socket.set(zmq::sockopt::linger, 0);
    // Internal commands, replies and completions are never dropped; floods
    // are bounded where network requests enter instead.
    socket.set(zmq::sockopt::sndhwm, 0);
    socket.set(zmq::sockopt::rcvhwm, 0);
}

void SetNetworkOptions(zmq::socket_t& socket)
{
    socket.set(zmq::sockopt::linger, 0);
    socket.set(zmq::sockopt::maxmsgsize, connection_manager::kMaxNetworkFrameSize);
    // A router drops what it sends past the peer's mark: the mark holds the
    // reply of every request admitted, so a slow reader loses none of them.
    socket.set(zmq::sockopt::sndhwm, static_cast<int>(2 * connection_manager::kMaxQueuedRequests));
}

char ReadCommand(message_iterator& iterator)
{
    if (!iterator.has_more())
        fatal("Internal RPC message without a command");
    zmq::message_t& frame = iterator.next();
    if (frame.size() != 1)
        fatal("Internal RPC command of the wrong size");
    return *static_cast<const char*>(frame.data());
}

void ReadEmptyInternalFrame(message_iterator& iterator)
{
    if (!iterator.has_more() || iterator.next().size() != 0)
        fatal("Internal RPC message without an empty delimiter");
}

std::uint64_t ReadInternalUint64(message_iterator& iterator)
{
    std::uint64_t value = 0;
    if (!iterator.has_more() || !message_to_uint64(iterator.next(), &value))
        fatal("Internal RPC message without a 64-bit argument");
    return value;
}

template <typename T> T ReadInternalPointer(message_iterator& iterator)
{
    if (!iterator.has_more())
        fatal("Internal RPC message without a pointer");
    zmq::message_t& frame = iterator.next();
    if (frame.size() != sizeof(T))
        fatal("Internal RPC pointer of the wrong size");
    T pointer;
    std::memcpy(&pointer, frame.data(), sizeof pointer);
    return pointer;
}
} // namespace

namespace internal
{
// One calling thread's socket to a manager's frontend. Closed when its
// thread ends or when the manager goes, whichever comes first.
struct thread_socket
{
    std::mutex mutex;
    zmq::socket_t* socket = nullptr;

    void close()
    {
        std::lock_guard<std::mutex> lock(mutex);
        delete socket;
        socket = nullptr;
    }
};

// Held while a thread sends or waits on its socket: the manager's end closes
// it between two uses, never during one.
struct frontend_socket_use
{
    std::unique_lock<std::mutex> lock;
    zmq::socket_t* socket;
};

struct frontend_sockets
{
    std::mutex mutex;
    std::vector<std::shared_ptr<thread_socket>> all;
};

namespace
{
struct thread_sockets
{
    // Manager serials are never reused, so a new manager at an old address
    // never finds a dead one's socket.
    std::unordered_map<std::uint64_t, std::shared_ptr<thread_socket>> byManager;

    ~thread_sockets()
    {
        for (auto& [serial, entry] : byManager)
            entry->close();
    }
};

thread_local thread_sockets tThreadSockets;

// The socket of the worker running on this thread, if any: a reply sent
// from a worker goes on it, in line with the worker's "done", rather than
// through a second socket the broker must also wake for.
struct worker_socket
{
    const connection_manager* manager = nullptr;
    zmq::socket_t* socket = nullptr;
};

thread_local worker_socket tWorkerSocket;
} // namespace

// The broker: owns every socket but the workers' and calling threads' own.
class connection_manager_thread
{
  public:
    connection_manager_thread(zmq::context_t& context, zmq::socket_t* frontend, int workerCount,
                              std::optional<std::uint64_t> eventIdState, network_request_counts& requests)
        : mContext(context), mFrontend(frontend), mWorkerCount(workerCount), mRequests(requests)
    {
        // The generator starts from its own address and the process id.
        mEventIdState = eventIdState
                            ? *eventIdState
                            : (static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(this)) << 32) +
                                  static_cast<std::uint64_t>(::getpid());
        // Until the loop starts the frontend is the broker's own.
        mReactor.add_socket(mFrontend, new_permanent_callback([this] { handle_frontend_socket(); }));
    }

    void run(sync_event* started)
    {
        for (int i = 0; i < mWorkerCount; ++i)
        {
            message_iterator iterator(mFrontend);
            std::string identity = message_to_string(iterator.next());
            ReadEmptyInternalFrame(iterator);
            if (ReadCommand(iterator) != kWorkerReady)
                fatal("Unexpected message while the RPC workers start");
            mWorkerQueues[identity];
            mWorkers.push_back(std::move(identity));
        }
        started->signal();
        mReactor.loop();
        terminate_pending_calls();
    }

  private:
    void terminate_pending_calls()
    {
        auto pending = std::move(mPendingCalls);
        mPendingCalls.clear();
        // The reactor deletes their closures; they find no call when run.
        mDeadlineTimers.clear();
        for (auto& [eventId, callback] : pending)
        {
            message_iterator none(nullptr);
            try
            {
                callback(CONNECTION_MANAGER_TERMINATED, none);
            }
            catch (const std::exception& e)
            {
                QUORVANE_LOG("RPC completion raised: %s", e.what());
            }
        }
    }

    // The worker with the fewest commands queued, an idle one if any; ties
    // go round the workers in turn, from the one that last became idle. A
    // worker held up by a slow command (a write waiting for the sub-rate
    // thread) so gets no more while another has fewer.
    const std::string& choose_worker()
    {
        std::size_t best = 0;
        std::size_t fewest = std::numeric_limits<std::size_t>::max();
        for (std::size_t n = 0; n < mWorkers.size() && fewest > 0; ++n)
        {
            const std::size_t index = (mRoundRobin + n) % mWorkers.size();
            const std::size_t queued = mWorkerQueues[mWorkers[index]].size();
            if (queued < fewest)
            {
                best = index;
                fewest = queued;
            }
        }
        mRoundRobin = (best + 1) % mWorkers.size();
        mChosen = mWorkers[best];
        return mChosen;
    }

    // A peer's requests go to the worker that still has one of them queued
    // or running, so that they are handled in the order they came; a peer
    // with none pending may go to any worker, which keeps different peers
    // in parallel.
    const std::string& choose_worker_for(const std::string& peer)
    {
        auto pending = mPeerWork.find(peer);
        if (pending != mPeerWork.end())
        {
            mChosen = pending->second.worker;
            ++pending->second.count;
            return mChosen;
        }
        const std::string& worker = choose_worker();
        mPeerWork.emplace(peer, peer_work{worker, 1});
        return worker;
    }

    // [worker][empty][command], more frames to follow. A worker finishes its
    // commands in order, so its queue tells what each "done" frees. A
    // request names its peer; other commands name none.
    void begin_worker_command(char command, std::size_t requestBytes = 0, const std::string* peer = nullptr)
    {
        const std::string& worker = peer != nullptr ? choose_worker_for(*peer) : choose_worker();
        mWorkerQueues[worker].push_back(
            queued_command{requestBytes, peer != nullptr ? *peer : std::string()});
        ++mOutstanding;
        mOutstandingBytes += requestBytes;
        send_string(*mFrontend, worker, ZMQ_SNDMORE);
        send_empty_message(*mFrontend, ZMQ_SNDMORE);
        send_char(*mFrontend, command, ZMQ_SNDMORE);
    }

    void handle_frontend_socket()
    {
        message_iterator iterator(mFrontend);
        std::string sender = message_to_string(iterator.next());
        ReadEmptyInternalFrame(iterator);
        switch (ReadCommand(iterator))
        {
        case kRequest:
            handle_request(iterator);
            break;
        case kConnect:
            handle_connect(sender, iterator);
            break;
        case kBind:
            handle_bind(sender, iterator);
            break;
        case kReply:
        {
            const std::uint64_t index = ReadInternalUint64(iterator);
            if (index >= mServerSockets.size())
                fatal("Reply for an unknown server socket");
            forward_messages(iterator, *mServerSockets[index]);
            break;
        }
        case kQuitWorkers:
            mShuttingDown = true;
            for (const std::string& worker : mWorkers)
            {
                send_string(*mFrontend, worker, ZMQ_SNDMORE);
                send_empty_message(*mFrontend, ZMQ_SNDMORE);
                send_char(*mFrontend, kWorkerQuitCommand, 0);
            }
            break;
        case kRunClosure:
        {
            closure* callback = ReadInternalPointer<closure*>(iterator);
            if (mShuttingDown)
            {
                delete callback;
                break;
            }
            begin_worker_command(kWorkerRunClosure);
            send_pointer(*mFrontend, callback, 0);
            break;
        }
        case kWorkerReady:
            fatal("An RPC worker announced itself after start-up");
        case kWorkerQuit:
            std::erase(mWorkers, sender);
            mWorkerQueues.erase(sender);
            std::erase_if(mPeerWork, [&sender](const auto& entry) { return entry.second.worker == sender; });
            mRoundRobin = 0;
            if (mWorkers.empty())
                mReactor.set_should_quit();
            break;
        case kWorkerDone:
        {
            // The quit command is answered too but was never counted.
            auto queue = mWorkerQueues.find(sender);
            if (queue != mWorkerQueues.end() && !queue->second.empty())
            {
                const queued_command& done = queue->second.front();
                mOutstandingBytes -= done.bytes;
                if (!done.peer.empty())
                {
                    auto pending = mPeerWork.find(done.peer);
                    if (pending != mPeerWork.end() && --pending->second.count == 0)
                        mPeerWork.erase(pending);
                }
                queue->second.pop_front();
                --mOutstanding;
                // Idle the shortest time, its stack and buffers are the
                // likeliest still in the cache: it is tried first.
                if (queue->second.empty())
                {
                    const auto found = std::find(mWorkers.begin(), mWorkers.end(), sender);
                    if (found != mWorkers.end())
                        mRoundRobin = static_cast<std::size_t>(found - mWorkers.begin());
                }
            }
            break;
        }
        default:
            break;
        }
    }

    void handle_request(message_iterator& iterator)
    {
        const std::uint64_t index = ReadInternalUint64(iterator);
        if (!iterator.has_more())
            fatal("Request without its completion");
        remote_response_wrapper* wrapper = object_from_message<remote_response_wrapper>(iterator.next());
        if (wrapper == nullptr)
            fatal("Request completion of the wrong size");
        if (index >= mClientSockets.size())
            fatal("Request on an unknown connection");
        mEventIdState = connection_manager::next_event_id(mEventIdState);
        const std::uint64_t eventId = mEventIdState;
        mPendingCalls[eventId] = std::move(wrapper->callback);
        if (wrapper->deadline_ms != -1)
        {
            const std::uint64_t due = wrapper->start_time + static_cast<std::uint64_t>(wrapper->deadline_ms);
            closure* timeout = new_callback([this, eventId] { handle_timeout(eventId); });
            mReactor.run_closure_at(due, timeout);
            mDeadlineTimers.emplace(eventId, deadline_timer{due, timeout});
        }
        zmq::socket_t& socket = *mClientSockets[index];
        // The broker never blocks on a peer: a connection whose queue is full
        // loses the request, which then ends by its deadline. Once the first
        // part is taken the rest of the message is too.
        if (!send_empty_message(socket, ZMQ_SNDMORE | ZMQ_DONTWAIT))
            return;
        send_uint64(socket, eventId, ZMQ_SNDMORE);
        forward_messages(iterator, socket);
    }

    // Answers [sender][empty][result...] on the frontend.
    void answer(const std::string& sender, const std::vector<zmq::message_t*>& frames)
    {
        send_string(*mFrontend, sender, ZMQ_SNDMORE);
        send_empty_message(*mFrontend, ZMQ_SNDMORE);
        for (std::size_t i = 0; i < frames.size(); ++i)
            send_message(*mFrontend, *frames[i], i + 1 < frames.size() ? ZMQ_SNDMORE : 0);
    }

    void answer_error(const std::string& sender, int error)
    {
        zmq::message_t failed;
        std::uint64_t value = static_cast<std::uint64_t>(error);
        zmq::message_t errorFrame(&value, sizeof value);
        answer(sender, {&failed, &errorFrame});
    }

    // A socket of the type on the endpoint, or null once the sender was
    // answered with the error.
    std::unique_ptr<zmq::socket_t> open_socket(const std::string& sender, int type,
                                               const std::string& endpoint, bool bind)
    {
        auto socket = std::make_unique<zmq::socket_t>(mContext, type);
        SetNetworkOptions(*socket);
        try
        {
            if (bind)
                socket->bind(endpoint);
            else
                socket->connect(endpoint);
        }
        catch (const zmq::error_t& e)
        {
            answer_error(sender, e.num());
            return nullptr;
        }
        return socket;
    }

    void handle_connect(const std::string& sender, message_iterator& iterator)
    {
        if (!iterator.has_more())
            fatal("Connect without an endpoint");
        const std::string endpoint = message_to_string(iterator.next());
        std::unique_ptr<zmq::socket_t> socket = open_socket(sender, ZMQ_DEALER, endpoint, false);
        if (socket == nullptr)
            return;
        const std::uint64_t index = mClientSockets.size();
        mClientSockets.push_back(socket.get());
        mReactor.add_socket(socket.release(),
                            new_permanent_callback([this, index] { handle_client_socket(index); }));
        zmq::message_t indexFrame(&index, sizeof index);
        answer(sender, {&indexFrame});
    }

    void handle_bind(const std::string& sender, message_iterator& iterator)
    {
        if (!iterator.has_more())
            fatal("Bind without an endpoint");
        const std::string endpoint = message_to_string(iterator.next());
        const bool perPeer = ReadCommand(iterator) != 0;
        server_function* function = ReadInternalPointer<server_function*>(iterator);
        std::unique_ptr<server_function> owned(function);
        std::unique_ptr<zmq::socket_t> socket = open_socket(sender, ZMQ_ROUTER, endpoint, true);
        if (socket == nullptr)
            return;
        const std::uint64_t index = mServerSockets.size();
        mServerSockets.push_back(socket.get());
        mServerFunctions.push_back(std::move(owned));
        mServerOrderPerPeer.push_back(perPeer);
        mReactor.add_socket(socket.release(),
                            new_permanent_callback([this, index] { handle_server_socket(index); }));
        zmq::message_t done;
        answer(sender, {&done});
    }

    void handle_server_socket(std::uint64_t index)
    {
        message_iterator iterator(mServerSockets[index]);
        message_vector frames;
        // [identity][empty][event id][header][payload], in one allocation.
        frames.reserve(5);
        std::size_t bytes = 0;
        while (iterator.has_more())
        {
            zmq::message_t& frame = iterator.next();
            bytes += frame.size();
            frames.push_back(std::move(frame));
        }
        mRequests.read.fetch_add(1, std::memory_order_relaxed);
        // A flooding peer costs at most the bounded queue; the rest is
        // dropped unanswered. With nothing queued any one request is taken.
        if (mShuttingDown || frames.size() == 0 || mOutstanding >= connection_manager::kMaxQueuedRequests ||
            (mOutstanding > 0 && mOutstandingBytes + bytes > connection_manager::kMaxQueuedRequestBytes))
            return;
        mRequests.admitted.fetch_add(1, std::memory_order_relaxed);
        if (mServerOrderPerPeer[index])
        {
            // The first frame is the routing id the socket gave the peer.
            std::string peer(reinterpret_cast<const char*>(&index), sizeof index);
            peer.append(static_cast<const char*>(frames[0].data()), frames[0].size());
            begin_worker_command(kWorkerHandleRequest, bytes, &peer);
        }
        else
        {
            begin_worker_command(kWorkerHandleRequest, bytes);
        }
        send_pointer(*mFrontend, mServerFunctions[index].get(), ZMQ_SNDMORE);
        send_uint64(*mFrontend, index, ZMQ_SNDMORE);
        write_vector_to_socket(*mFrontend, frames, 0);
    }

    void handle_client_socket(std::uint64_t index)
    {
        message_iterator iterator(mClientSockets[index]);
        if (!iterator.has_more() || iterator.next().size() != 0 || !iterator.has_more())
            return;
        std::uint64_t eventId = 0;
        if (!message_to_uint64(iterator.next(), &eventId) || !iterator.has_more())
            return;
        auto pending = mPendingCalls.find(eventId);
        // Late replies, replies to unknown ids, and while shutting down (the
        // call ends as terminated) are dropped.
        if (pending == mPendingCalls.end() || mShuttingDown)
            return;
        // Left in the reactor, the timer would wake the broker for nothing
        // once due: under load, a wake-up every millisecond.
        if (const auto timer = mDeadlineTimers.find(eventId); timer != mDeadlineTimers.end())
        {
            mReactor.cancel_closure_at(timer->second.due, timer->second.callback);
            mDeadlineTimers.erase(timer);
        }
        begin_worker_command(kWorkerHandleResponse);
        send_object(*mFrontend, std::move(pending->second), ZMQ_SNDMORE);
        mPendingCalls.erase(pending);
        send_uint64(*mFrontend, CONNECTION_MANAGER_DONE, ZMQ_SNDMORE);
        forward_messages(iterator, *mFrontend);
    }

    void handle_timeout(std::uint64_t eventId)
    {
        mDeadlineTimers.erase(eventId);
        auto pending = mPendingCalls.find(eventId);
        if (pending == mPendingCalls.end() || mShuttingDown)
            return;
        begin_worker_command(kWorkerHandleResponse);
        send_object(*mFrontend, std::move(pending->second), ZMQ_SNDMORE);
        mPendingCalls.erase(pending);
        send_uint64(*mFrontend, CONNECTION_MANAGER_DEADLINE_EXCEEDED, 0);
    }

    zmq::context_t& mContext;
    zmq::socket_t* mFrontend; // owned by the reactor
    int mWorkerCount;
    std::uint64_t mEventIdState;
    std::unordered_map<std::uint64_t, client_request_callback> mPendingCalls;
    // The deadline timer of each pending call that has one, still in the
    // reactor (which owns the closure).
    struct deadline_timer
    {
        std::uint64_t due;
        closure* callback;
    };
    std::unordered_map<std::uint64_t, deadline_timer> mDeadlineTimers;
    std::vector<zmq::socket_t*> mClientSockets; // owned by the reactor
    std::vector<zmq::socket_t*> mServerSockets; // owned by the reactor
    std::vector<std::unique_ptr<server_function>> mServerFunctions;
    std::vector<bool> mServerOrderPerPeer;
    std::vector<std::string> mWorkers;
    std::string mChosen;
    std::size_t mRoundRobin = 0;
    struct queued_command
    {
        std::size_t bytes;
        std::string peer; // empty: not a request
    };
    std::unordered_map<std::string, std::deque<queued_command>> mWorkerQueues;
    struct peer_work
    {
        std::string worker;
        std::size_t count; // requests queued or running there
    };
    std::unordered_map<std::string, peer_work> mPeerWork;
    std::size_t mOutstanding = 0;
    network_request_counts& mRequests;
    std::size_t mOutstandingBytes = 0;
    bool mShuttingDown = false;
    // Last member: destroyed first, it closes every socket and deletes every
    // closure and timer.
    reactor mReactor;
};

// One worker: runs server handlers, client completions and closures, one
// command at a time, as the broker hands them out.
struct worker_thread
{
    void operator()(connection_manager* manager, zmq::context_t* context, const std::string& endpoint) const;
};

void worker_thread::operator()(connection_manager* manager, zmq::context_t* context,
                               const std::string& endpoint) const
{
    zmq::socket_t socket(*context, ZMQ_DEALER);
    SetInternalOptions(socket);
    socket.connect(endpoint);
    tWorkerSocket = worker_socket{manager, &socket};
    send_empty_message(socket, ZMQ_SNDMORE);
    send_char(socket, kWorkerReady, 0);
    bool quit = false;
    while (!quit)
    {
        {
            message_iterator iterator(&socket);
            ReadEmptyInternalFrame(iterator);
            try
            {
                switch (ReadCommand(iterator))
                {
                case kWorkerRunClosure:
                    ReadInternalPointer<closure*>(iterator)->run();
                    break;
                case kWorkerHandleRequest:
                {
                    server_function* function = ReadInternalPointer<server_function*>(iterator);
                    const std::uint64_t index = ReadInternalUint64(iterator);
                    if (!iterator.has_more())
                        break;
                    std::string sender = message_to_string(iterator.next());
                    if (!iterator.has_more() || iterator.next().size() != 0 || !iterator.has_more())
                        break;
                    std::string eventId = message_to_string(iterator.next());
                    const client_connection connection(manager, index, std::move(sender), std::move(eventId));
                    (*function)(connection, iterator);
                    break;
                }
                case kWorkerHandleResponse:
                {
                    if (!iterator.has_more())
                        fatal("Completion without its callback");
                    // Kept open while the callback runs: the frame owns it.
                    zmq::message_t callbackFrame(std::move(iterator.next()));
                    client_request_callback* callback =
                        object_from_message<client_request_callback>(callbackFrame);
                    if (callback == nullptr)
                        fatal("Completion callback of the wrong size");
                    const std::uint64_t status = ReadInternalUint64(iterator);
                    (*callback)(static_cast<connection_manager_status>(status), iterator);
                    break;
                }
                case kWorkerQuitCommand:
                    quit = true;
                    break;
                default:
                    break;
                }
            }
            catch (const std::exception& e)
            {
                // Nothing a handler or completion raises may end the worker.
                QUORVANE_LOG("RPC worker: %s", e.what());
            }
        }
        send_empty_message(socket, ZMQ_SNDMORE);
        send_char(socket, kWorkerDone, 0);
    }
    send_empty_message(socket, ZMQ_SNDMORE);
    send_char(socket, kWorkerQuit, 0);
    tWorkerSocket = worker_socket{};
}
} // namespace internal

endpoint_error::endpoint_error(const std::string& endpoint, int error)
    : std::runtime_error("Cannot use endpoint \"" + endpoint + "\": " + zmq_strerror(error)), mError(error)
{
}

std::uint64_t connection_manager::next_event_id(std::uint64_t state)
{
    return (state * 2) % kEventIdModulus;
}

connection_manager::connection_manager(zmq::context_t* context, int workerCount,
                                       std::optional<std::uint64_t> eventIdState)
    : mContext(context), mSerial(sNextManagerSerial.fetch_add(1)),
      mTerminated(std::make_unique<sync_event>()),
      mFrontendSockets(std::make_shared<internal::frontend_sockets>())
{
    if (workerCount < 1)
        workerCount = 1;
    std::ostringstream name;
    // By serial: a manager made where a destroyed one was must not meet the
    // endpoint the context has not yet released.
    name << "inproc://cm" << mSerial << ".frontend";
    mFrontendEndpoint = name.str();

    auto frontend = std::make_unique<zmq::socket_t>(*context, ZMQ_ROUTER);
    SetInternalOptions(*frontend);
    frontend->bind(mFrontendEndpoint);

    for (int i = 0; i < workerCount; ++i)
        mWorkers.emplace_back(internal::worker_thread(), this, context, mFrontendEndpoint);

    zmq::socket_t* frontendSocket = frontend.release();
    sync_event started;
    mBroker = std::thread(
        [this, context, frontendSocket, workerCount, eventIdState, &started]
        {
            internal::connection_manager_thread broker(*context, frontendSocket, workerCount, eventIdState,
                                                       mNetworkRequests);
            broker.run(&started);
        });
    started.wait();
}

connection_manager::~connection_manager()
{
    {
        internal::frontend_socket_use use = get_frontend_socket();
        send_empty_message(*use.socket, ZMQ_SNDMORE);
        send_char(*use.socket, kQuitWorkers, 0);
    }
    mBroker.join();
    for (std::thread& worker : mWorkers)
        worker.join();
    std::lock_guard<std::mutex> lock(mFrontendSockets->mutex);
    for (auto& entry : mFrontendSockets->all)
        entry->close();
    mFrontendSockets->all.clear();
}

internal::frontend_socket_use connection_manager::get_frontend_socket()
{
    auto& sockets = internal::tThreadSockets.byManager;
    auto found = sockets.find(mSerial);
    if (found != sockets.end())
    {
        std::unique_lock<std::mutex> lock(found->second->mutex);
        if (found->second->socket != nullptr)
            return {std::move(lock), found->second->socket};
        lock.unlock();
        sockets.erase(found);
    }
    // Entries of managers that are gone are dropped on the way.
    std::erase_if(sockets,
                  [](const auto& entry)
                  {
                      std::lock_guard<std::mutex> lock(entry.second->mutex);
                      return entry.second->socket == nullptr;
                  });
    auto entry = std::make_shared<internal::thread_socket>();
    auto socket = std::make_unique<zmq::socket_t>(*mContext, ZMQ_DEALER);
    SetInternalOptions(*socket);
    socket->connect(mFrontendEndpoint);
    entry->socket = socket.release();
    {
        std::lock_guard<std::mutex> lock(mFrontendSockets->mutex);
        mFrontendSockets->all.push_back(entry);
    }
    sockets.emplace(mSerial, entry);
    // Taken after the list's lock, in the order the manager's end takes both.
    std::unique_lock<std::mutex> lock(entry->mutex);
    return {std::move(lock), entry->socket};
}

connection connection_manager::connect(const std::string& endpoint)
{
    internal::frontend_socket_use use = get_frontend_socket();
    zmq::socket_t& socket = *use.socket;
    send_empty_message(socket, ZMQ_SNDMORE);
    send_char(socket, kConnect, ZMQ_SNDMORE);
    send_string(socket, endpoint, 0);
    message_iterator iterator(&socket);
    iterator.next(); // delimiter
    std::uint64_t index = 0;
    zmq::message_t& result = iterator.next();
    if (message_to_uint64(result, &index))
        return connection(this, index);
    std::uint64_t error = 0;
    if (iterator.has_more())
        message_to_uint64(iterator.next(), &error);
    throw endpoint_error(endpoint, static_cast<int>(error));
}

void connection_manager::bind(const std::string& endpoint, server_function function, request_order order)
{
    internal::frontend_socket_use use = get_frontend_socket();
    zmq::socket_t& socket = *use.socket;
    send_empty_message(socket, ZMQ_SNDMORE);
    send_char(socket, kBind, ZMQ_SNDMORE);
    send_string(socket, endpoint, ZMQ_SNDMORE);
    send_char(socket, order == request_order::per_peer ? 1 : 0, ZMQ_SNDMORE);
    auto* owned = new server_function(std::move(function));
    send_pointer(socket, owned, 0);
    message_iterator iterator(&socket);
    iterator.next(); // delimiter
    zmq::message_t& result = iterator.next();
    if (result.size() == 0 && !iterator.has_more())
        return;
    std::uint64_t error = 0;
    if (iterator.has_more())
        message_to_uint64(iterator.next(), &error);
    throw endpoint_error(endpoint, static_cast<int>(error));
}

void connection_manager::add(closure* callback)
{
    internal::frontend_socket_use use = get_frontend_socket();
    zmq::socket_t& socket = *use.socket;
    send_empty_message(socket, ZMQ_SNDMORE);
    send_char(socket, kRunClosure, ZMQ_SNDMORE);
    send_pointer(socket, callback, 0);
}

void connection_manager::run()
{
    mTerminated->wait();
}

void connection_manager::terminate()
{
    mTerminated->signal();
}

void connection::send_request(message_vector& request, std::int64_t deadlineMs,
                              client_request_callback callback)
{
    internal::frontend_socket_use use = mManager->get_frontend_socket();
    zmq::socket_t& socket = *use.socket;
    remote_response_wrapper wrapper;
    wrapper.deadline_ms = deadlineMs;
    wrapper.start_time = zclock_time();
    wrapper.callback = std::move(callback);
    send_empty_message(socket, ZMQ_SNDMORE);
    send_char(socket, kRequest, ZMQ_SNDMORE);
    send_uint64(socket, mIndex, ZMQ_SNDMORE);
    send_object(socket, std::move(wrapper), ZMQ_SNDMORE);
    write_vector_to_socket(socket, request, 0);
}

void client_connection::reply(message_vector& frames) const
{
    if (internal::tWorkerSocket.manager == mManager)
    {
        send_reply(*internal::tWorkerSocket.socket, frames);
        return;
    }
    internal::frontend_socket_use use = mManager->get_frontend_socket();
    send_reply(*use.socket, frames);
}

void client_connection::send_reply(zmq::socket_t& socket, message_vector& frames) const
{
    send_empty_message(socket, ZMQ_SNDMORE);
    send_char(socket, kReply, ZMQ_SNDMORE);
    send_uint64(socket, mSocketIndex, ZMQ_SNDMORE);
    send_string(socket, mSender, ZMQ_SNDMORE);
    send_empty_message(socket, ZMQ_SNDMORE);
    send_string(socket, mEventId, frames.size() > 0 ? ZMQ_SNDMORE : 0);
    write_vector_to_socket(socket, frames, 0);
}
} // namespace rpcz
