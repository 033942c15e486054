// The layer against independent peers: pyzmq with the generated _pb2 modules
// on real loopback sockets.
#include "RpcTestUtil.h"

#include <gtest/gtest.h>

#include "API/RpcCallback.h"
#include "API/SyncEvent.h"

#include <zmq.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace Quorvane::RpcTests
{
namespace
{
using RpcTest::EchoRequest;
using RpcTest::EchoResponse;
using RpcTest::Empty;

TEST(RpcPythonPeer, ServerAnswersADealerFrameByFrame)
{
    TestServiceImpl service;
    rpcz::application application(Options(3));
    rpcz::server server(application);
    server.register_service(&service);
    RpcTest::OtherService other;
    server.register_service(&other);
    const int port = FreeTcpPort();
    server.bind(LoopbackEndpoint(port));
    // Blocks until the peer process ends; its exit status is the only result seen here, and
    // anything but 0 fails the test.
    EXPECT_EQ(std::system(PeerCommand("dealer " + std::to_string(port)).c_str()), 0);
}

// Gives each test its own Python router peer, an application and a stub connected to the peer's
// endpoint. A blocking call on the stub reports failure by throwing rpc_error; an asynchronous one
// leaves its outcome in the rpc object.
class RpcStubAgainstRouter : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_GT(mPeer.Port(), 0);
        mStub = std::make_unique<RpcTest::PeerService_Stub>(
            mApplication->create_rpc_channel(mPeer.Endpoint()), true);
    }

    void TearDown() override
    {
        // The stub goes first, since its channel was created by the application; the peer is
        // destroyed after both.
        mStub.reset();
        mApplication.reset();
    }

    PythonRouterPeer mPeer;
    std::unique_ptr<rpcz::application> mApplication = std::make_unique<rpcz::application>(Options(3));
    std::unique_ptr<RpcTest::PeerService_Stub> mStub;
};

// Turns the outcome of a call into text to compare. A call that succeeds gives "no error", so an
// expected failure that does not happen shows as a mismatch; exceptions other than rpc_error pass
// through.
std::string ErrorText(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const rpcz::rpc_error& e)
    {
        return e.what();
    }
    return "no error";
}

TEST_F(RpcStubAgainstRouter, ErrorTextsOfBlockingCalls)
{
    Empty empty;
    EXPECT_EQ(ErrorText([&] { mStub->Quit(empty, &empty, 5000); }),
              "status: APPLICATION_ERROR(-5): Method Quit() not implemented.");
    // The 100 ms deadline is what ends this call, so the text holds a status with no code or
    // message.
    EXPECT_EQ(ErrorText([&] { mStub->Silent(empty, &empty, 100); }), "status: DEADLINE_EXCEEDED");

    EchoRequest request;
    request.set_text("round trip");
    EchoResponse response;
    mStub->Echo(request, &response, 5000);
    EXPECT_EQ(response.text(), "round trip");
}

TEST_F(RpcStubAgainstRouter, ALateReplyIsDroppedAndTheCallEndsOnce)
{
    std::atomic<int> completions{0};
    // Deleted by the test itself, as the closure only counts. It has to stay alive past the late
    // reply, so that its status can be read again afterwards.
    auto* call = new rpcz::rpc;
    call->set_deadline_ms(100);
    EchoRequest request;
    EchoResponse response;
    mStub->Late(request, &response, call, rpcz::new_callback([&completions] { ++completions; }));
    call->wait();
    EXPECT_EQ(call->get_status(), rpcz::status::DEADLINE_EXCEEDED);
    // The peer answers 300 ms after the request: nothing may change.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The call ended at about 100 ms, so the sleep lasts to about 600 ms, well past the reply at
    // 300 ms.
    EXPECT_EQ(call->get_status(), rpcz::status::DEADLINE_EXCEEDED);
    EXPECT_EQ(completions.load(), 1);
    delete call;

    // Deadline 0 ends at the broker's next round although the peer answers.
    EXPECT_EQ(ErrorText([&] { mStub->Echo(request, &response, 0); }), "status: DEADLINE_EXCEEDED");
    // The connection serves on.
    request.set_text("after");
    mStub->Echo(request, &response, 5000);
    EXPECT_EQ(response.text(), "after");
}

