// Outside bytes as one request message into a bound server with a generated
// test service; a known request must still be answered after each.
#include "API/Application.h"
#include "API/Server.h"
#include "API/proto/rpcz.pb.h"
#include "API/tests/support/FuzzedRequestExchange.h"
#include "API/tests/support/RpcTest.pb.h"
#include "API/tests/support/RpcTest.rpcz.h"

#include <zmq.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace
{
// Gives the input two ways through a handler: Echo sends a reply with the request's text and
// payload, while Throw leaves without one, so the transport has to turn the exception into a
// reply.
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
        // An inproc endpoint is reachable only within one context, so the socket uses the
        // application's own. A DEALER adds no delimiter frame, which leaves every frame of the
        // input as it was given.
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

// Built at the first input and reused for the rest, so server and socket state carries over from
// one input to the next.
Setup& GetSetup()
{
    static Setup* setup = new Setup;
    return *setup;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Setup& setup = GetSetup();
    // The returned body is not needed: a broken exchange aborts the process, which the fuzzer
    // records as a crash.
    Quorvane::Testing::ExchangeFuzzedRequest(*setup.socket, setup.sentinelHeader, data, size,
                                             "RpcRequestFuzz");
    return 0;
}
