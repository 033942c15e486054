// A flood of requests against a blocked worker: heavy, so it runs alone. The
// worker is let go once the broker has read the whole flood.
#include "API/ZmqUtils.h"
#include "API/proto/rpcz.pb.h"
#include "RpcTestUtil.h"

#include <gtest/gtest.h>
#include <zmq.hpp>

#include <chrono>
#include <thread>

namespace Quorvane::RpcTests
{
namespace
{
using RpcTest::EchoRequest;
using RpcTest::EchoResponse;

// Sends count Block requests with payloads of the given size while the one
// worker is blocked, lets it go and counts the answers.
std::size_t AnsweredOfAFlood(std::size_t count, std::size_t payloadSize)
{
    TestServiceImpl service;
    rpcz::application application(Options(1));
    rpcz::server server(application);
    server.register_service(&service);
    const std::string endpoint = LoopbackEndpoint(FreeTcpPort());
    server.bind(endpoint);

    zmq::context_t context(1);
    zmq::socket_t socket(context, ZMQ_DEALER);
    socket.set(zmq::sockopt::linger, 0);
    socket.set(zmq::sockopt::sndhwm, 0);
    socket.set(zmq::sockopt::rcvhwm, 0);
    socket.connect(endpoint);
    rpcz::rpc_request_header header;
    header.set_service("TestService");
    header.set_method("Block");
    const std::string headerBytes = header.SerializeAsString();
    EchoRequest request;
    request.set_payload(std::string(payloadSize, 'p'));
    const std::string payload = request.SerializeAsString();
    for (std::uint64_t id = 0; id < count; ++id)
    {
        rpcz::send_empty_message(socket, ZMQ_SNDMORE);
        rpcz::send_uint64(socket, id, ZMQ_SNDMORE);
        rpcz::send_string(socket, headerBytes, ZMQ_SNDMORE);
        rpcz::send_string(socket, id == 0 ? std::string() : payload, 0);
    }
    service.WaitForBlocked(1);
    // The broker reads everything, taken or dropped, before the worker is let go.
    const rpcz::connection_manager& manager = *application.get_connection_manager();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (manager.network_requests_read() < count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(manager.network_requests_read(), count);
    const std::uint64_t admitted = manager.network_requests_admitted();
    service.Release();
    // Every admitted request is answered; after that nothing more comes.
    std::size_t answered = 0;
    for (;;)
    {
        const auto wait =
            answered < admitted ? std::chrono::milliseconds(1000) : std::chrono::milliseconds(200);
        zmq::pollitem_t item{socket.handle(), 0, ZMQ_POLLIN, 0};
        if (zmq::poll(&item, 1, wait) == 0)
        {
            if (answered >= admitted || std::chrono::steady_clock::now() > deadline)
                break;
            continue;
        }
        rpcz::message_iterator reply(&socket);
        while (reply.has_more())
            reply.next();
        ++answered;
    }
    return answered;
}

TEST(RpcServer, AFloodCostsABoundedQueueAndTheRestGoesUnanswered)
{
    // By count...
    EXPECT_EQ(AnsweredOfAFlood(rpcz::connection_manager::kMaxQueuedRequests + 200, 0),
              rpcz::connection_manager::kMaxQueuedRequests);
    // ... and by bytes: 1 MiB requests fill the byte budget long before that.
    const std::size_t mebibyte = 1024 * 1024;
    const std::size_t answered = AnsweredOfAFlood(80, mebibyte);
    EXPECT_GE(answered, rpcz::connection_manager::kMaxQueuedRequestBytes / mebibyte - 2);
    EXPECT_LE(answered, rpcz::connection_manager::kMaxQueuedRequestBytes / mebibyte + 1);
}

} // namespace
} // namespace Quorvane::RpcTests