TEST_F(RpcStubAgainstRouter, RepliesThatDoNotParseEndAsInvalidMessage)
{
    using Method =
        void (RpcTest::PeerService_Stub::*)(const EchoRequest&, EchoResponse*, rpcz::rpc*, rpcz::closure*);
    const std::pair<const char*, Method> cases[] = {
        {"payload does not parse", &RpcTest::PeerService_Stub::BadPayload},
        {"no payload frame", &RpcTest::PeerService_Stub::NoPayload},
        {"header does not parse", &RpcTest::PeerService_Stub::BadHeader},
    };
    for (const auto& [name, method] : cases)
    {
        SCOPED_TRACE(name);
        rpcz::rpc call;
        call.set_deadline_ms(5000);
        EchoRequest request;
        EchoResponse response;
        ((*mStub).*method)(request, &response, &call, nullptr);
        call.wait();
        // The status also shows that the reply reached the call: a dropped one would have ended it
        // with DEADLINE_EXCEEDED after 5000 ms.
        EXPECT_EQ(call.get_status(), rpcz::status::APPLICATION_ERROR);
        EXPECT_EQ(call.get_application_error_code(), -4);
        EXPECT_EQ(call.get_error_message(), "");
    }
}

TEST_F(RpcStubAgainstRouter, MalformedRepliesAreDroppedAndTheRealOneCounts)
{
    EchoRequest request;
    request.set_text("the real one");
    EchoResponse response;
    mStub->Garbage(request, &response, 5000);
    EXPECT_EQ(response.text(), "the real one");
}

TEST_F(RpcStubAgainstRouter, AsyncCallsWaitAndClosuresThatDeleteTheirCall)
{
    EchoRequest request;
    request.set_text("async");
    EchoResponse response;
    rpcz::rpc call;
    call.set_deadline_ms(5000);
    mStub->Echo(request, &response, &call, nullptr);
    call.wait();
    ASSERT_TRUE(call.ok());
    EXPECT_EQ(response.text(), "async");
    // A completed call returns at once, again and again.
    call.wait();
    call.wait();

    rpcz::sync_event done;
    auto* owned = new rpcz::rpc;
    owned->set_deadline_ms(5000);
    EchoResponse ownedResponse;
    mStub->Echo(request, &ownedResponse, owned,
                rpcz::new_callback(
                    [&done, owned]
                    {
                        // The call is deleted inside its own closure, so nothing may touch it
                        // after the closure has run.
                        delete owned;
                        // signal() notifies under the mutex, so the test cannot leave wait() and
                        // destroy the event in between, as it could with signal_unlocked().
                        done.signal();
                    }));
    done.wait();
}

TEST(RpcEventIds, FollowTheRecurrenceFromAnInjectedState)
{
    PythonRouterPeer peer;
    ASSERT_GT(peer.Port(), 0);
    zmq::context_t context(1, 1023);
    const std::uint64_t state = 0x7777000012345678ULL;
    std::uint64_t expected = state;
    {
        // The inner scope destroys the stub and then the manager before the context they use.
        rpcz::connection_manager manager(&context, 2, state);
        RpcTest::PeerService_Stub stub(rpcz::rpc_channel::create(manager.connect(peer.Endpoint())), true);
        for (int i = 0; i < 2; ++i)
        {
            // Each id is the input for the next: the first call expects next_event_id(state), the
            // second next_event_id of that result.
            expected = rpcz::connection_manager::next_event_id(expected);
            EchoRequest request;
            EchoResponse response;
            stub.EventId(request, &response, 5000);
            EXPECT_EQ(response.text(), std::to_string(expected));
        }
    }
    // The first id: the state doubled modulo 2^64, then modulo 2^63 - 165.
    EXPECT_EQ(rpcz::connection_manager::next_event_id(state), (state * 2) % 9223372036854775643ULL);
    // Here doubling overflows: 0x1E000000000000002 loses its top bit and becomes
    // 0xE000000000000002, and one subtraction of the modulus leaves 0x60000000000000A7.
    EXPECT_EQ(rpcz::connection_manager::next_event_id(0xF000000000000001ULL),
              0xE000000000000002ULL % 9223372036854775643ULL);
}
} // namespace
} // namespace Quorvane::RpcTests
