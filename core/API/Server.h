#pragma once

#include "API/ConnectionManager.h"

#include <map>
#include <memory>
#include <string>

namespace rpcz
{
class application;
class client_connection;
class connection_manager;
class message_iterator;
class server_channel;
class service;

// A service as the server sees it: a name and a dispatch by method name.
class rpc_service
{
  public:
    virtual ~rpc_service() = default;
    // Owns the channel from here on.
    virtual void dispatch_request(const std::string& method, const void* payload, std::size_t payloadSize,
                                  server_channel* channel) = 0;
};

// Turns a request into a call on a generated service class.
class proto_rpc_service : public rpc_service
{
  public:
    explicit proto_rpc_service(service* service) : mService(service) {}
    void dispatch_request(const std::string& method, const void* payload, std::size_t payloadSize,
                          server_channel* channel) override;

  private:
    service* mService;
};

// Told of every well-formed request any server of this process receives,
// before its dispatch, on the receiving thread; null unless set. Tests count
// the calls a client makes with it.
using request_observer = void (*)(const std::string& service, const std::string& method);
void set_request_observer(request_observer observer);

// Routes incoming requests to registered services. Register every service
// before bind. Destroying the server empties its map; the services belong to
// whoever made them.
class server
{
  public:
    explicit server(application& application);
    explicit server(connection_manager& connectionManager);
    ~server();
    server(const server&) = delete;
    server& operator=(const server&) = delete;

    // The map does not own the services.
    void register_service(rpc_service* service, const std::string& name);
    void register_service(service* service, const std::string& name);
    // Under the service descriptor's short name.
    void register_service(service* service);
    // Raises endpoint_error when the endpoint cannot be bound.
    void bind(const std::string& endpoint, request_order order = request_order::any_worker);

    struct state;

  private:
    connection_manager& mConnectionManager;
    // Shared with the bound server functions: a request that arrives after
    // the server is gone finds an empty map, and destruction waits for
    // dispatches that are running.
    std::shared_ptr<state> mState;
};
} // namespace rpcz
