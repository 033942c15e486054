#include "API/Reactor.h"

#include "API/RpcCallback.h"
#include "API/ZmqUtils.h"

#include <algorithm>
#include <cerrno>
#include <limits>

namespace rpcz
{
reactor::reactor() = default;

reactor::~reactor()
{
    for (auto& [socket, callback] : mSockets)
    {
        socket->set(zmq::sockopt::linger, 0);
        delete socket;
        delete callback;
    }
    for (auto& [due, closures] : mClosureRunMap)
    {
        for (closure* callback : closures)
            delete callback;
    }
}

void reactor::add_socket(zmq::socket_t* socket, closure* callback)
{
    mSockets.emplace_back(socket, callback);
    mIsDirty = true;
}

void reactor::run_closure_at(std::uint64_t dueTime, closure* callback)
{
    mClosureRunMap[dueTime].push_back(callback);
}

void reactor::cancel_closure_at(std::uint64_t dueTime, closure* callback)
{
    const auto entry = mClosureRunMap.find(dueTime);
    if (entry == mClosureRunMap.end())
        return;
    std::vector<closure*>& closures = entry->second;
    const auto found = std::find(closures.begin(), closures.end(), callback);
    if (found == closures.end())
        return;
    closures.erase(found);
    delete callback;
    if (closures.empty())
        mClosureRunMap.erase(entry);
}

void reactor::rebuild_poll_items()
{
    mPollFds.resize(mSockets.size());
    mHasInput.assign(mSockets.size(), 0);
    for (std::size_t i = 0; i < mSockets.size(); ++i)
    {
        zmq::fd_t fd = -1;
        std::size_t size = sizeof fd;
        if (zmq_getsockopt(mSockets[i].first->handle(), ZMQ_FD, &fd, &size) != 0)
            throw zmq::error_t();
        mPollFds[i].fd = fd;
        mPollFds[i].events = POLLIN;
        mPollFds[i].revents = 0;
    }
    mIsDirty = false;
}

reactor::events reactor::read_events(std::size_t index)
{
    int events = 0;
    std::size_t size = sizeof events;
    if (zmq_getsockopt(mSockets[index].first->handle(), ZMQ_EVENTS, &events, &size) == 0)
        return (events & ZMQ_POLLIN) != 0 ? events::input : events::none;
    const int error = zmq_errno();
    if (error == ETERM)
        return events::terminated;
    if (error == EINTR)
        return events::interrupted;
    throw zmq::error_t();
}

long reactor::process_closure_run_map()
{
    const std::uint64_t now = zclock_time();
    // A closure may add timers of its own, due now or later: take each entry
    // out of the map before running it.
    for (auto it = mClosureRunMap.begin(); it != mClosureRunMap.end() && it->first <= now;
         it = mClosureRunMap.begin())
    {
        std::vector<closure*> due = std::move(it->second);
        mClosureRunMap.erase(it);
        for (closure* callback : due)
            callback->run();
        mTimersRan = true;
    }
    if (mClosureRunMap.empty())
        return -1;
    const std::uint64_t next = mClosureRunMap.begin()->first;
    const std::uint64_t later = zclock_time();
    return next > later ? static_cast<long>(next - later) : 0;
}

int reactor::loop()
{
    // A socket's descriptor only tells of what reached it since its events
    // were last read, and any send or receive on it may take that in. So
    // after closures ran every socket's events are read again; after a wait
    // only those of the sockets whose descriptor fired, the others cannot
    // have changed. (zmq_poll reads every socket's events twice per wait and
    // polls once more before it waits, each a system call or two.)
    bool readAll = true;
    while (!mShouldQuit)
    {
        if (mIsDirty)
        {
            rebuild_poll_items();
            readAll = true;
        }
        mTimersRan = false;
        const long timeout = process_closure_run_map();
        if (mShouldQuit)
            break;
        readAll = readAll || mTimersRan;
        const std::size_t count = mSockets.size();
        bool anyInput = false;
        bool interrupted = false;
        for (std::size_t i = 0; i < count; ++i)
        {
            events state = events::none;
            if (readAll || mPollFds[i].revents != 0)
                state = read_events(i);
            if (state == events::terminated)
                return -1;
            interrupted = interrupted || state == events::interrupted;
            mPollFds[i].revents = 0;
            mHasInput[i] = state == events::input;
            anyInput = anyInput || mHasInput[i];
        }
        // An interrupted read told nothing: all are read again.
        readAll = interrupted;
        if (!anyInput)
        {
            if (interrupted)
                continue;
            const int wait = static_cast<int>(std::min<long>(timeout, std::numeric_limits<int>::max()));
            const int rc = ::poll(mPollFds.data(), static_cast<nfds_t>(count), wait);
            if (rc < 0)
            {
                if (errno == EFAULT)
                    fatal("poll failed with EFAULT");
                // Nothing is known of the descriptors: read every socket.
                for (pollfd& item : mPollFds)
                    item.revents = 0;
                readAll = true;
            }
            continue;
        }
        // Sockets added by a closure join from the next round.
        for (std::size_t i = 0; i < count; ++i)
        {
            if (mHasInput[i])
                mSockets[i].second->run();
        }
        readAll = true;
    }
    return 0;
}
} // namespace rpcz
