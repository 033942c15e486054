// Outside bytes as one request message into a bound server with a generated
// test service. The input is a frame count (first byte, modulo 9) and that
// many frames, each a little-endian 16-bit length and its bytes (cut at the
// input's end). After each message a known request must still be answered,
// and every answer must be well formed.
#include "API/Application.h"
#include "API/Server.h"
#include "API/ZmqUtils.h"
#include "API/proto/rpcz.pb.h"
#include "API/tests/support/RpcTest.pb.h"
#include "API/tests/support/RpcTest.rpcz.h"

#include <zmq.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace
{
class FuzzService : public RpcTest::TestService
{
  public:
    void Echo(const RpcTest::EchoRequest& request, rpcz::reply<RpcTest::EchoResponse> response) override
    {
        RpcTest::EchoResponse answer;
        answer.set_text(request.text());
        answer.set_payload(request.payload());
        response.send(answer);
    }
    void Throw(const RpcTest::Empty&, rpcz::reply<RpcTest::Empty>) override
    {
        throw std::runtime_error("fuzzed handler failure");
    }
};

constexpr std::uint64_t kSentinelId = 0xFEEDFACECAFEBEEFULL;

struct Setup
{
    Setup()
    {
        rpcz::application::options options;
        options.connection_manager_threads = 1;
        application = new rpcz::application(options);
        server = new rpcz::server(*application);
        server->register_service(&service);
        server->bind("inproc://rpc-request-fuzz");
        socket = new zmq::socket_t(*application->get_context(), ZMQ_DEALER);
        socket->set(zmq::sockopt::linger, 0);
        socket->connect("inproc://rpc-request-fuzz");
        rpcz::rpc_request_header header;
        header.set_service("TestService");
        header.set_method("Echo");
        sentinelHeader = header.SerializeAsString();
    }

    // Kept for the whole process: nothing is torn down at exit.
    FuzzService service;
    rpcz::application* application;
    rpcz::server* server;
    zmq::socket_t* socket;
    std::string sentinelHeader;
};

Setup& GetSetup()
{
    static Setup* setup = new Setup;
    return *setup;
}

[[noreturn]] void Fail(const char* text)
{
    std::fprintf(stderr, "RpcRequestFuzz: %s\n", text);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Setup& setup = GetSetup();
    zmq::socket_t& socket = *setup.socket;
    std::size_t position = 0;
    const unsigned count = size > 0 ? data[position++] % 9 : 0;
    for (unsigned i = 0; i < count; ++i)
    {
        std::size_t length = 0;
        if (position + 2 <= size)
        {
            length = data[position] | (static_cast<std::size_t>(data[position + 1]) << 8);
            position += 2;
        }
        else
        {
            position = size;
        }
        if (length > size - position)
            length = size - position;
        zmq::message_t frame(data + position, length);
        position += length;
        rpcz::send_message(socket, frame, i + 1 < count ? ZMQ_SNDMORE : 0);
    }

    rpcz::send_empty_message(socket, ZMQ_SNDMORE);
    rpcz::send_uint64(socket, kSentinelId, ZMQ_SNDMORE);
    rpcz::send_string(socket, setup.sentinelHeader, ZMQ_SNDMORE);
    rpcz::send_empty_message(socket, 0);

    for (;;)
    {
        zmq::pollitem_t item{socket.handle(), 0, ZMQ_POLLIN, 0};
        if (zmq::poll(&item, 1, std::chrono::milliseconds(10000)) == 0)
            Fail("the server stopped answering");
        rpcz::message_iterator reply(&socket);
        std::string frames[4];
        int received = 0;
        while (reply.has_more())
        {
            zmq::message_t& frame = reply.next();
            if (received < 4)
                frames[received] = rpcz::message_to_string(frame);
            ++received;
        }
        if (received != 4 || !frames[0].empty())
            Fail("a reply that is not four frames with an empty delimiter");
        rpcz::rpc_response_header header;
        if (!header.ParseFromString(frames[2]))
            Fail("a reply header that does not parse");
        std::uint64_t id = 0;
        if (frames[1].size() == sizeof id)
        {
            std::memcpy(&id, frames[1].data(), sizeof id);
            if (id == kSentinelId)
            {
                if (header.status() != rpcz::rpc_response_header::OK)
                    Fail("the known request failed");
                return 0;
            }
        }
    }
}
