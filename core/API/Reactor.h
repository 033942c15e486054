#pragma once

// The broker's event loop. Includes zmq.hpp: for the layer's own sources.

#include <zmq.hpp>

#include <poll.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace rpcz
{
class closure;

// Polls a set of sockets and runs timed closures, on one thread only.
class reactor
{
  public:
    reactor();
    ~reactor();
    reactor(const reactor&) = delete;
    reactor& operator=(const reactor&) = delete;

    // The reactor owns both from now on; the closure reads exactly one
    // multipart message each time the socket has input.
    void add_socket(zmq::socket_t* socket, closure* callback);
    // Runs a one-shot closure once the clock (zclock_time) reaches dueTime.
    void run_closure_at(std::uint64_t dueTime, closure* callback);
    // Deletes a closure given to run_closure_at that has not run yet; one
    // that has already been taken out to run is left alone.
    void cancel_closure_at(std::uint64_t dueTime, closure* callback);
    // 0 when told to quit, -1 when the context is terminating.
    int loop();
    void set_should_quit() { mShouldQuit = true; }

    // The poll time-out of the next round: -1 without timers (for tests).
    long process_closure_run_map();

  private:
    void rebuild_poll_items();
    enum class events
    {
        none,
        input,
        interrupted,
        terminated, // the context is terminating
    };
    events read_events(std::size_t index);

    std::vector<std::pair<zmq::socket_t*, closure*>> mSockets;
    // Each socket's notification descriptor (ZMQ_FD), fixed for its life.
    std::vector<pollfd> mPollFds;
    std::vector<char> mHasInput;
    bool mIsDirty = false;
    std::map<std::uint64_t, std::vector<closure*>> mClosureRunMap;
    // Set whenever a timer ran: it may have used any socket.
    bool mTimersRan = false;
    bool mShouldQuit = false;
};
} // namespace rpcz
