#pragma once

#include "API/ConnectionManager.h"

#include <memory>
#include <string>

namespace google::protobuf
{
class Message;
class MethodDescriptor;
} // namespace google::protobuf

namespace rpcz
{
class closure;
class rpc;

// Sends calls over one connection. Any thread may make calls; each call
// has its own rpc.
class rpc_channel
{
  public:
    virtual void call_method(const std::string& serviceName, const google::protobuf::MethodDescriptor* method,
                             const google::protobuf::Message& request, google::protobuf::Message* response,
                             rpc* call, closure* done) = 0;
    // For callers that hold serialized messages.
    virtual void call_method0(const std::string& serviceName, const std::string& methodName,
                              const std::string& request, std::string* response, rpc* call,
                              closure* done) = 0;
    virtual ~rpc_channel() = default;

    // The caller owns the channel.
    static rpc_channel* create(connection connection);
};

class rpc_channel_impl : public rpc_channel
{
  public:
    explicit rpc_channel_impl(connection connection) : mConnection(connection) {}

    void call_method(const std::string& serviceName, const google::protobuf::MethodDescriptor* method,
                     const google::protobuf::Message& request, google::protobuf::Message* response, rpc* call,
                     closure* done) override;
    void call_method0(const std::string& serviceName, const std::string& methodName,
                      const std::string& request, std::string* response, rpc* call, closure* done) override;

    struct response_context
    {
        rpc* call = nullptr;
        std::shared_ptr<sync_event> completed; // the call's own event
        closure* user_closure = nullptr;
        google::protobuf::Message* response_message = nullptr;
        std::string* response_str = nullptr;
    };

    // Runs on a worker thread of the client's manager.
    static void handle_client_response(const response_context& context, connection_manager_status status,
                                       message_iterator& iterator);

  private:
    void call_method_full(const std::string& serviceName, const std::string& methodName,
                          const google::protobuf::Message* requestMessage, const std::string& requestBytes,
                          google::protobuf::Message* responseMessage, std::string* responseBytes, rpc* call,
                          closure* done);

    connection mConnection;
};
} // namespace rpcz
