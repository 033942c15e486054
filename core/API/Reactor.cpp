#include "API/Reactor.h"

#include "API/RpcCallback.h"
#include "API/ZmqUtils.h"

#include <algorithm>
#include <cerrno>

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
    mPollItems.resize(mSockets.size());
    for (std::size_t i = 0; i < mSockets.size(); ++i)
    {
        mPollItems[i].socket = mSockets[i].first->handle();
        mPollItems[i].fd = 0;
        mPollItems[i].events = ZMQ_POLLIN;
        mPollItems[i].revents = 0;
    }
    mIsDirty = false;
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
    }
    if (mClosureRunMap.empty())
        return -1;
    const std::uint64_t next = mClosureRunMap.begin()->first;
    const std::uint64_t later = zclock_time();
    return next > later ? static_cast<long>(next - later) : 0;
}

int reactor::loop()
{
    while (!mShouldQuit)
    {
        if (mIsDirty)
            rebuild_poll_items();
        const long timeout = process_closure_run_map();
        if (mShouldQuit)
            break;
        const int rc = zmq_poll(mPollItems.data(), static_cast<int>(mPollItems.size()), timeout);
        if (rc < 0)
        {
            const int error = zmq_errno();
            if (error == EFAULT)
                fatal("zmq_poll failed with EFAULT");
            if (error == ETERM)
                return -1;
            continue;
        }
        // Sockets added by a closure join from the next round.
        const std::size_t count = mPollItems.size();
        for (std::size_t i = 0; i < count; ++i)
        {
            if (!(mPollItems[i].revents & ZMQ_POLLIN))
                continue;
            mPollItems[i].revents = 0;
            mSockets[i].second->run();
        }
    }
    return 0;
}
} // namespace rpcz
