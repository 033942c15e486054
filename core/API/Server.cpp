#include "API/Server.h"

#include "API/Application.h"
#include "API/ConnectionManager.h"
#include "API/Rpc.h"
#include "API/Service.h"
#include "API/ZmqUtils.h"
#include "API/proto/rpcz.pb.h"
#include "Util/Log.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <atomic>
#include <exception>
#include <shared_mutex>
#include <vector>

namespace rpcz
{
std::string method_not_implemented_text(const char* methodName)
{
    return std::string("Method ") + methodName + "() not implemented.";
}

void bad_method_index()
{
    fatal("Bad method index; this should never happen.");
}

namespace
{
// The answer path of one request.
class server_channel_impl : public server_channel
{
  public:
    explicit server_channel_impl(const client_connection& connection) : mConnection(connection) {}

    void send(const google::protobuf::Message& response) override
    {
        // The sizes just computed are written with the bytes: serializing
        // anew would walk every record to size it a second time.
        const std::size_t size = response.ByteSizeLong();
        if (size > static_cast<std::size_t>(INT32_MAX))
            throw invalid_message_error("Invalid response message");
        zmq::message_t payload(size);
        response.SerializeWithCachedSizesToArray(static_cast<std::uint8_t*>(payload.data()));
        rpc_response_header header;
        send_generic_response(header, std::move(payload));
    }

    void send_error(int applicationError, const std::string& errorMessage) override
    {
        rpc_response_header header;
        header.set_status(rpc_response_header::APPLICATION_ERROR);
        header.set_application_error(applicationError);
        if (!errorMessage.empty())
            header.set_error(errorMessage);
        send_generic_response(header, zmq::message_t());
    }

    void send0(const std::string& response) override
    {
        rpc_response_header header;
        send_generic_response(header, string_to_message(response));
    }

    // Owns the parsed request from dispatch on.
    void set_request(std::unique_ptr<google::protobuf::Message> request) { mRequest = std::move(request); }

  private:
    void send_generic_response(const rpc_response_header& header, zmq::message_t payload)
    {
        message_vector frames;
        frames.reserve(2);
        zmq::message_t headerFrame(header.ByteSizeLong());
        header.SerializeWithCachedSizesToArray(static_cast<std::uint8_t*>(headerFrame.data()));
        frames.push_back(std::move(headerFrame));
        frames.push_back(std::move(payload));
        mConnection.reply(frames);
    }

    client_connection mConnection;
    std::unique_ptr<google::protobuf::Message> mRequest;
};

// Keeps the channel alive for the dispatch and answers for a handler that
// raised before it answered, so that one bad request never ends the program.
class dispatch_guard
{
  public:
    explicit dispatch_guard(server_channel* channel) : mChannel(channel) { mChannel->add_reference(); }
    ~dispatch_guard() { mChannel->release_reference(); }

    void handler_failed(const char* what)
    {
        QUORVANE_LOG("RPC handler raised: %s", what);
        if (mChannel->claim_answer())
            mChannel->send_error(application_error::HANDLER_FAILED, "");
    }

    // The layer's own error replies, before a handler got the channel.
    void answer_error(int code)
    {
        if (mChannel->claim_answer())
            mChannel->send_error(code, "");
    }

  private:
    server_channel* mChannel;
};
} // namespace

struct server::state
{
    std::shared_mutex mutex;
    std::map<std::string, rpc_service*> services;
    std::vector<std::unique_ptr<rpc_service>> wrappers;

    void handle_request(const client_connection& connection, message_iterator& iterator);
};

void proto_rpc_service::dispatch_request(const std::string& methodName, const void* payload,
                                         std::size_t payloadSize, server_channel* channel)
{
    dispatch_guard guard(channel);
    const google::protobuf::MethodDescriptor* method =
        mService->GetDescriptor()->FindMethodByName(methodName);
    if (method == nullptr)
    {
        guard.answer_error(application_error::NO_SUCH_METHOD);
        return;
    }
    std::unique_ptr<google::protobuf::Message> request(mService->GetRequestPrototype(method).New());
    if (request == nullptr)
        fatal("A request prototype made no message");
    google::protobuf::Message* parsed = request.get();
    // Every channel the layer hands a service is its own implementation.
    static_cast<server_channel_impl*>(channel)->set_request(std::move(request));
    if (payloadSize > static_cast<std::size_t>(INT32_MAX) ||
        !parsed->ParseFromArray(payload, static_cast<int>(payloadSize)))
    {
        guard.answer_error(application_error::INVALID_MESSAGE);
        return;
    }
    try
    {
        mService->call_method(method, *parsed, channel);
    }
    catch (const std::exception& e)
    {
        guard.handler_failed(e.what());
    }
    catch (...)
    {
        guard.handler_failed("unknown exception");
    }
}

namespace
{
std::atomic<request_observer> sRequestObserver{nullptr};
} // namespace

void set_request_observer(request_observer observer)
{
    sRequestObserver.store(observer, std::memory_order_release);
}

void server::state::handle_request(const client_connection& connection, message_iterator& iterator)
{
    if (!iterator.has_more())
        return;
    server_channel* channel = new server_channel_impl(connection);
    dispatch_guard guard(channel);
    rpc_request_header header;
    zmq::message_t& headerFrame = iterator.next();
    if (!header.ParseFromArray(headerFrame.data(), static_cast<int>(headerFrame.size())))
    {
        guard.answer_error(application_error::INVALID_HEADER);
        return;
    }
    // Exactly one payload frame, else no answer.
    if (!iterator.has_more())
        return;
    zmq::message_t& payload = iterator.next();
    if (iterator.has_more())
        return;
    if (request_observer observer = sRequestObserver.load(std::memory_order_acquire))
        observer(header.service(), header.method());
    std::shared_lock<std::shared_mutex> lock(mutex);
    auto found = services.find(header.service());
    if (found == services.end())
    {
        guard.answer_error(application_error::NO_SUCH_SERVICE);
        return;
    }
    found->second->dispatch_request(header.method(), payload.data(), payload.size(), channel);
}

server::server(application& application) : server(*application.get_connection_manager()) {}

server::server(connection_manager& connectionManager)
    : mConnectionManager(connectionManager), mState(std::make_shared<state>())
{
}

server::~server()
{
    std::unique_lock<std::shared_mutex> lock(mState->mutex);
    mState->services.clear();
}

void server::register_service(rpc_service* service, const std::string& name)
{
    std::unique_lock<std::shared_mutex> lock(mState->mutex);
    mState->services[name] = service;
}

void server::register_service(service* service, const std::string& name)
{
    auto wrapper = std::make_unique<proto_rpc_service>(service);
    std::unique_lock<std::shared_mutex> lock(mState->mutex);
    mState->services[name] = wrapper.get();
    mState->wrappers.push_back(std::move(wrapper));
}

void server::register_service(service* service)
{
    register_service(service, service->GetDescriptor()->name());
}

void server::bind(const std::string& endpoint, request_order order)
{
    std::shared_ptr<state> shared = mState;
    mConnectionManager.bind(
        endpoint,
        [shared](const client_connection& connection, message_iterator& iterator)
        { shared->handle_request(connection, iterator); },
        order);
}
} // namespace rpcz
