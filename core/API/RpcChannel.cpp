#include "API/RpcChannel.h"

#include "API/Rpc.h"
#include "API/RpcCallback.h"
#include "API/SyncEvent.h"
#include "API/ZmqUtils.h"
#include "API/proto/rpcz.pb.h"

#include <google/protobuf/descriptor.h>

namespace rpcz
{
rpc_channel* rpc_channel::create(connection connection)
{
    return new rpc_channel_impl(connection);
}

void rpc_channel_impl::call_method(const std::string& serviceName,
                                   const google::protobuf::MethodDescriptor* method,
                                   const google::protobuf::Message& request,
                                   google::protobuf::Message* response, rpc* call, closure* done)
{
    call_method_full(serviceName, method->name(), &request, std::string(), response, nullptr, call, done);
}

void rpc_channel_impl::call_method0(const std::string& serviceName, const std::string& methodName,
                                    const std::string& request, std::string* response, rpc* call,
                                    closure* done)
{
    call_method_full(serviceName, methodName, nullptr, request, nullptr, response, call, done);
}

void rpc_channel_impl::call_method_full(const std::string& serviceName, const std::string& methodName,
                                        const google::protobuf::Message* requestMessage,
                                        const std::string& requestBytes,
                                        google::protobuf::Message* responseMessage,
                                        std::string* responseBytes, rpc* call, closure* done)
{
    if (call->get_status() != status::INACTIVE)
        fatal("An rpc object is used for one call only");
    rpc_request_header header;
    header.set_service(serviceName);
    header.set_method(methodName);

    message_vector frames;
    frames.reserve(2);
    zmq::message_t headerFrame(header.ByteSizeLong());
    header.SerializeWithCachedSizesToArray(static_cast<std::uint8_t*>(headerFrame.data()));
    frames.push_back(std::move(headerFrame));
    if (requestMessage != nullptr)
    {
        // Written with the sizes just computed, not sized a second time.
        const std::size_t size = requestMessage->ByteSizeLong();
        if (size > static_cast<std::size_t>(INT32_MAX))
            throw invalid_message_error("Request serialization failed.");
        zmq::message_t payload(size);
        requestMessage->SerializeWithCachedSizesToArray(static_cast<std::uint8_t*>(payload.data()));
        frames.push_back(std::move(payload));
    }
    else
    {
        frames.push_back(requestBytes);
    }

    call->set_status(status::ACTIVE);
    response_context context;
    context.call = call;
    context.completed = call->mSyncEvent;
    context.user_closure = done;
    context.response_message = responseMessage;
    context.response_str = responseBytes;
    mConnection.send_request(frames, call->get_deadline_ms(),
                             [context](connection_manager_status status, message_iterator& iterator)
                             { handle_client_response(context, status, iterator); });
}

void rpc_channel_impl::handle_client_response(const response_context& context,
                                              connection_manager_status status, message_iterator& iterator)
{
    rpc* call = context.call;
    switch (status)
    {
    case CONNECTION_MANAGER_DONE:
    {
        if (!iterator.has_more())
        {
            call->set_failed(application_error::INVALID_MESSAGE, "");
            break;
        }
        rpc_response_header header;
        zmq::message_t& headerFrame = iterator.next();
        if (!header.ParseFromArray(headerFrame.data(), static_cast<int>(headerFrame.size())))
        {
            call->set_failed(application_error::INVALID_MESSAGE, "");
            break;
        }
        if (header.status() != rpc_response_header::OK)
        {
            call->set_failed(header.application_error(), header.error());
            break;
        }
        if (!iterator.has_more())
        {
            // A missing payload counts like one that does not parse.
            call->set_failed(application_error::INVALID_MESSAGE, "");
            break;
        }
        zmq::message_t& payload = iterator.next();
        if (context.response_message != nullptr)
        {
            if (payload.size() > static_cast<std::size_t>(INT32_MAX) ||
                !context.response_message->ParseFromArray(payload.data(), static_cast<int>(payload.size())))
            {
                call->set_failed(application_error::INVALID_MESSAGE, "");
                break;
            }
        }
        else if (context.response_str != nullptr)
        {
            context.response_str->assign(static_cast<const char*>(payload.data()), payload.size());
        }
        call->set_status(status::OK);
        break;
    }
    case CONNECTION_MANAGER_DEADLINE_EXCEEDED:
        call->set_status(status::DEADLINE_EXCEEDED);
        break;
    case CONNECTION_MANAGER_TERMINATED:
        call->set_status(status::TERMINATED);
        break;
    default:
        fatal(("Unexpected status: " + std::to_string(static_cast<int>(status))).c_str());
    }
    // The closure may delete the call: nothing of it is touched afterwards.
    closure* done = context.user_closure;
    context.completed->signal_unlocked();
    if (done != nullptr)
        done->run();
}
} // namespace rpcz
