// The transport's set-up and tear-down, endpoint failures and floods.
#include "API/RpcCallback.h"
#include "API/SyncEvent.h"
#include "API/ZmqUtils.h"
#include "API/proto/rpcz.pb.h"
#include "RpcTestUtil.h"

#include <gtest/gtest.h>
#include <zmq.hpp>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace Quorvane::RpcTests
{
namespace
{
using RpcTest::EchoRequest;
using RpcTest::EchoResponse;

TEST(RpcApplication, DestructionEndsThreadsAndOnlyAnOwnedContext)
{
    // Declared outside the inner block so that it outlives the application that borrows it.
    zmq::context_t shared(1, 1023);
    {
        rpcz::application application(Options(3, &shared));
        EXPECT_EQ(application.get_context(), &shared);
        // A closure handed to the manager runs on a worker.
        rpcz::sync_event ran;
        // Written by the worker before the signal and read here only after the wait, so it needs
        // no lock.
        std::thread::id worker;
        application.get_connection_manager()->add(rpcz::new_callback(
            [&]
            {
                worker = std::this_thread::get_id();
                ran.signal();
            }));
        ran.wait();
        EXPECT_NE(worker, std::this_thread::get_id());
    }
    // The shared context is still usable.
    zmq::socket_t socket(shared, ZMQ_PAIR);
    // Without lingering, closing the socket cannot hold up the end of the context.
    socket.set(zmq::sockopt::linger, 0);
    socket.bind("inproc://still-usable");

    // An owned context ends with its application; destruction returns.
    auto owned = std::make_unique<rpcz::application>(Options(3));
    EXPECT_NE(owned->get_context(), nullptr);
    owned.reset();
}

// The runner may reach run before or after the first terminate, so run has to return in both
// orders. The second terminate has to be harmless too.
TEST(RpcApplication, RunReturnsOnceTerminated)
{
    rpcz::application application(Options(1));
    std::thread runner([&] { application.run(); });
    application.terminate();
    application.terminate();
    runner.join();
}

// No socket is bound at these names: an inproc connect may come before its bind. The three
// connects give the indices 0, 1 and 2.
TEST(RpcConnectionManager, ConnectReturnsIndicesInOrder)
{
    zmq::context_t context(1, 1023);
    rpcz::connection_manager manager(&context, 1);
    for (std::uint64_t i = 0; i < 3; ++i)
        EXPECT_EQ(manager.connect("inproc://nobody-" + std::to_string(i)).index(), i);
}

// Tries an endpoint already in use, one without a transport and one without an address. Each error
// has to reach the calling thread as an exception, and the echo at the end shows that the failures
// left the first binding in working order.
TEST(RpcConnectionManager, BusyPortsAndBadEndpointsRaiseAndTheBrokerRunsOn)
{
    TestServiceImpl service;
    rpcz::application application(Options(2));
    rpcz::server server(application);
    server.register_service(&service);
    const std::string endpoint = LoopbackEndpoint(FreeTcpPort());
    server.bind(endpoint);
    EXPECT_THROW(server.bind(endpoint), rpcz::endpoint_error);
    EXPECT_THROW(server.bind("nonsense"), rpcz::endpoint_error);
    EXPECT_THROW(application.create_rpc_channel("tcp://"), rpcz::endpoint_error);
    // Repeats the failing bind to look at the error number, which EXPECT_THROW does not give
    // access to.
    try
    {
        server.bind(endpoint);
    }
    catch (const rpcz::endpoint_error& e)
    {
        EXPECT_EQ(e.error_number(), EADDRINUSE);
    }

    // Client and server share one application here, so its connection manager carries both the
    // request and the reply.
    std::unique_ptr<rpcz::rpc_channel> channel(application.create_rpc_channel(endpoint));
    RpcTest::TestService_Stub stub(channel.get());
    EchoRequest request;
    request.set_text("served on");
    EchoResponse response;
    stub.Echo(request, &response, 5000);
    EXPECT_EQ(response.text(), "served on");
}

// The inner block destroys the server while the application lives on. A later request has to come
// back as an application error; if it were dropped, the call would end at its 5000 ms deadline
// with another status, and if it were dispatched, the echo would succeed and reach FAIL.
TEST(RpcServer, ARequestAfterTheServerIsGoneIsNotDispatched)
{
    TestServiceImpl service;
    rpcz::application application(Options(1));
    const std::string endpoint = "inproc://rpc-server-gone";
    {
        rpcz::server server(application);
        server.register_service(&service);
        server.bind(endpoint);
    }
    std::unique_ptr<rpcz::rpc_channel> channel(application.create_rpc_channel(endpoint));
    RpcTest::TestService_Stub stub(channel.get());
    EchoRequest request;
    EchoResponse response;
    try
    {
        stub.Echo(request, &response, 5000);
        FAIL() << "no rpc_error";
    }
    catch (const rpcz::rpc_error& e)
    {
        EXPECT_EQ(e.get_application_error_code(), rpcz::application_error::NO_SUCH_SERVICE);
    }
}

TEST(RpcChannel, ToStringNamesStatusCodeAndText)
{
    rpcz::rpc call;
    EXPECT_EQ(call.to_string(), "status: INACTIVE");
    call.set_failed(-3, "");
    EXPECT_EQ(call.to_string(), "status: APPLICATION_ERROR(-3)");
    call.set_failed(17, "their own");
    EXPECT_EQ(call.to_string(), "status: APPLICATION_ERROR(17): their own");
    call.set_status(rpcz::status::DEADLINE_EXCEEDED);
    // Setting the status replaces the code but keeps the text of the earlier failure.
    EXPECT_EQ(call.to_string(), "status: DEADLINE_EXCEEDED: their own");
}

// The call was never handed to a stub, so no reply could wake the wait; it has to end the process
// instead. The statement runs in a child process, which leaves the other tests unharmed.
TEST(RpcChannelDeathTest, WaitBeforeSendingStops)
{
    EXPECT_DEATH(
        {
            rpcz::rpc call;
            call.wait();
        },
        // The fatal log goes to standard output.
        "");
}

// Answers every echo from one kept message that each request changes, as a
// handler that keeps its answer's storage does.
class KeptAnswerService : public RpcTest::TestService
{
  public:
    void Echo(const EchoRequest& request, rpcz::reply<EchoResponse> response) override
    {
        mAnswer.set_text(request.text());
        mAnswer.set_payload(request.payload());
        response.send(mAnswer);
    }

  private:
    // Has no lock, so Echo must not run on two threads at once; the test below gives its
    // application a single worker.
    EchoResponse mAnswer;
};

// A message is written with the sizes computed for it: each request and each
// answer, kept and changed from call to call, arrives whole whatever the
// last one's size (lengths of one, two and three bytes, growing and
// shrinking).
TEST(RpcServer, KeptRequestsAndAnswersArriveWholeAsTheirSizesChange)
{
    KeptAnswerService service;
    rpcz::application application(Options(1));
    rpcz::server server(application);
    // The name has to match the service name in the stub's requests, or they would not find this
    // service.
    server.register_service(&service, "TestService");
    const std::string endpoint = "inproc://rpc-kept-sizes";
    server.bind(endpoint);
    std::unique_ptr<rpcz::rpc_channel> channel(application.create_rpc_channel(endpoint));
    RpcTest::TestService_Stub stub(channel.get());
    EchoRequest request;
    EchoResponse response;
    // Lengths up to 127 take one byte, 128 to 16383 take two, and 16384 starts three, so 127, 128
    // and 16384 sit on the edges. The jump from 70000 to 1 would show a size left over from the
    // call before.
    for (const std::size_t size : {0u, 300u, 20u, 70000u, 1u, 127u, 128u, 16384u, 0u})
    {
        std::string payload(size, '\0');
        // The pattern depends on the size, so bytes kept from another call differ: the first byte
        // is 44 for size 300 and 20 for size 20.
        for (std::size_t i = 0; i < size; ++i)
            payload[i] = static_cast<char>(i * 7 + size);
        request.set_payload(payload);
        // The text changes length apart from the payload: sizes 1, 127, 128 and 16384 give 1, 2, 3
        // and 4 characters, and 70000 gives none.
        request.set_text(std::string(size % 5, 't'));
        stub.Echo(request, &response, 5000);
        EXPECT_EQ(response.payload(), payload) << size;
        EXPECT_EQ(response.text(), request.text()) << size;
    }
}

struct NameRecorder
{
    void Take(const std::string& name) { names.push_back(name); }
    void TakeTwo(const std::string& first, const std::string& second) { names.push_back(first + second); }
    std::vector<std::string> names;
};

// The callbacks run after the block that held their arguments has ended. The 64 characters are
// more than common string types store inside the object, so a callback that kept a reference would
// read freed memory.
TEST(RpcCallback, AMethodCallbackKeepsCopiesOfArgumentsItsCallerNoLongerHolds)
{
    NameRecorder recorder;
    rpcz::closure* once = nullptr;
    rpcz::closure* permanent = nullptr;
    {
        std::string name(64, 'a');
        once = rpcz::new_callback(&recorder, &NameRecorder::Take, name);
        permanent =
            rpcz::new_permanent_callback(&recorder, &NameRecorder::TakeTwo, name, std::string(40, 'b'));
        // Changed before either callback runs: a copy taken at creation still holds the letter a.
        name.assign(64, 'z');
    }
    once->run(); // deletes itself
    // A permanent callback does not delete itself, so the caller does. Running it twice shows that
    // the first run did not move its stored arguments away.
    permanent->run();
    permanent->run();
    delete permanent;
    ASSERT_EQ(recorder.names.size(), 3u);
    EXPECT_EQ(recorder.names[0], std::string(64, 'a'));
    EXPECT_EQ(recorder.names[1], std::string(64, 'a') + std::string(40, 'b'));
    EXPECT_EQ(recorder.names[2], recorder.names[1]);
}
} // namespace
} // namespace Quorvane::RpcTests
