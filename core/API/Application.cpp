/*
 * Builds a connection manager on either the caller's ZeroMQ context or a new one, and passes
 * connecting, running and terminating straight on to it. Both constructors go through init, which
 * records whether the destructor has a context to delete.
 */
#include "API/Application.h"

#include "API/ConnectionManager.h"
#include "API/RpcChannel.h"

#include <zmq.hpp>

namespace rpcz
{
namespace
{
constexpr int kMaxSockets = 1023;
}

application::application()
{
    init(options());
}

application::application(const options& options)
{
    init(options);
}

void application::init(const options& options)
{
    if (options.zeromq_context != nullptr)
    {
        mContext = options.zeromq_context;
        mOwnsContext = false;
    }
    else
    {
        mContext = new zmq::context_t(options.zeromq_io_threads, kMaxSockets);
        mOwnsContext = true;
    }
    mConnectionManager = std::make_unique<connection_manager>(mContext, options.connection_manager_threads);
}

application::~application()
{
    // The manager was built on the context, so it goes first, while the context still exists.
    mConnectionManager.reset();
    if (mOwnsContext)
        delete mContext;
}

rpc_channel* application::create_rpc_channel(const std::string& endpoint)
{
    return rpc_channel::create(mConnectionManager->connect(endpoint));
}

void application::run()
{
    mConnectionManager->run();
}

void application::terminate()
{
    mConnectionManager->terminate();
}
} // namespace rpcz
