#pragma once

#include <memory>
#include <string>

namespace zmq
{
class context_t;
}

namespace rpcz
{
class connection_manager;
class rpc_channel;

// One RPC application: a connection manager with its broker and workers on
// a ZeroMQ context of its own or a shared one.
class application
{
  public:
    struct options
    {
        int connection_manager_threads = 10;
        zmq::context_t* zeromq_context = nullptr; // shared, not owned
        int zeromq_io_threads = 1;                // only for an own context
    };

    application();
    explicit application(const options& options);
    virtual ~application();
    application(const application&) = delete;
    application& operator=(const application&) = delete;

    // The caller owns the channel. Raises endpoint_error when the endpoint
    // cannot be used.
    virtual rpc_channel* create_rpc_channel(const std::string& endpoint);
    // Blocks until terminate is called; terminate stops nothing else.
    virtual void run();
    virtual void terminate();

    connection_manager* get_connection_manager() const { return mConnectionManager.get(); }
    zmq::context_t* get_context() const { return mContext; }

  private:
    void init(const options& options);

    zmq::context_t* mContext = nullptr;
    bool mOwnsContext = false;
    std::unique_ptr<connection_manager> mConnectionManager;
};
} // namespace rpcz
